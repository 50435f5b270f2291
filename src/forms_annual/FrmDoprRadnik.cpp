/*
 * Lists one worker's run lines of one payment year in an editable grid with totals in the footers.
 * PrikaziMesece opens the recordset from the two text boxes and binds it to the grid; the footers,
 * the recalculation and the export then work on that same m_rs, which is null until a list has
 * opened. A saved correction comes back through the recordset's change signal and refreshes the
 * totals. The recalculation hands the listed lines to preracunajPoslodavca and then loads the list
 * again, since the new amounts are written straight to the database.
 */
#include "FrmDoprRadnik.h"

#include "DoprinosiPoslodavca.h"
#include "ProzorPomoc.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "grid/GridState.h"
#include "grid/clsGrid.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/NumberFormat.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/Connection.h"
#include "platform/types/Error.h"
#include "registry/RegistryState.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace kovra::forms_annual {

namespace Stil = kovra::core::Stil;
using kovra::Money;
using kovra::Value;
using kovra::datagrid::DataGrid;
using kovra::db::Connection;

namespace {

// Shared by the list and by the resync of a single row, so both give the same fields in the same
// order; each adds its own WHERE, hence the space at the end. The header's number goes under the
// alias obrbr, which leaves the name Broj to the run line.
const QString kPolja = QStringLiteral(
    "SELECT Obracun0.Mesec, Obracun.Bruto, Obracun.PIO, Obracun.PIOIznos, Obracun.Zdravstvo, "
    "Obracun.ZdravstvoIznos, Obracun.Nezaposleni, Obracun.NezaposleniIznos, Obracun.PIO_posl, "
    "Obracun.Pio_posl_Izn, Obracun.Zdravstvo_posl, Obracun.Zdravstvo_posl_Izn, Obracun.Nezaposleni_posl, "
    "Obracun.Nezaposleni_posl_Izn, Obracun0.UMesecu, Obracun0.UGodini, Obracun0.Broj AS obrbr, Obracun.Broj, "
    "Obracun.Radnik FROM Obracun INNER JOIN Obracun0 ON Obracun.Broj = Obracun0.Broj ");

// Index = grid column; 1 to 13 are totalled.
const detail::KolonaGrida kKolone[] = {
    {"Mesec", "Mesec", ""},
    {"Bruto", "Bruto", "Fixed"},
    {"Pio", "PIO", "Fixed"},
    {"Pio Radnik", "PioIznos", "Fixed"},
    {"Zdravstvo", "Zdravstvo", ""},
    {"Zdravstvo Radnik", "ZdravstvoIznos", "Fixed"},
    {"Nezaposleni", "Nezaposleni", ""},
    {"Nezaposleni Radnik", "NezaposleniIznos", "Fixed"},
    {"Pio posl. %", "pio_posl", ""},
    {"Pio poslodavac", "pio_posl_izn", "Fixed"},
    {"Zdr. posl %", "zdravstvo_posl", ""},
    {"Zdravstvo Poslodavac", "zdravstvo_posl_izn", "Fixed"},
    {"Nezap. poslod. %", "nezaposleni_posl", ""},
    {"Nezap. Poslod.", "Nezaposleni_posl_izn", "Fixed"},
    {"UGodini", "UGodini", ""},
    {"UMesecu", "UMesecu", ""},
    {"Broj", "Broj", ""},
    {"Radnik", "Radnik", ""},
};
constexpr int kPrvaZbir = 1, kPoslednjaZbir = 13;

// A sum as the footers show it: an amount as every amount of the program
// (two decimals, thousands grouped), a sum of rates in the rates' own form.
bool jeStopa(int kolona) { return kolona >= 2 && kolona <= 12 && kolona % 2 == 0; }

QString prikazZbira(int kolona, const Money &m)
{
    // The even columns 2 to 12 hold rates, the odd ones and the gross in column 1 hold amounts:
    // column 8 is shown as a rate, column 9 with two decimals.
    return jeStopa(kolona) ? kovra::datagrid::formatRate(m.toDouble()) : m.formatLocale(2, true);
}

} // namespace

