/*
 * Builds a payroll database from the table registry: schema first, then the seed rows, then the
 * program's mark, all in one transaction. The template file goes through the same build, handed
 * over as a callback, so a template and a server database start with the same content.
 */
#include "BlankDatabase.h"

#include "AllTables.h"
#include "PayrollSeed.h"

#include "core/OznakaBaze.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/db/EmbeddedFile.h"
#include "platform/db/Schema.h"
#include "platform/paths/Paths.h"
#include "platform/types/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace kovra::mainwin {

using kovra::db::Connection;
using kovra::db::SchemaRegistry;

QString blankTemplateName()
{
    return QStringLiteral("PlataBlanko.mdb");
}

void createSchema(Connection &conn, const SchemaRegistry &reg)
{
    // One registry serves both engines; the connection's kind picks the SQL that is generated.
    const auto kind = conn.kind();
    for (const auto *t : reg.tables())
        for (const QString &sql : SchemaRegistry::createTableSql(*t, kind))
            conn.execute(sql);
    // With their marks, so that the recapitulation's first use on a new
    // database finds them current and does not put them again.
    for (const auto *v : reg.views())
        for (const QString &sql : SchemaRegistry::putViewSql(*v, kind))
            conn.execute(sql);
}

void createBlankPayroll(Connection &conn)
{
    SchemaRegistry reg;
    registerAllTables(reg);
    // The seed needs the tables, and the mark is written last. An error in any of the three steps
    // leaves the lambda and undoes them all.
    kovra::db::inTransaction(conn, [&] {
        createSchema(conn, reg);
        seedPayroll(conn);
        kovra::core::oznaciBazuPrograma(conn);
    });
}

QString ensureBlankTemplate(const QString &dataFolder)
{
    return kovra::db::createEmbeddedFileOnce(kovra::paths::mapPath(dataFolder), blankTemplateName(),
                                             QStringLiteral("Šablon baze"), [](Connection &c) { createBlankPayroll(c); });
}

} // namespace kovra::mainwin
