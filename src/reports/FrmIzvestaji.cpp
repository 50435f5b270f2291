/*
 * Runs a report definition against its data and shows, prints or exports the pages; grids, views
 * and recordsets can be turned into pages too. Prikaz leads a run: it settles the destination, has
 * Ucitaj load the definition and choose the data, then has renderuj bind the rows and run the
 * engine. The engine calls back into this window, where company data is filled in and text
 * transliterated. The finished document is kept in the previewer, from which printing and export
 * take it. Ucitaj must succeed before renderuj, which bUcitan records.
 */
#include "FrmIzvestaji.h"
#include "FrmPdf.h"
#include "FrmPrint.h"
#include "Memorandum.h"
#include "ReportsState.h"

#include "core/CoreState.h"
#include "core/Cyrillic.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/IzvozUFajl.h"
#include "core/Options.h"
#include "core/OutsidePrograms.h"
#include "core/PravoNaBazu.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/paths/Paths.h"
#include "platform/report/Format.h"
#include "platform/report/RecordsetSource.h"
#include "platform/report/ReportError.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace kovra::reports {

using namespace kovra::report;
using kovra::Value;
namespace core = kovra::core;

namespace {

// A report's rows with columns worked out from each row after their own.
class SaIzracunatimKolonama : public kovra::report::DataSource {
public:
    // The computed columns are numbered on from the source's own: with 5 columns in the source,
    // index 5 is the first computed one and index 6 the second.
    SaIzracunatimKolonama(std::shared_ptr<const kovra::report::DataSource> izvor,
                          QList<QPair<QString, FrmIzvestaji::IzracunataKolona>> kolone)
        : m_izvor(std::move(izvor)), m_kolone(std::move(kolone))
    {
    }
    int rowCount() const override { return m_izvor->rowCount(); }
    int columnCount() const override { return m_izvor->columnCount() + int(m_kolone.size()); }
    QString columnName(int column) const override
    {
        const int svoje = m_izvor->columnCount();
        return column < svoje ? m_izvor->columnName(column) : m_kolone.at(column - svoje).first;
    }
    kovra::Value value(int row, int column) const override
    {
        const int svoje = m_izvor->columnCount();
        // The function is given the source and not this wrapper, so a computed column can read the
        // source's columns but not another computed one.
        return column < svoje ? m_izvor->value(row, column) : m_kolone.at(column - svoje).second(*m_izvor, row);
    }
    int columnType(int column) const override
    {
        // Computed columns report type 0, as there is no recordset field behind them to take a
        // type from.
        return column < m_izvor->columnCount() ? m_izvor->columnType(column) : 0;
    }

private:
    // Shared ownership keeps the source alive for as long as the engine holds this wrapper.
    std::shared_ptr<const kovra::report::DataSource> m_izvor;
    QList<QPair<QString, FrmIzvestaji::IzracunataKolona>> m_kolone;
};

// One runner serves all the windows of the program. It is created at the first call, and while it
// is empty prikaziModalno runs its own event loop.
FrmIzvestaji::ModalRunner &modalRunner()
{
    static FrmIzvestaji::ModalRunner r;
    return r;
}
// While this is empty the real print dialog is shown; a runner set here answers in its place and
// may change the printer it is given.
FrmIzvestaji::PrintDialogRunner &printDialogRunner()
{
    static FrmIzvestaji::PrintDialogRunner r;
    return r;
}

constexpr int MaxParametara = 100;

// The copy watermark: "KOPIJA" written across the page in light grey.
QImage slikaKopija()
{
    QImage img(1200, 1700, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is drawn.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the middle of the 1200 x 1700 image before the turn, so the word is
    // turned about the page's centre. The text rectangle, -900 to 900 by -200 to 200, is centred
    // on that origin.
    p.translate(600, 850);
    p.rotate(-55);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(260);
    f.setBold(true);
    p.setFont(f);
    // The alpha of 160 out of 255 keeps the word partly see-through.
    p.setPen(QColor(200, 200, 200, 160));
    p.drawText(QRect(-900, -200, 1800, 400), Qt::AlignCenter, QStringLiteral("KOPIJA"));
    return img;
}

// Only the numbers listed here have a text of their own; for any other the description that came
// with the error is shown unchanged.
QString porukaGreske(int number, const QString &description)
{
    switch (number) {
    case 1000: return QStringLiteral("Nemoguce je pokrenuti izvestaj (proverite da li je MSXML.DLL prisutan u sistemu)");
    case 1001: return QStringLiteral("Definicija izveštaja nije pravilno instalirana. Tražite od Vornika odgovarajući XML fajl");
    case 1002: return QStringLiteral("Ovaj izveštaj ne postoji u definiciji izveštaja (XML fajlu)");
    case 1003: return QStringLiteral("Nije pravilno instalirana podrška za baze podataka (MSADO15.DLL)");
    case 1004: return QStringLiteral("Konekcija prema bazi podataka nije ispravno podešena");
    case 1005: return QStringLiteral("Nemogu da otvorim odgovarajući izvor podataka (proveri RecordSource string)");
    case 1013: return QStringLiteral("Nemogu da sortiram listu");
    case 1017: return QStringLiteral("Neispravan skript u izveštaju");
    default: return description;
    }
}

// Field names whose text is transliterated in the section-format step.
bool cirilicaZaPolje(const QString &up)
{
    // The names are in capitals because the caller passes the field name in upper case; a name
    // added here in small letters would never match.
    static const QStringList ne = {QStringLiteral("PIB"), QStringLiteral("PIB0"), QStringLiteral("HREGBROJ"),
                                   QStringLiteral("PDVREGBROJ"), QStringLiteral("SUBREPORT"), QStringLiteral("MEMORANDUM"),
                                   QStringLiteral("CONSTRING"), QStringLiteral("HTELEFON"), QStringLiteral("HFAX"),
                                   QStringLiteral("HMATICNIBROJ"), QStringLiteral("HPIB"), QStringLiteral("HSIFRADELATNOSTI"),
                                   QStringLiteral("FAKCENACTL"), QStringLiteral("FAKCENACTL1"), QStringLiteral("MARZACTL"),
                                   QStringLiteral("MARZAPRCTL"), QStringLiteral("ARTIKALCTL"), QStringLiteral("CENACTL"),
                                   QStringLiteral("BARKODSLIKA"), QStringLiteral("SLOVIMA")};
    return !ne.contains(up);
}

} // namespace

// The runner holds for all windows from now on, not just for one; passing an empty function brings
// back the built-in behaviour.
void FrmIzvestaji::setModalRunner(ModalRunner r) { modalRunner() = std::move(r); }
void FrmIzvestaji::setPrintDialogRunner(PrintDialogRunner r) { printDialogRunner() = std::move(r); }

FrmIzvestaji::FrmIzvestaji(QWidget *parent) : QMainWindow(parent), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    // Closing deletes the window, so it must be created with new; a window on the stack would be
    // deleted twice.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Izvestaji"));
    izgradi();
    // The preview opens maximised; after its restored size is given, which
    // would otherwise drop the state.
    setWindowState(windowState() | Qt::WindowMaximized);
    // From here on the engine's callbacks, such as reportOpen, sectionFormat and newPage, arrive
    // at this window.
    m_engine.setEvents(this);
}

FrmIzvestaji::~FrmIzvestaji()
{
    if (m_dialog)
        delete m_dialog;
}

