// The window "Obrazac M4" driven as the operator would, over half a year of
// runs and their IOPPD returns: the year built on opening, the four views
// with their columns and footers against sums worked out here from the run
// lines and the IOPPD items, the rebuild and its question, the individual
// forms of a worker range and the summary reports rendered to PDF. With
// KOVRA_SHOTS set, pictures of the window and the PDFs are kept there.

#include "PayrollFixture.h"
#include "app/Program.h"
#include "Pregled.h"
#include "TestDb.h"
#include "YearOfRuns.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "forms_annual/FrmM4Ioppd.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/paths/Paths.h"
#include "registry/RegistryState.h"
#include "returns/FrmIOPD.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace kovra;
using namespace kovra::test;
using forms_annual::FrmM4Ioppd;
using forms_annual::PrikazM4;

namespace {

db::Connection &c() { return *core::plateConn(); }
Money novac(const Value &v) { return v.isNullOrEmpty() ? Money() : v.toMoney(); }

// The total of a column of the year's IOPPD items, added up here item by
// item. The gross of the progressive-tax items (basis 97) repeats the gross
// of the worker's other items and is not counted.
Money zbirStavki(const QString &kolona, bool samoSaPio = false, const QString &radnik = {})
{
    auto rs = c().query("SELECT " + kolona + ", PIO, Radnik, OsnovID FROM IOPPD WHERE Godina = ?", {godinaTesta()});
    Money z;
    for (; !rs->eof(); rs->moveNext()) {
        if (kolona == QLatin1String("Bruto") && rs->value(3).toInt() == 97)
            continue;
        if (samoSaPio && novac(rs->value(1)).isZero())
            continue;
        if (!radnik.isEmpty() && rs->value(2).toString().trimmed() != radnik)
            continue;
        z += novac(rs->value(0));
    }
    return z;
}

QString podnozje(FrmM4Ioppd &w, int kolona) { return w.grid()->column(kolona)->footerText(); }
QString iznos(const Money &m) { return m.formatLocale(2, true); }

} // namespace

class TstM4Window : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_data;
    std::unique_ptr<TestDb> m_plate;
    QPointer<FrmM4Ioppd> m_w;

    FrmM4Ioppd &otvori()
    {
        FrmM4Ioppd::testSkripta() = [](FrmM4Ioppd &) {};
        m_w = FrmM4Ioppd::Prikaz("M4");
        FrmM4Ioppd::testSkripta() = {};
        m_w->txtGodina()->setText(godinaTesta());
        m_w->OsveziPrikaz();
        return *m_w;
    }

    void slika(QWidget &w, const QString &ime)
    {
        w.resize(1280, 720);
        w.show();
        QTest::qWait(50);
        snimak(w, ime);
    }

    QString pdf(const QString &ime, const std::function<void()> &stampaj)
    {
        return stampaUPdf(QDir(m_data.path()).filePath(ime + QStringLiteral(".pdf")), stampaj);
    }

