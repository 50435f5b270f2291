// Bracket table, net-to-gross and gross-to-net conversion, and the property
// that the conversion is the inverse of the line calculation.

#include "CalcTestSupport.h"
#include "calc/Engine.h"
#include "calc/LineStages.h"

#include <QtTest>

using namespace kovra::calc;
using namespace kovra::calc::test;
using kovra::Money;
using kovra::Value;

Q_DECLARE_METATYPE(kovra::Money)

class TestConversions : public QObject {
    Q_OBJECT

    // An engine whose employee contributions are one rate `c` and whose
    // scale is as given; run of `godina`.
    static void single(Engine &e, const char *godina, const char *c, const char *s1, const char *s2,
                       const char *s3, const char *o, const char *d, const char *g, const char *krizni)
    {
        EngineOptions opt;
        opt.cOsnovicaBrutoKrizni = m(krizni);
        e.setOptions(opt);
        e.setTekuciObracun(1, QString::fromLatin1(godina), QStringLiteral("05"));
        RateSet r;
        r.StopaDoprinosa101 = m(c);
        r.ZbirStopaRadnika = m(c);
        r.PorezStopa1 = m(s1);
        r.PorezStopa2 = m(s2);
        r.PorezStopa3 = m(s3);
        r.PorezOslobodjen = m(o);
        r.PorezDonjaGranica = m(d);
        r.PorezGornjaGranica = m(g);
        e.setStope(r);
        e.PripremiRazrede();
    }

private Q_SLOTS:
    void bracketTable_data();
    void bracketTable();
    void bracketTableCrisisVariant();
    void conversionsOfSetConstants_data();
    void conversionsOfSetConstants();
    void rulesFollowRunYear();
    void directionsAgreeBefore2022_data();
    void directionsAgreeBefore2022();
    void runYearNotANumber();
    void forwardingOperations();
    void netOfNegativeGrossWithPaid();
    void inverseOfLineCalculation_data();
    void inverseOfLineCalculation();
    void inverseWhereLineTaxesOtherwise_data();
    void inverseWhereLineTaxesOtherwise();
    void grossesAcrossAMillion();
    void publishedFigures_data();
    void publishedFigures();
    void topBracket_data();
    void topBracket();
};

void TestConversions::bracketTable_data()
{
    QTest::addColumn<QString>("c");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // Scale 700 / 700.01 / 1000 at 0 / 9 / 15 %, no crisis limit.
    const char *rows[][3] = {
        {"15.5", "Faktor0", "0.845"},       {"15.5", "Faktor1", "0.845"},
        {"15.5", "Faktor2", "0.755"},       {"15.5", "Faktor3", "0.695"},
        {"15.5", "NetoGranica1", "591.49"}, {"15.5", "Konstanta1", "0"},
        {"15.5", "NetoGranica2", "591.51"}, {"15.5", "Konstanta2", "63.0024"},
        {"15.5", "NetoGranica3", "817.99"},
        // The top bracket's line meets bracket 2 at 818.00, the net of the
        // upper limit itself (not at the threshold one cent below).
        {"15.5", "Konstanta3", "123"},
        {"10.5", "Faktor0", "0.895"},       {"10.5", "NetoGranica1", "626.49"},
        {"10.5", "NetoGranica2", "626.51"}, {"10.5", "Konstanta2", "63.002"},
        {"10.5", "NetoGranica3", "867.99"}, {"10.5", "Konstanta3", "123"},
        {"10.5", "BrutoGranica1", "700"},   {"10.5", "BrutoGranica2", "700.01"},
        {"10.5", "BrutoGranica3", "1000"},
    };
    for (const auto &r : rows)
        QTest::newRow(qPrintable(QStringLiteral("c%1 %2").arg(QLatin1String(r[0]), QLatin1String(r[1]))))
            << QString::fromLatin1(r[0]) << QString::fromLatin1(r[1]) << QString::fromLatin1(r[2]);
}

