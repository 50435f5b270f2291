// The run-line calculation on lines held in memory.

#include "CalcTestSupport.h"
#include "calc/Engine.h"
#include "core/ErrorReport.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <QtTest>

using namespace kovra::calc;
using namespace kovra::calc::test;
using kovra::Money;
using kovra::Value;
using kovra::db::RecordsetPtr;
using Values = QList<QPair<QString, Value>>;

Q_DECLARE_METATYPE(kovra::Money)

namespace {
Money val(const RecordsetPtr &rs, const char *name) { return rs->value(QString::fromLatin1(name)).toMoney(); }

EngineOptions seniorityOn()
{
    EngineOptions o;
    o.bStazObracunaj = true;
    o.bStazDodaj = true;
    o.bStazNaBruto = true;
    return o;
}

RecordsetPtr kinds(const QList<std::tuple<QString, bool, int>> &rows)
{
    QList<kovra::db::FieldInfo> f;
    for (auto [n, t] : {std::pair{"Sifra", 202}, {"Aktivan", 11}, {"KolonaBruto", 202}, {"Staz", 2}}) {
        kovra::db::FieldInfo fi;
        fi.name = QString::fromLatin1(n);
        fi.type = t;
        f << fi;
    }
    auto rs = kovra::db::Recordset::createDetached(f);
    int i = 0;
    for (const auto &[col, active, staz] : rows) {
        rs->addNew();
        rs->setValue(QStringLiteral("Sifra"), QString::number(++i));
        rs->setValue(QStringLiteral("Aktivan"), active);
        rs->setValue(QStringLiteral("KolonaBruto"), col.isNull() ? Value::null() : Value(col));
        rs->setValue(QStringLiteral("Staz"), staz);
        rs->update();
    }
    return rs;
}
} // namespace

class TestLineCalc : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hotMeal_data();
    void hotMeal();
    void seniorityRatio_data();
    void seniorityRatio();
    void seniorityOptions_data();
    void seniorityOptions();
    void seniorityFromKinds();
    void seniorityKindsOfARun();
    void performanceBonus();
    void travelCosts();
    void tips();
    void olderLayout();
    void notEmployedWithSickPay();
    void saveOnlyWhenAsked();
    void failureLeavesLineUnchanged_data();
    void failureLeavesLineUnchanged();
    void labourFundOfEachSet();
    void contractedNetSearch_data();
    void contractedNetSearch();
};

void TestLineCalc::hotMeal_data()
{
    QTest::addColumn<Money>("topliObrok");
    QTest::addColumn<bool>("recomputed");
    QTest::newRow("none") << m("0") << false;
    QTest::newRow("negative") << m("-5") << false;
    QTest::newRow("net meal") << m("63") << true;
}

void TestLineCalc::hotMeal()
{
    QFETCH(Money, topliObrok);
    QFETCH(bool, recomputed);
    Engine e;
    setUp(e, Rules::FromOctober2024);
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 1,
            {{"RedovanRad", m("800")}, {"TopliObrok", topliObrok}, {"BrutoTopliObrok", m("50")},
             {"BrutoRegres", m("20")}, {"UpravniOdbor", m("5")}});
    QVERIFY(e.ObracunajRadnika(rs.get(), true));
    const Money bto = recomputed ? e.BrutoIzNeta(topliObrok) : m("50");
    QCOMPARE(val(rs, "BrutoTopliObrok"), bto);
    QCOMPARE(val(rs, "Naknade"), bto + m("25"));
    QCOMPARE(val(rs, "Bruto"), m("800") + bto + m("25"));
    QCOMPARE(val(rs, "Ukupno"), val(rs, "Bruto"));
}

