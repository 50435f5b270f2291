#include "SystemDatabase.h"

#include "CompaniesTables.h"

#include "platform/db/Connection.h"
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
    conn.beginTrans();
    try {
        for (const auto *t : reg.tables())
            for (const QString &sql : SchemaRegistry::createTableSql(*t, conn.kind()))
                conn.execute(sql);
        conn.commitTrans();
    } catch (...) {
        conn.rollbackTrans();
        throw;
    }
    kovra::security::UserStore(&conn).ensureTables();
}

QString ensureSystemDatabase(const QString &dataFolder)
{
    const QDir dir(kovra::paths::mapPath(dataFolder));
    const QString target = dir.filePath(systemDatabaseFileName());
    if (QFileInfo::exists(target))
        return target;
    if (!dir.exists() && !QDir().mkpath(dir.absolutePath()))
        throw kovra::Error(3044, QStringLiteral("Folder podataka '%1' nije moguće napraviti.")
                                     .arg(QDir::toNativeSeparators(dir.absolutePath())));
    const QString temp = dir.filePath(QStringLiteral(".ZEBSys-%1.tmp")
                                          .arg(QUuid::createUuid().toString(QUuid::Id128)));
    auto removeTemp = [&] {
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                      QStringLiteral("-journal")})
            QFile::remove(temp + suffix);
    };
    try {
        Connection conn;
        conn.createEmbedded(temp);
        createBlankSystem(conn);
        conn.close();
    } catch (...) {
        removeTemp();
        throw;
    }
    if (!QFile::rename(temp, target)) {
        removeTemp();
        if (QFileInfo::exists(target))
            return target;
        throw kovra::Error(3044, QStringLiteral("Sistemsku bazu '%1' nije moguće upisati.")
                                     .arg(QDir::toNativeSeparators(target)));
    }
    removeTemp();
    return target;
}

} // namespace kovra::companies
