#include "BlankDatabase.h"

#include "AllTables.h"
#include "PayrollSeed.h"

#include "platform/db/Connection.h"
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
    const auto kind = conn.kind();
    for (const auto *t : reg.tables())
        for (const QString &sql : SchemaRegistry::createTableSql(*t, kind))
            conn.execute(sql);
    for (const auto *v : reg.views())
        conn.execute(SchemaRegistry::createViewSql(*v, kind));
}

void createBlankPayroll(Connection &conn)
{
    SchemaRegistry reg;
    registerAllTables(reg);
    conn.beginTrans();
    try {
        createSchema(conn, reg);
        seedPayroll(conn);
        conn.commitTrans();
    } catch (...) {
        conn.rollbackTrans();
        throw;
    }
}

QString ensureBlankTemplate(const QString &dataFolder)
{
    const QDir dir(kovra::paths::mapPath(dataFolder));
    const QString target = dir.filePath(blankTemplateName());
    if (QFileInfo::exists(target))
        return target;
    if (!dir.exists() && !QDir().mkpath(dir.absolutePath()))
        throw kovra::Error(3044, QStringLiteral("Folder podataka '%1' nije moguće napraviti.")
                                     .arg(QDir::toNativeSeparators(dir.absolutePath())));

    const QString temp = dir.filePath(QStringLiteral(".PlataBlanko-%1.tmp")
                                          .arg(QUuid::createUuid().toString(QUuid::Id128)));
    auto removeTemp = [&] {
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                      QStringLiteral("-journal")})
            QFile::remove(temp + suffix);
    };
    try {
        Connection conn;
        conn.createEmbedded(temp);
        createBlankPayroll(conn);
        conn.close();
    } catch (...) {
        removeTemp();
        throw;
    }
    if (!QFile::rename(temp, target)) {
        removeTemp();
        if (QFileInfo::exists(target))      // made meanwhile by another start
            return target;
        throw kovra::Error(3044, QStringLiteral("Šablon baze '%1' nije moguće upisati.")
                                     .arg(QDir::toNativeSeparators(target)));
    }
    removeTemp();
    return target;
}

} // namespace kovra::mainwin
