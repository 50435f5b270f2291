// Ties at every rounding point of the engine: decided on the exact decimal
// value, halves to even, in the rounding functions and in each form of the
// line calculation that rounds (contributions, tax, seniority, hours, relief).

#include "CalcTestSupport.h"
#include "calc/Engine.h"
#include "calc/LineStages.h"
#include "calc/Rounding.h"

#include <QtTest>

using namespace kovra::calc;
using namespace kovra::calc::test;
using kovra::Money;
using kovra::Value;

Q_DECLARE_METATYPE(kovra::Money)

class TestRounding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void percentages_data();
    void percentages();
    void fractions_data();
    void fractions();
    void doubles_data();
    void doubles();
    void badArguments();
    void tiesOnTheLine_data();
    void tiesOnTheLine();
};

void TestRounding::percentages_data()
{
    QTest::addColumn<Money>("amount");
    QTest::addColumn<Money>("rate");
    QTest::addColumn<Money>("expected");
    auto row = [](const char *a, const char *r, const char *x) {
        QTest::newRow(qPrintable(QStringLiteral("%1 %% of %2").arg(QLatin1String(r), QLatin1String(a))))
            << m(a) << m(r) << m(x);
    };
    // 4.025 lies a little above its double and 4.015 a little below; both are
    // halves, and each goes to its even neighbour.
    row("805", "0.5", "4.02");
    row("803", "0.5", "4.02");
    row("813", "0.5", "4.06");
    row("640.25", "10", "64.02");
    row("641.15", "10", "64.12");
    row("-805", "0.5", "-4.02");
    row("-803", "0.5", "-4.02");
    // Just off the half: the nearest cent.
    row("805.02", "0.5", "4.03");
    row("804.98", "0.5", "4.02");
    row("0.01", "50", "0");
    row("0.03", "50", "0.02");
    // Four decimals on both sides: 123.4567 × 15.55 / 100 = 19.19751685.
    row("123.4567", "15.55", "19.2");
    row("1000000", "9", "90000");
}

void TestRounding::percentages()
{
    QFETCH(Money, amount);
    QFETCH(Money, rate);
    QFETCH(Money, expected);
    QCOMPARE(pctRound(amount, rate), expected);
    QCOMPARE(pctRound(rate, amount), expected);
    QCOMPARE(perHundredRound(rate, amount), expected);
    QCOMPARE(perHundredRound(amount, rate), expected);
}

void TestRounding::fractions_data()
{
    QTest::addColumn<Money>("amount");
    QTest::addColumn<qint64>("num");
    QTest::addColumn<qint64>("den");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<Money>("expected");
    // 64.05 ÷ 168 × 84 = 32.025
    QTest::newRow("meal half") << m("64.05") << qint64(84) << qint64(168) << 2 << m("32.02");
    QTest::newRow("meal 3 of 168") << m("63") << qint64(3) << qint64(168) << 2 << m("1.12");
    QTest::newRow("meal 5 of 168") << m("63") << qint64(5) << qint64(168) << 2 << m("1.88");
    // A true division: 100 ÷ 3 = 33.333…, 200 ÷ 3 = 66.666…
    QTest::newRow("third") << m("100") << qint64(1) << qint64(3) << 2 << m("33.33");
    QTest::newRow("two thirds") << m("100") << qint64(2) << qint64(3) << 2 << m("66.67");
    QTest::newRow("negative two thirds") << m("-100") << qint64(2) << qint64(3) << 2 << m("-66.67");
    QTest::newRow("negative denominator") << m("100") << qint64(2) << qint64(-3) << 2 << m("-66.67");
    // Years of service: 3 ÷ 12 = 0.25, 9 ÷ 12 = 0.75, 30 ÷ 12 = 2.5.
    QTest::newRow("3 months, one decimal") << m("3") << qint64(1) << qint64(12) << 1 << m("0.2");
    QTest::newRow("9 months, one decimal") << m("9") << qint64(1) << qint64(12) << 1 << m("0.8");
    QTest::newRow("30 months, no decimals") << m("30") << qint64(1) << qint64(12) << 0 << m("2");
    QTest::newRow("42 months, no decimals") << m("42") << qint64(1) << qint64(12) << 0 << m("4");
    QTest::newRow("1 month, three decimals") << m("1") << qint64(1) << qint64(12) << 3 << m("0.083");
    // Relief at 80 %, kept to four decimals: 90.01 × 0.8 = 72.008.
    QTest::newRow("relief") << m("90.01") << qint64(8) << qint64(10) << 4 << m("72.008");
    // 0.0005 × 7 / 10 = 0.00035 → 0.0004; 0.0015 × 7 / 10 = 0.00105 → 0.001.
    QTest::newRow("fourth decimal up") << m("0.0005") << qint64(7) << qint64(10) << 4 << m("0.0004");
    QTest::newRow("fourth decimal down") << m("0.0015") << qint64(7) << qint64(10) << 4 << m("0.001");
}