// Builds the tool bar, the previewer, the menus and the status bar. Buttons and menu entries pass
// their array index to PromeniPogled, PromeniStranu or mnuPrint, so the order of the arrays is
// tied to the cases there.
void FrmIzvestaji::izgradi()
{
    auto *central = new QWidget;
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto *picVrh = new QWidget;
    picVrh->setFixedHeight(33);
    auto *h = new QHBoxLayout(picVrh);
    h->setContentsMargins(2, 0, 2, 0);
    m_cmdPrint = new QPushButton(QStringLiteral("&Stampa"));
    m_cmdPrint->setFixedSize(57, 33);
    h->addWidget(m_cmdPrint);
    const char *zoomTips[] = {"Uvećaj pogled", "Smanji pogled", "Smesti celu stranu po širini"};
    const char *zoomText[] = {"+", "-", "*"};
    // The index is the command of PromeniPogled: 0 enlarges, 1 reduces, 2 fits the page.
    for (int i = 0; i < 3; ++i) {
        m_cmdZoom[i] = new QPushButton(QString::fromLatin1(zoomText[i]));
        m_cmdZoom[i]->setToolTip(QString::fromUtf8(zoomTips[i]));
        m_cmdZoom[i]->setFixedSize(25, 25);
        h->addWidget(m_cmdZoom[i]);
        connect(m_cmdZoom[i], &QPushButton::clicked, this, [this, i] { PromeniPogled(i); });
        // The filter lets eventFilter show the button's tool tip in the status bar when the button
        // gets the focus.
        m_cmdZoom[i]->installEventFilter(this);
    }
    const char *pageTips[] = {"Prva strana u pregledu", "Prethodna strana", "Naredna strana", "Poslednja strana"};
    const char *pageText[] = {"|<", "<", ">", ">|"};
    // The index is the command of PromeniStranu: 0 first, 1 previous, 2 next, 3 last page.
    for (int i = 0; i < 4; ++i) {
        m_cmdPage[i] = new QPushButton(QString::fromLatin1(pageText[i]));
        m_cmdPage[i]->setToolTip(QString::fromUtf8(pageTips[i]));
        m_cmdPage[i]->setFixedSize(25, 25);
        h->addWidget(m_cmdPage[i]);
        connect(m_cmdPage[i], &QPushButton::clicked, this, [this, i] { PromeniStranu(i); });
        m_cmdPage[i]->installEventFilter(this);
    }
    h->addStretch();
    m_cmdStop = new QPushButton(QStringLiteral("&Izlaz"));
    m_cmdStop->setFixedSize(41, 33);
    h->addWidget(m_cmdStop);
    v->addWidget(picVrh);
    m_vp = new Previewer;
    v->addWidget(m_vp, 1);
    setCentralWidget(central);
    m_cmdPrint->installEventFilter(this);
    connect(m_cmdPrint, &QPushButton::clicked, this, &FrmIzvestaji::stampaj);
    // One button has two uses: it breaks off work in progress and otherwise closes the window.
    connect(m_cmdStop, &QPushButton::clicked, this, [this] {
        m_cmdStop->setText(QStringLiteral("Izlaz"));
        if (radi())
            prekini();
        else
            close();
    });

    // Menus
    QMenu *print = menuBar()->addMenu(QStringLiteral("Stampa"));
    // The position is the number mnuPrint switches on, and the null entries for separators count
    // too: PDF export is entry 4 and "Otvori izveštaj" entry 8. An entry put in the middle shifts
    // the cases after it.
    const char *printItems[] = {"P&odesi stampac", "Stam&pa", nullptr, "Snimi kao RTF - &Word dokument",
                                "Snimi kao PDF - &Acrobat dokument", "Snimi kao HTML - web stranu za internet",
                                "Snimi kao Excel dokumen", "Snimi izveštaj", "Otvori izveštaj", nullptr, "&Izlaz"};
    // Runs parallel to printItems, 11 entries with the separators counted, so that each shortcut
    // lands on its own entry.
    const QKeySequence printKeys[] = {{}, QKeySequence(QStringLiteral("Ctrl+P")), {}, {}, {}, {},
                                      QKeySequence(QStringLiteral("Ctrl+E")), QKeySequence(QStringLiteral("Ctrl+S")),
                                      QKeySequence(QStringLiteral("Ctrl+O")), {}, QKeySequence(QStringLiteral("Ctrl+I"))};
    for (int i = 0; i < 11; ++i) {
        if (!printItems[i]) {
            print->addSeparator();
            continue;
        }
        QAction *a = print->addAction(QString::fromUtf8(printItems[i]));
        a->setShortcut(printKeys[i]);
        connect(a, &QAction::triggered, this, [this, i] { mnuPrint(i); });
    }
    QMenu *view = menuBar()->addMenu(QStringLiteral("Pogled"));
    // The menu entry follows the state of the print button, so disabling the button also stops
    // printing from here.
    view->addAction(QStringLiteral("&0. Stampa"), this, [this] {
        if (m_cmdPrint->isEnabled())
            stampaj();
    });
    view->addSeparator();
    const char *viewItems[] = {"&Uvecaj  ( + )", "&Smanji   (  - )", "Smesti u pro&zor  ( * )"};
    for (int i = 0; i < 3; ++i)
        view->addAction(QString::fromUtf8(viewItems[i]), this, [this, i] { PromeniPogled(i); });
    view->addAction(QStringLiteral("Proizvoljan po&gled ..."), this, &FrmIzvestaji::ProizvoljanPogled);
    view->addSeparator();
    // The first four entries share the numbering of the page buttons, which lets PromeniStranu
    // enable and disable both by one index. Entries 4 and 5 have handlers of their own.
    const char *pageItems[] = {"Pr&va strana", "&Prethodna strana  (PageUp)", "&Naredna strana   (PageDown)", "Za&dnja strana",
                               "&Idi na stranu ...", "Kalkulator"};
    const QKeySequence pageKeys[] = {QKeySequence(Qt::Key_F8), {}, {}, QKeySequence(Qt::Key_F9), {}, QKeySequence(Qt::Key_F5)};
    for (int i = 0; i < 6; ++i) {
        m_mnuPage[i] = view->addAction(QString::fromUtf8(pageItems[i]));
        m_mnuPage[i]->setShortcut(pageKeys[i]);
    }
    for (int i = 0; i < 4; ++i)
        connect(m_mnuPage[i], &QAction::triggered, this, [this, i] { PromeniStranu(i); });
    connect(m_mnuPage[4], &QAction::triggered, this, &FrmIzvestaji::IdiNaStranu);
    connect(m_mnuPage[5], &QAction::triggered, this, [] { core::Kalkulator(); });
    QAction *find = view->addAction(QStringLiteral("Traži tekst u dokumentu"));
    find->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    connect(find, &QAction::triggered, this, [this] {
        // The text starts empty each time, so TraziTekst asks for it at every use of the menu.
        QString t;
        TraziTekst(t);
    });

    // Status bar: text, page, zoom.
    const char *panelText[] = {"Tekst", "Strana ", "Veličina 100%"};
    // The first panel alone has a stretch factor, so it takes the free width and the page and zoom
    // panels keep to their contents.
    for (int i = 0; i < 3; ++i) {
        m_panel[i] = new QLabel(QString::fromUtf8(panelText[i]));
        m_panel[i]->setFrameShape(QFrame::Panel);
        m_panel[i]->setFrameShadow(QFrame::Sunken);
        statusBar()->addWidget(m_panel[i], i == 0 ? 1 : 0);
        // Labels have no click signal; the filter is what makes the page and zoom panels react to
        // the mouse.
        m_panel[i]->installEventFilter(this);
    }
    m_panel[1]->setMinimumWidth(110);
    m_panel[2]->setMinimumWidth(120);
    // The page and zoom can change inside the previewer too, and these signals keep the status bar
    // in step with it.
    connect(m_vp, &Previewer::pageChanged, this, [this] { osveziStatus(); });
    connect(m_vp, &Previewer::zoomChanged, this, [this] { osveziStatus(); });
    // A right click on the page opens the same menu as the menu bar, so the two cannot differ.
    connect(m_vp, &Previewer::rightClicked, this, [view](const QPoint &pos) { view->popup(pos); });
    connect(m_vp, &Previewer::charKey, this, [this](QChar c, bool *handled) {
        *handled = true;
        // During a run only Esc has an effect; other characters are swallowed, since printing or
        // closing would act on a document still being built.
        if (m_engine.busy()) {
            if (c == QChar(27)) {
                m_cmdStop->setText(QStringLiteral("&Izlaz"));
                prekini();
            }
            return;
        }
        if (c == QChar(27)) close();
        else if (c == QLatin1Char('s') || c == QLatin1Char('S')) stampaj();
        else if (c == QLatin1Char('+')) PromeniPogled(0);
        else if (c == QLatin1Char('-')) PromeniPogled(1);
        else if (c == QLatin1Char('*')) PromeniPogled(2);
        else *handled = false;
    });
    // This is the size the window returns to when it is no longer maximised.
    resize(900, 700);
}

// ---------------------------------------------------------------- properties

QVariant FrmIzvestaji::normalizujMarginu(const QVariant &v)
{
    // The result is a whole number of twips, or an invalid value meaning no margin was given,
    // which leaves the definition's own margin in force in renderuj.
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toLower();
        if (t.isEmpty())
            return {};
        // Takes a number with a point or a comma and an optional unit. A sign, another unit or any
        // other text does not match and gives an invalid value.
        static const QRegularExpression re(QStringLiteral("^([0-9]+(?:[.,][0-9]+)?)\\s*(mm|cm|in|pt|tw)?$"));
        const auto m = re.match(t);
        if (!m.hasMatch())
            return {};
        const double n = m.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        const QString unit = m.captured(2);
        // A bare number or "tw" is already in twips. There are 1440 to the inch and 20 to the
        // point: "1,5 cm" gives 1.5 x 1440 / 2.54 = 850.4, so 850, and "12pt" gives 240.
        double tw = n;
        if (unit == QLatin1String("mm")) tw = n * 1440.0 / 25.4;
        else if (unit == QLatin1String("cm")) tw = n * 1440.0 / 2.54;
        else if (unit == QLatin1String("in")) tw = n * 1440.0;
        else if (unit == QLatin1String("pt")) tw = n * 20.0;
        return int(std::lround(tw));
    }
    // A value that is not text counts as twips and is only rounded; one that cannot be read as a
    // number is dropped.
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? QVariant(int(std::lround(d))) : QVariant();
}

QString FrmIzvestaji::xmlFile()
{
    // The default definition file is settled at the first request, so a caller that never names
    // one still gets a path.
    if (m_xmlFile.isEmpty())
        setXmlFile(QString());
    return m_xmlFile;
}

void FrmIzvestaji::setXmlFile(const QString &vData)
{
    // An empty name stands for the default file, so calling this with an empty string resets the
    // choice.
    const QString name = vData.isEmpty() ? QStringLiteral("Robno.xml") : vData;
    const QString folder = core::state().PutanjaPodataka;
    // A bare name is looked up in the data folder, while an absolute path stays as it is, because
    // QDir::filePath returns it unchanged. With no data folder set, the name is used as given.
    m_xmlFile = folder.isEmpty() ? name : QDir(kovra::paths::mapPath(folder)).filePath(name);
}

