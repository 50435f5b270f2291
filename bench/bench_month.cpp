// Benchmark of a whole month (a plain program, run by hand): a company of N
// workers and one month's full cycle, each step through the program's own
// functions as the program composed by `app::sastaviProgram` calls them: the
// new run filled and computed as "Upis obracuna" fills it (the settings and
// the kinds of hours), the IOPPD return filled from it, the run closed (its
// recapitulation and the forms of the close inside), the recapitulation,
// the payment orders, the OPD1 form, and the payslips printed to a PDF file
// from the main window's item. By default the close comes before the
// recapitulation and the orders; KOVRA_BENCH_RECAP_FIRST=1 prints the
// recapitulation and the orders before the close ("recap-first");
// KOVRA_BENCH_ORDER names any other order, a restart among its steps
// (stepOrder below). A step that fails ends the month with its reason and
// no total (exit code 1).
// Prints each step's wall and processor time and the total, first on
// SQLite, then on PostgreSQL when KOVRA_TEST_PG_HOST/PORT/USER point at a
// server.
// Usage: bench_month [workers=10000] [payslips PDF to keep]
//        bench_month startup DATABASE: the start-ups alone, on a database of
//        the test server kept by an earlier run (KOVRA_BENCH_KEEP_PG=1)
//        bench_month history [months=25] [workers=2000]: the months one after
//        the other in one database, each month's steps, the first and the last
//        side by side (no payslips; KOVRA_BENCH_SQLITE_CACHE_MB: SQLite's
//        page cache of the bench's connection)
//        bench_month parts [workers=10000]: a month paid in two parts, an
//        advance paid in the month and the final payout paid the next, both
//        of the same month, each through the month's steps (in either
//        order), the advance closed before the final payout is made; each
//        part's steps, the final payout's beside the advance's (no
//        payslips, no start-up; KOVRA_BENCH_DUMP: the tables both write;
//        KOVRA_BENCH_SQL=1: each step's statements on SQLite)
//        bench_month recompute [lines=26400] [workstations=5]: the run's
//        lines computed again after a rate change, as the main window does,
//        while other workstations (child processes, each on a connection of
//        its own) save lines of the run; the longest wait of their saves
// After each start-up: the login's password check apart, and the clerk's
// actions on the main window (KOVRA_BENCH_NO_CLERK=1 leaves them out;
// KOVRA_BENCH_READS=N repeats the run's read N times and gives the median).
// (KOVRA_BENCH_NO_PAYSLIPS=1: every step but the payslips; KOVRA_BENCH_SQL=1
// in the history mode: the statements of the first and the last month, and
// the plans of the recapitulation's read, each step's six longest or
// KOVRA_BENCH_SQL_TOP=N of them; KOVRA_BENCH_KEEP_PG=1: the
// PostgreSQL database is left on the server afterwards;
// KOVRA_BENCH_PG_STATEMENTS=N: each step's N costliest statements on the
// server, from pg_stat_statements; KOVRA_BENCH_PG_WORK=1: each step's work
// on the server counted, and the processor's speed beside it)

#include "BenchPayroll.h"
#include "app/Program.h"
#include "BenchSupport.h"
#include "LeanPdf.h"
#include "SqlProfile.h"
#include "WriteFloor.h"
#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/ListUtil.h"
#include "platform/datagrid/DataGrid.h"
#include "core/Options.h"
#include "core/ZakljuceniObracun.h"
#include "forms_monthly/Obrasci.h"
#include "mainwin/MainWindow.h"
#include "mainwin/NewRun.h"
#include "mainwin/RunCycle.h"
#include "mainwin/RunLines.h"
#include "mainwin/RunState.h"
#include "payorders/VirmaniObracuna.h"
#include "payorders/ZiroRacun.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Output.h"
#include "platform/report/PdfFile.h"
#include "platform/report/RecordsetSource.h"
#include "platform/security/LoginDialogs.h"
#include "platform/security/PasswordHash.h"
#include "platform/security/UserStore.h"
#include "recap/Rekapitulacija.h"
#include "registry/FrmRadnici.h"
#include "registry/FrmSifarnik.h"
#include "core/StopeObracuna.h"
#include "platform/types/Amounts.h"
#include "registry/ParameterDialogs.h"
#include "reports/FrmIzvestaji.h"
#include "reports/FrmPrint.h"
#include "mainwin/ReportsMenu.h"
#include "registry/RegistryState.h"
#include "recap/schema/RecapTables.h"
#include "returns/IoppdFill.h"
#include "returns/PaymentBases.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <optional>
#include <vector>

using bench::ms;
using kovra::Money;
using kovra::db::Connection;

