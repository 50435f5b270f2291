/*
 * Asks where a report should go, in how many copies and under which letterhead, and later serves
 * as the progress window of the run. Prikaz waits for a choice and returns the index of the
 * pressed button, or StatusOdustao after a cancel, which m_izbor marks with 99. Render and Stampa
 * then show the same window without modality, with the printer button turned into a stop button
 * and a timer watching the report window. The letterhead choice goes into shared state at once and
 * is put back by the destructor, so the dialog must live until the layout has read it.
 */
#include "FrmPrint.h"
#include "FrmIzvestaji.h"
#include "ReportsState.h"

#include "core/CoreState.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace kovra::reports {

namespace {
FrmPrint::Driver &driver()
{
    static FrmPrint::Driver d;
    return d;
}
} // namespace

void FrmPrint::setDriver(Driver d) { driver() = std::move(d); }

// Turns typed text into a copy count of at least 1. A comma counts as a decimal point: "2,5" gives
// 2 and "3,5" gives 4, since halves go to the even neighbour. Empty or unreadable text, "-3" and
// "40000" all give 1.
int brojPrimeraka(const QString &text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed(), &ok);
    if (!ok)
        return 1;
    const double r = std::nearbyint(v);   // halves to the even neighbour
    // The range is tested on the rounded double, before the cast, so a huge number never reaches
    // the conversion to int.
    if (r < -32768 || r > 32767)
        return 1;
    return r < 1 ? 1 : int(r);
}

QString opisStampaca(const QPrinter &p)
{
    // Printing into a file names the file, as the printer dialog left it.
    if (p.outputFormat() == QPrinter::PdfFormat || !p.outputFileName().isEmpty()) {
        const QString fajl = p.outputFileName().trimmed();
        // PDF output may have no file name yet, or one of blanks only; the label then names just
        // the kind of output.
        return fajl.isEmpty() ? QStringLiteral("Štampa u PDF fajl")
                              : QStringLiteral("Štampa u fajl: ") + QDir::toNativeSeparators(fajl);
    }
    return opisStampaca(QPrinterInfo(p));
}

QString opisStampaca(const QPrinterInfo &info)
{
    // The printer's name and its port; a printer without a known port by
    // its name alone, and no printer at all as the label's own word.
    const QString ime = info.printerName().trimmed(), port = info.location().trimmed();
    if (ime.isEmpty())
        return QStringLiteral("Štampač");
    return port.isEmpty() ? ime : ime + QStringLiteral("; ") + port;
}

