/*
 * Builds new embedded database files, finds out whether this process holds a given file open, and
 * decides whether a path lies on a network mount. Creation runs in a fixed order: look for the
 * target, make the folder, fill a temporary file through its own connection, close it, rename it.
 * The two queries ask the kernel through stat, /proc and statfs, which ties this code to Linux,
 * and they answer false when the kernel cannot be asked. The only state kept between calls is the
 * network override.
 */
#include "EmbeddedFile.h"

#include "platform/types/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <QStorageInfo>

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

    // The temporary file sits in the target's own folder, so the rename stays within one file
    // system. The 32 hex digits of a fresh UUID keep two starts apart: "baza.v2.db" gives a name
    // that begins with ".baza.v2-".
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
        // Closed before the rename, since companion files carry the temporary name and would not
        // follow the file to its new one.
        conn.close();
    } catch (...) {
        removeTemp();
        throw;
    }
    // QFile::rename does not replace an existing file. When two starts race, the slower one fails
    // here, drops its own copy and returns the file the other made.
    if (!QFile::rename(temp, target)) {
        removeTemp();
        if (QFileInfo::exists(target))      // made meanwhile by another start
            return target;
        throw kovra::Error(3044, QStringLiteral("%1 '%2' nije moguće upisati.")
                                     .arg(what, QDir::toNativeSeparators(target)));
    }
    // The temporary name itself is gone after the rename; this clears companions that may still
    // lie beside it.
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

namespace {
std::function<bool(const QString &)> &networkOverride()
{
    // An empty function tests as false, so the real file system is asked until an override is set,
    // and again after an empty one is passed in.
    static std::function<bool(const QString &)> f;
    return f;
}
} // namespace

void setNetworkFileSystemOverride(std::function<bool(const QString &)> test) { networkOverride() = std::move(test); }

bool onNetworkFileSystem(const QString &path)
{
    if (networkOverride())
        return networkOverride()(path);
    const QFileInfo fi(path);
    // statfs needs a path that exists, so for a file yet to be made its folder is asked instead.
    const QByteArray where = QFile::encodeName(fi.exists() ? fi.absoluteFilePath() : fi.absolutePath());
    struct statfs s {};
    if (::statfs(where.constData(), &s) != 0)
        return false;
    switch (static_cast<unsigned long>(s.f_type)) {
    case 0x6969UL:        // NFS
    case 0x517BUL:        // SMB
    case 0xFF534D42UL:    // CIFS
    case 0xFE534D42UL:    // SMB2/3
    case 0x564cUL:        // NCP
    case 0x73757245UL:    // Coda
    case 0x5346414FUL:    // AFS
    case 0x6B414653UL:    // kAFS
    case 0x00C36400UL:    // Ceph
    case 0x01021997UL:    // 9P
    case 0x47504653UL:    // GPFS
    case 0x0BD00BD0UL:    // Lustre
        return true;
    case 0x65735546UL: {  // FUSE: by the mount's own kind
        const QByteArray kind = QStorageInfo(QString::fromLocal8Bit(where)).fileSystemType().toLower();
        // Matched as a substring, because the mount type carries a prefix: "fuse.sshfs" contains
        // "sshfs".
        for (const char *n : {"sshfs", "gvfs", "smb", "cifs", "nfs", "rclone", "davfs", "glusterfs", "s3fs", "curlftpfs"})
            if (kind.contains(n))
                return true;
        return false;
    }
    default:
        return false;
    }
}

QString networkFolderText(const QString &path)
{
    return QStringLiteral("Baza podataka %1 je u mrežnom folderu, a drugo radno mjesto je koristi na način koji preko "
                          "mreže nije bezbjedan (otvorena je na računaru na čijem je disku). Neka ga zatvore svi, pa "
                          "pokušajte ponovo. Za rad više radnih mjesta na jednoj bazi preporučuje se server baze "
                          "podataka (PostgreSQL).")
        .arg(QDir::toNativeSeparators(path));
}

QStringList embeddedCompanions(const QString &path)
{
    return {path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal")};
}

} // namespace kovra::db
