/*
 * Runs the loans register as a modal window: a grid of loans, seven detail boxes bound to the same
 * recordset, the instalments of the current loan and its paid and remaining sums. PrikazKredita
 * opens the recordset for the current filters and connects its signals. From then on posleKretanja
 * refreshes what depends on the current loan after a move, and poljePromenjeno reacts to a changed
 * field. Entry of a new loan is a mode held in m_unos: Novi starts it with both grids unbound, and
 * Upisi or Ponisti ends it and binds them again. In archive mode (m_arhiva) the same window shows
 * archived loans without editing.
 */
#include "FrmKrediti.h"

#include "Krediti.h"
#include "ObracunRata.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/Options.h"
#include "core/UiUtil.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/Connection.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"
#include "registry/FieldBinder.h"
#include "registry/FrmRadnici.h"
#include "registry/FrmSifarnik.h"
#include "registry/RegistryState.h"
#include "reports/FrmIzvestaji.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace kovra::loans {

using kovra::Money;
using kovra::Value;
using kovra::datagrid::DataGrid;
namespace Stil = kovra::core::Stil;
namespace Odgovor = kovra::core::Odgovor;

namespace {

// The values are indexes into kPolja and m_txt and also the row numbers in the detail layout, so
// their order must stay that of kPolja.
enum Kutija { KRadnik, KIznos, KBrojRata, KRata, KDatum, KKreditor, KPartija };

// Detail boxes: caption, field, width in characters.
struct Polje { const char *natpis, *polje; int sirina; };
// PrikazKredita binds box i to the field named in entry i. The width also sets the pixel limits of
// the box in napravi.
const Polje kPolja[] = {
    {"Radnik:", "Radnik", 6},      {"Iznos kredita:", "Iznos", 12}, {"Broj rata:", "BrojRata", 5},
    {"Iznos rate:", "Rata", 12},   {"Od Datuma:", "Datum", 10},     {"Kreditor:", "Kreditor", 6},
    {"Partija:", "Partija", 30},
};

// Loans grid: caption, field (empty: the borrower's name), format.
struct Kolona { const char *naslov, *polje, *format; };
// napravi and ucitajListe address columns by position (7, 9, 11, 12, 15 and kKolonaIme), so a
// column inserted in the middle shifts those numbers. "Kredit" stands here twice, at 6 and at 13.
const Kolona kKolone[] = {
    {"Radnik", "Radnik", ""},          {"Ime", "", ""},
    {"Iznos", "Iznos", "Standard"},    {"Broj Rata", "BrojRata", ""},
    {"Rata", "Rata", "Standard"},      {"Datum", "Datum", ""},
    {"Kredit", "Kredit", ""},          {"Kreditor", "Kreditor", ""},
    {"Model Od", "ModelOdobrenja", ""}, {"Partija", "Partija", ""},
    {"Model Zad", "ModelZaduzenja", ""}, {"Poziv Na Broj Z", "PozivNaBrojZaduzenja", ""},
    {"Zatvoren", "Zatvoren", ""},      {"Kredit", "Kredit", ""},
    {"Tip", "Tip", ""},                {"Opis", "Opis", ""},
};
// The column without a field: its text comes from the provider set in napravi, and
// prikaziImeUGridu lays its label over this cell.
constexpr int kKolonaIme = 1;

// Shown in the grid in place of a name when poljePromenjeno refuses a worker code.
const QString kNeispravanRadnik = QStringLiteral("Neispravna sifra radnika");

kovra::db::Connection &conn()
{
    return kovra::core::otvorenaPlate();
}

// Null and empty values both become an empty string, so the callers need no null test of their
// own.
QString tekst(const Value &v)
{
    return v.isNullOrEmpty() ? QString() : v.toString();
}

// The typed code as it is looked up: without apostrophes and trailing blanks.
QString sifra(const QString &t)
{
    // Apostrophes go first, so a blank in front of a closing one is trimmed too: "'12 '" becomes
    // "12 " and then "12". Leading blanks and letter case stay. The keys of m_radnici and
    // m_kreditori pass through the same function, which is what makes typed codes match them.
    QString s = t;
    s.remove(QLatin1Char('\''));
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

QPushButton *napraviDugme(QWidget *p, const char *ime, const QString &natpis, const QString &savet = {})
{
    auto *b = new QPushButton(natpis, p);
    b->setObjectName(QLatin1String(ime));
    b->setToolTip(savet);
    // An auto-default button of a dialog would be pressed by Enter, while keyPressEvent uses Enter
    // in a box to store it and go on to the next one.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Builds the widgets but reads no data. PrikazKredita has to be called before there is a recordset
// to show.
FrmKrediti::FrmKrediti(bool bArhiva, QWidget *parent) : QDialog(parent), m_arhiva(bArhiva)
{
    setObjectName(QStringLiteral("frmKrediti"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowTitle(m_arhiva ? QStringLiteral("Arhiva Kredita po radnicima")
                            : QStringLiteral("Evidencija Kredita po radnicima"));
    napravi();
}

FrmKrediti::~FrmKrediti()
{
    // The recordset's signals are cut before anything else, so that unbinding and cancelling below
    // cannot call back into a form that is being destroyed.
    for (const auto &v : std::as_const(m_veze))
        disconnect(v);
    // A filter box that loses the focus during destruction could still report editingFinished and
    // make filterPromenjen reload the register.
    for (QLineEdit *e : {m_filterKreditor, m_filterRadnik})
        e->disconnect(this);
    kovra::datagrid::bindRecordset(m_grid, nullptr);
    kovra::datagrid::bindRecordset(m_gridRate, nullptr);
    // An edit or a new loan still pending is dropped, not written, when the window goes.
    if (m_rsKredit && m_rsKredit->isOpen() && m_rsKredit->editMode() != kovra::db::EditMode::None)
        m_rsKredit->cancelUpdate();
}

void FrmKrediti::Prikaz(bool bArhiva, QWidget *owner)
{
    // The dialog lives on the stack, so it and its recordsets are released when this call returns.
    FrmKrediti f(bArhiva, owner);
    f.PrikazKredita();
    f.setWindowState(f.windowState() | Qt::WindowMaximized);
    kovra::registry::pokaziModalno(f);
}

QPushButton *FrmKrediti::dugme(const QString &objectName) const
{
    return findChild<QPushButton *>(objectName);
}

void FrmKrediti::napravi()
{
    auto *lay = new QVBoxLayout(this);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("grdKrediti"));
    for (const Kolona &k : kKolone) {
        auto *c = m_grid->addColumn(QString::fromUtf8(k.naslov), QString::fromLatin1(k.polje));
        // An empty format leaves the column with its default display.
        if (*k.format)
            c->setNumberFormat(QString::fromLatin1(k.format));
    }
    // The name is looked up from the worker code and has no field to be written to.
    m_grid->column(kKolonaIme)->setLocked(true);
    m_grid->column(kKolonaIme)->setWidth(180);
    m_grid->column(7)->setWidth(200);                           // "Kreditor" with the name
    for (int k : {9, 11, 15})                                   // "Partija", "Poziv Na Broj Z", "Opis"
        m_grid->column(k)->setWidth(140);
    m_grid->column(12)->setCheckBox(true);                      // "Zatvoren"
    m_grid->holdFields();
    m_grid->setAllowDelete(false);
    // A new loan gets its number from "&Novi"; the grid has no new-row line.
    m_grid->setAllowAddNew(false);
    m_grid->setAllowUpdate(!m_arhiva);
    // Gives the name for a row by reading that row's "Radnik" by number, not the current record.
    // The range test covers rows the grid may ask for while the recordset is closed or shorter;
    // they get an empty value.
    m_grid->setUnboundValueProvider([this](int row, int column) -> QVariant {
        if (column != kKolonaIme || !m_rsKredit || !m_rsKredit->isOpen() || row < 0 || row >= m_rsKredit->recordCount())
            return {};
        return imeRadnika(tekst(m_rsKredit->valueAt(row, m_rsKredit->fieldIndex(QStringLiteral("Radnik")))));
    });
    if (m_arhiva)
        m_grid->setStyleSheet(QStringLiteral("QTableView { background-color: rgb(128,255,128); }"));
    m_grid->setMinimumHeight(200);
    lay->addWidget(m_grid, 3);

    // The borrower's name over the grid, shown when a worker code is typed in it.
    m_imeUGridu = new QLabel(m_grid);
    // A child of the grid itself, so prikaziImeUGridu can place it in the grid's coordinates,
    // above the cells.
    m_imeUGridu->setObjectName(QStringLiteral("txtRadnik"));
    m_imeUGridu->setAutoFillBackground(true);
    m_imeUGridu->setStyleSheet(QStringLiteral("background-color: rgb(255,255,192); border: 1px solid gray;"));
    m_imeUGridu->hide();

    auto *sredina = new QHBoxLayout;
    m_gridRate = new DataGrid(this);
    m_gridRate->setObjectName(QStringLiteral("grdRate"));
    for (const char *k : {"Kredit", "Rata", "Mesec", "Iznos", "Ostatak"}) {
        auto *c = m_gridRate->addColumn(QString::fromLatin1(k), QString::fromLatin1(k));
        if (QLatin1String(k) == QLatin1String("Iznos") || QLatin1String(k) == QLatin1String("Ostatak"))
            c->setNumberFormat(QStringLiteral("Standard"));
    }
    m_gridRate->holdFields();
    m_gridRate->setAllowAddNew(false);
    m_gridRate->setAllowDelete(false);
    m_gridRate->setAllowUpdate(false);
    m_gridRate->setMinimumHeight(160);
    // Wide enough for its five columns side by side.
    m_gridRate->setMinimumWidth(5 * 90 + 40);
    sredina->addWidget(m_gridRate, 2);

    auto *okvir = new QGroupBox(QStringLiteral("Podaci o kreditu"), this);
    auto *g = new QGridLayout(okvir);
    m_binder = new kovra::registry::FieldBinder(this);
    // One index serves the caption table, m_txt and the layout row.
    for (int i = 0; i < 7; ++i) {
        auto *l = new QLabel(QString::fromUtf8(kPolja[i].natpis), okvir);
        auto *e = new QLineEdit(okvir);
        e->setObjectName(QStringLiteral("txtKred%1").arg(i));
        e->setReadOnly(m_arhiva);
        const int z = QFontMetrics(e->font()).horizontalAdvance(QLatin1Char('0'));
        // The limits are in digit widths plus 12 pixels. "Radnik" (6) gets 8 digits as both
        // minimum and maximum, while "Partija" (30) may shrink to 18 digits and grow to 32.
        e->setMinimumWidth(z * (qMin(kPolja[i].sirina, 16) + 2) + 12);
        e->setMaximumWidth(z * (kPolja[i].sirina + 2) + 12);
        if (i == KRadnik || i == KKreditor)
            e->setMaxLength(6);
        l->setBuddy(e);
        m_txt[i] = e;
        g->addWidget(l, i, 0);
        g->addWidget(e, i, 1);
    }
    m_lblIme = new QLabel(okvir);
    m_lblIme->setObjectName(QStringLiteral("lblIme"));
    m_lblKreditor = new QLabel(okvir);
    m_lblKreditor->setObjectName(QStringLiteral("lblKreditor"));
    g->addWidget(m_lblIme, KRadnik, 2);
    g->addWidget(m_lblKreditor, KKreditor, 2);
    QFont jak = font();
    jak.setBold(true);
    m_lblPlaceno = new QLabel(Money().formatLocale(2), okvir);
    m_lblPlaceno->setObjectName(QStringLiteral("lblPlaceno"));
    m_lblOstatak = new QLabel(Money().formatLocale(2), okvir);
    m_lblOstatak->setObjectName(QStringLiteral("lblOstatak"));
    for (QLabel *l : {m_lblPlaceno, m_lblOstatak}) {
        l->setFont(jak);
        l->setStyleSheet(QStringLiteral("color: rgb(192,0,0);"));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(QFontMetrics(jak).horizontalAdvance(QStringLiteral("0.000.000,00")) + 8);
    }
    auto *lp = new QLabel(QStringLiteral("Plaćeno:"), okvir);
    auto *lo = new QLabel(QStringLiteral("Ostatak Duga:"), okvir);
    lp->setFont(jak);
    lo->setFont(jak);
    // The sums take rows 7 and 8, directly under the seven boxes in rows 0 to 6, and the buttons
    // take row 9. One more detail box would have to move them all down.
    g->addWidget(lp, 7, 0);
    g->addWidget(m_lblPlaceno, 7, 1);
    g->addWidget(lo, 8, 0);
    g->addWidget(m_lblOstatak, 8, 1);
    g->setColumnStretch(2, 1);
    g->setColumnMinimumWidth(2, QFontMetrics(font()).horizontalAdvance(QLatin1Char('M')) * 22);

    m_novi = napraviDugme(okvir, "cmdNovi", QStringLiteral("&Novi"), QStringLiteral("Unos novog kredita"));
    m_stampa = napraviDugme(okvir, "cmdStampa", QStringLiteral("&Štampa"), QStringLiteral("Štampa stanja kredita"));
    m_upisi = napraviDugme(okvir, "cmdUpisi", QStringLiteral("&Upiši"), QStringLiteral("Upiši novi kredit"));
    m_ponisti = napraviDugme(okvir, "cmdPonisti", QStringLiteral("&Poništi"), QStringLiteral("Odustani od novog kredita"));
    m_arhiviraj = napraviDugme(okvir, "cmdArhiviraj", QStringLiteral("&Arhiviraj"),
                               QStringLiteral("Prepiši zatvoreni kredit u arhivu"));
    m_zatvori = napraviDugme(okvir, "cmdZatvori", QStringLiteral("Zatvori"), QStringLiteral("Zatvori ili ponovo otvori kredit"));
    auto *dugmad = new QGridLayout;
    const QList<QPushButton *> redom = {m_novi, m_stampa, m_upisi, m_ponisti, m_arhiviraj, m_zatvori};
    // Fills column by column, two buttons in each: index 2 goes to row 0 of column 1, index 3 to
    // row 1 of column 1.
    for (int i = 0; i < redom.size(); ++i)
        dugmad->addWidget(redom[i], i % 2, i / 2);
    g->addLayout(dugmad, 9, 0, 1, 3);
    sredina->addWidget(okvir, 3);
    lay->addLayout(sredina, 2);

    auto *dno = new QHBoxLayout;
    m_filterKreditor = new QLineEdit(this);
    m_filterKreditor->setObjectName(QStringLiteral("txtKreditor"));
    m_filterKreditor->setToolTip(QStringLiteral("Unesite šifru kreditora za prikaz svih kredita za njega"));
    m_filterKreditor->setMaxLength(6);
    m_filterRadnik = new QLineEdit(this);
    m_filterRadnik->setObjectName(QStringLiteral("txtRadnik0"));
    m_filterRadnik->setToolTip(QStringLiteral("Filtriranje podataka prema šifru radnika i prikaz svih kredita za njega"));
    m_filterRadnik->setMaxLength(6);
    for (QLineEdit *e : {m_filterKreditor, m_filterRadnik})
        e->setMaximumWidth(QFontMetrics(e->font()).horizontalAdvance(QStringLiteral("00000000")) + 12);
    auto *lk = new QLabel(QStringLiteral("Kr&editor"), this);
    lk->setBuddy(m_filterKreditor);
    auto *lr = new QLabel(QStringLiteral("Ra&dnik"), this);
    lr->setBuddy(m_filterRadnik);
    dno->addWidget(lk);
    dno->addWidget(m_filterKreditor);
    dno->addSpacing(8);
    dno->addWidget(lr);
    dno->addWidget(m_filterRadnik);
    dno->addStretch(1);
    m_obracunaj = napraviDugme(this, "cmdObracunaj", QStringLiteral("Obračunaj rate"),
                               QStringLiteral("Obračunaj rate za tekući obračun i upiši ih u obračun"));
    m_obracunaj->setStyleSheet(QStringLiteral("background-color: rgb(128,255,128);"));
    m_radniciBtn = napraviDugme(this, "cmdRadnici", QStringLiteral("F3 &Radnici"), QStringLiteral("Spisak radnika"));
    m_kreditoriBtn = napraviDugme(this, "cmdKreditori", QStringLiteral("F4 &Kreditori"), QStringLiteral("Šifarnik kreditora"));
    m_izlaz = napraviDugme(this, "cmdIzlaz", QStringLiteral("&Izlaz"), QStringLiteral("Zatvori evidenciju kredita"));
    for (QPushButton *b : {m_obracunaj, m_radniciBtn, m_kreditoriBtn, m_izlaz})
        dno->addWidget(b);
    lay->addLayout(dno);

    // Hiding is not the sole guard: Novi, ZatvoriIliOtvori, Arhiviraj and ObracunajRate also
    // return at once when m_arhiva is set, and Upisi and Ponisti need the entry mode that Novi
    // starts.
    if (m_arhiva) {
        for (QPushButton *b : {m_obracunaj, m_novi, m_upisi, m_ponisti, m_arhiviraj, m_zatvori})
            b->hide();
        m_zatvori->setEnabled(false);
    }
    // Has to follow the creation of the buttons, grids and filter boxes, since it sets the enabled
    // state of them all.
    RezimUnosa(false);

    connect(m_novi, &QPushButton::clicked, this, [this] { Novi(); });
    connect(m_upisi, &QPushButton::clicked, this, [this] { Upisi(); });
    connect(m_ponisti, &QPushButton::clicked, this, [this] { Ponisti(); });
    connect(m_zatvori, &QPushButton::clicked, this, [this] { ZatvoriIliOtvori(); });
    connect(m_arhiviraj, &QPushButton::clicked, this, [this] { Arhiviraj(); });
    connect(m_stampa, &QPushButton::clicked, this, [this] { StanjeKredita(); });
    connect(m_obracunaj, &QPushButton::clicked, this, [this] { ObracunajRate(); });
    connect(m_radniciBtn, &QPushButton::clicked, this, [this] { Radnici(); });
    connect(m_kreditoriBtn, &QPushButton::clicked, this, [this] { Kreditori(); });
    connect(m_izlaz, &QPushButton::clicked, this, [this] { reject(); });
    // editingFinished comes on Enter as well as on leaving the box, so one change can be reported
    // more than once. filterPromenjen drops the repeats by comparing with the stored filter.
    connect(m_filterKreditor, &QLineEdit::editingFinished, this, [this] { filterPromenjen(m_filterKreditor); });
    connect(m_filterRadnik, &QLineEdit::editingFinished, this, [this] { filterPromenjen(m_filterRadnik); });
    connect(m_txt[KRadnik], &QLineEdit::textChanged, this, [this](const QString &t) { NadjiRadnika(t); });
    connect(m_txt[KKreditor], &QLineEdit::textChanged, this, [this](const QString &t) { NadjiKreditora(t); });
    // The label was placed over one row's cell, so it must vanish when the current row changes.
    connect(m_grid, &DataGrid::currentRowChanged, this, [this](int) { m_imeUGridu->hide(); });
    // Covers the seven detail boxes. The two filter boxes are left out and so are not held to a
    // known code.
    for (QLineEdit *e : m_txt)
        e->installEventFilter(this);
}

QString FrmKrediti::imeRadnika(const QString &s) const
{
    return m_radnici.value(sifra(s));
}

void FrmKrediti::ucitajListe()
{
    // Reads both code tables into the maps that check codes and supply names. Errors are left to
    // the caller, and the lists must be reloaded after either table is edited, as Radnici and
    // Kreditori do.
    auto &c = conn();
    m_radnici.clear();
    m_kreditori.clear();
    auto r = c.query(QStringLiteral("SELECT Radnik, Prezime, Ime FROM Radnik ORDER BY Radnik"));
    for (; !r->eof(); r->moveNext())
        m_radnici.insert(sifra(tekst(r->value(0))), tekst(r->value(1)).trimmed() + QLatin1Char(' ') + tekst(r->value(2)).trimmed());
    QList<kovra::datagrid::ValueItem> stavke;
    auto k = c.query(QStringLiteral("SELECT Kreditor, Naziv, Mesto FROM Kreditor ORDER BY Kreditor"));
    for (; !k->eof(); k->moveNext()) {
        const QString s = sifra(tekst(k->value(0)));
        m_kreditori.insert(s, tekst(k->value(1)).trimmed() + QLatin1Char(' ') + tekst(k->value(2)).trimmed());
        // The grid's list shows "code - name" and stores the bare code, while m_kreditori keeps
        // the name together with the place for the label beside the box.
        stavke << kovra::datagrid::ValueItem{s, s + QStringLiteral(" - ") + tekst(k->value(1)).trimmed()};
    }
    m_grid->column(7)->setValueItems(stavke);
    // Set last, so a first load that fails part way is tried again by the next PrikazKredita.
    m_listeUcitane = true;
}

// Reopens the register with the current filters. The old recordset is fully detached before the
// new one is opened, and the new one's signals are connected after it is bound.
void FrmKrediti::PrikazKredita()
{
    try {
        if (!m_listeUcitane)
            ucitajListe();
        // Cut first, otherwise unbinding or cancelling the old recordset could run posleKretanja
        // in the middle of the change.
        for (const auto &v : std::as_const(m_veze))
            disconnect(v);
        m_veze.clear();
        kovra::datagrid::bindRecordset(m_grid, nullptr);
        m_binder->setRecordset(nullptr);
        // An unfinished edit in the old recordset is given up here. Callers that want it kept call
        // update() beforehand, as ObracunajRate does.
        if (m_rsKredit && m_rsKredit->isOpen() && m_rsKredit->editMode() != kovra::db::EditMode::None)
            m_rsKredit->cancelUpdate();
        m_rsKredit = otvoriKredite(conn(), {m_arhiva, m_filterK, m_filterR});
        m_binder->setRecordset(m_rsKredit);
        for (int i = 0; i < 7; ++i)
            m_binder->bind(m_txt[i], QString::fromLatin1(kPolja[i].polje));
        kovra::datagrid::bindRecordset(m_grid, m_rsKredit);
        // Moves made while binding came before these connections, which is why osvezi and
        // posleKretanja are called by hand right after.
        m_veze << connect(m_rsKredit.get(), &kovra::db::Recordset::moveComplete, this, [this] { posleKretanja(); })
               << connect(m_rsKredit.get(), &kovra::db::Recordset::rowsetReset, this, [this] { posleKretanja(); })
               << connect(m_rsKredit.get(), &kovra::db::Recordset::fieldChanged, this,
                          [this](int i) { poljePromenjeno(i); });
        m_binder->osvezi();
        posleKretanja();
    } catch (const kovra::Error &e) {
        // The register stays empty; the operator sees why in the log.
        kovra::core::PrijaviGresku(QStringLiteral("PrikazKredita"), e.number(), e.description(), true, false,
                                   kovra::core::plateConn());
    }
}

// Brings the current loan's number, amount, instalments, sums and names in line with the record
// the recordset stands on. It is also called directly where no move signal can be relied on, for
// example after a requery that leaves no rows.
void FrmKrediti::posleKretanja()
{
    // Zero means "no loan". It stays so on an empty set, during entry and after a failed read, and
    // the closing, archiving and report commands return when they find it.
    m_kredit = 0;
    m_iznos = Money();
    try {
        const bool naRedu = m_rsKredit && m_rsKredit->isOpen() && !m_rsKredit->bof() && !m_rsKredit->eof();
        if (!m_arhiva)
            m_zatvori->setEnabled(naRedu && !m_unos);
        // A loan being added has a number but is not yet written, so it is not taken as the
        // current loan.
        if (naRedu && m_rsKredit->editMode() != kovra::db::EditMode::Add) {
            m_kredit = qint32(m_rsKredit->value(QStringLiteral("Kredit")).toInt());
            const Value v = m_rsKredit->value(QStringLiteral("Iznos"));
            m_iznos = amountOrZero(v);
        }
        // During entry the instalments grid stays unbound, as RezimUnosa left it.
        if (!m_unos) {
            m_rsRate = otvoriRate(conn(), m_kredit);
            kovra::datagrid::bindRecordset(m_gridRate, m_rsRate);
        }
    } catch (const kovra::Error &) {
        m_kredit = 0;
    }
    PrikaziPlaceno(m_kredit);
    NadjiRadnika(m_txt[KRadnik]->text());
    NadjiKreditora(m_txt[KKreditor]->text());
}

// Sums the loan's instalments and shows the rest of the amount: with m_iznos 60,000 and 15,000
// paid, 45,000 remains. m_iznos must already belong to the same loan. With number 0, or when
// reading fails, nothing counts as paid.
void FrmKrediti::PrikaziPlaceno(qint32 kredit)
{
    Money placeno;
    try {
        if (kredit != 0)
            placeno = placenoKredita(conn(), kredit, m_arhiva);
    } catch (const kovra::Error &) {
        placeno = Money();
    }
    m_lblPlaceno->setText(placeno.formatLocale(2));
    m_lblOstatak->setText((m_iznos - placeno).formatLocale(2));
}

// Shows the name for a code and answers whether the list knows it. An empty code counts as
// unknown, which eventFilter relies on.
bool FrmKrediti::NadjiRadnika(const QString &t)
{
    const QString s = sifra(t);
    if (s.isEmpty())
        return false;
    const auto it = m_radnici.constFind(s);
    m_lblIme->setText(it == m_radnici.constEnd() ? QString() : *it);
    return it != m_radnici.constEnd();
}

bool FrmKrediti::NadjiKreditora(const QString &t)
{
    const QString s = sifra(t);
    if (s.isEmpty())
        return false;
    const auto it = m_kreditori.constFind(s);
    m_lblKreditor->setText(it == m_kreditori.constEnd() ? QString() : *it);
    return it != m_kreditori.constEnd();
}

// Runs after a field of the loan changes, from the grid or from a box. Its own setValue calls
// raise the same signal again, and m_menja stops that recursion.
void FrmKrediti::poljePromenjeno(int i)
{
    if (m_menja || !m_rsKredit)
        return;
    const QString polje = m_rsKredit->fieldInfo(i).name;
    m_menja = true;
    try {
        if (polje.compare(QLatin1String("BrojRata"), Qt::CaseInsensitive) == 0) {
            // The regular instalment follows the number of instalments.
            const Value n = m_rsKredit->value(i);
            // An empty or zero count leaves "Rata" as it is and avoids dividing by zero.
            const int broj = n.isNullOrEmpty() ? 0 : int(n.toInt());
            if (broj != 0) {
                const Value iz = m_rsKredit->value(QStringLiteral("Iznos"));
                const Money iznos = amountOrZero(iz);
                // 10,000 over 3 instalments gives 3,333.33 after rounding to two decimals. Only a
                // change of "BrojRata" starts this, so an instalment typed by hand stays until the
                // count changes.
                m_rsKredit->setValue(QStringLiteral("Rata"), iznos.divDouble(broj).round2());
            }
        } else if (!m_unos && polje.compare(QLatin1String("Radnik"), Qt::CaseInsensitive) == 0) {
            // (A new loan's codes are checked when it is written.)
            const QString s = sifra(tekst(m_rsKredit->value(i)));
            if (!s.isEmpty() && !m_radnici.contains(s)) {
                // An unknown worker is refused: the previous code comes back.
                prikaziImeUGridu(kNeispravanRadnik);
                // The restored value is not checked again, since m_menja is still set.
                m_rsKredit->setValue(i, m_rsKredit->originalValue(polje));
            } else if (!s.isEmpty() && m_grid->hasFocus()) {
                // The name is laid over the grid only while the typing happens there. For the
                // detail box, lblIme already shows it.
                prikaziImeUGridu(m_radnici.value(s));
            }
        }
    } catch (const kovra::Error &) {
    }
    // Placed after the catch, so a failed read or write does not leave later changes ignored.
    m_menja = false;
    m_grid->refresh();
}

// Lays the label exactly over the name cell of the current row. Without a current row or a view
// there is no cell to cover and the label is hidden.
void FrmKrediti::prikaziImeUGridu(const QString &t)
{
    m_imeUGridu->setText(t);
    QTableView *v = m_grid->splitView(0);
    const int red = m_grid->currentRow();
    if (!v || red < 0 || !v->model()) {
        m_imeUGridu->hide();
        return;
    }
    const QRect r = v->visualRect(v->model()->index(red, kKolonaIme));
    // visualRect answers in the viewport's coordinates, while the label is a child of the grid, so
    // the corner has to be mapped.
    const QPoint p = v->viewport()->mapTo(m_grid, r.topLeft());
    m_imeUGridu->setGeometry(QRect(p, r.size()).adjusted(0, 0, 0, 0));
    m_imeUGridu->show();
    m_imeUGridu->raise();
}

// Applies one of the two filters, which exclude each other. With creditor "12" active, typing "7"
// in the worker box clears both the creditor filter and its box and reloads for worker "7".
void FrmKrediti::filterPromenjen(QLineEdit *box)
{
    if (m_unos)
        return;
    const QString t = box->text().trimmed();
    // References, not copies: assigning to moj or clearing drugi changes the stored filters that
    // PrikazKredita reads.
    QString &moj = box == m_filterKreditor ? m_filterK : m_filterR;
    QString &drugi = box == m_filterKreditor ? m_filterR : m_filterK;
    QLineEdit *drugaKutija = box == m_filterKreditor ? m_filterRadnik : m_filterKreditor;
    // An unchanged filter needs no reload, unless a non-empty one meets another that is also set
    // and has to be cleared.
    if (t == moj && (t.isEmpty() || drugi.isEmpty()))
        return;
    // Emptying a box removes its own filter and leaves the other one alone.
    if (!t.isEmpty()) {
        drugi.clear();
        const QSignalBlocker b(drugaKutija);
        drugaKutija->clear();
    }
    moj = t;
    PrikazKredita();
}

// Switches the form between browsing and entry of a new loan. Leaving the entry does not bind the
// loans grid: Upisi and Ponisti do that, and posleKretanja then binds the instalments.
void FrmKrediti::RezimUnosa(bool unos)
{
    m_unos = unos;
    m_novi->setEnabled(!unos);
    m_upisi->setEnabled(unos);
    m_ponisti->setEnabled(unos);
    m_grid->setEnabled(!unos);
    m_gridRate->setEnabled(!unos);
    m_stampa->setEnabled(!unos);
    m_arhiviraj->setEnabled(!unos);
    m_obracunaj->setEnabled(!unos);
    for (QLineEdit *e : {m_filterKreditor, m_filterRadnik})
        e->setEnabled(!unos);
    // In archive mode the button stays disabled, as napravi set it.
    if (!m_arhiva)
        m_zatvori->setEnabled(!unos && m_kredit != 0);
    if (unos) {
        kovra::datagrid::bindRecordset(m_grid, nullptr);
        kovra::datagrid::bindRecordset(m_gridRate, nullptr);
    }
}

// Starts a new loan with default values and hands over to the detail boxes. Nothing is written
// until Upisi calls update().
void FrmKrediti::Novi()
{
    if (m_arhiva || m_unos || !m_rsKredit || !m_rsKredit->isOpen())
        return;
    kovra::core::izvrsiUzPrijavu(QStringLiteral("Novi"), [&] {
        // A pending change on the current loan is written before the recordset moves to a new
        // record.
        if (m_rsKredit->editMode() != kovra::db::EditMode::None)
            m_rsKredit->update();
        // Fetched before the mode changes, so a failure here leaves the form browsing.
        const qint32 broj = SledeciKredit(conn());
        RezimUnosa(true);
        m_rsKredit->addNew();
        // Keeps poljePromenjeno from reacting to the defaults, such as the zero instalment count.
        m_menja = true;
        m_rsKredit->setValue(QStringLiteral("Kredit"), int(broj));
        m_rsKredit->setValue(QStringLiteral("Radnik"), sifra(m_filterRadnik->text()));
        const QString k = sifra(m_filterKreditor->text());
        // Without a creditor filter the loan starts with "00", which Upisi accepts only if the
        // creditor list holds that code.
        m_rsKredit->setValue(QStringLiteral("Kreditor"), k.isEmpty() ? QStringLiteral("00") : k);
        m_rsKredit->setValue(QStringLiteral("Iznos"), Money());
        m_rsKredit->setValue(QStringLiteral("Rata"), Money());
        m_rsKredit->setValue(QStringLiteral("BrojRata"), 0);
        // A loan typed here is one to be deducted: active until the clerk
        // changes its "Tip" or closes it.
        m_rsKredit->setValue(QStringLiteral("Tip"), QStringLiteral("A"));
        m_menja = false;
        m_binder->osvezi();
        posleKretanja();
        m_txt[KRadnik]->setFocus();
    });
    // Repeated outside the block, so a step that failed inside does not leave the guard set.
    m_menja = false;
}

// Checks and writes the new loan. Answers false when it is refused; after a failed check the entry
// stays open, with the focus in the box to correct.
bool FrmKrediti::Upisi()
{
    if (!m_unos)
        return false;
    // Moves the text of the boxes into the record first, so the checks below see what was typed
    // last.
    if (!m_binder->upisiSve())
        return false;
    const QString radnik = sifra(tekst(m_rsKredit->value(QStringLiteral("Radnik"))));
    const QString kreditor = sifra(tekst(m_rsKredit->value(QStringLiteral("Kreditor"))));
    // A loan must name a worker and a creditor that exist: the payment
    // orders and the deduction find them by these codes.
    if (!m_radnici.contains(radnik)) {
        kovra::core::msgBox(QStringLiteral("Radnik \"%1\" ne postoji u spisku radnika.").arg(radnik), Stil::Exclamation);
        m_txt[KRadnik]->setFocus();
        return false;
    }
    if (!m_kreditori.contains(kreditor)) {
        kovra::core::msgBox(QStringLiteral("Kreditor \"%1\" ne postoji u šifarniku kreditora.").arg(kreditor),
                            Stil::Exclamation);
        m_txt[KKreditor]->setFocus();
        return false;
    }
    return kovra::core::izvrsiUzPrijavu(QStringLiteral("Upisi"), [&] {
        // With a creditor filter on, the loan takes the filter's code, so it belongs to the list
        // shown.
        if (!m_filterK.isEmpty())
            m_rsKredit->setValue(QStringLiteral("Kreditor"), m_filterK);
        if (m_rsKredit->value(QStringLiteral("Datum")).isNullOrEmpty())
            m_rsKredit->setValue(QStringLiteral("Datum"), QDate::currentDate());
        m_rsKredit->update();
        // Taken before the grid is bound again and restored after it, so the form stands on the
        // loan just written wherever binding leaves the position.
        const auto bm = m_rsKredit->bookmark();
        RezimUnosa(false);
        kovra::datagrid::bindRecordset(m_grid, m_rsKredit);
        m_rsKredit->setBookmark(bm);
        posleKretanja();
    });
}

// Gives up the new loan. The mode is ended before the requery, so that posleKretanja binds the
// instalments again, and the form lands on the last loan of the list, not on the one shown before
// the entry.
void FrmKrediti::Ponisti()
{
    if (!m_unos)
        return;
    kovra::core::izvrsiUzPrijavu(QStringLiteral("Ponisti"), [&] {
        if (m_rsKredit->editMode() != kovra::db::EditMode::None)
            m_rsKredit->cancelUpdate();
        RezimUnosa(false);
        m_rsKredit->requery();
        kovra::datagrid::bindRecordset(m_grid, m_rsKredit);
        if (!m_rsKredit->isEmptySet())
            m_rsKredit->moveLast();
        m_binder->osvezi();
        posleKretanja();
    });
}

void FrmKrediti::ZatvoriIliOtvori()
{
    if (m_arhiva || m_unos || m_kredit == 0)
        return;
    const bool zatvoren = m_rsKredit->value(QStringLiteral("Zatvoren")).toBool();
    QString pitanje = zatvoren ? QStringLiteral("Otvaranje kredita") : QStringLiteral("Zatvaranje kredita");
    // Debt left is said before the loan is closed: its instalments stop, and
    // the remainder stays on record, in the register and later in the archive.
    if (!zatvoren) {
        // Starts as the whole amount and is lowered only if the paid sum can be read.
        Money ostatak = m_iznos;
        try {
            ostatak = m_iznos - placenoKredita(conn(), m_kredit, false);
        } catch (const kovra::Error &) {
            // Unread instalments: the whole amount is what may be left.
        }
        // Of 60,000 with 45,000 paid, 15,000 is named in the question. A loan paid in full or
        // overpaid gets the plain question.
        if (ostatak > Money())
            pitanje += QStringLiteral("\nOstatak duga %1 nije otplaćen: rate se više ne obračunavaju, a ostatak ostaje "
                                      "zapisan uz kredit.")
                           .arg(ostatak.formatLocale(2));
    }
    if (kovra::core::Poruka(pitanje, Stil::YesNo, QStringLiteral("Promena statusa kredita")) != Odgovor::Yes)
        return;
    kovra::core::izvrsiUzPrijavu(QStringLiteral("Zatvori"), [&] {
        // Pending edits are written first, because the status is changed through the connection
        // and the row is then read again.
        if (m_rsKredit->editMode() != kovra::db::EditMode::None)
            m_rsKredit->update();
        zatvoriIliOtvoriKredit(conn(), m_kredit);
        m_rsKredit->resync();
    });
}

void FrmKrediti::Arhiviraj()
{
    // Only a closed loan may be archived, whichever way the command is reached.
    if (m_arhiva || m_unos || m_kredit == 0 || !m_rsKredit->value(QStringLiteral("Zatvoren")).toBool())
        return;
    if (kovra::core::msgBox(QStringLiteral("Prepis kredita u Arhivu"), Stil::YesNo | Stil::Question,
                            QStringLiteral("Prepis u arhivu")) != Odgovor::Yes)
        return;
    kovra::core::izvrsiUzPrijavu(QStringLiteral("Arhiviraj"), [&] {
        if (m_rsKredit->editMode() != kovra::db::EditMode::None)
            m_rsKredit->update();
        // Taken before the requery, which loses the position. Archiving loan 3 of 5 shows position
        // 3 again, now the former fourth. Archiving 5 of 5 is limited by the new count to 4.
        const int mesto = m_rsKredit->absolutePosition();
        ArhivirajKredit(conn(), m_kredit);
        m_rsKredit->requery();
        // The next loan takes the archived one's place.
        if (!m_rsKredit->isEmptySet())
            m_rsKredit->setAbsolutePosition(qMin(mesto, m_rsKredit->recordCount()));
        posleKretanja();
    });
}

// Available for archived loans too, as there is no test of m_arhiva. It does nothing during entry
// or without a current loan.
void FrmKrediti::StanjeKredita()
{
    if (m_unos || m_kredit == 0)
        return;
    kovra::core::izvrsiUzPrijavu(QStringLiteral("StanjeKredita"), [&] {
        auto rs = stanjeKredita(conn(), m_kredit);
        auto *w = new kovra::reports::FrmIzvestaji;
        w->ParametarDodaj(QStringLiteral("Kredit"), Value(int(m_kredit)));
        w->Prikaz(QStringLiteral("KreditStanje"), rs, {}, kovra::core::state().FajlIzvestaja);
    });
}

// Calculates the instalments for the current payroll run, then reports each message and a summary.
// Without a current run it stops before touching anything.
void FrmKrediti::ObracunajRate()
{
    if (m_arhiva || m_unos)
        return;
    const auto &eng = kovra::calc::engine();
    if (eng.TekuciObracun() == 0) {
        kovra::core::msgBox(QStringLiteral("Nema tekućeg obračuna: rate nemaju gde da se obračunaju."), Stil::Exclamation);
        return;
    }
    // Declared outside the block because the messages are shown after it has finished.
    IshodRata ishod;
    const bool uspelo = kovra::core::izvrsiUzPrijavu(QStringLiteral("ObracunajRate"), [&] {
        // Writes an unfinished edit so the calculation, which reads through the connection, works
        // with it.
        if (m_rsKredit && m_rsKredit->isOpen() && m_rsKredit->editMode() != kovra::db::EditMode::None)
            m_rsKredit->update();
        const Money stopa = stopaSindikataIzPodesavanja();
        kovra::datagrid::bindRecordset(m_grid, nullptr);
        kovra::datagrid::bindRecordset(m_gridRate, nullptr);
        // The namespace is needed: inside the class the bare name would find this method instead
        // of the free function.
        ishod = loans::ObracunajRate(conn(), {eng.TekuciObracun(), eng.GodinaObracuna(), eng.MesecObracuna()}, stopa,
                                     kovra::core::opcije().cOsiguranje);
    });
    if (uspelo) {
        for (const PorukaRate &p : std::as_const(ishod.poruke))
            kovra::core::msgBox(p.tekst(), Stil::OKOnly | Stil::Critical);
        kovra::core::msgBox(ishod.izvestaj(), Stil::OKOnly | Stil::Information);
    }
    // Runs after a failure as well, since both grids were unbound above and this binds them again.
    PrikazKredita();
}

void FrmKrediti::Radnici()
{
    kovra::registry::FrmRadnici::Prikaz(this);
    // A worker added there can be given a loan at once.
    kovra::core::izvrsiUzPrijavu(QStringLiteral("Radnici"), [&] { ucitajListe(); });
    // The name column is not a field of the recordset, so it has to be repainted to show changed
    // names.
    m_grid->refresh();
}

void FrmKrediti::Kreditori()
{
    kovra::registry::FrmSifarnik::PrikaziTabelu(QStringLiteral("Kreditor"), QStringLiteral("Sifarnik kreditora"), this);
    kovra::core::izvrsiUzPrijavu(QStringLiteral("Kreditori"), [&] { ucitajListe(); });
    m_grid->refresh();
}

// Handles the focus of the detail boxes: on entry the text is marked, and on leaving, a worker or
// creditor code is checked against the lists.
bool FrmKrediti::eventFilter(QObject *o, QEvent *e)
{
    auto *box = qobject_cast<QLineEdit *>(o);
    if (box && !m_arhiva) {
        if (e->type() == QEvent::FocusIn) {
            kovra::core::OznaciTekst(box, true);
        } else if (e->type() == QEvent::FocusOut) {
            // A worker or creditor the lists do not know keeps the focus in
            // its box, unless the operator leaves the entry or the window.
            QWidget *kuda = QApplication::focusWidget();
            // Leaving is allowed towards "Poništi" and "Izlaz", to another window, or when nothing
            // has the focus. Otherwise an unknown code could not be abandoned.
            const bool napusta = kuda == m_ponisti || kuda == m_izlaz || !kuda || kuda->window() != this;
            const bool nepoznat = (box == m_txt[KRadnik] && !NadjiRadnika(box->text()))
                                  || (box == m_txt[KKreditor] && !NadjiKreditora(box->text()));
            const bool proverava = box == m_txt[KRadnik] || box == m_txt[KKreditor];
            // With no current record the code boxes may be blank, and a blank code counts as
            // unknown, so without this test the focus would be trapped in an empty register.
            const bool imaRed = m_rsKredit && m_rsKredit->isOpen() && !m_rsKredit->bof() && !m_rsKredit->eof();
            if (proverava && nepoznat && !napusta && imaRed) {
                // Put off to the next turn of the event loop, because the focus change under way
                // would override an immediate call. With the box as context the call is dropped if
                // the box is destroyed first.
                QTimer::singleShot(0, box, [box] { box->setFocus(); });
                // The box does not see this event, so it does not treat itself as left.
                return true;
            }
            box->setPalette(QPalette());
        }
    } else if (box && e->type() == QEvent::FocusIn) {
        // In the archive the boxes are read-only, so the text is just selected, ready to copy.
        box->selectAll();
    }
    return QDialog::eventFilter(o, e);
}

void FrmKrediti::keyPressEvent(QKeyEvent *e)
{
    // Enter in a box applies the filter or stores the field, then moves on like Tab. The early
    // return keeps the key from QDialog, which would look for a default button.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && qobject_cast<QLineEdit *>(focusWidget())) {
        auto *box = static_cast<QLineEdit *>(focusWidget());
        if (box == m_filterKreditor || box == m_filterRadnik)
            filterPromenjen(box);
        else
            m_binder->upisi(box);
        focusNextChild();
        return;
    }
    // During entry Escape gives up the new loan and leaves the window open. Otherwise it reaches
    // QDialog, which closes the window.
    if (e->key() == Qt::Key_Escape && m_unos) {
        Ponisti();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace kovra::loans
