// Reports that read their own record source from the payroll database, on
// both engines: named placeholders bound by value, the caller's filter,
// a subreport with its own query.

#include "TestDb.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "platform/db/Transaction.h"
#include "platform/report/RecordsetSource.h"
#include "platform/report/ReportError.h"
#include "reports/FrmIzvestaji.h"
#include "reports/FrmPrint.h"
#include "reports/ReportsState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra::reports;
using kovra::Value;
namespace core = kovra::core;
using kovra::test::Engine;

namespace {

// Builds the payroll data whose totals the tests rely on: six workers, 0001 to 0006, and three
// runs of 2024, with one Obracun row for each pair, 18 rows in all.
void fill(kovra::db::Connection &c)
{
    c.execute(QStringLiteral("CREATE TABLE Radnik (Radnik VARCHAR(10) PRIMARY KEY, Prezime VARCHAR(40), Ime VARCHAR(40), "
                             "Opstina VARCHAR(20), JMBG VARCHAR(13))"));
    c.execute(QStringLiteral("CREATE TABLE Obracun0 (Broj INTEGER PRIMARY KEY, Godina INTEGER, Mesec INTEGER)"));
    c.execute(QStringLiteral("CREATE TABLE Obracun (Broj INTEGER, Radnik VARCHAR(10), Bruto NUMERIC(19,4), Neto NUMERIC(19,4))"));
    // Indexed by i % 2: workers 2, 4 and 6 get Bar, and 1, 3 and 5 get Budva, so a filter on
    // either town keeps three workers.
    const char *opstine[] = {"Bar", "Budva"};
    for (int i = 1; i <= 6; ++i)
        c.execute(QStringLiteral("INSERT INTO Radnik VALUES (?, ?, ?, ?, ?)"),
                  {Value(QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'))), Value(QStringLiteral("Prezime%1").arg(i)),
                   Value(QStringLiteral("Ime%1").arg(i)), Value(QString::fromLatin1(opstine[i % 2])), Value(QStringLiteral("x"))});
    for (int b = 1; b <= 3; ++b) {
        c.execute(QStringLiteral("INSERT INTO Obracun0 VALUES (?, ?, ?)"), {Value(b), Value(2024), Value(b)});
        // The amounts encode run and worker, so a total shows which rows went into it: worker 3 in
        // run 2 has gross 2003 and net 1403.
        for (int i = 1; i <= 6; ++i)
            c.execute(QStringLiteral("INSERT INTO Obracun VALUES (?, ?, ?, ?)"),
                      {Value(b), Value(QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'))),
                       Value(kovra::Money::fromUnits(1000 * b + i)), Value(kovra::Money::fromUnits(700 * b + i))});
    }
}

// Joins the text of all pages, so a check need not know on which page a line landed.
QString docText(const kovra::report::Document &d)
{
    QStringList t;
    for (int i = 0; i < d.pageCount(); ++i)
        t << d.pageText(i);
    return t.join(QLatin1Char('\n'));
}

} // namespace

// Runs reports from a definition file against a freshly filled database and checks the rendered
// text, or opens a record source directly and checks its rows and errors. Reports reach the
// database through plateConn in the core state, so a test that needs data fills its database and
// opens that connection before calling Prikaz(). init() and cleanup() reset the shared state
// around every test.
class TestRecordSource : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_data;

private Q_SLOTS:
    void initTestCase()
    {
        // The definitions are copied once under the file name the tests pass to Prikaz(); init()
        // points the data path at this directory.
        QVERIFY(QFile::copy(QStringLiteral(KOVRA_REPORTS_XML), m_data.filePath(QStringLiteral("DevavUVA.xml"))));
    }
    void init()
    {
        core::resetState();
        core::resetujOpcije();
        resetState();
        // Set after the resets, which would otherwise wipe the path. The unqualified resetState()
        // above is the one from the reports namespace.
        core::state().PutanjaPodataka = m_data.path();
        core::DialogScript::start();
    }
    void cleanup()
    {
        core::DialogScript::stop();
        core::resetState();
        // Runs the deletions posted with deleteLater() now, so that windows closed in one test do
        // not live on into the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void placeholdersBoundByValue_data() { kovra::test::addEngineRows(); }
    void placeholdersBoundByValue()
    {
        QFETCH(Engine, engine);
        auto db = kovra::test::TestDb::create(engine);
        if (!db)
            return;
        fill(db->conn());
        // A second connection to the same test database, held by the core state, separate from the
        // one fill() used.
        core::state().plateConn = std::make_unique<kovra::db::Connection>();
        core::state().plateConn->open(db->connectionText());
        // The run number comes as a parameter; a text that tries to break out of the SQL stays a value.
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->setEkran(true);
        w->ParametarDodaj(QStringLiteral("Broj"), Value(2));
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), {}, QString(), QStringLiteral("DevavUVA.xml"));
        // The QPointer becomes null if the window was destroyed during Prikaz(), so it is checked
        // before dokument() is called.
        QVERIFY(w);
        const QString t = docText(w->dokument());
        // Run 2 only: gross is 6 * 2000 + (1 + ... + 6) = 12021 and net is 6 * 1400 + 21 = 8421.
        // Rows from another run would change both sums and the count.
        QVERIFY2(t.contains(QStringLiteral("Svega (radnika: 6)\n12.021,00\n8.421,00")), qPrintable(t));
        w->close();

        w = new FrmIzvestaji;
        w->setEkran(true);
        w->ParametarDodaj(QStringLiteral("Broj"), Value(2));
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), {}, QStringLiteral("Opstina = 'Bar'"), QStringLiteral("DevavUVA.xml"));
        // The caller's filter is combined with the run parameter: workers 2, 4 and 6 of run 2
        // remain.
        QVERIFY(docText(w->dokument()).contains(QStringLiteral("Svega (radnika: 3)")));
        w->close();

        w = new FrmIzvestaji;
        w->setEkran(true);
        // Spliced into the SQL as text, this would make the condition true for every row and count
        // 3 * 6 = 18.
        w->ParametarDodaj(QStringLiteral("Broj"), Value(QStringLiteral("2 OR 1=1")));
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), {}, QString(), QStringLiteral("DevavUVA.xml"));
        // Either no rows (SQLite compares the text) or a refused value (PostgreSQL): never all runs.
        QVERIFY(!w || !docText(w->dokument()).contains(QStringLiteral("radnika: 18")));
        if (w)
            w->close();
    }

    void subreportWithItsOwnQuery_data() { kovra::test::addEngineRows(); }
    void subreportWithItsOwnQuery()
    {
        QFETCH(Engine, engine);
        auto db = kovra::test::TestDb::create(engine);
        if (!db)
            return;
        fill(db->conn());
        core::state().plateConn = std::make_unique<kovra::db::Connection>();
        core::state().plateConn->open(db->connectionText());
        {
            kovra::report::DataSpec spec;
            spec.sql = QStringLiteral("SELECT o.Radnik, h.Godina FROM Obracun o JOIN Obracun0 h ON h.Broj = o.Broj WHERE h.Godina = :Godina");
            spec.sqlParams = QStringList{QStringLiteral("Godina")};
            // The parameter is named godina while the placeholder is Godina, so this also pins
            // down that names match regardless of case.
            auto rs = kovra::report::openRecordSource(spec, core::plateConn(), {{QStringLiteral("godina"), Value(2024)}});
            QCOMPARE(rs->recordCount(), 18);
            QCOMPARE(rs->fieldInfo(0).name, QStringLiteral("Radnik"));
        }
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->setEkran(true);
        w->ParametarDodaj(QStringLiteral("Godina"), Value(2024));
        w->Prikaz(QStringLiteral("KarticaRadnika"), {}, QString(), QStringLiteral("DevavUVA.xml"));
        const QString t = docText(w->dokument());
        // Worker 0003: gross 1003 + 2003 + 3003, net 703 + 1403 + 2103.
        QVERIFY2(t.contains(QStringLiteral("0003 - Prezime3 Ime3")), qPrintable(t.left(500)));
        QVERIFY2(t.contains(QStringLiteral("Ukupno\n6.009,00\n4.209,00")), qPrintable(t.left(900)));
        // One total per worker: the subreport's rows must be tied to the current worker, and no
        // group may be lost or repeated.
        QCOMPARE(t.count(QStringLiteral("Ukupno\n")), 6);
        w->close();
    }

    // A record source is read-only at the engine, whatever its text: a
    // data-modifying WITH passes the text check but changes nothing, inside
    // a transaction or not, and the connection writes as before afterwards.
    void recordSourceCannotWrite_data()
    {
        // The engine column comes first and newEngineRow() fills it, so each row streams only the
        // flag.
        kovra::test::addEngineColumn();
        QTest::addColumn<bool>("inTransaction");
        for (Engine e : kovra::test::engines()) {
            kovra::test::newEngineRow("alone", e) << false;
            kovra::test::newEngineRow("inside a transaction", e) << true;
        }
    }
    void recordSourceCannotWrite()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, inTransaction);
        auto db = kovra::test::TestDb::create(engine);
        if (!db)
            return;
        fill(db->conn());
        kovra::db::Connection &c = db->conn();
        kovra::report::DataSpec spec;
        // Each engine gets a form it can parse: PostgreSQL allows DELETE inside the WITH, while
        // SQLite takes it only as the main statement. Either one would empty Radnik if it ran.
        spec.sql = engine == Engine::Postgres
            ? QStringLiteral("WITH d AS (DELETE FROM Radnik RETURNING *) SELECT * FROM d")
            : QStringLiteral("WITH d AS (SELECT 1) DELETE FROM Radnik");
        // True only for a ReportError numbered BadRecordSource. A successful open or another
        // number gives false, and other exception types pass through.
        auto attempt = [&] {
            try {
                kovra::report::openRecordSource(spec, &c, {});
                return false;
            } catch (const kovra::report::ReportError &e) {
                return e.number() == kovra::report::ReportErr::BadRecordSource;
            }
        };
        auto add = [&](const char *key) {
            c.execute(QStringLiteral("INSERT INTO Radnik (Radnik, Prezime) VALUES (?, ?)"),
                      {Value(QString::fromLatin1(key)), Value(QStringLiteral("Novi"))});
        };
        if (inTransaction) {
            kovra::db::inTransaction(c, [&] {
                // One insert before the refusal and one after it. The first shows that earlier
                // work in the transaction survives; the second that the transaction is still
                // usable, though PostgreSQL normally rejects further statements after an error
                // until a rollback.
                add("9001");
                QVERIFY(attempt());
                add("9002");
            });
        } else {
            QVERIFY(attempt());
            add("9001");
            add("9002");
        }
        // Six workers from fill() plus 9001 and 9002. A smaller count means the DELETE took effect
        // or an insert was lost.
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Radnik")).toInt(), 8LL);
        // An ordinary record source still reads.
        spec.sql = QStringLiteral("SELECT Radnik FROM Radnik");
        QCOMPARE(kovra::report::openRecordSource(spec, &c, {})->recordCount(), 8);
    }

    void missingConnectionIsReported()
    {
        // init() has reset the core state and this test opens no plateConn, so the report has
        // nothing to read from.
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->setEkran(true);
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), {}, QString(), QStringLiteral("DevavUVA.xml"));
        bool found = false;
        // The error is looked for among the messages DialogScript recorded. Only the start of the
        // prompt is compared, so text after it may vary.
        for (const auto &r : core::DialogScript::records())
            if (r.prompt.startsWith(QStringLiteral("Desila se greška kod štampe izveštaja: 1004\r\n"
                                                   "Konekcija prema bazi podataka nije ispravno podešena")))
                found = true;
        QVERIFY(found);
        // The window may already be gone after the failed report, hence the check before closing
        // it.
        if (w)
            w->close();
    }
};

QTEST_MAIN(TestRecordSource)
#include "tst_recordsource.moc"
