// The income-tax stage and the contributions stage on their own values.

#include "CalcTestSupport.h"
#include "calc/LineStages.h"

#include <QtTest>

using namespace kovra::calc;
using namespace kovra::calc::test;
using kovra::Money;

// Checks the income-tax, contributions and labour-fund calculations against amounts worked out by
// hand, without a database or a window. Qt Test runs each slot once per row of the slot with the
// same name plus `_data`, so the columns fetched in the test must match those declared there by
// name and type. Each test fills a fresh line object, passes it with its rates through one
// calculation, which writes its results back into the line, and then compares the fields. Fields
// are often preset before the call, because a value the calculation must leave alone matters as
// much as one it writes. The metatype declaration lets `Money` travel in the data columns.
Q_DECLARE_METATYPE(kovra::Money)

class TestStages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void taxFrom2022_data();
    void taxFrom2022();
    void taxBefore2022_data();
    void taxBefore2022();
    void taxFloorAndRelief_data();
    void taxFloorAndRelief();
    void taxOfAMonthInParts_data();
    void taxOfAMonthInParts();
    void contributions_data();
    void contributions();
    void labourFund_data();
    void labourFund();
};

namespace {
// From 2022, a scale whose every rate is non-zero: 700 / 1000 / 2000 at 9 / 11 / 15 %.
RateSet scale2022()
{
    // With every rate non-zero, a wrongly chosen bracket shows in the tax. The full lower brackets
    // give the fixed parts: 9 % of 300 is 27, and 11 % of the next 1000 brings it to 137.
    RateSet r;
    r.PorezOslobodjen = m("700");
    r.PorezDonjaGranica = m("1000");
    r.PorezGornjaGranica = m("2000");
    r.PorezStopa1 = m("9");
    r.PorezStopa2 = m("11");
    r.PorezStopa3 = m("15");
    return r;
}
} // namespace

void TestStages::taxFrom2022_data()
{
    QTest::addColumn<Money>("ukupno");
    QTest::addColumn<int>("status");
    // The lower edge of the bracket that applied; `stopa` is charged only on the part above it,
    // and `fiksno` is the tax of the brackets below. So porez = fiksno + stopa % of (ukupno -
    // granica).
    QTest::addColumn<Money>("granica");
    QTest::addColumn<Money>("stopa");
    QTest::addColumn<Money>("fiksno");
    QTest::addColumn<Money>("porez");
    // Values must be streamed in the order the columns were added, so a new column has to be
    // placed at the same position in both.
    auto row = [](const char *n, const char *x, int st, const char *g, const char *s, const char *f, const char *p) {
        QTest::newRow(n) << m(x) << st << m(g) << m(s) << m(f) << m(p);
    };
    row("below tax-free", "500", 1, "0", "0", "0", "0");
    // Status 3 has no tax-free amount: the first rate runs from zero, so 9 % of 500 is 45 where
    // status 1 pays nothing.
    row("below tax-free, non-resident", "500", 3, "0", "9", "0", "45");
    // The tax-free amount itself already counts as the first bracket: limit and rate are filled in
    // although the tax is 0, unlike the row for 500, where all stay 0.
    row("at tax-free", "700", 1, "700", "9", "0", "0");
    row("at tax-free, non-resident", "700", 3, "0", "9", "0", "63");
    // The upper edge belongs to the lower bracket: 9 % of (1000 - 700) = 27, still at rate 9 and
    // not 11.
    row("at lower limit: first bracket", "1000", 1, "700", "9", "0", "27");
    row("at lower limit, non-resident", "1000", 3, "0", "9", "0", "90");
    // 11 % of 500.55 is 55.0605; with the fixed 27 that makes 82.0605, stored as 82.06.
    row("second bracket", "1500.55", 1, "1000", "11", "27", "82.06");
    row("at upper limit: second bracket", "2000", 1, "1000", "11", "27", "137");
    row("top bracket", "2500", 1, "2000", "15", "137", "212");
    // Above the upper limit status 3 gets the same fixed 137 as status 1, so both pay 137 + 15 %
    // of 500 = 212.
    row("top bracket, non-resident", "2500", 3, "2000", "15", "137", "212");
    row("negative", "-100", 1, "0", "0", "0", "0");
}

