// The instalment pass on a closed run, in a payroll database the main
// window has opened (and so guarded against writes to closed runs), on both
// engines: the pass charges a closed run like an open one, so the guard
// does not refuse it, while a row of the same run written outside the pass
// still is.

#include "PayrollFixture.h"
#include "PayrollSetup.h"
#include "TestDb.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Settings.h"
#include "core/ZakljuceniObracun.h"
#include "loans/FrmKrediti.h"
#include "mainwin/MainWindow.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"

#include <QtTest>

using namespace kovra;
using namespace kovra::test;

class TstLoanPassClosedRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { pocetakSlucaja(); }
    void cleanup() { krajSlucaja(); }

    void closedRunCharged_data() { addEngineRows(); }
    void closedRunCharged()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        db::Connection &c = db->conn();
        c.execute("INSERT INTO Kreditor (Kreditor, Naziv, Mesto, ZiroRacun, Stopa) VALUES "
                  "('KZ1', 'Crnogorska komercijalna banka', 'Podgorica', '510-441-13', 0)");
        c.execute("INSERT INTO Kredit (Kredit, Kreditor, Radnik, BrojRata, Datum, Partija, Iznos, Rata, Tip, Opis, "
                  "Zatvoren, Arhiva) VALUES (1, 'KZ1', '0001', 20, '2024-09-15', 'KR-1', 1000, 50, 'A', 'Kredit', 0, 0)");
        core::IniPodesavanje("WRITE", "Sindikat", "Stopa", Value(QStringLiteral("1")));
        otvoriPlate(*db);
        mainwin::FrmMain m;
        m.ucitaj();
        const int run = PayrollFixture::closedRun;
        QVERIFY(c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {run}).toBool());
        // The guard is in place: an instalment of the closed run written by
        // hand is refused.
        QVERIFY_THROWS_EXCEPTION(db::DbException, db::inTransaction(c, [&] {
            c.execute("INSERT INTO Rate (Kredit, Rata, Mesec, Iznos, Ostatak, Obracun) VALUES (1, 0, '102024', 50, 950, ?)",
                      {run});
        }));
        const QString linija = QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = 1 AND Radnik = '0001'");
        const Money neto = c.scalar(linija.arg("Neto")).toMoney();
        QVERIFY(neto >= Money::fromUnits(50));

        // The main window stands on the closed October run; the clerk runs
        // the pass from the loans window.
        calc::engine().setTekuciObracun(run, "2024", "10");
        loans::FrmKrediti w(false);
        w.PrikazKredita();
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::OK, 5);
        w.ObracunajRate();
        for (const auto &r : core::DialogScript::records())
            QVERIFY2(r.prompt != core::ObracunZakljucenDrugde, qPrintable(r.prompt));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Rate WHERE Obracun = ?", {run}).toInt(), 1);
        QCOMPARE(c.scalar("SELECT Iznos FROM Rate WHERE Obracun = ?", {run}).toMoney(), Money::fromUnits(50));
        QCOMPARE(c.scalar(linija.arg("Obustave")).toMoney(), Money::fromUnits(50));
        // The net is only read.
        QCOMPARE(c.scalar(linija.arg("Neto")).toMoney(), neto);
        QCOMPARE(c.transactionLevel(), 0);
    }
};

QTEST_MAIN(TstLoanPassClosedRun)
#include "tst_loanpassclosedrun.moc"
