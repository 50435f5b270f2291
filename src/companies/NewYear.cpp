/*
 * Opens a new business year for a company: the database of its latest earlier active year is
 * copied, the copy is emptied of what belongs to the old year, and the result is entered in the
 * register table Godine. OtvoriGodinu reactivates a year already registered or, after a question,
 * hands over to NovaGodina, which makes an .mdb year itself and passes other sources to
 * novaGodinaNaServeru. Both work on the shared register connection, which must be opened first. A
 * locked mark file beside an embedded copy lets ocistiNovuGodinu tell an abandoned copy from one
 * still being made; ocistiPrekinuteGodine runs the same cleaning over the data folder.
 */
#include "NewYear.h"

#include "Backup.h"
#include "Books.h"
#include "FrmKnj.h"
#include "NewYearServer.h"

#include "core/CoreState.h"
#include "core/DatabaseChooser.h"
#include "core/DbUtil.h"
#include "core/Dialogs.h"
#include "core/Dnevnik.h"
#include "core/ErrorReport.h"
#include "core/Options.h"
#include "core/Settings.h"

#include "schema/SystemDatabase.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/ConnectionText.h"
#include "platform/db/EmbeddedFile.h"
#include "platform/db/Recordset.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/paths/Paths.h"
#include "platform/types/Error.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kovra::companies {

using kovra::Value;
using namespace kovra::core;

namespace {

// The mark of a year change under way beside its new database: made before
// the copy, held (flock) while the change runs, removed once the year is
// registered. A mark nobody holds belongs to a change that failed or was
// killed: its database is not the year's.
QString oznakaNoveGodine(const QString &cilj)
{
    // For /data/2027/ABC2027.mdb this gives /data/2027/.ABC2027.mdb.nova-godina.
    // ocistiPrekinuteGodine searches by this pattern and cuts the database name back out of it, so
    // the two must change together.
    const QFileInfo fi(cilj);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".nova-godina");
}

// Holds the mark for the lifetime of the object. The kernel drops the lock when the process dies,
// so after a kill the file remains but is no longer held, and that is how ocistiNovuGodinu
// recognises it.
class OznakaNoveGodine {
public:
    explicit OznakaNoveGodine(const QString &cilj) : m_put(oznakaNoveGodine(cilj))
    {
        // O_EXCL makes creation the deciding step: of two stations starting the same year, one
        // gets the file and the other fails here. An abandoned mark would fail it too, so
        // ocistiNovuGodinu has to run before. O_CLOEXEC keeps a started child program from
        // inheriting the lock.
        m_fd = ::open(QFile::encodeName(m_put).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // A throw from the constructor means the destructor does not run, so the mark of the other
        // change is left in its place.
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
            throw kovra::Error(kovra::ErrNo::PermissionDenied,
                               QStringLiteral("Baza %1 se upravo pravi na drugom radnom mjestu.").arg(QDir::toNativeSeparators(cilj)));
    }
    ~OznakaNoveGodine()
    {
        // The name goes while the lock is still held; closing first would leave a moment in which
        // the mark looks abandoned.
        QFile::remove(m_put);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OznakaNoveGodine(const OznakaNoveGodine &) = delete;
    OznakaNoveGodine &operator=(const OznakaNoveGodine &) = delete;

private:
    QString m_put;
    int m_fd = -1;
};

// The new year's database with everything the engine keeps beside it.
void ukloniNovuBazu(const QString &cilj)
{
    // Removing a file that is not there merely fails, so this can be called at whatever stage the
    // copy broke off.
    for (const QString &f : QStringList{cilj} + kovra::db::embeddedCompanions(cilj))
        QFile::remove(f);
}

// Compares absolute paths here instead of in SQL, because a register row may hold blanks around
// the path or a form that mapPath has to translate first. `cilj` must already be mapped. A failing
// query throws, so the caller does not go on to remove a database on an unknown answer.
bool registrovana(const QString &cilj, kovra::db::Connection &sys)
{
    const QString put = QFileInfo(cilj).absoluteFilePath();
    auto rs = sys.query(QStringLiteral("SELECT Baza FROM Godine"));
    for (; !rs->eof(); rs->moveNext())
        if (QFileInfo(kovra::paths::mapPath(rs->value(0).toString().trimmed())).absoluteFilePath() == put)
            return true;
    return false;
}

// What a failed or killed change left at `cilj`, removed when the register
// does not name it and nobody is making it now; companions without their
// file go too, so a new copy starts clean. One line when something went.
QString ocistiNovuGodinu(const QString &cilj, kovra::db::Connection &sys)
{
    // With a mark there are three outcomes: still held or open, nothing is touched; free and
    // unregistered, database and mark go; free and registered, only the mark goes. Without a mark
    // an existing database is left alone.
    const QString oznaka = oznakaNoveGodine(cilj);
    if (QFileInfo::exists(oznaka)) {
        const int fd = ::open(QFile::encodeName(oznaka).constData(), O_RDONLY | O_CLOEXEC);
        // The lock is tried without waiting. flock sets separate opens of a file against each
        // other even within one process, so a change running in this very program also shows as
        // held. Closing the descriptor gives up the trial lock.
        const bool slobodna = fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!slobodna || kovra::db::fileOpenInProcess(cilj))
            return {};
        // The register is asked before anything is deleted: a change may have been killed after
        // its row was written but before its mark was removed, and then the database is a whole
        // year.
        if (!registrovana(cilj, sys)) {
            ukloniNovuBazu(cilj);
            QFile::remove(oznaka);
            return QStringLiteral("uklonjena nedovršena baza nove godine %1").arg(QDir::toNativeSeparators(cilj));
        }
        QFile::remove(oznaka);
        return {};
    }
    // Companions left without their database would be taken by the engine as belonging to the next
    // file of that name, so they go before a new copy is made.
    if (!QFileInfo::exists(cilj)) {
        QStringList uklonjeni;
        for (const QString &f : kovra::db::embeddedCompanions(cilj))
            if (QFile::remove(f))
                uklonjeni << QDir::toNativeSeparators(f);
        if (!uklonjeni.isEmpty())
            return QStringLiteral("uklonjeni ostaci nove godine: %1").arg(uklonjeni.join(QStringLiteral(", ")));
    }
    return {};
}

} // namespace

