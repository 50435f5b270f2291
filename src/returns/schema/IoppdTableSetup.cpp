#include "IoppdTableSetup.h"

#include "ReturnsTables.h"

#include "calc/Sifre.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/db/Schema.h"
#include "platform/db/Sql.h"
#include "platform/db/StatementKey.h"
#include "platform/types/Error.h"

#include <functional>

namespace kovra::returns {

using kovra::db::Catalog;
using kovra::db::Connection;
using kovra::db::SchemaRegistry;
namespace sifre = kovra::calc::sifre;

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

void rekeyItems(Connection &conn)
{
    const kovra::db::TableDef &def = *returnsSchema().table(QStringLiteral("IOPPD"));
    Catalog cat(conn);
    QStringList kolone;
    for (const auto &c : def.columns)
        if (c.name != QLatin1String("StavkaID") && cat.hasColumn(QStringLiteral("IOPPD"), c.name))
            kolone << kovra::db::sql::name(c.name);
    const QString lista = kolone.join(QStringLiteral(", "));
    if (conn.kind() == kovra::db::Kind::Server) {
        const QString ime =
            conn.scalar("SELECT conname FROM pg_constraint WHERE conrelid = 'ioppd'::regclass AND contype = 'p'")
                .toString();
        if (!ime.isEmpty())
            conn.execute(QStringLiteral("ALTER TABLE IOPPD DROP CONSTRAINT %1").arg(kovra::db::sql::name(ime)));
        conn.execute(QStringLiteral("ALTER TABLE IOPPD ADD COLUMN %1 PRIMARY KEY")
                         .arg(SchemaRegistry::columnSql(*def.column(QStringLiteral("StavkaID")), conn.kind())));
        conn.execute("CREATE UNIQUE INDEX IOPPD_Stavka ON IOPPD (ZaglavljeID, Radnik, OsnovID, Broj)");
        return;
    }
    // The file engine cannot change a table's key: the items move to a new
    // table of the current layout, which then takes the old one's name.
    kovra::db::TableDef nova = def;
    nova.name = QStringLiteral("IOPPD_nova");
    nova.indexes.clear();
    for (const QString &sql : SchemaRegistry::createTableSql(nova, conn.kind()))
        conn.execute(sql);
    conn.execute(QStringLiteral("INSERT INTO IOPPD_nova (%1) SELECT %1 FROM IOPPD").arg(lista));
    conn.execute("DROP TABLE IOPPD");
    // The views over the items name the table; they are not to be checked
    // against it while it has no name.
    conn.execute("PRAGMA legacy_alter_table = ON");
    conn.execute("ALTER TABLE IOPPD_nova RENAME TO IOPPD");
    conn.execute("PRAGMA legacy_alter_table = OFF");
    for (const QString &sql : SchemaRegistry::createTableSql(def, conn.kind()).mid(1))
        conn.execute(sql);
}

} // namespace

const kovra::db::TableDef &ioppdItems() { return *returnsSchema().table(QStringLiteral("IOPPD")); }

bool keyItemsByRun(Connection &conn)
{
    Catalog cat(conn);
    if (!cat.hasTable("IOPPD") || cat.hasColumn("IOPPD", "StavkaID") || conn.kind() == kovra::db::Kind::Odbc)
        return false;
    return group(conn, [&] { rekeyItems(conn); });
}

bool keysOfItemsPerStatement(Connection &conn)
{
    return kovra::db::keysPerStatement(conn, ioppdItems());
}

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
    // Each table's columns read once: every fill opens with this check, and
    // reading a wide table's columns from the catalog is not free.
    auto kolone = [&](const char *tabela) {
        return cat.hasTable(QString::fromLatin1(tabela)) ? cat.columns(QString::fromLatin1(tabela)) : QStringList();
    };
    auto ima = [](const QStringList &k, const char *kolona) { return k.contains(QLatin1String(kolona), Qt::CaseInsensitive); };
    const QStringList stavke = kolone("IOPPD");
    if (!stavke.isEmpty()) {
        if (!ima(stavke, "BrutoKrizni") || !ima(stavke, "PorezKrizni")) {
            added += group(conn, [&] {
                for (const char *c : {"BrutoKrizni", "PorezKrizni"})
                    if (!cat.hasColumn("IOPPD", c))
                        addColumn(conn, "IOPPD", c);
                conn.execute("UPDATE IOPPD SET BrutoKrizni = 0, PorezKrizni = 0");
            });
        }
        if (!ima(stavke, "PorezObr")) {
            added += group(conn, [&] {
                addColumn(conn, "IOPPD", "PorezObr");
                conn.execute("UPDATE IOPPD SET PorezObr = Porez WHERE Godina > '2021' AND Porez > 0");
            });
        }
        // The fill and the item editing write the booking code of each item.
        if (!ima(stavke, "KontirId"))
            added += group(conn, [&] { addColumn(conn, "IOPPD", "KontirId"); });
        if (!ima(stavke, "StavkaID"))
            added += keyItemsByRun(conn);
        added += keysOfItemsPerStatement(conn);
    }
    // The fills' marks: a table of its own, made where it is missing. A
    // login that may not make tables leaves it out; the close then fills
    // the return again, as it did before it.
    if (!stavke.isEmpty() && !cat.hasTable("IOPPDOtisak")) {
        const bool made = conn.tolerant([&] {
            for (const QString &sql :
                 SchemaRegistry::createTableSql(*returnsSchema().table(QStringLiteral("IOPPDOtisak")), conn.kind()))
                conn.execute(sql);
        });
        if (made)
            ++added;
    }
    if (const QStringList osnovi = kolone("IOPPDOsnov"); !osnovi.isEmpty()) {
        if (!ima(osnovi, "KontirId")) {
            added += group(conn, [&] {
                // The main bases are booked under the first real municipality
                // of the rates ("003" when there is none), the newly employed
                // under their pseudo-municipality.
                QString code = conn.scalar(QStringLiteral("SELECT MIN(Opstina) FROM Doprinosi "
                                                          "WHERE Opstina < '100' AND Opstina > %1")
                                               .arg(sifre::sqlTekst(sifre::NepoznataOpstina)))
                                   .toString();
                if (code.isEmpty())
                    code = QStringLiteral("003");
                addColumn(conn, "IOPPDOsnov", "KontirId");
                conn.execute("UPDATE IOPPDOsnov SET KontirId = ? WHERE OsnovID IN (1, 6, 7, 8, 82)", {code});
                conn.execute("UPDATE IOPPDOsnov SET KontirId = '170' WHERE OsnovID = 42");
            });
        }
        if (!ima(osnovi, "Skaliran")) {
            added += group(conn, [&] {
                addColumn(conn, "IOPPDOsnov", "Skaliran");
                conn.execute("UPDATE IOPPDOsnov SET Skaliran = 0");
            });
        }
    }
    return added;
}

} // namespace kovra::returns
