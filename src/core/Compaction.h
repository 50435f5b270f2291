#pragma once
// Compacting the payroll database, the backup entry of the system menu, and
// closing every window. The embedded (SQLite) database is compacted in
// place (VACUUM) with every window and the payroll connection closed, then
// the connection is opened again before the main window loads; for a
// server database the configured administration program is started.

#include <QString>
#include <QStringList>
#include <functional>

namespace kovra::core {

// What the compaction and the backup entry need of later parts of the program.
struct KompresijaServisi {
    // Opens the working database again after the compaction (true when it
    // is open). Unset: the payroll connection is opened as at start-up.
    std::function<bool()> otvoriRadnuBazu;
    // Ends the program (after a failed reopening). Unset: the application quits.
    std::function<void()> krajPrograma;
    // The backup window of an embedded database, shown modally. Unset: the
    // entry says that the backup is not available on this database.
    std::function<void()> backupProzor;
    // The main window's status line after the compaction: the employer
    // caption it shows, and the message saying how the compaction ended.
    std::function<void(const QString &firma, const QString &poruka)> statusGlavne;
};
KompresijaServisi &kompresijaServisi();

// Texts of the entries.
inline const QString PorukaNemaAdministracije =
    QStringLiteral("Na ovoj radnoj stanici nije instaliran program za administriranje SQL server baze podataka");
inline const QString PorukaKompresijaZavrsena = QStringLiteral("Kompresija baze podataka je završena.");
// The failure names the error log where its cause is written.
QString porukaKompresijaNeuspela();
// The full check before the compaction found damage: repaired, or not.
QString porukaOstecenaPopravljena(const QString &nalaz, const QString &original);
QString porukaOstecenaNijePopravljena(const QString &nalaz, const QString &razlog);
inline const QString PorukaNemaBackupa = QStringLiteral("Rezervna kopija nije dostupna za ovu bazu podataka.");

// Compacts the database (empty name: the current one) and brings the main
// window back. An embedded file is read whole first (PRAGMA integrity_check,
// every index against its table); a damaged one is not compacted but
// repaired (popraviFajlBaze), the outcome shown. It releases the main window object, so a command of that
// window calls it queued (QMetaObject::invokeMethod(qApp, ..., Qt::QueuedConnection)),
// never from inside the window's own handler.
void KompresijaBaze(const QString &imeBaze = {});
// The file-level repair of a damaged embedded database, without any
// window, under the engine's exclusive lock on the file (IskljucivaBaza):
// the damaged original (and its -wal) kept byte for byte beside it under a
// name of its own, the engine's reading of it copied table by table into a
// new file (every index built anew from its table), that copy integrity-
// checked, then written into the file itself in one engine transaction. The
// file is never replaced by another one: a workstation waiting to open it
// holds a descriptor of this file. Refused while any connection of this
// process, or another workstation, has the file open; a file the engine
// cannot lock as a database is left as it is. The file keeps its
// permissions. When the copy cannot be made or is not sound, the file is
// left as it was.
struct PopravkaFajla {
    bool uspela = false;
    bool uUpotrebi = false;   // refused: another workstation has the file open
    QString original;   // where the damaged file was kept (when repaired)
    QString razlog;     // why it was not repaired
};
PopravkaFajla popraviFajlBaze(const QString &putanja);
// What repairs killed half-way left in `folder`: their working copies and
// a part of a kept original are removed, a whole kept original stays. A
// file another workstation holds (its repair may be running) keeps them.
// Returns one line per interrupted repair, for the error log.
QStringList ocistiPrekinutePopravke(const QString &folder);

// Work done on the payroll database with the program off it: every window
// and the payroll connection closed, `posao` run (its text says how it
// ended), the connection opened again and the main window brought back,
// the text shown. Called queued, like the compaction.
void RadSaZatvorenomBazom(const std::function<QString()> &posao);
// Why this workstation's server login may not back up or restore the
// payroll database open on the server (it neither owns it nor is the
// server's superuser), for the clerk; empty when it may, or off a server.
QString zastoNijeAdministratorServera();
// Opens the backup window (embedded database), or starts the server
// administration program (server database); nothing for ODBC.
void BackupBaze();
// Hides and closes every window of the program, the main window included,
// and releases the main window object. The program does not end here.
void ZatvoriForme(bool kompresija);
// The server administration program: [Opsti] AdministracijaSql of the
// settings, else DUDADADOZUZE.EXE in the program folder; empty when none.
QString programAdministracije();

} // namespace kovra::core
