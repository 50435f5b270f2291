/*
 * Describes the tables the monthly forms are stored in and hands the definitions to a schema
 * registry. The upgrade code reads column types from these definitions too, so a column it is to
 * add later must be listed here first.
 */
#include "FormsMonthlyTables.h"

#include "platform/db/SchemaBuild.h"

namespace kovra::forms_monthly {

using kovra::db::ColType;
using kovra::db::ColumnDef;
using kovra::db::TableDef;
using kovra::db::ViewDef;

namespace {

using namespace kovra::db::build;

// OPD1 and OPD1-N have the same layout: one row per payment year and month.
TableDef monthlyReturn(const char *name)
{
    return table(name,
                 {text("Godina", 4, false), text("Mesec", 2, false), text("OvlasteniRadnik", 50),
                  text("PIBRadnika", 13), date("PeriodOd"), date("PeriodDo"), date("PeriodOdUK"),
                  date("PeriodDoUK"), date("PeriodOdPre"), date("PeriodDoPre"), money("Bruto"),
                  money("Zarade"), money("Naknade"), money("Dodaci"), money("OstalaLP"),
                  money("BrRadnika"), int16("BrRadnika2"), int16("BrRadnika3"), int16("BrRadnika4"),
                  int16("BrRadnika5"), money("Bruto2"), money("Bruto3"), money("Bruto4"), money("Bruto5"),
                  money("Porez"), money("Porez3"), money("Porez4"), money("Porez5"), money("PorezUK"),
                  money("PorezPre"), money("PorezPlacen"), money("PorezZaUplatu"), money("PIO"),
                  money("Zdravstvo"), money("Nezaposleni"), money("PIO1"), money("Zdravstvo1"),
                  money("Nezaposleni1"), money("Naknada1"), money("BolovanjDo60"), money("Bolovanje"),
                  money("Porodilje"), money("IznosIsplate"), text("MjesecIsplate", 7), money("FondRada"),
                  money("FondInvalidi"), money("Prirez")},
                 {"Godina", "Mesec"});
}

// Qualification groups of form OZ. A row with every column empty must be
// storable, so the key is a surrogate.
TableDef ozGroups()
{
    // koefic is single precision, so PopuniKoef compares coefficients as whole ten-thousandths:
    // 1.35 becomes 13500 whatever its last bits are.
    return table("Koef",
                 {text("Grupa", 10), col("koefic", ColType::Single), int16("brrad", {}), money("izn", {}),
                  autoId()},
                 {"ID"});
}

TableDef wageRecap()
{
    // Year and month are texts. PopuniUZ finds the last earlier month by comparing and sorting
    // mesec, which works only with two digits: "09" comes before "10", but "9" would come after
    // it.
    return table("rekgod",
                 {text("godina", 4, false), text("mesec", 2, false), money("uiz_ocr"), money("Neto"),
                  int16("br_radnika"), money("max"), money("min"), money("minimalac"), date("datum"),
                  money("min_ispl")},
                 {"godina", "mesec"});
}

TableDef formUz()
{
    // A name ending in p holds the comparison month's figure, the same name without it this
    // month's. PopuniUZ rewrites the row with the lowest ID and inserts one without an ID when the
    // table is empty.
    return table("UZ",
                 {money("AOP1"), money("AOP1p"), money("AOP3"), money("AOP3p"), int16("AOP9"),
                  int16("AOP9p"), int16("AOP10"), int16("AOP10p"), money("AOP15"), money("AOP15p"),
                  money("AOP16"), money("AOP16p"), autoId()},
                 {"ID"});
}

} // namespace

void registerFormsMonthlyTables(kovra::db::SchemaRegistry &reg)
{
    reg.add(monthlyReturn("OPD1"));
    reg.add(monthlyReturn("OPDN1"));
    reg.add(ozGroups());
    reg.add(wageRecap());
    reg.add(formUz());
}

} // namespace kovra::forms_monthly
