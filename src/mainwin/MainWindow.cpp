#include "MainWindow.h"
#include "MasterDataMenu.h"
#include "ReportsMenu.h"

#include "HeaderFields.h"
#include "NewRun.h"
#include "RunCycle.h"
#include "RunLines.h"
#include "RunState.h"
#include "payorders/MeniVirmani.h"
#include "returns/FrmIOPD.h"
#include "returns/FrmPrirez.h"
#include "forms_monthly/FrmObrazac.h"
#include "forms_annual/FrmM4Ioppd.h"
#include "forms_annual/FrmOPD23.h"
#include "schema/RateChanges.h"
#include "schema/SchemaUpgrade.h"

#include "calc/Engine.h"
#include "companies/Employer.h"
#include "companies/FrmKorisniciPrograma.h"
#include "companies/WorkingDatabase.h"
#include "core/Compaction.h"
#include "core/CoreState.h"
#include "core/DatabaseChooser.h"
#include "core/PracenjeVeze.h"
#include "core/ErrorReport.h"
#include "platform/db/ClerkText.h"
#include "platform/db/ConnectionString.h"
#include "core/ListUtil.h"
#include "core/Options.h"
#include "core/UiUtil.h"
#include "core/Dialogs.h"
#include "core/Splash.h"
#include "core/Startup.h"
#include "core/StopeObracuna.h"
#include "grid/GridState.h"
#include "grid/NoviRed.h"
#include "registry/RegistryState.h"
#include "grid/clsGrid.h"
#include "loans/FrmKrediti.h"

#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/datagrid/SplitView.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/types/Error.h"
#include "platform/types/Value.h"
#include "recap/FrmKnjizi.h"
#include "recap/PrikazRekapitulacije.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

namespace kovra::mainwin {

using kovra::Value;
using namespace kovra::core;

namespace {

FrmMain *g_glavna = nullptr;

const QColor Narandzasta(255, 224, 192);

struct PoljeZaglavlja {
    int indeks;
    const char *labela;      // nullptr: beside the previous box
    const char *kolona;
    const char *savet;
    int red, kolonaMreze;
    bool podebljano;
    bool skriveno;
};

// The header boxes, in four columns.
const PoljeZaglavlja zaglavlje[] = {
    {0, "Godina:", "Godina", "Godina za koju se radi obracun", 0, 0, true, false},
    {1, "Mjesec:", "Mesec", "Mesec obracuna", 1, 0, true, false},
    {2, "Broj:", "Broj", "Redni broj obracuna od pocetka obracunskog perioda", 2, 0, true, false},
    {5, "Datum:", "Datum", "Datum obracuna", 0, 1, false, false},
    {16, nullptr, "DatumIsplate", "Datum Isplate", 0, 1, false, false},
    {12, "Za period:", "Od", "Datum obracuna", 1, 1, false, false},
    {13, nullptr, "Do", "Datum obracuna", 1, 1, false, false},
    {3, "Minimalac:", "Minimalac", "Zakonski minimalac prema kolektivnom ugovoru vlada - sindikat", 2, 1, false, false},
    {4, "Osnovica:", "Osnovica",
     "Bruto osnovica za obracun (minimalna isplata kod poslodavca koja se mnozi koeficijentom radnika).", 0, 2, false,
     false},
    {8, "Mesecni Fond sati:", "Fond", "Mesecni fond sati za mesec za koji se radi obracun.", 1, 2, false, false},
    {9, "Sati redovan rad:", "Rad", "Broj sati za redovnog rada koji ce biti upisan svim radnicima.", 2, 2, false, false},
    {10, "Sati praznik:", "Praznik", "Broj sati placenog praznika koji ce biti upisan svim radnicima.", 0, 3, false, false},
    {7, "Topli obrok za mjesec:", "TopliObrok", "Fiksni iznos toplog obroka za ceo mesec za sve radnike na radu.", 1, 3,
     false, false},
    {11, "Regres za mjesec:", "Regres", "Fiksni iznos regresa za ceo mesec za sve radnike na radu.", 2, 3, false, false},
    {15, "Isplata u godini/mjesecu:", "UGodini", "Godina u kojoj se isplaćuje obračun", 3, 3, true, false},
    {14, nullptr, "UMesecu", "Mesec u kom se isplaćuje obračun", 3, 3, true, false},
    {6, "Broj isplate", "Isplata", "Redni broj isplate za mesec u kom se isplaćuje obračun", 3, 2, false, true},
};

// The run the rate changes are for: the run on screen; with no run at all,
// the period the engine loads its rates for (the current month).
int godinaIzmene()
{
    const QString g = tekuciObracun().GodinaObracuna.trimmed();
    return (g.isEmpty() ? kovra::calc::engine().GodinaObracuna() : g).toInt();
}
int mesecIzmene()
{
    const QString g = tekuciObracun().GodinaObracuna.trimmed();
    return (g.isEmpty() ? kovra::calc::engine().MesecObracuna() : tekuciObracun().MesecObracuna).trimmed().toInt();
}

RateChangeHooks kukeIzmene()
{
    RateChangeHooks h;
    h.showError = [](const QString &t) { Poruka(t, Stil::Critical, QStringLiteral("Kovra")); };
    h.askYesNo = [](const QString &q) {
        return Poruka(q, Stil::YesNo | Stil::Question, QStringLiteral("Kovra")) == Odgovor::Yes;
    };
    return h;
}

kovra::db::Connection &otvorenaPlateConn()
{
    return kovra::core::otvorenaPlate();
}

RateChange2022 izmena2022()
{
    const RateChange2022 r = izmenaStopa2022(otvorenaPlateConn(), godinaIzmene(), kukeIzmene());
    if (r == RateChange2022::Applied || r == RateChange2022::Restored)
        zapisiUDnevnik(QStringLiteral("Izmena stopa doprinosa 2022"),
                       r == RateChange2022::Applied ? QStringLiteral("Primenjene stope od 1.1.2022")
                                                    : QStringLiteral("Vracene ranije stope"));
    return r;
}

// A menu command that changed the rate tables: the engine reads them anew,
// so the next line is calculated with the rates now in the database.
void izmenaIzMenija(const std::function<bool()> &izmena)
{
    try {
        if (izmena()) {
            if (!kovra::calc::engine().UcitajStope())
                javiNeucitaneStope();
            // The change marked the open runs in its own transaction.
            if (g_glavna)
                g_glavna->ponudiPreracun();
        }
    } catch (const kovra::Error &e) {
        msgBox(QStringLiteral("Greska br. %1\n%2").arg(e.number()).arg(e.description()), Stil::OKOnly);
    } catch (const std::exception &e) {
        msgBox(QStringLiteral("Greska br. 0\n") + QString::fromLocal8Bit(e.what()), Stil::OKOnly);
    }
}

} // namespace

void IzmenaStopa2022() { izmena2022(); }

bool IzmenaStopa2024()
{
    const bool primenjeno = izmenaStopa2024(otvorenaPlateConn(), godinaIzmene(), mesecIzmene(), kukeIzmene());
    if (primenjeno)
        zapisiUDnevnik(QStringLiteral("Izmena stopa doprinosa 2024"), QStringLiteral("Primenjene stope od 1.10.2024"));
    return primenjeno;
}

FrmMain *GlavnaForma() { return g_glavna; }
void postaviGlavnuFormu(FrmMain *f) { g_glavna = f; }

std::function<void()> &FrmMain::krajPrograma()
{
    static std::function<void()> f;
    return f;
}

namespace {

// Tells its owner that a window of the program hid (an event filter on the
// application).
class PovratakTastature : public QObject {
public:
    PovratakTastature(QObject *vlasnik, std::function<void()> posle) : QObject(vlasnik), m_posle(std::move(posle))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Hide && o != parent() && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow())
            m_posle();
        return false;
    }

private:
    std::function<void()> m_posle;
};

} // namespace

