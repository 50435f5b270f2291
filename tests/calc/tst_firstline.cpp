// A worker's first line of a run on values: the gross by pay path, the
// shares of regular and holiday hours, the meal for hours, the holiday
// allowance, what the month's earlier payouts carry in and a later payout's
// contracted net. No application and no database: an engine with one
// employee contribution of 10 % and no tax, so that the test works out every
// figure from the inputs itself.

#include "calc/Engine.h"
#include "calc/PrvaLinija.h"
#include "calc/Sifre.h"

#include <QtTest>

#include <cmath>

using namespace kovra::calc;
using kovra::Money;
using kovra::Value;

// Lets Money serve as a column type in addColumn and QFETCH.
Q_DECLARE_METATYPE(kovra::Money)

namespace {

Money m(const char *text) { return *Money::parse(QString::fromLatin1(text), QLocale::c()); }

// Half away from zero, to the cent, of a figure in ten-thousandths.
qint64 centi(qint64 raw) { return (raw >= 0 ? raw + 50 : raw - 50) / 100 * 100; }
// Money counts in ten-thousandths, so a cent is 100 raw: 1.2350 is 12350, becomes 12400 and reads
// 1.24, and -1.2350 becomes -1.24.
Money cent(Money x) { return Money::fromRaw(centi(x.raw())); }

// 10 % of the gross to the cent, the rest is the net.
Money netoOd(Money bruto) { return cent(bruto - cent(Money::fromRaw(bruto.raw() / 10))); }
// The smallest gross in cents whose net reaches `neto`.
Money brutoZa(Money neto)
{
    if (neto.isZero())
        return Money();
    // The net is nine tenths of the gross, so this is close to the answer; five cents less puts
    // the start below it despite rounding. A cent more gross never lowers the net, so the first
    // hit is the smallest. For 1000.00 the search starts at 1111.06 and stops at 1111.11.
    Money g = cent(Money::fromRaw(neto.raw() * 10 / 9)) - m("0.05");
    while (netoOd(g) < neto)
        g += m("0.01");
    return g;
}
// A share of hours kept to four decimals.
Money udeo(double deo, double fond) { return fond == 0 ? Money() : Money::fromRaw(std::llround(deo / fond * 10000)); }
// Both factors carry the scale of 10000, so one of them is divided out. 160 of 176 hours is
// 0.9091, and 1200.00 times that is 1090.92; the other 16 hours are 0.0909 and give 109.08.
Money puta(Money a, Money b) { return cent(Money::fromRaw(std::llround(double(a.raw()) * double(b.raw()) / 10000.0))); }

// line() puts this into the header and the expected shares divide by it. The rows write a full
// month as a plain 176.0, so they must change together with it.
constexpr double kFond = 176;

} // namespace

// Checks prvaLinijaRadnika against rows of inputs and expected figures. One engine is set up once
// and shared by the slots. QTest runs them in the order declared, so the conversions are compared
// with netoOd and brutoZa before the rows of line() rely on those two.
class TestFirstLine : public QObject {
    Q_OBJECT

    Engine e;

private Q_SLOTS:
    void initTestCase()
    {
        EngineOptions o;
        o.bMav = true;
        o.bStazObracunaj = true;
        e.setOptions(o);
        e.setTekuciObracun(1, QStringLiteral("2023"), QStringLiteral("05"));
        RateSet r;
        r.StopaDoprinosa101 = m("10");
        // The sum is not derived here, so it has to repeat the single rate above.
        r.ZbirStopaRadnika = m("10");
        // The tax-free limit lies far above the largest gross in the rows, 1200.00, so no tax
        // enters the figures.
        r.PorezOslobodjen = m("100000");
        r.PorezDonjaGranica = m("100000.01");
        r.PorezGornjaGranica = m("200000");
        e.setStope(r);
        e.PripremiRazrede();
    }

    void conversionsOfTheEngine()
    {
        // The engine set up here converts as the test's own figures do
        // (on amounts whose contribution falls on no half cent).
        for (const char *n : {"900.00", "1000.00", "557.15", "123.40"}) {
            // The same figures serve as a net here and as a gross below: 900.00 as a net needs
            // 1000.00, and as a gross it leaves 810.00.
            QCOMPARE(e.BrutoIzNeta(m(n)), brutoZa(m(n)));
            QCOMPARE(e.NetoIzBruta(m(n)), netoOd(m(n)));
        }
    }

    void line_data();
    void line();
};

