#include "PgCopy.h"

#include "Command.h"
#include "Errors.h"
#include "PgRows.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <charconv>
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

// A whole number's decimal text, appended without a text of its own.
void appendWhole(QByteArray &out, long long n)
{
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, qsizetype(r.ptr - digits));
}

bool escaped(char c) { return c == '\\' || c == '\t' || c == '\n' || c == '\r'; }

void appendText(QByteArray &out, const QString &s)
{
    // A text of ASCII alone, the most of a run's texts, is its
    // own UTF-8: written as it is when nothing in it needs escaping.
    const qsizetype n = s.size();
    const QChar *p = s.constData();
    qsizetype i = 0;
    while (i < n && p[i].unicode() < 0x80 && !escaped(char(p[i].unicode())))
        ++i;
    if (i == n) {
        const qsizetype at = out.size();
        out.resize(at + n);
        char *to = out.data() + at;
        for (qsizetype k = 0; k < n; ++k)
            to[k] = char(p[k].unicode());
        return;
    }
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

// Two or four digits of a date's or time's part, zero-padded.
char *putDigits(char *to, int v, int width)
{
    for (int k = width - 1; k >= 0; --k) {
        to[k] = char('0' + v % 10);
        v /= 10;
    }
    return to + width;
}

// A moment as "yyyy-MM-dd HH:mm:ss" (the C locale's form the server reads);
// false for a year outside four digits, which the locale writes otherwise.
bool appendMoment(QByteArray &out, const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    if (d.year() < 1000 || d.year() > 9999)
        return false;
    char buf[19];
    char *p = putDigits(buf, d.year(), 4);
    *p++ = '-';
    p = putDigits(p, d.month(), 2);
    *p++ = '-';
    p = putDigits(p, d.day(), 2);
    *p++ = ' ';
    p = putDigits(p, t.hour(), 2);
    *p++ = ':';
    p = putDigits(p, t.minute(), 2);
    *p++ = ':';
    putDigits(p, t.second(), 2);
    out.append(buf, sizeof buf);
    return true;
}

// An amount as its exact decimal text (the ten-thousandths, trailing zeros
// dropped), written straight into the line: a text per value was most of
// the cost of a batch of amounts.
void appendMoney(QByteArray &out, qint64 raw)
{
    // Made whole in a buffer of its own: one append per amount.
    const bool negative = raw < 0;
    const quint64 r = negative ? quint64(0) - quint64(raw) : quint64(raw);
    const quint64 whole = r / quint64(kovra::Money::Scale);
    quint64 frac = r % quint64(kovra::Money::Scale);
    char text[32];
    char *p = text;
    if (negative)
        *p++ = '-';
    p = std::to_chars(p, text + sizeof text, whole).ptr;
    if (frac != 0) {
        *p = '.';
        for (int i = 4; i >= 1; --i) {
            p[i] = char('0' + frac % 10);
            frac /= 10;
        }
        int n = 5;
        while (p[n - 1] == '0')
            --n;
        p += n;
    }
    out.append(text, qsizetype(p - text));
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
        appendWhole(out, v.toInt());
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
            appendWhole(out, qlonglong(d));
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
            appendWhole(out, m.raw() / kovra::Money::Scale);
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
        if (!appendMoment(out, dt))
            out += QLocale::c().toString(dt, QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        return true;
    }
    }
    return false;
}

namespace {

// A decimal text as sign, whole digits without leading zeros and fraction
// without trailing zeros; false when it is no plain decimal (an exponent,
// NaN, Infinity).
bool plainDecimal(const char *p, qsizetype n, bool &negative, QByteArray &whole, QByteArray &fraction)
{
    qsizetype i = 0;
    negative = n > 0 && p[0] == '-';
    if (negative)
        ++i;
    const qsizetype start = i;
    while (i < n && p[i] >= '0' && p[i] <= '9')
        ++i;
    if (i == start)
        return false;
    whole = QByteArray(p + start, i - start);
    fraction.clear();
    if (i < n && p[i] == '.') {
        const qsizetype f = ++i;
        while (i < n && p[i] >= '0' && p[i] <= '9')
            ++i;
        if (i == f)
            return false;
        fraction = QByteArray(p + f, i - f);
    }
    if (i != n)
        return false;
    while (whole.size() > 1 && whole.front() == '0')
        whole.remove(0, 1);
    while (!fraction.isEmpty() && fraction.back() == '0')
        fraction.chop(1);
    return true;
}

bool numberType(const QString &t)
{
    return t == QLatin1String("smallint") || t == QLatin1String("integer") || t == QLatin1String("bigint")
        || t == QLatin1String("numeric") || t == QLatin1String("real") || t == QLatin1String("double precision");
}

bool textType(const QString &t)
{
    return t == QLatin1String("character varying") || t == QLatin1String("text") || t == QLatin1String("character");
}

} // namespace

