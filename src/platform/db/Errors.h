#pragma once
#include "ConnectionString.h"
#include "platform/types/Error.h"
#include <QList>
#include <QSqlError>
#include <QString>

namespace kovra::db {

// SQL states the callers test.
namespace SqlState {
inline constexpr const char *TableExists = "3010";
inline constexpr const char *TableMissingEmbedded = "3078";
inline constexpr const char *TableMissingServer = "42S02";
inline constexpr const char *FileNotFound = "3024";
inline constexpr const char *PathNotFound = "3044";
inline constexpr const char *Corrupt = "3049";
inline constexpr const char *Locked = "3356";
inline constexpr const char *LoginFailed = "42000";   // with native 18456
inline constexpr const char *ServerUnreachable = "08001";
inline constexpr const char *General = "HY000";
// Failures of the engine itself, after the connection was made.
inline constexpr const char *DiskFull = "53100";
inline constexpr const char *ReadOnlyDatabase = "25006";
inline constexpr const char *ConnectionLost = "08S01";
inline constexpr const char *IoError = "58030";
// The server went away while it was asked to commit: the transaction may
// have been written or not (the answer was lost). The caller looks again.
inline constexpr const char *CommitUnknown = "08007";
// A write refused by a rule the database itself keeps (a trigger that
// raises with the marker below); the description is the rule's own text.
inline constexpr const char *Refused = "KZ001";
}

// A trigger that refuses a write raises its text after this marker, so that
// the data layer can hand the text on as the whole description.
inline constexpr const char *RefusalMarker = "KOVRA:";

struct DbError {
    long number = 0;            // provider error number (negative like ADO's)
    QString sqlState;
    long nativeError = 0;
    QString description;        // scrubbed of secrets
    QString source;
    // The engine's own words, when `description` says it in the clerk's
    // words instead; for the error log, never for a message box.
    QString engineText;
};

// What kind of failure an error is, as far as the clerk can act on it.
enum class Failure {
    Other,          // a refused statement: the transaction can go on
    DiskFull,       // no room left on the disk (or the server's)
    ReadOnly,       // the database may only be read here
    Busy,           // another workstation holds the database past the wait
    Damaged,        // the file is damaged
    ConnectionLost, // the server went away
    IoError,        // the disk failed to read or write
    Refused,        // a rule of the database refused the write
};
Failure failureOf(const DbError &e);
// A failure after which the engine cannot go on with the transaction (it
// may already have rolled it back): a step must not be stepped over.
bool isFatal(const DbError &e);

class Errors {
public:
    int count() const { return int(m_items.size()); }
    const DbError &item(int i) const { return m_items.at(i); }
    void clear() { m_items.clear(); }
    void append(const DbError &e) { m_items.append(e); }
    bool isEmpty() const { return m_items.isEmpty(); }

private:
    QList<DbError> m_items;
};

// Raised by the data layer; the same error is also in the connection's Errors.
class DbException : public kovra::Error {
public:
    explicit DbException(const DbError &e)
        : kovra::Error(e.number ? e.number : ErrNo::DatabaseError, e.description), m_error(e) {}
    const DbError &dbError() const { return m_error; }
    const QString &sqlState() const { return m_error.sqlState; }

private:
    DbError m_error;
};

// ADO error numbers the data layer reports.
namespace AdoErr {
constexpr long ProviderError = -2147217900;    // errors in the command
constexpr long NoSuchTable = -2147217865;      // table or view not found
constexpr long AuthFailed = -2147217843;       // login failed
constexpr long Fail = -2147467259;             // unspecified failure (open)
constexpr long ProviderNotFound = 3706;        // connection text names no provider we know
constexpr long ObjectClosed = 3704;            // operation on a closed connection
constexpr long NoTransaction = 3724;           // commit/rollback without a transaction
}

// Translates a Qt Sql error of an engine into the error callers test: the
// SQL states above instead of the engine's own codes. `opening` marks errors
// of the connection attempt itself (login, unreachable server).
DbError fromQtError(const QSqlError &err, Kind k, bool opening = false);

} // namespace kovra::db
