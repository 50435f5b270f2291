#pragma once
// The security component: the user object (title, version, where the store
// is, login, the logged-in user, rights) and the audit object (log of logins).
// Users and rights live in a UserStore (system database, or the local users
// database). The dialogs are reached through a Prompter, so that tests can
// script them; the program uses WidgetPrompter (LoginDialogs.h).

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kovra::security {

class UserStore;
struct UserRecord;

struct Credentials {
    QString name;
    QString password;
};

// The questions the login asks. Every method may be answered with nullopt
// (the user cancelled).
class Prompter {
public:
    virtual ~Prompter() = default;
    // The first administrator: name and the password typed twice. `problem`
    // tells why the previous answer was refused (empty the first time);
    // `lastName` is the name typed before, kept for the next try.
    struct NewAdmin {
        QString name;
        QString password;
        QString repeated;
    };
    virtual std::optional<NewAdmin> askFirstAdministrator(const QString &title, const QString &lastName,
                                                          const QString &problem) = 0;
    // Name and password; `problem` as above, `lastName` the name typed before.
    virtual std::optional<Credentials> askLogin(const QString &title, const QString &lastName, const QString &problem) = 0;
};

// Texts of the login, in one place.
namespace Tekst {
inline const QString PogresnaPrijava = QStringLiteral("Pogrešno korisničko ime ili lozinka. Pokušajte ponovo.");
// A name no user has, as the audit trail records it.
inline const QString NepoznatoIme = QStringLiteral("nepoznato ime");
inline const QString NemaImena = QStringLiteral("Unesite ime administratora.");
inline const QString KratkaLozinka = QStringLiteral("Lozinka mora imati najmanje %1 znakova.");
inline const QString LozinkeRazlicite = QStringLiteral("Ponovljena lozinka se ne slaže sa prvom.");
inline const QString PrijavaNeuspela = QStringLiteral(
    "Prijava nije uspela: tri puta su uneti pogrešno korisničko ime ili lozinka. Program će biti zatvoren.");
inline const QString BazaKorisnikaOstecena = QStringLiteral(
    "Baza korisnika programa nedostaje ili je oštećena, a na ovom računaru je administrator već bio otvoren. "
    "Prijava nije moguća: vratite bazu korisnika iz rezervne kopije (ili se obratite administratoru) "
    "i ponovo pokrenite program.");
}

// What is wrong with a new user's name and password typed twice (empty when
// nothing): the rule of the first administrator and of every user an
// administrator makes. `trebaIme` false: a new password only.
QString problemNovogKorisnika(const QString &name, const QString &password, const QString &repeated, bool trebaIme = true);

// Whether a first administrator was ever made on this machine. It is kept
// outside the user store (start-up keeps it in the local settings), so that
// an emptied, dropped or deleted store cannot be taken for a new machine.
struct AdminMarker {
    std::function<bool()> everCreated;
    std::function<void()> recordCreated;
};

// Why the last Login() gave false.
enum class LoginFailure { None, Cancelled, TooManyAttempts, StoreDamaged, Error };

class Users {
public:
    // How many wrong answers the login takes before it gives up.
    static constexpr int MaxPokusaja = 3;
    // The shortest password the first administrator may choose.
    static constexpr int MinDuzinaLozinke = 8;

    explicit Users(std::shared_ptr<Prompter> prompter);
    ~Users();

    QString AppTitle;
    QString VerzijaPrg;
    QString VerzijaPrgStr;

    // Where users live: a connection text of the system database, or empty
    // for the local users database. Opens the store; throws kovra::Error
    // when it cannot be opened (the component cannot work).
    void setConnectString(const QString &text);
    QString connectString() const { return m_connectString; }
    // Uses a store the caller made (tests, or a connection already open).
    void setStore(std::shared_ptr<UserStore> store);
    std::shared_ptr<UserStore> store() const { return m_store; }

    // The marker of a first administrator made on this machine; without
    // one, every store without users may make its first administrator.
    void setAdminMarker(AdminMarker marker) { m_marker = std::move(marker); }

    // Asks for the first administrator when no user exists (and none was
    // ever made on this machine), then for name and password. True only for
    // a verified user; a cancel, too many wrong answers, a store without
    // users where an administrator was made before, or any failure on the
    // way give false (fail closed). A stored hash weaker than today's
    // parameters is replaced at a good login.
    bool Login();
    LoginFailure lastFailure() const { return m_failure; }
    // Who was refused in the last login, for the audit trail (the tries
    // before a good password as well): the users named,
    // by their stored names, and Tekst::NepoznatoIme for any other name typed
    // (never the typed text itself: it may be a password).
    QStringList triedNames() const { return m_tried; }

    QString ime() const { return m_name; }              // logged-in user's name
    QString Korisnik() const { return m_name; }
    int IdKorisnika() const { return m_id; }
    // What the store says of the logged-in user now, read again at every
    // call, so that a right taken away holds at once in a running session:
    // still there and enabled; an enabled administrator. False when nobody
    // is logged in or the store cannot be read.
    bool isActive() const;
    bool isAdministrator() const;
    // True when the logged-in user, still enabled, holds the right at
    // `level` or higher; an administrator holds every right. False when
    // nobody is logged in.
    bool CheckRights(const QString &code, int level);

private:
    bool createFirstAdministrator();

    std::shared_ptr<Prompter> m_prompter;
    AdminMarker m_marker;
    LoginFailure m_failure = LoginFailure::None;
    QStringList m_tried;
    std::shared_ptr<UserStore> m_store;
    QString m_connectString;
    std::optional<UserRecord> sada() const;

    QString m_name;
    int m_id = 0;
};

class Audit {
public:
    QString FileHeader;     // the program's name
    QString FileName;       // the log file (data folder, program name, ".log")

    // The store the trail goes to, and the user entries are written for.
    void setStore(std::shared_ptr<UserStore> store) { m_store = std::move(store); }
    void setUser(const QString &user) { m_user = user; }

    // Appends one entry to the trail of the store and one line to FileName.
    // Never throws: the audit must not stop the program; returns false when
    // neither could be written.
    bool WriteLog(const QString &event, const QString &result);

private:
    std::shared_ptr<UserStore> m_store;
    QString m_user;
};

} // namespace kovra::security
