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

// Can rows refer to the worker table's code? Only when the code is the
// table's key. The server refuses a relation to a table without one; SQLite
// takes it and then refuses every row that uses it.
bool radnikImaKljuc(Connection &conn)
{
    if (conn.kind() == kovra::db::Kind::Embedded)
        return conn.scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?) WHERE pk > 0"),
                           {QStringLiteral("Radnik")}).toInt() == 1
               && conn.scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?) WHERE pk > 0 "
                                             "AND lower(name) = 'radnik'"),
                              {QStringLiteral("Radnik")}).toInt() == 1;
    if (conn.kind() == kovra::db::Kind::Server) {
        const QString kljuc = QStringLiteral(
            "SELECT COUNT(*) FROM information_schema.table_constraints t "
            "JOIN information_schema.key_column_usage k ON k.constraint_name = t.constraint_name "
            "AND k.table_schema = t.table_schema AND k.table_name = t.table_name "
            "WHERE lower(t.table_name) = 'radnik' AND t.constraint_type = 'PRIMARY KEY' "
            "AND t.table_schema = ANY (current_schemas(false))");
        return conn.scalar(kljuc).toInt() == 1
               && conn.scalar(kljuc + QStringLiteral(" AND lower(k.column_name) = 'radnik'")).toInt() == 1;
    }
    return true;
}

TableDef bezVezeNaRadnika(const TableDef &t)
{
    TableDef bare = t;
    bare.foreignKeys.erase(std::remove_if(bare.foreignKeys.begin(), bare.foreignKeys.end(),
                                          [](const auto &fk) {
                                              return fk.refTable.compare("Radnik", Qt::CaseInsensitive) == 0;
                                          }),
                           bare.foreignKeys.end());
    return bare;
}

} // namespace

bool ensureLoanTables(Connection &conn)
{
    SchemaRegistry reg;
    registerLoansTables(reg);
    Catalog cat(conn);
    bool created = false;
    const bool sKljucem = radnikImaKljuc(conn);
    kovra::db::inTransaction(conn, [&] {
        for (const char *name : {"Kreditor", "Kredit", "Rate"}) {
            if (cat.hasTable(QString::fromLatin1(name)))
                continue;
            const TableDef *t = reg.table(QString::fromLatin1(name));
            // An older worker table without a key cannot be referred to.
            const bool made = sKljucem && conn.tolerant([&] { create(conn, *t); });
            if (!made)
                create(conn, bezVezeNaRadnika(*t));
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
