#pragma once
// "Prijava na SQL Server": the user picks or types a database server and a
// database, chooses Windows (integrated) or server authentication, and the
// dialog builds the connection text and proves it by opening a test
// connection. The caller reads bOk and strConString; the password travels
// apart in sPasswd and is never part of the connection text.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kovra::db {
class Connection;
}

namespace kovra::companies {

class FrmSQLServersLogin : public QDialog {
    Q_OBJECT
public:
    // Connection texts of the two kinds of login; %sserver%, %sbaza% and
    // %suser% are replaced by the fields' texts. The password is never
    // written into the text: it is passed apart when the connection opens.
    static const QString WindowsPattern;
    static const QString SqlPattern;
    // Server name shown when the program settings offer none.
    static const QString PodrazumevaniServer;

    explicit FrmSQLServersLogin(QWidget *parent = nullptr);
    ~FrmSQLServersLogin() override;

    // Results, as the caller reads them.
    QString sUsername;
    QString sPasswd;           // in memory only: never written to a file, setting or log
    QString strConString;      // connection text of the last attempt, without any password
    QString sImeSQLServera1;
    QString sImeBaze1;
    bool bOk = false;
    // The test connection (nullptr when none); stays open after a success.
    kovra::db::Connection *conSQLa() const { return m_con.get(); }

    // Fills the dialog from the four values, shows it modally and, when it
    // closes, writes the server, database, login and password fields back.
    void Prikaz(QString &server, QString &baza, QString &korisnik, QString &lozinka);
    // The filling part of Prikaz alone (for a caller that shows the dialog itself).
    void popuni(const QString &server, const QString &baza, const QString &korisnik, const QString &lozinka);

    // "Konektuj": builds the connection text and opens the test connection.
    void konektuj();
    // "Diskonekt": closes and releases the test connection, if any.
    void diskonektuj();
    // "Odustani" / Esc: releases the test connection and closes the dialog.
    void reject() override;

    // Server names of the per-user program settings, section "Serveri",
    // keys "0" to "3", non-empty ones in key order.
    static QStringList serveriIzPodesavanja();
    // The application name the settings are kept under: the executable's name.
    static QString imePrograma();

    QComboBox *txtServer() const { return m_server; }
    QCheckBox *chkAuthentication() const { return m_auth; }
    QFrame *Frame1() const { return m_frame; }
    QLabel *lblUsername() const { return m_lblUser; }
    QLabel *lblPasswd() const { return m_lblPass; }
    QLineEdit *txtUsername() const { return m_user; }
    QLineEdit *txtPasswd() const { return m_pass; }
    QComboBox *txtBaza() const { return m_baza; }
    QPushButton *cmdOK() const { return m_ok; }
    QPushButton *cmdDisconnect() const { return m_disconnect; }
    QPushButton *cmdCancel() const { return m_cancel; }

private:
    void primeniProveru(bool windows);
    // A value that would change the meaning of the connection text is
    // refused: the user gets a message and the field gets the focus.
    bool proveriVrednost(const QString &vrednost, const QString &polje, QWidget *w);

    std::unique_ptr<kovra::db::Connection> m_con;
    QComboBox *m_server = nullptr;
    QCheckBox *m_auth = nullptr;
    QFrame *m_frame = nullptr;
    QLabel *m_lblUser = nullptr;
    QLabel *m_lblPass = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_pass = nullptr;
    QComboBox *m_baza = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_disconnect = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace kovra::companies
