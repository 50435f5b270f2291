/*
 * Runs statements straight on the sqlite3 handle taken from Qt's driver, with values bound and
 * columns read as that driver would do it. Kept statements come from `prepared`, which looks in a
 * cache of the connection, and then go through bind and `exec`; `forget` ends them all. A reading
 * takes one of two ways: RowReader borrows the statement of a query Qt has run, Cursor prepares
 * and owns one. Both step through `stepRow`, and failures of preparing or stepping are recorded in
 * the connection before they are thrown. The lock covers only the map of caches, so one
 * connection's statements belong to one thread at a time.
 */
#include "SqliteDirect.h"

#include "Binding.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <deque>
#include <sqlite3.h>

namespace kovra::db::sqlitedirect {

namespace {

// The error as Qt's driver reports a failure of the same call, so that the
// data layer's reading of SQLite errors stays one.
DbError record(Connection &conn, sqlite3 *db, int rc, const char *what, QSqlError::ErrorType type)
{
    // Must be read before any other call on the handle, which may replace the message. The result
    // code goes in as the native error code in decimal text, so a plain constraint failure reads
    // "19".
    const auto *msg = static_cast<const QChar *>(sqlite3_errmsg16(db));
    const QSqlError e(QCoreApplication::translate("QSQLiteResult", what), QString(msg), type, QString::number(rc));
    return conn.recordError(e);
}

// A column of the current row as Qt's driver reads it, by what SQLite holds in it.
QVariant column(sqlite3_stmt *st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_NULL:
        // A null that still carries the text type, so the caller gets a typed null and not an
        // invalid QVariant.
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
    default:
        // SQLite counts bytes and QString counts UTF-16 units: a text of 5 units reports 10 bytes,
        // and 10 / 2 gives 5. The explicit length also keeps a text with a zero character inside
        // whole.
        return QVariant(QString(static_cast<const QChar *>(sqlite3_column_text16(st, i)),
                                sqlite3_column_bytes16(st, i) / int(sizeof(QChar))));
    }
}

// The statement of `text` on `db`, refused unless it is one statement: what
// follows the first would never run, as Qt's driver insists.
sqlite3_stmt *prepareOne(Connection &conn, sqlite3 *db, const QString &text)
{
    sqlite3_stmt *stmt = nullptr;
    const void *tail = nullptr;
    const int rc = sqlite3_prepare16_v2(db, text.utf16(), int(text.size() * sizeof(QChar)), &stmt, &tail);
    // A text with nothing to run (empty or only a comment) gives SQLITE_OK with no statement,
    // hence the second test. Finalizing null does nothing.
    if (rc != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        throw DbException(record(conn, db, rc, "Unable to execute statement", QSqlError::StatementError));
    }
    // The tail points into `text` just past the first statement. "DELETE FROM a; " leaves only a
    // space and passes; "DELETE FROM a; DELETE FROM b" is refused, and so is a comment after the
    // semicolon.
    if (tail && !QString(static_cast<const QChar *>(tail)).trimmed().isEmpty()) {
        sqlite3_finalize(stmt);
        const QSqlError e(QCoreApplication::translate("QSQLiteResult", "Unable to execute multiple statements at a time"),
                          QString(), QSqlError::StatementError, QString::number(SQLITE_MISUSE));
        throw DbException(conn.recordError(e));
    }
    return stmt;
}

// Positions count from 1, as SQLite's do. Both text branches give the length in bytes ("abc" is 6)
// and pass SQLITE_TRANSIENT, so that SQLite copies the characters: the QString they lie in is gone
// when this returns.
void bindValue(sqlite3_stmt *stmt, int pos, const kovra::Value &v)
{
    using VK = kovra::Value::Kind;
    switch (v.kind()) {
    case VK::Empty:
    case VK::Null:
        sqlite3_bind_null(stmt, pos);
        return;
    case VK::Bool:
        sqlite3_bind_int64(stmt, pos, v.toBool() ? 1 : 0);
        return;
    case VK::Int:
        sqlite3_bind_int64(stmt, pos, v.toInt());
        return;
    case VK::Double:
        sqlite3_bind_double(stmt, pos, v.toDouble());
        return;
    case VK::Money:
        sqlite3_bind_double(stmt, pos, v.toMoney().toDouble());
        return;
    case VK::Text: {
        const QString s = v.toString();
        if (s.isNull())   // Qt's driver binds a null text as Null
            sqlite3_bind_null(stmt, pos);
        else
            sqlite3_bind_text16(stmt, pos, s.utf16(), int(s.size() * sizeof(QChar)), SQLITE_TRANSIENT);
        return;
    }
    case VK::Date: {
        const QDateTime dt = v.toDateTime();
        // An invalid date is stored as Null and never reaches the text conversion.
        if (!dt.isValid()) {
            sqlite3_bind_null(stmt, pos);
            return;
        }
        const QString s = binding::sqliteDateText(dt);
        sqlite3_bind_text16(stmt, pos, s.utf16(), int(s.size() * sizeof(QChar)), SQLITE_TRANSIENT);
        return;
    }
    }
    sqlite3_bind_null(stmt, pos);
}

// One step of a reading: true on a row, false at the end; the engine's
// failure half-way is recorded and thrown.
bool stepRow(Connection &conn, sqlite3_stmt *stmt)
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3 *db = sqlite3_db_handle(stmt);
    // The reset gives the failed step's own code and frees the statement's hold on the database;
    // the step's code stands in only if the reset reports none.
    const int code = sqlite3_reset(stmt);
    throw DbException(record(conn, db, code != SQLITE_OK ? code : rc, "Unable to fetch row", QSqlError::ConnectionError));
}

} // namespace