// Looks in the data folder and its direct subfolders, one level deep. It starts from marks, so
// companions without a mark, and years made elsewhere, wait for the cleaning that NovaGodina does
// for its own target. Returns one line for each thing removed.
QStringList ocistiPrekinuteGodine(const QString &folderPodataka)
{
    QStringList uradjeno;
    const QDir podaci(kovra::paths::mapPath(folderPodataka));
    // The register's embedded file (on a server it is left to the retry).
    QString sistemska = IniPodesavanje(QStringLiteral("GET"), sekcijaNaslova(), QStringLiteral("SisBaza")).trimmed();
    // Without a setting the register is looked for under its standard name in the data folder.
    if (sistemska.isEmpty())
        sistemska = podaci.filePath(systemDatabaseFileName());
    sistemska = kovra::paths::mapPath(sistemska);
    // An empty folder, a register that is not an .mdb file or one that does not exist ends the
    // sweep with nothing removed, since no mark could be judged without the register.
    if (folderPodataka.trimmed().isEmpty() || !sistemska.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive)
        || !QFileInfo(sistemska).isFile())
        return uradjeno;
    QStringList oznake;
    QStringList folderi{podaci.absolutePath()};
    for (const QFileInfo &fi : podaci.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        folderi << fi.absoluteFilePath();
    // The marks begin with a dot, so without QDir::Hidden the listing would leave them out.
    for (const QString &f : std::as_const(folderi))
        for (const QFileInfo &fi : QDir(f).entryInfoList({QStringLiteral(".*.nova-godina")}, QDir::Files | QDir::Hidden))
            oznake << fi.absoluteFilePath();
    // In the usual case there are no marks, and the register is then not opened at all.
    if (oznake.isEmpty())
        return uradjeno;
    try {
        // The register says which years are whole: read only, before the login.
        kovra::db::Connection sys;
        sys.setOpenForReading(true);
        sys.open(PrefiksJet + kovra::db::connectionValue(sistemska));
        for (const QString &o : std::as_const(oznake)) {
            const QFileInfo fi(o);
            // Cuts the leading dot and the 12 characters of the ending: ".ABC2027.mdb.nova-godina"
            // has 24 characters, so 24 - 1 - 12 = 11 are taken from position 1, giving
            // "ABC2027.mdb".
            const QString ime = fi.fileName().mid(1, fi.fileName().size() - 1 - int(qstrlen(".nova-godina")));
            if (const QString r = ocistiNovuGodinu(fi.absoluteDir().filePath(ime), sys); !r.isEmpty())
                uradjeno << r;
        }
        sys.close();
    } catch (const kovra::Error &) {
        // Without the register nothing is removed; the next try of the
        // year change cleans its own.
    }
    return uradjeno;
}

