#pragma once
// Where users, their rights and the audit trail live: the system database
// when one is configured, else a local users database in the local settings
// folder. The tables are made on first use (probing first).

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace kovra::db {
class Connection;
}

namespace kovra::security {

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

    // Creates the three tables when missing.
    void ensureTables();

    int userCount();
    // The user whose name (compared without letter case) and password match.
    std::optional<UserRecord> authenticate(const QString &name, const QString &password);
    // The stored name of the user `name` names (without letter case), active
    // or not; nullopt for a name no user has.
    std::optional<QString> storedName(const QString &name);
    // A new user; throws kovra::Error for an empty or taken name or an empty password.
    int addUser(const QString &name, const QString &password, bool administrator);
    // Every user, active or not, in the order they were made.
    QList<UserRecord> users();
    std::optional<UserRecord> user(int userId);
    // A new password (hashed as every password here); throws kovra::Error
    // for an empty one or a user that does not exist.
    void setPassword(int userId, const QString &password);
    // A disabled user cannot log in; the user and the rights stay.
    void setActive(int userId, bool active);
    void setRight(int userId, const QString &code, int level);
    // The stored level of a right, 0 when none.
    int rightLevel(int userId, const QString &code);
    // Takes every user of `from` (names, password hashes, administrator and
    // active flags, ids) and their rights, in one transaction: all or none.
    // Refused (kovra::Error) when this store has users of its own.
    void takeUsersFrom(UserStore &from);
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