FrmPrint::FrmPrint(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Stampa Izvestaja"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("Verdana"));
    f.setPointSizeF(8.25);
    setFont(f);

    auto *root = new QVBoxLayout(this);
    auto *fraPrint = new QGroupBox(QStringLiteral("Opcije stampe"));
    auto *g = new QVBoxLayout(fraPrint);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Broj primeraka")));
    m_txtPrimeraka = new QLineEdit(QStringLiteral("1"));
    m_txtPrimeraka->setMaximumWidth(60);
    row->addWidget(m_txtPrimeraka);
    row->addStretch();
    g->addLayout(row);
    m_lblPrinter = new QLabel(QStringLiteral("Štampač"));
    g->addWidget(m_lblPrinter);
    m_cmdPrinter = new QPushButton(QStringLiteral("Izbor printera ..."));
    m_cmdPrinter->setToolTip(QStringLiteral("Izbor i podesavanje sistemskog stampaca ili selektovanje fax-a kao izlazne jedinice"));
    g->addWidget(m_cmdPrinter);
    m_chkEko = new QCheckBox(QStringLiteral("Ekonomična štampa"));
    m_chkEko->setToolTip(QStringLiteral("Štampa na matrični printer ili na laserski sa uštedom tonera (gubi se kvalitet)"));
    m_chkEko->setVisible(false);
    g->addWidget(m_chkEko);
    root->addWidget(fraPrint);

    auto *buttons = new QHBoxLayout;
    m_cmdStampa[0] = new QPushButton(QStringLiteral("&Stampa"));
    m_cmdStampa[1] = new QPushButton(QStringLiteral("&Ekran"));
    m_cancel = new QPushButton(QStringLiteral("Odustani"));
    m_cmdOpt = new QPushButton(QStringLiteral(">>"));
    m_cmdOpt->setToolTip(QStringLiteral("Dodatne opcije stampe (memorandum, izvoz podataka...)"));
    buttons->addWidget(m_cmdStampa[0]);
    buttons->addWidget(m_cmdStampa[1]);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_cmdOpt);
    root->addLayout(buttons);
    m_lblStrana = new QLabel(QStringLiteral("Štampam stranu ..."));
    m_lblStrana->setAlignment(Qt::AlignCenter);
    m_lblStrana->setVisible(false);
    root->addWidget(m_lblStrana);

    m_picOpcije = new QWidget;
    auto *opt = new QVBoxLayout(m_picOpcije);
    auto *fraOpt = new QGroupBox(QStringLiteral("Opcije za prikaz memoranduma:"));
    auto *og = new QVBoxLayout(fraOpt);
    // The position in this list is the value stored in VrstaZaglavlja: 0 none, 1 picture, 2
    // picture with text, 3 text. Reordering the captions would change what a stored value selects.
    const char *captions[] = {"&Bez memoranduma", "&Grafički (slika)", "S&lika + Tekst", "&Tekst iz naziva firme"};
    const char *tips[] = {"Ovo koristite kada štampate na papir koji već ima prethodno odštampan memorandum",
                          "Slika sadrži sve potrebne podatke (znak, adresu i sve ostalo što je potrebno)",
                          "Definisan je logotip (znak) kao slika a tekst za adresu se generise iz podataka o firmi", ""};
    for (int i = 0; i < 4; ++i) {
        m_optMemor[i] = new QRadioButton(QString::fromUtf8(captions[i]));
        m_optMemor[i]->setToolTip(QString::fromUtf8(tips[i]));
        og->addWidget(m_optMemor[i]);
        // A change of choice fires toggled twice, once for the button going off and once for the
        // one going on. Going from 1 to 3, only the second signal writes, and it writes 3.
        connect(m_optMemor[i], &QRadioButton::toggled, this, [i](bool on) {
            if (on)
                kovra::core::state().VrstaZaglavlja = i;   // read while the report renders
        });
    }
    opt->addWidget(fraOpt);
    auto *files = new QHBoxLayout;
    m_cmdStampa[2] = new QPushButton(QStringLiteral("&Word"));
    m_cmdStampa[2]->setToolTip(QStringLiteral("Snimi izveštaj u RTF formatu za otvaranje u Wordu"));
    m_cmdStampa[3] = new QPushButton(QStringLiteral("&PDF"));
    m_cmdStampa[3]->setToolTip(QStringLiteral("Snimi izveštaj u PDF formatu za Acrobat Reader"));
    m_cmdStampa[4] = new QPushButton(QStringLiteral("&HTML"));
    m_cmdStampa[4]->setToolTip(QStringLiteral("Snimi izveštaj u HTM formatu za slanje na internet ili kao privezak uz e-mail"));
    for (int i = 2; i < 5; ++i)
        files->addWidget(m_cmdStampa[i]);
    opt->addLayout(files);
    m_chkCirilica = new QCheckBox(QStringLiteral("Štampaj ćirilicom"));
    m_chkCirilica->setToolTip(QStringLiteral("Štampa izveštaja ćirilicom"));
    opt->addWidget(m_chkCirilica);
    m_picOpcije->setVisible(false);
    m_picOpcije->setEnabled(false);
    root->addWidget(m_picOpcije);
    // The dialog follows its layout's size hint, so it grows and shrinks as opcije shows or hides
    // the extra panel.
    root->setSizeConstraint(QLayout::SetFixedSize);

    // The index becomes the result of Prikaz: 0 printer, 1 screen, 2 RTF, 3 PDF, 4 HTML.
    for (int i = 0; i < 5; ++i)
        connect(m_cmdStampa[i], &QPushButton::clicked, this, [this, i] { izbor(i); });
    connect(m_cancel, &QPushButton::clicked, this, &FrmPrint::odustani);
    connect(m_cmdOpt, &QPushButton::clicked, this, &FrmPrint::opcije);
    // The caption decides what the button does: text starting with "Izbor" opens the printer
    // choice, any other text stops the run. A new wording or a translation must keep this test in
    // step with pocniProgres, zavrsi and prekiniStampu.
    connect(m_cmdPrinter, &QPushButton::clicked, this, [this] {
        if (m_cmdPrinter->text().startsWith(QLatin1String("Izbor")))
            izborPrintera();
        else
            prekiniStampu();
    });
    // textEdited fires for the user's typing only, so the setText inside does not call this
    // handler again.
    connect(m_txtPrimeraka, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (t == QLatin1String("0"))
            m_txtPrimeraka->setText(QStringLiteral("1"));
    });
    connect(m_txtPrimeraka, &QLineEdit::editingFinished, this, &FrmPrint::izlazIzPolja);
    m_timer = new QTimer(this);
    m_timer->setInterval(200);
    connect(m_timer, &QTimer::timeout, this, &FrmPrint::tikTajmera);

    // Loading: printer, letterhead mode saved and selected.
    m_lblPrinter->setText(opisStampaca(QPrinterInfo::defaultPrinter()));
    // Saved before setChecked, whose toggled handler writes to the same state. A value outside 0
    // to 3 leaves no button checked but is still restored at the end.
    m_sacuvanoZaglavlje = kovra::core::state().VrstaZaglavlja;
    if (m_sacuvanoZaglavlje >= 0 && m_sacuvanoZaglavlje < 4)
        m_optMemor[m_sacuvanoZaglavlje]->setChecked(true);
}

