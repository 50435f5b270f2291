#pragma once
// Our stand-in for the ADO connection, over Qt Sql. One Connection is one
// QSqlDatabase connection of the kind its connection text names
// (SQLite file, ODBC DSN, PostgreSQL server).

#include "ConnectionString.h"
#include "Errors.h"
#include "platform/types/Value.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <functional>
#include <memory>

namespace kovra::db {

namespace pgrows {
class Direct;
}

class Recordset;
using RecordsetPtr = std::shared_ptr<Recordset>;
enum class LockType;

using Params = QList<kovra::Value>;

class Connection {
public:
    enum State { Closed = 0, Open = 1 };

    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens by connection text (see ConnectionString.h). The password, if any,
    // is passed apart and never kept in connectionString(). On failure throws
    // DbException and leaves the failure in errors() with the SQL states
    // callers test (3024/3044 file or folder missing, 3049 not a database,
    // 3356 locked, 42000+18456 login failed, 08001 server not reachable).
    // An embedded file that does not exist is NOT created: 3024.
    void open(const QString &connectionText, const QString &user = {}, const QString &password = {});
    // Creates a new, empty embedded database file (for the blank template).
    void createEmbedded(const QString &filePath);
    // Set before open(): an embedded file of another program that is only
    // read (the attendance database) is opened for reading, so that nothing
    // is written into it, its journal mode included.
    void setOpenForReading(bool yes);
    void close();
    State state() const;
    bool isOpen() const { return state() == Open; }
    Kind kind() const;
    QString connectionString() const;     // the text without any password
    const ConnectionInfo &info() const;

    int connectionTimeout() const;
    void setConnectionTimeout(int seconds);
    int commandTimeout() const;
    void setCommandTimeout(int seconds);

    Errors &errors();
    const Errors &errors() const;

    // Transactions. Nested begin is counted; only the outermost commit commits.
    // An outermost begin with `snapshot` reads, on a server, every statement
    // of the transaction on one snapshot (repeatable read): what one
    // statement read, the next reads the same, whatever other sessions
    // commit meanwhile (a row they changed that this one then writes fails
    // the write instead of being overwritten). A nested begin joins the
    // outer transaction as it is. An embedded file's transaction holds the
    // file's write lock from its begin and is a snapshot anyway.
    int beginTrans(bool snapshot = false);
    void commitTrans();
    void rollbackTrans();
    int transactionLevel() const;
    // Whether the transaction open on this connection reads on one snapshot.
    bool snapshotTransaction() const;

    // A step the caller is allowed to step over: inside a transaction it runs
    // under a savepoint so that on PostgreSQL a failing statement does not
    // lose the transaction. Returns false (errors() filled, savepoint rolled
    // back) when fn threw a DbException.
    bool tolerant(const std::function<void()> &fn);

    // Runs one statement with bound values (`?` placeholders) only.
    // Returns the number of rows affected (-1 when unknown). Throws DbException.
    long execute(const QString &sql, const Params &params = {});
    // First column of the first row, or Null when no row. Throws DbException.
    kovra::Value scalar(const QString &sql, const Params &params = {});
    // Opens a client-side recordset (read-only unless a lock type is given).
    RecordsetPtr query(const QString &sql, const Params &params = {});

    // The Qt connection, for the data layer itself (Recordset, Catalog, Command).
    QSqlDatabase database() const;

    // For the data layer: the prepared statement of this connection for a
    // statement that writes (`engineText` already in the engine's dialect),
    // prepared on first use and kept for the next (a bounded cache keyed by
    // the text). Bind, exec, then finish() it. Throws DbException when the
    // engine refuses the text. Statements that give rows are not kept: a
    // table changed since could give other columns.
    QSqlQuery &prepared(const QString &engineText);
    // For the data layer: runs a write with these values on the kept
    // statement of `engineText` (as prepared(): on a server, the session's
    // statement prepared by name once, then run with the values bound, one
    // round trip); returns the rows affected. Throws DbException.
    long runPrepared(const QString &engineText, const Params &params);
    // For the data layer: a read of the server's catalog (`engineText` in the
    // server's dialect, its columns fixed whatever the schema holds) run on
    // the session's statement kept by name, as runPrepared runs a write: it
    // asks the server each time, so it sees what another session created,
    // without the parse and plan of a new statement. `read` gets the libpq
    // result. False when the driver's own connection cannot run it (not a
    // server, or a value it cannot bind): the caller reads through Qt.
    // Throws DbException.
    bool readKeptCatalog(const QString &engineText, const Params &params, const std::function<void(const void *)> &read);
    // Drops every kept statement (the schema changed, or the connection ends).
    void forgetPrepared();
    // For the data layer: the server's table names by their numbers, as
    // read on this opening to name the tables of a statement's columns
    // (a number stays one table's while it lives). Forgotten with the kept
    // statements, so a table renamed on this connection is read again.
    QHash<quint32, QString> &serverTableNames();

    // For the data layer: run every statement that returns rows under one.
    // SQLite prepares a statement against the schema this connection read
    // last, and when another connection has changed the table since, it
    // prepares it again on the first step; Qt's driver then writes the row,
    // now wider, past the end of the buffer it sized before that step. While
    // a StableSchema lives, an embedded connection has read the current
    // schema and holds its read snapshot, so a statement prepared under it
    // keeps its columns to the end. Nothing to do on other engines.
    // Throws DbException when the snapshot cannot be taken.
    class StableSchema {
    public:
        explicit StableSchema(Connection &c);
        ~StableSchema();
        StableSchema(const StableSchema &) = delete;
        StableSchema &operator=(const StableSchema &) = delete;

    private:
        Connection &m_conn;
        QString m_savepoint;   // empty when nothing was taken
    };
    // Does this statement give rows (SELECT, WITH, VALUES)? Only those run
    // under a StableSchema: a write must not start as a read transaction,
    // which SQLite could not turn into a write without failing as busy.
    static bool givesRows(const QString &sql);
    // Records a failed Qt query as a DbError in errors() and returns it.
    DbError recordError(const QSqlError &err, const QString &sql = {});
    // A server connection whose server went away (a statement failed with
    // SqlState::ConnectionLost) is opened again, with the same settings, by
    // the next statement that does not belong to the lost transaction; the
    // data layer calls this before each. Throws DbException
    // (ConnectionLost) while the server still cannot be reached.
    void reconnectIfLost() const;
    // A server connection whose server went away and is not opened again yet.
    bool isLost() const;
    // For the data layer, before a statement that begins, ends or marks a
    // transaction: the release to send in front of it (empty: none). The
    // savepoint a lock wait's last try left open (see waitingOnLocks) is
    // released before a new savepoint, and forgotten by anything that ends
    // it with itself.
    QString settleWaitSavepoint(const QString &control);

private:
    friend void waitingOnLocks(Connection &c, bool reading, const std::function<void()> &unit);
    QSqlQuery &preparedAs(const QString &key, const QString &engineText);
    long runKept(const QString &key, const QString &engineText, const Params &params, const QString &source);
    QByteArray keptServerName(const QString &key, pgrows::Direct &direct, const QString &source);
    void dropServerStatements();

    struct Impl;
    std::unique_ptr<Impl> d;
};

// Told each time a lost server connection was opened again (from inside
// the data layer, on the thread of the statement that opened it): the
// composition root sets it, so that the windows read again what they show.
void setReconnectedNotice(std::function<void()> notice);

} // namespace kovra::db
