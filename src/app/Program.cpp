#include "Program.h"

#include "Installation.h"

#include "calc/Engine.h"
#include "calc/MonthToDate.h"
#include "companies/Backup.h"
#include "companies/NewCompany.h"
#include "companies/NewYear.h"
#include "companies/NewYearServer.h"
#include "companies/Employer.h"
#include "companies/FrmBackup.h"
#include "companies/SystemDatabase.h"
#include "core/Compaction.h"
#include "core/PracenjeVeze.h"
#include "core/CoreState.h"
#include "core/DatabaseChooser.h"
#include "core/Dialogs.h"
#include "core/CekanjeBaze.h"
#include "core/ErrorReport.h"
#include "core/GuardedApplication.h"
#include "core/OtisakObracuna.h"
#include "core/JezikQt.h"
#include "core/Options.h"
#include "core/Splash.h"
#include "core/Startup.h"
#include "core/VelicinaProzora.h"
#include "forms_annual/FrmM4Ioppd.h"
#include "forms_monthly/Obrasci.h"
#include "grid/GridState.h"
#include "mainwin/MainWindow.h"
#include "mainwin/MasterDataMenu.h"
#include "mainwin/RunState.h"
#include "mainwin/schema/AllTables.h"
#include "mainwin/schema/BlankDatabase.h"
#include "mainwin/schema/CompanyDatabase.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Schema.h"
#include "platform/security/LoginDialogs.h"
#include "platform/types/Error.h"
#include "platform/types/Money.h"
#include "recap/RecapState.h"
#include "recap/Rekapitulacija.h"
#include "registry/FrmBrows.h"
#include "reports/ReportsState.h"
#include "reports/StampajTabelu.h"
#include "returns/FrmIOPD.h"
#include "returns/IoppdFill.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>

#include <memory>

