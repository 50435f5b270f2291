// The hours import against a real second database that the test makes as
// the attendance system (an SQLite file, and a PostgreSQL database where the
// server is there), with the payroll side on both engines: selection and
// copy into Sati, the transfer file written and read back, a failing copy or
// file leaving the stored rows as they were, the review and control lists,
// and "Obračun" writing the kinds' hours into the run lines and recomputing
// them while a worker without an attendance number stays untouched.

#include "CitanjeTabela.h"
#include "PayrollFixture.h"
#include "Pregled.h"
#include "RegistryTestSupport.h"
#include "TestDb.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Dnevnik.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "mainwin/MainWindow.h"
#include "mainwin/RunState.h"
#include "platform/db/Connection.h"
#include "platform/db/ServerReadOnly.h"
#include "platform/db/Transaction.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/Paths.h"
#include "platform/security/SecretStore.h"
#include "platform/security/Security.h"
#include "platform/security/UserStore.h"
#include "registry/FrmRIS.h"
#include "registry/RegistryState.h"
#include "registry/RisUvoz.h"

#include <QAction>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace kovra;
using core::DialogScript;
using kovra::Money;
using registry::FrmRIS;
namespace ris = registry::ris;

namespace {

Money m(const char *t) { return test::iznos(t); }
Money linija(db::Connection &c, const char *kolona, const char *radnik) { return test::linijaOtvorenog(c, kolona, radnik); }

// The attendance system's table, as its own database holds it.
struct Evidencija {
    std::unique_ptr<test::TestDb> db;
    void red(int mnr, const char *vp, int godina, int mesec, const char *sati)
    {
        db->conn().execute(QStringLiteral("INSERT INTO ta_rispcapo (mnr, vp_id, pyear, pmonth, cvalue) VALUES (?, ?, ?, ?, ?)"),
                           {mnr, QString::fromLatin1(vp), godina, mesec, m(sati)});
    }
};

Evidencija napraviEvidenciju(test::Engine e)
{
    Evidencija ev;
    ev.db = test::TestDb::create(e);
    if (!ev.db)
        return ev;
    ev.db->conn().execute(QStringLiteral("CREATE TABLE ta_rispcapo (mnr INTEGER, vp_id VARCHAR(3), pyear INTEGER, "
                                         "pmonth INTEGER, cvalue NUMERIC(10,2))"));
    // November 2024: workers 101 (0001) and 102 (0002), an unknown 999.
    ev.red(101, "01", 2024, 11, "150");
    ev.red(101, "07", 2024, 11, "8");
    ev.red(101, "101", 2024, 11, "4");
    ev.red(101, "202", 2024, 11, "160");
    ev.red(101, "05", 2024, 11, "6");
    ev.red(101, "000", 2024, 11, "168");
    ev.red(102, "01", 2024, 11, "160");
    ev.red(102, "03", 2024, 11, "-8");       // a correction below zero is stored as 0
    ev.red(999, "01", 2024, 11, "40");
    // Another month and a zero row: not selected.
    ev.red(101, "01", 2024, 10, "184");
    ev.red(102, "07", 2024, 11, "0");
    return ev;
}

struct Okruzenje {
    std::unique_ptr<test::TestDb> plate;
    Evidencija ev;
    std::unique_ptr<QTemporaryDir> dir;
};

Okruzenje otvori(test::Engine plate, test::Engine spoljna)
{
    Okruzenje o;
    o.plate = test::PayrollFixture::create(plate);
    if (!o.plate)
        return o;
    o.ev = napraviEvidenciju(spoljna);
    if (!o.ev.db) {
        o.plate.reset();
        return o;
    }
    test::postaviPlateKonekciju(*o.plate);
    o.dir = std::make_unique<QTemporaryDir>();
    core::state().PutanjaPodataka = o.dir->path();
    paths::setProgramFolderOverride(o.dir->path());
    DialogScript::answer(core::Odgovor::No, 5);
    calc::engine().setTekuciObracun(test::PayrollFixture::openRun, QStringLiteral("2024"), QStringLiteral("11"));
    calc::engine().UcitajStope();
    DialogScript::start();
    db::Connection &c = o.plate->conn();
    c.execute("UPDATE Radnik SET IDRis = '101' WHERE Radnik = '0001'");
    c.execute("UPDATE Radnik SET IDRis = '0102' WHERE Radnik = '0002'");
    c.execute("UPDATE Radnik SET IDRis = NULL WHERE Radnik IN ('0003', '0004')");
    core::IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Ris"), QStringLiteral("Konekcija"),
                         Value(o.ev.db->connectionText()));
    return o;
}

// The kinds' columns, as the operator names them in the editor.
void imenujKolone(db::Connection &c)
{
    const struct {
        const char *vp, *kolona;
        int aktivan;
    } k[] = {{"01", "RedovanRadSati", 1}, {"03", "GodisnjiSati", 1},   {"07", "PraznikSati", 1},
             {"101", "PraznikSati", 1},   {"202", "VanRadaSati", 1},    {"05", "NeplaceniSati", 0},
             {"000", "RedovanRadSati", 1}, {"13", "Bruto", 1}};
    for (const auto &x : k)
        c.execute("UPDATE VrSati SET Sati = ?, Aktivan = ? WHERE Vp = ?",
                  {QString::fromLatin1(x.kolona), x.aktivan, QString::fromLatin1(x.vp)});
}

int brojSati(db::Connection &c)
{
    return c.scalar("SELECT COUNT(*) FROM Sati WHERE Broj = ?", {test::PayrollFixture::openRun}).toInt();
}

Money sati(db::Connection &c, int radnik, const char *vp)
{
    const Value v = c.scalar("SELECT sati FROM Sati WHERE Broj = ? AND Radnik = ? AND vp = ?",
                             {test::PayrollFixture::openRun, radnik, QString::fromLatin1(vp)});
    return v.isNullOrEmpty() ? Money::fromUnits(-1) : v.toMoney();
}

// What the import reads of the stored hours (CitanjeTabela): on SQLite the
// plan lines that scan Sati whole; on PostgreSQL the scans of Sati other than
// by the index that finds a run's rows.
const char *const kSkeniranjaSati =
    "SELECT COALESCE(t.seq_scan, 0) + (SELECT COALESCE(SUM(i.idx_scan), 0) FROM pg_stat_user_indexes i "
    "WHERE i.relid = t.relid AND i.indexrelname <> 'sati_broj') "
    "FROM pg_stat_user_tables t WHERE t.relname = 'sati'";

// A logged-in user of the program, administrator or not, from the users
// store the program keeps.
class Odgovara : public security::Prompter {
public:
    explicit Odgovara(security::Credentials c) : m_c(std::move(c)) {}
    std::optional<NewAdmin> askFirstAdministrator(const QString &, const QString &, const QString &) override { return {}; }
    std::optional<security::Credentials> askLogin(const QString &, const QString &, const QString &) override { return m_c; }

private:
    security::Credentials m_c;
};

void prijavi(bool administrator)
{
    static int broj = 0;
    const QString ime = QStringLiteral("korisnik%1").arg(++broj);
    std::shared_ptr<security::UserStore> store(security::UserStore::open(QString()));
    store->addUser(ime, QStringLiteral("lozinka-123"), administrator);
    auto u = std::make_unique<security::Users>(
        std::make_shared<Odgovara>(security::Credentials{ime, QStringLiteral("lozinka-123")}));
    u->setStore(store);
    QVERIFY(u->Login());
    QCOMPARE(u->isAdministrator(), administrator);
    core::sigurnost().SigurnostKorisnici = std::move(u);
}

