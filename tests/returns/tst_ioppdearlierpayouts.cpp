// A newly employed worker's items in the return of a later payout of the
// month carry the surtax his line pays: of the month's tax so far less that
// of the month's relief so far, the relief of the month's earlier payouts
// included. Started as a new user starts the program (the employer in
// Podgorica, surtax 15 %), on a database as "&Novi" makes it. October is
// paid and closed; November is paid as two advances and a final payout,
// with a later payout of November made before the final payout's return is
// filled. Three newly employed workers, each with travel costs, so that
// every payout withholds some of his tax and the relief covers the rest:
//
// - one paid in the first advance and the final payout (one earlier payout),
// - one paid in the final payout alone (no earlier payout of the month),
// - one paid in all three (two earlier payouts);
//
// all three paid in October too, whose relief is another month's. Every
// expected figure is worked out here from the run lines.

#include "Amounts.h"
#include "ProgramStart.h"
#include "Registar.h"
#include "RunWindowDriver.h"
#include "TestDb.h"
#include "ZakljucenjeMjeseca.h"

#include "core/CoreState.h"
#include "mainwin/MainWindow.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/types/Money.h"
#include "returns/IoppdFill.h"

#include <QtTest>

using namespace kovra;
using kovra::Money;

namespace {

using test::iznos;

const QString kGodina = QStringLiteral("2026");
const QString kJedna = QStringLiteral("0001");   // the first advance and the final payout
const QString kBez = QStringLiteral("0002");     // the final payout alone
const QString kDvije = QStringLiteral("0003");   // both advances and the final payout
const Money kPutni = Money::fromUnits(37);

// A run line's tax, relief and the month's tax before it.
struct Linija {
    bool ima = false;
    int status = 0;
    Money porez, uplaceno, porezPre;
};
Linija linija(db::Connection &c, int broj, const QString &radnik)
{
    auto rs = c.query("SELECT Status, COALESCE(Porez, 0), COALESCE(UplacenPorez, 0), COALESCE(PorezPre, 0) "
                      "FROM Obracun WHERE Broj = ? AND Radnik = ?",
                      {broj, radnik});
    Linija l;
    if (rs->eof())
        return l;
    l = {true, int(rs->value(0).toInt()), rs->value(1).toMoney(), rs->value(2).toMoney(), rs->value(3).toMoney()};
    return l;
}

void aktivan(db::Connection &c, const QString &radnik, bool da)
{
    c.execute("UPDATE Radnik SET Aktivan = ? WHERE Radnik = ?", {da ? 1 : 0, radnik});
}

} // namespace

class TstIoppdEarlierPayouts : public QObject {
    Q_OBJECT
private:
    QStringList m_poruke;

private Q_SLOTS:
    void init() { test::posmatrajZakljucenje(m_poruke); }
    void cleanup() { test::zavrsiZakljucenje(); }
    void surtaxOfTheMonthsEarlierRelief_data() { test::addEngineRows(); }
    void surtaxOfTheMonthsEarlierRelief();
};