void TestStages::taxFrom2022()
{
    QFETCH(Money, ukupno);
    QFETCH(int, status);
    QFETCH(Money, granica);
    QFETCH(Money, stopa);
    QFETCH(Money, fiksno);
    QFETCH(Money, porez);
    TaxLine t;
    t.Ukupno = ukupno;
    t.Status = status;
    // Crisis columns left by a calculation before 2022 stay as they are.
    t.StopaPoreza2 = m("6");
    t.OsnovicaPorez2 = m("12.5");
    t.Porez2 = m("0.75");
    // The month selects the scale with brackets. The crisis limit of 766 is passed in but has no
    // effect here: the row for 1000 still gives 27, with no surcharge on the part above 766.
    obracunajPorez(t, RunPeriod::of("2023", "03"), scale2022(), m("766"));
    QCOMPARE(t.Granica, granica);
    QCOMPARE(t.StopaPoreza, stopa);
    QCOMPARE(t.PorezFiksno, fiksno);
    QCOMPARE(t.Porez, porez);
    // The flag tells that the crisis columns were not written, and the preset rate and amount must
    // still be there.
    QVERIFY(!t.crisisWritten);
    QCOMPARE(t.StopaPoreza2, m("6"));
    QCOMPARE(t.Porez2, m("0.75"));
    // For these statuses, 1 and 3, the tax already paid is only read, so its flag stays false.
    QVERIFY(!t.uplacenWritten);
}

void TestStages::taxBefore2022_data()
{
    QTest::addColumn<Money>("ukupno");
    QTest::addColumn<int>("status");
    QTest::addColumn<Money>("krizni");
    QTest::addColumn<Money>("s2");
    QTest::addColumn<Money>("granica");
    QTest::addColumn<Money>("osnovica2");
    QTest::addColumn<Money>("porez2");
    // Before 2022 this holds the flat tax on the whole amount, not the tax of lower brackets: for
    // 1000.00 it is 90.00, and the surcharge is added to it in `porez`.
    QTest::addColumn<Money>("fiksno");
    QTest::addColumn<Money>("porez");
    auto row = [](const char *n, const char *x, int st, const char *k, const char *s2, const char *g,
                  const char *o2, const char *p2, const char *f, const char *p) {
        QTest::newRow(n) << m(x) << st << m(k) << m(s2) << m(g) << m(o2) << m(p2) << m(f) << m(p);
    };
    // Flat 9 %; crisis 6 % above the limit.
    row("below limit", "500", 1, "766", "6", "0", "0", "0", "45", "45");
    // The surcharge starts strictly above the limit: at exactly 766 the tax is 9 % of 766 = 68.94
    // and the crisis columns are 0.
    row("at limit: no surcharge", "766", 1, "766", "6", "0", "0", "0", "68.94", "68.94");
    // The surcharge is 6 % of the excess only: 1000 - 766 = 234, which gives 14.04, and 90 + 14.04
    // = 104.04.
    row("above limit", "1000", 1, "766", "6", "766", "234", "14.04", "90", "104.04");
    // Status 99: the surcharge is in the tax but not in the crisis columns.
    row("status 99 above limit", "1000", 99, "766", "6", "0", "0", "0", "90", "104.04");
    // Limit 0: the surcharge applies to the whole amount.
    row("limit 0", "100", 1, "0", "6", "0", "100", "6", "9", "15");
    // No crisis rate: the crisis columns are zeroed, the tax is the flat rate.
    row("no crisis rate", "1000", 1, "766", "0", "0", "0", "0", "90", "90");
    // Above 1,000,000 nothing is written: the stored flat tax is the tax.
    row("above a million", "1000000.01", 1, "766", "6", "11", "22", "33", "44", "44");
}

void TestStages::taxBefore2022()
{
    QFETCH(Money, ukupno);
    QFETCH(int, status);
    QFETCH(Money, krizni);
    QFETCH(Money, s2);
    QFETCH(Money, granica);
    QFETCH(Money, osnovica2);
    QFETCH(Money, porez2);
    QFETCH(Money, fiksno);
    QFETCH(Money, porez);
    RateSet r;
    r.PorezStopa1 = m("9");
    r.PorezStopa2 = s2;
    TaxLine t;
    t.Ukupno = ukupno;
    t.Status = status;
    // Four distinct presets tell a column written as zero from one left untouched. Only the row
    // above a million expects 11, 22 and 33 to survive, with the preset 44 taken as the tax.
    t.Granica = m("11");
    t.OsnovicaPorez2 = m("22");
    t.Porez2 = m("33");
    t.PorezFiksno = m("44");
    // The last month before the new scale, so the boundary between the two rules is tested from
    // its earlier side.
    obracunajPorez(t, RunPeriod::of("2021", "12"), r, krizni);
    QCOMPARE(t.Granica, granica);
    QCOMPARE(t.OsnovicaPorez2, osnovica2);
    QCOMPARE(t.Porez2, porez2);
    QCOMPARE(t.PorezFiksno, fiksno);
    QCOMPARE(t.Porez, porez);
}

