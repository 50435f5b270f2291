/*
 * Shows and prints the yearly worker cards and the M4 list, and starts the copy of run data into
 * the cards. The four numbered buttons lead to cmdKarton, which closes the list on show, opens the
 * chosen recordset into m_rs and lets postaviGrid bind it, with its totals, to the one grid. Only
 * a single worker's card can be edited. m_prikaz remembers which list opened successfully, or -1
 * for none, and Stampa uses it to choose between the card report and a plain print of the grid.
 * zatvoriPrikaz must run before m_rs is replaced or the window closes.
 */
#include "FrmKarton.h"

#include "Karton.h"
#include "PlateVeza.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "core/ErrorReport.h"
#include "core/ListUtil.h"
#include "grid/NoviRed.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/Connection.h"
#include "platform/types/Error.h"
#include "registry/RegistryState.h"
#include "reports/FrmIzvestaji.h"
#include "reports/StampajTabelu.h"

#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kovra::forms_annual {

using kovra::Money;
using kovra::Value;
namespace Stil = kovra::core::Stil;
namespace Odgovor = kovra::core::Odgovor;

namespace {

struct Dugme {
    const char *natpis, *savet;
};
// A button's place here is the index cmdKarton switches on, so the order must match its cases. The
// first three open lists; the last one starts the copy.
const Dugme kDugmad[4] = {
    {"&Kartoni", "Kartoni svih radnika za izabranu godinu"},
    {"&Karton radnika", "Karton jednog radnika"},
    {"&M4", "Pregled podataka za M4 obrazac za sve radnike"},
    {"Prepis", "Prepis podataka iz obračuna u karton radnika"},
};

// Gives an empty string for null, so captions and report parameters can be put together without
// checking each field.
QString tekst(const Value &v)
{
    return v.isNullOrEmpty() ? QString() : v.toString();
}

} // namespace

// One script for the whole process, kept in a local static and returned by reference so that a
// test can set it. While it is set, Prikaz passes the window to it instead of showing it modally.
std::function<void(FrmKarton &)> &FrmKarton::testSkripta()
{
    static std::function<void(FrmKarton &)> f;
    return f;
}

