/*
 * Describes the creditor, loan and instalment tables and a view of archived instalments as data;
 * no SQL runs here. The definitions go into a registry, from which ensureLoanTables fetches tables
 * by name and creates the missing ones. That function lists the table names itself, so a table
 * added only here is not created by it, while views are taken from the registry as a whole.
 */
#include "LoansTables.h"

#include "platform/db/SchemaBuild.h"

namespace kovra::loans {

using kovra::db::ColType;
using kovra::db::ColumnDef;
using kovra::db::TableDef;
using kovra::db::ViewDef;

namespace {

using namespace kovra::db::build;

TableDef creditors()
{
    return table("Kreditor",
                 {text("Kreditor", 6, false), text("Naziv", 50), text("Mesto", 20), text("KontaktOsoba", 30),
                  text("Telefon", 20), text("Adresa", 24), text("ZiroRacun", 25), money("Stopa"),
                  text("Svrha", 10), text("Partija", 30)},
                 {"Kreditor"});
}

TableDef loans()
{
    TableDef t = table("Kredit",
                       {col("Kredit", ColType::Int32, 0, false), text("Kreditor", 6), text("Radnik", 4),
                        col("BrojRata", ColType::Int16, 0, true, 3), date("Datum"), text("Partija", 30),
                        money("Iznos"), text("Tip", 1), text("Opis", 30), money("Ostatak"), money("Rata"),
                        col("Zatvoren", ColType::Flag, 0, false, 0), flag("Arhiva", 0),
                        text("ModelZaduzenja", 2), text("PozivNaBrojZaduzenja", 30),
                        text("ModelOdobrenja", 2)},
                       {"Kredit"});
    // A creditor or worker that still has loans cannot be deleted; a new
    // code given to either is carried over to its loans.
    t.foreignKeys = {{{"Kreditor"}, "Kreditor", {"Kreditor"}, false, true},
                     {{"Radnik"}, "Radnik", {"Radnik"}, false, true}};
    // ensureLoanTables may strip the relation to Radnik, matched by table name, and keep the one
    // to Kreditor.
    t.indexes = {{"Kredit_Kreditor", {"Kreditor"}, false}, {"Kredit_Radnik", {"Radnik"}, false}};
    return t;
}

TableDef instalments()
{
    // Instalment numbers are unique within a loan only. Mesec puts the month first ("032024"), so
    // text order is not date order: "012025" sorts before "122024".
    TableDef t = table("Rate",
                       {col("Kredit", ColType::Int32, 0, false, 0), col("Rata", ColType::Int16, 0, false, 0),
                        text("Mesec", 6), money("Iznos"), money("Ostatak"), int32("Obracun", 0),
                        flag("Arhiva", 0)},
                       {"Kredit", "Rata"});
    // Deleting a loan deletes its instalments.
    t.foreignKeys = {{{"Kredit"}, "Kredit", {"Kredit"}, true}};
    // The key starts with the loan, so it does not help a search by run.
    t.indexes = {{"Rate_Obracun", {"Obracun"}, false}};
    return t;
}

// Instalments of archived loans: the archive view of the register sums them.
ViewDef archivedInstalments()
{
    ViewDef v;
    v.name = "RateArh";
    // A row whose Arhiva is null is left out too, since NULL <> 0 is not true.
    v.sql = "SELECT Kredit, Rata, Mesec, Iznos, Ostatak, Obracun FROM Rate WHERE Arhiva <> 0";
    return v;
}

} // namespace

void registerLoansTables(kovra::db::SchemaRegistry &reg)
{
    reg.add(creditors());
    reg.add(loans());
    reg.add(instalments());
    reg.addView(archivedInstalments());
}

} // namespace kovra::loans