// From /data/2026/ABC2026.mdb, 2026 and 2027 this proposes /data/2027/ABC2027.mdb. From
// /data/knj/ABC.mdb it proposes /data/knj/2027/ABC.mdb: no year to replace, so both folder and
// name are kept and the year folder is added. Nothing is created here.
QString predlogBazeGodine(const QString &izvor, const QString &izvornaGodina, const QString &novaGodina)
{
    const QFileInfo fi(izvor);
    QString folder = QDir::cleanPath(fi.absolutePath());
    // A folder ending in the source year is taken as the year's own and left for its parent, so
    // the new folder stands beside it and not inside it.
    if (QFileInfo(folder).fileName().right(4) == izvornaGodina.right(4))
        folder = QFileInfo(folder).absolutePath();
    // A file named for its year is named for the new one: a 2027 book in a
    // file called ...2026 would be taken for last year's.
    QString ime = fi.completeBaseName();
    const QString stara = izvornaGodina.trimmed().right(4);
    if (stara.size() == 4 && ime.endsWith(stara))
        ime = ime.left(ime.size() - 4) + novaGodina.trimmed();
    return QDir(QDir(folder).filePath(novaGodina)).filePath(ime + QStringLiteral(".mdb"));
}

namespace {

// BrisiSve and BrisiAkoPostoji run the same statement, since PrazniBazu skips missing tables for
// every step. Blagajne and Autoinc have their columns written into izvrsi and take none from the
// list.
enum class Radnja { Nula, BrisiSve, SeciPoDatumu, Izbaci, BrisiAkoPostoji, Blagajne, Autoinc };

// One step of the emptying. A step with `stani` false may fail without stopping the change; its
// table then keeps what it held.
struct Korak {
    bool stani;               // an error stops and rolls back
    const char *tabela;
    Radnja radnja;
    QStringList kolone;       // Nula: the columns; SeciPoDatumu: the date column
};

// The steps run in the order of this list. Column names are matched to the catalog without regard
// to case, so their spelling here need not be that of the database.
const QList<Korak> &koraci()
{
    static const QList<Korak> k = {
        {true, "Stanje", Radnja::Nula, {"Zalihe", "Vrednost", "NabavnaVrednost"}},
        {true, "RobnoStavke", Radnja::BrisiSve, {}},
        {true, "Robno", Radnja::BrisiSve, {}},
        {false, "TrgKnjiga", Radnja::BrisiSve, {}},
        {false, "Racuni", Radnja::SeciPoDatumu, {"Datum"}},
        {false, "PrometBr", Radnja::SeciPoDatumu, {"DatumNaloga"}},
        {false, "tPrometBr", Radnja::SeciPoDatumu, {"DatumNaloga"}},
        {false, "NalogBr", Radnja::SeciPoDatumu, {"DatumNaloga"}},
        {false, "UplateKup", Radnja::BrisiSve, {}},
        {false, "UplateDob", Radnja::BrisiSve, {}},
        {false, "UplateK", Radnja::BrisiSve, {}},
        {false, "Pazari", Radnja::BrisiSve, {}},
        {false, "GkBak", Radnja::Izbaci, {}},
        {false, "KpBak", Radnja::Izbaci, {}},
        {false, "Kp11", Radnja::BrisiAkoPostoji, {}},
        {false, "Blagajne0", Radnja::Blagajne, {}},
        {false, "KalkMp0", Radnja::SeciPoDatumu, {"Datum"}},
        {false, "Kalk0", Radnja::SeciPoDatumu, {"Datum"}},
        {false, "Izlaz0", Radnja::SeciPoDatumu, {"Datum"}},
        {false, "Racun0", Radnja::SeciPoDatumu, {"Datum"}},
        {false, "RacunU0", Radnja::SeciPoDatumu, {"Datum"}},
        {false, "Nivel0", Radnja::SeciPoDatumu, {"Datum"}},
        {false, "NivelMp0", Radnja::SeciPoDatumu, {"Datum"}},
        {false, "Popis0", Radnja::SeciPoDatumu, {"Datum"}},
        {false, "KRashoda", Radnja::SeciPoDatumu, {"Datum"}},
        {false, "KPrihoda", Radnja::SeciPoDatumu, {"Datum"}},
        {false, "PK_1", Radnja::SeciPoDatumu, {"Datum"}},
        {true, "VRSTEPROMENA", Radnja::Nula, {"Broj"}},
        {true, "Autoincrement", Radnja::Nula, {"Protokol", "KalkMp", "Kalk", "Ulaz", "Izlaz", "Racun", "RacunMp"}},
        {true, "Brojac", Radnja::Nula, {"Broj"}},
        {true, "Autoinc", Radnja::Autoinc, {}},
        {false, "Pos1", Radnja::BrisiSve, {}},
        {false, "Pos0", Radnja::BrisiSve, {}},
        {false, "KalkZ", Radnja::BrisiSve, {}},
        {false, "KalkZtr", Radnja::BrisiSve, {}},
        {false, "KalkMPZ", Radnja::BrisiSve, {}},
        {false, "KalkMPZtr", Radnja::BrisiSve, {}},
        {false, "ura", Radnja::BrisiSve, {}},
        {false, "ura_1", Radnja::BrisiSve, {}},
        {false, "UraSt", Radnja::BrisiSve, {}},
        {false, "ira", Radnja::BrisiSve, {}},
        {false, "ira_1", Radnja::BrisiSve, {}},
        {false, "pdvobr", Radnja::BrisiSve, {}},
        {false, "Porudzba", Radnja::BrisiSve, {}},
        {false, "Porudzba0", Radnja::BrisiSve, {}},
        {false, "PorudzbaKupca", Radnja::BrisiSve, {}},
        {false, "PorudzbaKupca0", Radnja::BrisiSve, {}},
        {false, "Ponuda", Radnja::BrisiSve, {}},
        {false, "Ponuda0", Radnja::BrisiSve, {}},
        {false, "Zakljucenja", Radnja::BrisiAkoPostoji, {}},
    };
    return k;
}

// Midnight of 1 January. Two of these bound a year as a half-open range, so for 2027 a row of 31
// December 2027 at 23:59 is inside and one of 1 January 2028 at 00:00 is outside.
QDateTime pocetakGodine(int g) { return QDateTime(QDate(g, 1, 1), QTime(0, 0)); }

// A name as the database keeps it (found in its catalog without regard to
// letter case), quoted, so that a name that is also a keyword of the engine
// ("Autoincrement") stays a name. `tabela` empty: `ime` is a table;
// otherwise a column of that table. A name the catalog does not know is
// quoted as written (the statement then fails as any other would).
QString navedi(kovra::db::Connection &c, const QString &ime, const QString &tabela = {})
{
    QString kako = ime;
    QString sql;
    kovra::db::Params p;
    switch (c.kind()) {
    case kovra::db::Kind::Embedded:
        if (tabela.isEmpty()) {
            sql = QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)");
            p = {Value(ime)};
        } else {
            sql = QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE lower(name) = lower(?)");
            p = {Value(tabela), Value(ime)};
        }
        break;
    case kovra::db::Kind::Server:
        if (tabela.isEmpty()) {
            sql = QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = ANY "
                                 "(pg_catalog.current_schemas(false)) AND lower(table_name) = lower(?)");
            p = {Value(ime)};
        } else {
            // The table is compared exactly here and only the column without regard to case, so
            // callers must pass `tabela` in the catalog's spelling, as imeUKatalogu returns it.
            sql = QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = ANY "
                                 "(pg_catalog.current_schemas(false)) AND table_name = ? AND lower(column_name) = lower(?)");
            p = {Value(tabela), Value(ime)};
        }
        break;
    case kovra::db::Kind::Odbc:
        // There is no catalog lookup over ODBC; the name is quoted by the common helper as it was
        // written.
        return kovra::db::sql::name(ime);
    }
    const Value v = c.scalar(sql, p);
    if (!v.isNullOrEmpty())
        kako = v.toString();
    // Quotes inside the name are doubled, as SQL asks: a\"b becomes \"a\"\"b\". imeUKatalogu
    // undoes exactly this.
    return QLatin1Char('"') + kako.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The catalog's own spelling of a table, unquoted (for the column probes).
