#pragma once
// The PDF dialog: saves the document shown in a report window as a PDF file
// (compressed or not), opens it afterwards on request, or hands it to the
// e-mail companion program.

#include <QDialog>
#include <QRadioButton>
#include <QPointer>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kovra::reports {

class FrmIzvestaji;

class FrmPdf : public QDialog {
    Q_OBJECT
public:
    explicit FrmPdf(QWidget *parent = nullptr);

    QString ImeFajla;   // the name under which "Snimi" or "Email" last saved (without ".pdf")
    bool NijePoslat = false;   // "Email" saved the file but no mail program took it

    // Shows the dialog modally; true when it was shown and closed.
    bool Prikaz(const QString &sImeFajla, FrmIzvestaji *fIzv);

    // Tests: called instead of the modal wait; it presses the buttons.
    using Driver = std::function<void(FrmPdf &)>;
    static void setDriver(Driver d);

    QLineEdit *txtFajl() const { return m_txtFajl; }
    QRadioButton *optCompress() const { return m_optCompress; }
    QRadioButton *optNeKompres() const { return m_optNeKompres; }
    QCheckBox *chkOtvoriPDF() const { return m_chkOtvori; }
    QPushButton *btnSnimi() const { return m_btnSnimi; }
    QPushButton *btnEmail() const { return m_btnEmail; }
    QPushButton *btnCancel() const { return m_btnCancel; }
    int nivoKompresije() const { return m_optCompress->isChecked() ? 2 : 0; }
    bool snimi(bool email);   // the work of "Snimi" / "Email"; false when nothing was written

private:
    QPointer<FrmIzvestaji> m_izv;
    QLineEdit *m_txtFajl = nullptr;
    QRadioButton *m_optCompress = nullptr;
    QRadioButton *m_optNeKompres = nullptr;
    QCheckBox *m_chkOtvori = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QPushButton *m_btnEmail = nullptr;
    QPushButton *m_btnSnimi = nullptr;
};

} // namespace kovra::reports
