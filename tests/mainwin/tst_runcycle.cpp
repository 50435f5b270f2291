// The life of a run through the main window, on both engines: a new run
// filled from workers of every status, the header typed into, an hours edit
// recomputed in the grid, the close with the tax added to OPD1 once, the
// reopen that takes exactly that back, the delete with every dependent
// table; and the rules of a new header and of its boxes.

#include "Amounts.h"
#include "PayrollFixture.h"
#include "PayrollSetup.h"
#include "TestDb.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/ListUtil.h"
#include "core/Options.h"
#include "core/Startup.h"
#include "forms_monthly/FormsState.h"
#include "RunWindowDriver.h"
#include "mainwin/HeaderFields.h"
#include "mainwin/MainWindow.h"
#include "mainwin/NewRun.h"
#include "mainwin/RunCycle.h"
#include "mainwin/RunLines.h"
#include "mainwin/RunState.h"
#include "mainwin/Totals.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/security/Security.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kovra;
using core::DialogScript;
using kovra::Money;

namespace {

using test::iznos;

int broj(db::Connection &c, const QString &sql, const db::Params &p = {})
{
    return int(c.scalar(sql, p).toInt());
}

Money m(const char *t) { return *Money::parse(QString::fromLatin1(t), QLocale::c()); }

// Sum of the employee contribution rates of a real municipality, percent.
Money stopeRadnika(db::Connection &c)
{
    Money s;
    for (const char *d : {"101", "102", "103"})
        s += iznos(c, QStringLiteral("SELECT MAX(Stopa) FROM Doprinosi WHERE Doprinos = ? AND Opstina < '100'"),
                   {QString::fromLatin1(d)});
    return s;
}

// Types into a header box and leaves it, as the operator does.
void upisi(mainwin::FrmMain &w, int polje, const QString &tekst)
{
    QVERIFY(test::upisiUZaglavlje(w, polje, tekst));
}

// A new header typed as the operator types it: its year and month, the
// run's date and the payment date, not yet saved.
void upisiNovoZaglavlje(mainwin::FrmMain &w, const QString &godina, const QString &mesec, const QString &datum,
                        const QString &datumIsplate)
{
    DialogScript::start();
    w.NoviObracun();
    upisi(w, 0, godina);
    upisi(w, 1, mesec);
    upisi(w, mainwin::PoljeDatuma, datum);
    upisi(w, mainwin::PoljeDatumaIsplate, datumIsplate);
}

// An open header 9 for December 2024 on a gross base, 160 regular hours
// against the fund `fond`, without lines.
void zaglavlje9(db::Connection &c, int fond)
{
    c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec, Od, " + db::sql::name("Do")
                  + ", Fond, Rad, Praznik, Osnovica, TopliObrok, Regres, BrutoOsnov, Zakljucen) "
                    "VALUES (9, '2024', '12', ?, ?, ?, 160, 0, 90, 0, 0, 1, 0)",
              {QDate(2024, 12, 1), QDate(2024, 12, 31), fond});
}

using test::redRadnika;

} // namespace

class TstRunCycle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::pocetakSlucaja(); }
    void cleanup() { test::krajSlucaja(); }
    void lifeCycle_data() { test::addEngineRows(); }
    void lifeCycle();
    void fillFailureWritesNothing_data() { test::addEngineRows(); }
    void fillFailureWritesNothing();
    void fillStopped_data() { test::addEngineRows(); }
    void fillStopped();
    void fillInParts_data();
    void fillInParts();
    void deleteKeepsOtherRuns_data() { test::addEngineRows(); }
    void deleteKeepsOtherRuns();
    void paidTaxOfTheMonth_data();
    void paidTaxOfTheMonth();
    void closeAsksBeforeItsTransaction_data();
    void closeAsksBeforeItsTransaction();
    void newHeader_data();
    void newHeader();
    void startingWage_data();
    void startingWage();
    void headerBoxes_data();
    void headerBoxes();
    void monthBoxFillsPeriod_data();
    void monthBoxFillsPeriod();
    void newRunFollowsTypedMonth_data();
    void newRunFollowsTypedMonth();
    void newRunOfALaterYearAsks_data();
    void newRunOfALaterYearAsks();
    void paymentMonthOfNewHeader_data();
    void paymentMonthOfNewHeader();
    void paymentDateInAnotherMonth_data();
    void paymentDateInAnotherMonth();
    void paymentInAnEarlierYear_data();
    void paymentInAnEarlierYear();
    void headerChangeAndEsc();
    void emptyDateBox_data();
    void emptyDateBox();
    void refusedBoxStopsTheSave_data() { test::addEngineRows(); }
    void refusedBoxStopsTheSave();
    void failedReadRefusesTheBox_data() { test::addEngineRows(); }
    void failedReadRefusesTheBox();
    void box7OneLabelAndItsLines_data() { test::addEngineRows(); }
    void box7OneLabelAndItsLines();
    void fillNeedsPeriod_data() { test::addEngineRows(); }
    void fillNeedsPeriod();
    void runNumberNeverEdited_data() { test::addEngineRows(); }
    void runNumberNeverEdited();
    void paymentMonthBoxClickedAndTypedInto_data() { test::addEngineRows(); }
    void paymentMonthBoxClickedAndTypedInto();
    void pendingEditAtClose_data() { test::addEngineRows(); }
    void pendingEditAtClose();
    void closedRunPerWorkerEntry_data() { test::addEngineRows(); }
    void closedRunPerWorkerEntry();
    void gridFont();
    void totalsText();
};

void TstRunCycle::lifeCycle()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    // Workers of every kind besides the fixture's four (statuses 1 to 4):
    // active with status 0, inactive, and one who left before the run.
    c.execute("INSERT INTO Radnik (Radnik, Prezime, Ime, Koeficijent, Plata, Aktivan, Status) VALUES "
              "('0005', 'Nula', 'Status', 1, 500, 1, 0)");
    c.execute("INSERT INTO Radnik (Radnik, Prezime, Ime, Koeficijent, Plata, Aktivan, Status) VALUES "
              "('0006', 'Bivsi', 'Neaktivan', 1, 500, 0, 1)");
    c.execute("INSERT INTO Radnik (Radnik, Prezime, Ime, Koeficijent, Plata, Aktivan, Status, DatumDo) VALUES "
              "('0007', 'Otisao', 'Ranije', 1, 500, 1, 1, ?)",
              {QDate(2024, 6, 30)});
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    QCOMPARE(w.broj, 2);

    // First press: a header for December 2024, number 3, not stored yet.
    w.NoviObracun();
    QCOMPARE(w.dugme("cmdNovi")->text(), QStringLiteral("&Upis obracuna"));
    QCOMPARE(w.txtObr(2)->text(), QStringLiteral("3"));
    QCOMPARE(w.txtObr(0)->text(), QStringLiteral("2024"));
    QCOMPARE(w.txtObr(1)->text(), QStringLiteral("12"));
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun0"), 2);
    QVERIFY(!w.meni(QStringLiteral("&3. Brisi obracun"))->isEnabled());
    QVERIFY(w.meni(QStringLiteral("&1. Novi Obracun"))->isEnabled());
    // No starting wage, so that the lines are the workers' gross alone.
    upisi(w, 7, QStringLiteral("0"));

    // Second press: stored and filled.
    w.NoviObracun();
    QCOMPARE(w.dugme("cmdNovi")->text(), QStringLiteral("&Novi obracun"));
    QCOMPARE(w.broj, 3);
    QCOMPARE(mainwin::tekuciObracun().TekuciObracun, 3);
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun0 WHERE Broj = 3"), 1);
    QVERIFY(w.meni(QStringLiteral("&3. Brisi obracun"))->isEnabled());
    const QStringList radnici = [&] {
        QStringList l;
        auto rs = c.query(QStringLiteral("SELECT Radnik FROM Obracun WHERE Broj = 3 ORDER BY Radnik"));
        for (; !rs->eof(); rs->moveNext())
            l << rs->value(QStringLiteral("Radnik")).toString();
        return l;
    }();
    QCOMPARE(radnici, QStringList({"0001", "0002", "0003", "0004", "0007"}));
    QCOMPARE(w.rsStavke->recordCount(), 5);
    // The one who left: the fund as hours not worked, no pay, status 0.
    QCOMPARE(iznos(c, "SELECT VanRadaSati FROM Obracun WHERE Broj = 3 AND Radnik = '0007'"),
             iznos(c, "SELECT Fond FROM Obracun0 WHERE Broj = 3"));
    QCOMPARE(broj(c, "SELECT Status FROM Obracun WHERE Broj = 3 AND Radnik = '0007'"), 0);
    QCOMPARE(iznos(c, "SELECT Bruto FROM Obracun WHERE Broj = 3 AND Radnik = '0007'"), Money());
    // Worker 0001: gross 1000, employee contributions at the rates, income
    // tax 9 % of what is above 700.
    const Money s = stopeRadnika(c);
    const Money dop1000 = Money::percentOf(m("1000"), s).round2();
    QCOMPARE(iznos(c, "SELECT Bruto FROM Obracun WHERE Broj = 3 AND Radnik = '0001'"), m("1000"));
    QCOMPARE(iznos(c, "SELECT Doprinosi FROM Obracun WHERE Broj = 3 AND Radnik = '0001'"), dop1000);
    QCOMPARE(iznos(c, "SELECT Porez FROM Obracun WHERE Broj = 3 AND Radnik = '0001'"), m("27"));
    QCOMPARE(iznos(c, "SELECT Neto FROM Obracun WHERE Broj = 3 AND Radnik = '0001'"), m("1000") - dop1000 - m("27"));
    // Not employed: no contributions.
    QCOMPARE(iznos(c, "SELECT Doprinosi FROM Obracun WHERE Broj = 3 AND Radnik = '0004'"), Money());
    // The grid shows the worker's name beside the code.
    const int r1 = redRadnika(w, QStringLiteral("0001"));
    QVERIFY(r1 >= 0);
    QCOMPARE(w.grid()->cellText(r1, 2), QStringLiteral("Petrović Marko"));

    // Half the regular hours: the line is recomputed and saved at once.
    const Money fond = iznos(c, "SELECT Fond FROM Obracun0 WHERE Broj = 3");
    w.grid()->setCurrentRow(r1);
    QVERIFY(w.grid()->allowUpdate());
    QVERIFY(w.grid()->gridModel()->setData(w.grid()->gridModel()->index(r1, 5), fond.toDouble() / 2, Qt::EditRole));
    QTRY_COMPARE(iznos(c, "SELECT Bruto FROM Obracun WHERE Broj = 3 AND Radnik = '0001'"), m("500"));
    const Money dop500 = Money::percentOf(m("500"), s).round2();
    QTRY_COMPARE(iznos(c, "SELECT Neto FROM Obracun WHERE Broj = 3 AND Radnik = '0001'"), m("500") - dop500);

    // "Zbir": the footer of "Bruto Zarada" is the sum of the lines.
    w.Sumiranje();
    const Money brutoSvi = iznos(c, "SELECT SUM(Bruto) FROM Obracun WHERE Broj = 3");
    QCOMPARE(w.grid()->column(25)->footerText(), mainwin::tekstZbira(brutoSvi));
    if (qEnvironmentVariableIsSet("KOVRA_TEST_GRAB") && engine == test::Engine::Sqlite) {
        w.resize(1280, 560);
        w.show();
        QTest::qWait(100);
        w.grab().save(qEnvironmentVariable("KOVRA_TEST_GRAB"));
    }

    // Close: the tax paid of the month is the tax of its closed runs (the
    // employed and non-residents, less tax paid before).
    const QString ug = c.scalar("SELECT UGodini FROM Obracun0 WHERE Broj = 3").toString();
    const QString um = c.scalar("SELECT UMesecu FROM Obracun0 WHERE Broj = 3").toString();
    c.execute("INSERT INTO OPD1 (Godina, Mesec, Porez, PorezPlacen) VALUES (?, ?, 120.40, 10)", {ug, um});
    const Money porez3 = iznos(c, "SELECT SUM(Porez - COALESCE(UplacenPorez, 0)) FROM Obracun WHERE Broj = 3 AND "
                                  "Status IN (1, 3)");
    QVERIFY(porez3 > Money());
    w.ZakljuciObracun();
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun0 WHERE Broj = 3 AND Zakljucen <> 0"), 1);
    QVERIFY(w.chkZakljucen()->isVisibleTo(&w));
    QVERIFY(!w.grid()->allowUpdate());
    QCOMPARE(iznos(c, "SELECT PorezPlacen FROM OPD1 WHERE Godina = ? AND Mesec = ?", {ug, um}), porez3);
    // A closed run is not deleted.
    DialogScript::answer(core::Odgovor::OK);
    w.BrisiObracun();
    QCOMPARE(DialogScript::last().prompt, QStringLiteral("Obračun je zaključen i nije ga moguće brisati"));
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = 3"), 5);

    // Reopening asks first; answered No, the run stays closed and nothing
    // the close booked is taken back.
    const QString pitanje = QStringLiteral("Obračun 3 je zaključen. Otvoriti ga za izmene?");
    DialogScript::answer(core::Odgovor::No);
    w.ZakljuciObracun();
    QCOMPARE(DialogScript::last().prompt, pitanje);
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun0 WHERE Broj = 3 AND Zakljucen <> 0"), 1);
    QCOMPARE(iznos(c, "SELECT PorezPlacen FROM OPD1 WHERE Godina = ? AND Mesec = ?", {ug, um}), porez3);
    // Reopen: no closed run is left in the month; closing again counts it once.
    DialogScript::answer(core::Odgovor::Yes);
    w.ZakljuciObracun();
    QCOMPARE(DialogScript::last().prompt, pitanje);
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun0 WHERE Broj = 3 AND Zakljucen = 0"), 1);
    QVERIFY(w.grid()->allowUpdate());
    QCOMPARE(iznos(c, "SELECT PorezPlacen FROM OPD1 WHERE Godina = ? AND Mesec = ?", {ug, um}), Money());
    w.ZakljuciObracun();
    QCOMPARE(iznos(c, "SELECT PorezPlacen FROM OPD1 WHERE Godina = ? AND Mesec = ?", {ug, um}), porez3);
    DialogScript::answer(core::Odgovor::Yes);
    w.ZakljuciObracun();
    QCOMPARE(iznos(c, "SELECT PorezPlacen FROM OPD1 WHERE Godina = ? AND Mesec = ?", {ug, um}), Money());

    // Delete, answered Yes: the run, its lines, its IOPPD items and the
    // month's OPD1 (no other run is paid in it) are gone; run 2 is current.
    c.execute("INSERT INTO IOPDobr (Godina, Mjesec) VALUES ('2024', '12')");
    const int zid = broj(c, "SELECT MAX(ZaglavljeID) FROM IOPDobr");
    c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Broj) VALUES "
              "(?, '2024', '12', '0001', 1, 3)", {zid});
    c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Broj) VALUES "
              "(?, '2024', '12', '0002', 1, NULL)", {zid});
    DialogScript::answer(core::Odgovor::Yes);
    w.BrisiObracun();
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun0 WHERE Broj = 3"), 0);
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = 3"), 0);
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM IOPPD WHERE Broj = 3"), 0);
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM IOPPD WHERE Broj IS NULL"), 1);
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM OPD1 WHERE Godina = ? AND Mesec = ?", {ug, um}), 0);
    QCOMPARE(w.broj, 2);
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = 2"), 4);
}

