// A run's share of each worker's basis-97 tax and surtax, from values alone
// (no database, no program): every run of a month paid in several runs is
// asked in turn, and the shares are checked against figures worked out here
// from what each run's lines withheld and what the return's item declares,
// and against the month: the runs together bring the item's tax and its
// surtax to the cent.

#include "calc/Sifre.h"
#include "returns/Udeo97.h"

#include <QtTest>

using kovra::Money;
using kovra::returns::PodaciUdela97;
using kovra::returns::StavkaUdela;
using kovra::returns::Udeo97;
namespace sifre = kovra::calc::sifre;

Q_DECLARE_METATYPE(kovra::Money)
Q_DECLARE_METATYPE(kovra::returns::PodaciUdela97)

namespace {

Money m(const char *text) { return *Money::parse(QString::fromLatin1(text), QLocale::c()); }

// Tax × rate / 100 to the cent, a half to the even cent, on the exact
// decimal digits (both amounts in ten-thousandths).
Money naStopu(Money stopa, Money porez)
{
    constexpr qint64 cent = 100'000'000;   // ten-thousandths squared per cent
    const qint64 x = porez.raw() * stopa.raw();
    qint64 c = x / cent;
    const qint64 r = x % cent;
    if (r > cent / 2 || (r == cent / 2 && c % 2 != 0))
        ++c;
    else if (r < -cent / 2 || (r == -cent / 2 && c % 2 != 0))
        --c;
    return Money::fromRaw(c * 100);
}

// An amount to the cent, a half to the even cent.
Money naCent(Money a)
{
    qint64 c = a.raw() / 100;
    const qint64 r = a.raw() % 100;
    if (r > 50 || (r == 50 && c % 2 != 0))
        ++c;
    else if (r < -50 || (r == -50 && c % 2 != 0))
        --c;
    return Money::fromRaw(c * 100);
}

struct Radnik {
    const char *radnik;
    const char *rj;
    const char *porez97, *prirez97;
    QList<std::pair<qint32, const char *>> zadrzano;
    QList<StavkaUdela> stavke = {};
};

PodaciUdela97 mesec(const QList<qint32> &obracuni, const QList<Radnik> &radnici)
{
    PodaciUdela97 p;
    p.obracuni = obracuni;
    p.kontirId97 = QStringLiteral("197");
    for (const Radnik &r : radnici) {
        PodaciUdela97::Radnik x;
        x.radnik = QString::fromLatin1(r.radnik);
        x.rj = QString::fromLatin1(r.rj);
        x.porez97 = m(r.porez97);
        x.prirez97 = m(r.prirez97);
        for (const auto &[broj, porez] : r.zadrzano)
            x.zadrzano.insert(broj, m(porez));
        x.stavke = r.stavke;
        p.radnici << x;
    }
    return p;
}

StavkaUdela stavka(int osnov, const char *kontir, int status, const char *porez, const char *prirez)
{
    return {osnov, QString::fromLatin1(kontir), status, m(porez), m(prirez)};
}

bool isteStavke(const QList<StavkaUdela> &a, const QList<StavkaUdela> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].osnov != b[i].osnov || a[i].kontirId != b[i].kontirId || a[i].status != b[i].status
            || a[i].porez != b[i].porez || a[i].prirez != b[i].prirez)
            return false;
    return true;
}

} // namespace

class TestUdeo97 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void udeli_data();
    void udeli();
    void bezPovrata();
};

