#include "PgRows.h"

#include "Binding.h"
#include "Command.h"
#include "Errors.h"
#include "PgCopy.h"
#include "RecordsetPrivate.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlResult>
#include <QTime>
#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>
#include <libpq-fe.h>

namespace kovra::db::pgrows {

namespace {

// The server's type numbers (pg_type.oid) of the columns read here.
constexpr Oid BoolOid = 16, Int2Oid = 21, Int4Oid = 23, Float4Oid = 700, Float8Oid = 701, NumericOid = 1700;
// The further types Qt's driver reads as other than text.
constexpr Oid ByteaOid = 17, Int8Oid = 20, RegprocOid = 24, XidOid = 28, CidOid = 29, AbstimeOid = 702,
              ReltimeOid = 703, DateOid = 1082, TimeOid = 1083, TimestampOid = 1114, TimestampTzOid = 1184,
              TimeTzOid = 1266, BitOid = 1560, VarbitOid = 1562, OidOid = 2278;
// The texts.
constexpr Oid TextOid = 25, BpcharOid = 1042, VarcharOid = 1043;
// The length word of a variable-length value, counted in a type modifier.
constexpr int VarHeader = 4;

// The variant type Qt's driver gives a column of the server's type `t`.
QMetaType driverType(Oid t)
{
    switch (t) {
    case BoolOid: return QMetaType(QMetaType::Bool);
    case Int8Oid: return QMetaType(QMetaType::LongLong);
    case Int2Oid: case Int4Oid: case OidOid: case RegprocOid: case XidOid: case CidOid:
        return QMetaType(QMetaType::Int);
    case NumericOid: case Float4Oid: case Float8Oid: return QMetaType(QMetaType::Double);
    case AbstimeOid: case ReltimeOid: case DateOid: return QMetaType(QMetaType::QDate);
    case TimeOid: case TimeTzOid: return QMetaType(QMetaType::QTime);
    case TimestampOid: case TimestampTzOid: return QMetaType(QMetaType::QDateTime);
    case ByteaOid: return QMetaType(QMetaType::QByteArray);
    default: return QMetaType(QMetaType::QString);
    }
}

bool isAmountType(int t)
{
    return t == AdoType::Currency || t == AdoType::Decimal || t == AdoType::Numeric || t == AdoType::VarNumeric;
}

const PGresult *resultOf(const QSqlQuery &q)
{
    const QVariant h = q.result()->handle();
    // The driver declares the pointer under libpq's struct name.
    if (!h.isValid() || (qstrcmp(h.typeName(), "pg_result*") != 0 && qstrcmp(h.typeName(), "PGresult*") != 0))
        return nullptr;
    return *static_cast<const PGresult *const *>(h.constData());
}

} // namespace

RowReader::RowReader(const Connection &conn, const QSqlQuery &q, const QList<FieldInfo> &fields)
{
    if (conn.kind() != Kind::Server || !q.isActive() || !q.isSelect() || q.isForwardOnly() || !q.result())
        return;
    const PGresult *res = resultOf(q);
    if (!res || PQresultStatus(res) != PGRES_TUPLES_OK || PQnfields(res) != fields.size())
        return;
    m_fields = &fields;
    // Numbers only when the driver reads them exactly: amounts come as their text then.
    chooseRoutes(res, q.numericalPrecisionPolicy() == QSql::HighPrecision);
}

RowReader::RowReader(const void *result, const QList<FieldInfo> &fields, bool exact)
{
    const auto *res = static_cast<const PGresult *>(result);
    if (!res || PQnfields(res) != fields.size())
        return;
    m_fields = &fields;
    chooseRoutes(res, exact);
}

void RowReader::chooseRoutes(const void *result, bool exact)
{
    const auto *res = static_cast<const PGresult *>(result);
    const QList<FieldInfo> &fields = *m_fields;
    m_routes.assign(size_t(fields.size()), Route::Qt);
    m_made.assign(size_t(fields.size()), Made::Binding);
    for (int i = 0; i < fields.size(); ++i) {
        // What binding::fromSql makes of a whole number's, a flag's and a
        // real's variant in a column of these types: a whole number, a
        // flag (a number not zero is yes) or a real, nothing else asked of
        // the variant. Any other type is left to it.
        const int t = fields.at(i).type;
        if (isWholeType(t))
            m_made[size_t(i)] = Made::Whole;
        else if (t == AdoType::Boolean)
            m_made[size_t(i)] = Made::Flag;
        else if (t == AdoType::Single || t == AdoType::Double)
            m_made[size_t(i)] = Made::Real;
        if (PQfformat(res, i) != 0)
            continue;   // not text
        switch (PQftype(res, i)) {
        case NumericOid:
            if (exact && isAmountType(fields.at(i).type))
                m_routes[size_t(i)] = Route::Amount;
            break;
        case Int2Oid:
        case Int4Oid:
            m_routes[size_t(i)] = Route::Whole;
            break;
        case BoolOid:
            m_routes[size_t(i)] = Route::Flag;
            break;
        case Float4Oid:
        case Float8Oid:
            m_routes[size_t(i)] = Route::Real;
            break;
        case TextOid:
        case VarcharOid:
        case BpcharOid:
            // A text column read as a text: the driver's text, without a variant.
            if (isTextType(fields.at(i).type))
                m_routes[size_t(i)] = Route::Text;
            break;
        default:
            break;
        }
    }
    m_result = res;
}

bool RowReader::value(const void *result, int row, int column, kovra::Value *out) const
{
    const Route r = m_routes[size_t(column)];
    if (r == Route::Qt)
        return false;
    const auto *res = static_cast<const PGresult *>(result);
    if (row < 0 || row >= PQntuples(res))
        return false;
    if (PQgetisnull(res, row, column)) {
        *out = kovra::Value::null();
        return true;
    }
    const char *text = PQgetvalue(res, row, column);
    const Made made = m_made[size_t(column)];
    switch (r) {
    case Route::Amount: {
        qint64 raw = 0;
        if (!plainAmount(text, PQgetlength(res, row, column), &raw))
            return false;
        *out = kovra::Value(kovra::Money::fromRaw(raw));
        return true;
    }
    case Route::Whole: {
        // As the driver reads a 16- or 32-bit whole number.
        const int n = int(std::atoi(text));
        switch (made) {
        case Made::Whole: *out = kovra::Value(static_cast<long long>(n)); break;
        case Made::Flag: *out = kovra::Value(n != 0); break;
        case Made::Real: *out = kovra::Value(double(n)); break;
        case Made::Binding: *out = binding::fromSql(QVariant(n), m_fields->at(column), Kind::Server); break;
        }
        return true;
    }
    case Route::Flag: {
        const bool b = text[0] == 't';
        switch (made) {
        case Made::Whole: *out = kovra::Value(static_cast<long long>(b)); break;
        case Made::Flag: *out = kovra::Value(b); break;
        case Made::Real: *out = kovra::Value(b ? 1.0 : 0.0); break;
        case Made::Binding: *out = binding::fromSql(QVariant(b), m_fields->at(column), Kind::Server); break;
        }
        return true;
    }
    case Route::Real: {
        double d = 0;
        if (!plainReal(text, PQgetlength(res, row, column), &d))
            return false;
        if (made == Made::Real)
            *out = kovra::Value(d);
        else
            *out = binding::fromSql(QVariant(d), m_fields->at(column), Kind::Server);
        return true;
    }
    case Route::Text:
        *out = kovra::Value(QString::fromUtf8(text, PQgetlength(res, row, column)));
        return true;
    case Route::Qt:
        break;
    }
    return false;
}

bool RowReader::plainAmount(const char *text, int length, qint64 *raw)
{
    const char *p = text;
    const char *end = text + length;
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    qint64 whole = 0;
    int wholeDigits = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        if (++wholeDigits > 14)
            return false;   // near the money's range: the exact route decides
        whole = whole * 10 + (*p - '0');
    }
    if (wholeDigits == 0)
        return false;
    qint64 fraction = 0;
    int decimals = 0;
    if (p < end && *p == '.') {
        ++p;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            if (++decimals > 4)
                return false;   // rounding: the exact route decides
            fraction = fraction * 10 + (*p - '0');
        }
        if (decimals == 0)
            return false;
    }
    if (p != end)
        return false;
    static constexpr qint64 scale[] = {10000, 1000, 100, 10, 1};
    const qint64 v = whole * 10000 + fraction * scale[decimals];
    *raw = negative ? -v : v;
    return true;
}