void TstRunCycle::fillFailureWritesNothing()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    // A header with no fund but regular hours cannot be divided out.
    zaglavlje9(c, 0);
    test::postaviPlateKonekciju(*db);
    mainwin::PunjenjeOpcije o;
    o.minimalnaZarada = m("532.54");
    QVERIFY_THROWS_EXCEPTION(kovra::Error, mainwin::NapuniObracun(c, calc::engine(), 9, o));
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = 9"), 0);
    // With a fund the same header fills every active worker with a status.
    c.execute("UPDATE Obracun0 SET Fond = 160 WHERE Broj = 9");
    QCOMPARE(mainwin::NapuniObracun(c, calc::engine(), 9, o), 4);
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = 9"), 4);
}

// The operator stops the fill: nothing of the run's lines is written, the
// window says so and shows the (empty) run again.
void TstRunCycle::fillStopped()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    zaglavlje9(c, 160);
    test::otvoriPlate(*db);
    mainwin::PunjenjeOpcije o;
    o.minimalnaZarada = m("532.54");
    QList<QPair<int, int>> pozivi;
    bool upis = false;
    o.napredak = [&](int uradjeno, int ukupno) {
        pozivi.append({uradjeno, ukupno});
        return false;
    };
    o.upis = [&] { upis = true; };
    try {
        mainwin::NapuniObracun(c, calc::engine(), 9, o);
        QFAIL("the fill went on after the stop");
    } catch (const kovra::Error &e) {
        QCOMPARE(e.number(), mainwin::PrekidPunjenja);
    }
    QVERIFY(!upis);
    // The fixture's five active workers, the last call after all of them.
    QCOMPARE(pozivi.size(), 1);
    QCOMPARE(pozivi.constLast(), qMakePair(broj(c, "SELECT COUNT(*) FROM Radnik WHERE Aktivan <> 0"),
                                           broj(c, "SELECT COUNT(*) FROM Radnik WHERE Aktivan <> 0")));
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = 9"), 0);

    // The same stop pressed in the window's progress dialog.
    mainwin::FrmMain w;
    w.ucitaj();
    w.NoviObracun();
    upisi(w, 7, QStringLiteral("0"));
    QTimer prekid;
    prekid.setInterval(0);
    connect(&prekid, &QTimer::timeout, &w, [&] {
        if (auto *d = w.findChild<QProgressDialog *>()) {
            d->cancel();
            prekid.stop();
        }
    });
    prekid.start();
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK);
    w.NoviObracun();
    QVERIFY2(DialogScript::last().prompt.contains(QStringLiteral("prekinut")), qPrintable(DialogScript::last().prompt));
    QCOMPARE(w.broj, 10);
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun0 WHERE Broj = 10"), 1);
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = 10"), 0);
    QVERIFY(w.grid()->isVisibleTo(&w));
    QVERIFY(w.rsStavke && w.rsStavke->isOpen() && w.rsStavke->isEmptySet());
    QVERIFY(!w.findChild<QProgressDialog *>());

    // A typed change to the stored header, saved: the run is filled now.
    upisi(w, 10, QStringLiteral("0"));
    upisi(w, 9, QStringLiteral("150"));
    QCOMPARE(w.dugme("cmdNovi")->text(), QStringLiteral("&Upis izmena"));
    w.NoviObracun();
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = 10"), 4);
    QCOMPARE(w.rsStavke->recordCount(), 4);
}

void TstRunCycle::fillInParts_data()
{
    test::addEngineColumn();
    QTest::addColumn<QString>("kraj");   // "upisan", "prekinut" or "greska"
    for (test::Engine e : test::engines()) {
        test::newEngineRow("every line written", e) << QStringLiteral("upisan");
        test::newEngineRow("stopped near the end", e) << QStringLiteral("prekinut");
        test::newEngineRow("a worker near the end cannot be computed", e) << QStringLiteral("greska");
    }
}

// A run of more lines than the fill writes at a time on the embedded engine:
// every worker's line as it is worked out alone, and a stop or a failure
// after many of them were written leaves the run without any line.
void TstRunCycle::fillInParts()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, kraj);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    zaglavlje9(c, 160);
    // Seven hundred workers besides the fixture's four, each of his own gross.
    constexpr int dodatnih = 700;
    const auto plata = [](int k) { return Money::fromUnits(1000 + k); };
    const int neispravan = dodatnih - 20;
    db::inTransaction(c, [&] {
        for (int k = 0; k < dodatnih; ++k)
            c.execute("INSERT INTO Radnik (Radnik, Prezime, Ime, Koeficijent, Plata, Aktivan, Status) "
                      "VALUES (?, 'Dio', 'Radnik', ?, ?, 1, 1)",
                      {QString::number(1000 + k), kraj == QLatin1String("greska") && k == neispravan ? Value::null()
                                                                                                      : Value(1),
                       plata(k)});
    });
    test::postaviPlateKonekciju(*db);
    mainwin::PunjenjeOpcije o;
    o.minimalnaZarada = m("532.54");
    QList<int> napredak;
    int upis = 0;
    o.napredak = [&](int uradjeno, int ukupno) {
        napredak.append(uradjeno);
        return kraj != QLatin1String("prekinut") || uradjeno < ukupno - 100;
    };
    o.upis = [&] { ++upis; };
    const int ukupno = broj(c, "SELECT COUNT(*) FROM Radnik WHERE Aktivan <> 0");
    QCOMPARE(ukupno, 4 + dodatnih);
    if (kraj != QLatin1String("upisan")) {
        try {
            mainwin::NapuniObracun(c, calc::engine(), 9, o);
            QFAIL("the fill went on");
        } catch (const kovra::Error &e) {
            QCOMPARE(e.number() == mainwin::PrekidPunjenja, kraj == QLatin1String("prekinut"));
        }
        QCOMPARE(upis, 0);
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = 9"), 0);
        QVERIFY(napredak.size() >= 6);   // past several parts
        return;
    }
    QCOMPARE(mainwin::NapuniObracun(c, calc::engine(), 9, o), 4 + dodatnih);
    QCOMPARE(upis, 1);
    QCOMPARE(napredak.constLast(), ukupno);
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = 9"), 4 + dodatnih);
    QCOMPARE(broj(c, "SELECT COUNT(DISTINCT Radnik) FROM Obracun WHERE Broj = 9"), 4 + dodatnih);
    // Each added worker's line: his gross, the employee contributions at the rates.
    const Money s = stopeRadnika(c);
    int provjereno = 0;
    for (auto rs = c.query(QStringLiteral("SELECT Radnik, Bruto, Doprinosi FROM Obracun WHERE Broj = 9 AND Radnik >= '1000' "
                                          "ORDER BY Radnik"));
         !rs->eof(); rs->moveNext()) {
        const int k = int(rs->value(0).toString().toInt()) - 1000;
        QCOMPARE(k, provjereno);
        QCOMPARE(rs->value(1).toMoney(), plata(k));
        QCOMPARE(rs->value(2).toMoney(), Money::percentOf(plata(k), s).round2());
        ++provjereno;
    }
    QCOMPARE(provjereno, dodatnih);
}