bool prijavljeno(const char *tekst)
{
    for (const auto &r : DialogScript::records())
        if (r.prompt.contains(QString::fromUtf8(tekst)))
            return true;
    return false;
}

} // namespace

class TstHoursImport : public QObject {
    Q_OBJECT
    QStringList m_dnevnik;
    void serverReadsOneStatementBody();
private Q_SLOTS:
    void attendanceReadBounded_data();
    void attendanceReadBounded();
    void init()
    {
        DialogScript::start();
        core::resetujOpcije();
        security::setSecretStore(std::make_shared<security::MemorySecretStore>());
        m_dnevnik.clear();
        core::presretacDnevnika() = [this](const QString &d, const QString &i) { m_dnevnik << d + QLatin1Char('|') + i; };
    }
    void cleanup()
    {
        core::sigurnost().SigurnostKorisnici.reset();
        core::presretacDnevnika() = nullptr;
        DialogScript::stop();
        registry::resetState();
        paths::setProgramFolderOverride(QString());
        security::setSecretStore(nullptr);
        core::resetState();
    }
    void queryChecks_data();
    void queryChecks();
    void placeholdersBound();
    void copyAndCompute_data();
    void copyAndCompute();
    void transferFile_data() { test::addEngineRows(); }
    void transferFile();
    void failingCopyKeepsRows_data() { test::addEngineRows(); }
    void failingCopyKeepsRows();
    void refusedRowNamesTheWorker_data();
    void refusedRowNamesTheWorker();
    void opensAndCreates();
    void passwordNeverShown();
    void passwordAskedOnce();
    void closedRunRefused();
    void attendanceView_data() { test::addEngineRows(); }
    void attendanceView();
    void serverReadsOneStatement();
    void onlyAnAdministratorChangesTheQuery_data();
    void onlyAnAdministratorChangesTheQuery();
    void textMonthAndEmptySelection_data() { test::addEngineRows(); }
    void textMonthAndEmptySelection();
    void onlyTheRunsMonth_data() { test::addEngineRows(); }
    void onlyTheRunsMonth();
    void readsOnlyTheRunsHours_data() { test::addEngineRows(); }
    void readsOnlyTheRunsHours();
    void clerksAttendanceDatabase_data() { test::addEngineRows(); }
    void clerksAttendanceDatabase();
};

void TstHoursImport::queryChecks_data()
{
    QTest::addColumn<QString>("upit");
    QTest::addColumn<bool>("dobar");
    QTest::addColumn<bool>("strogoDobar");   // where no engine guards the reading (ODBC)
    QTest::newRow("default") << ris::podrazumevaniUpit() << true << true;
    QTest::newRow("view") << ris::upitSpica() << true << true;
    QTest::newRow("with") << "WITH x AS (SELECT 1 AS a) SELECT a FROM x;" << true << true;
    QTest::newRow("semicolon in text") << "select 'a;b' as mnr from t" << true << false;
    QTest::newRow("comment") << "-- hours\nselect mnr from t /* ; */" << true << false;
    QTest::newRow("two statements") << "select 1; delete from Obracun" << false << false;
    QTest::newRow("not select") << "delete from Sati" << false << false;
    QTest::newRow("writing with") << "with d as (delete from Sati returning *) select * from d" << false << false;
    QTest::newRow("select into") << "select * into kopija from Obracun" << false << false;
    QTest::newRow("open quote") << "select 'x from t" << false << false;
    QTest::newRow("empty") << "" << false << false;
    // A quote inside a dollar-quoted string hid the rest from the check.
    QTest::newRow("dollar quote") << "select $$'$$ as mnr; commit; delete from canary; select '01' as vp /* ' */"
                                  << false << false;
    QTest::newRow("dollar tag") << "select $q$x$q$ as mnr from t" << false << false;
    QTest::newRow("escaped quote") << "select E'\\'' as mnr; delete from t; select ''" << false << false;
    QTest::newRow("ends the transaction") << "select 1 as mnr; commit" << false << false;
    QTest::newRow("write word quoted") << "select 'delete' as mnr from t" << true << false;
    // Brackets quote names on some engines: the text reads differently there.
    QTest::newRow("bracket") << "select [a'] from t; delete from t; select [']" << true << false;
}

void TstHoursImport::queryChecks()
{
    QFETCH(QString, upit);
    QFETCH(bool, dobar);
    QFETCH(bool, strogoDobar);
    QString zasto;
    QCOMPARE(ris::proveriUpit(upit, &zasto), dobar);
    QCOMPARE(zasto.isEmpty(), dobar);
    zasto.clear();
    QCOMPARE(ris::proveriUpit(upit, &zasto, true), strogoDobar);
    QCOMPARE(zasto.isEmpty(), strogoDobar);
}

void TstHoursImport::placeholdersBound()
{
    const auto p = ris::pripremiUpit(QStringLiteral("select * from t where m=$mesec$ and g=$godina$ or g2=$godina$"),
                                     QStringLiteral("2024"), QStringLiteral("03"));
    QCOMPARE(p.sql, QStringLiteral("select * from t where m=? and g=? or g2=?"));
    QCOMPARE(p.params, db::Params({3, 2024, 2024}));
    QCOMPARE(p.paramsTekst, db::Params({QStringLiteral("03"), QStringLiteral("2024"), QStringLiteral("2024")}));
    // The server numbers each value once, in the order it first stands.
    QCOMPARE(p.sqlServer, QStringLiteral("select * from t where m=$1 and g=$2 or g2=$2"));
    QCOMPARE(p.paramsServer, db::Params({QStringLiteral("03"), QStringLiteral("2024")}));
    for (const auto &[g, mm] : {std::pair{"24", "03"}, std::pair{"2024", "3"}, std::pair{"2024", "0 or 1=1"}})
        QVERIFY_THROWS_EXCEPTION(kovra::Error, ris::pripremiUpit(QStringLiteral("$godina$ $mesec$"),
                                                                 QString::fromLatin1(g), QString::fromLatin1(mm)));
}

void TstHoursImport::copyAndCompute_data()
{
    QTest::addColumn<test::Engine>("plate");
    QTest::addColumn<test::Engine>("spoljna");
    for (test::Engine p : test::engines())
        for (test::Engine s : test::engines())
            QTest::newRow(qPrintable(test::engineName(p) + QStringLiteral("/outside ") + test::engineName(s))) << p << s;
}

