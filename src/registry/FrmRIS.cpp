/*
 * Brings the hours of an attendance database, or of an XML file, into the current payroll run in
 * two steps. Selektuj reads the attendance rows for the run's year and month, and Prepis stores
 * them under the run; UcitajIzFajla stores the rows of the file instead. UpisSatiUObracun then
 * carries the stored hours into the run's lines and has them recalculated. m_selekcija keeps what
 * Selektuj read, while m_rsRis is whatever the grid shows, so looking at another list does not
 * lose the selection. When the payroll database has the SatiSpica view (m_spica), the view is the
 * source and the outside connection and the XML file drop out.
 */
#include "FrmRIS.h"

#include "RisUvoz.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/DbUtil.h"
#include "core/Dialogs.h"
#include "core/Dnevnik.h"
#include "core/ErrorReport.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "grid/GridState.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionText.h"
#include "platform/db/ServerReadOnly.h"
#include "platform/db/ReadOnlyAccess.h"
#include "platform/paths/Paths.h"
#include "platform/security/SecretStore.h"
#include "platform/security/Security.h"
#include "platform/types/Error.h"
#include "RegistryState.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kovra::registry {

using kovra::Value;
namespace st = kovra::core::Stil;

namespace {

// A settings read that gave nothing usable.
bool nistaProcitano(const QString &v)
{
    // A settings read reports trouble through marker texts in its result, so each marker has to be
    // ruled out before the value is used. Text of blanks alone counts as empty.
    return v.trimmed().isEmpty() || v == core::PogresanMod || v == core::PogresnaSekcija || v == core::PogresanKljuc
           || v == core::GreskaVrednosti || v == core::IniNemaTabele || v == core::IniNemaReda || v == core::IniGreska;
}

// An unusable read also writes the default back under the key. Opening the window on a fresh
// installation therefore leaves both settings in place, ready to be edited.
QString procitajIliPodrazumevano(const QString &kljuc, const QString &podrazumevano)
{
    const QString v = core::IniPodesavanje(QStringLiteral("GET"), ris::Sekcija, kljuc);
    if (!nistaProcitano(v))
        return v;
    core::IniPodesavanje(QStringLiteral("WRITE"), ris::Sekcija, kljuc, Value(podrazumevano));
    return podrazumevano;
}

// Asked of the engine at each call and not kept in the window, so reading, storing and logging
// follow the engine's current run.
qint32 tekuci() { return calc::engine().TekuciObracun(); }

} // namespace

