#pragma once
// Worker cards: table `Karton`, one row per worker, year and month with the
// hours worked, the net and gross pay and the sick-leave and maternity hours
// and pay that the M4 form lists apart. Filled from the payroll runs by the
// copy `PrepisUKarton`; one worker's card can be corrected by hand.
//
//   DopuniKarton(conn);                        // older databases: new columns
//   const int n = PrepisUKarton(conn);         // every run of every year
//   auto rs = otvoriKartonRadnika(conn, "2024", "0001");
//   const ZbiroviKartona z = zbiroviKartona(conn, "2024", "0001");

#include "platform/db/Recordset.h"
#include "platform/types/Money.h"

#include <QString>

namespace kovra::forms_annual {

// Brings an older card table up to date: the columns `BolovanjeSati` and
// `Bolovanje` (default 0) are added, and a worker column still named `id` is
// renamed `Radnik` (never the table's own key). One transaction; false, with
// the table as it was, when it failed.
bool DopuniKarton(kovra::db::Connection &conn);
// Does the card table already have the sick-leave columns?
bool kartonDopunjen(kovra::db::Connection &conn);

// Copies every run of every year, open or closed, into the cards: one card
// row per payroll year and month (of the run header) and worker, the sums of
// all that month's runs of the worker. A card row of the same worker, year
// and month is overwritten, corrections by hand included; rows without a
// matching month stay. Lines of headers without lines give nothing. One
// transaction; throws kovra::Error with the cards as they were. Returns the
// number of card rows written.
int PrepisUKarton(kovra::db::Connection &conn);

// The views of the cards window. The year and the worker are bound.
// All cards of the year with the register's names, by worker and month.
kovra::db::RecordsetPtr otvoriKartone(kovra::db::Connection &conn, const QString &godina);
// One worker's card, editable (rows can be added and deleted), by month.
kovra::db::RecordsetPtr otvoriKartonRadnika(kovra::db::Connection &conn, const QString &godina, const QString &radnik);
// The year's totals per worker for the M4 form.
kovra::db::RecordsetPtr otvoriM4Kartona(kovra::db::Connection &conn, const QString &godina);

// The five totals of the year's cards (of one worker when `radnik` is not
// empty); `prazno` when there is no card row.
struct ZbiroviKartona {
    bool prazno = true;
    kovra::Money sati, neto, bruto, bolovanjeSati, bolovanje;
};
ZbiroviKartona zbiroviKartona(kovra::db::Connection &conn, const QString &godina, const QString &radnik = {});

} // namespace kovra::forms_annual
