/*
 * Runs the payment-order window, a dialog that lists the rows of the table Virman, edits them as a
 * payment form, prints them and exports them to a file for the bank's program. One recordset,
 * m_rs, opened by ucitaj, is shared by the navigator bar, the grid and the binder of the form's
 * text boxes, so they follow the same current row. The constructor builds the pages first and then
 * loads, and Prikaz shows the window only when that load succeeded. Printer options and margins
 * are read from the settings when the print page is opened and stored again by the print commands.
 * The tape and the export walk m_rs itself, while a report of the marked orders reads a filtered
 * clone.
 */
#include "FrmVirman.h"

#include "IzvozNaloga.h"
#include "NalogVirmana.h"
#include "PayordersState.h"
#include "StampaVirmana.h"
#include "VirmaniObracuna.h"
#include "VirmanTabela.h"

#include "core/CoreState.h"
#include "core/OtisakObracuna.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/ListUtil.h"
#include "core/Options.h"
#include "core/OutsidePrograms.h"
#include "core/Settings.h"
#include "grid/GridState.h"
#include "grid/clsGrid.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/paths/Paths.h"
#include "platform/types/Error.h"
#include "registry/FieldBinder.h"
#include "registry/NavigatorBar.h"
#include "reports/FrmIzvestaji.h"
#include "recap/Rekapitulacija.h"
#include "reports/ReportsState.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kovra::payorders {

using kovra::core::IniPodesavanje;
using kovra::core::msgBox;
using kovra::core::Poruka;
namespace Stil = kovra::core::Stil;
namespace Odgovor = kovra::core::Odgovor;

