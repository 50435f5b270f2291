#pragma once
// Backing up the embedded payroll database and bringing a backup back.
//
// The copy is made while the program keeps its connection open: SQLite's
// VACUUM INTO writes a consistent copy of the committed data into a new
// file, which is then packed into zip archives in-process (Zipuj). Every
// step's outcome is checked: the copy must open and pass the integrity
// check, and each archive must hold the copy whole.

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace kovra::companies {

// Where the backup goes besides the archive folder.
enum class OdredisteBackupa {
    DrugiFolder = 1,   // a folder the operator chose
    LokalniDisk = 2,   // the root of the system drive
    PrenosniDisk = 3,  // a mounted removable volume
};

struct ZahtevBackupa {
    QString baza;                 // the database file to back up
    bool sveBaze = false;         // every database of its folder
    bool pakuj = true;            // zip archives (else plain copies)
    OdredisteBackupa odrediste = OdredisteBackupa::LokalniDisk;
    QString folder;               // DrugiFolder: the folder; PrenosniDisk: the drive ("E:")
    QDate datum = QDate::currentDate();
};

struct IshodBackupa {
    bool ok = false;
    QString poruka;               // for the operator: what was written, or what failed
    QStringList fajlovi;          // the files written (copies and archives)
    QStringList preskoceni;       // restore: the databases left as they were, each with why
};

// The archive folder: [Opsti] FolderArhive of the program settings, else
// "\Arhiva" on the system drive.
QString folderArhive();
// The base name used in archive names: the file name without folder and
// extension, blanks removed.
QString osnovnoImeArhive(const QString &baza);

// A consistent copy of the SQLite file `izvor` at `cilj` (replaced when it
// exists, only after the new copy is whole). Throws kovra::Error.
void kopirajBazu(const QString &izvor, const QString &cilj);
// True when `fajl` is a SQLite database that passes the quick integrity
// check (the full one when `potpuna`).
bool ispravnaBaza(const QString &fajl, QString *greska = nullptr, bool potpuna = false);
// True when the zip archive holds each file under its own name with its size.
bool arhivaSadrzi(const QString &arhiva, const QStringList &fajlovi, QString *greska = nullptr);

// The whole backup; shows nothing (the window reports the outcome).
IshodBackupa SnimiPodatke(const ZahtevBackupa &z);

// The most a zip archive may expand to when it is brought back: four times
// the largest database of the folders, fifty times the archive's own size,
// and never less than 64 MB.
qint64 granicaRaspakivanja(const QString &arhiva, const QStringList &folderi);

// Brings back the databases of a backup (a zip archive or a copied .mdb)
// into `folder`. No database this process holds open is replaced (the open
// payroll database `otvorena`, the system database of the user store, by
// whatever name the folder is reached); `zameni` is asked before an existing
// file is replaced. Each database must be whole and hold this program's
// tables before any takes its place, and must pass the full integrity check
// in its place, else the old file is put back.
IshodBackupa VratiIzArhive(const QString &arhiva, const QString &folder, const QString &otvorena,
                           const std::function<bool(const QString &fajl)> &zameni);

} // namespace kovra::companies
