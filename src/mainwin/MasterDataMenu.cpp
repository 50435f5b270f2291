/*
 * Connects the master data commands and the worker button to their windows, and rereads the
 * payroll lines those windows may have changed. poveziMaticnePodatke attaches each command through
 * povezi, which runs it inside izMenija so that a failure ends in a message box. The work turns on
 * two recordsets of FrmMain: rs0 holds the run's header and rsStavke its lines, and moving rs0 by
 * zero reads the run again. naIstomRadniku and prikaziRadnike note the current worker's code
 * before the window opens, because the reread can move rsStavke, and look that code up afterwards.
 */
#include "MasterDataMenu.h"

#include "MainWindow.h"
#include "RunLines.h"

#include "schema/EmployerMunicipality.h"

#include "companies/Employer.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "platform/db/Connection.h"
#include "forms_annual/FrmKarton.h"
#include "registry/FrmNeto.h"
#include "registry/FrmOpcijePl.h"
#include "registry/FrmRIS.h"
#include "registry/FrmRadnici.h"
#include "registry/FrmSati.h"
#include "registry/FrmSifarnik.h"
#include "platform/types/Error.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <exception>
#include <functional>

namespace kovra::mainwin {

// Qt does not support exceptions that leave a slot, so a command started by a signal has to end
// here. Only kovra::Error carries a number and description; other standard exceptions are shown as
// number 0 with their what() text.
void izMenija(const std::function<void()> &radnja)
{
    try {
        radnja();
    } catch (const kovra::Error &e) {
        core::msgBox(QStringLiteral("Greska br. %1\n%2").arg(e.number()).arg(e.description()), core::Stil::OKOnly);
    } catch (const std::exception &e) {
        core::msgBox(QStringLiteral("Greska br. 0\n") + QString::fromLocal8Bit(e.what()), core::Stil::OKOnly);
    }
}

void podaciOFirmi(QWidget *owner)
{
    // The window comes first because the municipality read below is the one stored after it. A
    // failure inside the window is outside the try and goes to the caller.
    companies::FrmFirma::Prikaz(owner);
    kovra::db::Connection *c = core::plateConn();
    if (!c || !c->isOpen())
        return;
    try {
        // MAX makes the query return exactly one row even when Firma is empty; the value is then
        // null and goes on as its string form.
        const IshodOpstine o =
            postaviOpstinuPoslodavca(*c, c->scalar(QStringLiteral("SELECT MAX(Opstina) FROM Firma")).toString());
        // A message from the transfer takes precedence, so the notice about moved rates appears
        // only when poruka is empty.
        if (!o.poruka.isEmpty())
            core::msgBox(o.poruka, core::Stil::OKOnly | core::Stil::Exclamation);
        else if (o.premjesteno())
            core::msgBox(QStringLiteral("Stope doprinosa i šifre knjiženja osnova IOPPD premještene su iz opštine %1 "
                                        "u opštinu %2.").arg(o.stara, o.nova),
                         core::Stil::OKOnly | core::Stil::Information);
    } catch (const kovra::Error &e) {
        core::msgBox(QStringLiteral("Greska br. %1\n%2").arg(e.number()).arg(e.description()), core::Stil::OKOnly);
    }
}

namespace {
// Each call adds a connection, so connecting the same item twice would run its command twice per
// click. An item that meni does not find is skipped without an error.
void povezi(FrmMain &f, const char *naziv, std::function<void()> radnja)
{
    QAction *a = f.meni(QString::fromUtf8(naziv));
    if (!a)
        return;
    a->setEnabled(true);
    // The command is moved into the lambda because it must outlive this call. With f as the
    // context object, Qt drops the connection when the main window is destroyed.
    QObject::connect(a, &QAction::triggered, &f, [radnja = std::move(radnja)] { izMenija(radnja); });
}
} // namespace

namespace {
// The worker of the grid's current line, empty without one.
QString radnikNaRedu(const FrmMain &f)
{
    // A failed read counts as having no current worker: the empty code makes naRadnika leave the
    // grid where it is.
    try {
        if (f.rsStavke && f.rsStavke->isOpen() && !f.rsStavke->bof() && !f.rsStavke->eof())
            return f.rsStavke->value(QStringLiteral("Radnik")).toString();
    } catch (const kovra::Error &) {
    }
    return {};
}

// Stands on the line of `radnik` again, or on the first line without it.
void naRadnika(FrmMain &f, const QString &radnik)
{
    if (radnik.isEmpty() || !f.rsStavke || !f.rsStavke->isOpen() || f.rsStavke->isEmptySet())
        return;
    // Nothing moves when the grid already stands on the worker, which also keeps the place if he
    // has several lines.
    if (!f.rsStavke->bof() && !f.rsStavke->eof() && f.rsStavke->value(QStringLiteral("Radnik")).toString() == radnik)
        return;
    const auto kriterijum = kovra::db::Criteria::fromPredicate([radnik](const kovra::db::RowView &r) {
        return r.value(QStringLiteral("Radnik")).toString() == radnik;
    });
    // The search starts at the first line, not the current one, so a worker above the current
    // position is found too.
    if (!f.rsStavke->find(kriterijum, 0, kovra::db::SearchDirection::Forward, f.rsStavke->bookmarkAt(0)))
        f.rsStavke->moveFirst();
}

// The run shown read again (its header row moved to by Move 0).
bool procitajObracun(FrmMain &f)
{
    if (!f.rs0 || !f.rs0->isOpen() || f.rs0->isEmptySet())
        return false;
    f.rs0->move(0);
    return true;
}
} // namespace

void naIstomRadniku(FrmMain &f, const std::function<void()> &prozor)
{
    // Must be read before prozor runs; afterwards the current line may be another worker's. If
    // prozor throws, neither the reread nor the repositioning takes place.
    const QString radnik = radnikNaRedu(f);
    prozor();
    if (procitajObracun(f))
        naRadnika(f, radnik);
}

void prikaziRadnike(FrmMain &f)
{
    const QString radnik = radnikNaRedu(f);
    const QSet<QString> promijenjeni = registry::FrmRadnici::Prikaz(&f);
    // The lines show of a worker only his name, coefficient, service and
    // workplace: only the lines of workers saved or deleted in the list are
    // read again, nothing when none was.
    if (promijenjeni.isEmpty() || !f.rsStavke)
        return;
    // True means the changed lines were refreshed in place, so only the totals need clearing.
    // False falls back to rereading the whole run through its header.
    if (osvjeziRadnike(*f.rsStavke, promijenjeni))
        f.ObrisiZbirove();
    else
        procitajObracun(f);
    naRadnika(f, radnik);
}

void ObracunPrekoSati(FrmMain &f)
{
    if (!f.rsStavke || !f.rsStavke->isOpen())
        return;
    // The lines of a closed run are not changed here either, as in the grid.
    if (f.rs0 && f.rs0->isOpen() && !f.rs0->bof() && !f.rs0->eof()) {
        const kovra::Value z = f.rs0->value(QStringLiteral("Zakljucen"));
        // A null or empty Zakljucen counts as an open run, and so does a header without a current
        // row.
        if (!z.isNullOrEmpty() && z.toBool()) {
            core::msgBox(QStringLiteral("Obračun je zaključen i njegove stavke nije moguće menjati."),
                         core::Stil::OKOnly | core::Stil::Exclamation);
            return;
        }
    }
    // The kinds of hours are opened inside the lambda, after the current worker has been noted.
    naIstomRadniku(f, [&f] { registry::FrmNeto::Prikaz(f.rsStavke, f.OtvoriVrsteSati(), &f); });
}

void ImportSatiRis(FrmMain &f)
{
    bool zakljucen = false;
    if (f.rs0 && f.rs0->isOpen() && !f.rs0->bof() && !f.rs0->eof()) {
        const kovra::Value z = f.rs0->value(QStringLiteral("Zakljucen"));
        zakljucen = !z.isNullOrEmpty() && z.toBool();
    }
    if (zakljucen) {
        core::msgBox(QStringLiteral("Obračun za ovaj mjesec je zaključen i nije moguće importovati podazke."),
                     core::Stil::OKOnly | core::Stil::Exclamation);
        return;
    }
    // The window gets two callbacks: the first rereads the run without returning to the previous
    // worker, the second shows its text in the status panel.
    registry::FrmRIS::Prikaz(
        &f,
        [&f] {
            if (f.rs0 && f.rs0->isOpen() && !f.rs0->isEmptySet())
                f.rs0->move(0);
        },
        [&f](const QString &t) { f.StatusPanel()->setText(t); });
}

void poveziMaticnePodatke(FrmMain &f)
{
    povezi(f, "&1. Radnici", [&f] { prikaziRadnike(f); });
    struct Tabela {
        const char *stavka, *tabela, *naslov;
    };
    const Tabela tabele[] = {
        {"&2. Radna mesta", "RadnaMesta", "Radna mesta"},
        {"&4. Skala poreza", "PorezGodisnji", "Skala poreza na godisnjem nivou"},
        {"&5. Opstine", "opstine", "Sifarnik opstina"},
        {"&6. Koeficijenti po strukama", "koef", "Koeficijenti po strukama"},
        {"&7. Kvalifikacije", "Kvalifikacije", "Kvalifikacije"},
        {"&8. Vrste doprinosa", "DoprinosiSifre", "Sifarnik doprinosa"},
        {"&Banke", "Banke", "Sifarnik banaka"},
        {"&Kreditori", "Kreditor", "Sifarnik kreditora"},
        {"Sifarnik poslovnih jedinica", "RJ", "Sifarnik poslovnih jedinica"},
    };
    for (const auto &t : tabele) {
        // The lambda runs long after this function has returned, so it keeps its own copies of the
        // strings; t refers to an element of a local array.
        const QString tabela = QString::fromUtf8(t.tabela), naslov = QString::fromUtf8(t.naslov);
        povezi(f, t.stavka, [&f, tabela, naslov] { registry::FrmSifarnik::PrikaziTabelu(tabela, naslov, &f); });
    }
    povezi(f, "&3. Doprinosi", [&f] { registry::FrmSifarnik::PrikaziDoprinose(&f); });
    povezi(f, "&Sati", [&f] { registry::FrmSati::PrikaziVrSati(&f); });
    povezi(f, "&Opcije programa ...", [&f] { registry::FrmOpcijePl::Prikaz(&f); });
    povezi(f, "Šifarnik sati", [&f] { registry::FrmSati::PrikaziVrsteSati(&f); });
    povezi(f, "&9. Karton radnika (M4)", [&f] { forms_annual::FrmKarton::Prikaz(&f); });
    if (QPushButton *b = f.dugme(QStringLiteral("cmdRadnik"))) {
        b->setEnabled(true);
        // This connection bypasses povezi, so the command is wrapped in izMenija here to get the
        // same error handling.
        QObject::connect(b, &QPushButton::clicked, &f, [&f] { izMenija([&f] { prikaziRadnike(f); }); });
    }
}

} // namespace kovra::mainwin
