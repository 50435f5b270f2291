// The upgrade on open and the statutory rate changes, on older databases
// built from the registry with the later columns, codes and tables taken
// away, on both engines.

#include "app/Program.h"
#include "PayrollFixture.h"
#include "TestDb.h"

#include "mainwin/schema/AllTables.h"
#include "mainwin/schema/CompanyDatabase.h"
#include "mainwin/schema/RateChanges.h"
#include "mainwin/schema/SchemaUpgrade.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/types/Error.h"
#include "forms_monthly/schema/FormTableSetup.h"
#include "returns/schema/IoppdTableSetup.h"

#include <QtTest>

using namespace kovra;
using namespace kovra::test;
using kovra::db::Catalog;
using kovra::db::Connection;
using TableList = PayrollFixture::TableList;

namespace {

// The columns, codes and tables that the upgrade on open adds.
void stripToOldLayout(TableList &l)
{
    // An upgraded row of Radnik must get these seven back as 0, 0, 0, 0, 1, 40 and null:
    // StazObracunaj and NedeljnoRadnoVreme come with values other than zero, and TekuciRacun stays
    // empty.
    PayrollFixture::dropColumns(l, "Radnik", {"StartniOsnovProcenat", "Minimalna800", "NetoPlata", "Beneficirani",
                                              "StazObracunaj", "NedeljnoRadnoVreme", "TekuciRacun"});
    // FondRada and FondRada_izn depend on the data as well as on the layout: the upgrade adds them
    // where the database has a run and leaves them out where it has none.
    PayrollFixture::dropColumns(l, "Obracun", {"Suspenzija", "SuspenzijaSati", "RazlikaDoMinimalca", "BrutoTip",
                                               "Tip", "StazObracunaj", "OsnovicaPorez2", "StopaPoreza2", "Porez2",
                                               "FondRada", "FondRada_izn"});
    PayrollFixture::dropColumns(l, "Obracun0", {"KrizniPorez", "BrutoOsnov", "ZaglavljeID"});
    PayrollFixture::dropColumns(l, "IOPPDOsnov", {"Skaliran"});
    // SchemaUpgrade does not bring the loan tables back. That is the work of proveriKredite, which
    // the tests call separately after it.
    for (const char *t : {"Rate", "Kredit", "Kreditor"})
        PayrollFixture::dropTable(l, t);
}

// Amounts and rates are compared as plain text, so an expected value can be written as 8.5 or
// 8400. A null or empty value gives the word null, which keeps it apart from a real 0.
QString money(const Value &v) { return v.isNullOrEmpty() ? QStringLiteral("null") : v.toMoney().toPlainString(); }

// Turns a whole result into one line of text for comparison: fields are joined with a slash and
// rows with a space, so the rows (1, 9) and (2, null) give "1/9 2/null". An empty result gives an
// empty string. The text depends on the order of the rows, so a query that can return several
// needs an ORDER BY.
QString col(Connection &c, const QString &sql, const QList<Value> &params = {})
{
    auto rs = c.query(sql, params);
    QStringList out;
    for (; !rs->eof(); rs->moveNext()) {
        QStringList row;
        for (int i = 0; i < rs->fieldCount(); ++i) {
            const Value v = rs->value(i);
            // A boolean is written as 1 or 0, so one expected text serves both engines however
            // they hand the column back. Other text is trimmed, so padding in a column does not
            // matter to the comparison.
            if (v.kind() == Value::Kind::Bool)
                row << (v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
            else
                row << (v.isNumber() ? money(v) : v.isNullOrEmpty() ? QStringLiteral("null") : v.toString().trimmed());
        }
        out << row.join('/');
    }
    return out.join(' ');
}

// Builds the old layout and fills it with the rows the upgrade works from: codes, rates, one tax
// scale, two workers and one run. Returns null when there is no database for the engine, and the
// caller must then end its test. The expected texts of several tests rest on these values, so a
// change here has to be followed there.
std::unique_ptr<TestDb> oldDatabase(Engine e)
{
    auto db = PayrollFixture::createFromSchema(e, stripToOldLayout);
    if (!db)
        return nullptr;
    auto &c = db->conn();
    // Codes 204 and 506 are left out on purpose: the upgrade has to add both their names and their
    // rates.
    for (const char *code : {"001", "101", "201", "202"})
        c.execute("INSERT INTO DoprinosiSifre (Doprinos, Naziv) VALUES (?, ?)", {QString::fromLatin1(code), "x"});
    // The crisis-tax code named but without rates: adding it must not fail.
    c.execute("INSERT INTO DoprinosiSifre (Doprinos, Naziv) VALUES ('006', 'Porez Krizni')");
    // Three municipalities, so that a step which should write a row for each of them can be told
    // from one which writes a single row.
    for (const char *o : {"001", "002", "150"}) {
        const QString opstina = QString::fromLatin1(o);
        // k2 carries the municipality's own number. The crisis tax is copied from these rows, and
        // a copy taken from the wrong municipality would show, for example as k2-001 in the row of
        // 150.
        c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa, Osnovica, ziro_rac, k2, k4) "
                  "VALUES (?, '001', 0, 'BRUTO2', 'r-001', ?, 'k4')",
                  {opstina, "k2-" + opstina});
        c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa, ziro_rac) VALUES (?, '101', 15, 'r-101')",
                  {opstina});
        // The health rate differs by municipality, 4.3 for 001 and 002 and 3.8 for 150. Consent
        // must bring all three to 2.3, and a refusal must leave each as it was.
        c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa, ziro_rac) VALUES (?, '202', ?, 'r-202')",
                  {opstina, opstina == "150" ? 3.8 : 4.3});
    }
    // Doprinosi holds rates in percent and IOPPDOsnov holds them as fractions, so 4.3 there is
    // 0.043 here. Both tables must change together, to 2.3 and 0.023.
    c.execute("INSERT INTO IOPPDOsnov (OsnovID, Opis, Zdravstvo_posl) VALUES (1, 'Zarada', 0.043)");
    c.execute("INSERT INTO IOPPDOsnov (OsnovID, Opis, Zdravstvo_posl) VALUES (6, 'Bolovanje', 0.038)");
    // These values differ from the ones the crisis-tax step writes, except for the first and the
    // third rate, so the test can see that the row was overwritten.
    c.execute("INSERT INTO PorezGodisnji (Oslobodjen, DonjaGranica, GornjaGranica, Stopa1, Stopa2, Stopa3) "
              "VALUES (8400, 8400, 12000, 9, 15, 0)");
    c.execute("INSERT INTO Radnik (Radnik, Prezime, Ime) VALUES ('0001', 'A', 'B')");
    c.execute("INSERT INTO Radnik (Radnik, Prezime, Ime) VALUES ('0002', 'C', 'D')");
    // One run is enough to make the columns of 2011 due; without it the upgrade would leave them
    // out.
    c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec) VALUES (1, '2010', '05')");
    // This line has a StazIznos other than zero. The full-layout test reads it back and expects
    // its new StazObracunaj to be 1.
    c.execute("INSERT INTO Obracun (Broj, Radnik, StazIznos, Bruto) VALUES (1, '0001', 12.5, 500)");
    c.execute("INSERT INTO Obracun (Broj, Radnik, StazIznos, Bruto) VALUES (1, '0002', 0, 400)");
    return db;
}

} // namespace