QString imeUKatalogu(kovra::db::Connection &c, const QString &tabela)
{
    // A result that does not begin with a double quote, which the ODBC branch may give, is
    // returned unchanged.
    QString n = navedi(c, tabela);
    if (n.startsWith(QLatin1Char('"')))
        n = n.mid(1, n.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return n;
}

// Carries out one step for the year `godina`. It lets errors through; whether one is fatal is
// decided by PrazniBazu from `stani`. It expects the table to exist and a transaction to be open.
void izvrsi(kovra::db::Connection &c, const Korak &k, int godina)
{
    const QString ime = QLatin1String(k.tabela);
    const QString t = navedi(c, ime);
    const QString uKatalogu = imeUKatalogu(c, ime);
    auto kol = [&](const QString &kolona) { return navedi(c, kolona, uKatalogu); };
    switch (k.radnja) {
    case Radnja::Nula: {
        QStringList dodele;
        for (const QString &kolona : k.kolone)
            dodele << kol(kolona) + QStringLiteral(" = 0");
        c.execute(QStringLiteral("UPDATE %1 SET %2").arg(t, dodele.join(QStringLiteral(", "))));
        break;
    }
    case Radnja::BrisiSve:
    case Radnja::BrisiAkoPostoji:
        c.execute(QStringLiteral("DELETE FROM %1").arg(t));
        break;
    // A comparison with NULL is not true in SQL, which is why undated rows survive. With godina
    // 2027, rows before 1 January 2027 and from 1 January 2028 on are deleted.
    case Radnja::SeciPoDatumu:
        // The earlier (and later) years' rows go; the new year's rows and
        // rows without a date stay.
        c.execute(QStringLiteral("DELETE FROM %1 WHERE %2 < ? OR %2 >= ?").arg(t, kol(k.kolone.first())),
                  {Value(pocetakGodine(godina)), Value(pocetakGodine(godina + 1))});
        break;
    case Radnja::Izbaci:
        c.execute(QStringLiteral("DROP TABLE %1").arg(t));
        break;
    case Radnja::Blagajne:
        // Blagajne goes before Blagajne0, whose Broj it refers to. Each statement is tolerated by
        // itself, so one that fails does not keep the following ones from running.
        c.tolerant([&] { c.execute(QStringLiteral("DELETE FROM %1").arg(navedi(c, QStringLiteral("Blagajne")))); });
        c.tolerant([&] { c.execute(QStringLiteral("DELETE FROM %1").arg(t)); });
        if (c.kind() == kovra::db::Kind::Server) {
            c.tolerant([&] { c.execute(QStringLiteral("ALTER TABLE Blagajne DROP CONSTRAINT Blagajne_FK00")); });
            // The key is put back under another name with cascades, so that a change or deletion
            // of a Broj in Blagajne0 carries over to Blagajne.
            c.tolerant([&] {
                c.execute(QStringLiteral("ALTER TABLE Blagajne ADD CONSTRAINT FK_Blagajne_Blagajne0 FOREIGN KEY (Broj) "
                                         "REFERENCES Blagajne0 (Broj) ON UPDATE CASCADE ON DELETE CASCADE"));
            });
        }
        break;
    case Radnja::Autoinc:
        // The counters of Artikli and Partneri keep their values, as those tables are not emptied
        // by the steps. NOT IN gives NULL for a row without a Tabela, so the IS NULL test is
        // needed to reset such rows as well.
        c.execute(QStringLiteral("UPDATE %1 SET %2 = 0 WHERE %3 IS NULL OR %3 NOT IN ('Artikli', 'Partneri')")
                      .arg(t, kol(QStringLiteral("Brojac")), kol(QStringLiteral("Tabela"))));
        break;
    }
}

// A loan its instalments have paid off stays with the year it was paid in;
// a loan with debt left goes on into the new year with its instalments, so
// that what is left of it is the same figure there.
void ukloniOtplaceneKredite(kovra::db::Connection &c)
{
    if (!PostojiTabela(QStringLiteral("Kredit"), &c) || !PostojiTabela(QStringLiteral("Rate"), &c))
        return;
    // The keys are gathered first and the rows deleted afterwards, so the tables do not change
    // under the query that is reading them.
    QList<Value> otplaceni;
    for (auto rs = c.query(QStringLiteral("SELECT k.Kredit, k.Iznos, (SELECT SUM(r.Iznos) FROM Rate r WHERE r.Kredit = k.Kredit) "
                                          "FROM Kredit k"));
         !rs->eof(); rs->moveNext()) {
        // SUM over no rows is NULL, so a loan without instalments counts as open. A loan of 1000
        // with instalments of 600 and 400 goes; with 600 and 300 it stays. The comparison is made
        // in money values.
        const Value iznos = rs->value(1), placeno = rs->value(2);
        if (!iznos.isNullOrEmpty() && !placeno.isNullOrEmpty() && placeno.toMoney() >= iznos.toMoney())
            otplaceni << rs->value(0);
    }
    for (const Value &k : otplaceni) {
        // Instalments are deleted before their loan, so no row of Rate is left pointing to a loan
        // already gone.
        c.execute(QStringLiteral("DELETE FROM Rate WHERE Kredit = ?"), {k});
        c.execute(QStringLiteral("DELETE FROM Kredit WHERE Kredit = ?"), {k});
    }
}

void greska(const kovra::Error &e, const char *procedura = "frmKnj.NovaGodina")
{
    PrijaviGresku(QLatin1String(procedura), e.number(), e.description(), true, true);
}

} // namespace