void TestRounding::fractions()
{
    QFETCH(Money, amount);
    QFETCH(qint64, num);
    QFETCH(qint64, den);
    QFETCH(int, decimals);
    QFETCH(Money, expected);
    QCOMPARE(mulDivRound(amount, num, den, decimals), expected);
    // The same ratio as four-decimal factors.
    QCOMPARE(mulDivRound(amount, Money::fromUnits(num), Money::fromUnits(den), decimals), expected);
}

void TestRounding::doubles_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<Money>("expected");
    // Decimal halves whose doubles lie above or below the half.
    QTest::newRow("4.025") << 4.025 << 2 << m("4.02");
    QTest::newRow("4.015") << 4.015 << 2 << m("4.02");
    QTest::newRow("4.065") << 4.065 << 2 << m("4.06");
    QTest::newRow("64.025") << 64.025 << 2 << m("64.02");
    QTest::newRow("64.115") << 64.115 << 2 << m("64.12");
    QTest::newRow("1.005") << 1.005 << 2 << m("1");
    QTest::newRow("2.675") << 2.675 << 2 << m("2.68");
    QTest::newRow("-4.015") << -4.015 << 2 << m("-4.02");
    QTest::newRow("1234567.895") << 1234567.895 << 2 << m("1234567.9");
    // Results of arithmetic carry noise in the last bits.
    QTest::newRow("805 × 0.005") << 805 * 0.005 << 2 << m("4.02");
    QTest::newRow("64.05 ÷ 168 × 84") << 64.05 / 168.0 * 84.0 << 2 << m("32.02");
    QTest::newRow("0.1 × 3") << 0.1 * 3 << 2 << m("0.3");
    QTest::newRow("off the half") << 4.02500001 << 2 << m("4.03");
    QTest::newRow("other decimals 0.25") << 0.25 << 1 << m("0.2");
    QTest::newRow("other decimals 0.35") << 0.35 << 1 << m("0.4");
    QTest::newRow("whole 2.5") << 2.5 << 0 << m("2");
    QTest::newRow("whole 3.5") << 3.5 << 0 << m("4");
    QTest::newRow("four decimals 1.00005") << 1.00005 << 4 << m("1");
    QTest::newRow("tiny") << 1e-9 << 2 << m("0");
    QTest::newRow("zero") << 0.0 << 2 << m("0");
    QTest::newRow("large") << 123456789012.345 << 2 << m("123456789012.34");
}

void TestRounding::doubles()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(Money, expected);
    QCOMPARE(roundDecimals(value, decimals), expected);
    if (decimals == 2)
        QCOMPARE(round2(value), expected);
}

void TestRounding::badArguments()
{
    QVERIFY_THROWS_EXCEPTION(std::domain_error, mulDivRound(m("1"), 1, 0));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, mulDivRound(m("1"), 1, 2, 5));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, roundDecimals(1.0, -1));
    QVERIFY_THROWS_EXCEPTION(kovra::MoneyOverflow, round2(std::numeric_limits<double>::quiet_NaN()));
    QVERIFY_THROWS_EXCEPTION(kovra::MoneyOverflow, round2(1e300));
    QVERIFY_THROWS_EXCEPTION(kovra::MoneyOverflow, pctRound(Money::max(), m("200")));
    QVERIFY_THROWS_EXCEPTION(kovra::MoneyOverflow, mulDivRound(Money::max(), 3, 2));
}