namespace kovra::app {

namespace {

// The windows the start-up hooks make and show; one per process.
struct Prozori {
    QPointer<core::Splash> splash;
    std::unique_ptr<mainwin::FrmMain> glavna;
    // The title start-up gave the main window; a window made again (after
    // the compaction) gets it too.
    QString naslov;
};

Prozori &prozori()
{
    static Prozori p;
    return p;
}

// The engine reads its options from the core's after every load.
void opcijeUEngine()
{
    const core::Opcije &o = core::opcije();
    calc::EngineOptions e;
    e.bStazObracunaj = o.bStazObracunaj;
    e.bStazNaBruto = o.bStazNaBruto;
    e.bStazDodaj = o.bStazDodaj;
    e.iZaokruzenje = o.iZaokruzenje;
    e.bMav = o.bMav;
    e.iProcBolDo60 = o.iProcBolDo60;
    e.iProcBolOd60 = o.iProcBolOd60;
    e.iProcPraznik = o.iProcPraznik;
    e.iProcRadNocu = o.iProcRadNocu;
    e.iProcDezurstvo = o.iProcDezurstvo;
    e.iProcPrekovr = o.iProcPrekovr;
    e.iProcSlozeni = o.iProcSlozeni;
    e.cOsnovicaBrutoKrizni = o.cOsnovicaBrutoKrizni;
    e.cMinimalac = o.cMinimalac;
    e.cMinimalacEvropa2 = o.cMinimalacEvropa2;
    e.cMinimalacEvropa2Visa = o.cMinimalacEvropa2Visa;
    calc::engine().setOptions(e);
}

// Every table and view of the payroll and system databases, known to the
// data layer (spelling of columns, lookups by name) wherever it asks.
void upisiSemu()
{
    static const bool upisano = [] {
        auto &reg = db::SchemaRegistry::global();
        mainwin::registerAllTables(reg);
        mainwin::registerAllSystemTables(reg);
        return true;
    }();
    Q_UNUSED(upisano);
}

void postaviAplikaciju()
{
    QCoreApplication::setApplicationName(QStringLiteral("Kovra"));
    QCoreApplication::setOrganizationName(QStringLiteral("Kovra"));
#ifdef KOVRA_VERSION
    QCoreApplication::setApplicationVersion(QStringLiteral(KOVRA_VERSION));
#endif
    // The program ends from the main window; a closed dialog must not end it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Amounts everywhere (grids, header boxes, reports) show with the
    // Montenegrin separators, the same ones the money parser reads.
    QLocale::setDefault(Money::defaultLocale());
    // Qt's own dialogs and menus (file dialogs, an editor's right-click
    // menu) in Latin words the clerk reads as his own.
    core::ucitajPrevodQt();
    // Windows open whole on the screen and at the size the clerk last gave them.
    core::pratiVelicineProzora();
    // Grids ask and warn with the program's own boxes ("Da"/"Ne").
    datagrid::DataGrid::setDefaultMessageHandler([](QWidget *, datagrid::DataGrid::MessageKind kind,
                                                    const QString &text) {
        if (kind == datagrid::DataGrid::MessageKind::Question)
            return core::msgBox(text, core::Stil::YesNo | core::Stil::Question | core::Stil::DefaultButton2)
                   == core::Odgovor::Yes;
        core::msgBox(text, core::Stil::Exclamation);
        return true;
    });
}

// The hooks between the subsystems: each lower library leaves a
// std::function the program fills with the higher one's routine.
void poveziPodsisteme()
{
    // The report window's "Snimi kao Excel dokumen" browses the report's data.
    reports::state().otvoriPregled = [](db::RecordsetPtr rs, const QString &naslov) {
        registry::FrmBrows::Prikaz(std::move(rs), naslov);
    };
    // Every grid's "Stampa" prints through a report window of its own.
    grid::state().stampaTabele = [](datagrid::DataGrid *g, const QString &naslovTabele, bool ekran, int orjentacija,
                                    const QString &opis) {
        reports::StampajTabelu(g, naslovTabele, ekran, orjentacija == 1, opis);
    };
    // The recapitulation from the IOPPD return fills a month's return that
    // has no items yet, without asking; what the fill warns of is logged.
    // The program's own fill writes no line of the run; the database's own
    // procedure, where a server has one, may.
    recap::postaviPopuniIoppd([](db::Connection &c, const QString &godina, const QString &mesec, qint32 broj) {
        const auto ishod = returns::PopuniIOPPD(c, godina, mesec, false, broj, returns::pravilaPrograma());
        if (!ishod.upozorenje.isEmpty())
            core::UpisiGresku(ishod.upozorenje);
        return !ishod.procedurom;
    });
    // The IOPPD window's button "M4" opens the annual M4 window.
    returns::FrmIOPD::prikaziM4() = [](QWidget *w) { forms_annual::FrmM4Ioppd::Prikaz(QStringLiteral("M4"), w); };
    // Closing a run books the recapitulation and fills the monthly forms;
    // "Zbir" fills the OZ groups.
    mainwin::kukeObracuna().popuniRekapitulaciju = [](db::Connection &c, const mainwin::ObracunRef &o) {
        // A run whose items are in the return has them filled again from
        // its lines (a run reopened and corrected, lines changed since the
        // fill): the recapitulation, the orders and the forms then follow
        // them. Items of other runs and items typed by hand stay. Only the
        // items that differ are written: a run closed as it was filled
        // writes nothing into the return. The month's later open runs the
        // close has just brought in step (what the earlier payouts paid,
        // the tax and meal they left) have theirs filled again as well.
        if (db::Catalog(c).hasTable(QStringLiteral("IOPPD"))) {
            QList<qint32> runovi{o.broj};
            for (const calc::KasnijiObracun &k : calc::kasnijiObracuniMeseca(c, o.broj))
                if (!k.zakljucen)
                    runovi << k.broj;
            for (const qint32 broj : std::as_const(runovi)) {
                if (!core::imaStavkiUPovratu(c, broj))
                    continue;
                const auto ishod = returns::PopuniIOPPD(c, o.godina, o.mesec, false, broj, returns::pravilaPrograma());
                if (!ishod.upozorenje.isEmpty())
                    core::UpisiGresku(ishod.upozorenje);
            }
        }
        const recap::RekapIshod ishod = recap::PopuniRekapitulaciju(c, {o.broj, o.godina, o.mesec});
        // A recapitulation that stopped undoes the close around it.
        if (ishod.prekinuto)
            throw kovra::Error(0, QStringLiteral("Rekapitulacija nije urađena, obračun nije zaključen.\n")
                                      + ishod.neuspeliKoraci.join(QLatin1Char('\n')));
    };
    mainwin::kukeObracuna().pripremiObrasceZakljucenja = [](db::Connection &c, const mainwin::ObracunRef &o) {
        auto z = std::make_shared<forms_monthly::ZakljucenjeObrazaca>(forms_monthly::pitajZaZakljucenje(c, o.broj));
        return mainwin::ObrasciZakljucenja{
            [z, broj = o.broj](db::Connection &k) { forms_monthly::PopuniObrasceZakljucenja(k, broj, *z); },
            [z] { forms_monthly::javiPoruke(*z); }};
    };
    mainwin::kukeObracuna().popuniKoef = [](db::Connection &c, const mainwin::ObracunRef &o) {
        forms_monthly::PopuniKoef(c, o.broj);
    };
    mainwin::FrmMain::krajPrograma() = [] { QCoreApplication::quit(); };
    // A wait on another workstation (or a long reading) shows and can be stopped.
    db::setWaitNoticeFactory(core::napraviObavjestenjeOCekanju);
    core::pracenjeVeze().pokreni();
}

// What the options and the employer's record call on load.
void poveziPodesavanja()
{
    auto &ps = core::podesavanjaServisi();
    ps.ucitajFirmu = [](db::Recordset &rs) { companies::UcitajFirmu(&rs); };
    ps.prikaziFirmu = [] { mainwin::podaciOFirmi(nullptr); };
    ps.opcijeUcitane = opcijeUEngine;
    ps.naslovGlavne = [](const QString &t) {
        Prozori &p = prozori();
        p.naslov = t;
        if (!p.glavna)
            return;
        p.glavna->setWindowTitle(t);
        p.glavna->ucitaj();
    };

    auto &iz = core::izborServisi();
    iz.noviKorisnik = [](const QString &folder, const QString &ime) {
        const QString baza = mainwin::newCompanyDatabase(folder, ime);
        // In the register from the moment it exists: a user's limits can
        // name it, and a limited user is not let into it unnamed.
        try {
            companies::upisiNovuFirmu(baza);
        } catch (const kovra::Error &e) {
            core::UpisiGresku(QStringLiteral("Nova firma nije upisana u registar: ") + e.description());
        }
        return baza;
    };
    iz.noviKorisnikNaServeru = [](const QString &unos, const QString &ime) {
        return companies::napraviNovuBazuNaServeru(unos, ime);
    };
    iz.napraviPraznuBazu = [](db::Connection &c) { mainwin::createBlankPayroll(c); };
    iz.sistemskaNaServeru = [](const QString &unos) { companies::SistemskaNaServeru(unos); };
}

// The start-up sequence's windows and services.
void poveziStart()
{
    auto &sv = core::startServisi();
    sv.prikaziSplash = [] {
        Prozori &p = prozori();
        p.splash = new core::Splash;
        p.splash->setAttribute(Qt::WA_DeleteOnClose);
        p.splash->show();
        p.splash->repaint();
    };
    sv.zatvoriSplash = [] {
        if (prozori().splash)
            prozori().splash->close();
    };
    sv.napraviGlavnu = [] {
        Prozori &p = prozori();
        p.glavna = std::make_unique<mainwin::FrmMain>();
        if (!p.naslov.isEmpty())
            p.glavna->setWindowTitle(p.naslov);
        mainwin::postaviGlavnuFormu(p.glavna.get());
    };
    sv.glavnaUcitana = [] { return prozori().glavna && prozori().glavna->ucitan(); };
    sv.ucitajGlavnu = [] {
        if (prozori().glavna)
            prozori().glavna->ucitaj();
    };
    sv.naslovGlavne = [](const QString &t) {
        Prozori &p = prozori();
        p.naslov = t;
        if (p.glavna)
            p.glavna->setWindowTitle(t);
    };
    sv.prikaziGlavnu = [] {
        Prozori &p = prozori();
        if (!p.glavna)
            return;
        // Without a window manager (a bare X server) "maximised" means
        // nothing, so the window is given the screen's size first.
        if (const QScreen *scr = QGuiApplication::primaryScreen())
            p.glavna->setGeometry(scr->availableGeometry());
        p.glavna->showMaximized();
    };
    sv.oslobodiGlavnu = [] {
        mainwin::postaviGlavnuFormu(nullptr);
        prozori().glavna.reset();
    };
    sv.zatvoriForme = [] {
        Prozori &p = prozori();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != p.glavna.get())
                w->close();
        if (p.glavna)
            p.glavna->hide();
    };
    sv.proveriKredite = [] {
        if (auto *c = core::plateConn())
            mainwin::proveriKredite(*c);
    };
    sv.getZebSysConnString = [] { return companies::GetZebSysConnString(); };
    sv.pripremiFolder = [](const QString &folder) {
        pripremiFolderPodataka(folder);
        // What a backup or restore killed half-way left behind.
        for (const QString &s : companies::ocistiPrekinutaVracanja({folder, companies::folderArhive()}))
            core::UpisiGresku(QStringLiteral("Vraćanje iz arhive: ") + s);
        for (const QString &s : companies::ocistiPrekinuteGodine(folder))
            core::UpisiGresku(QStringLiteral("Nova poslovna godina: ") + s);
        for (const QString &s : core::ocistiPrekinutePopravke(folder))
            core::UpisiGresku(QStringLiteral("Popravka baze: ") + s);
        for (const QString &s : ocistiPrekinutoOsvezavanje(folder))
            core::UpisiGresku(QStringLiteral("Definicije izveštaja: uklonjena privremena datoteka ") + s);
    };
    sv.napraviKorisnike = [] {
        return std::make_unique<security::Users>(std::make_shared<security::WidgetPrompter>());
    };
    // A lost user store is brought back from the login's refusal itself.
    sv.vratiBazuKorisnika = [](const QString &tekst, QString *poruka) {
        return companies::vratiBazuKorisnika(tekst, poruka);
    };

