// Data-layer throughput on a 120-column table: load, change + UpdateBatch,
// insert by Connection::execute a row at a time and by Recordset AddNew +
// UpdateBatch. Beside each figure, in the same run and on the same
// connection, the direct route as the floor (the driver reading alone, a
// prepared statement in a loop; on PostgreSQL COPY) and the ratio; on SQLite
// also the sqlite3 C API itself (one prepared statement stepped in a loop,
// on the driver's own handle) and the ratio to that. The embedded engine
// always; PostgreSQL when KOVRA_TEST_PG_HOST/PORT/USER point at a server.
//
//   bench_recordset [rows]

#include "BenchSupport.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <libpq-fe.h>
#include <sqlite3.h>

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

Params rowParams(const TableDef &t, int r)
{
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
    return p;
}

QString insertText(const TableDef &t, const QString &table)
{
    QStringList names, marks;
    for (const ColumnDef &cd : t.columns) {
        names.append(cd.name);
        marks.append(QStringLiteral("?"));
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

void create(Connection &c, const TableDef &t, const QString &table)
{
    QStringList cols;
    for (const ColumnDef &cd : t.columns)
        cols.append(cd.name + QLatin1Char(' ') + ddlType(cd.type, cd.size, c.kind())
                    + (cd.name == QLatin1String("Id") ? QStringLiteral(" NOT NULL PRIMARY KEY") : QString()));
    c.execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, cols.join(QStringLiteral(", "))));
}

void fill(Connection &c, const TableDef &t, int rows)
{
    create(c, t, t.name);
    const QString ins = insertText(t, t.name);
    c.beginTrans();
    for (int r = 1; r <= rows; ++r)
        c.execute(ins, rowParams(t, r));
    c.commitTrans();
}

double msSince(const QElapsedTimer &t) { return ::bench::ms(t.nsecsElapsed()); }

// A value as a plain Qt program would bind it.
QVariant direct(const Value &v, Kind k)
{
    switch (v.kind()) {
    case Value::Kind::Money: return k == Kind::Server ? QVariant(v.toMoney().toPlainString()) : QVariant(v.toDouble());
    case Value::Kind::Int: return QVariant(v.toInt());
    case Value::Kind::Double: return QVariant(v.toDouble());
    case Value::Kind::Date: return QVariant(v.toDateTime());
    default: return QVariant(v.toString());
    }
}

// The direct route of a write: one prepared statement, bound and run per row, one transaction.
double directLoopMs(Connection &c, const QString &text, const std::function<Params(int)> &params, int rows)
{
    QElapsedTimer timer;
    timer.start();
    QSqlDatabase db = c.database();
    db.transaction();
    QSqlQuery q(db);
    q.prepare(text);
    for (int r = 1; r <= rows; ++r) {
        for (const Value &v : params(r))
            q.addBindValue(direct(v, c.kind()));
        if (!q.exec())
            std::fprintf(stderr, "direct loop: %s\n", qPrintable(q.lastError().text()));
    }
    q.finish();
    db.commit();
    return msSince(timer);
}

sqlite3 *sqliteHandle(Connection &c)
{
    const QVariant h = c.database().driver()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(h.constData());
    std::fprintf(stderr, "no SQLite handle (%s)\n", h.typeName());
    return nullptr;
}

bool sqliteRun(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s\n", err ? err : "?");
    sqlite3_free(err);
    return false;
}