void TstHoursImport::copyAndCompute()
{
    QFETCH(test::Engine, plate);
    QFETCH(test::Engine, spoljna);
    auto o = otvori(plate, spoljna);
    if (!o.plate)
        return;
    db::Connection &c = o.plate->conn();
    imenujKolone(c);
    // Hours typed by hand for a worker without an attendance number.
    c.execute("UPDATE Obracun SET RedovanRadSati = 100, PraznikSati = 3 WHERE Broj = 2 AND Radnik = '0003'");
    const Money bruto3 = linija(c, "Bruto", "0003");
    int obracunato = 0;
    FrmRIS f;
    QStringList status;
    f.otvori();
    QCOMPARE(f.konekcija(), o.ev.db->connectionText());
    if (spoljna == test::Engine::Postgres) {
        // The attendance database holds none of the program's functions
        // (its own test connection put them there), and reading it adds none.
        o.ev.db->conn().execute(QStringLiteral(
            "DO $$ DECLARE f record; BEGIN FOR f IN SELECT p.oid::regprocedure AS s FROM pg_proc p JOIN pg_namespace n "
            "ON n.oid = p.pronamespace WHERE n.nspname = 'public' LOOP EXECUTE 'DROP FUNCTION ' || f.s; END LOOP; END $$"));
    }
    if (spoljna == test::Engine::Sqlite) {
        // The attendance file keeps the journal its owner gave it.
        QCOMPARE(o.ev.db->conn().scalar(QStringLiteral("PRAGMA journal_mode=DELETE")).toString(), QStringLiteral("delete"));
    }
    QVERIFY(f.Selektuj());
    QCOMPARE(f.rsRis()->recordCount(), 9);
    QVERIFY(f.dugme(QStringLiteral("cmdPrepis"))->isVisibleTo(&f));
    if (spoljna == test::Engine::Sqlite) {
        QCOMPARE(o.ev.db->conn().scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
        QVERIFY(!QFile::exists(o.ev.db->filePath() + QStringLiteral("-wal")));
    }
    if (spoljna == test::Engine::Postgres)
        QCOMPARE(o.ev.db->conn()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                                            "WHERE n.nspname = 'public'"))
                     .toInt(),
                 0);
    f.Prepis();
    QVERIFY2(!prijavljeno("cmdPrepis"), qPrintable(DialogScript::last().prompt));
    QCOMPARE(brojSati(c), 9);
    QCOMPARE(sati(c, 101, "01"), m("150"));
    QCOMPARE(sati(c, 102, "03"), Money());
    QCOMPARE(sati(c, 999, "01"), m("40"));
    QVERIFY(prijavljeno("Sati snimljni u xml fajl za prenos "));
    QVERIFY(QFile::exists(f.putanjaXml()));
    QVERIFY(f.dugme(QStringLiteral("cmdObracun"))->isVisibleTo(&f));
    // The review ties 101 and 0102 to their workers; 999 has none.
    auto pregled = f.rsRis();
    QCOMPARE(pregled->recordCount(), 9);
    QVERIFY(pregled->find(QStringLiteral("Radnik = 102 And Vp = '03'")));
    QCOMPARE(pregled->value(QStringLiteral("Sifra")).toString(), QStringLiteral("0002"));
    QCOMPARE(pregled->value(QStringLiteral("Vrsta_Sati")).toString(), QStringLiteral("Godišnji odmor"));
    test::snimak(f, QStringLiteral("frmRIS-pregled"));
    f.Kontrola();
    QCOMPARE(f.rsRis()->recordCount(), 1);
    QCOMPARE(f.rsRis()->value(QStringLiteral("Radnik")).toInt(), 999);
    test::snimak(f, QStringLiteral("frmRIS-kontrola"));

    // "Obračun", twice: the same result both times.
    for (int krug = 0; krug < 2; ++krug) {
        DialogScript::start();
        f.UpisSatiUObracun();
        ++obracunato;
        const QString poruka = DialogScript::last().prompt;
        QVERIFY2(poruka.startsWith(QStringLiteral("Obračun završen")), qPrintable(poruka));
        QVERIFY(poruka.contains(QStringLiteral("0003, 0004")));
        QVERIFY(poruka.contains(QStringLiteral("Bruto")));
        QCOMPARE(linija(c, "RedovanRadSati", "0001"), m("150"));
        QCOMPARE(linija(c, "PraznikSati", "0001"), m("12"));          // two kinds, one column
        QCOMPARE(linija(c, "VanRadaSati", "0001"), Money());          // kind 202 never fills
        QCOMPARE(linija(c, "NeplaceniSati", "0001"), Money());        // inactive kind: as it was
        QCOMPARE(linija(c, "RedovanRadSati", "0002"), m("160"));
        QCOMPARE(linija(c, "GodisnjiSati", "0002"), Money());
        // Each line recomputed: hours into amounts on the worker's own base.
        QCOMPARE(linija(c, "RedovanRad", "0001"), Money::fromUnits(1000 * 150).divDouble(168).round2());
        QCOMPARE(linija(c, "Praznik", "0001"), Money::fromUnits(1000 * 12).divDouble(168).round2());
        QCOMPARE(linija(c, "RedovanRad", "0002"), Money::fromUnits(800 * 160).divDouble(168).round2());
        // The worker without a number keeps what was typed.
        QCOMPARE(linija(c, "RedovanRadSati", "0003"), m("100"));
        QCOMPARE(linija(c, "PraznikSati", "0003"), m("3"));
        QCOMPARE(linija(c, "Bruto", "0003"), bruto3);
        QVERIFY(f.pb1()->isHidden());
    }
    QCOMPARE(obracunato, 2);
    // The copy and each "Obračun" are in the audit trail.
    QCOMPARE(m_dnevnik.size(), 3);
    QCOMPARE(m_dnevnik.at(0), QStringLiteral("Prepis sati iz evidencije|obračun 2: 9 redova"));
    QVERIFY(m_dnevnik.at(2).startsWith(QStringLiteral("Upis sati iz evidencije u obračun|obračun 2: 2 linija")));
}

void TstHoursImport::transferFile()
{
    QFETCH(test::Engine, engine);
    auto o = otvori(engine, test::Engine::Sqlite);
    if (!o.plate)
        return;
    db::Connection &c = o.plate->conn();
    {
        FrmRIS f;
        f.otvori();
        QVERIFY(!f.dugme(QStringLiteral("cmdImport"))->isVisibleTo(&f));
        QVERIFY(f.Selektuj());
        f.Prepis();
    }
    QCOMPARE(brojSati(c), 9);
    // Another installation: the file is read into a run that has no rows;
    // the run number in the file gives way to the current run.
    c.execute("DELETE FROM Sati");
    calc::engine().setTekuciObracun(test::PayrollFixture::closedRun, QStringLiteral("2024"), QStringLiteral("10"));
    FrmRIS f;
    f.otvori();
    QVERIFY(f.dugme(QStringLiteral("cmdImport"))->isVisibleTo(&f));
    f.UcitajIzFajla();
    QVERIFY2(!prijavljeno("cmdPrepis"), qPrintable(DialogScript::last().prompt));
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Sati WHERE Broj = 1").toInt(), 9);
    QCOMPARE(c.scalar("SELECT sati FROM Sati WHERE Broj = 1 AND Radnik = 101 AND vp = '07'").toMoney(), m("8"));
    QCOMPARE(c.scalar("SELECT mesec FROM Sati WHERE Broj = 1 AND Radnik = 999").toString(), QStringLiteral("11"));

    // Reading it again into a run with rows: No keeps them, Yes replaces them.
    c.execute("UPDATE Sati SET sati = 1 WHERE Broj = 1");
    DialogScript::start();
    DialogScript::answer(core::Odgovor::No);
    f.UcitajIzFajla();
    QCOMPARE(c.scalar("SELECT SUM(sati) FROM Sati WHERE Broj = 1").toInt(), 9);
    DialogScript::answer(core::Odgovor::Yes);
    f.UcitajIzFajla();
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Sati WHERE Broj = 1 AND sati = 1").toInt(), 0);
    QCOMPARE(m_dnevnik.last(), QStringLiteral("Import sati iz fajla|obračun 1: 9 redova, prethodni sati obrisani"));

    // A file whose kind is too long, or that declares a document type, is
    // refused as a whole: the stored rows stay.
    QFile x(f.putanjaXml());
    QVERIFY(x.open(QIODevice::ReadOnly));
    const QByteArray sadrzaj = x.readAll();
    x.close();
    c.execute("UPDATE Sati SET sati = 2 WHERE Broj = 1");
    // An entity that would put 999 hours into a row, behind a long comment
    // or in UTF-16.
    const QByteArray entitet = QByteArray(sadrzaj.mid(sadrzaj.indexOf("<xml"))).replace("sati='8'", "sati='&e;'");
    QVERIFY(entitet.contains("&e;"));
    const QByteArray dtd = "<!DOCTYPE xml [<!ENTITY e '999'>]>";
    const QString utf16 = QString::fromUtf8("<?xml version='1.0' encoding='UTF-16'?>" + dtd + entitet);
    const QByteArray losi[] = {
        QByteArray(sadrzaj).replace("vp='03'", "vp='0304'"),
        QByteArray("<?xml version='1.0'?><!DOCTYPE x [<!ENTITY e SYSTEM 'file:///etc/passwd'>]>") + sadrzaj.mid(sadrzaj.indexOf("<xml")),
        "<?xml version='1.0'?><!-- " + QByteArray(70 * 1024, 'x') + " -->" + dtd + entitet,
        QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2),
    };
    QVERIFY(losi[0] != sadrzaj);
    for (const QByteArray &los : losi) {
        QVERIFY(x.open(QIODevice::WriteOnly | QIODevice::Truncate));
        x.write(los);
        x.close();
        DialogScript::start();
        DialogScript::answer(core::Odgovor::Yes);
        f.UcitajIzFajla();
        // The kind too long is a row to mend, said as such; a document type
        // is no transfer file at all.
        if (&los == &losi[0])
            QVERIFY(prijavljeno("vrsta sati mora imati od 1 do 3 znaka") && !prijavljeno("cmdPrepis"));
        else
            QVERIFY(prijavljeno("cmdPrepis"));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Sati WHERE Broj = 1 AND sati = 2").toInt(), 9);
    }
}