namespace {

QString g_pdf;   // where the payslips are kept, when asked

struct Step {
    const char *name;
    bench::Stopwatch::Lap time;
    QString result;
    bench::WriteFloor::Result floor;
    qint64 serverCpuNs = -1;   // the server's process of this connection (PostgreSQL on this machine)
    bench::WriteFloor::Result readFloor = {};   // what the step reads, by the shortest route (the orders')
};

// The processor time of the server's process serving this connection, when
// the server runs on this machine (its /proc entry readable), else -1: on a
// shared machine the steadier measure of the server's part of a step.
struct ServerCpu {
    QString stat;
    explicit ServerCpu(Connection &c)
    {
        if (c.kind() == kovra::db::Kind::Server)
            stat = QStringLiteral("/proc/%1/stat").arg(c.scalar(QStringLiteral("SELECT pg_backend_pid()")).toInt());
    }
    qint64 ns() const
    {
        QFile f(stat);
        if (stat.isEmpty() || !f.open(QIODevice::ReadOnly))
            return -1;
        // Fields 14 and 15 (user and system time, in clock ticks), after the
        // command's closing parenthesis.
        const QByteArray line = f.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return -1;
        const qint64 ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
        return ticks * (1000000000LL / sysconf(_SC_CLK_TCK));
    }
};

// KOVRA_BENCH_PG_STATEMENTS=N: after each step on PostgreSQL, the N
// statements that took the server the most time in it, from the server's
// pg_stat_statements (when the server loads it and the database has the
// extension: create it in template1 of the test server), outside the
// step's time.
struct ServerStatements {
    Connection &c;
    int top = 0;
    explicit ServerStatements(Connection &conn) : c(conn)
    {
        if (c.kind() != kovra::db::Kind::Server)
            return;
        const int n = qEnvironmentVariableIntValue("KOVRA_BENCH_PG_STATEMENTS");
        if (n > 0 && !c.scalar(QStringLiteral("SELECT to_regclass('pg_stat_statements')::text")).isNullOrEmpty())
            top = n;
    }
    void reset()
    {
        if (top > 0)
            c.scalar(QStringLiteral("SELECT pg_stat_statements_reset()"));
    }
    void print(const char *engine, const char *step)
    {
        if (top <= 0)
            return;
        auto rs = c.query(QStringLiteral("SELECT total_exec_time, calls, rows, left(regexp_replace(query, '\\s+', ' ', "
                                         "'g'), 160), total_plan_time, plans FROM pg_stat_statements WHERE dbid = "
                                         "(SELECT oid FROM pg_database WHERE datname = current_database()) AND query "
                                         "NOT LIKE '%pg_stat_statements%' ORDER BY total_exec_time + total_plan_time "
                                         "DESC LIMIT %1").arg(top));
        for (; !rs->eof(); rs->moveNext())
            std::printf("%-10s   [%s] %7.1f ms %6d calls %7d rows (planning %.1f ms, %d plans)  %s\n", engine, step,
                        rs->value(0).toDouble(), int(rs->value(1).toInt()), int(rs->value(2).toInt()),
                        rs->value(4).toDouble(), int(rs->value(5).toInt()), qPrintable(rs->value(3).toString()));
        // All the step's statements together: executing, planning (when the
        // server tracks it) and how many there were.
        auto all = c.query(QStringLiteral("SELECT SUM(total_exec_time), SUM(total_plan_time), SUM(calls), COUNT(*) "
                                          "FROM pg_stat_statements WHERE dbid = (SELECT oid FROM pg_database WHERE "
                                          "datname = current_database()) AND query NOT LIKE '%pg_stat_statements%'"));
        if (!all->eof())
            std::printf("%-10s   [%s] all: %.1f ms executing, %.1f ms planning, %d calls of %d statements\n", engine,
                        step, all->value(0).toDouble(), all->value(1).toDouble(), int(all->value(2).toInt()),
                        int(all->value(3).toInt()));
    }
};

// KOVRA_BENCH_PG_WORK=1: after each step on PostgreSQL, the work the
// server's process did in it, counted rather than timed (its WAL records,
// full-page images and bytes, shared buffers hit and read, rows returned
// and fetched, page faults and times it was scheduled), and the
// processor's speed at that moment (a fixed computation in the same
// process, twice): on a shared machine the same work takes that process
// from one run to the next up to twice the processor time, and two builds'
// server work is compared by the counts. Outside the step's time.
struct ServerWork {
    Connection &c;
    QString stat;
    QList<qint64> before;
    ServerWork(Connection &conn, const QString &procStat) : c(conn)
    {
        if (c.kind() == kovra::db::Kind::Server && qEnvironmentVariableIntValue("KOVRA_BENCH_PG_WORK") > 0)
            stat = procStat;
    }
    static QList<QByteArray> fields(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray line = f.readAll().trimmed();
        const qsizetype paren = line.lastIndexOf(')');
        return (paren >= 0 ? line.mid(paren + 2) : line).split(' ');
    }
    qint64 runNs() const
    {
        const QList<QByteArray> s = fields(QString(stat).replace(QStringLiteral("/stat"), QStringLiteral("/schedstat")));
        return s.isEmpty() ? 0 : s.at(0).toLongLong();
    }
    QList<qint64> counts()
    {
        // Fields 10 (minor faults) of /proc/PID/stat and 3 (times scheduled) of its schedstat.
        const QList<QByteArray> p = fields(stat);
        const QList<QByteArray> s = fields(QString(stat).replace(QStringLiteral("/stat"), QStringLiteral("/schedstat")));
        if (p.size() < 8 || s.size() < 3)
            return {};
        QList<qint64> out{p.at(7).toLongLong(), s.at(2).toLongLong()};
        // The server's counters of this process are sent on when it is next idle.
        c.scalar(QStringLiteral("SELECT pg_stat_force_next_flush()"));
        auto rs = c.query(QStringLiteral("SELECT w.wal_records, w.wal_fpi, w.wal_bytes, d.blks_hit, d.blks_read, "
                                         "d.tup_returned, d.tup_fetched FROM pg_stat_wal w, pg_stat_database d "
                                         "WHERE d.datname = current_database()"));
        for (int i = 0; i < 7 && !rs->eof(); ++i)
            out << qint64(rs->value(i).toDouble());
        return out;
    }
    void reset()
    {
        if (!stat.isEmpty())
            before = counts();
    }
    void print(const char *engine, const char *step)
    {
        if (stat.isEmpty())
            return;
        const QList<qint64> now = counts();
        if (now.size() != 9 || before.size() != 9)
            return;
        auto d = [&](int i) { return (long long)(now.at(i) - before.at(i)); };
        // The processor's speed: the same computation each time.
        qint64 probe[2];
        for (qint64 &t : probe) {
            const qint64 from = runNs();
            c.scalar(QStringLiteral("SELECT count(md5(i::text)) FROM generate_series(1, 50000) i"));
            t = runNs() - from;
        }
        std::printf("%-10s   [%s] server work: %lld WAL records (%lld full pages, %lld bytes), %lld buffers hit, "
                    "%lld read, %lld rows returned, %lld fetched, %lld page faults, scheduled %lld times; "
                    "fixed computation %.0f and %.0f ms\n",
                    engine, step, d(2), d(3), d(4), d(5), d(6), d(7), d(8), d(0), d(1), probe[0] / 1e6, probe[1] / 1e6);
    }
};

void print(const char *engine, const Step &s)
{
    const QString server = s.serverCpuNs >= 0 ? QStringLiteral(", server cpu %1 ms").arg(ms(s.serverCpuNs), 4, 'f', 0) : QString();
    std::printf("%-10s %-34s %8.0f ms  (cpu %6.0f ms%s)  %s\n", engine, s.name, ms(s.time.wallNs), ms(s.time.cpuNs),
                qPrintable(server), qPrintable(s.result));
    if (s.floor.ns > 0)
        std::printf("%-10s   floor: %lld rows of %s written again in %.0f ms (cpu %.0f): step %.1fx its floor (cpu %.1fx)\n",
                    engine, (long long)s.floor.rows, qPrintable(s.floor.tables.join(QStringLiteral(", "))), ms(s.floor.ns),
                    ms(s.floor.cpuNs), double(s.time.wallNs) / double(s.floor.ns),
                    double(s.time.cpuNs) / double(std::max<qint64>(1, s.floor.cpuNs)));
    if (s.readFloor.ns > 0)
        std::printf("%-10s   read floor: %lld rows (the orders' amounts per bank and per worker with their accounts, "
                    "the count of nets, the contributions) read in %.1f ms (cpu %.1f): step %.1fx write + read "
                    "(cpu %.1fx)\n",
                    engine, (long long)s.readFloor.rows, ms(s.readFloor.ns), ms(s.readFloor.cpuNs),
                    double(s.time.wallNs) / double(s.floor.ns + s.readFloor.ns),
                    double(s.time.cpuNs) / double(std::max<qint64>(1, s.floor.cpuNs + s.readFloor.cpuNs)));
}

// With KOVRA_BENCH_DUMP set to a folder, the tables the month writes are
// written there as text (every row, every column, rows sorted), one file
// per engine and table, so two builds' months can be compared with diff.
void dump(Connection &c, const char *engine)
{
    const QString dir = qEnvironmentVariable("KOVRA_BENCH_DUMP");
    if (dir.isEmpty())
        return;
    for (const char *t : {"Obracun", "Obracun0", "IOPDobr", "IOPPD", "Doprinosi", "Rekap", "DoprinosiRJ", "Virman",
                          "OPD1", "UZ", "OZ", "rekgod"}) {
        QStringList rows;
        QString head;
        try {
            auto rs = c.query(QStringLiteral("SELECT * FROM %1").arg(QString::fromLatin1(t)));
            QStringList names;
            for (int i = 0; i < rs->fieldCount(); ++i)
                names << rs->fieldInfo(i).name.toLower();
            head = names.join(QLatin1Char('|'));
            for (; !rs->eof(); rs->moveNext()) {
                QStringList vals;
                for (int i = 0; i < rs->fieldCount(); ++i) {
                    const kovra::Value v = rs->value(i);
                    vals << (v.isNullOrEmpty() ? QStringLiteral("<null>") : v.toString());
                }
                rows << vals.join(QLatin1Char('|'));
            }
        } catch (const kovra::Error &) {
            continue;   // a table this database does not have
        }
        rows.sort();
        QFile f(QStringLiteral("%1/%2-%3.txt").arg(dir, QString::fromLatin1(engine), QString::fromLatin1(t)));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write((head + QLatin1Char('\n') + rows.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
}

Money sum(Connection &c, const QString &sql)
{
    const kovra::Value v = c.scalar(sql);
    return v.isNullOrEmpty() ? Money() : v.toMoney();
}

// The company of N workers, its banks and rates, and the header of run 1.
void company(Connection &c, const char *engine, int n)
{
    bench::Stopwatch w;
    bench::payrollCompany(c, n);
    // The payment month's OPD1 and the IOPPD header read the employer.
    c.execute(QStringLiteral("DELETE FROM Firma"));
    c.execute(QStringLiteral("INSERT INTO Firma (Firma, PIB, PIBRadnika, Direktor) VALUES (?, ?, ?, ?)"),
              {QStringLiteral("Građevinar d.o.o."), QStringLiteral("02000001"), QStringLiteral("0101980210011"),
               QStringLiteral("Marko Marković")});
    // Net pay by bank: two banks, and every third worker paid to a current
    // account of their own (one order each). The disabled-persons rate of
    // the return's header.
    kovra::db::inTransaction(c, [&] {
        auto racun = [](const char *banka, int partija) {
            const QString b = QString::fromLatin1(banka);
            const QString p = QStringLiteral("%1").arg(partija, 13, 10, QLatin1Char('0'));
            return b + QLatin1Char('-') + p + QLatin1Char('-') + kovra::payorders::kontrolniBroj(b + p);
        };
        const char *banke[] = {"510", "530"};
        c.execute(QStringLiteral("DELETE FROM Banke WHERE Banka IN ('510', '530')"));
        for (int b = 0; b < 2; ++b)
            c.execute(QStringLiteral("INSERT INTO Banke (Banka, Naziv, Mesto, ZiroRacun) VALUES (?, ?, 'Podgorica', ?)"),
                      {QString::fromLatin1(banke[b]), QStringLiteral("Banka %1").arg(b + 1), racun(banke[b], 1000 + b)});
        auto radnici = c.query(QStringLiteral("SELECT Radnik FROM Radnik ORDER BY Radnik"));
        int i = 0;
        for (; !radnici->eof(); radnici->moveNext(), ++i) {
            const QString r = radnici->value(0).toString();
            if (i % 3 == 0)
                c.execute(QStringLiteral("UPDATE Radnik SET Banka = ?, NacinIsplate = '5', TekuciRacun = ? WHERE Radnik = ?"),
                          {QString::fromLatin1(banke[i % 2]), racun(banke[i % 2], 500000 + i), r});
            else
                c.execute(QStringLiteral("UPDATE Radnik SET Banka = ? WHERE Radnik = ?"), {QString::fromLatin1(banke[i % 2]), r});
        }
        c.execute(QStringLiteral("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa, ziro_rac) VALUES ('001', '506', 0.2, "
                                 "'820-83141-22')"));
        // The surtax to the municipality's account of its own (one that
        // passes the account check).
        c.execute(QStringLiteral("UPDATE Doprinosi SET ziro_rac = ? WHERE Doprinos = '507'"), {racun("510", 507)});
        // Basis 97 books under its own code, at the rates a new database gives it.
        kovra::returns::PrepisUDoprinose(c, 97);
    });
    // The closed-run guards, as the program's first opening of the database
    // makes them: the month's writes pass them as a clerk's do.
    kovra::core::zastitiZakljuceneObracune(c);
    std::printf("%-10s company of %d workers made in %.0f ms\n", engine, n, ms(w.lap().wallNs));

}

// KOVRA_BENCH_RECAP_FIRST=1: the recapitulation and the orders before the close.
// "0" (or nothing) keeps the close first, as a script switching the order says it.
bool recapFirst() { return qEnvironmentVariableIntValue("KOVRA_BENCH_RECAP_FIRST") != 0; }

// KOVRA_BENCH_ORDER=a,b,...: any order a clerk works, the steps after the
// fill by name: ioppd (the return filled in its window), close, recap,
// orders, opd1 (last when not named, as in the two orders above), and
// restart: the rest in a new process on the same database, as after the
// program was restarted or at another workstation (nothing this process
// kept is known there). Each step once; the close fills the return itself
// when it was not filled. Unset: the two orders above.
// KOVRA_BENCH_RECAP_FROM_LINES=1: the recapitulation from the run's lines
// (the option's default in a new database) rather than from the return.
QStringList stepOrder()
{
    const QString given = qEnvironmentVariable("KOVRA_BENCH_ORDER").trimmed();
    if (given.isEmpty())
        return recapFirst() ? QStringList{QStringLiteral("ioppd"), QStringLiteral("recap"), QStringLiteral("orders"),
                                          QStringLiteral("close"), QStringLiteral("opd1")}
                            : QStringList{QStringLiteral("ioppd"), QStringLiteral("close"), QStringLiteral("recap"),
                                          QStringLiteral("orders"), QStringLiteral("opd1")};
    QStringList order;
    for (const QString &part : given.split(QLatin1Char(','), Qt::SkipEmptyParts))
        order << part.trimmed().toLower();
    if (!order.isEmpty() && order.first() == QStringLiteral("fill"))
        order.removeFirst();
    if (!order.contains(QStringLiteral("opd1")))
        order << QStringLiteral("opd1");
    static const QStringList known{QStringLiteral("ioppd"), QStringLiteral("close"), QStringLiteral("recap"),
                                   QStringLiteral("orders"), QStringLiteral("opd1"), QStringLiteral("restart")};
    for (const QString &s : order)
        if (!known.contains(s) || order.count(s) > 1)
            throw kovra::Error(0, QStringLiteral("KOVRA_BENCH_ORDER: \"%1\" is not a step, or named twice (the steps: %2)")
                                      .arg(s, known.join(QStringLiteral(", "))));
    if (order.last() == QStringLiteral("restart"))
        throw kovra::Error(0, QStringLiteral("KOVRA_BENCH_ORDER: nothing after the restart"));
    return order;
}

bool recapFromLines() { return qEnvironmentVariableIntValue("KOVRA_BENCH_RECAP_FROM_LINES") != 0; }

// The order's name in the month's total line.
QString orderName()
{
    if (qEnvironmentVariableIsEmpty("KOVRA_BENCH_ORDER"))
        return QString::fromLatin1(recapFirst() ? "recap-first" : "close-first");
    return QStringLiteral("fill,") + stepOrder().join(QLatin1Char(','));
}

void printOrder(const char *engine)
{
    if (qEnvironmentVariableIsEmpty("KOVRA_BENCH_ORDER")) {
        std::printf("%-10s order of the steps: %s%s\n", engine,
                    recapFirst() ? "recap-first (fill, IOPPD, recapitulation, orders, close, OPD1)"
                                 : "close-first (fill, IOPPD, close, recapitulation, orders, OPD1)",
                    recapFromLines() ? "; the recapitulation from the run's lines" : "");
        return;
    }
    static const QHash<QString, QString> words{
        {QStringLiteral("ioppd"), QStringLiteral("IOPPD")},
        {QStringLiteral("close"), QStringLiteral("close")},
        {QStringLiteral("recap"), QStringLiteral("recapitulation")},
        {QStringLiteral("orders"), QStringLiteral("orders")},
        {QStringLiteral("opd1"), QStringLiteral("OPD1")},
        {QStringLiteral("restart"), QStringLiteral("a new process")}};
    QStringList said{QStringLiteral("fill")};
    for (const QString &s : stepOrder())
        said << words.value(s);
    std::printf("%-10s order of the steps: %s (KOVRA_BENCH_ORDER=%s)%s\n", engine,
                qPrintable(said.join(QStringLiteral(", "))), qPrintable(qEnvironmentVariable("KOVRA_BENCH_ORDER")),
                recapFromLines() ? "; the recapitulation from the run's lines" : "");
}

// The steps' names as printed (a step taken in a new process is reported
// back by its name's place here).
const char *const kStepNames[] = {"new run filled and computed", "IOPPD return filled", "run closed (recap, OZ, UZ, OPD1)",
                                  "recapitulation", "recapitulation by unit", "payment orders", "OPD1"};

// One month of run `broj` (its header stored): every step through the
// routine its window calls, printed as it ends. With `floors` each step's
// floor is measured after it, outside its time (not in the history mode:
// the floor rewrites whole tables, which there hold every month).
QList<Step> inNewProcess(Connection &c, const char *engine, qint32 broj, const QString &godina, const QString &mesec,
                         bool floors, const QStringList &rest);

// With `floorOfRun` a floor counts only run `broj`'s rows of a table that
// keeps each run's rows (a later payout of a month beside an earlier one).
// `afterRestart`: the steps a new process takes on a month filled by the
// one before it (no fill).
QList<Step> steps(Connection &c, const char *engine, qint32 broj, const QString &godina, const QString &mesec,
                  bool floors, bool quiet = false, bench::SqlProfile *sql = nullptr, bool byUnit = false,
                  bool floorOfRun = false, const QStringList &afterRestart = {})
{
    bench::Stopwatch w;
    kovra::core::state().plateConn.reset();
    kovra::core::opcije().bRekapitulacijaIzIOPPDa = !recapFromLines();
    kovra::calc::Engine &e = kovra::calc::engine();
    bench::onRun(e, c);
    e.setTekuciObracun(broj, godina, mesec);
    // A new process has the rates its main window's start-up loaded for the
    // run (the fill loads them in the first).
    if (!afterRestart.isEmpty() && !e.UcitajStope())
        throw kovra::Error(0, QStringLiteral("restart FAILED: the rates not loaded"));
    // The kinds of hours the main window holds open, which "Upis obracuna"
    // hands to the fill with the settings (opened before the step, as the
    // window has them before the clerk fills a run).
    const kovra::db::RecordsetPtr vrsteSati = kovra::mainwin::otvoriVrsteSati(c);
    QList<Step> steps;
    std::optional<bench::WriteFloor> floor;
    if (floors)
        floor.emplace(c, floorOfRun ? broj : 0);
    const ServerCpu serverCpu(c);
    ServerStatements serverSql(c);
    ServerWork serverWork(c, serverCpu.stat);
    qint64 serverFrom = serverCpu.ns();
    // A step that failed ends the month there: printed with its reason,
    // and no total.
    auto done = [&](const char *name, const bench::Stopwatch::Lap &time, const QString &result, bool ok = true,
                    const bench::WriteFloor::Result &readFloor = {}) {
        if (!ok) {
            print(engine, {name, time, QStringLiteral("FAILED: ") + result, {}, -1});
            throw kovra::Error(0, QStringLiteral("%1 FAILED: %2").arg(QString::fromLatin1(name), result));
        }
        const qint64 serverTo = serverCpu.ns();
        serverSql.print(engine, name);
        serverWork.print(engine, name);
        steps.append({name, time, result, floor ? floor->after() : bench::WriteFloor::Result{},
                      serverTo >= 0 && serverFrom >= 0 ? serverTo - serverFrom : -1, readFloor});
        if (!quiet)
            print(engine, steps.last());
        if (sql) {
            sql->stop();
            sql->print(engine, name, qEnvironmentVariableIntValue("KOVRA_BENCH_SQL_TOP") > 0
                                         ? qEnvironmentVariableIntValue("KOVRA_BENCH_SQL_TOP")
                                         : 6);
            sql->start();
        }
        if (floor)
            floor->before();
        serverSql.reset();
        serverWork.reset();
        serverFrom = serverCpu.ns();
        w.restart();
    };
    bench::Stopwatch::Lap lap;
    if (floor)
        floor->before();
    if (sql)
        sql->start();
    serverSql.reset();
    serverWork.reset();
    serverFrom = serverCpu.ns();
    w.restart();

    if (afterRestart.isEmpty()) {
        const int lines = kovra::mainwin::NapuniObracun(c, e, broj, kovra::mainwin::opcijePunjenja(vrsteSati.get()));
        lap = w.lap();
        done("new run filled and computed", lap, QStringLiteral("%1 lines").arg(lines), lines > 0);
    }

    auto fillReturn = [&] {
        kovra::returns::pripremiIOPPD(c);
        const auto ioppd = kovra::returns::PopuniIOPPD(c, godina, mesec, false, broj, kovra::returns::pravilaPrograma());
        lap = w.lap();
        const int items = c.scalar(QStringLiteral("SELECT COUNT(*) FROM IOPPD WHERE Broj = ?"), {broj}).toInt();
        done("IOPPD return filled", lap,
             QStringLiteral("%1 items").arg(items) + (ioppd.upozorenje.isEmpty() ? QString() : QStringLiteral("; ") + ioppd.upozorenje),
             ioppd.zaglavlje > 0 && items > 0);
    };

    auto close = [&] {
        const auto closed = kovra::mainwin::ZakljuciObracun(c, broj);
        lap = w.lap();
        done("run closed (recap, OZ, UZ, OPD1)", lap,
             closed == kovra::mainwin::StanjeZakljucka::Zakljucen ? QStringLiteral("closed") : QStringLiteral("NOT closed"),
             closed == kovra::mainwin::StanjeZakljucka::Zakljucen);
    };
    auto recapitulation = [&] {
        const auto recap = kovra::recap::PopuniRekapitulaciju(c, {broj, godina, mesec});
        lap = w.lap();
        done("recapitulation", lap,
             recap.uspeh() ? QStringLiteral("contributions %1%2")
                                 .arg(sum(c, QStringLiteral("SELECT SUM(Iznos) FROM Doprinosi")).toPlainString(),
                                      recap.ponovljena ? QStringLiteral(" (given again)") : QString())
                           : recap.upozorenje(),
             recap.uspeh());

        // KOVRA_BENCH_BY_UNIT=1 (history mode): the recapitulation by unit as
        // well, a monthly step of the clerk's; off by default, so that the
        // month's steps and its dump stay those of the figures above.
        if (byUnit) {
            const auto poRj = kovra::recap::PopuniRekapitulacijuRJ(c, {broj, godina, mesec});
            lap = w.lap();
            done("recapitulation by unit", lap,
                 poRj.uspeh() ? QStringLiteral("%1 rows").arg(c.scalar(QStringLiteral("SELECT COUNT(*) FROM DoprinosiRJ")).toInt())
                              : poRj.upozorenje(),
                 poRj.uspeh());
        }
    };
    auto paymentOrders = [&] {
        const auto orders = kovra::payorders::RegenerisiVirmane(c, broj);
        lap = w.lap();
        // Outside the step's time, as the write's floor.
        const bench::WriteFloor::Result readFloor = floor ? floor->ordersRead(broj) : bench::WriteFloor::Result{};
        // Workers without a payment method get no net-pay order (the
        // company's two thirds paid through their bank's list): said, not
        // a failure; a failed part, a refused account or a failed
        // recapitulation is.
        const QStringList failed = orders.greske + orders.losiRacuni + orders.rekapitulacija;
        done("payment orders", lap,
             QStringLiteral("%1 orders").arg(orders.upisano)
                 + (failed.isEmpty() ? QStringLiteral("; %1 workers without a payment method").arg(orders.bezNacinaIsplate.size())
                                     : QStringLiteral("; ") + failed.join(QStringLiteral("; ")).left(300)),
             orders.upisano > 0 && failed.isEmpty(), readFloor);
        // What the clerk sees next: the orders' warning (the workers without
        // a payment method) shown, painted and closed, as the menu shows it;
        // with KOVRA_BENCH_CLERK_PARTS also the same words in a plain message
        // box, as they were shown before. Not a step of the month: its total
        // leaves it out.
        const QString upozorenje = orders.upozorenje();
        if (!upozorenje.isEmpty()) {
            // The messages the month printed are kept across the boxes shown for real.
            using kovra::core::DialogScript;
            const bool skripta = DialogScript::active();
            const QList<kovra::core::DialogRecord> zapisi = DialogScript::records();
            DialogScript::stop();
            auto pokazi = [&](const char *sta, const std::function<void()> &prikaz) {
                QTimer::singleShot(0, [] {
                    if (QWidget *m = QApplication::activeModalWidget()) {
                        m->repaint();
                        m->close();
                    }
                });
                bench::Stopwatch t;
                prikaz();
                const auto l = t.lap();
                std::printf("%-10s   %s (%lld lines): %.0f ms (cpu %.0f)\n", engine, sta,
                            static_cast<long long>(upozorenje.count(QLatin1Char('\n')) + 1), ms(l.wallNs), ms(l.cpuNs));
            };
            pokazi("the orders' warning shown and closed", [&] {
                kovra::core::msgBox(upozorenje, kovra::core::Stil::Exclamation, QStringLiteral("Virmani"));
            });
            if (!qEnvironmentVariableIsEmpty("KOVRA_BENCH_CLERK_PARTS"))
                pokazi("  the same in a plain message box (before)", [&] {
                    QMessageBox b(QMessageBox::Warning, QStringLiteral("Virmani"), upozorenje, QMessageBox::Ok);
                    b.exec();
                });
            if (skripta) {
                DialogScript::start();
                for (const auto &r : zapisi)
                    DialogScript::record(r);
            }
            w.lap();
        }
        // The orders' window the menu item opens next says which run they
        // are of and whether it changed since they were made (the window's
        // own words, `opisIzvoraVirmana`): timed as the clerk meets it, the
        // server's time beside it. Not a step of the month either.
        {
            const qint64 serverPrije = serverCpu.ns();
            bench::Stopwatch t;
            const auto izvor = kovra::payorders::opisIzvoraVirmana(c);
            const auto l = t.lap();
            const qint64 serverPoslije = serverCpu.ns();
            std::printf("%-10s   the orders' window, which run they are of%s: %.0f ms (cpu %.0f",
                        engine, izvor && izvor->upozorenje ? " (with a warning)" : "", ms(l.wallNs), ms(l.cpuNs));
            if (serverPrije >= 0 && serverPoslije >= 0)
                std::printf(", server cpu %.0f", ms(serverPoslije - serverPrije));
            std::printf(")\n");
            serverSql.reset();
            serverFrom = serverCpu.ns();
            w.lap();
        }
    };
    auto opd1Form = [&] {
        const auto opd1 = kovra::forms_monthly::PopuniOPD1(c, broj);
        lap = w.lap();
        done("OPD1", lap, opd1.uspeh() ? QStringLiteral("ok") : opd1.upozorenje(QStringLiteral("OPD1")), opd1.uspeh());
    };
    // The close first (the order of the figures before), the recapitulation
    // and the orders printed before the close (KOVRA_BENCH_RECAP_FIRST=1),
    // or the order KOVRA_BENCH_ORDER names.
    const QStringList order = afterRestart.isEmpty() ? stepOrder() : afterRestart;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const QString &s = order.at(i);
        if (s == QLatin1String("ioppd"))
            fillReturn();
        else if (s == QLatin1String("close"))
            close();
        else if (s == QLatin1String("recap"))
            recapitulation();
        else if (s == QLatin1String("orders"))
            paymentOrders();
        else if (s == QLatin1String("opd1"))
            opd1Form();
        else if (s == QLatin1String("restart")) {
            if (sql || quiet)
                throw kovra::Error(0, QStringLiteral("a restart only in the month of the plain mode"));
            steps.append(inNewProcess(c, engine, broj, godina, mesec, floors, order.mid(i + 1)));
            break;
        }
    }
    if (sql)
        sql->stop();
    return steps;
}

// The steps after a restart in a process of their own (`bench_month
// continue ...`, below): the database opened anew as the program opens it,
// nothing the first process kept known there. Each step's line is printed
// as in one process and sent back on a line of its own (by its name's place
// in kStepNames) for the month's total. Its start-up is no step of the month.
QList<Step> inNewProcess(Connection &c, const char *engine, qint32 broj, const QString &godina, const QString &mesec,
                         bool floors, const QStringList &rest)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    std::fflush(stdout);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("continue"), QString::fromLatin1(engine), c.connectionString(), QString::number(broj), godina,
             mesec, floors ? QStringLiteral("1") : QStringLiteral("0"), rest.join(QLatin1Char(','))});
    const bool ended = p.waitForFinished(-1);
    QList<Step> steps;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("@@ ")) {
            if (!line.isEmpty())
                std::printf("%s\n", line.constData());
            continue;
        }
        const QList<QByteArray> f = line.mid(3).split(' ');
        const int k = f.value(0).toInt();
        if (f.size() < 4 || k < 0 || k >= int(std::size(kStepNames)))
            throw kovra::Error(0, QStringLiteral("restart FAILED: the new process said ") + QString::fromUtf8(line));
        const QByteArray result = f.mid(4).join(' ');
        steps.append({kStepNames[k], {f.at(1).toLongLong(), f.at(2).toLongLong()}, QString::fromUtf8(result), {},
                      f.at(3).toLongLong()});
    }
    if (!ended || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw kovra::Error(0, QStringLiteral("restart FAILED: the new process ended with %1").arg(p.exitCode()));
    return steps;
}