void TestLineCalc::seniorityRatio_data()
{
    QTest::addColumn<double>("fond");
    QTest::addColumn<double>("sati");
    QTest::addColumn<Money>("staz");
    // Base 1000.00 at 10 %.
    QTest::newRow("full fund") << 168.0 << 168.0 << m("100");
    QTest::newRow("half an hour short: rounds to even 0") << 168.0 << 167.5 << m("100");
    QTest::newRow("1.5 hours short: rounds to 2") << 168.0 << 166.5 << m("98.81");
    QTest::newRow("above the fund") << 168.0 << 200.0 << m("100");
    QTest::newRow("no fund") << 0.0 << 0.0 << m("100");
}

void TestLineCalc::seniorityRatio()
{
    QFETCH(double, fond);
    QFETCH(double, sati);
    QFETCH(Money, staz);
    Engine e;
    setUp(e, Rules::FromOctober2024, seniorityOn());
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 1,
            {{"Fond", fond}, {"RedovanRadSati", sati - 0.0}, {"Osnovica", m("1000")}, {"RedovanRad", m("1000")},
             {"StazProcenat", m("10")}, {"SatiRadNocu", 40.0}, {"SatiSvi", 500.0}});
    QVERIFY(e.ObracunajRadnika(rs.get(), true));
    QCOMPARE(val(rs, "StazIznos"), staz);
    QCOMPARE(val(rs, "Bruto"), m("1000") + staz);
}

void TestLineCalc::seniorityOptions_data()
{
    QTest::addColumn<double>("koef");
    QTest::addColumn<bool>("obracunaj");
    QTest::addColumn<bool>("dodaj");
    QTest::addColumn<bool>("naBruto");
    QTest::addColumn<bool>("lineSwitch");
    QTest::addColumn<Money>("staz");
    QTest::newRow("coefficient 1, StazDodaj on") << 1.0 << true << true << false << true << m("50");
    QTest::newRow("coefficient 1, StazDodaj off") << 1.0 << true << false << true << true << m("0");
    QTest::newRow("coefficient 0.5, StazNaBruto on") << 0.5 << true << false << true << true << m("50");
    QTest::newRow("coefficient 0.5, StazNaBruto off") << 0.5 << true << true << false << true << m("0");
    QTest::newRow("seniority off") << 1.0 << false << true << true << true << m("0");
    QTest::newRow("line switch off") << 1.0 << true << true << true << false << m("0");
}

void TestLineCalc::seniorityOptions()
{
    QFETCH(double, koef);
    QFETCH(bool, obracunaj);
    QFETCH(bool, dodaj);
    QFETCH(bool, naBruto);
    QFETCH(bool, lineSwitch);
    QFETCH(Money, staz);
    EngineOptions o;
    o.bStazObracunaj = obracunaj;
    o.bStazDodaj = dodaj;
    o.bStazNaBruto = naBruto;
    Engine e;
    setUp(e, Rules::FromOctober2024, o);
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 1,
            {{"Osnovica", m("1000")}, {"RedovanRad", m("1000")}, {"StazProcenat", m("5")},
             {"Koeficijent", koef}, {"StazObracunaj", lineSwitch}, {"StazIznos", m("77")}});
    QVERIFY(e.ObracunajRadnika(rs.get(), true));
    QCOMPARE(val(rs, "StazIznos"), staz);
}

void TestLineCalc::seniorityFromKinds()
{
    Engine e;
    setUp(e, Rules::FromOctober2024, seniorityOn());
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 1,
            {{"Osnovica", m("5000")}, {"RedovanRad", m("800")}, {"Godisnji", m("100")}, {"Placeno", m("60")},
             {"TopliObrok", m("40")}, {"StazProcenat", m("10")}});
    // Active kinds that count: regular pay, and the hot meal's gross as just computed.
    auto vs = kinds({{"RedovanRad", true, 1}, {"Godisnji", true, 0}, {"Placeno", false, 1},
                     {QString(), true, 1}, {"BrutoTopliObrok", true, 1}});
    QVERIFY(e.ObracunajRadnika(rs.get(), true, vs.get()));
    const Money bto = e.BrutoIzNeta(m("40"));
    QCOMPARE(val(rs, "StazIznos"), ((m("800") + bto) * m("0.1")).round2());
    QVERIFY(vs->eof());

    // No active kind with seniority: base 0.
    auto none = kinds({{"RedovanRad", true, 0}, {"Godisnji", false, 1}});
    QVERIFY(e.ObracunajRadnika(rs.get(), true, none.get()));
    QCOMPARE(val(rs, "StazIznos"), m("0"));

    // A kind that names no column of the line: the calculation fails, the line stays.
    const Money before = val(rs, "Bruto");
    auto bad = kinds({{"NemaTakveKolone", true, 1}});
    rs->setValue(QStringLiteral("RedovanRad"), m("900"));
    rs->update();
    QVERIFY(!e.ObracunajRadnika(rs.get(), true, bad.get()));
    QCOMPARE(val(rs, "Bruto"), before);
}

