#pragma once
// Finding the general-ledger database of a company and year through the
// system database, and the connection text of that ledger.

#include <QString>
#include <functional>
#include <optional>

namespace kovra::db {
class Connection;
}

namespace kovra::recap {

struct NadjenoKnjigovodstvo {
    bool nadjeno = false;
    QString baza;          // location: a file path, or the server part "host;Initial Catalog=name"
    QString firma;         // company name of the register
    QString konekcija;     // provider part of a server location (`Godine.Konekcija`), may be empty
    bool imaKonekciju = false;   // the register's `Godine` has the column `Konekcija`
};

// The business year `Sifra` = company code, `Godina` = "20" + two-digit
// year of the system database's register. Throws kovra::Error.
NadjenoKnjigovodstvo NadjiKnjigovodstvo(kovra::db::Connection &sis, const QString &sifra, const QString &godina2);

// The connection text of a ledger location: a location naming an
// "Initial Catalog" is a server database (prefix: the register's, else the
// local [PlateBaza] KonekcijaPlateSQL, else the built-in one); any other
// text is a database file.
QString KonekcijaKnjigovodstva(const QString &lokacija, bool imaKonekciju, const QString &konekcijaFin,
                               const QString &konekcijaPlateSQL);

// Opens the ledger. A password in the text is taken out and kept in the
// protected store (never in a settings file); a text without one takes it
// from there, or from `pitaj` when the store has none (nullopt: cancelled).
// Throws kovra::Error.
void OtvoriKnjigovodstvo(kovra::db::Connection &fin, const QString &tekst,
                         const std::function<std::optional<QString>(const QString &)> &pitaj = {});

} // namespace kovra::recap