FrmPrint::~FrmPrint()
{
    // A letterhead choice holds for the one run only.
    kovra::core::state().VrstaZaglavlja = m_sacuvanoZaglavlje;
}

// Takes the count from the report's printer and overwrites m_primeraka with it; without a report
// or printer, or with a count below 1, the result is 1.
int FrmPrint::Primeraka()
{
    int n = 1;
    if (m_rep && m_rep->stampac())
        n = m_rep->stampac()->copyCount();
    m_primeraka = n > 0 ? n : 1;
    return m_primeraka;
}

void FrmPrint::setPrimeraka(int iBrojPr)
{
    m_primeraka = iBrojPr > 0 ? iBrojPr : 1;
    if (m_rep && m_rep->stampac()) {
        m_rep->stampac()->setCopyCount(m_primeraka);
        // The count is read back because the printer has the last word; m_primeraka holds what it
        // reports, not what was asked for.
        const int back = m_rep->stampac()->copyCount();
        m_primeraka = back > 0 ? back : 1;
    }
}

// Shows the dialog for one report and returns the choice. A count of 0 means the printer's current
// setting, which Primeraka reads through m_rep, so m_rep must be set first. Only a positive count
// is written to the printer here.
int FrmPrint::Prikaz(FrmIzvestaji *arRep0, int iBrojPrimeraka)
{
    m_rep = arRep0;
    m_primeraka = iBrojPrimeraka;
    m_txtPrimeraka->setText(QString::number(iBrojPrimeraka != 0 ? iBrojPrimeraka : Primeraka()));
    if (iBrojPrimeraka > 0)
        setPrimeraka(iBrojPrimeraka);
    m_chkCirilica->setChecked(state().StampaCirilicom);
    m_izbor = 99;   // closing the dialog by its frame cancels
    // While this is set, a button press must also end exec; outside the wait, hiding the window is
    // enough.
    m_waiting = true;
    if (driver())
        driver()(*this);
    else
        exec();
    m_waiting = false;
    // The Cyrillic setting is kept even when the dialog was cancelled.
    state().StampaCirilicom = m_chkCirilica->isChecked();
    if (m_izbor == 99) {
        Status = StatusOdustao;
        // A cancel also unloads the report window, and the pointer is cleared so that later calls
        // find no report.
        if (m_rep) {
            m_rep->zatvori();
            m_rep = nullptr;
        }
        return Status;
    }
    Status = m_izbor;
    return Status;
}

// Records the choice and closes the dialog. Prikaz reads m_izbor afterwards, not the dialog's
// result code. The copies field is settled here as well, so a number just typed reaches the
// printer even if the field never lost focus.
void FrmPrint::izbor(int i)
{
    m_izbor = i;
    Status = i;
    izlazIzPolja();
    bMatricni = m_chkEko->isChecked();
    hide();
    if (m_waiting && isModal())
        QDialog::done(QDialog::Accepted);
}

void FrmPrint::odustani()
{
    m_izbor = 99;
    Status = StatusOdustao;
    hide();
    if (m_waiting && isModal())
        QDialog::done(QDialog::Rejected);
}

void FrmPrint::done(int r)
{
    // Esc and the close box arrive here: both cancel.
    if (m_izbor != 99 && r == QDialog::Rejected && m_waiting)
        m_izbor = 99;
    // The m_waiting test above leaves the stored choice alone once Prikaz has returned.
    QDialog::done(r);
}

void FrmPrint::closeEvent(QCloseEvent *e)
{
    // A running timer means the window is showing progress, not asking for a choice.
    if (m_timer->isActive()) {
        // Closing the progress window stops the run.
        prekiniStampu();
        e->accept();
        return;
    }
    m_izbor = 99;
    Status = StatusOdustao;
    QDialog::closeEvent(e);
}

void FrmPrint::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && !m_timer->isActive()) {
        odustani();
        return;
    }
    QDialog::keyPressEvent(e);
}