bool RowReader::plainReal(const char *text, int length, double *d)
{
    // The nearest double, as the driver's own parse gives it (both round
    // correctly); NaN and infinities are left to the driver.
    const char *end = text + length;
    const auto [at, err] = std::from_chars(text, end, *d);
    return err == std::errc() && at == end && text != end && (*text == '-' || (*text >= '0' && *text <= '9'));
}

TextForm textForm(int type)
{
    switch (Oid(type)) {
    case NumericOid: return TextForm::Numeric;
    case Int2Oid: case Int4Oid: case Int8Oid: return TextForm::Whole;
    case BoolOid: return TextForm::Flag;
    case Float4Oid: case Float8Oid: return TextForm::Real;
    case TextOid: case VarcharOid: case BpcharOid: return TextForm::Text;
    case DateOid: case TimestampOid: case TimestampTzOid: return TextForm::Moment;
    default: return TextForm::Other;
    }
}

QVariant driverValue(const void *result, int row, int column)
{
    const auto *res = static_cast<const PGresult *>(result);
    const Oid t = PQftype(res, column);
    if (PQgetisnull(res, row, column))
        return QVariant(driverType(t), nullptr);
    return driverValue(t, PQgetvalue(res, row, column), PQgetlength(res, row, column));
}

QVariant driverValue(unsigned serverType, const char *val, int length)
{
    const Oid t = serverType;
    const QMetaType type = driverType(t);
    switch (type.id()) {
    case QMetaType::Bool:
        return QVariant(val[0] == 't');
    case QMetaType::QString:
        return QString::fromUtf8(val, length);
    case QMetaType::LongLong: {
        const QByteArray text = QByteArray::fromRawData(val, length);
        if (val[0] == '-')
            return text.toLongLong();
        return text.toULongLong();
    }
    case QMetaType::Int:
        return int(std::atoi(val));
    case QMetaType::Double: {
        // Numerics exactly, as their text (the set reads them at high precision).
        if (t == NumericOid)
            return QString::fromLatin1(val, length);
        double d = 0;
        const char *end = val + length;
        const auto [at, err] = std::from_chars(val, end, d);
        if (err == std::errc() && at == end && length > 0)
            return d;
        bool ok = false;
        d = QByteArray::fromRawData(val, length).toDouble(&ok);
        if (ok)
            return d;
        if (qstricmp(val, "NaN") == 0)
            return qQNaN();
        if (qstricmp(val, "Infinity") == 0)
            return qInf();
        if (qstricmp(val, "-Infinity") == 0)
            return -qInf();
        return QVariant();
    }
    case QMetaType::QDate:
        return QVariant(QDate::fromString(QString::fromLatin1(val, length), Qt::ISODate));
    case QMetaType::QTime:
        return QVariant(QTime::fromString(QString::fromLatin1(val, length), Qt::ISODate));
    case QMetaType::QDateTime: {
        // The session's time zone is UTC (the driver sets it): a text
        // without its offset is a UTC time.
        QString text = QString::fromLatin1(val, length);
        const QStringView time = text.size() > 11 ? QStringView(text).sliced(11) : QStringView();
        if (!time.contains(QLatin1Char('+')) && !time.contains(QLatin1Char('-')) && !text.endsWith(QLatin1Char('Z')))
            text.append(QLatin1Char('Z'));
        return QVariant(QDateTime::fromString(text, Qt::ISODate));
    }
    case QMetaType::QByteArray: {
        size_t n = 0;
        unsigned char *data = PQunescapeBytea(reinterpret_cast<const unsigned char *>(val), &n);
        QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(n));
        PQfreemem(data);
        return bytes;
    }
    default:
        break;
    }
    return QVariant();
}

