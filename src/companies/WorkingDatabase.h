#pragma once
// The working database of the suite: opened from the settings that opening
// the books leaves (database name, connection pattern, kind), and the menu
// command that chooses a company and year and opens its database.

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

// "Izbor firme i godine": the chooser, then the chosen year's database.
// True when the new database is open (its settings loaded); otherwise the
// database open before stays (or is opened again) and false is returned.
bool IzborFirmeIGodine();

} // namespace kovra::companies