void TstHoursImport::failingCopyKeepsRows()
{
    QFETCH(test::Engine, engine);
    auto o = otvori(engine, engine);
    if (!o.plate)
        return;
    db::Connection &c = o.plate->conn();
    FrmRIS f;
    f.otvori();
    QVERIFY(f.Selektuj());
    f.Prepis();
    QCOMPARE(brojSati(c), 9);
    // The attendance system now delivers one row twice: the copy fails on
    // the key, and the run keeps every row it had.
    o.ev.red(102, "01", 2024, 11, "10");
    QVERIFY(f.Selektuj());
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    f.Prepis();
    QVERIFY(!prijavljeno("cmdPrepis"));
    QVERIFY(prijavljeno("red 8"));
    QCOMPARE(brojSati(c), 9);
    QCOMPARE(sati(c, 102, "01"), m("160"));
    // A worker number that is not a whole number is refused before anything changes.
    prijavi(true);
    o.ev.db->conn().execute("DELETE FROM ta_rispcapo WHERE mnr = 102 AND cvalue = 10");
    QVERIFY(f.Selektuj());
    f.postaviUpit(QStringLiteral("select 'x1' as mnr, vp_id as vp, pyear, pmonth, cvalue from ta_rispcapo where "
                                 "pyear=$godina$ and pmonth=$mesec$"));
    QVERIFY(f.Selektuj());
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    f.Prepis();
    QVERIFY(!prijavljeno("cmdPrepis"));
    QVERIFY(prijavljeno("broj radnika nije ceo broj (x1)"));
    QCOMPARE(brojSati(c), 9);
    // Answering No keeps the rows and goes to the review.
    DialogScript::start();
    DialogScript::answer(core::Odgovor::No);
    f.Prepis();
    QVERIFY(!prijavljeno("cmdPrepis"));
    QCOMPARE(f.rsRis()->recordCount(), 9);
    // A query that writes is never run.
    f.postaviUpit(QStringLiteral("delete from ta_rispcapo"));
    DialogScript::start();
    QVERIFY(!f.Selektuj());
    QVERIFY(prijavljeno("Greška kod otvaranja podataka:"));
    QVERIFY(o.ev.db->conn().scalar("SELECT COUNT(*) FROM ta_rispcapo").toInt() > 0);
}

void TstHoursImport::refusedRowNamesTheWorker_data()
{
    QTest::addColumn<test::Engine>("engine");
    QTest::addColumn<bool>("tekst");   // true: a text in the hours; false: a row given twice
    for (test::Engine e : test::engines()) {
        QTest::newRow(qPrintable(test::engineName(e) + QStringLiteral("/text hours"))) << e << true;
        QTest::newRow(qPrintable(test::engineName(e) + QStringLiteral("/row twice"))) << e << false;
    }
}

// A row the copy refuses is told to the clerk as the row of the selection,
// the worker (code and name of whoever carries that attendance number) and
// what is wrong with it, not as a program fault; the run keeps its hours.
void TstHoursImport::refusedRowNamesTheWorker()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, tekst);
    auto o = otvori(engine, engine);
    if (!o.plate)
        return;
    db::Connection &c = o.plate->conn();
    FrmRIS f;
    f.otvori();
    QVERIFY(f.Selektuj());
    f.Prepis();
    QCOMPARE(brojSati(c), 9);
    // Worker 102 of the attendance system is 0002 of the payroll. Its
    // rows follow worker 101's six of November; its kind 01 is the first.
    const QString ime = c.scalar("SELECT Prezime || ' ' || Ime FROM Radnik WHERE Radnik = '0002'").toString().trimmed();
    QVERIFY(!ime.isEmpty());
    QString red;
    if (tekst) {
        prijavi(true);
        f.postaviUpit(QStringLiteral("select mnr, vp_id as vp, pyear, pmonth, case when mnr = 102 and vp_id = '01' "
                                     "then 'osam' else cast(cvalue as varchar(20)) end as cvalue from ta_rispcapo "
                                     "where pyear=$godina$ and pmonth=$mesec$ and cvalue <> 0 order by mnr, vp_id"));
        red = QStringLiteral("red 7");
    } else {
        o.ev.red(102, "01", 2024, 11, "10");
        red = QStringLiteral("red 8");
    }
    QVERIFY(f.Selektuj());
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    f.Prepis();
    const QString poruka = DialogScript::last().prompt;
    QVERIFY2(poruka.contains(red + QStringLiteral(", radnik 0002 ") + ime + QStringLiteral(" (broj u evidenciji 102)")),
             qPrintable(poruka));
    QVERIFY2(poruka.contains(tekst ? QStringLiteral("sati nisu broj") : QStringLiteral("vrsta sati 01 za 11/2024")),
             qPrintable(poruka));
    QVERIFY(poruka.contains(QStringLiteral("Ispravite taj red")));
    QVERIFY(!prijavljeno("cmdPrepis"));
    QVERIFY(!poruka.contains(QStringLiteral("SqlStat")));
    QCOMPARE(brojSati(c), 9);
    QCOMPARE(sati(c, 102, "01"), m("160"));
}