FrmMain::FrmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Obracun plata"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Narandzasta);
    auto *central = new QWidget(this);
    auto *lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_panel = new QWidget(central);
    m_panel->setObjectName(QStringLiteral("picObracun0"));
    m_panel->setAutoFillBackground(true);
    m_panel->setPalette(pal);
    napraviZaglavlje(m_panel);
    lay->addWidget(m_panel);
    m_grid = new kovra::datagrid::DataGrid(central);
    m_grid->setObjectName(QStringLiteral("grid"));
    pripremiGrid();
    lay->addWidget(m_grid, 1);
    setCentralWidget(central);
    m_status = new QLabel(this);
    statusBar()->addWidget(m_status, 1);
    napraviMenije();
    // Where the keyboard is, and the moments it may have gone nowhere: a
    // window of the program hid, or the focus went to no widget.
    auto proveri = [this] { QTimer::singleShot(0, this, &FrmMain::vratiTastaturu); };
    new PovratakTastature(this, proveri);
    connect(qApp, &QApplication::focusChanged, this, [this, proveri](QWidget *, QWidget *sada) {
        if (sada)
            m_prozorSaTastaturom = sada->window();
        else
            proveri();
    });
    companies::statusPanelFirme() = [this](const QString &t) { m_status->setText(t); };
    // The server back after an outage: the run on screen and its lines are
    // read again (unless a line or the header is being typed), and the
    // status line says that the connection is back.
    connect(&pracenjeVeze(), &PracenjeVeze::obnovljena, this, [this] {
        const auto kuca = [](const kovra::db::RecordsetPtr &r) {
            return r && r->isOpen() && r->editMode() != kovra::db::EditMode::None;
        };
        if (!kuca(rs0) && !kuca(rsStavke) && rs0 && rs0->isOpen() && tekuciObracun().TekuciObracun > 0) {
            try {
                OtvoriStavkeObracuna();
            } catch (const kovra::Error &e) {
                PrijaviGresku(QStringLiteral("frmMain.OsvjeziObracune"), e.number(), e.description(), true, false,
                              plateConn());
                return;
            }
        }
        m_status->setText(PorukaVezaObnovljena);
    });
    // The rate load offers the statutory changes; they live here.
    kovra::calc::engine().setIzmeneStopa([] { IzmenaStopa2022(); }, [] { return IzmenaStopa2024(); });
    // A rate changed in the code tables: the open run on screen is offered
    // to be computed again.
    kovra::registry::state().izmenaStopa = [w = QPointer<FrmMain>(this)] {
        if (w)
            w->ponudiPreracun();
    };
    // The engine's refusals (an hours fund of 0) show in this window's status
    // bar; a guarded pointer, since compaction replaces the window.
    kovra::calc::engine().setStatusPanel([panel = QPointer<QLabel>(m_status)](const QString &t) {
        if (panel)
            panel->setText(t);
    });
    // The table commands act on the run-line grid once it has had the focus;
    // a wrapper already on this grid (its filter bar on) is kept.
    connect(m_grid, &kovra::datagrid::DataGrid::gridFocusIn, this, [this] {
        const auto &a = kovra::grid::state().AktivniGrid;
        if (!a || a->grdTabela() != m_grid)
            kovra::grid::VeziAktivniGrid(m_grid);
    });
    kovra::grid::state().meniTabela = [this] { return m_mnuTabela; };
}

FrmMain::~FrmMain()
{
    companies::statusPanelFirme() = nullptr;
    kovra::grid::GridState &gs = kovra::grid::state();
    // Only this window's menu is let go (a newer window may have set its own).
    if (gs.meniTabela && gs.meniTabela() == m_mnuTabela)
        gs.meniTabela = nullptr;
    if (gs.AktivniGrid && gs.AktivniGrid->grdTabela() == m_grid)
        gs.AktivniGrid.reset();
    if (g_glavna == this)
        g_glavna = nullptr;
}

