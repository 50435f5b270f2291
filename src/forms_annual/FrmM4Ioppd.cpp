/*
 * Keeps one recordset, m_rs, for the chosen year and view and shows it in a grid whose columns are
 * refitted to each view. A new year, worker or view leads to OsveziPrikaz, which opens the set
 * through otvori, recomputes the footers, lays out the columns and then binds the set to the grid.
 * In the M4 view it first goes through izgradi when the table is missing or the year has no rows.
 * Before m_rs is replaced or the rows are rebuilt, the grid is unbound and a pending row edit is
 * dropped. Printing, the summary and the export all start from the same m_rs.
 */
#include "FrmM4Ioppd.h"

#include "M4Fill.h"
#include "PlateVeza.h"

#include "core/Jmbg.h"
#include "core/CoreState.h"
#include "core/Options.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "grid/GridState.h"
#include "grid/clsGrid.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/types/Error.h"
#include "registry/ParameterDialogs.h"
#include "reports/FrmIzvestaji.h"

#include <QCloseEvent>
#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kovra::forms_annual {

using kovra::Money;
using kovra::Value;
namespace Stil = kovra::core::Stil;
namespace Odgovor = kovra::core::Odgovor;

namespace {

// One view with the caption and tooltip of its option button, held as UTF-8 and decoded in
// napravi.
struct Opcija {
    PrikazM4 prikaz;
    const char *natpis, *savet;
};
// The order is binding: IzaberiPrikaz uses the enum value as an index into m_opcije, so row i must
// hold the view whose value is i. The first two rows go into the left column of buttons, the last
// two into the right.
const Opcija kOpcije[4] = {
    {PrikazM4::PoRadnicima, "Po radnicima", "Tabela po radnicima sa iznosima za PIO"},
    {PrikazM4::PoMjesecima, "Po Mjesecima", "Tabela za sve radnike po mjesecima"},
    {PrikazM4::Obrazac, "M4 obrazac", "Štampa pojedinačnih M4 obrazaca"},
    {PrikazM4::RadnikPoMjesecima, "Radnik po mjesecima",
     "Tabela za jednog radnika po mjesecima (ne šalje se u PIO)"},
};

// Auto-default is off because a focused auto-default button would take Enter as a click, while in
// this window Enter moves to the next control.
QPushButton *dugme(QWidget *p, const char *ime, const QString &natpis, const QString &savet)
{
    auto *b = new QPushButton(natpis, p);
    b->setObjectName(QLatin1String(ime));
    b->setToolTip(savet);
    b->setAutoDefault(false);
    return b;
}

// Null and empty give an empty string, and outer blanks are cut, so that codes from the table
// compare equal to trimmed input.
QString sifra(const Value &v)
{
    return v.isNullOrEmpty() ? QString() : v.toString().trimmed();
}

} // namespace

// Returned by reference to a static inside the function, so a test assigns its script here and
// Prikaz finds it later.
std::function<void(FrmM4Ioppd &)> &FrmM4Ioppd::testSkripta()
{
    static std::function<void(FrmM4Ioppd &)> f;
    return f;
}

FrmM4Ioppd::FrmM4Ioppd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmM4Ioppd"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowMinimizeButtonHint);
    setModal(false);
    napravi();
}

// The grid lets go of the set before the pending edit is cancelled. closeEvent does the same, but
// a window can also be destroyed without being closed, for example together with its owner.
FrmM4Ioppd::~FrmM4Ioppd()
{
    kovra::datagrid::bindRecordset(m_grid, nullptr);
    if (imaNesnimljeno())
        m_rs->cancelUpdate();
}

FrmM4Ioppd *FrmM4Ioppd::Prikaz(const QString &obrazac, QWidget *owner)
{
    auto *w = new FrmM4Ioppd(owner);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(QStringLiteral("Obrazac ") + obrazac);
    w->m_izvestaj = obrazac;
    // setText does not emit editingFinished, so the first load has to be called explicitly below.
    w->m_godina->setText(QString::number(kovra::core::godinaKnjige(QDate::currentDate().year() - 1)));
    w->OsveziPrikaz();
    if (testSkripta()) {
        testSkripta()(*w);
        return w;
    }
    // From here the window deletes itself on closing; the returned pointer is valid only until
    // then.
    w->showMaximized();
    return w;
}

