/*
 * Describes the tables of the payroll and system databases as plain TableDef values; no SQL runs
 * here. Each builder fills in one table's name, columns and keys, and the two register functions
 * add the results to the registry the caller passes in. Both take the employer table from the same
 * builder, so a column changed there changes in both kinds of database.
 */
#include "CompaniesTables.h"

#include "platform/db/SchemaBuild.h"

namespace kovra::companies {

using kovra::db::ColType;
using kovra::db::ColumnDef;
using kovra::db::TableDef;

namespace {

using kovra::db::build::col;

// Columns are nullable unless false is passed, so every text column used in a primary key below
// passes it explicitly.
ColumnDef text(const char *name, int size, bool nullable = true) { return col(name, ColType::Text, size, nullable); }

// The company table. The payroll database holds the employer's one row; the
// system database holds the register of companies; the year databases of
// the suite get the same table from the company register. One layout serves
// all three, so a row is copied between them column by column by name.
TableDef company()
{
    TableDef t;
    t.name = "Firma";
    t.columns = {
        col("Id", ColType::AutoId, 0, false),
        text("Sifra", 20),
        text("Firma", 150),
        text("Ime", 255),
        text("Mesto", 30),
        text("Adresa", 50),
        text("ZiroRacun", 50),
        text("Telefon", 50),
        text("Slika", 250),
        text("Baza", 250),
        text("BazaPlate", 250),
        text("MaticniBroj", 15),
        text("RegBroj", 20),
        text("Registracija", 30),
        col("DatumRegistracije", ColType::Date),
        text("SifraDelatnosti", 10),
        text("Fax", 30),
        text("PIB", 13),
        text("SifraPoslovnice", 10),
        text("ZiroRacun1", 22),
        text("ZiroRacun2", 22),
        text("ZiroRacun3", 22),
        text("Banka", 30),
        text("Banka1", 30),
        text("Banka2", 30),
        text("Banka3", 30),
        text("Opstina", 30),
        text("Direktor", 50),
        text("PIBRadnika", 13),
        text("email", 50),
        col("Aktivno", ColType::Flag, 0, true, 1),
        col("Konfiguracija", ColType::Text, 10, true, "zeb"),
    };
    // Id identifies the row, since Sifra is nullable here and may be missing.
    t.primaryKey = {"Id"};
    t.indexes = {{"Firma_Sifra", {"Sifra"}, false}};
    return t;
}

// One row stands for one company in one year: a company kept for 2023 and 2024 has two rows with
// the same Sifra. Sifra and Godina are required, and the index covers them as a pair.
TableDef businessYears()
{
    TableDef t;
    t.name = "Godine";
    t.columns = {
        col("Id", ColType::AutoId, 0, false),
        col("FirmaId", ColType::Int32),
        text("Sifra", 20, false),
        col("Godina", ColType::Code, 4, false),
        text("Baza", 250),
        text("Baza2", 250),
        text("BazaStara", 250),
        col("Aktivno", ColType::Flag, 0, true, 1),
        text("Konekcija", 250),
    };
    t.primaryKey = {"Id"};
    t.indexes = {{"Godine_SifraGodina", {"Sifra", "Godina"}, false}};
    return t;
}

TableDef settings()
{
    TableDef t;
    t.name = "Ini";
    t.columns = {
        text("Konfiguracija", 50, false),
        text("Sekcija", 100, false),
        text("Kljuc", 100, false),
        col("Vrednost", ColType::Memo),
    };
    // The same Kljuc may appear under another Sekcija or Konfiguracija; only the full triple must
    // be unique.
    t.primaryKey = {"Konfiguracija", "Sekcija", "Kljuc"};
    return t;
}

// A pure link table: a user with three companies has three rows, and the two-column key refuses a
// repeated pair. FirmaSifra holds up to 20 characters, like Sifra in the company table.
TableDef usersCompanies()
{
    TableDef t;
    t.name = "secUsersFirma";
    t.columns = {text("UserId", 50, false), text("FirmaSifra", 20, false)};
    t.primaryKey = {"UserId", "FirmaSifra"};
    return t;
}

} // namespace

void registerCompaniesTables(kovra::db::SchemaRegistry &reg)
{
    reg.add(company());
}

void registerSystemTables(kovra::db::SchemaRegistry &reg)
{
    reg.add(company());
    reg.add(businessYears());
    reg.add(settings());
    reg.add(usersCompanies());
}

} // namespace kovra::companies
