#pragma once
// An embedded database file held by this process alone, under the engine's
// own locks. Another workstation that has the file open (even idle, even
// through a shared folder) holds a shared lock on it for as long as its
// connection lives; the exclusive lock is granted only when there is none,
// and while it is held nobody can open the file: a newcomer waits on the
// lock and then reads what this process left in the file. That is what
// makes replacing a database's content (restore) or its file (repair) safe
// with several workstations on one folder: never behind another's back.
// While an object lives, nothing of this process may open (and close) the
// file by another descriptor: closing one drops the process's locks on it.

#include <QString>

struct sqlite3;

namespace kovra::core {

// The error number of "held by another workstation" (kovra::Error::number()).
constexpr int BazaUUpotrebiBroj = 3045;
// The message, with the file's name.
QString porukaBazaUUpotrebi(const QString &fajl);

class IskljucivaBaza {
public:
    // Opens `fajl` and takes the exclusive lock, waiting at most `cekanjeMs`
    // for another workstation's short step to end. Throws kovra::Error:
    // BazaUUpotrebiBroj when another workstation has the file open, another
    // number when the file cannot be read as a database at all.
    // With `bezUpisa` nothing is ever written into the file, not even the
    // log's pages on closing (the repair keeps a damaged original byte for byte).
    explicit IskljucivaBaza(const QString &fajl, int cekanjeMs = 2000, bool bezUpisa = false);
    ~IskljucivaBaza();
    IskljucivaBaza(const IskljucivaBaza &) = delete;
    IskljucivaBaza &operator=(const IskljucivaBaza &) = delete;

    const QString &fajl() const { return m_fajl; }
    // A copy of the database as it stands now (its committed log included),
    // page by page, at the new (or empty) file `cilj`. Throws kovra::Error.
    void sacuvajKopiju(const QString &cilj);
    // The file and its log byte for byte, as they lie on the disk, at the
    // new paths `cilj` and `cilj`-wal (the log only when it holds anything),
    // read through the engine's own descriptors. Throws kovra::Error.
    void sacuvajOriginal(const QString &cilj);
    // The whole content replaced by that of the database `izvor`, in one
    // transaction of the engine: a process killed half-way leaves the old
    // content. The new content goes into the file itself when the lock
    // ends, also with `bezUpisa`. Throws kovra::Error.
    void zameniSadrzaj(const QString &izvor);
    // "ok", or what the engine's full integrity check found.
    QString provera();

private:
    sqlite3 *m_db = nullptr;
    QString m_fajl;
};

} // namespace kovra::core
