// The program's entry: makes the application object, wires the start-up to
// the main window, the employer record and the security component, and
// hands over to the start-up sequence.

#include "Installation.h"

#include "calc/Engine.h"
#include "companies/Employer.h"
#include "companies/FrmBackup.h"
#include "companies/SystemDatabase.h"
#include "core/Compaction.h"
#include "core/CoreState.h"
#include "core/DatabaseChooser.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/GuardedApplication.h"
#include "core/Options.h"
#include "core/Splash.h"
#include "core/Startup.h"
#include "forms_annual/FrmM4Ioppd.h"
#include "forms_monthly/Obrasci.h"
#include "mainwin/MainWindow.h"
#include "mainwin/RunState.h"
#include "mainwin/schema/BlankDatabase.h"
#include "mainwin/schema/CompanyDatabase.h"
#include "recap/RecapState.h"
#include "returns/FrmIOPD.h"
#include "returns/IoppdFill.h"
#include "grid/GridState.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/security/LoginDialogs.h"
#include "platform/types/Error.h"
#include "recap/RecapState.h"
#include "registry/FrmBrows.h"
#include "reports/ReportsState.h"
#include "returns/IoppdFill.h"
#include "reports/StampajTabelu.h"
#include "platform/types/Money.h"

#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>

using namespace kovra;

namespace {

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

} // namespace

int main(int argc, char *argv[])
{
    // Any exception an event handler lets through ends in the error report.
    core::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kovra"));
    QApplication::setOrganizationName(QStringLiteral("Kovra"));
    QApplication::setApplicationVersion(QStringLiteral(KOVRA_VERSION));
    // The program ends from the main window; a closed dialog must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Amounts everywhere (grids, header boxes, reports) show with the
    // Montenegrin separators, the same ones the money parser reads.
    QLocale::setDefault(Money::defaultLocale());
    // Grids ask and warn with the program's own boxes ("Da"/"Ne").
    datagrid::DataGrid::setDefaultMessageHandler([](QWidget *, datagrid::DataGrid::MessageKind kind, const QString &text) {
        if (kind == datagrid::DataGrid::MessageKind::Question)
            return core::msgBox(text, core::Stil::YesNo | core::Stil::Question | core::Stil::DefaultButton2)
                   == core::Odgovor::Yes;
        core::msgBox(text, core::Stil::Exclamation);
        return true;
    });

    QPointer<core::Splash> splash;
    std::unique_ptr<mainwin::FrmMain> glavna;
    // The title start-up gave the main window; a window made again (after
    // the compaction) gets it too.
    QString naslov;

    // The report window's "Snimi kao Excel dokumen" browses the report's data.
    reports::state().otvoriPregled = [](db::RecordsetPtr rs, const QString &naslov) {
        registry::FrmBrows::Prikaz(std::move(rs), naslov);
    };

    auto &ps = core::podesavanjaServisi();
    ps.ucitajFirmu = [](db::Recordset &rs) { companies::UcitajFirmu(&rs); };
    ps.prikaziFirmu = [] { companies::FrmFirma::Prikaz(); };
    ps.opcijeUcitane = opcijeUEngine;
    // The recapitulation from the IOPPD return fills a month's return that
    // has no items yet, without asking; what the fill warns of is logged.
    recap::postaviPopuniIoppd([](db::Connection &c, const QString &godina, const QString &mesec) {
        const auto ishod = returns::PopuniIOPPD(c, godina, mesec, false, calc::engine().TekuciObracun(),
                                                returns::pravilaPrograma());
        if (!ishod.upozorenje.isEmpty())
            core::UpisiGresku(ishod.upozorenje);
    });
    // The IOPPD window's button "M4" opens the annual M4 window.
    returns::FrmIOPD::prikaziM4() = [](QWidget *w) { forms_annual::FrmM4Ioppd::Prikaz(QStringLiteral("M4"), w); };
    // Closing a run fills the monthly forms; "Zbir" fills the OZ groups.
    mainwin::kukeObracuna().popuniObrasceZakljucenja = [](db::Connection &c, const mainwin::ObracunRef &o) {
        forms_monthly::PopuniObrasceZakljucenja(c, o.broj);
    };
    mainwin::kukeObracuna().popuniKoef = [](db::Connection &c, const mainwin::ObracunRef &o) {
        forms_monthly::PopuniKoef(c, o.broj);
    };
    ps.naslovGlavne = [&](const QString &t) {
        naslov = t;
        if (!glavna)
            return;
        glavna->setWindowTitle(t);
        glavna->ucitaj();
    };

    auto &iz = core::izborServisi();
    iz.noviKorisnik = [](const QString &folder, const QString &ime) {
        return mainwin::newCompanyDatabase(folder, ime);
    };
    iz.napraviPraznuBazu = [](db::Connection &c) { mainwin::createBlankPayroll(c); };

    auto &sv = core::startServisi();
    sv.prikaziSplash = [&] {
        splash = new core::Splash;
        splash->setAttribute(Qt::WA_DeleteOnClose);
        splash->show();
        splash->repaint();
    };
    sv.zatvoriSplash = [&] {
        if (splash)
            splash->close();
    };
    sv.napraviGlavnu = [&] {
        glavna = std::make_unique<mainwin::FrmMain>();
        if (!naslov.isEmpty())
            glavna->setWindowTitle(naslov);
        mainwin::postaviGlavnuFormu(glavna.get());
    };
    sv.glavnaUcitana = [&] { return glavna && glavna->ucitan(); };
    sv.ucitajGlavnu = [&] {
        if (glavna)
            glavna->ucitaj();
    };
    sv.naslovGlavne = [&](const QString &t) {
        naslov = t;
        if (glavna)
            glavna->setWindowTitle(t);
    };
    sv.prikaziGlavnu = [&] {
        if (!glavna)
            return;
        // Without a window manager (a bare X server) "maximised" means
        // nothing, so the window is given the screen's size first.
        if (const QScreen *scr = QGuiApplication::primaryScreen())
            glavna->setGeometry(scr->availableGeometry());
        glavna->showMaximized();
    };
    sv.oslobodiGlavnu = [&] {
        mainwin::postaviGlavnuFormu(nullptr);
        glavna.reset();
    };
    sv.zatvoriForme = [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != glavna.get())
                w->close();
        if (glavna)
            glavna->hide();
    };
    sv.proveriKredite = [] {
        if (auto *c = core::plateConn())
            mainwin::proveriKredite(*c);
    };
    sv.getZebSysConnString = [] { return companies::GetZebSysConnString(); };
    sv.pripremiFolder = [](const QString &folder) { app::pripremiFolderPodataka(folder); };
    sv.napraviKorisnike = [] {
        return std::make_unique<security::Users>(std::make_shared<security::WidgetPrompter>());
    };
    mainwin::FrmMain::krajPrograma() = [] { QCoreApplication::quit(); };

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
    ks.statusGlavne = [&](const QString &firma, const QString &poruka) {
        if (!glavna)
            return;
        glavna->StatusPanel()->setText(firma);
        glavna->statusBar()->showMessage(poruka, 15000);
    };

    // Every grid's "Stampa" prints through a report window of its own.
    grid::state().stampaTabele = [](datagrid::DataGrid *g, const QString &naslovTabele, bool ekran, int orjentacija,
                                    const QString &opis) {
        reports::StampajTabelu(g, naslovTabele, ekran, orjentacija == 1, opis);
    };

    if (core::Main() == core::IshodStarta::Kraj)
        return 0;
    const int rc = app.exec();
    mainwin::postaviGlavnuFormu(nullptr);
    glavna.reset();
    core::resetState();
    return rc;
}