void FrmMain::napraviZaglavlje(QWidget *panel)
{
    auto *v = new QVBoxLayout(panel);
    auto *mreza = new QGridLayout;
    QMap<int, QHBoxLayout *> celije;
    for (const PoljeZaglavlja &p : zaglavlje) {
        auto *box = new QLineEdit(panel);
        box->setObjectName(QStringLiteral("txtObr%1").arg(p.indeks));
        box->setToolTip(QString::fromUtf8(p.savet));
        box->setMaximumWidth(110);
        box->installEventFilter(this);
        if (p.podebljano) {
            QFont f = box->font();
            f.setBold(true);
            box->setFont(f);
        }
        if (p.indeks == PoljeBroja) {
            box->setEnabled(false);
            box->setFocusPolicy(Qt::NoFocus);
        }
        // The payment month the run is filed under is shown, not typed: it
        // follows the run's date, and a payment date in another month is
        // settled by the question on saving the header.
        // A click still gives it the keyboard, so that what is typed next
        // goes nowhere instead of into the box that had the focus (the
        // run's year); it looks like the run number, which is not typed either.
        if (p.indeks == PoljeGodineIsplate || p.indeks == PoljeMesecaIsplate) {
            box->setReadOnly(true);
            box->setFocusPolicy(Qt::ClickFocus);
            QPalette pal = box->palette();
            pal.setColor(QPalette::Active, QPalette::Base, pal.color(QPalette::Disabled, QPalette::Base));
            pal.setColor(QPalette::Inactive, QPalette::Base, pal.color(QPalette::Disabled, QPalette::Base));
            box->setPalette(pal);
        }
        m_txtObr.insert(p.indeks, box);
        m_kolone.insert(p.indeks, QString::fromLatin1(p.kolona));
        const int kljuc = p.red * 10 + p.kolonaMreze;
        if (p.labela) {
            auto *lbl = new QLabel(QString::fromUtf8(p.labela), panel);
            if (p.podebljano) {
                QFont f = lbl->font();
                f.setBold(true);
                lbl->setFont(f);
            }
            m_lbl.insert(p.indeks, lbl);
            mreza->addWidget(lbl, p.red, p.kolonaMreze * 2, Qt::AlignRight);
            auto *h = new QHBoxLayout;
            h->setSpacing(4);
            celije.insert(kljuc, h);
            mreza->addLayout(h, p.red, p.kolonaMreze * 2 + 1, Qt::AlignLeft);
            if (p.skriveno)
                lbl->hide();
        }
        celije.value(kljuc)->addWidget(box);
        if (p.skriveno)
            box->hide();
    }
    auto *provere = new QHBoxLayout;
    m_chkZakljucen = new QCheckBox(QStringLiteral("Zakljucen"), panel);
    m_chkZakljucen->setToolTip(
        QStringLiteral("Ako je otkaceno onda je obracun zakljucen i nije ga vise moguce brisati niti menjati"));
    m_chkZakljucen->setEnabled(false);
    m_chkZakljucen->hide();
    m_chkBrutoOsnovica = new QCheckBox(QStringLiteral("&Bruto osnovica"), panel);
    m_chkBrutoOsnovica->setToolTip(QStringLiteral(
        "Ako se radi obračun na osnovu bruto osnovice i bruto osnovnog dela zarade (za obračune od 2011 godine)"));
    m_chkBrutoOsnovica->setEnabled(false);
    m_chkAkontacija = new QCheckBox(QStringLiteral("&Akontacija"), panel);
    m_chkAkontacija->hide();
    m_chkKopiraj = new QCheckBox(QStringLiteral("Kopiraj"), panel);
    m_chkKopiraj->setEnabled(false);
    provere->addWidget(m_chkBrutoOsnovica);
    provere->addWidget(m_chkKopiraj);
    provere->addWidget(m_chkZakljucen);
    provere->addStretch();
    mreza->addLayout(provere, 3, 0, 1, 4);
    mreza->setColumnStretch(8, 1);
    v->addLayout(mreza);

    struct Dugme {
        const char *ime;
        const char *natpis;
        const char *savet;
    };
    const Dugme dugmad[] = {
        {"cmdRadnik", "F3 Radnici", "Prikaz tabele radnika"},
        {"cmdMove2", "Sati", "Obračun preko sati i Neto - Bruto"},
        {"cmdMove0", "<", "Prethodni obracun"},
        {"cmdNovi", "&Novi obracun",
         "Unos podataka za novi obracun i izracunavanje plata. ESC da bi prekinuli unos. PageDown za prelazak u "
         "tabelu obracuna po radnicima"},
        {"cmdMove1", ">", "Naredni obracun"},
        {"cmdStampa", "Stam&pa", "Stampa obracuna"},
        {"cmdZakljuci", "&Zakljuci",
         "Zakljuci obracun, pripremi sve obrasce i onemoguci dalje izmene ovog obracuna"},
        {"cmdSum", "Zbir", "Saberi sve kolone obracuna i azuriraj potrebne izvestaje"},
        {"cmdKraj", "&Izlaz", "Izlaz iz programa"},
    };
    auto *red = new QHBoxLayout;
    for (const Dugme &d : dugmad) {
        auto *b = new QPushButton(QString::fromUtf8(d.natpis), panel);
        b->setObjectName(QLatin1String(d.ime));
        b->setToolTip(QString::fromUtf8(d.savet));
        b->setAutoDefault(false);
        m_buttons.insert(QLatin1String(d.ime), b);
        red->addWidget(b);
    }
    red->addStretch();
    v->addLayout(red);
    QPushButton *novi = m_buttons.value(QStringLiteral("cmdNovi"));
    QFont f = novi->font();
    f.setBold(true);
    novi->setFont(f);
    novi->setStyleSheet(QStringLiteral("background-color: rgb(255,128,128);"));
    connect(m_buttons.value(QStringLiteral("cmdMove0")), &QPushButton::clicked, this, [this] { cmdMove(0); });
    connect(m_buttons.value(QStringLiteral("cmdMove1")), &QPushButton::clicked, this, [this] { cmdMove(1); });
    connect(m_buttons.value(QStringLiteral("cmdKraj")), &QPushButton::clicked, this, &FrmMain::KrajPrograma);
    connect(novi, &QPushButton::clicked, this, &FrmMain::NoviObracun);
    connect(m_buttons.value(QStringLiteral("cmdZakljuci")), &QPushButton::clicked, this, &FrmMain::ZakljuciObracun);
    connect(m_buttons.value(QStringLiteral("cmdSum")), &QPushButton::clicked, this, &FrmMain::Sumiranje);
    novi->installEventFilter(this);
    // Commands whose windows are not built yet stay disabled; the run
    // commands follow the state of the run (OmoguciKomande).
    for (const char *n : {"cmdRadnik", "cmdMove2", "cmdStampa", "cmdZakljuci", "cmdSum"})
        m_buttons.value(QLatin1String(n))->setEnabled(false);
    for (const char *n : {"cmdMove0", "cmdMove1", "cmdZakljuci", "cmdSum"})
        oznaciIzgradjeno(m_buttons.value(QLatin1String(n)));
}

QPushButton *FrmMain::dugme(const QString &ime) const
{
    return m_buttons.value(ime);
}

