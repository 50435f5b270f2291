/*
 * Lists the workers in an editable grid and collects the codes of those changed while the window
 * is open. The constructor builds the controls and columns once. OtvoriDB can run again and again,
 * each time putting a new recordset into rs0 and tying grid, search and navigator to it. The
 * worker form opened from here edits that same rs0, so its writes come back through the
 * recordset's signals, which widen columns and fill m_promijenjeni. Prikaz hands that set to the
 * caller after the window closes.
 */
#include "FrmRadnici.h"

#include "FrmRadnik1.h"
#include "NavigatorBar.h"
#include "RegistryState.h"
#include "SearchColumn.h"
#include "WorkerStatus.h"

#include "core/CoreState.h"
#include "core/ErrorReport.h"
#include "core/PracenjeVeze.h"
#include "grid/GridState.h"
#include "grid/NoviRed.h"
#include "core/ListUtil.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/types/Error.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kovra::registry {

namespace {
// One grid column: its heading and the field of Radnik it shows. Both are UTF-8 and must be read
// with fromUtf8, since headings such as "Staž godina" hold letters outside Latin-1.
struct Kolona {
    const char *caption;
    const char *field;
};
// The list's columns, in their order.
const Kolona kKolone[] = {
    {"Aktivan", "Aktivan"}, {"Radnik", "Radnik"}, {"Status", "Status"}, {"Prezime", "Prezime"},
    {"Sr Slovo", "sr_slovo"}, {"Ime", "Ime"}, {"Pol", "Pol"}, {"Ime Oca", "ImeOca"}, {"JMBG", "JMBG"},
    {"Datum Rodjenja", "DatumRodjenja"}, {"Bruto Plata", "Plata"}, {"Koeficijent", "Koeficijent"},
    {"Neto Plata", "NetoPlata"}, {"Minimalna 800", "Minimalna800"},
    {"Startni Osnov Procenat", "StartniOsnovProcenat"}, {"Adresa", "Adresa"}, {"Mesto", "Mesto"},
    {"Telefon", "Telefon"}, {"Datum Zaposlenja", "DatumZaposlenja"}, {"Datuma prestanka", "DatumDo"},
    {"Staž godina", "staz_god"}, {"Staž meseci", "staz_mes"}, {"Staž dana", "staz_dan"},
    {"Staž Obračunaj", "StazObracunaj"}, {"Rj/PJ", "Rj"}, {"Radno Mesto", "RadnoMesto"},
    {"Kvalifikacija", "Kvalifikacija"}, {"Opstina", "Opstina"}, {"Način Isplate", "NacinIsplate"},
    {"Banka", "Banka"}, {"Tekući Račun", "TekuciRacun"}, {"Partija", "Partija"}, {"Sindikat", "Sindikat"},
    {"Cijena Karte", "CenaKarte"}, {"Broj u evidenciji", "IDRis"},
};
} // namespace

