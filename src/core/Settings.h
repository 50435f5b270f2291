#pragma once
// The settings stores: (section, key) -> text, each reached through one
// routine that reads ("GET") and writes ("WRITE").
//   IniPodesavanje  the program settings file of the data folder (zeb.ini;
//                   zebm.ini in the client edition; \vevezi.ini without a data
//                   folder), answered first by the settings table of the
//                   system database when that database has one;
//   LokalniIni      the machine's own file c:\vudiri\divorare.ini;
//   IniIzBaze       the settings table Ini of the system database (used by
//                   IniPodesavanje only).
// Windows-style file names are mapped onto this system by kovra::paths.

#include "platform/types/Value.h"

#include <QString>

namespace kovra::core {

// Result texts for bad arguments.
inline const QString PogresanMod = QStringLiteral("POGRESAN MOD");
inline const QString PogresnaSekcija = QStringLiteral("POGRESNO IME SEKCIJE");
inline const QString PogresanKljuc = QStringLiteral("POGRESNA VREDNOST KLJUCA");
inline const QString GreskaVrednosti = QStringLiteral("ERROR KeyValue");
// Answers of the settings table besides a stored value.
inline const QString IniNemaTabele = QStringLiteral("?");
inline const QString IniNemaReda = QStringLiteral("#NEMA#");
inline const QString IniGreska = QStringLiteral("#GREŠKA#");

// `vrednost`: for "GET" the default (an Empty value: none), for "WRITE" the value.
QString IniPodesavanje(const QString &mod, const QString &sekcija, const QString &kljuc,
                       const kovra::Value &vrednost = kovra::Value());
QString LokalniIni(const QString &mod, const QString &sekcija, const QString &kljuc,
                   const kovra::Value &vrednost = kovra::Value());
QString IniIzBaze(const QString &mod, const QString &sekcija, const QString &kljuc,
                  const QString &vrednost = QString());

// The files the stores use now (paths of this system). Choosing the program
// settings file may copy zeb.ini to zebm.ini (client edition); choosing the
// local file may copy its master copy into place.
QString fajlPodesavanja();
QString lokalniFajl();

// Opens the system-database connection `sysConn` with `SysConnString` when it
// is not open; any failure leaves `sysConn` absent. Shows nothing.
void OtvoriSistemskuKonekciju();

// Reads the support telephone number shown in error reports from the local
// settings ([Opsti] TelefonPodrske) into the core state.
void UcitajTelefonPodrske();

} // namespace kovra::core