// Each form of the line calculation that rounds, on an amount whose exact
// result is a half (or, for the relief, lies between cents).
void TestRounding::tiesOnTheLine_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<Money>("amount");
    QTest::addColumn<Money>("rate");
    QTest::addColumn<Money>("expected");
    auto row = [](const char *form, const char *a, const char *r, const char *x) {
        QTest::newRow(qPrintable(QStringLiteral("%1 %2 at %3").arg(QLatin1String(form), QLatin1String(a),
                                                                   QLatin1String(r))))
            << QString::fromLatin1(form) << m(a) << m(r) << m(x);
    };
    // Employee and employer contributions: gross × rate / 100.
    row("contribution", "805", "0.5", "4.02");
    row("contribution", "803", "0.5", "4.02");
    row("contribution", "641.15", "10", "64.12");
    row("contribution", "-805", "0.5", "-4.02");
    // Employer contributions on the travel costs of a newly employed worker: rate / 100 × amount.
    row("travel contribution", "805", "0.5", "4.02");
    row("travel contribution", "813", "0.5", "4.06");
    // From 2022, the tax above the limit: (amount − limit) × rate / 100, limit 700.
    row("tax above limit", "1340.25", "10", "64.02");
    row("tax above limit", "1341.15", "10", "64.12");
    // From 2022, the fixed part of the lower bracket: (D − O) × rate / 100 with O = 700.
    row("tax fixed part", "1340.25", "10", "64.02");
    row("tax fixed part", "1503", "0.5", "4.02");
    // Before 2022, the flat tax: rate / 100 × amount.
    row("flat tax", "72.5", "9", "6.52");
    row("flat tax", "50.5", "9", "4.54");
    row("flat tax", "805", "0.5", "4.02");
    // Before 2022, the crisis surcharge above the limit 766: (amount − 766) × rate / 100.
    row("crisis surcharge", "1571", "0.5", "4.02");
    row("crisis surcharge", "1569", "0.5", "4.02");
    // Seniority of one year (0.5 %) on the base pay: percent / 100 × base.
    row("seniority", "805", "0.5", "4.02");
    row("seniority", "803", "0.5", "4.02");
    // Seniority on the line: base × percent / 100 (full hours) ...
    row("seniority on the line", "805", "0.5", "4.02");
    row("seniority on the line", "803", "0.5", "4.02");
    // ... and with half the fund worked (176 fund, 88 hours): base × percent / 100 × 88 / 176.
    row("seniority, half the fund", "1610", "0.5", "4.02");
    row("seniority, half the fund", "1606", "0.5", "4.02");
    // Hours: standby hours of 5.00 an hour (840 on a fund of 168) at the rate: hours here in the amount column.
    row("standby hours", "0.01", "50", "0.02");
    row("standby hours", "0.03", "50", "0.08");
    row("regular hours", "8.005", "100", "40.02");
    row("regular hours", "8.003", "100", "40.02");
    // Hot meal 63.00 for a month of 168 hours, hours worked in the amount column.
    row("hot meal", "3", "0", "1.12");
    row("hot meal", "5", "0", "1.88");
    // Relief of a newly employed worker in the first quarter of 2012: 80 % of
    // the tax at the flat rate, kept to four decimals.
    row("relief", "900.1", "10", "72.008");
    row("relief", "900.3", "10", "72.024");
    row("relief", "900.15", "10", "72.016");
}