// Kinds read once for a run give every line the base they give read per
// line; other kinds given meanwhile are read themselves, and once the run is
// over a changed kind counts again.
void TestLineCalc::seniorityKindsOfARun()
{
    Engine e;
    setUp(e, Rules::FromOctober2024, seniorityOn());
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 1,
            {{"Osnovica", m("5000")}, {"RedovanRad", m("800")}, {"Godisnji", m("100")}, {"StazProcenat", m("10")}});
    auto vs = kinds({{"RedovanRad", true, 1}, {"Godisnji", true, 1}});
    auto samoRedovan = kinds({{"RedovanRad", true, 1}});
    {
        const Engine::VrsteSatiRuna run(e, vs.get());
        QVERIFY(e.ObracunajRadnika(rs.get(), true, vs.get()));
        QCOMPARE(val(rs, "StazIznos"), m("90"));
        // The next line of the run, on the same row.
        for (auto [k, v] : {std::pair{"RedovanRad", "700"}, {"Godisnji", "300"}, {"StazProcenat", "20"}})
            rs->setValue(QString::fromLatin1(k), m(v));
        rs->update();
        QVERIFY(e.ObracunajRadnika(rs.get(), true, vs.get()));
        QCOMPARE(val(rs, "StazIznos"), m("200"));
        QVERIFY(e.ObracunajRadnika(rs.get(), true, samoRedovan.get()));
        QCOMPARE(val(rs, "StazIznos"), m("140"));
        // What the run read is what counts while it lasts.
        vs->moveFirst();
        vs->moveNext();
        vs->setValue(QStringLiteral("Staz"), 0);
        vs->update();
        QVERIFY(e.ObracunajRadnika(rs.get(), true, vs.get()));
        QCOMPARE(val(rs, "StazIznos"), m("200"));
    }
    QVERIFY(e.ObracunajRadnika(rs.get(), true, vs.get()));
    QCOMPARE(val(rs, "StazIznos"), m("140"));

    // Kinds that cannot be read fail each line of the run as they would alone.
    QList<kovra::db::FieldInfo> f;
    kovra::db::FieldInfo fi;
    fi.name = QStringLiteral("Aktivan");
    fi.type = 11;
    f << fi;
    auto nepotpune = kovra::db::Recordset::createDetached(f);
    nepotpune->addNew();
    nepotpune->setValue(QStringLiteral("Aktivan"), true);
    nepotpune->update();
    const Money before = val(rs, "Bruto");
    const Engine::VrsteSatiRuna run(e, nepotpune.get());
    QVERIFY(!e.ObracunajRadnika(rs.get(), true, nepotpune.get()));
    QCOMPARE(val(rs, "Bruto"), before);
}

void TestLineCalc::performanceBonus()
{
    Engine e;
    setUp(e, Rules::FromOctober2024);
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 1, {{"RedovanRad", m("1000")}, {"Placeno", m("234.5")}, {"UcinakPr", m("10")}});
    QVERIFY(e.ObracunajRadnika(rs.get(), true));
    QCOMPARE(val(rs, "Ucinak"), m("123.45"));
    QCOMPARE(val(rs, "Bruto"), m("1357.95"));
    // Percent back to 0: the amount stays on the line but is no longer paid.
    rs->setValue(QStringLiteral("UcinakPr"), m("0"));
    QVERIFY(e.ObracunajRadnika(rs.get(), true));
    QCOMPARE(val(rs, "Ucinak"), m("123.45"));
    QCOMPARE(val(rs, "Bruto"), m("1234.5"));
}