namespace {

// The bytes that end a field's plain run of text: the tab between the
// columns, the backslash of an escape, and the line ends COPY writes only
// escaped (the line's own end among them, so a scan stops there unbounded).
struct CopyStops {
    bool at[256] = {};
    constexpr CopyStops()
    {
        at[int('\t')] = at[int('\\')] = at[int('\n')] = at[int('\r')] = true;
    }
};
constexpr CopyStops copyStops;

} // namespace

bool splitCopyLine(char *line, int length, int columns, std::vector<CopyField> *fields)
{
    if (!line || length <= 0 || columns <= 0 || line[length - 1] != '\n') {
        fields->clear();
        return false;
    }
    const auto refused = [fields] {
        fields->clear();
        return false;
    };
    fields->resize(size_t(columns));
    CopyField *field = fields->data();
    char *p = line;
    char *const end = line + length - 1;   // the line's end
    for (int k = 0;; ++k) {
        char *const start = p;
        while (!copyStops.at[static_cast<unsigned char>(*p)])
            ++p;
        char *text = p;   // where the field's text ends
        if (*p == '\\' && p == start && p[1] == 'N' && (p + 2 == end || p[2] == '\t')) {
            field[k] = {"", 0, true};   // the null: a field that is `\N` alone
            p += 2;
        } else {
            // Escapes undone over the field's own bytes: the text written
            // never passes the escape read.
            while (p != end && *p != '\t') {
                char c = *p++;
                if (c == '\n' || c == '\r')
                    return refused();   // COPY writes them escaped
                if (c == '\\') {
                    if (p == end)
                        return refused();
                    switch (*p++) {
                    case '\\': c = '\\'; break;
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    case 'n': c = '\n'; break;
                    case 'r': c = '\r'; break;
                    case 't': c = '\t'; break;
                    case 'v': c = '\v'; break;
                    default: return refused();   // not an escape COPY writes
                    }
                }
                *text++ = c;
                // The rest of a plain run up to the next stop, as it lies.
                while (!copyStops.at[static_cast<unsigned char>(*p)])
                    *text++ = *p++;
            }
            field[k] = {start, int(text - start), false};
        }
        const bool last = p == end;
        *text = '\0';   // over the tab, the line's end or an undone escape's bytes
        if (last)
            return k + 1 == columns ? true : refused();
        if (k + 1 == columns)
            return refused();   // more columns than described
        ++p;   // the tab
    }
}

bool splitCopyLine(const char *line, int length, int columns, std::vector<char> *buffer,
                   std::vector<CopyField> *fields)
{
    buffer->clear();
    if (!line || length <= 0) {
        fields->clear();
        return false;
    }
    buffer->reserve(size_t(length) + 1);
    buffer->assign(line, line + length);
    buffer->push_back('\0');
    return splitCopyLine(buffer->data(), length, columns, fields);
}

bool isNull(const void *result, int row, int column)
{
    return PQgetisnull(static_cast<const PGresult *>(result), row, column);
}

QByteArray text(const void *result, int row, int column)
{
    const auto *res = static_cast<const PGresult *>(result);
    return QByteArray::fromRawData(PQgetvalue(res, row, column), PQgetlength(res, row, column));
}

QSqlRecord driverRecord(const void *result, const QHash<quint32, QString> &tables)
{
    const auto *res = static_cast<const PGresult *>(result);
    QSqlRecord record;
    QSqlField f;
    for (int i = 0; i < PQnfields(res); ++i) {
        f.setName(QString::fromUtf8(PQfname(res, i)));
        const Oid table = PQftable(res, i);
        f.setTableName(table != InvalidOid ? tables.value(table) : QString());
        const Oid t = PQftype(res, i);
        f.setMetaType(driverType(t));
        f.setValue(QVariant(f.metaType()));
        int length = PQfsize(res, i);
        int precision = PQfmod(res, i);
        switch (t) {
        case TimestampOid:
        case TimestampTzOid:
            precision = 3;
            break;
        case NumericOid:
            if (precision != -1) {
                length = precision >> 16;
                precision = (precision - VarHeader) & 0xffff;
            }
            break;
        case BitOid:
        case VarbitOid:
            length = precision;
            precision = -1;
            break;
        default:
            if (length == -1 && precision >= VarHeader) {
                length = precision - VarHeader;
                precision = -1;
            }
        }
        f.setLength(length);
        f.setPrecision(precision);
        f.setSqlType(int(t));
        record.append(f);
    }
    return record;
}

