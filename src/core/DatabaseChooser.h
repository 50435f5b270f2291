#pragma once
// Choosing and opening the payroll database: the chooser window
// "Izbor radne baze podataka", the open-file dialog, the connection text of
// the choice, and the protected store of server passwords.

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kovra::core {

// Default provider prefixes of the two kinds.
inline const QString PrefiksJet = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;Data Source=");
inline const QString PrefiksSqlSspi = QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Data Source=");
inline const QString PrefiksSqlLogin = QStringLiteral("Provider=SQLOLEDB.1;Data Source=");

// A server entry ("host[,port];Initial Catalog=db;User ID=u;Password=p")
// reduced to the keywords we know. The password is kept apart, in memory.
struct ServerskiUnos {
    QString server;            // host, with ",port" when given
    QString baza;              // Initial Catalog
    QString korisnik;          // User ID (kept with the spelling "User ID=")
    bool integrisano = false;  // Integrated Security
    QString lozinka;           // never written anywhere
    bool imaLozinku = false;

    static ServerskiUnos parse(const QString &unos);
    // The entry without any password, in a fixed order.
    QString tekst() const;
};

// Takes the password out of an entry: moves it into the protected store
// (under the entry's text without it) and returns the entry without it.
QString skloniLozinku(const QString &unos);
// The full connection text for opening: prefix + entry, with the password
// from the protected store added back in memory only. When the entry names
// a user but no password is stored (or no store is available), `pitaj` is
// asked for it; nullopt from it means "open without".
QString konekcijaSaLozinkom(const QString &prefiks, const QString &unos,
                            const std::function<std::optional<QString>(const QString &unos)> &pitaj);

// Chooser window frmOtvoriPl.
class OtvoriPl : public QDialog {
    Q_OBJECT
public:
    explicit OtvoriPl(QWidget *parent = nullptr);

    // Prepares the window and shows it modally; iIzbor and sImeFajla hold the answer.
    void Prikaz();
    int iIzbor = 0;            // 0 Otvori (or the close box), 1 Odustani, 2 Explorer
    QString sImeFajla;

    void PuniListuBaza();
    QListWidget *lista() const { return m_list; }
    QCheckBox *chkAccess() const { return m_chkAccess; }
    QLineEdit *txtPutanja() const { return m_path; }
    QPushButton *dugme(int i) const { return m_buttons[i]; }
    QPushButton *cmdNovi() const { return m_novi; }
    // The path box's validation; false keeps the focus there.
    bool potvrdiPutanju();
    void klikDugmeta(int i);
    void klikAccess(bool odKorisnika);
    void klikNovi();

    // Tests drive the window instead of a modal show: when set, Prikaz calls
    // it with the prepared window.
    static std::function<void(OtvoriPl &)> &testSkripta();

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QListWidget *m_list = nullptr;
    QPushButton *m_buttons[3] = {};
    QPushButton *m_novi = nullptr;
    QCheckBox *m_chkAccess = nullptr;
    QLineEdit *m_path = nullptr;
    bool m_puni = false;
};

// What the chooser needs of other parts of the program.
struct IzborServisi {
    // Copies the blank template to <data folder>/<name>.mdb, returns the path;
    // throws kovra::Error with a message for the operator.
    std::function<QString(const QString &dataFolder, const QString &name)> noviKorisnik;
    // Asks for the password of a server entry (no protected store, or none stored).
    std::function<std::optional<QString>(const QString &unos)> pitajLozinku;
};
IzborServisi &izborServisi();

// IzaberiBazu: false only when the open-file dialog was cancelled. A chosen
// database that fails to open is reported and the chooser offered again.
bool IzaberiBazu();
// OtvoriNovogKorisnika: asks for a name, copies the template, opens the copy.
void OtvoriNovogKorisnika();
// Its first half: asks for the name and copies the template; the new file's
// path, or empty when nothing was made (cancel or a refused name).
QString NapraviNovuBazu();
// A name that may become a file name in the data folder as it is: no
// folders, no drive, no "..", no leading dot, no control characters.
bool jeCistoImeFajla(const QString &ime);
// The connection text for TekucaBaza by the given kind key, writing the
// prefix back as the table of the choice says; sets VrstaBaze. Returns the
// text without any password.
QString napraviKonekciju(bool pocetak);
// Opens plateConn on the current choice (password added in memory).
void otvoriPlateConn();

} // namespace kovra::core
