// The blank payroll and system databases on both engines: every table and
// view of the registry, the seed rows a new employer needs, the relations,
// and the template files.

#include "app/Program.h"
#include "PayrollFixture.h"
#include "TestDb.h"

#include "companies/schema/CompaniesTables.h"
#include "companies/schema/SystemDatabase.h"
#include "mainwin/schema/AllTables.h"
#include "mainwin/schema/BlankDatabase.h"
#include "mainwin/schema/CompanyDatabase.h"
#include "mainwin/schema/EmployerMunicipality.h"
#include "mainwin/schema/SchemaUpgrade.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/types/Error.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <map>

using namespace kovra;
using namespace kovra::test;
using kovra::db::Catalog;
using kovra::db::SchemaRegistry;

namespace {

// Builds the expected structure from the program's own registration, so a table or column added
// there is checked without touching these tests. Callers keep the result in a local variable,
// because the table pointers they take from it are good only as long as it lives.
SchemaRegistry payrollRegistry()
{
    SchemaRegistry r;
    mainwin::registerAllTables(r);
    return r;
}

// Puts names in lower case for comparing, so it does not matter in which case an engine returns
// them. The order is kept, since the caller checks that too.
QStringList lower(const QStringList &l)
{
    QStringList out;
    for (const QString &s : l)
        out << s.toLower();
    return out;
}

// Checks the relations by deleting parents and looking at the children. It stands apart from the
// test function so that one try block there can catch any database error. A failed check returns
// just from here, which is enough because nothing follows the call.
void checkRelations(Engine engine)
{
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    // A run header takes its lines with it.
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = 2").toInt(), 4LL);
    // Just the header is deleted; its four lines must go through the relation. The four lines of
    // run 1 must stay, which shows that the deletion keeps to its own run.
    c.execute("DELETE FROM Obracun0 WHERE Broj = 2");
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = 2").toInt(), 0LL);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = 1").toInt(), 4LL);

    // An IOPPD header takes its items with it; an item needs its basis,
    // and a basis in use stays.
    c.execute("INSERT INTO IOPDobr (Mjesec, Godina, Broj) VALUES ('10', '2024', 1)");
    // The database gives the header its number, so it is read back. With one header in the table
    // the highest number is the right one.
    const Value h = c.scalar("SELECT MAX(ZaglavljeID) FROM IOPDobr");
    c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto) VALUES (?, '2024', '10', "
              "'0001', 1, 1000)",
              {h});
    // There is no basis 999, so the item is refused. The valid item for basis 1 stays in place for
    // the next two steps.
    QVERIFY_THROWS_EXCEPTION(kovra::Error,
                             c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID) "
                                       "VALUES (?, '2024', '10', '0002', 999)",
                                       {h}));
    // The relation to the basis works the other way from the one to the header: deleting a basis
    // that an item uses is refused and does not take the item along.
    QVERIFY_THROWS_EXCEPTION(kovra::Error, c.execute("DELETE FROM IOPPDOsnov WHERE OsnovID = 1"));
    c.execute("DELETE FROM IOPDobr WHERE ZaglavljeID = ?", {h});
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD").toInt(), 0LL);

    // A loan takes its instalments with it.
    c.execute("INSERT INTO Kredit (Kredit, Kreditor, Radnik, Rata) VALUES (1, '001', '0001', 50)");
    c.execute("INSERT INTO Rate (Kredit, Rata, Mesec, Iznos, Obracun) VALUES (1, 2, '102024', 50, 1)");
    // The loan inserted above refers to creditor 001, one of the seed rows. As long as it does,
    // the creditor cannot be deleted, while deleting the loan itself takes its instalment along.
    QVERIFY_THROWS_EXCEPTION(kovra::Error, c.execute("DELETE FROM Kreditor WHERE Kreditor = '001'"));
    c.execute("DELETE FROM Kredit WHERE Kredit = 1");
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Rate").toInt(), 0LL);
}

} // namespace

// Tests the database builders on both engines against the registry and a table of expected values.
// Tests that write create their own database; seedRows only reads, so it shares one blank database
// per engine, kept in m_blank and made when first needed. A test that changes rows must not use
// the shared ones.
class TstBlankDatabase : public QObject {
    Q_OBJECT
    std::map<Engine, std::unique_ptr<TestDb>> m_blank;
private Q_SLOTS:
    // The program is put together once, before the first database is created. systemDatabase calls
    // this again, so a repeated call has to be harmless.
    void initTestCase() { kovra::app::sastaviProgram(); }
    // Releases the shared databases once the last test is done; no single test may do so, because
    // any seed row may still need them.
    void cleanupTestCase() { m_blank.clear(); }