void FrmMain::napraviMenije()
{
    auto dodaj = [this](QMenu *m, const QString &naziv, const QKeySequence &precica = {}) {
        QAction *a = m->addAction(naziv);
        if (!precica.isEmpty())
            a->setShortcut(precica);
        a->setEnabled(false);       // wired by the part of the program that builds its window
        m_menuItems.insert(naziv, a);
        return a;
    };
    QMenu *obracun = menuBar()->addMenu(QStringLiteral("&Obracun"));
    m_mnuObracun << dodaj(obracun, QStringLiteral("&1. Novi Obracun"), QKeySequence(Qt::CTRL | Qt::Key_N))
                 << dodaj(obracun, QStringLiteral("&2. Zakljuci obracun"))
                 << dodaj(obracun, QStringLiteral("&3. Brisi obracun"))
                 << dodaj(obracun, QStringLiteral("&4. Prethodni obracun"), QKeySequence(Qt::Key_F7))
                 << dodaj(obracun, QStringLiteral("&5. Naredni obracun"), QKeySequence(Qt::Key_F8))
                 << dodaj(obracun, QStringLiteral("&6. Obračun preko sati"), QKeySequence(Qt::CTRL | Qt::Key_S))
                 << dodaj(obracun, QStringLiteral("&7. Krediti"))
                 << dodaj(obracun, QStringLiteral("Import sati iz evidencije RIS"))
                 << dodaj(obracun, QStringLiteral("Kredite -Arhiva"));
    m_mnuKorekcija = obracun->addMenu(QStringLiteral("&8. Korekcija obračuna"));
    m_mnuKorekcija->setEnabled(false);
    oznaciIzgradjeno(m_mnuKorekcija->menuAction());
    {
        // Items 0 to 3 are not shown; the holiday pay (3) is built but hidden.
        QAction *regres = dodaj(m_mnuKorekcija, QStringLiteral("&4. Dopiši regres"));
        regres->setVisible(false);
        regres->setEnabled(true);
        connect(regres, &QAction::triggered, this, [this] { Korekcija(3); });
        QAction *sind = dodaj(m_mnuKorekcija, QStringLiteral("&5. Obračunaj sindikalnu članarinu"));
        sind->setEnabled(true);
        connect(sind, &QAction::triggered, this, [this] { Korekcija(4); });
        QAction *putni = dodaj(m_mnuKorekcija, QStringLiteral(
            "&6. Preračunaj Putne troškove (obračun poreza i doprinosa na putne troškove)"));
        putni->setEnabled(true);
        connect(putni, &QAction::triggered, this, [this] { Korekcija(5); });
        m_mnuKorekcija->addSeparator();
        QAction *min = dodaj(m_mnuKorekcija, QStringLiteral("&7. Dodaj razliku do minimalca"));
        min->setEnabled(true);
        connect(min, &QAction::triggered, this, &FrmMain::RazlikaDoMinimalca);
    }
    obracun->addSeparator();
    QAction *excel = dodaj(obracun, QStringLiteral("Import Obračuna iz Excela"));
    connect(excel, &QAction::triggered, this, &FrmMain::ImportIzExcela);
    oznaciIzgradjeno(excel);
    m_mnuObracun << excel;

    QMenu *izv = menuBar()->addMenu(QStringLiteral("Iz&vestaji"));
    for (const char *n : {"&1. Rekapitulacija", "&2. Virmani"})
        m_mnuIzv << dodaj(izv, QString::fromUtf8(n));
    for (QAction *a : std::as_const(m_mnuIzv))
        if (a->text() == QLatin1String("&2. Virmani")) {
            a->setEnabled(true);
            oznaciIzgradjeno(a);
            connect(a, &QAction::triggered, this, [this] {
                const qint32 broj = tekuciObracun().TekuciObracun;
                if (broj == 0) {
                    m_status->setText(QStringLiteral("Nemate uradjenih obracuna pa izvestaji nisu dostupni"));
                } else {
                    ponudiPreracun();   // lines on rates changed since: asked first
                    payorders::VirmaniIzMenija(this, broj);
                }
            });
        }
    // The lists and payslips follow the run like the other reports: their
    // item is enabled with the run commands (OmoguciKomande), never the
    // submenu itself, which would grey every list whatever the state.
    QMenu *spis = izv->addMenu(QStringLiteral("&3. Spiskovi / listići"));
    m_mnuIzv << spis->menuAction();
    izv->addSeparator();
    QAction *ioppd = dodaj(izv, QStringLiteral("&4. Obrazac IOPPD"));
    m_mnuIzv << ioppd;
    ioppd->setEnabled(true);
    oznaciIzgradjeno(ioppd);
    connect(ioppd, &QAction::triggered, this, [this] {
        ponudiPreracun();   // lines on rates changed since: asked first
        returns::FrmIOPD::Prikaz(this);
    });
    izv->addSeparator();
    for (const char *n : {"&5. Obrazac OPD1", "&6. Obrazac OPD1-N", "&7. Obrazac OPD2", "&8. Obrazac OPD3"})
        m_mnuIzv << dodaj(izv, QString::fromUtf8(n));
    // The older OPD1 layouts stay in the menu, hidden.
    for (const char *n : {"Obrazac OPD1 (stari)", "Obrazac OPDN1 (stari)"})
        dodaj(izv, QString::fromUtf8(n))->setVisible(false);
    izv->addSeparator();
    for (const char *n : {"Obrazac M4 (iz IOPPD-a)", "&9. Prirez na porez", "IPPO obrazac", "Rekapitulacija po RJ",
                          "Obračun poreza/ putni troškovi", "Stari OPD-2 obrazac"})
        m_mnuIzv << dodaj(izv, QString::fromUtf8(n));

    QMenu *mat = menuBar()->addMenu(QStringLiteral("&Maticni podaci"));
    dodaj(mat, QStringLiteral("&1. Radnici"), QKeySequence(Qt::Key_F3));
    dodaj(mat, QStringLiteral("&2. Radna mesta"));
    mat->addSeparator();
    for (const char *n : {"&3. Doprinosi", "&4. Skala poreza"})
        dodaj(mat, QString::fromUtf8(n));
    mat->addSeparator();
    for (const char *n : {"&5. Opstine", "&6. Koeficijenti po strukama", "&7. Kvalifikacije", "&8. Vrste doprinosa",
                          "&9. Karton radnika (M4)", "&Banke", "&Kreditori", "&Sati", "Šifarnik sati",
                          "Sifarnik poslovnih jedinica"})
        dodaj(mat, QString::fromUtf8(n));
    mat->addSeparator();
    QAction *firma = dodaj(mat, QStringLiteral("&0. Podaci o firmi"));
    firma->setEnabled(true);
    connect(firma, &QAction::triggered, this, [this] { podaciOFirmi(this); });
    QAction *zev = dodaj(mat, QStringLiteral("Promeni Ruvove Zev"));
    zev->setEnabled(true);
    connect(zev, &QAction::triggered, this, [] {
        izmenaIzMenija([] {
            const RateChange2022 r = izmena2022();
            return r == RateChange2022::Applied || r == RateChange2022::Restored;
        });
    });
    QAction *zev2 = dodaj(mat, QStringLiteral("Promeni Ruvove ZEV 2 - Oktobar 2024"));
    zev2->setEnabled(true);
    connect(zev2, &QAction::triggered, this, [] { izmenaIzMenija([] { return IzmenaStopa2024(); }); });

    QMenu *sis = menuBar()->addMenu(QStringLiteral("&Sistem"));
    QAction *otvori = dodaj(sis, QStringLiteral("Otvori bazu podataka"), QKeySequence(Qt::Key_F12));
    otvori->setEnabled(true);
    auto drugaBaza = [this](const std::function<bool()> &izbor) {
        // Another database: the runs are taken from it anew.
        kovra::datagrid::bindRecordset(m_grid, nullptr);
        kovra::db::closeRecordset(rsStavke);
        kovra::db::closeRecordset(rs0);
        // The chosen database, or the previous one again; never the old
        // header over a closed connection.
        izbor();
        if (plateConn() && plateConn()->isOpen()) {
            OtvoriObracun();
        } else {
            OmoguciKomande(false);
            prikaziZaglavlje();
        }
        // The title follows the database now open, as at start-up.
        setWindowTitle(kovra::core::naslovGlavnogProzora());
    };
    connect(otvori, &QAction::triggered, this, [drugaBaza] { drugaBaza(&IzaberiBazuIliZadrzi); });
    // The company and business year of the register (every edition).
    QAction *knjige = dodaj(sis, QStringLiteral("Izbor firme i &godine"));
    knjige->setEnabled(true);
    connect(knjige, &QAction::triggered, this, [drugaBaza] { drugaBaza(&kovra::companies::IzborFirmeIGodine); });
    QAction *novi = dodaj(sis, QStringLiteral("&Novi korisnik"));
    novi->setEnabled(true);
    // The new company's database replaces the connection the runs are read from.
    connect(novi, &QAction::triggered, this, [drugaBaza] {
        drugaBaza([] {
            OtvoriNovogKorisnika();
            return true;
        });
    });
    // The program's users (who logs in, and what each may open): administrators only.
    QAction *korisnici = dodaj(sis, QStringLiteral("Korisnici p&rograma..."));
    korisnici->setEnabled(true);
    connect(korisnici, &QAction::triggered, this, [this] { kovra::companies::FrmKorisniciPrograma::Prikaz(this); });
    QAction *komp = dodaj(sis, QStringLiteral("&Kompresija i popravka baze podataka"));
    komp->setEnabled(true);
    connect(komp, &QAction::triggered, this, [] {
        // The compaction releases this window: it runs after the handler has returned.
        QMetaObject::invokeMethod(qApp, [] { KompresijaBaze(); }, Qt::QueuedConnection);
    });
    QAction *snim = dodaj(sis, QStringLiteral("&Snimanje podataka"));
    snim->setEnabled(true);
    connect(snim, &QAction::triggered, this, [] { BackupBaze(); });
    for (const char *n : {"Knjizi obracun u &finansijsko", "&Opcije programa ..."})
        dodaj(sis, QString::fromUtf8(n));
    sis->addSeparator();
    QAction *o = dodaj(sis, QStringLiteral("O Programu"));
    o->setEnabled(true);
    connect(o, &QAction::triggered, this, [] {
        auto *s = new kovra::core::Splash;
        s->setAttribute(Qt::WA_DeleteOnClose);
        s->show();
        QTimer::singleShot(5000, s, &QWidget::close);
    });
    // The table commands of the grid wrapper, on the grid that has the focus.
    m_mnuTabela = kovra::grid::napraviMeniTabela(this);
    sis->addMenu(m_mnuTabela);
    for (QAction *a : m_mnuTabela->actions())
        if (!a->isSeparator())
            m_menuItems.insert(a->text(), a);

    QMenu *izlaz = menuBar()->addMenu(QStringLiteral("&Izlaz"));
    QAction *kraj = dodaj(izlaz, QStringLiteral("&Izlaz iz programa"));
    kraj->setEnabled(true);
    connect(kraj, &QAction::triggered, this, &FrmMain::KrajPrograma);

    // The recapitulation reports and the posting into the general ledger.
    auto tekuciZaIzvestaj = [this]() -> std::optional<kovra::recap::RekapObracun> {
        if (!rs0 || rs0->recordCount() == 0) {
            m_status->setText(QStringLiteral("Nemate uradjenih obracuna pa izvestaji nisu dostupni"));
            return std::nullopt;
        }
        const TekuciObracunStanje &t = tekuciObracun();
        return kovra::recap::RekapObracun{t.TekuciObracun, t.GodinaObracuna, t.MesecObracuna};
    };
    auto poveziIzvestaj = [this, tekuciZaIzvestaj](const QString &naziv, auto fn) {
        QAction *a = m_menuItems.value(naziv);
        a->setEnabled(true);
        oznaciIzgradjeno(a);
        connect(a, &QAction::triggered, this, [this, tekuciZaIzvestaj, fn] {
            if (const auto o = tekuciZaIzvestaj())
                fn(*o, this);
        });
    };
    // Lines on rates changed since: asked first.
    poveziIzvestaj(QStringLiteral("&1. Rekapitulacija"), [this](const kovra::recap::RekapObracun &o, QWidget *w) {
        ponudiPreracun();
        kovra::recap::PrikaziRekapitulaciju(o, w);
    });
    poveziIzvestaj(QStringLiteral("Rekapitulacija po RJ"), [this](const kovra::recap::RekapObracun &o, QWidget *w) {
        ponudiPreracun();
        kovra::recap::PrikaziRekapitulacijuRJ(o, w);
    });
    // The monthly forms of the run's payment month and the surtax return.
    for (const auto &[naziv, kod] : {std::pair{"&5. Obrazac OPD1", "OPD1"}, std::pair{"&6. Obrazac OPD1-N", "OPD1N"},
                                     std::pair{"Obrazac OPD1 (stari)", "OPD1st"},
                                     std::pair{"Obrazac OPDN1 (stari)", "OPDN1"}}) {
        const QString k = QString::fromLatin1(kod);
        poveziIzvestaj(QString::fromUtf8(naziv), [k](const kovra::recap::RekapObracun &, QWidget *w) {
            kovra::forms_monthly::FrmObrazac::Prikaz(k, w);
        });
    }
    // The annual OPD3 and the older OPD2 form, over the year's table of their own.
    for (const auto &[naziv, obrazac] : {std::pair{"&8. Obrazac OPD3", "OPD3"}, std::pair{"Stari OPD-2 obrazac", "OPD2"}}) {
        QAction *a = m_menuItems.value(QString::fromUtf8(naziv));
        a->setEnabled(true);
        oznaciIzgradjeno(a);
        const QString o = QString::fromLatin1(obrazac);
        connect(a, &QAction::triggered, this, [this, o] { kovra::forms_annual::FrmOPD23::Prikaz(o, this); });
    }
    poveziIzvestaj(QStringLiteral("&9. Prirez na porez"),
                   [](const kovra::recap::RekapObracun &, QWidget *w) { kovra::returns::FrmPrirez::Prikaz(w); });
    // The annual M4 form from the stored IOPPD returns; not modal, several may be open.
    QAction *m4 = m_menuItems.value(QStringLiteral("Obrazac M4 (iz IOPPD-a)"));
    m4->setEnabled(true);
    oznaciIzgradjeno(m4);
    connect(m4, &QAction::triggered, this, [this] { kovra::forms_annual::FrmM4Ioppd::Prikaz(QStringLiteral("M4"), this); });
    QAction *knjizi = m_menuItems.value(QStringLiteral("Knjizi obracun u &finansijsko"));
    knjizi->setEnabled(true);
    connect(knjizi, &QAction::triggered, this, [this] {
        const TekuciObracunStanje &t = tekuciObracun();
        const QDate datum = rs0 && !rs0->eof() && !rs0->bof() ? rs0->value(QStringLiteral("Datum")).toDate() : QDate();
        kovra::recap::FrmKnjizi::Prikaz({t.TekuciObracun, t.GodinaObracuna, t.MesecObracuna}, datum, this);
    });

    // The run commands.
    connect(m_mnuObracun.at(0), &QAction::triggered, this, &FrmMain::NoviObracun);
    connect(m_mnuObracun.at(1), &QAction::triggered, this, &FrmMain::ZakljuciObracun);
    connect(m_mnuObracun.at(2), &QAction::triggered, this, &FrmMain::BrisiObracun);
    connect(m_mnuObracun.at(3), &QAction::triggered, this, [this] {
        if (zaglavljeNaRedu())
            cmdMove(0);
    });
    connect(m_mnuObracun.at(4), &QAction::triggered, this, [this] {
        if (zaglavljeNaRedu())
            cmdMove(1);
    });
    // The loan register and its archive; the run is read again afterwards,
    // so that its lines show the deductions the instalment pass wrote.
    for (int i : {6, 8}) {
        const bool arhiva = i == 8;
        connect(m_mnuObracun.at(i), &QAction::triggered, this, [this, arhiva] {
            kovra::loans::FrmKrediti::Prikaz(arhiva, this);
            if (rs0 && rs0->isOpen() && !rs0->isEmptySet())
                rs0->move(0);
        });
    }
    for (int i : {0, 1, 2, 3, 4, 6, 8})
        oznaciIzgradjeno(m_mnuObracun.at(i));
    // The per-worker entry of hours and amounts.
    connect(m_buttons.value(QStringLiteral("cmdMove2")), &QPushButton::clicked, this, [this] { cmdMove(2); });
    connect(m_mnuObracun.at(5), &QAction::triggered, this, [this] {
        if (zaglavljeNaRedu())
            cmdMove(2);
    });
    oznaciIzgradjeno(m_mnuObracun.at(5));
    oznaciIzgradjeno(m_buttons.value(QStringLiteral("cmdMove2")));
    // The hours import from the attendance system.
    connect(m_mnuObracun.at(7), &QAction::triggered, this, [this] {
        if (zaglavljeNaRedu())
            ImportSatiRis(*this);
    });
    oznaciIzgradjeno(m_mnuObracun.at(7));
    m_mnuObracun.at(0)->setEnabled(true);
    poveziMaticnePodatke(*this);
    poveziIzvestaje(*this, spis);
}

