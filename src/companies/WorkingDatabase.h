#pragma once
// The working database of the suite: opened from the settings that opening
// the books leaves (database name, connection pattern, kind), and the menu
// command that chooses a company and year and opens its database.

#include <QString>

namespace kovra::db {
class Connection;
}

namespace kovra::companies {

// Opens the payroll connection on the working database named in the local
// settings (asking for one when none is named); true when it is open. A
// database without table Firma gets it, filled from the employer record.
bool OpenDatabaseZEB();
// Set once a failed opening has opened the books in this run of the
// program: a later login or connection failure goes straight to its
// message. A new run starts with it false.
bool &knjigeOtvoreneZbogGreske();

// Texts of a damaged database that was not repaired here.
inline const QString PorukaPopravkaNaServeru =
    QStringLiteral("Baza podataka na SQL serveru se ne popravlja iz programa: popravite je alatima samog servera "
                   "(administracija SQL servera).");
inline const QString PorukaPopravkaCeka =
    QStringLiteral("Bazu podataka nije moguće popraviti dok je otvorena na drugom radnom mestu; ostala je kakva je "
                   "bila. Kada je svi zatvore, otvorite je ponovo i popravka će se uraditi.");
inline const QString PorukaNijePopravljena =
    QStringLiteral("Bazu podataka nije moguće popraviti; ostala je kakva je bila. Vratite je iz arhive "
                   "(\"Snimanje podataka\", \"Vrati iz arhive\").");

// A damaged or unrecognised working database (state "3049", or "3343"
// asked first, No giving false): a server database is repaired with the
// server's own tools (said, false); a file is repaired at file level (see
// core::popraviFajlBaze) with the payroll connection closed, and the repair
// or its failure goes into the audit trail. True when the file was repaired
// and the opening may be tried again.
bool popraviOstecenuBazu(const QString &stanje);

// "Izbor firme i godine": the chooser, then the chosen year's database.
// True when the new database is open (its settings loaded); otherwise the
// database open before stays (or is opened again) and false is returned.
bool IzborFirmeIGodine();

} // namespace kovra::companies