void TestConversions::bracketTable()
{
    QFETCH(QString, c);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    Engine e;
    single(e, "2023", qPrintable(c), "0", "9", "15", "700", "700.01", "1000", "0");
    const RazrediNetoBruto &t = e.razredi();
    const QHash<QString, Money> f = {
        {"Konstanta1", t.Konstanta1},   {"Konstanta2", t.Konstanta2},   {"Konstanta3", t.Konstanta3},
        {"Faktor0", t.Faktor0},         {"Faktor1", t.Faktor1},         {"Faktor2", t.Faktor2},
        {"Faktor3", t.Faktor3},         {"NetoGranica1", t.NetoGranica1}, {"NetoGranica2", t.NetoGranica2},
        {"NetoGranica3", t.NetoGranica3}, {"BrutoGranica1", t.BrutoGranica1},
        {"BrutoGranica2", t.BrutoGranica2}, {"BrutoGranica3", t.BrutoGranica3}};
    QCOMPARE(f.value(field), m(qPrintable(expected)));
}

void TestConversions::bracketTableCrisisVariant()
{
    Engine e;
    single(e, "2021", "21", "9", "5", "0", "700", "700.01", "1000", "766");
    QCOMPARE(e.razredi().Faktor2, m("0.65"));     // c + Stopa1 + Stopa2
    e.PripremiRazredeZaStopu(m("21"));
    QCOMPARE(e.razredi().Faktor2, m("0.74"));     // c + Stopa2
    // Without a crisis limit both builds agree.
    single(e, "2023", "15.5", "0", "9", "15", "700", "700.01", "1000", "0");
    const RazrediNetoBruto a = e.razredi();
    e.PripremiRazredeZaStopu(e.stope().ZbirStopaRadnika);
    const RazrediNetoBruto &b = e.razredi();
    QCOMPARE(b.Faktor2, a.Faktor2);
    QCOMPARE(b.Konstanta3, a.Konstanta3);
    QCOMPARE(b.NetoGranica3, a.NetoGranica3);
}

void TestConversions::conversionsOfSetConstants_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("toGross");
    QTest::addColumn<Money>("amount");
    QTest::addColumn<Money>("paid");
    QTest::addColumn<Money>("expected");
    // "flat": before 2022, Faktor1 0.7 and no crisis rate.
    // "crisis": before 2022, limit 766.00, Faktor1 0.7, Faktor2 0.65.
    // "scale": from 2022, Faktor0 0.9, Faktor1 0.81, Konstanta1 63, NetoGranica1 629.99,
    //          BrutoGranica1 700, the higher brackets far above.
    auto row = [](const char *name, const char *setup, bool toGross, const char *a, const char *p, const char *x) {
        QTest::newRow(name) << QString::fromLatin1(setup) << toGross << m(a) << m(p) << m(x);
    };
    row("flat net 700", "flat", true, "700", "0", "1000");
    row("flat gross 1000", "flat", false, "1000", "0", "700");
    row("crisis net at limit", "crisis", true, "536.21", "0", "766.01");
    row("crisis net 600", "crisis", true, "600", "0", "864.15");
    row("crisis gross 766", "crisis", false, "766", "0", "536.20");
    row("crisis gross 864.15", "crisis", false, "864.15", "0", "600");
    row("scale net 629.98", "scale", true, "629.98", "0", "699.98");
    row("scale net 629.99", "scale", true, "629.99", "0", "699.99");
    row("scale net 700", "scale", true, "700", "0", "786.42");
    row("scale gross 786.42", "scale", false, "786.42", "0", "700");
    row("scale net 100", "scale", true, "100", "0", "111.11");
    row("scale net 100 after 600", "scale", true, "100", "600", "119.75");
    row("scale gross 119.75 after 666.67", "scale", false, "119.75", "666.67", "100");
    // Bracket 0 nets 90 %, bracket 1 81 % + 63.00 (the two meet at the limit 700.00 itself).
    row("scale gross in bracket 0", "scale", false, "600", "0", "540");
    row("scale gross in bracket 1", "scale", false, "800", "0", "711");
    row("scale net in bracket 0", "scale", true, "540", "0", "600");
    row("scale net in bracket 1", "scale", true, "711", "0", "800");
    // Before 2022 the line taxes nothing below 0 and above 1,000,000: a
    // negative amount nets 79 %, both ways.
    row("flat net negative", "flat", true, "-79", "0", "-100");
    row("flat gross negative", "flat", false, "-100", "0", "-79");
    // Above 1,000,000 the line nets 79 % again: 1,000,000.01 → 790,000.01
    // (each contribution of 21 % rounded: 210,000.0021 → 210,000.00).
    row("crisis gross above a million", "crisis", false, "1000000.01", "0", "790000.01");
    row("crisis net above a million", "crisis", true, "790000.01", "0", "1000000.01");
    row("crisis net 800000", "crisis", true, "800000", "0", "1012658.23");
    // 1,000,000.00 still pays 9 % and 5 % above 766: net 650,038.30. Nets
    // between that and 790,000.01 have no gross; the smallest gross that
    // nets more is 1,000,000.01.
    row("crisis gross of a million", "crisis", false, "1000000", "0", "650038.3");
    row("crisis net no gross reaches", "crisis", true, "700000", "0", "1000000.01");
    row("net 0", "scale", true, "0", "0", "0");
    row("net 0 after 500", "scale", true, "0", "500", "0");
    row("gross 0", "scale", false, "0", "0", "0");
    row("gross 0 after 500", "scale", false, "0", "500", "0");
    row("flat net 0 after 500", "flat", true, "0", "500", "0");
}