// Empties the database open on `c` for the year `novaGodina`. It must be given the copy, as the
// rows are deleted for good once the transaction commits. All steps share one transaction, so a
// fatal error leaves the data as it was copied.
void PrazniBazu(kovra::db::Connection &c, const QString &novaGodina)
{
    bool broj = false;
    // A year that is not a number is refused before the first statement, because the date cuts
    // would otherwise run with the year 0.
    const int godina = novaGodina.trimmed().toInt(&broj);
    if (!broj)
        throw kovra::Error(kovra::ErrNo::TypeMismatch, QStringLiteral("Godina nije broj: ") + novaGodina);
    kovra::db::inTransaction(c, [&] {
        for (const Korak &k : koraci()) {
            // A table this database does not have counts as emptied.
            if (!PostojiTabela(QLatin1String(k.tabela), &c))
                continue;
            if (k.stani)
                izvrsi(c, k, godina);
            else
                c.tolerant([&] { izvrsi(c, k, godina); });
        }
        // Runs outside the tolerant steps: an error in the loans rolls back the whole emptying.
        ukloniOtplaceneKredite(c);
        c.errors().clear();
    });
}

// Decides between waking a registered year and making a new one. The typed year is not checked for
// its form here; NovaGodina does that before it touches anything.
void OtvoriGodinu(FrmKnj &w)
{
    // The company of the row found, not the typed text.
    const QString sifra = w.sifraReda();
    if (sifra.isEmpty())
        return;
    const QString godina = w.txtGodina()->text().trimmed();
    try {
        OtvoriSistemskuKonekciju();
        auto &sys = state().sysConn;
        if (!sys)
            throw kovra::Error(kovra::ErrNo::ObjectClosed, QStringLiteral("Sistemska baza podataka nije otvorena."));
        if (sys->scalar(QStringLiteral("SELECT COUNT(*) FROM Godine WHERE Sifra = ? AND Godina = ?"), {Value(sifra), Value(godina)})
                .toInt()
            > 0) {
            // A registered year is not made a second time: Yes sets it active and refreshes the
            // list, while No leaves everything as it is.
            if (msgBox(QStringLiteral("Godina već postoji ali je trenutno neaktivna, da li želite da Arhivirate ovu godina"),
                       Stil::YesNo | Stil::Question, QStringLiteral("Aktiviranje godine"))
                == Odgovor::Yes) {
                sys->execute(QStringLiteral("UPDATE Godine SET Aktivno = ? WHERE Sifra = ? AND Godina = ?"),
                             {Value(true), Value(sifra), Value(godina)});
                core::zapisiUDnevnik(QStringLiteral("Aktiviranje godine"), godina, sifra, godina);
                w.PrikazGodina();
            }
            return;
        }
        // The code stands in for the name when the chooser's list is missing, empty or not on a
        // row.
        QString naziv = sifra;
        if (auto l = w.lista(); l && !l->isEmptySet() && !l->eof() && !l->bof())
            naziv = l->value(QStringLiteral("Firma")).toString();
        // The second button, No, is the default, so a careless Enter does not start a year change.
        if (msgBox(QStringLiteral("Otvaranje knjigovodstva za novu ") + godina
                       + QStringLiteral(" poslovnu godinu sa podlogom baze podataka koja je selektovana: ") + naziv,
                   Stil::YesNo | Stil::Question | Stil::DefaultButton2, QStringLiteral("Nova poslovna godina"))
            == Odgovor::Yes)
            NovaGodina(w);
    } catch (const kovra::Error &e) {
        greska(e);
    }
}