sqlite3 *handle(const Connection &conn)
{
    if (conn.kind() != Kind::Embedded)
        return nullptr;
    const QSqlDatabase db = conn.database();
    if (!db.isOpen() || !db.driver())
        return nullptr;
    // The variant holds the pointer itself, so its data is the address of a `sqlite3 *`, read
    // through one more indirection below. The type name is checked first because another driver's
    // handle would be misread by that cast.
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

// One connection's statements, owned here: whatever removes an entry from `byKey` must also drop
// it. `order` lists the keys as they were first prepared, the oldest in front, and has the same
// keys as `byKey`. Making and dropping go through this type because it is the friend that reaches
// Statement's private parts.
struct Cache {
    sqlite3 *db = nullptr;
    QHash<QString, Statement *> byKey;
    std::deque<QString> order;
    static constexpr size_t kMax = 64;

    ~Cache() { clear(); }
    void clear()
    {
        for (Statement *s : std::as_const(byKey))
            drop(s);
        byKey.clear();
        order.clear();
    }
    Statement *make(Connection &conn, sqlite3_stmt *stmt) { return new Statement(conn, stmt); }
    static void drop(Statement *s)
    {
        sqlite3_finalize(s->m_stmt);
        delete s;
    }
};

namespace {

// Guards the map alone, not what a Cache holds. The map is keyed by the connection's address, so
// `forget` must run before a connection goes away, or a later one at the same address would find
// its statements.
QMutex g_lock;
// Never destroyed: a connection that outlives the other statics (one closed
// at exit) still finds it.
QHash<const Connection *, Cache *> &caches()
{
    static auto *all = new QHash<const Connection *, Cache *>;
    return *all;
}

} // namespace

// `engineText` is called only when the key is not kept, so a hit costs no building of the text.
// The returned pointer stays the cache's: it dies at `forget`, or once enough newer keys push it
// out, so callers should not hold it across other calls here.
Statement *prepared(Connection &conn, const QString &key, const std::function<QString()> &engineText)
{
    if (conn.kind() != Kind::Embedded)
        return nullptr;
    // A connection's statements are dropped when it closes: kept ones mean it is open.
    Cache *cache = nullptr;
    {
        QMutexLocker lock(&g_lock);
        cache = caches().value(&conn);
    }
    if (!cache) {
        sqlite3 *db = conn.isOpen() ? handle(conn) : nullptr;
        if (!db)
            return nullptr;
        cache = new Cache;
        // Taken once and used for every later preparation, so a connection opened anew must have
        // been forgotten first.
        cache->db = db;
        QMutexLocker lock(&g_lock);
        caches().insert(&conn, cache);
    }
    if (Statement *s = cache->byKey.value(key))
        return s;
    // Prepared before anything is evicted: a text SQLite refuses throws here and leaves the cache
    // as it was.
    sqlite3_stmt *stmt = prepareOne(conn, cache->db, engineText());
    // The oldest prepared goes first, however recently it was used: with 64 kept, the 65th key
    // finalizes the first one.
    while (cache->order.size() >= Cache::kMax) {
        if (Statement *old = cache->byKey.take(cache->order.front()))
            Cache::drop(old);
        cache->order.pop_front();
    }
    Statement *s = cache->make(conn, stmt);
    cache->byKey.insert(key, s);
    cache->order.push_back(key);
    return s;
}

bool available(const Connection &conn)
{
    return conn.isOpen() && handle(conn);
}

std::optional<FileCounters> fileCounters(Connection &conn)
{
    sqlite3 *h = handle(conn);
    if (!h)
        return std::nullopt;
    Cursor c(conn,
             QStringLiteral("SELECT (SELECT data_version FROM pragma_data_version()), "
                            "(SELECT schema_version FROM pragma_schema_version()), total_changes()"),
             {});
    if (!c.next())
        return std::nullopt;
    return FileCounters{reinterpret_cast<quintptr>(h), c.integer(0), c.integer(1), c.integer(2)};
}

// Taken out under the lock but deleted after it, so finalizing does not hold up other connections.
// Every Statement pointer handed out for this connection is dangling afterwards; with no cache it
// does nothing.
void forget(const Connection &conn)
{
    Cache *cache = nullptr;
    {
        QMutexLocker lock(&g_lock);
        cache = caches().take(&conn);
    }
    delete cache;
}

void Statement::bind(int pos, const kovra::Value &v) { bindValue(m_stmt, pos, v); }

// A list shorter than the placeholders leaves the rest with what an earlier run bound, since a
// successful `exec` keeps its bindings.
void Statement::bindAll(const Params &params)
{
    for (int i = 0; i < params.size(); ++i)
        bind(i + 1, params.at(i));
}

int Statement::exec(QList<QVariant> *firstRow)
{
    sqlite3 *db = sqlite3_db_handle(m_stmt);
    bool first = true;
    int rc;
    // Stepped to the end even when only the first row is wanted: a RETURNING of 3 rows fills
    // `firstRow` from the first and passes over the other two.
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
        if (first && firstRow) {
            const int n = sqlite3_column_count(m_stmt);
            firstRow->clear();
            firstRow->reserve(n);
            for (int i = 0; i < n; ++i)
                firstRow->append(column(m_stmt, i));
        }
        first = false;
    }
    if (rc != SQLITE_DONE) {
        // The statement's own error (a constraint, a full disk, a lock).
        const int code = sqlite3_reset(m_stmt);
        const DbError e = record(m_conn, db, code != SQLITE_OK ? code : rc, "Unable to fetch row",
                                 QSqlError::ConnectionError);
        // The statement stays in the cache after a failure, so the refused values are taken out of
        // it.
        sqlite3_clear_bindings(m_stmt);
        throw DbException(e);
    }
    const int changed = sqlite3_changes(db);
    sqlite3_reset(m_stmt);
    return changed;
}