void TestConversions::conversionsOfSetConstants()
{
    QFETCH(QString, setup);
    QFETCH(bool, toGross);
    QFETCH(Money, amount);
    QFETCH(Money, paid);
    QFETCH(Money, expected);
    Engine e;
    if (setup == QLatin1String("flat"))
        single(e, "2021", "21", "9", "0", "0", "0", "0", "0", "766");
    else if (setup == QLatin1String("crisis"))
        single(e, "2021", "21", "9", "5", "0", "0", "0", "0", "766");
    else
        single(e, "2022", "10", "9", "20", "30", "700", "50000", "90000", "0");
    if (setup == QLatin1String("flat"))
        QCOMPARE(e.razredi().Faktor1, m("0.7"));
    if (setup == QLatin1String("crisis"))
        QCOMPARE(e.razredi().Faktor2, m("0.65"));
    if (setup == QLatin1String("scale")) {
        QCOMPARE(e.razredi().Faktor0, m("0.9"));
        QCOMPARE(e.razredi().Faktor1, m("0.81"));
        QCOMPARE(e.razredi().Konstanta1, m("63"));
        QCOMPARE(e.razredi().NetoGranica1, m("629.99"));
    }
    const Money got = toGross ? e.BrutoIzNeta(amount, paid) : e.NetoIzBruta(amount, paid);
    QCOMPARE(got, expected);
}

void TestConversions::rulesFollowRunYear()
{
    Engine e;
    setUp(e, Rules::From2022);
    // Scale: 976.15 pays 9 % of 276.14 = 24.85, contributions 146.42 + 4.88: nets 800.00.
    QCOMPARE(e.BrutoIzNeta(m("800")), m("976.15"));
    QCOMPARE(e.NetoIzBruta(m("976.15")), m("800"));
    // The same rates, a run of 2021: the flat rule of Stopa1 (0 %) with the
    // crisis rate 9 % above 766: 968.29 pays 9 % of 202.29 = 18.21,
    // contributions 145.24 + 4.84: nets 800.00.
    e.setTekuciObracun(1, QStringLiteral("2021"), QStringLiteral("12"));
    e.PripremiRazrede();
    QCOMPARE(e.BrutoIzNeta(m("800")), m("968.29"));
    QCOMPARE(e.NetoIzBruta(m("968.29")), m("800"));
    QCOMPARE(e.NetoIzBruta(m("976.15")), m("805.94"));
    // The payment month plays no part: only the run's year and month are set here.
    e.setTekuciObracun(1, QStringLiteral("2022"), QStringLiteral("01"));
    e.PripremiRazrede();
    QCOMPARE(e.BrutoIzNeta(m("800")), m("976.15"));
}

