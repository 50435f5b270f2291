#include "EmbeddedFile.h"

#include "platform/types/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <dirent.h>
#include <sys/stat.h>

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

bool fileOpenInProcess(const QString &path)
{
    struct stat cilj {};
    if (::stat(QFile::encodeName(path).constData(), &cilj) != 0)
        return false;
    // Every descriptor of the process, followed to the file it holds (an
    // unlinked file included): the one list that cannot miss a connection
    // opened elsewhere in the program.
    DIR *d = ::opendir("/proc/self/fd");
    if (!d)
        return false;
    bool otvoren = false;
    while (const dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        struct stat s {};
        const QByteArray put = QByteArrayLiteral("/proc/self/fd/") + e->d_name;
        if (::stat(put.constData(), &s) == 0 && s.st_dev == cilj.st_dev && s.st_ino == cilj.st_ino) {
            otvoren = true;
            break;
        }
    }
    ::closedir(d);
    return otvoren;
}

QStringList embeddedCompanions(const QString &path)
{
    return {path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal")};
}

} // namespace kovra::db
