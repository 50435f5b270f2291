#pragma once
// The new business year of a company whose books are a database on the
// PostgreSQL server: the server copies last year's database whole
// (CREATE DATABASE ... TEMPLATE) under a name made of the company's code and
// the new year, and the copy is emptied as an embedded year's copy is. The
// server copies a database only while nobody is in it: this program lets
// its own session go for the copy; another workstation in it refuses the
// copy with a message saying so.

#include <QString>

#include <functional>

namespace kovra::db { class Connection; }

namespace kovra::companies {

// The database name of a company's year on the server: the code (letters,
// digits, "_" and "-" only; "-" becomes "_"), "_" and the four-digit year,
// in small letters. Empty when the code or the year does not fit.
QString imeBazeGodineNaServeru(const QString &sifra, const QString &godina);

// The pattern of a register year on the server that opens it with the
// login its entry names (kept in `Godine.Konekcija`; no password in it).
QString obrazacServerskogUnosa(const QString &unos);

// Makes the new year's database from `izvor` (the register's entry of the
// source year: "server,port;Initial Catalog=db;User ID=user") and empties
// it for `novaGodina`. Returns the new year's entry, or empty when it was
// refused (the reason shown to the user) — nothing then stays on the
// server. Throws kovra::Error for a failure of the server.
QString napraviGodinuNaServeru(const QString &sifra, const QString &izvor, const QString &obrazacGodine,
                               const QString &novaGodina);

// Drops a year's database this program has just made, when registering it
// failed (never another one: the name must be one imeBazeGodineNaServeru
// gives). Never throws.
void ukloniNovuGodinuNaServeru(const QString &unos, const QString &obrazacGodine);

// The database of a new company's first year on the server of the payroll
// entry `izvor` (the same server and login): named only from the code and
// the year (imeBazeGodineNaServeru), made by the server, or an empty one of
// that name the server's administrator made beforehand; the blank payroll
// database is built in it and `popuni` writes into it (the employer's row).
// Returns the new entry, or empty when it was refused or declined (the
// reason shown to the user and audited); a database made here that could not
// be filled is dropped again. Throws kovra::Error for a failure of the server.
QString napraviFirmuNaServeru(const QString &sifra, const QString &godina, const QString &izvor,
                              const std::function<void(kovra::db::Connection &)> &popuni);

// The server's name of a new payroll database named `ime` by the clerk:
// small letters (those of the local alphabet spelled in a-z), digits and
// "_" for a blank or "-", beginning with a letter; empty when `ime` holds
// anything else.
QString imeNoveBazeNaServeru(const QString &ime);

// "Novi korisnik" of the main window while the payroll is on a server: the
// new employer's payroll database `ime` (imeNoveBazeNaServeru) on that
// server with the login of the payroll entry `izvor`, as
// napraviFirmuNaServeru makes a company's. Returns its entry, or empty when
// refused or declined (said and audited). Throws kovra::Error for a name
// that cannot be a database's and for a failure of the server.
QString napraviNovuBazuNaServeru(const QString &izvor, const QString &ime);

} // namespace kovra::companies
