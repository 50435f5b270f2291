#pragma once
// Opening the books: the register of companies and business years in the
// system database, the choice of a company and year (or the company a user
// is bound to), and the connection of a year's database.
//
// Connection texts read from the system database and the settings are
// parsed into the data layer's keys and rebuilt from them, so a stored text
// can never add a key of its own; a password is kept apart, in memory and in
// the protected store, and never written into a settings file.

#include "platform/db/Connection.h"

#include <QString>

namespace kovra::companies {

// A connection text without a password, and the password apart.
struct Konekcija {
    QString tekst;
    QString lozinka;
    bool prazna() const { return tekst.isEmpty(); }
};

// Settings sections of the path: the configuration section (local file),
// the title section (program file) and the fixed-company section.
QString sekcijaKonfiguracije();
QString sekcijaNaslova();
QString sekcijaFiksneFirme(const QString &korisnik);

// The business year as it is kept: exactly four characters.
QString radnaGodina(const QString &godina);
void postaviRadnuGodinu(const QString &godina);

// Provider prefixes of the title section, written with their defaults when missing.
QString prefiksJet();
QString prefiksSql();
QString prefiksOdbc();
bool imenujeSqlServer(const QString &tekst);
bool imenujeJet(const QString &tekst);

// A connection text of the settings: the text without its password is
// written, the password goes to the protected store (nowhere when there is
// none). Reading gives both back.
void zapisiKonekciju(const QString &sekcija, const QString &kljuc, const QString &tekst);
Konekcija procitajKonekciju(const QString &sekcija, const QString &kljuc);

// The connection of a server database from a pattern of pairs and a
// database text (a bare database name, or "server;Initial Catalog=db"):
// only the keys the data layer knows are kept, each value written as a value.
Konekcija serverskaKonekcija(const QString &obrazac, const QString &baza);
// The connection of an embedded file.
QString jetKonekcija(const QString &fajl);

// The tested connection of the database of a company's year, or empty.
Konekcija KonekcijaGodine(const QString &sifra, const QString &godina);

// The company list: every company, or only those the user store lists for
// the user (`idKorisnika`, 0 nobody) in this system database when it lists
// any; ordered by code.
struct UpitFirmi {
    QString sql;
    kovra::db::Params parametri;
};
UpitFirmi upitFirmi(kovra::db::Connection &sys, int idKorisnika);

// Brings the register's tables up to the columns this program reads.
// Each missing group of columns is added once; a group that still misses
// afterwards is reported (kovra::Error).
void azurirajRegistar(kovra::db::Connection &sys);

// The system database's connection text from the program settings (sets
// SysConnString); the location is written back when it was empty.
QString sistemskaKonekcija();

// Opens the books: true when a company (and year) is loaded and remembered.
// *izabrano tells whether the operator chose it (false after a cancel,
// when the remembered company is loaded again).
bool OtvoriKnj(bool *izabrano = nullptr);

// The password of the system database's connection text from the protected
// store (empty when none is kept).
QString lozinkaSistema(const QString &tekst);

} // namespace kovra::companies
