/*
 * Shows a recordset as a grid in a dialog, where rows can be browsed, edited, added, deleted,
 * totalled, searched, printed and exported. Prikaz takes it from start to end: pripremi binds a
 * clone of the caller's recordset, the window runs, and zatvaranje settles an open edit, hands the
 * row position back to the caller and releases the clone. A new row is typed into a panel that
 * replaces the grid while m_unos is set. Commands of the first menu write and close that panel
 * through tabelarniPrikaz before they run. Esc, the closing of the window and the menu all work on
 * the same m_browse, so its edit mode decides what each of them may do.
 */
#include "FrmBrows.h"

#include "FieldBinder.h"
#include "RegistryState.h"

#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/ListUtil.h"
#include "grid/GridState.h"
#include "grid/NoviRed.h"
#include "grid/clsGrid.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/types/Error.h"
#include "platform/types/Money.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QVBoxLayout>

namespace kovra::registry {

namespace {
const QString kPitanjeUpisa = QStringLiteral("Da li želite upis promena koje ste uneli u tabelu");

// A currency amount as its ordinary text: the regional decimal sign, no
// grouping, at most four decimals.
QString tekstIznosa(kovra::Money m)
{
    // With a decimal comma and grouping points 1234.5 goes from "1.234,5000" to "1234,5000" and
    // ends as "1234,5". A whole 3 loses its zeros and then the bare sign as well.
    const QLocale loc = kovra::Money::defaultLocale();
    QString s = loc.toString(m.toDouble(), 'f', 4);
    s.remove(loc.groupSeparator());
    const QString dec = loc.decimalPoint();
    if (s.contains(dec)) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(dec))
            s.chop(dec.size());
    }
    return s;
}

// Narrower than the amounts of FieldBinder: types 14 and 131 and the whole numbers get no total.
bool sabira(int adoType) { return adoType == 6 || adoType == 4 || adoType == 5; }
} // namespace

FrmBrows::FrmBrows(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tabela"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_meni = new QMenuBar(this);
    lay->setMenuBar(m_meni);
    m_grid = new kovra::datagrid::DataGrid(this);
    m_grid->setObjectName(QStringLiteral("Browse"));
    m_grid->setColumnFooters(true);
    m_grid->setFilterBar(false);
    lay->addWidget(m_grid, 1);

    QMenu *tab = m_meni->addMenu(QStringLiteral("Tabela"));
    auto dodaj = [this](QMenu *m, const QString &naziv, const QKeySequence &k, auto fn) {
        QAction *a = m->addAction(naziv);
        a->setShortcut(k);
        connect(a, &QAction::triggered, this, fn);
        // akcija finds the actions in this list by their exact text, ampersand included. A caption
        // changed here has to be changed in pripremi too, which uses the result without a null
        // check.
        m_akcije << a;
        return a;
    };
    // Wraps a command so that an open entry is written and closed first. If that throws, the
    // command itself does not run; the catch also keeps errors from leaving a Qt slot, where an
    // exception must not escape.
    auto tabela = [this](auto fn) {
        return [this, fn] {
            try {
                tabelarniPrikaz();
                fn();
            } catch (const kovra::Error &) {
            }
        };
    };
    dodaj(tab, QStringLiteral("&Vrh Tabele"), QKeySequence(Qt::Key_F8), tabela([this] { VrhTabele(); }));
    dodaj(tab, QStringLiteral("&Dno tabele"), QKeySequence(Qt::Key_F9), tabela([this] { DnoTabele(); }));
    dodaj(tab, QStringLiteral("&Unos nove stavke"), QKeySequence(Qt::SHIFT | Qt::Key_Insert),
          tabela([this] { UnosNoveStavke(); }));
    dodaj(tab, QStringLiteral("&Brisanje tekućeg reda"), QKeySequence(Qt::CTRL | Qt::Key_T),
          tabela([this] { BrisanjeTekucegReda(); }));
    dodaj(tab, QStringLiteral("&Trazi"), QKeySequence(Qt::CTRL | Qt::Key_F), tabela([this] { Trazi(); }));
    dodaj(tab, QStringLiteral("&Stampa"), QKeySequence(Qt::CTRL | Qt::Key_P), tabela([this] { Stampa(); }));
    dodaj(tab, QStringLiteral("&Export u Excel"), QKeySequence(Qt::CTRL | Qt::Key_E), tabela([this] { ExportUExcel(); }));
    QMenu *opc = m_meni->addMenu(QStringLiteral("&Opcije"));
    // Not wrapped by tabela: choosing a font or leaving does not force an open entry to be written
    // first.
    dodaj(opc, QStringLiteral("&Font - Izbor vrste slova"), QKeySequence(),
          [this] { core::IzborFonta(m_grid, true); });
    dodaj(opc, QStringLiteral("Izlaz"), QKeySequence(Qt::CTRL | Qt::Key_F4), [this] { close(); });

    // Any answer other than Yes cancels the deletion.
    connect(m_grid, &kovra::datagrid::DataGrid::beforeDelete, this, [](bool *cancel) {
        if (core::msgBox(QStringLiteral("Brisanje tekućeg reda tabele"), core::Stil::YesNo | core::Stil::Question)
            != core::Odgovor::Yes)
            *cancel = true;
    });
    connect(m_grid, &kovra::datagrid::DataGrid::dataError, this, [](int code, const QString &, int *response) {
        if (code == 0)
            *response = 0;
    });
    core::IzborFonta(m_grid, false);
}

