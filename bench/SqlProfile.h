#pragma once
// The statements a step ran on SQLite, each distinct text with its count and
// time (the driver's handle traced while the step runs), and the plan of
// each: a month's cost that grows with the years shows here as a statement
// whose plan scans a whole table of every month.

#include "platform/db/Connection.h"

#include <QByteArray>
#include <QHash>
#include <QSqlDriver>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

namespace bench {

class SqlProfile {
public:
    explicit SqlProfile(kovra::db::Connection &c)
    {
        const QVariant h = c.database().driver()->handle();
        if (QByteArray(h.typeName()).startsWith("sqlite3"))
            m_db = *static_cast<sqlite3 *const *>(h.constData());
    }
    ~SqlProfile() { stop(); }
    bool available() const { return m_db != nullptr; }

    void start()
    {
        m_stats.clear();
        if (m_db)
            sqlite3_trace_v2(m_db, SQLITE_TRACE_PROFILE, &SqlProfile::trace, this);
    }
    void stop()
    {
        if (m_db)
            sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
    }

    struct Stat {
        QByteArray sql;
        int count = 0;
        qint64 ns = 0;
    };
    // The statements by time spent, longest first.
    QList<Stat> top(int n) const
    {
        QList<Stat> l = m_stats.values();
        std::sort(l.begin(), l.end(), [](const Stat &a, const Stat &b) { return a.ns > b.ns; });
        return l.mid(0, n);
    }

    // The plan's lines of a statement (EXPLAIN QUERY PLAN, parameters unbound).
    QList<QByteArray> plan(const QByteArray &sql) const
    {
        QList<QByteArray> out;
        sqlite3_stmt *st = nullptr;
        const QByteArray q = "EXPLAIN QUERY PLAN " + sql;
        if (sqlite3_prepare_v2(m_db, q.constData(), int(q.size()), &st, nullptr) != SQLITE_OK)
            return out;
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
        return out;
    }

    void print(const char *engine, const char *title, int n) const
    {
        std::printf("%-10s   statements of %s, longest first:\n", engine, title);
        for (const Stat &s : top(n)) {
            std::printf("%-10s     %7.1f ms  %5dx  %s\n", engine, double(s.ns) / 1e6, s.count,
                        s.sql.left(220).constData());
            for (const QByteArray &p : plan(s.sql))
                if (p.startsWith("SCAN") || p.contains(" SCAN "))
                    std::printf("%-10s                       plan: %s\n", engine, p.constData());
        }
    }

private:
    static int trace(unsigned type, void *ctx, void *p, void *x)
    {
        if (type != SQLITE_TRACE_PROFILE)
            return 0;
        auto *self = static_cast<SqlProfile *>(ctx);
        const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(p));
        if (!sql)
            return 0;
        const QByteArray key(sql);
        Stat &s = self->m_stats[key];
        s.sql = key;
        ++s.count;
        s.ns += *static_cast<sqlite3_int64 *>(x);
        return 0;
    }

    sqlite3 *m_db = nullptr;
    QHash<QByteArray, Stat> m_stats;
};

} // namespace bench