// `bench_month continue ENGINE DATABASE RUN YEAR MONTH FLOORS STEPS`: the
// new process of a restart.
int continueMonth(const QStringList &a)
{
    if (a.size() != 7)
        throw kovra::Error(0, QStringLiteral("continue: seven arguments"));
    const QByteArray engine = a.at(0).toLatin1();
    Connection c;
    c.open(a.at(1));
    const QList<Step> done = steps(c, engine.constData(), a.at(2).toInt(), a.at(3), a.at(4), a.at(5) == QLatin1String("1"),
                                   false, nullptr, false, false, a.at(6).split(QLatin1Char(',')));
    for (const auto &r : kovra::core::DialogScript::records())
        std::printf("%-10s   message: %s\n", engine.constData(), qPrintable(r.prompt.left(300)));
    for (const Step &st : done) {
        const auto at = std::find_if(std::begin(kStepNames), std::end(kStepNames),
                                     [&st](const char *n) { return qstrcmp(n, st.name) == 0; });
        if (at == std::end(kStepNames))
            throw kovra::Error(0, QStringLiteral("continue: a step without a place: ") + QString::fromLatin1(st.name));
        std::printf("@@ %d %lld %lld %lld %s\n", int(at - std::begin(kStepNames)), (long long)st.time.wallNs,
                    (long long)st.time.cpuNs, (long long)st.serverCpuNs, qPrintable(st.result));
    }
    kovra::calc::engine().setConnection(nullptr);
    return 0;
}

