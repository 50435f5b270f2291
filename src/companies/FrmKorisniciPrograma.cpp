/*
 * Manages the program's users: their passwords, whether they are active, and which companies they
 * may open. FrmKorisniciPrograma lists the users beside the rights of the selected one, and
 * DijalogKorisnika asks for a name and password. A command takes the selected user's id and runs
 * its change through uradi, which shows a kovra::Error; all but the password change then reload
 * through osvezi. Row i of the table is record i of m_korisnici, and izborPromenjen sets the
 * rights side from that record. The rights it showed are kept in m_vidjena and go along with the
 * next save.
 */
#include "FrmKorisniciPrograma.h"

#include "KorisniciPrograma.h"

#include "core/Dialogs.h"
#include "core/Startup.h"

#include "platform/security/Security.h"
#include "platform/types/Error.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kovra::companies {

using kovra::core::msgBox;
namespace Stil = kovra::core::Stil;

namespace {
const QString Naslov = QStringLiteral("Korisnici programa");
} // namespace

// One dialog serves two uses. With samoLozinka the name box and the administrator box are not
// made, so code that uses m_ime or m_admin must test them for null first, as ime, administrator
// and potvrdi do.
DijalogKorisnika::DijalogKorisnika(const QString &naslov, bool samoLozinka, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(naslov);
    auto *forma = new QFormLayout;
    if (!samoLozinka) {
        m_ime = new QLineEdit(this);
        m_ime->setObjectName(QStringLiteral("ime"));
        m_ime->setMaxLength(50);
        forma->addRow(QStringLiteral("&Ime korisnika:"), m_ime);
    }
    m_lozinka = new QLineEdit(this);
    m_lozinka->setObjectName(QStringLiteral("lozinka"));
    m_lozinka->setEchoMode(QLineEdit::Password);
    forma->addRow(QStringLiteral("&Lozinka:"), m_lozinka);
    m_ponovljena = new QLineEdit(this);
    m_ponovljena->setObjectName(QStringLiteral("ponovljena"));
    m_ponovljena->setEchoMode(QLineEdit::Password);
    forma->addRow(QStringLiteral("&Ponovite lozinku:"), m_ponovljena);
    if (!samoLozinka) {
        m_admin = new QCheckBox(QStringLiteral("&Administrator (upravlja korisnicima, sve firme)"), this);
        m_admin->setObjectName(QStringLiteral("administrator"));
        forma->addRow(QString(), m_admin);
    }
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setWordWrap(true);
    auto *dugmad = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    dugmad->button(QDialogButtonBox::Ok)->setText(QStringLiteral("U &redu"));
    dugmad->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Odustani"));
    // OK goes through potvrdi instead of straight to accept, so the dialog closes only on entries
    // that pass its checks.
    connect(dugmad, &QDialogButtonBox::accepted, this, &DijalogKorisnika::potvrdi);
    connect(dugmad, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *v = new QVBoxLayout(this);
    v->addLayout(forma);
    v->addWidget(m_problem);
    v->addWidget(dugmad);
}

// Trimmed, so a name of blanks alone counts as empty in potvrdi.
QString DijalogKorisnika::ime() const { return m_ime ? m_ime->text().trimmed() : QString(); }
// Taken exactly as typed, including blanks at the ends.
QString DijalogKorisnika::lozinka() const { return m_lozinka->text(); }
bool DijalogKorisnika::administrator() const { return m_admin && m_admin->isChecked(); }

// Shows one problem at a time: a missing name first, otherwise what problemNovogKorisnika reports
// on the password and its repeat. An empty text means no problem; it clears the earlier message
// and closes the dialog.
void DijalogKorisnika::potvrdi()
{
    const QString problem = m_ime && ime().isEmpty()
                                ? QStringLiteral("Unesite ime korisnika.")
                                : kovra::security::problemNovogKorisnika(QString(), lozinka(), m_ponovljena->text(), false);
    m_problem->setText(problem);
    if (problem.isEmpty())
        accept();
}

// The companies of the register are read once, here; later reloads change only their check marks.
// osvezi comes last because it fills and switches the widgets made before it.
FrmKorisniciPrograma::FrmKorisniciPrograma(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(Naslov);
    m_lista = new QTableWidget(0, 3, this);
    m_lista->setObjectName(QStringLiteral("korisnici"));
    m_lista->setHorizontalHeaderLabels({QStringLiteral("Korisnik"), QStringLiteral("Administrator"), QStringLiteral("Aktivan")});
    m_lista->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lista->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lista->verticalHeader()->hide();
    m_lista->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_lista->horizontalHeader()->setStretchLastSection(true);

    m_dodaj = new QPushButton(QStringLiteral("&Dodaj korisnika..."), this);
    m_lozinka = new QPushButton(QStringLiteral("Nova &lozinka..."), this);
    m_ukljuci = new QPushButton(QStringLiteral("&Isključi"), this);
    auto *zatvori = new QPushButton(QStringLiteral("&Zatvori"), this);
    connect(m_dodaj, &QPushButton::clicked, this, &FrmKorisniciPrograma::dodaj);
    connect(m_lozinka, &QPushButton::clicked, this, &FrmKorisniciPrograma::novaLozinka);
    connect(m_ukljuci, &QPushButton::clicked, this, &FrmKorisniciPrograma::ukljuci);
    // Each command saves on its own, so closing confirms nothing, and ticks not stored with "Snimi
    // prava" are dropped.
    connect(zatvori, &QPushButton::clicked, this, &QDialog::accept);

    auto *prava = new QGroupBox(QStringLiteral("Prava izabranog korisnika"), this);
    m_pravaNaslov = new QLabel(prava);
    m_firme = new QListWidget(prava);
    m_firme->setObjectName(QStringLiteral("firme"));
    m_nivo = new QSpinBox(prava);
    m_nivo->setObjectName(QStringLiteral("nivoF12"));
    m_nivo->setRange(0, 9);
    m_snimiPrava = new QPushButton(QStringLiteral("&Snimi prava"), prava);
    connect(m_snimiPrava, &QPushButton::clicked, this, &FrmKorisniciPrograma::snimiPrava);
    auto *pv = new QVBoxLayout(prava);
    pv->addWidget(m_pravaNaslov);
    const auto sveFirme = firmeRegistra();
    auto *firmeNatpis = new QLabel(!sveFirme.isEmpty()
                                       ? QStringLiteral("Firme koje korisnik otvara (nijedna označena: sve firme):")
                                       : QStringLiteral("Firme koje korisnik otvara: u registru firmi (\"Izbor firme i "
                                                        "godine\") još nema nijedne, pa korisnik otvara sve."),
                                   prava);
    firmeNatpis->setWordWrap(true);
    pv->addWidget(firmeNatpis);
    pv->addWidget(m_firme, 1);
    auto *nivoRed = new QHBoxLayout;
    auto *nivoNatpis = new QLabel(QStringLiteral("Pravo F12, &nivo:"), prava);
    nivoNatpis->setBuddy(m_nivo);
    nivoRed->addWidget(nivoNatpis);
    nivoRed->addWidget(m_nivo);
    nivoRed->addStretch();
    pv->addLayout(nivoRed);
    auto *nivoOpis = new QLabel(QStringLiteral("Nivo %1 i više: korisnik radi samo u firmi u kojoj je poslednji put radio.")
                                    .arg(NivoVezaneFirme),
                                prava);
    nivoOpis->setWordWrap(true);
    pv->addWidget(nivoOpis);
    pv->addWidget(m_snimiPrava, 0, Qt::AlignRight);

    auto *dugmad = new QVBoxLayout;
    dugmad->addWidget(m_dodaj);
    dugmad->addWidget(m_lozinka);
    dugmad->addWidget(m_ukljuci);
    dugmad->addStretch();
    dugmad->addWidget(zatvori);
    auto *h = new QHBoxLayout(this);
    h->addWidget(m_lista, 1);
    h->addLayout(dugmad);
    h->addWidget(prava, 1);

    for (const auto &f : sveFirme) {
        auto *it = new QListWidgetItem(f.first + QStringLiteral(" - ") + f.second, m_firme);
        // The code is kept apart from the visible text, so rights are matched and saved by code
        // and the label can change freely.
        it->setData(Qt::UserRole, f.first);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    connect(m_lista, &QTableWidget::itemSelectionChanged, this, &FrmKorisniciPrograma::izborPromenjen);
    osvezi();
}

// The right to manage users is checked before the window is built. A text that is not empty is the
// reason for the refusal and goes into the message.
void FrmKorisniciPrograma::Prikaz(QWidget *owner)
{
    if (const QString z = zabranaUpraveKorisnicima(QStringLiteral("otvaranje prozora")); !z.isEmpty()) {
        msgBox(QStringLiteral("Prozor \"%1\" nije dostupan: %2.").arg(Naslov, z), Stil::Exclamation, Naslov);
        return;
    }
    FrmKorisniciPrograma w(owner ? owner : kovra::core::roditeljDijaloga());
    w.exec();
}

// Runs one action and turns a kovra::Error into a message and false; an exception of another type
// passes through to the caller.
template <typename F>
bool FrmKorisniciPrograma::uradi(F &&f)
{
    try {
        f();
        return true;
    } catch (const kovra::Error &e) {
        msgBox(e.description(), Stil::Exclamation, Naslov);
        return false;
    }
}

// Reloads the users and selects the one whose id is izabrani, or the first row when that id is not
// in the list.
void FrmKorisniciPrograma::osvezi(int izabrani)
{
    QList<kovra::security::UserRecord> korisnici;
    // Read into a local list first: when the read fails, the table and m_korisnici keep their old
    // contents and still match row for row.
    if (!uradi([&] { korisnici = korisniciPrograma(); }))
        return;
    // The selection is read once the rows and their records are all there.
    const QSignalBlocker tiho(m_lista);
    m_korisnici = korisnici;
    m_lista->setRowCount(int(m_korisnici.size()));
    m_ja = kovra::core::sigurnost().SigurnostKorisnici ? kovra::core::sigurnost().SigurnostKorisnici->IdKorisnika() : 0;
    int red = -1;
    for (int i = 0; i < m_korisnici.size(); ++i) {
        const auto &u = m_korisnici.at(i);
        m_lista->setItem(i, 0, new QTableWidgetItem(u.name));
        m_lista->setItem(i, 1, new QTableWidgetItem(u.administrator ? QStringLiteral("Da") : QStringLiteral("Ne")));
        m_lista->setItem(i, 2, new QTableWidgetItem(u.active ? QStringLiteral("Da") : QStringLiteral("Ne")));
        if (u.id == izabrani)
            red = i;
    }
    // With no users there is no row 0, nothing gets selected, and izborPromenjen switches the
    // commands for a selected user off.
    m_lista->selectRow(red >= 0 ? red : 0);
    // The list shows its columns whole.
    m_lista->resizeColumnsToContents();
    // Room for the columns, both frame edges and a vertical scroll bar: columns of 240, a frame of
    // 1 and a bar of 17 give 240 + 2 + 17 = 259.
    m_lista->setMinimumWidth(m_lista->horizontalHeader()->length() + m_lista->frameWidth() * 2
                             + m_lista->verticalScrollBar()->sizeHint().width());
    // Called directly because the table's signals are still blocked here.
    izborPromenjen();
}

// The pointer leads into m_korisnici and is good only until osvezi replaces that list, so commands
// copy the id out before they open a dialog or reload. Null when no row is current.
const kovra::security::UserRecord *FrmKorisniciPrograma::izabrani() const
{
    const int red = m_lista->currentRow();
    return red >= 0 && red < m_korisnici.size() ? &m_korisnici.at(red) : nullptr;
}

int FrmKorisniciPrograma::izabraniId() const
{
    const auto *u = izabrani();
    return u ? u->id : 0;
}

bool FrmKorisniciPrograma::izaberi(const QString &ime)
{
    for (int i = 0; i < m_korisnici.size(); ++i)
        if (m_korisnici.at(i).name.compare(ime, Qt::CaseInsensitive) == 0) {
            m_lista->selectRow(i);
            // Selecting a row that is already selected sends no signal, so the rights side is
            // refreshed directly.
            izborPromenjen();
            return true;
        }
    return false;
}

// A missing record, or one with id 0, counts as no selection: the commands and rights are
// disabled, the companies unticked and the level 0.
void FrmKorisniciPrograma::izborPromenjen()
{
    const kovra::security::UserRecord *u = izabrani();
    const bool ima = u && u->id != 0;
    const int id = ima ? u->id : 0;
    const bool aktivan = ima && u->active;
    const bool admin = ima && u->administrator;
    m_lozinka->setEnabled(ima);
    // The administrator at the keyboard never disables herself.
    m_ukljuci->setEnabled(ima && !(aktivan && id == m_ja));
    // The button names the change it would make, the opposite of the user's present state; with no
    // selection it reads "Isključi" and is disabled.
    m_ukljuci->setText(aktivan || !ima ? QStringLiteral("&Isključi") : QStringLiteral("&Uključi"));
    // An administrator opens every company: her rights are not limited.
    m_firme->setEnabled(ima && !admin);
    m_nivo->setEnabled(ima && !admin);
    m_snimiPrava->setEnabled(ima && !admin);
    m_pravaNaslov->setText(!ima ? QString()
                                : admin ? QStringLiteral("%1 je administrator: otvara sve firme.").arg(u->name)
                                        : QStringLiteral("Korisnik: %1").arg(u->name));
    const QStringList dozvoljene = ima ? firmeKorisnika(id) : QStringList();
    for (int i = 0; i < m_firme->count(); ++i) {
        auto *it = m_firme->item(i);
        it->setCheckState(dozvoljene.contains(it->data(Qt::UserRole).toString(), Qt::CaseInsensitive) ? Qt::Checked
                                                                                                    : Qt::Unchecked);
    }
    m_nivo->setValue(ima ? nivoPrava(id, PravoF12) : 0);
    // Remembers the rights as loaded, not as later edited: with companies 01 and 02 and level 3,
    // it still holds those after 02 is unticked, and snimiPrava passes both old and new. The reset
    // keeps one user's rights from being left behind when nobody is selected.
    m_vidjena.reset();
    if (ima)
        m_vidjena = PravaKorisnika{dozvoljene, m_nivo->value()};
}

void FrmKorisniciPrograma::dodaj()
{
    DijalogKorisnika d(QStringLiteral("Novi korisnik programa"), false, this);
    if (d.exec() != QDialog::Accepted)
        return;
    int id = 0;
    // The lambda hands the new id out, so the reload can select the user just added; after a
    // failure the list stays as it was.
    if (uradi([&] { id = dodajKorisnika(d.ime(), d.lozinka(), d.administrator()); }))
        osvezi(id);
}

void FrmKorisniciPrograma::novaLozinka()
{
    const kovra::security::UserRecord *u = izabrani();
    if (!u || !u->id)
        return;
    const int id = u->id;
    DijalogKorisnika d(QStringLiteral("Nova lozinka: %1").arg(u->name), true, this);
    if (d.exec() != QDialog::Accepted)
        return;
    // No reload is needed, since the window shows nothing that depends on the password.
    if (uradi([&] { promeniLozinku(id, d.lozinka()); }))
        msgBox(QStringLiteral("Lozinka je promenjena."), Stil::Information, Naslov);
}

void FrmKorisniciPrograma::ukljuci()
{
    const kovra::security::UserRecord *u = izabrani();
    if (!u || !u->id)
        return;
    const int id = u->id;
    const bool aktivan = u->active;
    // Asks for the opposite of the state in the loaded record, which is the one the button's text
    // was made from.
    if (uradi([&] { ukljuciKorisnika(id, !aktivan); }))
        osvezi(id);
}

void FrmKorisniciPrograma::snimiPrava()
{
    const int id = izabraniId();
    if (!id)
        return;
    // An empty list is a meaningful choice: as the label in the window says, no company ticked
    // means all companies, so clearing the last tick widens the rights.
    QStringList firme;
    for (int i = 0; i < m_firme->count(); ++i)
        if (m_firme->item(i)->checkState() == Qt::Checked)
            firme << m_firme->item(i)->data(Qt::UserRole).toString();
    // Refused because another administrator changed them meanwhile, the
    // rights are shown again as they now are.
    uradi([&] { postaviPrava(id, firme, m_nivo->value(), m_vidjena); });
    // Needed after a success as well: it takes a new m_vidjena, without which the next save would
    // be compared with the rights from before this one.
    osvezi(id);
}

} // namespace kovra::companies
