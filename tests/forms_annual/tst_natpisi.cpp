// The windows a clerk opens on a half year of runs, walked for what they
// say: no label, button or grid heading may be a column's raw name (joined
// words in camel case, or with an underscore, or a word with a digit glued
// to it) other than the few the program's design itself gives as captions;
// the headings of the windows that fit their columns to their contents fit
// them whole; the OPD1 history and the worker card show amounts as amounts.

#include "ModalDriver.h"
#include "Pregled.h"
#include "TestDb.h"
#include "YearOfRuns.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/ListUtil.h"
#include "forms_annual/FrmDoprRadnik.h"
#include "forms_annual/FrmKarton.h"
#include "forms_annual/FrmM4Ioppd.h"
#include "forms_annual/FrmOPD23.h"
#include "forms_annual/M4Pregled.h"
#include "forms_monthly/FrmOPD1ev.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "loans/FrmKrediti.h"
#include "mainwin/MainWindow.h"
#include "mainwin/RunLines.h"
#include "registry/FrmNeto.h"
#include "registry/FrmOpcijePl.h"
#include "registry/FrmRadnici.h"
#include "platform/report/Output.h"
#include "registry/FrmSati.h"
#include "reports/FrmIzvestaji.h"
#include "reports/ReportsState.h"
#include "returns/FrmIOPD.h"
#include "returns/FrmIOPPDOsnov.h"
#include "registry/FrmSifarnik.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTableView>
#include <QtTest>

using namespace kovra;
using namespace kovra::test;
using kovra::datagrid::DataGrid;

namespace {

// Captions the program's design gives in these very words.
const QStringList kDatiNatpisi = {
    QStringLiteral("UGodini"),   QStringLiteral("UMesecu"),
    QStringLiteral("ZiroRacun"), QStringLiteral("PFondRada"),
    QStringLiteral("RazlikaDoMinimalca"), QStringLiteral("FondSati")};

bool sirovoIme(QString t)
{
    t.remove(QLatin1Char('&'));
    t = t.trimmed();
    while (t.endsWith(QLatin1Char(':')))
        t.chop(1);
    if (t.isEmpty() || t.contains(QLatin1Char(' ')) || kDatiNatpisi.contains(t))
        return false;
    static const QRegularExpression spojeno(QStringLiteral("_|\\p{Ll}\\p{Lu}|\\p{Ll}\\d"));
    return spojeno.match(t).hasMatch();
}

// Every raw name the window shows, each with where it was seen.
QStringList sirovaImena(QWidget &w)
{
    QStringList out;
    auto provjeri = [&](const QString &t, const QString &gdje) {
        if (sirovoIme(t))
            out << gdje + QStringLiteral(": ") + t;
    };
    for (QLabel *l : w.findChildren<QLabel *>())
        if (!l->isHidden())
            provjeri(l->text(), QStringLiteral("natpis ") + l->objectName());
    for (QAbstractButton *b : w.findChildren<QAbstractButton *>())
        if (!b->isHidden())
            provjeri(b->text(), QStringLiteral("dugme ") + b->objectName());
    for (QGroupBox *g : w.findChildren<QGroupBox *>())
        if (!g->isHidden())
            provjeri(g->title(), QStringLiteral("okvir ") + g->objectName());
    for (DataGrid *g : w.findChildren<DataGrid *>())
        for (int i = 0; i < g->columnCount(); ++i)
            if (g->column(i)->isVisible())
                provjeri(g->column(i)->caption(), QStringLiteral("kolona %1 (%2)").arg(i).arg(g->column(i)->dataField()));
    return out;
}

// Headings cut on screen: a visible column narrower than its caption in
// the header's own font.
QStringList odsjeceniNaslovi(QWidget &w, DataGrid *g)
{
    w.show();
    QTest::qWait(30);
    QStringList out;
    for (int i = 0; i < g->columnCount(); ++i) {
        const auto *c = g->column(i);
        if (!c->isVisible())
            continue;
        QTableView *v = g->splitView(0);
        const QFontMetrics fm(v ? v->horizontalHeader()->font() : g->font());
        if (c->width() < fm.horizontalAdvance(c->caption()))
            out << QStringLiteral("%1 (%2 < %3)").arg(c->caption()).arg(c->width()).arg(fm.horizontalAdvance(c->caption()));
    }
    return out;
}

} // namespace

class TstNatpisi : public QObject {
    Q_OBJECT
    QTemporaryDir m_data;
    std::unique_ptr<TestDb> m_plate;

