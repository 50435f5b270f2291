#pragma once
// The current run's lines as the main window shows them: the recordset
// behind the grid (every column of Obracun joined with the worker's name,
// coefficient, service and workplace), the grid's 67 columns in two splits,
// the computed column "Porez za uplatu" and the test that decides whether an
// edited column is an hours column.

#include "platform/db/Recordset.h"
#include "platform/types/Money.h"

#include <QSet>
#include <QString>

#include <optional>

namespace kovra::datagrid { class DataGrid; }
namespace kovra::db { class Connection; struct StanjeFajla; }

namespace kovra::mainwin {

// Opens the lines of run `broj`, ordered by worker code. Saves change table
// Obracun only and read the saved line back (with its joined columns) by
// run number and worker code. `od`, when given, gets the embedded file as
// it stood before the lines were read (empty on a server). On a server each
// line also carries its own and its worker's row version (VerzijaStavke,
// VerzijaRadnika: the transaction that last wrote them).
kovra::db::RecordsetPtr otvoriStavke(kovra::db::Connection &conn, qint32 broj,
                                     std::optional<kovra::db::StanjeFajla> *od = nullptr);

// Columns `kolone` of Obracun of run `broj`'s lines (by worker code, with
// the worker's code first) and every column the lines' statement works out
// of the line's own columns, as the engine works them out (on a server also
// the line's version, as otvoriStavke reads it).
kovra::db::RecordsetPtr otvoriKoloneStavki(kovra::db::Connection &conn, qint32 broj, const QStringList &kolone);

// On a server, inside the caller's write transaction just before it
// writes: run `broj`'s lines locked to its end, and the workers of those
// lines of `stavke` (as otvoriStavke read them) whose line or worker was
// written since (its version is not the one read). Empty, with the lines
// locked all the same, when the run's lines are not `stavke`'s workers one
// for one; empty with nothing locked on an embedded file or a set without
// the versions.
std::optional<QSet<QString>> zakljucajIzmijenjeneStavke(kovra::db::Connection &conn, qint32 broj,
                                                        const kovra::db::Recordset &stavke);

// The values of `procitano` (read by otvoriKoloneStavki after a write of
// those columns) put into `stavke` as read, each line by its worker. False,
// with nothing put, when the lines of the two are not the same workers one
// for one, a column is not one of `stavke`'s own by that name, or a line
// of `stavke` has a change pending: the caller then reads the run again.
bool uzmiProcitaneKolone(kovra::db::Recordset &stavke, kovra::db::Recordset &procitano);

// Reads again, in place, the lines of these workers (by code) among
// `stavke`: what the lines show of a worker whose data changed, without
// reading the rest of the run. The current line stays current. False, with
// nothing read, when so many of the lines are theirs that reading the whole
// run is cheaper; false too when a line can no longer be read (then the
// caller reads the run again).
bool osvjeziRadnike(kovra::db::Recordset &stavke, const QSet<QString> &radnici);

// Sets the grid's columns, number formats and splits ("Podaci o radniku",
// locked, and "Elementi za obracun zarada"). The column list does not depend
// on the run, so it is set once.
void postaviKoloneStavki(kovra::datagrid::DataGrid *grid);
// The worker's name column as wide as the longest name among `stavke` (the
// lines shown) needs, at most 52 average letters and never narrower than
// its width for 26; with no lines it keeps that width.
void prilagodiKoloniImena(kovra::datagrid::DataGrid *grid, const kovra::db::Recordset *stavke);
// Where the clerk stands in the run grid: the worker, by code (a line
// keeps its worker when the lines are read again, never its row number),
// and the grid column. An empty code: on no line.
struct MjestoUGridu {
    QString radnik;
    int kolona = -1;
};
MjestoUGridu mjestoUGridu(const kovra::datagrid::DataGrid *grid);
// The worker's line and the column made current again; false (the grid
// left as it is) when the lines shown hold no line of his.
bool vratiNaMjesto(kovra::datagrid::DataGrid *grid, const MjestoUGridu &mjesto);

// Index of the computed column "Porez za uplatu".
constexpr int KolonaPorezZaUplatu = 40;

// The tax still to pay on a line: Porez less UplacenPorez to two decimals,
// none when either is empty.
std::optional<kovra::Money> porezZaUplatu(const kovra::Value &porez, const kovra::Value &uplacen);

// An edit of this bound column turns the line's hours into amounts before
// the line is computed: the hours columns (names ending in "Sati", with
// case) and the overtime hours.
bool jeKolonaSati(const QString &polje);

} // namespace kovra::mainwin
