// Recordset throughput: open 10,000 rows of a 120-column table, change one
// money column in each row, write all changes with one UpdateBatch; rows per
// second on the embedded engine and, when KOVRA_TEST_PG_HOST/PORT/USER point
// at a server, on PostgreSQL.
//
//   bench_recordset [rows]

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>

using namespace kovra;
using namespace kovra::db;

namespace {

constexpr int MoneyColumns = 80, ShortColumns = 12, DoubleColumns = 10, TextColumns = 12, DateColumns = 4;
// Id + Radnik + the above = 120 columns.
static_assert(2 + MoneyColumns + ShortColumns + DoubleColumns + TextColumns + DateColumns == 120);

TableDef benchTable()
{
    TableDef t;
    t.name = QStringLiteral("BenchObracun");
    auto add = [&](const QString &n, ColType ty, int size = 0) {
        ColumnDef c;
        c.name = n;
        c.type = ty;
        c.size = size;
        t.columns.append(c);
    };
    add(QStringLiteral("Id"), ColType::Int32);
    add(QStringLiteral("Radnik"), ColType::Text, 10);
    for (int i = 1; i <= MoneyColumns; ++i)
        add(QStringLiteral("Iznos%1").arg(i), ColType::Money);
    for (int i = 1; i <= ShortColumns; ++i)
        add(QStringLiteral("Sati%1").arg(i), ColType::Int16);
    for (int i = 1; i <= DoubleColumns; ++i)
        add(QStringLiteral("Koef%1").arg(i), ColType::Double);
    for (int i = 1; i <= TextColumns; ++i)
        add(QStringLiteral("Tekst%1").arg(i), ColType::Text, 20);
    for (int i = 1; i <= DateColumns; ++i)
        add(QStringLiteral("Datum%1").arg(i), ColType::Date);
    t.primaryKey = {QStringLiteral("Id")};
    return t;
}

QString ddlType(ColType t, int size, Kind k)
{
    const bool pg = k == Kind::Server;
    switch (t) {
    case ColType::Money: return pg ? QStringLiteral("numeric(19,4)") : QStringLiteral("REAL");
    case ColType::Int16: return QStringLiteral("SMALLINT");
    case ColType::Int32: return QStringLiteral("INTEGER");
    case ColType::Double: return pg ? QStringLiteral("double precision") : QStringLiteral("REAL");
    case ColType::Date: return pg ? QStringLiteral("timestamp") : QStringLiteral("TEXT");
    default: return QStringLiteral("VARCHAR(%1)").arg(size);
    }
}

void fill(Connection &c, const TableDef &t, int rows)
{
    QStringList cols, marks;
    for (const ColumnDef &cd : t.columns) {
        cols.append(cd.name + QLatin1Char(' ') + ddlType(cd.type, cd.size, c.kind())
                    + (cd.name == QLatin1String("Id") ? QStringLiteral(" NOT NULL PRIMARY KEY") : QString()));
        marks.append(QStringLiteral("?"));
    }
    c.execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, cols.join(QStringLiteral(", "))));
    QStringList names;
    for (const ColumnDef &cd : t.columns)
        names.append(cd.name);
    const QString ins = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(t.name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    c.beginTrans();
    for (int r = 1; r <= rows; ++r) {
        Params p;
        p.reserve(t.columns.size());
        for (const ColumnDef &cd : t.columns) {
            switch (cd.type) {
            case ColType::Int32: p.append(Value(r)); break;
            case ColType::Money: p.append(Value(Money::fromRaw(qint64(r) * 1250 + cd.name.size()))); break;
            case ColType::Int16: p.append(Value(r % 200)); break;
            case ColType::Double: p.append(Value(r / 7.0)); break;
            case ColType::Date: p.append(Value(QDateTime(QDate(2024, 1 + r % 12, 1 + r % 28), QTime(0, 0)))); break;
            default: p.append(Value(QStringLiteral("R%1").arg(r, 6, 10, QLatin1Char('0')))); break;
            }
        }
        c.execute(ins, p);
    }
    c.commitTrans();
}

// The driver alone: every value of every row read through Qt Sql, for comparison.
double driverReadMs(Connection &c)
{
    QElapsedTimer timer;
    timer.start();
    QSqlQuery q(c.database());
    q.setForwardOnly(c.kind() != Kind::Server);
    q.exec(QStringLiteral("SELECT * FROM BenchObracun ORDER BY Id"));
    long long n = 0;
    while (q.next())
        for (int i = 0; i < 120; ++i)
            n += q.value(i).isNull() ? 0 : 1;
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Result {
    double openMs = 0, editMs = 0, writeMs = 0;
    int rows = 0;
};

Result run(Connection &c, int rows)
{
    Result res;
    QElapsedTimer timer;
    timer.start();
    RecordsetPtr rs = Recordset::create();
    rs->open(QStringLiteral("SELECT * FROM BenchObracun ORDER BY Id"), &c, LockType::BatchOptimistic);
    res.openMs = double(timer.nsecsElapsed()) / 1e6;
    const int field = rs->fieldIndex(QStringLiteral("Iznos7"));
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        rs->setValue(field, Value(rs->value(field).toMoney() + Money::fromRaw(100)));
        ++res.rows;
    }
    res.editMs = double(timer.nsecsElapsed()) / 1e6 - res.openMs;
    rs->updateBatch();
    res.writeMs = double(timer.nsecsElapsed()) / 1e6 - res.openMs - res.editMs;
    // Check that every row was written.
    const Value changed = c.scalar(QStringLiteral("SELECT COUNT(*) FROM BenchObracun WHERE ABS(Iznos7 - (Id * 0.125 + 0.0106)) < 0.00005"));
    if (changed.toInt() != rows)
        std::fprintf(stderr, "only %lld of %d rows carry the new amount\n", changed.toInt(), rows);
    return res;
}

void report(const char *engine, const Result &r)
{
    const double total = r.openMs + r.editMs + r.writeMs;
    std::printf("%-10s rows %6d  open %8.1f ms  edit %8.1f ms  UpdateBatch %8.1f ms  total %8.1f ms  %9.0f rows/s\n",
                engine, r.rows, r.openMs, r.editMs, r.writeMs, total, r.rows / (total / 1000.0));
    std::fflush(stdout);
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
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const TableDef t = benchTable();
    SchemaRegistry::global().add(t);
    try {
        QTemporaryDir dir;
        Connection c;
        c.createEmbedded(dir.filePath(QStringLiteral("bench.mdb")));
        fill(c, t, rows);
        std::printf("SQLite     driver alone reads the rows in %.1f ms\n", driverReadMs(c));
        report("SQLite", run(c, rows));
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
            fill(c, t, rows);
            std::printf("PostgreSQL driver alone reads the rows in %.1f ms\n", driverReadMs(c));
            report("PostgreSQL", run(c, rows));
            c.close();
        }
        admin.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + dbName + QStringLiteral(" WITH (FORCE)"));
    } catch (const kovra::Error &e) {
        std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(e.description()));
        rc = 1;
    }
    return rc;
}
