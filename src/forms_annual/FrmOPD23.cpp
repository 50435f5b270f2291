/*
 * Shows the stored OPD23 rows of one year and runs the window's actions on them. Prikaz builds the
 * window, and otvori sets it up for one form and ends in otvoriRedove, which opens m_rs, binds it
 * to the grid and has ZbirOPD23 fill the footers. m_prikazanaGodina is the year of the rows on
 * screen, while godina() reads the text in the box; the two can differ until promenaGodine has
 * run. Stampa, SnimiOPD3 and Popuni deal with a pending grid edit first, because what follows
 * reads or rebuilds the table itself. m_rs is null while no rows are open, so the actions that
 * need rows test it.
 */
#include "FrmOPD23.h"

#include "FrmDoprRadnik.h"
#include "Opd23.h"
#include "Opd3File.h"
#include "ProzorPomoc.h"

#include "core/Jmbg.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/Options.h"
#include "core/Startup.h"
#include "grid/GridState.h"
#include "grid/clsGrid.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/Connection.h"
#include "platform/db/Schema.h"
#include "platform/paths/Paths.h"
#include "platform/types/Error.h"
#include "registry/ParameterDialogs.h"
#include "registry/RegistryState.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kovra::forms_annual {

namespace Stil = kovra::core::Stil;
using kovra::datagrid::DataGrid;
using kovra::db::Connection;

namespace {

// Index = grid column; 6 to 19 are totalled in the same order as iznosiOPD23().
// Every amount shows its two decimals, as the totals under them do.
const detail::KolonaGrida kKolone[] = {
    {"Godina", "Godina", ""},
    {"Radnik sifra", "Radnik", ""},
    {"Prezime i Ime", "ImeiPrezime", ""},
    {"PIB radnika", "JMBG", ""},
    {"Od", "PeriodOd", ""},
    {"Do", "PeriodDo", ""},
    {"Obracunat Bruto", "UBruto", "Fixed"},
    {"Ukupno Obračunat PIO", "UPio", "0.00"},
    {"Isplaćen Neto", "Neto", "0.00"},
    {"Isplacen Bruto", "Bruto", "Fixed"},
    {"Ukupno Porez", "UPorez", "Fixed"},
    {"PIO", "PIO", "Fixed"},
    {"Zdravstvo", "Zdravstvo", "Fixed"},
    {"Nezaposleni", "Nezaposleni", "Fixed"},
    {"Radnik PIO", "RadnikPIO", "Fixed"},
    {"Radnik Zdravstvo", "RZdravstvo", "Fixed"},
    {"Radnik Nezaposleni", "RNezaposleni", "Fixed"},
    {"Poslodavac Pio", "PPio", "Fixed"},
    {"Poslodavac Zdravstvo", "PZdravstvo", "Fixed"},
    {"Poslodavac Nezaposleni", "PNezaposleni", "Fixed"},
};
// Ties grid columns to totals: column k takes total k - 6, so column 11 (PIO) shows the total at
// index 5. A column inserted before the amounts must move this number too.
constexpr int kPrvaIznos = 6;

// The object name is the key by which dugme() finds the button later. Auto-default is off so that
// QDialog does not pick one of these buttons to be pressed by Enter.
QPushButton *napraviDugme(QWidget *p, const char *ime, const QString &natpis, const QString &savet)
{
    auto *b = new QPushButton(natpis, p);
    b->setObjectName(QString::fromLatin1(ime));
    b->setToolTip(savet);
    b->setAutoDefault(false);
    return b;
}

// The defined width of the worker code, which limits the range prompt.
int sirinaSifre()
{
    // Falls back to 4 when the schema has no such table or column, or gives the column no positive
    // size; 4 also fits the "9999" that Stampa suggests as the last code.
    if (const auto *t = kovra::db::SchemaRegistry::global().table(QStringLiteral("Radnik")))
        if (const auto *c = t->column(QStringLiteral("Radnik")); c && c->size > 0)
            return c->size;
    return 4;
}

} // namespace