void TstRunCycle::deleteKeepsOtherRuns()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::postaviPlateKonekciju(*db);
    // Run 3 paid in the same month as run 2: the month's forms stay.
    c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Zakljucen) "
              "SELECT 3, Godina, Mesec, UGodini, UMesecu, 0 FROM Obracun0 WHERE Broj = 2");
    c.execute("INSERT INTO Obracun (Broj, Radnik) VALUES (3, '0001')");
    const QString ug = c.scalar("SELECT UGodini FROM Obracun0 WHERE Broj = 2").toString();
    const QString um = c.scalar("SELECT UMesecu FROM Obracun0 WHERE Broj = 2").toString();
    c.execute("INSERT INTO OPD1 (Godina, Mesec, Porez) VALUES (?, ?, 5)", {ug, um});
    c.execute("INSERT INTO OPDN1 (Godina, Mesec, Porez) VALUES (?, ?, 5)", {ug, um});
    c.execute("INSERT INTO Prirez (Godina, Mesec) VALUES (?, ?)", {ug, um});
    QTemporaryDir dir;
    auto &dnevnik = core::sigurnost().SigurnostDnevnik;
    dnevnik = std::make_unique<security::Audit>();
    dnevnik->FileName = dir.filePath(QStringLiteral("kovra.log"));
    dnevnik->setUser(QStringLiteral("operater"));
    QVERIFY(mainwin::BrisiObracun(c, 3));
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = 3"), 0);
    // Reopening a closed run is recorded too.
    QCOMPARE(mainwin::OtvoriZakljuceni(c, test::PayrollFixture::closedRun), mainwin::StanjeZakljucka::Otvoren);
    QCOMPARE(mainwin::ZakljuciObracun(c, test::PayrollFixture::closedRun), mainwin::StanjeZakljucka::Zakljucen);
    QFile log(dnevnik->FileName);
    QVERIFY(log.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString zapis = QString::fromUtf8(log.readAll());
    QVERIFY2(zapis.contains(QStringLiteral("operater\tBrisanje obracuna\tObracun 3 ")), qPrintable(zapis));
    QVERIFY2(zapis.contains(QStringLiteral("operater\tOtvaranje zakljucenog obracuna\tObracun 1 ")), qPrintable(zapis));
    dnevnik.reset();
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = 2"), 4);
    for (const char *t : {"OPD1", "OPDN1", "Prirez"})
        QCOMPARE(broj(c, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Godina = ? AND Mesec = ?").arg(QLatin1String(t)),
                      {ug, um}),
                 1);
    // The closed run is refused and keeps everything.
    QVERIFY(!mainwin::BrisiObracun(c, test::PayrollFixture::closedRun));
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = 1"), 4);
    // The last run of the payment month takes the month's forms with it.
    QVERIFY(mainwin::BrisiObracun(c, 2));
    for (const char *t : {"OPD1", "OPDN1", "Prirez"})
        QCOMPARE(broj(c, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Godina = ? AND Mesec = ?").arg(QLatin1String(t)),
                      {ug, um}),
                 0);
}

// Two runs paid in one month, closed and reopened in any order: the tax
// paid of the month is always the tax of the runs closed at that moment,
// whatever the month's form wrote in between (its fill sets the tax paid
// before anew, which is simulated here before every step).
void TstRunCycle::paidTaxOfTheMonth_data()
{
    test::addEngineColumn();
    QTest::addColumn<QList<int>>("koraci");   // run closed or reopened, in turn
    for (test::Engine e : test::engines()) {
        test::newEngineRow("close 2, 3, reopen 2, 3", e) << QList<int>{2, 3, 2, 3};
        test::newEngineRow("close 2, 3, reopen 3, 2", e) << QList<int>{2, 3, 3, 2};
        test::newEngineRow("close 3, reopen 3, close 2, 3, reopen 2, 3", e) << QList<int>{3, 3, 2, 3, 2, 3};
    }
}

void TstRunCycle::paidTaxOfTheMonth()
{
    QFETCH(test::Engine, engine);
    QFETCH(QList<int>, koraci);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    // Run 3 is a second payout of run 2's month, with half its lines' tax.
    c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Zakljucen) "
              "SELECT 3, Godina, Mesec, UGodini, UMesecu, 0 FROM Obracun0 WHERE Broj = 2");
    c.execute("INSERT INTO Obracun (Broj, Radnik, Status, Porez, UplacenPorez) "
              "SELECT 3, Radnik, Status, Porez / 2, 0 FROM Obracun WHERE Broj = 2");
    c.execute("UPDATE Obracun SET UplacenPorez = 5 WHERE Broj = 3 AND Radnik = '0001'");
    const QString ug = c.scalar("SELECT UGodini FROM Obracun0 WHERE Broj = 2").toString();
    const QString um = c.scalar("SELECT UMesecu FROM Obracun0 WHERE Broj = 2").toString();
    c.execute("INSERT INTO OPD1 (Godina, Mesec, Porez, PorezPlacen) VALUES (?, ?, 120.40, 0)", {ug, um});
    auto porezObracuna = [&](int broj) {
        return iznos(c, "SELECT SUM(Porez - COALESCE(UplacenPorez, 0)) FROM Obracun WHERE Broj = ? AND Status IN (1, 3)",
                     {broj});
    };
    QSet<int> zakljuceni;
    for (int broj : koraci) {
        c.execute("UPDATE OPD1 SET PorezPlacen = 0 WHERE Godina = ? AND Mesec = ?", {ug, um});
        const auto stanje = zakljuceni.contains(broj) ? mainwin::OtvoriZakljuceni(c, broj)
                                                      : mainwin::ZakljuciObracun(c, broj);
        if (stanje == mainwin::StanjeZakljucka::Zakljucen)
            zakljuceni.insert(broj);
        else
            zakljuceni.remove(broj);
        Money ocekivano;
        for (int z : zakljuceni)
            ocekivano += porezObracuna(z);
        QCOMPARE(iznos(c, "SELECT PorezPlacen FROM OPD1 WHERE Godina = ? AND Mesec = ?", {ug, um}), ocekivano);
    }
    QVERIFY(zakljuceni.isEmpty());
}

// The close asks "Jedna/Zbirno" of a month with two payouts before its
// transaction starts, and shows the forms' messages after it has committed:
// a box waiting on the operator while the close holds the database would
// keep every other user of it waiting too. The answer still decides the
// OPD1 row.
void TstRunCycle::closeAsksBeforeItsTransaction_data()
{
    test::addEngineColumn();
    QTest::addColumn<bool>("zbirno");
    for (test::Engine e : test::engines()) {
        test::newEngineRow("one payout", e) << false;
        test::newEngineRow("the whole month", e) << true;
    }
}