void TestLineCalc::travelCosts()
{
    Engine e;
    setUp(e, Rules::FromOctober2024);
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 1, {{"RedovanRad", m("900")}});
    QVERIFY(e.ObracunajRadnika(rs.get(), true));
    // 900 gross: 10.5 % contributions (94.50) and 9 % of the 200 above 700 (18.00).
    const Money netWithout = m("787.50");
    const Money grossWithout = m("900");
    QCOMPARE(val(rs, "Neto"), netWithout);
    QCOMPARE(val(rs, "Bruto"), grossWithout);

    // Days and price win over a typed gross; the net rises by exactly days × 2 × price.
    rs->setValue(QStringLiteral("PutniTroskoviDana"), m("10"));
    rs->setValue(QStringLiteral("PutniTroskoviCena"), m("3.35"));
    rs->setValue(QStringLiteral("BrutoPutniTroskovi"), m("999"));
    QVERIFY(e.ObracunajRadnika(rs.get(), true));
    QCOMPARE(val(rs, "NetoPutniTroskovi"), m("67"));
    QCOMPARE(val(rs, "Neto"), netWithout + m("67"));
    // 67.00 net on top of 900: 83.23 gross (8.32 + 0.42 contributions,
    // 7.49 tax at 9 %), so the whole line is 983.23.
    QCOMPARE(val(rs, "BrutoPutniTroskovi"), m("83.23"));
    QCOMPARE(val(rs, "Bruto"), m("983.23"));
    QCOMPARE(val(rs, "Naknade"), m("83.23"));

    // A typed gross without days: its net at the worker's place on the scale.
    const Money storedBruto = val(rs, "Bruto");
    rs->setValue(QStringLiteral("PutniTroskoviDana"), m("0"));
    rs->setValue(QStringLiteral("BrutoPutniTroskovi"), m("200"));
    QVERIFY(e.ObracunajRadnika(rs.get(), true));
    // 200 above the stored 983.23: 21.00 contributions; the line's tax goes
    // from 25.49 (9 % of 283.23) to 54.48 (27.00 + 15 % of 183.23), 28.99
    // more: 150.01 net.
    QCOMPARE(storedBruto, m("983.23"));
    QCOMPARE(val(rs, "NetoPutniTroskovi"), m("150.01"));
    QCOMPARE(val(rs, "Bruto"), m("1100"));
}

void TestLineCalc::tips()
{
    Engine e;
    setUp(e, Rules::FromOctober2024);
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 1, {{"RedovanRad", m("900")}, {"Bruto", m("900")}, {"BrutoTip", m("150")}});
    QVERIFY(e.ObracunajRadnika(rs.get(), true));
    // 150 above 900: 15.75 contributions, 9 % of 100 and 15 % of 50 (16.50): 117.75 net.
    QCOMPARE(val(rs, "Tip"), m("117.75"));
    QCOMPARE(val(rs, "Naknade"), m("150"));
    QCOMPARE(val(rs, "Bruto"), m("1050"));
}

void TestLineCalc::olderLayout()
{
    Engine e;
    setUp(e, Rules::FromOctober2024, seniorityOn());
    auto rs = detachedLines(false);
    QVERIFY(!rs->hasField(QStringLiteral("RadOdKuce")));
    addLine(*rs, e.stope(), 1,
            {{"Osnovica", m("5000")}, {"RedovanRad", m("800")}, {"SlozeniRad", m("100")},
             {"DodatakPraznik", m("100")}, {"Placeno", m("50")}, {"Dodaci", m("30")}, {"Razlika", m("40")},
             {"StazProcenat", m("10")}});
    QVERIFY(e.ObracunajRadnika(rs.get(), true));
    // Seniority on regular + complex work + holiday supplement; only Placeno
    // and Dodaci join the gross, not the newer items.
    QCOMPARE(val(rs, "StazIznos"), m("100"));
    QCOMPARE(val(rs, "Bruto"), m("980"));
}

