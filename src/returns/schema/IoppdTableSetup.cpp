#include "IoppdTableSetup.h"

#include "ReturnsTables.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/db/Schema.h"
#include "platform/types/Error.h"

#include <functional>

namespace kovra::returns {

using kovra::db::Catalog;
using kovra::db::Connection;
using kovra::db::SchemaRegistry;

namespace {

const SchemaRegistry &returnsSchema()
{
    static const SchemaRegistry reg = [] {
        SchemaRegistry r;
        registerReturnsTables(r);
        return r;
    }();
    return reg;
}

void addColumn(Connection &conn, const QString &table, const QString &column)
{
    const auto *c = returnsSchema().table(table)->column(column);
    conn.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                     .arg(table, SchemaRegistry::columnSql(*c, conn.kind())));
}

// One group of changes in its own transaction; false when it failed (and
// was rolled back).
bool group(Connection &conn, const std::function<void()> &fn)
{
    return kovra::db::tryInTransaction(conn, fn);
}

} // namespace

bool createIoppdTables(Connection &conn)
{
    Catalog cat(conn);
    if (cat.hasTable("IOPPD"))
        return false;
    kovra::db::inTransaction(conn, [&] {
        for (const char *name : {"IOPDobr", "IOPPDOsnov", "IOPPD"}) {
            if (cat.hasTable(QString::fromLatin1(name)))
                continue;
            for (const QString &sql :
                 SchemaRegistry::createTableSql(*returnsSchema().table(QString::fromLatin1(name)), conn.kind()))
                conn.execute(sql);
        }
    });
    return true;
}

int upgradeIoppdTables(Connection &conn)
{
    Catalog cat(conn);
    int added = 0;
    if (cat.hasTable("IOPPD")) {
        if (!cat.hasColumn("IOPPD", "BrutoKrizni") || !cat.hasColumn("IOPPD", "PorezKrizni")) {
            added += group(conn, [&] {
                for (const char *c : {"BrutoKrizni", "PorezKrizni"})
                    if (!cat.hasColumn("IOPPD", c))
                        addColumn(conn, "IOPPD", c);
                conn.execute("UPDATE IOPPD SET BrutoKrizni = 0, PorezKrizni = 0");
            });
        }
        if (!cat.hasColumn("IOPPD", "PorezObr")) {
            added += group(conn, [&] {
                addColumn(conn, "IOPPD", "PorezObr");
                conn.execute("UPDATE IOPPD SET PorezObr = Porez WHERE Godina > '2021' AND Porez > 0");
            });
        }
        // The fill and the item editing write the booking code of each item.
        if (!cat.hasColumn("IOPPD", "KontirId"))
            added += group(conn, [&] { addColumn(conn, "IOPPD", "KontirId"); });
    }
    if (cat.hasTable("IOPPDOsnov")) {
        if (!cat.hasColumn("IOPPDOsnov", "KontirId")) {
            added += group(conn, [&] {
                // The main bases are booked under the first real municipality
                // of the rates ("003" when there is none), the newly employed
                // under their pseudo-municipality.
                QString code = conn.scalar("SELECT MIN(Opstina) FROM Doprinosi "
                                           "WHERE Opstina < '100' AND Opstina > '000'")
                                   .toString();
                if (code.isEmpty())
                    code = QStringLiteral("003");
                addColumn(conn, "IOPPDOsnov", "KontirId");
                conn.execute("UPDATE IOPPDOsnov SET KontirId = ? WHERE OsnovID IN (1, 6, 7, 8, 82)", {code});
                conn.execute("UPDATE IOPPDOsnov SET KontirId = '170' WHERE OsnovID = 42");
            });
        }
        if (!cat.hasColumn("IOPPDOsnov", "Skaliran")) {
            added += group(conn, [&] {
                addColumn(conn, "IOPPDOsnov", "Skaliran");
                conn.execute("UPDATE IOPPDOsnov SET Skaliran = 0");
            });
        }
    }
    return added;
}

} // namespace kovra::returns