// Builds the controls only; the boxes stay empty and the members unset until otvori() reads the
// settings, so a window made without it is not ready for use.
FrmRIS::FrmRIS(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmRIS"));
    setWindowTitle(QStringLiteral("Prepis podataka iz baze RIS"));
    auto *v = new QVBoxLayout(this);
    auto *dugmad = new QGridLayout;
    // "ime" is both the object name and the key in m_dugmad. The other methods find a button by
    // that text, and QMap::value gives a null pointer for a key it lacks, so a rename here has to
    // be made in those lookups too.
    struct Dugme {
        const char *ime, *natpis;
        int red, kolona;
    };
    const Dugme spisak[] = {
        {"cmdSelekt", "Selektuj", 0, 0},     {"cmdIzlaz", "Izlaz", 0, 1},
        {"cmdVeza", "Veza i upit", 0, 2},
        {"cmdPrepis", "Prepis", 1, 0},       {"cmdObracun", "Obračun", 1, 1},
        {"cmdExport", "Snimi XML", 1, 2},    {"cmdPregled", "Pregled", 2, 0},
        {"cmdKontrola", "Kontrola", 2, 1},   {"cmdImport", "Import iz fajla", 2, 2},
    };
    for (const Dugme &d : spisak) {
        // The captions hold letters outside Latin-1 ("Obračun"), hence fromUtf8; the names are
        // plain ASCII.
        auto *b = new QPushButton(QString::fromUtf8(d.natpis), this);
        b->setObjectName(QLatin1String(d.ime));
        // Push buttons in a QDialog are auto-default, so without this Enter in the connection box
        // would press one of them.
        b->setAutoDefault(false);
        QSizePolicy sp = b->sizePolicy();
        // A hidden button keeps its cell, so the others do not move when "Prepis" or "Obračun"
        // appears.
        sp.setRetainSizeWhenHidden(true);
        b->setSizePolicy(sp);
        m_dugmad.insert(QLatin1String(d.ime), b);
        dugmad->addWidget(b, d.red, d.kolona);
    }
    // Column 3 holds no button and takes the spare width, which keeps the three button columns
    // together on the left.
    dugmad->setColumnStretch(3, 1);
    v->addLayout(dugmad);
    m_pb = new QProgressBar(this);
    m_pb->setObjectName(QStringLiteral("pb1"));
    m_pb->hide();
    v->addWidget(m_pb);
    m_txtKonekcija = new QLineEdit(this);
    m_txtKonekcija->setObjectName(QStringLiteral("txtKonekcija"));
    m_txtKonekcija->setToolTip(QStringLiteral("Konekcija na bazu evidencije (bez lozinke)"));
    m_txtUpit = new QPlainTextEdit(this);
    m_txtUpit->setObjectName(QStringLiteral("txtUpit"));
    m_txtUpit->setToolTip(QStringLiteral("Upit za sate ($godina$ i $mesec$ se zamenjuju godinom i mesecom obračuna)"));
    m_txtUpit->setMaximumHeight(fontMetrics().lineSpacing() * 5 + 12);
    // Text typed into the two boxes is taken over when they lose focus, in eventFilter(); nothing
    // else reads the boxes for their content.
    m_txtKonekcija->installEventFilter(this);
    m_txtUpit->installEventFilter(this);
    v->addWidget(m_txtKonekcija);
    v->addWidget(m_txtUpit);
    prikaziPolja(false);
    m_natpis = new QLabel(this);
    QFont f = m_natpis->font();
    f.setBold(true);
    m_natpis->setFont(f);
    m_natpis->hide();
    v->addWidget(m_natpis);
    m_grid = new kovra::datagrid::DataGrid(this);
    m_grid->setObjectName(QStringLiteral("grdRis"));
    m_grid->hide();
    v->addWidget(m_grid, 1);
    resize(fontMetrics().averageCharWidth() * 150, fontMetrics().lineSpacing() * 32);

    // Passing "this" as the context ends the connections with the window, whose pointer the
    // lambdas hold.
    auto veza = [this](const char *ime, auto fn) {
        connect(m_dugmad.value(QLatin1String(ime)), &QPushButton::clicked, this, fn);
    };
    veza("cmdSelekt", [this] { Selektuj(); });
    veza("cmdIzlaz", [this] { hide(); done(QDialog::Rejected); });
    veza("cmdPrepis", [this] { Prepis(); });
    veza("cmdObracun", [this] { UpisSatiUObracun(); });
    veza("cmdExport", [this] { SnimiXmlDugme(); });
    veza("cmdImport", [this] { UcitajIzFajla(); });
    veza("cmdPregled", [this] { Pregled(); });
    veza("cmdKontrola", [this] { Kontrola(); });
    // The connection and the query are shown by this button as by a double
    // click on the window.
    veza("cmdVeza", [this] { prikaziPolja(!m_txtKonekcija->isVisible()); });
    // Shown again once they have something to work on: "Prepis" after a selection with rows,
    // "Obračun" after a list or an import, "Import iz fajla" when the file is there at opening.
    for (const char *n : {"cmdPrepis", "cmdObracun", "cmdImport"})
        m_dugmad.value(QLatin1String(n))->hide();
}

FrmRIS::~FrmRIS()
{
    // Runs while the child grid and the recordset members both still exist, so the grid lets go of
    // the recordset before either is destroyed.
    kovra::datagrid::bindRecordset(m_grid, nullptr);
}