void FrmM4Ioppd::napravi()
{
    auto *lay = new QVBoxLayout(this);
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Picture1"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *p = new QHBoxLayout(panel);

    auto *lg = new QLabel(QStringLiteral("&Godina:"), panel);
    m_godina = new QLineEdit(panel);
    m_godina->setObjectName(QStringLiteral("txtGodina"));
    m_godina->setMaxLength(4);
    // Widths are counted in digits of the current font: with a digit 8 pixels wide the year box
    // gets at most 7 * 8 + 12 = 68 pixels.
    const int cifra = QFontMetrics(m_godina->font()).horizontalAdvance(QLatin1Char('0'));
    m_godina->setMaximumWidth(cifra * 7 + 12);
    lg->setBuddy(m_godina);
    p->addWidget(lg);
    p->addWidget(m_godina);
    p->addSpacing(10);

    auto *opcije = new QVBoxLayout;
    auto *opcije2 = new QVBoxLayout;
    // All four buttons have the same parent panel, which makes them one exclusive group although
    // they stand in two layouts.
    for (int i = 0; i < 4; ++i) {
        auto *o = new QRadioButton(QString::fromUtf8(kOpcije[i].natpis), panel);
        o->setObjectName(QStringLiteral("OptZbirni%1").arg(i));
        o->setToolTip(QString::fromUtf8(kOpcije[i].savet));
        m_opcije[i] = o;
        (i < 2 ? opcije : opcije2)->addWidget(o);
    }
    p->addLayout(opcije);
    p->addLayout(opcije2);

    m_radnik = new QLineEdit(panel);
    m_radnik->setObjectName(QStringLiteral("txtRadnik"));
    m_radnik->setToolTip(QStringLiteral("Unesite šifru radnika za prikaz samo njegovih podataka"));
    m_radnik->setMaxLength(6);
    m_radnik->setMaximumWidth(cifra * 8 + 12);
    // Enabled only by IzaberiPrikaz for the one-worker view; otvori reads the enabled state to
    // decide whether the code is used.
    m_radnik->setEnabled(false);
    auto *lr = new QLabel(QStringLiteral("&Radnik:"), panel);
    lr->setBuddy(m_radnik);
    p->addWidget(lr);
    p->addWidget(m_radnik);
    p->addStretch(1);

    m_popuni = dugme(panel, "cmdPopuni", QStringLiteral("&Popuni"),
                     QStringLiteral("Popuni obrazaca na osnovu podataka iz IOPPD obrasca (ovim se postojeću podaci brišu)"));
    m_stampa[0] = dugme(panel, "cmdStampa0", QStringLiteral("M4"), QStringLiteral("Štampa rekapitulacije po mesecima"));
    m_stampa[1] = dugme(panel, "cmdStampa1", QStringLiteral("Rekap"), QStringLiteral("Štampa rekapitulacije M4 obrasca"));
    m_stampa[2] = dugme(panel, "cmdStampa2", QStringLiteral("&Export u Excel"), QStringLiteral("Snimanje podataka u Excel"));
    m_izlaz = dugme(panel, "cmdIzlaz", QStringLiteral("&Izlaz"), QStringLiteral("Zatvori masku i odustani od štampe"));
    for (QPushButton *b : {m_popuni, m_stampa[0], m_stampa[1], m_stampa[2], m_izlaz})
        p->addWidget(b);
    lay->addWidget(panel);

    m_grid = new kovra::datagrid::DataGrid(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    for (const KolonaM4 &k : kKoloneM4)
        m_grid->addColumn(QString::fromUtf8(k.naslov), QString::fromLatin1(k.polje));
    // Columns from 9 on hold amounts, hence two decimals and right alignment.
    for (int k = 9; k < kBrojKolonaM4; ++k) {
        m_grid->column(k)->setNumberFormat(QStringLiteral("Fixed"));
        m_grid->column(k)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Wide enough for a 13-digit identity number, a date and an amount of
    // millions; two header lines for the longer captions.
    const QFontMetrics fm(m_grid->font());
    // One width in digits per column, in the order of kKoloneM4. At 8 pixels a digit the factor 15
    // gives 15 * 8 + 12 = 132 pixels. A column added without a factor here would count as 0 and be
    // 12 pixels wide.
    const int sirine[kBrojKolonaM4] = {6, 6, 7, 24, 15, 11, 11, 7, 6, 13, 11, 11, 11, 11, 11, 12, 12, 11, 11};
    for (int k = 0; k < kBrojKolonaM4; ++k)
        m_grid->column(k)->setWidth(fm.horizontalAdvance(QLatin1Char('0')) * sirine[k] + 12);
    m_grid->setHeadLines(2);
    m_grid->holdFields();
    m_grid->setColumnFooters(true);
    // Rows come only from the build; by hand they can be corrected in the M4 view but not added or
    // deleted.
    m_grid->setAllowAddNew(false);
    m_grid->setAllowDelete(false);
    m_grid->setMinimumHeight(240);
    lay->addWidget(m_grid, 1);

    // Checked before the signals are connected, so it does not start a load while the year box is
    // still empty. It matches the initial value of m_prikaz.
    m_opcije[2]->setChecked(true);

    // editingFinished comes on Enter and again when the focus leaves, so the text is compared with
    // the year last loaded to avoid a second reading.
    connect(m_godina, &QLineEdit::editingFinished, this, [this] {
        if (m_godina->text() != m_poslednjaGodina)
            OsveziPrikaz();
    });
    connect(m_radnik, &QLineEdit::editingFinished, this, [this] {
        if (m_prikaz == PrikazM4::RadnikPoMjesecima && m_radnik->text() != m_poslednjiRadnik)
            OsveziPrikaz();
    });
    // A change of view emits toggled twice, once for the button going off and once for the one
    // going on; only the latter selects.
    for (int i = 0; i < 4; ++i)
        connect(m_opcije[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                IzaberiPrikaz(kOpcije[i].prikaz);
        });
    connect(m_popuni, &QPushButton::clicked, this, [this] { Popuni(); });
    connect(m_stampa[0], &QPushButton::clicked, this, [this] { StampaPojedinacnihM4(); });
    connect(m_stampa[1], &QPushButton::clicked, this, [this] { Rekap(); });
    connect(m_stampa[2], &QPushButton::clicked, this, [this] { ExportUExcel(); });
    connect(m_izlaz, &QPushButton::clicked, this, [this] { close(); });
    connect(m_grid, &kovra::datagrid::DataGrid::afterColumnUpdate, this, [this](int k) {
        if (k >= 6)
            IzracunajZbirove();
    });
    connect(m_grid, &kovra::datagrid::DataGrid::headClick, this, [this](int) { IzracunajZbirove(); });
    // With several of these windows open, the grid that last received the focus is the one linked
    // last.
    connect(m_grid, &kovra::datagrid::DataGrid::gridFocusIn, this, [this] { poveziAktivniGrid(); });
}

// True while a row is being edited or added. A null or closed set gives false, so callers may use
// m_rs without a check after a true result.
bool FrmM4Ioppd::imaNesnimljeno() const
{
    return m_rs && m_rs->isOpen() && m_rs->editMode() != kovra::db::EditMode::None;
}

void FrmM4Ioppd::poveziAktivniGrid()
{
    if (m_rs && m_rs->isOpen())
        kovra::grid::VeziAktivniGrid(m_grid, m_rs);
}

bool FrmM4Ioppd::izgradi()
{
    // A failure is reported; nothing of the build stays.
    // M4 credits a pension record per identity number: two workers under
    // one number would put both wages on one person's record. Refused, the
    // year keeps no row under such a number (an earlier build's adds both
    // up), and is not built again on its own until the clerk asks.
    QStringList isti;
    // A refusal leaves the lambda by a plain return, so uradjeno alone would not tell it from a
    // finished build. The list isti is therefore declared outside and tested first.
    const bool uradjeno = kovra::core::izvrsiUzPrijavu(QStringLiteral("PopuniM4"), [&] {
        isti = istiJmbgM4(plateVeza(), m_godina->text());
        if (!isti.isEmpty()) {
            // The window still opens on the (empty) table.
            if (!kovra::db::Catalog(plateVeza()).hasTable(QStringLiteral("M4")))
                napraviTabeluM4(plateVeza());
            ukloniSpojeneM4(plateVeza(), m_godina->text(), isti);
            return;
        }
        PopuniM4(plateVeza(), m_godina->text());
        m_bezPitanja = false;
    });
    // Remembering the year stops OsveziPrikaz from building it again on finding it empty, which
    // after Popuni would show the same refusal twice. Popuni itself does not look at this field,
    // so the clerk can retry once the numbers are corrected.
    if (!isti.isEmpty()) {
        m_odbijenaGodina = m_godina->text();
        kovra::core::javiIstiJmbg(isti, QStringLiteral("Obrazac M4"), QStringLiteral("Obrazac M4"));
        return false;
    }
    return uradjeno;
}

// Replaces m_rs with a fresh set and leaves the grid unbound; OsveziPrikaz binds it after the
// columns are laid out. Errors pass to the caller.
void FrmM4Ioppd::otvori()
{
    kovra::datagrid::bindRecordset(m_grid, nullptr);
    if (imaNesnimljeno())
        m_rs->cancelUpdate();
    // A code left in the disabled worker box is ignored, so the other views are not narrowed by
    // it.
    m_rs = otvoriPrikazM4(plateVeza(), m_prikaz, m_godina->text(),
                          m_radnik->isEnabled() ? m_radnik->text() : QString());
    if (m_rs->lockType() != kovra::db::LockType::ReadOnly) {
        // A corrected row of the M4 table updates the footers.
        connect(m_rs.get(), &kovra::db::Recordset::recordChangeComplete, this,
                [this](kovra::db::ChangeReason r) {
                    if (r == kovra::db::ChangeReason::Update)
                        IzracunajZbirove();
                });
    }
}

void FrmM4Ioppd::OsveziPrikaz()
{
    // A message box opened during the build can take the focus from an edit box and set off
    // editingFinished; the flag turns back a refresh that starts inside another.
    if (m_osvezava)
        return;
    m_osvezava = true;
    // Noted before reading, so that a year that fails to load is not tried again each time the box
    // loses focus.
    m_poslednjaGodina = m_godina->text();
    m_poslednjiRadnik = m_radnik->text();
    try {
        // The table must exist before otvori reads it. Even a refused build creates it empty.
        if (m_prikaz == PrikazM4::Obrazac && !kovra::db::Catalog(plateVeza()).hasTable(QStringLiteral("M4")))
            izgradi();
        otvori();
        // A year without rows is built from its returns at once.
        if (m_prikaz == PrikazM4::Obrazac && m_rs->isEmptySet() && ispravnaGodinaM4(m_godina->text()) &&
            m_godina->text() != m_odbijenaGodina) {
            // If the build returns false, the empty set opened above stays in m_rs and is bound
            // further down, so the window shows an empty table.
            kovra::datagrid::bindRecordset(m_grid, nullptr);
            if (izgradi())
                otvori();
        }
    } catch (const kovra::Error &e) {
        kovra::core::msgBox(QStringLiteral("Greska u pristupu podacima za obrazac ") + m_izvestaj +
                                QString::number(e.number()) + QLatin1Char(' ') + e.description(),
                            Stil::OKOnly);
        // Cleared on this way out too; otherwise each later refresh would return at once.
        m_osvezava = false;
        return;
    }
    IzracunajZbirove();
    // Columns 11 to 13 change their field with the view, so they get the new names before the set
    // is bound.
    rasporedKolona();
    m_grid->setAllowUpdate(m_prikaz == PrikazM4::Obrazac);
    kovra::datagrid::bindRecordset(m_grid, m_rs);
    poveziAktivniGrid();
    m_osvezava = false;
}

// Columns 0, 1, 9 and 11 are visible in each view. The M4 view shows 0 to 9 and 11 to 13; "Po
// radnicima" 0 to 6, 9, 11 and 14; "Po Mjesecima" 0, 1 and 9 to 18; the one-worker view all but 7
// and 8.
void FrmM4Ioppd::rasporedKolona()
{
    const bool m4 = m_prikaz == PrikazM4::Obrazac;
    const bool poMjesecima = m_prikaz == PrikazM4::PoMjesecima;
    const bool poRadnicima = m_prikaz == PrikazM4::PoRadnicima;
    for (int k = 2; k <= 6; ++k)
        m_grid->column(k)->setVisible(!poMjesecima);
    for (int k : {7, 8})
        m_grid->column(k)->setVisible(m4);
    m_grid->column(10)->setVisible(!m4 && !poRadnicima);
    auto kolona = [this](int k, const char *polje, const char *naslov, bool vidljiva) {
        m_grid->column(k)->setDataField(QLatin1String(polje));
        m_grid->column(k)->setCaption(QString::fromLatin1(naslov));
        m_grid->column(k)->setVisible(vidljiva);
    };
    if (m4) {
        m_grid->column(11)->setDataField(QStringLiteral("Doprinos"));
        m_grid->column(11)->setCaption(QStringLiteral("Doprinos"));
        kolona(12, "BrutoNaknade", "Bruto Naknade", true);
        kolona(13, "DoprinosNaknada", "Doprinos Naknada", true);
    } else {
        m_grid->column(11)->setDataField(QStringLiteral("PIO"));
        m_grid->column(11)->setCaption(QStringLiteral("PIO"));
        kolona(12, "Zdravstvo", "Zdravstvo", !poRadnicima);
        kolona(13, "Nezaposleni", "Nezaposleni", !poRadnicima);
    }
    m_grid->column(14)->setVisible(!m4);
    for (int k = 15; k <= 18; ++k)
        m_grid->column(k)->setVisible(!m4 && !poRadnicima);
}

void FrmM4Ioppd::IzracunajZbirove()
{
    // The totals come keyed by column and need not cover each one, so old texts are cleared first;
    // otherwise a column could keep the total of the previous view.
    for (int k = 0; k < kBrojKolonaM4; ++k)
        m_grid->column(k)->setFooterText({});
    try {
        const QMap<int, Money> z = zbiroviPrikazaM4(plateVeza(), m_prikaz, m_godina->text(), m_rs);
        for (auto it = z.cbegin(); it != z.cend(); ++it)
            m_grid->column(it.key())->setFooterText(it.value().formatLocale(2, true));
    } catch (const kovra::Error &) {
        // The footers stay empty: the grid itself shows what could be read.
    }
}

void FrmM4Ioppd::IzaberiPrikaz(PrikazM4 p)
{
    // Checking the button emits toggled, whose handler calls this method again with the same view.
    // That inner call does the work, and the return keeps it from being done twice.
    if (!m_opcije[int(p)]->isChecked()) {
        m_opcije[int(p)]->setChecked(true);   // comes back here through the button
        return;
    }
    m_prikaz = p;
    m_izvestaj = izvestajPrikaza(p);
    // Must precede OsveziPrikaz, because otvori takes the worker code only from an enabled box.
    m_radnik->setEnabled(p == PrikazM4::RadnikPoMjesecima);
    OsveziPrikaz();
    m_stampa[0]->setEnabled(p == PrikazM4::Obrazac);
    m_stampa[1]->setEnabled(p != PrikazM4::Obrazac);
}

void FrmM4Ioppd::Popuni()
{
    if (!m_bezPitanja
        && kovra::core::msgBox(QStringLiteral("Popunjavanje podataka za M4 obrazac se vrši na odnovu uradjenih IOPPD "
                                              "obrazaca za selektovanu godinu.\nDa li želite popunjavanje obrasca M4"),
                               Stil::YesNo | Stil::Question, QStringLiteral("Obrazac M4"))
               != Odgovor::Yes)
        return;
    // The build refuses two workers under one identity number, naming them.
    kovra::datagrid::bindRecordset(m_grid, nullptr);
    // The edit is dropped, not saved, as the build replaces the year's rows anyway.
    if (imaNesnimljeno())
        m_rs->cancelUpdate();
    izgradi();
    // Runs whatever izgradi returned, because the grid was unbound above and needs a set again.
    OsveziPrikaz();
}

void FrmM4Ioppd::StampaPojedinacnihM4()
{
    QString prvi;
    // The range starts at the worker of the current row; without a current row the field is
    // offered empty.
    if (m_rs && m_rs->isOpen() && !m_rs->bof() && !m_rs->eof())
        prvi = sifra(m_rs->value(QStringLiteral("Radnik")));
    kovra::registry::PromptArray tekst = {
        {QStringLiteral("Od Radnika"), prvi, QStringLiteral("6")},
        {QStringLiteral("Do Radnika"), QStringLiteral("9999"), QStringLiteral("6")},
    };
    kovra::registry::FrmDialog d(this);
    d.Prikaz(tekst, QStringLiteral("Štampa M4 obrasca za radnike"),
             QStringLiteral("Unesite početnu i krajnju šifru radnika za koje želite štampu obrasca M4"));
    if (!d.bOk)
        return;
    // The entered codes are read back from the second element of each prompt row, where the
    // defaults stood.
    stampajPojedinacne(tekst[0][1].toString(), tekst[1][1].toString());
}

bool FrmM4Ioppd::stampajPojedinacne(const QString &odRadnika, const QString &doRadnika)
{
    if (!m_rs || !m_rs->isOpen())
        return false;
    // Here a pending correction is saved, unlike on refresh or closing, so that the printed forms
    // include it.
    if (imaNesnimljeno())
        m_rs->update();
    const QString od = odRadnika.trimmed(), doR = doRadnika.trimmed(), godina = m_godina->text();
    // Codes compared as text; equal codes print exactly that worker.
    auto kopija = m_rs->clone();
    const int fGod = kopija->fieldIndex(QStringLiteral("Godina")), fRad = kopija->fieldIndex(QStringLiteral("Radnik"));
    // The filter is set on the clone, not on the set the grid is bound to. Codes are compared
    // character by character: with 0005 to 0010, the code 0007 passes, but 12 does not, since "1"
    // sorts after "0".
    kopija->setFilter(kovra::db::Criteria::fromPredicate([=](const kovra::db::RowView &r) {
        const QString g = sifra(r.value(fGod)), s = sifra(r.value(fRad));
        if (g != godina)
            return false;
        return od == doR ? s == od : (s >= od && s <= doR);
    }));
    if (kopija->recordCount() == 0) {
        kovra::core::msgBox(QStringLiteral("Ne postoje podaci za štampu"), Stil::OKOnly | Stil::Information);
        return false;
    }
    // The report reads a set of its own holding only the chosen rows.
    QList<kovra::db::FieldInfo> polja;
    for (int i = 0; i < kopija->fieldCount(); ++i) {
        kovra::db::FieldInfo f = kopija->fieldInfo(i);
        // The rows are written into the new set below, so no field may stay read-only, and with
        // the table name cleared the fields no longer refer to a source table.
        f.readOnly = false;
        f.baseTable.clear();
        polja << f;
    }
    auto izbor = kovra::db::Recordset::createDetached(polja);
    for (kopija->moveFirst(); !kopija->eof(); kopija->moveNext()) {
        izbor->addNew();
        for (int i = 0; i < kopija->fieldCount(); ++i)
            izbor->setValue(i, kopija->value(i));
        izbor->update();
    }
    izbor->moveFirst();
    auto *w = new kovra::reports::FrmIzvestaji;
    w->Prikaz(QStringLiteral("M4"), izbor, {}, kovra::core::state().FajlIzvestaja, false, false, 0);
    return true;
}

void FrmM4Ioppd::Rekap()
{
    // The M4 view has no summary; its button is disabled in IzaberiPrikaz, and this check also
    // covers direct calls.
    if (m_prikaz == PrikazM4::Obrazac || !m_rs || !m_rs->isOpen())
        return;
    auto *w = new kovra::reports::FrmIzvestaji;
    const QString fajl = kovra::core::state().FajlIzvestaja;
    if (m_prikaz == PrikazM4::PoRadnicima) {
        // The report reads its own rows for the year, bound.
        w->ParametarDodaj(QStringLiteral("Godina"), Value(m_godina->text()));
        w->Prikaz(m_izvestaj, {}, {}, fajl, false, false, 0);
        return;
    }
    w->bSubreport = true;
    w->ParametarDodaj(QStringLiteral("Godina"), Value(m_godina->text()));
    w->Prikaz(m_izvestaj, m_rs->clone(), {}, fajl, false, false, 0);
}

QString FrmM4Ioppd::ExportUExcel()
{
    if (!m_rs || !m_rs->isOpen())
        return {};
    // Linked again first, so the export takes this window's grid and set even if another was
    // linked meanwhile.
    auto g = kovra::grid::VeziAktivniGrid(m_grid, m_rs);
    return g ? g->ExportUExcel(QStringLiteral("M4 obrazac")) : QString();
}

void FrmM4Ioppd::keyPressEvent(QKeyEvent *e)
{
    // An edit box emits editingFinished on Enter before the key arrives here, so a changed year is
    // loaded and then the focus moves on.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        // While a row is being edited, Escape is consumed and the window stays open, so one key
        // press cannot lose the correction.
        if (!imaNesnimljeno())
            close();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Closing by other means discards an unsaved row without asking; the grid is unbound first, as in
// otvori.
void FrmM4Ioppd::closeEvent(QCloseEvent *e)
{
    kovra::datagrid::bindRecordset(m_grid, nullptr);
    if (imaNesnimljeno())
        m_rs->cancelUpdate();
    QDialog::closeEvent(e);
}

} // namespace kovra::forms_annual