void FrmIzvestaji::KolonaDodaj(const QString &ime, IzracunataKolona kolona)
{
    // A column without a name or a function is dropped silently. The others must be added before
    // renderuj binds the rows, and closing the window clears them.
    if (!ime.isEmpty() && kolona)
        m_kolone.append({ime, std::move(kolona)});
}

void FrmIzvestaji::ParametarDodaj(const QString &sNazivPolja, const Value &sVrednost)
{
    // Pairs beyond the hundredth and pairs without a name are ignored without a message.
    if (m_parametri.size() >= MaxParametara || sNazivPolja.isEmpty())
        return;
    // The parameter is kept twice: as text in the order given, which reportOpen writes into the
    // field of that name, and with its own type under the lower-case name, which renderuj hands to
    // the engine and the record source.
    m_parametri.append({sNazivPolja, sVrednost.toString()});
    m_vrednostiParametara.insert(sNazivPolja.toLower(), sVrednost);   // the later pair wins, as for the fields
}

// ---------------------------------------------------------------- running

void FrmIzvestaji::Prikaz(const QString &sIzvestaj, kovra::db::RecordsetPtr mRecordset, const QString &sFilter,
                          const QString &sxmlFile, bool bKopija, bool bModalPr, int iBrojPrimeraka)
{
    // A file named in the call wins over one set earlier; the default is used only when neither is
    // there.
    if (!sxmlFile.isEmpty())
        setXmlFile(sxmlFile);
    else if (m_xmlFile.isEmpty())
        setXmlFile(QString());
    m_izvestaj = sIzvestaj;

    // naSta holds the destination: 0 printer, 1 screen, 2 RTF, 3 PDF, 4 HTML. When m_ekran is
    // already set, the choice dialog is skipped and the report goes to the screen.
    if (m_ekran) {
        naSta = 1;
    } else {
        m_dialog = new FrmPrint(this);
        // Only a count above 1 is passed on as a number of copies; 1 or less goes in as 0.
        naSta = m_dialog->Prikaz(this, iBrojPrimeraka > 1 ? iBrojPrimeraka : 0);
        m_ekonomicna = m_dialog ? m_dialog->bMatricni : false;
        if (naSta == FrmPrint::StatusOdustao)
            return;   // the dialog has closed this window
        m_ekran = true;
    }
    if (naSta == 0) {
        // Printing needs a printer, or a PDF file in its place.
        if (!stampacIliPdf()) {
            delete m_dialog;
            zatvori();
            return;
        }
        // The printer run works without showing the window, which then closes at the end of this
        // method.
        m_ekran = false;
    }
    // A modeless preview is shown before the run, so pages and progress can be followed. A modal
    // one is put off until the report is ready, as prikaziModalno blocks until the window is
    // closed.
    if (m_ekran && naSta == 1) {
        if (bModalPr)
            m_prikaziKasnije = true;
        else
            show();
    }
    // A caller may have called Ucitaj already, for instance to adjust the report; loading again
    // would undo that.
    if (!bUcitan)
        Ucitaj(sIzvestaj, mRecordset, sFilter, QString(), bKopija);
    if (naSta == 0 && m_dialog)
        m_dialog->Render();

    // When loading failed there is no definition to run, so renderuj is not reached.
    const bool ok = bUcitan && renderuj();
    if (!ok) {
        delete m_dialog;
        // A window that was never shown would otherwise stay in memory unseen. One on the screen
        // is closed when the run gave no pages and the engine noted no error; after an engine
        // error it stays open.
        if (!isVisible() && !m_prikaziKasnije)
            zatvori();
        else if (m_vp->pageCount() == 0 && naSta == 1 && m_engine.lastErrorNumber() == 0 && bUcitan)
            zatvori();   // no data: nothing to show
        return;
    }
    const QString folder = izvozniFolder();
    // The last argument is the type code of writeByTypeCode: 1 for HTML, 7 for RTF and 4 for PDF.
    // HTML and RTF are written under the report's name in the export folder without asking; for
    // PDF the user is asked.
    switch (naSta) {
    case 4: zapisiFajl(QDir(folder).filePath(sIzvestaj + QStringLiteral(".htm")), 1); break;
    case 2: zapisiFajl(QDir(folder).filePath(sIzvestaj + QStringLiteral(".rtf")), 7); break;
    case 3: {
        QString ime = core::inputBox(QStringLiteral("Ime PDF Fajla u koji se izvozi izveštaj"), QStringLiteral("Expot u PDF"),
                                     QDir(folder).filePath(sIzvestaj));
        if (!ime.isEmpty()) {
            ime = core::putanjaIzvoznogFajla(ime);
            // The comparison ignores letter case, so "plata" becomes "plata.PDF" while "plata.pdf"
            // is left alone.
            if (!ime.endsWith(QLatin1String(".PDF"), Qt::CaseInsensitive))
                ime += QStringLiteral(".PDF");
            if (zapisiFajl(ime, 4))
                javiGdeJeSnimljen(ime);
        } else if (!bModalPr) {
            show();   // no name: the report goes to the previewer
        } else {
            // In a modal call the previewer may not be shown here; the flag sends it through
            // prikaziModalno below.
            m_prikaziKasnije = true;
        }
        break;
    }
    default: break;
    }
    if (m_dialog && m_dialog->Status != FrmPrint::StatusOdustao) {
        m_dialog->hide();
        // The pages exist only now, so the dialog can start the printing no earlier than this.
        if (naSta == 0) {
            m_dialog->Stampa();
        } else if (m_prikaziKasnije) {
            delete m_dialog;
            // The window may have been deleted when this returns, so Prikaz has to leave at once
            // without touching a member.
            prikaziModalno();
            return;
        }
    } else if (m_prikaziKasnije) {
        // As above, nothing of this object may be used after the call.
        prikaziModalno();
        return;
    }
    delete m_dialog;
    if (!isVisible())
        zatvori();   // printer and file runs leave nothing open
}

void FrmIzvestaji::prikaziModalno()
{
    // Set before show(), because Qt applies a change of modality only when a window is next shown.
    setWindowModality(Qt::ApplicationModal);
    // A runner takes the place of the waiting loop: it gets the visible window and decides by
    // itself when to return.
    if (modalRunner()) {
        show();
        modalRunner()(*this);
        return;
    }
    QPointer<FrmIzvestaji> self(this);
    QEventLoop loop;
    // The loop ends when the window is destroyed, not when it is hidden. It relies on closing to
    // delete the window, which the constructor sets; without that the caller would wait forever.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    show();
    loop.exec();
}

// Loads the definition, then chooses the data and applies the paper settings. Data named by a
// statement is not opened here: the text is kept and renderuj opens it, once the parameters are
// known.
void FrmIzvestaji::Ucitaj(const QString &sIzvestaj, kovra::db::RecordsetPtr mRecordset, const QString &sFilter,
                          const QString &sxmlFile, bool bKopija)
{
    if (!sxmlFile.isEmpty())
        setXmlFile(sxmlFile);
    const QString file = xmlFile();
    m_izvestaj = sIzvestaj;
    std::shared_ptr<Report> report;
    try {
        // On a failure the method leaves before bUcitan is set, which tells Prikaz not to run the
        // engine.
        report = DefinitionFile::load(file, sIzvestaj);
    } catch (const ReportError &e) {
        core::PrijaviGresku(QStringLiteral("frmIzvestaji.Ucitaj"), e.number(), e.description(), true, false);
        core::msgBox(QStringLiteral("Izveštaj koji ste tražili nije trenutno dostupan za prikaz i štampu. Nazovite ZEB i tražite "
                                    "da Vam se pošalje definicija izveštaja ")
                     + file);
        return;
    }
    m_engine.setReport(report);
    m_engine.setAuthor(core::state().ImeKorisnika);
    // Data: the caller's recordset (a clone, so its own position and filter stay), or the report's own source.
    m_rs.reset();
    m_recordSource.clear();
    m_filter = sFilter;
    if (mRecordset && mRecordset->isOpen()) {
        try {
            kovra::db::RecordsetPtr rs = mRecordset->clone();
            // The caller's filter replaces the recordset's own; it is not added to it. The
            // recordset's filter is used when none is passed.
            const QString filter = !sFilter.isEmpty() ? sFilter : mRecordset->filter();
            m_filter = filter;
            if (!filter.isEmpty())
                rs->setFilter(filter);
            m_rs = rs;
        } catch (const std::exception &) {
            // If the clone or its filter fails, the report reads the caller's recordset itself,
            // and then its position is no longer protected from the run.
            m_rs = mRecordset;
        }
    } else if (mRecordset) {
        // A closed recordset serves as a carrier of its statement and filter; renderuj opens a new
        // one from them.
        m_recordSource = mRecordset->source();
        if (sFilter.isEmpty())
            m_filter = mRecordset->filter();
    } else if (!report->data.isEmpty()) {
        // With no recordset from the caller, the definition's own data source is used.
        m_recordSource = report->data.statement();
    }
    // Paper.
    if (sIzvestaj == QLatin1String("Paragon blok98")) {
        // This report has a fixed size: the paper size, width and height set by the caller are not
        // looked at here.
        report->page.paperSize = 256;
        report->page.width = 6120;
        report->page.height = 8640;
    } else {
        // The paper comes first and the width and height after it, so that a size given outright
        // wins over the one the paper brings. A zero means not given.
        if (m_paperSize != 0)
            report->page.applyPaper(m_paperSize);
        if (m_pageWidth != 0)
            report->page.width = int(std::lround(m_pageWidth));
        if (m_pageHeight != 0) {
            report->page.paperSize = 256;
            report->page.height = int(std::lround(m_pageHeight));
        }
    }
    // Any value other than 0 and 1 leaves the orientation of the definition as it is.
    if (m_orientation == 0 || m_orientation == 1)
        report->page.landscape = m_orientation == 1;
    if (bKopija)
        report->background = slikaKopija();
    // Set last, when the definition, the data source and the paper are all in place.
    bUcitan = true;
}

