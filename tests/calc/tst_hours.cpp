// Hours to amounts, and seniority, on lines held in memory (no run header:
// the hot-meal amount is the 63.00 of a run without one).

#include "CalcTestSupport.h"
#include "calc/Engine.h"

#include <QtTest>

using namespace kovra::calc;
using namespace kovra::calc::test;
using kovra::Money;
using kovra::Value;
using kovra::db::RecordsetPtr;

// Each test builds an engine under the October 2024 rules, puts one line into a detached
// recordset, runs one engine call on it and compares the columns with amounts worked out by hand.
// PreracunajSate turns the hour columns into amounts and returns the hours it counted, while
// ObracunajStaz fills in the years, percent and amount of seniority. Both write their results back
// into the line, so the checks read the recordset and also look at its edit mode. Engine and
// recordset are created afresh for each row or case, so no order between tests matters.
Q_DECLARE_METATYPE(kovra::Money)

namespace {
Money val(const RecordsetPtr &rs, const char *name) { return rs->value(QString::fromLatin1(name)).toMoney(); }
}

// Qt Test runs the private slots and pairs them by name: a slot ending in _data supplies the rows
// for the slot without that ending. Renaming one without the other breaks the pair.
class TestHours : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void amountsOfHours_data();
    void amountsOfHours();
    void fundRoundsHalfToEven_data();
    void fundRoundsHalfToEven();
    void noFund();
    void sickPay_data();
    void sickPay();
    void hotMealAndTotal_data();
    void hotMealAndTotal();
    void olderLayout();
    void failureLeavesLineUnchanged();
    void seniority_data();
    void seniority();
    void seniorityBaseAndSwitches();
};

void TestHours::amountsOfHours_data()
{
    QTest::addColumn<QString>("hoursColumn");
    QTest::addColumn<double>("hours");
    QTest::addColumn<QString>("amountColumn");
    // Money can be a column type here, and be read back by QFETCH, because it is declared as a
    // metatype above.
    QTest::addColumn<Money>("amount");
    // Fund 168, base 840.00: 5.00 an hour.
    QTest::newRow("regular") << "RedovanRadSati" << 160.0 << "RedovanRad" << m("800");
    QTest::newRow("paid at 70 %") << "Placeno70Sati" << 10.0 << "Placeno70" << m("35");
    QTest::newRow("suspension at 33 %") << "SuspenzijaSati" << 10.0 << "Suspenzija" << m("16.5");
    QTest::newRow("annual leave") << "GodisnjiSati" << 7.0 << "Godisnji" << m("35");
    QTest::newRow("business trip") << "SluzbeniPutSati" << 3.0 << "SluzbeniPut" << m("15");
    QTest::newRow("night work at 40 %") << "SatiRadNocu" << 10.0 << "DodatakRadNocu" << m("20");
    QTest::newRow("overtime at 100 %") << "SatiPrekovremeni" << 3.5 << "DodatakPrekovremeni" << m("17.5");
    QTest::newRow("holiday work") << "SatiRadPraznik" << 1.0 << "DodatakPraznik" << m("5");
    // Complex work follows iProcDezurstvo in this edition: 2 × 5.00 × 50 % = 5.00.
    QTest::newRow("complex work at Sunday rate 50 %") << "SatiSlozeniRad" << 2.0 << "SlozeniRad" << m("5");
}

void TestHours::amountsOfHours()
{
    QFETCH(QString, hoursColumn);
    QFETCH(double, hours);
    QFETCH(QString, amountColumn);
    QFETCH(Money, amount);
    EngineOptions o;
    // These two options supply the 40 % and 50 % in the rows; the 70 % and 33 % are not set by the
    // test.
    o.iProcRadNocu = 40;
    o.iProcDezurstvo = 50;
    Engine e;
    setUp(e, Rules::FromOctober2024, o);
    auto rs = detachedLines();
    // The hours column comes from the row, so each run fills a single hour column beside the fund
    // and the base.
    addLine(*rs, e.stope(), 1, {{"Fond", 168.0}, {"Osnovica", m("840")}, {hoursColumn, hours}});
    e.PreracunajSate(rs.get());
    QCOMPARE(rs->value(amountColumn).toMoney(), amount);
    // The line is computed after the amounts.
    QVERIFY(val(rs, "Bruto") > m("0"));
    // No edit may be left open: PreracunajSate has to store the line itself.
    QCOMPARE(rs->editMode(), kovra::db::EditMode::None);
}

