#include "Catalog.h"

#include "JetFunctions.h"
#include "Schema.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace kovra::db {

namespace {

// Runs a probe with bound values and returns its first column.
QStringList listOf(Connection &c, const QString &sql, const Params &params = {})
{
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

const char *kPgObjects =
    "SELECT table_name FROM information_schema.tables "
    "WHERE table_schema = ANY (pg_catalog.current_schemas(false)) "
    "AND table_schema NOT IN ('pg_catalog', 'information_schema') AND table_type IN (%1)";

QString pgObjects(const char *types) { return QString::fromLatin1(kPgObjects).arg(QString::fromLatin1(types)); }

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
        return spelled(listOf(m_conn, pgObjects("'BASE TABLE'") + QStringLiteral(" ORDER BY table_name")));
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
        return spelled(listOf(m_conn, pgObjects("'VIEW'") + QStringLiteral(" ORDER BY table_name")));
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
        names = listOf(m_conn, QStringLiteral(
            "SELECT c.column_name FROM information_schema.columns c "
            "WHERE c.table_schema = ANY (pg_catalog.current_schemas(false)) "
            "AND c.table_schema NOT IN ('pg_catalog', 'information_schema') AND lower(c.table_name) = lower(?) "
            "ORDER BY c.table_schema, c.ordinal_position"), {kovra::Value(table)});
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
        return anyRow(m_conn, pgObjects("'BASE TABLE'") + QStringLiteral(" AND lower(table_name) = lower(?)"), name);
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
        return anyRow(m_conn, pgObjects("'VIEW'") + QStringLiteral(" AND lower(table_name) = lower(?)"), name);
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

bool Catalog::hasProcedure(const QString &name) const
{
    if (!m_conn.isOpen() || m_conn.kind() != Kind::Server || name.trimmed().isEmpty())
        return false;
    return procedures().contains(name.trimmed(), Qt::CaseInsensitive);
}

} // namespace kovra::db