// Binds the data, runs the engine and hands the pages to the previewer. It may be called again for
// the same report, as mnuPrint does, and then goes on with the recordset already opened.
bool FrmIzvestaji::renderuj()
{
    Report *r = m_engine.report();
    if (!r)
        return false;
    // Margins given by the caller, each when not empty or zero.
    int *m[] = {&r->page.marginLeft, &r->page.marginTop, &r->page.marginBottom, &r->page.marginRight};
    for (int i = 0; i < 4; ++i)
        if (m_margin[i].isValid() && m_margin[i].toInt() != 0)
            *m[i] = m_margin[i].toInt();
    // Bind the rows now: the parameters (as named values for the record source) are known.
    const QHash<QString, Value> params = m_vrednostiParametara;
    // The names are in lower case here, as ParametarDodaj stored them.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        m_engine.setParameter(it.key(), it.value());
    // The rows with the caller's computed columns after their own.
    auto redovi = [this](kovra::db::RecordsetPtr rs) -> kovra::report::DataSourcePtr {
        auto izvor = std::make_shared<RecordsetDataSource>(std::move(rs));
        // Without computed columns the recordset goes to the engine directly, with no wrapper in
        // between.
        if (m_kolone.isEmpty())
            return izvor;
        return std::make_shared<SaIzracunatimKolonama>(izvor, m_kolone);
    };
    try {
        // An open recordset has priority: either the one chosen by Ucitaj or the one an earlier
        // run left here.
        if (m_rs) {
            m_engine.setData(redovi(m_rs));
        } else if (!m_recordSource.isEmpty()) {
            DataSpec spec = r->data;
            // The definition's data settings are kept when the statement is the same one. For a
            // statement that came from a closed recordset, a new DataSpec is made, so that nothing
            // belonging to the old statement stays.
            if (spec.isEmpty() || spec.statement() != m_recordSource) {
                spec = DataSpec();
                spec.sql = m_recordSource;
            }
            // Kept in the member so that a repeated run and PrikaziPodatkeIzvestaja use the same
            // rows instead of opening them again.
            m_rs = openRecordSource(spec, core::plateConn(), params, m_filter);
            m_engine.setData(redovi(m_rs));
        } else {
            // A report without rows still runs; the empty source also removes any data bound
            // before.
            m_engine.setData({});
        }
        // Subreports with a record source of their own.
        for (const Section &s : r->sections)
            for (const auto &f : s.fields)
                if (f->subreport && !f->subreport->data.isEmpty() && core::plateConn() && core::plateConn()->isOpen())
                    m_engine.setSubreportData(f->subreport->name, std::make_shared<RecordsetDataSource>(
                                                                       openRecordSource(f->subreport->data, core::plateConn(), params)));
    } catch (const ReportError &e) {
        // A failure while binding ends the run before the engine starts, so the previewer keeps
        // what it showed.
        error(e.number(), e.description());
        return false;
    } catch (const kovra::Error &e) {
        error(e.number(), e.description());
        return false;
    }
    Document doc;
    // The starting value counts as a failure, so an exception out of run() ends in the branch
    // below like any other failed run.
    ReportEngine::Result result = ReportEngine::Result::Failed;
    try {
        result = m_engine.run(&doc);
    } catch (const std::exception &e) {
        // The engine reports its own failures; anything else still ends here.
        error(ReportErr::CannotStart, QString::fromUtf8(e.what()));
    }
    if (result != ReportEngine::Result::Ok) {
        // Pages of an earlier run are removed, so they cannot be taken for the result of this one.
        m_vp->clear();
        return false;
    }
    // The document can be saved to a file, so the name of its database is stored without the
    // password.
    doc.source = core::imeBazeBezLozinke(core::state().TekucaBaza);
    m_vp->setDocument(doc);
    osveziStatus();
    m_panel[0]->setText(QStringLiteral("Izveštaj spreman"));
    return true;
}

bool FrmIzvestaji::zapisiFajl(const QString &path, int typeCode)
{
    // The right to write is asked for before the file is touched; a refusal leaves an existing
    // file as it was.
    if (!core::smeDaUpiseIzvoz(path, QStringLiteral("Izvoz izveštaja")))
        return false;
    try {
        writeByTypeCode(m_vp->document(), path, typeCode);
        // Set only after the write, so m_poslednjiFajl names the last file that was really
        // produced.
        m_poslednjiFajl = path;
        return true;
    } catch (const ReportError &e) {
        // Only report errors end here; another exception goes on to the caller.
        core::msgBox(QStringLiteral("Desila se greška kod štampe izveštaja: %1\r\n%2").arg(e.number()).arg(e.description()));
        return false;
    }
}

void FrmIzvestaji::javiGdeJeSnimljen(const QString &path)
{
    // The whole name, so that the clerk finds the file.
    core::msgBox(QStringLiteral("Izveštaj izvezen u fajl: ") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()),
                 64);
}

// Asks the work to stop and returns at once. The engine is told through cancel(), the printing
// through m_printing, which the page callbacks return to printDocument.
void FrmIzvestaji::prekini()
{
    m_engine.cancel();
    if (m_printing)
        m_printing = false;
}

void FrmIzvestaji::zatvori()
{
    // Cleared here as well as in closeEvent, because close() may not deliver a close event to a
    // window that was never shown.
    m_parametri.clear();
    m_vrednostiParametara.clear();
    m_kolone.clear();
    close();
    // Qt clears this attribute when a close goes through and arranges the deletion itself. If it
    // is still set, that has not happened and the deletion is arranged here, through deleteLater,
    // so that methods still running can return first.
    if (!testAttribute(Qt::WA_DeleteOnClose))
        return;
    deleteLater();
}

// Prints the whole document without any dialog and tells the caller whether it succeeded. With no
// pages it returns false.
bool FrmIzvestaji::stampajDokument(int copies, const PageProgress &progress)
{
    if (m_vp->pageCount() == 0)
        return false;
    // A count of 0 or less still prints one copy.
    m_printer->setCopyCount(std::max(1, copies));
    if (m_ekonomicna) {
        // The economy mode only lowers the resolution: 1200 becomes 150, while a printer set to
        // 120 stays at 120.
        if (m_printer->resolution() > 150)
            m_printer->setResolution(150);
        m_printer->setColorMode(QPrinter::GrayScale);
    }
    m_printing = true;
    m_printPage = 0;
    const bool ok = printDocument(m_vp->document(), *m_printer, [&](int page) {
        m_printPage = page;
        // Two things can stop the printing: the caller's progress function returning false, and
        // prekini clearing m_printing.
        if (progress && !progress(page))
            return false;
        return m_printing;
    });
    m_printing = false;
    return ok;
}

// Returns true when there is somewhere to print to. Without a printer it sets m_printer to write a
// PDF file, so the callers print the same way in both cases.
bool FrmIzvestaji::stampacIliPdf()
{
    if (imaStampaca())
        return true;
    // Without a printer the PDF file is the print: offered at once.
    if (core::msgBox(porukaStampeUPdf(),
                     core::Stil::YesNo | core::Stil::Question, QStringLiteral("Štampa"))
        != core::Odgovor::Yes)
        return false;
    const QString put = core::saveFileName(QStringLiteral("Štampa u PDF fajl"), izvozniFolder(),
                                           QStringLiteral("PDF fajl (*.pdf)"), predlozenoIme() + QStringLiteral(".pdf"));
    // Without a file name there is no output, and the printer's settings are left unchanged.
    if (put.isEmpty())
        return false;
    // These settings stay on m_printer after the call; where no printer exists, the user is asked
    // for a file again at the next print.
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setOutputFileName(put.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? put
                                                                                          : put + QStringLiteral(".pdf"));
    return true;
}

// Prints from the preview, with a dialog for the printer and the pages. It is also the way out for
// tables that go straight to the printer.
void FrmIzvestaji::stampaj()
{
    if (m_vp->pageCount() == 0)
        return;
    const bool pdf = !imaStampaca();
    if (pdf && !stampacIliPdf())
        return;
    // With a PDF file already chosen, the answer is yes from the start and the print dialog is
    // passed over.
    bool go = pdf;
    if (go) {
        // The PDF file is chosen: no printer to set up.
    } else if (printDialogRunner()) {
        go = printDialogRunner()(*m_printer);
    } else {
        QPrintDialog dlg(m_printer.get(), this);
        // Limits the page range the dialog accepts to the pages the document has.
        dlg.setMinMax(1, m_vp->pageCount());
        predloziFajlStampe(dlg);
        go = dlg.exec() == QDialog::Accepted;
    }
    if (!go)
        return;
    // The whole document is printed unless a range was chosen: pages 3 to 5 of 10 give from = 3
    // and to = 5. A first page of 0 means that no range was set.
    int from = 1, to = m_vp->pageCount();
    if (m_printer->printRange() == QPrinter::PageRange && m_printer->fromPage() > 0) {
        from = m_printer->fromPage();
        to = m_printer->toPage();
    }
    m_printing = true;
    m_panel[0]->setText(QStringLiteral("Štampa izveštaja u toku, pritisni Esc ili Cancel dugme za prekid"));
    printDocument(m_vp->document(), *m_printer, [this](int page) {
        m_printPage = page;
        // Lets a key press or a click on the stop button through between pages; without it
        // m_printing could not change before the last page.
        QApplication::processEvents();
        return m_printing;
    }, from, to);
    m_printing = false;
    m_panel[0]->setText(QStringLiteral("Izveštaj spreman"));
}