void TstHoursImport::opensAndCreates()
{
    auto plate = test::PayrollFixture::create(test::Engine::Sqlite);
    test::postaviPlateKonekciju(*plate);
    QTemporaryDir dir;
    core::state().PutanjaPodataka = dir.path();
    paths::setProgramFolderOverride(dir.path());
    plate->conn().execute("DROP TABLE Sati");
    plate->conn().execute("DROP TABLE VrSati");
    FrmRIS f;
    f.otvori();
    QCOMPARE(f.windowTitle(), QStringLiteral("Prepis podataka iz baze RIS"));
    QCOMPARE(plate->conn().scalar("SELECT COUNT(*) FROM VrSati").toInt(), 24);
    QCOMPARE(plate->conn().scalar("SELECT COUNT(*) FROM VrSati WHERE Sati IS NOT NULL").toInt(), 0);
    QCOMPARE(plate->conn().scalar("SELECT COUNT(*) FROM Sati").toInt(), 0);
    // The settings get their defaults; no password and no server are built in.
    QCOMPARE(core::IniPodesavanje(QStringLiteral("GET"), QStringLiteral("Ris"), QStringLiteral("Upit")),
             ris::podrazumevaniUpit());
    const QString k = core::IniPodesavanje(QStringLiteral("GET"), QStringLiteral("Ris"), QStringLiteral("Konekcija"));
    QVERIFY(k.contains(QStringLiteral("OraOLEDB.Oracle.1")));
    QVERIFY(!k.contains(QStringLiteral("Password"), Qt::CaseInsensitive));
    // The hidden boxes: a double-click shows them; a changed connection is
    // used by this window and not saved.
    QVERIFY(!f.txtKonekcija()->isVisibleTo(&f));
    QTest::mouseDClick(&f, Qt::LeftButton);
    QVERIFY(f.txtKonekcija()->isVisibleTo(&f));
    f.postaviKonekciju(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=nema.db"));
    QVERIFY(f.konekcija().contains(QStringLiteral("nema.db")));
    QCOMPARE(core::IniPodesavanje(QStringLiteral("GET"), QStringLiteral("Ris"), QStringLiteral("Konekcija")), k);
    // A database that cannot be reached: the message, nothing selected.
    QVERIFY(!f.Selektuj());
    QVERIFY(prijavljeno("Greška kod konekcije:"));
    QVERIFY(!f.rsRis());
    // "Prepis" without a selection.
    f.Prepis();
    QCOMPARE(DialogScript::last().prompt, QStringLiteral("Nije pravilno otvorena oracle baza za prepis"));
    // "Snimi XML" with no rows in the run.
    calc::engine().setTekuciObracun(test::PayrollFixture::openRun, QStringLiteral("2024"), QStringLiteral("11"));
    f.SnimiXmlDugme();
    QCOMPARE(DialogScript::last().prompt, QStringLiteral("Ne postoje sati za export u ovom obračunu"));
}

void TstHoursImport::passwordNeverShown()
{
    auto o = otvori(test::Engine::Sqlite, test::Engine::Sqlite);
    // A stored text that still carries its password is read and used, never shown.
    core::IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Ris"), QStringLiteral("Konekcija"),
                         Value(o.ev.db->connectionText() + QStringLiteral(";Password=tajna123")));
    FrmRIS f;
    f.otvori();
    QVERIFY(!f.txtKonekcija()->text().contains(QStringLiteral("tajna123")));
    QVERIFY(!f.konekcija().contains(QStringLiteral("tajna123")));
    QVERIFY(f.Selektuj());
    // A server connection with a user and no stored password asks for it
    // and keeps it in the protected store; the next window finds it there.
    auto store = std::make_shared<security::MemorySecretStore>();
    security::setSecretStore(store);
    f.postaviKonekciju(QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,1;Initial Catalog=ris;User ID=ris"));
    DialogScript::start();
    DialogScript::text(QStringLiteral("lozinka9"));
    QVERIFY(!f.Selektuj());
    QVERIFY(prijavljeno("Greška kod konekcije:"));
    for (const auto &r : DialogScript::records())
        QVERIFY(!r.prompt.contains(QStringLiteral("lozinka9")));
    QCOMPARE(store->count(), 0);   // a password that did not open anything is not kept
}

// Without a protected store, a server password asked for at the first
// selection serves the window's later selections.
void TstHoursImport::passwordAskedOnce()
{
    auto o = otvori(test::Engine::Sqlite, test::Engine::Postgres);
    if (!o.plate)
        return;
    security::setSecretStore(std::make_shared<security::MemorySecretStore>(false));
    FrmRIS f;
    f.otvori();
    // The same server and database with a login of its own, not the system user.
    QString tekst = o.ev.db->connectionText();
    tekst.remove(QStringLiteral("Integrated Security=SSPI;"));
    f.postaviKonekciju(tekst);
    DialogScript::start();
    DialogScript::text(QStringLiteral("lozinka9"));
    QVERIFY(f.Selektuj());
    QVERIFY(f.Selektuj());
    int pitanja = 0;
    for (const auto &r : DialogScript::records())
        pitanja += r.prompt.startsWith(QStringLiteral("Lozinka korisnika")) ? 1 : 0;
    QCOMPARE(pitanja, 1);
    QCOMPARE(f.rsRis()->recordCount(), 9);
}

void TstHoursImport::closedRunRefused()
{
    auto db = test::PayrollFixture::create(test::Engine::Sqlite);
    test::postaviPlateKonekciju(*db);
    mainwin::resetujTekuciObracun();
    DialogScript::answer(core::Odgovor::No, 5);
    mainwin::FrmMain w;
    w.ucitaj();
    QAction *uvoz = w.meni(QStringLiteral("Import sati iz evidencije RIS"));
    QVERIFY(uvoz->isEnabled());
    int otvoren = 0;
    test::skriptaModalno([&](QDialog &) { ++otvoren; });
    // The open run opens the window.
    DialogScript::start();
    uvoz->trigger();
    QCOMPARE(otvoren, 1);
    // The closed run (the first) is refused.
    w.cmdMove(0);
    QCOMPARE(w.broj, test::PayrollFixture::closedRun);
    DialogScript::start();
    uvoz->trigger();
    QCOMPARE(otvoren, 1);
    QCOMPARE(DialogScript::last().prompt,
             QStringLiteral("Obračun za ovaj mjesec je zaključen i nije moguće importovati podazke."));
}

void TstHoursImport::attendanceView()
{
    QFETCH(test::Engine, engine);
    auto o = otvori(engine, test::Engine::Sqlite);
    if (!o.plate)
        return;
    db::Connection &c = o.plate->conn();
    c.execute("CREATE VIEW SatiSpica AS SELECT 101 AS radnik, '01' AS vp, 2024 AS godina, 11 AS mesec, 150 AS sati "
              "UNION ALL SELECT 102, '01', 2024, 11, 0");
    // A transfer file left from earlier stays unoffered.
    QFile stari(FrmRIS::putanjaFajla());
    QVERIFY(stari.open(QIODevice::WriteOnly));
    stari.close();
    const QDateTime pre = QFileInfo(stari).lastModified();
    FrmRIS f;
    f.otvori();
    QVERIFY(f.rezimSpica());
    QCOMPARE(f.windowTitle(), QStringLiteral("Import sati Spica"));
    QVERIFY(!f.dugme(QStringLiteral("cmdExport"))->isVisibleTo(&f));
    QVERIFY(!f.dugme(QStringLiteral("cmdImport"))->isVisibleTo(&f));
    QVERIFY(f.Selektuj());
    QCOMPARE(f.rsRis()->recordCount(), 1);
    f.Prepis();
    QCOMPARE(brojSati(c), 1);
    QCOMPARE(sati(c, 101, "01"), m("150"));
    QCOMPARE(QFileInfo(stari).size(), 0);
    QCOMPARE(QFileInfo(stari).lastModified(), pre);
}

void TstHoursImport::onlyAnAdministratorChangesTheQuery_data()
{
    QTest::addColumn<int>("korisnik");   // 0 nobody logged in, 1 a user, 2 an administrator
    QTest::newRow("nobody") << 0;
    QTest::newRow("user") << 1;
    QTest::newRow("administrator") << 2;
}

void TstHoursImport::onlyAnAdministratorChangesTheQuery()
{
    QFETCH(int, korisnik);
    auto o = otvori(test::Engine::Sqlite, test::Engine::Sqlite);
    if (korisnik > 0)
        prijavi(korisnik == 2);
    FrmRIS f;
    f.otvori();
    QCOMPARE(f.findChild<QPlainTextEdit *>(QStringLiteral("txtUpit"))->isReadOnly(), korisnik != 2);
    const QString drugi = QStringLiteral("select mnr, vp_id as vp, pyear, pmonth, cvalue from ta_rispcapo where "
                                         "pyear=$godina$ and pmonth=$mesec$ and mnr = 101");
    DialogScript::start();
    f.postaviUpit(drugi);
    QVERIFY(f.Selektuj());
    QCOMPARE(f.rsRis()->recordCount(), korisnik == 2 ? 6 : 9);
    QCOMPARE(prijavljeno("Upit za sate menja samo administrator."), korisnik != 2);
}

void TstHoursImport::serverReadsOneStatement()
{
    try {
        serverReadsOneStatementBody();
    } catch (const kovra::Error &e) {
        QFAIL(qPrintable(e.description()));
    }
}

// The attendance query as the import reads it, past its bounds: too many
// rows, a gigabyte of values each just under the value bound, many empty
// values, one value too long. Each stops the reading with a message naming
// the bound, soon, and the rows are counted as they come on both kinds of
// source: the memory the reading took at its peak stays within a small
// multiple of the byte bound, not the size of the whole answer.
void TstHoursImport::attendanceReadBounded_data()
{
    test::addEngineColumn();
    QTest::addColumn<QString>("upit");
    QTest::addColumn<QString>("poruka");
    const QString bajtova = QStringLiteral("više od %1 MB podataka").arg(ris::NajviseBajtovaUpita / (1024 * 1024));
    for (test::Engine e : test::engines()) {
        const bool pg = e == test::Engine::Postgres;
        test::newEngineRow("rows", e)
            << (pg ? QStringLiteral("select g as mnr, 2024 as pyear, 3 as pmonth, '01' as vp, 1 as cvalue "
                                    "from generate_series(1, 50000000) g")
                   : QStringLiteral("with recursive c(g) as (select 1 union all select g + 1 from c) "
                                    "select g as mnr, 2024 as pyear, 3 as pmonth, '01' as vp, 1 as cvalue from c"))
            << QStringLiteral("više od %1 redova").arg(ris::NajviseRedovaUpita);
        // 17,000 rows of 63,000 bytes: 1.07 GB, each value within its own bound.
        test::newEngineRow("a gigabyte", e)
            << (pg ? QStringLiteral("select g as mnr, 2024 as pyear, 3 as pmonth, repeat('x', 63000) as vp, 1 as cvalue "
                                    "from generate_series(1, 17000) g")
                   : QStringLiteral("with recursive c(g) as (select 1 union all select g + 1 from c where g < 17000) "
                                    "select g as mnr, 2024 as pyear, 3 as pmonth, printf('%.*c', 63000, 'x') as vp, "
                                    "1 as cvalue from c"))
            << bajtova;
        // Rows within the row bound, each of a hundred empty values.
        QStringList prazne;
        for (int i = 0; i < 100; ++i)
            prazne << (pg ? QStringLiteral("null::text as p%1") : QStringLiteral("null as p%1")).arg(i);
        test::newEngineRow("empty values", e)
            << (pg ? QStringLiteral("select g as mnr, 2024 as pyear, 3 as pmonth, '01' as vp, 1 as cvalue, %1 "
                                    "from generate_series(1, 150000) g")
                   : QStringLiteral("with recursive c(g) as (select 1 union all select g + 1 from c where g < 150000) "
                                    "select g as mnr, 2024 as pyear, 3 as pmonth, '01' as vp, 1 as cvalue, %1 from c"))
                   .arg(prazne.join(QStringLiteral(", ")))
            << bajtova;
        if (!pg) {
            test::newEngineRow("one value", e)
                << QStringLiteral("select 1 as mnr, 2024 as pyear, 3 as pmonth, hex(zeroblob(5000000)) as vp, "
                                  "1 as cvalue")
                << QStringLiteral("dužu od 64 KB");
        }
    }
}

namespace {

// The process's resident memory and its peak since the peak was last set
// back (VmRSS and VmHWM), in bytes; -1 where the system does not tell.
qint64 memorija(const char *koja)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith(koja))
            return l.mid(qstrlen(koja)).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Sets the peak back to the present (Linux: 5 into clear_refs), the memory
// freed before given back first, so that what the reading takes shows.
bool vratiVrh()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

} // namespace