FrmBrows::~FrmBrows()
{
    // The grid is a child widget and is destroyed only with the base class, after m_browse is
    // released, so it has to let go of the recordset first.
    kovra::datagrid::bindRecordset(m_grid, nullptr);
}

QAction *FrmBrows::akcija(const QString &naziv) const
{
    for (QAction *a : m_akcije)
        if (a->text() == naziv)
            return a;
    return nullptr;
}

// False means there is nothing to show, and Prikaz then opens no window. Only the first block can
// cause that; an error while the permissions are set leaves the window usable.
bool FrmBrows::pripremi(kovra::db::RecordsetPtr rs, const QString &mCaption)
{
    try {
        if (!rs || !rs->isOpen())
            return false;
        if (!mCaption.isEmpty())
            setWindowTitle(mCaption);
        // Kept so that zatvaranje can put the caller's recordset on the row the user ended on.
        m_izvor = rs;
        // Our recordsets always keep bookmarks: the window browses a clone
        // with the caller's filter, and the caller's row stays its own.
        m_browse = rs->clone();
        if (!rs->filter().isEmpty())
            m_browse->setFilter(rs->filter());
        // The clone takes over the row only if the caller stands on one; at either end there is no
        // bookmark worth taking.
        if (!m_browse->isEmptySet() && !rs->bof() && !rs->eof())
            m_browse->setBookmark(rs->bookmark());
        kovra::datagrid::bindRecordset(m_grid, m_browse);
    } catch (const kovra::Error &) {
        return false;
    }
    try {
        // A read-only recordset switches off the grid's own editing and the two menu commands
        // together, since the commands change the recordset without going through the grid.
        const bool menja = m_browse->lockType() != kovra::db::LockType::ReadOnly;
        m_grid->setAllowAddNew(menja);
        m_grid->setAllowUpdate(menja);
        m_grid->setAllowDelete(menja);
        akcija(QStringLiteral("&Unos nove stavke"))->setEnabled(menja);
        akcija(QStringLiteral("&Brisanje tekućeg reda"))->setEnabled(menja);
        m_grid->refresh();
    } catch (const kovra::Error &) {
    }
    // The '*' key reaches the window before the grid.
    for (int s = 0; s < m_grid->splitCount(); ++s)
        if (QTableView *v = m_grid->splitView(s))
            v->installEventFilter(this);
    // Prikaz shows the window only after this, so for a table of more than 1000 rows the question
    // about the totals comes before the window.
    Saberi();
    return true;
}

void FrmBrows::Prikaz(kovra::db::RecordsetPtr rs, const QString &mCaption, QWidget *parent)
{
    FrmBrows f(parent);
    if (!f.pripremi(std::move(rs), mCaption))
        return;
    f.setWindowState(f.windowState() | Qt::WindowMaximized);
    pokaziModalno(f);
    // Does nothing if closeEvent has settled the edits already, because m_zatvoren is set then. A
    // dialog that ended without it is settled here.
    f.zatvaranje();
}