// Each test builds a database of its own, so none depends on rows left by another or on the order
// they run in. Where no database can be had for the engine, the test ends early without checking
// anything.
class TstSchemaUpgrade : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this once, before the first test and its data function, so what the call sets
    // up holds for all the tests.
    void initTestCase() { kovra::app::sastaviProgram(); }

    // QtTest pairs a function with its test by the _data ending and runs the test once for each
    // row, here once for each engine. The other data functions below do the same.
    void oldDatabaseReachesTheFullLayout_data() { addEngineRows(); }
    // Opens an old database with every question answered yes, then compares the columns, the
    // values given to existing rows and the codes, and finally opens it again to see that the work
    // is finished.
    void oldDatabaseReachesTheFullLayout()
    {
        QFETCH(Engine, engine);
        auto db = oldDatabase(engine);
        if (!db)
            return;
        auto &c = db->conn();
        QStringList questions, status;
        // The first hook is asked a question and its answer decides whether the step is done; the
        // second only receives a message. Both collect their texts here, so the test can check
        // what was said and how often.
        mainwin::SchemaUpgrade up(c, {[&](const QString &q) { questions << q; return true; },
                                      [&](const QString &s) { status << s; }});
        up.run();
        // A pass that changes the layout makes the upgrade start over, and the last pass is the
        // one that finds nothing left to do: 3 + 1 + 1 restarts and a closing pass make 6. A new
        // step that restarts raises this number.
        QCOMPARE(up.passes(), 6);   // three worker columns, the columns of 2011, the crisis tax, done
        // One question covers the three municipalities and both tables; it is not repeated for
        // each row.
        QCOMPARE(questions, QStringList({"Promena stope doprinosa za Zdravstvo na 2.3%"}));
        QCOMPARE(status, QStringList({"IZMENJENA STRUKTURA ZA KRIZNI POREZ"}));

        // Every column of the run and worker tables is there now.
        db::SchemaRegistry full;
        // The expected columns come from the same registry that new databases are built from, so a
        // column added there without an upgrade step for these four tables fails here.
        mainwin::registerAllTables(full);
        Catalog cat(c);
        for (const char *t : {"Radnik", "Obracun", "Obracun0", "IOPPDOsnov"}) {
            // Names are compared in lower case because PostgreSQL folds unquoted names while
            // SQLite keeps them as written, and sorted because an added column goes to the end of
            // its table.
            QStringList expected, have;
            for (const auto &cd : full.table(t)->columns)
                expected << cd.name.toLower();
            for (const QString &h : cat.columns(t))
                have << h.toLower();
            expected.sort();
            have.sort();
            QCOMPARE(have, expected);
        }

        // Existing rows got the values of their new columns.
        QCOMPARE(col(c, "SELECT StartniOsnovProcenat, Minimalna800, NetoPlata, Beneficirani, StazObracunaj, "
                        "NedeljnoRadnoVreme, TekuciRacun FROM Radnik ORDER BY Radnik"),
                 QString("0/0/0/0/1/40/null 0/0/0/0/1/40/null"));
        QCOMPARE(col(c, "SELECT Suspenzija, SuspenzijaSati, RazlikaDoMinimalca, BrutoTip, Tip, StazObracunaj, "
                        "OsnovicaPorez2, StopaPoreza2, Porez2, FondRada, FondRada_izn FROM Obracun WHERE "
                        "Radnik = '0001'"),
                 QString("0/0/0/0/0/1/0/0/0/0/0"));
        QCOMPARE(col(c, "SELECT KrizniPorez, BrutoOsnov, ZaglavljeID FROM Obracun0"), QString("0/0/0"));
        QCOMPARE(col(c, "SELECT Skaliran FROM IOPPDOsnov ORDER BY OsnovID"), QString("0 0"));

        // Codes: the labour fund for every municipality with income tax, one
        // disabled-persons row, the crisis tax copied from the income-tax rows.
        QCOMPARE(col(c, "SELECT Opstina, Stopa, Osnovica, ziro_rac, k2, k4 FROM Doprinosi WHERE Doprinos = '204' "
                        "ORDER BY Opstina"),
                 QString("001/0.2/BRUTO2/%1/5380/7621 002/0.2/BRUTO2/%1/5380/7621 150/0.2/BRUTO2/%1/5380/7621")
                     .arg(engine == Engine::Sqlite ? "820-30000-74" : "820-84111-22"));
        // Unlike 204 and 006, which get a row for each municipality, this code gets a single row
        // under 001, with FIXNO as its base.
        QCOMPARE(col(c, "SELECT Opstina, Stopa, Osnovica FROM Doprinosi WHERE Doprinos = '506'"),
                 QString("001/1/FIXNO"));
        // Each row takes the account and k2 of its own municipality's 001 row. The account is
        // r-001 on the embedded engine too, although codes 101 and 204 get the one payment account
        // there.
        QCOMPARE(col(c, "SELECT Opstina, Stopa, Osnovica, ziro_rac, k2 FROM Doprinosi WHERE Doprinos = '006' "
                        "ORDER BY Opstina"),
                 QString("001/6/BRUTO2/%1/k2-001 002/6/BRUTO2/%1/k2-002 150/6/BRUTO2/%1/k2-150")
                     .arg(engine == Engine::Sqlite ? "r-001" : "r-001"));
        // The name of 006 was there before the upgrade, so it must appear once; a second entry
        // would lengthen the text and fail the comparison.
        QCOMPARE(col(c, "SELECT Doprinos, Naziv FROM DoprinosiSifre WHERE Doprinos IN ('006', '204', '506') "
                        "ORDER BY Doprinos"),
                 QString("006/Porez Krizni 204/Fond rada 506/Fond za zapošljavanje invalida"));
        // The one payment account is written on the embedded engine only.
        QCOMPARE(col(c, "SELECT DISTINCT ziro_rac FROM Doprinosi WHERE Doprinos = '101'"),
                 QString(engine == Engine::Sqlite ? "820-30000-74" : "r-101"));
        // The employer's health rate, with the user's consent.
        QCOMPARE(col(c, "SELECT DISTINCT Stopa FROM Doprinosi WHERE Doprinos = '202'"), QString("2.3"));
        // Both rows end at the same fraction, although they started from 0.043 and 0.038.
        QCOMPARE(col(c, "SELECT Zdravstvo_posl FROM IOPPDOsnov ORDER BY OsnovID"), QString("0.023 0.023"));
        // The crisis-tax structure overwrote the tax scale.
        QCOMPARE(col(c, "SELECT Oslobodjen, Stopa1, DonjaGranica, Stopa2, GornjaGranica, Stopa3 FROM PorezGodisnji"),
                 QString("0/9/0/6/1000000/0"));

        // A second open changes nothing.
        mainwin::SchemaUpgrade again(c, {[&](const QString &) { return true; }, {}});
        again.run();
        // With nothing to change there is no restart, so the first pass is also the last.
        QCOMPARE(again.passes(), 1);
        QCOMPARE(again.changes(), 0);
    }

    // A database made before the indexes the month's statements read one
    // run's rows by gets them on open, with its rows as they were; a second
    // open leaves them as they are.
    void olderDatabaseGetsTheIndexes_data() { addEngineRows(); }
    // Takes the indexes away from four tables, puts in a few rows and opens the database twice:
    // the first open must make the indexes, the second must leave the list exactly as it was.
    void olderDatabaseGetsTheIndexes()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::createFromSchema(engine, [](TableList &l) {
            for (const char *t : {"Obracun", "Obracun0", "IOPPD", "IOPDobr"})
                PayrollFixture::table(l, t).indexes.clear();
        });
        if (!db)
            return;
        auto &c = db->conn();
        // Reads the index names from the engine's own catalogue. The indexes the engines make
        // themselves for keys are left out, by the sqlite prefix on one and the pkey ending on the
        // other. Lower case and sorting let two lists be compared directly.
        auto indeksi = [&] {
            QStringList l;
            auto rs = c.query(c.kind() == db::Kind::Embedded
                                  ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                                   "AND name NOT LIKE 'sqlite%'")
                                  : QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() "
                                                   "AND indexname NOT LIKE '%pkey'"));
            for (; !rs->eof(); rs->moveNext())
                l << rs->value(0).toString().toLower();
            l.sort();
            return l;
        };
        const QStringList bez = indeksi();
        // Makes sure the indexes are missing to begin with; otherwise the check after the upgrade
        // would pass without the upgrade having made anything.
        for (const char *ix : {"obracun_radnik", "obracun0_isplata", "ioppd_broj", "ioppd_godinamjesec", "iopdobr_broj"})
            QVERIFY2(!bez.contains(QLatin1String(ix)), ix);
        c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu) VALUES (1, '2024', '11', '2024', '12')");
        c.execute("INSERT INTO IOPDobr (Godina, Mjesec, Broj) VALUES ('2024', '11', 1)");

        // The questions are answered no here, so the indexes must be made without anyone's
        // consent.
        mainwin::SchemaUpgrade up(c, {[](const QString &) { return false; }, {}});
        up.run();
        const QStringList sa = indeksi();
        for (const char *ix : {"obracun_radnik", "obracun0_isplata", "ioppd_broj", "ioppd_godinamjesec", "iopdobr_broj"})
            QVERIFY2(sa.contains(QLatin1String(ix)), qPrintable(QStringLiteral("%1 in %2").arg(ix, sa.join(','))));
        QCOMPARE(col(c, "SELECT Broj, Godina, Mesec FROM Obracun0"), QString("1/2024/11"));
        QCOMPARE(col(c, "SELECT Broj, Mjesec FROM IOPDobr"), QString("1/11"));

        // Made again, an index would stop the open: it is there already.
        mainwin::SchemaUpgrade(c, {[](const QString &) { return false; }, {}}).run();
        QCOMPARE(indeksi(), sa);
    }

    // Every upgrade of every subsystem together brings the oldest layout to
    // the layout of the blank database: the same tables with the same columns.
    void allUpgradesReachTheBlankLayout_data() { addEngineRows(); }
    // Runs the upgrades in turn and compares every table of the registry with the result. Each
    // call's return value is checked too, so a step that silently did nothing is noticed even
    // before the layouts are compared.
    void allUpgradesReachTheBlankLayout()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::createFromSchema(engine, [](TableList &l) {
            stripToOldLayout(l);
            PayrollFixture::dropColumns(l, "IOPPD", {"BrutoKrizni", "PorezKrizni", "PorezObr", "KontirId"});
            PayrollFixture::dropColumns(l, "IOPPDOsnov", {"KontirId"});
            PayrollFixture::dropColumns(l, "OPD1", {"FondRada", "FondInvalidi", "Porez3", "Porez4", "Porez5", "Prirez"});
            PayrollFixture::dropTable(l, "OPDN1");
        });
        if (!db)
            return;
        auto &c = db->conn();
        // Without a run the columns of 2011 would not be added, and Obracun would differ from the
        // blank layout.
        c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec) VALUES (1, '2010', '05')");
        mainwin::SchemaUpgrade(c).run();
        QVERIFY(mainwin::proveriKredite(c));
        // False here means there was nothing to create: the IOPPD tables were only stripped of
        // columns, not dropped.
        QVERIFY(!returns::createIoppdTables(c));
        QCOMPARE(returns::upgradeIoppdTables(c), 4);
        // Six is the number of columns taken from OPD1 above, so each missing column counts once.
        QCOMPARE(forms_monthly::upgradeOpd1(c), 6);
        QVERIFY(forms_monthly::ensureOpdn1(c));

        db::SchemaRegistry full;
        mainwin::registerAllTables(full);
        Catalog cat(c);
        for (const auto *t : full.tables()) {
            QStringList expected, have;
            for (const auto &cd : t->columns)
                expected << cd.name.toLower();
            for (const QString &h : cat.columns(t->name))
                have << h.toLower();
            expected.sort();
            have.sort();
            QVERIFY2(have == expected, qPrintable(t->name + ": " + have.join(',')));
        }
    }

    void healthRateQuestionDeclined_data() { addEngineRows(); }
    void healthRateQuestionDeclined()
    {
        QFETCH(Engine, engine);
        auto db = oldDatabase(engine);
        if (!db)
            return;
        int asked = 0;
        mainwin::SchemaUpgrade up(db->conn(), {[&](const QString &) { ++asked; return false; }, {}});
        // Two runs on one object stand for two opens. The refusal is not remembered between them,
        // so the question comes back.
        up.run();
        up.run();
        QCOMPARE(asked, 2);   // asked again at every open
        QCOMPARE(col(db->conn(), "SELECT Stopa FROM Doprinosi WHERE Doprinos = '202' ORDER BY Opstina"),
                 QString("4.3 4.3 3.8"));
    }

    // An open that finds the database up to date writes nothing: no step
    // takes the closed-run permit, each a transaction and a commit on every
    // start. The test watches the permit table through a trigger of its own
    // that counts the rows written to it; a step with work left still runs
    // under the permit.
    void upToDateOpenWritesNothing_data() { addEngineRows(); }
    void upToDateOpenWritesNothing()
    {
        QFETCH(Engine, engine);
        auto db = oldDatabase(engine);
        if (!db)
            return;
        auto &c = db->conn();
        // The health-rate question is answered no throughout, so the second run below still meets
        // it. A refused question must not count as a change or write anything.
        mainwin::SchemaUpgrade up(c, {[](const QString &) { return false; }, {}});
        up.run();
        QVERIFY(up.changes() > 0);
        // The count is kept in a table of the test's own, because a permit that is taken and then
        // removed would leave no trace in the permit table itself.
        c.execute("CREATE TABLE UocenaDozvola (Broj INTEGER)");
        // PostgreSQL needs a function for the trigger to call, while SQLite takes the statement in
        // the trigger's body. Both add one row here for each row inserted into the permit table.
        if (c.kind() == db::Kind::Server) {
            c.execute("CREATE FUNCTION uoci_dozvolu() RETURNS trigger LANGUAGE plpgsql AS "
                      "$f$ BEGIN INSERT INTO UocenaDozvola VALUES (1); RETURN NEW; END $f$");
            c.execute("CREATE TRIGGER dozvola_uocena AFTER INSERT ON IzmenaZakljucenog FOR EACH ROW "
                      "EXECUTE FUNCTION uoci_dozvolu()");
        } else {
            c.execute("CREATE TRIGGER DozvolaUocena AFTER INSERT ON IzmenaZakljucenog "
                      "BEGIN INSERT INTO UocenaDozvola VALUES (1); END");
        }
        // Taken after the first run, so it already holds the rows of code 204 that are deleted and
        // put back below.
        const QString doprinosi = col(c, "SELECT Opstina, Doprinos, Stopa FROM Doprinosi ORDER BY Opstina, Doprinos");
        up.run();
        // The first run on this object had changes and this one has none, so run() counts afresh
        // each time.
        QCOMPARE(up.changes(), 0);
        QCOMPARE(col(c, "SELECT COUNT(*) FROM UocenaDozvola"), QString("0"));

        // Leaves exactly one step with work to do. It puts back three rows, one for each
        // municipality, yet the count below is 1: the permit is taken for the step, not for each
        // row.
        c.execute("DELETE FROM Doprinosi WHERE Doprinos = '204'");
        up.run();
        QCOMPARE(col(c, "SELECT COUNT(*) FROM UocenaDozvola"), QString("1"));
        QCOMPARE(col(c, "SELECT Opstina, Doprinos, Stopa FROM Doprinosi ORDER BY Opstina, Doprinos"), doprinosi);
    }

    // A database without runs does not get the columns of 2011 yet.
    void noRunNoColumnsOf2011_data() { addEngineRows(); }
    void noRunNoColumnsOf2011()
    {
        QFETCH(Engine, engine);
        auto db = oldDatabase(engine);
        if (!db)
            return;
        // The lines go before their headers, so no line is left without its run in between.
        db->conn().execute("DELETE FROM Obracun");
        db->conn().execute("DELETE FROM Obracun0");
        mainwin::SchemaUpgrade(db->conn()).run();
        QVERIFY(!Catalog(db->conn()).hasColumn("Obracun", "FondRada"));
        // The missing run holds back the columns of 2011 alone; the crisis-tax columns are still
        // added.
        QVERIFY(Catalog(db->conn()).hasColumn("Obracun0", "KrizniPorez"));
    }

    // When the columns of 2011 cannot be added the restarts stop after a
    // bounded number of passes with the failure message.
    void restartsAreBounded_data() { addEngineRows(); }
    void restartsAreBounded()
    {
        QFETCH(Engine, engine);
        // The run lines are a view over a table without the labour fund:
        // every probe sees the other columns, but the fund cannot be added.
        auto db = PayrollFixture::createFromSchema(engine, [](TableList &l) {
            // The list entry is renamed first, so the calls after it have to use the new name. The
            // old name is then free for the view.
            PayrollFixture::table(l, "Obracun").name = "ObracunT";
            PayrollFixture::dropColumns(l, "ObracunT", {"FondRada", "FondRada_izn"});
            PayrollFixture::table(l, "ObracunT").foreignKeys.clear();
        });
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("CREATE VIEW Obracun AS SELECT * FROM ObracunT");
        c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec) VALUES (1, '2024', '10')");
        // Rates for the codes the upgrade would otherwise add are put in beforehand, which leaves
        // the missing fund columns as what keeps it restarting.
        for (const char *code : {"001", "204", "506", "006"})
            c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa) VALUES ('001', ?, 0)", {QString::fromLatin1(code)});
        mainwin::SchemaUpgrade up(c);
        try {
            up.run();
            // Reached only if run() returns normally, which would mean the failure was passed
            // over.
            QFAIL("the upgrade should give up");
        } catch (const kovra::Error &e) {
            QVERIFY(e.description().startsWith("Greska kod otvaranja baze podataka za obracun"));
        }
        // The count can still be read after the exception. Equality shows that the upgrade used
        // all its passes before giving up, and did not stop at the first failure.
        QCOMPARE(up.passes(), mainwin::SchemaUpgrade::maxPasses());
    }

    // The loan tables are made only where missing; a table holding rows stays.
    void loanTablesOnOpen_data() { addEngineRows(); }
    // Kreditor stays with a row of its own while Rate and Kredit are missing, so the call has to
    // make two tables and leave the third alone.
    void loanTablesOnOpen()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::createFromSchema(engine, [](TableList &l) {
            PayrollFixture::dropTable(l, "Rate");
            PayrollFixture::dropTable(l, "Kredit");
        });
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("INSERT INTO Kreditor (Kreditor, Naziv) VALUES ('007', 'Banka A')");
        c.execute("INSERT INTO Radnik (Radnik, Prezime) VALUES ('0001', 'A')");
        QVERIFY(mainwin::proveriKredite(c));
        // A table that was already there gets no starting row: the 001 creditor put into a newly
        // made Kreditor must not appear beside 007.
        QCOMPARE(col(c, "SELECT Kreditor, Naziv FROM Kreditor"), QString("007/Banka A"));
        Catalog cat(c);
        QVERIFY(cat.hasTable("Kredit"));
        QVERIFY(cat.hasTable("Rate"));
        QVERIFY(cat.hasView("RateArh"));
        // Only the keys are given, so the values read next are the defaults of the newly made
        // table, with 3 for BrojRata and 0 for the rest.
        c.execute("INSERT INTO Kredit (Kredit, Kreditor, Radnik) VALUES (1, '007', '0001')");
        QCOMPARE(col(c, "SELECT BrojRata, Iznos, Ostatak, Rata, Zatvoren, Arhiva FROM Kredit"), QString("3/0/0/0/0/0"));
        // The result tells whether anything was made, so a second call gives false.
        QVERIFY(!mainwin::proveriKredite(c));

        // A connection that was not opened gives false too, without an exception.
        Connection closed;
        QVERIFY(!mainwin::proveriKredite(closed));
    }

    void loanTablesWithoutWorkerKey_data() { addEngineRows(); }
    // A foreign key needs a unique key on the table it points to, and PostgreSQL refuses to create
    // one without it. The loan tables must still be made when Radnik has no primary key.
    void loanTablesWithoutWorkerKey()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::createFromSchema(engine, [](TableList &l) {
            for (const char *t : {"Rate", "Kredit", "Kreditor"})
                PayrollFixture::dropTable(l, t);
            PayrollFixture::table(l, "Radnik").primaryKey.clear();
        });
        if (!db)
            return;
        QVERIFY(mainwin::proveriKredite(db->conn()));
        // A Kreditor made from nothing starts with one creditor.
        QCOMPARE(col(db->conn(), "SELECT Kreditor, Naziv FROM Kreditor"), QString("001/KREDITOR BR. 1"));
        QVERIFY(Catalog(db->conn()).hasTable("Rate"));
    }

    // ---- statutory rate changes

    void change2022_data() { addEngineRows(); }
    void change2022()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        // The starting values are set here rather than taken from the fixture, so each comparison
        // below shows a change made by the call.
        c.execute("UPDATE PorezGodisnji SET Oslobodjen = 8400, Stopa1 = 9, Stopa2 = 0, Stopa3 = 0");
        c.execute("UPDATE Doprinosi SET Stopa = 8.5 WHERE Doprinos = '102'");
        c.execute("UPDATE IOPPDOsnov SET Zdravstvo = 0.085, Skaliran = 0");
        c.execute("UPDATE IOPPDOsnov SET Porez = 0.09 WHERE OsnovID IN (42, 65)");
        QStringList errors;
        int asked = 0;
        // The hook holds this by reference, so setting it to true later changes the answer without
        // building the hooks again.
        bool answer = false;
        mainwin::RateChangeHooks hooks{[&](const QString &e) { errors << e; },
                                       [&](const QString &) { ++asked; return answer; }};

        // The year is checked before the question: 2021 gives an error and nobody is asked. The
        // years 2022 and 2024 both get past this check.
        QCOMPARE(mainwin::izmenaStopa2022(c, 2021, hooks), mainwin::RateChange2022::NotAllowed);
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().startsWith("Dozvoljeno samo u za obračune za 2022 godinu."));
        QCOMPARE(asked, 0);
        QCOMPARE(mainwin::izmenaStopa2022(c, 2022, hooks), mainwin::RateChange2022::Declined);
        QCOMPARE(col(c, "SELECT Oslobodjen FROM PorezGodisnji"), QString("8400"));

        answer = true;
        QCOMPARE(mainwin::izmenaStopa2022(c, 2024, hooks), mainwin::RateChange2022::Applied);
        // The lower bound is 0.01 above the exempt amount of 700, and the rates become 0, 9 and
        // 15.
        QCOMPARE(col(c, "SELECT Oslobodjen, DonjaGranica, GornjaGranica, Stopa1, Stopa2, Stopa3 FROM PorezGodisnji"),
                 QString("700/700.01/1000/0/9/15"));
        // A maximum of 0 over both codes shows that no row kept a rate above zero.
        QCOMPARE(col(c, "SELECT MAX(Stopa) FROM Doprinosi WHERE Doprinos IN ('102', '202')"), QString("0"));
        QCOMPARE(col(c, "SELECT MAX(Zdravstvo) FROM IOPPDOsnov"), QString("0"));
        // Seven ids are asked for and five rows expected: 38 and 41 must not be in the table
        // afterwards. Rows 42 and 65 go from 0.09 to 0.15 but stay unscaled.
        QCOMPARE(col(c, "SELECT OsnovID, Skaliran, Porez FROM IOPPDOsnov WHERE OsnovID IN (1, 38, 41, 42, 65, 81, 82) "
                        "ORDER BY OsnovID"),
                 QString("1/1/0.09 42/0/0.15 65/0/0.15 81/1/0.15 82/0/0"));
    }

    void change2022IsAllOrNothing_data() { addEngineRows(); }
    // Without the Skaliran column the change fails on IOPPDOsnov. The tax scale and the
    // contribution rate must then keep their old values, and no transaction may be left open on
    // the connection.
    void change2022IsAllOrNothing()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::createFromSchema(engine, [](TableList &l) {
            PayrollFixture::dropColumns(l, "IOPPDOsnov", {"Skaliran"});
        });
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("INSERT INTO PorezGodisnji (Oslobodjen, DonjaGranica, GornjaGranica) VALUES (8400, 8400, 12000)");
        c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa) VALUES ('001', '102', 8.5)");
        mainwin::RateChangeHooks hooks{{}, [](const QString &) { return true; }};
        QVERIFY_THROWS_EXCEPTION(kovra::Error, mainwin::izmenaStopa2022(c, 2022, hooks));
        QCOMPARE(col(c, "SELECT Oslobodjen FROM PorezGodisnji"), QString("8400"));
        QCOMPARE(col(c, "SELECT Stopa FROM Doprinosi"), QString("8.5"));
        QCOMPARE(c.transactionLevel(), 0);
    }

    void change2024AndBack_data() { addEngineRows(); }
    // Follows the saved rates through the whole path: refused, declined, applied, applied again
    // and put back. The order matters, because the copies made by the first accepted change decide
    // what the later calls do.
    void change2024AndBack()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        // The rates before October 2024.
        c.execute("UPDATE Doprinosi SET Stopa = 15 WHERE Doprinos = '101'");
        c.execute("UPDATE Doprinosi SET Stopa = 5.5 WHERE Doprinos = '201'");
        c.execute("UPDATE IOPPDOsnov SET PIO = 0.15, PIO_posl = 0.055 WHERE OsnovID IN (1, 6)");
        // With row 81 gone, the change has to insert it, and the second application must not
        // insert it twice.
        c.execute("DELETE FROM IOPPDOsnov WHERE OsnovID = 81");
        QStringList errors;
        bool answer = false;
        mainwin::RateChangeHooks hooks{[&](const QString &e) { errors << e; }, [&](const QString &) { return answer; }};

        // September 2024 is refused with an error, while October gets as far as the question. Both
        // calls return false, so the error list is what tells them apart.
        QVERIFY(!mainwin::izmenaStopa2024(c, 2024, 9, hooks));
        QCOMPARE(errors.size(), 1);
        QVERIFY(!mainwin::izmenaStopa2024(c, 2024, 10, hooks));   // declined
        // A refused question must leave no copy behind, since the existence of saved rates changes
        // what later calls do.
        QVERIFY(!Catalog(c).hasTable("DoprinosiStari"));

        answer = true;
        // January 2025 is accepted although its month is below 10: the month counts together with
        // the year, not by itself.
        QVERIFY(mainwin::izmenaStopa2024(c, 2025, 1, hooks));
        QCOMPARE(col(c, "SELECT DISTINCT Stopa FROM Doprinosi WHERE Doprinos = '101'"), QString("10"));
        QCOMPARE(col(c, "SELECT DISTINCT Stopa FROM Doprinosi WHERE Doprinos = '201'"), QString("0"));
        QCOMPARE(col(c, "SELECT PIO, PIO_posl FROM IOPPDOsnov WHERE OsnovID = 1"), QString("0.1/0"));
        QCOMPARE(col(c, "SELECT Opis, Porez, Skaliran, PIO FROM IOPPDOsnov WHERE OsnovID = 81"),
                 QString("Ostale naknade na koje se plaća samo porez na dohodak fizičkih lica/0.15/1/0"));
        QCOMPARE(col(c, "SELECT DISTINCT Stopa FROM DoprinosiStari WHERE Doprinos = '101'"), QString("15"));

        // Again: the copies keep the rates from before the first change.
        QVERIFY(mainwin::izmenaStopa2024(c, 2025, 1, hooks));
        // If the second application copied the rates again, the copy would hold 10 instead of 15
        // and the earlier rates would be lost.
        QCOMPARE(col(c, "SELECT DISTINCT Stopa FROM DoprinosiStari WHERE Doprinos = '101'"), QString("15"));
        QCOMPARE(col(c, "SELECT COUNT(*) FROM IOPPDOsnov WHERE OsnovID = 81"), QString("1"));

        // The change of 2022 now puts the saved rates back.
        QCOMPARE(mainwin::izmenaStopa2022(c, 2024, hooks), mainwin::RateChange2022::Restored);
        QCOMPARE(col(c, "SELECT DISTINCT Stopa FROM Doprinosi WHERE Doprinos = '201'"), QString("5.5"));
        QCOMPARE(col(c, "SELECT PIO, PIO_posl FROM IOPPDOsnov WHERE OsnovID = 1"), QString("0.15/0.055"));
        // Equal counts show that the saved rows replaced the current ones and were not added to
        // them.
        QCOMPARE(col(c, "SELECT COUNT(*) FROM Doprinosi"), col(c, "SELECT COUNT(*) FROM DoprinosiStari"));
    }

    void change2024IsAllOrNothing_data() { addEngineRows(); }
    // Without the IOPPD tables the change cannot finish. Both engines can roll back the creation
    // of a table, so DoprinosiStari must not exist afterwards and the rate must still be 5.5.
    void change2024IsAllOrNothing()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::createFromSchema(engine, [](TableList &l) {
            PayrollFixture::dropTable(l, "IOPPD");
            PayrollFixture::dropTable(l, "IOPPDOsnov");
        });
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa) VALUES ('001', '201', 5.5)");
        mainwin::RateChangeHooks hooks{{}, [](const QString &) { return true; }};
        QVERIFY_THROWS_EXCEPTION(kovra::Error, mainwin::izmenaStopa2024(c, 2024, 10, hooks));
        QVERIFY(!Catalog(c).hasTable("DoprinosiStari"));
        QCOMPARE(col(c, "SELECT Stopa FROM Doprinosi"), QString("5.5"));
    }
};

// The hooks take the place of dialogs in these tests, so an application object without a graphical
// interface is enough.
QTEST_GUILESS_MAIN(TstSchemaUpgrade)
#include "tst_schemaupgrade.moc"