QString FrmRIS::putanjaFajla()
{
    // The company's data folder: the program's own folder is the
    // installation's, which a clerk may not write to and which every
    // company shares.
    return QDir(core::folderZaSnimanje()).filePath(QStringLiteral("SatiRis.xml"));
}

QString FrmRIS::kljucLozinke()
{
    return QStringLiteral("Ris/Konekcija");
}

// Has to run after the constructor and before the window is shown: it sets the file path, the
// source, the connection and the query that the buttons rely on. A failure to create the tables is
// reported and the window still opens; a failed look for the view counts as no view.
void FrmRIS::otvori()
{
    m_xml = putanjaFajla();
    kovra::db::Connection *plate = core::plateConn();
    try {
        if (plate)
            ris::napraviTabeleAkoNema(*plate);
    } catch (const kovra::Error &e) {
        core::PrijaviGresku(QStringLiteral("frmRIS.Prikaz"), e.number(), e.description(), true, true, plate);
    }
    try {
        m_spica = core::PostojiPogled(QStringLiteral("SatiSpica"));
    } catch (const kovra::Error &) {
        m_spica = false;
    }
    // A stored text that still carries its password is used, never shown.
    m_konekcija = kovra::db::withoutPassword(procitajIliPodrazumevano(QStringLiteral("Konekcija"),
                                                                      ris::podrazumevanaKonekcija()),
                                             &m_lozinka);
    // Read even when the view is used; the block for m_spica below then replaces both the query
    // and the connection.
    m_upit = procitajIliPodrazumevano(QStringLiteral("Upit"), ris::podrazumevaniUpit());
    if (!m_spica && QFile::exists(m_xml))
        m_dugmad.value(QStringLiteral("cmdImport"))->show();
    if (m_spica) {
        // The query for the view depends on whether the payroll connection is an ODBC one; with no
        // payroll connection the flag is false.
        m_upit = ris::upitSpica(plate && plate->kind() == kovra::db::Kind::Odbc);
        m_konekcija = core::state().PlateConnString;
        m_lozinka.clear();
        m_dugmad.value(QStringLiteral("cmdExport"))->hide();
        m_dugmad.value(QStringLiteral("cmdImport"))->hide();
        setWindowTitle(QStringLiteral("Import sati Spica"));
    }
    m_txtKonekcija->setText(m_konekcija);
    m_txtUpit->setPlainText(m_upit);
    // Keeps others from typing here; postaviUpit() checks the same right again before it takes a
    // text.
    m_txtUpit->setReadOnly(!smeMenjatiUpit());
}

// The window is a local object, so the callbacks and its outside connection live only until this
// returns. Both callbacks may be empty and are tested before each call.
void FrmRIS::Prikaz(QWidget *parent, std::function<void()> posleObracuna, std::function<void(const QString &)> status)
{
    FrmRIS f(parent);
    f.m_posleObracuna = std::move(posleObracuna);
    f.m_status = std::move(status);
    f.otvori();
    pokaziModalno(f);
}

void FrmRIS::prikaziPolja(bool da)
{
    m_txtKonekcija->setVisible(da);
    m_txtUpit->setVisible(da);
}

void FrmRIS::mouseDoubleClickEvent(QMouseEvent *e)
{
    prikaziPolja(!m_txtKonekcija->isVisible());
    QDialog::mouseDoubleClickEvent(e);
}

// Moving the focus to a button takes the typed text over before that button's action runs, so
// "Selektuj" works with what the box shows. The event is passed on, because the box needs its own
// focus-out handling.
bool FrmRIS::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::FocusOut) {
        if (o == m_txtKonekcija)
            postaviKonekciju(m_txtKonekcija->text());
        else if (o == m_txtUpit)
            postaviUpit(m_txtUpit->toPlainText());
    }
    return QDialog::eventFilter(o, e);
}

