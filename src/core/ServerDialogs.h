#pragma once
// Two small dialogs: "Parametri servera baze podataka" (where the database
// is: local or on a network server) and "Prijava korisnika" (asks for a
// password whose stored hash the caller supplies).

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kovra::core {

// Module values the server dialog shows and sets.
struct ServerStanje {
    QString SlovoServeraBaze;
    QString ImeServeraBaze;
    QString SqlServerBaze;
    QString KorisnikKonfiguracije;     // set by no one: empty
};
ServerStanje &serverStanje();

// The section name of the server settings: the program title ("Zeb Fin" and
// "Zeb Bof" become "Zeb Pro"), with "_user_" in multi-user mode, + "SERVER".
QString sekcijaServera(const QString &naslov);

class FrmServer : public QDialog {
    Q_OBJECT
public:
    explicit FrmServer(QWidget *parent = nullptr);
    QRadioButton *optMreza(int i) const { return m_opt[i]; }
    QLineEdit *txtServer(int i) const { return m_txt[i]; }
    QLabel *lblStatus() const { return m_status; }
    QPushButton *cmdOk() const { return m_ok; }
    // Defaults for a choice (index 0 network, 1 local).
    void podrazumevano(int indeks);
    // Validation of box i when the focus leaves it; false keeps the focus.
    bool potvrdi(int i);
    void uRedu();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QRadioButton *m_opt[2] = {};
    QLineEdit *m_txt[4] = {};
    QLabel *m_status = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Asks for a password. The expected password is given as its stored hash,
// so the caller never holds it in clear; the comparison is exact (letter
// case counts).
class FrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit FrmLogin(QWidget *parent = nullptr);
    // Shows the window modally; OK tells the outcome.
    void Login(const QString &hashLozinke);
    bool OK = false;
    int pokusaja() const { return m_tries; }
    QLineEdit *txtPassword() const { return m_password; }
    QPushButton *cmdOK() const { return m_ok; }
    QPushButton *cmdCancel() const { return m_cancel; }
    void uRedu();

private:
    QString m_hash;
    int m_tries = 0;
    QLineEdit *m_password = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace kovra::core
