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
    bool sveBaze = false;         // every database of its folder the user has a right to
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
    QStringList kopije;           // restore: the visible copies the replaced databases are kept as
};

// Why the logged-in user may not back up or restore the database file
// `fajl` (empty: she may): a user limited to some companies reaches only
// their databases, and the system database is the administrator's alone.
// Backup and restore ask it of every file they choose.
QString zabranaArhiviranja(const QString &fajl);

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
// whatever name the folder is reached), nor one another workstation has
// open, nor one the user has no right to (zabranaArhiviranja); `zameni` is
// asked before an existing file is replaced.
// Each database must be whole and hold this program's whole set of tables
// before any takes its place; a replaced database is kept first as a visible
// copy beside it (IshodBackupa::kopije), its content then replaced in one
// step of the engine, and the new content must pass the full integrity
// check there, else the old comes back.
// `samo`, when given, names the only databases taken from the backup.
IshodBackupa VratiIzArhive(const QString &arhiva, const QString &folder, const QString &otvorena,
                           const std::function<bool(const QString &fajl)> &zameni, const QStringList &samo = {});

// The user store's system database brought back from an archive the clerk
// chooses, from the login that refused it as missing or damaged (the store
// named by the connection text `tekst`, see fajlSistemskeBaze): only that
// database is taken from the archive, as every restore takes one (whole, of
// this program, nobody working in it, the replaced file kept as a visible
// copy). Nobody is logged in yet: the login then starts again against the
// restored store. False when nothing was restored; `poruka` says what was
// done, or why not (empty when the clerk chose no archive).
bool vratiBazuKorisnika(const QString &tekst, QString *poruka);

// The open company's database `baza` replaced by the restored `vracena`
// (the program is off it: RadSaZatvorenomBazom), as a restore replaces a
// database: never while another workstation has it open, the old kept as a
// visible copy. `vracena` is gone when it took the place. Returns what to
// tell the clerk: done, or why not and where the restored data are.
QString zameniOtvorenuBazu(const QString &vracena, const QString &baza);

// Temporaries of a backup or restore that was killed half-way, in `folderi`:
// those nobody holds are removed; an old database an interrupted restore had
// put aside under a hidden name is given back its name when the name is
// free, else kept as a visible copy. Returns what was done, one line each.
QStringList ocistiPrekinutaVracanja(const QStringList &folderi);

// The message of a backup refused because the database is damaged.
QString porukaOstecenaZaKopiju(const QString &baza, const QString &nalaz);

} // namespace kovra::companies
