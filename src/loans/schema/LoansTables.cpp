#include "LoansTables.h"

#include "platform/db/Schema.h"

namespace kovra::loans {

using kovra::db::ColType;
using kovra::db::ColumnDef;
using kovra::db::TableDef;
using kovra::db::ViewDef;

namespace {

[[maybe_unused]] ColumnDef col(const char *name, ColType type, int size = 0, bool nullable = true,
              kovra::Value def = {})
{
    ColumnDef c;
    c.name = QString::fromUtf8(name);
    c.type = type;
    c.size = size;
    c.nullable = nullable;
    c.defaultValue = def;
    return c;
}

[[maybe_unused]] ColumnDef text(const char *name, int size, bool nullable = true) { return col(name, ColType::Text, size, nullable); }
[[maybe_unused]] ColumnDef code3(const char *name, bool nullable = true) { return col(name, ColType::Code, 3, nullable); }
[[maybe_unused]] ColumnDef money(const char *name, kovra::Value def = 0) { return col(name, ColType::Money, 0, true, def); }
[[maybe_unused]] ColumnDef moneyNN(const char *name, kovra::Value def = 0) { return col(name, ColType::Money, 0, false, def); }
[[maybe_unused]] ColumnDef date(const char *name) { return col(name, ColType::Date); }
[[maybe_unused]] ColumnDef int32(const char *name, kovra::Value def = {}) { return col(name, ColType::Int32, 0, true, def); }
[[maybe_unused]] ColumnDef int16(const char *name, kovra::Value def = 0) { return col(name, ColType::Int16, 0, true, def); }
[[maybe_unused]] ColumnDef flag(const char *name, kovra::Value def = 0) { return col(name, ColType::Flag, 0, true, def); }
[[maybe_unused]] ColumnDef autoId(const char *name = "ID") { return col(name, ColType::AutoId, 0, false); }

[[maybe_unused]] TableDef table(const char *name, QList<ColumnDef> cols, QStringList key)
{
    TableDef t;
    t.name = QString::fromUtf8(name);
    t.columns = std::move(cols);
    t.primaryKey = std::move(key);
    return t;
}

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
    // A creditor or worker that still has loans cannot be deleted.
    t.foreignKeys = {{{"Kreditor"}, "Kreditor", {"Kreditor"}, false},
                     {{"Radnik"}, "Radnik", {"Radnik"}, false}};
    t.indexes = {{"Kredit_Kreditor", {"Kreditor"}, false}, {"Kredit_Radnik", {"Radnik"}, false}};
    return t;
}

TableDef instalments()
{
    TableDef t = table("Rate",
                       {col("Kredit", ColType::Int32, 0, false, 0), col("Rata", ColType::Int16, 0, false, 0),
                        text("Mesec", 6), money("Iznos"), money("Ostatak"), int32("Obracun", 0),
                        flag("Arhiva", 0)},
                       {"Kredit", "Rata"});
    // Deleting a loan deletes its instalments.
    t.foreignKeys = {{{"Kredit"}, "Kredit", {"Kredit"}, true}};
    t.indexes = {{"Rate_Obracun", {"Obracun"}, false}};
    return t;
}

// Instalments of archived loans: the archive view of the register sums them.
ViewDef archivedInstalments()
{
    ViewDef v;
    v.name = "RateArh";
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
