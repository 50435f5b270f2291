// What a run's lines carry of the month's earlier payouts, brought in step
// by the run's close: November paid as an advance and a final payout, or
// once, started as a new user starts the program. A line of the final
// payout that no longer carries what the earlier payouts hold (written so
// by a workstation that did not bring it in step: here straight into the
// lines) is worked out again before the close reads it, whether the month
// has an earlier payout or not, whatever it carries: a gross, a tax, or
// nothing where it should.
//
// Every line's carried figures are checked against the earlier payouts'
// lines, summed here worker by worker.

#include "Amounts.h"
#include "ProgramStart.h"
#include "Registar.h"
#include "RunWindowDriver.h"
#include "TestDb.h"
#include "ZakljucenjeMjeseca.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "mainwin/MainWindow.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/types/Money.h"
#include "returns/IoppdFill.h"

#include <QtTest>

using namespace kovra;
using kovra::Money;

namespace {

const QString kGodina = QStringLiteral("2026"), kMesec = QStringLiteral("11");
const QString kRadnik = QStringLiteral("0002");   // the worker whose final line is made stale

struct Nosi {
    Money kumulativ, porez;
};

// Per worker, what his lines in `runovi` hold for a later payout: their
// gross less what they carried, their tax.
QMap<QString, Nosi> izRanijih(db::Connection &c, const QList<int> &runovi)
{
    QMap<QString, Nosi> out;
    auto rs = c.query("SELECT Broj, Radnik, Ukupno, KumulativPre, Porez FROM Obracun");
    for (; !rs->eof(); rs->moveNext()) {
        if (!runovi.contains(int(rs->value(0).toInt())))
            continue;
        Nosi &n = out[rs->value(1).toString()];
        n.kumulativ += rs->value(2).toMoney() - (rs->value(3).isNullOrEmpty() ? Money() : rs->value(3).toMoney());
        n.porez += rs->value(4).isNullOrEmpty() ? Money() : rs->value(4).toMoney();
    }
    return out;
}

Money ili0(const Value &v) { return v.isNullOrEmpty() ? Money() : v.toMoney(); }

} // namespace

class TstMonthCarried : public QObject {
    Q_OBJECT
private:
    QStringList m_poruke;

private Q_SLOTS:
    void init() { test::posmatrajZakljucenje(m_poruke); }
    void cleanup() { test::zavrsiZakljucenje(); }
    void finalPayoutBroughtInStepByItsClose_data();
    void finalPayoutBroughtInStepByItsClose();
};

void TstMonthCarried::finalPayoutBroughtInStepByItsClose_data()
{
    QTest::addColumn<test::Engine>("engine");
    QTest::addColumn<bool>("avans");       // the month has an advance when the final payout is closed
    QTest::addColumn<QString>("izmjena");  // what is written into the final payout's lines before its close
    struct Red {
        const char *ime;
        bool avans;
        const char *izmjena;
    };
    // The advance removed beneath the final payout, which still carries it.
    const Red redovi[] = {
        {"advance removed", false, "DELETE avans"},
        {"a tax alone carried, no advance", false, "UPDATE Obracun SET KumulativPre = 0, PorezPre = 12.34 WHERE Broj = ? "
                                                   "AND Radnik = ?"},
        {"a gross below zero alone carried, no advance", false,
         "UPDATE Obracun SET KumulativPre = -456.78, PorezPre = NULL WHERE Broj = ? AND Radnik = ?"},
        {"a line carrying nothing beside the advance", true,
         "UPDATE Obracun SET KumulativPre = 0, PorezPre = 0 WHERE Broj = ? AND Radnik = ?"},
        {"a line carrying its nulls beside the advance", true,
         "UPDATE Obracun SET KumulativPre = NULL, PorezPre = NULL WHERE Broj = ? AND Radnik = ?"},
    };
    for (const auto &[ime, e] : {std::pair{"sqlite", test::Engine::Sqlite}, std::pair{"postgres", test::Engine::Postgres}})
        for (const Red &r : redovi)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(ime), QLatin1String(r.ime))))
                << e << r.avans << QString::fromLatin1(r.izmjena);
}

void TstMonthCarried::finalPayoutBroughtInStepByItsClose()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, avans);
    QFETCH(QString, izmjena);
    test::PokretanjePrograma program;
    if (!program.pokreniMjesec(engine, {{"0001", 1, Money::fromUnits(1200)},
                                        {"0002", 1, Money::fromRaw(30004500LL)},
                                        {"0003", 1, Money::fromUnits(1500)}}))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    core::opcije().bRekapitulacijaIzIOPPDa = false;

    const int fond = test::fondSati(kGodina.toInt(), kMesec.toInt());
    const bool brisi = izmjena == QLatin1String("DELETE avans");
    // The advance: half the hours, paid in November; the final payout the
    // other half, paid in December.
    int prvi = -1;
    if (avans || brisi) {
        prvi = test::noviObracun(w, kGodina, kMesec, fond, fond / 2, QStringLiteral("250"), kGodina, kMesec,
                                 QDate(2026, 11, 15));
        QVERIFY(prvi > 0);
    }
    const int konacna = test::noviObracun(w, kGodina, kMesec, fond, fond - fond / 2, QStringLiteral("250"), kGodina,
                                          QStringLiteral("12"), QDate(2026, 12, 10));
    QVERIFY(konacna > prvi);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {konacna}).toInt(), 3LL);

    if (brisi) {
        // Each final line carries the advance's gross; worker 0001's half
        // pay was below the taxed part, so his carries no tax.
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ? AND KumulativPre <> 0", {konacna}).toInt(), 3LL);
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ? AND PorezPre <> 0", {konacna}).toInt(), 2LL);
        c.execute("DELETE FROM Obracun WHERE Broj = ?", {prvi});
        c.execute("DELETE FROM Obracun0 WHERE Broj = ?", {prvi});
    } else {
        c.execute(izmjena, {konacna, kRadnik});
    }
    const QList<int> ranije = avans ? QList<int>{prvi} : QList<int>{};
    const QMap<QString, Nosi> treba = izRanijih(c, ranije);
    // The change made a line stale.
    {
        auto rs = c.query("SELECT KumulativPre, PorezPre FROM Obracun WHERE Broj = ? AND Radnik = ?",
                          {konacna, kRadnik});
        QVERIFY(!rs->eof());
        const Nosi t = treba.value(kRadnik);
        QVERIFY(!(ili0(rs->value(0)) == t.kumulativ && ili0(rs->value(1)) == t.porez));
    }

    // Closed as the clerk closes it: the return filled, "Zaključi".
    QVERIFY(test::naObracun(w, konacna));
    QCOMPARE(returns::PopuniIOPPD(c, kGodina, kMesec, false, konacna, returns::pravilaPrograma()).obracun, konacna);
    QVERIFY(test::zakljuciIliOtvori(w, konacna, true));

    int linija = 0;
    auto rs = c.query("SELECT Radnik, KumulativPre, PorezPre FROM Obracun WHERE Broj = ? ORDER BY Radnik", {konacna});
    for (; !rs->eof(); rs->moveNext(), ++linija) {
        const QString radnik = rs->value(0).toString();
        const Nosi t = treba.value(radnik);
        if (avans)
            QVERIFY2(t.kumulativ > Money() && (radnik == QLatin1String("0001") || t.porez > Money()), qPrintable(radnik));
        QCOMPARE(ili0(rs->value(1)), t.kumulativ);
        QCOMPARE(ili0(rs->value(2)), t.porez);
    }
    QCOMPARE(linija, 3);
}

QTEST_MAIN(TstMonthCarried)
#include "tst_month_carried.moc"