FrmOPD23::FrmOPD23(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOPD23"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    napravi();
}

// Unbinds explicitly because zatvoriRedove returns at once when m_rs is already null, as it is
// after done(). The grid is a child widget and still exists here; QWidget deletes it after this
// body.
FrmOPD23::~FrmOPD23()
{
    kovra::datagrid::bindRecordset(m_grid, nullptr);
    zatvoriRedove();
}

// Returns null for a name that no button has. otvori uses the result without a test, so the names
// there must match those given in napravi.
QPushButton *FrmOPD23::dugme(const QString &objectName) const
{
    return findChild<QPushButton *>(objectName);
}

// Builds the widgets and connections only; no data is read here. otvori must follow to choose the
// visible buttons and open the rows.
void FrmOPD23::napravi()
{
    auto *lay = new QVBoxLayout(this);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Picture1"));
    auto *gore = new QHBoxLayout(panel);
    gore->setContentsMargins(0, 0, 0, 0);
    auto *lbl = new QLabel(QStringLiteral("Godina:"), panel);
    m_godina = new QLineEdit(panel);
    m_godina->setObjectName(QStringLiteral("txtGodina"));
    m_godina->setMaxLength(4);
    // Five digits plus 16 pixels for a box of at most four characters, so the year fits beside the
    // frame and the cursor.
    m_godina->setFixedWidth(QFontMetrics(m_godina->font()).horizontalAdvance(QStringLiteral("00000")) + 16);
    lbl->setBuddy(m_godina);
    gore->addWidget(lbl);
    gore->addWidget(m_godina);
    gore->addSpacing(12);
    auto *opd2 = napraviDugme(panel, "cmdStampa0", QStringLiteral("OPD&2"), QStringLiteral("Stampa obrasca OPD2 "));
    auto *opd3 = napraviDugme(panel, "cmdStampa1", QStringLiteral("OPD&3"), QStringLiteral("Stampa obrasca OPD3"));
    const QString savetSlanje = QStringLiteral("Snimanje podataka (za slanje u elektronskom obliku u DJP)");
    auto *snimi = napraviDugme(panel, "cmdStampa2", QStringLiteral("&Snimi"), savetSlanje);
    auto *excel = napraviDugme(panel, "cmdStampa3", QStringLiteral("&Excel"), savetSlanje);
    auto *popuni = napraviDugme(panel, "cmdPopuni", QStringLiteral("&Popuni"),
                                QStringLiteral("Popuni obrazaca na osnovu podataka iz obračuna (ovim se postojeću "
                                               "podaci brišu)"));
    auto *dopr = napraviDugme(panel, "cmdDopr", QStringLiteral("Doprinosi"),
                              QStringLiteral("Pregled doprinosa po mesecima za selektovanog radnika"));
    auto *izlaz = napraviDugme(panel, "cmdIzlaz", QStringLiteral("&Izlaz"),
                               QStringLiteral("Zatvori masku i odustani od štampe"));
    for (QPushButton *b : {opd2, opd3, snimi, excel, popuni, dopr})
        gore->addWidget(b);
    gore->addStretch(1);
    gore->addWidget(izlaz);
    lay->addWidget(panel);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    detail::dodajKolone(m_grid, kKolone);
    m_grid->column(2)->setWidth(200);
    // Amount columns share one width, measured on the longest piece of a heading; the heading can
    // break because the grid has two head lines.
    for (int k = kPrvaIznos; k < m_grid->columnCount(); ++k)
        m_grid->column(k)->setWidth(QFontMetrics(m_grid->font()).horizontalAdvance(QStringLiteral("Obračunat PIO")) + 16);
    // Wide enough for thirteen digits, the length of a JMBG, which this column shows.
    m_grid->column(3)->setWidth(QFontMetrics(m_grid->font()).horizontalAdvance(QStringLiteral("0000000000000")) + 16);
    m_grid->setAllowAddNew(false);
    m_grid->setAllowDelete(false);
    m_grid->setAllowUpdate(true);
    m_grid->setColumnFooters(true);
    m_grid->setHeadLines(2);
    m_grid->setMinimumSize(900, 300);
    lay->addWidget(m_grid, 1);

    connect(opd2, &QPushButton::clicked, this, [this] { Stampa(0); });
    connect(opd3, &QPushButton::clicked, this, [this] { Stampa(1); });
    connect(snimi, &QPushButton::clicked, this, &FrmOPD23::SnimiOPD3);
    connect(excel, &QPushButton::clicked, this, &FrmOPD23::Excel);
    connect(popuni, &QPushButton::clicked, this, &FrmOPD23::Popuni);
    connect(dopr, &QPushButton::clicked, this, &FrmOPD23::Doprinosi);
    connect(izlaz, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // editingFinished comes on Enter and also when the box loses focus, so one change of year can
    // call promenaGodine twice; its first test absorbs the repeat.
    connect(m_godina, &QLineEdit::editingFinished, this, &FrmOPD23::promenaGodine);
    // Only amount columns have a footer total, so an edit in columns 0 to 5 needs no new sums.
    connect(m_grid, &DataGrid::afterColumnUpdate, this, [this](int k) {
        if (k >= kPrvaIznos)
            ZbirOPD23();
    });
    connect(m_grid, &DataGrid::headClick, this, [this](int) { ZbirOPD23(); });
}

// The window lives on the stack, so it is destroyed, with its rows, as soon as the modal call
// returns. Without an owner the parent comes from roditeljDijaloga().
void FrmOPD23::Prikaz(const QString &obrazac, QWidget *owner)
{
    FrmOPD23 w(owner ? owner : kovra::core::roditeljDijaloga());
    w.otvori(obrazac);
    w.setWindowState(w.windowState() | Qt::WindowMaximized);
    kovra::registry::pokaziModalno(w);
}

void FrmOPD23::otvori(const QString &obrazac)
{
    // Set before the rows are opened, because the error messages of otvoriRedove name the form.
    m_obrazac = obrazac;
    setWindowTitle(QStringLiteral("Obrazac ") + obrazac);
    // Any text other than exactly "OPD2" gives the OPD3 set of buttons: the OPD3 print and the
    // filing file instead of the OPD2 print.
    const bool opd2 = obrazac == QLatin1String("OPD2");
    dugme(QStringLiteral("cmdStampa0"))->setVisible(opd2);
    dugme(QStringLiteral("cmdStampa1"))->setVisible(!opd2);
    dugme(QStringLiteral("cmdStampa2"))->setVisible(!opd2);
    // Hands last year to godinaKnjige, so during 2025 it receives 2024. setText does not emit
    // editingFinished, so promenaGodine does not run and the rows must be opened explicitly below.
    m_godina->setText(QString::number(kovra::core::godinaKnjige(QDate::currentDate().year() - 1)));
    // A failure here does not stop the window: otvoriRedove touches the same table next, and
    // either builds it when it is missing or reports the error.
    try {
        // An older table gets the amount columns added since, once.
        dopuniKoloneOPD23(detail::plate());
    } catch (const kovra::Error &) {
    }
    otvoriRedove();
}

QString FrmOPD23::godina() const
{
    return m_godina->text().trimmed();
}

// The order matters: the grid lets go of the rows first, then the pending edit is dealt with, then
// the signal is cut, and the pointer is given up last. Calling it with no open rows does nothing,
// so callers need not check.
void FrmOPD23::zatvoriRedove()
{
    if (!m_rs)
        return;
    kovra::datagrid::bindRecordset(m_grid, nullptr);
    detail::ponistiIzmjenu(m_grid, m_rs);
    // Not closed: a report may still read a copy of these rows; the rows go
    // with the last holder.
    disconnect(m_rs.get(), nullptr, this, nullptr);
    m_rs.reset();
}

void FrmOPD23::otvoriRedove()
{
    zatvoriRedove();
    // Recorded before the open, so that even after a failure promenaGodine can put this year back
    // in the box.
    m_prikazanaGodina = godina();
    // Declared outside the try so that the handler can clear the connection's errors; it stays
    // null when detail::plate() itself throws.
    Connection *c = nullptr;
    try {
        c = &detail::plate();
        c->errors().clear();
        auto rs = kovra::db::Recordset::create();
        rs->open(QStringLiteral("SELECT * FROM OPD23 WHERE Godina = ? ORDER BY Radnik"), c,
                 kovra::db::LockType::Optimistic, {godina()});
        // Assigned only after open has succeeded. A failed open therefore leaves m_rs null, and
        // the actions that test it do nothing.
        m_rs = rs;
        // Every edit of a row is stored when the row is left; the totals follow.
        connect(m_rs.get(), &kovra::db::Recordset::recordChangeComplete, this, [this](kovra::db::ChangeReason r) {
            if (r == kovra::db::ChangeReason::Update)
                ZbirOPD23();
        });
        kovra::datagrid::bindRecordset(m_grid, m_rs);
        ZbirOPD23();
    } catch (const kovra::db::DbException &e) {
        const QString stanje = e.sqlState();
        if (c)
            c->errors().clear();
        // The embedded and the server database report a missing table with different states, and
        // both mean the same here: build the year instead of showing an error.
        if (stanje == QLatin1String(kovra::db::SqlState::TableMissingEmbedded)
            || stanje == QLatin1String(kovra::db::SqlState::TableMissingServer)) {
            // Must be set before Popuni, which then skips its question, as there are no rows to
            // lose, and passes the flag on to PopuniOPD23. Popuni calls back into otvoriRedove
            // only when the fill succeeded, so a failed fill does not loop.
            m_kreiraj = true;
            Popuni();
            return;
        }
        kovra::core::msgBox(QStringLiteral("Greska u pristupu podacima za obrazac ") + m_obrazac
                                + QString::number(e.number()) + QLatin1Char(' ') + e.description(),
                            Stil::Critical);
    } catch (const kovra::Error &e) {
        kovra::core::msgBox(QStringLiteral("Greska u pristupu podacima za obrazac ") + m_obrazac
                                + QString::number(e.number()) + QLatin1Char(' ') + e.description(),
                            Stil::Critical);
    }
}

void FrmOPD23::promenaGodine()
{
    // The m_rs test lets the same year be tried again after a failed open: leaving the box with
    // 2024 still in it opens the rows anew when none are open.
    if (godina() == m_prikazanaGodina && m_rs)
        return;
    if (!ispravnaGodina(godina())) {
        kovra::core::msgBox(QStringLiteral("Godina mora imati četiri cifre (na primjer 2025)."), Stil::Exclamation,
                            QStringLiteral("Obrasci OPD2 - OPD3"));
        // Puts back the year whose rows are on screen, so the box and the grid agree again.
        m_godina->setText(m_prikazanaGodina);
        return;
    }
    otvoriRedove();
}

// Rebuilds the year in the box. The checks come first and leave the rows open when the operator
// declines or a duplicate is found; only then are the rows closed, the table filled and the rows
// opened again.
void FrmOPD23::Popuni()
{
    if (!ispravnaGodina(godina())) {
        kovra::core::msgBox(QStringLiteral("Godina mora imati četiri cifre (na primjer 2025)."), Stil::Exclamation,
                            QStringLiteral("Obrasci OPD2 - OPD3"));
        return;
    }
    if (!m_kreiraj) {
        const int odg = kovra::core::msgBox(
            QStringLiteral("Popunjavanje podataka OPD2 i OPD3 se vrši na odnovu uradjenih obracuna za selektovanu "
                           "godinu i to tako što se SVI ZAKLJUČENI obračuni tretiraju kao isplaćeni a obračuni koji "
                           "su urađeni a nisu zaključeni kumuliraju se u kolonu Obračunato Bruto.\n"
                           "Da li želite kumuliranje po ovim pravilima"),
            Stil::YesNo | Stil::Question, QStringLiteral("Obrasci OPD2 - OPD3"));
        if (odg != kovra::core::Odgovor::Yes)
            return;
    }
    // One row per person: two workers with one identity number would be one row's sums.
    if (kovra::core::odbijIstiJmbg(detail::plate(),
                                   QStringLiteral("SELECT DISTINCT r.JMBG, r.Radnik, r.Prezime, r.Ime FROM Obracun0 h "
                                                  "INNER JOIN Obracun o ON o.Broj = h.Broj INNER JOIN Radnik r ON "
                                                  "r.Radnik = o.Radnik WHERE h.UGodini = ?"),
                                   {godina()}, QStringLiteral("Obrasci OPD2 i OPD3"),
                                   QStringLiteral("Obrasci OPD2 - OPD3"), QStringLiteral("opd23.Popuni")))
        return;
    // An edit that cannot be stored does not stop the fill, since the year's rows are about to be
    // replaced. When otvoriRedove calls this for a missing table, m_rs is null.
    try {
        detail::sacuvajIzmjenu(m_grid, m_rs);
    } catch (const kovra::Error &) {
    }
    // The grid must not stay bound to rows that the fill replaces underneath it.
    zatvoriRedove();
    IshodPopune ishod;
    try {
        ishod = PopuniOPD23(detail::plate(), godina(), m_kreiraj);
    } catch (const kovra::Error &e) {
        // An exception leaves uspeh as IshodPopune sets it by default and only supplies the text,
        // so a thrown error and a reported one share the message below.
        ishod.poruka = QStringLiteral("Prepis podataka nije uspeo, desila se greska ") + e.description();
    }
    if (!ishod.uspeh) {
        kovra::core::msgBox(ishod.poruka, Stil::Critical, QStringLiteral("Obrasci OPD2 - OPD3"));
        // The grid stays empty after a failure. Leaving the year box or pressing the fill button
        // again starts over.
        return;
    }
    otvoriRedove();
}

// Takes the sums from zbirOPD23 for the year on screen rather than adding up grid cells, so the
// box may already hold another year. A column beyond the end of the list gets an empty footer
// instead of an out-of-range read.
void FrmOPD23::ZbirOPD23()
{
    try {
        const QList<kovra::Money> sume = zbirOPD23(detail::plate(), m_prikazanaGodina);
        for (int k = kPrvaIznos; k < m_grid->columnCount(); ++k) {
            const int i = k - kPrvaIznos;
            m_grid->column(k)->setFooterText(i < sume.size() ? sume.at(i).round2().formatLocale(2, true)
                                                             : QString());
        }
    } catch (const kovra::Error &) {
        // The totals are a help; the rows stay usable without them.
    }
}

// The parameter hides the method dugme() inside this body. Each branch prepares its own recordset,
// so the report does not depend on m_rs, which done() releases.
void FrmOPD23::Stampa(int dugme)
{
    // The OPD2 branch reads the table again, so an edit still waiting in the grid would be missing
    // from the print. If it cannot be stored, nothing is printed.
    try {
        detail::sacuvajIzmjenu(m_grid, m_rs);
    } catch (const kovra::Error &e) {
        kovra::core::PrijaviGresku(QStringLiteral("frmOPD23.Stampa"), e.number(), e.description(), true, true);
        return;
    }
    // True only when the cursor stands on a row; reading a value before the first or after the
    // last row must be avoided.
    const bool imaRed = m_rs && m_rs->isOpen() && !m_rs->bof() && !m_rs->eof();
    kovra::db::RecordsetPtr redovi;
    QString izvestaj;
    if (dugme == 0) {
        // Suggests the worker on the current row as the start of the range, or nothing when there
        // is no row.
        const QString predlog = imaRed ? m_rs->value(QStringLiteral("Radnik")).toString().trimmed() : QString();
        const QString sirina = QString::number(sirinaSifre());
        kovra::registry::PromptArray t = {{QStringLiteral("Od Radnika"), predlog, sirina},
                                          {QStringLiteral("Do Radnika"), QStringLiteral("9999"), sirina}};
        kovra::registry::FrmDialog d(this);
        d.Prikaz(t, QStringLiteral("Štampa OPD2 obrasca za radnike"),
                 QStringLiteral("Unesite početnu i krajnju šifru radnika za koje želite štampu obrasca OPD2"));
        if (!d.bOk)
            return;
        // Slot 1 of each prompt row holds the suggestion before the dialog and is read back here
        // as the answer.
        const QString od = t[0][1].toString().trimmed(), doR = t[1][1].toString().trimmed();
        // The year and the codes go as bound values, never into the text.
        const QString sql = QStringLiteral("SELECT o.*, r.Adresa FROM OPD23 o LEFT JOIN Radnik r ON r.Radnik = o.Radnik "
                                           "WHERE o.Godina = ? AND ")
                            + (od == doR ? QStringLiteral("o.Radnik = ?") : QStringLiteral("o.Radnik >= ? AND o.Radnik <= ?"))
                            + QStringLiteral(" ORDER BY o.Radnik");
        try {
            // Equal codes give one placeholder and two parameters, different codes two
            // placeholders and three parameters; both conditional expressions must change
            // together. For 0005 to 0005 the query asks for o.Radnik = 0005 alone.
            redovi = kovra::db::Recordset::create();
            redovi->open(sql, &detail::plate(), kovra::db::LockType::ReadOnly,
                         od == doR ? kovra::db::Params{m_prikazanaGodina, od} : kovra::db::Params{m_prikazanaGodina, od, doR});
        } catch (const kovra::Error &e) {
            kovra::core::PrijaviGresku(QStringLiteral("frmOPD23.Stampa"), e.number(), e.description(), true, true);
            return;
        }
        izvestaj = QStringLiteral("OPD2");
    } else {
        if (!m_rs || !m_rs->isOpen())
            return;
        // A clone has its own cursor, so the report can run through the rows without moving the
        // grid's current row.
        redovi = m_rs->clone();
        const QString g = imaRed ? m_rs->value(QStringLiteral("Godina")).toString() : m_prikazanaGodina;
        // A text comparison, which orders four-digit years correctly: "2005" is below "2006" and
        // gets the question, "2006" and later go straight to "OPD3 2007".
        if (g < QLatin1String("2006")) {
            // The last argument relabels the buttons, Yes as Zbirni and No as Radnik. Cancel
            // leaves izvestaj empty, and the window then closes without a report.
            const int odg = kovra::core::Poruka(
                QStringLiteral("Da li želite OPD3 obrazac sa zbirnim doprinosima na teret radnika i na teret "
                               "poslodavca ili samo na doprinosa na teret radnika"),
                Stil::YesNoCancel, QStringLiteral("Opd3 obrazac"), QStringLiteral("Zbirni;Radnik"));
            if (odg == kovra::core::Odgovor::Yes)
                izvestaj = QStringLiteral("OPD3");
            else if (odg == kovra::core::Odgovor::No)
                izvestaj = QStringLiteral("OPD31");
        } else {
            izvestaj = QStringLiteral("OPD3 2007");
        }
    }
    // The window gives way to the report.
    hide();
    if (!izvestaj.isEmpty())
        kovra::registry::pokreniIzvestaj(izvestaj, redovi);
    done(QDialog::Accepted);
}

// The checks run from cheap to interactive, and the file name is asked for only once the rows are
// accepted. The year written is the one on screen, not the text in the box.
void FrmOPD23::SnimiOPD3()
{
    if (!m_rs || !m_rs->isOpen())
        return;
    try {
        detail::sacuvajIzmjenu(m_grid, m_rs);
    } catch (const kovra::Error &e) {
        kovra::core::PrijaviGresku(QStringLiteral("frmOPD23.SnimiOPD3"), e.number(), e.description(), true, true);
        return;
    }
    if (m_rs->recordCount() == 0) {
        kovra::core::msgBox(QStringLiteral("Nemate podataka za snimanje"), Stil::Information);
        return;
    }
    // A D record without a name and a JMBG is no one's to the tax
    // administration: the operator hears which rows before choosing a file.
    const QList<RedOPD3> redovi = redoviOPD3(*m_rs->clone());
    // The query returns four columns in the same order as the one in Popuni; OPD23 keeps the whole
    // name in one column, so the fourth is empty.
    if (kovra::core::odbijIstiJmbg(detail::plate(),
                                   QStringLiteral("SELECT JMBG, Radnik, ImeiPrezime, '' FROM OPD23 WHERE Godina = ?"),
                                   {m_prikazanaGodina}, QStringLiteral("Fajl OPD3 obrasca"),
                                   QStringLiteral("Snimanje podataka za slanje"), QStringLiteral("frmOPD23.SnimiOPD3")))
        return;
    // Asked only when such rows exist. The second button, No, is the default, so a hasty Enter
    // does not save the file.
    const QStringList bezRadnika = redoviBezRadnika(redovi);
    if (!bezRadnika.isEmpty()
        && kovra::core::msgBox(QStringLiteral("Ovi redovi nemaju ime ni JMBG (obračuni radnika kojih više nema u "
                                              "šifarniku radnika):\n")
                                   + bezRadnika.join(QLatin1Char('\n'))
                                   + QStringLiteral("\nDa li ipak snimate podatke za slanje?"),
                               Stil::YesNo | Stil::Exclamation | Stil::DefaultButton2,
                               QStringLiteral("Snimanje podataka za slanje"))
               != kovra::core::Odgovor::Yes)
        return;
    const QString folder = kovra::core::folderZaSnimanje();
    QString putanja = kovra::core::saveFileName(QStringLiteral("Snimanje podataka za slanje"), folder,
                                                QStringLiteral("Text fajl (*.csv);;Excel fajl (*.xlsx)"),
                                                QDir(folder).filePath(QStringLiteral("OPD3.csv")));
    // An empty path means the file dialog was cancelled, which ends the save without a message.
    if (putanja.isEmpty())
        return;
    QString greska;
    if (!snimiOPD3(putanja, kovra::core::poslodavac().FirmaPIB, m_prikazanaGodina, redovi, &greska)) {
        kovra::core::msgBox(greska, Stil::Critical, QStringLiteral("Snimanje podataka za slanje"));
        return;
    }
    // For a workbook the message gives the name from imeRadneSveske instead of the path as chosen.
    if (jeRadnaSveska(putanja))
        putanja = imeRadneSveske(putanja);
    kovra::core::msgBox(QStringLiteral("Podaci za OPD3 obrazac snimljeni u fajl ")
                            + QFileInfo(putanja).absoluteFilePath(),
                        Stil::Information);
}

void FrmOPD23::Excel()
{
    if (!m_rs || !m_rs->isOpen())
        return;
    kovra::grid::VeziAktivniGrid(m_grid, m_rs)->ExportUExcel(QStringLiteral("OPD3"));
}

void FrmOPD23::Doprinosi()
{
    // Needs a current row, because the worker's code is read from it; an empty year does nothing.
    if (!m_rs || !m_rs->isOpen() || m_rs->bof() || m_rs->eof())
        return;
    FrmDoprRadnik::Prikaz(m_rs->value(QStringLiteral("Radnik")).toString().trimmed(), m_godina->text(), this);
}

void FrmOPD23::keyPressEvent(QKeyEvent *e)
{
    // Enter moves on to the next field and is not passed to QDialog, which would treat it as
    // pressing a default button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    // With an edit pending, the first Esc only undoes it; the next one reaches QDialog, which
    // rejects the dialog through done().
    if (e->key() == Qt::Key_Escape && detail::imaIzmjenu(m_rs)) {
        // A pending row edit: Esc undoes it instead of closing.
        m_rs->cancelUpdate();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Esc, the window's close button and the exit button all end here, because QDialog::reject() calls
// done(). The rows are released before the modal call returns.
void FrmOPD23::done(int r)
{
    zatvoriRedove();
    QDialog::done(r);
}

} // namespace kovra::forms_annual