void TestLineCalc::notEmployedWithSickPay()
{
    Engine e;
    setUp(e, Rules::FromOctober2024);
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 4,
            {{"RedovanRad", m("500")}, {"BolovanjeDo60", m("300")}, {"Zdravstvo1Iznos", m("9")},
             {"PIOIznos", m("7")}});
    QVERIFY(e.ObracunajRadnika(rs.get(), true));
    QCOMPARE(val(rs, "Ukupno"), m("800"));
    QCOMPARE(val(rs, "Bruto"), m("500"));
    QCOMPARE(val(rs, "PIOIznos"), m("0"));
    QCOMPARE(val(rs, "Zdravstvo1Iznos"), m("0"));
    QCOMPARE(val(rs, "Porez"), m("9"));              // 9 % of 800 − 700.01, on the sick pay too
    QCOMPARE(val(rs, "Neto"), m("491"));

    // Other statuses keep the sick-pay health amounts as stored.
    auto rs1 = detachedLines();
    addLine(*rs1, e.stope(), 1, {{"RedovanRad", m("500")}, {"Zdravstvo1Iznos", m("9")}});
    QVERIFY(e.ObracunajRadnika(rs1.get(), true));
    QCOMPARE(val(rs1, "Zdravstvo1Iznos"), m("9"));
}

void TestLineCalc::saveOnlyWhenAsked()
{
    Engine e;
    setUp(e, Rules::FromOctober2024);
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 1, {{"RedovanRad", m("1000")}});
    QVERIFY(e.ObracunajRadnika(rs.get(), false));
    QCOMPARE(rs->editMode(), kovra::db::EditMode::InProgress);
    rs->cancelUpdate();
    QCOMPARE(val(rs, "Neto"), m("0"));
    QVERIFY(e.ObracunajRadnika(rs.get(), true));
    QCOMPARE(rs->editMode(), kovra::db::EditMode::None);
    QVERIFY(val(rs, "Neto") > m("0"));
    QVERIFY(!e.ObracunajRadnika(nullptr, true));
}

void TestLineCalc::failureLeavesLineUnchanged_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("year");
    QTest::newRow("Null allowance") << "BrutoRegres" << "2024";
    QTest::newRow("Null regular pay") << "RedovanRad" << "2024";
    QTest::newRow("Null employee rate") << "PIO" << "2024";
    QTest::newRow("run year not a number") << "" << "";
}

void TestLineCalc::failureLeavesLineUnchanged()
{
    QFETCH(QString, column);
    QFETCH(QString, year);
    Engine e;
    setUp(e, Rules::FromOctober2024);
    e.setTekuciObracun(1, year, QStringLiteral("10"));
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 1,
            {{"RedovanRad", m("1000")}, {"TopliObrok", m("40")}, {"Bruto", m("1")}, {"Neto", m("2")},
             {"Porez", m("3")}, {"Ukupno", m("4")}, {"BrutoTopliObrok", m("5")}});
    if (!column.isEmpty()) {
        rs->setValue(column, Value::null());
        rs->update();
    }
    QFile::remove(kovra::core::fajlGresaka());
    QVERIFY(!e.ObracunajRadnika(rs.get(), true));
    QCOMPARE(rs->editMode(), kovra::db::EditMode::None);
    QCOMPARE(val(rs, "Bruto"), m("1"));
    QCOMPARE(val(rs, "Neto"), m("2"));
    QCOMPARE(val(rs, "Porez"), m("3"));
    QCOMPARE(val(rs, "Ukupno"), m("4"));
    QCOMPARE(val(rs, "BrutoTopliObrok"), m("5"));
    // Silent to the user, but in the error log.
    QFile log(kovra::core::fajlGresaka());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("Proc:ObracunajRadnika"));
}

