#pragma once
// The one place where the program's Windows-style paths become paths of this
// system. Nothing else in the program builds such paths.
//
// Drive letters:
//   - Every drive letter maps onto one root folder: $KOVRA_HOME when set, else
//     the user's data folder (QStandardPaths::AppDataLocation). Drive C:, the
//     system drive and "the root of the current drive" are all that root:
//       c:\vudiri\divorare.ini  ->  <root>/vudiri/divorare.ini
//       \vevezi.ini             ->  <root>/vevezi.ini
//       C:\Plate\x.mdb          ->  <root>/Plate/x.mdb
//   - Mounted removable volumes get the letters E:, F:, ... in mount order
//     (A: and B: stay free, D: is left out as the usual CD drive); a path on
//     such a letter maps into that volume's mount point.
//   - Any other letter (a stored path from a drive this machine has not got)
//     maps onto the root too, so stored data paths keep working.
// Network paths (\\server\share\x) map into the mount point of a mounted
// share of that name when there is one, else to //server/share/x, which does
// not exist here.
// Paths already written the Linux way (/home/x/plate.mdb, relative a/b) are
// left as they are, with any '\' turned into '/'.
//
// Below the root a component that exists with other letter case is used
// with its real spelling, as Windows file names ignore case.

#include <QList>
#include <QString>
#include <QStringList>

namespace kovra::paths {

// The folder every drive letter maps onto (created when missing).
QString root();

// The user's own configuration folder (made, 0700), apart from every drive
// and so from the data folder: $KOVRA_HOME/.config/kovra when KOVRA_HOME is
// set (a home of its own, as the tests and trials have), else the
// application's configuration folder of the system (~/.config/Kovra/Kovra).
QString configFolder();

// A path as the program stores or receives it, as a path of this system.
QString mapPath(const QString &path);

// Payroll data is personal data: every file and folder the program makes is
// its owner's only (files 0600, folders 0700), whatever umask it was started
// with. Called once at start; later creations follow it.
void usePrivateFileMode();
// Makes an existing file 0600 (a folder 0700): for files made by copying,
// which keep the source's mode. False when the mode could not be set.
bool makePrivate(const QString &path);

// The folder of the executable when it is writable, else the root.
QString programFolder();
// Tests point the program folder elsewhere; an empty text restores the rule above.
void setProgramFolderOverride(const QString &folder);

// The drive letter (capital, no colon) of a Windows-style path
// ("c:\x" -> 'C', "\x" -> 'C'), or a null QChar for paths without one.
QChar driveLetterOf(const QString &path);

// ---- volumes as drives
enum class DriveKind { Unknown = 0, NoRoot = 1, Removable = 2, Fixed = 3, Network = 4, CdRom = 5, RamDisk = 6 };

struct Drive {
    QChar letter;           // 'C', 'E', ...
    DriveKind kind = DriveKind::Unknown;
    QString mountPoint;     // the folder the letter maps onto
};

// The drives this machine has, in letter order: C: (the root) first, then the
// removable volumes from E: on.
QList<Drive> drives();
// The drive of a letter; kind NoRoot when the machine has no such drive.
Drive drive(QChar letter);
// Mount points of the mounted removable volumes, in mount order.
QStringList removableMountPoints();
// Tests replace the list of removable volumes (mount points, in mount
// order); clearOverride restores the real volumes.
void setRemovableVolumesOverride(const QStringList &mountPoints);
void clearRemovableVolumesOverride();

} // namespace kovra::paths