    db::Connection &c() { return *core::plateConn(); }

private Q_SLOTS:
    void initTestCase() { pripremiFolderProzora(m_data.path()); }
    void init()
    {
        m_plate = otvoriGodinuZaProzore(m_data.path(), true);
        QVERIFY(m_plate);
        // No box appears on screen: one the script has no answer for closes.
        core::DialogScript::start();
    }
    void cleanup()
    {
        reports::resetState();
        zatvoriGodinuZaProzore(m_plate);
    }

    // The rule itself, on names the windows used to show.
    void pravilo_data()
    {
        QTest::addColumn<QString>("tekst");
        QTest::addColumn<bool>("sirovo");
        QTest::newRow("camel") << QStringLiteral("MaxBrRadnika") << true;
        QTest::newRow("capitals glued") << QStringLiteral("OstalaLP") << true;
        QTest::newRow("digit glued") << QStringLiteral("Nezaposleni1") << true;
        QTest::newRow("underscore") << QStringLiteral("koef_zak") << true;
        QTest::newRow("lower camel") << QStringLiteral("bOsnovica") << true;
        QTest::newRow("words") << QStringLiteral("Ostala lična primanja") << false;
        QTest::newRow("one word") << QStringLiteral("Bruto") << false;
        QTest::newRow("form code") << QStringLiteral("OPD1") << false;
        QTest::newRow("button") << QStringLiteral("OPD&3") << false;
        QTest::newRow("label") << QStringLiteral("Radnik:") << false;
        QTest::newRow("given caption") << QStringLiteral("UGodini") << false;
    }
    void pravilo()
    {
        QFETCH(QString, tekst);
        QFETCH(bool, sirovo);
        QCOMPARE(sirovoIme(tekst), sirovo);
    }