// ---------------------------------------------------------------- report events

void FrmIzvestaji::reportOpen(Report &r)
{
    m_cmdStop->setText(QStringLiteral("Stop"));
    m_panel[0]->setText(QStringLiteral("Kreiranje izveštaja u toku, pritisni Esc ili Stop dugme za prekid"));
    const core::Poslodavac &f = core::poslodavac();
    m_tekstAdrese = tekstAdrese(f);
    if (!NaslovDokumenta.isEmpty()) {
        // Definitions differ in the fields they have, so each field is looked up and a missing one
        // is passed over.
        if (Field *fld = r.field(QStringLiteral("NaslovDokumenta")))
            fld->setText(NaslovDokumenta);
        setWindowTitle(QStringLiteral("Izvestaji - ") + NaslovDokumenta);
    }
    if (!UslovDokumenta.isEmpty())
        if (Field *fld = r.field(QStringLiteral("lblUslov")))
            fld->setText(UslovDokumenta);
    // The connection string is placed in a report field, so the password is taken out first.
    const QString conString = bezLozinke(core::state().PlateConnString);
    if (Field *fld = r.field(QStringLiteral("conString")))
        fld->setText(conString);
    // In this report the subreport has a conString field of its own, which the main report's field
    // does not reach.
    if (r.name == QLatin1String("RNalogZatvorenDet"))
        if (Field *sub = r.field(QStringLiteral("Subreport")); sub && sub->subreport)
            if (Field *fld = sub->subreport->field(QStringLiteral("conString")))
                fld->setText(conString);
    // A parameter without a field of that name is no error: it may serve only the record source.
    // Of two pairs with the same name the later one stays, as it is written last.
    for (const auto &p : m_parametri) {
        Field *fld = r.field(p.first);
        if (!fld)
            continue;
        if (p.first.compare(QLatin1String("picQrcode"), Qt::CaseInsensitive) == 0)
            fld->setPictureFile(p.second);
        else
            fld->setText(p.second);
    }
    // Mode 0 leaves the heading's name empty, while the others take the company's name. The logo
    // is used in modes 1 and 2, and the address is dropped in modes 0 and 1, so mode 2 has both
    // logo and address.
    const int mode = core::state().VrstaZaglavlja;
    m_tekstMemoranduma = mode == 0 ? QString() : f.FirmaNaziv;
    m_slikaMemoranduma = (mode == 1 || mode == 2) ? f.FirmaSlika : QString();
    if (mode == 0 || mode == 1)
        m_tekstAdrese.clear();
    // A detail height of 0 means not set, and the definition's height stays.
    if (m_detalj != 0)
        r.section(0).height = int(std::lround(m_detalj));
}

void FrmIzvestaji::reportClose(Report &)
{
    m_cmdStop->setText(QStringLiteral("&Izlaz"));
}

bool FrmIzvestaji::noData(Report &)
{
    core::msgBox(QStringLiteral("Nema podataka za izveštaj"));
    return true;
}

void FrmIzvestaji::newPage(int pageCount)
{
    // The run can be broken off from the first page on, so the button has to be enabled while
    // pages are coming in.
    m_cmdStop->setEnabled(true);
    m_panel[1]->setText(QStringLiteral("Strana: %1").arg(pageCount));
    QApplication::processEvents();   // the stop button and Esc can end the run
}

// Fills the section's fields with company data, chosen by field name in capitals, and
// transliterates fixed text. Calculated fields are left to sectionPrint, since their values change
// from row to row.
void FrmIzvestaji::sectionFormat(Report &r, Section &s)
{
    // The texts stay on the section, so sections 0 to 11 are prepared once and later calls return
    // here. A section outside that range is prepared at each call.
    if (s.index >= 0 && s.index < 12) {
        if (m_sekcijaPripremljena[s.index])
            return;
    }
    const core::Poslodavac &f = core::poslodavac();
    const bool cir = state().StampaCirilicom;
    const int mode = core::state().VrstaZaglavlja;
    bool imaTekstMemo = false;
    bool memorandumSlika = false;
    for (auto &fp : s.fields) {
        Field &fld = *fp;
        // An empty tag marks a field as open to the change of script; a field with a tag keeps its
        // charset here and its text further down.
        if (fld.tag.isEmpty())
            fld.font.charset = cir ? 204 : 238;
        const QString up = fld.name.toUpper();
        bool cirilica = cirilicaZaPolje(up);
        // Company data that is not filled in leaves the text from the definition standing, where
        // setText alone would blank it.
        auto ako = [&](const QString &v) {
            if (!v.isEmpty())
                fld.setText(v);
        };
        if (up == QLatin1String("ZIRORACUNI")) {
            fld.setText(tekstZiroRacuna(f, ZiroRacuni));
            // The font drops from 11 to 10 when the company has a third account to list.
            fld.font.size = f.FirmaZiroRacun3.isEmpty() ? 11 : 10;
        } else if (up == QLatin1String("ZIRORACUN")) {
            fld.setText(QStringLiteral("Ž. R.: ") + f.FirmaZiroRacun + QStringLiteral(" - ") + f.FirmaBanka);
        } else if (up == QLatin1String("ZIRORACUN1") || up == QLatin1String("ZIRORACUN2") || up == QLatin1String("ZIRORACUN3")) {
            // The last character of the name picks the account and its bank: "ZIRORACUN2" gives 2,
            // so FirmaZiroRacun2 and FirmaBanka2.
            const int i = up.right(1).toInt();
            const QString acc = i == 1 ? f.FirmaZiroRacun1 : i == 2 ? f.FirmaZiroRacun2 : f.FirmaZiroRacun3;
            const QString bank = i == 1 ? f.FirmaBanka1 : i == 2 ? f.FirmaBanka2 : f.FirmaBanka3;
            if (!acc.isEmpty())
                fld.setText(QStringLiteral("Ž. R.: ") + acc + QStringLiteral(" - ") + bank);
            else
                cirilica = false;
        } else if (up == QLatin1String("PIB") || up == QLatin1String("PIB0")) {
            // Written even when empty, unlike the HPIB field, which then keeps the definition's
            // text.
            fld.setText(f.FirmaPIB);
        } else if (up == QLatin1String("HREGBROJ") || up == QLatin1String("PDVREGBROJ")) {
            ako(f.FirmaRegBroj);
        } else if (up == QLatin1String("SUBREPORT")) {
            fld.visible = bSubreport;
            if (bUsluge && fld.subreport) {
                // The working year decides which view is read: 2012 gives PorezRacuniUslPDV, 2013
                // gives PorezRacuniUslPDV2. A year that is not a number converts to 0 and takes
                // the first of them.
                const bool od2013 = f.RadnaGodina.toInt() >= 2013;
                fld.subreport->data = DataSpec();
                fld.subreport->data.sql = od2013 ? QStringLiteral("SELECT * From PorezRacuniUslPDV2 as Racun")
                                                 : QStringLiteral("SELECT * From PorezRacuniUslPDV as Racun");
            }
        } else if (up == QLatin1String("IMEFIRME")) {
            ako(f.FirmaIme);
        } else if (up == QLatin1String("HFIRMA")) {
            ako(f.FirmaNaziv);
        } else if (up == QLatin1String("MEMORANDUM")) {
            // setPictureFile also tells whether the picture could be loaded, and memorandumSlika
            // is set only then, as it decides below whether the name may be hidden.
            if (!m_slikaMemoranduma.isEmpty() && fld.setPictureFile(kovra::paths::mapPath(m_slikaMemoranduma))) {
                memorandumSlika = true;
                fld.pictureMode = PictureMode::Zoom;
                // In mode 1 the logo is given the full height of the page header; in mode 2 it
                // keeps the height from the definition.
                if (mode == 1)
                    if (Section *ph = r.section(QStringLiteral("PageHeader")))
                        fld.height = ph->height;
            } else if (!m_slikaMemoranduma.isEmpty()) {
                m_tekstMemoranduma = f.FirmaNaziv;   // the logo cannot be read: the name stands in
            }
        } else if (up == QLatin1String("TEKSTMEMO")) {
            // Only a first value: the logo may turn out unreadable at a later field, so the block
            // after the loop settles the text and its visibility.
            fld.setText(m_tekstMemoranduma);
            imaTekstMemo = true;
        } else if (up == QLatin1String("TEKSTMEMO0") || up == QLatin1String("TEKSTMEMO1")) {
            fld.setText(f.FirmaNaziv);
        } else if (up == QLatin1String("ADRESAFIRME")) {
            fld.setText(m_tekstAdrese);
        } else if (up == QLatin1String("ADRESAFIRME0") || up == QLatin1String("ADRESAFIRME1")) {
            fld.setText(f.FirmaMesto + QStringLiteral(", ") + f.FirmaAdresa);
        } else if (up == QLatin1String("CONSTRING")) {
            fld.setText(bezLozinke(core::state().PlateConnString));
        } else if (up == QLatin1String("HADRESAFIRME")) {
            ako(f.FirmaAdresa);
        } else if (up == QLatin1String("HMESTO")) {
            ako(f.FirmaMesto);
        } else if (up == QLatin1String("HOPSTINA")) {
            // The place stands in for a municipality that is not filled in.
            ako(!f.FirmaOpstina.isEmpty() ? f.FirmaOpstina : f.FirmaMesto);
        } else if (up == QLatin1String("HTELEFON")) {
            ako(f.FirmaTelefon);
        } else if (up == QLatin1String("HFAX")) {
            ako(f.FirmaFax);
        } else if (up == QLatin1String("HMATICNIBROJ")) {
            ako(f.FirmaMaticniBroj);
        } else if (up == QLatin1String("HPIB")) {
            ako(f.FirmaPIB);
        } else if (up == QLatin1String("HSIFRADELATNOSTI")) {
            ako(f.FirmaSifraDelatnosti);
        } else if (up == QLatin1String("FAKCENACTL") || up == QLatin1String("FAKCENACTL1") || up == QLatin1String("MARZACTL")
                   || up == QLatin1String("MARZAPRCTL")) {
            fld.visible = false;
        }
        // Runs after the text has been chosen, so company data is transliterated together with the
        // definition's labels. Names listed in cirilicaZaPolje, calculated fields and fields with
        // a tag are left out.
        if (cir && cirilica && !fld.calculated() && fld.tag.isEmpty())
            fld.text = core::LatUCir(fld.text);
    }
    // Marked only now, when the fields are filled, so that the next call for this section returns
    // early.
    if (s.index >= 0 && s.index < 12)
        m_sekcijaPripremljena[s.index] = true;
    // The heading's name is settled after the loop, because it depends on whether the logo loaded,
    // and the MEMORANDUM field may come before or after TekstMemo.
    if (s.index == 1 || s.index == 3 || s.index == 5 || s.index == 7) {
        Field *tm = s.field(QStringLiteral("TekstMemo"));
        if (memorandumSlika) {
            if ((mode == 1 || mode == 2) && imaTekstMemo && tm)
                tm->visible = false;   // the logo carries the name
        } else if (mode == 1 || mode == 2) {
            if (!m_tekstMemoranduma.isEmpty() && imaTekstMemo && tm) {
                // Needed again here: this text was not yet known to be final in the loop, and
                // setText replaces what was transliterated there.
                tm->setText(cir ? core::LatUCir(m_tekstMemoranduma) : m_tekstMemoranduma);
                tm->visible = true;
            }
        } else if (imaTekstMemo && tm && !xmlFile().toUpper().endsWith(QLatin1String("FAKTURE.XML"))
                   && !m_izvestaj.toUpper().startsWith(QLatin1String("LAGER"))) {
            // In the other modes the company's name is put in, also over the empty text of mode 0.
            // Reports from FAKTURE.XML and those whose name begins with LAGER are excepted and
            // keep what the loop wrote.
            tm->setText(cir ? core::LatUCir(f.FirmaNaziv) : f.FirmaNaziv);
            tm->visible = true;
        }
    }
}

