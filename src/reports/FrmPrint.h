#pragma once
// The print-destination dialog: printer, screen, Word (RTF), PDF or HTML, or
// cancel; copies; printer choice; letterhead mode, Cyrillic and economical
// printing in the options panel. During a printer run it is the progress
// window ("Ispis strane: n") whose printer button stops the run.

#include <QDialog>
#include <QPointer>
#include <functional>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPrinterInfo;
class QPushButton;
class QRadioButton;
class QTimer;

namespace kovra::reports {

class FrmIzvestaji;

// What the dialog's printer label says: the printer's name and port, or the
// file a print into a file goes to.
QString opisStampaca(const QPrinter &p);
QString opisStampaca(const QPrinterInfo &info);

class FrmPrint : public QDialog {
    Q_OBJECT
public:
    enum { StatusStampa = 0, StatusEkran = 1, StatusRtf = 2, StatusPdf = 3, StatusHtml = 4, StatusOdustao = 5 };

    explicit FrmPrint(QWidget *parent = nullptr);
    ~FrmPrint() override;

    int Status = 0;
    bool bMatricni = false;

    int Primeraka();                 // the printer's copies (1 when unreadable or 0)
    void setPrimeraka(int iBrojPr);
    // Shows the dialog modally for the report window and returns Status.
    int Prikaz(FrmIzvestaji *arRep0, int iBrojPrimeraka);
    void Render();                   // progress window for a rendering
    void Stampa();                   // progress, then the report window prints
    bool zaustavljeno() const { return m_stopped; }

    // Tests: called instead of the modal wait, with the dialog set up; it
    // presses the dialog's buttons (nothing on screen waits).
    using Driver = std::function<void(FrmPrint &)>;
    static void setDriver(Driver d);

    // Controls, for tests and the driver.
    QPushButton *dugme(int i) const { return m_cmdStampa[i]; }
    QPushButton *cmdOdustani() const { return m_cancel; }
    QPushButton *cmdOpt() const { return m_cmdOpt; }
    QPushButton *cmdPrinter() const { return m_cmdPrinter; }
    QRadioButton *optMemor(int i) const { return m_optMemor[i]; }
    QCheckBox *chkCirilica() const { return m_chkCirilica; }
    QCheckBox *chkEko() const { return m_chkEko; }
    QLineEdit *txtPrimeraka() const { return m_txtPrimeraka; }
    QLabel *lblStrana() const { return m_lblStrana; }
    QLabel *lblPrinter() const { return m_lblPrinter; }
    QWidget *picOpcije() const { return m_picOpcije; }
    QTimer *timerStampe() const { return m_timer; }
    void tikTajmera();               // one timer tick (tests)
    void izlazIzPolja();             // leaving the copies box (tests)

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void done(int r) override;

private:
    void izbor(int i);
    void odustani();
    void opcije();
    void izborPrintera();
    void prekiniStampu();
    void zavrsi();
    void pocniProgres();

    QPointer<FrmIzvestaji> m_rep;
    int m_izbor = 0;
    int m_sacuvanoZaglavlje = 3;
    int m_primeraka = 1;
    bool m_stopped = false;
    bool m_waiting = false;
    QPushButton *m_cmdStampa[5] = {};
    QPushButton *m_cancel = nullptr;
    QPushButton *m_cmdOpt = nullptr;
    QPushButton *m_cmdPrinter = nullptr;
    QRadioButton *m_optMemor[4] = {};
    QCheckBox *m_chkCirilica = nullptr;
    QCheckBox *m_chkEko = nullptr;
    QLineEdit *m_txtPrimeraka = nullptr;
    QLabel *m_lblStrana = nullptr;
    QLabel *m_lblPrinter = nullptr;
    QWidget *m_picOpcije = nullptr;
    QTimer *m_timer = nullptr;
};

// Copies typed in the box as a number of copies: empty, letters and 0 give 1;
// halves go to the even neighbour; out of the 16-bit range gives 1.
int brojPrimeraka(const QString &text);

} // namespace kovra::reports