void TestConversions::directionsAgreeBefore2022_data()
{
    QTest::addColumn<Money>("krizni");
    QTest::addColumn<Money>("net");
    QTest::addColumn<Money>("gross");
    // Rates 15 + 8.5 + 0.5 %, tax 9 %, crisis 6 %.
    // A negative amount is not taxed: -88.15 loses 13.22 + 7.49 + 0.44 and nets -67.00.
    QTest::newRow("negative") << m("766") << m("-67") << m("-88.15");
    QTest::newRow("negative, limit 0") << m("0") << m("-67") << m("-88.15");
    // Crisis limit 0: the surcharge on the whole amount. 1147.54 pays 103.28 +
    // 68.85 tax and 172.13 + 97.54 + 5.74 contributions: nets 700.00.
    QTest::newRow("limit 0") << m("0") << m("700") << m("1147.54");
    QTest::newRow("limit 0, 1000") << m("0") << m("610") << m("1000");
    // Above 1,000,000 the line writes no tax: 1,315,789.47 nets 1,000,000.00
    // (197,368.4205 → .42, 111,842.10495 → .10, 6,578.94735 → .95), and so
    // does 1,315,789.48; the smaller is taken.
    QTest::newRow("above a million") << m("766") << m("1000000") << m("1315789.47");
}

void TestConversions::directionsAgreeBefore2022()
{
    QFETCH(Money, krizni);
    QFETCH(Money, net);
    QFETCH(Money, gross);
    EngineOptions o;
    o.cOsnovicaBrutoKrizni = krizni;
    Engine e;
    setUp(e, Rules::Before2022, o);
    QCOMPARE(e.BrutoIzNeta(net), gross);
    QCOMPARE(e.NetoIzBruta(gross), net);
}

void TestConversions::runYearNotANumber()
{
    Engine e;
    setUp(e, Rules::From2022);
    e.setTekuciObracun(1, QString(), QString());
    QVERIFY_THROWS_EXCEPTION(kovra::Error, e.BrutoIzNeta(m("100")));
    QVERIFY_THROWS_EXCEPTION(kovra::Error, e.NetoIzBruta(m("100")));
    // Before any rate load the factors are 0.
    Engine fresh;
    fresh.setTekuciObracun(1, QStringLiteral("2024"), QStringLiteral("10"));
    QVERIFY_THROWS_EXCEPTION(kovra::Error, fresh.BrutoIzNeta(m("100")));
}

void TestConversions::forwardingOperations()
{
    Engine e;
    setUp(e, Rules::FromOctober2024);
    for (const char *net : {"0.01", "250", "626.5", "700", "868", "1234.56"}) {
        for (const char *paid : {"0", "300"}) {
            const Money x = e.BrutoIzNeta(m(net), m(paid));
            QCOMPARE(e.BrutoIzNetaNaknada(m(net), m(paid)), x);
            QCOMPARE(e.BrutoIzNetaBolovanjeDo60(m(net), m(paid)), x);
            QCOMPARE(e.BrutoIzNetaBolovanjeOd60(m(net), m(paid)), x);
            QCOMPARE(e.BrutoIzNetaPorodilje(m(net), m(paid)), x);
            QCOMPARE(e.BrutoIzNetaKoeficijent(m(net), m(paid)), x);
        }
    }
}

void TestConversions::netOfNegativeGrossWithPaid()
{
    Engine e;
    setUp(e, Rules::FromOctober2024);
    // The net of the sum is below the net already paid: the net of the sum alone.
    const Money sum = e.NetoIzBruta(m("400"));
    QCOMPARE(e.NetoIzBruta(m("-100"), m("500")), sum);
}

void TestConversions::inverseOfLineCalculation_data()
{
    QTest::addColumn<int>("rules");
    for (Rules r : {Rules::Before2022, Rules::From2022, Rules::FromOctober2024})
        QTest::newRow(qPrintable(rulesName(r))) << int(r);
}

// Each net in `cents` to gross and back through the line: the net again, and
// NetoIzBruta of the gross agrees with the line. Returns the failures.
static QStringList netsRoundTrip(Engine &e, const QList<qint64> &cents)
{
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 1, {});
    QStringList failures;
    int failed = 0;
    for (qint64 c : cents) {
        const Money net = Money::fromRaw(c * 100);
        const Money gross = e.BrutoIzNeta(net);
        rs->setValue(QStringLiteral("RedovanRad"), gross);
        // A plain line: no tax stored by an earlier calculation (above
        // 1,000,000 before 2022 the line keeps the stored tax).
        rs->setValue(QStringLiteral("PorezFiksno"), Money());
        if (!e.ObracunajRadnika(rs.get(), true))
            return {QStringLiteral("line of %1 failed").arg(gross.toPlainString())};
        const Money back = rs->value(QStringLiteral("Neto")).toMoney();
        if (back != net) {
            ++failed;
            if (failures.size() < 30)
                failures << QStringLiteral("%1->%2->%3").arg(net.toPlainString(), gross.toPlainString(),
                                                            back.toPlainString());
        }
        // The conversion the other way is the same line.
        if (e.NetoIzBruta(gross) != back && failures.size() < 30)
            failures << QStringLiteral("NetoIzBruta(%1)=%2 line %3")
                            .arg(gross.toPlainString(), e.NetoIzBruta(gross).toPlainString(), back.toPlainString());
    }
    if (failed)
        failures.prepend(QStringLiteral("%1 amounts fail:").arg(failed));
    return failures;
}