void TestUdeo97::udeli_data()
{
    QTest::addColumn<PodaciUdela97>("podaci");
    QTest::addColumn<Money>("stopa");

    QTest::newRow("one run") << mesec({7}, {{"0001", "010", "123.45", "18.52", {{7, "123.45"}}}}) << m("15");
    // Two workers, the advance and the final payout each withholding a part.
    QTest::newRow("advance and final payout")
        << mesec({7, 8}, {{"0001", "010", "250", "37.5", {{7, "80.33"}, {8, "169.67"}}},
                          {"0002", "000", "61.07", "9.16", {{7, "30.01"}, {8, "31.06"}}}})
        << m("15");
    // A correction run gives tax back between the advance and the final
    // payout, and the item was corrected after the final run's lines: the
    // final run brings what is left of the item.
    QTest::newRow("correction")
        << mesec({7, 8, 9}, {{"0001", "010", "145", "21.75", {{7, "100"}, {8, "-20"}, {9, "60"}}}}) << m("15");
    // A newly employed worker: his relief leaves the advance nothing to
    // withhold; his items of the run (status 2) go through as they are.
    QTest::newRow("newly employed")
        << mesec({7, 8},
                 {{"0003", "020", "4.2", "0.63", {{7, "0"}, {8, "4.2"}},
                   {stavka(42, "142", sifre::Novozaposleni, "0", "0"),
                    stavka(6, "106", sifre::Novozaposleni, "4.2", "0.63")}},
                  {"0004", "020", "33.33", "5", {{8, "33.33"}}, {stavka(1, "101", sifre::Zaposlen, "33.33", "5")}}})
        << m("15");
    // The surtax on each payout's own tax would round 0.015 up twice; the
    // month's surtax is 0.03, and the last share brings what is left of it.
    QTest::newRow("rounding of the last share")
        << mesec({7, 8}, {{"0001", "010", "0.2", "0.03", {{7, "0.1"}, {8, "0.1"}}}}) << m("15");
    QTest::newRow("three payouts, an item's surtax of four decimals")
        << mesec({7, 8, 9}, {{"0002", "010", "0.09", "0.0135", {{7, "0.03"}, {8, "0.03"}, {9, "0.03"}}}})
        << m("15");
    QTest::newRow("a rate of two decimals")
        << mesec({3, 11}, {{"0005", "030", "412.37", "55.67", {{3, "200.01"}, {11, "212.36"}}}}) << m("13.5");
    // The item states a surtax of its own (not the rate on its tax): the
    // last run brings what the earlier runs left of it.
    QTest::newRow("the item's own surtax")
        << mesec({7, 8}, {{"0001", "010", "250", "40", {{7, "80.33"}, {8, "169.67"}}}}) << m("15");
    // No rate to count the surtax by: the last run brings the item's as it
    // stands, the others none.
    QTest::newRow("no surtax rate")
        << mesec({7, 8}, {{"0001", "010", "250", "12.3456", {{7, "80.33"}, {8, "169.67"}}}}) << Money();
}

void TestUdeo97::udeli()
{
    QFETCH(PodaciUdela97, podaci);
    QFETCH(Money, stopa);

    QHash<QString, Money> porezMeseca, prirezMeseca;
    for (qint32 broj : podaci.obracuni) {
        PodaciUdela97 p = podaci;
        p.broj = broj;
        const bool poslednji = broj == podaci.obracuni.last();
        const QList<Udeo97> udeli = kovra::returns::podeliOsnov97(p, stopa);
        QCOMPARE(udeli.size(), podaci.radnici.size());
        for (qsizetype i = 0; i < udeli.size(); ++i) {
            const Udeo97 &u = udeli[i];
            const PodaciUdela97::Radnik &r = podaci.radnici[i];
            const QString st = QStringLiteral("run %1, worker %2: ").arg(broj).arg(r.radnik);
            QCOMPARE(u.radnik, r.radnik);
            QCOMPARE(u.rj, r.rj);
            QCOMPARE(u.kontirId97, podaci.kontirId97);
            QVERIFY2(isteStavke(u.stavke, r.stavke), qPrintable(st + QStringLiteral("items")));

            Money pre, svojih, drugih;
            for (auto it = r.zadrzano.cbegin(); it != r.zadrzano.cend(); ++it) {
                if (it.key() < broj)
                    pre += it.value();
                if (it.key() == broj)
                    svojih += it.value();
                else
                    drugih += it.value();
            }
            Money porez, prirez;
            if (!poslednji) {
                porez = svojih;
                prirez = naStopu(stopa, pre + svojih) - naStopu(stopa, pre);
            } else {
                porez = r.porez97 - drugih;
                prirez = stopa.isZero() ? r.prirez97 : naCent(r.prirez97) - naStopu(stopa, pre);
            }
            QVERIFY2(u.porez == porez, qPrintable(st + QStringLiteral("tax %1, expected %2")
                                                           .arg(u.porez.toPlainString(), porez.toPlainString())));
            QVERIFY2(u.prirez == prirez, qPrintable(st + QStringLiteral("surtax %1, expected %2")
                                                             .arg(u.prirez.toPlainString(), prirez.toPlainString())));
            porezMeseca[r.radnik] += u.porez;
            prirezMeseca[r.radnik] += u.prirez;
        }
    }
    // The month's runs bring the tax and the surtax the item declares.
    for (const PodaciUdela97::Radnik &r : podaci.radnici) {
        QCOMPARE(porezMeseca.value(r.radnik), r.porez97);
        QCOMPARE(prirezMeseca.value(r.radnik), stopa.isZero() ? r.prirez97 : naCent(r.prirez97));
    }
}

void TestUdeo97::bezPovrata()
{
    // A run in no return (no header's runs, no worker) has no share.
    PodaciUdela97 p;
    p.broj = 7;
    QVERIFY(kovra::returns::podeliOsnov97(p, m("15")).isEmpty());
}

QTEST_GUILESS_MAIN(TestUdeo97)
#include "tst_udeo97.moc"