void TstIoppdEarlierPayouts::surtaxOfTheMonthsEarlierRelief()
{
    QFETCH(test::Engine, engine);
    test::PokretanjePrograma program;
    if (!program.pokreniMjesec(engine, {{kJedna, 2, Money::fromUnits(3130)},
                                        {kBez, 2, Money::fromUnits(3270)},
                                        {kDvije, 2, Money::fromUnits(3435)}}))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    const Money stopa = iznos(c, "SELECT Stopa FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '507'");
    QCOMPARE(stopa, Money::fromUnits(15));
    const QStringList radnici{kJedna, kBez, kDvije};

    // A run of `mesec` paid on `datum` with `sati` hours of regular work,
    // each paid worker's travel costs typed in.
    auto napravi = [&](const QString &mesec, int sati, const QDate &datum) {
        const int fond = test::fondSati(kGodina.toInt(), mesec.toInt());
        const int broj = test::noviObracun(w, kGodina, mesec, fond, sati, QStringLiteral("250"),
                                           QString::number(datum.year()), datum.toString(QStringLiteral("MM")), datum);
        if (broj <= 0)
            return -1;
        for (const QString &r : radnici)
            if (test::redRadnika(w, r) >= 0 && !test::upisiUGrid(w, r, QStringLiteral("BrutoPutniTroskovi"), kPutni.toDouble()))
                return -1;
        return broj;
    };
    auto popuni = [&](const QString &mesec, int broj) {
        return test::naObracun(w, broj) &&
               returns::PopuniIOPPD(c, kGodina, mesec, false, broj, returns::pravilaPrograma()).obracun == broj;
    };
    auto zatvori = [&](const QString &mesec, int broj) {
        return popuni(mesec, broj) && test::zakljuciIliOtvori(w, broj, true);
    };

    // October: all three paid, the run closed.
    const int oktobar = napravi(QStringLiteral("10"), test::fondSati(kGodina.toInt(), 10), QDate(2026, 10, 30));
    QVERIFY(oktobar > 0);
    QVERIFY(zatvori(QStringLiteral("10"), oktobar));

    // November: the first advance without the worker paid in the final
    // payout alone, the second also without the one paid once before.
    const int fond = test::fondSati(kGodina.toInt(), 11);
    const int cetvrtina = fond / 4;
    aktivan(c, kBez, false);
    const int avans1 = napravi(QStringLiteral("11"), cetvrtina, QDate(2026, 11, 10));
    QVERIFY(avans1 > oktobar);
    QVERIFY(zatvori(QStringLiteral("11"), avans1));
    aktivan(c, kJedna, false);
    const int avans2 = napravi(QStringLiteral("11"), cetvrtina + 3, QDate(2026, 11, 20));
    QVERIFY(avans2 > avans1);
    QVERIFY(zatvori(QStringLiteral("11"), avans2));
    aktivan(c, kJedna, true);
    aktivan(c, kBez, true);
    const int konacna = napravi(QStringLiteral("11"), fond - 2 * cetvrtina - 3, QDate(2026, 12, 10));
    QVERIFY(konacna > avans2);
    // A later payout of the month, made before the final payout's return is
    // filled: its relief is not earlier than the final payout's.
    const int kasnija = napravi(QStringLiteral("11"), 8, QDate(2026, 12, 20));
    QVERIFY(kasnija > konacna);
    QVERIFY(popuni(QStringLiteral("11"), konacna));

    const qint32 h = qint32(c.scalar("SELECT ZaglavljeID FROM IOPDobr WHERE Godina = ? AND Mjesec = '11'", {kGodina}).toInt());
    QVERIFY(h > 0);
    test::Razlike r;
    // The runs each worker was paid in, as the case needs them.
    const QList<int> ranijeOcekivane[] = {{avans1}, {}, {avans1, avans2}};
    bool oktobarMijenja = false, kasnijaMijenja = false;
    for (int i = 0; i < radnici.size(); ++i) {
        const QString &radnik = radnici.at(i);
        const QString ko = QStringLiteral("worker %1: ").arg(radnik);
        const Linija k = linija(c, konacna, radnik);
        QVERIFY2(k.ima && k.status == 2, qPrintable(ko + QStringLiteral("a newly employed worker's line")));
        // The case: the final payout withholds some of his tax, the relief
        // covers the rest.
        QVERIFY2(k.porez > k.uplaceno && k.uplaceno > Money::fromUnits(1), qPrintable(ko + k.uplaceno.toPlainString()));

        // His relief in the month's earlier payouts, from their lines; the
        // other month's and the later payout's kept apart.
        QList<int> ranije;
        Money uplacenoPre;
        for (int broj : {avans1, avans2}) {
            const Linija l = linija(c, broj, radnik);
            if (l.ima) {
                ranije << broj;
                uplacenoPre += l.uplaceno;
                QVERIFY2(l.uplaceno > Money::fromUnits(1), qPrintable(ko + QStringLiteral("relief in run %1").arg(broj)));
            }
        }
        QCOMPARE(ranije, ranijeOcekivane[i]);
        const Money oktobarska = linija(c, oktobar, radnik).uplaceno, kasnijeg = linija(c, kasnija, radnik).uplaceno;
        QVERIFY2(oktobarska > Money() && kasnijeg > Money(), qPrintable(ko + QStringLiteral("October's and the later payout's relief")));

        // The surtax his items carry: of the month's tax so far less that
        // of the month's relief so far.
        auto prirez = [&](Money uplacenoRanije) {
            return test::prirezIsplate(k.porez, k.porezPre, stopa) - test::prirezIsplate(k.uplaceno, uplacenoRanije, stopa);
        };
        const Money ocekivan = prirez(uplacenoPre);
        // The cases the workers are here for: another month's relief, or a
        // later payout's, counted as the month's earlier would move some
        // worker's surtax (checked below); so would one of two earlier
        // payouts' relief alone.
        oktobarMijenja = oktobarMijenja || prirez(uplacenoPre + oktobarska) != ocekivan;
        kasnijaMijenja = kasnijaMijenja || prirez(uplacenoPre + kasnijeg) != ocekivan;
        if (ranije.size() == 2)
            for (int broj : ranije)
                QVERIFY2(prirez(linija(c, broj, radnik).uplaceno) != ocekivan,
                         qPrintable(ko + QStringLiteral("run %1's relief alone changes no cent").arg(broj)));

        auto stavke = [&](const char *kolona) {
            return iznos(c, QStringLiteral("SELECT SUM(%1) FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? AND Radnik = ? "
                                           "AND OsnovID <> 97").arg(QLatin1String(kolona)),
                         {h, konacna, radnik});
        };
        r.uporedi(ko + QStringLiteral("items' tax (the line's tax less its relief)"), stavke("Porez"), k.porez - k.uplaceno);
        r.uporedi(ko + QStringLiteral("items' surtax"), stavke("Prirez"), ocekivan);
        // The relief covers his pay item's tax: it states none, and no surtax.
        auto rs = c.query("SELECT OsnovID, COALESCE(Porez, 0), COALESCE(Prirez, 0) FROM IOPPD WHERE ZaglavljeID = ? AND "
                          "Broj = ? AND Radnik = ? AND OsnovID <> 97",
                          {h, konacna, radnik});
        int bezPoreza = 0;
        for (; !rs->eof(); rs->moveNext())
            if (rs->value(1).toMoney().isZero()) {
                ++bezPoreza;
                r.uporedi(ko + QStringLiteral("surtax of the basis-%1 item without tax").arg(rs->value(0).toInt()),
                          rs->value(2).toMoney(), Money());
            }
        QVERIFY2(bezPoreza > 0, qPrintable(ko + QStringLiteral("an item whose tax the relief covers")));
    }

    QVERIFY2(oktobarMijenja, "October's relief counted would change no worker's surtax");
    QVERIFY2(kasnijaMijenja, "the later payout's relief counted would change no worker's surtax");

    for (const QString &p : m_poruke)
        qInfo().noquote() << "message:" << p;
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstIoppdEarlierPayouts)
#include "tst_ioppdearlierpayouts.moc"
