#pragma once
// Write statements of an embedded connection run on the sqlite3 handle Qt's
// driver holds (so in the same transaction, under the same busy wait). Qt's
// route turns every value into a QVariant, keeps a copy of each bound value
// and caches the result row by row; for a batch of thousands of rows of a
// hundred columns that was several times the engine's own work. Values are
// bound exactly as binding::toBound hands them to Qt's driver (money as the
// double SQLite stores, dates as their text), and what a statement gives
// back (RETURNING) is read as Qt's driver would read it.

#include "Connection.h"
#include "platform/types/Value.h"

#include <QByteArrayView>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace kovra::db::sqlitedirect {

class Statement {
public:
    // Binds `v` to the placeholder at `pos` (1-based).
    void bind(int pos, const kovra::Value &v);
    void bindAll(const Params &params);
    // Runs the statement to its end and makes it ready for the next values.
    // Returns the rows it changed. With `firstRow`, the columns of the first
    // row it gives (RETURNING) as Qt's driver gives them; empty without one.
    // Throws DbException (recorded in the connection's errors).
    int exec(QList<QVariant> *firstRow = nullptr);

private:
    friend struct Cache;
    Statement(Connection &conn, sqlite3_stmt *stmt) : m_conn(conn), m_stmt(stmt) {}
    Connection &m_conn;
    sqlite3_stmt *m_stmt;
};

// The statement of this connection kept under `key`, prepared from
// `engineText()` on first use (a bounded cache, like Connection::prepared).
// Null when the connection is not an embedded one whose driver gives its
// handle: then the caller goes through Qt. Throws DbException when SQLite
// refuses the text.
Statement *prepared(Connection &conn, const QString &key, const std::function<QString()> &engineText);
inline Statement *prepared(Connection &conn, const QString &engineText)
{
    return prepared(conn, engineText, [&] { return engineText; });
}

// Does the connection write through its driver's handle?
bool available(const Connection &conn);

// The engine's handle of an open embedded connection; null for another
// engine or a driver that does not give it.
sqlite3 *handle(const Connection &conn);

// The rows of a query Qt's SQLite driver has just run (forward only), read
// on the driver's own statement: the driver's run already stands on the
// first row, and each column comes as the driver would give it, without
// the driver's copy of every row. Invalid for another driver's query: the
// caller then reads through Qt.
class RowReader {
public:
    RowReader(Connection &conn, const QSqlQuery &q);
    bool valid() const { return m_stmt != nullptr; }
    int columns() const { return m_columns; }
    // The next row (the first call: the row the run stands on); false after
    // the last. Throws DbException when the engine fails half-way.
    bool next();
    QVariant value(int i) const;

private:
    Connection &m_conn;
    sqlite3_stmt *m_stmt = nullptr;
    int m_columns = 0;
    bool m_started = false;
};

// A statement of its own on the connection's handle, stepped by its caller
// row by row: the engine holds only the row it stands on, so a caller that
// counts what it reads can stop part-way (a reading with bounds) with no
// more in memory than it kept. One statement a text, as Qt's driver
// insists. Throws DbException (recorded in the connection's errors) when
// the engine refuses the text or fails half-way.
class Cursor {
public:
    Cursor(Connection &conn, const QString &sql, const Params &params);
    ~Cursor();
    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;
    int columns() const { return m_columns; }
    QString name(int i) const;
    // The column's declared type; empty for an expression.
    QString declaredType(int i) const;
    // The next row; false after the last.
    bool next();
    // The current row's value as Qt's driver reads it.
    QVariant value(int i) const;
    // What the current row's value holds: a text's bytes in UTF-8, a blob's
    // bytes, 8 for a number, 0 for null.
    qint64 bytes(int i) const;
    // The storage class of the current row's value (SQLITE_INTEGER ...).
    int storage(int i) const;
    // The current row's value as the engine stores it, without a QVariant:
    // a whole number, a real, a text's UTF-8 bytes or a blob's bytes (valid
    // until the next row). Each reads the value as that class; ask
    // `storage` first.
    qint64 integer(int i) const;
    double real(int i) const;
    QByteArrayView text(int i) const;
    QByteArrayView blob(int i) const;
    // The same, asked of the engine once for the class and the value
    // together (a reader of every value of many rows: each call above
    // takes the statement's lock on its own).
    struct Stored {
        int storage = 0;       // SQLITE_INTEGER ...
        qint64 integer = 0;    // for SQLITE_INTEGER
        double real = 0;       // for SQLITE_FLOAT
        QByteArrayView bytes;  // a text's UTF-8 or a blob's bytes (valid until the next row)
    };
    Stored stored(int i) const;

private:
    Connection &m_conn;
    sqlite3_stmt *m_stmt = nullptr;
    int m_columns = 0;
};

// What moves whenever anything is written to the file as this connection
// sees it: the engine's data version (a commit of any other connection),
// the schema's version and the rows this connection changed (its own
// writes, those rolled back among them), with the handle they are of.
// Equal at two moments: nothing was written to the file between them.
struct FileCounters {
    quintptr handle = 0;
    qint64 data = -1, schema = -1, changes = -1;
    bool operator==(const FileCounters &) const = default;
};
// Empty for another engine or a driver that does not give its handle.
std::optional<FileCounters> fileCounters(Connection &conn);

// Finalizes every statement kept for the connection (a schema change, or
// before the connection closes: SQLite cannot close a handle with open
// statements).
void forget(const Connection &conn);

} // namespace kovra::db::sqlitedirect