FrmKarton::FrmKarton(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmKarton"));
    setWindowTitle(QStringLiteral("Kartoni Radnika - evidencija"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // Creates the widgets, so it has to come before the year is filled in below.
    napravi();
    m_god->setText(QString::number(kovra::core::godinaKnjige(QDate::currentDate().year())));
    try {
        // Older card tables lack the sick-leave columns; the views and the
        // copy report it themselves when bringing the table up to date fails.
        if (!kartonDopunjen(plateVeza()))
            DopuniKarton(plateVeza());
    } catch (const kovra::Error &) {
    }
}

FrmKarton::~FrmKarton()
{
    kovra::datagrid::bindRecordset(m_grid, nullptr);
    // A window handed to the test script can be destroyed without passing through done(), so an
    // unsaved edit is cancelled here as well.
    if (m_rs && m_rs->isOpen() && m_rs->editMode() != kovra::db::EditMode::None)
        m_rs->cancelUpdate();
}

void FrmKarton::Prikaz(QWidget *owner)
{
    FrmKarton f(owner);
    if (testSkripta()) {
        testSkripta()(f);
        return;
    }
    f.setWindowState(f.windowState() | Qt::WindowMaximized);
    kovra::registry::pokaziModalno(f);
}

void FrmKarton::napravi()
{
    auto *lay = new QVBoxLayout(this);
    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto *p = new QHBoxLayout(panel);
    m_god = new QLineEdit(panel);
    m_god->setObjectName(QStringLiteral("txtGod"));
    m_god->setMaxLength(4);
    m_radnik = new QLineEdit(panel);
    m_radnik->setObjectName(QStringLiteral("txtRadnik"));
    m_radnik->setMaxLength(4);
    const int cifra = QFontMetrics(m_god->font()).horizontalAdvance(QLatin1Char('0'));
    // Room for seven digits, though both boxes accept no more than four characters.
    for (QLineEdit *e : {m_god, m_radnik})
        e->setMaximumWidth(cifra * 7 + 12);
    auto *lg = new QLabel(QStringLiteral("&Godina:"), panel);
    lg->setBuddy(m_god);
    auto *lr = new QLabel(QStringLiteral("&Radnik:"), panel);
    lr->setBuddy(m_radnik);
    p->addWidget(lg);
    p->addWidget(m_god);
    p->addSpacing(8);
    p->addWidget(lr);
    p->addWidget(m_radnik);
    p->addSpacing(12);
    for (int i = 0; i < 4; ++i) {
        auto *b = new QPushButton(QString::fromUtf8(kDugmad[i].natpis), panel);
        b->setObjectName(QStringLiteral("cmdKarton%1").arg(i));
        b->setToolTip(QString::fromUtf8(kDugmad[i].savet));
        // Keeps Enter in a text box from pressing a button; keyPressEvent uses it to move on to
        // the next field.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { cmdKarton(i); });
        m_karton[i] = b;
        p->addWidget(b);
    }
    p->addStretch(1);
    m_stampa = new QPushButton(QStringLiteral("&Stampa"), panel);
    m_stampa->setObjectName(QStringLiteral("cmdStampa"));
    m_stampa->setToolTip(QStringLiteral("Stampa tabele"));
    m_izlaz = new QPushButton(QStringLiteral("&Izlaz"), panel);
    m_izlaz->setObjectName(QStringLiteral("cmdIzlaz"));
    for (QPushButton *b : {m_stampa, m_izlaz}) {
        b->setAutoDefault(false);
        p->addWidget(b);
    }
    connect(m_stampa, &QPushButton::clicked, this, [this] { Stampa(); });
    connect(m_izlaz, &QPushButton::clicked, this, [this] { reject(); });
    lay->addWidget(panel);

    m_grid = new kovra::datagrid::DataGrid(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setColumnFooters(true);
    m_grid->setMinimumHeight(240);
    // The grid stays hidden until postaviGrid has a list for it, and Stampa takes a hidden grid to
    // mean there is nothing to print.
    m_grid->hide();
    lay->addWidget(m_grid, 1);
    // The window keeps its size while the grid is hidden.
    lay->addStretch(0);
    setMinimumSize(QSize(760, 420));
}

// Parts the grid from the recordset first, then cancels an unsaved edit, closes and releases. It
// may be called with no list open, and it leaves the grid's visibility to the caller.
void FrmKarton::zatvoriPrikaz()
{
    kovra::datagrid::bindRecordset(m_grid, nullptr);
    m_grid->setAllowUpdate(false);
    m_grid->setAllowAddNew(false);
    m_grid->setAllowDelete(false);
    if (m_rs && m_rs->isOpen()) {
        if (m_rs->editMode() != kovra::db::EditMode::None)
            m_rs->cancelUpdate();
        m_rs->close();
    }
    m_rs.reset();
    m_prikaz = -1;
}

void FrmKarton::cmdKarton(int index)
{
    // A row chosen in a list names the worker of "&Karton radnika".
    try {
        // Must come before zatvoriPrikaz, which gives up the current row. A code already typed is
        // kept; a failure here is ignored, as the clerk can still type the code.
        if (m_rs && m_rs->isOpen() && !m_rs->bof() && !m_rs->eof() && m_radnik->text().trimmed().isEmpty())
            m_radnik->setText(tekst(m_rs->value(QStringLiteral("Radnik"))).trimmed());
    } catch (const kovra::Error &) {
    }
    zatvoriPrikaz();
    const QString godina = m_god->text().trimmed(), radnik = m_radnik->text().trimmed();
    try {
        switch (index) {
        case 0:
            m_rs = otvoriKartone(plateVeza(), godina);
            postaviGrid(false, QStringLiteral("Kartoni svih radnika za ") + godina + QStringLiteral(" godinu"), godina, {});
            break;
        case 1: {
            // The earlier list is already closed at this point, so leaving here keeps m_rs null
            // and m_prikaz at -1.
            if (radnik.isEmpty()) {
                kovra::core::msgBox(QStringLiteral("Morate uneti sifru radnika za koga Vam treba karton"),
                                    Stil::OKOnly | Stil::Exclamation);
                m_radnik->setFocus();
                return;
            }
            auto r = plateVeza().query(QStringLiteral("SELECT Radnik, Prezime, Ime, JMBG FROM Radnik WHERE Radnik = ?"),
                                  {radnik});
            // An unknown code is thrown as an error, so it ends in the same clean-up and message
            // as a database failure, before a card is opened for it.
            if (r->eof())
                throw kovra::Error(kovra::ErrNo::NoCurrentRecord,
                                   QStringLiteral("Radnik %1 ne postoji u spisku radnika.").arg(radnik));
            m_rs = otvoriKartonRadnika(plateVeza(), godina, radnik);
            QString naslov = m_grid->caption();
            if (!m_rs->isEmptySet())
                naslov = QStringLiteral("Karton radnika ") + tekst(r->value(1)).trimmed() + QLatin1Char(' ') +
                         tekst(r->value(2)).trimmed() + QStringLiteral(" za ") + godina + QStringLiteral(" godinu");
            // Kept for Stampa, which passes both to the report without asking the database again.
            m_imeRadnika = tekst(r->value(1)).trimmed() + QLatin1Char(' ') + tekst(r->value(2)).trimmed();
            m_jmbg = tekst(r->value(3)).trimmed();
            postaviGrid(true, naslov, godina, radnik);
            break;
        }
        case 2:
            m_rs = otvoriM4Kartona(plateVeza(), godina);
            postaviGrid(false, QStringLiteral("M4 za sve radnike za ") + godina + QStringLiteral(" godinu"), godina, {});
            break;
        case 3:
            Prepis();
            break;
        default:
            break;
        }
        // Reached only when the list was opened and bound without an error. The copy leaves the -1
        // set by zatvoriPrikaz, since it shows no list.
        if (index < 3)
            m_prikaz = index;
    } catch (const kovra::Error &e) {
        // The error may come after m_rs was opened, for instance from the totals in postaviGrid,
        // so the recordset is closed again and the grid hidden.
        zatvoriPrikaz();
        m_grid->hide();
        kovra::core::msgBox(QStringLiteral("Greska kod selektovanja podataka za izvestaj.\n") +
                                QString::number(e.number()) + QLatin1Char(' ') + e.description(),
                            Stil::OKOnly | Stil::Critical);
    }
}

void FrmKarton::postaviGrid(bool izmene, const QString &naslov, const QString &godina, const QString &radnik)
{
    // The totals are asked for by year and worker, not added up from the rows, and before the grid
    // is touched: if this throws, the columns are still as they were. An empty worker code goes
    // with the lists of all workers.
    const ZbiroviKartona z = zbiroviKartona(plateVeza(), godina, radnik);
    // The three lists have different sources, so the old columns are dropped before the new
    // recordset is bound.
    m_grid->clearColumns();
    m_grid->setAllowUpdate(izmene);
    m_grid->setAllowAddNew(izmene);
    m_grid->setAllowDelete(izmene);
    m_grid->setCaption(naslov);
    m_grid->show();
    kovra::datagrid::bindRecordset(m_grid, m_rs);
    // The column is hidden, but the field stays in the recordset. As with the lookups below, a
    // list without this field is simply passed over.
    if (auto *id = m_grid->columnByField(QStringLiteral("ID")))
        id->setVisible(false);
    const QFontMetrics fm(m_grid->font());
    // With no data the footers stay blank instead of showing 0,00.
    auto zbir = [&](const Money &m) { return z.prazno ? QString() : m.formatLocale(2, true); };
    if (auto *c = m_grid->columnByField(QStringLiteral("Sati"))) {
        c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        c->setWidth(qMax(48, fm.horizontalAdvance(QStringLiteral("00.000,00")) + 10));
        c->setFooterText(zbir(z.sati));
    }
    const QPair<const char *, Money> iznosi[] = {
        {"Neto", z.neto}, {"Bruto", z.bruto}, {"BolovanjeSati", z.bolovanjeSati}, {"BolovanjeBruto", z.bolovanje}};
    // Hours of sick leave get the same two decimals and width as the amounts; the hours worked are
    // set separately above, narrower and without a number format.
    for (const auto &[polje, iznos] : iznosi)
        if (auto *c = m_grid->columnByField(QLatin1String(polje))) {
            c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            c->setNumberFormat(QStringLiteral("0.00"));
            c->setWidth(qMax(96, fm.horizontalAdvance(QStringLiteral("000.000.000,00")) + 10));
            c->setFooterText(zbir(iznos));
        }
    // The card's columns under the headings of the printed worker card.
    const char *const natpisi[][2] = {{"Sati", "Sati rada"},
                                      {"Neto", "Neto zarada"},
                                      {"Bruto", "Bruto zarada"},
                                      {"BolovanjeSati", "Sati bolovanja"},
                                      {"BolovanjeBruto", "Iznos bolovanja"}};
    for (const auto &n : natpisi)
        if (auto *c = m_grid->columnByField(QLatin1String(n[0])))
            c->setCaption(QString::fromUtf8(n[1]));
    m_grid->holdFields();
    // Wide enough for heading, cells and total, on screen and in its print.
    kovra::core::PrilagodiKolone(m_grid, true);
    m_grid->setFocus();
}

void FrmKarton::Prepis()
{
    if (kovra::core::msgBox(QStringLiteral("Prepis podataka iz obracuna u kartone radnika"), Stil::YesNo | Stil::Question,
                            QStringLiteral("Podaci za M4"))
        != Odgovor::Yes)
        return;
    // The list is closed before the copy starts, so no rows read earlier stay on show and no edit
    // is left open while the cards are written.
    zatvoriPrikaz();
    m_grid->hide();
    // The closing message appears only when the copy went through; otherwise the window simply
    // stays without a list.
    if (!kovra::core::izvrsiUzPrijavu(QStringLiteral("PrepisUKarton"), [] { PrepisUKarton(plateVeza()); }))
        return;
    kovra::core::msgBox(QStringLiteral("Zavrsen prepis podataka"), Stil::OKOnly | Stil::Information);
}

void FrmKarton::Stampa()
{
    if (!m_rs || !m_rs->isOpen() || m_grid->isHidden())
        return;
    // An edit in progress is saved first, so that the print includes it; if saving fails, nothing
    // is printed.
    if (m_rs->editMode() != kovra::db::EditMode::None
        && !kovra::core::izvrsiUzPrijavu(QStringLiteral("Stampa"), [this] { m_rs->update(); }))
        return;
    // The report needs the name and JMBG stored when the card was opened, which holds only for
    // list 1. An empty card and the other two lists are printed as the grid stands.
    if (m_prikaz == 1 && !m_rs->isEmptySet()) {
        auto *w = new kovra::reports::FrmIzvestaji;
        w->ParametarDodaj(QStringLiteral("ImeRadnika"), Value(m_imeRadnika));
        w->ParametarDodaj(QStringLiteral("JMBG"), Value(m_jmbg));
        // The report moves through a clone, so going to the first row does not shift the row
        // selected in the grid.
        auto kopija = m_rs->clone();
        kopija->moveFirst();
        w->Prikaz(QStringLiteral("KartonRadnikaM4"), kopija, {}, kovra::core::state().FajlIzvestaja, false, false, 0);
        return;
    }
    kovra::reports::StampajTabelu(m_grid, m_grid->caption(), true, false);
}

void FrmKarton::keyPressEvent(QKeyEvent *e)
{
    // Enter works like Tab in the text boxes. The key is not passed on to QDialog there;
    // everywhere else it is.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && qobject_cast<QLineEdit *>(focusWidget())) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

void FrmKarton::done(int r)
{
    // Asked while the list is still bound, because zatvoriPrikaz would cancel the new row. When
    // the answer is no, the window stays open with everything as it was.
    if (!grid::zatvoritiBezNovogReda(this, grid::pitanjeNovogReda(QStringLiteral("Karton radnika"))))
        return;
    zatvoriPrikaz();
    QDialog::done(r);
}

} // namespace kovra::forms_annual