// A value bound as a plain C program would: money as the double SQLite
// stores, texts and dates as UTF-8 text.
void sqliteBind(sqlite3_stmt *st, int pos, const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Money: sqlite3_bind_double(st, pos, v.toMoney().toDouble()); break;
    case Value::Kind::Int: sqlite3_bind_int64(st, pos, v.toInt()); break;
    case Value::Kind::Double: sqlite3_bind_double(st, pos, v.toDouble()); break;
    case Value::Kind::Date: {
        const QByteArray t = v.toDateTime().date().toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(st, pos, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    case Value::Kind::Null: case Value::Kind::Empty: sqlite3_bind_null(st, pos); break;
    default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text(st, pos, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// The floor of a write on SQLite: the C API's prepared loop on the driver's
// own handle, one transaction, the values made as the data layer gets them.
double rawLoopMs(Connection &c, const QString &text, const std::function<Params(int)> &params, int rows)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3 *db = sqliteHandle(c);
    if (!db)
        return 0;
    sqliteRun(db, "BEGIN IMMEDIATE");
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = text.toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "raw loop: %s\n", sqlite3_errmsg(db));
    for (int r = 1; r <= rows; ++r) {
        const Params p = params(r);
        for (int i = 0; i < p.size(); ++i)
            sqliteBind(st, i + 1, p.at(i));
        if (sqlite3_step(st) != SQLITE_DONE)
            std::fprintf(stderr, "raw loop: %s\n", sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqliteRun(db, "COMMIT");
    return msSince(timer);
}

// The floor of a read on SQLite: every value of every row taken by the C API.
double rawReadMs(Connection &c)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3 *db = sqliteHandle(c);
    sqlite3_stmt *st = nullptr;
    if (!db || sqlite3_prepare_v2(db, "SELECT * FROM BenchObracun ORDER BY Id", -1, &st, nullptr) != SQLITE_OK)
        return 0;
    long long n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int cols = sqlite3_column_count(st);
        for (int i = 0; i < cols; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER: n += sqlite3_column_int64(st, i) != 0; break;
            case SQLITE_FLOAT: n += sqlite3_column_double(st, i) != 0; break;
            case SQLITE_TEXT: n += sqlite3_column_bytes(st, i) + (sqlite3_column_text(st, i) != nullptr); break;
            default: break;
            }
        }
    }
    sqlite3_finalize(st);
    if (n < 0)
        std::fprintf(stderr, "?\n");
    return msSince(timer);
}

PGconn *pgHandle(Connection &c)
{
    const QVariant h = c.database().driver()->handle();
    const QByteArray type = h.isValid() ? QByteArray(h.typeName()) : QByteArray();
    if (type.startsWith("PGconn") || type.startsWith("pg_conn"))
        return *static_cast<PGconn *const *>(h.constData());
    std::fprintf(stderr, "no PostgreSQL handle (%s)\n", h.typeName());
    return nullptr;
}

bool pgRun(PGconn *pg, const QByteArray &sql)
{
    PGresult *r = PQexec(pg, sql.constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok)
        std::fprintf(stderr, "%s\n", PQerrorMessage(pg));
    PQclear(r);
    return ok;
}

// COPY of the rows' values into `table` (text format) on the driver's own connection.
bool pgCopy(PGconn *pg, const QString &table, const QStringList &columns,
            const std::function<Params(int)> &params, int rows)
{
    PGresult *r = PQexec(pg, QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QStringLiteral(", "))).toUtf8().constData());
    const bool started = PQresultStatus(r) == PGRES_COPY_IN;
    PQclear(r);
    if (!started)
        return false;
    QByteArray buf;
    for (int row = 1; row <= rows; ++row) {
        const Params p = params(row);
        for (int i = 0; i < p.size(); ++i) {
            if (i)
                buf += '\t';
            const Value &v = p[i];
            if (v.kind() == Value::Kind::Money)
                buf += v.toMoney().toPlainString().toLatin1();
            else if (v.kind() == Value::Kind::Date)
                buf += v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1();
            else if (v.kind() == Value::Kind::Double)
                buf += QByteArray::number(v.toDouble(), 'g', 17);
            else
                buf += v.toString().toUtf8();
        }
        buf += '\n';
        if (buf.size() > (1 << 20)) {
            PQputCopyData(pg, buf.constData(), int(buf.size()));
            buf.clear();
        }
    }
    PQputCopyData(pg, buf.constData(), int(buf.size()));
    PQputCopyEnd(pg, nullptr);
    bool ok = true;
    while ((r = PQgetResult(pg))) {
        ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    return ok;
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
    res.openMs = msSince(timer);
    const int field = rs->fieldIndex(QStringLiteral("Iznos7"));
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        rs->setValue(field, Value(rs->value(field).toMoney() + Money::fromRaw(100)));
        ++res.rows;
    }
    res.editMs = msSince(timer) - res.openMs;
    rs->updateBatch();
    res.writeMs = msSince(timer) - res.openMs - res.editMs;
    // Check that every row was written.
    const Value changed = c.scalar(QStringLiteral("SELECT COUNT(*) FROM BenchObracun WHERE ABS(Iznos7 - (Id * 0.125 + 0.0106)) < 0.00005"));
    if (changed.toInt() != rows)
        std::fprintf(stderr, "only %lld of %d rows carry the new amount\n", changed.toInt(), rows);
    return res;
}