void FrmMain::ucitaj()
{
    if (m_ucitan)
        return;
    m_ucitan = true;
    OtvoriObracun();
}

void FrmMain::OtvoriObracun()
{
    kovra::db::Connection *conn = plateConn();
    try {
        conn = &otvorenaPlateConn();
        // The upgrade brings the schema and the contribution codes up to date;
        // it restarts itself after structural changes, a bounded number of times.
        UpgradeHooks hooks;
        hooks.askYesNo = [](const QString &q) {
            return Poruka(q, Stil::YesNo | Stil::Question, QStringLiteral("Kovra")) == Odgovor::Yes;
        };
        hooks.showStatus = [this](const QString &t) { m_status->setText(t); };
        SchemaUpgrade(*conn, hooks).run();

        kovra::db::closeRecordset(rsStavke);
        kovra::db::closeRecordset(rs0);
        rs0 = kovra::db::Recordset::create();
        rs0->open(QStringLiteral("SELECT * FROM Obracun0 ORDER BY Broj"), conn, kovra::db::LockType::Optimistic);

        TekuciObracunStanje &t = tekuciObracun();
        qint32 broj0 = 0;
        if (!rs0->eof()) {
            const Value b = rs0->value(QStringLiteral("Broj"));
            if (b.isNull()) {
                broj = 0;
            } else {
                broj0 = qint32(b.toInt());
                broj = broj0;
                t.GodinaObracuna = rs0->value(QStringLiteral("Godina")).toString();
                t.MesecObracuna = rs0->value(QStringLiteral("Mesec")).toString();
                t.GodinaIsplate = rs0->value(QStringLiteral("UGodini")).toString();
                t.MesecIsplate = rs0->value(QStringLiteral("UMesecu")).toString();
            }
        }
        t.TekuciObracun = broj0;
        // The window shows the last run: moveLast below opens its lines.
        // Only a database without runs gets the (empty) lines here.
        if (rs0->isEmptySet())
            OtvoriStavkeObracuna();

        // Boxes whose column is missing are shown empty, disabled and out of
        // the tab order; so is the run number, which is shown and never edited.
        for (auto it = m_txtObr.begin(); it != m_txtObr.end(); ++it) {
            const bool ima = it.key() != PoljeBroja && rs0->hasField(m_kolone.value(it.key()));
            const bool samoPrikaz = it.key() == PoljeGodineIsplate || it.key() == PoljeMesecaIsplate;
            it.value()->setEnabled(ima);
            it.value()->setFocusPolicy(!ima ? Qt::NoFocus : samoPrikaz ? Qt::ClickFocus : Qt::StrongFocus);
        }
        connect(rs0.get(), &kovra::db::Recordset::moveComplete, this, &FrmMain::rs0MoveComplete, Qt::UniqueConnection);
        connect(rs0.get(), &kovra::db::Recordset::willChangeRecord, this,
                [this](kovra::db::ChangeReason r, bool *) { onWillChangeRecord(int(r)); });
        m_rsVrsteSati.reset();
        m_vrsteSatiProcitane = false;

        if (rs0->isEmptySet()) {
            ++porukaNemaObracuna;
            OmoguciKomande(false);
            prikaziZaglavlje();
            msgBox(QStringLiteral("Nemate ni jedan obracun uradjen za ovu firmu. Unesite potrebne maticne podatke "
                                  "(radnike i njihove bruto plate, koeficijente, radna mesta ... i onda pritisnite "
                                  "dugme NOVI OBRACUN za pravljenje obracuna plate"),
                   Stil::Information);
        } else {
            rs0->moveLast();
        }
        // A database without runs has no run year; the rates are then loaded
        // for the current year rather than failing on an empty year.
        const bool bezGodine = t.GodinaObracuna.trimmed().isEmpty();
        kovra::calc::engine().setTekuciObracun(
            t.TekuciObracun, bezGodine ? QString::number(QDate::currentDate().year()) : t.GodinaObracuna,
            bezGodine ? QDate::currentDate().toString(QStringLiteral("MM")) : t.MesecObracuna);
        if (!kovra::calc::engine().UcitajStope())
            javiNeucitaneStope();
        IzborFonta(m_grid, false);
        ObrisiZbirove();
    } catch (const kovra::Error &e) {
        javiNeotvorenObracun(e.description());
    } catch (const std::exception &e) {
        javiNeotvorenObracun(QString::fromLocal8Bit(e.what()));
    }
}

