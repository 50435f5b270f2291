/*
 * Brings tables OPD1 and OPDN1 of an existing database up to the registered column layout. Both
 * entry points open one transaction and run the same helper, which asks the catalog for each later
 * column and adds those not found, so a second run adds nothing.
 */
#include "FormTableSetup.h"

#include "FormsMonthlyTables.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/db/Schema.h"

namespace kovra::forms_monthly {

using kovra::db::Catalog;
using kovra::db::Connection;
using kovra::db::inTransaction;
using kovra::db::SchemaRegistry;

namespace {

const char *const kLaterColumns[] = {"FondRada", "FondInvalidi", "Porez3", "Porez4", "Porez5", "Prirez"};

int addMissing(Connection &conn, const QString &table)
{
    SchemaRegistry reg;
    registerFormsMonthlyTables(reg);
    const auto *def = reg.table(table);
    Catalog cat(conn);
    int added = 0;
    for (const char *name : kLaterColumns) {
        const QString column = QString::fromLatin1(name);
        if (cat.hasColumn(table, column))
            continue;
        // Each name in kLaterColumns must also stand in the registered definition, since the
        // lookup is dereferenced straight away.
        kovra::db::ColumnDef c = *def->column(column);
        c.defaultValue = kovra::Value();   // added columns stay empty in existing rows
        conn.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, SchemaRegistry::columnSql(c, conn.kind())));
        ++added;
    }
    return added;
}


} // namespace

int upgradeOpd1(Connection &conn)
{
    return inTransaction(conn, [&] { return addMissing(conn, QStringLiteral("OPD1")); });
}

bool ensureOpdn1(Connection &conn)
{
    return inTransaction(conn, [&] {
        bool made = false;
        if (!Catalog(conn).hasTable("OPDN1")) {
            conn.execute("CREATE TABLE OPDN1 AS SELECT * FROM OPD1 WHERE 1 = 0");
            made = true;
        }
        // Also needed for a table just made: a copy of an OPD1 not yet upgraded lacks the same
        // columns.
        addMissing(conn, QStringLiteral("OPDN1"));
        return made;
    });
}

} // namespace kovra::forms_monthly