void TstRunCycle::closeAsksBeforeItsTransaction()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, zbirno);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    // Run 3 is a second payout of run 2's month, with half its lines' tax.
    c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Zakljucen) "
              "SELECT 3, Godina, Mesec, UGodini, UMesecu, 0 FROM Obracun0 WHERE Broj = 2");
    c.execute("INSERT INTO Obracun (Broj, Radnik, Status, Bruto, Neto, Porez, UplacenPorez) "
              "SELECT 3, Radnik, Status, Bruto / 2, Neto / 2, Porez / 2, 0 FROM Obracun WHERE Broj = 2");
    const QString ug = c.scalar("SELECT UGodini FROM Obracun0 WHERE Broj = 2").toString();
    const QString um = c.scalar("SELECT UMesecu FROM Obracun0 WHERE Broj = 2").toString();
    // The question names the runs it counts: their months and payment dates.
    const QDate isplata2(ug.toInt(), um.toInt(), 5), isplata3(ug.toInt(), um.toInt(), 20);
    c.execute("UPDATE Obracun0 SET DatumIsplate = ? WHERE Broj = 2", {isplata2});
    c.execute("UPDATE Obracun0 SET DatumIsplate = ? WHERE Broj = 3", {isplata3});
    QStringList ocekivaneIsplate;
    for (int b : {2, 3}) {
        auto h = c.query(QStringLiteral("SELECT Godina, Mesec FROM Obracun0 WHERE Broj = ?"), {b});
        ocekivaneIsplate << QStringLiteral("- obračun %1 za %2/%3, datum isplate %4%5")
                                .arg(b)
                                .arg(h->value(1).toString().trimmed(), h->value(0).toString().trimmed(),
                                     (b == 2 ? isplata2 : isplata3).toString(QStringLiteral("dd.MM.yyyy")),
                                     b == 2 ? QStringLiteral(" (ovaj obračun)") : QString());
    }
    // Another user's connection, which sees only what is committed.
    db::Connection drugi;
    drugi.open(db->connectionText());

    // The program's question and message boxes, replaced only to observe
    // the transaction at the moment they are shown; the boxes themselves
    // still answer (through the dialog script).
    struct Trenutak {
        int nivo;
        QString zakljucen;   // the run's closed flag as the other connection reads it
    };
    QList<Trenutak> pitanja, poruke;
    const forms_monthly::PitanjeZbirno pitanje = forms_monthly::pitajZbirno();
    const forms_monthly::Obavestenje poruka = forms_monthly::obavesti();
    struct Vrati {
        forms_monthly::PitanjeZbirno p;
        forms_monthly::Obavestenje o;
        ~Vrati()
        {
            forms_monthly::pitajZbirno() = p;
            forms_monthly::obavesti() = o;
        }
    } vrati{pitanje, poruka};
    auto trenutak = [&] {
        return Trenutak{c.transactionLevel(),
                        drugi.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = 2").toString()};
    };
    forms_monthly::pitajZbirno() = [&](const QStringList &isplate) {
        pitanja << trenutak();
        return pitanje(isplate);
    };
    forms_monthly::obavesti() = [&](const QString &t, bool u) {
        poruke << trenutak();
        poruka(t, u);
    };
    DialogScript::start();
    // "Jedna" is the first button, "Zbirno" the second.
    DialogScript::answer(zbirno ? core::Odgovor::No : core::Odgovor::Yes);
    DialogScript::enter(5);   // the forms' messages

    QCOMPARE(mainwin::ZakljuciObracun(c, 2), mainwin::StanjeZakljucka::Zakljucen);
    QVERIFY(!pitanja.isEmpty());
    {
        QString pitanje;
        for (const auto &r : DialogScript::records())
            if (r.title == QLatin1String("Popunjavanje OPD1 obrasca"))
                pitanje = r.prompt;
        QVERIFY2(pitanje.startsWith(QStringLiteral("Postoji vise isplata u ovom mesecu")), qPrintable(pitanje));
        QVERIFY2(pitanje.endsWith(QStringLiteral("\n\nIsplate u ovom mjesecu:\n") + ocekivaneIsplate.join(QLatin1Char('\n'))),
                 qPrintable(pitanje));
    }
    for (const Trenutak &t : std::as_const(pitanja)) {
        QCOMPARE(t.nivo, 0);
        QCOMPARE(t.zakljucen.toInt(), 0);   // asked before anything changed
    }
    QVERIFY2(!poruke.isEmpty(), "the first close has no earlier month for UZ: it says so");
    for (const Trenutak &t : std::as_const(poruke)) {
        QCOMPARE(t.nivo, 0);
        QCOMPARE(t.zakljucen.toInt(), 1);   // shown once the close is committed
    }
    // The answer decided the row: the tax of run 2, or of the month's two runs.
    const Money porez = iznos(c, QStringLiteral("SELECT SUM(Porez - COALESCE(UplacenPorez, 0)) FROM Obracun WHERE "
                                                "Broj IN (%1) AND Status IN (1, 3)")
                                     .arg(zbirno ? QStringLiteral("2, 3") : QStringLiteral("2")));
    QCOMPARE(iznos(c, "SELECT Porez FROM OPD1 WHERE Godina = ? AND Mesec = ?", {ug, um}), porez);
}

void TstRunCycle::newHeader_data()
{
    QTest::addColumn<QString>("zadnji");   // "" none, else "broj godina mesec minimalac"
    QTest::addColumn<QDate>("danas");
    QTest::addColumn<bool>("kumulativ3");
    QTest::addColumn<QString>("ocekivano");   // broj godina mesec od do uMesecu uGodini topli osnovica minimalac
    QTest::newRow("empty, June") << "" << QDate(2024, 6, 15) << true
                                 << "1 2024 05 2024-05-01 2024-05-31 06 2024 63 90 90";
    QTest::newRow("empty, January") << "" << QDate(2024, 1, 20) << true
                                    << "1 2024 01 2024-01-01 2024-01-31 01 2024 63 90 90";
    QTest::newRow("after December") << "57 2023 12 100" << QDate(2024, 2, 3) << true
                                    << "58 2024 01 2024-01-01 2024-01-31 02 2024 63 100 100";
    QTest::newRow("February of a leap year") << "5 2024 01 100" << QDate(2024, 3, 3) << false
                                             << "6 2024 02 2024-02-01 2024-02-29 02 2024 63 100 100";
    QTest::newRow("before 2011") << "5 2010 06 80" << QDate(2010, 7, 3) << true
                                 << "6 2010 07 2010-07-01 2010-07-31 07 2010 0 80 80";
    QTest::newRow("first half of 2011, low minimum") << "5 2011 05 85" << QDate(2011, 6, 3) << true
                                                     << "6 2011 06 2011-06-01 2011-06-30 06 2011 49.5 90 90";
    QTest::newRow("second half of 2011") << "5 2011 06 95" << QDate(2011, 7, 3) << true
                                         << "6 2011 07 2011-07-01 2011-07-31 07 2011 54 95 95";
}

void TstRunCycle::newHeader()
{
    QFETCH(QString, zadnji);
    QFETCH(QDate, danas);
    QFETCH(bool, kumulativ3);
    QFETCH(QString, ocekivano);
    auto db = test::PayrollFixture::createBlank(test::Engine::Sqlite);
    db::Connection &c = db->conn();
    if (!zadnji.isEmpty()) {
        const QStringList z = zadnji.split(QLatin1Char(' '));
        c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec, Osnovica, Minimalac, Fond, Rad) VALUES (?, ?, ?, ?, ?, 168, 160)",
                  {z[0].toInt(), z[1], z[2], m(qPrintable(z[3])), m(qPrintable(z[3]))});
    }
    const auto v = mainwin::vrednostiNovogZaglavlja(c, danas, kumulativ3);
    const QStringList e = ocekivano.split(QLatin1Char(' '));
    QCOMPARE(int(v["Broj"].toInt()), e[0].toInt());
    QCOMPARE(v["Godina"].toString(), e[1]);
    QCOMPARE(v["Mesec"].toString(), e[2]);
    QCOMPARE(v["Od"].toDate(), QDate::fromString(e[3], Qt::ISODate));
    QCOMPARE(v["Do"].toDate(), QDate::fromString(e[4], Qt::ISODate));
    QCOMPARE(v["UMesecu"].toString(), e[5]);
    QCOMPARE(v["UGodini"].toString(), e[6]);
    QCOMPARE(v["TopliObrok"].toMoney(), m(qPrintable(e[7])));
    QCOMPARE(v["Osnovica"].toMoney(), m(qPrintable(e[8])));
    QCOMPARE(v["Minimalac"].toMoney(), m(qPrintable(e[9])));
    QCOMPARE(v["BrutoOsnov"].toBool(), e[1] >= QLatin1String("2011"));
    // Regular hours copy the last fund, not its hours.
    QCOMPARE(v["Rad"].toDouble(), zadnji.isEmpty() ? 176.0 : 168.0);
    QCOMPARE(int(v["Isplata"].toInt()), 1);
    QCOMPARE(v["Datum"].toDate(), danas);
}

void TstRunCycle::startingWage_data()
{
    QTest::addColumn<QDate>("datum");
    QTest::addColumn<QString>("iznos");
    QTest::newRow("June 2011") << QDate(2011, 6, 30) << "49.5";
    QTest::newRow("July 2011") << QDate(2011, 7, 1) << "54";
    QTest::newRow("January 2012") << QDate(2012, 1, 1) << "58.5";
    QTest::newRow("July 2012") << QDate(2012, 7, 1) << "63";
}

void TstRunCycle::startingWage()
{
    QFETCH(QDate, datum);
    QFETCH(QString, iznos);
    QCOMPARE(mainwin::StartnaZarada(Money::fromUnits(90), datum), m(qPrintable(iznos)));
}

void TstRunCycle::headerBoxes_data()
{
    QTest::addColumn<QString>("tekst");
    QTest::addColumn<int>("tip");
    QTest::addColumn<bool>("prima");
    QTest::addColumn<QString>("vrednost");
    QTest::newRow("date with dots") << "05.03.2024" << 7 << true << "2024-03-05";
    QTest::newRow("date d/M/yy") << "5/3/24" << 7 << true << "2024-03-05";
    QTest::newRow("ISO date") << "2024-03-05" << 7 << true << "2024-03-05";
    QTest::newRow("no such day") << "31.02.2024" << 7 << false << "";
    QTest::newRow("letters in a date") << "pet marta" << 7 << false << "";
    QTest::newRow("amount") << "63.00" << 6 << true << "63";
    QTest::newRow("amount with letters") << "6x3" << 6 << false << "";
    QTest::newRow("empty is null") << "" << 6 << true << "null";
    QTest::newRow("empty date is no date") << "" << 7 << false << "";
    QTest::newRow("blank date is no date") << "   " << 135 << false << "";
    QTest::newRow("text as typed") << "12" << 202 << true << "12";
}

void TstRunCycle::headerBoxes()
{
    QFETCH(QString, tekst);
    QFETCH(int, tip);
    QFETCH(bool, prima);
    QFETCH(QString, vrednost);
    const auto v = mainwin::vrednostPolja(tekst, tip);
    QCOMPARE(v.has_value(), prima);
    if (!prima)
        return;
    if (vrednost == QLatin1String("null"))
        QVERIFY(v->isNull());
    else if (tip == 7)
        QCOMPARE(v->toDate(), QDate::fromString(vrednost, Qt::ISODate));
    else if (tip == 6)
        QCOMPARE(v->toMoney(), m(qPrintable(vrednost)));
    else
        QCOMPARE(v->toString(), vrednost);
}

// A cleared date box of a new header is refused like any text that is no
// date: the stored date is shown again, the box keeps the focus, the clerk is
// told why in a message, and the header is stored with the date it had.
void TstRunCycle::emptyDateBox_data()
{
    QTest::addColumn<test::Engine>("engine");
    QTest::addColumn<int>("polje");
    QTest::addColumn<QString>("kolona");
    for (test::Engine e : test::engines()) {
        test::newEngineRow("Datum", e) << 5 << "Datum";
        test::newEngineRow("Od", e) << 12 << "Od";
        test::newEngineRow("Do", e) << 13 << "Do";
        test::newEngineRow("DatumIsplate", e) << 16 << "DatumIsplate";
    }
}