// A step, its floor and the ratio; with `rawMs`, also the sqlite3 C API's
// own loop and the ratio to it.
void line(const char *engine, const char *step, int rows, double ms, const char *floorName, double floorMs,
          double rawMs = 0)
{
    std::printf("%-10s %-34s %9.1f ms %9.0f rows/s | %-28s %9.1f ms %9.0f rows/s | ratio %5.2f", engine, step, ms,
                rows / (ms / 1000.0), floorName, floorMs, rows / (floorMs / 1000.0), ms / floorMs);
    if (rawMs > 0)
        std::printf(" | sqlite3 C API %8.1f ms | ratio %5.2f", rawMs, ms / rawMs);
    std::printf("\n");
    std::fflush(stdout);
}

void countRows(Connection &c, const QString &table, int rows)
{
    const Value n = c.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    if (n.toInt() != rows)
        std::fprintf(stderr, "%s holds %lld rows, not %d\n", qPrintable(table), n.toInt(), rows);
}

// Every route of one engine, on one connection.
void measure(Connection &c, const TableDef &t, int rows, const char *engine)
{
    const bool pg = c.kind() == Kind::Server;
    fill(c, t, rows);
    QStringList names;
    for (const ColumnDef &cd : t.columns)
        names.append(cd.name);
    // The rows' values are made once, outside every timing: each route is
    // timed from values in hand to rows in the table.
    std::vector<Params> made;
    made.reserve(size_t(rows));
    for (int r = 1; r <= rows; ++r)
        made.push_back(rowParams(t, r));
    auto params = [&](int r) { return made[size_t(r - 1)]; };

    // Load, and change one amount in every row + UpdateBatch.
    const double driverMs = driverReadMs(c);
    const double rawReadFloor = pg ? 0 : rawReadMs(c);
    const Result r = run(c, rows);
    line(engine, "load (Recordset open)", rows, r.openMs, "driver alone reads", driverMs, rawReadFloor);
    double updFloor = 0, updRaw = 0;
    if (pg) {
        QElapsedTimer timer;
        timer.start();
        PGconn *h = pgHandle(c);
        pgRun(h, "BEGIN");
        pgRun(h, "CREATE TEMP TABLE bench_upd (Id integer, Iznos7 numeric(19,4))");
        pgCopy(h, QStringLiteral("bench_upd"), {QStringLiteral("Id"), QStringLiteral("Iznos7")},
               [](int i) { return Params{Value(i), Value(Money::fromRaw(qint64(i) * 1250 + 6 + 200))}; }, rows);
        pgRun(h, "UPDATE BenchObracun t SET Iznos7 = b.Iznos7 FROM bench_upd b WHERE t.Id = b.Id");
        pgRun(h, "DROP TABLE bench_upd");
        pgRun(h, "COMMIT");
        updFloor = msSince(timer);
    } else {
        updFloor = directLoopMs(c, QStringLiteral("UPDATE BenchObracun SET Iznos7 = ? WHERE Id = ?"),
                                [](int i) { return Params{Value(Money::fromRaw(qint64(i) * 1250 + 6 + 200)), Value(i)}; },
                                rows);
        updRaw = rawLoopMs(c, QStringLiteral("UPDATE BenchObracun SET Iznos7 = ? WHERE Id = ?"),
                           [](int i) { return Params{Value(Money::fromRaw(qint64(i) * 1250 + 6 + 200)), Value(i)}; },
                           rows);
    }
    line(engine, "change + UpdateBatch", rows, r.editMs + r.writeMs,
         pg ? "COPY + UPDATE ... FROM" : "prepared UPDATE loop", updFloor, updRaw);
    line(engine, "  of which UpdateBatch (the write)", rows, r.writeMs,
         pg ? "COPY + UPDATE ... FROM" : "prepared UPDATE loop", updFloor, updRaw);

    // Inserts: the floor first, then each route of the data layer into an empty copy.
    create(c, t, QStringLiteral("BenchIns"));
    double insFloor = 0, insRaw = 0;
    QElapsedTimer timer;
    if (pg) {
        timer.start();
        PGconn *h = pgHandle(c);
        pgRun(h, "BEGIN");
        pgCopy(h, QStringLiteral("BenchIns"), names, params, rows);
        pgRun(h, "COMMIT");
        insFloor = msSince(timer);
    } else {
        insFloor = directLoopMs(c, insertText(t, QStringLiteral("BenchIns")), params, rows);
        countRows(c, QStringLiteral("BenchIns"), rows);
        c.execute(QStringLiteral("DELETE FROM BenchIns"));
        insRaw = rawLoopMs(c, insertText(t, QStringLiteral("BenchIns")), params, rows);
    }
    countRows(c, QStringLiteral("BenchIns"), rows);
    const char *floorName = pg ? "COPY" : "prepared INSERT loop";
    c.execute(QStringLiteral("DELETE FROM BenchIns"));
    if (pg) {
        const double loopMs = directLoopMs(c, insertText(t, QStringLiteral("BenchIns")), params, rows);
        countRows(c, QStringLiteral("BenchIns"), rows);
        c.execute(QStringLiteral("DELETE FROM BenchIns"));
        line(engine, "(direct prepared INSERT loop)", rows, loopMs, floorName, insFloor);
    }

    timer.start();
    const QString ins = insertText(t, QStringLiteral("BenchIns"));
    c.beginTrans();
    for (int i = 1; i <= rows; ++i)
        c.execute(ins, params(i));
    c.commitTrans();
    line(engine, "insert, execute per row", rows, msSince(timer), floorName, insFloor, insRaw);
    countRows(c, QStringLiteral("BenchIns"), rows);
    c.execute(QStringLiteral("DELETE FROM BenchIns"));

    timer.start();
    RecordsetPtr rs = Recordset::create();
    rs->open(QStringLiteral("SELECT * FROM BenchIns WHERE Id < 0"), &c, LockType::BatchOptimistic);
    for (int i = 1; i <= rows; ++i) {
        rs->addNew();
        const Params p = params(i);
        for (int f = 0; f < p.size(); ++f)
            rs->setValue(f, p[f]);
    }
    const double addedMs = msSince(timer);
    rs->updateBatch();
    const double batchMs = msSince(timer);
    line(engine, "insert, Recordset AddNew + batch", rows, batchMs, floorName, insFloor, insRaw);
    line(engine, "  of which UpdateBatch (the write)", rows, batchMs - addedMs, floorName, insFloor, insRaw);
    countRows(c, QStringLiteral("BenchIns"), rows);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const TableDef t = benchTable();
    SchemaRegistry::global().add(t);
    TableDef copy = t;   // the insert routes' table, same columns
    copy.name = QStringLiteral("BenchIns");
    SchemaRegistry::global().add(copy);
    QTemporaryDir dir;
    return bench::onBothEngines(dir, [&](Connection &c, const char *engine) { measure(c, t, rows, engine); });
}