// The order matters at the end: the buttons must exist before dugme() can find them for the
// connections, and napraviKolone must run before OtvoriDB, which binds, hides and sizes the
// columns it finds.
FrmRadnici::FrmRadnici(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Podaci o radnicima"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    auto *lay = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    m_lblTrazi = new QLabel(QStringLiteral("Trazi Prezime"), this);
    m_txtTrazi = new QLineEdit(this);
    m_txtTrazi->setToolTip(QStringLiteral("Traženje radnika po prezimenu"));
    m_txtTrazi->setMinimumWidth(160);
    bar->addWidget(m_lblTrazi);
    bar->addWidget(m_txtTrazi);
    const char *dugmad[][3] = {{"&Modifikuj", "cmdModifikuj", ""},
                               {"&Novi", "cmdNovi", "Unos novog radnika"},
                               {"&Stampa", "cmdStampa", "Stampa spiska radnika"},
                               {"&Izlaz", "cmdIzlaz", "Izlaz iz unosa radnika"}};
    // The object name set here is the key dugme() searches by. Auto-default is switched off
    // because a QDialog would otherwise let Enter press one of these buttons.
    for (const auto &d : dugmad) {
        auto *b = new QPushButton(QString::fromUtf8(d[0]), this);
        b->setObjectName(QString::fromUtf8(d[1]));
        b->setToolTip(QString::fromUtf8(d[2]));
        b->setAutoDefault(false);
        bar->addWidget(b);
        m_dugmad << b;
    }
    m_chkAktivni = new QCheckBox(QStringLiteral("Aktivni Radnici"), this);
    m_chkAktivni->setToolTip(QStringLiteral("Ako je ukljuleno onda se prikazuju samo radnici koji su aktivni"));
    bar->addWidget(m_chkAktivni);
    bar->addStretch(1);
    lay->addLayout(bar);
    m_grid = new kovra::datagrid::DataGrid(this);
    m_grid->setObjectName(QStringLiteral("grdRadnici"));
    lay->addWidget(m_grid, 1);
    m_nav = new NavigatorBar(QStringLiteral("Radnici"), this);
    lay->addWidget(m_nav);

    // The search asks for rs0 through a function instead of keeping a pointer, because OtvoriDB
    // replaces the recordset on every reload.
    m_pretraga = new SearchColumn(m_lblTrazi, m_txtTrazi, m_grid, [this] { return rs0; }, this);
    connect(dugme(QStringLiteral("cmdModifikuj")), &QPushButton::clicked, this, &FrmRadnici::Modifikuj);
    connect(dugme(QStringLiteral("cmdNovi")), &QPushButton::clicked, this, &FrmRadnici::Novi);
    connect(dugme(QStringLiteral("cmdStampa")), &QPushButton::clicked, this, &FrmRadnici::Stampa);
    connect(dugme(QStringLiteral("cmdIzlaz")), &QPushButton::clicked, this, &FrmRadnici::Izlaz);
    // The clicked signal comes from the user's own click; ticking the box from code does not
    // reload the list.
    connect(m_chkAktivni, &QCheckBox::clicked, this, &FrmRadnici::OtvoriDB);
    napraviKolone();
    OtvoriDB();
    // The server back after an outage: a list read during it (empty) or
    // before it (maybe stale) is read again, on the worker it stood on; a
    // worker being typed is left alone.
    connect(&kovra::core::pracenjeVeze(), &kovra::core::PracenjeVeze::obnovljena, this, [this] {
        if (rs0 && rs0->isOpen() && rs0->editMode() != kovra::db::EditMode::None)
            return;
        // The worker's code carries the position over, not a bookmark, because OtvoriDB puts a
        // different recordset into rs0.
        QString radnik;
        if (rs0 && rs0->isOpen() && !rs0->bof() && !rs0->eof())
            radnik = rs0->value(QStringLiteral("Radnik")).toString();
        OtvoriDB();
        if (radnik.isEmpty() || !rs0 || !rs0->isOpen())
            return;
        const int polje = rs0->fieldIndex(QStringLiteral("Radnik"));
        // When the worker is no longer in the list, for instance no longer active while the box is
        // ticked, the loop finds nothing and the position stays where OtvoriDB left it.
        for (int r = 0, n = rs0->recordCount(); r < n; ++r)
            if (rs0->valueAt(r, polje).toString() == radnik) {
                rs0->setBookmark(rs0->bookmarkAt(r));
                break;
            }
    });
}

// The grid is a child widget and is destroyed by the base class, after the members of this class,
// rs0 among them. The binding is therefore undone here, while both still exist.
FrmRadnici::~FrmRadnici()
{
    kovra::datagrid::bindRecordset(m_grid, nullptr);
}

QSet<QString> FrmRadnici::Prikaz(QWidget *owner)
{
    FrmRadnici f(owner);
    f.setWindowState(f.windowState() | Qt::WindowMaximized);
    pokaziModalno(f);
    return f.promijenjeniRadnici();
}

QPushButton *FrmRadnici::dugme(const QString &naziv) const
{
    for (auto *b : m_dugmad)
        if (b->objectName() == naziv)
            return b;
    return nullptr;
}

