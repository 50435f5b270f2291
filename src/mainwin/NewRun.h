#pragma once
// A new run: the defaults of its header, the starting wage, and the fill of
// its lines (one per active worker whose status is not 0), written in one
// batch transaction so that a failure leaves the run without any line.

#include "platform/db/Recordset.h"
#include "platform/types/Money.h"
#include "platform/types/Value.h"

#include <QDate>
#include <QMap>
#include <functional>

namespace kovra::db { class Connection; }
namespace kovra::calc { class Engine; }

namespace kovra::mainwin {

// The starting wage of a run that starts on `datum`: `iznos` times 0.55
// before July 2011, 0.60 to the end of 2011, 0.65 to June 2012, then 0.70.
kovra::Money StartnaZarada(kovra::Money iznos, const QDate &datum);

// First and last day of a run's month ("2024", "02" -> 1 and 29 February).
// Invalid dates when the year or month is not a number.
QDate prviDanMeseca(const QString &godina, const QString &mesec);
QDate poslednjiDanMeseca(const QString &godina, const QString &mesec);
// The working-hours fund of a run's month: eight hours for each day from
// Monday to Friday (a public holiday on such a day is paid within the fund);
// 0 when the year or month is not a number.
int fondSatiMeseca(const QString &godina, const QString &mesec);

// The column values of a new header: numbered after the highest stored run
// and copying its bases and fund, the month after it (or the previous
// calendar month in an empty database), the payment month from today when
// `kumulativ3`, else the run's own month.
QMap<QString, kovra::Value> vrednostiNovogZaglavlja(kovra::db::Connection &conn, const QDate &danas, bool kumulativ3);

// The payout number of a header paid in `uGodini`/`uMesecu`: one more than
// the stored headers of that payment month that have one.
int redniBrojIsplate(kovra::db::Connection &conn, const QString &uGodini, const QString &uMesecu);

// What the fill reads besides the header and the workers.
struct PunjenjeOpcije {
    kovra::Money minimalnaZarada;         // [Minimalac] MinimalnaZarada
    bool stazNaBruto = false;             // [STAZ] StazNaBruto
    kovra::db::Recordset *vrsteSati = nullptr;
    // Called every few workers while the lines are worked out; false stops
    // the fill, and nothing of it stays written. May be empty.
    std::function<bool(int uradjeno, int ukupno)> napredak;
    // Called once when every line is worked out, just before the last of
    // them are written and the whole fill is committed.
    std::function<void()> upis;
};

// The kinds of hours (table `VrsteSati`, in code order, read only) that the
// fill and a line's computation read; none when the database lacks them.
kovra::db::RecordsetPtr otvoriVrsteSati(kovra::db::Connection &conn);
// The fill's options as "Upis obracuna" gives them: the settings' minimum
// wage and seniority on the gross, and the kinds of hours `vrsteSati`.
PunjenjeOpcije opcijePunjenja(kovra::db::Recordset *vrsteSati);

// Tells the clerk that the rate set could not be read (the engine goes on
// with the rates it held): the rate loads of the main window and the fill.
void javiNeucitaneStope();

// The error number of a fill the operator stopped (nothing written).
constexpr long PrekidPunjenja = 18;

// Fills run `broj` (its header must be stored) with one line per active
// worker whose status is not 0, computes every line and writes them all in
// one transaction, on the embedded engine part by part as they are worked
// out (a rate set that cannot be read is told first, the fill goes on with
// the rates held). Returns the number of lines written. Throws kovra::Error
// (nothing written) on any failure, and with PrekidPunjenja when the
// progress callback asked to stop. The engine's rates are loaded first.
int NapuniObracun(kovra::db::Connection &conn, kovra::calc::Engine &engine, qint32 broj, const PunjenjeOpcije &o);

} // namespace kovra::mainwin