// Splits the typed text into connection and password. A changed text without a password clears
// m_lozinka, while leaving the box unchanged keeps the password already held: the box never shows
// it, so its absence there does not mean it was removed.
void FrmRIS::postaviKonekciju(const QString &tekst)
{
    QString lozinka;
    const QString bez = kovra::db::withoutPassword(tekst, &lozinka);
    if (bez != m_konekcija || !lozinka.isEmpty()) {
        m_konekcija = bez;
        // A password typed into the box is used for this window only.
        m_lozinka = lozinka;
    }
    // Puts back the text without the password that withoutPassword() took out, so it does not stay
    // readable in the box.
    if (m_txtKonekcija->text() != m_konekcija)
        m_txtKonekcija->setText(m_konekcija);
}

// With no user object the answer is no.
bool FrmRIS::smeMenjatiUpit()
{
    const auto *u = core::sigurnost().SigurnostKorisnici.get();
    return u && u->isAdministrator();
}

void FrmRIS::postaviUpit(const QString &tekst)
{
    if (tekst == m_upit)
        return;
    // The query decides what is read from the attendance database and
    // where: only an administrator changes it.
    if (!smeMenjatiUpit()) {
        // The old text goes back before the message appears, so another focus-out finds nothing
        // changed and does not raise the message again.
        m_txtUpit->setPlainText(m_upit);
        core::msgBox(QStringLiteral("Upit za sate menja samo administrator."), st::Exclamation);
        return;
    }
    m_upit = tekst;
}

// Prepares the source for Selektuj(). Afterwards one of three holds: neither m_spoljna nor
// m_server is set (the view), m_server and its password are set (a server), or m_spoljna is an
// open connection (other kinds). The old source is dropped first, so a refused attempt leaves none
// behind. False means the clerk cancelled the password or the connection failed.
bool FrmRIS::OtvoriKonekciju()
{
    m_spoljna.reset();
    m_server = {};
    m_serverLozinka.clear();
    if (m_spica)
        return true;   // the view is read on the payroll database
    auto c = std::make_unique<kovra::db::Connection>();
    const kovra::db::ConnectionInfo ci = kovra::db::ConnectionInfo::parse(m_konekcija);
    QString lozinka = m_lozinka;
    bool pitano = false;
    auto &tajne = kovra::security::secretStore();
    // Embedded files, integrated security and a text with no user name need no password. A text
    // that does not parse asks for none either and goes on to open().
    const bool trebaLozinku = ci.valid && ci.kind != kovra::db::Kind::Embedded && !ci.user.isEmpty()
                              && !ci.integratedSecurity;
    // Order of sources: the password held by this window, then the protected store, then the
    // clerk. An empty stored value counts as none.
    if (lozinka.isEmpty() && trebaLozinku) {
        if (tajne.available())
            lozinka = tajne.read(kljucLozinke()).value_or(QString());
        if (lozinka.isEmpty()) {
            const auto odgovor = core::passwordBox(QStringLiteral("Lozinka korisnika %1 baze evidencije:").arg(ci.user),
                                                   windowTitle());
            // Cancelling ends the selection without a message; an empty answer that was confirmed
            // is still tried.
            if (!odgovor)
                return false;
            lozinka = *odgovor;
            pitano = true;
        }
    }
    try {
        if (ci.valid && ci.kind == kovra::db::Kind::Server) {
            // A server is read over a connection of its own for each
            // selection, which installs nothing there: here only whether
            // it answers.
            kovra::db::checkServer(ci, lozinka, ris::CekanjeUpita);
            m_server = ci;
            m_serverLozinka = lozinka;
            // Leaves m_spoljna empty for a server, which is how Selektuj() comes to pass a null
            // connection together with the server details.
            c.reset();
        } else {
            // An attendance file is only read: nothing of ours goes into it.
            c->setOpenForReading(true);
            c->open(m_konekcija, {}, lozinka);
        }
    } catch (const kovra::Error &e) {
        // An error text from the database may repeat parts of the connection text, so it passes
        // through scrubSecrets before it is shown.
        core::msgBox(QStringLiteral("Greška kod konekcije:%1 opis:%2")
                         .arg(e.number())
                         .arg(kovra::db::scrubSecrets(e.description())),
                     st::Information);
        return false;
    }
    // A password that opened the database is not asked again: the
    // protected store keeps it, or, without one, this window does.
    if (pitano) {
        // Only a password given in the prompt gets here. One typed into the connection box leaves
        // pitano false and is not written to the store.
        if (tajne.available())
            tajne.write(kljucLozinke(), lozinka);
        else
            m_lozinka = lozinka;
    }
    if (c)
        m_spoljna = std::move(c);
    // A connection the clerk typed, once it opens, is the one the window
    // offers next time (its password never goes with it).
    if (m_konekcija != procitajIliPodrazumevano(QStringLiteral("Konekcija"), ris::podrazumevanaKonekcija()))
        core::IniPodesavanje(QStringLiteral("WRITE"), ris::Sekcija, QStringLiteral("Konekcija"), Value(m_konekcija));
    return true;
}

