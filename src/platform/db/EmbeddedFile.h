#pragma once
// Makes a new embedded database file whole or not at all: it is built under
// a temporary name beside the target and renamed into place, so a failure
// (or a second program starting at the same time) never leaves a half-made
// file under the real name.

#include "Connection.h"
#include <QString>
#include <QStringList>
#include <functional>

namespace kovra::db {

// Builds `fileName` in `folder` (created when missing) with `fill` on a fresh
// connection, unless the file exists already. Returns the file's path.
// `what` names the file in the messages ("Šablon baze", "Sistemsku bazu").
// Throws kovra::Error 3044 when the folder or the file cannot be written, and
// whatever `fill` throws (the temporary file is removed either way).
QString createEmbeddedFileOnce(const QString &folder, const QString &fileName, const QString &what,
                               const std::function<void(Connection &)> &fill);

} // namespace kovra::db

namespace kovra::db {

// True when this process holds `path` open (through any name: a second
// spelling, a symlinked folder or a hard link are the same file, compared by
// device and inode). A database file held open must never be replaced under
// its connection: the connection would go on writing to the unlinked old
// file, and its write-ahead log would be played onto the new one.
bool fileOpenInProcess(const QString &path);

// The companions an embedded database keeps beside its file while open or
// after a writer died ("-wal", "-shm", "-journal"): they belong to that file
// and to no other.
QStringList embeddedCompanions(const QString &path);

// True when `path` lies on a network file system (NFS, SMB/CIFS, AFS, Coda,
// Ceph, 9P, a network FUSE mount such as sshfs): the engine's write-ahead
// log keeps its index in shared memory, which is not kept in step between
// machines, so such a file is opened with a rollback journal and the
// engine's file locks only.
bool onNetworkFileSystem(const QString &path);
// Why a file on a network folder was not opened: another workstation uses it
// with the write-ahead log (a machine that has it on its own disk).
QString networkFolderText(const QString &path);
// Tests only: a stand-in for the file system's kind (empty: the real one),
// to observe the opening of a file as if it lay on a network folder.
void setNetworkFileSystemOverride(std::function<bool(const QString &)> test);

} // namespace kovra::db
