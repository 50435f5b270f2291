#pragma once
// The floor of a benchmark step that writes tables: the rows the step left
// in each table it changed, written again by the shortest route into an
// empty copy of that table — on SQLite one prepared INSERT through the
// sqlite3 C API in one transaction, into a scratch file of its own beside
// the database on a connection of its own (the program's file and
// connection see none of it: their change counters are the program's
// recapitulation's mark), on PostgreSQL COPY in the same database.
// Which tables a step changed is seen from a digest of every table taken
// before and after it (on SQLite the count and largest rowid, so a step that
// only updates rows in place shows no floor; on PostgreSQL also the newest
// row version). With a run given, a table that keeps each run's rows apart
// (a column Broj) counts only that run's rows: a later run of the month
// leaves the earlier run's rows as they were, and they are no part of its
// step's floor.

#include "BenchSupport.h"
#include "platform/db/Connection.h"

#include <QHash>
#include <cstdio>
#include <QSqlDriver>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <vector>

namespace bench {

class WriteFloor {
public:
    explicit WriteFloor(kovra::db::Connection &c, qint32 run = 0) : m_c(c), m_run(run)
    {
        const QVariant h = c.database().driver()->handle();
        const QByteArray type = h.typeName();
        if (type.startsWith("sqlite3")) {
            m_lite = *static_cast<sqlite3 *const *>(h.constData());
            const char *file = sqlite3_db_filename(m_lite, "main");
            const QByteArray scratch = QByteArray(file ? file : "") + ".floor";
            std::remove(scratch.constData());
            if (sqlite3_open(scratch.constData(), &m_floor) != SQLITE_OK) {
                sqlite3_close(m_floor);
                m_floor = nullptr;
                m_lite = nullptr;
            } else {
                m_scratch = scratch;
            }
        }
        else if (type.startsWith("PGconn") || type.startsWith("pg_conn"))
            m_pg = *static_cast<PGconn *const *>(h.constData());
    }

    ~WriteFloor()
    {
        if (m_floor) {
            sqlite3_close(m_floor);
            std::remove(m_scratch.constData());
        }
    }
    WriteFloor(const WriteFloor &) = delete;
    WriteFloor &operator=(const WriteFloor &) = delete;

    // Digest of every table, before a step.
    void before() { m_before = digest(); }

    // The floor of what changed since before(): time, rows, tables.
    struct Result {
        qint64 ns = 0;
        qint64 cpuNs = 0;   // of this process: on SQLite the whole write
        qint64 rows = 0;
        QStringList tables;
    };
    Result after()
    {
        Result r;
        const QHash<QString, QByteArray> now = digest();
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (m_before.value(it.key()) == it.value() || it.value().startsWith("0/"))
                continue;
            r.tables << it.key();
            r.rows += m_lite ? liteCopy(it.key(), &r) : pgCopy(it.key(), &r);
        }
        r.tables.sort();
        return r;
    }