    // The code tables, the contribution rates and both hours windows.
    void sifarnici_data()
    {
        QTest::addColumn<QString>("tabela");
        for (const char *t : {"RadnaMesta", "PorezGodisnji", "opstine", "koef", "Kvalifikacije", "DoprinosiSifre",
                              "Banke", "Kreditor", "RJ"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }
    void sifarnici()
    {
        QFETCH(QString, tabela);
        registry::FrmSifarnik f;
        QVERIFY(f.otvoriTabelu(tabela, QStringLiteral("Šifarnik")));
        const QStringList sirova = sirovaImena(f);
        QVERIFY2(sirova.isEmpty(), qPrintable(sirova.join(QStringLiteral("; "))));
        const QStringList odsjeceni = odsjeceniNaslovi(f, f.grid());
        QVERIFY2(odsjeceni.isEmpty(), qPrintable(odsjeceni.join(QStringLiteral("; "))));
        // An account column shows a whole account, typed or still to be typed.
        for (int i = 0; i < f.grid()->columnCount(); ++i)
            if (f.grid()->column(i)->dataField().contains(QLatin1String("ZiroRacun"), Qt::CaseInsensitive))
                QVERIFY2(f.grid()->column(i)->width()
                             >= core::sirinaKolone(f.grid()->column(i), QStringLiteral("510-0000000012345-67")),
                         qPrintable(tabela));
    }

    void doprinosiISati()
    {
        {
            registry::FrmSifarnik f;
            QVERIFY(f.otvoriDoprinose());
            const QStringList sirova = sirovaImena(f);
            QVERIFY2(sirova.isEmpty(), qPrintable(sirova.join(QStringLiteral("; "))));
        }
        for (auto vrsta : {registry::FrmSati::Vrsta::VrsteSati, registry::FrmSati::Vrsta::VrSati}) {
            registry::FrmSati f(vrsta);
            f.otvori();
            const QStringList sirova = sirovaImena(f);
            QVERIFY2(sirova.isEmpty(), qPrintable(sirova.join(QStringLiteral("; "))));
            // "Šifarnik sati": every heading whole, none cut to "Re…".
            const QStringList odsjeceni = odsjeceniNaslovi(f, f.findChild<DataGrid *>());
            QVERIFY2(odsjeceni.isEmpty(), qPrintable(odsjeceni.join(QStringLiteral("; "))));
        }
    }

    // The OPD1 history: each column as the form names its row, amounts as
    // amounts.
    void istorijaOPD1()
    {
        c().execute("DELETE FROM OPD1");
        c().execute("INSERT INTO OPD1 (Godina, Mesec, BrRadnika, Bruto, Porez, PorezPlacen) "
                    "VALUES ('2025', '01', 5, 7121, 712.1, 35.6)");
        bool vidjen = false;
        forms_monthly::FrmOPD1ev::testSkripta() = [&](forms_monthly::FrmOPD1ev &w) {
            vidjen = true;
            const QStringList sirova = sirovaImena(w);
            QVERIFY2(sirova.isEmpty(), qPrintable(sirova.join(QStringLiteral("; "))));
            auto *g = w.findChild<DataGrid *>();
            QVERIFY(g);
            QVERIFY(g->columnByCaption(QStringLiteral("Prosječan broj zaposlenih")));
            const QString d = QLocale().decimalPoint(), t = QLocale().groupSeparator();
            QCOMPARE(g->cellText(0, g->columnByField("Bruto")->index()), "7" + t + "121" + d + "00");
            QCOMPARE(g->cellText(0, g->columnByField("Porez")->index()), "712" + d + "10");
            QCOMPARE(g->cellText(0, g->columnByField("PorezPlacen")->index()), "35" + d + "60");
            const QStringList odsjeceni = odsjeceniNaslovi(w, g);
            QVERIFY2(odsjeceni.isEmpty(), qPrintable(odsjeceni.join(QStringLiteral("; "))));
        };
        forms_monthly::FrmOPD1ev::Prikaz();
        forms_monthly::FrmOPD1ev::testSkripta() = {};
        QVERIFY(vidjen);
    }

    // The worker cards in their three views: the headings of the printed
    // card, wide enough for heading and total alike.
    void kartoni()
    {
        forms_annual::FrmKarton w;
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::Yes);
        core::DialogScript::answer(core::Odgovor::OK);
        w.cmdKarton(3);
        w.txtGod()->setText(godinaTesta());
        for (int prikaz : {0, 1, 2}) {
            if (prikaz == 1)
                w.txtRadnik()->setText(QStringLiteral("0003"));
            w.cmdKarton(prikaz);
            QVERIFY(!w.grid()->isHidden());
            const QStringList sirova = sirovaImena(w);
            QVERIFY2(sirova.isEmpty(), qPrintable(QString::number(prikaz) + ": " + sirova.join(QStringLiteral("; "))));
            QVERIFY(w.grid()->columnByCaption(QStringLiteral("Sati bolovanja")));
            const QStringList odsjeceni = odsjeceniNaslovi(w, w.grid());
            QVERIFY2(odsjeceni.isEmpty(), qPrintable(odsjeceni.join(QStringLiteral("; "))));
            // The total hours whole in their column, in the footer's bold.
            auto *sati = w.grid()->columnByField(QStringLiteral("Sati"));
            QFont f = w.grid()->font();
            f.setBold(true);
            QVERIFY(!sati->footerText().isEmpty());
            QVERIFY2(sati->width() >= QFontMetrics(f).horizontalAdvance(sati->footerText()) + 7,
                     qPrintable(sati->footerText()));
            // And whole in print: the total hours and the headings, never cut
            // to "2.…" or "Bolovanj…". The one worker's card prints as the
            // card form; the other views print the grid as it stands.
            QString t;
            if (prikaz == 1) {
                reports::state().imaStampaca = {};
                t = pdfText(stampaUPdf(QDir(m_data.path()).filePath(QStringLiteral("karton.pdf")), [&] { w.Stampa(); }));
            } else {
                reports::state().imaStampaca = [] { return false; };   // a preview needs no printer
                w.Stampa();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                reports::FrmIzvestaji *pregled = nullptr;
                for (QWidget *tl : QApplication::topLevelWidgets())
                    if (auto *f = qobject_cast<reports::FrmIzvestaji *>(tl); f && f->isVisible())
                        pregled = f;
                QVERIFY(pregled);
                for (int s = 0; s < pregled->dokument().pageCount(); ++s)
                    t += pregled->dokument().pageText(s) + QLatin1Char('\n');
                const QString pdf = QDir(m_data.path()).filePath(QStringLiteral("kartoni%1.pdf").arg(prikaz));
                report::writePdf(pregled->dokument(), pdf);
                sacuvajZaPregled(pdf);
                pregled->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            t.replace(QLatin1Char('\n'), QLatin1Char(' '));
            t = t.simplified();
            QVERIFY2(t.contains(sati->footerText()), qPrintable(sati->footerText() + " / " + t.left(600)));
            QVERIFY2(t.contains(QStringLiteral("Sati bolovanja")), qPrintable(t.left(600)));
            QVERIFY2(!t.contains(QStringLiteral("…")), qPrintable(t.left(600)));
            w.txtRadnik()->clear();
        }
    }

    // The registers: loans, workers, the payroll options, the IOPPD bases.
    void registri()
    {
        auto provjeri = [](QWidget &w) {
            const QStringList sirova = sirovaImena(w);
            QVERIFY2(sirova.isEmpty(), qPrintable(w.windowTitle() + ": " + sirova.join(QStringLiteral("; "))));
        };
        {
            loans::FrmKrediti w(false);
            w.PrikazKredita();
            provjeri(w);
        }
        {
            registry::FrmRadnici w;
            provjeri(w);
        }
        {
            registry::FrmOpcijePl w;
            provjeri(w);
        }
        {
            // The main window on its last run: the header's boxes and the run grid.
            mainwin::FrmMain w;
            w.ucitaj();
            QVERIFY(w.grid()->rowCount() > 0);
            provjeri(w);
        }
        {
            // The hours entry on the last run's lines.
            auto rs = mainwin::otvoriStavke(c(), brojObracuna(kPoslednjiMesec));
            QVERIFY(rs->recordCount() > 0);
            registry::FrmNeto w;
            w.otvori(rs, nullptr);
            provjeri(w);
            w.zavrsi();
        }
        {
            // The IOPPD return of the last run, as its window opens it.
            calc::engine().setTekuciObracun(brojObracuna(kPoslednjiMesec), godinaTesta(),
                                            QStringLiteral("%1").arg(kPoslednjiMesec, 2, 10, QLatin1Char('0')));
            ModalDriver vozac;
            bool vidjen = false;
            vozac.kad(QStringLiteral("FrmIOPD"), [&](QWidget *w) {
                vidjen = true;
                provjeri(*w);
                qobject_cast<QDialog *>(w)->reject();
            });
            returns::FrmIOPD::Prikaz();
            QVERIFY(vidjen);
            QVERIFY2(vozac.neocekivani().isEmpty(), qPrintable(vozac.neocekivani().join(QStringLiteral(", "))));
            calc::engine().setConnection(nullptr);
        }
        {
            auto rs = db::Recordset::create();
            rs->open(QStringLiteral("SELECT * FROM IOPPDOsnov ORDER BY OsnovID"), core::plateConn(), db::LockType::Optimistic);
            returns::FrmIOPPDOsnov w(rs);
            provjeri(w);
        }
    }

    // OPD2/OPD3, one worker's contributions, and M4 in each of its views.
    void godisnjiObrasci()
    {
        {
            forms_annual::FrmOPD23 w;
            core::DialogScript::start();
            core::DialogScript::answer(core::Odgovor::Yes, 3);
            w.otvori(QStringLiteral("OPD3"));
            w.txtGodina()->setText(godinaTesta());
            w.Popuni();
            QVERIFY(w.grid()->rowCount() > 0);
            const QStringList sirova = sirovaImena(w);
            QVERIFY2(sirova.isEmpty(), qPrintable(sirova.join(QStringLiteral("; "))));
        }
        {
            forms_annual::FrmDoprRadnik w;
            w.txtRadnik()->setText(QStringLiteral("0001"));
            w.txtGodina()->setText(godinaTesta());
            w.PrikaziMesece();
            QVERIFY(w.grid()->rowCount() > 0);
            const QStringList sirova = sirovaImena(w);
            QVERIFY2(sirova.isEmpty(), qPrintable(sirova.join(QStringLiteral("; "))));
        }
        forms_annual::FrmM4Ioppd::testSkripta() = [](forms_annual::FrmM4Ioppd &) {};
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::Yes, 3);
        QPointer<forms_annual::FrmM4Ioppd> m4 = forms_annual::FrmM4Ioppd::Prikaz(QStringLiteral("M4"));
        forms_annual::FrmM4Ioppd::testSkripta() = {};
        QVERIFY(m4);
        m4->txtGodina()->setText(godinaTesta());
        m4->OsveziPrikaz();
        for (auto p : {forms_annual::PrikazM4::PoRadnicima, forms_annual::PrikazM4::PoMjesecima,
                       forms_annual::PrikazM4::Obrazac, forms_annual::PrikazM4::RadnikPoMjesecima}) {
            m4->IzaberiPrikaz(p);
            const QStringList sirova = sirovaImena(*m4);
            QVERIFY2(sirova.isEmpty(), qPrintable(QString::number(int(p)) + ": " + sirova.join(QStringLiteral("; "))));
        }
        delete m4;
    }
};

QTEST_MAIN(TstNatpisi)
#include "tst_natpisi.moc"