void TestConversions::inverseOfLineCalculation()
{
    QFETCH(int, rules);
    Engine e;
    setUp(e, Rules(rules));
    const RazrediNetoBruto t = e.razredi();

    // Every cent up to 3,000.00 (all thresholds lie below), then every 7
    // cents to 10,000.00, and every cent within 2.00 of each threshold.
    QList<qint64> cents;
    for (qint64 c = 1; c <= 300000; ++c)
        cents.append(c);
    for (qint64 c = 300007; c <= 1000000; c += 7)
        cents.append(c);
    const Money netCrisis = e.options().cOsnovicaBrutoKrizni * t.Faktor1 + m("0.01");
    for (Money th : {t.NetoGranica1, t.NetoGranica2, t.NetoGranica3, netCrisis})
        for (qint64 d = -200; d <= 200; ++d)
            if (th.raw() / 100 + d > 300000)
                cents.append(th.raw() / 100 + d);
    cents.append(1000000);
    const QStringList failures = netsRoundTrip(e, cents);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral(", "))));
}

void TestConversions::inverseWhereLineTaxesOtherwise_data()
{
    QTest::addColumn<Money>("krizni");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<qint64>("step");
    // Nets in cents, rates before 2022 (the line nets 76 % below 0 and above
    // 1,000,000; the least net above 1,000,000 is 760,000.01).
    QTest::newRow("negative") << m("766") << qint64(-300000) << qint64(-1) << qint64(1);
    QTest::newRow("negative, far") << m("766") << qint64(-100000000) << qint64(-300000) << qint64(9973);
    QTest::newRow("negative, limit 0") << m("0") << qint64(-100000) << qint64(-1) << qint64(3);
    QTest::newRow("limit 0") << m("0") << qint64(1) << qint64(300000) << qint64(1);
    // With limit 0 a gross of 1,000,000.00 nets 610,000.00; above it the gap no gross reaches.
    QTest::newRow("limit 0, far") << m("0") << qint64(300000) << qint64(61000000) << qint64(9973);
    QTest::newRow("above a million") << m("766") << qint64(76000001) << qint64(76020000) << qint64(1);
    QTest::newRow("above a million, far") << m("766") << qint64(76020000) << qint64(10000000000) << qint64(9999991);
}

void TestConversions::inverseWhereLineTaxesOtherwise()
{
    QFETCH(Money, krizni);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(qint64, step);
    EngineOptions o;
    o.cOsnovicaBrutoKrizni = krizni;
    Engine e;
    setUp(e, Rules::Before2022, o);
    QList<qint64> cents;
    for (qint64 c = from; c <= to; c += step)
        cents.append(c);
    const QStringList failures = netsRoundTrip(e, cents);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral(", "))));
}