    // The floor of the payment orders' reading (SQLite; nothing elsewhere):
    // what the orders are made of read by the shortest route, through the
    // sqlite3 C API on the program's connection, every value fetched —
    // the contributions to pay, each bank's workers' net pay (with the
    // travel costs, union dues and insurance beside it) summed per bank
    // with the bank's account, each worker paid to his own account with
    // his net, name and account, and the count of lines with a net (every
    // order's reference carries it). The workers without a payment method
    // are no order's and are left out. The quickest of three readings.
    Result ordersRead(qint32 broj)
    {
        Result best;
        if (!m_lite)
            return best;
        static const char *const sql[] = {
            "SELECT d.Opstina, d.Doprinos, d.Iznos, d.ziro_rac, d.VOP, s.Naziv FROM Doprinosi d "
            "LEFT JOIN DoprinosiSifre s ON d.Doprinos = s.Doprinos WHERE d.Iznos <> 0",
            "SELECT b.Banka, b.ZiroRacun, b.Naziv, b.Mesto, COUNT(*), SUM(COALESCE(o.Neto, 0) - COALESCE(o.Sindikat, 0) "
            "- COALESCE(o.Obustave, 0) - COALESCE(o.Osiguranje, 0)), SUM(CASE WHEN COALESCE(o.NetoPutniTroskovi, 0) <> 0 "
            "THEN 0 ELSE COALESCE(o.PutniTroskoviDana, 0) * 2 * COALESCE(o.PutniTroskoviCena, 0) END), "
            "SUM(COALESCE(o.Sindikat, 0)), SUM(COALESCE(o.Osiguranje, 0)) FROM Obracun o INNER JOIN Radnik r "
            "ON o.Radnik = r.Radnik LEFT JOIN Banke b ON r.Banka = b.Banka WHERE o.Broj = ?1 "
            "AND COALESCE(TRIM(r.NacinIsplate), '') NOT IN ('', '5') GROUP BY b.Banka, b.ZiroRacun, b.Naziv, b.Mesto",
            "SELECT b.Banka, b.ZiroRacun, b.Naziv, b.Mesto, r.Radnik, r.Prezime, r.Ime, r.Partija, r.TekuciRacun, "
            "COALESCE(o.Neto, 0) - COALESCE(o.Sindikat, 0) - COALESCE(o.Obustave, 0) - COALESCE(o.Osiguranje, 0), "
            "CASE WHEN COALESCE(o.NetoPutniTroskovi, 0) <> 0 THEN 0 ELSE COALESCE(o.PutniTroskoviDana, 0) * 2 * "
            "COALESCE(o.PutniTroskoviCena, 0) END, COALESCE(o.Sindikat, 0), COALESCE(o.Osiguranje, 0) FROM Obracun o "
            "INNER JOIN Radnik r ON o.Radnik = r.Radnik LEFT JOIN Banke b ON r.Banka = b.Banka "
            "WHERE o.Broj = ?1 AND r.NacinIsplate = '5'",
            "SELECT COUNT(Koeficijent) FROM Obracun WHERE Broj = ?1 AND Neto <> 0",
        };
        for (int pass = 0; pass < 3; ++pass) {
            Result r;
            Stopwatch w;
            for (const char *s : sql) {
                sqlite3_stmt *st = nullptr;
                if (sqlite3_prepare_v2(m_lite, s, -1, &st, nullptr) != SQLITE_OK)
                    return {};
                if (sqlite3_bind_parameter_count(st) > 0)
                    sqlite3_bind_int(st, 1, broj);
                const int cols = sqlite3_column_count(st);
                while (sqlite3_step(st) == SQLITE_ROW) {
                    for (int i = 0; i < cols; ++i)
                        switch (sqlite3_column_type(st, i)) {
                        case SQLITE_INTEGER: (void)sqlite3_column_int64(st, i); break;
                        case SQLITE_FLOAT: (void)sqlite3_column_double(st, i); break;
                        case SQLITE_TEXT:
                            (void)sqlite3_column_text(st, i);
                            (void)sqlite3_column_bytes(st, i);
                            break;
                        default: break;
                        }
                    ++r.rows;
                }
                sqlite3_finalize(st);
            }
            const Stopwatch::Lap l = w.lap();
            r.ns = l.wallNs;
            r.cpuNs = l.cpuNs;
            if (pass == 0 || r.cpuNs < best.cpuNs)
                best = r;
        }
        return best;
    }

private:
    QHash<QString, QByteArray> digest()
    {
        QHash<QString, QByteArray> d;
        const QString list = m_lite ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")
                                    : QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = 'public'");
        QStringList tables;
        for (auto q = m_c.query(list); !q->eof(); q->moveNext())
            tables << q->value(0).toString();
        for (const QString &t : tables) {
            const QString sql = m_lite ? QStringLiteral("SELECT COUNT(*) || '/' || IFNULL(MAX(rowid), 0) FROM \"%1\"").arg(t)
                                       : QStringLiteral("SELECT COUNT(*) || '/' || COALESCE(MAX(xmin::text::bigint), 0) FROM \"%1\"").arg(t);
            d.insert(t, m_c.scalar(sql).toString().toLatin1());
        }
        return d;
    }