void TstHoursImport::attendanceReadBounded()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, upit);
    QFETCH(QString, poruka);
    auto ev = napraviEvidenciju(engine);
    if (!ev.db)
        return;
    ris::Izvor izvor;
    if (engine == test::Engine::Postgres)
        izvor.server = db::ConnectionInfo::parse(ev.db->connectionText());
    else
        izvor.veza = &ev.db->conn();
    const bool meri = vratiVrh();
    const qint64 pre = memorija("VmRSS:");
    QElapsedTimer t;
    t.start();
    try {
        ris::citajEvidenciju(izvor, upit, QStringLiteral("2024"), QStringLiteral("03"));
        QFAIL("read past its bound");
    } catch (const kovra::Error &e) {
        QVERIFY2(e.description().contains(poruka), qPrintable(e.description().left(300)));
    }
    QVERIFY2(t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
    if (!meri || pre < 0)
        QSKIP("the system does not tell the memory's peak");
    const qint64 rasla = memorija("VmHWM:") - pre;
    qInfo("%s: %lld ms, peak %lld MB above the start", QTest::currentDataTag(), qint64(t.elapsed()),
          rasla / (1024 * 1024));
    QVERIFY2(rasla < 3 * ris::NajviseBajtovaUpita, qPrintable(QString::number(rasla / (1024 * 1024))));
}

