#pragma once
// Choosing and opening the payroll database: the chooser window
// "Izbor radne baze podataka", the open-file dialog, the connection text of
// the choice, and the protected store of server passwords.

#include "platform/types/Error.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kovra::db {
class Connection;
}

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
    // What the chooser's list shows for it: the database, its server and
    // user in words ("plate – server srv:5432, korisnik ana"); the entry's
    // own text where it names no database.
    QString naziv() const;
};

// Takes the password out of an entry: moves it into the protected store
// (under the entry's text without it) and returns the entry without it.
QString skloniLozinku(const QString &unos);
// The connection text for opening (prefix + entry) and, apart in *lozinka,
// the password from the protected store, for Connection::open to take as a
// value: a password is never put into a connection text. When the entry
// names a user but no password is stored (or no store is available), `pitaj`
// is asked for it; nullopt from it means "open without".
QString konekcijaSaLozinkom(const QString &prefiks, const QString &unos,
                            const std::function<std::optional<QString>(const QString &unos)> &pitaj,
                            QString *lozinka);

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
    QPushButton *cmdIzmeni() const { return m_izmeni; }
    QPushButton *cmdObrisi() const { return m_obrisi; }
    QPushButton *cmdSistemska() const { return m_sistemska; }
    // The settings slot (0 to 5) of a server entry of the list; -1 for none.
    int slotUnosa(int red) const;
    // The list as wide as its longest entry (a server entry is long).
    void sirinaListe();
    // The path box's validation; false keeps the focus there.
    bool potvrdiPutanju();
    void klikDugmeta(int i);
    void klikAccess(bool odKorisnika);
    void klikNovi();
    void klikIzmeni();
    void klikObrisi();
    void klikSistemska();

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
    QPushButton *m_izmeni = nullptr;
    QPushButton *m_obrisi = nullptr;
    QPushButton *m_sistemska = nullptr;
    void noviNaServeru();
    QCheckBox *m_chkAccess = nullptr;
    QLineEdit *m_path = nullptr;
    bool m_puni = false;
};

// What the chooser needs of other parts of the program.
struct IzborServisi {
    // Copies the blank template to <data folder>/<name>.mdb, returns the path;
    // throws kovra::Error with a message for the operator.
    std::function<QString(const QString &dataFolder, const QString &name)> noviKorisnik;
    // Makes the payroll database `name` on the server of the payroll entry
    // `unos`, with its login; returns the new entry, or empty when refused
    // (already said); throws kovra::Error with a message for the operator.
    std::function<QString(const QString &unos, const QString &name)> noviKorisnikNaServeru;
    // Fills an empty server database with the blank payroll schema and its
    // seed rows, all or nothing; throws kovra::Error.
    std::function<void(kovra::db::Connection &)> napraviPraznuBazu;
    // Asks for the password of a server entry (no protected store, or none stored).
    std::function<std::optional<QString>(const QString &unos)> pitajLozinku;
    // Puts the office's system database (users, rights, company register) on
    // a server, proposing the server and login of the entry `unos` (may be
    // empty); "&Sistemska baza" of the server list.
    std::function<void(const QString &unos)> sistemskaNaServeru;
};
IzborServisi &izborServisi();

// A new payroll database on a server: what "Novi" asks for on the server list.
struct NoviServer {
    QString server;
    int port = 0;              // 0: the server's default
    QString baza;
    QString korisnik;          // empty: the server knows the user (integrated)
    QString lozinka;
    bool zapamtiLozinku = true;   // in the protected store; else asked at each opening
    // The entry as the list keeps it (no password).
    QString unos() const;
};

// The form "Nova baza na serveru"; nullopt when cancelled. Tests answer it
// through testSkripta.
std::optional<NoviServer> pitajNoviServer();
std::function<std::optional<NoviServer>()> &noviServerTestSkripta();

// What a server database holds.
enum class SadrzajBaze { Plate, Prazna, Tudja };
SadrzajBaze sadrzajServerskeBaze(kovra::db::Connection &conn);
// Makes the blank payroll schema in the open server database; refuses
// (kovra::Error) a database that holds any table.
void napraviPlateNaServeru(kovra::db::Connection &conn);

// The program's own message for a database that did not open: on a server
// it says what went wrong (server not reachable, no such database, wrong
// user or password) and the driver's text goes to the error log only; an
// embedded file gets the error report.
void prijaviNeotvorenuBazu(const QString &procedura, const kovra::Error &e);
QString porukaNeotvorenogServera(const kovra::Error &e);

// IzaberiBazu: false only when the open-file dialog was cancelled. A chosen
// database that fails to open is reported and the chooser offered again.
bool IzaberiBazu();
// The menu's "Otvori bazu podataka": IzaberiBazu, and when nothing new was
// opened the database open before is opened again, whole (connection and
// options). False only when neither is open; the caller then has no
// database and must not show the old one.
bool IzaberiBazuIliZadrzi();
// What "Novi korisnik" says when it made the database `baza`: the new
// employer's database, by its file (a "korisnik" of the program in the
// sense of an employer it keeps books for, not a login).
QString porukaNovogKorisnika(const QString &baza);
// OtvoriNovogKorisnika: asks for a name, copies the template, opens the copy.
// While the payroll open is on a server the new database is made on that
// server, with its login, and opened; "Odustani" in the chooser leaves the
// database open before, under its own name.
void OtvoriNovogKorisnika();
// Its first half: asks for the name and copies the template; the new file's
// path, or empty when nothing was made (cancel or a refused name).
QString NapraviNovuBazu();
// False for the files of the data folder that are not payroll databases
// (the blank template, the system database).
bool jeRadnaBaza(const QString &imeFajla);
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