// Transliterates the values of calculated fields, which are not known yet when sectionFormat
// prepares the fixed texts.
void FrmIzvestaji::sectionPrint(Report &, Section &s)
{
    if (!state().StampaCirilicom)
        return;
    // Numbers and dates are passed over, as the value must be text; a field with a tag keeps its
    // script here too.
    for (auto &fp : s.fields)
        if (fp->calculated() && fp->tag.isEmpty() && fp->value.isText())
            fp->value = Value(core::LatUCir(fp->value.toString()));
}

void FrmIzvestaji::error(int number, const QString &description)
{
    // The number is shown beside the text, so an error whose description was replaced by
    // porukaGreske can still be identified.
    core::msgBox(QStringLiteral("Desila se greška kod štampe izveštaja: %1\r\n%2").arg(number).arg(porukaGreske(number, description)));
}

// ---------------------------------------------------------------- preview commands

QString FrmIzvestaji::statusTekst(int panel) const { return m_panel[panel - 1]->text(); }

void FrmIzvestaji::osveziStatus()
{
    m_panel[1]->setText(QStringLiteral("Strana %1 od %2").arg(m_vp->previewPage()).arg(m_vp->pageCount()));
    const QLocale loc;
    // Rounded to two decimals and written in the user's locale: 66.6667 becomes 66.67 with a
    // decimal point or comma as the locale has it.
    m_panel[2]->setText(QStringLiteral("Pogled ") + loc.toString(std::round(m_vp->zoom() * 100.0) / 100.0, 'g', 10)
                        + QStringLiteral("%"));
}

// Command 0 enlarges by the previewer's own step, 1 reduces by it, and any other number fits the
// page.
void FrmIzvestaji::PromeniPogled(int i)
{
    if (i == 0)
        m_vp->setZoom(m_vp->zoom() + m_vp->zoomStep());
    else if (i == 1)
        m_vp->setZoom(m_vp->zoom() - m_vp->zoomStep());
    else
        m_vp->setFitMode(Previewer::FitPage);
    osveziStatus();
}

void FrmIzvestaji::ProizvoljanPogled()
{
    // No question is put while a report is being built.
    if (m_engine.busy())
        return;
    const QString a = core::inputBox(QStringLiteral("Unesite % faktora uvećanja pogleda strane"), QStringLiteral("Pogled strane"),
                                     QString::number(std::lround(m_vp->zoom())));
    bool ok = false;
    const int z = a.trimmed().toInt(&ok);
    // Anything that is not a whole number, an empty answer included, fits the page to the window's
    // width.
    if (!ok) {
        m_vp->setFitMode(Previewer::FitWidth);
    } else {
        // A number outside the previewer's range is brought to the nearer limit.
        m_vp->setZoom(z > m_vp->zoomMax() ? m_vp->zoomMax() : z < m_vp->zoomMin() ? m_vp->zoomMin() : z);
    }
    osveziStatus();
}

void FrmIzvestaji::PromeniStranu(int i)
{
    // All four commands are enabled first and then the pair that leads nowhere is disabled, so
    // leaving the first or last page brings its pair back.
    for (int k = 0; k < 4; ++k) {
        m_mnuPage[k]->setEnabled(true);
        m_cmdPage[k]->setEnabled(true);
    }
    // Commands go off in pairs, first with previous and next with last, both on the buttons and in
    // the menu.
    auto disable = [this](int a, int b) {
        m_mnuPage[a]->setEnabled(false);
        m_cmdPage[a]->setEnabled(false);
        m_mnuPage[b]->setEnabled(false);
        m_cmdPage[b]->setEnabled(false);
    };
    const int n = m_vp->pageCount();
    switch (i) {
    case 0:
        m_vp->setPreviewPage(1);
        disable(0, 1);
        break;
    case 1:
        m_vp->setPreviewPage(m_vp->previewPage() - 1);
        // Tested after the move: from page 2 the step back reaches page 1, so the first pair goes
        // off at once.
        if (m_vp->previewPage() <= 1)
            disable(0, 1);
        break;
    case 2:
        m_vp->setPreviewPage(m_vp->previewPage() + 1);
        // On page 2 of 3 the step forward reaches page 3, which is not below n, and the second
        // pair goes off.
        if (m_vp->previewPage() >= n)
            disable(2, 3);
        break;
    case 3:
        m_vp->setPreviewPage(n);
        disable(2, 3);
        break;
    default:
        break;
    }
    osveziStatus();
}

void FrmIzvestaji::IdiNaStranu()
{
    // With fewer than two pages there is no other page to go to.
    if (m_engine.busy() || m_vp->pageCount() < 2)
        return;
    const QString a = core::inputBox(QStringLiteral("Unesite broj Strane: "), QStringLiteral("Pregled izabrane strane"),
                                     QString::number(m_vp->previewPage()));
    bool ok = false;
    const int p = a.trimmed().toInt(&ok);
    if (ok)
        m_vp->setPreviewPage(p);   // outside the document: the page stays
    osveziStatus();
}

void FrmIzvestaji::TraziTekst(QString &tekst)
{
    if (tekst.isEmpty()) {
        // The typed text is returned through the parameter, so a caller that keeps it can repeat
        // the search without asking again.
        tekst = core::inputBox(QStringLiteral("Unesite tekst koji tražite u dokumentu"), QStringLiteral("Traženje"));
        if (tekst.isEmpty())
            return;
    }
    m_vp->setFocus();
    // A result of 0 means the text occurs nowhere in the document; the status bar is then left as
    // it was.
    if (m_vp->findAndMark(tekst) == 0) {
        core::msgBox(QStringLiteral("Tekst '") + tekst + QStringLiteral("' nije pronađen u ovom dokumentu."), 64);
        return;
    }
    osveziStatus();
}

// Shows the report's rows as a table. The recordset of the last run is used when there is one;
// otherwise the kept statement is opened with the same parameters and filter.
void FrmIzvestaji::PrikaziPodatkeIzvestaja()
{
    kovra::db::RecordsetPtr rs = m_rs;
    if (!rs) {
        if (m_recordSource.isEmpty()) {
            core::msgBox(QStringLiteral("Nije moguce izvoziti ovaj izvestaj"));
            return;
        }
        DataSpec spec;
        spec.sql = m_recordSource;
        rs = openRecordSource(spec, core::plateConn(), m_vrednostiParametara, m_filter);
    }
    // The viewer is reached through a function set in the shared state; while none is set, the
    // user gets the same message as for a report without data.
    if (state().otvoriPregled)
        state().otvoriPregled(rs, NaslovDokumenta);
    else
        core::msgBox(QStringLiteral("Nije moguce izvoziti ovaj izvestaj"));
}

