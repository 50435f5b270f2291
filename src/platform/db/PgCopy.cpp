#include "PgCopy.h"

#include "Command.h"
#include "Errors.h"

#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <cmath>
#include <libpq-fe.h>

namespace kovra::db::pgcopy {

namespace {

bool wholeNumberColumn(int t)
{
    switch (t) {
    case AdoType::SmallInt: case AdoType::Integer: case AdoType::TinyInt: case AdoType::UnsignedTinyInt:
    case AdoType::UnsignedSmallInt: case AdoType::UnsignedInt: case AdoType::BigInt:
    case AdoType::UnsignedBigInt:
    case AdoType::Boolean:   // a flag is a small whole number on the server
        return true;
    default:
        return false;
    }
}

void appendText(QByteArray &out, const QString &s)
{
    const QByteArray u = s.toUtf8();
    for (const char c : u) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

// An amount as its exact decimal text (the ten-thousandths, trailing zeros
// dropped), written straight into the line: a text per value was most of
// the cost of a batch of amounts.
void appendMoney(QByteArray &out, qint64 raw)
{
    const bool negative = raw < 0;
    quint64 r = negative ? quint64(0) - quint64(raw) : quint64(raw);
    const quint64 whole = r / quint64(kovra::Money::Scale);
    quint64 frac = r % quint64(kovra::Money::Scale);
    if (negative)
        out += '-';
    out += QByteArray::number(whole);
    if (frac == 0)
        return;
    char digits[4];
    for (int i = 3; i >= 0; --i) {
        digits[i] = char('0' + frac % 10);
        frac /= 10;
    }
    int n = 4;
    while (n > 0 && digits[n - 1] == '0')
        --n;
    out += '.';
    out.append(digits, n);
}

[[noreturn]] void fail(Connection &conn, PGconn *pg, PGresult *res, const QString &statement)
{
    const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const QString text = QString::fromUtf8(res && *PQresultErrorMessage(res) ? PQresultErrorMessage(res) : PQerrorMessage(pg));
    const QSqlError e(QStringLiteral("COPY failed"), text.trimmed(), QSqlError::StatementError,
                      QString::fromLatin1(state ? state : ""));
    if (res)
        PQclear(res);
    // Whatever else the server sends for this command is read, so the driver finds the connection idle.
    while (PGresult *r = PQgetResult(pg))
        PQclear(r);
    throw DbException(conn.recordError(e, statement));
}

} // namespace

void *handle(Connection &conn)
{
    const QSqlDatabase db = conn.database();
    if (!db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    const QByteArray type = h.isValid() ? QByteArray(h.typeName()) : QByteArray();
    if (!type.startsWith("PGconn") && !type.startsWith("pg_conn"))
        return nullptr;
    PGconn *pg = *static_cast<PGconn *const *>(h.constData());
    if (!pg || PQstatus(pg) != CONNECTION_OK || PQtransactionStatus(pg) == PQTRANS_ACTIVE || PQisBusy(pg))
        return nullptr;
    return pg;
}

bool appendField(QByteArray &out, const kovra::Value &v, int adoType)
{
    using VK = kovra::Value::Kind;
    const bool whole = wholeNumberColumn(adoType);
    switch (v.kind()) {
    case VK::Empty:
    case VK::Null:
        out += "\\N";
        return true;
    case VK::Bool:
        out += v.toBool() ? '1' : '0';
        return true;
    case VK::Int:
        out += QByteArray::number(qlonglong(v.toInt()));
        return true;
    case VK::Double: {
        const double d = v.toDouble();
        if (std::isnan(d)) {
            out += "NaN";
            return !whole;
        }
        if (std::isinf(d)) {
            out += d < 0 ? "-Infinity" : "Infinity";
            return !whole;
        }
        if (whole) {
            if (d != std::trunc(d) || std::fabs(d) > 9.2e18)
                return false;
            out += QByteArray::number(qlonglong(d));
            return true;
        }
        out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        return true;
    }
    case VK::Money: {
        const kovra::Money m = v.toMoney();
        if (whole) {
            if (m.raw() % kovra::Money::Scale != 0)
                return false;
            out += QByteArray::number(qlonglong(m.raw() / kovra::Money::Scale));
            return true;
        }
        appendMoney(out, m.raw());
        return true;
    }
    case VK::Text:
        appendText(out, v.toString());
        return true;
    case VK::Date: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid()) {
            out += "\\N";
            return true;
        }
        out += QLocale::c().toString(dt, QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        return true;
    }
    }
    return false;
}

qint64 copyIn(Connection &conn, void *handle, const QString &copyStatement, const QByteArray &data)
{
    PGconn *pg = static_cast<PGconn *>(handle);
    PGresult *res = PQexec(pg, copyStatement.toUtf8().constData());
    if (PQresultStatus(res) != PGRES_COPY_IN)
        fail(conn, pg, res, copyStatement);
    PQclear(res);
    // In pieces of a megabyte: libpq buffers what it is given.
    constexpr qsizetype piece = 1 << 20;
    for (qsizetype at = 0; at < data.size(); at += piece) {
        const int n = int(std::min(piece, data.size() - at));
        if (PQputCopyData(pg, data.constData() + at, n) != 1) {
            PQputCopyEnd(pg, "write failed");
            fail(conn, pg, PQgetResult(pg), copyStatement);
        }
    }
    if (PQputCopyEnd(pg, nullptr) != 1)
        fail(conn, pg, PQgetResult(pg), copyStatement);
    res = PQgetResult(pg);
    if (PQresultStatus(res) != PGRES_COMMAND_OK)
        fail(conn, pg, res, copyStatement);
    const qint64 rows = QByteArray(PQcmdTuples(res)).toLongLong();
    PQclear(res);
    while (PGresult *r = PQgetResult(pg))
        PQclear(r);
    return rows;
}

} // namespace kovra::db::pgcopy