namespace {

const QString kVirman = QStringLiteral("Virman");
const QString kMargine = QStringLiteral("VirmanMargine");

// Both helpers deal in text, so numbers are converted by the caller. An empty answer is taken
// further down as a key that has not been stored yet.
QString get(const QString &sekcija, const QString &kljuc)
{
    return IniPodesavanje(QStringLiteral("GET"), sekcija, kljuc);
}

void put(const QString &sekcija, const QString &kljuc, const QString &vrednost)
{
    IniPodesavanje(QStringLiteral("WRITE"), sekcija, kljuc, kovra::Value(vrednost));
}

// Columns of the list: caption, column, width in twips, presentation and a
// sample of the longest usual value (the column is at least that wide).
struct Kolona {
    // The caption is read back as UTF-8, because it holds letters such as Š, and the column name
    // as Latin-1; a new entry must keep to that.
    const char *naslov, *polje;
    // Divided by 15 to get pixels: 960 gives 64 and 1800 gives 120, before the caption or the
    // sample widens the column.
    int twips;
    // KoloneVirmana turns Cek into a check box, Iznos into a two-decimal number aligned right, and
    // Desno into right alignment alone; Obicna keeps the grid's defaults.
    enum { Obicna, Cek, Iznos, Desno } vrsta;
    const char *uzorak;
};
const Kolona kKolone[] = {
    {"Za štampu", "ok", 960, Kolona::Cek, ""},
    {"Iznos", "iznos", 960, Kolona::Iznos, "9.999.999,99"},
    {"Ziro racun", "ziro", 1800, Kolona::Obicna, "520-0000000000441-13"},
    {"Datum", "dat_up", 1000, Kolona::Desno, "00.00.0000"},
    {"Poziv na br.zad.", "sifra22", 1320, Kolona::Obicna, "02000001-001"},
    {"Poz", "s_poziv1", 450, Kolona::Obicna, "00"},
    {"Na br.odobr.", "s_poziv2", 1300, Kolona::Obicna, "11.2024-0000"},
    {"U korist", "naz1", 2000, Kolona::Obicna, ""},
    {".", "naz2", 2000, Kolona::Obicna, ""},
    {"Svrha", "opis1", 2000, Kolona::Obicna, ""},
    {"doznake", "Opis2", 2000, Kolona::Obicna, ""},
    {"..", "Opis3", 2000, Kolona::Obicna, ""},
};

// Fields of the detail page: member of txtVirman and its column.
const QList<QPair<int, const char *>> kPolja = {
    {0, "sluzba"},  {1, "vfirma"},  {2, "sediste"}, {3, "opis1"},    {4, "opis2"},    {5, "opis3"},  {6, "naz1"},
    {7, "naz2"},    {8, "mest1"},   {9, "zr"},      {10, "ziro"},    {11, "sifra21"}, {12, "sifra22"},
    {13, "sifra1"}, {14, "IZNOS"},  {15, "mesto"},  {16, "s_poziv1"}, {17, "s_poziv2"}, {18, "dat_up"},
    {19, "DatValuta"},
};

// Boxes of the layout page: key and the caption of the place it sets.
const QList<QPair<const char *, const char *>> kBoxovi = {
    {"Red31", "Naziv dužnika (1. red)"},
    {"Red331", "Račun dužnika (1. red)"},
    {"Red79", "Sedište dužnika i 1. red svrhe"},
    {"Red537", "Model zaduženja"},
    {"Red541", "Poziv na broj (zaduženje i odobrenje)"},
    {"Red00", "Svrha 2. i 3. red, poverilac"},
    {"RedIzn", "Iznos"},
    {"Red857", "Šifra plaćanja"},
    {"Red1331", "Račun poverioca"},
    {"Red1537", "Model odobrenja"},
    {"RedDatumVal", "Datum valute"},
    {"Red1840", "Mesto i datum"},
};

// Cuts spaces at the end and nothing else, so leading spaces and tabs stay: "  AB  " becomes "
// AB", and a text of spaces alone becomes empty.
QString rtrimmed(const QString &s)
{
    int n = int(s.size());
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

QLabel *oznaka(const QString &t, QWidget *parent)
{
    auto *l = new QLabel(t, parent);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    l->setFont(f);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return l;
}

// The answer decides whether StampaNaEpson asks for printer codes. A function set in
// payordersServisi() replaces the whole probe; otherwise the chosen port is tried first, and then
// a printer with EPSON in its name, in upper or lower case, is enough.
bool imaEpsonStampac(int port)
{
    if (auto &f = payordersServisi().imaEpsonStampac)
        return f(port);
    if (portJeEpson(port))
        return true;
    for (const QString &ime : QPrinterInfo::availablePrinterNames())
        if (ime.contains(QLatin1String("EPSON"), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

FrmVirman::FrmVirman(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmVirman"));
    setWindowTitle(QStringLiteral("Virmani"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowMinimizeButtonHint);
    // Closing the window destroys it, so a pointer kept by a caller dies with the close.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *lay = new QVBoxLayout(this);
    auto *gore = new QHBoxLayout;
    m_nav = new kovra::registry::NavigatorBar(QStringLiteral("Virmani"), this);
    gore->addWidget(m_nav, 1);
    auto dugme = [&](const QString &t, const QString &savet) {
        auto *b = new QToolButton(this);
        b->setText(t);
        b->setToolTip(savet);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        gore->addWidget(b);
        return b;
    };
    m_cmdNovi = dugme(QStringLiteral("&Novi"), QStringLiteral("Unos novog virmana"));
    m_cmdUpisi = dugme(QStringLiteral("&Upiši"), QStringLiteral("Upiši izmene virmana"));
    m_cmdOdustani = dugme(QStringLiteral("Odu&stani"), QStringLiteral("Odustani od izmena virmana"));
    m_cmdStampaNav = dugme(QStringLiteral("Štamp&a"), QStringLiteral("Štampa virmana"));
    gore->addSpacing(12);
    m_chkKopiraj = new QCheckBox(QStringLiteral("K&opiraj"), this);
    m_chkKopiraj->setToolTip(
        QStringLiteral("Prilikom unosa novog virmana kopiraj podatjke sa prethodno aktivnog virmana."));
    gore->addWidget(m_chkKopiraj);
    m_cmdSelekt = new QPushButton(QStringLiteral("Selekt/deselekt"), this);
    m_cmdSelekt->setAutoDefault(false);
    gore->addWidget(m_cmdSelekt);
    // A modeless window that a clerk without a title bar's close box still
    // leaves: this button (Esc closes it as any dialog).
    m_cmdZatvori = new QPushButton(QStringLiteral("&Zatvori"), this);
    m_cmdZatvori->setObjectName(QStringLiteral("cmdZatvori"));
    m_cmdZatvori->setAutoDefault(false);
    m_cmdZatvori->setToolTip(QStringLiteral("Zatvori prozor virmana (Esc)"));
    // Goes through close() so that closeEvent runs and lets go of the active grid, just as with
    // the title bar's box.
    connect(m_cmdZatvori, &QPushButton::clicked, this, &QWidget::close);
    gore->addWidget(m_cmdZatvori);
    lay->addLayout(gore);
    m_lblIzvor = new QLabel(this);
    m_lblIzvor->setObjectName(QStringLiteral("lblIzvor"));
    m_lblIzvor->setWordWrap(true);
    m_lblIzvor->setVisible(false);
    lay->addWidget(m_lblIzvor);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tbsOpcije"));
    // The pages are addressed elsewhere by TabTabela, TabDetalji, TabStampa and TabPodesavanje as
    // tab indexes, so the order of these calls must agree with those constants.
    m_tabs->addTab(napraviTabelu(), QStringLiteral("&1. Tabela"));
    m_tabs->addTab(napraviDetalje(), QStringLiteral("&2. Detalji"));
    m_tabs->addTab(napraviStampu(), QStringLiteral("&3. Stampa"));
    m_tabs->addTab(napraviPodesavanje(), QStringLiteral("Podesavanje"));
    m_tabs->setTabToolTip(TabTabela, QStringLiteral("Tabelarni prikaz podataka"));
    m_tabs->setTabToolTip(TabDetalji, QStringLiteral("Detaljni prikaz stavki"));
    m_tabs->setTabToolTip(TabStampa, QStringLiteral("Štampa virmana"));
    lay->addWidget(m_tabs, 1);

    connect(m_cmdNovi, &QToolButton::clicked, this, &FrmVirman::NoviVirman);
    connect(m_cmdUpisi, &QToolButton::clicked, this, &FrmVirman::Upisi);
    connect(m_cmdOdustani, &QToolButton::clicked, this, &FrmVirman::Odustani);
    connect(m_cmdStampaNav, &QToolButton::clicked, this, &FrmVirman::StampaNavigatora);
    connect(m_cmdSelekt, &QPushButton::clicked, this, &FrmVirman::Selekt);
    connect(m_tabs, &QTabWidget::currentChanged, this, &FrmVirman::promenaTaba);

    // Loading comes after the pages are built because it binds the recordset to their grid and
    // text boxes. A constructor cannot return a result, so it is kept for Prikaz to ask about.
    m_ucitan = ucitaj();
    if (QScreen *s = screen()) {
        const QRect r = s->availableGeometry();
        // At least 1100 wide and 640 high where the screen allows it, otherwise the free area less
        // a border. A free area of 1024 by 728 gives a width of 984, and a height of 640 because
        // 668 would still fit.
        resize(std::min(r.width() - 40, std::max(sizeHint().width(), 1100)), std::min(r.height() - 60, 640));
        move(r.center() - rect().center());
    }
}

// The members are destroyed before the child widgets, which Qt deletes later in the base class.
// The grid, the binder and the navigator are therefore parted from the recordset here, while both
// sides still exist. The binder is missing when loading failed before it was made. The active grid
// is released first, since that test compares against m_grid and m_rs.
FrmVirman::~FrmVirman()
{
    pustiAktivniGrid();
    kovra::datagrid::bindRecordset(m_grid, nullptr);
    if (m_binder)
        m_binder->setRecordset(nullptr);
    m_nav->setRecordset(nullptr);
}

// Returns null when loading failed; ucitaj has already told the clerk why, so the caller need not.
// Such a window was never shown or closed, which is why it is deleted by hand here. A window that
// is returned deletes itself on closing.
FrmVirman *FrmVirman::Prikaz(QWidget *owner)
{
    auto *w = new FrmVirman(owner);
    if (!w->ucitan()) {
        delete w;
        return nullptr;
    }
    w->show();
    return w;
}

// Makes an empty grid only; KoloneVirmana gives it columns and ucitaj gives it rows.
QWidget *FrmVirman::napraviTabelu()
{
    auto *okvir = new QWidget(this);
    auto *l = new QVBoxLayout(okvir);
    l->setContentsMargins(0, 2, 0, 0);
    m_grid = new kovra::datagrid::DataGrid(okvir);
    m_grid->setObjectName(QStringLiteral("grid"));
    l->addWidget(m_grid);
    return okvir;
}

// Makes the boxes in one loop over kPolja and keeps them in m_txt under their numbers, then places
// them by number in two blocks of the form. ucitaj later binds the same numbers to the same
// columns, so a number changed in kPolja also has to be changed in the widths and the placing
// below.
QWidget *FrmVirman::napraviDetalje()
{
    auto *strana = new QWidget(this);
    auto *spolja = new QVBoxLayout(strana);
    auto *forma = new QFrame(strana);
    forma->setFrameShape(QFrame::Box);
    forma->setObjectName(QStringLiteral("obrazac"));
    spolja->addWidget(forma);
    spolja->addStretch(1);

    QFont mono(QStringLiteral("Courier New"), 10);
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    for (const auto &[i, polje] : kPolja) {
        auto *t = new QLineEdit(forma);
        t->setObjectName(QStringLiteral("txtVirman%1").arg(i));
        t->setFont(mono);
        t->installEventFilter(this);
        m_txt.insert(i, t);
    }
    // Box 0 has no place on the form but is still bound to its column along with the others.
    m_txt[0]->hide();
    m_txt[14]->setAlignment(Qt::AlignRight);
    QFont b = mono;
    b.setBold(true);
    m_txt[14]->setFont(b);
    const QFontMetrics fm(mono);
    // Minimum width for a number of characters, measured with the letter M in the fixed-pitch
    // font, plus 12 pixels for the frame.
    auto sirina = [&](int i, int znakova) { m_txt[i]->setMinimumWidth(fm.horizontalAdvance(QString(znakova, 'M')) + 12); };
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8})
        sirina(i, 35);
    for (int i : {9, 10})
        sirina(i, 20);
    // The two model boxes get room for at least two characters and are stopped at four, so that
    // the reference number beside them takes the remaining width.
    for (int i : {11, 16})
        sirina(i, 2), m_txt[i]->setMaximumWidth(fm.horizontalAdvance(QStringLiteral("MMMM")) + 12);
    sirina(13, 3);
    m_txt[13]->setMaximumWidth(fm.horizontalAdvance(QStringLiteral("MMMMM")) + 12);
    sirina(12, 20);
    sirina(17, 22);
    sirina(14, 15);
    sirina(15, 20);
    sirina(18, 10);
    sirina(19, 10);

    auto *g = new QGridLayout(forma);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(1);
    // Column 0: the debtor, purpose and creditor; a rule; columns 2 to 4: numbers.
    auto *naslov = new QLabel(QStringLiteral("NALOG ZA PRENOS"), forma);
    QFont nf = naslov->font();
    nf.setBold(true);
    nf.setPointSizeF(nf.pointSizeF() * 1.3);
    naslov->setFont(nf);
    g->addWidget(naslov, 0, 0, Qt::AlignLeft);
    g->addWidget(new QLabel(QStringLiteral("Obr. br. 1"), forma), 0, 4, Qt::AlignRight);
    auto *crta = new QFrame(forma);
    crta->setFrameShape(QFrame::VLine);
    g->addWidget(crta, 1, 1, 14, 1);

    // The counter moves down one row with each item, so a line inserted here shifts what follows.
    // The left column ends up using rows 1 to 13, and the vertical rule placed above spans 14 rows
    // from row 1.
    int r = 1;
    g->addWidget(m_txt[1], r++, 0);
    g->addWidget(m_txt[2], r++, 0);
    g->addWidget(oznaka(QStringLiteral("( naziv dužnika )"), forma), r++, 0);
    g->addWidget(m_txt[3], r++, 0);
    g->addWidget(m_txt[4], r++, 0);
    g->addWidget(m_txt[5], r++, 0);
    g->addWidget(oznaka(QStringLiteral("( svrha plaćanja )"), forma), r++, 0);
    g->addWidget(m_txt[6], r++, 0);
    g->addWidget(m_txt[7], r++, 0);
    g->addWidget(m_txt[8], r++, 0);
    g->addWidget(oznaka(QStringLiteral("( naziv poverioca )"), forma), r++, 0);
    auto *datum = new QHBoxLayout;
    datum->addWidget(m_txt[15], 2);
    datum->addWidget(m_txt[18], 1);
    g->addLayout(datum, r++, 0);
    g->addWidget(oznaka(QStringLiteral("( mesto i datum )"), forma), r++, 0);

    auto *desno = new QGridLayout;
    desno->setVerticalSpacing(1);
    // Here the counter moves only with the last item of a row: the payment code and the amount
    // share row 0, and each model shares a row with its reference number.
    int d = 0;
    auto *sifra = new QHBoxLayout;
    sifra->addWidget(new QLabel(QStringLiteral("Šifra plaćanja:"), forma));
    sifra->addWidget(m_txt[13]);
    sifra->addStretch(1);
    desno->addLayout(sifra, d, 0, 1, 2);
    desno->addWidget(m_txt[14], d++, 2);
    desno->addWidget(oznaka(QStringLiteral("( Iznos )"), forma), d++, 2);
    desno->addWidget(m_txt[9], d++, 0, 1, 3);
    desno->addWidget(oznaka(QStringLiteral("( broj računa dužnika )"), forma), d++, 0, 1, 3);
    desno->addWidget(m_txt[11], d, 0);
    desno->addWidget(m_txt[12], d++, 1, 1, 2);
    desno->addWidget(oznaka(QStringLiteral("(model)"), forma), d, 0);
    desno->addWidget(oznaka(QStringLiteral("( poziv na broj zaduženja )"), forma), d++, 1, 1, 2);
    desno->addWidget(m_txt[10], d++, 0, 1, 3);
    desno->addWidget(oznaka(QStringLiteral("( broj računa poverioca )"), forma), d++, 0, 1, 3);
    desno->addWidget(m_txt[16], d, 0);
    desno->addWidget(m_txt[17], d++, 1, 1, 2);
    desno->addWidget(oznaka(QStringLiteral("(model)"), forma), d, 0);
    desno->addWidget(oznaka(QStringLiteral("( poziv na br. odobrenja )"), forma), d++, 1, 1, 2);
    auto *valuta = new QHBoxLayout;
    valuta->addWidget(new QLabel(QStringLiteral("Datum Valute:"), forma));
    valuta->addWidget(m_txt[19]);
    valuta->addStretch(1);
    desno->addLayout(valuta, d++, 0, 1, 3);
    desno->setRowStretch(d, 1);
    desno->setColumnStretch(1, 1);
    desno->setColumnStretch(2, 1);
    // The block of numbers covers rows 1 to 10 of the form; the signature rule follows in row 11
    // and its caption in row 12. A longer block needs a larger span here and both of those moved
    // down.
    g->addLayout(desno, 1, 2, 10, 3);
    auto *potpis = new QFrame(forma);
    potpis->setFrameShape(QFrame::HLine);
    g->addWidget(potpis, 11, 2, 1, 3);
    g->addWidget(oznaka(QStringLiteral("(pečat i potpis dužnika)"), forma), 12, 2, 1, 3);
    g->setColumnStretch(0, 3);
    g->setColumnStretch(2, 2);
    return strana;
}

QWidget *FrmVirman::napraviStampu()
{
    auto *strana = new QWidget(this);
    auto *g = new QGridLayout(strana);

    auto *vrsta = new QGroupBox(QStringLiteral("Vrsta virmana"), strana);
    auto *lv = new QVBoxLayout(vrsta);
    m_optPapir[0] = new QRadioButton(QStringLiteral("Pojedinacni"), vrsta);
    m_optPapir[1] = new QRadioButton(QStringLiteral("U nizu (perforirani)"), vrsta);
    lv->addWidget(m_optPapir[0]);
    lv->addWidget(m_optPapir[1]);
    lv->addStretch(1);
    // Holds until ucitajOpcije reads the stored choice; when none is stored, this default is what
    // gets written.
    m_optPapir[1]->setChecked(true);

    auto *papir = new QGroupBox(QStringLiteral("Veličina papira"), strana);
    auto *lp = new QVBoxLayout(papir);
    const char *velicine[4] = {"Velicine virmana (matricni 1 list = 1 nalog)", "Tabulir 12\" Epson (1 list = 3 naloga)",
                               "Laserski (1 list = 2 naloga)", "Laserski (A4 1 list = 3 naloga)"};
    // The index of a button is the size that velicina() returns and that izvestajVirmana and
    // podesiStranu receive, so the order of these texts carries meaning.
    for (int i = 0; i < 4; ++i) {
        m_optVelicina[i] = new QRadioButton(QString::fromUtf8(velicine[i]), papir);
        lp->addWidget(m_optVelicina[i]);
    }
    m_optVelicina[0]->setChecked(true);
    // Two laser orders a sheet are continuous forms.
    connect(m_optVelicina[2], &QRadioButton::clicked, this, [this] { m_optPapir[1]->setChecked(true); });

    auto *margine = new QGroupBox(QStringLiteral("Margine (mm)"), strana);
    auto *lm = new QGridLayout(margine);
    const char *natpis[2] = {"Margina Levo", "Margina Vrh"};
    const char *savet[2] = {"Pomeranje pocetka stampe u milimetrima (Leva Margina)",
                            "Pomeranje pocetka stampe u milimetrima (Top Margina)"};
    for (int i = 0; i < 2; ++i) {
        m_txtMargine[i] = new QLineEdit(QStringLiteral("0"), margine);
        m_txtMargine[i]->setToolTip(QString::fromUtf8(savet[i]));
        m_txtMargine[i]->setMaximumWidth(80);
        m_txtMargine[i]->setAlignment(Qt::AlignRight);
        lm->addWidget(new QLabel(QString::fromUtf8(natpis[i]), margine), i, 0);
        lm->addWidget(m_txtMargine[i], i, 1);
    }
    lm->setRowStretch(2, 1);

    m_frameStampa = new QGroupBox(QStringLiteral("Štampa"), strana);
    // Lets eventFilter catch a double-click on the frame, which switches the Epson button on and
    // off.
    m_frameStampa->installEventFilter(this);
    auto *ls = new QGridLayout(m_frameStampa);
    m_optStampa[0] = new QRadioButton(QStringLiteral("&Jedan virman"), m_frameStampa);
    m_optStampa[1] = new QRadioButton(QStringLiteral("Svi &obelezeni"), m_frameStampa);
    m_optStampa[1]->setChecked(true);
    m_lblSelekt = new QLabel(QStringLiteral("(obelezeno)"), m_frameStampa);
    m_cmdPrint = new QPushButton(QStringLiteral("Stam&pa"), m_frameStampa);
    m_cmdTraka = new QPushButton(QStringLiteral("&Traka"), m_frameStampa);
    m_cmdTraka->setToolTip(QStringLiteral("Štampa trake sa rekapitulacijom virmana (za ljubazne kontrolore SPP)"));
    m_cmdEpson = new QPushButton(QStringLiteral("Stampa na &Epson"), m_frameStampa);
    m_cboLpt = new QComboBox(m_frameStampa);
    // The position in this list is what is stored under Lpt and passed on as the port: 0 is LPT1,
    // 1 is LPT2 and 2 is the file. Putting the items in another order would change the meaning of
    // settings already stored.
    m_cboLpt->addItem(QStringLiteral("LPT1:"), 1);
    m_cboLpt->addItem(QStringLiteral("LPT2:"), 2);
    m_cboLpt->addItem(QStringLiteral("Fajl"), 0);
    m_cmdIzvoz = new QPushButton(QStringLiteral("Export Naloga u FXClient"), m_frameStampa);
    for (QPushButton *b : {m_cmdPrint, m_cmdTraka, m_cmdEpson, m_cmdIzvoz})
        b->setAutoDefault(false);
    ls->addWidget(m_optStampa[0], 0, 0);
    ls->addWidget(m_optStampa[1], 1, 0);
    ls->addWidget(m_lblSelekt, 2, 0, 1, 3);
    ls->addWidget(m_cmdPrint, 3, 0);
    ls->addWidget(m_cmdTraka, 3, 1);
    ls->addWidget(m_cmdEpson, 4, 0);
    ls->addWidget(m_cboLpt, 4, 1);
    ls->addWidget(m_cmdIzvoz, 5, 0, 1, 2);
    ls->setColumnStretch(2, 1);

    g->addWidget(vrsta, 0, 0);
    g->addWidget(papir, 0, 1);
    g->addWidget(margine, 0, 2);
    g->addWidget(m_frameStampa, 1, 0, 1, 3);
    g->setRowStretch(2, 1);
    g->setColumnStretch(3, 1);

    connect(m_cmdPrint, &QPushButton::clicked, this, &FrmVirman::Stampa);
    connect(m_cmdTraka, &QPushButton::clicked, this, &FrmVirman::Traka);
    connect(m_cmdEpson, &QPushButton::clicked, this, &FrmVirman::StampaNaEpson);
    connect(m_cmdIzvoz, &QPushButton::clicked, this, &FrmVirman::IzvozNaloga);
    return strana;
}

// Each number box is entered in m_boxRasporeda under its settings key. prikaziRaspored and
// ZapamtiPodesavanje find the boxes by that key, so a box takes part in showing and saving once
// its key is among those of kljuceviRasporeda().
QWidget *FrmVirman::napraviPodesavanje()
{
    auto *strana = new QWidget(this);
    auto *l = new QVBoxLayout(strana);
    auto *naslov = new QLabel(QStringLiteral("Podesavanje rasporeda kolona za Matricni stampac"), strana);
    QFont f = naslov->font();
    f.setBold(true);
    naslov->setFont(f);
    l->addWidget(naslov);
    auto *objasnjenje = new QLabel(QStringLiteral("Kolona od koje počinje štampa svakog podatka na obrascu "
                                                  "(prvi znak reda je kolona 1)."),
                                   strana);
    l->addWidget(objasnjenje);
    auto *g = new QGridLayout;
    g->setHorizontalSpacing(12);
    auto box = [&](const QString &kljuc, const QString &savet = {}) {
        auto *t = new QLineEdit(strana);
        t->setObjectName(kljuc);
        t->setAlignment(Qt::AlignRight);
        t->setMaximumWidth(70);
        t->setToolTip(savet);
        t->installEventFilter(this);
        m_boxRasporeda.insert(kljuc, t);
        return t;
    };
    // Rounds up so that an odd count leaves the longer column on the left. The twelve boxes give 6
    // rows: box 7 lands in row 1, with its caption in column 2 and its field in column 3.
    const int polovina = int(kBoxovi.size() + 1) / 2;
    for (int i = 0; i < kBoxovi.size(); ++i) {
        const int red = i % polovina, kol = (i / polovina) * 2;
        g->addWidget(new QLabel(QString::fromUtf8(kBoxovi[i].second), strana), red, kol);
        g->addWidget(box(QString::fromLatin1(kBoxovi[i].first)), red, kol + 1);
    }
    int red = polovina;
    g->addWidget(new QLabel(QStringLiteral("Prvi red"), strana), red, 0);
    g->addWidget(box(QStringLiteral("RedPrvi"), QStringLiteral("Prvi red od kog počinje štampa na obrascu")), red, 1);
    g->addWidget(new QLabel(QStringLiteral("ili dodaj praznih redova"), strana), red, 2);
    g->addWidget(box(QStringLiteral("RedZadnji"),
                     QStringLiteral("Kolko redova se preskače posle štampe poslednje linije teksta")),
                 red, 3);
    ++red;
    m_chkEject = new QCheckBox(QStringLiteral("Izbaci papir posle štampe"), strana);
    m_chkBold = new QCheckBox(QStringLiteral("Podebljana slova (Bold)"), strana);
    g->addWidget(m_chkEject, red, 0, 1, 2);
    g->addWidget(m_chkBold, red, 2, 1, 2);
    g->setColumnStretch(4, 1);
    l->addLayout(g);
    auto *dugmad = new QHBoxLayout;
    auto *zapamti = new QPushButton(QStringLiteral("Zapamti podesavanje"), strana);
    auto *osnovno = new QPushButton(QStringLiteral("Vrati na osnovno"), strana);
    for (QPushButton *b : {zapamti, osnovno}) {
        b->setAutoDefault(false);
        dugmad->addWidget(b);
    }
    dugmad->addStretch(1);
    l->addLayout(dugmad);
    l->addStretch(1);
    connect(zapamti, &QPushButton::clicked, this, &FrmVirman::ZapamtiPodesavanje);
    connect(osnovno, &QPushButton::clicked, this, &FrmVirman::VratiNaOsnovno);
    return strana;
}

// Loads the layout, opens the list and ties the controls to it; false means the clerk has already
// seen the reason. A second pass is made only when the first one failed on a lost connection.
// Since it starts again from the top, whatever the first pass left behind must be something the
// second can replace.
bool FrmVirman::ucitaj()
{
    kovra::db::Connection *c = kovra::core::plateConn();
    // The orders may have just been written: a link lost right after that
    // commit's answer fails the first reading, and the next connects again.
    for (int pokusaj = 0;; ++pokusaj)
    try {
        // Defaults go in first, so whatever ucitajRaspored does not fill keeps its default.
        m_raspored = osnovniRaspored();
        ucitajRaspored(m_raspored);
        prikaziRaspored();
        if (!c || !c->isOpen())
            throw kovra::Error(kovra::ErrNo::DatabaseError, QStringLiteral("Baza podataka nije otvorena."));
        // An older table gets its layout before the list reads it.
        pripremiTabeluVirmana(*c);
        m_rs = kovra::db::Recordset::create();
        m_rs->open(QStringLiteral("select * from Virman Order By ID"), c, kovra::db::LockType::Optimistic);
        m_nav->setRecordset(m_rs);
        m_mod = 1;
        m_binder = new kovra::registry::FieldBinder(this);
        m_binder->setRecordset(m_rs);
        for (const auto &[i, polje] : kPolja)
            m_binder->bind(m_txt[i], QString::fromLatin1(polje));
        // The columns are defined before the recordset is bound, and fitted after it, because the
        // fitting measures the values in the rows.
        KoloneVirmana();
        kovra::datagrid::bindRecordset(m_grid, m_rs);
        // The creditor's name and the purpose run to 35 characters: the
        // columns take the width of what the orders hold.
        kovra::core::PrilagodiKolone(m_grid, true);
        // Makes this list the one the shared table commands act on; pustiAktivniGrid takes that
        // back when the window goes.
        kovra::grid::VeziAktivniGrid(m_grid, m_rs);
        // A lone order of no amount is what an emptied table was left with.
        if (m_rs->recordCount() == 1) {
            m_rs->moveFirst();
            if (m_rs->value(QStringLiteral("Iznos")).toMoney().isZero())
                m_rs->deleteCurrent();
        }
        if (!m_rs->isEmptySet())
            m_rs->moveFirst();
        using R = kovra::db::Recordset;
        // Connected after the moves and the possible delete above, so these do not trigger a
        // refresh each. That is why osveziStanje is called once by hand further down, to set the
        // starting state.
        for (auto sig : {&R::moveComplete, &R::rowsetReset})
            connect(m_rs.get(), sig, this, &FrmVirman::osveziStanje);
        connect(m_rs.get(), &R::recordChangeComplete, this, &FrmVirman::osveziStanje);
        connect(m_rs.get(), &R::fieldChanged, this, &FrmVirman::osveziStanje);
        m_tabs->setCurrentIndex(TabTabela);
        osveziStanje();
        prikaziIzvor();
        return true;
    } catch (const kovra::Error &e) {
        if (const auto *d = dynamic_cast<const kovra::db::DbException *>(&e);
            pokusaj == 0 && d && kovra::db::failureOf(d->dbError()) == kovra::db::Failure::ConnectionLost) {
            // The next pass makes a new binder. The old one is a child of the window and would
            // otherwise live on, tied to the same text boxes.
            if (m_binder) {
                m_binder->setRecordset(nullptr);
                delete m_binder;
                m_binder = nullptr;
            }
            continue;
        }
        // Only the clerk's message gets the replaced text; the error report keeps the description
        // as it was thrown.
        QString opis = e.description();
        if (c && c->isOpen()) {
            bool nema = true;
            try {
                nema = !kovra::db::Catalog(*c).hasTable(QStringLiteral("Virman"));
            } catch (...) {
            }
            if (nema)
                opis = QStringLiteral("Tabela Virman ne postoji u selektovanoj bazi podataka");
        }
        kovra::core::PrijaviGresku(QStringLiteral("frmVirman.Load"), e.number(), e.description(), true, false, c);
        Poruka(QStringLiteral("Greška kod učitavanja programa za štampu virmana: %1\n%2").arg(e.number()).arg(opis));
        return false;
    }
}

// Orders kept from an earlier making are shown as they are: the clerk is
// told which run they are of and when they were made, and warned when that
// run changed after them, is no longer there, or is still open.
void FrmVirman::prikaziIzvor()
{
    kovra::db::Connection *c = kovra::core::plateConn();
    std::optional<OpisIzvora> o;
    if (c && c->isOpen())
        o = opisIzvoraVirmana(*c);
    // With a closed connection or no description to give, the line is hidden, so that an earlier
    // text does not remain above the list.
    if (!o) {
        m_lblIzvor->setVisible(false);
        return;
    }
    m_lblIzvor->setText(o->tekst);
    m_lblIzvor->setStyleSheet(o->upozorenje ? QStringLiteral("color: #b00000; font-weight: bold;") : QString());
    m_lblIzvor->setVisible(true);
}

// Builds the grid's columns from kKolone. The old ones are cleared first, so a repeated load does
// not double them.
void FrmVirman::KoloneVirmana()
{
    m_grid->clearColumns();
    const QFontMetrics fm(m_grid->font());
    for (const Kolona &k : kKolone) {
        auto *c = m_grid->addColumn(QString::fromUtf8(k.naslov), QString::fromLatin1(k.polje));
        // A width in twips is the least a column gets; its caption always fits.
        c->setWidth(std::max({k.twips / 15, fm.horizontalAdvance(c->caption()) + 18,
                              fm.horizontalAdvance(QString::fromUtf8(k.uzorak)) + 14}));
        if (k.vrsta == Kolona::Cek)
            c->setCheckBox(true);
        if (k.vrsta == Kolona::Iznos) {
            c->setNumberFormat(QStringLiteral("#,##0.00"));
            c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        if (k.vrsta == Kolona::Desno)
            c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        c->setVisible(true);
    }
    m_grid->holdFields();
    m_grid->setAllowUpdate(true);
    m_grid->setAllowDelete(true);
    // Rows are not added in the grid itself; NoviVirman adds them, because a new order needs its
    // mark, a zero amount and the employer's data.
    m_grid->setAllowAddNew(false);
    m_grid->setColumnFooters(true);
    m_grid->setRowHeight(std::max(20, fm.height() + 6));
}

// Says whether a field may be read: the recordset is open and stands on a row, neither before the
// first nor after the last. An empty list therefore gives false.
bool FrmVirman::imaTekuciRed() const
{
    return m_rs && m_rs->isOpen() && !m_rs->bof() && !m_rs->eof();
}

// m_mod is 0 while a row is being added or edited and 1 at rest, which also covers a missing or
// closed recordset. It is derived anew from the recordset each time, so it stays right whichever
// control began or ended the edit. Marking and the copy option are blocked during an edit.
void FrmVirman::osveziStanje()
{
    m_mod = (m_rs && m_rs->isOpen() && m_rs->editMode() != kovra::db::EditMode::None) ? 0 : 1;
    m_cmdSelekt->setEnabled(m_mod != 0);
    m_chkKopiraj->setEnabled(m_mod != 0);
}

// Opens a new row and fills it, either from the row that was current or from the employer's data,
// and leaves it in edit; Upisi stores it and Odustani drops it. The values to copy have to be read
// before addNew, because after it the new row is the current one.
void FrmVirman::NoviVirman()
{
    if (!m_rs || !m_rs->isOpen())
        return;
    try {
        // Before: the order to copy.
        if (m_chkKopiraj->isChecked() && imaTekuciRed()) {
            m_kopija.clear();
            for (int i = 0; i < m_rs->fieldCount(); ++i)
                m_kopija << m_rs->value(i);
        }
        m_rs->addNew();
    } catch (const kovra::Error &e) {
        Poruka(QStringLiteral("Greska kod unosa i izmene podataka. %1\n%2").arg(e.description()).arg(e.number()));
        return;
    }
    // After: the new order starts marked, without date and amount.
    auto postavi = [&](const QString &polje, const kovra::Value &v) {
        // Each field is set on its own: a column the table does not have, or a value it refuses,
        // is passed over and the remaining fields are still filled.
        try {
            if (m_rs->hasField(polje))
                m_rs->setValue(polje, v);
        } catch (const kovra::Error &) {
        }
    };
    // The copy is used only when it has a value for each column of the list. It is taken over by
    // position from index 1, so the new row does not receive the first column of the old one.
    if (m_chkKopiraj->isChecked() && m_kopija.size() == m_rs->fieldCount()) {
        for (int i = 1; i < m_kopija.size(); ++i)
            postavi(m_rs->fieldInfo(i).name, m_kopija.at(i));
    } else {
        const auto &f = kovra::core::poslodavac();
        // Gives the defined width of a text column, or 0 when the column is not there; seci takes
        // 0 as no limit and just trims.
        auto sirina = [&](const QString &polje) {
            const int i = m_rs->fieldIndex(polje);
            return i >= 0 ? m_rs->fieldInfo(i).definedSize : 0;
        };
        // Cuts a text to the width of its column, so that a long company name does not make the
        // field refuse it. It trims again after the cut, as the cut may end on a space: with width
        // 3, "AB CDE" becomes "AB " and then "AB".
        auto seci = [&](const QString &polje, const QString &t) {
            const int w = sirina(polje);
            return rtrimmed(w > 0 ? rtrimmed(t).left(w) : rtrimmed(t));
        };
        postavi(QStringLiteral("zr"), kovra::Value(f.FirmaZiroRacun));
        postavi(QStringLiteral("vfirma"), kovra::Value(seci(QStringLiteral("vfirma"), f.FirmaNaziv)));
        postavi(QStringLiteral("mesto"), kovra::Value(seci(QStringLiteral("mesto"), f.FirmaMesto)));
        postavi(QStringLiteral("sediste"), kovra::Value(seci(QStringLiteral("sediste"), f.FirmaMesto)));
    }
    // These three come after both branches on purpose: a copied order brings along its own mark,
    // date and amount, and they must be overwritten.
    postavi(QStringLiteral("ok"), kovra::Value(true));
    postavi(QStringLiteral("dat_up"), kovra::Value::null());
    postavi(QStringLiteral("Iznos"), kovra::Value(kovra::Money()));
    // The fields were filled through the recordset and not through the boxes, so the boxes have to
    // read them again.
    if (m_binder)
        m_binder->osvezi();
    osveziStanje();
}

// Stores the row being edited and does nothing when there is none. The text of the boxes goes into
// the fields first; if the binder refuses, update is not reached and the edit stays open for
// correction. After a failed update the state is still read from the recordset, so the buttons
// match the mode it is really in.
void FrmVirman::Upisi()
{
    if (!m_rs || m_rs->editMode() == kovra::db::EditMode::None)
        return;
    try {
        if (m_binder && !m_binder->upisiSve())
            return;
        m_rs->update();
    } catch (const kovra::Error &e) {
        Poruka(QStringLiteral("Greska kod unosa i izmene podataka. %1\n%2").arg(e.description()).arg(e.number()));
    }
    osveziStanje();
}

// Drops the edit. The boxes are read again even if the cancelling failed, so that they show what
// the recordset holds and not what was typed.
void FrmVirman::Odustani()
{
    if (!m_rs || m_rs->editMode() == kovra::db::EditMode::None)
        return;
    try {
        m_rs->cancelUpdate();
    } catch (const kovra::Error &) {
    }
    if (m_binder)
        m_binder->osvezi();
    osveziStanje();
}

// The first press only leads to the print page, where the options are read and the focus goes to
// the print button; a press made on that page prints. This way skips Stampa, so it uses the
// margins last read or accepted and not a text just typed into the boxes.
void FrmVirman::StampaNavigatora()
{
    if (m_tabs->currentIndex() == TabStampa) {
        StampaPrekoIzvestaja();
        return;
    }
    m_tabs->setCurrentIndex(TabStampa);
    m_cmdPrint->setFocus();
}

// Flips the mark of the current order and moves on to the next, so repeated presses run down the
// list. Past the last row it returns to that row, because the form and the next press need a
// current one. While an edit is open the mark is left alone.
void FrmVirman::Selekt()
{
    if (!m_rs || !m_rs->isOpen() || m_rs->isEmptySet())
        return;
    try {
        if (m_rs->editMode() == kovra::db::EditMode::None && imaTekuciRed()) {
            const kovra::Value ok = m_rs->value(QStringLiteral("ok"));
            // A null or empty mark counts as unmarked, so it becomes true; a true mark becomes
            // false.
            m_rs->setValue(QStringLiteral("ok"), kovra::Value(!(!ok.isNullOrEmpty() && ok.toBool())));
            m_rs->update();
            m_rs->moveNext();
        }
        if (m_rs->eof())
            m_rs->moveLast();
    } catch (const kovra::Error &) {
        try {
            if (m_rs->eof())
                m_rs->moveLast();
        } catch (const kovra::Error &) {
        }
    }
}

// Both are read again each time the page is opened, because marks can be changed in the list in
// between.
void FrmVirman::promenaTaba(int i)
{
    if (i == TabStampa) {
        ObelezeniVirmani();
        ucitajOpcije();
    }
}

// Counts in the database and not in m_rs, so an edit that has not been stored is not included.
// With nothing marked, the choice of the marked orders is disabled and the single order selected;
// otherwise the marked orders are selected again. If the query fails, the page keeps what it
// showed.
void FrmVirman::ObelezeniVirmani()
{
    try {
        auto rs = kovra::core::plateConn()->query(QStringLiteral("Select Count(ID), Sum(Iznos) From Virman Where OK <> 0"));
        const qint64 broj = rs->eof() ? 0 : rs->value(0).toInt();
        // The sum of no rows is null, so the amount is read only in the other branch.
        if (broj == 0) {
            m_optStampa[0]->setChecked(true);
            m_optStampa[1]->setEnabled(false);
            m_lblSelekt->setText(QStringLiteral("nema obeleženih virmana"));
        } else {
            m_optStampa[1]->setEnabled(true);
            m_optStampa[1]->setChecked(true);
            m_lblSelekt->setText(QStringLiteral("obeleženo %1 virmana - ukupan iznos: %2")
                                     .arg(broj)
                                     .arg(rs->value(1).toMoney().formatLocale(2, true)));
        }
    } catch (const kovra::Error &) {
    }
}

// Brings the stored print options into the controls. A missing key is written at once with the
// value in use, so that it can be found in the settings afterwards.
void FrmVirman::ucitajOpcije()
{
    // Takes a decimal comma as well as a point: "2,5" gives 2.5. An empty text or one that is no
    // number gives 0.
    auto broj = [](const QString &t) {
        bool ok = false;
        const double d = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        return ok ? d : 0.0;
    };
    for (int i = 0; i < 2; ++i) {
        const QString kljuc = i == 0 ? QStringLiteral("Leva") : QStringLiteral("Vrh");
        const QString v = get(kMargine, kljuc);
        if (v.isEmpty())
            put(kMargine, kljuc, QStringLiteral("0"));
        (i == 0 ? m_levaMm : m_vrhMm) = broj(v);
        m_txtMargine[i]->setText(QLocale::c().toString(i == 0 ? m_levaMm : m_vrhMm, 'g', 6));
    }
    // Stored as "1" for single forms and "0" for continuous ones. A text that procitajPapir cannot
    // read counts as continuous.
    const QString papir = get(kVirman, QStringLiteral("Papir"));
    if (!papir.isEmpty()) {
        const bool pojedinacni = procitajPapir(papir).value_or(false);
        m_optPapir[pojedinacni ? 0 : 1]->setChecked(true);
    } else {
        put(kVirman, QStringLiteral("Papir"), m_optPapir[0]->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // Checking a button from code does not emit clicked, so restoring size 2 does not override the
    // kind of paper just read above.
    const QString vel = get(kVirman, QStringLiteral("Velicina"));
    if (!vel.isEmpty())
        m_optVelicina[procitajVelicinu(vel)]->setChecked(true);
    else
        put(kVirman, QStringLiteral("Velicina"), sacuvajVelicinu(velicina()));
    const QString epson = get(kVirman, QStringLiteral("Epson"));
    if (!epson.isEmpty()) {
        const bool vidljivo = procitajPapir(epson).value_or(false);
        m_cmdEpson->setVisible(vidljivo);
        m_cboLpt->setVisible(vidljivo);
        if (vidljivo) {
            // A missing or unreadable number becomes 0, and one outside the list is replaced by 0
            // as well, so LPT1 is the fallback.
            const int p = get(kVirman, QStringLiteral("Lpt")).toInt();
            m_cboLpt->setCurrentIndex(p >= 0 && p < m_cboLpt->count() ? p : 0);
        }
    } else {
        put(kVirman, QStringLiteral("Epson"), QStringLiteral("0"));
        put(kVirman, QStringLiteral("Lpt"), QStringLiteral("0"));
    }
}

// The index of the checked size, from 0 to 3; 0 also when none is checked, so the callers always
// get a usable one.
int FrmVirman::velicina() const
{
    for (int i = 0; i < 4; ++i)
        if (m_optVelicina[i]->isChecked())
            return i;
    return 0;
}

void FrmVirman::sacuvajOpcijeStampe()
{
    put(kVirman, QStringLiteral("Papir"), m_optPapir[0]->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    put(kVirman, QStringLiteral("Velicina"), sacuvajVelicinu(velicina()));
}

void FrmVirman::Stampa()
{
    // A margin box that holds no number is refused before anything is stored.
    double mm[2] = {};
    for (int i = 0; i < 2; ++i) {
        bool ok = false;
        // Unlike the reading of stored margins, a bad text is not turned into 0 here: "12,5" is
        // taken as 12.5, while an empty box, "abc" and "-1" are refused and the box is selected
        // for correction.
        mm[i] = m_txtMargine[i]->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok || mm[i] < 0 || mm[i] > 100) {
            msgBox(QStringLiteral("Margina mora biti broj milimetara od 0 do 100."), Stil::Exclamation);
            m_txtMargine[i]->setFocus();
            m_txtMargine[i]->selectAll();
            return;
        }
    }
    // Reached only when both boxes were accepted, so the two margins change together or not at
    // all.
    if (mm[0] != m_levaMm || mm[1] != m_vrhMm) {
        m_levaMm = mm[0];
        m_vrhMm = mm[1];
        put(kMargine, QStringLiteral("Leva"), QLocale::c().toString(m_levaMm, 'g', 6));
        put(kMargine, QStringLiteral("Vrh"), QLocale::c().toString(m_vrhMm, 'g', 6));
    }
    sacuvajOpcijeStampe();
    StampaPrekoIzvestaja();
}

// Prints one order or the marked ones through a report window, using the margins in m_levaMm and
// m_vrhMm. A single order needs a current row, because its ID becomes the condition of the report.
void FrmVirman::StampaPrekoIzvestaja()
{
    if (!m_rs || !m_rs->isOpen())
        return;
    const bool jedan = m_optStampa[0]->isChecked();
    if (jedan && !imaTekuciRed())
        return;
    const QString ime = izvestajVirmana(m_optPapir[0]->isChecked(), velicina());
    // A guarded pointer, because the report window may be destroyed during Prikaz; it then reads
    // as null in the check at the end instead of dangling.
    QPointer<kovra::reports::FrmIzvestaji> w = new kovra::reports::FrmIzvestaji;
    w->NaslovDokumenta = QStringLiteral("Virmani");
    podesiStranu(*w, velicina(), m_levaMm, m_vrhMm);
    try {
        if (jedan) {
            w->Prikaz(ime, m_rs, QStringLiteral("ID = %1").arg(m_rs->value(QStringLiteral("ID")).toInt()),
                      kovra::core::state().FajlIzvestaja, false, true, 0);
        } else {
            // The filter is set on a clone, so the list on the screen keeps its own filter and its
            // current row.
            kovra::db::RecordsetPtr klon = m_rs->clone();
            klon->setFilter(QStringLiteral("Ok <> 0"));
            w->Prikaz(ime, klon, {}, kovra::core::state().FajlIzvestaja, false, true, 0);
        }
    } catch (const kovra::Error &e) {
        kovra::core::PrijaviGresku(QStringLiteral("StampaPrekoIzvestaja"), e.number(), e.description(), true, false);
    }
    // A report window that did not come up, for example after an error, would have nobody to close
    // it and is deleted here. One that is visible is left to the clerk.
    if (w && !w->isVisible())
        w->deleteLater();
}

// Prints a tape with the marked amounts. The amounts are first collected from the list, then laid
// out by trakaVirmana, and only then is a printer looked for, so a failed reading never leaves
// half a tape.
void FrmVirman::Traka()
{
    if (!m_rs || !m_rs->isOpen())
        return;
    const auto &f = kovra::core::poslodavac();
    QList<kovra::Money> iznosi;
    // Remembers the clerk's row, because the walk below moves the shared recordset. With no
    // current row there is nothing to return to, and the walk's end position stays.
    kovra::db::Bookmark oznaka = imaTekuciRed() ? m_rs->bookmark() : kovra::db::NoBookmark;
    try {
        // The marked amounts of the list as it stands (its filter included).
        if (!m_rs->isEmptySet())
            m_rs->moveFirst();
        for (; !m_rs->eof(); m_rs->moveNext()) {
            const kovra::Value ok = m_rs->value(QStringLiteral("ok"));
            if (!ok.isNullOrEmpty() && ok.toBool())
                iznosi << m_rs->value(QStringLiteral("Iznos")).toMoney();
        }
        if (oznaka != kovra::db::NoBookmark)
            m_rs->setBookmark(oznaka);
    } catch (const kovra::Error &) {
        // Nothing has been sent to the printer yet: the tape is not printed.
        Poruka(QStringLiteral("Greška kod štampe. "));
        return;
    }
    const QList<RedTrake> redovi =
        trakaVirmana(f.FirmaNaziv, f.FirmaMesto, QDate::currentDate(), f.FirmaZiroRacun, iznosi);
    std::unique_ptr<QPagedPaintDevice> uredjaj;
    // A function set in payordersServisi() supplies the device in place of the printer; the test
    // for an installed printer is then skipped, as none is needed.
    if (auto &u = payordersServisi().uredjajTrake) {
        uredjaj = u();
    } else {
        if (!kovra::reports::imaStampaca()) {
            msgBox(kovra::reports::porukaNemaStampaca(), Stil::Exclamation);
            return;
        }
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setDocName(QStringLiteral("Traka virmana"));
        uredjaj = std::move(p);
    }
    if (!uredjaj || !nacrtajTraku(*uredjaj, redovi))
        Poruka(QStringLiteral("Greška kod štampe. "));
}

// Prints in text form with the column layout of m_raspored, to a port or to a file. The choices
// are stored before anything is printed, so they are kept even if the printer turns out not to be
// ready. Storing Epson as 1 also makes the button visible the next time the options are read.
void FrmVirman::StampaNaEpson()
{
    if (!m_rs || !m_rs->isOpen())
        return;
    const int port = m_cboLpt->currentIndex();
    put(kVirman, QStringLiteral("Epson"), QStringLiteral("1"));
    put(kVirman, QStringLiteral("Lpt"), QString::number(port));
    sacuvajOpcijeStampe();
    // Text still in the boxes is put into the fields first, since the printing reads the
    // recordset; a refused value stops it.
    if (m_binder && !m_binder->upisiSve())
        return;
    OpcijeEpson o;
    o.pojedinacni = m_optPapir[0]->isChecked();
    o.jedan = m_optStampa[0]->isChecked();
    o.kodovi = imaEpsonStampac(port);
    std::unique_ptr<CiljStampe> cilj = ciljStampe(port);
    const QString nijeSpreman = QStringLiteral("Stampac nije spreman ili ste izabrali pogresan port (probajte LPT1: ili "
                                               "LPT2:), izlazim iz stampe");
    // The same message serves two cases: no target for this port here, and a target that could not
    // be opened further below.
    if (!cilj) {
        msgBox(nijeSpreman, Stil::Critical, QStringLiteral("Stampa"));
        return;
    }
    IshodEpson ishod;
    try {
        // The question is passed in as a function, so the printing code itself shows no windows.
        // OK returns true and printing goes on; any other answer returns false and ends it.
        ishod = stampajNaEpson(*m_rs, m_raspored, o, *cilj, [] {
            return Poruka(QStringLiteral("Ubacite papir i pritisnite Enter, za prekid stampe pritisnite ESC"),
                          Stil::OKCancel, QStringLiteral("Stampa virmana")) == Odgovor::OK;
        });
    } catch (const kovra::Error &e) {
        kovra::core::PrijaviGresku(QStringLiteral("StampaNaEpson"), e.number(), e.description(), true, true);
        return;
    }
    if (!ishod.otvoren) {
        msgBox(nijeSpreman, Stil::Critical, QStringLiteral("Stampa"));
        return;
    }
    // The outcomes are tested from the worst down: not opened, errors, stopped by the clerk, done.
    // A stop gets no message, because the clerk asked for it.
    if (!ishod.greske.isEmpty()) {
        msgBox(ishod.greske.join(QLatin1Char('\n')), Stil::Critical, QStringLiteral("Stampa"));
        return;
    }
    if (ishod.prekinuto)
        return;
    // The text target is a file: the clerk is told which one, not to wait for a printer.
    if (port > 1)
        Poruka(QStringLiteral("Virmani su upisani u fajl %1").arg(QDir::toNativeSeparators(fajlVirmana())));
    else
        Poruka(QStringLiteral("Virmani poslati na stampac, sacekajte stampu"));
}

// Exports the marked orders by filling the bank's template, checks the written file and offers to
// start the bank's program. Each step that fails tells the clerk and ends the export. The target
// file is not touched until the whole content has been made in memory.
void FrmVirman::IzvozNaloga()
{
    if (!m_rs || !m_rs->isOpen())
        return;
    const QString sablon = putanjaSablona();
    if (!QFileInfo::exists(sablon)) {
        Poruka(QStringLiteral("Ne postoji šablon za slanje virmana. Šablon banke postavite kako piše u README (\"The bank's e-banking template\") (") + sablon);
        return;
    }
    if (m_binder && !m_binder->upisiSve())
        return;
    // Filled in list order with the marked orders only. The walk moves the shared recordset and
    // ends by putting it on the first row.
    QList<NalogVirmana> nalozi;
    int bezDatuma = 0;
    try {
        if (!m_rs->isEmptySet())
            m_rs->moveFirst();
        for (; !m_rs->eof(); m_rs->moveNext()) {
            const NalogVirmana n = procitajNalog(*m_rs);
            if (!n.ok)
                continue;
            nalozi << n;
            // An order without a payment date is still exported; it is only counted, so that the
            // question below can say, for instance, 2 of 5.
            if (!n.datUp.isValid())
                ++bezDatuma;
        }
        if (!m_rs->isEmptySet())
            m_rs->moveFirst();
    } catch (const kovra::Error &e) {
        kovra::core::PrijaviGresku(QStringLiteral("IzvozNaloga"), e.number(), e.description(), true, true);
        return;
    }
    // No is the default button, so pressing Enter without reading does not export orders that the
    // bank will not carry out.
    if (bezDatuma > 0 &&
        msgBox(QStringLiteral("%1 od %2 obeleženih naloga nema datum plaćanja; banka takav nalog ne izvršava dok mu "
                              "se datum ne unese.\n\nDa li ipak izvozite naloge?")
                   .arg(bezDatuma)
                   .arg(nalozi.size()),
               Stil::YesNo | Stil::Exclamation | Stil::DefaultButton2, QStringLiteral("Izvoz naloga u FX Client")) !=
            Odgovor::Yes)
        return;
    const QString odgovor = kovra::core::inputBox(QStringLiteral("Unesite tačnu pitanju fajla za izvoz naloga"),
                                                  QStringLiteral("Izvoz naloga u FX Client"),
                                                  podrazumevanaPutanjaIzvoza(QDate::currentDate()));
    // Cancelling and clearing the text both end the export without a message.
    if (odgovor.trimmed().isEmpty())
        return;
    // The path actually used can differ from what was typed, so the later messages name this one.
    const QString izlaz = putanjaIzvoza(odgovor);
    QFile ulaz(sablon);
    if (!ulaz.open(QIODevice::ReadOnly)) {
        msgBox(QStringLiteral("Šablon %1 se ne može pročitati.").arg(sablon), Stil::Critical);
        return;
    }
    // Never more than the largest skeleton taken (and one byte to tell).
    const IshodIzvoza ishod = popuniSablon(ulaz.read(NajveciSablon + 1), nalozi);
    // Leaving here means the output has not been opened, so a file from an earlier export stays as
    // it was.
    if (!ishod.greska.isEmpty()) {
        msgBox(ishod.greska + QStringLiteral("\nNalozi nisu izvezeni."), Stil::Critical,
               QStringLiteral("Izvoz naloga u FX Client"));
        return;
    }
    // QSaveFile writes to a temporary file and puts it in place of the target only on commit. If
    // opening, writing or committing fails, an earlier file under that name is kept. The byte
    // count is compared because a full disk can cut a write short.
    QSaveFile f(izlaz);
    if (!f.open(QIODevice::WriteOnly) || f.write(ishod.xml) != ishod.xml.size() || !f.commit()) {
        msgBox(QStringLiteral("Fajl %1 ne može biti zapisan: %2\nNalozi nisu izvezeni.").arg(izlaz, f.errorString()),
               Stil::Critical, QStringLiteral("Izvoz naloga u FX Client"));
        return;
    }
    {
        // What the client will import is what lies on the disk now.
        QFile procitan(izlaz);
        QString zasto;
        const QByteArray naDisku = procitan.open(QIODevice::ReadOnly) ? procitan.readAll() : QByteArray();
        // Two tests: the bytes must equal what was made in memory, and proveriIzvoz must agree
        // with the number of orders exported. A file that cannot be opened reads as empty and so
        // fails the first test; zasto then stays empty and the message leaves out the reason.
        if (naDisku != ishod.xml || !proveriIzvoz(naDisku, ishod.izvezeno, &zasto)) {
            msgBox(QStringLiteral("Fajl %1 nije zapisan kako treba%2\nNalozi nisu izvezeni.")
                       .arg(izlaz, zasto.isEmpty() ? QString() : QStringLiteral(": ") + zasto),
                   Stil::Critical, QStringLiteral("Izvoz naloga u FX Client"));
            return;
        }
    }
    if (msgBox(QStringLiteral("Završen izvoz naloga. Izvezeno %1 naloga. \nOtvorite OfficeBanking program i "
                              "importujte naloge\n\nFajl: %2")
                   .arg(ishod.izvezeno)
                   .arg(QDir::toNativeSeparators(izlaz)),
               Stil::OKCancel | Stil::Information, QStringLiteral("E-Banking")) != Odgovor::OK)
        return;
    // The program's own folder is the fallback when no FXClient folder is set. From here on the
    // export is complete, so whatever goes wrong concerns only the starting of the bank's program.
    const QString folder = IniPodesavanje(QStringLiteral("GET"), kVirman, QStringLiteral("FXClient"),
                                          kovra::Value(kovra::paths::programFolder()));
    const QString klijent = QDir(folder).filePath(QStringLiteral("fxClient.exe"));
    // The clerk must learn which file is missing and where its folder is set.
    if (!QFileInfo::exists(kovra::paths::mapPath(klijent))) {
        msgBox(QStringLiteral("Program banke nije pronađen: %1\nNalozi su izvezeni u %2; importujte ih iz programa "
                              "banke, ili upišite folder programa banke u podešavanja ([Virman] FXClient).")
                   .arg(QDir::toNativeSeparators(kovra::paths::mapPath(klijent)), QDir::toNativeSeparators(izlaz)),
               Stil::OKOnly | Stil::Exclamation, QStringLiteral("E-Banking"));
        return;
    }
    kovra::core::PokreniFajl(klijent, folder, 1);
}

// Each entry of kljuceviRasporeda() pairs a settings key with a member of the layout, so one loop
// serves the number boxes. A key without a box on the page is passed over.
void FrmVirman::prikaziRaspored()
{
    for (const auto &k : kljuceviRasporeda())
        if (QLineEdit *t = m_boxRasporeda.value(QString::fromLatin1(k.kljuc)))
            t->setText(QString::number(m_raspored.*k.polje));
    m_chkEject->setChecked(m_raspored.eject);
    m_chkBold->setChecked(m_raspored.bold);
}

void FrmVirman::ZapamtiPodesavanje()
{
    // The new numbers are collected in a copy, so one wrong box leaves the layout in use and the
    // stored one untouched. A member without a box keeps its present value, because the copy
    // starts from the current layout.
    RasporedEpson novi = m_raspored;
    for (const auto &k : kljuceviRasporeda()) {
        QLineEdit *t = m_boxRasporeda.value(QString::fromLatin1(k.kljuc));
        if (!t)
            continue;
        qint16 n = 0;
        // The number is looked at only after it was read successfully. 0 and 255 are accepted;
        // 256, a negative number and a text that is no number are refused, and the focus goes to
        // the box at fault.
        if (!procitajBrojRasporeda(t->text(), &n) || n < 0 || n > 255) {
            msgBox(QStringLiteral("U polju mora biti ceo broj od 0 do 255. Podešavanje nije zapamćeno."),
                   Stil::Exclamation, QStringLiteral("Podesavanje"));
            m_tabs->setCurrentIndex(TabPodesavanje);
            t->setFocus();
            t->selectAll();
            return;
        }
        novi.*k.polje = n;
    }
    novi.eject = m_chkEject->isChecked();
    novi.bold = m_chkBold->isChecked();
    m_raspored = novi;
    zapamtiRaspored(m_raspored);
}

// Changes the layout in memory and on the page but does not store it. Printing uses the defaults
// at once, while the stored layout comes back with the next opening unless ZapamtiPodesavanje is
// used.
void FrmVirman::VratiNaOsnovno()
{
    m_raspored = osnovniRaspored();
    prikaziRaspored();
}

// Reached by a double-click on the print frame. Nothing is stored here, so the switch lasts until
// ucitajOpcije reads the setting again; printing with the button is what stores it as visible.
void FrmVirman::PrebaciEpson()
{
    m_cmdEpson->setVisible(!m_cmdEpson->isVisible());
    m_cboLpt->setVisible(true);
    m_cboLpt->setCurrentIndex(0);
}

// Enter in a text box moves on to the next control, as clerks expect on a form, and does not reach
// the dialog's own handling. Page Down during an edit takes the focus to the save button but does
// not save by itself.
void FrmVirman::keyPressEvent(QKeyEvent *e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && qobject_cast<QLineEdit *>(focusWidget())) {
        focusNextChild();
        return;
    }
    if (e->key() == Qt::Key_PageDown && m_mod == 0) {
        m_nav->setFocus();
        m_cmdUpisi->setFocus();
        return;
    }
    QDialog::keyPressEvent(e);
}

void FrmVirman::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // As the window always did: a new size shows the list.
    if (!isMinimized())
        m_tabs->setCurrentIndex(TabTabela);
}

void FrmVirman::pustiAktivniGrid()
{
    // The table commands must not act on a list that is gone.
    auto &a = kovra::grid::state().AktivniGrid;
    // Either match is enough, the grid or its recordset. When another window has meanwhile made
    // its own list active, neither matches and that list is left alone. A second call finds
    // nothing to do.
    if (a && (a->grdTabela() == m_grid || a->rsGrid() == m_rs))
        a.reset();
}

// The window is deleted only some time after the close, so the active grid is released already
// here; the destructor repeats it for a window deleted without being closed.
void FrmVirman::closeEvent(QCloseEvent *e)
{
    pustiAktivniGrid();
    QDialog::closeEvent(e);
}

// Serves the print frame and the text boxes of the detail and layout pages. Only the double-click
// on the frame is consumed; the focus events are passed on, or the boxes would not get their
// cursor.
bool FrmVirman::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_frameStampa && e->type() == QEvent::MouseButtonDblClick) {
        PrebaciEpson();
        return true;
    }
    if (auto *t = qobject_cast<QLineEdit *>(o)) {
        if (e->type() == QEvent::FocusIn) {
            t->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 0);"));
            // Selecting waits for the event loop, because a mouse click that gives the focus would
            // place the cursor afterwards and undo the selection. The box is the context of the
            // timer, so nothing runs if it is destroyed in the meantime.
            QTimer::singleShot(0, t, [t] { t->selectAll(); });
        } else if (e->type() == QEvent::FocusOut) {
            t->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
        }
    }
    return QDialog::eventFilter(o, e);
}

} // namespace kovra::payorders