// ===================================================================== Stream

namespace {

QAtomicInteger<int> g_streamOff;
QAtomicInteger<quint64> g_statementsRead;
QAtomicInteger<quint64> g_statementsInBatches;
QAtomicInteger<quint64> g_cursorSerial;
QAtomicInteger<int> g_copyOff;
QAtomicInteger<quint64> g_statementsByCopy;

// Rows a cursor gives in one result: about a megabyte of a run's lines of
// over a hundred columns, held at once and reused by the next batch.
constexpr int BatchRows = 500;
// A statement a cursor runs exactly as the statement itself: one query
// that starts with SELECT, writes nothing into a table and locks no rows
// (a cursor would lock them as they are fetched). Anything else, and any
// text with such words in it even inside quotes, is read as before.
bool cursorReads(const QString &sql)
{
    static const QRegularExpression select(QStringLiteral(R"(^\s*select\b)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression refused(
        QStringLiteral(R"(;|\binto\b|\bfor\s+(update|share|no\s+key|key\s+share)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return select.match(sql).hasMatch() && !refused.match(sql).hasMatch();
}

struct ResultGuard {
    PGresult *r;
    explicit ResultGuard(PGresult *x) : r(x) {}
    ~ResultGuard()
    {
        if (r)
            PQclear(r);
    }
    ResultGuard(const ResultGuard &) = delete;
    ResultGuard &operator=(const ResultGuard &) = delete;
};

// Digits with an optional minus before them, nothing else: a whole number
// as a literal, which cannot change what the statement around it does.
bool wholeNumberText(QByteArrayView t)
{
    const qsizetype digitsFrom = t.startsWith('-') ? 1 : 0;
    if (t.size() == digitsFrom)
        return false;
    for (qsizetype i = digitsFrom; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9')
            return false;
    return true;
}

// The statement's text walked as Qt's driver reads its positional markers:
// each question mark outside quotes goes to `marker` (false: the text
// cannot be made), every other character to `text` (a question mark inside
// quotes stays itself).
template <typename Text, typename Marker>
bool walkMarkers(const QString &sql, Text &&text, Marker &&marker)
{
    QChar closing;
    for (const QChar ch : sql) {
        if (!closing.isNull()) {
            if (ch == closing)
                closing = QChar();
            text(ch);
        } else if (ch == QLatin1Char('?')) {
            if (!marker())
                return false;
        } else {
            if (ch == QLatin1Char('\'') || ch == QLatin1Char('"') || ch == QLatin1Char('`'))
                closing = ch;
            text(ch);
        }
    }
    return true;
}

// The statement's text with its positional markers numbered, as Qt's
// driver prepares it.
QString numberedMarkers(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + sql.size() / 4);
    int count = 0;
    walkMarkers(
        sql, [&](QChar ch) { out += ch; },
        [&] {
            out += QLatin1Char('$') + QString::number(++count);
            return true;
        });
    return out;
}

// The statement's text with each positional marker replaced by its whole
// number (`values`, digits with an optional minus, each in parentheses).
// Empty when the markers are not as many as the values, or a value is not
// such a number.
QByteArray statementWithNumbers(const QString &sql, const std::vector<QByteArray> &values)
{
    QByteArray out;
    out.reserve(sql.size() + sql.size() / 4);
    QString plain;
    size_t count = 0;
    const bool made = walkMarkers(
        sql, [&](QChar ch) { plain += ch; },
        [&] {
            if (count == values.size())
                return false;
            out += plain.toUtf8();
            plain.clear();
            const QByteArray &v = values[count++];
            if (!wholeNumberText(v))
                return false;
            out += '(' + v + ')';
            return true;
        });
    if (!made || count != values.size())
        return {};
    return out + plain.toUtf8();
}

// The server's error as Qt's driver reports a failed statement: its words,
// the connection's message and the SQL state.
QSqlError driverError(PGconn *pg, const PGresult *res, const char *words)
{
    QString message = QString::fromUtf8(PQerrorMessage(pg));
    QString state;
    if (res) {
        state = QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE));
        message += QStringLiteral("(%1)").arg(state);
    }
    return QSqlError(QStringLiteral("QPSQL: ") + QCoreApplication::translate("QPSQLResult", words), message,
                     QSqlError::StatementError, state);
}

// Each value as the text of Qt's literal for it, where the server reads that
// text as it reads the literal (see Stream and Direct): nothing, a whole
// number (`wholes` gets their places), a text. With `wholeReals`, a
// floating-point number that is a whole number goes as that number (the
// driver writes it without a fraction or exponent). False for anything else.
bool boundTexts(const Params &params, bool wholeReals, std::vector<QByteArray> *values, std::vector<bool> *nulls,
                std::vector<size_t> *wholes)
{
    values->reserve(size_t(params.size()));
    nulls->reserve(size_t(params.size()));
    for (const kovra::Value &p : params) {
        const QVariant v = binding::toBound(p, Kind::Server);
        if (!v.isValid() || v.isNull()) {
            values->emplace_back();
            nulls->push_back(true);
            continue;
        }
        switch (v.metaType().id()) {
        case QMetaType::LongLong:
            values->push_back(QByteArray::number(v.toLongLong()));
            wholes->push_back(values->size() - 1);
            break;
        case QMetaType::Double: {
            const double d = v.toDouble();
            if (!wholeReals || !std::isfinite(d))
                return false;
            // The driver's literal is the variant's text, the shortest that reads back.
            const QByteArray text = v.toString().toLatin1();
            if (!wholeNumberText(text))
                return false;
            values->push_back(text);
            wholes->push_back(values->size() - 1);
            break;
        }
        case QMetaType::QString: {
            const QString text = v.toString();
            if (text.isNull()) {   // the driver writes NULL for it
                values->emplace_back();
                nulls->push_back(true);
                continue;
            }
            if (text.contains(QChar(0)))
                return false;
            values->push_back(text.toUtf8());
            break;
        }
        default:
            return false;
        }
        nulls->push_back(false);
    }
    return true;
}

} // namespace

void Stream::setEnabled(bool on) { g_streamOff.storeRelaxed(on ? 0 : 1); }

bool Stream::enabled() { return g_streamOff.loadRelaxed() == 0; }

quint64 Stream::statementsRead() { return g_statementsRead.loadRelaxed(); }

quint64 Stream::statementsReadInBatches() { return g_statementsInBatches.loadRelaxed(); }

void Stream::setCopyEnabled(bool on) { g_copyOff.storeRelaxed(on ? 0 : 1); }

quint64 Stream::statementsReadByCopy() { return g_statementsByCopy.loadRelaxed(); }

unsigned Stream::columnType(int column) const
{
    return column >= 0 && size_t(column) < m_columns.size() ? m_columns[size_t(column)].type : 0;
}

Stream::Stream(Connection &conn, const QString &sql, const Params &params) : m_conn(conn)
{
    if (!enabled() || conn.kind() != Kind::Server)
        return;
    // Each parameter as the text Qt's driver writes into the statement for
    // it, where the server reads that text the same way as a bound text
    // (see describe): nothing, a whole number, a text. A fraction in a
    // floating-point number would be rounded into a whole-number parameter
    // by the driver's literal and refused as a bound text: Qt's route.
    if (!boundTexts(params, false, &m_values, &m_nulls, &m_wholes))
        return;
    m_pg = pgcopy::handle(conn);
    if (!m_pg)
        return;
    m_source = sql;
    m_sql = numberedMarkers(sql).toUtf8();
    for (size_t i = 0; i < m_values.size(); ++i)
        m_pointers.push_back(m_nulls[i] ? nullptr : m_values[i].constData());
}

Stream::~Stream() = default;

bool Stream::describe(QSqlRecord *record)
{
    auto *pg = static_cast<PGconn *>(m_pg);
    {
        ResultGuard prepared(PQprepare(pg, "", m_sql.constData(), int(m_pointers.size()), nullptr));
        if (PQresultStatus(prepared.r) != PGRES_COMMAND_OK)
            throw DbException(m_conn.recordError(driverError(pg, prepared.r, "Unable to prepare statement"), m_source));
    }
    ResultGuard described(PQdescribePrepared(pg, ""));
    if (PQresultStatus(described.r) != PGRES_COMMAND_OK)
        throw DbException(m_conn.recordError(driverError(pg, described.r, "Unable to prepare statement"), m_source));
    if (PQnparams(described.r) != int(m_pointers.size()) || PQnfields(described.r) == 0)
        return false;   // Qt's route says what is wrong (or runs what gives no rows)
    m_paramTypes.clear();
    for (int i = 0; i < PQnparams(described.r); ++i)
        m_paramTypes.push_back(PQparamtype(described.r, i));
    // A whole number or a text the server takes as Qt's literal: a text in
    // quotes is read by the parameter type's own input, as a bound text is;
    // a whole number as a number into a number or a text.
    for (const size_t i : m_wholes) {
        switch (PQparamtype(described.r, int(i))) {
        case Int2Oid: case Int4Oid: case Int8Oid: case NumericOid: case Float4Oid: case Float8Oid:
        case TextOid: case VarcharOid:
            break;
        default:
            return false;
        }
    }
    // The tables of the columns by their numbers, as the driver names them;
    // those this opening has not named yet are read in one statement.
    QHash<quint32, QString> &known = m_conn.serverTableNames();
    QHash<quint32, QString> tables;
    QByteArray oids("{");
    for (int i = 0; i < PQnfields(described.r); ++i) {
        const Oid t = PQftable(described.r, i);
        if (t == InvalidOid || tables.contains(t))
            continue;
        const auto k = known.constFind(t);
        tables.insert(t, k != known.constEnd() ? k.value() : QString());
        if (k != known.constEnd())
            continue;
        if (oids.size() > 1)
            oids += ',';
        oids += QByteArray::number(t);
    }
    if (oids.size() > 1) {
        oids += '}';
        const char *values[] = {oids.constData()};
        ResultGuard names(PQexecParams(pg, "SELECT oid, relname FROM pg_class WHERE oid = ANY ($1::oid[])", 1,
                                       nullptr, values, nullptr, nullptr, 0));
        if (PQresultStatus(names.r) != PGRES_TUPLES_OK)
            throw DbException(m_conn.recordError(driverError(pg, names.r, "Unable to create query"), m_source));
        for (int r = 0; r < PQntuples(names.r); ++r) {
            const quint32 t = quint32(std::strtoul(PQgetvalue(names.r, r, 0), nullptr, 10));
            const QString name = QString::fromUtf8(PQgetvalue(names.r, r, 1));
            tables.insert(t, name);
            known.insert(t, name);
        }
    }
    *record = driverRecord(described.r, tables);
    m_columns.clear();
    for (int i = 0; i < PQnfields(described.r); ++i)
        m_columns.push_back({QByteArray(PQfname(described.r, i)), PQftype(described.r, i), PQfmod(described.r, i),
                             PQftable(described.r, i), PQfformat(described.r, i)});
    return true;
}

bool Stream::sameColumns(const void *result) const
{
    const auto *res = static_cast<const PGresult *>(result);
    if (PQnfields(res) != int(m_columns.size()))
        return false;
    for (int i = 0; i < PQnfields(res); ++i) {
        const Column &c = m_columns[size_t(i)];
        if (c.type != PQftype(res, i) || c.modifier != PQfmod(res, i) || c.table != PQftable(res, i)
            || c.format != PQfformat(res, i) || c.name != PQfname(res, i))
            return false;
    }
    return true;
}

bool Stream::run(Rows row)
{
    return runRows(true, row);
}

bool Stream::runWhole(Rows row)
{
    return runRows(false, row);
}

bool Stream::runRows(bool singleRow, Rows row)
{
    auto *pg = static_cast<PGconn *>(m_pg);
    if (singleRow && PQtransactionStatus(pg) == PQTRANS_INTRANS && cursorReads(m_source))
        return runBatches(row);
    // Whatever the server still sends for this statement is read, so that
    // the connection is idle for the next one.
    const auto drain = [pg] {
        while (PGresult *r = PQgetResult(pg))
            PQclear(r);
    };
    if (!PQsendQueryParams(pg, m_sql.constData(), int(m_pointers.size()), nullptr, m_pointers.data(), nullptr,
                           nullptr, 0)) {
        const QSqlError e = driverError(pg, nullptr, "Unable to send query");
        drain();
        throw DbException(m_conn.recordError(e, m_source));
    }
    if (singleRow)
        PQsetSingleRowMode(pg);
    g_statementsRead.fetchAndAddRelaxed(1);
    bool first = true;
    for (;;) {
        ResultGuard res(PQgetResult(pg));
        if (!res.r)
            break;
        const ExecStatusType status = PQresultStatus(res.r);
        if (first && (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK)) {
            first = false;
            // Another session changed a table between the description and
            // the run: nothing was read, the caller reads through Qt.
            if (!sameColumns(res.r)) {
                PQclear(res.r);
                res.r = nullptr;
                drain();
                return false;
            }
        }
        if (status == PGRES_SINGLE_TUPLE || (!singleRow && status == PGRES_TUPLES_OK)) {
            try {
                for (int i = 0, n = PQntuples(res.r); i < n; ++i)
                    row(res.r, i);
            } catch (...) {
                drain();
                throw;
            }
            continue;
        }
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
            continue;   // the end of the rows
        const QSqlError e = driverError(pg, res.r, "Unable to create query");
        PQclear(res.r);
        res.r = nullptr;
        drain();
        throw DbException(m_conn.recordError(e, m_source));
    }
    return true;
}

void *Stream::declareAndFetchFirst(const QByteArray &declare, const QByteArray &fetch)
{
    auto *pg = static_cast<PGconn *>(m_pg);
    // The first failure is the reading's, in the words the connection had
    // for it then (as when each statement went alone); what the server
    // says after it is read and let go.
    std::optional<QSqlError> failed;
    PGresult *fetched = nullptr;
    const auto failWith = [&](const PGresult *res, const char *words) {
        if (!failed)
            failed = driverError(pg, res, words);
    };
    const bool sent = PQenterPipelineMode(pg) == 1;
    if (!sent || !PQsendQueryParams(pg, declare.constData(), int(m_pointers.size()), nullptr, m_pointers.data(),
                                    nullptr, nullptr, 0)
        || !PQsendQueryParams(pg, fetch.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0)
        || !PQpipelineSync(pg)) {
        failWith(nullptr, "Unable to send query");
    } else {
        // Results of the DECLARE, an end, those of the FETCH, an end, then
        // the Sync's. A lost session ends it early.
        int query = 0;
        int ends = 0;
        for (;;) {
            PGresult *r = PQgetResult(pg);
            if (!r) {
                if (PQstatus(pg) == CONNECTION_BAD || ++ends > 2)
                    break;
                ++query;
                continue;
            }
            ends = 0;
            const ExecStatusType st = PQresultStatus(r);
            if (st == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                break;
            }
            if (query == 0 && st != PGRES_COMMAND_OK)
                failWith(r, "Unable to create query");
            else if (query == 1 && st == PGRES_TUPLES_OK && !fetched && !failed)
                fetched = r, r = nullptr;
            else if (query >= 1 && st != PGRES_TUPLES_OK && st != PGRES_PIPELINE_ABORTED)
                failWith(r, "Unable to create query");
            if (r)
                PQclear(r);
        }
    }
    if (PQpipelineStatus(pg) != PQ_PIPELINE_OFF && !PQexitPipelineMode(pg)) {
        // Left mid-way (a lost session): whatever is still there is read,
        // so that nothing of it is taken for the next statement's.
        while (PGresult *r = PQgetResult(pg))
            PQclear(r);
        PQexitPipelineMode(pg);
    }
    if (!failed && !fetched)
        failWith(nullptr, "Unable to create query");
    if (failed) {
        if (fetched)
            PQclear(fetched);
        throw DbException(m_conn.recordError(*failed, m_source));
    }
    return fetched;
}

bool Stream::runBatches(Rows row)
{
    auto *pg = static_cast<PGconn *>(m_pg);
    // One statement's results; the connection idle after it. Null only when
    // the statement could not be sent (the error thrown then).
    const auto exec = [&](const QByteArray &sql, bool withParams) {
        const int sent = withParams ? PQsendQueryParams(pg, sql.constData(), int(m_pointers.size()), nullptr,
                                                        m_pointers.data(), nullptr, nullptr, 0)
                                    : PQsendQueryParams(pg, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        if (!sent) {
            const QSqlError e = driverError(pg, nullptr, "Unable to send query");
            while (PGresult *r = PQgetResult(pg))
                PQclear(r);
            throw DbException(m_conn.recordError(e, m_source));
        }
        // The first failure, else the first result.
        PGresult *kept = nullptr;
        while (PGresult *r = PQgetResult(pg)) {
            const ExecStatusType st = PQresultStatus(r);
            const bool failed = st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK;
            if (!kept || (failed && (PQresultStatus(kept) == PGRES_COMMAND_OK || PQresultStatus(kept) == PGRES_TUPLES_OK))) {
                if (kept)
                    PQclear(kept);
                kept = r;
            } else {
                PQclear(r);
            }
        }
        return kept;
    };
    const auto fail = [&](const PGresult *res) {
        throw DbException(m_conn.recordError(driverError(pg, res, "Unable to create query"), m_source));
    };
    const QByteArray name = QByteArrayLiteral("kovra_rows_") + QByteArray::number(g_cursorSerial.fetchAndAddRelaxed(1) + 1);
    const QByteArray fetch = QByteArrayLiteral("FETCH FORWARD ") + QByteArray::number(BatchRows)
        + QByteArrayLiteral(" FROM ") + name;
    // Closed when the rows are read or the caller stops them; a failure of
    // the server aborted the transaction, which drops the cursor with it.
    const auto close = [&] {
        ResultGuard closed(exec(QByteArrayLiteral("CLOSE ") + name, false));
        if (PQresultStatus(closed.r) != PGRES_COMMAND_OK)
            fail(closed.r);
    };
    g_statementsRead.fetchAndAddRelaxed(1);
    const QByteArray declare = QByteArrayLiteral("DECLARE ") + name + QByteArrayLiteral(" NO SCROLL CURSOR FOR ") + m_sql;
    // The declaration and the first batch go in one round trip: most of the
    // readings inside a transaction fit in their first batch, and a round
    // trip of its own for the declaration cost the server and the program as
    // much as the batch. The server runs the FETCH only when the DECLARE
    // went through (its failure skips the rest up to the Sync), so each
    // answers as it did on its own.
    ResultGuard firstBatch(static_cast<PGresult *>(declareAndFetchFirst(declare, fetch)));
    g_statementsInBatches.fetchAndAddRelaxed(1);
    for (bool first = true;; first = false) {
        ResultGuard res(first ? std::exchange(firstBatch.r, nullptr) : exec(fetch, false));
        if (PQresultStatus(res.r) != PGRES_TUPLES_OK)
            fail(res.r);
        // Another session changed a table between the description and the
        // run: nothing was read, the caller reads through Qt.
        if (first && !sameColumns(res.r)) {
            close();
            return false;
        }
        const int n = PQntuples(res.r);
        try {
            for (int i = 0; i < n; ++i)
                row(res.r, i);
        } catch (...) {
            try {
                close();
            } catch (...) {
            }
            throw;
        }
        if (n < BatchRows)
            break;
    }
    close();
    return true;
}

bool Stream::runCopy(CopyRows row)
{
    auto *pg = static_cast<PGconn *>(m_pg);
    if (!pg || g_copyOff.loadRelaxed() != 0 || m_columns.empty() || PQtransactionStatus(pg) != PQTRANS_INTRANS
        || !cursorReads(m_source) || m_paramTypes.size() != m_values.size()
        || qstrcmp(pg_encoding_to_char(PQclientEncoding(pg)), "UTF8") != 0)
        return false;
    // A number written into the statement is read as the marker's value
    // only where the server took the marker as a whole number.
    for (size_t i = 0; i < m_values.size(); ++i) {
        if (m_nulls[i] || std::find(m_wholes.begin(), m_wholes.end(), i) == m_wholes.end())
            return false;
        const unsigned t = m_paramTypes[i];
        if (t != Int2Oid && t != Int4Oid && t != Int8Oid)
            return false;
    }
    const QByteArray statement = statementWithNumbers(m_source, m_values);
    if (statement.isEmpty())
        return false;
    const QByteArray copy = QByteArrayLiteral("COPY (") + statement + QByteArrayLiteral(") TO STDOUT");
    const auto drain = [pg] {
        while (PGresult *r = PQgetResult(pg))
            PQclear(r);
    };
    if (!PQsendQueryParams(pg, copy.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0)) {
        const QSqlError e = driverError(pg, nullptr, "Unable to send query");
        drain();
        throw DbException(m_conn.recordError(e, m_source));
    }
    g_statementsRead.fetchAndAddRelaxed(1);
    g_statementsByCopy.fetchAndAddRelaxed(1);
    {
        ResultGuard started(PQgetResult(pg));
        if (PQresultStatus(started.r) != PGRES_COPY_OUT) {
            const QSqlError e = driverError(pg, started.r, "Unable to create query");
            PQclear(std::exchange(started.r, nullptr));
            drain();
            throw DbException(m_conn.recordError(e, m_source));
        }
        if (PQnfields(started.r) != int(m_columns.size()) || PQbinaryTuples(started.r)) {
            // Not the described columns: the rest is read and let go.
            PQclear(std::exchange(started.r, nullptr));
            char *line = nullptr;
            while (PQgetCopyData(pg, &line, 0) > 0)
                PQfreemem(line);
            drain();
            return false;
        }
    }
    // Every line is read to the end of the COPY, whatever happens to one:
    // the connection must be idle for the next statement.
    bool readable = true;
    std::exception_ptr stopped;
    std::vector<CopyField> fields;
    char *line = nullptr;
    int n = 0;
    while ((n = PQgetCopyData(pg, &line, 0)) > 0) {
        if (readable && !stopped) {
            // The line is this reader's until it is freed: split where it
            // lies, its fields handed over before it goes.
            if (!splitCopyLine(line, n, int(m_columns.size()), &fields)) {
                readable = false;
            } else {
                try {
                    row(fields);
                } catch (...) {
                    stopped = std::current_exception();
                }
            }
        }
        PQfreemem(line);
    }
    std::optional<QSqlError> failed;
    if (n == -2)
        failed = driverError(pg, nullptr, "Unable to create query");
    while (PGresult *r = PQgetResult(pg)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && !failed)
            failed = driverError(pg, r, "Unable to create query");
        PQclear(r);
    }
    if (failed)
        throw DbException(m_conn.recordError(*failed, m_source));
    if (stopped)
        std::rethrow_exception(stopped);
    return readable;
}

// ===================================================================== Direct

namespace {

QAtomicInteger<int> g_directOff;
QAtomicInteger<quint64> g_directRun;

} // namespace

void Direct::setEnabled(bool on) { g_directOff.storeRelaxed(on ? 0 : 1); }

bool Direct::enabled() { return g_directOff.loadRelaxed() == 0; }

quint64 Direct::statementsRun() { return g_directRun.loadRelaxed(); }

Direct::Direct(Connection &conn, const QString &engineText, const Params &params) : m_conn(conn)
{
    if (!enabled() || conn.kind() != Kind::Server)
        return;
    std::vector<bool> nulls;
    std::vector<size_t> wholes;
    if (!boundTexts(params, true, &m_values, &nulls, &wholes))
        return;
    m_pg = pgcopy::handle(conn);
    if (!m_pg)
        return;
    m_sql = numberedMarkers(engineText).toUtf8();
    m_pointers.reserve(m_values.size());
    for (size_t i = 0; i < m_values.size(); ++i)
        m_pointers.push_back(nulls[i] ? nullptr : m_values[i].constData());
}

Direct::~Direct()
{
    if (m_result)
        PQclear(static_cast<PGresult *>(m_result));
}

void Direct::take(void *result, const char *words, const QString &source)
{
    auto *pg = static_cast<PGconn *>(m_pg);
    auto *res = static_cast<PGresult *>(result);
    // Whatever else the server sends for it is read: the connection is idle
    // for the next statement, Qt's driver's included.
    while (PGresult *r = PQgetResult(pg))
        PQclear(r);
    const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        if (m_result)
            PQclear(static_cast<PGresult *>(m_result));
        m_result = res;
        return;
    }
    const QSqlError e = driverError(pg, res, words);
    if (res)
        PQclear(res);
    throw DbException(m_conn.recordError(e, source));
}