void TestConversions::grossesAcrossAMillion()
{
    // Gross to net to gross around 1,000,000, where the line stops taxing
    // before 2022: the gross found nets the same as the gross given.
    Engine e;
    setUp(e, Rules::Before2022);
    // Above 1,000,000.00 only the contributions of 15 + 8.5 + 0.5 % are
    // taken, each rounded to the cent (a half to the even cent): worked out
    // here in whole cents.
    const auto doprinos = [](qint64 centi, qint64 baznihPoena) {
        const qint64 v = centi * baznihPoena;
        qint64 q = v / 10000;
        const qint64 r = v % 10000;
        if (r > 5000 || (r == 5000 && q % 2 != 0))
            ++q;
        return q;
    };
    QStringList failures;
    int iznadMiliona = 0;
    for (qint64 c = 99990000; c <= 100010000; ++c) {
        const Money gross = Money::fromRaw(c * 100);
        const Money net = e.NetoIzBruta(gross);
        const Money again = e.BrutoIzNeta(net);
        if (e.NetoIzBruta(again) != net && failures.size() < 30)
            failures << QStringLiteral("%1->%2->%3").arg(gross.toPlainString(), net.toPlainString(),
                                                        again.toPlainString());
        if (c > 100000000) {
            ++iznadMiliona;
            const qint64 neto = c - doprinos(c, 1500) - doprinos(c, 850) - doprinos(c, 50);
            if (net != Money::fromRaw(neto * 100) && failures.size() < 30)
                failures << QStringLiteral("%1 nets %2, not %3")
                                .arg(gross.toPlainString(), net.toPlainString(), Money::fromRaw(neto * 100).toPlainString());
        }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral(", "))));
    QCOMPARE(iznadMiliona, 10000);
    // Figures by hand: 1,000,000.01 loses 150,000.00 + 85,000.00 + 5,000.00
    // and nets 760,000.01; 1,315,789.47 nets 1,000,000.00.
    QCOMPARE(e.NetoIzBruta(m("1000000.01")), m("760000.01"));
    QCOMPARE(e.BrutoIzNeta(m("760000.01")), m("1000000.01"));
    QCOMPARE(e.NetoIzBruta(m("1315789.47")), m("1000000"));
}

void TestConversions::publishedFigures_data()
{
    QTest::addColumn<Money>("net");
    QTest::addColumn<Money>("published");
    QTest::addColumn<Money>("expected");
    // October 2024 rules, employee contributions 10 % + 0.5 %.
    QTest::newRow("net 800") << m("800") << m("915.53") << m("915.53");
    // The published 791.30 is the gross of the unrounded formula; on a line,
    // where the tax (8.2161 -> 8.22) and each contribution (79.13, 3.9565 ->
    // 3.96) are rounded to the cent, 791.30 nets 699.99 and 791.31 nets 700.00.
    QTest::newRow("net 700") << m("700") << m("791.30") << m("791.31");
}

void TestConversions::publishedFigures()
{
    QFETCH(Money, net);
    QFETCH(Money, published);
    QFETCH(Money, expected);
    Engine e;
    setUp(e, Rules::FromOctober2024);
    // The bracket formula alone gives the published gross.
    QCOMPARE(e.konverzije().brutoPoRazredima(net).round2(), published);
    QCOMPARE(e.BrutoIzNeta(net), expected);
    QCOMPARE(e.NetoIzBruta(expected), net);
    QCOMPARE(e.NetoIzBruta(published), published == expected ? net : net - m("0.01"));
}

void TestConversions::topBracket_data()
{
    QTest::addColumn<bool>("split");
    QTest::addColumn<Money>("gross");
    // October 2024 scale. One employee rate of 10.5 %: the top bracket's line
    // through 868.00 gives 1177.18, whose line nets 1000.00 (the threshold
    // one cent lower, 867.99, would give 1177.19 netting 1000.01).
    QTest::newRow("one rate 10.5 %") << false << m("1177.18");
    // Rates 10 % and 0.5 %, each rounded on the line: 1177.18 nets 999.99,
    // 1177.19 nets 1000.00.
    QTest::newRow("rates 10 % + 0.5 %") << true << m("1177.19");
}

void TestConversions::topBracket()
{
    QFETCH(bool, split);
    QFETCH(Money, gross);
    Engine e;
    if (split)
        setUp(e, Rules::FromOctober2024);
    else
        single(e, "2024", "10.5", "0", "9", "15", "700", "700.01", "1000", "0");
    QCOMPARE(e.razredi().Konstanta3, m("123"));
    QCOMPARE(e.konverzije().brutoPoRazredima(m("1000")).round2(), m("1177.18"));
    QCOMPARE(e.BrutoIzNeta(m("1000")), gross);
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 1, {{"RedovanRad", gross}});
    QVERIFY(e.ObracunajRadnika(rs.get(), true));
    QCOMPARE(rs->value(QStringLiteral("Neto")).toMoney(), m("1000"));
}

QTEST_GUILESS_MAIN(TestConversions)
#include "tst_conversions.moc"