// True also when the attendance database answered with no rows; false means that connecting or
// reading failed.
bool FrmRIS::Selektuj()
{
    if (!OtvoriKonekciju())
        return false;
    try {
        ris::Izvor izvor;
        // The view is read over the payroll connection. For a server this is null and the two
        // fields below say where to read.
        izvor.veza = m_spica ? core::plateConn() : m_spoljna.get();
        izvor.server = m_server;
        izvor.lozinka = m_serverLozinka;
        m_selekcija = ris::citajEvidenciju(izvor, m_upit, calc::engine().GodinaObracuna(), calc::engine().MesecObracuna());
        // The grid's recordset starts as the selection; "Pregled" and "Kontrola" later replace
        // m_rsRis and leave m_selekcija for "Prepis".
        m_rsRis = m_selekcija;
        prikaziRs(m_rsRis, QStringLiteral("Pregled sati po radniku za obračun"));
        if (m_selekcija->isEmptySet()) {
            // Nothing to copy: "Prepis" stays hidden and the operator is told.
            core::msgBox(QStringLiteral("Evidencija nema sati za %1/%2.")
                             .arg(calc::engine().MesecObracuna(), calc::engine().GodinaObracuna()),
                         st::Information);
            return true;
        }
        m_dugmad.value(QStringLiteral("cmdPrepis"))->show();
        return true;
    } catch (const kovra::Error &e) {
        core::msgBox(QStringLiteral("Greška kod otvaranja podataka:%1 opis:%2")
                         .arg(e.number())
                         .arg(kovra::db::scrubSecrets(e.description())),
                     st::Information);
        return false;
    }
}

// Unbinds and clears the columns before binding, so no column of the previous list stays when the
// new one has other fields. The widths can be set only after the new binding, when the columns
// exist.
void FrmRIS::prikaziRs(kovra::db::RecordsetPtr rs, const QString &natpis)
{
    kovra::datagrid::bindRecordset(m_grid, nullptr);
    m_grid->clearColumns();
    kovra::datagrid::bindRecordset(m_grid, rs);
    // Each column as wide as its caption and what it shows (names are long, hours short).
    const QFontMetrics fm = m_grid->fontMetrics();
    // Measures at most the first 200 rows, so a long list does not slow the display; a wider text
    // further down does not widen its column.
    const int redova = rs ? std::min(rs->recordCount(), 200) : 0;
    for (int i = 0; i < m_grid->columnCount(); ++i) {
        auto *k = m_grid->column(i);
        int w = fm.horizontalAdvance(k->caption());
        // With no recordset or a negative index the loop is skipped and the caption alone sets the
        // width.
        const int polje = rs ? rs->fieldIndex(k->dataField()) : -1;
        for (int r = 0; polje >= 0 && r < redova; ++r)
            w = std::max(w, fm.horizontalAdvance(rs->valueAt(r, polje).toString()));
        // With an average character of 7 pixels the text part stops at 280: a widest text of 90
        // gives a column of 106, one of 500 gives 296.
        k->setWidth(std::min(w, fm.averageCharWidth() * 40) + 16);
    }
    m_natpis->setText(natpis);
    m_natpis->show();
    m_grid->show();
}