void TestStages::taxFloorAndRelief_data()
{
    QTest::addColumn<QString>("godina");
    QTest::addColumn<QString>("mesec");
    QTest::addColumn<int>("status");
    // Goes into `UPlacenPorez` before the call. That field is both input and output: its old value
    // is the floor of the tax, and for status 2 it is then overwritten with the relief.
    QTest::addColumn<Money>("stored");
    QTest::addColumn<Money>("travel");
    QTest::addColumn<Money>("sick");
    QTest::addColumn<Money>("porez");
    QTest::addColumn<Money>("uplacen");
    // Flat 9 % of 1000.00 = 90.00 (no crisis rate).
    auto row = [](const char *n, const char *g, const char *mo, int st, const char *stored, const char *tr,
                  const char *sk, const char *p, const char *u) {
        QTest::newRow(n) << QString::fromLatin1(g) << QString::fromLatin1(mo) << st << m(stored) << m(tr)
                         << m(sk) << m(p) << m(u);
    };
    // The tax is the larger of the calculated 90 and the stored 120. With 50 stored, the next row
    // keeps 90; in both, status 1 leaves the stored amount as it was.
    row("floor from the stored tax", "2011", "05", 1, "120", "0", "0", "120", "120");
    row("no floor below", "2011", "05", 1, "50", "0", "0", "90", "50");
    // 80 % of the calculated 90 is 72. The share depends on the month, so the rows stand on both
    // sides of each change.
    row("new worker 2012-03: 80 %", "2012", "03", 2, "0", "0", "0", "90", "72");
    row("new worker 2012-04: 100 %", "2012", "04", 2, "0", "0", "0", "90", "90");
    row("new worker 2013-01: 100 %", "2013", "01", 2, "0", "0", "0", "90", "90");
    row("new worker 2011-05: 100 %", "2011", "05", 2, "0", "0", "0", "90", "90");
    row("new worker 2011-02: 80 %", "2011", "02", 2, "0", "0", "0", "90", "72");
    // Travel and sick pay are not covered: 9 % of 100 + 50.
    row("new worker, travel and sick pay", "2013", "01", 2, "0", "100", "50", "90", "76.5");
    // The stored 150 raises the tax, but the relief is still taken from the calculated 90. The
    // floor must therefore be read before the relief is written over it.
    row("new worker, floor uses unfloored tax", "2013", "01", 2, "150", "0", "0", "150", "90");
    // The relief has no lower bound of zero: 90 less 9 % of (900 + 200) = 99 leaves -9.
    row("new worker, relief negative", "2013", "01", 2, "0", "900", "200", "90", "-9");
}

void TestStages::taxFloorAndRelief()
{
    QFETCH(QString, godina);
    QFETCH(QString, mesec);
    QFETCH(int, status);
    QFETCH(Money, stored);
    QFETCH(Money, travel);
    QFETCH(Money, sick);
    QFETCH(Money, porez);
    QFETCH(Money, uplacen);
    RateSet r;
    r.PorezStopa1 = m("9");
    TaxLine t;
    t.Ukupno = m("1000");
    t.Status = status;
    t.UPlacenPorez = stored;
    t.BrutoPutniTroskovi = travel;
    t.BolovanjeDo60 = sick;
    // The limit of 5000 lies above the fixed gross of 1000, so no surcharge can mix with the floor
    // and the relief.
    obracunajPorez(t, RunPeriod::of(godina, mesec), r, m("5000"));
    QCOMPARE(t.Porez, porez);
    QCOMPARE(t.UPlacenPorez, uplacen);
    // Only status 2 has its relief written to the field; for the others the flag must stay false.
    QCOMPARE(t.uplacenWritten, status == 2);
}

