// A rate or the tax scale changed in the code tables while a run is open,
// started as a new user starts the program (the employer in Podgorica). The
// clerk is asked whether to compute the open run again. Answered yes, its
// lines are on the new rates and its orders pay what they withhold; answered
// no, the run's return, recapitulation, orders and close are refused: never
// a return or an order on the new rates with the lines on the old.
//
// Expected figures come from the lines' gross and the rates worked out here.

#include "Amounts.h"
#include "Registar.h"
#include "ProgramStart.h"
#include "RunWindowDriver.h"
#include "TestDb.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "mainwin/MainWindow.h"
#include "payorders/VirmaniObracuna.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Error.h"
#include "platform/types/Money.h"
#include "registry/FrmSifarnik.h"
#include "returns/IoppdFill.h"

#include <QAction>
#include <QtTest>

using namespace kovra;
using core::DialogScript;
using kovra::Money;

namespace {

using test::fondSati;
using test::iznos;
using test::procenat;

const QString kGodina = QStringLiteral("2026"), kMesec = QStringLiteral("11");
const QString kPitanje = QStringLiteral("Stope su promijenjene. Preračunati otvoreni obračun?");

// The scale of 2022 on a month's gross, the top rate `r3`: nothing up to
// 700.00, 9 % of what is above it up to 1,000.00, `r3` % of what is above that.
Money porezNaBruto(Money g, Money r3)
{
    const Money l = Money::fromUnits(700), u = Money::fromUnits(1000);
    if (g <= l)
        return Money();
    if (g <= u)
        return procenat(g - l, Money::fromUnits(9));
    return procenat(g - u, r3) + procenat(u - l, Money::fromUnits(9));
}

} // namespace

class TstRateChange : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void change_data()
    {
        test::addEngineColumn();
        QTest::addColumn<bool>("skala");        // the tax scale, else the employee's pension rate
        QTest::addColumn<bool>("preracunaj");   // the clerk's answer
        for (test::Engine e : test::engines())
            for (bool skala : {false, true})
                for (bool da : {true, false})
                    test::newEngineRow(skala ? (da ? "tax scale, computed again" : "tax scale, left")
                                             : (da ? "pension rate, computed again" : "pension rate, left"),
                                       e)
                        << skala << da;
    }
    void change();
};

