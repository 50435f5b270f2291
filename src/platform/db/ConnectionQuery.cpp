// Connection::query and the read-only reading live apart from Connection.cpp
// so that code that never opens a recordset does not pull the recordset in
// when it links.
#include "Connection.h"
#include "ReadOnlyAccess.h"
#include "RecordsetPrivate.h"
#include "Waiting.h"

#include <QElapsedTimer>
#include <QSqlDriver>
#include <optional>
#include <sqlite3.h>

namespace kovra::db {

RecordsetPtr Connection::query(const QString &sql, const Params &params)
{
    RecordsetPtr rs = Recordset::create();
    rs->open(sql, this, LockType::ReadOnly, params);
    return rs;
}

namespace {

RecordsetPtr readOnly(Connection &conn, const QString &sql, const Params &params, qint64 maxBytes)
{
    const auto run = [&] {
        std::optional<ReadBudget> budget;
        if (maxBytes > 0)
            budget.emplace(maxBytes);
        return conn.query(sql, params);
    };
    switch (conn.kind()) {
    case Kind::Embedded: {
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
        return run();
    }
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
            rs = run();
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
    return run();
}

sqlite3 *handleOf(const Connection &conn)
{
    const QVariant h = conn.database().driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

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

} // namespace

RecordsetPtr queryReadOnly(Connection &conn, const QString &sql, const Params &params)
{
    return readOnly(conn, sql, params, 0);
}

DbException readBoundError(ReadBound which, qint64 limit)
{
    QString text;
    switch (which) {
    case ReadBound::Time:
        text = QStringLiteral("Upit je prekinut: trajao je duže od %1 sekundi. Suzite upit "
                              "(uslov, manje tabela) pa ga pokrenite ponovo.")
                   .arg(limit);
        break;
    case ReadBound::Rows:
        text = QStringLiteral("Upit daje više od %1 redova: suzite ga (uslov godine i mjeseca, manje "
                              "tabela) pa ga pokrenite ponovo.")
                   .arg(limit);
        break;
    case ReadBound::Bytes:
        text = QStringLiteral("Upit daje više od %1 MB podataka: suzite ga (manje kolona, kraći tekst, "
                              "uslov godine i mjeseca) pa ga pokrenite ponovo.")
                   .arg((limit + (1 << 20) - 1) >> 20);
        break;
    case ReadBound::Stopped:
        text = QStringLiteral("Upit je prekinut na vaš zahtjev.");
        break;
    }
    DbError e;
    e.number = AdoErr::ProviderError;
    e.sqlState = QString::fromLatin1(SqlState::General);
    e.description = text;
    e.source = QStringLiteral("Kovra");
    return DbException(e);
}

RecordsetPtr queryReadOnly(Connection &conn, const QString &sql, const Params &params, const ReadLimits &limits)
{
    QString text = sql;
    if (limits.maxRows > 0) {
        // A statement's closing semicolon ends it inside the outer one.
        text = text.trimmed();
        while (text.endsWith(QLatin1Char(';')))
            text = text.chopped(1).trimmed();
        text = QStringLiteral("SELECT * FROM (\n%1\n) kovra_izbor LIMIT %2").arg(text).arg(qint64(limits.maxRows) + 1);
    }
    RecordsetPtr rs;
    sqlite3 *h = conn.kind() == Kind::Embedded ? handleOf(conn) : nullptr;
    if (h && (limits.timeoutSeconds > 0 || !limits.waitText.isEmpty() || limits.maxBytes > 0)) {
        Bounded b;
        b.limitMs = qint64(limits.timeoutSeconds) * 1000;
        b.waitText = limits.waitText;
        b.since.start();
        sqlite3_progress_handler(h, 20000, onProgress, &b);
        // No single value past the bound is made at all: the engine refuses
        // it ("string or blob too big") before it takes the memory.
        const int lengthWas = sqlite3_limit(h, SQLITE_LIMIT_LENGTH, -1);
        if (limits.maxBytes > 0)
            sqlite3_limit(h, SQLITE_LIMIT_LENGTH, int(qMin<qint64>(limits.maxBytes, lengthWas)));
        struct Off {
            sqlite3 *h;
            int lengthWas;
            ~Off()
            {
                sqlite3_progress_handler(h, 0, nullptr, nullptr);
                sqlite3_limit(h, SQLITE_LIMIT_LENGTH, lengthWas);
            }
        } off{h, lengthWas};
        try {
            rs = readOnly(conn, text, params, limits.maxBytes);
        } catch (const DbException &e) {
            if (b.why == Bounded::TimeUp)
                throw readBoundError(ReadBound::Time, limits.timeoutSeconds);
            if (b.why == Bounded::Stopped)
                throw readBoundError(ReadBound::Stopped, 0);
            if (limits.maxBytes > 0 && e.description().contains(QLatin1String("too big")))
                throw readBoundError(ReadBound::Bytes, limits.maxBytes);
            throw;
        }
    } else {
        rs = readOnly(conn, text, params, limits.maxBytes);
    }
    if (limits.maxRows > 0 && rs->recordCount() > limits.maxRows)
        throw readBoundError(ReadBound::Rows, limits.maxRows);
    return rs;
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