// One engine computes lines of sets whose columns sit in other places or
// lack the labour fund (an older database): each line's fund is written
// into its own set's columns, whatever set was computed before it.
void TestLineCalc::labourFundOfEachSet()
{
    Engine e;
    setUp(e, Rules::FromOctober2024);
    RateSet stope = e.stope();
    stope.StopaDoprinosa204 = m("0.2");
    e.setStope(stope);
    const Money stopa = e.stope().StopaDoprinosa204;
    const auto fields = [](const RecordsetPtr &rs) {
        QList<kovra::db::FieldInfo> f;
        for (int i = 0; i < rs->fieldCount(); ++i)
            f << rs->fieldInfo(i);
        return f;
    };
    const RecordsetPtr redom = detachedLines();
    QList<kovra::db::FieldInfo> obrnuto = fields(redom), bezFonda;
    std::reverse(obrnuto.begin(), obrnuto.end());
    for (const auto &f : fields(redom))
        if (f.name.compare(QLatin1String("FondRada"), Qt::CaseInsensitive) != 0
            && f.name.compare(QLatin1String("FondRada_izn"), Qt::CaseInsensitive) != 0)
            bezFonda << f;
    const QList<RecordsetPtr> skupovi{redom, kovra::db::Recordset::createDetached(obrnuto),
                                      kovra::db::Recordset::createDetached(bezFonda), redom};
    int bruto = 900;
    for (const RecordsetPtr &rs : skupovi) {
        bruto += 100;
        addLine(*rs, e.stope(), 1, {{"RedovanRad", Money::fromUnits(bruto)}, {"Fond", 176}});
        QVERIFY(e.ObracunajRadnika(rs.get(), true));
        QCOMPARE(val(rs, "Bruto"), Money::fromUnits(bruto));
        if (!rs->hasField(QStringLiteral("FondRada")))
            continue;
        // The rate's percent of the gross, to the cent.
        const double iznos = std::round(double(bruto) * stopa.toDouble()) / 100.0;
        QCOMPARE(val(rs, "FondRada"), stopa);
        QCOMPARE(val(rs, "FondRada_izn"), Money::fromDouble(iznos));
    }
    QCOMPARE(skupovi.last()->recordCount(), 2);
}

QTEST_GUILESS_MAIN(TestLineCalc)
#include "tst_linecalc.moc"

namespace {
// The search a later payout's contracted net is owed, walked the plain way:
// near the net in steps of the gap over 0.6, then a cent of `Razlika` at a
// time up while the net is short and down while it is over, one cent back
// up if it fell short. Every line computed through the engine, one after
// the other on the same line, as the walk visits them.
bool centWalk(Engine &e, kovra::db::Recordset &rs, Money cilj, kovra::db::Recordset *vs)
{
    const Money cent = m("0.01");
    Money r = rs.value(QStringLiteral("Razlika")).toMoney();
    auto neto = [&] { return rs.value(QStringLiteral("Neto")).toMoney(); };
    auto probe = [&](Money x) {
        r = x;
        rs.setValue(QStringLiteral("Razlika"), Value(x));
        return e.ObracunajRadnika(&rs, false, vs);
    };
    if (!probe(r))
        return false;
    for (int i = 0; i < 20; ++i) {
        const Money gap = cilj - neto();
        if ((gap < Money() ? -gap : gap) <= m("1"))
            break;
        if (!probe((r + gap.divDouble(0.6)).round2()))
            return false;
    }
    for (int i = 0; i < 400 && neto() < cilj; ++i)
        if (!probe(r + cent))
            return false;
    for (int i = 0; i < 400 && neto() > cilj; ++i) {
        if (!probe(r - cent))
            return false;
        if (neto() < cilj)
            return probe(r + cent);
    }
    return true;
}
} // namespace

