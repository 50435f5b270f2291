#pragma once
// The program's start-up: from nothing to a logged-in user in front of the
// main window. Everything it needs of the main window, the companies
// subsystem and the security component comes through StartServisi, so that
// the sequence can be run with scripted parts in tests.

#include "platform/security/Security.h"

#include <QString>
#include <functional>
#include <memory>

namespace kovra::core {

// Texts the start-up shows.
namespace StartTekst {
inline const QString M1 = QStringLiteral(
    "Baza podataka za plate nije pravilno selektovana. Program ce biti zatvoren, probajte ponovo da otvorite "
    "program i da selektujete odgovarajucu bazu podataka");
inline const QString Fatalna = QStringLiteral(
    "Baza podataka za obracun plata nije pravilno otvorena ili instalacija programa nije kompletna.");
inline const QString NemaKomponente = QStringLiteral(
    "Program nije moguće pokrenuti, nedostaje vitalna komponenta za normalan rad programa. Postavite program ponovo kako piše u README "
    "(Set-up) ");
inline const QString VerzijaPrgStr = QStringLiteral("2013v1");
}

struct StartServisi {
    std::function<void()> prikaziSplash;       // modeless, painted at once
    std::function<void()> zatvoriSplash;
    std::function<void()> napraviGlavnu;       // the main window object, not loaded
    std::function<bool()> glavnaUcitana;
    std::function<void()> ucitajGlavnu;        // loads it (its load opens the runs)
    std::function<void(const QString &)> naslovGlavne;
    std::function<void()> prikaziGlavnu;       // modeless
    std::function<void()> oslobodiGlavnu;
    std::function<void()> zatvoriForme;        // closes every window, the main one included
    std::function<void()> proveriKredite;
    std::function<void()> azurirajProgram;     // the program-update hand-off
    std::function<QString()> getZebSysConnString;
    // First run: puts the blank template, the report definitions and the
    // settings file into the data folder when they are missing there.
    std::function<void(const QString &dataFolder)> pripremiFolder;
    // The security component's user object; nullptr (or a throw) means the
    // component is missing.
    std::function<std::unique_ptr<kovra::security::Users>()> napraviKorisnike;
    // The user store named by a connection text (empty: the one start-up
    // opens), refused at the login as missing or damaged, brought back from
    // an archive the clerk chooses; false when nothing was restored, with
    // what was done or why not (empty: no archive chosen).
    std::function<bool(const QString &tekst, QString *poruka)> vratiBazuKorisnika;
};
StartServisi &startServisi();

// The security objects of the running program.
struct Sigurnost {
    std::unique_ptr<kovra::security::Users> SigurnostKorisnici;
    std::unique_ptr<kovra::security::Audit> SigurnostDnevnik;
};
Sigurnost &sigurnost();

// State start-up sets besides the core state.
struct StartStanje {
    bool OtvaranjeGodinaDozvoljeno = false;
    bool fatalniMod = false;     // the mode start-up ended in (for tests)
};
StartStanje &startStanje();

enum class IshodStarta { Pokrenut, Kraj };

// Main: runs the whole sequence; Kraj means the program must end now.
IshodStarta Main();

// The main window's title: "Kovra - <employer> (<database>)", the database
// as kratkoImeBaze names it in 40 characters; start-up sets it, and so does
// every later opening.
QString naslovGlavnogProzora();
// A database for a title: a file by its whole name and the folders that fit
// in `najvise` characters ("…/vudiri/Primorka.mdb"), a connection text by
// its server and database ("localhost/plate"); never cut inside a name.
QString kratkoImeBaze(const QString &baza, int najvise);
// The program version "major.minor.revision" without leading zeros.
QString verzijaPrograma();
// The data folder used when none is stored: the program folder as the
// installation knew it (C:\VudIri), under the root of this system.
QString podrazumevaniFolderPodataka();
// Where a file the program writes for the clerk is proposed: the company's
// data folder, or the machine's own before a company is open.
QString folderZaSnimanje();
// The connection text of the stored database at start (sets VrstaBaze and
// PlateConnString; writes KonekcijaPlate when it was empty).
QString konekcijaPocetka();

} // namespace kovra::core