// The result says whether to write, *zameni whether the old rows go first. No stored hours: true
// with *zameni false. Stored hours and Yes: both true. Stored hours and any other answer: both
// false, and the caller keeps what is stored.
bool FrmRIS::pitajZamenu(bool *zameni)
{
    *zameni = false;
    if (!ris::imaSati(*core::plateConn(), tekuci()))
        return true;
    const int o = core::msgBox(QStringLiteral("Sati su već prepisani za ovaj obračun, hoćete li da ih ponovo učitate "
                                              "u bazu podataka"),
                               st::YesNo | st::Question);
    *zameni = o == core::Odgovor::Yes;
    return *zameni;
}

// Handles its own failure: by the time Prepis() calls it the hours are in the database, and a file
// that cannot be written must not stop the steps that follow.
void FrmRIS::snimiXml(kovra::db::Recordset &rs)
{
    try {
        ris::snimiXml(rs, m_xml);
        core::msgBox(QStringLiteral("Sati snimljni u xml fajl za prenos ") + m_xml, st::Information);
    } catch (const kovra::Error &) {
        core::msgBox(QStringLiteral("Greška kod snimanja fajla ") + m_xml, st::Exclamation);
    }
}

// For run 12 with 340 rows replacing older ones the entry reads "obračun 12: 340 redova, prethodni
// sati obrisani".
void FrmRIS::zapisi(const QString &dogadjaj, int redova, bool zameni)
{
    kovra::core::zapisiUDnevnik(dogadjaj, QStringLiteral("obračun %1: %2 redova%3")
                                              .arg(tekuci())
                                              .arg(redova)
                                              .arg(zameni ? QStringLiteral(", prethodni sati obrisani") : QString()));
}

// Called after the rows are stored, so it only informs; when every number is known it stays
// silent.
void FrmRIS::javiNepoznate(const QList<ris::RedSati> &redovi)
{
    const QStringList brojevi = ris::nepoznatiBrojevi(*core::plateConn(), redovi);
    if (brojevi.isEmpty())
        return;
    core::msgBox(QStringLiteral("Radnici iz evidencije kojih nema u bazi radnika (ID broj iz evidencije): %1.\n\n"
                                "Njihovi sati su prepisani, ali ne ulaze u obračun dok se broj ne upiše radniku "
                                "(lista \"Kontrola\").")
                     .arg(brojevi.join(QStringLiteral(", "))),
                 st::Exclamation);
}

// Shows what the database now holds for the run and puts the focus on "Kontrola", the check to
// make before "Obračun". Pregled() catches its own errors, so "Obračun" is shown here even when
// the list could not be read.
void FrmRIS::posleUnosa()
{
    Pregled();
    m_dugmad.value(QStringLiteral("cmdKontrola"))->setFocus();
    m_dugmad.value(QStringLiteral("cmdObracun"))->show();
}

// Answering No to the replacement skips only the writing: the XML file is still saved and the list
// shown, both from the hours stored earlier.
void FrmRIS::Prepis()
{
    // The selection, whatever list the grid shows now ("Pregled" and
    // "Kontrola" put theirs there).
    if (!m_selekcija || !m_selekcija->isOpen()) {
        core::msgBox(QStringLiteral("Nije pravilno otvorena oracle baza za prepis"));
        return;
    }
    if (m_selekcija->isEmptySet()) {
        // An empty selection never replaces the run's stored hours.
        core::msgBox(QStringLiteral("Evidencija nema sati za %1/%2.")
                         .arg(calc::engine().MesecObracuna(), calc::engine().GodinaObracuna()),
                     st::Information);
        return;
    }
    kovra::db::Connection *c = core::plateConn();
    try {
        bool zameni = false;
        if (pitajZamenu(&zameni)) {
            // Every row is checked before anything changes; then the run's
            // rows are replaced all at once.
            const QList<ris::RedSati> redovi = ris::redoviSelekcije(*m_selekcija);
            ris::upisiSate(*c, tekuci(), redovi, zameni);
            zapisi(QStringLiteral("Prepis sati iz evidencije"), redovi.size(), zameni);
            javiNepoznate(redovi);
        }
        // The file is made from the run's stored rows, read again, and not from the selection.
        // With the view there is no file, just as its two buttons are hidden.
        if (!m_spica) {
            auto rs = ris::satiObracuna(*c, tekuci());
            snimiXml(*rs);
        }
        posleUnosa();
    } catch (const ris::LosRed &r) {
        core::msgBox(ris::porukaLosegReda(*c, r), st::Exclamation);
    } catch (const kovra::Error &e) {
        core::PrijaviGresku(QStringLiteral("cmdPrepis:Ris"), e.number(), kovra::db::scrubSecrets(e.description()),
                            true, true, c);
    }
}