void TstRunCycle::emptyDateBox()
{
    QFETCH(test::Engine, engine);
    QFETCH(int, polje);
    QFETCH(QString, kolona);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    w.NoviObracun();
    const QDate ranije = w.rs0->value(kolona).toDate();
    QVERIFY(ranije.isValid());
    upisi(w, 7, QStringLiteral("0"));
    const QString prikazano = ranije.toString(QStringLiteral("dd.MM.yyyy"));
    QVERIFY(!test::upisiUZaglavlje(w, polje, QString()));
    QCOMPARE(w.StatusPanel()->text(), mainwin::porukaFormatDatuma());
    QCOMPARE(w.rs0->value(kolona).toDate(), ranije);
    QCOMPARE(w.txtObr(polje)->text(), prikazano);
    QVERIFY(!w.txtObr(polje)->isModified());
    // The same with the keyboard: the box cleared and left with Tab takes
    // the focus back, and the next box's tool tip does not cover the message.
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.txtObr(polje)->setFocus();
    QTRY_VERIFY(w.txtObr(polje)->hasFocus());
    QTest::keyClick(w.txtObr(polje), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.txtObr(polje), Qt::Key_Backspace);
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK);
    QTest::keyClick(w.txtObr(polje), Qt::Key_Tab);
    QTRY_VERIFY(w.txtObr(polje)->hasFocus());
    QTRY_COMPARE(DialogScript::records().size(), 1);
    QTest::qWait(20);
    QCOMPARE(DialogScript::last().prompt, QStringLiteral("\"\" nije upisano: ") + mainwin::porukaFormatDatuma());
    QCOMPARE(w.StatusPanel()->text(), mainwin::porukaFormatDatuma());
    QCOMPARE(w.rs0->value(kolona).toDate(), ranije);
    QCOMPARE(w.txtObr(polje)->text(), prikazano);
    // The operator gives up on the box with the date shown again.
    w.txtObr(polje)->setText(ranije.toString(QStringLiteral("dd.MM.yyyy")));
    w.txtObr(polje)->setModified(false);
    w.NoviObracun();
    QCOMPARE(w.broj, 3);
    QCOMPARE(c.scalar("SELECT " + db::sql::name(kolona) + " FROM Obracun0 WHERE Broj = 3").toDate(), ranije);
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = 3"), 4);
}

// A header without its period is not filled: a worker who left before it
// would be paid a full month.
void TstRunCycle::fillNeedsPeriod()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    c.execute("INSERT INTO Radnik (Radnik, Prezime, Ime, Koeficijent, Plata, Aktivan, Status, DatumDo) VALUES "
              "('0007', 'Otisao', 'Ranije', 1, 500, 1, 1, ?)",
              {QDate(2024, 6, 30)});
    zaglavlje9(c, 160);
    test::postaviPlateKonekciju(*db);
    mainwin::PunjenjeOpcije o;
    o.minimalnaZarada = m("532.54");
    for (const char *bez : {"Od", "Do"}) {
        c.execute("UPDATE Obracun0 SET " + db::sql::name(QString::fromLatin1(bez)) + " = NULL WHERE Broj = 9");
        QVERIFY_THROWS_EXCEPTION(kovra::Error, mainwin::NapuniObracun(c, calc::engine(), 9, o));
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = 9"), 0);
        c.execute("UPDATE Obracun0 SET Od = ?, " + db::sql::name("Do") + " = ? WHERE Broj = 9",
                  {QDate(2024, 12, 1), QDate(2024, 12, 31)});
    }
    // With the period the one who left gets no pay.
    QCOMPARE(mainwin::NapuniObracun(c, calc::engine(), 9, o), 5);
    QCOMPARE(iznos(c, "SELECT Bruto FROM Obracun WHERE Broj = 9 AND Radnik = '0007'"), Money());
    QCOMPARE(broj(c, "SELECT Status FROM Obracun WHERE Broj = 9 AND Radnik = '0007'"), 0);
}

// The run number is shown and never edited: its box takes no focus and no
// text, on a stored header and on a new one.
void TstRunCycle::runNumberNeverEdited()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    QLineEdit *box = w.txtObr(mainwin::PoljeBroja);
    for (bool novi : {false, true}) {
        if (novi)
            w.NoviObracun();
        QVERIFY(!box->isEnabled());
        QCOMPARE(box->focusPolicy(), Qt::NoFocus);
        const QString broj0 = box->text();
        test::upisiUZaglavlje(w, mainwin::PoljeBroja, QStringLiteral("7"));
        QCOMPARE(box->text(), broj0);
        QCOMPARE(w.rs0->value(QStringLiteral("Broj")).toInt(), broj0.toLongLong());
    }
    // The new header keeps its number and is stored under it.
    upisi(w, 7, QStringLiteral("0"));
    w.NoviObracun();
    QCOMPARE(w.broj, 3);
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun0 WHERE Broj = 7"), 0);
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = 3"), 4);
}

// The payment year and month are shown, never typed. A click into either
// gives it the keyboard, so that what the clerk then types goes nowhere:
// before, the box the focus stayed in (the run's year) took it. The status
// line says where the month comes from.
void TstRunCycle::paymentMonthBoxClickedAndTypedInto()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    w.resize(1200, 600);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QLineEdit *godina = w.txtObr(0);
    const QString godina0 = godina->text();
    for (int p : {mainwin::PoljeMesecaIsplate, mainwin::PoljeGodineIsplate}) {
        QLineEdit *box = w.txtObr(p);
        const QString tekst0 = box->text();
        godina->setFocus();
        QTRY_VERIFY(godina->hasFocus());
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        QTRY_VERIFY2(box->hasFocus(), qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                                               : QStringLiteral("none")));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("05"));
        QCOMPARE(box->text(), tekst0);
        QCOMPARE(godina->text(), godina0);
        QVERIFY(box->isReadOnly());
        QVERIFY2(w.StatusPanel()->text().contains(QStringLiteral("slijedi datum isplate")),
                 qPrintable(w.StatusPanel()->text()));
        // Tab never stops there.
        QVERIFY(!(box->focusPolicy() & Qt::TabFocus));
    }
    QCOMPARE(w.rs0->editMode(), db::EditMode::None);
}

// Closing the window while a cell of the grid is being edited drops the
// edit: the line stays as it was stored, hours and amounts together.
void TstRunCycle::pendingEditAtClose()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlate(*db);
    const QString linija = QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = 2 AND Radnik = '0001'");
    const Money sati = iznos(c, linija.arg(QStringLiteral("RedovanRadSati")));
    const Money bruto = iznos(c, linija.arg(QStringLiteral("Bruto")));
    const Money neto = iznos(c, linija.arg(QStringLiteral("Neto")));
    QVERIFY(sati > Money());
    {
        mainwin::FrmMain w;
        w.ucitaj();
        w.resize(1000, 500);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const int r1 = redRadnika(w, QStringLiteral("0001"));
        QVERIFY(r1 >= 0);
        int kolona = -1;
        for (int i = 0; i < w.grid()->columnCount(); ++i)
            if (w.grid()->column(i)->dataField() == QLatin1String("RedovanRadSati"))
                kolona = i;
        QVERIFY(kolona >= 0);
        w.grid()->setCurrentRow(r1);
        w.grid()->setCurrentColumn(kolona);
        w.grid()->setEditActive(true);
        QTRY_VERIFY(w.grid()->isEditing());
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "84");
        QVERIFY(w.close());
        QApplication::processEvents();
    }
    QCOMPARE(iznos(c, linija.arg(QStringLiteral("RedovanRadSati"))), sati);
    QCOMPARE(iznos(c, linija.arg(QStringLiteral("Bruto"))), bruto);
    QCOMPARE(iznos(c, linija.arg(QStringLiteral("Neto"))), neto);
}

// The per-worker entry of a closed run is refused as the grid refuses its
// edits: the window does not open and no line changes.
void TstRunCycle::closedRunPerWorkerEntry()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    w.cmdMove(0);
    QCOMPARE(w.broj, test::PayrollFixture::closedRun);
    QVERIFY(!w.grid()->allowUpdate());
    // Observes whether the entry window opens, and closes it if it does.
    int otvoren = 0;
    QTimer straza;
    straza.setInterval(0);
    connect(&straza, &QTimer::timeout, &w, [&] {
        for (QWidget *p : QApplication::topLevelWidgets())
            if (p->inherits("kovra::registry::FrmNeto") && p->isVisible()) {
                ++otvoren;
                p->close();
            }
    });
    straza.start();
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK);
    w.cmdMove(2);
    straza.stop();
    QCOMPARE(otvoren, 0);
    QCOMPARE(DialogScript::last().prompt, QStringLiteral("Obračun je zaključen i njegove stavke nije moguće menjati."));
}

// The month box sets the period only when the header has none.
void TstRunCycle::monthBoxFillsPeriod_data()
{
    QTest::addColumn<QString>("godina");
    QTest::addColumn<bool>("bezPerioda");
    QTest::addColumn<QString>("mesec");
    QTest::addColumn<QDate>("od");
    QTest::addColumn<QDate>("do_");
    QTest::newRow("December of 2023") << "2023" << true << "12" << QDate(2023, 12, 1) << QDate(2023, 12, 31);
    QTest::newRow("February of a leap year") << "2024" << true << "02" << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("month typed as one digit") << "2025" << true << "2" << QDate(2025, 2, 1) << QDate(2025, 2, 28);
    QTest::newRow("period already set") << "2024" << false << "02" << QDate(2024, 11, 1) << QDate(2024, 11, 30);
}

void TstRunCycle::monthBoxFillsPeriod()
{
    QFETCH(QString, godina);
    QFETCH(bool, bezPerioda);
    QFETCH(QString, mesec);
    QFETCH(QDate, od);
    QFETCH(QDate, do_);
    auto db = test::PayrollFixture::create(test::Engine::Sqlite);
    db::Connection &c = db->conn();
    c.execute("UPDATE Obracun0 SET Od = ?, " + db::sql::name("Do") + " = ? WHERE Broj = 2",
              {QDate(2024, 11, 1), QDate(2024, 11, 30)});
    if (bezPerioda)
        c.execute("UPDATE Obracun0 SET Od = NULL WHERE Broj = 2");
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    upisi(w, 0, godina);
    upisi(w, 1, mesec);
    QCOMPARE(w.rs0->value(QStringLiteral("Od")).toDate(), od);
    QCOMPARE(w.rs0->value(QStringLiteral("Do")).toDate(), do_);
    QCOMPARE(w.txtObr(12)->text(), od.toString(QStringLiteral("dd.MM.yyyy")));
    // Saved with the new-run command, as typed.
    w.NoviObracun();
    QCOMPARE(c.scalar("SELECT Od FROM Obracun0 WHERE Broj = 2").toDate(), od);
    QCOMPARE(c.scalar("SELECT " + db::sql::name("Do") + " FROM Obracun0 WHERE Broj = 2").toDate(), do_);
}

