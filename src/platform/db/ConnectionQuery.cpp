// Connection::query and the read-only reading live apart from Connection.cpp
// so that code that never opens a recordset does not pull the recordset in
// when it links.
#include "Connection.h"
#include "ReadOnlyAccess.h"
#include "Binding.h"
#include "Command.h"
#include "Recordset.h"
#include "SqliteDirect.h"
#include "TableMeta.h"
#include "Waiting.h"

#include <QElapsedTimer>
#include <QSqlDriver>
#include <algorithm>
#include <sqlite3.h>

namespace kovra::db {

RecordsetPtr Connection::query(const QString &sql, const Params &params)
{
    RecordsetPtr rs = Recordset::create();
    rs->open(sql, this, LockType::ReadOnly, params);
    return rs;
}

namespace {

// Runs `read` with the embedded engine refusing every write, and gives the
// connection back as it was.
RecordsetPtr underQueryOnly(Connection &conn, const std::function<RecordsetPtr()> &read)
{
    const bool was = conn.scalar(QStringLiteral("PRAGMA query_only")).toBool();
    conn.execute(QStringLiteral("PRAGMA query_only = 1"));
    struct Restore {
        Connection &c;
        bool was;
        ~Restore()
        {
            try {
                c.execute(was ? QStringLiteral("PRAGMA query_only = 1") : QStringLiteral("PRAGMA query_only = 0"));
            } catch (...) {
            }
        }
    } restore{conn, was};
    return read();
}

} // namespace

RecordsetPtr queryReadOnly(Connection &conn, const QString &sql, const Params &params)
{
    switch (conn.kind()) {
    case Kind::Embedded:
        return underQueryOnly(conn, [&] { return conn.query(sql, params); });
    case Kind::Server: {
        // Inside the caller's transaction a savepoint carries the read-only
        // mode, and rolling back to it ends the mode with nothing lost.
        const bool nested = conn.transactionLevel() > 0;
        conn.execute(nested ? QStringLiteral("SAVEPOINT kovra_read_only") : QStringLiteral("BEGIN READ ONLY"));
        if (nested)
            conn.execute(QStringLiteral("SET TRANSACTION READ ONLY"));
        const auto end = [&] {
            try {
                if (nested) {
                    conn.execute(QStringLiteral("ROLLBACK TO SAVEPOINT kovra_read_only"));
                    conn.execute(QStringLiteral("RELEASE SAVEPOINT kovra_read_only"));
                } else {
                    conn.execute(QStringLiteral("ROLLBACK"));
                }
            } catch (...) {
            }
        };
        RecordsetPtr rs;
        try {
            rs = conn.query(sql, params);
        } catch (...) {
            end();
            throw;
        }
        end();
        return rs;
    }
    case Kind::Odbc:
        break;
    }
    return conn.query(sql, params);
}

namespace {

// The state of a bounded reading that the engine's progress handler checks.
struct Bounded {
    QElapsedTimer since;
    qint64 limitMs = 0;
    QString waitText;
    std::unique_ptr<WaitNotice> notice;
    enum { Running, TimeUp, Stopped } why = Running;
};

int onProgress(void *p)
{
    auto *b = static_cast<Bounded *>(p);
    const qint64 elapsed = b->since.elapsed();
    if (b->limitMs > 0 && elapsed >= b->limitMs) {
        b->why = Bounded::TimeUp;
        return 1;
    }
    if (!b->waitText.isEmpty() && elapsed >= WaitNoticeAfterMs) {
        if (!b->notice)
            b->notice = makeWaitNotice(b->waitText);
        if (b->notice && !b->notice->keepWaiting()) {
            b->why = Bounded::Stopped;
            return 1;
        }
    }
    return 0;
}

DbException boundError(const QString &text)
{
    DbError e;
    e.number = AdoErr::ProviderError;
    e.sqlState = QString::fromLatin1(SqlState::General);
    e.description = text;
    e.source = QStringLiteral("Kovra");
    return DbException(e);
}

// A source read through its driver (ODBC): the whole answer comes in, then
// its rows and bytes are judged; the bound on rows wraps the statement.
RecordsetPtr readOtherwise(Connection &conn, const QString &sql, const Params &params, const ReadLimits &limits)
{
    QString text = sql;
    if (limits.maxRows > 0) {
        // A statement's closing semicolon ends it inside the outer one.
        text = text.trimmed();
        while (text.endsWith(QLatin1Char(';')))
            text = text.chopped(1).trimmed();
        text = QStringLiteral("SELECT * FROM (\n%1\n) kovra_izbor LIMIT %2").arg(text).arg(qint64(limits.maxRows) + 1);
    }
    RecordsetPtr rs = queryReadOnly(conn, text, params);
    if (limits.maxRows > 0 && rs->recordCount() > limits.maxRows)
        throw boundError(rowsBoundText(limits.maxRows));
    if (limits.maxBytes > 0) {
        qint64 bytes = 0;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            for (int i = 0; i < rs->fieldCount(); ++i)
                bytes += rs->value(i).toString().toUtf8().size();
        if (!rs->isEmptySet())
            rs->moveFirst();
        if (bytes > limits.maxBytes)
            throw boundError(bytesBoundText(limits.maxBytes));
    }
    return rs;
}

// The field a column of an embedded statement makes: by its declared type
// as the catalog reads a table's (an expression's, having none, by what its
// first row holds). Whole numbers of every width are one wide type: the
// engine keeps 64 bits whatever was declared.
FieldInfo fieldOf(const sqlitedirect::Cursor &cur, int i, bool onRow)
{
    FieldInfo f;
    f.name = cur.name(i);
    f.readOnly = true;
    const QString declared = cur.declaredType(i);
    if (!declared.isEmpty()) {
        f.type = meta::adoTypeOfDecl(declared, &f.definedSize);
    } else {
        switch (onRow ? cur.storage(i) : SQLITE_NULL) {
        case SQLITE_INTEGER: f.type = AdoType::BigInt; break;
        case SQLITE_FLOAT: f.type = AdoType::Double; break;
        case SQLITE_BLOB: f.type = AdoType::LongVarBinary; break;
        default: f.type = AdoType::VarWChar; break;
        }
    }
    switch (f.type) {
    case AdoType::SmallInt: case AdoType::UnsignedTinyInt: case AdoType::Integer:
        f.type = AdoType::BigInt;
        break;
    default:
        break;
    }
    return f;
}

// Does the value, as read for a field of this type, stay what it is in a
// field of that type? A file's column can hold anything whatever its
// declared type (a text in a column of numbers); such a column is then
// kept without a type, so that no value is changed or refused on the way.
bool keepsAs(const kovra::Value &v, int type)
{
    using VK = kovra::Value::Kind;
    if (v.isNullOrEmpty())
        return true;
    switch (type) {
    case AdoType::BigInt: return v.kind() == VK::Int;
    case AdoType::Single: case AdoType::Double: return v.kind() == VK::Int || v.kind() == VK::Double;
    case AdoType::Currency: return v.kind() == VK::Money;
    case AdoType::Numeric: return v.kind() != VK::Text;
    case AdoType::Date: return v.kind() == VK::Date;
    case AdoType::Boolean: return v.kind() == VK::Bool;
    default: return true;
    }
}

// How a value is read for its field: a text in a column of floating-point
// numbers or flags as the text it is (read as the column's type it would
// become 0 or false unseen; whole numbers and amounts keep a text that is
// no number as it is already).
const FieldInfo &readAs(const FieldInfo &f, int storage)
{
    static const FieldInfo untyped;
    const bool numberOrFlag = f.type == AdoType::Single || f.type == AdoType::Double || f.type == AdoType::Boolean;
    return numberOrFlag && storage == SQLITE_TEXT ? untyped : f;
}

// An embedded file's statement read row by row on the engine's handle, each
// value counted as it comes: a statement past the bound on rows or bytes
// stops there, with no more in memory than the bound, not once its whole
// answer is in. Every value counts at least the place it takes, so that
// many empty values are bounded too.
RecordsetPtr readCounted(Connection &conn, const QString &sql, const Params &params, const ReadLimits &limits)
{
    // Before the statement, so that it ends after it: the columns stay
    // those the statement was prepared with.
    const Connection::StableSchema stable(conn);
    sqlitedirect::Cursor cur(conn, sql, params);
    const int n = cur.columns();
    QList<FieldInfo> fields;
    std::vector<QList<kovra::Value>> rows;
    qint64 bytes = 0;
    while (cur.next()) {
        if (fields.isEmpty())
            for (int i = 0; i < n; ++i)
                fields << fieldOf(cur, i, true);
        if (limits.maxRows > 0 && qint64(rows.size()) >= limits.maxRows)
            throw boundError(rowsBoundText(limits.maxRows));
        QList<kovra::Value> row;
        row.reserve(n);
        for (int i = 0; i < n; ++i) {
            bytes += countedBytes(cur.bytes(i));
            if (limits.maxBytes > 0 && bytes > limits.maxBytes)
                throw boundError(bytesBoundText(limits.maxBytes));
            row.append(binding::fromSql(cur.value(i), readAs(fields.at(i), cur.storage(i)), Kind::Embedded));
        }
        rows.push_back(std::move(row));
    }
    if (fields.isEmpty())
        for (int i = 0; i < n; ++i)
            fields << fieldOf(cur, i, false);
    for (int i = 0; i < n; ++i)
        if (std::any_of(rows.cbegin(), rows.cend(), [&](const auto &r) { return !keepsAs(r.at(i), fields.at(i).type); }))
            fields[i].type = AdoType::Variant;
    RecordsetPtr out = Recordset::createDetached(fields);
    for (QList<kovra::Value> &row : rows) {
        out->addNew();
        for (int i = 0; i < n; ++i)
            out->setValue(i, row.at(i));
        out->update();
        row = {};   // its texts now live in the set alone
    }
    if (!out->isEmptySet())
        out->moveFirst();
    return out;
}

} // namespace

RecordsetPtr queryReadOnly(Connection &conn, const QString &sql, const Params &params, const ReadLimits &limits)
{
    sqlite3 *h = sqlitedirect::handle(conn);
    if (!h)
        return readOtherwise(conn, sql, params, limits);
    // No value longer than the bound is ever made by the engine for this
    // statement: it stops with "too big" there.
    struct Length {
        sqlite3 *h = nullptr;
        int was = -1;
        ~Length()
        {
            if (h && was >= 0)
                sqlite3_limit(h, SQLITE_LIMIT_LENGTH, was);
        }
    } length;
    if (limits.maxValueBytes > 0) {
        length.h = h;
        length.was = sqlite3_limit(h, SQLITE_LIMIT_LENGTH, int(qMin<qint64>(limits.maxValueBytes, 1 << 30)));
    }
    // The engine's progress handler ends the statement when the time is up
    // or the clerk stops it on the notice, also between the rows it gives.
    Bounded b;
    b.limitMs = qint64(limits.timeoutSeconds) * 1000;
    b.waitText = limits.waitText;
    b.since.start();
    const bool watched = limits.timeoutSeconds > 0 || !limits.waitText.isEmpty();
    if (watched)
        sqlite3_progress_handler(h, 20000, onProgress, &b);
    struct Off {
        sqlite3 *h;
        ~Off()
        {
            if (h)
                sqlite3_progress_handler(h, 0, nullptr, nullptr);
        }
    } off{watched ? h : nullptr};
    try {
        return underQueryOnly(conn, [&] { return readCounted(conn, sql, params, limits); });
    } catch (const DbException &e) {
        if (length.h && e.description().contains(QLatin1String("too big"), Qt::CaseInsensitive))
            throw boundError(QStringLiteral("Upit daje vrijednost dužu od %1 KB: to nisu podaci evidencije. Suzite "
                                            "upit pa ga pokrenite ponovo.")
                                 .arg(limits.maxValueBytes / 1024));
        if (b.why == Bounded::TimeUp)
            throw boundError(timeBoundText(limits.timeoutSeconds));
        if (b.why == Bounded::Stopped)
            throw boundError(QStringLiteral("Upit je prekinut na vaš zahtjev."));
        throw;
    }
}

QString rowsBoundText(qint64 maxRows)
{
    return QStringLiteral("Upit daje više od %1 redova: suzite ga (uslov godine i mjeseca, manje tabela) pa ga pokrenite "
                          "ponovo.")
        .arg(maxRows);
}

qint64 countedBytes(qint64 valueBytes)
{
    return qMax<qint64>(valueBytes, qint64(sizeof(kovra::Value)));
}

QString bytesBoundText(qint64 maxBytes)
{
    return QStringLiteral("Upit daje više od %1 MB podataka: suzite ga (manje kolona, uslov godine i mjeseca) pa ga "
                          "pokrenite ponovo.")
        .arg(maxBytes / (1024 * 1024));
}

QString timeBoundText(int seconds)
{
    return QStringLiteral("Upit je prekinut: trajao je duže od %1 sekundi. Suzite upit (uslov, manje tabela) pa ga "
                          "pokrenite ponovo.")
        .arg(seconds);
}

bool isReadOnly(const Connection &conn)
{
    if (!conn.isOpen() || conn.kind() != Kind::Embedded)
        return false;
    const QVariant h = conn.database().driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *handle = *static_cast<sqlite3 *const *>(h.constData());
    return handle && sqlite3_db_readonly(handle, "main") == 1;
}

} // namespace kovra::db