void FrmBrows::tabelarniPrikaz()
{
    if (!m_unos)
        return;
    // Leaving the entry writes the new row, as leaving a grid row does; a row
    // the database refuses keeps the entry open and ends the command.
    if (m_unosBinder && !m_unosBinder->upisiSve())
        throw kovra::Error(0, m_unosBinder->greska());
    // The boxes have only filled the fields so far; update is what writes the row.
    try {
        if (m_browse && m_browse->editMode() != kovra::db::EditMode::None)
            m_browse->update();
    } catch (const kovra::Error &e) {
        core::PrijaviGresku(QStringLiteral("frmBrows"), e.number(), e.description(), true, true,
                            m_browse->activeConnection());
        // Passed on so that the wrapper in the constructor skips its command. zatvoriUnos is not
        // reached, and the typed values stay on the screen.
        throw;
    }
    zatvoriUnos();
}

void FrmBrows::zatvoriUnos()
{
    m_unos = false;
    if (m_unosPanel) {
        // Deleted later, not at once: Esc can come from a key press in one of the panel's own
        // boxes, which is still being handled. The binder is a child of the panel and goes with
        // it, hence both pointers are cleared.
        m_unosPanel->deleteLater();
        m_unosPanel = nullptr;
        m_unosBinder = nullptr;
    }
    // Takes back the margins of the entry, which are 66, 6, 70 and 10 pixels after the
    // whole-number division by 15 in UnosNoveStavke.
    layout()->setContentsMargins(0, 0, 0, 0);
    m_grid->show();
    m_grid->setFocus();
}

QWidget *FrmBrows::unosPolje(const QString &field) const
{
    return m_unosBinder ? m_unosBinder->box(field) : nullptr;
}

void FrmBrows::VrhTabele()
{
    if (m_browse && !m_browse->isEmptySet())
        m_browse->moveFirst();
}

void FrmBrows::DnoTabele()
{
    if (m_browse && !m_browse->isEmptySet())
        m_browse->moveLast();
}

void FrmBrows::UnosNoveStavke()
{
    // From the menu m_unos is already clear, since the wrapper has written the earlier entry; the
    // test stops a direct call from starting a second new row over an open one. A recordset at its
    // end, as an empty one is, starts no entry.
    if (!m_browse || m_browse->eof() || !m_grid->allowAddNew() || m_unos)
        return;
    m_browse->moveLast();
    m_browse->addNew();
    m_unos = true;
    // The fields one under another, captioned as the grid's columns.
    m_unosPanel = new QScrollArea(this);
    m_unosPanel->setWidgetResizable(true);
    auto *panel = new QWidget(m_unosPanel);
    auto *forma = new QFormLayout(panel);
    m_unosBinder = new FieldBinder(m_unosPanel);
    // Has to stand before the first bind, which refuses every field while there is no recordset.
    m_unosBinder->setRecordset(m_browse);
    QWidget *prvi = nullptr;
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        auto *col = m_grid->column(c);
        // Columns without a field in the recordset, hidden ones and read-only fields get no box,
        // so a required field among them cannot be filled in here.
        const int f = m_browse->fieldIndex(col->dataField());
        if (f < 0 || !col->isVisible() || m_browse->fieldInfo(f).readOnly)
            continue;
        QWidget *w = nullptr;
        if (m_browse->fieldInfo(f).type == 11) {
            auto *cb = new QCheckBox(panel);
            m_unosBinder->bind(cb, col->dataField());
            w = cb;
        } else {
            auto *e = new QLineEdit(panel);
            m_unosBinder->bind(e, col->dataField());
            w = e;
        }
        forma->addRow(col->caption(), w);
        // Remembers the first box, so that typing can start there once the panel is in place.
        if (!prvi)
            prvi = w;
    }
    m_unosPanel->setWidget(panel);
    layout()->addWidget(m_unosPanel);
    m_grid->hide();
    // Set in from the window's edges (1000 and 100 twips at the left and top).
    layout()->setContentsMargins(1000 / 15, 100 / 15, 1060 / 15, 160 / 15);
    if (prvi)
        prvi->setFocus();
}

void FrmBrows::BrisanjeTekucegReda()
{
    if (!m_browse || m_browse->bof() || m_browse->eof() || !m_grid->allowDelete())
        return;
    // Outside the try on purpose of flow: if the deletion throws, the error leaves the method and
    // the row does not move.
    m_browse->deleteCurrent();
    try {
        // After the last of five rows is deleted, moveNext runs past the end and moveLast lands on
        // the fourth. When no row is left these moves may throw, which is no error for the user.
        m_browse->moveNext();
        if (m_browse->eof())
            m_browse->moveLast();
    } catch (const kovra::Error &) {
        try {
            m_browse->moveLast();
        } catch (const kovra::Error &) {
        }
    }
}