// A new run follows the year and month typed into it: its period is that
// month's, and its hours fund eight hours a weekday of it (the working hours
// with it while they were the whole fund; hours the clerk typed stay).
void TstRunCycle::newRunFollowsTypedMonth_data()
{
    QTest::addColumn<test::Engine>("engine");
    QTest::addColumn<QString>("godina");
    QTest::addColumn<QString>("mesec");
    QTest::addColumn<QString>("rad");
    QTest::addColumn<QDate>("od");
    QTest::addColumn<QDate>("do_");
    QTest::addColumn<int>("fond");
    QTest::addColumn<int>("radPosle");
    for (test::Engine e : test::engines()) {
        // October 2024: 23 weekdays; February 2024 (leap): 21; February 2025: 20.
        test::newEngineRow("month 10", e) << "" << "10" << "" << QDate(2024, 10, 1) << QDate(2024, 10, 31) << 184 << 184;
        test::newEngineRow("leap February", e) << "" << "2" << "" << QDate(2024, 2, 1) << QDate(2024, 2, 29) << 168 << 168;
        test::newEngineRow("year then month", e)
            << "2025" << "02" << "" << QDate(2025, 2, 1) << QDate(2025, 2, 28) << 160 << 160;
        test::newEngineRow("hours typed stay", e)
            << "" << "10" << "100" << QDate(2024, 10, 1) << QDate(2024, 10, 31) << 184 << 100;
    }
}

void TstRunCycle::newRunFollowsTypedMonth()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, godina);
    QFETCH(QString, mesec);
    QFETCH(QString, rad);
    QFETCH(QDate, od);
    QFETCH(QDate, do_);
    QFETCH(int, fond);
    QFETCH(int, radPosle);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    DialogScript::start();
    w.NoviObracun();
    QCOMPARE(w.rs0->editMode(), db::EditMode::Add);
    // The fixture's last run is November 2024: the new header proposes December.
    QCOMPARE(w.rs0->value(QStringLiteral("Od")).toDate(), QDate(2024, 12, 1));
    if (!rad.isEmpty())
        upisi(w, 9, rad);
    if (!godina.isEmpty())
        upisi(w, 0, godina);
    upisi(w, 1, mesec);
    QCOMPARE(w.rs0->value(QStringLiteral("Od")).toDate(), od);
    QCOMPARE(w.rs0->value(QStringLiteral("Do")).toDate(), do_);
    QCOMPARE(w.rs0->value(QStringLiteral("Fond")).toDouble(), double(fond));
    QCOMPARE(w.rs0->value(QStringLiteral("Rad")).toDouble(), double(radPosle));
    QCOMPARE(w.txtObr(12)->text(), od.toString(QStringLiteral("dd.MM.yyyy")));
    QCOMPARE(w.txtObr(13)->text(), do_.toString(QStringLiteral("dd.MM.yyyy")));
    QCOMPARE(w.txtObr(8)->text(), QString::number(fond));
}

// "Novi obracun" whose run would be of a year after the open book's asks
// first whether to open that year: "No" prepares the run in this book as
// before, "Yes" prepares nothing (the chooser takes over). A run of the
// book's own year, or a database opened without a book, asks nothing.
void TstRunCycle::newRunOfALaterYearAsks_data()
{
    QTest::addColumn<test::Engine>("engine");
    QTest::addColumn<QString>("knjiga");
    QTest::addColumn<int>("odgovor");
    QTest::addColumn<bool>("pita");
    QTest::addColumn<bool>("pripremljen");
    for (test::Engine e : test::engines()) {
        test::newEngineRow("later year, No", e) << "2023" << int(core::Odgovor::No) << true << true;
        test::newEngineRow("later year, Yes", e) << "2023" << int(core::Odgovor::Yes) << true << false;
        test::newEngineRow("the book's year", e) << "2024" << int(core::Odgovor::Yes) << false << true;
        test::newEngineRow("no book", e) << "" << int(core::Odgovor::Yes) << false << true;
    }
}

void TstRunCycle::newRunOfALaterYearAsks()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, knjiga);
    QFETCH(int, odgovor);
    QFETCH(bool, pita);
    QFETCH(bool, pripremljen);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    test::otvoriPlate(*db);
    core::poslodavac().RadnaGodina = knjiga;
    mainwin::FrmMain w;
    w.ucitaj();
    DialogScript::start();
    DialogScript::answer(odgovor);
    w.NoviObracun();
    const bool pitao = !DialogScript::records().isEmpty()
                       && DialogScript::last().title == QStringLiteral("Nova poslovna godina");
    QCOMPARE(pitao, pita);
    if (pita) {
        const QString p = DialogScript::last().prompt;
        QVERIFY2(p.contains(QStringLiteral("12/2024")) && p.contains(QStringLiteral("godinu 2023")), qPrintable(p));
    }
    QCOMPARE(w.rs0->editMode() == db::EditMode::Add, pripremljen);
    core::poslodavac().RadnaGodina.clear();
}

// The date of a header being added sets its payment month and payout
// number; the date of a stored header changes neither.
void TstRunCycle::paymentMonthOfNewHeader_data()
{
    QTest::addColumn<bool>("kumulativ3");
    QTest::addColumn<bool>("novo");
    QTest::addColumn<QString>("datum");
    QTest::addColumn<QString>("uGodini");
    QTest::addColumn<QString>("uMesecu");
    QTest::addColumn<int>("isplata");
    // Two stored headers are paid in 03/2024 besides the fixture's runs.
    QTest::newRow("Kumulativ3, paid in March") << true << true << "05.03.2024" << "2024" << "03" << 3;
    QTest::newRow("Kumulativ3, month with no payout yet") << true << true << "5/4/24" << "2024" << "04" << 1;
    // December 2024 already pays the fixture's run 2 and run 10.
    QTest::newRow("without Kumulativ3: the run's month") << false << true << "05.03.2024" << "2024" << "12" << 3;
    QTest::newRow("stored header") << true << false << "05.03.2024" << "2024" << "12" << 1;
}

void TstRunCycle::paymentMonthOfNewHeader()
{
    QFETCH(bool, kumulativ3);
    QFETCH(bool, novo);
    QFETCH(QString, datum);
    QFETCH(QString, uGodini);
    QFETCH(QString, uMesecu);
    QFETCH(int, isplata);
    auto db = test::PayrollFixture::create(test::Engine::Sqlite);
    db::Connection &c = db->conn();
    c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Isplata, Zakljucen) VALUES "
              "(7, '2023', '01', '2024', '03', 1, 1), (8, '2023', '02', '2024', '03', 2, 1), "
              "(9, '2023', '03', '2024', '03', NULL, 1)");
    // The last run, on screen, is paid in December 2024.
    c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Isplata, Zakljucen) VALUES "
              "(10, '2024', '12', '2024', '12', 1, 0)");
    test::postaviPlateKonekciju(*db);
    core::opcije().bKumulativ3 = kumulativ3;
    DialogScript::answer(core::Odgovor::No, 5);
    mainwin::FrmMain w;
    w.ucitaj();
    QCOMPARE(w.broj, 10);
    if (novo) {
        w.NoviObracun();
        QCOMPARE(w.dugme("cmdNovi")->text(), QStringLiteral("&Upis obracuna"));
        upisi(w, 0, QStringLiteral("2024"));
        upisi(w, 1, QStringLiteral("12"));
    }
    upisi(w, 5, datum);
    QCOMPARE(w.rs0->value(QStringLiteral("Datum")).toDate(), mainwin::parsirajDatum(datum));
    QCOMPARE(w.rs0->value(QStringLiteral("UGodini")).toString(), uGodini);
    QCOMPARE(w.rs0->value(QStringLiteral("UMesecu")).toString(), uMesecu);
    QCOMPARE(int(w.rs0->value(QStringLiteral("Isplata")).toInt()), isplata);
    core::opcije().bKumulativ3 = true;
}

// A December run paid in January: the payment month the run's date gives
// (December) is shown in the header; on saving, the payment date in another
// month is said and the clerk chooses the month the run is paid in, or goes
// back to the boxes. A payment date in the run's payment month asks nothing.
void TstRunCycle::paymentDateInAnotherMonth_data()
{
    test::addEngineColumn();
    QTest::addColumn<QString>("datumIsplate");
    QTest::addColumn<int>("odgovor");      // the answer to the question; 0: no question
    QTest::addColumn<QString>("mesec");    // the payment month stored, "MM/yyyy"
    for (test::Engine e : test::engines()) {
        test::newEngineRow("paid in January, filed under January", e) << "15.01.2025" << int(core::Odgovor::Yes)
                                                                       << "01/2025";
        test::newEngineRow("paid in January, filed under December", e) << "15.01.2025" << int(core::Odgovor::No)
                                                                        << "12/2024";
        test::newEngineRow("back to the boxes, date corrected", e) << "15.01.2025" << int(core::Odgovor::Cancel)
                                                                    << "12/2024";
        test::newEngineRow("paid in the same month", e) << "31.12.2024" << 0 << "12/2024";
    }
}

