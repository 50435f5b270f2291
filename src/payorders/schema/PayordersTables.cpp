#include "PayordersTables.h"

#include "platform/db/Schema.h"

namespace kovra::payorders {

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

TableDef paymentOrders()
{
    return table("Virman",
                 {autoId(), text("sluzba", 3), text("zr", 25), text("vfirma", 35), text("vFirma1", 35),
                  text("sediste", 35), text("mesto", 35), flag("ok", 0), date("dat_up"),
                  text("Sifra1", 3), money("Iznos"), text("Ziro", 25), text("Naz1", 35),
                  text("Naz2", 35), text("mest1", 35), text("opis1", 35), text("opis2", 35),
                  text("opis3", 35), text("s_poziv1", 2), text("s_poziv2", 30), text("sifra21", 2),
                  text("sifra22", 20), date("DatValuta"), col("Valuta", ColType::Text, 3, true, "EUR")},
                 {"ID"});
}

} // namespace

void registerPayordersTables(kovra::db::SchemaRegistry &reg)
{
    reg.add(paymentOrders());
}

} // namespace kovra::payorders