void FrmBrows::Trazi()
{
    grid::PoveziGridTrazi(m_grid, m_browse);
}

void FrmBrows::Stampa()
{
    grid::VeziAktivniGrid(m_grid, m_browse)->Stampa(windowTitle());
}

QString FrmBrows::ExportUExcel()
{
    return grid::VeziAktivniGrid(m_grid, m_browse)->ExportUExcel(windowTitle());
}

// Runs when the window is prepared and again on each '*', so the footers show the state of the
// last run and do not follow later edits by themselves.
void FrmBrows::Saberi()
{
    if (!m_browse || !m_browse->isOpen())
        return;
    // Adding up on a clone leaves the grid's current row where it is.
    kovra::db::RecordsetPtr klon;
    QList<QPair<int, int>> kolone;   // grid column, field
    try {
        klon = m_browse->clone();
        // Without the filter the totals cover the whole table, even when the grid shows only part
        // of it.
        klon->clearFilter();
        for (int c = 0; c < m_grid->columnCount(); ++c) {
            auto *col = m_grid->column(c);
            const int f = klon->fieldIndex(col->dataField());
            if (f >= 0 && sabira(klon->fieldInfo(f).type)) {
                kolone << qMakePair(c, f);
                // Stays as the footer if the user declines the long summing below.
                col->setFooterText(QStringLiteral("0"));
            }
        }
        if (kolone.isEmpty())
            return;
        // Exactly 1000 rows are still summed without a question. Columns are gathered first, so a
        // table with nothing to add up never asks.
        if (klon->recordCount() > 1000
            && core::Poruka(QStringLiteral("Tabela je dugacka, da li stvarno zelite sumiranje numerickih kolona"),
                            core::Stil::YesNo, QStringLiteral("Sumiranje"))
                != core::Odgovor::Yes)
            return;
    } catch (const kovra::Error &) {
        return;
    }
    // One total for each entry of kolone, in the same order. Real numbers are added as Money too.
    QList<kovra::Money> zbir(kolone.size());
    for (int r = 0; r < klon->recordCount(); ++r) {
        for (int i = 0; i < kolone.size(); ++i) {
            // A value that cannot be read or converted is left out, and the rest of the total goes
            // on.
            try {
                const kovra::Value v = klon->valueAt(r, kolone[i].second);
                if (!v.isNullOrEmpty())
                    zbir[i] += v.toMoney();
            } catch (const kovra::Error &) {
            }
        }
    }
    for (int i = 0; i < kolone.size(); ++i)
        m_grid->column(kolone[i].first)->setFooterText(tekstIznosa(zbir[i]));
}

// Callers make sure that m_browse is set. The current row's edit goes first, so that it is part of
// the batch sent after it.
bool FrmBrows::upisiPromene()
{
    try {
        if (m_browse->editMode() != kovra::db::EditMode::None)
            m_browse->update();
        if (m_browse->hasPendingChanges())
            m_browse->updateBatch();
        return true;
    } catch (const kovra::Error &e) {
        // Never reported as saved: the user hears of it and decides again.
        core::PrijaviGresku(QStringLiteral("frmBrows"), e.number(), e.description(), true, true,
                            m_browse->activeConnection());
        return false;
    }
}

