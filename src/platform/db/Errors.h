#pragma once
#include "platform/types/Error.h"
#include <QList>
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
}

struct DbError {
    long number = 0;            // provider error number (negative like ADO's)
    QString sqlState;
    long nativeError = 0;
    QString description;        // scrubbed of secrets
    QString source;
};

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

} // namespace kovra::db
