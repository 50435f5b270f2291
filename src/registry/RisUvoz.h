#pragma once
// The work of the hours import apart from its window: the attendance query
// checked and bound, the imported rows read and checked from an outside
// recordset or the transfer file, stored for a run all or nothing, the
// transfer file written and read, the review and control lists, and the
// transfer of the stored hours into the run lines with their recalculation.

#include "platform/db/ConnectionString.h"
#include "platform/db/Recordset.h"
#include "platform/types/Error.h"
#include "platform/types/Money.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kovra::calc { class Engine; }

namespace kovra::registry::ris {

// Settings section and keys, and what a missing key gets.
inline const QString Sekcija = QStringLiteral("Ris");
QString podrazumevanaKonekcija();
QString podrazumevaniUpit();
// The query of the time-attendance view SatiSpica of the payroll database;
// the owner prefix "dbo." only for a database reached through ODBC (the
// server kind the prefix was written for).
QString upitSpica(bool saVlasnikom = true);

// Exactly one SELECT (or WITH … SELECT) statement that writes nothing, as
// far as the text shows; false with the reason. No '$' but the placeholders
// and no backslash. `strogo` for an engine that gives no read-only guard
// (ODBC): the whole text, quoted parts and comments included, must hold one
// statement and no word that writes.
bool proveriUpit(const QString &upit, QString *zasto, bool strogo = false);

// The query with every "$godina$" and "$mesec$" a bound parameter, the
// values in the order the placeholders stand. The year must be four digits
// and the month two; anything else throws kovra::Error.
struct PripremljenUpit {
    QString sql;                    // with '?'
    kovra::db::Params params;       // numbers (2024, 3), in the order the '?' stand
    kovra::db::Params paramsTekst;  // the same as text ("2024", "03")
    QString sqlServer;              // with $1, $2 for a PostgreSQL server
    kovra::db::Params paramsServer; // text, one per number
};
PripremljenUpit pripremiUpit(const QString &upit, const QString &godina, const QString &mesec);

// How long the attendance query may run, in seconds.
constexpr int CekanjeUpita = 60;
// Where the attendance rows are read: an open connection (an embedded file,
// ODBC, or the payroll database in the attendance-view mode), or a
// PostgreSQL server reached on a connection of its own for the one statement.
struct Izvor {
    kovra::db::Connection *veza = nullptr;
    kovra::db::ConnectionInfo server;
    QString lozinka;
    // The bound of the reading, in seconds (CekanjeUpita unless a test
    // shortens it).
    int cekanje = CekanjeUpita;
};
// How many rows it may give from an embedded file (a month's hours of every
// worker by kind stay far below).
constexpr int NajviseRedovaUpita = 200000;
// How many bytes its values may hold all together, and one value alone
// (codes, numbers and names: a value of a kilobyte is already not one).
constexpr qint64 NajviseBajtovaUpita = 64 * 1024 * 1024;
constexpr qint64 NajviseBajtovaVrednosti = 64 * 1024;
// The selection of the run's year and month: the query checked, then run as
// one statement in a read-only transaction under CekanjeUpita (on a server
// through the extended protocol; from an embedded file with at most
// NajviseRedovaUpita rows) and a notice with "Prekini" on both; the bound is
// the program's own clock, held when the server hangs. The statement runs
// once: on an embedded file the year and month are bound as whole numbers,
// a value written with a leading zero ("03") as that text. Throws kovra::Error.
kovra::db::RecordsetPtr citajEvidenciju(const Izvor &izvor, const QString &upit, const QString &godina,
                                        const QString &mesec);

// Makes Sati and VrSati (with its 24 kinds) when the payroll database lacks them.
void napraviTabeleAkoNema(kovra::db::Connection &c);
// The 24 kinds of a new VrSati: no column named, so nothing is transferred
// until the operator names the columns.
void upisiVrsteSati(kovra::db::Connection &c);

// One imported row.
struct RedSati {
    qint32 radnik = 0;        // the worker's number in the attendance system
    QString godina, mesec, vp;
    kovra::Money sati;        // never negative
};
// A row the import refuses: its place in the source (from 1), the worker's
// number in the attendance system when it could be read, and what is wrong.
class LosRed : public kovra::Error {
public:
    LosRed(int red, std::optional<qint32> radnik, const QString &zasto);
    int red() const { return m_red; }
    std::optional<qint32> radnik() const { return m_radnik; }
    const QString &zasto() const { return m_zasto; }

private:
    int m_red;
    std::optional<qint32> m_radnik;
    QString m_zasto;
};
// The clerk's words for a refused row: the row, the worker (code and name of
// whoever carries that attendance number), what is wrong and what to mend.
QString porukaLosegReda(kovra::db::Connection &c, const LosRed &r);

// The rows of an outside selection (columns mnr, vp, pyear, pmonth, cvalue)
// or of the transfer file (Radnik, godina, mesec, vp, sati), each checked:
// a whole worker number, a kind of at most 3 characters, a year of at most
// 4 and a month of at most 2, numeric hours (a negative value becomes 0).
// The first row that fails throws LosRed naming it.
QList<RedSati> redoviSelekcije(kovra::db::Recordset &rs);
QList<RedSati> redoviFajla(kovra::db::Recordset &rs);

// The attendance numbers among `redovi` that no worker carries, each once, in order.
QStringList nepoznatiBrojevi(kovra::db::Connection &c, const QList<RedSati> &redovi);

// Does run `broj` have imported rows?
bool imaSati(kovra::db::Connection &c, qint32 broj);
// Stores the rows for run `broj` in ONE transaction; with `zameni` the run's
// rows are deleted first. A worker's kind of hours given twice throws
// LosRed for the second row. On any failure nothing has changed.
void upisiSate(kovra::db::Connection &c, qint32 broj, const QList<RedSati> &redovi, bool zameni);

// The run's rows, all eight columns, for the transfer file.
kovra::db::RecordsetPtr satiObracuna(kovra::db::Connection &c, qint32 broj);
// Writes the rows to `putanja` in the persisted rowset format (the file is
// replaced whole or not at all); throws kovra::Error.
void snimiXml(kovra::db::Recordset &rs, const QString &putanja);
// Reads the transfer file; a file that declares a document type (and with
// it entities) is refused. Throws kovra::Error.
kovra::db::RecordsetPtr otvoriXml(const QString &putanja);

// "Pregled": the run's rows with the payroll worker and the kind's name.
kovra::db::RecordsetPtr pregled(kovra::db::Connection &c, qint32 broj);
// "Kontrola": the run's rows whose worker number no worker carries.
kovra::db::RecordsetPtr kontrola(kovra::db::Connection &c, qint32 broj);

// The workers of run `broj` with an attendance number but no imported row
// of the given year and month.
QStringList radniciBezSati(kovra::db::Connection &c, qint32 broj, const QString &godina, const QString &mesec);

// The active kinds (other than the month's fund "000" and "202") that the
// run's hours of its year and month hold for a worker of the register but
// that name no hours column of the run line: "Vp Opis" each. While any is
// left, "Obračun" writes nothing, since those hours would be lost unseen.
QStringList vrsteBezKolone(kovra::db::Connection &c, qint32 broj, const QString &godina, const QString &mesec);

// "Obračun": the active kinds' hours of the run's year and month (rows of
// another month are never added) into the run's lines, each line
// recomputed and saved on its own. A worker without a number in the
// attendance system is left as he is, and so is one with no row of the
// month unless `obrisiBezSati` (his hours columns then cleared). `napredak`
// is told of each line (index from 1, count, worker code) before it is
// worked on. Refused (nothing written, `bezKolone` filled) while
// `vrsteBezKolone` names a kind.
struct IshodObracuna {
    int linija = 0;                 // lines written and recomputed
    QStringList bezBroja;           // workers left as they were
    QStringList bezSati;            // workers with a number but no row of the month, left as they were
    int drugiMesec = 0;             // stored rows of another month, not added
    QStringList nepoznateKolone;    // VrSati column names that are no hours column of the run line
    QStringList bezKolone;          // the refusal: kinds of the month's hours without a column
    QStringList nepoznatiRadnici;   // attendance numbers no worker carries, with their hours: not added
    QStringList nepoznateVrste;     // kinds missing from VrSati, with their hours: not added
    QStringList neaktivneVrste;     // inactive kinds, with their hours: not added
    QList<QPair<QString, kovra::Money>> upisano;   // hours written, by column
    bool odbijeno() const { return !bezKolone.isEmpty(); }
    QString poruka() const;
};
IshodObracuna UpisSatiUObracun(kovra::db::Connection &c, qint32 broj, kovra::calc::Engine &e,
                               const std::function<void(int, int, const QString &)> &napredak = {},
                               bool obrisiBezSati = false);

} // namespace kovra::registry::ris