    void everyTableColumnAndView_data() { addEngineRows(); }
    void everyTableColumnAndView()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::createBlank(engine);
        // An engine that cannot be used here gives no database, and the test ends without a check.
        // The other tests that take an engine do the same.
        if (!db)
            return;
        // The catalog reports what the database really contains; the registry below says what it
        // should contain.
        Catalog cat(db->conn());
        const SchemaRegistry reg = payrollRegistry();
        for (const auto *t : reg.tables()) {
            QVERIFY2(cat.hasTable(t->name), qPrintable(t->name));
            QStringList expected;
            for (const auto &c : t->columns)
                expected << c.name.toLower();
            // The order matters where rows are copied by position.
            QCOMPARE(lower(cat.columns(t->name)), expected);
        }
        for (const auto *v : reg.views()) {
            QVERIFY2(cat.hasView(v->name), qPrintable(v->name));
            // Being listed is not enough for a view: SQLite, for one, resolves the columns of a
            // view when it is read, not when it is created. Selecting from it makes a wrong table
            // or column name fail here.
            db->conn().query(QStringLiteral("SELECT * FROM %1").arg(v->name));
        }
        // Tables whose first use copies or creates them are not in the blank database.
        for (const char *absent : {"DoprinosiStari", "IOPPDOsnovStari", "IOPPDSuma", "OPDtmp", "DoprinosiPenz"})
            QVERIFY2(!cat.hasTable(absent), absent);
    }

    // A row is a query giving one value, with that value as text. The rows are crossed with the
    // engines below, so a new check is one more line in the table and runs on both.
    void seedRows_data()
    {
        // The engine column is added first because newEngineRow fills it first; the values
        // streamed after it must follow the order of the other columns.
        addEngineColumn();
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        const struct { const char *name, *sql, *expected; } rows[] = {
            {"employer", "SELECT Firma FROM Firma", "Naziv firme"},
            {"one employer row", "SELECT COUNT(*) FROM Firma", "1"},
            {"tax-free amount", "SELECT Oslobodjen FROM PorezGodisnji", "700"},
            {"lower limit", "SELECT DonjaGranica FROM PorezGodisnji", "700.01"},
            {"upper limit", "SELECT GornjaGranica FROM PorezGodisnji", "1000"},
            {"first rate", "SELECT Stopa1 FROM PorezGodisnji", "0"},
            {"second rate", "SELECT Stopa2 FROM PorezGodisnji", "9"},
            {"top rate", "SELECT Stopa3 FROM PorezGodisnji", "15"},
            {"municipalities", "SELECT COUNT(*) FROM Opstine", "25"},
            {"Podgorica", "SELECT Naziv FROM Opstine WHERE Opstina = '018'", "Podgorica"},
            {"Žabljak last", "SELECT Naziv FROM Opstine WHERE Opstina = '025'", "Žabljak"},
            {"pension 10", "SELECT MIN(Stopa) FROM Doprinosi WHERE Doprinos = '101' AND Opstina < '200'", "10"},
            {"pension 10 everywhere", "SELECT MAX(Stopa) FROM Doprinosi WHERE Doprinos = '101'", "10"},
            {"employer pension 0", "SELECT MAX(Stopa) FROM Doprinosi WHERE Doprinos = '201'", "0"},
            {"health 0", "SELECT MAX(Stopa) FROM Doprinosi WHERE Doprinos IN ('102', '202')", "0"},
            {"unemployment", "SELECT Stopa FROM Doprinosi WHERE Opstina = '001' AND Doprinos = '203'", "0.5"},
            {"labour fund", "SELECT Stopa FROM Doprinosi WHERE Opstina = '001' AND Doprinos = '204'", "0.2"},
            // The run lines carry no municipality: rates under one real
            // municipality only, or every run is booked once per municipality.
            {"rates of one municipality", "SELECT COUNT(DISTINCT Opstina) FROM Doprinosi WHERE Opstina < '100'", "1"},
            {"the first municipality's", "SELECT MIN(Opstina) FROM Doprinosi WHERE Opstina < '100'", "001"},
            {"surtax Andrijevica", "SELECT Stopa FROM Doprinosi WHERE Opstina = '001' AND Doprinos = '507'", "13"},
            {"the municipality has the codes",
             "SELECT COUNT(*) FROM Doprinosi WHERE Opstina < '100' AND Doprinos IN "
             "('001','006','101','102','103','201','202','203','204','507')", "10"},
            // The tax of sick leave, maternity, the newly employed and the
            // non-residents owes the municipality's surtax too.
            {"surtax under every pseudo code",
             "SELECT COUNT(*) FROM Doprinosi WHERE Doprinos = '507' AND Stopa = 13 AND Opstina IN "
             "('150','160','164','170','172','180')", "6"},
            // Every basis is booked: the employer's municipality, unless it has a code of its own.
            {"every basis has a booking code",
             "SELECT COUNT(*) FROM IOPPDOsnov WHERE KontirId IS NULL OR KontirId = ''", "0"},
            {"the other bases under the municipality",
             "SELECT COUNT(*) FROM IOPPDOsnov WHERE OsnovID NOT IN (42, 97) AND KontirId <> '001'", "0"},
            {"one disabled-persons row", "SELECT COUNT(*) FROM Doprinosi WHERE Doprinos = '506'", "1"},
            {"single account", "SELECT COUNT(*) FROM Doprinosi WHERE Opstina < '100' AND Doprinos IN "
             "('001','101','102','103','201','202','203','204') AND ziro_rac <> '820-30000-74'", "0"},
            {"crisis tax not charged", "SELECT MAX(Stopa) FROM Doprinosi WHERE Doprinos = '006'", "0"},
            {"sick-pay health rows", "SELECT COUNT(*) FROM Doprinosi WHERE Doprinos = '102' AND Opstina IN "
             "('150','160','164')", "3"},
            {"newly employed: no employer share",
             "SELECT MAX(Stopa) FROM Doprinosi WHERE Opstina = '170' AND Doprinos BETWEEN '201' AND '204'", "0"},
            {"every code named",
             "SELECT COUNT(*) FROM Doprinosi d WHERE NOT EXISTS (SELECT 1 FROM DoprinosiSifre s "
             "WHERE s.Doprinos = d.Doprinos)", "0"},
            {"every real municipality known",
             "SELECT COUNT(*) FROM Doprinosi d WHERE d.Opstina < '100' AND NOT EXISTS "
             "(SELECT 1 FROM Opstine o WHERE o.Opstina = d.Opstina)", "0"},
            {"code names", "SELECT Naziv FROM DoprinosiSifre WHERE Doprinos = '507'",
             "Prirez porezu na dohodak fizickih lica"},
            {"fund name", "SELECT Naziv FROM DoprinosiSifre WHERE Doprinos = '506'",
             "Fond za zapošljavanje invalida"},
            {"basis 1", "SELECT Opis FROM IOPPDOsnov WHERE OsnovID = 1", "Zarada"},
            {"basis 1 pension", "SELECT PIO FROM IOPPDOsnov WHERE OsnovID = 1", "0.1"},
            {"basis 1 scaled", "SELECT Skaliran FROM IOPPDOsnov WHERE OsnovID = 1", "1"},
            {"basis 97 booking", "SELECT KontirId FROM IOPPDOsnov WHERE OsnovID = 97", "297"},
            {"basis 42 booking", "SELECT KontirId FROM IOPPDOsnov WHERE OsnovID = 42", "170"},
            {"basis 81 tax", "SELECT Porez FROM IOPPDOsnov WHERE OsnovID = 81", "0.15"},
            {"unscaled bases at 15 %",
             "SELECT COUNT(*) FROM IOPPDOsnov WHERE Skaliran = 0 AND Porez = 0.09", "0"},
            {"basis 97 set", "SELECT COUNT(*) FROM Doprinosi WHERE Opstina = '297'", "8"},
            {"basis 97 set: no tax", "SELECT MAX(Stopa) FROM Doprinosi WHERE Opstina = '297' "
             "AND Doprinos <> '507'", "0"},
            {"banks", "SELECT COUNT(*) FROM Banke", "11"},
            {"bank 565", "SELECT Naziv FROM Banke WHERE Banka = '565'", "Lovćen banka"},
            {"regular work", "SELECT KolonaBruto FROM VrsteSati WHERE KolonaSati = 'RedovanRadSati'", "RedovanRad"},
            {"sick pay outside seniority", "SELECT Staz FROM VrsteSati WHERE KolonaSati = 'BolovanjeDo60Sati'", "0"},
            {"all kinds active", "SELECT COUNT(*) FROM VrsteSati WHERE Aktivan = 0", "0"},
            {"import kinds", "SELECT COUNT(*) FROM VrSati", "24"},
            {"first creditor", "SELECT Naziv FROM Kreditor WHERE Kreditor = '001'", "KREDITOR BR. 1"},
        };
        // The names and queries contain letters such as Ž and ć, so the source text is read as
        // UTF-8 before it is stored.
        for (const auto &r : rows)
            for (Engine e : engines())
                newEngineRow(r.name, e) << QString::fromUtf8(r.sql) << QString::fromUtf8(r.expected);
    }
    // The employer's data name the municipality: the rates, the surtax of
    // every code and the bases' booking codes follow it, in one move.
    void employerMunicipality_data()
    {
        // The columns after the engine are what the employer typed, the code the rates should end
        // up under, and the surtax. The blank database starts at 001 with 13, so the rows where
        // nothing moves expect exactly these values.
        addEngineColumn();
        QTest::addColumn<QString>("upisano");
        QTest::addColumn<QString>("sifra");     // where the rates end up
        QTest::addColumn<QString>("prirez");    // surtax rate of every code
        for (Engine e : engines()) {
            newEngineRow("Podgorica by name", e) << QString("Podgorica") << QString("018") << QString("15");
            // The municipality may be given by its code as well as by its name.
            newEngineRow("Cetinje by code", e) << QString("006") << QString("006") << QString("15");
            newEngineRow("Bar by name, any case", e) << QString("BAR") << QString("002") << QString("13");
            // A name that is not among the 25 municipalities is not an error: the rates stay where
            // the seed put them.
            newEngineRow("unknown name: nothing moves", e) << QString("Beograd") << QString("001") << QString("13");
            newEngineRow("empty: nothing moves", e) << QString() << QString("001") << QString("13");
        }
    }
    void employerMunicipality()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, upisano);
        QFETCH(QString, sifra);
        QFETCH(QString, prirez);
        auto db = PayrollFixture::createBlank(engine);
        if (!db)
            return;
        auto &c = db->conn();
        // Counted beforehand, because the move must give existing rows another code and neither
        // add nor drop any.
        const qint64 redova = c.scalar("SELECT COUNT(*) FROM Doprinosi").toInt();
        const auto o = mainwin::postaviOpstinuPoslodavca(c, upisano);
        // The seed rates stand under 001, so a move is reported exactly when the expected code is
        // a different one.
        QCOMPARE(o.premjesteno(), sifra != QLatin1String("001"));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Doprinosi").toInt(), redova);
        // Codes below '100' are the real municipalities. The codes are text of three digits, so
        // comparing them as text gives the numeric order. Lowest and highest being equal means
        // that the rates are under one municipality only.
        QCOMPARE(c.scalar("SELECT MIN(Opstina) FROM Doprinosi WHERE Opstina < '100'").toString(), sifra);
        QCOMPARE(c.scalar("SELECT MAX(Opstina) FROM Doprinosi WHERE Opstina < '100'").toString(), sifra);
        // Looks for exceptions, not for the right rows: the surtax has to change under the pseudo
        // codes as well, so no row with code 507 may keep another rate. For Podgorica that is 15
        // in place of 13.
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Doprinosi WHERE Doprinos = '507' AND Stopa <> ?", {Value(prirez.toInt())})
                     .toInt(),
                 0LL);
        // Bases 42 and 97 are left out because they have booking codes of their own, 170 and 297,
        // which do not depend on the municipality. All others must carry the new code.
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPDOsnov WHERE OsnovID NOT IN (42, 97) AND KontirId <> ?", {sifra})
                     .toInt(),
                 0LL);
        // A second time: nothing left to move.
        QVERIFY(!mainwin::postaviOpstinuPoslodavca(c, upisano).premjesteno());
    }

    void seedRows()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        // The checks only read: one blank database per engine serves them all.
        auto &db = m_blank[engine];
        if (!db)
            db = PayrollFixture::createBlank(engine);
        if (!db)
            return;
        const Value v = db->conn().scalar(sql);
        // The engines may return the same number in different types, so numbers go through Money
        // and its plain text, which has no trailing zeros: half a percent is compared as "0.5",
        // seven hundred as "700". Anything else is compared as it is.
        if (v.isNumber())
            QCOMPARE(v.toMoney().toPlainString(), expected);
        else
            QCOMPARE(v.toString(), expected);
    }

    // Every kind of hours names real run-line columns: an hours column that
    // the line's hours include, and the amount it feeds.
    void kindsOfHoursNameRunLineColumns_data() { addEngineRows(); }
    // Compares both ways: the names in VrsteSati must exist in the run line, and the number of
    // hours columns named must match the number the line has. The first check finds a misspelt
    // name, the second a column that no kind of hours fills.
    void kindsOfHoursNameRunLineColumns()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::createBlank(engine);
        if (!db)
            return;
        const SchemaRegistry reg = payrollRegistry();
        // Points into the registry above, which therefore has to stay alive to the end of the
        // test.
        const auto *line = reg.table("Obracun");
        auto rs = db->conn().query("SELECT KolonaSati, KolonaBruto FROM VrsteSati ORDER BY Sifra");
        int hoursColumns = 0;
        for (; !rs->eof(); rs->moveNext()) {
            const QString sati = rs->value("KolonaSati").toString();
            const QString bruto = rs->value("KolonaBruto").toString();
            // The lookup gives a null pointer for an unknown name, so this fails with the name
            // that was not found.
            QVERIFY2(line->column(sati), qPrintable(sati));
            // A kind of hours may have no amount column; an empty name is accepted, a wrong one is
            // not.
            QVERIFY2(bruto.isEmpty() || line->column(bruto), qPrintable(bruto));
            // Kinds may also name a column that does not end in "Sati". Such a column must exist
            // too, but it stays out of the count, because the other side counts by the same
            // ending.
            if (sati.endsWith("Sati"))
                ++hoursColumns;
        }
        int expected = 0;
        for (const auto &c : line->columns)
            if (c.name.endsWith("Sati") && c.name != "SatiSvi")
                ++expected;
        // If a new hours column is added to the run line without a kind of hours for it, the
        // expected count becomes larger by one and the test fails here.
        QCOMPARE(hoursColumns, expected);
    }

    // Checks what a new run line holds before anything is entered; this needs the registry alone
    // and no database.
    void newRowDefaults()
    {
        const SchemaRegistry reg = payrollRegistry();
        for (const auto &c : reg.table("Obracun")->columns) {
            // Amounts and small whole numbers have to start at zero, so that a new line adds
            // nothing to a total.
            if (c.type == db::ColType::Money || c.type == db::ColType::Int16 || c.type == db::ColType::Byte)
                QVERIFY2(db::newRowDefault(c).toMoney() == Money(), qPrintable(c.name));
        }
        // The exception: this column starts at 1, so it cannot be of one of the three types that
        // the loop above holds to zero.
        QCOMPARE(db::newRowDefault(*reg.table("Obracun")->column("StazObracunaj")).toInt(), 1LL);
        // The worker code is text. A numeric default would put a 0 where a code belongs.
        QVERIFY(!db::newRowDefault(*reg.table("Obracun")->column("Radnik")).isNumber());
        // Names that end in "Sati" are hours and nothing else.
        for (const auto &c : reg.table("Obracun")->columns)
            if (c.name.endsWith("Sati"))
                QVERIFY2(c.type == db::ColType::Hours, qPrintable(c.name));
    }

    void everyTableHasAKey()
    {
        // The registry is not const here: the system tables are added to the payroll ones, so that
        // one loop covers both databases.
        SchemaRegistry reg = payrollRegistry();
        companies::registerSystemTables(reg);
        for (const auto *t : reg.tables())
            QVERIFY2(!t->primaryKey.isEmpty(), qPrintable(t->name));
    }

    void relations_data() { addEngineRows(); }
    void relations()
    {
        QFETCH(Engine, engine);
        try {
            // An unexpected database error is caught below and reported with its description;
            // otherwise the test would just say that an exception was thrown. Errors that are
            // expected are dealt with inside the function.
            checkRelations(engine);
        } catch (const kovra::Error &e) {
            QFAIL(qPrintable(e.description()));
        }
    }

    // The view of IOPPD amounts by unit and basis that the recapitulation by
    // unit reads: one row per run, unit, basis and status, unit "000" for a
    // line without one.
    void ioppdByUnitView_data() { addEngineRows(); }
    void ioppdByUnitView()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        // The unit is a single space, neither null nor empty. The view must count that as no unit
        // as well and put the line under "000".
        c.execute("UPDATE Obracun SET Rj = ' ' WHERE Radnik = '0004'");
        c.execute("INSERT INTO IOPDobr (Mjesec, Godina, Broj) VALUES ('10', '2024', 1)");
        const Value h = c.scalar("SELECT MAX(ZaglavljeID) FROM IOPDobr");
        // Chosen to tell the groups apart: worker 0001 has two bases in one unit, 0004 has no
        // unit, and 0002 has basis 42 with its own booking code.
        const struct { const char *radnik; int osnov, status; int bruto, neto; } items[] = {
            {"0001", 1, 1, 1000, 868}, {"0001", 11, 1, 40, 30}, {"0004", 1, 4, 300, 300}, {"0002", 42, 2, 800, 716},
        };
        // The values follow the column list, where the status comes last; in the table above it
        // stands before the amounts.
        for (const auto &i : items)
            c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Neto, Broj, Status) "
                      "VALUES (?, '2024', '10', ?, ?, ?, ?, 1, ?)",
                      {h, QString::fromLatin1(i.radnik), i.osnov, i.bruto, i.neto, i.status});
        // An item carries no unit; the view has to take it from the worker's line in run 1. The
        // ordering is needed because the rows are compared as a list.
        auto rs = c.query("SELECT Rj, OsnovID, Status, Bruto, Neto, KontirId FROM IOPPDRekapRjOsnov "
                          "WHERE Broj = 1 ORDER BY Rj, OsnovID");
        QStringList got;
        for (; !rs->eof(); rs->moveNext())
            got << QStringLiteral("%1/%2/%3/%4/%5/%6")
                       .arg(rs->value("Rj").toString(), rs->value("OsnovID").toString(),
                            rs->value("Status").toString(), rs->value("Bruto").toMoney().toPlainString(),
                            rs->value("Neto").toMoney().toPlainString(), rs->value("KontirId").toString());
        // Reads as unit/basis/status/gross/net/booking code. The first row is worker 0004 with the
        // blank unit; the last ends in 170 because basis 42 is not booked under the municipality.
        QCOMPARE(got, QStringList({"000/1/4/300/300/001", "001/1/1/1000/868/001", "001/11/1/40/30/001",
                                   "002/42/2/800/716/170"}));
    }

    void upgradeLeavesBlankDatabaseAlone_data() { addEngineRows(); }
    void upgradeLeavesBlankDatabaseAlone()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        // The callback counts the questions and answers yes to all of them, so a change that the
        // upgrade wants to make would go through and be seen. Answering no could hide it.
        int questions = 0;
        mainwin::SchemaUpgrade up(db->conn(), {[&](const QString &) { ++questions; return true; }, {}});
        up.run();
        // One pass without changes and without questions means that a newly created database
        // already has the structure the upgrade aims at. If a column is added to the upgrade but
        // not to the registry, this is where it shows.
        QCOMPARE(up.passes(), 1);
        QCOMPARE(up.changes(), 0);
        QCOMPARE(questions, 0);
        // The check of the loans is a separate call, not part of run(), and must find nothing to
        // do here either.
        QVERIFY(!mainwin::proveriKredite(db->conn()));
    }

    void blankTemplateFile()
    {
        QTemporaryDir dir;
        // The folder does not exist yet, so the call has to create it along with the file.
        const QString folder = dir.filePath("podaci");
        const QString path = mainwin::ensureBlankTemplate(folder);
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("PlataBlanko.mdb"));
        QVERIFY(QFileInfo::exists(path));
        // No temporary file is left behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"PlataBlanko.mdb"}));
        {
            db::Connection c;
            c.open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
            QCOMPARE(c.scalar("SELECT Firma FROM Firma").toString(), QStringLiteral("Naziv firme"));
            // Marks the file. If the second call built the template again, the name would be back
            // to "Naziv firme". The connection closes with this block, before that call.
            c.execute("UPDATE Firma SET Firma = 'Izmijenjen'");
        }
        // An existing template is never rebuilt.
        QCOMPARE(mainwin::ensureBlankTemplate(folder), path);
        db::Connection c;
        c.open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
        QCOMPARE(c.scalar("SELECT Firma FROM Firma").toString(), QStringLiteral("Izmijenjen"));
    }

    void newCompanyDatabase_data()
    {
        // The rows give a name and whether it may be used. A name must stay a plain file name
        // inside the folder, so separators, a drive, a leading dot and blanks are refused, as is a
        // name already taken.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "Nova firma" << true;
        QTest::newRow("path") << "../izvan" << false;
        QTest::newRow("subfolder") << "a/b" << false;
        QTest::newRow("windows path") << "C:\\x" << false;
        QTest::newRow("hidden") << ".skrivena" << false;
        QTest::newRow("empty") << "  " << false;
        QTest::newRow("existing") << "Postojeca" << false;
    }
    void newCompanyDatabase()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        // Stands in for the database of an existing company. It is there for all rows, so a
        // refused name is also checked for leaving it alone.
        QFile existing(dir.filePath("Postojeca.mdb"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("not to be overwritten");
        existing.close();
        if (!accepted) {
            // A refusal comes as an exception. The file is read again afterwards, since an error
            // raised after overwriting it would look the same from outside.
            QVERIFY_THROWS_EXCEPTION(kovra::Error, mainwin::newCompanyDatabase(dir.path(), name));
            QFile f(dir.filePath("Postojeca.mdb"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("not to be overwritten"));
            return;
        }
        const QString path = mainwin::newCompanyDatabase(dir.path(), name);
        // The name is used as typed, with its space: "Nova firma" becomes "Nova firma.mdb" in the
        // given folder.
        QCOMPARE(path, dir.filePath(name + ".mdb"));
        db::Connection c;
        c.open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
        // The 25 municipalities are seed rows, so finding them shows that the new file is a filled
        // blank database and not just an empty one.
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Opstine").toInt(), 25LL);
    }

    void systemDatabase_data() { addEngineRows(); }
    void systemDatabase()
    {
        QFETCH(Engine, engine);
        kovra::app::sastaviProgram();
        auto db = TestDb::create(engine);
        if (!db)
            return;
        // The system database has its own builder and its own registration; the payroll tables
        // take no part in this test.
        companies::createBlankSystem(db->conn());
        Catalog cat(db->conn());
        SchemaRegistry reg;
        companies::registerSystemTables(reg);
        for (const auto *t : reg.tables()) {
            QVERIFY2(cat.hasTable(t->name), qPrintable(t->name));
            // Just the number of columns is compared here, not their names and order as for the
            // payroll tables.
            QCOMPARE(int(cat.columns(t->name).size()), int(t->columns.size()));
        }
        QVERIFY(cat.hasTable("secKorisnici"));
        // A new company in the register gets its number from the database.
        db->conn().execute("INSERT INTO Firma (Sifra, Firma, Baza) VALUES ('K1', '.', 'x.mdb')");
        // The insert leaves out the configuration and the number. Both have to come from the table
        // definition: "zeb" as the default text, and a number above zero assigned by the database.
        QCOMPARE(db->conn().scalar("SELECT Konfiguracija FROM Firma WHERE Sifra = 'K1'").toString(),
                 QStringLiteral("zeb"));
        QVERIFY(db->conn().scalar("SELECT Id FROM Firma WHERE Sifra = 'K1'").toInt() > 0);
    }

    void systemDatabaseFile()
    {
        QTemporaryDir dir;
        // Creates the file in an empty folder and returns its path. The file is then opened by a
        // new connection, so the tables must really have been written to disk.
        const QString path = companies::ensureSystemDatabase(dir.path());
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("ZEBSys.mdb"));
        db::Connection c;
        c.open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
        QVERIFY(Catalog(c).hasTable("Godine"));
        QVERIFY(Catalog(c).hasTable("secUsersFirma"));
    }
};

// No window is opened in these tests, so they run without a graphical application and need no
// display.
QTEST_GUILESS_MAIN(TstBlankDatabase)
#include "tst_blankdatabase.moc"
