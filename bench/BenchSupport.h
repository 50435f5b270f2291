#pragma once
// What the benchmarks share: wall and processor time, the run on each engine
// (a SQLite file in a temporary folder, then a fresh PostgreSQL database when
// KOVRA_TEST_PG_HOST/PORT/USER point at a server, dropped afterwards).

#include "platform/db/Connection.h"
#include "platform/types/Error.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <ctime>
#include <functional>

namespace bench {

inline double ms(qint64 ns) { return double(ns) / 1e6; }

// CPU time of this process: on a machine shared with other work the wall
// time says more about the machine than about the code; the CPU time of the
// program (SQLite works inside it, a PostgreSQL server does not) less so.
inline qint64 cpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Wall and processor time since the last lap (or the start).
class Stopwatch {
public:
    Stopwatch() { restart(); }
    void restart()
    {
        m_wall.start();
        m_cpu = cpuNs();
    }
    struct Lap {
        qint64 wallNs = 0, cpuNs = 0;
    };
    Lap lap()
    {
        const Lap l{m_wall.nsecsElapsed(), cpuNs() - m_cpu};
        restart();
        return l;
    }
    qint64 wallNs() const { return m_wall.nsecsElapsed(); }

private:
    QElapsedTimer m_wall;
    qint64 m_cpu = 0;
};

// The connection text of a database on the test server.
inline QString pgText(const QString &database)
{
    QString host = qEnvironmentVariable("KOVRA_TEST_PG_HOST");
    const QString port = qEnvironmentVariable("KOVRA_TEST_PG_PORT");
    if (!port.isEmpty())
        host += QLatin1Char(',') + port;
    QString user = qEnvironmentVariable("KOVRA_TEST_PG_USER");
    if (user.isEmpty())
        user = QStringLiteral("kovra");
    return QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=%1;Initial Catalog=%2;User ID=%3")
        .arg(host, database, user);
}

using EngineRun = std::function<void(kovra::db::Connection &, const char *engineName)>;

// Runs `fn` on a new SQLite file, then on a new PostgreSQL database when a
// server is given. Returns the process's exit code (1 when either failed).
inline int onBothEngines(const QTemporaryDir &dir, const EngineRun &fn)
{
    int rc = 0;
    try {
        kovra::db::Connection c;
        c.createEmbedded(dir.filePath(QStringLiteral("bench.mdb")));
        fn(c, "SQLite");
        c.close();
    } catch (const kovra::Error &e) {
        std::fprintf(stderr, "SQLite: %s\n", qPrintable(e.description()));
        rc = 1;
    }
    if (qEnvironmentVariableIsEmpty("KOVRA_TEST_PG_HOST")) {
        std::printf("PostgreSQL skipped (KOVRA_TEST_PG_HOST not set)\n");
        return rc;
    }
    const QString dbName = QStringLiteral("kbench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    try {
        kovra::db::Connection admin;
        admin.open(pgText(QStringLiteral("postgres")));
        admin.execute(QStringLiteral("CREATE DATABASE ") + dbName);
        try {
            kovra::db::Connection c;
            c.open(pgText(dbName));
            fn(c, "PostgreSQL");
            c.close();
        } catch (const kovra::Error &e) {
            std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(e.description()));
            rc = 1;
        }
        // KOVRA_BENCH_KEEP_PG=1 keeps the database for a look afterwards (its name is printed).
        if (qEnvironmentVariableIsEmpty("KOVRA_BENCH_KEEP_PG"))
            admin.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + dbName + QStringLiteral(" WITH (FORCE)"));
        else
            std::printf("PostgreSQL database kept: %s\n", qPrintable(dbName));
    } catch (const kovra::Error &e) {
        std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(e.description()));
        rc = 1;
    }
    return rc;
}

} // namespace bench