QString catalogName(const QString &identifier)
{
    if (identifier.size() >= 2 && identifier.startsWith(QLatin1Char('"')) && identifier.endsWith(QLatin1Char('"')))
        return identifier.mid(1, identifier.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    // The server folds only the ASCII letters of an unquoted name.
    QString out = identifier;
    for (QChar &c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

QHash<QString, ConstantDefault> constantDefaults(Connection &conn, const QString &table)
{
    const QString text = QStringLiteral(
        "SELECT a.attname, pg_catalog.pg_get_expr(d.adbin, d.adrelid), pg_catalog.format_type(a.atttypid, NULL), "
        "a.atttypmod FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid "
        "AND d.adnum = a.attnum WHERE a.attrelid = pg_catalog.to_regclass(?) AND a.attnum > 0 "
        "AND NOT a.attisdropped AND a.attgenerated = '' AND a.attidentity = ''");
    // Each column: its name, the default's text, its type, its modifier.
    struct Described {
        QString column, expr, type;
        int typmod;
    };
    QList<Described> described;
    // Asked before every COPY: on the session's statement kept by name.
    const bool kept = conn.readKeptCatalog(text, {kovra::Value(table)}, [&](const void *result) {
        for (int r = 0, n = PQntuples(static_cast<const PGresult *>(result)); r < n; ++r)
            described.append({QString::fromUtf8(pgrows::text(result, r, 0)), QString::fromUtf8(pgrows::text(result, r, 1)),
                              QString::fromUtf8(pgrows::text(result, r, 2)), pgrows::text(result, r, 3).toInt()});
    });
    if (!kept) {
        QSqlQuery q(conn.database());
        q.setForwardOnly(true);
        if (!q.prepare(text))
            throw DbException(conn.recordError(q.lastError(), text));
        q.addBindValue(table);
        if (!q.exec())
            throw DbException(conn.recordError(q.lastError(), text));
        while (q.next())
            described.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt()});
    }
    // A number, bare or quoted, with at most a cast to a type named alone;
    // a text without quotes or escapes inside, cast to its type.
    static const QRegularExpression number(
        QStringLiteral("^\\(?'?(-?[0-9]+(?:\\.[0-9]+)?)'?\\)?(?:::([a-z ]+))?$"));
    static const QRegularExpression quoted(QStringLiteral("^'([^'\\\\\\t\\n\\r]*)'::([a-z ]+)$"));
    QHash<QString, ConstantDefault> out;
    for (const Described &x : std::as_const(described)) {
        const QString &column = x.column, &expr = x.expr, &type = x.type;
        const int typmod = x.typmod;
        ConstantDefault d;
        if (numberType(type)) {
            const QRegularExpressionMatch m = number.match(expr);
            if (!m.hasMatch() || (m.hasCaptured(2) && !m.captured(2).isEmpty() && m.captured(2) != type))
                continue;
            d.literal = m.captured(1).toLatin1();
            const bool fractional = d.literal.contains('.');
            const bool whole = type == QLatin1String("smallint") || type == QLatin1String("integer")
                || type == QLatin1String("bigint");
            if (whole && fractional)
                continue;   // rounded into the column: not what the text says
            // A numeric column without a scale of its own keeps the text's.
            d.number = !(type == QLatin1String("numeric") && typmod < 0);
        } else if (textType(type)) {
            const QRegularExpressionMatch m = quoted.match(expr);
            const QString cast = m.captured(2);
            if (!m.hasMatch()
                || !(cast == type || (type == QLatin1String("character") && cast == QLatin1String("bpchar"))))
                continue;
            d.literal = m.captured(1).toUtf8();
        } else {
            continue;
        }
        out.insert(column, d);
    }
    return out;
}

bool sameAsDefault(const ConstantDefault &d, const char *field, qsizetype length)
{
    if (length == d.literal.size() && std::equal(field, field + length, d.literal.constData()))
        return true;
    if (!d.number)
        return false;
    bool n1 = false, n2 = false;
    QByteArray w1, f1, w2, f2;
    if (!plainDecimal(field, length, n1, w1, f1) || !plainDecimal(d.literal.constData(), d.literal.size(), n2, w2, f2))
        return false;
    // A minus zero is no zero to a floating column: the signs must agree too.
    return n1 == n2 && w1 == w2 && f1 == f2;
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