void TstRunCycle::paymentDateInAnotherMonth()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, datumIsplate);
    QFETCH(int, odgovor);
    QFETCH(QString, mesec);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlate(*db);
    core::opcije().bKumulativ3 = true;
    mainwin::FrmMain w;
    w.ucitaj();
    const int novi = broj(c, "SELECT MAX(Broj) FROM Obracun0") + 1;
    const QString mm = mesec.left(2), gggg = mesec.mid(3);
    // The payout's number within its payment month, counted before the save.
    const int isplata = broj(c, "SELECT COUNT(*) FROM Obracun0 WHERE UGodini = ? AND UMesecu = ? AND Isplata IS NOT NULL",
                             {gggg, mm}) + 1;
    upisiNovoZaglavlje(w, QStringLiteral("2024"), QStringLiteral("12"), QStringLiteral("31.12.2024"), datumIsplate);
    // The month the run will be filed under stands in the header, for reading only.
    for (int p : {mainwin::PoljeGodineIsplate, mainwin::PoljeMesecaIsplate}) {
        QVERIFY(!w.txtObr(p)->isHidden());
        QVERIFY(w.txtObr(p)->isReadOnly());
    }
    QCOMPARE(w.txtObr(mainwin::PoljeGodineIsplate)->text(), QStringLiteral("2024"));
    QCOMPARE(w.txtObr(mainwin::PoljeMesecaIsplate)->text(), QStringLiteral("12"));

    if (odgovor != 0)
        DialogScript::answer(odgovor);
    w.NoviObracun();
    QStringList pitanja;
    for (const auto &r : DialogScript::records())
        if (r.title == QLatin1String("Mjesec isplate"))
            pitanja << r.prompt;
    if (odgovor == 0) {
        QVERIFY2(pitanja.isEmpty(), qPrintable(pitanja.join(QLatin1Char('\n'))));
    } else {
        QCOMPARE(pitanja.size(), 1);
        for (const char *t : {"15.01.2025", "01/2025", "12/2024"})
            QVERIFY2(pitanja.first().contains(QLatin1String(t)), qPrintable(pitanja.first()));
    }
    if (odgovor == int(core::Odgovor::Cancel)) {
        // Nothing stored yet; the clerk corrects the payment date and saves.
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun0 WHERE Broj = ?", {novi}), 0);
        QCOMPARE(w.dugme("cmdNovi")->text(), QStringLiteral("&Upis obracuna"));
        upisi(w, mainwin::PoljeDatumaIsplate, QStringLiteral("31.12.2024"));
        w.NoviObracun();
    }
    QCOMPARE(w.dugme("cmdNovi")->text(), QStringLiteral("&Novi obracun"));
    auto h = c.query(QStringLiteral("SELECT UGodini, UMesecu, Isplata FROM Obracun0 WHERE Broj = ?"), {novi});
    QVERIFY(!h->eof());
    QCOMPARE(h->value(0).toString(), gggg);
    QCOMPARE(h->value(1).toString(), mm);
    QCOMPARE(int(h->value(2).toInt()), isplata);
    QCOMPARE(w.broj, novi);
    QCOMPARE(w.txtObr(mainwin::PoljeGodineIsplate)->text(), gggg);
    QCOMPARE(w.txtObr(mainwin::PoljeMesecaIsplate)->text(), mm);
    QCOMPARE(mainwin::tekuciObracun().MesecIsplate, mm);
}

// A January run whose payment date (or the month its date proposes) lies in
// the year before: the question offers the run's own month and Enter takes
// it, so the run is not filed in a year that may be closed already. The
// clerk may still choose the earlier month. A December run paid in January
// keeps the date's month as the default.
void TstRunCycle::paymentInAnEarlierYear_data()
{
    test::addEngineColumn();
    QTest::addColumn<QString>("godina");
    QTest::addColumn<QString>("mesec");
    QTest::addColumn<QString>("datum");          // the run's date: proposes the payment month
    QTest::addColumn<QString>("datumIsplate");
    QTest::addColumn<int>("odgovor");            // 0: Enter, the default button
    QTest::addColumn<QString>("ponudjeno");      // the two months offered, "MM/yyyy;MM/yyyy"
    QTest::addColumn<QString>("podrazumevano");  // the month Enter files the run under
    QTest::addColumn<QString>("upisano");        // the payment month stored
    for (test::Engine e : test::engines()) {
        test::newEngineRow("January dated in December, Enter", e)
            << "2027" << "01" << "31.12.2026" << "15.12.2026" << 0 << "12/2026;01/2027" << "01/2027" << "01/2027";
        test::newEngineRow("January dated in December, December chosen", e)
            << "2027" << "01" << "31.12.2026" << "15.12.2026" << int(core::Odgovor::Yes) << "12/2026;01/2027"
            << "01/2027" << "12/2026";
        test::newEngineRow("January paid in December, Enter", e)
            << "2027" << "01" << "31.01.2027" << "15.12.2026" << 0 << "12/2026;01/2027" << "01/2027" << "01/2027";
        test::newEngineRow("December paid in January, Enter", e)
            << "2026" << "12" << "31.12.2026" << "15.01.2027" << 0 << "01/2027;12/2026" << "01/2027" << "01/2027";
    }
}

void TstRunCycle::paymentInAnEarlierYear()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, godina);
    QFETCH(QString, mesec);
    QFETCH(QString, datum);
    QFETCH(QString, datumIsplate);
    QFETCH(int, odgovor);
    QFETCH(QString, ponudjeno);
    QFETCH(QString, podrazumevano);
    QFETCH(QString, upisano);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlate(*db);
    core::opcije().bKumulativ3 = true;
    mainwin::FrmMain w;
    w.ucitaj();
    const int novi = broj(c, "SELECT MAX(Broj) FROM Obracun0") + 1;
    upisiNovoZaglavlje(w, godina, mesec, datum, datumIsplate);
    if (odgovor == 0)
        DialogScript::enter();
    else
        DialogScript::answer(odgovor);
    w.NoviObracun();
    QList<core::DialogRecord> pitanja;
    for (const auto &r : DialogScript::records())
        if (r.title == QLatin1String("Mjesec isplate"))
            pitanja << r;
    QCOMPARE(pitanja.size(), 1);
    const core::DialogRecord &p = pitanja.first();
    const QStringList dugmad = ponudjeno.split(QLatin1Char(';'));
    QVERIFY2(p.prompt.contains(datumIsplate), qPrintable(p.prompt));
    // The buttons carry the two months, the default one the month Enter takes.
    QVERIFY2(p.buttons.size() == 3 && p.buttons.at(0) == dugmad.at(0) && p.buttons.at(1) == dugmad.at(1),
             qPrintable(p.buttons.join(QLatin1Char(';'))));
    QCOMPARE(p.defaultAnswer, int(dugmad.at(0) == podrazumevano ? core::Odgovor::Yes : core::Odgovor::No));
    auto h = c.query(QStringLiteral("SELECT UGodini, UMesecu FROM Obracun0 WHERE Broj = ?"), {novi});
    QVERIFY(!h->eof());
    QCOMPARE(h->value(1).toString() + QLatin1Char('/') + h->value(0).toString(), upisano);
}

// A typed change turns the button into its save; Esc drops it (and a new
// header too); a date that is not a date keeps the box and says why.
void TstRunCycle::headerChangeAndEsc()
{
    auto db = test::PayrollFixture::create(test::Engine::Sqlite);
    db::Connection &c = db->conn();
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.resize(1100, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ucitaj();
    QCOMPARE(w.broj, 2);
    QPushButton *novi = w.dugme("cmdNovi");

    // Focus on a box: its tool tip in the status line, its text selected.
    w.activateWindow();
    w.txtObr(4)->setFocus();
    QTRY_COMPARE(w.StatusPanel()->text(), w.txtObr(4)->toolTip());
    QTRY_COMPARE(w.txtObr(4)->selectedText(), w.txtObr(4)->text());

    const Money osnovica = m(qPrintable(c.scalar("SELECT Osnovica FROM Obracun0 WHERE Broj = 2").toString()));
    upisi(w, 4, QStringLiteral("123"));
    QCOMPARE(novi->text(), QStringLiteral("&Upis izmena"));
    QCOMPARE(novi->toolTip(), QStringLiteral("Upis izmena podataka o obracunu"));
    // Esc: the change is gone, the stored value is shown, the commands stay on.
    QTest::keyClick(&w, Qt::Key_Escape);
    QCOMPARE(novi->text(), QStringLiteral("&Novi obracun"));
    QCOMPARE(novi->toolTip(), QStringLiteral("Napravi novi obracun za sve radnike"));
    QCOMPARE(w.rs0->value(QStringLiteral("Osnovica")).toMoney(), osnovica);
    QCOMPARE(w.txtObr(4)->text(), mainwin::tekstPolja(Value(osnovica)));
    QVERIFY(w.meni(QStringLiteral("&3. Brisi obracun"))->isEnabled());
    QCOMPARE(c.scalar("SELECT Osnovica FROM Obracun0 WHERE Broj = 2").toMoney(), osnovica);

    // A date box refuses a text that is no date, with the format message.
    const QDate do0 = w.rs0->value(QStringLiteral("Do")).toDate();
    QLineEdit *b = w.txtObr(13);
    b->setText(QStringLiteral("31.02.2024"));
    b->setModified(true);
    QVERIFY(!w.potvrdiPolje(13));
    QCOMPARE(w.StatusPanel()->text(), mainwin::porukaFormatDatuma());
    QCOMPARE(w.rs0->value(QStringLiteral("Do")).toDate(), do0);
    QCOMPARE(b->text(), mainwin::tekstPolja(Value(do0)));
    // Leaving the box by the keyboard brings the focus back to it.
    b->setFocus();
    QTRY_VERIFY(b->hasFocus());
    b->setText(QStringLiteral("31.02.2024"));
    b->setModified(true);
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK);
    w.txtObr(4)->setFocus();
    QTRY_VERIFY(b->hasFocus());
    QTRY_COMPARE(DialogScript::records().size(), 1);
    QCOMPARE(DialogScript::last().prompt, QStringLiteral("\"31.02.2024\" nije upisano: ") + mainwin::porukaFormatDatuma());
    QCOMPARE(b->text(), mainwin::tekstPolja(Value(do0)));
    b->setText(mainwin::tekstPolja(Value(do0)));
    b->setModified(false);

    // Esc on a prepared new header: dropped, the last run on screen again.
    w.NoviObracun();
    QCOMPARE(novi->text(), QStringLiteral("&Upis obracuna"));
    QVERIFY(!w.meni(QStringLiteral("&3. Brisi obracun"))->isEnabled());
    QTest::keyClick(&w, Qt::Key_Escape);
    QCOMPARE(novi->text(), QStringLiteral("&Novi obracun"));
    QCOMPARE(w.broj, 2);
    QCOMPARE(w.txtObr(2)->text(), QStringLiteral("2"));
    QVERIFY(w.meni(QStringLiteral("&3. Brisi obracun"))->isEnabled());
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun0"), 2);
}

// F11 in the grid: the chosen font is applied and saved; the next window
// opens with it.
void TstRunCycle::gridFont()
{
    auto db = test::PayrollFixture::create(test::Engine::Sqlite);
    test::postaviPlateKonekciju(*db);
    QTemporaryDir podaci;
    core::state().PutanjaPodataka = podaci.path();
    DialogScript::answer(core::Odgovor::No, 10);
    QFont izabran(QStringLiteral("DejaVu Serif"), 13);
    izabran.setBold(true);
    int pitan = 0;
    core::setDijalogFonta([&](const QFont &) -> std::optional<QFont> {
        ++pitan;
        return izabran;
    });
    {
        mainwin::FrmMain w;
        w.ucitaj();
        QVERIFY(w.grid()->font().family() != izabran.family());
        w.grid()->setFocus();
        QTest::keyClick(w.grid()->focusWidget() ? w.grid()->focusWidget() : w.grid(), Qt::Key_F11);
        if (pitan == 0) {
            // The grid's view takes the keys.
            for (QWidget *v : w.grid()->findChildren<QWidget *>())
                if (pitan == 0 && v->isVisibleTo(w.grid()) && v->focusPolicy() != Qt::NoFocus)
                    QTest::keyClick(v, Qt::Key_F11);
        }
        QCOMPARE(pitan, 1);
        QCOMPARE(w.grid()->font().family(), izabran.family());
        QCOMPARE(w.grid()->font().pointSize(), 13);
    }
    core::setDijalogFonta(nullptr);
    core::tekuciFont() = core::TekuciFont();
    mainwin::FrmMain w2;
    w2.ucitaj();
    QCOMPARE(w2.grid()->font().family(), izabran.family());
    QCOMPARE(w2.grid()->font().pointSize(), 13);
    QVERIFY(w2.grid()->font().bold());
}

