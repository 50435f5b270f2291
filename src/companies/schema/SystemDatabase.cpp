/*
 * Creates the empty system database. The table definitions become SQL for the connection's kind,
 * and ensureSystemDatabase passes that step as a callback to the helper that makes the file.
 */
#include "SystemDatabase.h"

#include "CompaniesTables.h"

#include "core/OznakaBaze.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/db/EmbeddedFile.h"
#include "platform/db/Schema.h"
#include "platform/paths/Paths.h"
#include "platform/security/UserStore.h"
#include "platform/types/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace kovra::companies {

using kovra::db::Connection;
using kovra::db::SchemaRegistry;

QString systemDatabaseFileName() { return QStringLiteral("ZEBSys.mdb"); }
QString systemDatabaseServerName() { return QStringLiteral("ZEBSys"); }

void createBlankSystem(Connection &conn)
{
    SchemaRegistry reg;
    registerSystemTables(reg);
    kovra::db::inTransaction(conn, [&] {
        // One definition can yield several statements, which run in the order given.
        for (const auto *t : reg.tables())
            for (const QString &sql : SchemaRegistry::createTableSql(*t, conn.kind()))
                conn.execute(sql);
        kovra::core::oznaciBazuPrograma(conn);
    });
    // Runs outside the block above, so a failure here is not undone by that transaction.
    kovra::security::UserStore(&conn).ensureTables();
}

// The callback receives the new file's connection, so embedded files and createBlankSystem's
// direct callers get identical tables.
QString ensureSystemDatabase(const QString &dataFolder)
{
    return kovra::db::createEmbeddedFileOnce(kovra::paths::mapPath(dataFolder), systemDatabaseFileName(),
                                             QStringLiteral("Sistemsku bazu"), [](Connection &c) { createBlankSystem(c); });
}

} // namespace kovra::companies
