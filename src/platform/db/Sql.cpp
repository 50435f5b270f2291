/*
 * Builds small pieces of SQL text (names, date literals, row limits, parameter lists, array
 * values) and adapts whole statements to the engine that will run them. Names are quoted only when
 * they collide with a keyword, in the spelling the schema registry holds. Statement rewriting goes
 * through one scanner that hands over only the text outside quotes and comments, so data and
 * quoted names come out unchanged. The functions keep no state besides the word list and the
 * patterns, each built once on first use.
 */
#include "Sql.h"

#include "Schema.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>

namespace kovra::db::sql {

namespace {

// Words that cannot stand as a column or table name on PostgreSQL 15
// (reserved and type/function-name keywords) or on SQLite 3.40.
const QSet<QString> &reservedWords()
{
    // Entries must be lower case, because isReserved() lowers the name before looking it up.
    static const QSet<QString> words = [] {
        const char *const list[] = {
            // PostgreSQL reserved
            "all", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric", "both", "case", "cast",
            "check", "collate", "column", "constraint", "create", "current_catalog", "current_date", "current_role",
            "current_time", "current_timestamp", "current_user", "default", "deferrable", "desc", "distinct", "do",
            "else", "end", "except", "false", "fetch", "for", "foreign", "from", "grant", "group", "having", "in",
            "initially", "intersect", "into", "lateral", "leading", "limit", "localtime", "localtimestamp", "not",
            "null", "offset", "on", "only", "or", "order", "placing", "primary", "references", "returning", "select",
            "session_user", "some", "symmetric", "table", "then", "to", "trailing", "true", "union", "unique", "user",
            "using", "variadic", "when", "where", "window", "with",
            // PostgreSQL type/function-name keywords (not allowed as column names)
            "authorization", "binary", "collation", "concurrently", "cross", "current_schema", "freeze", "full",
            "ilike", "inner", "is", "isnull", "join", "left", "like", "natural", "notnull", "outer", "overlaps",
            "right", "similar", "tablesample", "verbose",
            // SQLite keywords that are not identifiers
            "add", "alter", "autoincrement", "between", "commit", "delete", "drop", "escape", "exists", "index",
            "insert", "set", "transaction", "update", "values"};
        QSet<QString> s;
        for (const char *w : list)
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

QString quotePart(const QString &part)
{
    if (part.startsWith(QLatin1Char('"')) || !isReserved(part))
        return part;
    // Quoting makes PostgreSQL compare case exactly, so the registered spelling is used; a name
    // the registry does not know keeps the caller's spelling.
    QString canon = SchemaRegistry::global().canonicalColumn(part);
    if (canon.isEmpty())
        canon = part;
    return QLatin1Char('"') + canon + QLatin1Char('"');
}

// Applies fn to the stretches of text outside string literals, quoted
// names and comments.
template <typename F>
QString outsideLiterals(const QString &sql, F fn)
{
    QString out;
    QString plain;
    const int n = int(sql.size());
    int i = 0;
    // The pending text must go out before a quoted stretch or comment is copied, or the pieces
    // would change order. As fn gets each stretch separately, a pattern cannot match across a
    // literal.
    auto flush = [&] {
        if (!plain.isEmpty()) {
            out += fn(plain);
            plain.clear();
        }
    };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`')) {
            flush();
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == close) {
                    // A doubled quote is part of the content: in 'it''s' the scan steps over both
                    // middle quotes and ends at the last one. A bracketed name ends at its first
                    // closing bracket.
                    if (close != QLatin1Char(']') && j + 1 < n && sql.at(j + 1) == close) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            // Without a closing quote j is n, and the rest of the statement is copied as it is.
            out += sql.mid(i, qMin(j + 1, n) - i);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            flush();
            int j = int(sql.indexOf(QLatin1Char('\n'), i));
            if (j < 0) j = n;
            out += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            flush();
            int j = int(sql.indexOf(QLatin1String("*/"), i + 2));
            j = j < 0 ? n : j + 2;
            out += sql.mid(i, j - i);
            i = j;
        } else {
            plain += c;
            ++i;
        }
    }
    flush();
    return out;
}

} // namespace

bool isReserved(const QString &identifier)
{
    return reservedWords().contains(identifier.trimmed().toLower());
}

QString name(const QString &identifier)
{
    if (!identifier.contains(QLatin1Char('.')))
        return quotePart(identifier);
    // Each part is judged alone: t.order becomes t."order" when the registry has no other
    // spelling.
    QStringList parts = identifier.split(QLatin1Char('.'));
    for (QString &p : parts)
        p = quotePart(p);
    return parts.join(QLatin1Char('.'));
}

QString dateLiteral(const QDate &d, Kind k, bool endOfDay)
{
    // A comparison with NULL is never true, so a condition on an invalid date selects no rows.
    if (!d.isValid())
        return QStringLiteral("NULL");
    const QString day = QLocale::c().toString(d, QStringLiteral("yyyy-MM-dd"));
    switch (k) {
    case Kind::Embedded:
        // As dates are stored: the bare date at midnight.
        return endOfDay ? QStringLiteral("'%1 23:59:59'").arg(day) : QStringLiteral("'%1'").arg(day);
    case Kind::Odbc:
        // The ODBC date escape holds no time, so endOfDay changes nothing here.
        return QStringLiteral("{d '%1'}").arg(day);
    case Kind::Server:
        return QStringLiteral("TIMESTAMP '%1 %2'").arg(day, endOfDay ? QStringLiteral("23:59:59") : QStringLiteral("00:00:00"));
    }
    return QStringLiteral("NULL");
}

QString limit(int n)
{
    // A negative count becomes LIMIT 0; passed on, it would mean no limit on SQLite and an error
    // on PostgreSQL.
    return QStringLiteral("LIMIT %1").arg(qMax(0, n));
}

// For 3 the result is "?, ?, ?"; for 0 it is empty.
QString placeholders(qsizetype n)
{
    QString s;
    s.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i)
        s += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return s;
}

// Writes PostgreSQL's array text. Every element is quoted, so commas, braces, empty strings and
// the word NULL stay plain text: the values a"b and c,d give {"a\"b","c,d"}, an empty list {}.
// Single quotes are not doubled, so the result is to be bound as a value, not pasted into a
// statement.
QString arrayText(const QStringList &values)
{
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        out += QLatin1Char('"');
        for (const QChar c : values.at(i)) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                out += QLatin1Char('\\');
            out += c;
        }
        out += QLatin1Char('"');
    }
    out += QLatin1Char('}');
    return out;
}

QString forEngine(const QString &sqlText, Kind k)
{
    if (k == Kind::Embedded) {
        // SQLite reads bare left and right as join keywords, so a call needs the name quoted: LEFT
        // (x, 1) becomes "left" (x, 1). LEFT JOIN stays, having no parenthesis right after the
        // word.
        static const QRegularExpression re(QStringLiteral("\\b(left|right)(\\s*)\\("),
                                           QRegularExpression::CaseInsensitiveOption);
        if (!sqlText.contains(re))
            return sqlText;
        return outsideLiterals(sqlText, [](const QString &s) {
            QString t = s;
            QRegularExpressionMatchIterator it = re.globalMatch(s);
            QList<QRegularExpressionMatch> ms;
            while (it.hasNext()) ms.append(it.next());
            // Replacing from the last match back keeps the earlier offsets valid, as each
            // replacement adds two characters.
            for (int i = int(ms.size()) - 1; i >= 0; --i) {
                const auto &m = ms.at(i);
                t.replace(m.capturedStart(), m.capturedLength(),
                          QLatin1Char('"') + m.captured(1).toLower() + QLatin1Char('"') + m.captured(2) + QLatin1Char('('));
            }
            return t;
        });
    }
    if (k == Kind::Server) {
        // PostgreSQL takes int as a type name, so int(x) is sent as kovra_int(x), a function the
        // database must have. The lookbehind spares point(x) and t.int(x), and also kovra_int(
        // itself, so a second pass changes nothing.
        static const QRegularExpression re(QStringLiteral("(?<![\\w.\"])int(\\s*)\\("),
                                           QRegularExpression::CaseInsensitiveOption);
        if (!sqlText.contains(re))
            return sqlText;
        return outsideLiterals(sqlText, [](const QString &s) {
            QString t = s;
            t.replace(re, QStringLiteral("kovra_int\\1("));
            return t;
        });
    }
    return sqlText;
}

} // namespace kovra::db::sql