void TestLineCalc::contractedNetSearch_data()
{
    QTest::addColumn<Money>("kumulativPre");
    QTest::addColumn<Money>("porezPre");
    QTest::addColumn<Money>("ucinakPr");
    QTest::addColumn<Money>("brutoTip");
    QTest::addColumn<bool>("stazNaRazliku");
    // The month's earlier payout of 400.00 (no tax under the free 700.00),
    // the later one aimed over the scale's edges at 700.00 and 1000.00 of the month.
    QTest::newRow("plain later payout") << m("400") << m("0") << m("0") << m("0") << false;
    QTest::newRow("earlier payout taxed") << m("900") << m("18") << m("0") << m("0") << false;
    // A performance bonus on the gross: a cent more of the difference can
    // bring two cents more of the net.
    QTest::newRow("bonus 10 %") << m("400") << m("0") << m("10") << m("0") << false;
    QTest::newRow("bonus 50 %") << m("900") << m("18") << m("50") << m("0") << false;
    // The difference counted for seniority (a kind of hours on its column).
    QTest::newRow("seniority on the difference") << m("400") << m("0") << m("0") << m("0") << true;
    // The tips' net is taken at the gross the line had before: the walk's
    // path decides it.
    QTest::newRow("tips") << m("400") << m("0") << m("0") << m("150") << false;
}

// The engine's search ends where the plain walk ends for every target, on
// every figure of the line, whatever the line's gross is made of: a search
// that skips cents must visit the same last lines.
void TestLineCalc::contractedNetSearch()
{
    QFETCH(Money, kumulativPre);
    QFETCH(Money, porezPre);
    QFETCH(Money, ucinakPr);
    QFETCH(Money, brutoTip);
    QFETCH(bool, stazNaRazliku);
    Engine e;
    setUp(e, Rules::FromOctober2024, seniorityOn());
    auto vs = stazNaRazliku ? kinds({{"RedovanRad", true, 1}, {"Razlika", true, 1}}) : kinds({{"RedovanRad", true, 1}});
    auto engineLine = detachedLines();
    auto walkLine = detachedLines();
    for (auto *rs : {engineLine.get(), walkLine.get()})
        addLine(*rs, e.stope(), 1,
                {{"RedovanRad", m("800")}, {"StazProcenat", m(stazNaRazliku ? "20" : "0")}, {"UcinakPr", ucinakPr},
                 {"BrutoTip", brutoTip}, {"KumulativPre", kumulativPre}, {"PorezPre", porezPre}});
    const char *const figures[] = {"Razlika", "Neto", "Bruto", "Porez", "Doprinosi", "Ukupno", "Tip", "StazIznos", "Ucinak"};
    int differentEnds = 0;
    for (int t = 0; t < 3000; ++t) {
        // 37 cents apart from 250.00 to 1359.63: every cent's place, over the scale's edges.
        const Money cilj = m("250") + Money::fromRaw(qint64(t) * 37 * m("0.01").raw());
        for (auto *rs : {engineLine.get(), walkLine.get()}) {
            rs->setValue(QStringLiteral("Razlika"), Value(Money()));
            QVERIFY(e.ObracunajRadnika(rs, false, vs.get()));
            QVERIFY(e.ObracunajRadnika(rs, true, vs.get()));
        }
        QVERIFY(e.DostigniNeto(*engineLine, cilj, vs.get()));
        QVERIFY(centWalk(e, *walkLine, cilj, vs.get()));
        walkLine->update();
        for (const char *f : figures)
            if (val(engineLine, f) != val(walkLine, f)) {
                ++differentEnds;
                if (differentEnds == 1)
                    qWarning("target %s: %s %s, walked %s", qPrintable(cilj.toPlainString()), f,
                             qPrintable(val(engineLine, f).toPlainString()), qPrintable(val(walkLine, f).toPlainString()));
            }
    }
    QCOMPARE(differentEnds, 0);
}