void FrmMain::javiNeotvorenObracun(const QString &opis)
{
    // The clerk is told why: the data layer's own words where it has them
    // (a damaged file, a full disk, a lost server), else what could not be
    // read; the engine's text goes to the error log.
    const QString cisto = kovra::db::scrubSecrets(opis);
    QString zasto;
    if (kovra::db::failureOfClerkText(cisto) != kovra::db::Failure::Other) {
        zasto = cisto;
    } else {
        kovra::core::UpisiGresku(QStringLiteral("Otvaranje obracuna: ") + cisto);
        zasto = QStringLiteral("obračuni ove baze se ne mogu pročitati (nije baza obračuna plata ili joj nedostaje "
                               "tabela ili kolona obračuna). ")
                + kovra::core::uputNaDnevnik();
    }
    msgBox(QStringLiteral("Greska kod otvaranja baze podataka za obracun: ") + zasto, Stil::OKOnly | Stil::Exclamation);
}

void FrmMain::OtvoriStavkeObracuna()
{
    std::optional<kovra::db::StanjeFajla> od;
    kovra::db::RecordsetPtr stavke = otvoriStavke(otvorenaPlateConn(), tekuciObracun().TekuciObracun, &od);
    prikaziStavke(std::move(stavke), od);
}

// The lines read are shown in place of the ones shown so far, which are
// let go only now: a read that fails leaves the grid as it was.
void FrmMain::prikaziStavke(kovra::db::RecordsetPtr stavke, const std::optional<kovra::db::StanjeFajla> &od)
{
    // The same run read again: the clerk stays on the worker and column.
    const qint32 obracun = tekuciObracun().TekuciObracun;
    const MjestoUGridu bilo = m_obracunMjesta == obracun ? m_mjesto : MjestoUGridu{};
    m_vracaMjesto = true;
    kovra::datagrid::bindRecordset(m_grid, nullptr);
    kovra::db::closeRecordset(rsStavke);
    rsStavke = std::move(stavke);
    m_stavkeOd = od;
    m_stavkeOdSkupa = rsStavke.get();
    kovra::datagrid::bindRecordset(m_grid, rsStavke);
    m_vracaMjesto = false;
    if (!vratiNaMjesto(m_grid, bilo))
        zapamtiMjesto();
    // A long name of this run read whole; the next run's names decide anew.
    prilagodiKoloniImena(m_grid, rsStavke.get());
    // The table commands act on this grid and its new lines, also before
    // the clerk has clicked into it (no other grid has them then).
    const auto &a = kovra::grid::state().AktivniGrid;
    if (!a || !a->grdTabela() || a->grdTabela() == m_grid)
        kovra::grid::VeziAktivniGrid(m_grid);
}

