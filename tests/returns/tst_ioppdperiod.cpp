// A run made in the main window for another month than the one its new
// header proposes, typed as the operator does (year, month and the period
// "Za period:"): the run keeps that month's period, and the IOPPD items
// filled from it carry the same period; every date stored reads back as a
// date on either engine.

#include "DateColumns.h"
#include "PayrollFixture.h"
#include "RunWindowDriver.h"
#include "TestDb.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "mainwin/MainWindow.h"
#include "platform/db/Connection.h"
#include "platform/db/Sql.h"
#include "returns/IoppdFill.h"

#include <QtTest>

using namespace kovra;
using namespace kovra::test;

class TstIoppdPeriod : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        core::resetState();
        core::resetujOpcije();
    }
    void cleanup() { core::resetState(); }

    void periodOfTheRunsMonth_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("godina");
        QTest::addColumn<QString>("mesec");
        QTest::addColumn<QDate>("od");
        QTest::addColumn<QDate>("do_");
        for (Engine e : engines()) {
            // The new header proposes December 2024, after the sample runs.
            newEngineRow("a later year", e) << "2025" << "03" << QDate(2025, 3, 1) << QDate(2025, 3, 31);
            newEngineRow("February of a leap year", e) << "2028" << "02" << QDate(2028, 2, 1) << QDate(2028, 2, 29);
            newEngineRow("an earlier month", e) << "2024" << "09" << QDate(2024, 9, 1) << QDate(2024, 9, 30);
        }
    }
    void periodOfTheRunsMonth()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, godina);
        QFETCH(QString, mesec);
        QFETCH(QDate, od);
        QFETCH(QDate, do_);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        db::Connection &c = db->conn();
        postaviPlateKonekciju(*db);
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::No, 5);   // statutory rate changes, when offered
        mainwin::FrmMain w;
        w.ucitaj();
        w.NoviObracun();
        QCOMPARE(w.rs0->value(QStringLiteral("Mesec")).toString(), QString("12"));
        QVERIFY(upisiMesecIPeriod(w, godina, mesec));
        w.NoviObracun();
        core::DialogScript::stop();
        const int broj = w.broj;
        auto h = c.query("SELECT Godina, Mesec, Od, " + db::sql::name("Do") + " FROM Obracun0 WHERE Broj = ?", {broj});
        QVERIFY(!h->eof());
        QCOMPARE(h->value(0).toString(), godina);
        QCOMPARE(h->value(1).toString(), mesec);
        QCOMPARE(h->value(2).toDate(), od);
        QCOMPARE(h->value(3).toDate(), do_);
        QVERIFY(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {broj}).toInt() > 0);

        const auto ishod = returns::PopuniIOPPD(c, godina, mesec, false, broj, returns::pravilaPrograma());
        QVERIFY(ishod.zaglavlje > 0);
        auto rs = c.query("SELECT COUNT(*), MIN(PeriodOd), MAX(PeriodDo) FROM IOPPD WHERE ZaglavljeID = ?",
                          {ishod.zaglavlje});
        QVERIFY(rs->value(0).toInt() > 0);
        QCOMPARE(rs->value(1).toDate(), od);
        QCOMPARE(rs->value(2).toDate(), do_);
        // No item outside the run's month.
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND (PeriodOd < ? OR PeriodDo > ?)",
                          {ishod.zaglavlje, od, do_})
                     .toInt(),
                 0LL);
        const QStringList losi = nisuDatumi(c);
        QVERIFY2(losi.isEmpty(), qPrintable(losi.join('\n')));
    }
};

QTEST_MAIN(TstIoppdPeriod)
#include "tst_ioppdperiod.moc"