// Exports the hours stored for the run, whatever the grid shows. They are read before the
// question, so an empty run is not offered for saving.
void FrmRIS::SnimiXmlDugme()
{
    try {
        auto rs = ris::satiObracuna(*core::plateConn(), tekuci());
        if (rs->isEmptySet()) {
            core::msgBox(QStringLiteral("Ne postoje sati za export u ovom obračunu"), st::Information);
            return;
        }
        if (core::msgBox(QStringLiteral("Snimanje sati u xml fajl za prenos ") + m_xml, st::YesNo | st::Question)
            == core::Odgovor::Yes)
            snimiXml(*rs);
    } catch (const kovra::Error &) {
        core::msgBox(QStringLiteral("Greška kod snimanja sati"), st::Exclamation);
    }
}

void FrmRIS::UcitajIzFajla()
{
    kovra::db::Connection *c = core::plateConn();
    try {
        // Opened before the question about replacing, so a file that cannot be read ends the
        // import before anything is asked.
        auto fajl = ris::otvoriXml(m_xml);
        bool zameni = false;
        if (pitajZamenu(&zameni)) {
            // All rows are taken from the file before upisiSate() is called, so a bad row found
            // here leaves the stored hours as they were.
            const QList<ris::RedSati> redovi = ris::redoviFajla(*fajl);
            ris::upisiSate(*c, tekuci(), redovi, zameni);
            zapisi(QStringLiteral("Import sati iz fajla"), redovi.size(), zameni);
            javiNepoznate(redovi);
        }
        posleUnosa();
    } catch (const ris::LosRed &r) {
        core::msgBox(ris::porukaLosegReda(*c, r), st::Exclamation);
    } catch (const kovra::Error &e) {
        core::PrijaviGresku(QStringLiteral("cmdPrepis:Ris"), e.number(), e.description(), true, true, c);
    }
}

void FrmRIS::Pregled()
{
    prikaziListu(false);
}

void FrmRIS::Kontrola()
{
    prikaziListu(true);
}

// Both lists come from the stored hours of the run: the control list has those whose worker is not
// in the worker table, the other all of them. Only m_rsRis changes, so an earlier selection can
// still be copied.
void FrmRIS::prikaziListu(bool kontrola)
{
    kovra::db::Connection *c = core::plateConn();
    try {
        m_rsRis = kontrola ? ris::kontrola(*c, tekuci()) : ris::pregled(*c, tekuci());
        prikaziRs(m_rsRis, kontrola ? QStringLiteral("Pregled radniku koji imaju sate a nemaju podatke u bazi radnika")
                                    : QStringLiteral("Pregled sati po radniku za obračun"));
        grid::VeziAktivniGrid(m_grid, m_rsRis);
        // Shown even when the list is empty or "Prepis" was not used in this window, since hours
        // stored earlier can be carried over as well.
        m_dugmad.value(QStringLiteral("cmdObracun"))->show();
    } catch (const kovra::Error &e) {
        core::PrijaviGresku(kontrola ? QStringLiteral("frmRIS.Kontrola") : QStringLiteral("frmRIS.Pregled"), e.number(),
                            e.description(), true, true, c);
    }
}

