/*
 * Defines the tables `Virman` and `VirmanIzvor` and the view `KreditiRate`, and adds the three to
 * the schema registry in one call.
 */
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

// The run the orders in `Virman` were made from, when, and the mark of its
// lines and return then (core/OtisakObracuna.h): one row.
TableDef izvorVirmana()
{
    return table("VirmanIzvor", {col("Broj", ColType::Int32, 0, false), date("Napravljeni"), text("Otisak", 64)}, {"Broj"});
}

} // namespace

ViewDef pogledKreditiRate()
{
    ViewDef v;
    v.name = "KreditiRate";
    // The joins start at `Kredit` and are LEFT, so a loan whose creditor, worker or instalments
    // are absent still gives a row, with nulls in those columns. That is how an instalment without
    // a known creditor can be found and listed. Both tables have a `Partija`: the creditor's comes
    // out as `PartijaK`, the loan's keeps its name.
    v.sql = "SELECT w.Rj, w.Radnik, w.Prezime, w.Ime, w.JMBG, k.Kreditor, c.Naziv, c.Mesto, c.ZiroRacun, "
            "c.Partija AS PartijaK, c.Stopa, c.Svrha, k.Partija, r.Iznos, r.Ostatak, r.Obracun, r.Rata, k.BrojRata, "
            "k.ModelZaduzenja, k.PozivNaBrojZaduzenja, k.ModelOdobrenja "
            "FROM Kredit k LEFT JOIN Kreditor c ON k.Kreditor = c.Kreditor "
            "LEFT JOIN Radnik w ON k.Radnik = w.Radnik LEFT JOIN Rate r ON k.Kredit = r.Kredit";
    return v;
}

// The view reads `Kredit`, `Kreditor`, `Radnik` and `Rate`, none of which is added here, so it
// also depends on tables registered elsewhere.
void registerPayordersTables(kovra::db::SchemaRegistry &reg)
{
    reg.add(paymentOrders());
    reg.add(izvorVirmana());
    reg.addView(pogledKreditiRate());
}

} // namespace kovra::payorders