// Each early return leaves `m_stmt` null, which `valid()` reports; `next` and `value` may be
// called only when it is set. The statement stays the query's: it is not finalized here, and the
// query must outlive the reader and not be advanced meanwhile.
RowReader::RowReader(Connection &conn, const QSqlQuery &q) : m_conn(conn)
{
    if (conn.kind() != Kind::Embedded || !q.isActive() || !q.isForwardOnly() || !q.result())
        return;
    const QVariant h = q.result()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
        return;
    m_stmt = *static_cast<sqlite3_stmt *const *>(h.constData());
    if (m_stmt)
        m_columns = sqlite3_column_count(m_stmt);
}

bool RowReader::next()
{
    if (!m_started) {
        m_started = true;
        // The driver's run stepped once: a statement still busy stands on a
        // row; one that ended (no rows) was reset by the driver.
        return sqlite3_stmt_busy(m_stmt) != 0;
    }
    return stepRow(m_conn, m_stmt);
}

QVariant RowReader::value(int i) const { return column(m_stmt, i); }

// Prepared anew for each Cursor, outside the cache, so `forget` does not finalize it: the Cursor
// must be gone before the connection closes.
Cursor::Cursor(Connection &conn, const QString &sql, const Params &params) : m_conn(conn)
{
    sqlite3 *db = handle(conn);
    if (!db) {
        const QSqlError e(QStringLiteral("Veza nije otvorena veza sa bazom u fajlu"), QString(),
                          QSqlError::ConnectionError);
        throw DbException(conn.recordError(e));
    }
    m_stmt = prepareOne(conn, db, sql);
    for (int i = 0; i < params.size(); ++i)
        bindValue(m_stmt, i + 1, params.at(i));
    m_columns = sqlite3_column_count(m_stmt);
}