private Q_SLOTS:
    void initTestCase() { pripremiFolderProzora(m_data.path()); }

    void init()
    {
        m_plate = otvoriGodinuZaProzore(m_data.path(), true);
        QVERIFY(m_plate);
    }

    void cleanup()
    {
        delete m_w;
        zatvoriGodinuZaProzore(m_plate);
    }

    // Opening: the previous year in the view "M4 obrazac"; a year without
    // rows is built at once, without a question.
    void otvaranje()
    {
        core::DialogScript::start();
        FrmM4Ioppd &w = otvori();
        QCOMPARE(w.windowTitle(), QStringLiteral("Obrazac M4"));
        QVERIFY(core::DialogScript::records().isEmpty());
        QCOMPARE(w.prikaz(), PrikazM4::Obrazac);
        QVERIFY(w.optZbirni(2)->isChecked());
        QCOMPARE(w.rsPodaci()->recordCount(), 4);
        QCOMPARE(c().scalar("SELECT COUNT(*) FROM M4 WHERE Godina = ?", {godinaTesta()}).toInt(), 4);
        // Columns of the M4 view.
        QVERIFY(w.grid()->column(7)->isVisible());
        QVERIFY(!w.grid()->column(10)->isVisible());
        QCOMPARE(w.grid()->column(11)->caption(), QStringLiteral("Doprinos"));
        QCOMPARE(w.grid()->column(12)->caption(), QStringLiteral("Bruto Naknade"));
        QVERIFY(!w.grid()->column(14)->isVisible());
        QVERIFY(w.cmdStampa(0)->isEnabled());
        QVERIFY(!w.txtRadnik()->isEnabled());
        // Footers: the gross of the insured workers' run lines, the
        // compensations apart.
        Money bruto;
        for (const char *r : {"0001", "0002", "0003", "0005"})
            bruto += zbirLinija(c(), "Bruto", QString::fromLatin1(r));
        const Money naknade = zbirStavki("CASE WHEN OsnovID IN (6, 7, 8) THEN Bruto ELSE 0 END");
        QVERIFY(naknade > Money());
        QCOMPARE(podnozje(w, 9), iznos(bruto - naknade));
        QCOMPARE(podnozje(w, 12), iznos(naknade));
        QVERIFY(podnozje(w, 10).isEmpty());
        QCOMPARE(w.grid()->cellText(0, 2), QStringLiteral("0001"));
        QCOMPARE(w.grid()->cellText(0, 7), QStringLiteral("6"));
        slika(w, "frmM4Ioppd_obrazac");

        // Another year without returns: built, empty, footers empty, no error.
        w.txtGodina()->setText("2019");
        Q_EMIT w.txtGodina()->editingFinished();
        QCOMPARE(w.rsPodaci()->recordCount(), 0);
        QCOMPARE(podnozje(w, 9), iznos(Money()));
    }

    void prikazi()
    {
        FrmM4Ioppd &w = otvori();

        w.IzaberiPrikaz(PrikazM4::PoMjesecima);
        QCOMPARE(w.izvestaj(), QStringLiteral("M4_0"));
        QCOMPARE(w.rsPodaci()->recordCount(), kPoslednjiMesec);
        QVERIFY(!w.grid()->column(2)->isVisible());
        QVERIFY(w.grid()->column(15)->isVisible());
        QVERIFY(!w.cmdStampa(0)->isEnabled());
        QVERIFY(w.cmdStampa(1)->isEnabled());
        QCOMPARE(podnozje(w, 9), iznos(zbirStavki("Bruto")));
        QCOMPARE(podnozje(w, 11), iznos(zbirStavki("PIO")));
        QCOMPARE(podnozje(w, 13), iznos(zbirStavki("Nezaposleni")));
        QCOMPARE(podnozje(w, 17), iznos(zbirStavki("PFondRada")));
        // One return a month: the disability-fund amount of each header once.
        const Money invalidi = novac(c().scalar("SELECT SUM(Iznos) FROM IOPDobr WHERE Godina = ?", {godinaTesta()}));
        QCOMPARE(podnozje(w, 18), iznos(invalidi));
        slika(w, "frmM4Ioppd_poMjesecima");

        // One worker by month; the footers keep every worker's totals.
        w.IzaberiPrikaz(PrikazM4::RadnikPoMjesecima);
        QVERIFY(w.txtRadnik()->isEnabled());
        QCOMPARE(w.rsPodaci()->recordCount() > kPoslednjiMesec, true);
        w.txtRadnik()->setText("0005");
        Q_EMIT w.txtRadnik()->editingFinished();
        QCOMPARE(w.rsPodaci()->recordCount(), 4);
        Money bruto5;
        for (int r = 0; r < w.rsPodaci()->recordCount(); ++r)
            bruto5 += novac(w.rsPodaci()->valueAt(r, w.rsPodaci()->fieldIndex("Bruto")));
        QCOMPARE(bruto5.toPlainString(), zbirStavki("Bruto", false, "0005").toPlainString());
        QCOMPARE(podnozje(w, 9), iznos(zbirStavki("Bruto")));
        QCOMPARE(podnozje(w, 18), iznos(Money()));
        slika(w, "frmM4Ioppd_radnikPoMjesecima");

        // By worker: the workers with a pension amount.
        w.IzaberiPrikaz(PrikazM4::PoRadnicima);
        QVERIFY(!w.txtRadnik()->isEnabled());
        QCOMPARE(w.rsPodaci()->recordCount(), 4);
        QCOMPARE(w.grid()->column(11)->caption(), QStringLiteral("PIO"));
        QVERIFY(!w.grid()->column(12)->isVisible());
        QVERIFY(w.grid()->column(14)->isVisible());
        QCOMPARE(podnozje(w, 9), iznos(zbirStavki("Bruto", true)));

        // Back to the form view.
        w.IzaberiPrikaz(PrikazM4::Obrazac);
        QCOMPARE(w.izvestaj(), QStringLiteral("M4"));
        QCOMPARE(w.rsPodaci()->recordCount(), 4);
    }

    // The rebuild asks first and puts the year back as the returns give it.
    void popuni()
    {
        FrmM4Ioppd &w = otvori();
        c().execute("UPDATE M4 SET Bruto = 1, Meseci = 99 WHERE Godina = ?", {godinaTesta()});
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::No);
        w.Popuni();
        QCOMPARE(core::DialogScript::last().title, QStringLiteral("Obrazac M4"));
        QVERIFY(core::DialogScript::last().prompt.contains(QStringLiteral("Da li želite popunjavanje obrasca M4")));
        QCOMPARE(c().scalar("SELECT MAX(Meseci) FROM M4").toInt(), 99);
        core::DialogScript::answer(core::Odgovor::Yes);
        w.Popuni();
        QCOMPARE(c().scalar("SELECT MAX(Meseci) FROM M4").toInt(), 6);
        QCOMPARE(w.rsPodaci()->recordCount(), 4);
    }

    // Two workers under one identity number would be one person's pension
    // record: the build is refused, naming both; the year's other rows stay
    // as they were, and none is left under the shared number.
    void istiJmbgOdbija()
    {
        FrmM4Ioppd &w = otvori();
        QStringList radnici;
        for (auto rs = c().query("SELECT DISTINCT Radnik FROM IOPPD WHERE Godina = ? ORDER BY Radnik", {godinaTesta()});
             !rs->eof(); rs->moveNext())
            radnici << rs->value(0).toString().trimmed();
        QVERIFY(radnici.size() >= 2);
        const QString pib = c().scalar("SELECT MIN(PIB) FROM IOPPD WHERE Godina = ? AND Radnik = ?",
                                       {godinaTesta(), radnici.at(0)}).toString();
        c().execute("UPDATE IOPPD SET PIB = ? WHERE Godina = ? AND Radnik = ?", {pib, godinaTesta(), radnici.at(1)});
        c().execute("UPDATE M4 SET Meseci = 99 WHERE Godina = ?", {godinaTesta()});
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::Yes);
        w.Popuni();
        const QString poruka = core::DialogScript::last().prompt;
        QVERIFY2(poruka.startsWith(QStringLiteral("Obrazac M4: nije moguće napraviti dok dva radnika imaju isti JMBG")),
                 qPrintable(poruka));
        QVERIFY2(poruka.contains(pib + QStringLiteral(": ") + radnici.at(0) + QLatin1Char(' ')), qPrintable(poruka));
        QVERIFY2(poruka.contains(QStringLiteral(", ") + radnici.at(1) + QLatin1Char(' ')), qPrintable(poruka));
        QCOMPARE(c().scalar("SELECT MAX(Meseci) FROM M4 WHERE Godina = ?", {godinaTesta()}).toInt(), 99);
        QCOMPARE(c().scalar("SELECT MIN(Meseci) FROM M4 WHERE Godina = ?", {godinaTesta()}).toInt(), 99);
        QCOMPARE(c().scalar("SELECT COUNT(*) FROM M4 WHERE Godina = ? AND TRIM(PIB) = ?", {godinaTesta(), pib.trimmed()})
                     .toInt(),
                 0);
        QCOMPARE(w.rsPodaci()->recordCount(), 3);
    }

    // The IOPPD window's button "M4" opens this window over it, once the
    // program has said how.
    void izIoppdProzora()
    {
        returns::FrmIOPD::prikaziM4() = {};
        {
            returns::FrmIOPD bez;
            QVERIFY(bez.findChild<QPushButton *>("cmdM4"));
            QVERIFY(bez.findChild<QPushButton *>("cmdM4")->isHidden());
        }
        app::sastaviProgram();
        // The window opens without waiting for a user.
        FrmM4Ioppd::testSkripta() = [](FrmM4Ioppd &) {};
        {
            returns::FrmIOPD ioppd;
            auto *b = ioppd.findChild<QPushButton *>("cmdM4");
            QVERIFY(!b->isHidden());
            QCOMPARE(b->toolTip(), QStringLiteral("Pregled i štampa tabela za M4 obrazac - podaci iz IOPPD-a"));
            b->click();
            auto *m4 = ioppd.findChild<FrmM4Ioppd *>();
            QVERIFY(m4);
            QCOMPARE(m4->windowTitle(), QStringLiteral("Obrazac M4"));
        }
        FrmM4Ioppd::testSkripta() = {};
        returns::FrmIOPD::prikaziM4() = {};
    }

    // Individual forms of a worker range, and the summary reports.
    void stampa()
    {
        FrmM4Ioppd &w = otvori();
        const QString m4 = pdf("M4", [&] { QVERIFY(w.stampajPojedinacne("0001", "0003")); });
        QVERIFY(QFileInfo::exists(m4));
        const QString t = pdfText(m4);
        for (const char *s : {"M-4", "Petrović Marko", "Vuković Ana", "Novak Jan", "Test d.o.o."})
            QVERIFY2(t.contains(QString::fromUtf8(s)), s);
        QVERIFY(!t.contains(QStringLiteral("Marić Jelena")));
        QCOMPARE(t.count(QStringLiteral("Potpis odgovornog lica")), 3);

        // Equal codes: that worker only; a range without rows: the message.
        const QString jedan = pdf("M4_jedan", [&] { QVERIFY(w.stampajPojedinacne("0005", "0005")); });
        QCOMPARE(pdfText(jedan).count(QStringLiteral("Potpis odgovornog lica")), 1);
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::OK);
        QVERIFY(!w.stampajPojedinacne("0009", "0002"));
        QCOMPARE(core::DialogScript::last().prompt, QStringLiteral("Ne postoje podaci za štampu"));
        core::DialogScript::stop();

        w.IzaberiPrikaz(PrikazM4::PoMjesecima);
        QVERIFY(pdfText(pdf("M4_0", [&] { w.Rekap(); })).contains(iznos(zbirStavki("Bruto"))));
        w.IzaberiPrikaz(PrikazM4::RadnikPoMjesecima);
        QVERIFY(pdfText(pdf("M4_1", [&] { w.Rekap(); })).contains(QStringLiteral("Marić Jelena")));
        w.IzaberiPrikaz(PrikazM4::PoRadnicima);
        const QString t2 = pdfText(pdf("M4_2", [&] { w.Rekap(); }));
        QVERIFY(t2.contains(iznos(zbirStavki("Bruto", true))));
        QVERIFY(t2.contains(QStringLiteral("radnika: 4")));
    }
};

QTEST_MAIN(TstM4Window)
#include "tst_m4window.moc"
