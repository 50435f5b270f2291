#pragma once
// A new company of the register ("&Novi korisnik" of the chooser): its
// register row and first year, its year database, and on request its
// payroll database; "&Podaci firme" edits a company's register data.

#include "platform/db/Recordset.h"

#include <QString>

namespace kovra::companies {

class FrmKnj;

// A company code that may become part of a file name: A-Z, 0-9, _ and -.
bool jeIspravnaSifra(const QString &sifra);
// A name that may become a file name: letters, digits, blanks, - and _.
bool jeIspravnoImeBaze(const QString &ime);
// The file name proposed for a new payroll database: the code, "_" and the
// cleaned company name, keeping only what a file name may hold.
QString predlogImenaPlata(const QString &sifra, const QString &naziv);
// The year database of a new company: <data folder>/<year>/<code><year>.mdb.
QString bazaNoveFirme(const QString &folderPodataka, const QString &godina, const QString &sifra);
// True when `putanja` lies inside `folder` once both are resolved.
bool uFolderu(const QString &putanja, const QString &folder);

// Copies the blank database `izvor` to `cilj`: the folder is made when
// missing, an existing file is never replaced. Throws kovra::Error.
void kopirajPraznuBazu(const QString &izvor, const QString &cilj);

// The payroll database of a new company: asks, copies the blank payroll
// database `blanko` beside it under the name the operator gives, and fills
// its employer row from the register row `red`. Returns its path, or empty.
QString NoviKorisnikPlate(const QString &blanko, QString &naziv, const QString &sifra, const kovra::db::Recordset &red);

// True when `putanja` is an existing payroll database of this program: an
// embedded file with the program's mark and its worker and run tables.
bool jeNasaBazaPlata(const QString &putanja);
// A register code made from a company's own code or its file's name:
// upper case, letters of the local alphabet spelled in A-Z, only what
// jeIspravnaSifra takes.
QString sifraIzImena(const QString &ime);
// Registers the company whose embedded payroll database is open now, when no
// register row names that file (a company made at the first start, before
// there was a register): its code, its name, the file as its year's and its
// payroll database, the year of its latest run (the current year without
// runs). Only an administrator registers; an audit entry is written, and the
// chooser is left on the company and its year. Returns the code, or empty
// when nothing was registered. Throws kovra::Error.
QString upisiOtvorenuFirmu();
// Registers the embedded payroll database `fajl` made just now (the
// chooser's "&Novi", the first start's among them) as upisiOtvorenuFirmu
// registers an open one, by whoever made it: a company is in the register,
// and so can be named in a user's limits, from the moment it exists.
QString upisiNovuFirmu(const QString &fajl);

// The chooser's commands.
void NoviKorisnik(FrmKnj &w);
void IzmenaPodatakaFirme(FrmKnj &w);

} // namespace kovra::companies
