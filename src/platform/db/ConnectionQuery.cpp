// Connection::query and the read-only reading live apart from Connection.cpp
// so that code that never opens a recordset does not pull the recordset in
// when it links.
#include "Connection.h"
#include "ReadOnlyAccess.h"
#include "Recordset.h"
#include "Waiting.h"

#include <QElapsedTimer>
#include <QSqlDriver>
#include <sqlite3.h>

namespace kovra::db {

RecordsetPtr Connection::query(const QString &sql, const Params &params)
{
    RecordsetPtr rs = Recordset::create();
    rs->open(sql, this, LockType::ReadOnly, params);
    return rs;
}

RecordsetPtr queryReadOnly(Connection &conn, const QString &sql, const Params &params)
{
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
        return conn.query(sql, params);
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

DbException boundError(const QString &text)
{
    DbError e;
    e.number = AdoErr::ProviderError;
    e.sqlState = QString::fromLatin1(SqlState::General);
    e.description = text;
    e.source = QStringLiteral("Kovra");
    return DbException(e);
}

} // namespace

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
    if (h && limits.maxValueBytes > 0) {
        length.h = h;
        length.was = sqlite3_limit(h, SQLITE_LIMIT_LENGTH, int(qMin<qint64>(limits.maxValueBytes, 1 << 30)));
    }
    auto tooBig = [&](const DbException &e) {
        if (length.h && e.description().contains(QLatin1String("too big"), Qt::CaseInsensitive))
            throw boundError(QStringLiteral("Upit daje vrijednost dužu od %1 KB: to nisu podaci evidencije. Suzite upit "
                                            "pa ga pokrenite ponovo.")
                                 .arg(limits.maxValueBytes / 1024));
    };
    if (h && (limits.timeoutSeconds > 0 || !limits.waitText.isEmpty())) {
        Bounded b;
        b.limitMs = qint64(limits.timeoutSeconds) * 1000;
        b.waitText = limits.waitText;
        b.since.start();
        sqlite3_progress_handler(h, 20000, onProgress, &b);
        struct Off {
            sqlite3 *h;
            ~Off() { sqlite3_progress_handler(h, 0, nullptr, nullptr); }
        } off{h};
        try {
            rs = queryReadOnly(conn, text, params);
        } catch (const DbException &e) {
            tooBig(e);
            if (b.why == Bounded::TimeUp)
                throw boundError(timeBoundText(limits.timeoutSeconds));
            if (b.why == Bounded::Stopped)
                throw boundError(QStringLiteral("Upit je prekinut na vaš zahtjev."));
            throw;
        }
    } else {
        try {
            rs = queryReadOnly(conn, text, params);
        } catch (const DbException &e) {
            tooBig(e);
            throw;
        }
    }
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

QString rowsBoundText(qint64 maxRows)
{
    return QStringLiteral("Upit daje više od %1 redova: suzite ga (uslov godine i mjeseca, manje tabela) pa ga pokrenite "
                          "ponovo.")
        .arg(maxRows);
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