void TestHours::fundRoundsHalfToEven_data()
{
    QTest::addColumn<double>("fond");
    QTest::newRow("167.5") << 167.5;
    QTest::newRow("168.5") << 168.5;
}

// Both funds must become 168. Unrounded, 167.5 would give 421.25; rounding half up would make
// 168.5 into 169 and give 417.51.
void TestHours::fundRoundsHalfToEven()
{
    QFETCH(double, fond);
    Engine e;
    setUp(e, Rules::FromOctober2024);
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 1, {{"Fond", fond}, {"Osnovica", m("840")}, {"RedovanRadSati", 84.0}});
    e.PreracunajSate(rs.get());
    QCOMPARE(val(rs, "RedovanRad"), m("420"));   // 84 / 168 × 840
}

// With a fund of 0 there is no hourly rate to divide out. The call returns 0, clears the typed
// hours, leaves the old amount alone and reports the reason through the status panel.
void TestHours::noFund()
{
    Engine e;
    setUp(e, Rules::FromOctober2024);
    QString status;
    e.setStatusPanel([&](const QString &t) { status = t; });
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 1,
            {{"Fond", 0.0}, {"Osnovica", m("840")}, {"RedovanRadSati", 100.0}, {"RedovanRad", m("123")}});
    QCOMPARE(e.PreracunajSate(rs.get()), 0.0f);
    QCOMPARE(rs->value(QStringLiteral("RedovanRadSati")).toDouble(), 0.0);
    QCOMPARE(val(rs, "RedovanRad"), m("123"));
    // The gross stays 0 although the line holds 123.00 of regular pay, so the line calculation
    // must not run on this path.
    QCOMPARE(val(rs, "Bruto"), m("0"));
    QCOMPARE(rs->editMode(), kovra::db::EditMode::None);
    QCOMPARE(status, QStringLiteral("Sati se ne mogu unositi ako je mesecni fond 0"));
}

void TestHours::sickPay_data()
{
    QTest::addColumn<int>("percent");
    QTest::newRow("100 %") << 100;
    QTest::newRow("70 %") << 70;
}

void TestHours::sickPay()
{
    QFETCH(int, percent);
    EngineOptions o;
    // Both sick-pay percents take the same value, so one row checks the two columns together. The
    // maternity amount must not move with either.
    o.iProcBolDo60 = percent;
    o.iProcBolOd60 = percent;
    Engine e;
    setUp(e, Rules::FromOctober2024, o);
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 4,   // status 4: no employer rates to read
            {{"Fond", 176.0}, {"Osnovica", m("1234.56")}, {"BolovanjeDo60Sati", 40.0},
             {"BolovanjeOd60Sati", 16.0}, {"PorodiljeSati", 8.0}});
    e.PreracunajSate(rs.get());
    // October 2024 rules, employee contributions 10 % + 0.5 %, nothing taxed below 700.
    // 40 hours: 1234.56 × 40 / 176 = 280.58, less 28.06 and 1.40: net 251.12.
    //   100 %: 251.12 back to 280.58.
    //   70 %: 175.784 → 175.78, whose gross 196.40 loses 19.64 and 0.98.
    // 16 hours: 112.23, less 11.22 and 0.56: net 100.45.
    //   100 %: back to 112.23.
    //   70 %: 70.315 → 70.32, whose gross 78.57 loses 7.86 and 0.39.
    // 8 hours, always 100 %: 56.12, less 5.61 and 0.28: net 50.23, back to 56.12.
    QCOMPARE(val(rs, "BolovanjeDo60"), percent == 100 ? m("280.58") : m("196.4"));
    QCOMPARE(val(rs, "BolovanjeOd60"), percent == 100 ? m("112.23") : m("78.57"));
    QCOMPARE(val(rs, "Porodilje"), m("56.12"));
}

