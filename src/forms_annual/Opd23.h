#pragma once
// The annual OPD2/OPD3 table: one row per payment year and worker with the
// year's gross pay, tax and contributions, built from the payroll runs.
//
//   bool kreiraj = false;                  // the window's create flag
//   const auto ishod = PopuniOPD23(conn, "2025", kreiraj);
//   if (!ishod.uspeh) ... show ishod.poruka
//
// Every closed run counts as paid: the columns of what was paid sum the
// closed runs whose payment year is the year; `UBruto` and `UPio` hold what
// was calculated for the year (runs by calculation year, closed or not).

#include "platform/types/Money.h"
#include "platform/types/Value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

namespace kovra::db {
class Connection;
}

namespace kovra::forms_annual {

// The columns of OPD23 in the order of the table (and of the work table).
const QStringList &koloneOPD23();
// The fourteen amount columns the window totals, in grid order (from `UBruto` on).
const QStringList &iznosiOPD23();

// A year as the forms take it: four digits. Anything else is refused
// before a statement runs.
bool ispravnaGodina(const QString &godina);

struct IshodPopune {
    bool uspeh = false;
    QString poruka;     // what the window shows when it failed
};

// Rebuilds the year's rows in one transaction: the work table OPDtmp from
// the runs paid in the year, the period cap, the year's rows replaced, the
// calculated amounts of the calculation year. A missing OPD23 is created
// (and `kreiraj` set until the build has committed). On failure nothing is
// changed and the message of the failure comes back; the failure is logged
// under "opd23.Popuni".
IshodPopune PopuniOPD23(kovra::db::Connection &conn, const QString &godina, bool &kreiraj);

// Adds the amount columns an older OPD23 lacks, a group at a time (`PPio`,
// `PZdravstvo`, `PNezaposleni`; then `Neto`, `UPio`), each group in one
// transaction and tried once: a group that cannot be added is left out
// and the table keeps what it had. True when a column was added.
bool dopuniKoloneOPD23(kovra::db::Connection &conn);

// The year's sums of the fourteen amount columns, in grid order; empty when
// the year has no rows.
QList<kovra::Money> zbirOPD23(kovra::db::Connection &conn, const QString &godina);

} // namespace kovra::forms_annual
