#pragma once
// A file the clerk names for an export (a report, a table): the typed name
// read by the program's path rules, never written over a database, and over
// an existing file only when the clerk says so.

#include <QString>

namespace kovra::core {

// The typed name as a path of this system ("C:\x" lies under the data
// root, as every path box of the program reads it).
QString putanjaIzvoznogFajla(const QString &otkucano);

// True when `put` may be written. Refused, and told to the clerk: a
// folder; a database of any kind (the payroll or the system database, a
// file this process holds open, a file with the embedded engine's header,
// a ".mdb" name, an engine's companion file); a file of the program itself
// (its logs, its settings and local settings with the installation's key,
// its configuration and data folders, any ".ini" or ".log"). An existing file is replaced
// only when the clerk answers "Da" (the default is "Ne"). `naslov` is the
// title of the boxes.
bool smeDaUpiseIzvoz(const QString &put, const QString &naslov = {});

} // namespace kovra::core
