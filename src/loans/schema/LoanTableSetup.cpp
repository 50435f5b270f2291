#include "LoanTableSetup.h"

#include "LoansTables.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/db/Schema.h"

#include <algorithm>

namespace kovra::loans {

using kovra::db::Catalog;
using kovra::db::Connection;
using kovra::db::SchemaRegistry;
using kovra::db::TableDef;

namespace {

void create(Connection &conn, const TableDef &t)
{
    for (const QString &sql : SchemaRegistry::createTableSql(t, conn.kind()))
        conn.execute(sql);
}

} // namespace

bool ensureLoanTables(Connection &conn)
{
    SchemaRegistry reg;
    registerLoansTables(reg);
    Catalog cat(conn);
    bool created = false;
    kovra::db::inTransaction(conn, [&] {
        for (const char *name : {"Kreditor", "Kredit", "Rate"}) {
            if (cat.hasTable(QString::fromLatin1(name)))
                continue;
            const TableDef *t = reg.table(QString::fromLatin1(name));
            const bool made = conn.tolerant([&] { create(conn, *t); });
            if (!made) {
                // An older worker table without a key cannot be referred to.
                TableDef bare = *t;
                bare.foreignKeys.erase(std::remove_if(bare.foreignKeys.begin(), bare.foreignKeys.end(),
                                                      [](const auto &fk) {
                                                          return fk.refTable.compare("Radnik", Qt::CaseInsensitive) == 0;
                                                      }),
                                       bare.foreignKeys.end());
                create(conn, bare);
            }
            if (t->name == "Kreditor")
                conn.execute("INSERT INTO Kreditor (Kreditor, Naziv) VALUES (?, ?)",
                             {QStringLiteral("001"), QStringLiteral("KREDITOR BR. 1")});
            created = true;
        }
        // The view of archived instalments; an older `Rate` without the
        // archive flag cannot give it, and the register then does without.
        for (const auto *v : reg.views())
            if (!cat.hasView(v->name))
                conn.tolerant([&] { conn.execute(SchemaRegistry::createViewSql(*v, conn.kind())); });
    });
    conn.errors().clear();
    return created;
}

} // namespace kovra::loans