// Needed while UpisSatiUObracun() runs: its progress step handles waiting events, and an enabled
// button could start a second action in the middle of the first. Which buttons are hidden does not
// change.
void FrmRIS::omoguci(bool da)
{
    for (QPushButton *b : std::as_const(m_dugmad))
        b->setEnabled(da);
}

// Works in three steps: refuse when some hours have no column, ask about workers without hours,
// then write with the buttons off. An error in the first two returns before anything is written.
void FrmRIS::UpisSatiUObracun()
{
    kovra::db::Connection *c = core::plateConn();
    bool obrisiBezSati = false;
    try {
        // Hours the run lines have no column for stop it before anything is
        // written or asked.
        const QStringList bezKolone = ris::vrsteBezKolone(*c, tekuci(), calc::engine().GodinaObracuna(),
                                                          calc::engine().MesecObracuna());
        if (!bezKolone.isEmpty()) {
            // An outcome filled only with the refused kinds, so the refusal is worded by the same
            // poruka() as the result of a full pass.
            ris::IshodObracuna odbijeno;
            odbijeno.bezKolone = bezKolone;
            core::msgBox(odbijeno.poruka(), st::Exclamation);
            return;
        }
        // Workers without imported hours are left alone unless the clerk says Yes. obrisiBezSati
        // starts false and No is the default button, so a hasty Enter deletes nothing.
        const QStringList bez = ris::radniciBezSati(*c, tekuci(), calc::engine().GodinaObracuna(),
                                                    calc::engine().MesecObracuna());
        if (!bez.isEmpty())
            obrisiBezSati =
                core::msgBox(QStringLiteral("Za radnike %1 nema uvezenih sati za ovaj mesec. Da li da im se sati "
                                            "iz evidencije obrišu u obračunu?")
                                 .arg(bez.join(QStringLiteral(", "))),
                             st::YesNo | st::Question | st::DefaultButton2)
                == core::Odgovor::Yes;
    } catch (const kovra::Error &e) {
        core::PrijaviGresku(QStringLiteral("frmRIS.Obracun"), e.number(), e.description(), true, true, c);
        return;
    }
    omoguci(false);
    m_pb->setValue(0);
    m_pb->show();
    try {
        const ris::IshodObracuna ishod =
            ris::UpisSatiUObracun(*c, tekuci(), calc::engine(), [this](int i, int n, const QString &radnik) {
                // QProgressBar with both minimum and maximum at 0 turns into a busy indicator, so
                // n = 0 is raised to 1.
                m_pb->setMaximum(std::max(n, 1));
                m_pb->setValue(i);
                if (m_status)
                    m_status(QStringLiteral("Radnik: ") + radnik);
                // Lets the bar and the status text repaint during the loop. It also delivers
                // clicks, which is why the buttons were disabled first.
                QApplication::processEvents();
            }, obrisiBezSati);
        // Logs the outcome before the message box waits for the clerk; a dash stands for an empty
        // list of workers without a number.
        kovra::core::zapisiUDnevnik(QStringLiteral("Upis sati iz evidencije u obračun"),
                                    QStringLiteral("obračun %1: %2 linija preračunato, bez ID broja: %3")
                                        .arg(tekuci())
                                        .arg(ishod.linija)
                                        .arg(ishod.bezBroja.isEmpty() ? QStringLiteral("-") : ishod.bezBroja.join(QStringLiteral(", "))));
        core::msgBox(ishod.poruka(), ishod.odbijeno() ? st::Exclamation : st::Information);
    } catch (const kovra::Error &e) {
        // Lines already written stay written.
        core::PrijaviGresku(QStringLiteral("frmRIS.Obracun"), e.number(), e.description(), true, true, c);
    }
    // Also reached after a caught error, because that handler does not return; otherwise the
    // buttons would stay disabled.
    m_pb->hide();
    omoguci(true);
    // Called after a failed pass too, since some lines may have changed and the caller has to show
    // them. The early returns above skip it, as nothing was written there.
    if (m_posleObracuna)
        m_posleObracuna();
}

} // namespace kovra::registry