QString FrmIzvestaji::predlozenoIme() const
{
    // A full path without an extension; the callers add the one they need.
    return QDir(izvozniFolder()).filePath(m_izvestaj);
}

// Carries out the entry of the print menu with this position in printItems. Exceptions are caught
// here and reported, because one must not pass through Qt's event handling.
void FrmIzvestaji::mnuPrint(int index)
{
    try {
        switch (index) {
        // Only sets up the printer: the choice stays on m_printer for later printing, and nothing
        // is printed from here.
        case 0: {
            if (m_vp->pageCount() == 0)
                return;
            bool go = false;
            if (printDialogRunner()) {
                go = printDialogRunner()(*m_printer);
            } else {
                QPrintDialog dlg(m_printer.get(), this);
                predloziFajlStampe(dlg);
                go = dlg.exec() == QDialog::Accepted;
            }
            if (go) {
                m_vp->document().saveFile(QDir(kovra::paths::programFolder()).filePath(QStringLiteral("Proba.rep")));
                if (bUcitan)
                    renderuj();
            }
            return;
        }
        case 1: stampaj(); return;
        case 3:
        case 5:
        case 7: {
            // RTF, HTML and the saved report share this question and differ only in the extension
            // and the way of writing.
            const QString otkucano = core::inputBox(QStringLiteral("Unesite ime datoteke u koju se snima izveštaj"),
                                                    QStringLiteral("Snimanje izveštaja"), predlozenoIme());
            if (otkucano.trimmed().isEmpty())
                return;
            const QString a = core::putanjaIzvoznogFajla(otkucano);
            if (index == 7) {
                if (!core::smeDaUpiseIzvoz(a + QStringLiteral(".vsp"), QStringLiteral("Snimanje izveštaja")))
                    return;
                // The .vsp file holds the document itself and can be opened again through entry 8,
                // unlike the RTF and HTML exports.
                if (m_vp->document().saveFile(a + QStringLiteral(".vsp"))) {
                    m_poslednjiFajl = a + QStringLiteral(".vsp");
                    javiGdeJeSnimljen(m_poslednjiFajl);
                } else {
                    core::msgBox(QStringLiteral("Izveštaj nije snimljen u fajl: ") + QDir::toNativeSeparators(a + QStringLiteral(".vsp")),
                                 48);
                }
                return;
            }
            const QString path = a + (index == 3 ? QStringLiteral(".rtf") : QStringLiteral(".htm"));
            if (!core::smeDaUpiseIzvoz(path, QStringLiteral("Snimanje izveštaja")))
                return;
            // Throws on a failure, so the next two lines, which record and announce the file, run
            // only after a good write.
            writeByTypeCode(m_vp->document(), path, index == 3 ? 7 : 1);
            m_poslednjiFajl = path;
            javiGdeJeSnimljen(path);
            return;
        }
        case 4: {
            FrmPdf pdf(this);
            // The PDF window asks for the name and does its work itself; a false result leaves
            // m_poslednjiFajl as it was.
            if (!pdf.Prikaz(predlozenoIme(), this))
                return;
            if (!pdf.ImeFajla.isEmpty()) {
                // ImeFajla comes without the extension, which is added here to name the file.
                m_poslednjiFajl = pdf.ImeFajla + QStringLiteral(".pdf");
                // The whole name of what was written, and whether it went out by mail.
                if (pdf.NijePoslat)
                    core::msgBox(QStringLiteral("Izveštaj nije poslat e-mailom, ali je izvezen u fajl: %1\n"
                                                "Priložite taj fajl poruci u svom programu za e-mail.")
                                     .arg(QDir::toNativeSeparators(QFileInfo(m_poslednjiFajl).absoluteFilePath())),
                                 64);
                else
                    javiGdeJeSnimljen(m_poslednjiFajl);
            }
            return;
        }
        case 6: PrikaziPodatkeIzvestaja(); return;
        case 8: {
            const QString otkucano = core::inputBox(QStringLiteral("Unesite ime datoteke iz koje učitavate izveštaj"),
                                                    QStringLiteral("Otvaranje izveštaja"),
                                                    predlozenoIme() + QStringLiteral(".vsp"));
            if (otkucano.trimmed().isEmpty())
                return;
            const QString a = core::putanjaIzvoznogFajla(otkucano);
            // Loaded into a local document first, so the preview keeps its present pages if the
            // file is unreadable or the user may not see it.
            Document d;
            if (d.loadFile(a)) {
                // A saved report shows a company's payroll: only to whoever
                // may open the company whose folder holds it (one in no
                // company's folder, only to a user not limited to some
                // companies). What the file says of its source is the file's
                // own and may have been edited: it decides nothing.
                try {
                    const QStringList baze = bazeFolderaIzvestaja(a);
                    if (baze.isEmpty())
                        core::proveriPravoNaBazu(QDir::toNativeSeparators(QFileInfo(a).absolutePath()));
                    // A folder can belong to more than one company, and the user needs the right
                    // to each: the first refusal throws and ends the loop.
                    for (const QString &baza : baze)
                        core::proveriPravoNaBazu(baza);
                } catch (const kovra::Error &e) {
                    core::msgBox(QStringLiteral("Izveštaj %1 se ne otvara: %2")
                                     .arg(QDir::toNativeSeparators(a), e.description()),
                                 core::Stil::Critical, QStringLiteral("Otvaranje izveštaja"));
                    return;
                }
                // Reached only when the checks above did not throw.
                m_vp->setDocument(d);
                osveziStatus();
            } else {
                core::PrijaviGresku(QStringLiteral("frmIzvestaji.mnuPrint"), 0, QStringLiteral("Neispravan dokument: ") + a, false, false);
            }
            return;
        }
        case 10: close(); return;
        default: return;
        }
    } catch (const ReportError &e) {
        // Caught apart from the rest because a report error has a number, which is passed on; the
        // general branch below reports 0.
        core::PrijaviGresku(QStringLiteral("frmIzvestaji.mnuPrint"), e.number(), e.description(), false, false);
    } catch (const std::exception &e) {
        core::PrijaviGresku(QStringLiteral("frmIzvestaji.mnuPrint"), 0, QString::fromUtf8(e.what()), false, false);
    }
}

// ---------------------------------------------------------------- tables

TableSpec FrmIzvestaji::tabelaIzGrida(kovra::datagrid::DataGrid *grid)
{
    TableSpec t;
    if (!grid)
        return t;
    const QList<int> cols = grid->exportColumns();
    bool anyFooter = false;
    for (int c : cols) {
        const auto *col = grid->column(c);
        TableColumn tc;
        tc.caption = col->caption();
        // For a column 100 pixels wide, 100 x 15 x 1.4 gives 2100 twips.
        tc.width = int(std::nearbyint(col->width() * 15 * 1.4));   // pixels to twips, then x 1.4 (halves to even)
        // Qt keeps horizontal and vertical alignment in one value; the mask leaves the horizontal
        // part, and anything other than right or centred becomes left.
        const int a = int(col->alignment()) & 0xf;
        tc.align = a == Qt::AlignRight ? 0x2 : a == Qt::AlignHCenter ? 0x4 : 0x1;
        tc.noWrap = !col->wrapText();
        t.columns.append(tc);
        t.footer.append(col->footerText());
        if (!col->footerText().isEmpty())
            anyFooter = true;
    }
    // The footer is dropped when the grid does not show one or no column has a text for it.
    if (!grid->columnFooters() || !anyFooter)
        t.footer.clear();
    // A grid that reports no heading lines still gets one, for the captions.
    t.headerLines = std::max(1, grid->headLines());
    const int rows = grid->rowCount();
    t.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        cells.reserve(cols.size());
        // Goes through the exported columns in the same order as the captions, so each cell stands
        // under its own heading.
        for (int c : cols)
            cells.append(grid->cellText(r, c));
        t.rows.append(cells);
    }
    return t;
}

// The same for an ordinary Qt view, read through its model. Without a view or a model the table is
// empty.
TableSpec FrmIzvestaji::tabelaIzPogleda(QAbstractItemView *view)
{
    TableSpec t;
    QAbstractItemModel *m = view ? view->model() : nullptr;
    if (!m)
        return t;
    // Hidden columns, widths and word wrap can be asked only of a QTableView; for another kind of
    // view this is null and fixed values apply.
    auto *table = qobject_cast<QTableView *>(view);
    QList<int> cols;
    for (int c = 0; c < m->columnCount(); ++c) {
        if (table && table->isColumnHidden(c))
            continue;
        cols << c;
        TableColumn tc;
        tc.caption = m->headerData(c, Qt::Horizontal).toString();
        // Without a table view the column counts as 90 pixels, which gives 90 x 15 x 1.4 = 1890
        // twips.
        const int px = table ? table->columnWidth(c) : 90;
        tc.width = int(std::nearbyint(px * 15 * 1.4));
        const int a = m->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & 0xf;
        tc.align = a == Qt::AlignRight ? 0x2 : a == Qt::AlignHCenter ? 0x4 : 0x1;
        tc.noWrap = table ? !table->wordWrap() : true;
        t.columns.append(tc);
    }
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c : cols)
            cells << m->index(r, c).data(Qt::DisplayRole).toString();
        t.rows.append(cells);
    }
    return t;
}