// Start-up on this database, after the login: a connection of its own as the
// program opens it, the main window made, loaded (the schema upgrade, the
// runs, the last run's lines in the grid, the rates) and shown.
void startupOnce(Connection &c, const char *engine);

// KOVRA_BENCH_STARTUPS=N starts N times (a median out of one database).
void startup(Connection &c, const char *engine)
{
    const int times = std::max(1, qEnvironmentVariableIntValue("KOVRA_BENCH_STARTUPS"));
    for (int i = 0; i < times; ++i)
        startupOnce(c, engine);
}

// The login's check of the password, timed apart from the start-up: its
// Argon2id is meant to cost (a user of the local store made once).
void loginCheck(const char *engine)
{
    static const std::unique_ptr<kovra::security::UserStore> store = [] {
        auto s = kovra::security::UserStore::open(QString());
        s->ensureTables();
        if (s->userCount() == 0)
            s->addUser(QStringLiteral("admin"), QStringLiteral("bench-lozinka"), true);
        return s;
    }();
    const quint64 before = kovra::security::hashesComputed();
    bench::Stopwatch w;
    const bool ok = store->authenticate(QStringLiteral("admin"), QStringLiteral("bench-lozinka")).has_value();
    const auto lap = w.lap();
    std::printf("%-10s login, the password checked (Argon2id, apart from the start-up): %.0f ms (cpu %.0f), %llu "
                "computation(s)%s\n",
                engine, ms(lap.wallNs), ms(lap.cpuNs), static_cast<unsigned long long>(kovra::security::hashesComputed() - before),
                ok ? "" : " FAILED");
}

