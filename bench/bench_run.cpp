// Benchmark of the month's run (a plain program, run by hand): a new run
// filled for N active workers (mixed statuses, coefficients, salaries, net
// salaries, seniority) and computed; one edit of a line recomputed and saved
// in that run; the column totals of the run. First on SQLite, then on
// PostgreSQL when KOVRA_TEST_PG_HOST/PORT/USER point at a server.
// Usage: bench_run [workers=10000]

#include "calc/Engine.h"
#include "mainwin/NewRun.h"
#include "mainwin/RunLines.h"
#include "mainwin/Totals.h"
#include "mainwin/schema/AllTables.h"
#include "mainwin/schema/BlankDatabase.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <ctime>

using kovra::Money;
using kovra::db::Connection;

namespace {

Money m(const char *t) { return *Money::parse(QString::fromLatin1(t), QLocale::c()); }

void rates(Connection &c)
{
    c.execute(QStringLiteral("DELETE FROM Doprinosi"));
    const struct { const char *op, *code, *rate; } rows[] = {
        {"001", "101", "10"}, {"001", "102", "0"}, {"001", "103", "0.5"}, {"001", "201", "0"},
        {"001", "202", "0"},  {"001", "203", "0.5"}, {"001", "204", "0.2"}, {"001", "507", "13"},
        {"150", "102", "0"},  {"150", "201", "5.5"}, {"160", "201", "5.5"}, {"164", "201", "5.5"},
        {"170", "201", "0"},  {"170", "203", "0"}};
    for (const auto &r : rows)
        c.execute(QStringLiteral("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa) VALUES (?, ?, ?)"),
                  {QString::fromLatin1(r.op), QString::fromLatin1(r.code), m(r.rate)});
}

void prepare(Connection &c, int n)
{
    kovra::mainwin::createBlankPayroll(c);
    rates(c);
    kovra::db::inTransaction(c, [&] {
        const int statuses[] = {1, 1, 1, 2, 3, 4, 1, 5, 1, 0};
        for (int i = 0; i < n; ++i) {
            // Gross salary, net salary or coefficient only, by turns.
            const int kind = i % 3;
            c.execute(QStringLiteral("INSERT INTO Radnik (Radnik, Prezime, Ime, Koeficijent, Plata, NetoPlata, staz_god, "
                                     "staz_mes, staz_dan, DatumZaposlenja, DatumDo, Aktivan, Status, StazObracunaj, "
                                     "CenaKarte, Opstina, Rj) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, 1, ?, '001', '001')"),
                      {QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')).right(4) + QString(i >= 10000 ? "x" : ""),
                       QStringLiteral("Prezime%1").arg(i), QStringLiteral("Ime"), 1.0 + (i % 4) * 0.25,
                       kind == 0 ? Money::fromUnits(700 + i % 900) : Money(),
                       kind == 1 ? Money::fromUnits(500 + i % 700) : Money(), i % 35, i % 12, QDate(2015, 1 + i % 12, 1),
                       i % 97 == 0 ? kovra::Value(QDate(2024, 6, 30)) : kovra::Value::null(), i % 50 != 0,
                       statuses[i % 10], i % 4 == 0 ? m("1.5") : Money()});
        }
        c.execute(QStringLiteral("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Isplata, Od, Fond, Rad, "
                                 "Praznik, Osnovica, Minimalac, TopliObrok, Regres, BrutoOsnov, Zakljucen) VALUES "
                                 "(1, '2024', '11', '2024', '12', 1, ?, 168, 160, 8, 600, 600, 63, 0, 1, 0)"),
                  {QDate(2024, 11, 1)});
    });
}

double ms(qint64 ns) { return double(ns) / 1e6; }

// CPU time of this process: on a machine shared with other work the wall
// time says more about the machine than about the code; the CPU time of
// the program (SQLite works inside it, a PostgreSQL server does not) less so.
qint64 cpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void run(const char *engineName, Connection &c, int n)
{
    QElapsedTimer t;
    t.start();
    prepare(c, n);
    std::printf("%-10s register of %d workers made in %.0f ms\n", engineName, n, ms(t.nsecsElapsed()));

    kovra::calc::Engine e;
    kovra::calc::EngineOptions o;
    o.bStazObracunaj = true;
    o.bStazDodaj = true;
    e.setOptions(o);
    e.setConnection(&c);
    e.setTekuciObracun(1, QStringLiteral("2024"), QStringLiteral("11"));

    kovra::mainwin::PunjenjeOpcije po;
    po.minimalnaZarada = m("532.54");
    qint64 computed = 0, computedCpu = 0;
    po.upis = [&] {
        computed = t.nsecsElapsed();
        computedCpu = cpuNs();
    };
    t.restart();
    const qint64 cpu0 = cpuNs();
    const int lines = kovra::mainwin::NapuniObracun(c, e, 1, po);
    const qint64 fill = t.nsecsElapsed();
    const qint64 fillCpu = cpuNs() - cpu0;
    computedCpu -= cpu0;
    std::printf("%-10s new run filled and computed: %d lines in %.0f ms (%.1f us/line; cpu of this process %.0f ms)\n",
                engineName, lines, ms(fill), double(fill) / 1000.0 / std::max(1, lines), ms(fillCpu));
    std::printf("%-10s   of which lines worked out in %.0f ms (cpu %.0f ms), written in one batch in %.0f ms (cpu %.0f ms)\n",
                engineName, ms(computed), ms(computedCpu), ms(fill - computed), ms(fillCpu - computedCpu));

    t.restart();
    auto rs = kovra::mainwin::otvoriStavke(c, 1);
    std::printf("%-10s run lines opened for the grid: %d in %.0f ms\n", engineName, rs->recordCount(),
                ms(t.nsecsElapsed()));

    // One edit as the grid makes it: the cell saved, then hours to amounts
    // and the line calculation (each saves and reads the line back).
    rs->setAbsolutePosition(rs->recordCount() / 2);
    qint64 best = -1, total = 0;
    const int edits = 20;
    for (int k = 0; k < edits; ++k) {
        t.restart();
        rs->setValue(QStringLiteral("RedovanRadSati"), 80.0 + k);
        rs->update();
        e.PreracunajSate(rs.get(), nullptr);
        e.ObracunajRadnika(rs.get(), true, nullptr);
        const qint64 d = t.nsecsElapsed();
        total += d;
        best = best < 0 ? d : std::min(best, d);
    }
    std::printf("%-10s one edit recomputed and saved: %.2f ms (best %.2f ms of %d)\n", engineName,
                ms(total) / edits, ms(best), edits);

    t.restart();
    QList<int> fields;
    for (int i = 0; i < rs->fieldCount(); ++i)
        if (kovra::mainwin::jeZbirnaKolona(rs->fieldInfo(i).type))
            fields << i;
    const auto sums = kovra::mainwin::saberiPolja(*rs, fields);
    const Money tax = kovra::mainwin::zbirPorezaZaUplatu(*rs);
    std::printf("%-10s totals of %d columns over %d lines: %.1f ms (gross %s, tax to pay %s)\n", engineName,
                int(fields.size()), rs->recordCount(), ms(t.nsecsElapsed()),
                qPrintable(sums.value(fields.indexOf(rs->fieldIndex(QStringLiteral("Bruto")))).toPlainString()),
                qPrintable(tax.toPlainString()));
}

QString pgText(const QString &database)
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    QTemporaryDir dir;
    qputenv("KOVRA_HOME", dir.path().toUtf8());
    kovra::mainwin::registerAllTables(kovra::db::SchemaRegistry::global());
    try {
        Connection c;
        c.createEmbedded(dir.filePath(QStringLiteral("bench.mdb")));
        run("SQLite", c, n);
        c.close();
    } catch (const kovra::Error &e) {
        std::fprintf(stderr, "SQLite: %s\n", qPrintable(e.description()));
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("KOVRA_TEST_PG_HOST")) {
        std::printf("PostgreSQL skipped (KOVRA_TEST_PG_HOST not set)\n");
        return 0;
    }
    const QString dbName = QStringLiteral("kbench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    int rc = 0;
    try {
        Connection admin;
        admin.open(pgText(QStringLiteral("postgres")));
        admin.execute(QStringLiteral("CREATE DATABASE ") + dbName);
        {
            Connection c;
            c.open(pgText(dbName));
            run("PostgreSQL", c, n);
            c.close();
        }
        admin.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + dbName + QStringLiteral(" WITH (FORCE)"));
    } catch (const kovra::Error &e) {
        std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(e.description()));
        rc = 1;
    }
    return rc;
}
