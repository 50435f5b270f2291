#pragma once
// The small modal dialogs that ask for the parameters of a printout:
//   FrmDialog            rows built at run time from a prompt array (text,
//                        date and choice rows), answers written back into it;
//   FrmOdDoRadnik        first and last worker code and a unit (payslips);
//   FrmDialogRadnikOdDo  a year and a worker-code range (OPD2 from IOPPD).
// Enter moves to the next field; Esc cancels.

#include <QDialog>
#include <QList>
#include <QVariant>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kovra::registry {

// One row of the prompt array: [0] label (an empty one hides the row from
// row 1 on and suppresses its write-back), [1] initial text or
// "ComboBox;A;B;C", [2] maximum length (text row) / chosen position on the
// way back (choice row), [3] optional tooltip, [4] optional tag ("DATETIME…"
// makes a date row; read only when the row has exactly five elements).
using PromptArray = QList<QVariantList>;

class FrmDialog : public QDialog {
    Q_OBJECT
public:
    explicit FrmDialog(QWidget *parent = nullptr);

    bool bOk = false;

    // Builds the rows, shows the dialog modally, and writes the answers back
    // into `tekst` however it was closed.
    void Prikaz(PromptArray &tekst, const QString &fCaption = {}, const QString &fOpis = {});
    // The set-up and the write-back alone (tests drive the dialog between them).
    void pripremi(const PromptArray &tekst, const QString &fCaption, const QString &fOpis);
    void vrati(PromptArray &tekst) const;

    QLineEdit *txt(int red) const;
    QComboBox *combo(int red) const;
    QLabel *label(int red) const;
    QLabel *opis() const { return m_opis; }
    void ok();
    void izlaz();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    struct Red {
        QLabel *label = nullptr;
        QLineEdit *txt = nullptr;
        QComboBox *combo = nullptr;
        bool prazan = false;
        bool datum = false;
        QString potvrdjen;       // a date row's text as shown after it was taken as a date
        QString savet;
    };
    QList<Red> m_redovi;
    QLabel *m_opis = nullptr;
    QWidget *m_dno = nullptr;
};

class FrmOdDoRadnik : public QDialog {
    Q_OBJECT
public:
    explicit FrmOdDoRadnik(QWidget *parent = nullptr);

    QString OdRadnika, DoRadnika, Rj;
    bool bOk = false;

    // Shows the dialog modally and copies the boxes into the fields.
    void Prikaz();

    QLineEdit *txtOd() const { return m_od; }
    QLineEdit *txtDo() const { return m_do; }
    QLineEdit *txtRj() const { return m_rj; }
    void uRedu();
    void ponisti();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    QLineEdit *m_od, *m_do, *m_rj;
};

class FrmDialogRadnikOdDo : public QDialog {
    Q_OBJECT
public:
    explicit FrmDialogRadnikOdDo(QWidget *parent = nullptr);

    // 1 OK, 2 "Poništi", 0 when the window was closed otherwise.
    int Prikaz(const QString &godina, const QString &radnikOd);

    QLineEdit *txtGodina = nullptr;
    QLineEdit *txtSifraRadnika = nullptr;
    QLineEdit *txtSifraRadnika2 = nullptr;
    void ok();
    void ponisti();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    int m_rezultat = 0;
};

} // namespace kovra::registry