void FrmRadnici::napraviKolone()
{
    const QStringList statusi = statusiListe();
    for (const auto &k : kKolone) {
        auto *c = m_grid->addColumn(QString::fromUtf8(k.caption), QString::fromUtf8(k.field));
        const QString f = QString::fromUtf8(k.field);
        if (f == QLatin1String("Aktivan") || f == QLatin1String("Minimalna800") || f == QLatin1String("StazObracunaj")
            || f == QLatin1String("Sindikat"))
            c->setCheckBox(true);
        else if (f == QLatin1String("Status")) {
            // The number stored in Status is shown as the text at that position of statusiListe():
            // 0 gives the first text, 1 the second. The order of that list must therefore follow
            // the stored codes.
            QList<kovra::datagrid::ValueItem> items;
            for (int i = 0; i < statusi.size(); ++i)
                items << kovra::datagrid::ValueItem{i, statusi[i]};
            c->setValueItems(items);
            c->setWidth(170);
        } else if (f == QLatin1String("CenaKarte"))
            c->setNumberFormat(QStringLiteral("Fixed"));
        else if (f == QLatin1String("Plata") || f == QLatin1String("NetoPlata"))
            c->setNumberFormat(QStringLiteral("#,##0.00"));
        else if (f == QLatin1String("JMBG"))
            // Room for a whole identity number from the start: a new worker's
            // row shows the proposed 13 zeros while the worker form is open,
            // also in a list that holds no number yet.
            c->setWidth(std::max(c->width(), core::sirinaKolone(c, QString(13, QLatin1Char('0')))));
    }
    m_grid->holdFields();
    m_grid->setAllowAddNew(true);
    m_grid->setAllowUpdate(true);
    m_grid->setAllowDelete(true);
}

void FrmRadnici::OtvoriDB()
{
    try {
        // The new recordset is opened into a local variable first. If opening fails, rs0 and the
        // grid's binding are still the previous ones and the error is reported.
        auto rs = kovra::db::Recordset::create();
        // A worker whose Aktivan is NULL fails the comparison too, so the ticked box leaves him
        // out.
        const QString sql = m_chkAktivni->isChecked()
            ? QStringLiteral("Select * from Radnik Where Aktivan <> 0 Order By Radnik.Radnik")
            : QStringLiteral("Select * from Radnik Order By Radnik.Radnik");
        rs->open(sql, core::plateConn(), kovra::db::LockType::Optimistic);
        kovra::datagrid::bindRecordset(m_grid, nullptr);
        rs0 = rs;
        m_pretraga->setColumn(QStringLiteral("Prezime"), QStringLiteral("Prezime"));
        kovra::datagrid::bindRecordset(m_grid, rs0);
        // Columns of an older database that lacks them stay hidden.
        for (int i = 0; i < m_grid->columnCount(); ++i)
            m_grid->column(i)->setVisible(rs0->hasField(m_grid->column(i)->dataField()));
        // Codes, identity numbers and names are read whole.
        core::PrilagodiKolone(m_grid, true);
        // ... also what the worker form writes into the row while it is open.
        connect(rs.get(), &kovra::db::Recordset::fieldChanged, this, [this, r = rs.get()](int polje) {
            // Signals of a recordset that has since been replaced are ignored. The raw pointer is
            // deliberate: a shared one kept inside the recordset's own connection would hold that
            // recordset alive.
            if (r == rs0.get())
                prosiriZaUnos(r->fieldInfo(polje).name);
        });
        // Every save and deletion of a worker, from the grid or the worker
        // form, goes through these rows.
        connect(rs.get(), &kovra::db::Recordset::willChangeRecord, this,
                [this, r = rs.get()](kovra::db::ChangeReason razlog, bool *) {
                    // Noted before the change, while a row about to be deleted can still be read
                    // and a changed code still has its original value.
                    if (razlog == kovra::db::ChangeReason::Update || razlog == kovra::db::ChangeReason::Delete)
                        zapamtiRadnika(*r);
                });
        connect(rs.get(), &kovra::db::Recordset::recordChangeComplete, this,
                [this, r = rs.get()](kovra::db::ChangeReason razlog) {
                    // A new worker is noted here, once the row has been written with its final
                    // code.
                    if (razlog == kovra::db::ChangeReason::Update || razlog == kovra::db::ChangeReason::AddNew)
                        zapamtiRadnika(*r);
                });
        m_nav->setRecordset(rs0);
        grid::VeziAktivniGrid(m_grid, rs0);
    } catch (const kovra::Error &e) {
        core::PrijaviGresku(QStringLiteral("froRadnici.OtvoriDB"), e.number(), e.description(), true, true,
                            core::plateConn());
    }
}

