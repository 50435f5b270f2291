#include "Catalog.h"

#include "JetFunctions.h"
#include "PgRows.h"
#include "Schema.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <libpq-fe.h>

namespace kovra::db {

namespace {

// Runs a probe with bound values and returns its first column. On a server
// a name the probe compares is lowered as `(SELECT lower(?))`: the kept
// statement's generic plan would otherwise lower the value again for every
// row of the catalog it scans.
QStringList listOf(Connection &c, const QString &sql, const Params &params = {})
{
    if (c.kind() == Kind::Server) {
        // One round trip, not Qt's three (see PgRows.h), on the session's
        // statement kept by name: a month asks the same few probes a hundred
        // times, and parsing and planning each anew cost the server more than
        // running it. Still asked each time, so what another workstation
        // created is seen. Each value as text, as bound below.
        Params texts;
        texts.reserve(params.size());
        for (const kovra::Value &p : params)
            texts << kovra::Value(p.toString());
        QStringList out;
        if (c.readKeptCatalog(sql, texts, [&](const void *result) {
                for (int r = 0, n = PQntuples(static_cast<const PGresult *>(result)); r < n; ++r)
                    out << pgrows::driverValue(result, r, 0).toString();
            }))
            return out;
    }
    QSqlQuery q(c.database());
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const kovra::Value &p : params)
            q.addBindValue(p.toString());
        ok = q.exec();
    }
    if (!ok)
        throw DbException(c.recordError(q.lastError(), sql));
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QString tableSpelling(const QString &n)
{
    if (const TableDef *t = SchemaRegistry::global().table(n))
        return t->name;
    if (const ViewDef *v = SchemaRegistry::global().view(n))
        return v->name;
    return n;
}

QStringList spelled(QStringList names)
{
    for (QString &n : names)
        n = tableSpelling(n);
    return names;
}

// The schema's relations of the given kinds (pg_class.relkind) the user may
// see, as information_schema.tables lists them: read from the catalog
// itself, since the standard views cost several milliseconds a question on
// a new session, and the opening of a database asks a dozen.
const char *kPgObjects =
    "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "WHERE n.nspname = ANY (pg_catalog.current_schemas(false)) "
    "AND n.nspname NOT IN ('pg_catalog', 'information_schema') AND c.relkind IN (%1) "
    "AND (pg_catalog.pg_has_role(c.relowner, 'USAGE') "
    "OR pg_catalog.has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER') "
    "OR pg_catalog.has_any_column_privilege(c.oid, 'SELECT, INSERT, UPDATE, REFERENCES'))";

const char *const PgTables = "'r', 'p'";
const char *const PgViews = "'v'";

QString pgObjects(const char *kinds) { return QString::fromLatin1(kPgObjects).arg(QString::fromLatin1(kinds)); }

} // namespace

QStringList Catalog::tables() const
{
    if (!m_conn.isOpen())
        return {};
    switch (m_conn.kind()) {
    case Kind::Embedded:
        return spelled(listOf(m_conn, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                     "AND name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY name")));
    case Kind::Server:
        return spelled(listOf(m_conn, pgObjects(PgTables) + QStringLiteral(" ORDER BY c.relname")));
    case Kind::Odbc:
        return m_conn.database().tables(QSql::Tables);
    }
    return {};
}