void FrmMain::zapamtiMjesto()
{
    if (m_vracaMjesto)
        return;
    const MjestoUGridu m = mjestoUGridu(m_grid);
    if (m.radnik.isEmpty())
        return;   // the grid let go of its lines: where the clerk was stays
    if (m.radnik != m_mjesto.radnik || m.kolona != m_mjesto.kolona)
        m_notaOdbijanja.clear();
    m_mjesto = m;
    m_obracunMjesta = tekuciObracun().TekuciObracun;
}

void FrmMain::procitajObracunPonovo()
{
    try {
        rs0->move(0);
    } catch (...) {
    }
    if (!kovra::datagrid::boundRecordset(m_grid) && rsStavke && rsStavke->isOpen()) {
        kovra::datagrid::bindRecordset(m_grid, rsStavke);
        vratiNaMjesto(m_grid, m_mjesto);
    }
}

void FrmMain::oznaciOdbijeno(const MjestoUGridu &mjesto)
{
    if (mjesto.radnik.isEmpty())
        return;
    const kovra::datagrid::DataGridColumn *k = m_grid->column(mjesto.kolona);
    const QString kolona = k ? k->caption().simplified() : QString();
    m_notaOdbijanja = kolona.isEmpty()
                          ? QStringLiteral("Radnik %1: izmjena nije upisana.").arg(mjesto.radnik)
                          : QStringLiteral("Radnik %1: izmjena u koloni \"%2\" nije upisana.").arg(mjesto.radnik, kolona);
    m_status->setText(m_notaOdbijanja);
}

void FrmMain::prikaziZaglavlje()
{
    const bool red = rs0 && rs0->isOpen() && !rs0->eof() && !rs0->bof();
    for (auto it = m_txtObr.begin(); it != m_txtObr.end(); ++it) {
        QString t;
        if (red && rs0->hasField(m_kolone.value(it.key())))
            t = tekstPolja(rs0->value(m_kolone.value(it.key())));
        it.value()->setText(t);
    }
    auto flag = [&](const char *k) {
        return red && rs0->hasField(QLatin1String(k)) && !rs0->value(QLatin1String(k)).isNullOrEmpty()
               && rs0->value(QLatin1String(k)).toBool();
    };
    m_chkBrutoOsnovica->setChecked(flag("BrutoOsnov"));
    m_chkAkontacija->setChecked(flag("Akontacija"));
    m_chkZakljucen->setChecked(flag("Zakljucen"));
    // The year shown decides what box 7 is, also for a header being typed
    // and before there is any run (the current year then): one label for
    // one meaning.
    QString godina = red && rs0->hasField(QStringLiteral("Godina")) ? rs0->value(QStringLiteral("Godina")).toString().trimmed()
                                                                   : QString();
    if (godina.isEmpty())
        godina = QString::number(QDate::currentDate().year());
    const bool stari = godina < QLatin1String("2011");
    m_lbl.value(11)->setVisible(stari);
    m_txtObr.value(11)->setVisible(stari);
    m_lbl.value(7)->setText(stari ? QStringLiteral("Topli obrok za mjesec:") : QStringLiteral("Startna zarada:"));
}

void FrmMain::rs0MoveComplete()
{
    if (m_vracaZaglavlje)
        return;
    try {
        if (!rs0 || rs0->eof() || rs0->bof()) {
            OmoguciKomande(false);
            kovra::datagrid::bindRecordset(m_grid, nullptr);
            m_chkZakljucen->hide();
            prikaziZaglavlje();
            return;
        }
        OmoguciKomande(true);
        const Value b = rs0->value(QStringLiteral("Broj"));
        const qint32 novi = b.isNullOrEmpty() ? 0 : qint32(b.toInt());
        // The run's lines are read before anything of the shown run is let
        // go. When they cannot be (the server went away), the clerk is told
        // and the window keeps the run it shows, header and lines.
        kovra::db::RecordsetPtr stavke;
        std::optional<kovra::db::StanjeFajla> od;
        try {
            stavke = otvoriStavke(otvorenaPlateConn(), novi, &od);
        } catch (const kovra::Error &e) {
            PrijaviGresku(QStringLiteral("frmMain.OtvoriStavkeObracuna"), e.number(), e.description(), true, true,
                          plateConn());
            if (novi != broj) {
                m_vracaZaglavlje = true;
                const qint32 prikazan = broj;
                const auto kriterijum = kovra::db::Criteria::fromPredicate([prikazan](const kovra::db::RowView &r) {
                    return r.value(QStringLiteral("Broj")).toInt() == prikazan;
                });
                try {
                    rs0->find(kriterijum, 0, kovra::db::SearchDirection::Forward, rs0->bookmarkAt(0));
                } catch (...) {
                }
                m_vracaZaglavlje = false;
            }
            return;
        }
        broj = novi;
        TekuciObracunStanje &t = tekuciObracun();
        t.TekuciObracun = broj;
        t.GodinaObracuna = rs0->value(QStringLiteral("Godina")).toString();
        t.MesecObracuna = rs0->value(QStringLiteral("Mesec")).toString();
        t.GodinaIsplate = rs0->value(QStringLiteral("UGodini")).toString();
        t.MesecIsplate = rs0->value(QStringLiteral("UMesecu")).toString();
        const Value bo = rs0->hasField(QStringLiteral("BrutoOsnov")) ? rs0->value(QStringLiteral("BrutoOsnov")) : Value();
        bBrutoOsnov = !bo.isNullOrEmpty() && bo.toBool();
        if (t.GodinaObracuna.isEmpty())
            t.GodinaObracuna = QString::number(QDate::currentDate().year());
        kovra::calc::engine().setTekuciObracun(t.TekuciObracun, t.GodinaObracuna, t.MesecObracuna);
        prikaziZaglavlje();
        prikaziStavke(std::move(stavke), od);
        prikaziZakljucen();
        ObrisiZbirove();
    } catch (...) {
        // An error ends the handling without a message; what was set stays.
    }
}

void FrmMain::OmoguciKomande(bool ukljuci)
{
    // Items whose windows are not built yet stay disabled whatever the state.
    auto izgradjeno = [](QObject *o) { return o->property("kovraIzgradjeno").toBool(); };
    for (QAction *a : m_mnuObracun + m_mnuIzv)
        if (!a->isSeparator())
            a->setEnabled(ukljuci && izgradjeno(a));
    for (const char *n : {"cmdMove0", "cmdMove1", "cmdMove2", "cmdStampa", "cmdZakljuci", "cmdSum"}) {
        QPushButton *b = m_buttons.value(QLatin1String(n));
        b->setEnabled(ukljuci && izgradjeno(b));
    }
    if (m_mnuKorekcija)
        m_mnuKorekcija->setEnabled(ukljuci && izgradjeno(m_mnuKorekcija->menuAction()));
    m_mnuObracun.at(0)->setEnabled(true);
    m_buttons.value(QStringLiteral("cmdNovi"))->setEnabled(true);
}

void FrmMain::oznaciIzgradjeno(QAction *a)
{
    a->setProperty("kovraIzgradjeno", true);
}

