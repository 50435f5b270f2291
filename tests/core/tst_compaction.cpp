// Compaction of the payroll database, closing every window, the backup entry.
#include "core/Compaction.h"
#include "core/CoreState.h"
#include "core/DatabaseChooser.h"
#include "core/Options.h"
#include "core/Dialogs.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "platform/paths/Paths.h"
#include "platform/security/Security.h"

#include "TestDb.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra::core;

// Each test runs with recorders in place of the window callbacks, so the order in which
// KompresijaBaze() or BackupBaze() drives the windows can be compared as a list. The state, the
// two service objects and the program folder are shared by the whole process, so init() sets them
// up and cleanup() puts them back around each test.
class TestCompaction : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;
    // One word for each recorded callback, in the order they ran. A step that is missing, repeated
    // or out of place changes the list.
    QStringList m_trace;
    // The answer glavnaUcitana gives: true from init(), false after oslobodiGlavnu, true again
    // after ucitajGlavnu.
    bool m_loaded = false;

    // Installs the recorders. They capture this, so cleanup() must replace the service objects
    // before the test object goes away.
    void hooks()
    {
        StartServisi &sv = startServisi();
        sv.zatvoriForme = [this] { m_trace << QStringLiteral("zatvori"); };
        sv.oslobodiGlavnu = [this] {
            m_trace << QStringLiteral("oslobodi");
            m_loaded = false;
        };
        sv.glavnaUcitana = [this] { return m_loaded; };
        sv.napraviGlavnu = [this] { m_trace << QStringLiteral("napravi"); };
        // The word stored depends on the connection at the moment of the call, so a load that came
        // before the reopening would show as ucitaj/zatvorena.
        sv.ucitajGlavnu = [this] {
            // The main window's load needs an open payroll connection.
            m_trace << (plateConn() && plateConn()->isOpen() ? QStringLiteral("ucitaj/otvorena") : QStringLiteral("ucitaj/zatvorena"));
            m_loaded = true;
        };
        sv.prikaziGlavnu = [this] { m_trace << QStringLiteral("prikazi"); };
        kompresijaServisi().krajPrograma = [this] { m_trace << QStringLiteral("kraj"); };
        // Only the last status is kept: the employer at index 0, the message at index 1.
        kompresijaServisi().statusGlavne = [this](const QString &firma, const QString &poruka) {
            m_status = QStringList{firma, poruka};
        };
        poslodavac().FirmaNaslov = QStringLiteral("Primer d.o.o.");
    }
    // Stays empty until statusGlavne is called, which is how failedReopeningEndsTheProgram() knows
    // that no status was set.
    QStringList m_status;
    // Creates a stand-alone shell script in the bin folder and returns its path, or an empty
    // string when the file can't be opened. The script leaves its arguments in a file named after
    // itself with .args added, where the test reads them back.
    QString program(const QString &name)
    {
        const QString p = m_home->path() + QStringLiteral("/bin/") + name;
        QDir().mkpath(m_home->path() + QStringLiteral("/bin"));
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        // printf repeats its format for each argument, giving one line apiece. The output is
        // renamed to .args only when complete, so a test waiting for that name can't read a
        // half-written file.
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\"; mv \"$0.args.tmp\" \"$0.args\"\n");
        f.close();
        // Without the execute right the script could not be started as a program.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return p;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so every row gets a new
    // temporary folder and an empty trace.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("KOVRA_HOME", m_home->path().toUtf8());
        resetState();
        QDir().mkpath(m_home->path() + QStringLiteral("/Plate"));
        QDir().mkpath(m_home->path() + QStringLiteral("/vudiri"));
        state().PutanjaPodataka = QStringLiteral("C:\\Plate");
        // The error log goes to the program folder: a temporary one.
        kovra::paths::setProgramFolderOverride(m_home->path());
        m_trace.clear();
        m_status.clear();
        // Tests start as if the main window were already loaded.
        m_loaded = true;
        hooks();
        DialogScript::start();
    }
    // Runs after each test and each data row. Some tests install callbacks that refer to their own
    // local variables, so fresh service objects must replace them before anything could call them
    // again.
    void cleanup()
    {
        DialogScript::stop();
        startServisi() = StartServisi{};
        kompresijaServisi() = KompresijaServisi{};
        kovra::paths::setProgramFolderOverride({});
        resetState();
    }

    // Fills a file with 3000 long rows, deletes all but one and compacts it. The test then checks
    // the audit entry, the order of the window steps, the file size, the surviving row and the
    // final status.
    void embeddedCompactedAndReopenedBeforeLoad()
    {
        auto db = kovra::test::TestDb::create(kovra::test::Engine::Sqlite);
        QVERIFY(db);
        auto &c = db->conn();
        c.execute(QStringLiteral("CREATE TABLE Radnik (Radnik VARCHAR(4) PRIMARY KEY, Napomena VARCHAR(2000))"));
        // One transaction spares a commit for each of the 3000 inserts.
        c.beginTrans();
        for (int i = 0; i < 3000; ++i)
            c.execute(QStringLiteral("INSERT INTO Radnik VALUES (?, ?)"),
                      {kovra::Value(QString::number(i)), kovra::Value(QString(1500, QLatin1Char('x')))});
        c.commitTrans();
        c.execute(QStringLiteral("DELETE FROM Radnik WHERE Radnik <> '7'"));
        // Moves whatever the write-ahead log holds into the main file. Otherwise the size taken
        // below could leave out pages still in the log.
        c.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        c.close();
        // Deleting rows normally only frees pages inside a SQLite file, so this still counts the
        // space of about 4.5 million characters.
        const qint64 before = QFileInfo(db->filePath()).size();

        CoreState &st = state();
        st.TekucaBaza = db->filePath();
        st.VrstaBaze = 1;
        st.PlateConnString = PrefiksJet + st.TekucaBaza;
        otvoriPlateConn();
        QVERIFY(plateConn()->isOpen());
        // The audit trail goes to a file of its own here, to be read back.
        QTemporaryDir tragFolder;
        auto &trag = sigurnost().SigurnostDnevnik;
        trag = std::make_unique<kovra::security::Audit>();
        trag->setUser(QStringLiteral("ana"));
        trag->FileName = tragFolder.filePath(QStringLiteral("kovra.log"));

        KompresijaBaze(QString());
        QFile tragFajl(trag->FileName);
        QVERIFY(tragFajl.open(QIODevice::ReadOnly));
        const QString zapis = QString::fromUtf8(tragFajl.readAll());
        // trag is a reference to the shared pointer, so this removes the audit object from
        // sigurnost() itself, before its folder is deleted at the end of the test.
        trag.reset();
        QVERIFY2(zapis.contains(QStringLiteral("Kompresija baze")) && zapis.contains(QStringLiteral("završena: ")), qPrintable(zapis));
        // The full order matters: windows closed, main window released, made again, loaded with
        // the connection already open, then shown. An extra kraj would fail the comparison as
        // well.
        QCOMPARE(m_trace, (QStringList{QStringLiteral("zatvori"), QStringLiteral("oslobodi"), QStringLiteral("napravi"),
                                       QStringLiteral("ucitaj/otvorena"), QStringLiteral("prikazi")}));
        QVERIFY(plateConn() && plateConn()->isOpen());
        // A quarter is a loose limit: over a million bytes may remain, while the one row left
        // needs about 1500 plus the fixed pages of the file.
        QVERIFY2(QFileInfo(db->filePath()).size() < before / 4, "the file was not compacted");
        QCOMPARE(plateConn()->scalar(QStringLiteral("SELECT Napomena FROM Radnik WHERE Radnik = '7'")).toString().size(), 1500);
        QCOMPARE(DialogScript::records().size(), 0);
        // The window made again shows the employer and says it is done.
        QCOMPARE(m_status, (QStringList{QStringLiteral("Primer d.o.o."), PorukaKompresijaZavrsena}));
    }

    // Builds an index that still lists a row the table has lost, then expects one message, a
    // repaired file with 19 rows and one copy of the damaged file.
    void damageFoundIsRepairedNotCompacted()
    {
        // An index page written back from an older version of the file: the
        // quick check passes it, the full check run by "Kompresija i
        // popravka baze podataka" finds it; the file is repaired (the
        // damaged one kept beside it), not compacted, and the clerk told.
        auto db = kovra::test::TestDb::create(kovra::test::Engine::Sqlite);
        QVERIFY(db);
        auto &c = db->conn();
        c.execute(QStringLiteral("CREATE TABLE Radnik (Radnik VARCHAR(4) PRIMARY KEY, Ime VARCHAR(40))"));
        // Keys 1000 to 1019 are few and short, so the index fits in its root page and saving that
        // single page saves all of it.
        for (int i = 0; i < 20; ++i)
            c.execute(QStringLiteral("INSERT INTO Radnik VALUES (?, ?)"), {kovra::Value(QString::number(1000 + i)), kovra::Value(QStringLiteral("R"))});
        const int strana = c.scalar(QStringLiteral("PRAGMA page_size")).toInt();
        // SQLite numbers pages from 1, so page n starts at (n - 1) * page size. With 4096-byte
        // pages, root page 3 starts at byte 8192. The index is the one SQLite makes for the text
        // primary key.
        const qint64 pomeraj = qint64(c.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'index'")).toInt() - 1) * strana;
        // The page is read below straight from the file, so the connection must be closed first
        // for its writes to be there.
        c.close();
        const QString fajl = db->filePath();
        QByteArray stara;
        {
            QFile f(fajl);
            QVERIFY(f.open(QIODevice::ReadOnly) && f.seek(pomeraj));
            stara = f.read(strana);
        }
        {
            kovra::db::Connection d;
            d.open(PrefiksJet + fajl);
            // Removes key 1005 from the table and from the index, so the page saved before is now
            // out of date.
            d.execute(QStringLiteral("DELETE FROM Radnik WHERE Radnik = '1005'"));
            d.close();
        }
        {
            QFile f(fajl);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(pomeraj));
            // With the old page back, the index has 20 entries and the table 19 rows.
            QCOMPARE(f.write(stara), qint64(strana));
        }
        CoreState &st = state();
        st.TekucaBaza = fajl;
        st.VrstaBaze = 1;
        st.PlateConnString = PrefiksJet + fajl;
        otvoriPlateConn();
        // Makes sure that the damage is of the kind the quick check misses. Otherwise the test
        // would not show that the full check was run.
        QCOMPARE(plateConn()->scalar(QStringLiteral("PRAGMA quick_check(1)")).toString(), QStringLiteral("ok"));
        // The answer has to be queued first, because the box opens inside KompresijaBaze().
        DialogScript::answer(Odgovor::OK);
        KompresijaBaze(QString());
        QCOMPARE(DialogScript::records().size(), 1);
        const QString poruka = DialogScript::last().prompt;
        QVERIFY2(poruka.startsWith(QStringLiteral("Provera je našla oštećenje baze podataka")) && poruka.contains(QStringLiteral("popravljena")),
                 qPrintable(poruka));
        QVERIFY(plateConn() && plateConn()->isOpen());
        QCOMPARE(plateConn()->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        // 20 rows less the deleted one: the repair follows the table and does not bring 1005 back
        // from the stale index.
        QCOMPARE(plateConn()->scalar(QStringLiteral("SELECT COUNT(*) FROM Radnik")).toInt(), 19);
        QCOMPARE(QDir(QFileInfo(fajl).absolutePath()).entryList({QFileInfo(fajl).fileName() + QStringLiteral(".ostecena-*")}).size(), 1);
        // value(1) gives an empty string when no status was set, so the comparison fails instead
        // of reading past the end of the list.
        QCOMPARE(m_status.value(1), poruka);
    }

    // When the working database can't be opened again, the program must end: kraj comes last, the
    // main window is never shown and no status is set.
    void failedReopeningEndsTheProgram()
    {
        state().VrstaBaze = 1;
        state().TekucaBaza = m_home->path() + QStringLiteral("/nema.mdb");
        kompresijaServisi().otvoriRadnuBazu = [] { return false; };
        KompresijaBaze(QString());
        QCOMPARE(m_trace.last(), QStringLiteral("kraj"));
        QVERIFY(!m_trace.contains(QStringLiteral("prikazi")));
        // The close callback runs twice on this path, against once in a successful compaction.
        QCOMPARE(m_trace.count(QStringLiteral("zatvori")), 2);
        QVERIFY(m_status.isEmpty());
    }

    void serverWithoutAdministrationProgram()
    {
        state().VrstaBaze = 3;
        state().TekucaBaza = QStringLiteral("localhost;Initial Catalog=plate");
        // The bin folder is new and empty in this temporary home, so no administration program can
        // be found there.
        kovra::paths::setProgramFolderOverride(m_home->path() + QStringLiteral("/bin"));
        QDir().mkpath(m_home->path() + QStringLiteral("/bin"));
        KompresijaBaze(QString());
        QCOMPARE(DialogScript::records().size(), 1);
        QCOMPARE(DialogScript::last().prompt, PorukaNemaAdministracije);
        // Nothing closed; the main window is shown again.
        QCOMPARE(m_trace, QStringList{QStringLiteral("prikazi")});
    }

    void serverAdministrationProgram_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::newRow("in the program folder") << false;
        QTest::newRow("configured") << true;
    }
    // Starts a script in place of the administration program and checks that it receives the
    // connection text.
    void serverAdministrationProgram()
    {
        QFETCH(bool, configured);
        state().VrstaBaze = 3;
        state().TekucaBaza = QStringLiteral("db.lan,5432;Initial Catalog=plate;User ID=ana");
        kovra::paths::setProgramFolderOverride(m_home->path() + QStringLiteral("/bin"));
        // In the configured case the script has another name, so it can be found only through the
        // path written to the local settings.
        const QString p = program(configured ? QStringLiteral("admin") : QStringLiteral("DudadaDozuze.exe"));
        if (configured)
            LokalniIni(QStringLiteral("WRITE"), QStringLiteral("Opsti"), QStringLiteral("AdministracijaSql"), p);
        QCOMPARE(programAdministracije(), p);
        BackupBaze();
        // The started program runs on its own, so the test polls until the finished file appears.
        QTRY_VERIFY(QFile::exists(p + QStringLiteral(".args")));
        QFile f(p + QStringLiteral(".args"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The text contains blanks and semicolons. Had it been split at a blank, the script would
        // have written more than one line, so this proves it arrived as a single argument.
        QCOMPARE(QString::fromUtf8(f.readAll()), state().TekucaBaza + QLatin1Char('\n'));
        QCOMPARE(DialogScript::records().size(), 0);
    }

    void backupEntry_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("window");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<int>("windowShown");
        QTest::newRow("odbc does nothing") << 2 << true << 0 << 0;
        QTest::newRow("embedded without the window") << 1 << false << 1 << 0;
        QTest::newRow("embedded with the window") << 1 << true << 0 << 1;
    }
    void backupEntry()
    {
        QFETCH(int, kind);
        QFETCH(bool, window);
        QFETCH(int, boxes);
        QFETCH(int, windowShown);
        state().VrstaBaze = kind;
        int shown = 0;
        // hooks() leaves backupProzor unset, so the rows without a window test the message shown
        // in its place.
        if (window)
            kompresijaServisi().backupProzor = [&] { ++shown; };
        BackupBaze();
        QCOMPARE(shown, windowShown);
        QCOMPARE(DialogScript::records().size(), boxes);
        // With no box expected there is no record to read.
        if (boxes)
            QCOMPARE(DialogScript::last().prompt, PorukaNemaBackupa);
    }

    // Called with false, ZatvoriForme() hides the main window too, along with dialogs and plain
    // top-level widgets, and calls the release callback once.
    void closeEveryWindow()
    {
        // Drops the recorders from hooks(), leaving only the release counter set below.
        startServisi() = StartServisi{};
        int released = 0;
        startServisi().oslobodiGlavnu = [&] { ++released; };
        QMainWindow main;
        main.setObjectName(QStringLiteral("frmMain"));
        QDialog a, b;
        QWidget c;
        // The casts give the list a single element type, which the loop needs to deduce it.
        for (QWidget *w : {static_cast<QWidget *>(&main), static_cast<QWidget *>(&a), static_cast<QWidget *>(&b), &c})
            w->show();
        ZatvoriForme(false);
        for (QWidget *w : {static_cast<QWidget *>(&main), static_cast<QWidget *>(&a), static_cast<QWidget *>(&b), &c})
            QVERIFY(!w->isVisible());
        QCOMPARE(released, 1);
    }
};

// The tests create widgets, so they need the full application object that this macro sets up.
QTEST_MAIN(TestCompaction)
#include "tst_compaction.moc"