void TstHoursImport::serverReadsOneStatementBody()
{
    // The attendance database on the server, read as the window reads it.
    auto ev = napraviEvidenciju(test::Engine::Postgres);
    if (!ev.db)
        return;
    db::Connection &c = ev.db->conn();
    c.execute(QStringLiteral("CREATE TABLE canary (a INTEGER)"));
    c.execute(QStringLiteral("INSERT INTO canary VALUES (1), (2)"));
    const db::ConnectionInfo ci = db::ConnectionInfo::parse(ev.db->connectionText());
    auto citaj = [&](const char *sql, int cekanje = 30) {
        db::ServerStatement st;
        st.sql = QString::fromUtf8(sql);
        st.timeoutSeconds = cekanje;
        return db::readOnServer(ci, {}, st);
    };
    // What the simple protocol ran as three statements is refused whole; a
    // statement that writes fails in the read-only transaction.
    for (const char *los : {"select $$'$$ as mnr; commit; delete from canary; select '01' as vp /* ' */",
                            "select 1 as mnr; delete from canary",
                            "with d as (delete from canary returning *) select * from d",
                            "select set_config('transaction_read_only', 'off', true), (select count(*) from canary)"}) {
        QVERIFY_THROWS_EXCEPTION(kovra::Error, citaj(los));
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM canary")).toInt(), 2);
    }
    // The session reads with the server's JIT off, as the program's own
    // sessions do (the test server's own default is on).
    QCOMPARE(citaj("select current_setting('jit') as jit")->value(0).toString(), QStringLiteral("off"));
    // A statement that does not end is ended by the timeout.
    QElapsedTimer t;
    t.start();
    QVERIFY_THROWS_EXCEPTION(kovra::Error, citaj("select pg_sleep(30) as mnr", 1));
    QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
    // A session lock ends with the statement's own connection.
    QCOMPARE(citaj("select count(*) as ok from (select pg_advisory_lock(4242)) x")->value(0).toInt(), 1);
    QCOMPARE(c.scalar(QStringLiteral("SELECT pg_try_advisory_lock(4242)")).toBool(), true);
    c.scalar(QStringLiteral("SELECT pg_advisory_unlock(4242)"));
    // Year and month as text: a text column and a numeric one both match.
    c.execute(QStringLiteral("CREATE TABLE tekst (mnr INTEGER, pyear VARCHAR(4), pmonth VARCHAR(2), cvalue NUMERIC(10,2))"));
    c.execute(QStringLiteral("INSERT INTO tekst VALUES (101, '2024', '03', 150.25)"));
    c.execute(QStringLiteral("INSERT INTO ta_rispcapo (mnr, vp_id, pyear, pmonth, cvalue) VALUES (101, '01', 2024, 3, 7)"));
    for (const char *tabela : {"tekst", "ta_rispcapo"}) {
        db::ServerStatement st;
        st.sql = QStringLiteral("select mnr, cvalue from %1 where pyear = $1 and pmonth = $2").arg(QLatin1String(tabela));
        st.params = {QStringLiteral("2024"), QStringLiteral("03")};
        auto rs = db::readOnServer(ci, {}, st);
        QCOMPARE(rs->recordCount(), 1);
        QCOMPARE(rs->value(QStringLiteral("mnr")).toInt(), 101);
    }
    // Numbers come back exact; one beyond the currency is read, and taking
    // it as an amount fails with the program's own error.
    auto rs = citaj("select 150.25::numeric as a, 1e30::numeric as b");
    QCOMPARE(rs->value(0).toMoney(), m("150.25"));
    QCOMPARE(rs->value(1).toDouble(), 1e30);
    QVERIFY_THROWS_EXCEPTION(kovra::Error, rs->value(1).toMoney());
}

void TstHoursImport::textMonthAndEmptySelection()
{
    QFETCH(test::Engine, engine);
    auto o = otvori(engine, test::Engine::Sqlite);
    if (!o.plate)
        return;
    db::Connection &c = o.plate->conn();
    imenujKolone(c);
    // The program's own way of keeping year and month: text of 4 and 2.
    c.execute("CREATE TABLE SpicaSati (radnik INTEGER, vp VARCHAR(3), godina VARCHAR(4), mesec VARCHAR(2), "
              "sati NUMERIC(10,2))");
    c.execute("INSERT INTO SpicaSati VALUES (101, '01', '2024', '03', 150), (102, '01', '2024', '10', 20)");
    c.execute("CREATE VIEW SatiSpica AS SELECT radnik, vp, godina, mesec, sati FROM SpicaSati");
    c.execute("UPDATE Obracun SET RedovanRadSati = 168 WHERE Broj = 2");
    const Money bruto2 = linija(c, "Bruto", "0002");
    calc::engine().setTekuciObracun(test::PayrollFixture::openRun, QStringLiteral("2024"), QStringLiteral("03"));
    FrmRIS f;
    f.otvori();
    QVERIFY(f.rezimSpica());
    QVERIFY(f.Selektuj());
    QCOMPARE(f.rsRis()->recordCount(), 1);
    f.Prepis();
    QCOMPARE(sati(c, 101, "01"), m("150"));

    // Worker 0002 has an attendance number and no row of the month: "No"
    // leaves his line as it is, "Yes" clears his hours.
    DialogScript::start();
    DialogScript::answer(core::Odgovor::No);
    f.UpisSatiUObracun();
    QVERIFY(prijavljeno("0002"));
    QCOMPARE(linija(c, "RedovanRadSati", "0001"), m("150"));
    QCOMPARE(linija(c, "RedovanRadSati", "0002"), m("168"));
    QCOMPARE(linija(c, "Bruto", "0002"), bruto2);
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    f.UpisSatiUObracun();
    QCOMPARE(linija(c, "RedovanRadSati", "0002"), Money());
    QCOMPARE(linija(c, "RedovanRad", "0002"), Money());

    // A month the attendance system has nothing for: said, and the run's
    // stored hours stay when "Prepis" is pressed anyway.
    calc::engine().setTekuciObracun(test::PayrollFixture::openRun, QStringLiteral("2024"), QStringLiteral("08"));
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes, 3);
    QVERIFY(f.Selektuj());
    QCOMPARE(f.rsRis()->recordCount(), 0);
    QCOMPARE(DialogScript::last().prompt, QStringLiteral("Evidencija nema sati za 08/2024."));
    f.Prepis();
    QCOMPARE(DialogScript::last().prompt, QStringLiteral("Evidencija nema sati za 08/2024."));
    QCOMPARE(brojSati(c), 1);
    // October: the other row, by text month "10".
    calc::engine().setTekuciObracun(test::PayrollFixture::openRun, QStringLiteral("2024"), QStringLiteral("10"));
    QVERIFY(f.Selektuj());
    QCOMPARE(f.rsRis()->recordCount(), 1);
    QCOMPARE(f.rsRis()->value(QStringLiteral("mnr")).toInt(), 102);
}

void TstHoursImport::onlyTheRunsMonth()
{
    QFETCH(test::Engine, engine);
    auto o = otvori(engine, engine);
    if (!o.plate)
        return;
    db::Connection &c = o.plate->conn();
    imenujKolone(c);
    // A query that takes the whole year: October's 184 hours of worker 101
    // are stored with November's, and only November's reach the run.
    o.ev.red(101, "01", 2024, 12, "176");
    prijavi(true);
    FrmRIS f;
    f.otvori();
    f.postaviUpit(QStringLiteral("select mnr, vp_id as vp, pyear, pmonth, cvalue from ta_rispcapo where pyear=$godina$ "
                                 "and cvalue <> 0"));
    QVERIFY(f.Selektuj());
    f.Prepis();
    QCOMPARE(brojSati(c), 11);
    DialogScript::start();
    f.UpisSatiUObracun();
    QCOMPARE(linija(c, "RedovanRadSati", "0001"), m("150"));
    QCOMPARE(linija(c, "RedovanRad", "0001"), Money::fromUnits(1000 * 150).divDouble(168).round2());
    QVERIFY2(DialogScript::last().prompt.contains(QStringLiteral("Redovi sati drugog meseca (nisu preneseni): 2")),
             qPrintable(DialogScript::last().prompt));
}

