#pragma once
// What start-up needs of the system database (the register of companies,
// business years and users): its connection text for the security
// component, and the configuration name of the settings sections.

#include <QString>

namespace kovra::companies {

// The connection text of the system database, or empty when there is none.
// The first time: with the payroll on the embedded engine it makes (or
// finds) ZEBSys.mdb in the data folder without asking; with the payroll on
// a server it asks for the kind and the text. A text that opens is
// remembered in the local settings ([Zeb ProBaza] SisBaza) without its
// password, which goes to the protected store. A configured system database
// (a remembered text, or the file beside an embedded payroll) that cannot
// be opened throws kovra::Error: the users live there, and no other store
// may take its place.
QString GetZebSysConnString();
// The file of the system database the connection text `tekst` names, or,
// with no text, the one start-up opens (a remembered text, else the file
// beside an embedded payroll); empty when it is on a server or there is none.
QString fajlSistemskeBaze(const QString &tekst);
// The configuration name: the title, or "title_user_" in multi-user mode.
QString ImeKonfiguracije();

// "&Sistemska baza" of the chooser's server list: asks the kind and text of
// the system database as the first start does (the server proposal: the
// server and login of the payroll entry `unosPlata`, database "zebsys"),
// makes the blank system tables in an empty server database, and remembers
// the text for the next start (the login then opens the store there; an
// empty one takes this workstation's users). Administrators only; audited.
// False when nothing changed.
bool SistemskaNaServeru(const QString &unosPlata);

// Default server proposed for a server-kind system database.
inline const QString PodrazumevaniServer = QStringLiteral("localhost");

} // namespace kovra::companies