// Changing code 0012 to 0015 puts both into the set; an unchanged code goes in once, as a set
// keeps no duplicates. Database errors are swallowed because this runs inside a save or a
// deletion, which it must not break off.
void FrmRadnici::zapamtiRadnika(const kovra::db::Recordset &rs)
{
    try {
        if (rs.bof() || rs.eof())
            return;
        for (const kovra::Value &v : {rs.originalValue(QStringLiteral("Radnik")), rs.value(QStringLiteral("Radnik"))})
            if (!v.isNullOrEmpty())
                m_promijenjeni.insert(v.toString());
    } catch (const kovra::Error &) {
    }
}

// Works on the grid's current row, the one the worker form is editing. The column can grow here
// but not shrink, so it does not jump about while values are being written.
void FrmRadnici::prosiriZaUnos(const QString &polje)
{
    kovra::datagrid::DataGridColumn *k = m_grid->columnByField(polje);
    const int red = m_grid->currentRow();
    if (!k || !k->isVisible() || red < 0)
        return;
    const int treba = core::sirinaKolone(k, m_grid->cellText(red, k->index()));
    if (treba > k->width())
        k->setWidth(treba);
}

void FrmRadnici::Novi()
{
    // The form adds its row to rs0 itself. Afterwards the list goes to its last row, whether the
    // form was saved or cancelled, and the columns are fitted again.
    if (!rs0)
        return;
    FrmRadnik1 f(this);
    f.Prikaz(rs0, true);
    if (rs0->isOpen() && !rs0->isEmptySet())
        rs0->moveLast();
    core::PrilagodiKolone(m_grid, true);
}

void FrmRadnici::Modifikuj()
{
    if (!rs0 || !rs0->isOpen() || rs0->bof() || rs0->eof())
        return;
    FrmRadnik1 f(this);
    f.Prikaz(rs0, false);
    core::PrilagodiKolone(m_grid, true);
}

void FrmRadnici::Stampa()
{
    pokreniIzvestaj(QStringLiteral("Radnik"), rs0);
}

// Asks first about a worker in the grid's new row, and a refusal leaves the window open with
// nothing discarded. After that a half-finished edit of the current row is cancelled. The dialog
// result carries no meaning, since Prikaz returns the set of codes instead.
void FrmRadnici::Izlaz()
{
    try {
        // A worker typed into the grid's new row that the table has refused
        // so far goes only when the clerk says so.
        if (!grid::zatvoritiBezNovogReda(
                this, QStringLiteral("Radnik iz novog reda tabele još nije upisan. Zatvoriti prozor bez njega?")))
            return;
        if (rs0 && rs0->isOpen() && !rs0->bof() && !rs0->eof() && rs0->editMode() != kovra::db::EditMode::None)
            rs0->cancelUpdate();
    } catch (const kovra::Error &) {
    }
    done(QDialog::Rejected);
}

// QDialog sends Esc and the window's close button here, so they get the same question as the Izlaz
// button. Izlaz ends with done(), which does not call reject() again.
void FrmRadnici::reject()
{
    Izlaz();
}

// Outside the grid Enter moves to the next control. Inside the grid the key is left to the normal
// handling.
void FrmRadnici::keyPressEvent(QKeyEvent *e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !m_grid->isAncestorOf(focusWidget())) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace kovra::registry