namespace {

// A refused new year: said to the clerk, and the reason in the audit trail.
void odbijGodinu(const QString &poruka, int stil, const QString &sifra, const QString &nova)
{
    // The audit entry is written before the dialog, so it is there even if the message is left
    // standing.
    core::zapisiUDnevnik(QStringLiteral("Nova poslovna godina"), QStringLiteral("odbijeno: ") + poruka, sifra, nova);
    msgBox(poruka, stil);
}

// The year of a company on the server: its database copied on the server,
// then registered as an embedded year is.
bool novaGodinaNaServeru(FrmKnj &w, const QString &sifra, const QString &izvornaGodina, const QString &izvor,
                         const QString &nova)
{
    // Expects NovaGodina to have opened the register and checked the year. A failed copy is
    // reported here and gives false; a failed registration is thrown on to NovaGodina, which
    // records and reports it.
    auto &sys = state().sysConn;
    // The source year's connection text serves as the pattern for the new one and is stored with
    // it. It may be empty; the local settings then get the standard server prefix.
    const QString obrazac =
        sys->scalar(QStringLiteral("SELECT Konekcija FROM Godine WHERE Sifra = ? AND Godina = ?"), {Value(sifra), Value(izvornaGodina)})
            .toString();
    QString cilj;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Restores the cursor on every way out of the block, by return or by exception.
        struct Kursor {
            ~Kursor() { QApplication::restoreOverrideCursor(); }
        } kursor;
        try {
            cilj = napraviGodinuNaServeru(sifra, izvor, obrazac, nova);
        } catch (const kovra::Error &e) {
            greska(e);
            return false;
        }
    }
    // An empty name without an exception means that no database was made, so there is nothing to
    // register or to remove.
    if (cilj.isEmpty())
        return false;
    try {
        kovra::db::inTransaction(*sys, [&] {
            const Value id = sys->scalar(QStringLiteral("SELECT Id FROM Firma WHERE Sifra = ?"), {Value(sifra)});
            sys->execute(QStringLiteral("INSERT INTO Godine (FirmaId, Sifra, Godina, Baza, BazaStara, Konekcija, Aktivno) "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                         {id, Value(sifra), Value(nova), Value(cilj), Value(izvor), Value(obrazac), Value(true)});
        });
    } catch (const kovra::Error &) {
        // No mark file guards a copy on the server, so a database that could not be registered has
        // to be removed at once, before the error goes on.
        ukloniNovuGodinuNaServeru(cilj, obrazac);
        throw;
    }
    core::zapisiUDnevnik(QStringLiteral("Nova poslovna godina"), kovra::db::scrubSecrets(izvor + QStringLiteral(" -> ") + cilj), sifra, nova);
    const QString konf = sekcijaKonfiguracije();
    LokalniIni(QStringLiteral("WRITE"), konf, QStringLiteral("ImeBaze"), Value(cilj));
    LokalniIni(QStringLiteral("WRITE"), konf, QStringLiteral("Knj"), Value(sifra));
    LokalniIni(QStringLiteral("WRITE"), konf, QStringLiteral("Godina"), Value(nova));
    zapisiKonekciju(konf, QStringLiteral("Konekcija"), obrazac.isEmpty() ? prefiksSql() : obrazac);
    LokalniIni(QStringLiteral("WRITE"), konf, QStringLiteral("TipKonekcije"), Value(QStringLiteral("SQL")));
    w.PrikazGodina();
    w.cmdGodina()->setEnabled(false);
    msgBox(QStringLiteral("Otvorena je nova poslovna godina %1:\n%2").arg(nova, kovra::db::scrubSecrets(cilj)), Stil::Information,
           QStringLiteral("Nova poslovna godina"));
    return true;
}

} // namespace

