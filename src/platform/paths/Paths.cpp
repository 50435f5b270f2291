/*
 * Turns Windows-style paths into paths of this system and decides which folders stand behind the
 * drive letters. mapPath sorts a path by its prefix, picks a base folder (a share's mount point, a
 * removable volume or root) and lets joinUnder walk the rest with the spelling found on disk.
 * Letters are worked out anew on each call, from drive through drives to removableMountPoints, so
 * they follow the volumes mounted at that moment. The shared state is two overrides, for the
 * program folder and the volume list, which are used without a lock.
 */
#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <optional>

#include <sys/stat.h>

namespace kovra::paths {

namespace {

QString g_programFolderOverride;
// Optional, so that an override with an empty list (no removable volumes) differs from no override
// at all.
std::optional<QStringList> g_removableOverride;

bool isDriveSpec(const QString &p)
{
    // "c:" alone is enough, and so is "c:x"; the limit of 128 keeps letters outside ASCII from
    // counting as drives.
    return p.size() >= 2 && p.at(1) == QLatin1Char(':') && p.at(0).isLetter() && p.at(0).unicode() < 128;
}

QString slashes(QString p)
{
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

// Joins a relative Windows path under base, using the real spelling of every
// component that exists with other letter case.
QString joinUnder(const QString &base, const QString &rel)
{
    QString cur = base;
    const QStringList parts = slashes(rel).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Tells whether cur is a real folder. Once a component is missing this turns false, and the
    // remaining parts are taken as written without listing anything.
    bool exists = QFileInfo(cur).isDir();
    for (const QString &part : parts) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            // never climb above the drive's root folder (Windows stops at the root too)
            if (cur != base) cur = QFileInfo(cur).path();
            exists = QFileInfo(cur).isDir();
            continue;
        }
        QString next = cur + QLatin1Char('/') + part;
        // An exact match wins, and the folder is listed only when there is none. With <root>/plate
        // on disk, "Plate\x.mdb" becomes <root>/plate/x.mdb.
        if (exists && !QFileInfo::exists(next)) {
            const QStringList entries = QDir(cur).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString &e : entries) {
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    next = cur + QLatin1Char('/') + e;
                    break;
                }
            }
        }
        cur = next;
        exists = QFileInfo(cur).isDir();
    }
    return QDir::cleanPath(cur);
}

bool blockDeviceRemovable(const QByteArray &device)
{
    // /dev/sdb1 -> sdb ; /dev/mmcblk0p1 -> mmcblk0 ; /dev/nvme0n1p2 -> nvme0n1
    QString dev = QString::fromLocal8Bit(device);
    // Network shares and memory file systems have a source that is no device path, so they stop
    // here.
    if (!dev.startsWith(QLatin1String("/dev/"))) return false;
    // Resolves links to the real device node, as sysfs knows only the kernel's name; a node that
    // does not resolve keeps the name it was given.
    QString name = QFileInfo(dev).canonicalFilePath();
    if (name.isEmpty()) name = dev;
    name = QFileInfo(name).fileName();
    // The partition's own sysfs entry links under its disk; walk up to the
    // entry that has a "removable" file.
    QString sys = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    // Two steps are enough: for sdb1 the first entry has no "removable" file, and its parent sdb
    // does.
    for (int i = 0; i < 2 && !sys.isEmpty(); ++i) {
        QFile f(sys + QStringLiteral("/removable"));
        if (f.open(QIODevice::ReadOnly))
            return f.readAll().trimmed() == "1";
        sys = QFileInfo(sys).path();
    }
    return false;
}

QStringList realRemovableMountPoints()
{
    QStringList out;
    const QList<QStorageInfo> vols = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &v : vols) {
        if (!v.isValid() || !v.isReady()) continue;
        const QString mp = v.rootPath();
        // A volume mounted under these folders counts even when its disk does not call itself
        // removable.
        const bool underMedia = mp.startsWith(QLatin1String("/media/")) || mp.startsWith(QLatin1String("/run/media/"));
        if (underMedia || blockDeviceRemovable(v.device()))
            out.append(mp);
    }
    return out;
}

// Mount point of a mounted network share //server/share, or empty.
QString shareMountPoint(const QString &server, const QString &share)
{
    // The two-argument form fills both places at once, so a '%1' inside a server name is not
    // replaced again.
    const QString want = QStringLiteral("//%1/%2").arg(server, share);
    const QList<QStorageInfo> vols = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &v : vols) {
        const QByteArray t = v.fileSystemType();
        if (t != "cifs" && t != "smb3" && t != "smbfs") continue;
        if (QString::fromLocal8Bit(v.device()).compare(want, Qt::CaseInsensitive) == 0)
            return v.rootPath();
    }
    return {};
}