// Turns the rows of a recordset into a table, with widths taken from the field type or measured
// from the text. A recordset that is closed, empty or standing outside its rows gives a table
// without columns.
TableSpec FrmIzvestaji::RenderRecordset(kovra::db::RecordsetPtr rs, double maxh, bool cirilica)
{
    TableSpec t;
    t.fit = TableSpec::Fit::Always;
    if (!rs || !rs->isOpen() || rs->recordCount() == 0 || (rs->bof() && rs->eof()))
        return t;
    if (rs->eof() || rs->bof())
        return t;   // standing outside its rows
    FontSpec body{QStringLiteral("Arial"), 7};
    QString longestName;
    const int n = rs->recordCount();
    for (int c = 0; c < rs->fieldCount(); ++c) {
        const auto &fi = rs->fieldInfo(c);
        if (fi.name.size() > longestName.size())
            longestName = fi.name;
        TableColumn tc;
        tc.caption = fi.name;
        // Fields of these types are set to the right and the others to the left.
        static const QList<int> right = {2, 3, 4, 5, 6, 7, 14, 20, 131, 133, 139};
        tc.align = right.contains(fi.type) ? 0x2 : 0x1;
        tc.bodyCell = !right.contains(fi.type);
        // The types tested here get a fixed width, so their rows need not be read to measure them.
        if (fi.type == 203) {
            tc.width = 3600;
        } else if (fi.type == 6) {
            tc.width = 850;
        } else if (fi.type == 3 || fi.type == 5) {
            tc.width = 720;
        } else {
            QString longest;
            // Only the first 101 rows are measured, to limit the work on long recordsets; a longer
            // text further down does not widen the column.
            for (int r = 0; r < std::min(n, 101); ++r) {
                const QString s = plainText(rs->valueAt(r, c));
                // The longest text is chosen by its number of characters, and only that one is
                // then measured in the font.
                if (s.size() > longest.size())
                    longest = s;
            }
            // A field name longer than the data sets the width, measured in capitals.
            if (fi.name.size() > longest.size())
                longest = fi.name.toUpper();
            // A text measuring 300 twips gives 420; a column of type 202 is then raised to 500,
            // while another type stays at 420. At 3000 twips the result of 4200 is cut to 3600 for
            // type 202. Other types have only the lower limit of 200.
            double w = textWidthTwips(body, longest) * 1.4;
            if (fi.type == 202)
                w = std::clamp(w, 500.0, 3600.0);
            tc.width = int(std::lround(std::max(w, 200.0)));
        }
        t.columns.append(tc);
    }
    // The factor is 2.5 times the height of the longest field name measured against that of a
    // short word, so it is 2.5 when both are equally high.
    t.headerHeightFactor = 2.5 * textHeightTwips(body, longestName, 100000, false) / textHeightTwips(body, QStringLiteral("Test"), 100000, false);
    for (int r = 0; r < n; ++r) {
        QStringList cells;
        for (int c = 0; c < rs->fieldCount(); ++c) {
            QString s = plainText(rs->valueAt(r, c));
            if (cirilica)
                s = core::LatUCir(s);
            cells << s;
        }
        t.rows.append(cells);
    }
    // A limit of 0 means none is given, which is how PrintRecordset calls this.
    if (maxh > 0)
        t.maxRowHeight = int(std::lround(maxh));
    return t;
}

// The common end of the table printing methods: builds the document and leaves it in the preview,
// or prints it and closes the window.
void FrmIzvestaji::prikaziTabelu(const TableSpec &t, const QString &naslov, const QString &opis, bool ekran, bool landscape,
                                 bool recordset)
{
    m_ekran = ekran;
    // Clears a wait for modal display that an earlier Prikaz may have left.
    m_prikaziKasnije = false;
    if (ekran)
        show();
    TablePageSetup page;
    page.title = naslov;
    // A recordset is printed without a description and in smaller fonts; the grid tables keep the
    // default fonts.
    page.description = recordset ? QString() : opis;
    page.pageHeader = core::poslodavac().FirmaNaziv;
    page.landscape = landscape;
    page.author = core::state().ImeKorisnika;
    if (recordset) {
        page.bodyFont = FontSpec{QStringLiteral("Arial"), 7};
        page.headerFooterFont = FontSpec{QStringLiteral("Arial"), 7};
        page.titleFont = FontSpec{QStringLiteral("Arial"), 11, true};
        page.blankLineFont = FontSpec{QStringLiteral("Arial"), 7};
    }
    m_panel[0]->setText(QStringLiteral("Sačekajte pretvaram tabelu u izveštaj za štampu ..."));
    // Override cursors are stacked, so this one has to be matched by the restore below or the busy
    // cursor would stay.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    Document doc = buildTableDocument(page, t, [this](int rows) {
        // Shows the number of rows done in the page panel; osveziStatus puts the page text back
        // afterwards.
        m_panel[1]->setText(QString::number(rows));
        QApplication::processEvents();
        return true;
    });
    doc.source = core::imeBazeBezLozinke(core::state().TekucaBaza);
    QApplication::restoreOverrideCursor();
    NaslovDokumenta = naslov;
    m_vp->setDocument(doc);
    osveziStatus();
    m_panel[0]->setText(QStringLiteral("Izveštaj spreman"));
    if (!ekran) {
        // Printing takes its pages from the previewer, so the document must be set there first,
        // even when the window is never shown.
        stampaj();
        // The deletion is only arranged here, so the callers of this method can still return
        // normally.
        zatvori();
    }
}

void FrmIzvestaji::PrintTable(kovra::datagrid::DataGrid *mTabela, const QString &sNaslov, bool Ekran0, int Orjentacija,
                              const QString &OpisDokumenta)
{
    const TableSpec t = tabelaIzGrida(mTabela);
    // More than 15 columns turn the page to landscape whatever the caller asked: 15 stay upright,
    // 16 do not.
    const bool landscape = Orjentacija != 0 || (mTabela && mTabela->columnCount() > 15);
    prikaziTabelu(t, sNaslov, OpisDokumenta, Ekran0, landscape, false);
}

void FrmIzvestaji::PrintTable(QAbstractItemView *mTabela, const QString &sNaslov, bool Ekran0, int Orjentacija,
                              const QString &OpisDokumenta)
{
    const TableSpec t = tabelaIzPogleda(mTabela);
    // Counts the model's columns, hidden ones too: a view with 16 columns, 6 of them hidden,
    // prints 10 in landscape.
    const int allColumns = mTabela && mTabela->model() ? mTabela->model()->columnCount() : 0;
    prikaziTabelu(t, sNaslov, OpisDokumenta, Ekran0, Orjentacija != 0 || allColumns > 15, false);
}

void FrmIzvestaji::PrintRecordset(kovra::db::RecordsetPtr rs, const QString &sNaslov, bool Ekran0, int Orjentacija)
{
    const TableSpec t = RenderRecordset(rs, 0, state().StampaCirilicom);
    // The number of columns does not change the orientation here; the caller's choice alone
    // decides.
    prikaziTabelu(t, sNaslov, QString(), Ekran0, Orjentacija != 0, true);
}

// ---------------------------------------------------------------- window events

void FrmIzvestaji::closeEvent(QCloseEvent *e)
{
    // While a report is being built the window must outlive the engine's run, so the request to
    // close only cancels the run; closing has to be asked for again.
    if (m_engine.busy()) {
        m_engine.cancel();
        e->ignore();
        return;
    }
    // The caller's parameters and columns belong to one showing of the window and are dropped once
    // the close is accepted.
    m_parametri.clear();
    m_vrednostiParametara.clear();
    m_kolone.clear();
    QMainWindow::closeEvent(e);
}

void FrmIzvestaji::keyPressEvent(QKeyEvent *e)
{
    // A key that reaches the window during a run stops the run and does nothing else.
    if (m_engine.busy()) {
        prekini();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

void FrmIzvestaji::resizeEvent(QResizeEvent *e)
{
    // Never smaller than 6,700 x 3,500 twips inside.
    const QSize min(6700 / 15, 3500 / 15);
    // The limits are 446 x 233 pixels after whole division by 15. Calling resize here causes
    // another resize event, which finds the limits met and stops there. A minimised window is left
    // alone.
    if (!isMinimized() && (width() < min.width() || height() < min.height()))
        resize(std::max(width(), min.width()), std::max(height(), min.height()));
    QMainWindow::resizeEvent(e);
}

bool FrmIzvestaji::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::FocusIn) {
        // The print button has no tool tip to show, so its text is given here; the others show
        // their own.
        if (o == m_cmdPrint)
            m_panel[0]->setText(QStringLiteral("Štampa dokumenta"));
        else if (auto *b = qobject_cast<QPushButton *>(o); b && !b->toolTip().isEmpty())
            m_panel[0]->setText(b->toolTip());
    } else if (e->type() == QEvent::MouseButtonRelease) {
        // A click on the page panel asks for a page and one on the zoom panel asks for a
        // percentage; the first panel does not react.
        if (o == m_panel[1])
            IdiNaStranu();
        else if (o == m_panel[2])
            ProizvoljanPogled();
    }
    // The event is passed on in each case, so buttons and labels still behave as usual.
    return QMainWindow::eventFilter(o, e);
}

} // namespace kovra::reports