// What the clerk does next on the main window, each timed: the worker list
// (F3) opened and closed with nothing saved, then with one worker's surname
// saved (and put back), and F7 to the run before with F8 back when there is
// one.
void clerkActions(kovra::mainwin::FrmMain &main, const char *engine)
{
    auto &modalno = kovra::registry::state().modalno;
    const auto was = modalno;
    auto timed = [engine](const char *what, const std::function<void()> &action) {
        bench::Stopwatch w;
        action();
        QCoreApplication::processEvents();
        const auto lap = w.lap();
        std::printf("%-10s   %s: %.0f ms (cpu %.0f)\n", engine, what, ms(lap.wallNs), ms(lap.cpuNs));
    };
    QAction *radnici = main.meni(QStringLiteral("&1. Radnici"));
    if (radnici) {
        modalno = [](QDialog &) {};
        timed("F3 worker list, closed with nothing saved", [radnici] { radnici->trigger(); });
        if (!qEnvironmentVariableIsEmpty("KOVRA_BENCH_CLERK_PARTS")) {
            std::unique_ptr<kovra::registry::FrmRadnici> list;
            timed("  of which the list made (workers read, columns fitted)",
                  [&list, &main] { list = std::make_unique<kovra::registry::FrmRadnici>(&main); });
            timed("  of which the columns fitted again", [&list] { kovra::core::PrilagodiKolone(list->grid(), true); });
            timed("  (every cell's text alone)", [&list] {
                qint64 n = 0;
                auto *g = list->grid();
                for (int c = 0; c < g->columnCount(); ++c)
                    for (int r = 0; r < g->rowCount(); ++r)
                        n += g->cellText(r, c).size();
                std::printf("%lld chars\n", n);
            });
            timed("  of which the list let go", [&list] { list.reset(); });
        }
        QString old;
        auto rename = [&old](bool back) {
            return [&old, back](QDialog &d) {
                auto *f = qobject_cast<kovra::registry::FrmRadnici *>(&d);
                if (!f || !f->rs0 || f->rs0->recordCount() == 0)
                    return;
                const int row = f->rs0->recordCount() / 2;
                const int field = f->rs0->fieldIndex(QStringLiteral("Prezime"));
                if (!back)
                    old = f->rs0->valueAt(row, field).toString();
                f->rs0->setValueAt(row, field, kovra::Value(back ? old : old + QStringLiteral("a")));
            };
        };
        modalno = rename(false);
        timed("F3 worker list, one worker's surname saved", [radnici] { radnici->trigger(); });
        modalno = rename(true);
        timed("F3 worker list, the surname put back", [radnici] { radnici->trigger(); });
        // What closing the list cost before: the run read again whole.
        if (main.rs0 && main.rs0->isOpen() && !main.rs0->isEmptySet()) {
            timed("the run read again whole (the list's close before)", [&main] { main.rs0->move(0); });
            // KOVRA_BENCH_READS=N: the same read N times more, the median
            // of them, for a figure steadier than one read on a busy machine.
            const int reads = qEnvironmentVariableIntValue("KOVRA_BENCH_READS");
            if (reads > 0) {
                std::vector<qint64> wall, cpu;
                for (int i = 0; i < reads; ++i) {
                    bench::Stopwatch w;
                    main.rs0->move(0);
                    QCoreApplication::processEvents();
                    const auto lap = w.lap();
                    wall.push_back(lap.wallNs);
                    cpu.push_back(lap.cpuNs);
                }
                std::sort(wall.begin(), wall.end());
                std::sort(cpu.begin(), cpu.end());
                std::printf("%-10s   the run read again whole, median of %d: %.1f ms (cpu %.1f)\n", engine, reads,
                            ms(wall[wall.size() / 2]), ms(cpu[cpu.size() / 2]));
            }
        }
    }
    modalno = was;
    if (main.rs0 && main.rs0->recordCount() > 1) {
        timed("F7 to the run before", [&main] { main.cmdMove(0); });
        timed("F8 back to the last run", [&main] { main.cmdMove(1); });
    }
}

void startupOnce(Connection &c, const char *engine)
{
    kovra::calc::engine().setConnection(nullptr);
    loginCheck(engine);
    bench::Stopwatch w;
    auto &st = kovra::core::state();
    st.plateConn = std::make_unique<Connection>();
    st.plateConn->open(c.connectionString());
    st.VrstaBaze = int(c.kind());
    st.PlateConnString = c.connectionString();
    const auto opened = w.lap();
    {
        kovra::mainwin::FrmMain main;
        main.ucitaj();
        main.show();
        QCoreApplication::processEvents();
        const auto shown = w.lap();
        const int lines = main.rsStavke ? int(main.rsStavke->recordCount()) : -1;
        std::printf("%-10s start-up to the main window: %.0f ms (cpu %.0f): connection %.0f ms, window made, loaded "
                    "and shown %.0f ms (cpu %.0f); run %d, %d lines in the grid\n",
                    engine, ms(opened.wallNs + shown.wallNs), ms(opened.cpuNs + shown.cpuNs), ms(opened.wallNs),
                    ms(shown.wallNs), ms(shown.cpuNs), int(main.broj), lines);
        if (qEnvironmentVariableIsEmpty("KOVRA_BENCH_NO_CLERK"))
            clerkActions(main, engine);
    }
    kovra::calc::engine().setConnection(nullptr);
    st.plateConn.reset();
}

