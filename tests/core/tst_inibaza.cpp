// The settings table Ini of the system database in front of the settings file.
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Settings.h"
#include "platform/db/Recordset.h"
#include "platform/paths/Paths.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace kovra::core;
using kovra::Value;
using kovra::test::Engine;
using kovra::test::TestDb;

namespace {
const QString GET = QStringLiteral("GET");
const QString WRITE = QStringLiteral("WRITE");
// The section shared by row() and stored(). A test that uses another section has to check it
// through IniPodesavanje instead.
const QString S = QStringLiteral("Opsti");
} // namespace

// Each test runs once per engine row. It calls setUp(), prepares the table with row() and the file
// with writeFile(), and then compares three views of a setting: the answer of IniPodesavanje, the
// stored row and the file text.
class TestIniBaza : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;
    // The tests' own connection to the system database. It does not go through state().sysConn, so
    // rows can be prepared and checked while the settings code opens and closes its connection.
    std::unique_ptr<TestDb> m_db;

    // The same folder that PutanjaPodataka names as C:\Plate: KOVRA_HOME points at m_home, and the
    // Plate folder is created under it.
    QString zebIni() const { return m_home->path() + QStringLiteral("/Plate/zeb.ini"); }
    void writeFile(const QByteArray &b)
    {
        // Opening with WriteOnly replaces the whole content. The file is closed when f goes out of
        // scope, so the text is on disk before the next setting is read.
        QFile f(zebIni());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
    QByteArray fileText() const
    {
        QFile f(zebIni());
        // A missing file reads as empty text, so a comparison with real content fails instead of
        // stopping the test.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void row(const char *konf, const char *kljuc, const Value &v)
    {
        // Goes straight to the table, past the settings code. Call it before the first
        // IniPodesavanje of a test, because the table is copied into memory once and later direct
        // changes are not seen (see copyLoadedOnce).
        m_db->conn().execute(QStringLiteral("INSERT INTO Ini (Konfiguracija, Sekcija, Kljuc, Vrednost) VALUES (?, ?, ?, ?)"),
                             {Value(konf), Value(S), Value(kljuc), v});
    }
    // The stored value of a row, or "<none>".
    QString stored(const char *konf, const char *kljuc)
    {
        auto rs = m_db->conn().query(QStringLiteral("SELECT Vrednost FROM Ini WHERE Konfiguracija = ? AND Sekcija = ? AND Kljuc = ?"),
                                     {Value(konf), Value(S), Value(kljuc)});
        // The marker keeps a missing row apart from a row with an empty value. missingEverywhere
        // depends on that: an empty result there proves that a row was added.
        if (rs->isEmptySet()) return QStringLiteral("<none>");
        rs->moveFirst();
        return rs->value(0).toString();
    }
    int rowCount() { return int(m_db->conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Ini")).toInt()); }

    // A fresh system database with table Ini, and a data folder with zeb.ini.
    bool setUp(Engine e)
    {
        m_db = TestDb::create(e);
        // Without a database for this engine the caller returns at once, so the test makes no
        // checks for that row.
        if (!m_db) return false;
        m_db->conn().execute(QStringLiteral(
            "CREATE TABLE Ini (Konfiguracija VARCHAR(50) NOT NULL, Sekcija VARCHAR(100) NOT NULL, "
            "Kljuc VARCHAR(100) NOT NULL, Vrednost TEXT, PRIMARY KEY (Konfiguracija, Sekcija, Kljuc))"));
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("KOVRA_HOME", m_home->path().toUtf8());
        QDir(m_home->path()).mkpath(QStringLiteral("Plate"));
        // Has to come before the assignments below, as a reset after them would clear the paths
        // and the connection text again.
        resetState();
        state().PutanjaPodataka = QStringLiteral("C:\\Plate");
        state().SysConnString = m_db->connectionText();
        // Turns the table on. With false the settings come from the file alone, as tableNotInUse
        // shows.
        state().IniUBazi = true;
        DialogScript::start();
        return true;
    }

private Q_SLOTS:
    void cleanup()
    {
        // No test here may bring up a dialog: even the unreachable database has to be handled
        // silently.
        QCOMPARE(DialogScript::records().size(), 0);
        // The state goes first, so that nothing in it still refers to the database when m_db is
        // dropped.
        resetState();
        m_db.reset();
    }

    void fileKeyIsLearnedByTheTable_data() { kovra::test::addEngineRows(); }
    void fileKeyIsLearnedByTheTable()
    {
        QFETCH(Engine, engine);
        if (!setUp(engine)) return;
        // An unrelated row, so the table is not empty and only the key K is missing.
        // emptyTableLearnsToo covers the table with no rows.
        row("zeb", "Drugi", Value(QStringLiteral("x")));
        writeFile("[Opsti]\nK=iz fajla\n");
        QCOMPARE(IniPodesavanje(GET, S, QStringLiteral("K")), QStringLiteral("iz fajla"));
        QCOMPARE(stored("zeb", "K"), QStringLiteral("iz fajla"));
        QVERIFY(!state().sysConn);   // the system connection is closed after every call
        // From now on the table answers; the file no longer shows.
        writeFile("[Opsti]\nK=promenjeno\n");
        // The small k also shows that keys are matched without regard to case: the row was learned
        // as K.
        QCOMPARE(IniPodesavanje(GET, S, QStringLiteral("k")), QStringLiteral("iz fajla"));
    }

    void emptyTableLearnsToo_data() { kovra::test::addEngineRows(); }
    void emptyTableLearnsToo()
    {
        QFETCH(Engine, engine);
        if (!setUp(engine)) return;
        writeFile("[Opsti]\nK=1\n");
        // The file holds 1 and the default is 5. The file wins, and 1 is what the table learns; a
        // default counts only when both places lack the key.
        QCOMPARE(IniPodesavanje(GET, S, QStringLiteral("K"), Value(5)), QStringLiteral("1"));
        QCOMPARE(stored("zeb", "K"), QStringLiteral("1"));
    }

    void missingEverywhere_data() { kovra::test::addEngineRows(); }
    void missingEverywhere()
    {
        QFETCH(Engine, engine);
        if (!setUp(engine)) return;
        row("zeb", "Drugi", Value(QStringLiteral("x")));
        // A key found nowhere answers empty, and that empty answer is stored too. This is why the
        // default 5 in the next read no longer has any effect.
        QCOMPARE(IniPodesavanje(GET, S, QStringLiteral("Nema")), QString());
        QCOMPARE(stored("zeb", "Nema"), QString());
        // An empty stored value reads as empty even when a default is given.
        QCOMPARE(IniPodesavanje(GET, S, QStringLiteral("Nema"), Value(5)), QString());
        // A default given on the first read is what the table learns.
        QCOMPARE(IniPodesavanje(GET, S, QStringLiteral("SaPodrazumevanom"), Value(7)), QStringLiteral("7"));
        QCOMPARE(stored("zeb", "SaPodrazumevanom"), QStringLiteral("7"));
        QVERIFY(!QFile::exists(zebIni()));   // reading never creates the file
    }

    void companyConfiguration_data() { kovra::test::addEngineRows(); }
    void companyConfiguration()
    {
        QFETCH(Engine, engine);
        if (!setUp(engine)) return;
        row("zeb", "K", Value(QStringLiteral("zajednicko")));
        row("abc", "K", Value(QStringLiteral("firmino")));
        row("abc", "SamoFirma", Value(QStringLiteral("nikad")));
        // A NULL value still counts as a present row: the read below gives an empty text and not
        // the default 3.
        row("zeb", "Prazno", Value::null());
        state().FirmaKonfiguracija = QStringLiteral("abc");
        QCOMPARE(IniPodesavanje(GET, S, QStringLiteral("K")), QStringLiteral("firmino"));
        QCOMPARE(IniPodesavanje(GET, S, QStringLiteral("Prazno"), Value(3)), QString());
        // A company row without a common row is never read.
        QCOMPARE(IniPodesavanje(GET, S, QStringLiteral("SamoFirma")), QString());
        QCOMPARE(stored("zeb", "SamoFirma"), QString());
        // The configuration is looked up on every call, so changing it takes effect without a
        // reset: K goes from "firmino" to "zajednicko".
        state().FirmaKonfiguracija = QStringLiteral("zeb");
        QCOMPARE(IniPodesavanje(GET, S, QStringLiteral("K")), QStringLiteral("zajednicko"));
    }

    void writeThroughTheTable_data() { kovra::test::addEngineRows(); }
    void writeThroughTheTable()
    {
        QFETCH(Engine, engine);
        if (!setUp(engine)) return;
        row("zeb", "K", Value(QStringLiteral("staro")));
        writeFile("[Opsti]\nK=fajl\n");
        // The answer of the table is the value the row held before; the file is not touched.
        QCOMPARE(IniPodesavanje(WRITE, S, QStringLiteral("k"), Value(QStringLiteral("novo"))), QStringLiteral("staro"));
        QCOMPARE(stored("zeb", "K"), QStringLiteral("novo"));
        QCOMPARE(IniPodesavanje(GET, S, QStringLiteral("K")), QStringLiteral("novo"));
        // An empty value goes to the table like any other.
        QCOMPARE(IniPodesavanje(WRITE, S, QStringLiteral("K"), Value(QString())), QStringLiteral("novo"));
        QCOMPARE(stored("zeb", "K"), QString());
        // A key without a common row is added as a common row.
        QCOMPARE(IniPodesavanje(WRITE, S, QStringLiteral("Nov"), Value(12)), QString());
        QCOMPARE(stored("zeb", "Nov"), QStringLiteral("12"));
        QCOMPARE(fileText(), QByteArray("[Opsti]\nK=fajl\n"));
        // Names with quotes are no trouble.
        QCOMPARE(IniPodesavanje(WRITE, QStringLiteral("A'B"), QStringLiteral("x'y"), Value(1)), QString());
        QCOMPARE(IniPodesavanje(GET, QStringLiteral("A'B"), QStringLiteral("X'Y")), QStringLiteral("1"));
        QVERIFY(!state().sysConn);
    }

    void writeUnderCompanyConfiguration_data() { kovra::test::addEngineRows(); }
    void writeUnderCompanyConfiguration()
    {
        QFETCH(Engine, engine);
        if (!setUp(engine)) return;
        row("zeb", "K", Value(QStringLiteral("zajednicko")));
        state().FirmaKonfiguracija = QStringLiteral("abc");
        // The answer is empty although the common row holds "zajednicko": a write reports the
        // former value of the company's own row, and there was none yet.
        QCOMPARE(IniPodesavanje(WRITE, S, QStringLiteral("K"), Value(QStringLiteral("firma 1"))), QString());
        QCOMPARE(stored("abc", "K"), QStringLiteral("firma 1"));
        QCOMPARE(stored("zeb", "K"), QStringLiteral("zajednicko"));
        QCOMPARE(IniPodesavanje(GET, S, QStringLiteral("K")), QStringLiteral("firma 1"));
        // Now the company row exists, so its former value "firma 1" is the answer and the row is
        // updated in place.
        QCOMPARE(IniPodesavanje(WRITE, S, QStringLiteral("K"), Value(QStringLiteral("firma 2"))), QStringLiteral("firma 1"));
        QCOMPARE(IniPodesavanje(GET, S, QStringLiteral("K")), QStringLiteral("firma 2"));
        // Other companies keep the common value.
        state().FirmaKonfiguracija = QStringLiteral("zeb");
        QCOMPARE(IniPodesavanje(GET, S, QStringLiteral("K")), QStringLiteral("zajednicko"));
        // One common and one company row: the second write did not add a third.
        QCOMPARE(rowCount(), 2);
    }

    void copyLoadedOnce_data() { kovra::test::addEngineRows(); }
    void copyLoadedOnce()
    {
        QFETCH(Engine, engine);
        if (!setUp(engine)) return;
        row("zeb", "K", Value(QStringLiteral("1")));
        QCOMPARE(IniPodesavanje(GET, S, QStringLiteral("K")), QStringLiteral("1"));
        // Changes the table behind the copy in memory. The read that follows still gives 1, so a
        // change made by another program shows only after the state is reset.
        m_db->conn().execute(QStringLiteral("UPDATE Ini SET Vrednost = '2'"));
        QCOMPARE(IniPodesavanje(GET, S, QStringLiteral("K")), QStringLiteral("1"));
    }

    void unreachableSystemDatabase_data() { kovra::test::addEngineRows(); }
    void unreachableSystemDatabase()
    {
        QFETCH(Engine, engine);
        if (!setUp(engine)) return;
        // Points the settings code at a database file that does not exist. m_db keeps its own
        // connection, so the table can still be inspected at the end.
        state().SysConnString = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + m_home->path() + QStringLiteral("/nema.mdb");
        writeFile("[Opsti]\nK=fajl\n");
        // IniIzBaze reports the failure with a value of its own, and IniPodesavanje takes that as
        // the sign to go to the file.
        QCOMPARE(IniIzBaze(GET, S, QStringLiteral("K")), IniGreska);
        QCOMPARE(IniPodesavanje(GET, S, QStringLiteral("K")), QStringLiteral("fajl"));
        // Written to the file, the answer is empty and not the former "fajl"; only a write through
        // the table gives the former value.
        QCOMPARE(IniPodesavanje(WRITE, S, QStringLiteral("K"), Value(QStringLiteral("novo"))), QString());
        QCOMPARE(IniPodesavanje(GET, S, QStringLiteral("K")), QStringLiteral("novo"));
        // The file path refuses an empty value with GreskaVrednosti, while the table accepts one
        // (see writeThroughTheTable).
        QCOMPARE(IniPodesavanje(WRITE, S, QStringLiteral("K"), Value(QString())), GreskaVrednosti);
        QCOMPARE(rowCount(), 0);
        QVERIFY(!state().sysConn);
    }

    void tableNotInUse_data() { kovra::test::addEngineRows(); }
    void tableNotInUse()
    {
        QFETCH(Engine, engine);
        if (!setUp(engine)) return;
        // The table exists and holds a row for K, so the answer "fajl" can come only from this
        // switch.
        state().IniUBazi = false;
        row("zeb", "K", Value(QStringLiteral("tabela")));
        writeFile("[Opsti]\nK=fajl\n");
        QCOMPARE(IniIzBaze(GET, S, QStringLiteral("K")), IniNemaTabele);
        QCOMPARE(IniPodesavanje(GET, S, QStringLiteral("K")), QStringLiteral("fajl"));
        // Still only the prepared row: with the table off, a value read from the file is not
        // learned.
        QCOMPARE(rowCount(), 1);
    }
};

QTEST_MAIN(TestIniBaza)
#include "tst_inibaza.moc"