// A later payout of the month: its line carries the earlier payouts'
// taxable gross (in `Ukupno`) and their tax (`PorezPre`); it withholds the
// scale on the month less that tax. Two payouts of 1250.00 on the scale of
// scale2022(): the first withholds 27 + 11 % of 250 = 54.50, the month of
// 2500.00 owes 212.00, so the second 157.50.
void TestStages::taxOfAMonthInParts_data()
{
    QTest::addColumn<Money>("ukupno");
    QTest::addColumn<int>("status");
    // Tax withheld by the earlier payouts of the month; it is subtracted from the scale on the
    // whole month, not from the gross.
    QTest::addColumn<Money>("porezPre");
    QTest::addColumn<Money>("stored");
    QTest::addColumn<Money>("travel");
    QTest::addColumn<Money>("porez");
    QTest::addColumn<Money>("uplacen");
    QTest::addColumn<Money>("mjesec");   // the scale on the month's taxable gross
    auto row = [](const char *n, const char *x, int st, const char *pre, const char *stored, const char *tr,
                  const char *p, const char *u, const char *mj) {
        QTest::newRow(n) << m(x) << st << m(pre) << m(stored) << m(tr) << m(p) << m(u) << m(mj);
    };
    // With nothing withheld before, the line's tax equals the tax of the month, 54.50 in both
    // columns.
    row("first payout", "1250", 1, "0", "0", "0", "54.5", "0", "54.5");
    row("second payout", "2500", 1, "54.5", "0", "0", "157.5", "0", "212");
    // Each half below the tax-free amount, the month above it: 9 % of 100.
    row("halves below the limit, second", "800", 1, "0", "0", "0", "9", "0", "9");
    // The non-resident's tax paid elsewhere stays a floor of the line's own.
    row("non-resident, second, paid elsewhere below", "2500", 3, "54.5", "100", "0", "157.5", "100", "212");
    // The floor is compared with the line's share after subtraction: 200 exceeds 157.50 and wins,
    // though it is below the month's 212. In the row before, 100 is too low to count.
    row("non-resident, second, paid elsewhere above", "2500", 3, "54.5", "200", "0", "200", "200", "212");
    // The newly employed: the relief of the line's share; travel not relieved
    // (15 % of 100, the month's bracket).
    row("newly employed, second", "2500", 2, "54.5", "0", "100", "157.5", "142.5", "212");
}

void TestStages::taxOfAMonthInParts()
{
    QFETCH(Money, ukupno);
    QFETCH(int, status);
    QFETCH(Money, porezPre);
    QFETCH(Money, stored);
    QFETCH(Money, travel);
    QFETCH(Money, porez);
    QFETCH(Money, uplacen);
    QFETCH(Money, mjesec);
    TaxLine t;
    t.Ukupno = ukupno;
    t.Status = status;
    t.PorezPre = porezPre;
    t.UPlacenPorez = stored;
    t.BrutoPutniTroskovi = travel;
    // The line's gross is already the month's total, so the bracket is chosen from 2500 and not
    // from the payout of 1250.
    obracunajPorez(t, RunPeriod::of("2023", "03"), scale2022(), m("766"));
    QCOMPARE(t.Porez, porez);
    QCOMPARE(t.UPlacenPorez, uplacen);
    // The scale on the month, the figure the return's basis-97 item takes.
    QCOMPARE(porezPoSkali(ukupno, scale2022()), mjesec);
}