void Direct::runOnce(const QString &source, bool firstRow)
{
    auto *pg = static_cast<PGconn *>(m_pg);
    g_directRun.fetchAndAddRelaxed(1);
    PGresult *res = nullptr;
    // A statement without values goes as a simple query, as Qt's driver sends
    // one: the server then lists no portal of its own among the session's
    // cursors while it runs.
    if (!firstRow) {
        res = PQexecParams(pg, m_sql.constData(), int(m_pointers.size()), nullptr, m_pointers.data(), nullptr, nullptr, 0);
    } else if (m_pointers.empty() ? PQsendQuery(pg, m_sql.constData())
                                  : PQsendQueryParams(pg, m_sql.constData(), int(m_pointers.size()), nullptr,
                                                      m_pointers.data(), nullptr, nullptr, 0)) {
        PQsetSingleRowMode(pg);
        res = PQgetResult(pg);
        const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            while (PGresult *r = PQgetResult(pg))
                PQclear(r);
            m_result = res;
            return;
        }
    } else {
        take(nullptr, "Unable to send query", source);
    }
    // Qt's driver reports a statement the server refuses to parse as not
    // prepared, and one that fails while it runs as not run.
    const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const bool refused = state && qstrncmp(state, "42", 2) == 0 && qstrcmp(state, "42501") != 0;
    take(res, refused ? "Unable to prepare statement" : "Unable to create query", source);
}

int Direct::rows() const { return m_result ? PQntuples(static_cast<PGresult *>(m_result)) : 0; }

void Direct::prepare(const QByteArray &name, const QString &source)
{
    auto *pg = static_cast<PGconn *>(m_pg);
    take(PQprepare(pg, name.constData(), m_sql.constData(), int(m_pointers.size()), nullptr),
         "Unable to prepare statement", source);
}

void Direct::runPrepared(const QByteArray &name, const QString &source)
{
    auto *pg = static_cast<PGconn *>(m_pg);
    g_directRun.fetchAndAddRelaxed(1);
    take(PQexecPrepared(pg, name.constData(), int(m_pointers.size()), m_pointers.data(), nullptr, nullptr, 0),
         "Unable to create query", source);
}

long Direct::rowsAffected() const
{
    if (!m_result)
        return -1;
    return std::atol(PQcmdTuples(static_cast<PGresult *>(m_result)));
}

} // namespace kovra::db::pgrows
