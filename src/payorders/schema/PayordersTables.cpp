#include "PayordersTables.h"

#include "platform/db/SchemaBuild.h"

namespace kovra::payorders {

using kovra::db::ColType;
using kovra::db::ColumnDef;
using kovra::db::TableDef;
using kovra::db::ViewDef;

namespace {

using namespace kovra::db::build;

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
