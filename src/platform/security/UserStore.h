#pragma once
// Where users, their rights and the audit trail live: the system database
// when one is configured, else a local users database in the local settings
// folder. The tables (the users, their rights, the companies each may open,
// the trail) are made with the store, when it is opened.

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace kovra::db {
class Connection;
}

namespace kovra::security {

// A user's name as the store keeps it: trimmed, in Unicode's composed form
// (NFC), so that one name typed in two spellings is one name.
QString oblikImena(const QString &name);
// Why `name` cannot be a user's name (empty when it can): empty or longer
// than 50 characters; holding a control or invisible character (newline,
// tab, zero-width, a space other than the plain one, two spaces together);
// letters of two scripts (a Cyrillic letter among Latin ones); a comma (the
// trail lists names with it), or the trail's own word for an unknown name.
QString problemImenaKorisnika(const QString &name);
// Two names of one user: compared after NFC, without letter case.
bool istoIme(const QString &a, const QString &b);

struct UserRecord {
    int id = 0;
    QString name;
    bool administrator = false;
    bool active = true;
};

class UserStore {
public:
    // Uses a connection the caller keeps open (not owned).
    explicit UserStore(kovra::db::Connection *conn);
    // Opens (creating when needed) the store named by a connection text, or
    // the local users database when the text is empty. Throws kovra::Error
    // when the store cannot be opened or its tables cannot be made.
    static std::unique_ptr<UserStore> open(const QString &connectionText);
    // The local users database: <root>/vudiri/kovra-korisnici.db.
    static QString localStorePath();
    ~UserStore();

    // Creates the tables when missing: users, rights, the companies each
    // user may open (secUsersFirma), the trail, the installations.
    void ensureTables();
    // Serialises the writers of the users and their rights until the
    // transaction it runs in ends (a table lock on the server; the embedded
    // engine's transactions are written one at a time already). Only inside
    // a transaction.
    void lockUsers();

    int userCount();
    // The users of a database that may not be a store yet: 0 when it has
    // no users' table.
    static int usersIn(kovra::db::Connection &conn);
    // The user whose name (compared without letter case) and password match.
    std::optional<UserRecord> authenticate(const QString &name, const QString &password);
    // The stored name of the user `name` names (without letter case), active
    // or not; nullopt for a name no user has.
    std::optional<QString> storedName(const QString &name);
    // A new user; throws kovra::Error for a name problemImenaKorisnika refuses,
    // a taken one (compared as istoIme does) or an empty password.
    int addUser(const QString &name, const QString &password, bool administrator);
    // Every user, active or not, in the order they were made.
    QList<UserRecord> users();
    std::optional<UserRecord> user(int userId);
    // A new password (hashed as every password here); throws kovra::Error
    // for an empty one or a user that does not exist.
    void setPassword(int userId, const QString &password);
    // A disabled user cannot log in; the user and the rights stay. With
    // `byId`, the change is the administrator `byId`'s: in the write's own
    // transaction, under lockUsers, she must still be an active
    // administrator and an active administrator must remain, so that two
    // administrators disabling each other at once leave one (kovra::Error).
    void setActive(int userId, bool active, int byId = 0);
    void setRight(int userId, const QString &code, int level);
    // The stored level of a right, 0 when none.
    int rightLevel(int userId, const QString &code);
    // The companies (register codes) the user may open; none: every company.
    QStringList companies(int userId);
    // The same as `conn` lists them: a store, or a company register's system
    // database kept apart from it, which may predate the table (none there:
    // it does not limit her). Throws kovra::Error when they cannot be read.
    static QStringList companiesIn(kovra::db::Connection &conn, int userId);
    // The companies the user may open from now on, in place of those she had
    // (none: every company); in one transaction, under lockUsers (the
    // caller's, when it runs in one).
    void setCompanies(int userId, const QStringList &codes);
    // Takes every user of `from` (names, password hashes, administrator and
    // active flags, ids), their rights and companies, and the trail, in one
    // transaction: all or none. Refused (kovra::Error) when this store has
    // users of its own. Returns the number of users taken.
    int takeUsersFrom(UserStore &from);
    // The installations that wrote this store, each by the mark of its key:
    // recorded once; a store without the table carries none.
    void recordInstallation(const QString &mark);
    bool carriesInstallation(const QString &mark);
    // One entry of the trail; the result is kept whole.
    void appendAudit(const QString &user, const QString &program, const QString &event, const QString &result);
    // Rows of the audit trail, oldest first, as "user|event|result" (for tests and review).
    QStringList auditEntries();

    kovra::db::Connection *connection() const { return m_conn; }

private:
    std::unique_ptr<kovra::db::Connection> m_owned;
    kovra::db::Connection *m_conn = nullptr;
};

} // namespace kovra::security