FrmDoprRadnik::FrmDoprRadnik(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDoprRadnik"));
    setWindowTitle(QStringLiteral("Pregled Doprinosa za radnika po mesecima"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *lay = new QVBoxLayout(this);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("Picture1"));
    // Lets eventFilter see mouse presses that reach the panel itself, which is how the hidden
    // button is brought up.
    m_panel->installEventFilter(this);
    auto *gore = new QHBoxLayout(m_panel);
    gore->setContentsMargins(0, 0, 0, 0);
    m_radnik = new QLineEdit(m_panel);
    m_radnik->setObjectName(QStringLiteral("Text1_0"));
    m_godina = new QLineEdit(m_panel);
    m_godina->setObjectName(QStringLiteral("Text1_1"));
    const int z = QFontMetrics(m_radnik->font()).horizontalAdvance(QStringLiteral("000000"));
    for (QLineEdit *e : {m_radnik, m_godina})
        e->setFixedWidth(z + 16);
    auto *lr = new QLabel(QStringLiteral("Radnik:"), m_panel);
    lr->setBuddy(m_radnik);
    auto *lg = new QLabel(QStringLiteral("Godina:"), m_panel);
    lg->setBuddy(m_godina);
    m_ime = new QLabel(m_panel);
    m_ime->setObjectName(QStringLiteral("lblRadnik"));
    m_ime->setMinimumWidth(QFontMetrics(m_ime->font()).horizontalAdvance(QLatin1Char('M')) * 24);
    QFont jak = m_ime->font();
    jak.setBold(true);
    m_ime->setFont(jak);
    auto *prikaz = new QPushButton(QStringLiteral("Prikaz"), m_panel);
    prikaz->setObjectName(QStringLiteral("cmdPrikaz0"));
    m_izracunaj = new QPushButton(QStringLiteral("Izračunaj"), m_panel);
    m_izracunaj->setObjectName(QStringLiteral("cmdPrikaz1"));
    m_izracunaj->setToolTip(QStringLiteral("Izračunavanje doprinosa na teret poslodavca prema ubačenim procentima"));
    // Hidden at first, because it overwrites the employer's amounts of the whole list;
    // prebaciIzracunaj shows it.
    m_izracunaj->hide();
    auto *excel = new QPushButton(QStringLiteral("&Excel"), m_panel);
    excel->setObjectName(QStringLiteral("cmdStampa"));
    excel->setToolTip(QStringLiteral("Snimanje podataka (za slanje u elektronskom obliku u DJP)"));
    // Without this, Enter in one of the text boxes would press a button of the dialog.
    for (QPushButton *b : {prikaz, m_izracunaj, excel})
        b->setAutoDefault(false);
    gore->addWidget(lr);
    gore->addWidget(m_radnik);
    gore->addWidget(m_ime);
    gore->addWidget(lg);
    gore->addWidget(m_godina);
    gore->addSpacing(12);
    gore->addWidget(prikaz);
    gore->addWidget(m_izracunaj);
    gore->addWidget(excel);
    gore->addStretch(1);
    lay->addWidget(m_panel);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("gridD"));
    detail::dodajKolone(m_grid, kKolone);
    m_grid->setAllowAddNew(false);
    m_grid->setAllowDelete(false);
    m_grid->setAllowUpdate(true);
    m_grid->setColumnFooters(true);
    m_grid->setHeadLines(2);
    m_grid->setMinimumSize(960, 260);
    lay->addWidget(m_grid, 1);

    // Connected before Prikaz fills the box, so the name appears for a code passed in as well as
    // for a typed one.
    connect(m_radnik, &QLineEdit::textChanged, this, [this] { imeRadnika(); });
    connect(prikaz, &QPushButton::clicked, this, &FrmDoprRadnik::PrikaziMesece);
    connect(m_izracunaj, &QPushButton::clicked, this, &FrmDoprRadnik::zbir);
    connect(excel, &QPushButton::clicked, this, &FrmDoprRadnik::Excel);
    connect(m_grid, &DataGrid::headClick, this, [this](int) { SaberiKolone(); });
}

FrmDoprRadnik::~FrmDoprRadnik()
{
    // The grid is a child widget and is deleted only after the member m_rs has been released, so
    // the two are parted here while both still exist.
    kovra::datagrid::bindRecordset(m_grid, nullptr);
}

void FrmDoprRadnik::Prikaz(const QString &spRadnik, const QString &spGod, QWidget *owner)
{
    // Setting the worker's code also looks up the name through textChanged; the list is loaded
    // before the window is shown.
    FrmDoprRadnik w(owner ? owner : kovra::core::roditeljDijaloga());
    w.m_radnik->setText(spRadnik);
    w.m_godina->setText(spGod);
    w.PrikaziMesece();
    kovra::registry::pokaziModalno(w);
}

void FrmDoprRadnik::imeRadnika()
{
    try {
        const auto rs = detail::plate().query(QStringLiteral("SELECT Prezime, Ime FROM Radnik WHERE Radnik = ?"),
                                     {m_radnik->text().trimmed()});
        if (rs->eof()) {
            m_ime->setText(QStringLiteral("???"));
            return;
        }
        m_ime->setText((rs->value(0).toString().trimmed() + QLatin1Char(' ') + rs->value(1).toString().trimmed()).trimmed());
    } catch (const kovra::Error &e) {
        m_ime->setText(QStringLiteral("???"));
        kovra::core::PrijaviGresku(QStringLiteral("frmDoprRadnik.Ime"), e.number(), e.description(), true, false);
    }
}