void TestRounding::tiesOnTheLine()
{
    QFETCH(QString, form);
    QFETCH(Money, amount);
    QFETCH(Money, rate);
    QFETCH(Money, expected);
    const Money big = m("100000000");
    const auto noEmployerRates = [](const char *) { return StopePoslodavca{}; };

    if (form == QLatin1String("contribution")) {
        ContribLine c;
        c.G = amount;
        c.PIO = c.Zdravstvo = c.Nezaposleni = rate;
        c.PIO_posl = c.Zdravstvo_posl = c.Nezaposleni_posl = rate;
        obracunajDoprinose(c, RateSet{}, noEmployerRates);
        QCOMPARE(c.PIOIznos, expected);
        QCOMPARE(c.NezaposleniIznos, expected);
        QCOMPARE(c.PIO_posl_Izn, expected);
        QCOMPARE(c.Doprinosi, expected * 3);
    } else if (form == QLatin1String("travel contribution")) {
        ContribLine c;
        c.Status = 2;
        c.BrutoPutniTroskovi = amount;
        RateSet r;
        r.StopaDoprinosa201 = rate;
        obracunajDoprinose(c, r, noEmployerRates);
        QCOMPARE(c.PIO_posl_Izn, expected);
    } else if (form == QLatin1String("tax above limit")) {
        RateSet r;
        r.PorezOslobodjen = m("700");
        r.PorezDonjaGranica = big;
        r.PorezGornjaGranica = big;
        r.PorezStopa1 = rate;
        TaxLine t;
        t.Ukupno = amount;
        obracunajPorez(t, RunPeriod::of("2023", "05"), r, Money());
        QCOMPARE(t.Porez, expected);
    } else if (form == QLatin1String("tax fixed part")) {
        RateSet r;
        r.PorezOslobodjen = m("700");
        r.PorezDonjaGranica = amount;
        r.PorezGornjaGranica = big;
        r.PorezStopa1 = rate;
        TaxLine t;
        t.Ukupno = amount + m("0.01");
        obracunajPorez(t, RunPeriod::of("2023", "05"), r, Money());
        QCOMPARE(t.PorezFiksno, expected);
        QCOMPARE(t.Porez, expected);   // nothing taxed above D
    } else if (form == QLatin1String("flat tax")) {
        RateSet r;
        r.PorezStopa1 = rate;
        r.PorezStopa2 = m("6");
        TaxLine t;
        t.Ukupno = amount;
        obracunajPorez(t, RunPeriod::of("2021", "05"), r, m("1000"));
        QCOMPARE(t.PorezFiksno, expected);
        QCOMPARE(t.Porez, expected);
    } else if (form == QLatin1String("crisis surcharge")) {
        RateSet r;
        r.PorezStopa2 = rate;
        TaxLine t;
        t.Ukupno = amount;
        obracunajPorez(t, RunPeriod::of("2021", "05"), r, m("766"));
        QCOMPARE(t.Porez2, expected);
        QCOMPARE(t.Porez, expected);
    } else if (form == QLatin1String("seniority")) {
        QCOMPARE(rate, m("0.5"));
        EngineOptions o;
        o.bStazObracunaj = true;
        Engine e;
        setUp(e, Rules::FromOctober2024, o);
        auto rs = detachedLines();
        addLine(*rs, e.stope(), 1, {{"Fond", 176.0}, {"RedovanRad", amount}});
        e.StazGodRadnika = 1;
        e.StazMesRadnika = 0;
        e.ObracunajStaz(*rs, QDate(2024, 10, 1), QDate(2024, 10, 31));
        QCOMPARE(rs->value(QStringLiteral("StazProcenat")).toMoney(), rate);
        QCOMPARE(rs->value(QStringLiteral("StazIznos")).toMoney(), expected);
    } else if (form.startsWith(QLatin1String("seniority"))) {
        const bool half = form.contains(QLatin1String("half"));
        EngineOptions o;
        o.bStazObracunaj = true;
        o.bStazDodaj = true;
        Engine e;
        setUp(e, Rules::FromOctober2024, o);
        auto rs = detachedLines();
        addLine(*rs, e.stope(), 1,
                {{"Osnovica", amount}, {"RedovanRad", m("1000")}, {"StazProcenat", rate},
                 {"Fond", half ? 176.0 : 0.0}, {"RedovanRadSati", half ? 88.0 : 0.0}});
        QVERIFY(e.ObracunajRadnika(rs.get(), true));
        QCOMPARE(rs->value(QStringLiteral("StazIznos")).toMoney(), expected);
    } else if (form.endsWith(QLatin1String("hours")) || form == QLatin1String("hot meal")) {
        const bool standby = form.startsWith(QLatin1String("standby"));
        EngineOptions o;
        o.iProcDezurstvo = int(rate.raw() / Money::Scale);
        Engine e;
        setUp(e, Rules::FromOctober2024, o);
        auto rs = detachedLines();
        addLine(*rs, e.stope(), 1,
                {{"Fond", 168.0}, {"Osnovica", m("840")},
                 {standby ? "SatiDezurstvo" : "RedovanRadSati", amount.toDouble()}});
        e.PreracunajSate(rs.get());
        const char *column = standby ? "DodatakDezurstvo" : form == QLatin1String("hot meal") ? "BrutoTopliObrok"
                                                                                            : "RedovanRad";
        QCOMPARE(rs->value(QString::fromLatin1(column)).toMoney(), expected);
    } else if (form == QLatin1String("relief")) {
        RateSet r;
        r.PorezStopa1 = rate;
        TaxLine t;
        t.Ukupno = amount;
        t.Status = 2;
        obracunajPorez(t, RunPeriod::of("2012", "03"), r, m("1000"));
        QCOMPARE(t.UPlacenPorez, expected);
        // The tax itself is whole cents, 10 % of the amount with a half cent
        // to the even cent; only the relief keeps four decimals.
        static const QHash<QString, QString> porez = {
            {QStringLiteral("900.1"), QStringLiteral("90.01")},
            {QStringLiteral("900.3"), QStringLiteral("90.03")},
            {QStringLiteral("900.15"), QStringLiteral("90.02")},   // 90.015: the even cent
        };
        QVERIFY2(porez.contains(amount.toPlainString()), qPrintable(amount.toPlainString()));
        QCOMPARE(t.Porez, m(porez.value(amount.toPlainString()).toLatin1().constData()));
    } else {
        QFAIL(qPrintable(form));
    }
}

QTEST_GUILESS_MAIN(TestRounding)
#include "tst_rounding.moc"