// True means the key was used up inside the window, false that the window closes. One press ends
// an edit or an entry, and only the next one leaves.
bool FrmBrows::Esc()
{
    const bool uredjuje = m_grid->isEditing();
    bool pitao = false;
    bool ostaje = false;
    try {
        // Read once before anything is written or cancelled, because cancelUpdate ends the mode
        // and the code below still needs to know whether the row was new.
        const auto rezim = m_browse ? m_browse->editMode() : kovra::db::EditMode::None;
        if (m_browse && !m_browse->eof() && m_browse->activeConnection() && !m_grid->filterBar()
            && (rezim == kovra::db::EditMode::InProgress || rezim == kovra::db::EditMode::Add)) {
            pitao = true;
            if (core::Poruka(kPitanjeUpisa, core::Stil::YesNo) == core::Odgovor::Yes) {
                // After a failed save the edit stays open, and ostaje keeps both the entry panel
                // and the window in place.
                if (!upisiPromene())
                    ostaje = true;
            } else {
                const bool novi = rezim == kovra::db::EditMode::Add;
                m_browse->cancelUpdate();
                // The row before the dropped new one becomes current.
                if (novi && !m_browse->isEmptySet()) {
                    // Dropping the new row can leave the position past the end; one step back
                    // reaches the last row, and if that overshoots the start, the first row is
                    // taken.
                    if (m_browse->eof())
                        m_browse->movePrevious();
                    if (m_browse->bof())
                        m_browse->moveFirst();
                }
            }
        }
    } catch (const kovra::Error &) {
    }
    if (uredjuje)
        m_grid->setEditActive(false);
    // The panel goes only when the row is settled, written or dropped; with an edit still open it
    // would hide unsaved input.
    if (m_unos && !ostaje && (!m_browse || m_browse->editMode() == kovra::db::EditMode::None))
        zatvoriUnos();
    if (pitao || uredjuje || ostaje) {
        m_grid->setFocus();
        return true;
    }
    // done and not reject: reject is overridden to call Esc, and the two would call each other
    // without end.
    done(QDialog::Rejected);
    return false;
}

bool FrmBrows::zatvaranje()
{
    // Both closeEvent and Prikaz call this, so the second call must find nothing left to do.
    if (m_zatvoren || !m_browse)
        return true;
    // A new row is dropped here without a question; on the window's own close, closeEvent has
    // asked about it before.
    if (m_browse->editMode() == kovra::db::EditMode::Add) {
        try {
            m_browse->cancelUpdate();
        } catch (const kovra::Error &) {
        }
    }
    // Goes round again only after Yes with a failed save, until the save succeeds or the user
    // answers No. An edit without a connection or a current row is cancelled without asking.
    for (;;) {
        if (m_browse->isOpen() && !m_browse->eof() && !m_browse->bof() && m_browse->activeConnection()
            && m_browse->editMode() == kovra::db::EditMode::InProgress
            && core::Poruka(kPitanjeUpisa, core::Stil::YesNo) == core::Odgovor::Yes) {
            if (!upisiPromene())
                continue;   // asked again: never closed over a failed save
        } else if (m_browse->editMode() == kovra::db::EditMode::InProgress) {
            // "No": the row goes back to what the database holds.
            try {
                m_browse->cancelUpdate();
            } catch (const kovra::Error &) {
            }
        }
        break;
    }
    try {
        // At either end there is no row to hand back, and the caller's position stays as it was.
        if (m_izvor && m_izvor != m_browse && !m_browse->eof() && !m_browse->bof())
            m_izvor->setBookmark(m_browse->bookmark());
    } catch (const kovra::Error &) {
    }
    // The grid lets go before the clone is released, so it never shows a recordset that is gone.
    kovra::datagrid::bindRecordset(m_grid, nullptr);
    m_browse.reset();
    m_zatvoren = true;
    return true;
}

void FrmBrows::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        // Returns without the base class, whose own handling of Escape calls reject and would run
        // Esc a second time.
        Esc();
        return;
    }
    QDialog::keyPressEvent(e);
}

void FrmBrows::reject()
{
    // Brings every other way of rejecting the dialog to the same question about unsaved changes.
    Esc();
}

void FrmBrows::closeEvent(QCloseEvent *e)
{
    // The window's own close and the program's end: a new row not written
    // yet goes only when the clerk agrees.
    if (!m_zatvoren && !grid::zatvoritiBezNovogReda(this, grid::pitanjeNovogReda(windowTitle()))) {
        e->ignore();
        return;
    }
    // Comes after the question, since it drops a new row and releases the recordset; an ignored
    // close must leave both untouched.
    zatvaranje();
    QDialog::closeEvent(e);
}

void FrmBrows::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    // The event comes on losing the activation too, so isActiveWindow picks out the gain. During
    // an entry the grid is hidden and its columns are left alone.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !m_unos && m_browse && !m_browse->isEmptySet())
        core::PrilagodiKolone(m_grid);
}

bool FrmBrows::eventFilter(QObject *o, QEvent *e)
{
    // Compares the typed text and not the key code, so the star of the main keys and that of the
    // number pad both count.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->text() == QLatin1String("*"))
        Saberi();   // the keystroke still reaches the grid
    return QDialog::eventFilter(o, e);
}

} // namespace kovra::registry