// First removable letter: E (A: and B: are floppies, D: the usual CD drive).
constexpr char16_t FirstRemovableLetter = u'E';

} // namespace

QString root()
{
    QString r = qEnvironmentVariable("KOVRA_HOME");
    if (r.isEmpty())
        r = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // A relative KOVRA_HOME is taken from the current folder, so changing that folder would move
    // the root.
    r = QDir::cleanPath(QDir(r).absolutePath());
    QDir().mkpath(r);
    return r;
}

QString configFolder()
{
    const QString home = qEnvironmentVariable("KOVRA_HOME");
    QString f = home.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                               : QDir(home).filePath(QStringLiteral(".config/kovra"));
    f = QDir::cleanPath(QDir(f).absolutePath());
    QDir().mkpath(f);
    // Repeated on each call, so a folder that already existed with wider permissions is narrowed
    // as well.
    makePrivate(f);
    return f;
}

QChar driveLetterOf(const QString &path)
{
    if (isDriveSpec(path)) return path.at(0).toUpper();
    if (path.startsWith(QLatin1Char('\\')) && !path.startsWith(QLatin1String("\\\\")))
        return QLatin1Char('C');
    return {};
}

QString mapPath(const QString &path)
{
    // Stays empty, so that "no path" does not turn into the root folder.
    if (path.isEmpty())
        return path;
    // Network path \\server\share\rest
    if (path.startsWith(QLatin1String("\\\\"))) {
        // Has to be tested before the single backslash further down, which would also match. With
        // \\srv\data mounted at /mnt/d, "\\srv\data\x.mdb" gives /mnt/d/x.mdb.
        const QStringList parts = slashes(path.mid(2)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.size() >= 2) {
            const QString mp = shareMountPoint(parts.at(0), parts.at(1));
            if (!mp.isEmpty())
                return joinUnder(mp, parts.mid(2).join(QLatin1Char('/')));
        }
        return QStringLiteral("//") + parts.join(QLatin1Char('/'));
    }
    if (isDriveSpec(path)) {
        const Drive d = drive(path.at(0));
        // Only a removable drive has a base of its own; C: and letters without a drive, whose
        // mountPoint is empty, fall back to the root.
        const QString base = d.kind == DriveKind::Removable ? d.mountPoint : root();
        // "c:x" (relative to the drive's current folder) is taken from the root as well
        return joinUnder(base, path.mid(2));
    }
    if (path.startsWith(QLatin1Char('\\')))
        return joinUnder(root(), path);
    // A path of this system: keep it, only turning '\' into '/'.
    return slashes(path);
}

QString programFolder()
{
    if (!g_programFolderOverride.isEmpty())
        return g_programFolderOverride;
    // applicationDirPath needs an application object, so before one exists the root is used.
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!dir.isEmpty() && QFileInfo(dir).isWritable())
        return dir;
    return root();
}

void setProgramFolderOverride(const QString &folder) { g_programFolderOverride = folder; }

QStringList removableMountPoints()
{
    if (g_removableOverride) return *g_removableOverride;
    return realRemovableMountPoints();
}

void setRemovableVolumesOverride(const QStringList &mountPoints) { g_removableOverride = mountPoints; }
void clearRemovableVolumesOverride() { g_removableOverride.reset(); }

QList<Drive> drives()
{
    QList<Drive> out;
    out.append({QLatin1Char('C'), DriveKind::Fixed, root()});
    char16_t letter = FirstRemovableLetter;
    for (const QString &mp : removableMountPoints()) {
        // E to Z gives 22 letters, and volumes beyond that are left out. Letters go by position:
        // when the volume on E: is removed, the one on F: becomes E:.
        if (letter > u'Z') break;
        out.append({QChar(letter), DriveKind::Removable, mp});
        ++letter;
    }
    return out;
}

Drive drive(QChar letter)
{
    const QChar up = letter.toUpper();
    for (const Drive &d : drives())
        if (d.letter == up) return d;
    // The mount point is empty here, so callers must look at kind before using it.
    return {up, DriveKind::NoRoot, {}};
}

// Clears the group and other bits of whatever mode a creation asks for, so 0666 becomes 0600 and
// 0777 becomes 0700. It applies to the whole process, and files that already exist keep their
// mode.
void usePrivateFileMode()
{
    ::umask(S_IRWXG | S_IRWXO);
}

bool makePrivate(const QString &path)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return false;
    // A folder also needs the execute bit, without which its owner could not enter it.
    const QFileDevice::Permissions p = fi.isDir()
        ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        : QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    return QFile::setPermissions(path, p);
}

} // namespace kovra::paths