void FrmMain::oznaciIzgradjeno(QPushButton *b)
{
    b->setProperty("kovraIzgradjeno", true);
}

void FrmMain::prikaziZakljucen()
{
    const bool zakljucen = obracunZakljucen();
    m_chkZakljucen->setVisible(zakljucen);
    m_grid->setAllowUpdate(!zakljucen);
}

void FrmMain::cmdMove(int indeks)
{
    try {
        if (!rs0 || !rs0->isOpen() || (rs0->bof() && rs0->eof())) {
            m_buttons.value(QStringLiteral("cmdMove0"))->setEnabled(false);
            m_buttons.value(QStringLiteral("cmdMove1"))->setEnabled(false);
            return;
        }
        if (indeks == 2) {
            ObracunPrekoSati(*this);
            return;
        }
        // A header change being typed is saved first, as moving off it saves it.
        if (rs0->editMode() != kovra::db::EditMode::None)
            rs0->update();
        idiNaObracun(indeks == 0 ? Korak::Prethodni : Korak::Naredni);
    } catch (const std::exception &e) {
        greska(e);
    }
}

bool FrmMain::idiNaObracun(Korak korak)
{
    const qint32 prikazan = broj;
    int cilj = -1;
    int tekuci = -1;
    {
        // The re-reading stands on the first header: that is not shown.
        QScopedValueRollback<bool> neprikazano(m_vracaZaglavlje, true);
        try {
            rs0->requery();
        } catch (const kovra::Error &e) {
            PrijaviGresku(QStringLiteral("frmMain.OsvjeziObracune"), e.number(), e.description(), true, true,
                          plateConn());
            return false;
        }
        const int f = rs0->fieldIndex(QStringLiteral("Broj"));
        const int n = rs0->recordCount();
        for (int r = 0; r < n; ++r) {
            const Value v = rs0->valueAt(r, f);
            if (v.isNullOrEmpty())
                continue;
            const qint32 b = qint32(v.toInt());
            if (b == prikazan)
                tekuci = r;
            else if (korak == Korak::Naredni && b > prikazan && cilj < 0)
                cilj = r;
            else if (korak == Korak::Prethodni && b < prikazan)
                cilj = r;
        }
        if (korak == Korak::Poslednji)
            cilj = n - 1;
        if (cilj < 0 && tekuci >= 0) {
            // Nothing that way: the run on screen stays, its lines as they are.
            rs0->setBookmark(rs0->bookmarkAt(tekuci));
        } else if (cilj < 0 && n > 0) {
            // The run on screen is gone and nothing lies that way: the nearest one.
            cilj = korak == Korak::Naredni ? n - 1 : 0;
        }
    }
    if (rs0->isEmptySet()) {
        rs0MoveComplete();
        m_status->setText(
            QStringLiteral("Nemate vise ni jedan uradjen obracun. Pritisnite dugme NOVI OBRACUN za unos podataka"));
        m_buttons.value(QStringLiteral("cmdNovi"))->setFocus();
        return true;
    }
    if (cilj < 0) {
        prikaziZaglavlje();
        prikaziZakljucen();
        m_status->setText(korak == Korak::Naredni ? QStringLiteral("Nema narednog obračuna.")
                                                  : QStringLiteral("Nema prethodnog obračuna."));
        return true;
    }
    m_status->clear();   // a word of an earlier step is not left standing
    rs0->setBookmark(rs0->bookmarkAt(cilj));
    if (tekuci < 0 && korak != Korak::Poslednji && prikazan != 0)
        m_status->setText(QStringLiteral("Obračun %1 je u međuvremenu obrisan na drugom radnom mjestu.").arg(prikazan));
    return true;
}

void FrmMain::KrajPrograma()
{
    close();
}

void FrmMain::zatvoriSve()
{
    // A cell still being edited when the window closes is dropped: saving it
    // here would store the hours without the line computed from them.
    for (auto *v : m_grid->findChildren<kovra::datagrid::SplitView *>())
        v->cancelEdit();
    kovra::datagrid::bindRecordset(m_grid, nullptr);
    for (auto *rs : {&rsStavke, &rs0}) {
        try {
            if (*rs && (*rs)->isOpen() && (*rs)->editMode() != kovra::db::EditMode::None)
                (*rs)->cancelUpdate();
        } catch (...) {
        }
        try {
            kovra::db::closeRecordset(*rs);
        } catch (...) {
        }
    }
    try {
        auto &c = state().plateConn;
        if (c)
            c->close();
        c.reset();
    } catch (...) {
    }
}

void FrmMain::closeEvent(QCloseEvent *e)
{
    // A window left open beside this one whose grid holds a new row its
    // table has not taken is closed first, as the clerk would close it, so
    // that it asks; kept open, it keeps the program running too.
    if (!m_zatvara)
        for (QWidget *p : QApplication::topLevelWidgets())
            if (p != this && p->isVisible() && grid::imaNeupisanRed(p) && (!p->close() || p->isVisible())) {
                e->ignore();
                return;
            }
    if (!m_zatvara) {
        m_zatvara = true;
        zatvoriSve();
    }
    e->accept();
    if (krajPrograma())
        krajPrograma()();
}

// The keys the window advertises (F3, F7, F8, F12 ...) are its menu items'
// shortcuts, which work only while it is the active window. A window
// manager gives the keyboard to a window as it shows and back to the one
// below when a window closes; a bare X server (and the offscreen screen)
// does neither, and the clerk's keys went nowhere until a click. So the
// window asks for the keyboard as it shows, and when the window of the
// program that had the keyboard is gone and no shown window has it, the
// keyboard comes back: to the modal window still open, else here. When it
// went to another application, the window that had it is still shown, and
// it is left there.
void FrmMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (!e->spontaneous())
        activateWindow();
}

void FrmMain::vratiTastaturu()
{
    if (m_zatvara || !isVisible() || isMinimized() || QApplication::activePopupWidget())
        return;
    if (const QWidget *aktivan = QApplication::activeWindow(); aktivan && aktivan->isVisible())
        return;
    if (m_prozorSaTastaturom && m_prozorSaTastaturom->isVisible())
        return;
    QWidget *modalni = QApplication::activeModalWidget();
    (modalni ? modalni : this)->activateWindow();
}

void FrmMain::keyPressEvent(QKeyEvent *e)
{
    QWidget *fokus = QApplication::focusWidget();
    const bool uPolju = std::any_of(m_txtObr.cbegin(), m_txtObr.cend(), [fokus](QLineEdit *b) { return b == fokus; });
    if (e->key() == Qt::Key_PageDown) {
        QPushButton *novi = m_buttons.value(QStringLiteral("cmdNovi"));
        if (novi->text() == QLatin1String("&Upis obracuna") && uPolju) {
            potvrdiPolje(m_txtObr.key(static_cast<QLineEdit *>(fokus)));
            novi->setFocus();
            return;
        }
        if (!m_grid->isAncestorOf(fokus)) {
            m_grid->setFocus();
            return;
        }
    } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    } else if (e->key() == Qt::Key_Escape) {
        ponistiIzmenuZaglavlja();
    }
    QMainWindow::keyPressEvent(e);
}

} // namespace kovra::mainwin
