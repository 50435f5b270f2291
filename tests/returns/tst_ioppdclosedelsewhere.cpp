// The window "Obrazac IOPPD" open at one workstation while another closes
// the run it was opened on, on both engines: the other workstation is a
// second process of this test (started with --drugo-mjesto). What the
// window refuses for a closed run (the refill, other recipients, basis 97)
// is refused the same way once the run was closed elsewhere, with the
// clerk's words, and the return's items stay as they were at the close; an
// empty month is still filled, as it is for a closed run.

#include "DrugoRadnoMjesto.h"
#include "IoppdTestSupport.h"
#include "PayrollFixture.h"
#include "TestDb.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "core/ZakljuceniObracun.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/paths/Paths.h"
#include "returns/FrmIOPD.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace kovra;
using namespace kovra::test;
using returns::FrmIOPD;

namespace {

// The other workstation: marks the run closed, as a close leaves its header.
int drugoMjesto(const QString &veza, const QString &broj)
{
    try {
        db::Connection c;
        c.open(veza);
        c.execute(QStringLiteral("UPDATE Obracun0 SET Zakljucen = 1 WHERE Broj = ?"), {broj.toInt()});
        return test::javiGotovo();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

// Every item of November as stored, one text (its key, run and amounts).
QString stavkeNovembra()
{
    QStringList out;
    for (auto rs = core::plateConn()->query(
             "SELECT StavkaID, Radnik, OsnovID, Broj, PeriodOd, Bruto, Porez, Neto FROM IOPPD "
             "WHERE Godina = '2024' AND Mjesec = '11' ORDER BY StavkaID");
         !rs->eof(); rs->moveNext()) {
        QStringList red;
        for (int i = 0; i < 8; ++i)
            red << rs->value(i).toString().trimmed();
        out << red.join(QLatin1Char('/'));
    }
    return out.join(QLatin1Char('\n'));
}

int stavki() { return core::plateConn()->scalar("SELECT COUNT(*) FROM IOPPD WHERE Mjesec = '11'").toInt(); }

} // namespace

class TstIoppdClosedElsewhere : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_data;
    std::unique_ptr<TestDb> m_plate;

    // The sample payroll on `engine` as the program's connection, the main
    // window on the open November run.
    bool baza(Engine engine)
    {
        m_plate = plateNaOtvorenomNovembru(engine, m_data.path());
        return m_plate != nullptr;
    }

    // The other workstation closes the November run.
    static bool zakljuciDrugde(TestDb &db)
    {
        QProcess a;
        if (!pokreniDrugoMjesto(a, {db.connectionText(), QString::number(PayrollFixture::openRun)}, "gotovo"))
            return false;
        zavrsiDrugoMjesto(a);
        return a.exitCode() == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        kovra::paths::setProgramFolderOverride(m_data.path());
        QLocale::setDefault(kovra::Money::defaultLocale());
    }

    void init()
    {
        core::resetState();
        core::resetujOpcije();
    }

    void cleanup()
    {
        FrmIOPD::testSkripta() = nullptr;
        core::DialogScript::stop();
        core::resetState();
        m_plate.reset();
    }

    void staleCommandRefused_data()
    {
        addEngineColumn();
        QTest::addColumn<QString>("komanda");
        for (Engine e : engines())
            for (const char *k : {"Popuni", "Dodaj", "Dodaj 97"})
                newEngineRow(k, e) << QString::fromLatin1(k);
    }

    // The window was opened on the open run and filled its return; the
    // clerk corrected an item's period. Another workstation closes the run;
    // the window's refill, other recipients or basis 97 is refused with
    // ObracunZakljucenDrugde, nothing of the return changes, and the window
    // then treats the run as closed.
    void staleCommandRefused()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, komanda);
        if (!baza(engine))
            return;
        db::Connection &c = *core::plateConn();
        // A recipient "&Dodaj" would add: a pensioner paid by net, benefited
        // service of degree 2.
        c.execute("UPDATE Radnik SET Status = 5, Plata = 0, NetoPlata = 500, Beneficirani = 2 WHERE Radnik = '0004'");
        bool prosao = false;
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::Yes);   // the fill at opening
        FrmIOPD::testSkripta() = [&](FrmIOPD &w) {
            QVERIFY(!w.zakljucen());
            QVERIFY(stavki() > 0);
            c.execute("UPDATE IOPPD SET PeriodOd = ? WHERE Mjesec = '11' AND Radnik = '0001' AND OsnovID <> 97",
                      {QDate(2024, 11, 4)});
            const QString stavke = stavkeNovembra();
            QVERIFY(zakljuciDrugde(*m_plate));

            core::DialogScript::start();
            core::DialogScript::answer(core::Odgovor::OK, 3);
            if (komanda == QLatin1String("Popuni"))
                w.Popuni(false);
            else if (komanda == QLatin1String("Dodaj"))
                w.Dodaj();
            else
                w.Dodaj97(false);
            QCOMPARE(stavkeNovembra(), stavke);
            QVERIFY(!core::DialogScript::records().isEmpty());
            QCOMPARE(core::DialogScript::last().prompt, core::ObracunZakljucenDrugde);
            QCOMPARE(c.transactionLevel(), 0);
            // The window now knows: its commands for an open run are off.
            QVERIFY(w.zakljucen());
            int iskljucenih = 0;
            for (QPushButton *d : w.findChildren<QPushButton *>())
                if (QStringList{"&Popuni", "&Dodaj", "Dodaj 97"}.contains(d->text())) {
                    QVERIFY2(!d->isEnabled(), qPrintable(d->text()));
                    ++iskljucenih;
                }
            QCOMPARE(iskljucenih, 3);
            prosao = true;
        };
        FrmIOPD::Prikaz();
        QVERIFY(prosao);
    }

    // The window was opened on the open run and its empty return left
    // unfilled; another workstation closes the run. The fill of the empty
    // month still goes in, as it does for a closed run.
    void emptyMonthFilledAfterCloseElsewhere_data() { addEngineRows(); }
    void emptyMonthFilledAfterCloseElsewhere()
    {
        QFETCH(Engine, engine);
        if (!baza(engine))
            return;
        bool prosao = false;
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::No);   // the fill at opening: not now
        FrmIOPD::testSkripta() = [&](FrmIOPD &w) {
            QVERIFY(!w.zakljucen());
            QCOMPARE(stavki(), 0);
            QVERIFY(zakljuciDrugde(*m_plate));
            core::DialogScript::start();
            core::DialogScript::answer(core::Odgovor::OK, 3);
            w.Popuni(false);
            QVERIFY(core::DialogScript::records().isEmpty());
            // Every line of the run has its item, of the line's gross.
            QMap<QString, Money> linije, stavkeRuna;
            for (auto rs = core::plateConn()->query("SELECT Radnik, Bruto FROM Obracun WHERE Broj = 2"); !rs->eof();
                 rs->moveNext())
                linije[rs->value(0).toString().trimmed()] = rs->value(1).toMoney();
            for (auto rs = core::plateConn()->query("SELECT Radnik, Bruto FROM IOPPD WHERE Broj = 2 AND Mjesec = '11' "
                                                    "AND OsnovID NOT IN (82, 97, 47)");
                 !rs->eof(); rs->moveNext())
                stavkeRuna[rs->value(0).toString().trimmed()] += rs->value(1).toMoney();
            QVERIFY(!linije.isEmpty());
            QCOMPARE(stavkeRuna, linije);
            prosao = true;
        };
        FrmIOPD::Prikaz();
        QVERIFY(prosao);
    }
};

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--drugo-mjesto") == 0) {
        QCoreApplication app(argc, argv);
        return drugoMjesto(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    TstIoppdClosedElsewhere t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_ioppdclosedelsewhere.moc"