void TestFirstLine::line_data()
{
    // QTest checks each value of a row against these types in this order, which is why the rows
    // cast the status to int, wrap the salary in Value and write hours as 160.0.
    QTest::addColumn<bool>("punjenje");
    QTest::addColumn<int>("status");
    // A Value and not Money, because an empty salary and a salary of 0 can end differently: for a
    // single worker who is not employed, empty leads to the coefficient and 0 to no pay.
    QTest::addColumn<Value>("plata");
    QTest::addColumn<Money>("netoPlata");
    QTest::addColumn<double>("koeficijent");
    QTest::addColumn<Money>("osnovica");     // the header's base
    QTest::addColumn<bool>("brutoOsnov");
    QTest::addColumn<double>("rad");
    QTest::addColumn<double>("praznik");
    QTest::addColumn<Money>("topliObrok");
    QTest::addColumn<Money>("regres");
    QTest::addColumn<Money>("minimalna");
    QTest::addColumn<bool>("stazNaBruto");
    QTest::addColumn<int>("stazGod");        // years of earlier service
    QTest::addColumn<bool>("otisao");         // left before the period
    QTest::addColumn<Money>("kumulativPre");
    QTest::addColumn<Money>("isplacenoNeto");
    QTest::addColumn<double>("isplacenoSati");
    QTest::addColumn<Money>("isplacenoObrok");
    // expected
    QTest::addColumn<Money>("neto");
    QTest::addColumn<Money>("bruto");
    QTest::addColumn<Money>("stazIznos");
    QTest::addColumn<Money>("obrok");         // the line's meal (gross on a gross basis)
    QTest::addColumn<Money>("regresLinije");
    QTest::addColumn<Value>("cilj");          // a later payout's net, Empty: none

    using sifre::Zaposlen;
    using sifre::Novozaposleni;
    using sifre::Nezaposlen;
    const Money nula;
    const Money t = m("50"), rg = m("20"), mz = m("600");
    // The meal for the hours: its share of the month, never more than the
    // earlier payouts left.
    auto obrokZa = [](Money obrok, double sati, Money ranije) {
        // 96 of 176 hours earn 27.27 of a meal of 50.00; hours at or above the fund earn the whole
        // meal and no more.
        Money zaSate = sati >= kFond ? obrok
                                     : cent(Money::fromRaw(std::llround(double(obrok.raw()) * sati / kFond)));
        // The cap applies just where something was paid before. With 30.00 paid, 68 hours earn
        // 19.32, which fits in the remaining 20.00; with 45.00 paid, a full month gets the last
        // 5.00.
        const Money ostatak = obrok > ranije ? obrok - ranije : Money();
        return ranije.isZero() || zaSate <= ostatak ? zaSate : ostatak;
    };
    // Seniority of 10 years: 5 % of the base.
    auto staz10 = [](Money osnova) { return cent(Money::fromRaw(osnova.raw() * 5 / 100)); };

    // ---- the fill of a new run
    QTest::newRow("salary") << true << int(Zaposlen) << Value(m("1200")) << nula << 1.0 << m("300") << false
                            << 160.0 << 16.0 << t << rg << mz << false << 0 << false << nula << nula << 0.0 << nula
                            << nula << m("1200") << nula << t << rg << Value();
    // The seniority of 50.00 is expected in its own field while the gross stays at the salary. The
    // net stays 0, as on the other salary rows that are not raised to the minimum.
    QTest::newRow("salary, 10 years") << true << int(Zaposlen) << Value(m("1000")) << nula << 1.0 << m("300")
                                      << false << 176.0 << 0.0 << t << rg << mz << false << 10 << false << nula
                                      << nula << 0.0 << nula << nula << m("1000") << staz10(m("1000")) << t << rg
                                      << Value();
    {
        // Seniority on the gross: a salary whose gross with seniority stays
        // under the minimum is raised to it.
        const Money f = m("1.05");
        // The salary of 500 with 5 % makes 525.00, below the minimum less the meal, 550.00. The
        // gross is therefore raised to 550 / 1.05, about 523.81, while the seniority amount is
        // still 5 % of the salary, 25.00.
        const Money b = Money::fromDouble((mz - t).toDouble() / f.toDouble());
        QTest::newRow("salary under the minimum, seniority on gross")
            << true << int(Zaposlen) << Value(m("500")) << nula << 1.0 << m("300") << false << 176.0 << 0.0 << t
            << rg << mz << true << 10 << false << nula << nula << 0.0 << nula << netoOd(b) << b << staz10(m("500"))
            << t << rg << Value();
    }
    // Without a salary the coefficient times the base is a net here: 2.5 x 400 = 1000.00, whose
    // gross is 1111.11.
    QTest::newRow("coefficient") << true << int(Zaposlen) << Value() << nula << 2.5 << m("400") << false << 176.0
                                 << 0.0 << t << rg << mz << false << 0 << false << nula << nula << 0.0 << nula
                                 << m("1000") << brutoZa(m("1000")) << nula << t << rg << Value();
    // A salary of 0 counts as none. The net of 400.00 has a gross of 444.44, which is raised to
    // 550.00, yet the net expected stays 400.00.
    QTest::newRow("coefficient under the minimum")
        << true << int(Zaposlen) << Value(m("0")) << nula << 1.0 << m("400") << false << 176.0 << 0.0 << t << rg
        << mz << false << 0 << false << nula << nula << 0.0 << nula << m("400") << mz - t << nula << t << rg
        << Value();
    // On a gross basis the product, 800.00, is already the gross. The 96 hours reduce the meal to
    // 27.27 but not the gross itself.
    QTest::newRow("coefficient, gross basis")
        << true << int(Zaposlen) << Value() << nula << 2.0 << m("400") << true << 88.0 << 8.0 << t << rg << mz
        << false << 0 << false << nula << nula << 0.0 << nula << netoOd(m("800")) << m("800") << nula
        << obrokZa(t, 96, nula) << rg << Value();
    // Unlike the net basis above, the net here follows the raised gross: 550.00 gives 495.00.
    QTest::newRow("coefficient, gross basis, under the minimum")
        << true << int(Zaposlen) << Value() << nula << 1.0 << m("300") << true << 176.0 << 0.0 << t << rg << mz
        << false << 0 << false << nula << nula << 0.0 << nula << netoOd(mz - t) << mz - t << nula << t << rg
        << Value();
    QTest::newRow("newly employed") << true << int(Novozaposleni) << Value(m("0")) << nula << 1.5 << m("400") << false
                                    << 176.0 << 0.0 << t << rg << mz << false << 0 << false << nula << nula << 0.0
                                    << nula << m("600") << brutoZa(m("600")) << nula << t << rg << Value();
    // In a fill this status gets no pay from the coefficient and is not raised to the minimum, but
    // the meal and holiday allowance still stand.
    QTest::newRow("not employed, no salary") << true << int(Nezaposlen) << Value() << nula << 1.5 << m("400") << false
                                             << 176.0 << 0.0 << t << rg << mz << false << 0 << false << nula << nula
                                             << 0.0 << nula << nula << nula << nula << t << rg << Value();
    // The contracted net goes before the coefficient, which would give 400.00.
    QTest::newRow("contracted net") << true << int(Zaposlen) << Value() << m("900") << 1.0 << m("400") << false
                                    << 176.0 << 0.0 << t << rg << mz << false << 0 << false << nula << nula << 0.0
                                    << nula << m("900") << brutoZa(m("900")) << nula << t << rg << Value();
    // The gross of the contract, 1000.00, has to contain the meal and the allowance, so 1000 - 50
    // - 20 = 930.00 is left, and the net stays 900.00.
    QTest::newRow("contracted net, gross basis")
        << true << int(Zaposlen) << Value() << m("900") << 1.0 << m("400") << true << 176.0 << 0.0 << t << rg << mz
        << false << 0 << false << nula << nula << 0.0 << nula << m("900") << brutoZa(m("900")) - t - rg << nula << t
        << rg << Value();
    // In a fill, a worker who left loses the meal and allowance along with the pay; just the
    // 300.00 carried in remains.
    QTest::newRow("left before the period")
        << true << int(Zaposlen) << Value(m("1200")) << nula << 1.0 << m("400") << false << 176.0 << 0.0 << t << rg
        << mz << false << 0 << true << m("300") << nula << 0.0 << nula << nula << nula << nula << nula << nula
        << Value();
    {
        // A later payout: the contract's share of the month's hours so far,
        // less what the earlier payouts paid; the meal what they left of it.
        const double sati = 60 + 8;
        // The 80 hours paid earlier count together with the 68 of this payout: 900 x 148 / 176 =
        // 756.82, and less the 380.00 already paid the target is 376.82.
        const Money mjesec = cent(Money::fromRaw(std::llround(double(m("900").raw()) * (80 + sati) / kFond)));
        QTest::newRow("later payout of a contracted net")
            << true << int(Zaposlen) << Value() << m("900") << 1.0 << m("400") << true << 60.0 << 8.0 << t << rg
            << mz << false << 0 << false << m("420") << m("380") << 80.0 << m("30") << m("900")
            << brutoZa(m("900")) - t - rg << nula << obrokZa(t, sati, m("30")) << rg << Value(mjesec - m("380"));
        // Earlier payouts alone set no target; that takes a contracted net, which this row lacks.
        QTest::newRow("later payout, meal used up")
            << true << int(Zaposlen) << Value(m("700")) << nula << 1.0 << m("400") << true << 176.0 << 0.0 << t
            << rg << mz << false << 0 << false << m("420") << m("380") << 80.0 << m("45") << nula << m("700") << nula
            << obrokZa(t, 176, m("45")) << rg << Value();
    }
    // ---- one worker put into a run
    QTest::newRow("one worker, coefficient, no minimum")
        << false << int(Zaposlen) << Value(m("0")) << nula << 1.0 << m("400") << false << 176.0 << 0.0 << t << rg
        << mz << false << 0 << false << nula << nula << 0.0 << nula << m("400") << brutoZa(m("400")) << nula << t
        << rg << Value();
    // With an empty salary the status does not matter here: the coefficient gives 600.00 net where
    // the fill gives nothing.
    QTest::newRow("one worker, no salary at all, any status")
        << false << int(Nezaposlen) << Value() << nula << 1.5 << m("400") << false << 176.0 << 0.0 << t << rg << mz
        << false << 0 << false << nula << nula << 0.0 << nula << m("600") << brutoZa(m("600")) << nula << t << rg
        << Value();
    QTest::newRow("one worker, salary 0, not employed")
        << false << int(Nezaposlen) << Value(m("0")) << nula << 1.5 << m("400") << false << 176.0 << 0.0 << t << rg
        << mz << false << 0 << false << nula << nula << 0.0 << nula << nula << nula << nula << t << rg << Value();
    // The same salary and seniority as in the fill, where the gross was raised; here it stays at
    // 500.00.
    QTest::newRow("one worker, salary, seniority on gross not applied")
        << false << int(Zaposlen) << Value(m("500")) << nula << 1.0 << m("400") << false << 176.0 << 0.0 << t << rg
        << mz << true << 10 << false << nula << nula << 0.0 << nula << nula << m("500") << staz10(m("500")) << t
        << rg << Value();
    // The target remains even though the line pays nothing: the header's hours are not counted, so
    // 900 x 88 / 176 = 450.00 less 250.00 paid gives 200.00.
    QTest::newRow("one worker, left before the period, keeps the header's meal")
        << false << int(Zaposlen) << Value(m("1200")) << m("900") << 1.0 << m("400") << false << 176.0 << 0.0 << t
        << rg << mz << false << 0 << true << m("300") << m("250") << 88.0 << nula << nula << nula << nula << t << rg
        << Value(cent(Money::fromRaw(std::llround(double(m("900").raw()) * 88 / kFond))) - m("250"));
}