void FrmDoprRadnik::PrikaziMesece()
{
    // The old list is taken off the grid and its signal cut before it is released: recordset()
    // hands out shared pointers, so the object may outlive this window's hold on it.
    kovra::datagrid::bindRecordset(m_grid, nullptr);
    if (m_rs)
        disconnect(m_rs.get(), nullptr, this, nullptr);
    m_rs.reset();
    try {
        auto rs = kovra::db::Recordset::create();
        // The query joins two tables; corrections made in the grid belong to the run line, not to
        // the run's header.
        rs->setUniqueTable(QStringLiteral("Obracun"));
        // The run and the worker together pick out the one joined row to be read again.
        rs->setResyncCommand(kPolja + QStringLiteral("WHERE Obracun.Broj = ? AND Obracun.Radnik = ?"));
        // The year and the worker are bound values of the statement.
        rs->open(kPolja + QStringLiteral("WHERE Obracun0.UGodini = ? AND Obracun.Radnik = ? "
                                         "ORDER BY Obracun0.Godina, Obracun0.Mesec"),
                 &detail::plate(), kovra::db::LockType::Optimistic, {m_godina->text().trimmed(), m_radnik->text().trimmed()});
        // Set only after open has succeeded, so a failed load leaves m_rs null and the other
        // methods find no list.
        m_rs = rs;
        // Totals follow a saved change of a row; the other change reasons are ignored.
        connect(m_rs.get(), &kovra::db::Recordset::recordChangeComplete, this, [this](kovra::db::ChangeReason r) {
            if (r == kovra::db::ChangeReason::Update)
                SaberiKolone();
        });
        kovra::datagrid::bindRecordset(m_grid, m_rs);
    } catch (const kovra::Error &e) {
        kovra::core::PrijaviGresku(QStringLiteral("frmDoprRadnik.PrikaziMesece"), e.number(), e.description(), true,
                                   true);
    }
    // Runs after a failed load too, which puts the footers back to zero instead of leaving the
    // previous worker's totals.
    SaberiKolone();
}

void FrmDoprRadnik::SaberiKolone()
{
    for (int k = kPrvaZbir; k <= kPoslednjaZbir; ++k) {
        // Starts at zero for each column. Empty values are skipped, and a field that is not found,
        // or a missing recordset, leaves the total at zero.
        Money s;
        if (m_rs && m_rs->isOpen()) {
            const int f = m_rs->fieldIndex(QString::fromLatin1(kKolone[k].polje));
            for (int r = 0; f >= 0 && r < m_rs->recordCount(); ++r) {
                const Value v = m_rs->valueAt(r, f);
                if (!v.isNullOrEmpty())
                    s += v.toMoney();
            }
        }
        m_grid->column(k)->setFooterText(prikazZbira(k, s));
    }
}

void FrmDoprRadnik::zbir()
{
    if (!m_rs || !m_rs->isOpen() || m_rs->recordCount() == 0)
        return;
    try {
        // A correction still being typed is dealt with first, because the loop below reads its
        // gross and rates from the recordset.
        detail::sacuvajIzmjenu(m_grid, m_rs);
        QList<LinijaPoslodavca> linije;
        auto f = [&](const char *ime) { return m_rs->fieldIndex(QString::fromLatin1(ime)); };
        const int broj = f("Broj"), radnik = f("Radnik"), bruto = f("Bruto");
        const int stope[] = {f("PIO_posl"), f("Zdravstvo_posl"), f("Nezaposleni_posl")};
        // Goes through the rows by index, so the grid's current row does not move while the lines
        // are gathered.
        for (int r = 0; r < m_rs->recordCount(); ++r) {
            LinijaPoslodavca l;
            l.broj = qint32(m_rs->valueAt(r, broj).toInt());
            l.radnik = m_rs->valueAt(r, radnik).toString();
            l.bruto = m_rs->valueAt(r, bruto);
            for (int i = 0; i < 3; ++i)
                l.stope[i] = m_rs->valueAt(r, stope[i]);
            linije << l;
        }
        // All lines are written or none: an empty gross or rate in one of them throws. For a gross
        // of 1234.50 and a rate of 5.5 the exact amount is 67.8975, stored as 67.90.
        preracunajPoslodavca(detail::plate(), linije);
    } catch (const kovra::Error &e) {
        kovra::core::PrijaviGresku(QStringLiteral("zbir"), e.number(), e.description(), true, true);
        return;
    }
    // Reads the text boxes again, so a year or worker typed since the last display decides which
    // list appears.
    PrikaziMesece();
}

void FrmDoprRadnik::Excel()
{
    if (!m_rs || !m_rs->isOpen())
        return;
    kovra::grid::VeziAktivniGrid(m_grid, m_rs)->ExportUExcel(QStringLiteral("Evidencija obračuna za radnika ")
                                                             + m_ime->text());
}

void FrmDoprRadnik::prebaciIzracunaj()
{
    // The first click shows the button, the next one hides it again.
    m_izracunaj->setVisible(!m_izracunaj->isVisible());
}

bool FrmDoprRadnik::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_panel && e->type() == QEvent::MouseButtonPress)
        prebaciIzracunaj();
    // The press is only observed, not swallowed, so the panel still handles it as usual.
    return QDialog::eventFilter(o, e);
}

void FrmDoprRadnik::done(int r)
{
    // Escape and the title bar's close button both end in done(), so a row still being edited is
    // dealt with here, before the dialog closes.
    detail::ponistiIzmjenu(m_grid, m_rs);
    QDialog::done(r);
}

} // namespace kovra::forms_annual
