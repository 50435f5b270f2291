#include "EmbeddedFile.h"

#include "platform/types/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace kovra::db {

QString createEmbeddedFileOnce(const QString &folder, const QString &fileName, const QString &what,
                               const std::function<void(Connection &)> &fill)
{
    const QDir dir(folder);
    const QString target = dir.filePath(fileName);
    if (QFileInfo::exists(target))
        return target;
    if (!dir.exists() && !QDir().mkpath(dir.absolutePath()))
        throw kovra::Error(3044, QStringLiteral("Folder podataka '%1' nije moguće napraviti.")
                                     .arg(QDir::toNativeSeparators(dir.absolutePath())));

    const QString temp = dir.filePath(QStringLiteral(".%1-%2.tmp")
                                          .arg(QFileInfo(fileName).completeBaseName(),
                                               QUuid::createUuid().toString(QUuid::Id128)));
    auto removeTemp = [&] {
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                      QStringLiteral("-journal")})
            QFile::remove(temp + suffix);
    };
    try {
        Connection conn;
        conn.createEmbedded(temp);
        fill(conn);
        conn.close();
    } catch (...) {
        removeTemp();
        throw;
    }
    if (!QFile::rename(temp, target)) {
        removeTemp();
        if (QFileInfo::exists(target))      // made meanwhile by another start
            return target;
        throw kovra::Error(3044, QStringLiteral("%1 '%2' nije moguće upisati.")
                                     .arg(what, QDir::toNativeSeparators(target)));
    }
    removeTemp();
    return target;
}

} // namespace kovra::db