void TestStages::contributions_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<Money>("do60");
    QTest::addColumn<Money>("od60");
    QTest::addColumn<Money>("porodilje");
    QTest::addColumn<Money>("travel");
    // Seven results, or ten when the employer's rates on the line are rewritten, separated by
    // single spaces. An empty string marks the case where the net falls below zero.
    QTest::addColumn<QString>("expected");   // PIOIznos Doprinosi PIO_posl_Izn Zdr_posl Nez_posl Bruto Neto [rates]
    auto row = [](const char *n, int st, const char *a, const char *b, const char *c, const char *t, const char *x) {
        QTest::newRow(n) << st << m(a) << m(b) << m(c) << m(t) << QString::fromLatin1(x);
    };
    // G 1000.00, tax 50.00; employee 10 + 2 + 0.5; employer 5.5 + 3.5 + 0.5;
    // "150": 201 4, 202 1; "160": 201 3, 202 2, 203 7; "164": 201 1, 202 1; "170": 201 0.1, 202 0.2, 203 0.3.
    row("plain", 1, "0", "0", "0", "0", "100 125 55 35 5 1000 825");
    // Sick pay joins the gross, so the employee's 12.5 % is taken on 1200 = 150. The employer's
    // part adds 4 % and 1 % of 200 to 55 and 35, but the unemployment part adds the general 0.5 %:
    // 5 + 1 = 6. Net is 1200 - 150 - 50 = 1000.
    row("sick pay up to 60", 1, "200", "0", "0", "0", "120 150 63 37 6 1200 1000");
    // Over 60 days: the unemployment part at the general rate 0.5, not 7.
    row("sick pay over 60 only", 1, "0", "100", "0", "0", "110 137.5 58 37 5.5 1100 912.5");
    // The negative amount lowers the gross to 990 and with it the employee's contributions, but
    // the employer's amounts stay at 55, 35 and 5.
    row("maternity negative: nothing", 1, "0", "0", "-10", "0", "99 123.75 55 35 5 990 816.25");
    row("new worker", 2, "0", "0", "0", "0", "100 125 0 0 0 1000 825 0.1 0.2 0.3");
    // The employer pays nothing on the regular gross of the newly employed, only on the sick pay:
    // 4 %, 1 % and 0.5 % of 200. The line still receives the rates of code 170.
    row("new worker, sick pay", 2, "200", "0", "0", "0", "120 150 8 2 1 1200 1000 0.1 0.2 0.3");
    // Travel is charged at the general rates, 5.5 % of 80 = 4.40, and those rates replace the ones
    // of code 170 on the line. Travel is already inside the gross, which stays 1000.
    row("new worker, travel", 2, "0", "0", "0", "80", "100 125 4.4 2.8 0.4 1000 825 5.5 3.5 0.5");
    // Status 4 pays no contributions, and the sick pay is not added to the gross: 1000 less the
    // tax of 50 leaves 950.
    row("not employed, sick pay", 4, "200", "0", "0", "0", "0 0 0 0 0 1000 950");
    row("net below zero", 1, "0", "0", "0", "0", "");
}

void TestStages::contributions()
{
    QFETCH(int, status);
    QFETCH(Money, do60);
    QFETCH(Money, od60);
    QFETCH(Money, porodilje);
    QFETCH(Money, travel);
    QFETCH(QString, expected);
    RateSet r;
    r.StopaDoprinosa201 = m("5.5");
    r.StopaDoprinosa202 = m("3.5");
    r.StopaDoprinosa203 = m("0.5");
    ContribLine c;
    c.Status = status;
    c.G = m("1000");
    c.BolovanjeDo60 = do60;
    c.BolovanjeOd60 = od60;
    c.Porodilje = porodilje;
    c.BrutoPutniTroskovi = travel;
    // A tax equal to the gross forces the negative net: 1000 - 125 - 1000 = -125.
    c.Porez = expected.isEmpty() ? m("1000") : m("50");
    c.PIO = m("10");
    c.Zdravstvo = m("2");
    c.Nezaposleni = m("0.5");
    c.PIO_posl = m("5.5");
    c.Zdravstvo_posl = m("3.5");
    c.Nezaposleni_posl = m("0.5");
    // Records each code the calculation looks up, so the test can also prove that no lookup took
    // place.
    QStringList asked;
    auto rates = [&](const char *code) {
        asked << QString::fromLatin1(code);
        const QHash<QString, StopePoslodavca> t = {{"150", {m("4"), m("1"), Money()}},
                                                   {"160", {m("3"), m("2"), m("7")}},
                                                   {"164", {m("1"), m("1"), Money()}},
                                                   {"170", {m("0.1"), m("0.2"), m("0.3")}}};
        // A code outside the table yields a default-constructed set of rates instead of failing.
        return t.value(QString::fromLatin1(code));
    };
    obracunajDoprinose(c, r, rates);
    if (expected.isEmpty()) {
        // Tax and contributions above the gross: the net is stored negative.
        QCOMPARE(c.Neto, m("-125"));
        return;
    }
    const QStringList x = expected.split(QLatin1Char(' '));
    QCOMPARE(c.PIOIznos, m(qPrintable(x[0])));
    QCOMPARE(c.Doprinosi, m(qPrintable(x[1])));
    QCOMPARE(c.PIO_posl_Izn, m(qPrintable(x[2])));
    QCOMPARE(c.Zdravstvo_posl_izn, m(qPrintable(x[3])));
    QCOMPARE(c.Nezaposleni_posl_izn, m(qPrintable(x[4])));
    QCOMPARE(c.Bruto, m(qPrintable(x[5])));
    QCOMPARE(c.Neto, m(qPrintable(x[6])));
    QCOMPARE(c.benefitHealthZeroed, status == 4);
    // Only the rows for the newly employed list three more values, the rates that must have been
    // written back to the line.
    if (x.size() > 7) {
        QVERIFY(c.employerRatesWritten);
        QCOMPARE(c.PIO_posl, m(qPrintable(x[7])));
        QCOMPARE(c.Zdravstvo_posl, m(qPrintable(x[8])));
        QCOMPARE(c.Nezaposleni_posl, m(qPrintable(x[9])));
    }
    // Without contributions there is no reason to look up rates, even though the row has sick pay.
    if (status == 4)
        QVERIFY(asked.isEmpty());
}

