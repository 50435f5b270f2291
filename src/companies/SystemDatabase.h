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

// Default server proposed for a server-kind system database.
inline const QString PodrazumevaniServer = QStringLiteral("localhost");

} // namespace kovra::companies