Cursor::~Cursor() { sqlite3_finalize(m_stmt); }

QString Cursor::name(int i) const
{
    return QString(static_cast<const QChar *>(sqlite3_column_name16(m_stmt, i)));
}

QString Cursor::declaredType(int i) const
{
    return QString(static_cast<const QChar *>(sqlite3_column_decltype16(m_stmt, i)));
}

// Not to be called again after false: SQLite would start the statement from its beginning.
bool Cursor::next() { return stepRow(m_conn, m_stmt); }

QVariant Cursor::value(int i) const { return column(m_stmt, i); }

int Cursor::storage(int i) const { return sqlite3_column_type(m_stmt, i); }

qint64 Cursor::integer(int i) const { return sqlite3_column_int64(m_stmt, i); }

double Cursor::real(int i) const { return sqlite3_column_double(m_stmt, i); }

// The pointer is asked before the length, so the length is that of the UTF-8 form. Null gives an
// empty view, as an empty text does; `storage` tells them apart.
QByteArrayView Cursor::text(int i) const
{
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
    return {t, t ? qsizetype(sqlite3_column_bytes(m_stmt, i)) : 0};
}

QByteArrayView Cursor::blob(int i) const
{
    const auto *b = static_cast<const char *>(sqlite3_column_blob(m_stmt, i));
    return {b, b ? qsizetype(sqlite3_column_bytes(m_stmt, i)) : 0};
}

Cursor::Stored Cursor::stored(int i) const
{
    // The column's value as the statement holds it: the value calls below
    // take no lock, which the connection needs none of (one thread uses it,
    // as Qt's connections are used), and convert nothing for the class the
    // value has.
    sqlite3_value *v = sqlite3_column_value(m_stmt, i);
    Stored s;
    s.storage = sqlite3_value_type(v);
    switch (s.storage) {
    case SQLITE_INTEGER:
        s.integer = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT:
        s.real = sqlite3_value_double(v);
        break;
    case SQLITE_TEXT: {
        const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
        s.bytes = {t, t ? qsizetype(sqlite3_value_bytes(v)) : 0};
        break;
    }
    case SQLITE_BLOB: {
        const auto *b = static_cast<const char *>(sqlite3_value_blob(v));
        s.bytes = {b, b ? qsizetype(sqlite3_value_bytes(v)) : 0};
        break;
    }
    default:
        break;
    }
    return s;
}

// Text is counted in UTF-8 bytes, not characters: "čaj" gives 4.
qint64 Cursor::bytes(int i) const
{
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return 8;   // asking a number's bytes would turn it into text
    default:
        return sqlite3_column_bytes(m_stmt, i);
    }
}

} // namespace kovra::db::sqlitedirect
