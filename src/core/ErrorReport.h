#pragma once
// The central error report: every routine that catches a failure hands it
// here with its own name, the error number and description. The report names
// the procedure, asks the user to report it, adds the errors the database
// connection holds, is appended to the error log on request and shown on
// request in a standard box titled "Izvestaj o gresci".
//
// Every text logged or shown is first cleared of password values.

#include <QString>

#include <functional>

namespace kovra::db {
class Connection;
class Errors;
}

namespace kovra::core {

// Writes the log entry first (when `log`), then shows the box (when `show`)
// and waits until it is closed. Never throws.
void PrijaviGresku(const QString &procedura, long broj, const QString &opis, bool log, bool show,
                   const kovra::db::Connection *konekcija = nullptr);
// The same with a database error collection instead of a connection.
void PrijaviGresku(const QString &procedura, long broj, const QString &opis, bool log, bool show,
                   const kovra::db::Errors &greskeBaze);

// Runs `fn` for a window's command: a kovra::Error it raises is reported
// under `procedura` (logged and shown, with the errors of the payroll
// connection) and goes no further. True when `fn` ran to its end.
bool izvrsiUzPrijavu(const QString &procedura, const std::function<void()> &fn);

// Appends one entry (date and time, the text, an empty line) to the error
// log. Failures are swallowed.
void UpisiGresku(const QString &tekst);

// The text of the report box, as PrijaviGresku shows it.
QString tekstIzvestaja(const QString &procedura, long broj, const QString &opis,
                       const kovra::db::Errors *greskeBaze, bool saKonekcijom);
// The contact line: the request to report the error, with the support
// telephone number when one is set.
QString kontaktLinija();
// The error log file, in the data folder (the user's data root before one
// is chosen) and readable by its owner only: Greske.log, or GreskeNet.log for
// a network installation, which several computers append to.
QString fajlGresaka();
// The line that sends the user to the error log, saying where it is.
QString uputNaDnevnik();

} // namespace kovra::core