void TestStages::labourFund_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("bruto");
    QTest::addColumn<QString>("putni");
    QTest::addColumn<QString>("bolovanja");
    QTest::addColumn<QString>("stopa");
    // A `double` column, so the rows must write 176.0: Qt Test checks the type of each streamed
    // value, and a plain 176 would be an `int`.
    QTest::addColumn<double>("fond");
    QTest::addColumn<QString>("iznos");
    // base × rate / 100 worked by hand.
    QTest::newRow("rounded up") << 1 << "1063.00" << "0" << "0" << "0.2" << 176.0 << "2.13";        // 2.126
    QTest::newRow("rounded down") << 1 << "1001.00" << "0" << "0" << "0.2" << 176.0 << "2.00";      // 2.002
    // An exact half goes to the even last digit: 2.005 becomes 2.00 while 2.015 becomes 2.02.
    // Rounding halves up would give 2.01 in the first case.
    QTest::newRow("half to even, down") << 1 << "1002.50" << "0" << "0" << "0.2" << 168.0 << "2.00";   // 2.005
    QTest::newRow("half to even, up") << 1 << "1007.50" << "0" << "0" << "0.2" << 168.0 << "2.02";     // 2.015
    // The sign does not change the rule: -2.005 also goes to the even digit, -2.00.
    QTest::newRow("negative correction") << 1 << "-1002.50" << "0" << "0" << "0.2" << 168.0 << "-2.00";
    // Zero hours give a zero amount although the base and the rate would make 2.00.
    QTest::newRow("no fund of hours") << 1 << "1000.00" << "0" << "0" << "0.2" << 0.0 << "0";
    QTest::newRow("two decimals of percent") << 1 << "1234.56" << "0" << "0" << "0.25" << 176.0 << "3.09";   // 3.0864
    // An employed worker's travel and sick pay are part of the gross charged.
    QTest::newRow("employed, travel and sick pay") << 1 << "940.00" << "40.00" << "250.00" << "0.2" << 176.0
                                                   << "1.88";
    // The newly employed: travel (0.08), not the relieved gross (1.68).
    QTest::newRow("newly employed, travel only") << 2 << "840.00" << "40.00" << "0" << "0.2" << 176.0 << "0.08";
    // The base is travel plus sick pay, 40 + 250 = 290, and 0.2 % of it is 0.58; the remaining 800
    // of the gross is left out.
    QTest::newRow("newly employed, travel and sick pay") << 2 << "1090.00" << "40.00" << "250.00" << "0.2" << 176.0
                                                         << "0.58";
    QTest::newRow("newly employed, nothing charged") << 2 << "800.00" << "0" << "0" << "0.2" << 176.0 << "0";
}

void TestStages::labourFund()
{
    QFETCH(int, status);
    QFETCH(QString, bruto);
    QFETCH(QString, putni);
    QFETCH(QString, bolovanja);
    QFETCH(QString, stopa);
    QFETCH(double, fond);
    QFETCH(QString, iznos);
    // Two steps as one chain: the status decides which amounts form the base, then the rate and
    // the hours turn the base into the rounded amount.
    const Money osnovica =
        osnovicaFondaRada(status, m(qPrintable(bruto)), m(qPrintable(putni)), m(qPrintable(bolovanja)));
    QCOMPARE(fondRadaLinije(osnovica, m(qPrintable(stopa)), fond), m(qPrintable(iznos)));
}

// Supplies a `main` with a core application only, so the tests run without a display.
QTEST_GUILESS_MAIN(TestStages)
#include "tst_stages.moc"
