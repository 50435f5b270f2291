/*
 * Creates missing tables and columns of the annual forms from their declared schema, so the SQL is
 * derived from the same definitions for each engine. The registry is built once, on first use.
 */
#include "TabeleObrazaca.h"

#include "schema/FormsAnnualTables.h"

#include "platform/db/Connection.h"
#include "platform/db/Schema.h"

namespace kovra::forms_annual {

using kovra::db::SchemaRegistry;

const SchemaRegistry &tabeleObrazaca()
{
    static const SchemaRegistry reg = [] {
        SchemaRegistry r;
        registerFormsAnnualTables(r);
        return r;
    }();
    return reg;
}

void napraviTabelu(kovra::db::Connection &conn, const QString &tabela)
{
    // The table must be declared in the registry, since the lookup result is used directly.
    for (const QString &sql : SchemaRegistry::createTableSql(*tabeleObrazaca().table(tabela), conn.kind()))
        conn.execute(sql);
}

void dodajKolonu(kovra::db::Connection &conn, const QString &tabela, const QString &kolona)
{
    // Both names must be declared, for the same reason.
    const auto *c = tabeleObrazaca().table(tabela)->column(kolona);
    conn.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(tabela, SchemaRegistry::columnSql(*c, conn.kind())));
}

} // namespace kovra::forms_annual