void TestHours::hotMealAndTotal_data()
{
    QTest::addColumn<bool>("mav");
    QTest::addColumn<double>("regular");
    QTest::addColumn<float>("total");
    QTest::addColumn<Money>("meal");
    QTest::addColumn<Money>("slozeni");
    // 84 regular hours, 4 complex-work and 2 Sunday hours, 10 of a column that only begins with "Sati".
    QTest::newRow("half the fund, other edition") << false << 84.0 << 90.0f << m("33.75") << m("20");
    // The client edition leaves the complex-work and Sunday hours out of the total, so the meal is
    // 63.00 × 84 / 168 = 31.50. It also pays complex work by iProcSlozeni: 4 × 5.00 × 10 % = 2.00.
    QTest::newRow("half the fund, client edition") << true << 84.0 << 84.0f << m("31.5") << m("2");
    // The total may exceed the fund but the meal may not exceed its full amount: 174 / 168 of
    // 63.00 would be 65.25, and 63.00 is expected.
    QTest::newRow("the whole fund") << false << 168.0 << 174.0f << m("63") << m("20");
}

void TestHours::hotMealAndTotal()
{
    QFETCH(bool, mav);
    QFETCH(double, regular);
    QFETCH(float, total);
    QFETCH(Money, meal);
    QFETCH(Money, slozeni);
    EngineOptions o;
    o.bMav = mav;
    o.iProcSlozeni = 10;
    Engine e;
    setUp(e, Rules::FromOctober2024, o);
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 1,
            {{"Fond", 168.0}, {"Osnovica", m("840")}, {"RedovanRadSati", regular}, {"SatiSlozeniRad", 4.0},
             {"SatiDezurstvo", 2.0}, {"SatiOdobrenaPreraspodela", 10.0}, {"SatiSvi", 99.0}});
    QCOMPARE(e.PreracunajSate(rs.get()), total);
    QCOMPARE(val(rs, "BrutoTopliObrok"), meal);
    QCOMPARE(val(rs, "SlozeniRad"), slozeni);
    // The 99 stored beforehand is overwritten and must not be counted as hours itself, although
    // its name begins with "Sati" too.
    QCOMPARE(rs->value(QStringLiteral("SatiSvi")).toDouble(), double(total));
    // Supplements, with complex work in the newer layout.
    QCOMPARE(val(rs, "Dodaci"), m("10") + slozeni);
}

// In the older layout the suspension amount and the hour total keep their stored values: 4 hours
// at 33 % would have given 6.60, not 7.00. Complex work is still computed, but is not added to the
// supplements.
void TestHours::olderLayout()
{
    Engine e;
    setUp(e, Rules::FromOctober2024);
    auto rs = detachedLines(false);
    addLine(*rs, e.stope(), 1,
            {{"Fond", 168.0}, {"Osnovica", m("840")}, {"RedovanRadSati", 80.0}, {"SuspenzijaSati", 4.0},
             {"SatiSlozeniRad", 2.0}, {"Suspenzija", m("7")}, {"SatiSvi", 5.0}});
    QCOMPARE(e.PreracunajSate(rs.get()), 86.0f);   // suspension hours still count; other edition adds complex work
    QCOMPARE(val(rs, "Suspenzija"), m("7"));
    QCOMPARE(rs->value(QStringLiteral("SatiSvi")).toDouble(), 5.0);
    QCOMPARE(val(rs, "SlozeniRad"), m("10"));
    QCOMPARE(val(rs, "Dodaci"), m("0"));
}

void TestHours::failureLeavesLineUnchanged()
{
    Engine e;
    setUp(e, Rules::FromOctober2024);
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 1,
            {{"Fond", 168.0}, {"Osnovica", m("840")}, {"RedovanRadSati", 80.0}, {"RedovanRad", m("1")}});
    // A Null in one hour column must make the whole call fail. It is stored with update() first,
    // so that the closed edit mode checked at the end is the engine's doing.
    rs->setValue(QStringLiteral("GodisnjiSati"), Value::null());
    rs->update();
    QCOMPARE(e.PreracunajSate(rs.get()), 0.0f);
    // 80 hours at 5.00 would be 400.00; the old 1.00 shows that no partial result was kept.
    QCOMPARE(val(rs, "RedovanRad"), m("1"));
    QCOMPARE(rs->editMode(), kovra::db::EditMode::None);
}

