/*
 * Describes the register's tables as TableDef values and adds them to the schema registry. Small
 * helpers fix a column's type, one builder per table sets the name, columns and primary key, and
 * codeTable serves the tables made of a code and a name. The names in a primary key or an index
 * repeat column names of the same table as plain strings, so a renamed column has to be changed in
 * both places.
 */
#include "RegistryTables.h"

#include "platform/db/SchemaBuild.h"

namespace kovra::registry {

using kovra::db::ColType;
using kovra::db::ColumnDef;
using kovra::db::TableDef;

namespace {

using kovra::db::build::col;

// Columns may be null unless false is passed, as the key columns do.
ColumnDef text(const char *name, int size, bool nullable = true) { return col(name, ColType::Text, size, nullable); }
// Municipality and contribution codes are compared as plain bytes ("< '100'").
ColumnDef code3(const char *name, bool nullable = true) { return col(name, ColType::Code, 3, nullable); }
// The default is 0 unless another is passed; worker() passes {} for Plata, so that column gets an
// empty Value instead of a zero.
ColumnDef money(const char *name, kovra::Value def = 0) { return col(name, ColType::Money, 0, true, def); }

TableDef worker()
{
    TableDef t;
    t.name = "Radnik";
    t.columns = {
        text("Radnik", 4, false),
        text("Prezime", 20),
        text("Ime", 15),
        text("sr_slovo", 2),
        text("ImeOca", 20),
        text("Pol", 2),
        text("JMBG", 13),
        col("DatumRodjenja", ColType::Date),
        col("Koeficijent", ColType::Single),
        money("Plata", {}),
        col("staz_god", ColType::Int16, 0, true, 0),
        col("staz_mes", ColType::Int16, 0, true, 0),
        col("staz_dan", ColType::Int16, 0, true, 0),
        col("DatumZaposlenja", ColType::Date),
        col("DatumDo", ColType::Date),
        text("RadnoMesto", 3),
        text("Kvalifikacija", 3),
        code3("Opstina"),
        text("Rj", 6),
        text("Adresa", 50),
        text("Mesto", 30),
        text("Telefon", 20),
        text("NacinIsplate", 1),
        text("Banka", 6),
        text("Partija", 30),
        col("Aktivan", ColType::Flag, 0, true, 1),
        col("Status", ColType::Byte, 0, true, 1),
        col("Sindikat", ColType::Flag, 0, true, 0),
        money("CenaKarte"),
        text("IDRis", 4),
        col("BrojClanova", ColType::Int16, 0, true, 0),
        // columns later versions added to the worker register
        money("StartniOsnovProcenat"),
        col("Minimalna800", ColType::Flag, 0, true, 0),
        money("NetoPlata"),
        col("Beneficirani", ColType::Int32, 0, true, 0),
        col("StazObracunaj", ColType::Flag, 0, true, 1),
        col("NedeljnoRadnoVreme", ColType::Int32, 0, true, 40),
        text("TekuciRacun", 20),
    };
    // The key is text of 4 characters, so codes such as "0012" keep their leading zeros.
    t.primaryKey = {"Radnik"};
    return t;
}

// The rates are kept per municipality, so the same contribution code can have a different rate in
// two municipalities.
TableDef contributionRates()
{
    TableDef t;
    t.name = "Doprinosi";
    t.columns = {
        code3("Opstina", false),
        code3("Doprinos", false),
        col("Stopa", ColType::Rate, 0, false, 0),
        text("Osnovica", 10),
        money("bOsnovica"),
        money("Iznos"),
        text("ziro_rac", 20),
        text("VOP", 10),
        text("k2", 10),
        text("k4", 10),
        money("Obracunato"),
        money("Isplaceno"),
        text("Rj", 6),
    };
    // Both parts are needed: Doprinos alone repeats once for each municipality that has a rate for
    // it.
    t.primaryKey = {"Opstina", "Doprinos"};
    return t;
}

TableDef contributionCodes()
{
    TableDef t;
    t.name = "DoprinosiSifre";
    t.columns = {code3("Doprinos", false), text("Naziv", 100)};
    t.primaryKey = {"Doprinos"};
    return t;
}

TableDef taxScale()
{
    // The amounts and rates are not nullable and default to 0, so a row saved with some of them
    // left out reads as zeros and not as nulls.
    TableDef t;
    t.name = "PorezGodisnji";
    t.columns = {
        col("Oslobodjen", ColType::Money, 0, false, 0),
        col("OslobodjenClan", ColType::Money, 0, false, 0),
        col("DonjaGranica", ColType::Money, 0, false, 0),
        col("GornjaGranica", ColType::Money, 0, false, 0),
        col("Stopa1", ColType::Rate, 0, false, 0),
        col("Stopa2", ColType::Rate, 0, false, 0),
        col("Stopa3", ColType::Rate, 0, false, 0),
        // the scale has no natural key; the editor needs one to save a row
        col("ID", ColType::AutoId, 0, false),
    };
    t.primaryKey = {"ID"};
    return t;
}

// The key's name goes both to the first column and to the primary key. With byteCode set, code3
// makes the column and keySize is not used, since code3 fixes the size at 3.
TableDef codeTable(const char *name, const char *key, int keySize, int nameSize, bool byteCode = false)
{
    TableDef t;
    t.name = QString::fromUtf8(name);
    t.columns = {byteCode ? code3(key, false) : text(key, keySize, false), text("Naziv", nameSize)};
    t.primaryKey = {QString::fromUtf8(key)};
    return t;
}

TableDef jobs()
{
    TableDef t = codeTable("RadnaMesta", "RadnoMesto", 3, 50);
    // Appended after the table is built, so it stands third, behind the code and the name.
    t.columns << col("koef_zak", ColType::Single);
    return t;
}

TableDef banks()
{
    TableDef t;
    t.name = "Banke";
    t.columns = {text("Banka", 6, false), text("Naziv", 50), text("Mesto", 30), text("ZiroRacun", 20)};
    t.primaryKey = {"Banka"};
    return t;
}

TableDef kindsOfHours()
{
    TableDef t;
    t.name = "VrsteSati";
    t.columns = {
        text("Sifra", 3, false),
        text("Naziv", 50),
        col("Procenat", ColType::Rate, 0, true, 0),
        col("Aktivan", ColType::Flag, 0, true, 1),
        text("KolonaSati", 50),
        text("KolonaBruto", 50),
        col("Staz", ColType::Int16, 0, true, 0),
        col("Stimulans", ColType::Int16, 0, true, 0),
        col("OsnovId", ColType::Int32),
    };
    t.primaryKey = {"Sifra"};
    return t;
}

// Kinds of hours of the hours import: the outside system's code and the run
// line column that receives its hours.
TableDef importHourKinds()
{
    // The key Vp is text of 3, the same type and size as the column vp of the imported hours, so
    // the two can be matched directly.
    TableDef t;
    t.name = "VrSati";
    t.columns = {
        text("Vp", 3, false),
        text("Opis", 50),
        col("Procenat", ColType::Single),
        col("Broj", ColType::Single),
        col("Aktivan", ColType::Int32, 0, true, 1),
        text("Sati", 30),
        text("Bruto", 30),
    };
    t.primaryKey = {"Vp"};
    return t;
}

// Hours brought in from the outside system, one row per outside worker
// number, run, year, month and kind.
TableDef importedHours()
{
    // Radnik is a whole number here, while the worker register keys its workers by text of 4; the
    // two columns are not of one type.
    TableDef t;
    t.name = "Sati";
    t.columns = {
        col("Radnik", ColType::Int32, 0, false),
        col("Broj", ColType::Int32, 0, false),
        text("godina", 4, false),
        text("mesec", 2, false),
        text("vp", 3, false),
        col("sati", ColType::Hours),
        money("Neto"),
        money("Bruto"),
    };
    // Broj stands last in this key, so the key does not help a search by run alone; the index
    // below puts Broj first.
    t.primaryKey = {"Radnik", "godina", "mesec", "vp", "Broj"};
    // Every statement of the import finds one run's rows (and a worker's in
    // it); without this each month would read every earlier month's hours.
    t.indexes = {{"Sati_Broj", {"Broj", "Radnik"}, false}};
    return t;
}

} // namespace

void registerRegistryTables(kovra::db::SchemaRegistry &reg)
{
    reg.add(worker());
    reg.add(contributionCodes());
    reg.add(contributionRates());
    reg.add(taxScale());
    // The last argument makes the key a code3 column, the type Opstina has in the worker and rate
    // tables, so it compares the same way in all three.
    reg.add(codeTable("Opstine", "Opstina", 3, 50, true));
    reg.add(banks());
    reg.add(jobs());
    // The key sizes here and for Rj, 3 and 6, repeat those of the worker's columns of the same
    // names; a longer code here would not fit there.
    reg.add(codeTable("Kvalifikacije", "Kvalifikacija", 3, 50));
    reg.add(codeTable("Rj", "Rj", 6, 50));
    reg.add(kindsOfHours());
    reg.add(importHourKinds());
    reg.add(importedHours());
}

} // namespace kovra::registry