QStringList Catalog::views() const
{
    if (!m_conn.isOpen())
        return {};
    switch (m_conn.kind()) {
    case Kind::Embedded:
        return spelled(listOf(m_conn, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name")));
    case Kind::Server:
        return spelled(listOf(m_conn, pgObjects(PgViews) + QStringLiteral(" ORDER BY c.relname")));
    case Kind::Odbc:
        return m_conn.database().tables(QSql::Views);
    }
    return {};
}

QStringList Catalog::procedures() const
{
    if (!m_conn.isOpen() || m_conn.kind() != Kind::Server)
        return {};
    const QStringList ours = jet::functionNames();
    QStringList out;
    const QStringList all = listOf(m_conn, QStringLiteral(
        "SELECT DISTINCT p.proname FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
        "WHERE n.nspname IN ('public', 'dbo') ORDER BY p.proname"));
    for (const QString &p : all)
        if (!ours.contains(p))
            out << p;
    return out;
}

QStringList Catalog::columns(const QString &table) const
{
    if (!m_conn.isOpen())
        return {};
    QStringList names;
    switch (m_conn.kind()) {
    case Kind::Embedded:
        // The table-valued pragma takes the table name as a bound value.
        names = listOf(m_conn, QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {kovra::Value(table)});
        break;
    case Kind::Server:
        // As information_schema.columns lists them, from the catalog itself.
        names = listOf(m_conn, QStringLiteral(
            "SELECT a.attname FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = ANY (pg_catalog.current_schemas(false)) "
            "AND n.nspname NOT IN ('pg_catalog', 'information_schema') AND c.relkind IN ('r', 'v', 'f', 'p') "
            "AND a.attnum > 0 AND NOT a.attisdropped AND lower(c.relname) = (SELECT lower(?)) "
            "AND (pg_catalog.pg_has_role(c.relowner, 'USAGE') "
            "OR pg_catalog.has_column_privilege(c.oid, a.attnum, 'SELECT, INSERT, UPDATE, REFERENCES')) "
            "ORDER BY n.nspname, a.attnum"), {kovra::Value(table)});
        break;
    case Kind::Odbc: {
        const QSqlRecord r = m_conn.database().record(table);
        for (int i = 0; i < r.count(); ++i)
            names << r.fieldName(i);
        break;
    }
    }
    QStringList out;
    for (const QString &n : names) {
        const QString c = SchemaRegistry::global().canonicalColumn(n, table);
        const QString s = c.isEmpty() ? n : c;
        if (!out.contains(s, Qt::CaseInsensitive))
            out << s;
    }
    return out;
}

static bool anyRow(Connection &c, const QString &sql, const QString &name)
{
    return !listOf(c, sql, {kovra::Value(name)}).isEmpty();
}

bool Catalog::hasTable(const QString &name) const
{
    if (!m_conn.isOpen() || name.trimmed().isEmpty())
        return false;
    switch (m_conn.kind()) {
    case Kind::Embedded:
        return anyRow(m_conn, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"), name);
    case Kind::Server:
        return anyRow(m_conn, pgObjects(PgTables) + QStringLiteral(" AND lower(c.relname) = (SELECT lower(?))"), name);
    case Kind::Odbc:
        return tables().contains(name, Qt::CaseInsensitive);
    }
    return false;
}

bool Catalog::hasView(const QString &name) const
{
    if (!m_conn.isOpen() || name.trimmed().isEmpty())
        return false;
    switch (m_conn.kind()) {
    case Kind::Embedded:
        return anyRow(m_conn, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'view' AND lower(name) = lower(?)"), name);
    case Kind::Server:
        return anyRow(m_conn, pgObjects(PgViews) + QStringLiteral(" AND lower(c.relname) = (SELECT lower(?))"), name);
    case Kind::Odbc:
        return views().contains(name, Qt::CaseInsensitive);
    }
    return false;
}

bool Catalog::hasTableOrView(const QString &name) const
{
    return hasTable(name) || hasView(name);
}

bool Catalog::hasColumn(const QString &table, const QString &column) const
{
    return columns(table).contains(column.trimmed(), Qt::CaseInsensitive);
}

namespace {

// The ranges of pg_proc's names (its index on the name) that can hold a
// name equal to `asked` but for letter case, for a name of ASCII letters,
// digits and underscores: six half-open [from, to) pairs and the start of
// one open range, as the probe below binds them. The server's lower() maps
// an ASCII character to one character, never to another ASCII character
// than its case pair, so a name lowered as the asked one either starts with
// a case variant of its first two characters or holds a character outside
// ASCII (whose bytes sort after every ASCII one, DEL taken in as well)
// within them: the ranges cover both, and lower() still decides on the few
// names they find. Empty for any other name: the whole catalog is then read.
QStringList procedureRanges(const QString &asked)
{
    if (asked.isEmpty())
        return {};
    for (const QChar c : asked)
        if (!(c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char('_'))))
            return {};
    const QChar del(0x7f);
    auto variants = [](QChar c) {
        return QList<QChar>{QChar(c.toLower()), QChar(c.toUpper())};
    };
    auto after = [](QString s) {   // the first text past every one s begins
        s.back() = QChar(s.back().unicode() + 1);
        return s;
    };
    QStringList out;
    const QList<QChar> first = variants(asked.at(0));
    // A character outside ASCII second.
    for (const QChar a : first)
        out << (QString(a) + del) << after(QString(a));
    // Both first characters ASCII: the case variants of the two (of a name
    // of one character, that character and nothing or an ASCII one after).
    for (const QChar a : first) {
        if (asked.size() == 1) {
            out << QString(a) << (QString(a) + del) << QString(a) << (QString(a) + del);
            continue;
        }
        for (const QChar b : variants(asked.at(1)))
            out << (QString(a) + b) << after(QString(a) + b);
    }
    // A character outside ASCII first.
    out << QString(del);
    return out;
}

} // namespace

bool Catalog::hasProcedure(const QString &name) const
{
    if (!m_conn.isOpen() || m_conn.kind() != Kind::Server || name.trimmed().isEmpty())
        return false;
    // The functions of that name alone: every fill of a return asks, and
    // listing all of them took the server milliseconds each time. Found
    // through the catalog's index on the name where the name allows it
    // (lowering every name of the catalog was most of the probe's time).
    const QString asked = name.trimmed();
    const QStringList ours = jet::functionNames();
    const QString head = QStringLiteral(
        "SELECT DISTINCT p.proname FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
        "WHERE n.nspname IN ('public', 'dbo') AND lower(p.proname) = (SELECT lower(?))");
    const QStringList ranges = procedureRanges(asked);
    QStringList named;
    if (ranges.isEmpty()) {
        named = listOf(m_conn, head, {kovra::Value(asked)});
    } else {
        QStringList arms;
        Params params{kovra::Value(asked)};
        for (int i = 0; i + 1 < ranges.size(); i += 2) {
            arms << QStringLiteral("(p.proname >= CAST(? AS name) AND p.proname < CAST(? AS name))");
            params << kovra::Value(ranges.at(i)) << kovra::Value(ranges.at(i + 1));
        }
        arms << QStringLiteral("p.proname >= CAST(? AS name)");
        params << kovra::Value(ranges.back());
        named = listOf(m_conn, head + QStringLiteral(" AND (") + arms.join(QStringLiteral(" OR ")) + QLatin1Char(')'),
                       params);
    }
    for (const QString &p : named)
        if (!ours.contains(p) && p.compare(asked, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace kovra::db