// The number of pages of a PDF file, as poppler's pdfinfo reads it; -1 when
// it cannot be read.
int pdfPages(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The payslips as the clerk prints them: on the main window (the program's
// connection as it opens the database, the run's lines in its grid), the
// item "&3. Spiskovi / listići" > payslips, every worker confirmed in the
// range dialog, "PDF" chosen in the print dialog and a file named. Timed
// from the item to the file written. Then, apart from the month, the same
// call laid out in the report window's preview for its pages: written
// again by the program's PDF writer, by the lean writer of reference and by
// Qt's PDF engine, each timed.
void payslips(Connection &c, const char *engine, QList<Step> &steps)
{
    auto &st = kovra::core::state();
    kovra::calc::engine().setConnection(nullptr);
    st.plateConn = std::make_unique<Connection>();
    st.plateConn->open(c.connectionString());
    st.VrstaBaze = int(c.kind());
    st.PlateConnString = c.connectionString();
    // The report definitions the program installs into its data folder.
    st.FajlIzvestaja = QStringLiteral(KOVRA_SOURCE_DIR "/resources/reports/DevavUVA.xml");
    QTemporaryDir dir;
    const QString pdf = g_pdf.isEmpty() ? dir.filePath(QStringLiteral("listici.PDF")) : g_pdf;
    QFile::remove(pdf);
    auto &modalno = kovra::registry::state().modalno;
    const auto was = modalno;
    // The range dialog: from the first worker to the last (four letters
    // past 9999).
    modalno = [](QDialog &d) {
        if (auto *o = qobject_cast<kovra::registry::FrmOdDoRadnik *>(&d)) {
            o->txtDo()->setText(QStringLiteral("ZZZZ"));
            o->uRedu();
        }
    };
    auto failed = [&](const QString &why) {
        modalno = was;
        throw kovra::Error(0, QStringLiteral("payslips to PDF FAILED: ") + why);
    };
    {
        kovra::mainwin::FrmMain main;
        main.ucitaj();
        QAction *item = main.findChild<QAction *>(QStringLiteral("mnuSpis4"));
        if (!item)
            failed(QStringLiteral("no payslip item on the main window"));
        kovra::core::DialogScript::start();
        kovra::core::DialogScript::text(pdf);
        kovra::reports::FrmPrint::setDriver([](kovra::reports::FrmPrint &d) {
            d.cmdOpt()->click();
            d.dugme(3)->click();
        });
        bench::Stopwatch w;
        item->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto lap = w.lap();
        kovra::reports::FrmPrint::setDriver({});
        // What the program said: it asked for the file's name and named the
        // file written, nothing else.
        QStringList said;
        for (const auto &r : kovra::core::DialogScript::records())
            if (!r.prompt.startsWith(QLatin1String("Ime PDF Fajla")) && r.prompt != QStringLiteral("Izveštaj izvezen u fajl: ") + pdf)
                said << r.prompt.left(300);
        kovra::core::DialogScript::start();
        const int pages = pdfPages(pdf);
        const bool ok = QFileInfo(pdf).size() > 0 && pages > 0 && said.isEmpty();
        steps.append({"payslips to PDF", lap,
                      ok ? QStringLiteral("%1 pages, %2 MB").arg(pages).arg(QFileInfo(pdf).size() / 1e6, 0, 'f', 1)
                         : QStringLiteral("FAILED: ") + (said.isEmpty() ? QStringLiteral("no file") : said.join(QStringLiteral("; "))),
                      {}});
        print(engine, steps.last());
        if (!ok)
            failed(steps.last().result.mid(QStringLiteral("FAILED: ").size()));

        // The same call again, recorded (not run) to lay its pages out in a
        // preview, apart from the month.
        std::optional<kovra::mainwin::PozivIzvestaja> poziv;
        kovra::mainwin::snimacIzvestaja() = [&poziv](const kovra::mainwin::PozivIzvestaja &p) { poziv = p; };
        item->trigger();
        kovra::mainwin::snimacIzvestaja() = {};
        if (!poziv)
            failed(QStringLiteral("the payslip item made no report call"));
        poziv->ekran = true;
        QPointer<kovra::reports::FrmIzvestaji> prozor = new kovra::reports::FrmIzvestaji;
        bench::Stopwatch part;
        prozor->Prikaz(poziv->izvestaj, kovra::mainwin::pripremiProzor(*prozor, *poziv), {}, st.FajlIzvestaja);
        const auto laidOut = part.lap();
        if (!prozor || prozor->dokument().pageCount() != pages)
            failed(QStringLiteral("the preview has %1 pages, the file %2")
                       .arg(prozor ? prozor->dokument().pageCount() : -1)
                       .arg(pages));
        const kovra::report::Document &doc = prozor->dokument();
        part.restart();
        kovra::report::writePdf(doc, dir.filePath(QStringLiteral("again.pdf")));
        const auto written = part.lap();
        // Kept beside the payslips when they are kept, to compare the text of both.
        const QString leanPdf = g_pdf.isEmpty() ? dir.filePath(QStringLiteral("lean.pdf")) : g_pdf + QStringLiteral(".lean.pdf");
        const bool wrote = bench::LeanPdf().write(doc, leanPdf);
        const auto floor = part.lap();
        if (!wrote || pdfPages(leanPdf) != pages)
            failed(QStringLiteral("the lean writer's file"));
        std::printf("%-10s   apart: the pages laid out again in the preview %.0f ms (cpu %.0f); written again by the "
                    "program's PDF writer %.0f ms (cpu %.0f); lean PDF writer %.0f ms (cpu %.0f, %.1f MB): step %.1fx, "
                    "PDF write %.1fx (cpu %.1fx)\n",
                    engine, ms(laidOut.wallNs), ms(laidOut.cpuNs), ms(written.wallNs), ms(written.cpuNs), ms(floor.wallNs),
                    ms(floor.cpuNs), QFileInfo(leanPdf).size() / 1e6, ms(lap.wallNs) / ms(floor.wallNs),
                    ms(written.wallNs) / ms(floor.wallNs), ms(written.cpuNs) / ms(floor.cpuNs));
        // What the file cost before: the same pages through Qt's PDF
        // engine (the painter), timed apart too.
        bench::Stopwatch painter;
        kovra::report::writePdfByPainter(doc, dir.filePath(QStringLiteral("painter.pdf")), true);
        const auto before = painter.lap();
        std::printf("%-10s   Qt's PDF engine for the same pages %.0f ms (cpu %.0f, %.1f MB): own writer / Qt's %.2fx (cpu %.2fx)\n",
                    engine, ms(before.wallNs), ms(before.cpuNs),
                    QFileInfo(dir.filePath(QStringLiteral("painter.pdf"))).size() / 1e6, ms(written.wallNs) / ms(before.wallNs),
                    ms(written.cpuNs) / ms(before.cpuNs));
        delete prozor.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    modalno = was;
    kovra::calc::engine().setConnection(nullptr);
    st.plateConn.reset();
}

// What the steps' windows would have said; the record then starts anew.
void printMessages(const char *engine)
{
    for (const auto &r : kovra::core::DialogScript::records())
        std::printf("%-10s   message: %s\n", engine, qPrintable(r.prompt.left(300)));
    kovra::core::DialogScript::start();
}

// The steps' own time together (without the floors measured between them)
// and the slowest of them, as "<what> (<order>): ...".
void printWhole(Connection &c, const char *engine, const char *what, const QList<Step> &steps)
{
    qint64 total = 0, cpu = 0, server = 0;
    for (const Step &st : steps) {
        total += st.time.wallNs;
        cpu += st.time.cpuNs;
        server += std::max<qint64>(0, st.serverCpuNs);
    }
    const auto slowest = std::max_element(steps.cbegin(), steps.cend(), [](const Step &a, const Step &b) {
        return a.time.wallNs < b.time.wallNs;
    });
    std::printf("%-10s %s (%s): %.2f s (cpu %.2f s%s); slowest step: %s (%.2f s)\n", engine, what,
                qPrintable(orderName()), double(total) / 1e9, double(cpu) / 1e9,
                qPrintable(c.kind() == kovra::db::Kind::Server ? QStringLiteral(", server cpu %1 s").arg(double(server) / 1e9, 0, 'f', 2)
                                                               : QString()),
                slowest->name, double(slowest->time.wallNs) / 1e9);
}

void month(Connection &c, const char *engine, int n)
{
    company(c, engine, n);
    printOrder(engine);
    QList<Step> steps = ::steps(c, engine, 1, QStringLiteral("2024"), QStringLiteral("11"), true);
    kovra::calc::Engine &e = kovra::calc::engine();
    dump(c, engine);
    printMessages(engine);
    e.setConnection(nullptr);

    // KOVRA_BENCH_NO_PAYSLIPS stops before them, to time the other steps alone.
    if (qEnvironmentVariableIsEmpty("KOVRA_BENCH_NO_PAYSLIPS"))
        payslips(c, engine, steps);

    printWhole(c, engine, "whole month", steps);
    kovra::core::DialogScript::start();
    e.setConnection(nullptr);
    startup(c, engine);
}

// The header of run `broj`: the month `broj - 1` after November 2024, paid
// in the month after it, as run 1's.
QPair<QString, QString> header(Connection &c, qint32 broj)
{
    const QDate od = QDate(2024, 11, 1).addMonths(broj - 1);
    const QDate isplata = od.addMonths(1);
    const QString godina = QString::number(od.year());
    const QString mesec = QStringLiteral("%1").arg(od.month(), 2, 10, QLatin1Char('0'));
    if (broj > 1)
        c.execute(QStringLiteral("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Isplata, Od, ") +
                      kovra::db::sql::name(QStringLiteral("Do")) +
                      QStringLiteral(", Fond, Rad, Praznik, Osnovica, Minimalac, TopliObrok, Regres, BrutoOsnov, Zakljucen) "
                                     "VALUES (?, ?, ?, ?, ?, 1, ?, ?, 168, 160, 8, 600, 600, 63, 0, 1, 0)"),
                  {broj, godina, mesec, QString::number(isplata.year()),
                   QStringLiteral("%1").arg(isplata.month(), 2, 10, QLatin1Char('0')), od,
                   QDate(od.year(), od.month(), od.daysInMonth())});
    return {godina, mesec};
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The month paid in two parts, as many employers pay it: November's advance
// (run 1, half the month's hours, paid on 15 November) filled, its return
// filled, closed, its recapitulation and orders made; then the final payout
// (run 2, the other half, paid on 10 December: a "Novi obracun" of the same
// month after the advance's close, numbered and dated as the program numbers
// a new header) through the same steps. The final payout's fill reads the
// advance's lines (the tax paid earlier in the month), its return's header
// holds both runs' items and its close and recapitulation meet a month with
// another run. Each part's steps timed and printed as the month's are, each
// step's floor of the part's own rows; then the two parts side by side.
void parts(Connection &c, const char *engine, int n)
{
    company(c, engine, n);
    const QString godina = QStringLiteral("2024"), mesec = QStringLiteral("11");
    // The advance: paid in the month it is of, half the hours (of work and
    // of the holiday).
    c.execute(QStringLiteral("UPDATE Obracun0 SET UGodini = ?, UMesecu = ?, DatumIsplate = ?, Rad = 80, Praznik = 4 "
                             "WHERE Broj = 1"),
              {godina, mesec, QDate(2024, 11, 15)});
    printOrder(engine);
    // KOVRA_BENCH_SQL=1: each step's statements on SQLite, as in the history mode.
    bench::SqlProfile profile(c);
    bench::SqlProfile *const sql =
        !qEnvironmentVariableIsEmpty("KOVRA_BENCH_SQL") && profile.available() ? &profile : nullptr;
    std::printf("%-10s part 1: the advance (run 1, paid 15.11.2024, 84 of 168 hours)\n", engine);
    const QList<Step> advance = steps(c, engine, 1, godina, mesec, true, false, sql, false, true);
    printMessages(engine);
    kovra::calc::engine().setConnection(nullptr);

    // The final payout: the header the program proposes for a new run
    // (its number, its order among December's payouts), set to November
    // and to the other half of the hours.
    const QDate isplata(2024, 12, 10);
    const QMap<QString, kovra::Value> novo =
        kovra::mainwin::vrednostiNovogZaglavlja(c, isplata, kovra::core::opcije().bKumulativ3);
    const qint32 konacna = qint32(novo.value(QStringLiteral("Broj")).toInt());
    const QString uGodini = QString::number(isplata.year()), uMesecu = isplata.toString(QStringLiteral("MM"));
    c.execute(QStringLiteral("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Isplata, DatumIsplate, Od, ") +
                  kovra::db::sql::name(QStringLiteral("Do")) +
                  QStringLiteral(", Fond, Rad, Praznik, Osnovica, Minimalac, TopliObrok, Regres, BrutoOsnov, Zakljucen) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 168, 80, 4, 600, 600, 63, 0, 1, 0)"),
              {konacna, godina, mesec, uGodini, uMesecu, kovra::mainwin::redniBrojIsplate(c, uGodini, uMesecu), isplata,
               QDate(2024, 11, 1), QDate(2024, 11, 30)});
    std::printf("%-10s part 2: the final payout (run %d, paid 10.12.2024, the other 84 hours)\n", engine, int(konacna));
    const QList<Step> payout = steps(c, engine, konacna, godina, mesec, true, false, sql, false, true);
    dump(c, engine);
    printMessages(engine);
    kovra::calc::engine().setConnection(nullptr);

    // Each step of the final payout beside the advance's: processor time
    // of this process, and on a server the server's process beside it.
    const bool server = c.kind() == kovra::db::Kind::Server;
    std::printf("%-10s %-34s %16s %16s %13s\n", engine, "step (cpu ms, + server cpu ms)", "advance", "final payout",
                "final/adv.");
    for (qsizetype i = 0; i < advance.size() && i < payout.size(); ++i) {
        auto figure = [server](const Step &st) {
            return server ? QStringLiteral("%1 + %2").arg(ms(st.time.cpuNs), 0, 'f', 0).arg(ms(std::max<qint64>(0, st.serverCpuNs)), 0, 'f', 0)
                          : QStringLiteral("%1").arg(ms(st.time.cpuNs), 0, 'f', 0);
        };
        auto both = [](const Step &st) { return st.time.cpuNs + std::max<qint64>(0, st.serverCpuNs); };
        std::printf("%-10s %-34s %16s %16s %12.2fx\n", engine, advance[i].name, qPrintable(figure(advance[i])),
                    qPrintable(figure(payout[i])), double(both(payout[i])) / double(std::max<qint64>(1, both(advance[i]))));
    }
    printWhole(c, engine, "advance", advance);
    printWhole(c, engine, "final payout", payout);
    printWhole(c, engine, "whole month in two parts", advance + payout);
    kovra::core::DialogScript::start();
}

// The plans of the recapitulation's reads of run `broj`: the view filtered
// on the run, as it was read, the statement over the run's items, and the
// by-unit view filtered on the run as the travel costs are read (the filter
// reaches into that view: it groups by the run).
void plans(Connection &c, const char *engine, qint32 broj)
{
    const QString b = QString::number(broj);
    const QList<QPair<const char *, QString>> upiti = {
        {"the view, filtered on the run", QStringLiteral("SELECT * FROM IOPPDRekapZbirnoK WHERE Broj = %1").arg(b)},
        {"the run's items", kovra::recap::povratObracuna(QStringLiteral("IOPPDRekapZbirnoK"), c.kind()).replace(QLatin1String("?"), b)},
        {"the view by unit and basis, filtered on the run (travel costs)",
         QStringLiteral("SELECT KontirId, Rj, Status, SUM(Neto) AS Neto FROM IOPPDRekapRjOsnov WHERE OsnovID = 11 "
                        "AND Broj = %1 GROUP BY KontirId, Rj, Status")
             .arg(b)}};
    for (const auto &[naziv, sql] : upiti) {
        std::printf("%-10s plan of the recapitulation's read, %s:\n", engine, naziv);
        const bool lite = c.kind() == kovra::db::Kind::Embedded;
        // Run as it stands, not prepared: the server prepares no EXPLAIN.
        QSqlQuery q(c.database());
        if (!q.exec((lite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ")) + sql))
            std::printf("%-10s   %s\n", engine, qPrintable(q.lastError().text()));
        while (q.next())
            std::printf("%-10s   %s\n", engine, qPrintable(q.value(lite ? 3 : 0).toString()));
    }
}

// The history mode: N months of the same company in one database, one after
// the other, each month's steps on one line; then month 1 beside month N,
// and the median of months 2-4 beside that of the last three (month 1 has
// no earlier month and warms the caches).
void history(Connection &c, const char *engine, int n, int months)
{
    company(c, engine, n);
    printOrder(engine);
    // KOVRA_BENCH_SQLITE_CACHE_MB: SQLite's page cache of this connection
    // (2 MB unless set), to see how much of a month's growth is pages read
    // again once the tables outgrow it.
    const int cacheMb = qEnvironmentVariableIntValue("KOVRA_BENCH_SQLITE_CACHE_MB");
    if (cacheMb > 0 && c.kind() == kovra::db::Kind::Embedded) {
        QSqlQuery q(c.database());
        q.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(cacheMb * 1024));
        std::printf("%-10s page cache %d MB\n", engine, cacheMb);
    }
    QList<QList<Step>> all;
    // KOVRA_BENCH_SQL=1: the statements of months 1 and N on SQLite, with
    // the plan lines that scan a whole table.
    bench::SqlProfile profile(c);
    const bool profiled = !qEnvironmentVariableIsEmpty("KOVRA_BENCH_SQL") && profile.available();
    const bool byUnit = !qEnvironmentVariableIsEmpty("KOVRA_BENCH_BY_UNIT");
    for (int k = 1; k <= months; ++k) {
        const auto [godina, mesec] = header(c, k);
        all.append(steps(c, engine, k, godina, mesec, false, true, profiled && (k == 1 || k == months) ? &profile : nullptr,
                         byUnit));
        // Each step's wall, then its processor time, and on a server the
        // processor time of the server's process serving it.
        QString wall, cpu, server;
        qint64 wallTotal = 0, cpuTotal = 0, serverTotal = 0;
        for (const Step &st : all.last()) {
            wall += QStringLiteral(" %1").arg(ms(st.time.wallNs), 6, 'f', 0);
            cpu += QStringLiteral(" %1").arg(ms(st.time.cpuNs), 6, 'f', 0);
            server += QStringLiteral(" %1").arg(ms(std::max<qint64>(0, st.serverCpuNs)), 6, 'f', 0);
            wallTotal += st.time.wallNs;
            cpuTotal += st.time.cpuNs;
            serverTotal += std::max<qint64>(0, st.serverCpuNs);
        }
        std::printf("%-10s month %3d (%s/%s) wall:      %s  = %6.0f ms\n", engine, k, qPrintable(mesec), qPrintable(godina),
                    qPrintable(wall), ms(wallTotal));
        std::printf("%-10s month %3d (%s/%s) cpu:       %s  = %6.0f ms\n", engine, k, qPrintable(mesec), qPrintable(godina),
                    qPrintable(cpu), ms(cpuTotal));
        if (c.kind() == kovra::db::Kind::Server)
            std::printf("%-10s month %3d (%s/%s) server cpu:%s  = %6.0f ms\n", engine, k, qPrintable(mesec),
                        qPrintable(godina), qPrintable(server), ms(serverTotal));
    }
    const QList<Step> &first = all.first();
    // Wall time, then processor time of this process (on SQLite the whole
    // work; on a machine shared with other work the steadier of the two),
    // and on a server the server's process alone and this process's and the
    // server's together. Month N against month 1 and month 2 (month 1 has
    // no earlier month and warms the caches).
    enum class Mera { Wall, Cpu, Server, SaServerom };
    QList<Mera> mere{Mera::Wall, Mera::Cpu};
    if (c.kind() == kovra::db::Kind::Server)
        mere << Mera::Server << Mera::SaServerom;
    const QList<Step> &second = all[std::min<qsizetype>(1, all.size() - 1)];
    for (const Mera mera : mere) {
        std::printf("%-10s %-34s %9s %9s %9s %6s %6s %11s %11s %6s\n", engine,
                    mera == Mera::Wall     ? "step (wall ms)"
                    : mera == Mera::Cpu    ? "step (cpu ms)"
                    : mera == Mera::Server ? "step (server cpu ms)"
                                           : "step (cpu + server cpu ms)",
                    "month 1", "month 2", qPrintable(QStringLiteral("month %1").arg(months)), "/m1", "/m2", "med 2-4",
                    qPrintable(QStringLiteral("med %1-%2").arg(std::max(1, months - 2)).arg(months)), "ratio");
        auto ns = [mera](const Step &st) {
            switch (mera) {
            case Mera::Wall:
                return ms(st.time.wallNs);
            case Mera::Cpu:
                return ms(st.time.cpuNs);
            case Mera::Server:
                return ms(std::max<qint64>(0, st.serverCpuNs));
            case Mera::SaServerom:
                break;
            }
            return ms(st.time.cpuNs + std::max<qint64>(0, st.serverCpuNs));
        };
        auto row = [&](const char *name, const std::function<double(const QList<Step> &)> &t) {
            QList<double> early, late;
            for (int k = 1; k < std::min(4, months); ++k)
                early << t(all[k]);
            for (int k = std::max(0, months - 3); k < months; ++k)
                late << t(all[k]);
            const double a = t(first), a2 = t(second), b = t(all.last()), ea = median(early), lb = median(late);
            std::printf("%-10s %-34s %9.0f %9.0f %9.0f %5.2fx %5.2fx %11.0f %11.0f %5.2fx\n", engine, name, a, a2, b,
                        a > 0 ? b / a : 0.0, a2 > 0 ? b / a2 : 0.0, ea, lb, ea > 0 ? lb / ea : 0.0);
        };
        for (int i = 0; i < first.size(); ++i)
            row(first[i].name, [i, &ns](const QList<Step> &m) { return ns(m[i]); });
        row("whole month", [&ns](const QList<Step> &m) {
            double t = 0;
            for (const Step &st : m)
                t += ns(st);
            return t;
        });
    }
    if (!qEnvironmentVariableIsEmpty("KOVRA_BENCH_SQL"))
        plans(c, engine, months);
    dump(c, engine);
    kovra::core::DialogScript::start();
    kovra::calc::engine().setConnection(nullptr);
    startup(c, engine);
}

// The recompute after a rate change, with other workstations saving lines
// of the same run all the while.
//
// A clerk at another workstation (a child process of this program, with a
// connection of its own): the lines of run `broj` of the workers given,
// each saved again and again in turn (a new unit each time, as a clerk
// types one and saves), about every 15 ms, until the file `kraj` exists.
// Says "spreman" once its lines are read, then, at the end, "longest <ms>
// saves <n> over1s <n> failed <n> [first failure]".
int workstation(const QStringList &a)
{
    if (a.size() < 4)
        return 2;
    const QString veza = a.at(0), kraj = a.at(2);
    const qint32 broj = a.at(1).toInt();
    auto &st = kovra::core::state();
    st.plateConn = std::make_unique<Connection>();
    st.plateConn->open(veza);
    st.VrstaBaze = int(st.plateConn->kind());
    st.PlateConnString = veza;
    std::vector<kovra::db::RecordsetPtr> linije;
    for (const QString &radnik : a.mid(3)) {
        auto rs = kovra::db::Recordset::create();
        rs->open(QStringLiteral("SELECT * FROM Obracun WHERE Broj = ? AND Radnik = ?"), st.plateConn.get(),
                 kovra::db::LockType::Optimistic, {broj, radnik});
        if (rs->eof())
            return 6;
        linije.push_back(rs);
    }
    std::printf("spreman\n");
    qint64 longest = 0;
    int saves = 0, over = 0, failed = 0;
    QString firstFailure;
    for (bool more = true; more;) {
        more = !QFile::exists(kraj);   // one save more after the end is said
        kovra::db::Recordset &rs = *linije[size_t(saves) % linije.size()];
        QElapsedTimer t;
        t.start();
        try {
            rs.setValue(QStringLiteral("Rj"), QStringLiteral("R%1").arg(saves % 7));
            rs.update();
        } catch (const kovra::Error &e) {
            if (rs.editMode() != kovra::db::EditMode::None)
                rs.cancelUpdate();
            if (failed++ == 0)
                firstFailure = e.description().simplified().left(200);
        }
        const qint64 waited = t.elapsed();
        longest = std::max(longest, waited);
        over += waited > 1000;
        ++saves;
        QThread::msleep(15);
    }
    std::printf("longest %lld saves %d over1s %d failed %d %s\n", static_cast<long long>(longest), saves, over, failed,
                qPrintable(firstFailure));
    st.plateConn.reset();
    return 0;
}

// `bench_month recompute [lines] [workstations]`: a company whose run 1 has
// about `lines` lines, filled as "Upis obracuna" fills it (timed: the
// reference), the employee's pension rate raised by a point in the code
// table's window, and the run computed again as the main window does it
// once the clerk answers yes, while `clerks` other workstations save lines
// of the run (none with 0). Prints the recompute's processor and wall time, the server's
// processor time serving the main window's connection, and the longest
// wait of any save of the other workstations.
void recompute(Connection &c, const char *engine, int lines, int clerks)
{
    // 8,800 lines to 10,000 workers (the inactive and those gone are not paid).
    const int n = int((qint64(lines) * 10000 + 8799) / 8800);
    company(c, engine, n);
    kovra::calc::Engine &e = kovra::calc::engine();
    bench::onRun(e, c);
    {
        const kovra::db::RecordsetPtr vrsteSati = kovra::mainwin::otvoriVrsteSati(c);
        const ServerCpu server(c);
        const qint64 s0 = server.ns();
        bench::Stopwatch w;
        const int filled = kovra::mainwin::NapuniObracun(c, e, 1, kovra::mainwin::opcijePunjenja(vrsteSati.get()));
        const auto lap = w.lap();
        const qint64 s1 = server.ns();
        print(engine, {"new run filled and computed", lap, QStringLiteral("%1 lines").arg(filled), {},
                       s0 >= 0 && s1 >= 0 ? s1 - s0 : -1});
        if (filled <= 0)
            throw kovra::Error(0, QStringLiteral("the fill FAILED"));
        // "Upis obracuna" ends with the run's lines read into the main
        // window, as the recompute below ends with them read again: the
        // clerk's whole fill beside the recompute is the like-for-like figure.
        const qint64 s2 = server.ns();
        bench::Stopwatch g;
        const int shown = kovra::mainwin::otvoriStavke(c, 1)->recordCount();
        const auto read = g.lap();
        const qint64 s3 = server.ns();
        std::printf("%-10s   the run's lines read into the main window after it: %.0f ms (cpu %.0f", engine,
                    ms(read.wallNs), ms(read.cpuNs));
        if (s2 >= 0 && s3 >= 0)
            std::printf(", server cpu %.0f", ms(s3 - s2));
        std::printf("), %d lines; the clerk's whole fill: %.0f ms (cpu %.0f", shown, ms(lap.wallNs + read.wallNs),
                    ms(lap.cpuNs + read.cpuNs));
        if (s0 >= 0 && s3 >= 0)
            std::printf(", server cpu %.0f", ms(s3 - s2 + s1 - s0));
        std::printf(")\n");
    }
    e.setConnection(nullptr);
    // Each line's pension as the fill made it.
    auto penzije = [&c] {
        QHash<QString, Money> p;
        auto rs = c.query(QStringLiteral("SELECT Radnik, PIOIznos FROM Obracun WHERE Broj = 1"));
        for (; !rs->eof(); rs->moveNext())
            p.insert(rs->value(0).toString(), kovra::amountOrZero(rs->value(1)));
        return p;
    };
    const QHash<QString, Money> prije = penzije();
    QStringList radnici = prije.keys();
    std::sort(radnici.begin(), radnici.end());

    auto &st = kovra::core::state();
    st.plateConn = std::make_unique<Connection>();
    st.plateConn->open(c.connectionString());
    st.VrstaBaze = int(c.kind());
    st.PlateConnString = c.connectionString();
    QTemporaryDir dir;
    const QString kraj = dir.filePath(QStringLiteral("kraj"));
    std::vector<std::unique_ptr<QProcess>> drugi;
    {
        kovra::mainwin::FrmMain main;
        main.ucitaj();
        // The rate raised in the code table's window: the open run marked,
        // the question left for later (answered no).
        kovra::core::DialogScript::start();
        kovra::core::DialogScript::answer(kovra::core::Odgovor::No, 5);
        {
            kovra::registry::FrmSifarnik f;
            bool found = false;
            if (f.otvoriDoprinose()) {
                const int fStopa = f.rs0->fieldIndex(QStringLiteral("Stopa"));
                const int fDop = f.rs0->fieldIndex(QStringLiteral("Doprinos"));
                const int fGrupa = f.rs0->fieldIndex(QStringLiteral("Opstina"));
                for (int r = 0; r < f.rs0->recordCount() && !found; ++r)
                    if (f.rs0->valueAt(r, fDop).toString() == QLatin1String("101")
                        && f.rs0->valueAt(r, fGrupa).toString() == QLatin1String("001")) {
                        f.rs0->setValueAt(r, fStopa, f.rs0->valueAt(r, fStopa).toMoney() + Money::fromUnits(1));
                        found = true;
                    }
            }
            if (!found || !kovra::core::stopeIzmenjene(c, 1))
                throw kovra::Error(0, QStringLiteral("the rate change FAILED"));
        }
        // The other workstations: each three lines spread over the run.
        const int per = 3;
        for (int k = 0; k < clerks; ++k) {
            QStringList a{QStringLiteral("workstation"), c.connectionString(), QStringLiteral("1"), kraj};
            for (int j = 0; j < per; ++j)
                a << radnici.at(int(qint64(k * per + j) * radnici.size() / (clerks * per)));
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::SeparateChannels);
            p->start(QCoreApplication::applicationFilePath(), a);
            drugi.push_back(std::move(p));
        }
        for (auto &p : drugi) {
            QByteArray out;
            while (!out.contains("spreman") && p->waitForReadyRead(120000))
                out += p->readAllStandardOutput();
            if (!out.contains("spreman"))
                throw kovra::Error(0, QStringLiteral("a workstation did not start: ") + QString::fromLocal8Bit(out + p->readAllStandardError()));
        }
        QThread::msleep(300);
        kovra::core::DialogScript::start();
        kovra::core::DialogScript::answer(kovra::core::Odgovor::Yes);
        const ServerCpu server(*st.plateConn);
        ServerStatements statements(c);
        statements.reset();
        const qint64 s0 = server.ns();
        bench::Stopwatch w;
        const bool done = main.ponudiPreracun();
        const auto lap = w.lap();
        const qint64 s1 = server.ns();
        QThread::msleep(300);
        QFile(kraj).open(QIODevice::WriteOnly);
        print(engine, {"recomputed after the rate change", lap,
                       done ? QStringLiteral("done") : QStringLiteral("FAILED: ") + kovra::core::DialogScript::last().prompt,
                       {}, s0 >= 0 && s1 >= 0 ? s1 - s0 : -1});
        statements.print(engine, "recompute");
        if (!done)
            throw kovra::Error(0, QStringLiteral("the recompute FAILED"));
    }
    qint64 longest = 0;
    int saves = 0, over = 0, failed = 0;
    for (size_t k = 0; k < drugi.size(); ++k) {
        QProcess &p = *drugi[k];
        if (!p.waitForFinished(120000))
            p.kill();
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("longest (\\d+) saves (\\d+) over1s (\\d+) failed (\\d+) ?(.*)")).match(out);
        if (!m.hasMatch())
            throw kovra::Error(0, QStringLiteral("workstation %1 said: %2 %3")
                                      .arg(k + 1)
                                      .arg(out, QString::fromLocal8Bit(p.readAllStandardError())));
        std::printf("%-10s   workstation %zu: %s saves, the longest waited %s ms, %s over 1 s, %s refused%s\n", engine,
                    k + 1, qPrintable(m.captured(2)), qPrintable(m.captured(1)), qPrintable(m.captured(3)),
                    qPrintable(m.captured(4)), m.captured(5).isEmpty() ? "" : qPrintable(QStringLiteral(" (") + m.captured(5) + QLatin1Char(')')));
        longest = std::max<qint64>(longest, m.captured(1).toLongLong());
        saves += m.captured(2).toInt();
        over += m.captured(3).toInt();
        failed += m.captured(4).toInt();
    }
    // Every line computed again: its pension grew (the run's lines pay it),
    // and the mark is off.
    const QHash<QString, Money> poslije = penzije();
    int changed = 0;
    for (auto it = prije.cbegin(); it != prije.cend(); ++it)
        changed += poslije.value(it.key()) != it.value();
    std::printf("%-10s   %d of %d lines' pension changed; %s; %d workstations, %d saves: the longest waited %lld ms, "
                "%d over 1 s, %d refused\n",
                engine, changed, int(prije.size()),
                kovra::core::stopeIzmenjene(c, 1) ? "the run still marked" : "the mark taken off", clerks, saves,
                static_cast<long long>(longest), over, failed);
    kovra::core::DialogScript::start();
    kovra::calc::engine().setConnection(nullptr);
    st.plateConn.reset();
    if (changed == 0 || kovra::core::stopeIzmenjene(c, 1) || failed > 0)
        throw kovra::Error(0, QStringLiteral("the recompute's check FAILED"));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A mode the bench runs as a child process of its own: the arguments
    // after the mode's name; a failure said on stderr, with `failed`.
    auto child = [argc, argv](int (*mode)(const QStringList &), int failed) {
        QStringList a;
        for (int i = 2; i < argc; ++i)
            a << QString::fromLocal8Bit(argv[i]);
        try {
            return mode(a);
        } catch (const kovra::Error &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.description()));
            return failed;
        }
    };
    // "workstation ...": another workstation's clerk of the recompute mode.
    if (argc > 1 && qstrcmp(argv[1], "workstation") == 0) {
        kovra::app::sastaviProgram();
        return child(workstation, 3);
    }
    // "recompute [lines] [workstations]"
    const bool inRecompute = argc > 1 && qstrcmp(argv[1], "recompute") == 0;
    // "history N [workers]": N months of the company in one database.
    const bool inHistory = argc > 1 && qstrcmp(argv[1], "history") == 0;
    const int months = inHistory ? std::max(1, argc > 2 ? atoi(argv[2]) : 25) : 0;
    // "parts [workers]": a month paid as an advance and a final payout.
    const bool inParts = argc > 1 && qstrcmp(argv[1], "parts") == 0;
    const int n = inHistory ? (argc > 3 ? std::max(1, atoi(argv[3])) : 2000)
                  : inParts ? (argc > 2 ? std::max(1, atoi(argv[2])) : 10000)
                  : argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    if (!inHistory && !inParts && argc > 2)
        g_pdf = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    QTemporaryDir dir;
    qputenv("KOVRA_HOME", dir.path().toUtf8());
    // The program as it starts: its schema registry and its hooks.
    kovra::app::sastaviProgram();
    // No box waits for an answer; what would have been shown is printed.
    kovra::core::DialogScript::start();
    // "continue ...": the new process of a restart in KOVRA_BENCH_ORDER.
    if (argc > 1 && qstrcmp(argv[1], "continue") == 0)
        return child(continueMonth, 1);
    // "startup DATABASE": only the start-ups, on a database of the test
    // server a run with KOVRA_BENCH_KEEP_PG kept (to profile them alone).
    if (argc > 2 && qstrcmp(argv[1], "startup") == 0) {
        try {
            // The clerk has seen the login before the main window: the
            // process's first window (style, fonts, the screen) is made
            // then, not in the time from the login to the main window.
            {
                kovra::security::LoginDialog login;
                login.prepare(QStringLiteral("Kovra"), QStringLiteral("admin"), {});
                login.show();
                QCoreApplication::processEvents();
            }
            Connection c;
            c.open(bench::pgText(QString::fromLocal8Bit(argv[2])));
            startup(c, "PostgreSQL");
        } catch (const kovra::Error &e) {
            std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(e.description()));
            return 1;
        }
        return 0;
    }
    if (inRecompute) {
        const int lines = argc > 2 ? std::max(1, atoi(argv[2])) : 26400;
        // 0: no other workstation, the recompute alone on the file.
        const int clerks = argc > 3 ? std::max(0, atoi(argv[3])) : 5;
        return bench::onBothEngines(dir, [lines, clerks](Connection &c, const char *engine) {
            recompute(c, engine, lines, clerks);
        });
    }
    if (inParts)
        return bench::onBothEngines(dir, [n](Connection &c, const char *engine) { parts(c, engine, n); });
    return bench::onBothEngines(dir, [n, months](Connection &c, const char *engine) {
        if (months > 0)
            history(c, engine, n, months);
        else
            month(c, engine, n);
    });
}