    // The compaction closes every window and the payroll connection; the
    // connection is opened again (a failure is shown before the program
    // ends), then start-up's hooks make, load and show the main window.
    auto &ks = core::kompresijaServisi();
    ks.otvoriRadnuBazu = [] {
        try {
            core::otvoriPlateConn();
        } catch (const kovra::Error &e) {
            core::PrijaviGresku(QStringLiteral("KompresijaBaze"), e.number(), e.description(), true, true,
                                core::plateConn());
            return false;
        }
        return core::plateConn() && core::plateConn()->isOpen();
    };
    ks.krajPrograma = [] { QCoreApplication::quit(); };
    ks.backupProzor = [] { companies::FrmBackup::Prikaz(); };
    ks.statusGlavne = [](const QString &firma, const QString &poruka) {
        Prozori &p = prozori();
        if (!p.glavna)
            return;
        p.glavna->StatusPanel()->setText(firma);
        p.glavna->statusBar()->showMessage(poruka, 15000);
    };
}

} // namespace

void sastaviProgram()
{
    upisiSemu();
    postaviAplikaciju();
    poveziPodsisteme();
    poveziPodesavanja();
    poveziStart();
}

mainwin::FrmMain *glavnaForma()
{
    return prozori().glavna.get();
}

void rasklopiProgram()
{
    mainwin::postaviGlavnuFormu(nullptr);
    prozori().glavna.reset();
    prozori().naslov.clear();
    // The audit trail shares the user store, so it goes first.
    core::sigurnost().SigurnostDnevnik.reset();
    core::sigurnost().SigurnostKorisnici.reset();
    core::resetState();
}

int pokreni(int &argc, char **argv)
{
    // Any exception an event handler lets through ends in the error report.
    core::GuardedApplication aplikacija(argc, argv);
    // Released on every way out, before the application object goes.
    struct Rasklopi {
        ~Rasklopi() { rasklopiProgram(); }
    } rasklopi;
    sastaviProgram();
    if (core::Main() == core::IshodStarta::Kraj)
        return 0;
    return aplikacija.exec();
}

} // namespace kovra::app
