#pragma once
// Where users, their rights and the audit trail live: the system database
// when one is configured, else a local users database in the local settings
// folder. The tables are made on first use (probing first).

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
    // A new user; throws kovra::Error for an empty or taken name or an empty password.
    int addUser(const QString &name, const QString &password, bool administrator);
    void setRight(int userId, const QString &code, int level);
    // The stored level of a right, 0 when none.
    int rightLevel(int userId, const QString &code);
    // Takes every user of `from` (names, password hashes, administrator and
    // active flags, ids) and their rights, in one transaction: all or none.
    // Refused (kovra::Error) when this store has users of its own.
    void takeUsersFrom(UserStore &from);
    void appendAudit(const QString &user, const QString &program, const QString &event, const QString &result);
    // Rows of the audit trail, oldest first, as "user|event|result" (for tests and review).
    QStringList auditEntries();

    kovra::db::Connection *connection() const { return m_conn; }

private:
    std::unique_ptr<kovra::db::Connection> m_owned;
    kovra::db::Connection *m_conn = nullptr;
};

} // namespace kovra::security