void TstRateChange::change()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, skala);
    QFETCH(bool, preracunaj);
    test::PokretanjePrograma program;
    if (!program.pokreniUPodgorici(engine))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    db::inTransaction(c, [&] {
        c.execute("UPDATE Banke SET ZiroRacun = '510-1-37' WHERE Banka = '510'");
        for (int i = 1; i <= 4; ++i)
            test::upisiRadnika(c, {QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), 1,
                                   Money::fromUnits(500 + 450 * i)});
    });

    DialogScript::start();
    DialogScript::answer(core::Odgovor::No, 5);   // statutory rate changes, when offered
    const int fond = fondSati(kGodina.toInt(), kMesec.toInt());
    const int broj = test::noviObracun(w, kGodina, kMesec, fond, QDate(2026, 11, 30));
    QVERIFY(broj > 0);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {broj}).toInt(), 4LL);
    const Money porezPre = iznos(c, "SELECT SUM(Porez) FROM Obracun WHERE Broj = ?", {broj});
    const Money pioPre = iznos(c, "SELECT SUM(PIOIznos) FROM Obracun WHERE Broj = ?", {broj});

    // The change, typed into the code table's window.
    const Money stopa3 = iznos(c, "SELECT MAX(Stopa3) FROM PorezGodisnji");
    const Money stopaPio = iznos(c, "SELECT Stopa FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '101'");
    QCOMPARE(stopa3, Money::fromUnits(15));
    const Money stara = skala ? stopa3 : stopaPio;
    const Money nova = stara + Money::fromUnits(1);
    DialogScript::start();
    DialogScript::answer(preracunaj ? core::Odgovor::Yes : core::Odgovor::No);
    {
        registry::FrmSifarnik f;
        if (skala) {
            QVERIFY(f.otvoriTabelu(QStringLiteral("PorezGodisnji"), QStringLiteral("Skala poreza na godisnjem nivou")));
            f.rs0->moveLast();
            f.rs0->setValue(QStringLiteral("Stopa3"), nova);
        } else {
            QVERIFY(f.otvoriDoprinose());
            const int fStopa = f.rs0->fieldIndex(QStringLiteral("Stopa"));
            const int fDop = f.rs0->fieldIndex(QStringLiteral("Doprinos"));
            const int fGrupa = f.rs0->fieldIndex(QStringLiteral("Opstina"));
            int r = 0;
            while (r < f.rs0->recordCount() && !(f.rs0->valueAt(r, fDop).toString() == QLatin1String("101") &&
                                                 f.rs0->valueAt(r, fGrupa).toString() == QLatin1String("018")))
                ++r;
            QVERIFY(r < f.rs0->recordCount());
            f.rs0->setValueAt(r, fStopa, nova);
        }
        if (f.rs0->editMode() != db::EditMode::None)
            f.rs0->update();
    }
    QCOMPARE(DialogScript::records().size(), 1);
    QCOMPARE(DialogScript::last().prompt, kPitanje);

    // What the lines hold: on the new rates when computed again, else as before.
    auto linije = [&](const char *kolona) {
        return iznos(c, QStringLiteral("SELECT SUM(%1) FROM Obracun WHERE Broj = ?").arg(QLatin1String(kolona)), {broj});
    };
    Money porez, pio;
    {
        auto rs = c.query("SELECT Bruto FROM Obracun WHERE Broj = ?", {broj});
        for (; !rs->eof(); rs->moveNext()) {
            const Money g = rs->value(0).toMoney();
            porez += porezNaBruto(g, skala ? nova : stopa3);
            pio += procenat(g, skala ? stopaPio : nova);
        }
    }
    if (!preracunaj) {
        QCOMPARE(linije("Porez"), porezPre);
        QCOMPARE(linije("PIOIznos"), pioPre);
        // Nothing is filed or paid on the new rates: the return, the orders
        // (their recapitulation) and the close are refused, saying why.
        try {
            returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma());
            QFAIL("the return was filled");
        } catch (const Error &e) {
            QVERIFY2(e.description().contains(QStringLiteral("nisu preračunate")), qPrintable(e.description()));
        }
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ?", {broj}).toInt(), 0LL);
        QVERIFY_THROWS_EXCEPTION(Error, payorders::RegenerisiVirmane(c, broj));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Virman").toInt(), 0LL);
        // The orders through the menu: asked again, left, and refused in words.
        DialogScript::start();
        DialogScript::answer(core::Odgovor::No);    // the question
        DialogScript::answer(core::Odgovor::Yes);   // "Upis obračuna u virmane"
        QAction *virmani = w.meni(QStringLiteral("&2. Virmani"));
        QVERIFY(virmani);
        virmani->trigger();
        QCOMPARE(DialogScript::records().size(), 3);
        QCOMPARE(DialogScript::records().first().prompt, kPitanje);
        QVERIFY(DialogScript::last().prompt.contains(QStringLiteral("nisu preračunate")));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Virman").toInt(), 0LL);
        DialogScript::start();
        DialogScript::answer(core::Odgovor::No);
        w.ZakljuciObracun();
        QCOMPARE(c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {broj}).toInt(), 0LL);
        QCOMPARE(DialogScript::records().size(), 2);
        QCOMPARE(DialogScript::records().first().prompt, kPitanje);
        QVERIFY(DialogScript::last().prompt.contains(QStringLiteral("nisu preračunate")));
        // Asked again at the close and answered yes, the run is computed and closed.
        DialogScript::start();
        DialogScript::answer(core::Odgovor::Yes);
        w.ZakljuciObracun();
        QCOMPARE(DialogScript::records().first().prompt, kPitanje);
        QCOMPARE(c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {broj}).toInt(), 1LL);
    }
    test::Razlike r;
    r.uporedi(QStringLiteral("lines' tax"), linije("Porez"), porez);
    r.uporedi(QStringLiteral("lines' pension"), linije("PIOIznos"), pio);
    QVERIFY(skala ? porez != porezPre : pio != pioPre);
    // The orders pay what the lines withhold, on the new rates.
    const auto v = payorders::RegenerisiVirmane(c, broj);
    QVERIFY2(v.rekapitulacija.isEmpty() && v.greske.isEmpty(), qPrintable(v.upozorenje()));
    const QString nazivPoreza = c.scalar("SELECT Naziv FROM DoprinosiSifre WHERE Doprinos = '001'").toString().simplified();
    const QString nazivPio = c.scalar("SELECT Naziv FROM DoprinosiSifre WHERE Doprinos = '101'").toString().simplified();
    Money naloziPoreza, naloziPio;
    auto rs = c.query("SELECT Naz1, Naz2, Iznos FROM Virman");
    for (; !rs->eof(); rs->moveNext()) {
        const QString n = (rs->value(0).toString() + QLatin1Char(' ') + rs->value(1).toString()).simplified();
        if (n == nazivPoreza)
            naloziPoreza += rs->value(2).toMoney();
        else if (n == nazivPio)
            naloziPio += rs->value(2).toMoney();
    }
    r.uporedi(QStringLiteral("tax orders"), naloziPoreza, porez);
    r.uporedi(QStringLiteral("pension orders"), naloziPio, pio);
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstRateChange)
#include "tst_rate_change.moc"