    qint64 liteCopy(const QString &table, Result *res)
    {
        const QByteArray t = table.toUtf8();
        exec("DROP TABLE IF EXISTS kovra_floor");
        sqlite3_stmt *sel = nullptr;
        const bool ofRun = hasRunColumn(table);
        sqlite3_prepare_v2(m_lite, ("SELECT * FROM \"" + t + "\"" + (ofRun ? " WHERE Broj = ?1" : "")).constData(), -1,
                           &sel, nullptr);
        if (ofRun)
            sqlite3_bind_int(sel, 1, m_run);
        const int cols = sqlite3_column_count(sel);
        // The copy: the table's columns with their declared types.
        QByteArray create = "CREATE TABLE kovra_floor (";
        for (int i = 0; i < cols; ++i) {
            const char *type = sqlite3_column_decltype(sel, i);
            create += QByteArray(i ? ", \"" : "\"") + sqlite3_column_name(sel, i) + "\" " + (type ? type : "");
        }
        exec(create + ")");
        std::vector<sqlite3_value *> values;
        qint64 rows = 0;
        while (sqlite3_step(sel) == SQLITE_ROW) {
            for (int i = 0; i < cols; ++i)
                values.push_back(sqlite3_value_dup(sqlite3_column_value(sel, i)));
            ++rows;
        }
        sqlite3_finalize(sel);
        QByteArray ins = "INSERT INTO kovra_floor VALUES (";
        for (int i = 0; i < cols; ++i)
            ins += i ? ",?" : "?";
        ins += ")";
        Stopwatch w;
        exec("BEGIN");
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(m_floor, ins.constData(), -1, &st, nullptr);
        for (qint64 r = 0; r < rows; ++r) {
            for (int i = 0; i < cols; ++i)
                sqlite3_bind_value(st, i + 1, values[size_t(r * cols + i)]);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        exec("COMMIT");
        const Stopwatch::Lap l = w.lap();
        res->ns += l.wallNs;
        res->cpuNs += l.cpuNs;
        for (sqlite3_value *v : values)
            sqlite3_value_free(v);
        exec("DROP TABLE kovra_floor");
        return rows;
    }

    qint64 pgCopy(const QString &table, Result *res)
    {
        const QByteArray t = "\"" + table.toUtf8() + "\"";
        pg("DROP TABLE IF EXISTS kovra_floor");
        pg("CREATE TABLE kovra_floor (LIKE " + t + ")");
        QByteArray data;
        // The run's number is this program's own integer, not outside input.
        const QByteArray from = hasRunColumn(table) ? "(SELECT * FROM " + t + " WHERE broj = " + QByteArray::number(m_run) + ")" : t;
        PGresult *r = PQexec(m_pg, ("COPY " + from + " TO STDOUT").constData());
        const bool out = PQresultStatus(r) == PGRES_COPY_OUT;
        PQclear(r);
        qint64 rows = 0;
        if (out) {
            char *buf = nullptr;
            int n;
            while ((n = PQgetCopyData(m_pg, &buf, 0)) > 0) {
                data.append(buf, n);
                PQfreemem(buf);
                ++rows;
            }
            while ((r = PQgetResult(m_pg)))
                PQclear(r);
        }
        Stopwatch w;
        r = PQexec(m_pg, "COPY kovra_floor FROM STDIN");
        PQclear(r);
        PQputCopyData(m_pg, data.constData(), int(data.size()));
        PQputCopyEnd(m_pg, nullptr);
        while ((r = PQgetResult(m_pg)))
            PQclear(r);
        const Stopwatch::Lap l = w.lap();
        res->ns += l.wallNs;
        res->cpuNs += l.cpuNs;
        pg("DROP TABLE kovra_floor");
        return rows;
    }

    // Whether the floor takes only run m_run's rows of `table`.
    bool hasRunColumn(const QString &table)
    {
        if (m_run <= 0)
            return false;
        const QString sql = m_lite ? QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?) WHERE lower(name) = 'broj'")
                                   : QStringLiteral("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = "
                                                    "'public' AND table_name = lower(?) AND column_name = 'broj'");
        return m_c.scalar(sql, {table}).toInt() > 0;
    }

    void exec(const QByteArray &sql) { sqlite3_exec(m_floor, sql.constData(), nullptr, nullptr, nullptr); }
    void pg(const QByteArray &sql) { PQclear(PQexec(m_pg, sql.constData())); }

    kovra::db::Connection &m_c;
    qint32 m_run = 0;   // 0: every row of a table
    sqlite3 *m_lite = nullptr;
    sqlite3 *m_floor = nullptr;   // the scratch file's connection
    QByteArray m_scratch;
    PGconn *m_pg = nullptr;
    QHash<QString, QByteArray> m_before;
};

} // namespace bench