void TstRunCycle::totalsText()
{
    const QLocale zarez(QLocale::Croatian);
    QCOMPARE(mainwin::tekstZbira(m("9.5"), zarez), QStringLiteral("9,5"));
    QCOMPARE(mainwin::tekstZbira(m("8"), zarez), QStringLiteral("8"));
    QCOMPARE(mainwin::porezZaUplatu(Value(m("120.40")), Value(m("100"))), std::optional<Money>(m("20.40")));
    QCOMPARE(mainwin::porezZaUplatu(Value(m("100")), Value(m("120.40"))), std::optional<Money>(m("-20.40")));
    QVERIFY(!mainwin::porezZaUplatu(Value::null(), Value(m("1"))).has_value());
    QVERIFY(mainwin::jeKolonaSati(QStringLiteral("RedovanRadSati")));
    QVERIFY(mainwin::jeKolonaSati(QStringLiteral("SatiPrekovremeni")));
    QVERIFY(!mainwin::jeKolonaSati(QStringLiteral("Obustave")));
    QVERIFY(!mainwin::jeKolonaSati(QStringLiteral("Redovanradsati").replace("sati", "SATI")));
}

// A date the box refused ("31.02.2027") and the button clicked before the
// focus went back to the box: the header is not saved, the clerk is told why,
// in the format the boxes show, and the box shows the stored date again.
void TstRunCycle::refusedBoxStopsTheSave()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    w.NoviObracun();
    const int zaglavlja = broj(c, "SELECT COUNT(*) FROM Obracun0");
    const QString sacuvano = mainwin::tekstPolja(w.rs0->value(QStringLiteral("DatumIsplate")));
    QVERIFY(!sacuvano.isEmpty());
    QLineEdit *b = w.txtObr(16);
    b->setText(QStringLiteral("31.02.2027"));
    b->setModified(true);
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK);
    w.NoviObracun();
    const QString poruka = DialogScript::last().prompt;
    QVERIFY2(poruka.startsWith(QStringLiteral("\"31.02.2027\" nije upisano: ")), qPrintable(poruka));
    QVERIFY2(poruka.contains(QStringLiteral("dd.MM.gggg")) && !poruka.contains(QStringLiteral("dd/MM")), qPrintable(poruka));
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun0"), zaglavlja);
    QCOMPARE(w.txtObr(16)->text(), sacuvano);
    QCOMPARE(mainwin::tekstPolja(w.rs0->value(QStringLiteral("DatumIsplate"))), sacuvano);
    // Mended, the header is saved with the date shown.
    b->setText(QStringLiteral("28.02.2027"));
    b->setModified(true);
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes, 2);
    w.NoviObracun();
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun0"), zaglavlja + 1);
    QCOMPARE(c.scalar("SELECT DatumIsplate FROM Obracun0 WHERE Broj = ?", {w.broj}).toDate(), QDate(2027, 2, 28));
}

// The run's date typed into a new header gives its payment month and the
// payout's number there, read from the month's headers. When that reading
// fails (here the headers' table is out of reach under another name) the
// date is not taken: the save stops, the clerk is told what failed, and the
// header holds what it held. With the table back the same date is taken.
void TstRunCycle::failedReadRefusesTheBox()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlate(*db);
    core::opcije().bKumulativ3 = true;
    mainwin::FrmMain w;
    w.ucitaj();
    w.NoviObracun();
    QCOMPARE(w.dugme("cmdNovi")->text(), QStringLiteral("&Upis obracuna"));
    const int zaglavlja = broj(c, "SELECT COUNT(*) FROM Obracun0");
    QStringList prije;
    for (const char *k : {"Datum", "UGodini", "UMesecu", "Isplata"})
        prije << mainwin::tekstPolja(w.rs0->value(QString::fromLatin1(k)));
    QVERIFY(prije.at(0) != QLatin1String("05.03.2024"));
    c.execute("ALTER TABLE Obracun0 RENAME TO Obracun0Van");
    QLineEdit *b = w.txtObr(mainwin::PoljeDatuma);
    b->setText(QStringLiteral("05.03.2024"));
    b->setModified(true);
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK);
    w.NoviObracun();
    c.execute("ALTER TABLE Obracun0Van RENAME TO Obracun0");
    QCOMPARE(DialogScript::records().size(), 1);
    const QString poruka = DialogScript::last().prompt;
    QVERIFY2(poruka.startsWith(QStringLiteral("\"05.03.2024\" nije upisano: Greška pri upisu u zaglavlje: ")),
             qPrintable(poruka));
    QVERIFY2(poruka.contains(QLatin1String("obracun0"), Qt::CaseInsensitive), qPrintable(poruka));
    QCOMPARE(b->text(), prije.at(0));
    QStringList posle;
    for (const char *k : {"Datum", "UGodini", "UMesecu", "Isplata"})
        posle << mainwin::tekstPolja(w.rs0->value(QString::fromLatin1(k)));
    QCOMPARE(posle, prije);
    QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun0"), zaglavlja);
    // Read again, the date is taken and the payment month follows it.
    QVERIFY(test::upisiUZaglavlje(w, mainwin::PoljeDatuma, QStringLiteral("05.03.2024")));
    QCOMPARE(w.rs0->value(QStringLiteral("Datum")).toDate(), QDate(2024, 3, 5));
    QCOMPARE(w.rs0->value(QStringLiteral("UGodini")).toString(), QStringLiteral("2024"));
    QCOMPARE(w.rs0->value(QStringLiteral("UMesecu")).toString(), QStringLiteral("03"));
}

// Box 7 says what it is whatever the window shows: "Startna zarada:" for a
// year from 2011, before any run, on a new header and on a stored run alike;
// changed on a stored run whose lines are made, the clerk is asked, and the
// lines follow (each line's share in proportion) or stay, and he is told so.
void TstRunCycle::box7OneLabelAndItsLines()
{
    QFETCH(test::Engine, engine);
    {
        auto prazna = test::PayrollFixture::createBlank(engine);
        if (!prazna)
            return;
        test::otvoriPlate(*prazna);
        mainwin::FrmMain w;
        w.ucitaj();
        QCOMPARE(w.lblObracun(7)->text(), QStringLiteral("Startna zarada:"));
        w.NoviObracun();
        QCOMPARE(w.lblObracun(7)->text(), QStringLiteral("Startna zarada:"));
        upisi(w, 0, QStringLiteral("2010"));
        QCOMPARE(w.lblObracun(7)->text(), QStringLiteral("Topli obrok za mjesec:"));
        QTest::keyClick(&w, Qt::Key_Escape);
    }
    auto db = test::PayrollFixture::create(engine);
    QVERIFY(db);
    db::Connection &c = db->conn();
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    QCOMPARE(w.broj, test::PayrollFixture::openRun);
    QCOMPARE(w.lblObracun(7)->text(), QStringLiteral("Startna zarada:"));
    auto linije = [&] {
        QMap<QString, QPair<Money, Money>> out;   // worker: BrutoTopliObrok, Bruto
        for (auto rs = c.query("SELECT Radnik, BrutoTopliObrok, Bruto, RedovanRad FROM Obracun WHERE Broj = ?",
                               {test::PayrollFixture::openRun});
             !rs->eof(); rs->moveNext())
            out.insert(rs->value(0).toString(), {test::iznos(rs->value(1)), test::iznos(rs->value(2))});
        return out;
    };
    const auto pre = linije();
    QVERIFY(!pre.isEmpty());
    const int brojLinija = broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = ? AND RedovanRad <> 0",
                                {test::PayrollFixture::openRun});
    QVERIFY(brojLinija > 0);

    // 0 -> 50, Yes: every line with regular work gets 50, its gross 50 more.
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    upisi(w, 7, QStringLiteral("50,00"));
    w.NoviObracun();
    QVERIFY2(DialogScript::last().prompt.contains(QStringLiteral("Startna zarada je promenjena sa 0,00 na 50,00")),
             qPrintable(DialogScript::last().prompt));
    auto posle = linije();
    int promenjeno = 0;
    for (auto it = pre.cbegin(); it != pre.cend(); ++it) {
        if (posle.value(it.key()).first.isZero())
            continue;
        ++promenjeno;
        QCOMPARE(posle.value(it.key()).first, m("50"));
        QCOMPARE(posle.value(it.key()).second, it.value().second + m("50"));
    }
    QCOMPARE(promenjeno, brojLinija);
    QCOMPARE(c.scalar("SELECT TopliObrok FROM Obracun0 WHERE Broj = ?", {test::PayrollFixture::openRun}).toMoney(), m("50"));

    // 50 -> 80, No: the lines stay, the clerk is told; the header keeps 80.
    DialogScript::start();
    DialogScript::answer(core::Odgovor::No);
    DialogScript::answer(core::Odgovor::OK);
    upisi(w, 7, QStringLiteral("80"));
    w.NoviObracun();
    QVERIFY2(DialogScript::last().prompt.startsWith(QStringLiteral("Linije obračuna nisu menjane")),
             qPrintable(DialogScript::last().prompt));
    QCOMPARE(linije(), posle);
    QCOMPARE(c.scalar("SELECT TopliObrok FROM Obracun0 WHERE Broj = ?", {test::PayrollFixture::openRun}).toMoney(), m("80"));

    // 80 -> 160, Yes: each line's 50 doubles.
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    upisi(w, 7, QStringLiteral("160"));
    w.NoviObracun();
    const auto treci = linije();
    for (auto it = posle.cbegin(); it != posle.cend(); ++it) {
        QCOMPARE(treci.value(it.key()).first, it.value().first + it.value().first);
        QCOMPARE(treci.value(it.key()).second, it.value().second + it.value().first);
    }
}

QTEST_MAIN(TstRunCycle)
#include "tst_runcycle.moc"
