#include "FormsAnnualTables.h"

#include "platform/db/SchemaBuild.h"

namespace kovra::forms_annual {

using kovra::db::ColType;
using kovra::db::ColumnDef;
using kovra::db::TableDef;
using kovra::db::ViewDef;

namespace {

using namespace kovra::db::build;

// OPD2/OPD3: one row per payment year and worker. Rows are copied in from the
// build's work table by position, so the columns keep this order and the
// table has no column of its own beyond them.
TableDef annualReturn()
{
    return table("OPD23",
                 {text("Godina", 4, false), text("Radnik", 6, false), text("ImeiPrezime", 50),
                  text("JMBG", 13), date("PeriodOd"), date("PeriodDo"), money("UBruto", {}),
                  money("Bruto", {}), money("UPorez", {}), money("PIO", {}), money("Zdravstvo", {}),
                  money("Nezaposleni", {}), money("RadnikPIO", {}), money("RZdravstvo", {}),
                  money("RNezaposleni", {}), money("PPIO", {}), money("PZdravstvo", {}),
                  money("PNezaposleni", {}), money("Neto", {}), money("UPio", {})},
                 {"Godina", "Radnik"});
}

TableDef pensionForm()
{
    return table("M4",
                 {text("Godina", 4, false), text("Radnik", 6, false), text("PrezimeIIme", 50),
                  text("PIB", 13), date("PeriodOd"), date("PeriodDo"), int32("Meseci"), int32("Dana"),
                  money("Bruto", {}), money("Doprinos", {}), money("BrutoNaknade", {}),
                  money("DoprinosNaknada", {})},
                 {"Godina", "Radnik"});
}

// Worker cards: one row per worker, year and month as the copy keeps them;
// the card of one worker is also edited by hand, so the key is a surrogate.
TableDef workerCards()
{
    TableDef t = table("Karton",
                       {text("Radnik", 4), text("god", 4), text("mes", 2), text("br_ispl", 2),
                        text("Sif_sati", 3), col("Sati", ColType::Hours, 0, true, 0), money("Iznos"),
                        money("Bruto"), money("BolovanjeSati"), money("Bolovanje"), autoId()},
                       {"ID"});
    t.indexes = {{"Karton_RadnikGod", {"Radnik", "god", "mes"}, false}};
    return t;
}

} // namespace

void registerFormsAnnualTables(kovra::db::SchemaRegistry &reg)
{
    reg.add(annualReturn());
    reg.add(pensionForm());
    reg.add(workerCards());
}

} // namespace kovra::forms_annual