// The percent grows by 0.5 a year up to 10 years, 0.75 up to 20 and 1 beyond. So 25 years give 5 +
// 7.5 + 5 = 17.5. Years are rounded before the percent is taken: 130 months are 10.83 years, which
// become 10.8 and 5.6 %, or 11 and 5.75 %.
void TestHours::seniority_data()
{
    QTest::addColumn<int>("months");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<Money>("years");
    QTest::addColumn<Money>("percent");
    QTest::addColumn<Money>("amount");   // of a base of 1000.00
    QTest::newRow("60") << 60 << 1 << m("5") << m("2.5") << m("25");
    QTest::newRow("144") << 144 << 1 << m("12") << m("6.5") << m("65");
    QTest::newRow("240") << 240 << 1 << m("20") << m("12.5") << m("125");
    QTest::newRow("300") << 300 << 1 << m("25") << m("17.5") << m("175");
    QTest::newRow("130, one decimal") << 130 << 1 << m("10.8") << m("5.6") << m("56");
    QTest::newRow("130, no decimals") << 130 << 0 << m("11") << m("5.75") << m("57.5");
    QTest::newRow("125, one decimal") << 125 << 1 << m("10.4") << m("5.3") << m("53");
    QTest::newRow("125, no decimals") << 125 << 0 << m("10") << m("5") << m("50");
    QTest::newRow("3, one decimal: half to even") << 3 << 1 << m("0.2") << m("0.1") << m("1");
    QTest::newRow("negative: none") << -14 << 1 << m("0") << m("0") << m("0");
}

void TestHours::seniority()
{
    QFETCH(int, months);
    QFETCH(int, decimals);
    QFETCH(Money, years);
    QFETCH(Money, percent);
    QFETCH(Money, amount);
    EngineOptions o;
    o.bStazObracunaj = true;
    o.iZaokruzenje = decimals;
    Engine e;
    setUp(e, Rules::FromOctober2024, o);
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 1, {{"Fond", 176.0}, {"RedovanRad", m("1000")}});
    // Earlier service of 2 months, the rest from the employment date.
    e.StazGodRadnika = 0;
    e.StazMesRadnika = 2;
    const QDate monthStart(2024, 10, 1);
    // The date falls on the 21st, yet the month of employment must count whole. For 60 months it
    // is 21 December 2019, 58 calendar months before October 2024, plus the 2 earlier ones. For
    // -14 it lies in the future.
    e.ObracunajStaz(*rs, monthStart.addMonths(-(months - 2)).addDays(20), monthStart);
    QCOMPARE(val(rs, "StazGodina"), years);
    QCOMPARE(val(rs, "StazProcenat"), percent);
    QCOMPARE(val(rs, "StazIznos"), amount);
    QCOMPARE(rs->editMode(), kovra::db::EditMode::None);
}

void TestHours::seniorityBaseAndSwitches()
{
    auto run = [](bool mav, bool on, bool lineSwitch, const char *osnovica, double fond) {
        EngineOptions o;
        o.bStazObracunaj = on;
        o.bMav = mav;
        Engine e;
        setUp(e, Rules::FromOctober2024, o);
        auto rs = detachedLines();
        addLine(*rs, e.stope(), 1,
                {{"Fond", fond}, {"RedovanRad", m("1000")}, {"Osnovica", m(osnovica)}, {"Bruto", m("3000")},
                 {"StazObracunaj", lineSwitch}});
        e.StazGodRadnika = 10;
        e.StazMesRadnika = 0;
        // 31 January to 1 February: one month.
        e.ObracunajStaz(*rs, QDate(2024, 1, 31), QDate(2024, 2, 1));
        return std::tuple{val(rs, "StazGodina"), val(rs, "StazProcenat"), val(rs, "StazIznos")};
    };
    // 121 months: 10.1 years, 5.08 %.
    QCOMPARE(run(false, true, true, "2000", 176), std::tuple(m("10.1"), m("5.08"), m("50.8")));
    // The client edition takes the line's base amount instead, 2000.00, and the next case falls
    // back to the gross of 3000.00 when that is 0.
    QCOMPARE(run(true, true, true, "2000", 176), std::tuple(m("10.1"), m("5.08"), m("101.6")));
    QCOMPARE(run(true, true, true, "0", 176), std::tuple(m("10.1"), m("5.08"), m("152.4")));
    // Either switch, the option here or the line's own in the next case, only zeroes the amount;
    // years and percent are still written.
    QCOMPARE(run(false, false, true, "2000", 176), std::tuple(m("10.1"), m("5.08"), m("0")));
    QCOMPARE(run(false, true, false, "2000", 176), std::tuple(m("10.1"), m("5.08"), m("0")));
    // Without a fund even the years and percent are 0.
    QCOMPARE(run(false, true, true, "2000", 0), std::tuple(m("0"), m("0"), m("0")));
}

// The tests run without a GUI application. The moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestHours)
#include "tst_hours.moc"