void TestFirstLine::line()
{
    QFETCH(bool, punjenje);
    QFETCH(int, status);
    QFETCH(Value, plata);
    QFETCH(Money, netoPlata);
    QFETCH(double, koeficijent);
    QFETCH(Money, osnovica);
    QFETCH(bool, brutoOsnov);
    QFETCH(double, rad);
    QFETCH(double, praznik);
    QFETCH(Money, topliObrok);
    QFETCH(Money, regres);
    QFETCH(Money, minimalna);
    QFETCH(bool, stazNaBruto);
    QFETCH(int, stazGod);
    QFETCH(bool, otisao);
    QFETCH(Money, kumulativPre);
    QFETCH(Money, isplacenoNeto);
    QFETCH(double, isplacenoSati);
    QFETCH(Money, isplacenoObrok);

    ZaglavljeLinije z;
    z.broj = 7;
    z.od = QDate(2023, 5, 1);
    z.pocetakMeseca = QDate(2023, 5, 1);
    z.fond = kFond;
    z.rad = rad;
    z.praznik = praznik;
    z.osnovica = osnovica;
    z.topliObrok = topliObrok;
    z.regres = regres;
    z.brutoOsnov = brutoOsnov;

    RadnikLinije r;
    r.radnik = QStringLiteral("0001");
    r.rj = QStringLiteral("001");
    r.stazObracunaj = true;
    r.stazObracunajPrviPut = true;
    r.koeficijent = koeficijent;
    r.status = status;
    // Mid-April lies before the period's first day, 1 May; a null date stands for no end of
    // employment.
    r.datumDo = otisao ? QDate(2023, 4, 15) : QDate();
    r.datumZaposlenja = QDate(2023, 5, 1);
    r.stazGod = qint16(stazGod);
    r.netoPlata = netoPlata;
    r.plata = plata;
    r.cenaKarte = m("1.20");

    RanijeIsplateLinije ranije;
    ranije.ranije.kumulativPre = kumulativPre;
    ranije.isplaceno.neto = isplacenoNeto;
    ranije.isplaceno.sati = isplacenoSati;
    ranije.isplaceno.obrok = isplacenoObrok;

    OpcijeLinije o;
    o.upis = punjenje ? UpisLinije::PunjenjeObracuna : UpisLinije::JedanRadnik;
    o.minimalnaZarada = minimalna;
    o.stazNaBruto = stazNaBruto;
    // A fixed day keeps the result independent of the clock.
    o.danas = QDate(2023, 6, 10);

    const PrvaLinija l = prvaLinijaRadnika(e, z, r, ranije, o);

    QFETCH(Money, neto);
    QFETCH(Money, bruto);
    QFETCH(Money, stazIznos);
    QFETCH(Money, obrok);
    QFETCH(Money, regresLinije);
    QFETCH(Value, cilj);
    QCOMPARE(l.neto, neto);
    QCOMPARE(l.bruto, bruto);
    // A line without seniority may leave the field unset, so a missing one compares as 0.
    QCOMPARE(l.staz ? l.staz->iznos : Money(), stazIznos);
    if (otisao) {
        // Whatever status the row gave, a worker who left becomes inactive, and the whole fund of
        // hours moves from regular and holiday work to vanRadaSati.
        QCOMPARE(l.status.toInt(), int(sifre::Neaktivan));
        QCOMPARE(l.redovanRadSati.toDouble(), 0.0);
        QCOMPARE(l.praznikSati.toDouble(), 0.0);
        QVERIFY(l.vanRadaSati);
        QCOMPARE(l.vanRadaSati->toDouble(), kFond);
        QCOMPARE(l.redovanRad, Money());
        QCOMPARE(l.topliObrok->toMoney(), obrok);
        QCOMPARE(l.regres->toMoney(), regresLinije);
    } else {
        QCOMPARE(l.status.toInt(), status);
        QVERIFY(!l.vanRadaSati);
        // The gross's shares of the regular and holiday hours of the fund.
        QCOMPARE(l.redovanRad, puta(bruto, udeo(rad, kFond)));
        QCOMPARE(l.praznik, puta(bruto, udeo(praznik, kFond)));
        if (brutoOsnov) {
            // The basis decides which pair of fields is filled, and the other pair must stay
            // unset, not merely 0.
            QVERIFY(!l.topliObrok && !l.regres);
            QCOMPARE(l.brutoTopliObrok->toMoney(), obrok);
            QCOMPARE(l.brutoRegres->toMoney(), regresLinije);
        } else {
            QVERIFY(!l.brutoTopliObrok && !l.brutoRegres);
            QCOMPARE(l.topliObrok->toMoney(), obrok);
            QCOMPARE(l.regres->toMoney(), regresLinije);
        }
    }
    // The basis: a salary on its own, any other gross as worked out.
    const bool naPlatu = netoPlata.isZero() && !plata.isNullOrEmpty() && !plata.toMoney().isZero();
    // In the row raised to the minimum, the basis is still the salary of 500.00 and not the gross
    // of about 523.81.
    QCOMPARE(l.osnovica, otisao ? Money() : naPlatu ? plata.toMoney() : bruto);
    QCOMPARE(l.kumulativPre, kumulativPre);
    // In the later payout of the contract this is 930.00 + 420.00 = 1350.00; for a worker who left
    // it is the carried amount alone.
    QCOMPARE(l.ukupno, bruto + kumulativPre);
    QCOMPARE(l.putniTroskoviCena, m("1.20"));
    // Presence is compared first, so a row with an empty target demands that no target was set,
    // and the value is read just where one exists.
    QCOMPARE(l.netoKasnijeIsplate.has_value(), !cilj.isNullOrEmpty());
    if (l.netoKasnijeIsplate)
        QCOMPARE(*l.netoKasnijeIsplate, cilj.toMoney());
}

QTEST_GUILESS_MAIN(TestFirstLine)
#include "tst_firstline.moc"
