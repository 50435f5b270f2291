// The window "Kartoni Radnika - evidencija" driven as the operator would:
// the copy from the runs after its question, the three views with their
// captions and footer totals, a worker chosen in a list and shown on his
// own card, a card corrected by hand, the card printed as the worker card
// form. With KOVRA_SHOTS set, pictures and the PDF are kept there.

#include "PayrollFixture.h"
#include "Pregled.h"
#include "TestDb.h"
#include "YearOfRuns.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "forms_annual/FrmKarton.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/paths/Paths.h"
#include "registry/RegistryState.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kovra;
using namespace kovra::test;
using forms_annual::FrmKarton;

namespace {

db::Connection &c() { return *core::plateConn(); }
QString iznos(const Money &m) { return m.formatLocale(2, true); }

} // namespace

class TstKartonWindow : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_data;
    std::unique_ptr<TestDb> m_plate;

    void slika(QWidget &w, const QString &ime)
    {
        w.resize(1180, 640);
        w.show();
        QTest::qWait(50);
        snimak(w, ime);
    }

    void prepis(FrmKarton &w)
    {
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::Yes);
        core::DialogScript::answer(core::Odgovor::OK);
        w.cmdKarton(3);
        QCOMPARE(core::DialogScript::records().size(), 2);
        QCOMPARE(core::DialogScript::records().first().title, QStringLiteral("Podaci za M4"));
        QCOMPARE(core::DialogScript::last().prompt, QStringLiteral("Zavrsen prepis podataka"));
        core::DialogScript::stop();
    }

private Q_SLOTS:
    void initTestCase() { pripremiFolderProzora(m_data.path()); }

    void init()
    {
        m_plate = otvoriGodinuZaProzore(m_data.path(), false);
        QVERIFY(m_plate);
    }

    void cleanup()
    {
        zatvoriGodinuZaProzore(m_plate);
    }

    void pregled()
    {
        FrmKarton w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Kartoni Radnika - evidencija"));
        QCOMPARE(w.txtGod()->text(), QString::number(QDate::currentDate().year()));
        {
            // In a company's book the year box starts at the book's year.
            core::poslodavac().RadnaGodina = QStringLiteral("2027");
            FrmKarton k;
            core::poslodavac().RadnaGodina.clear();
            QCOMPARE(k.txtGod()->text(), QStringLiteral("2027"));
        }
        QVERIFY(w.grid()->isHidden());
        slika(w, "frmKarton_prazan");
        prepis(w);
        QCOMPARE(c().scalar("SELECT COUNT(*) FROM Karton WHERE god = '2025'").toInt(), 26);

        w.txtGod()->setText(godinaTesta());
        w.cmdKarton(0);
        QVERIFY(!w.grid()->isHidden());
        QCOMPARE(w.grid()->caption(), QStringLiteral("Kartoni svih radnika za 2025 godinu"));
        QCOMPARE(w.grid()->rowCount(), 26);
        QVERIFY(!w.grid()->allowUpdate());
        QCOMPARE(w.grid()->column(0)->caption(), QStringLiteral("Radnik"));
        Money bruto;
        for (const QString &r : {"0001", "0002", "0003", "0004", "0005"})
            bruto += zbirLinija(c(), "Bruto", r);
        QCOMPARE(w.grid()->columnByField("Bruto")->footerText(), iznos(bruto));
        slika(w, "frmKarton_kartoni");

        // A row of worker 0003 chosen, then his card.
        auto rs = w.rs();
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            if (rs->value("Radnik").toString() == QLatin1String("0003"))
                break;
        w.cmdKarton(1);
        QCOMPARE(w.txtRadnik()->text(), QStringLiteral("0003"));
        QCOMPARE(w.grid()->caption(), QStringLiteral("Karton radnika Novak Jan za 2025 godinu"));
        QCOMPARE(w.grid()->rowCount(), 4);
        QVERIFY(w.grid()->allowUpdate());
        QVERIFY(!w.grid()->columnByField("ID")->isVisible());
        QCOMPARE(w.grid()->columnByField("Neto")->footerText(), iznos(zbirLinija(c(), "Neto", "0003")));
        slika(w, "frmKarton_radnik");
        // A correction by hand is written to the card.
        w.rs()->moveFirst();
        w.rs()->setValue("Sati", Money::fromUnits(150));
        w.rs()->update();
        QCOMPARE(c().scalar("SELECT Sati FROM Karton WHERE Radnik = '0003' AND god = '2025' AND mes = '01'").toInt(),
                 150);

        // The card printed as the worker card form.
        const QString pdf = stampaUPdf(QDir(m_data.path()).filePath("KartonRadnikaM4.pdf"), [&] { w.Stampa(); });
        const QString t = pdfText(pdf);
        for (const char *s : {"KARTON RADNIKA", "Novak Jan", "Ukupno", "Test d.o.o."})
            QVERIFY2(t.contains(QString::fromUtf8(s)), s);
        QVERIFY(t.contains(iznos(zbirLinija(c(), "Bruto", "0003"))));

        // Yearly totals per worker.
        w.txtRadnik()->clear();
        w.cmdKarton(2);
        QCOMPARE(w.grid()->caption(), QStringLiteral("M4 za sve radnike za 2025 godinu"));
        QCOMPARE(w.grid()->rowCount(), 5);
        QCOMPARE(w.grid()->columnByField("Bruto")->footerText(), iznos(bruto));
        slika(w, "frmKarton_m4");
    }

    void bezRadnika()
    {
        FrmKarton w;
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::OK);
        w.cmdKarton(1);
        QCOMPARE(core::DialogScript::last().prompt, QStringLiteral("Morate uneti sifru radnika za koga Vam treba karton"));
        QVERIFY(w.grid()->isHidden());
        // A code that is not in the register.
        core::DialogScript::answer(core::Odgovor::OK);
        w.txtRadnik()->setText("0042");
        w.cmdKarton(1);
        QVERIFY(core::DialogScript::last().prompt.startsWith(QStringLiteral("Greska kod selektovanja podataka za izvestaj.")));
        QVERIFY(w.grid()->isHidden());
        // "No" to the copy's question: nothing is copied.
        core::DialogScript::answer(core::Odgovor::No);
        w.cmdKarton(3);
        QCOMPARE(c().scalar("SELECT COUNT(*) FROM Karton").toInt(), 0);
    }
};

QTEST_MAIN(TstKartonWindow)
#include "tst_kartonwindow.moc"