// Many months of stored hours before the run's: the copy, the review, the
// control list and "Obračun" read the run's hours only, so a month costs the
// same in the tenth year as in the first; the run's lines get the run's hours.
void TstHoursImport::readsOnlyTheRunsHours()
{
    QFETCH(test::Engine, engine);
    auto o = otvori(engine, test::Engine::Sqlite);
    if (!o.plate)
        return;
    db::Connection &c = o.plate->conn();
    imenujKolone(c);
    constexpr int ranijih = 300;
    db::inTransaction(c, [&] {
        for (int i = 0; i < ranijih; ++i)
            c.execute("INSERT INTO Sati (Radnik, Broj, godina, mesec, vp, sati) VALUES (?, ?, '2024', '10', ?, 7)",
                      {i % 2 ? 101 : 102, test::PayrollFixture::closedRun, QStringLiteral("%1").arg(i / 2, 3, 10, QLatin1Char('0'))});
    });
    if (engine == test::Engine::Postgres)
        c.execute("ANALYZE");
    FrmRIS f;
    f.otvori();
    // The program's own connection, the one the import runs on.
    std::optional<test::CitanjeTabela> citanje(std::in_place, *core::state().plateConn, QStringList{QStringLiteral("Sati")},
                                                QString::fromLatin1(kSkeniranjaSati));
    QVERIFY(f.Selektuj());
    f.Prepis();
    f.Kontrola();
    DialogScript::start();
    f.UpisSatiUObracun();
    const QString poruka = DialogScript::last().prompt;
    QVERIFY2(poruka.startsWith(QStringLiteral("Obračun završen")), qPrintable(poruka));
    const QString visak = citanje->procitanoPreko(0);
    QVERIFY2(visak.isEmpty(), qPrintable(visak));
    citanje.reset();
    QCOMPARE(brojSati(c), 9);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Sati WHERE Broj = ?", {test::PayrollFixture::closedRun}).toInt(), ranijih);
    QCOMPARE(linija(c, "RedovanRadSati", "0001"), m("150"));
    QCOMPARE(linija(c, "PraznikSati", "0001"), m("12"));
    QCOMPARE(linija(c, "RedovanRadSati", "0002"), m("160"));
}

// The attendance database as a clerk makes one (an SQLite file, the table
// typed with the types a spreadsheet export gives), the payroll database's
// kinds of hours as it was made, none naming a column: the clerk looks at the
// lists between the steps, "Obračun" refuses while hours of the month have no
// column and names the kinds, and once the columns are named it writes the
// hours it read and says what it wrote and what it left out. The transfer
// file goes into the data folder, never into the program's own.
void TstHoursImport::clerksAttendanceDatabase()
{
    QFETCH(test::Engine, engine);
    auto o = otvori(engine, test::Engine::Sqlite);
    if (!o.plate)
        return;
    QTemporaryDir programa;
    paths::setProgramFolderOverride(programa.path());
    db::Connection &c = o.plate->conn();
    // The kinds as the new database holds them.
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM VrSati WHERE Sati IS NOT NULL AND Sati <> ''").toInt(), 0);
    db::Connection &ev = o.ev.db->conn();
    ev.execute("DROP TABLE ta_rispcapo");
    ev.execute("CREATE TABLE ta_rispcapo (mnr INTEGER, vp_id TEXT, pyear INTEGER, pmonth INTEGER, cvalue REAL)");
    const struct {
        int mnr;
        const char *vp;
        double sati;
    } redovi[] = {{101, "01", 152}, {101, "03", 16}, {102, "01", 168}, {999, "01", 40}, {102, "000", 168}};
    for (const auto &r : redovi)
        ev.execute("INSERT INTO ta_rispcapo (mnr, vp_id, pyear, pmonth, cvalue) VALUES (?, ?, 2024, 11, ?)",
                   {r.mnr, QString::fromLatin1(r.vp), r.sati});
    const Money pre1 = linija(c, "RedovanRadSati", "0001"), pre2 = linija(c, "RedovanRadSati", "0002");
    const Money bruto1 = linija(c, "Bruto", "0001");

    FrmRIS f;
    f.otvori();
    QCOMPARE(QFileInfo(f.putanjaXml()).absolutePath(), QFileInfo(o.dir->path()).absoluteFilePath());
    QVERIFY(f.Selektuj());
    QCOMPARE(f.rsRis()->recordCount(), 5);
    // The clerk looks at the lists before copying: the selection stays what "Prepis" copies.
    f.Kontrola();
    f.Pregled();
    DialogScript::start();
    f.Prepis();
    QCOMPARE(brojSati(c), 5);
    QVERIFY2(!prijavljeno("nema sati"), qPrintable(DialogScript::last().prompt));
    // The unknown worker is named after the copy.
    QVERIFY(prijavljeno("kojih nema u bazi radnika (ID broj iz evidencije): 999."));
    QVERIFY(QFile::exists(QDir(o.dir->path()).filePath(QStringLiteral("SatiRis.xml"))));
    QVERIFY(!QFile::exists(QDir(programa.path()).filePath(QStringLiteral("SatiRis.xml"))));

    // No kind names a column: nothing is written, the kinds are named.
    DialogScript::start();
    f.UpisSatiUObracun();
    QString poruka = DialogScript::last().prompt;
    QVERIFY2(poruka.startsWith(QStringLiteral("Sati nisu upisani u obračun")), qPrintable(poruka));
    QVERIFY2(poruka.contains(QStringLiteral("01 Redovan Rad, 03 Godišnji odmor.")), qPrintable(poruka));
    QVERIFY(!poruka.contains(QStringLiteral("000")));
    QCOMPARE(linija(c, "RedovanRadSati", "0001"), pre1);
    QCOMPARE(linija(c, "RedovanRadSati", "0002"), pre2);
    QCOMPARE(linija(c, "Bruto", "0001"), bruto1);

    // One kind named: still refused for the other.
    c.execute("UPDATE VrSati SET Sati = 'RedovanRadSati' WHERE Vp = '01'");
    DialogScript::start();
    f.UpisSatiUObracun();
    poruka = DialogScript::last().prompt;
    QVERIFY2(poruka.contains(QStringLiteral("obračuna: 03 Godišnji odmor.")), qPrintable(poruka));
    QCOMPARE(linija(c, "RedovanRadSati", "0001"), pre1);

    // Both named: the hours are in the lines, recomputed, and the message says
    // what went in and who was left out.
    c.execute("UPDATE VrSati SET Sati = 'GodisnjiSati' WHERE Vp = '03'");
    DialogScript::start();
    f.UpisSatiUObracun();
    poruka = DialogScript::last().prompt;
    QVERIFY2(poruka.startsWith(QStringLiteral("Obračun završen")), qPrintable(poruka));
    QVERIFY2(poruka.contains(QStringLiteral("Preračunato linija: 2")), qPrintable(poruka));
    QVERIFY2(poruka.contains(QStringLiteral("GodisnjiSati 16,00, RedovanRadSati 320,00")), qPrintable(poruka));
    QVERIFY2(poruka.contains(QStringLiteral("nema u bazi radnika (sati nisu preneseni): 999 (40,00 sati)")),
             qPrintable(poruka));
    QCOMPARE(linija(c, "RedovanRadSati", "0001"), m("152"));
    QCOMPARE(linija(c, "GodisnjiSati", "0001"), m("16"));
    QCOMPARE(linija(c, "RedovanRadSati", "0002"), m("168"));
    // Recomputed on the worker's own base and the month's fund of 168 hours.
    QCOMPARE(linija(c, "RedovanRad", "0001"), Money::fromUnits(1000 * 152).divDouble(168).round2());
    QCOMPARE(linija(c, "RedovanRad", "0002"), Money::fromUnits(800 * 168).divDouble(168).round2());
}

QTEST_MAIN(TstHoursImport)
#include "tst_hoursimport.moc"