// Returns true once the year is registered and listed. The order is check, clean, mark, copy,
// empty, register: each step relies on the one before, and a failure after the copy begins takes
// the new files away again.
bool NovaGodina(FrmKnj &w)
{
    const QString sifra = w.sifraReda();
    if (sifra.isEmpty())
        return false;
    const QString nova = w.txtGodina()->text().trimmed();
    QString cilj;
    try {
        // Exactly four digits are accepted, because the year becomes a folder name, part of a file
        // name and a number for the date cuts.
        static const QRegularExpression cetiriCifre(QStringLiteral("^[0-9]{4}$"));
        if (!cetiriCifre.match(nova).hasMatch())
            throw kovra::Error(kovra::ErrNo::TypeMismatch, QStringLiteral("Godina nije ispravna: ") + nova);
        OtvoriSistemskuKonekciju();
        auto &sys = state().sysConn;
        if (!sys)
            throw kovra::Error(kovra::ErrNo::ObjectClosed, QStringLiteral("Sistemska baza podataka nije otvorena."));
        if (sys->scalar(QStringLiteral("SELECT COUNT(*) FROM Godine WHERE Sifra = ? AND Godina = ?"), {Value(sifra), Value(nova)})
                .toInt()
            > 0) {
            odbijGodinu(QStringLiteral("Godina već postoji ali je trenutno neaktivna; arhiviranu godinu aktivira administrator programa Kovra "
                                       "(vidi README)"),
                        Stil::Information, sifra, nova);
            return false;
        }
        // The latest active year before the new one.
        w.PrikazGodina();
        QString izvornaGodina;
        // With 2023, 2025 and 2026 listed, 2027 is made from 2026, while 2024 would be made from
        // 2023. Later years are passed over, so a gap can be filled from the year before it.
        for (const QString &g : w.godine())
            if (g.toInt() < nova.toInt() && (izvornaGodina.isEmpty() || g.toInt() > izvornaGodina.toInt()))
                izvornaGodina = g;
        if (izvornaGodina.isEmpty())
            throw kovra::Error(kovra::ErrNo::NoCurrentRecord,
                               QStringLiteral("Knjigovodstvo %1 nema otvorenu godinu pre %2.").arg(sifra, nova));
        const QString izvor =
            sys->scalar(QStringLiteral("SELECT Baza FROM Godine WHERE Sifra = ? AND Godina = ?"), {Value(sifra), Value(izvornaGodina)})
                .toString();
        // The ending of the source decides the way: an .mdb path is copied as a file, anything
        // else is taken as a database on the server.
        if (!izvor.endsWith(QLatin1String(".MDB"), Qt::CaseInsensitive))
            return novaGodinaNaServeru(w, sifra, izvornaGodina, izvor, nova);
        const QString izvorPut = kovra::paths::mapPath(izvor);
        const QString predlog = predlogBazeGodine(izvorPut, izvornaGodina, nova);
        // The operator may change the proposed path; Cancel or an empty answer ends the change
        // with nothing written.
        cilj = inputBox(QStringLiteral("Kreiranje baze podataka za novu godinu pod imenom: ") + predlog,
                        QStringLiteral("Nova godina"), predlog)
                   .trimmed();
        if (cilj.isEmpty())
            return false;
        cilj = kovra::paths::mapPath(cilj);
        if (!cilj.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive) || !jeCistoImeFajla(QFileInfo(cilj).fileName())) {
            odbijGodinu(QStringLiteral("Ime baze podataka mora biti ime fajla sa nastavkom .mdb."), Stil::Information, sifra, nova);
            return false;
        }
        QApplication::processEvents();
        if (!QDir().mkpath(QFileInfo(cilj).absolutePath()))
            throw kovra::Error(kovra::ErrNo::PathNotFound, QStringLiteral("Folder %1 nije moguće napraviti.").arg(QFileInfo(cilj).absolutePath()));
        // What an earlier try of this change left behind goes first.
        if (const QString r = ocistiNovuGodinu(cilj, *sys); !r.isEmpty())
            UpisiGresku(QStringLiteral("Nova poslovna godina: ") + r);
        // A file still here after the cleaning is a registered year, one being made now or one
        // without a mark. It is refused, not overwritten.
        if (QFileInfo::exists(cilj)) {
            odbijGodinu(QStringLiteral("Baza podataka pod imenom ") + cilj
                            + QStringLiteral(" POSTOJI!!! NEMOŽETE NASTAVITI POSTUPAK OTVARANJA GODINE!"),
                        Stil::Critical, sifra, nova);
            return false;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Kursor {
            ~Kursor() { QApplication::restoreOverrideCursor(); }
        } kursor;
        // Marked as under way until registered: a failure here, or a kill,
        // leaves nothing the next try or the next start does not remove.
        OznakaNoveGodine oznaka(cilj);
        try {
            // A consistent copy, made at once: the source may be in use.
            kopirajBazu(izvorPut, cilj);
        } catch (const kovra::Error &) {
            ukloniNovuBazu(cilj);
            throw;
        }
        // The connection lives inside this block, so it is closed by unwinding before the handler
        // deletes the file. A failure here is reported under its own procedure name and does not
        // reach the outer handler.
        try {
            kovra::db::Connection c;
            c.open(jetKonekcija(cilj));
            c.setCommandTimeout(0);
            PrazniBazu(c, nova);
            // SQLite refuses VACUUM inside a transaction, so it follows PrazniBazu, whose
            // transaction has ended. It rebuilds the file without the space of the deleted rows.
            c.execute(QStringLiteral("VACUUM"));
            c.close();
        } catch (const kovra::Error &e) {
            ukloniNovuBazu(cilj);
            greska(e, "frmKnj.PrazniBazu");
            return false;
        }
        core::zapisiUDnevnik(QStringLiteral("Pražnjenje baze"), cilj, sifra, nova);
        // Registered only now that the new database is whole.
        try {
            kovra::db::inTransaction(*sys, [&] {
                const Value id = sys->scalar(QStringLiteral("SELECT Id FROM Firma WHERE Sifra = ?"), {Value(sifra)});
                sys->execute(QStringLiteral("INSERT INTO Godine (FirmaId, Sifra, Godina, Baza, BazaStara, Aktivno) VALUES (?, ?, ?, ?, ?, ?)"),
                             {id, Value(sifra), Value(nova), Value(cilj), Value(izvor), Value(true)});
            });
        } catch (const kovra::Error &) {
            // Without its register row the copy would block the next try under the same name, so
            // it is removed while the mark is still held.
            ukloniNovuBazu(cilj);
            throw;
        }
        core::zapisiUDnevnik(QStringLiteral("Nova poslovna godina"), izvor + QStringLiteral(" -> ") + cilj, sifra, nova);
        // The new year is written to the local settings as the current choice only after the
        // register holds it, so they do not point to a year that failed.
        const QString konf = sekcijaKonfiguracije();
        LokalniIni(QStringLiteral("WRITE"), konf, QStringLiteral("ImeBaze"), Value(cilj));
        LokalniIni(QStringLiteral("WRITE"), konf, QStringLiteral("Knj"), Value(sifra));
        LokalniIni(QStringLiteral("WRITE"), konf, QStringLiteral("Godina"), Value(nova));
        zapisiKonekciju(konf, QStringLiteral("Konekcija"), prefiksJet());
    } catch (const kovra::Error &e) {
        // The description is scrubbed before it is stored, as the text of a database error may
        // carry parts of a connection string.
        core::zapisiUDnevnik(QStringLiteral("Nova poslovna godina"), QStringLiteral("neuspelo: ") + kovra::db::scrubSecrets(e.description()),
                             sifra, nova);
        greska(e);
        return false;
    }
    // The chooser stays open with the new year listed, ready for "Izbor".
    w.PrikazGodina();
    w.cmdGodina()->setEnabled(false);
    msgBox(QStringLiteral("Otvorena je nova poslovna godina %1:\n%2").arg(nova, cilj), Stil::Information,
           QStringLiteral("Nova poslovna godina"));
    return true;
}

} // namespace kovra::companies