void FrmPrint::opcije()
{
    // The caption is the only record of whether the panel is open, so it has to change together
    // with the panel's visibility.
    if (m_cmdOpt->text() == QLatin1String(">>")) {
        m_cmdOpt->setText(QStringLiteral("<<"));
        m_picOpcije->setEnabled(true);
        m_picOpcije->setVisible(true);
        m_chkEko->setVisible(true);
    } else {
        m_cmdOpt->setText(QStringLiteral(">>"));
        m_picOpcije->setVisible(false);
        m_picOpcije->setEnabled(false);
    }
}

// Writes the accepted number back into the field, so "2,5" visibly becomes 2, and then passes it
// to the printer.
void FrmPrint::izlazIzPolja()
{
    const int n = brojPrimeraka(m_txtPrimeraka->text());
    m_txtPrimeraka->setText(QString::number(n));
    setPrimeraka(n);
}

void FrmPrint::izborPrintera()
{
    if (!m_rep || !m_rep->stampac())
        return;
    // The dialog works on the report's own printer object, so accepted settings are already in
    // place and only the copies field and the label need a new reading.
    QPrintDialog dlg(m_rep->stampac(), this);
    dlg.setWindowTitle(QStringLiteral("Podesavanje stampaca"));
    predloziFajlStampe(dlg);
    if (dlg.exec() != QDialog::Accepted)
        return;
    QApplication::processEvents();
    m_txtPrimeraka->setEnabled(true);
    m_txtPrimeraka->setText(QString::number(Primeraka()));
    m_lblPrinter->setText(opisStampaca(*m_rep->stampac()));
}

void FrmPrint::pocniProgres()
{
    // izbor has hidden the dialog by now. Modality is switched off before show, because a change
    // on a visible window has no effect until it is shown again.
    if (!isVisible()) {
        setModal(false);
        show();
    }
    m_cmdPrinter->setText(QStringLiteral("Prekini štampu"));
    m_cmdPrinter->setFocus();
    m_cmdStampa[0]->setVisible(false);
    m_cmdStampa[1]->setVisible(false);
    m_timer->start();
}

// Only opens the progress window; the layout itself is run elsewhere. Events are processed once so
// the window gets painted before that work starts. If a timer tick, 200 ms apart, finds radi()
// false, the window closes.
void FrmPrint::Render()
{
    if (!m_rep) {
        zavrsi();
        return;
    }
    pocniProgres();
    QApplication::processEvents();
}

// Prints within this call and returns when printing ends. The count is parsed from the field
// again, so the text shown there is what counts.
void FrmPrint::Stampa()
{
    if (!m_rep) {
        zavrsi();
        return;
    }
    pocniProgres();
    QApplication::processEvents();
    const bool ok = m_rep->stampajDokument(brojPrimeraka(m_txtPrimeraka->text()), [this](int page) {
        m_lblStrana->setVisible(true);
        m_lblStrana->setText(QStringLiteral("Ispis strane: %1").arg(page));
        // Lets a click on the stop button through between pages; prekiniStampu then sets
        // m_stopped, and the callback answers false.
        QApplication::processEvents();
        return !m_stopped;
    });
    if (!ok && !m_stopped)
        m_stopped = false;
    // Printing may have ended through prekiniStampu, which clears m_rep, so nothing after the
    // print call uses that pointer.
    zavrsi();
}

// Polls the report window: while it lays out or prints, the label shows its current page, and the
// first tick that finds it idle or gone closes the progress window.
void FrmPrint::tikTajmera()
{
    if (m_rep && m_rep->radi()) {
        m_lblStrana->setVisible(true);
        m_lblStrana->setText(QStringLiteral("Ispis strane: %1").arg(m_rep->stranaURadu()));
        return;
    }
    zavrsi();
}

// Breaks off the run and reports it as cancelled. The timer stops first, so no further tick
// follows; the work is then interrupted before its window is unloaded, and the pointer is cleared
// last.
void FrmPrint::prekiniStampu()
{
    m_timer->stop();
    m_cmdPrinter->setText(QStringLiteral("Izbor printera"));
    m_stopped = true;
    if (m_rep) {
        m_rep->prekini();
        m_rep->zatvori();
        m_rep = nullptr;
    }
    Status = StatusOdustao;
    hide();
}

// Ends the progress display in the normal case. Unlike prekiniStampu it leaves Status and the
// report window alone, so the choice made in Prikaz still stands, and calling it twice does no
// harm.
void FrmPrint::zavrsi()
{
    m_timer->stop();
    m_cmdPrinter->setText(QStringLiteral("Izbor printera"));
    hide();
}

} // namespace kovra::reports
