#include "MainwinTables.h"

#include "platform/db/SchemaBuild.h"

namespace kovra::mainwin {

using kovra::db::ColType;
using kovra::db::ColumnDef;
using kovra::db::TableDef;

namespace {

using kovra::db::build::col;

// Amounts, rates and hours of the run line start at 0 on a new row, so that
// every writer and reader may add them up without testing for empties.
ColumnDef money(const char *name) { return col(name, ColType::Money, 0, true, 0); }
ColumnDef rate(const char *name) { return col(name, ColType::Rate, 0, true, 0); }
ColumnDef hours(const char *name) { return col(name, ColType::Hours, 0, true, 0); }

TableDef runHeader()
{
    TableDef t;
    t.name = "Obracun0";
    t.columns = {
        col("Broj", ColType::Int32, 0, false),
        col("Godina", ColType::Text, 4),
        col("Mesec", ColType::Text, 2),
        col("UGodini", ColType::Text, 4),
        col("UMesecu", ColType::Text, 2),
        col("Isplata", ColType::Int16),
        col("Datum", ColType::Date),
        col("DatumIsplate", ColType::Date),
        col("Od", ColType::Date),
        col("Do", ColType::Date),
        col("Fond", ColType::Hours),
        col("Rad", ColType::Hours),
        col("Praznik", ColType::Hours),
        col("Osnovica", ColType::Money),
        col("Minimalac", ColType::Money),
        col("TopliObrok", ColType::Money),
        col("Regres", ColType::Money),
        col("Zakljucen", ColType::Flag, 0, true, 0),
        col("BrutoOsnov", ColType::Flag, 0, true, 0),
        col("ZaglavljeID", ColType::Int32, 0, true, 0),
        col("KrizniPorez", ColType::Flag),
        col("Akontacija", ColType::Flag, 0, true, 0),
        // The tax the close added to OPD1.PorezPlacen, taken back exactly by a reopen.
        col("PorezDodatOPD1", ColType::Money, 0, true, 0),
        // Rates or the tax scale changed in the code tables since the open
        // run's lines were computed (core/StopeObracuna.h).
        col("StopeIzmenjene", ColType::Flag, 0, true, 0),
        // The mark of the lines the run's return was filled from
        // (core/OtisakObracuna.h).
        col("OtisakIoppd", ColType::Text, 64),
    };
    t.primaryKey = {"Broj"};
    t.indexes = {{"Obracun0_Isplata", {"UGodini", "UMesecu"}, false}};
    return t;
}

TableDef runLine()
{
    TableDef t;
    t.name = "Obracun";
    t.columns = {
        // keys and data copied from the worker
        col("Broj", ColType::Int32, 0, false),
        col("Radnik", ColType::Text, 4, false),
        col("Rj", ColType::Text, 6),
        col("Status", ColType::Byte, 0, true, 0),
        col("Koeficijent", ColType::Single),
        col("StazObracunaj", ColType::Flag, 0, true, 1),
        col("Isplata", ColType::Int16, 0, true, 0),
        hours("Fond"),
        hours("SatiSvi"),
        money("Osnovica"),
        // hours by kind (counted in the line's hours: the names end in "Sati")
        hours("RedovanRadSati"),
        hours("GodisnjiSati"),
        hours("PraznikSati"),
        hours("PlacenoSati"),
        hours("Placeno70Sati"),
        hours("IsplacenaPreraspodelaSati"),
        hours("SluzbeniPutSati"),
        hours("ProduzeniRadSati"),
        hours("RadOdKuceSati"),
        hours("VanrednoOdsustvoSati"),
        hours("BolovanjeDo60Sati"),
        hours("BolovanjeOd60Sati"),
        hours("PorodiljeSati"),
        hours("SuspenzijaSati"),
        hours("VanRadaSati"),
        hours("NeplaceniSati"),
        // supplementary hours, outside the line's hours (the names begin with "Sati")
        hours("SatiRadPraznik"),
        hours("SatiRadNocu"),
        hours("SatiDezurstvo"),
        hours("SatiPrekovremeni"),
        hours("SatiSlozeniRad"),
        hours("SatiOdobrenaPreraspodela"),
        // amounts by kind
        money("RedovanRad"),
        money("Godisnji"),
        money("Praznik"),
        money("Placeno"),
        money("Placeno70"),
        money("IsplacenaPreraspodela"),
        money("SluzbeniPut"),
        money("ProduzeniRad"),
        money("RadOdKuce"),
        money("VanrednoOdsustvo"),
        money("BolovanjeDo60"),
        money("BolovanjeOd60"),
        money("Porodilje"),
        money("Suspenzija"),
        money("DodatakPraznik"),
        money("DodatakRadNocu"),
        money("DodatakDezurstvo"),
        money("DodatakPrekovremeni"),
        money("SlozeniRad"),
        money("Dodaci"),
        // other gross items
        money("Razlika"),
        money("RazlikaDoMinimalca"),
        rate("UcinakPr"),
        money("Ucinak"),
        money("UpravniOdbor"),
        money("BrutoTip"),
        money("Tip"),
        // seniority
        money("StazGodina"),
        rate("StazProcenat"),
        money("StazIznos"),
        // meal allowance and holiday pay
        money("TopliObrok"),
        money("BrutoTopliObrok"),
        money("Regres"),
        money("BrutoRegres"),
        money("Naknade"),
        money("Naknada"),
        // travel costs
        money("PutniTroskoviDana"),
        money("PutniTroskoviCena"),
        money("NetoPutniTroskovi"),
        money("BrutoPutniTroskovi"),
        money("PutniTroskovi0"),
        // totals
        money("Bruto"),
        money("KumulativPre"),
        money("Ukupno"),
        money("Neto"),
        // income tax
        money("Granica"),
        rate("StopaPoreza"),
        money("PorezFiksno"),
        money("Porez"),
        money("UplacenPorez"),
        money("PorezPre"),
        money("OsnovicaPorez2"),
        rate("StopaPoreza2"),
        money("Porez2"),
        // employee contributions
        rate("PIO"),
        money("PIOIznos"),
        rate("Zdravstvo"),
        money("ZdravstvoIznos"),
        rate("Nezaposleni"),
        money("NezaposleniIznos"),
        money("Doprinosi"),
        // employer contributions
        rate("PIO_posl"),
        money("PIO_posl_Izn"),
        rate("Zdravstvo_posl"),
        money("Zdravstvo_posl_izn"),
        rate("Nezaposleni_posl"),
        money("Nezaposleni_posl_izn"),
        rate("Zdravstvo1"),
        money("Zdravstvo1Iznos"),
        rate("Zdravstvo2"),
        money("Zdravstvo2Iznos"),
        rate("Zdravstvo3"),
        money("Zdravstvo3Iznos"),
        rate("FondRada"),
        money("FondRada_izn"),
        // deductions from net
        money("Sindikat"),
        // the gross the dues were charged on: a line whose gross a
        // correction changed is charged again at the close
        money("SindikatOsnovica"),
        money("Obustave"),
        money("Osiguranje"),
    };
    t.primaryKey = {"Broj", "Radnik"};
    // Deleting a run header removes its lines: lines left behind would be
    // taken over by the next run, which gets the same number. The fill
    // writes a run's lines at once: the server checks them once a statement.
    t.foreignKeys = {{{"Broj"}, "Obracun0", {"Broj"}, true, false, true}};
    t.indexes = {{"Obracun_Radnik", {"Radnik"}, false}};
    return t;
}

// The permit of the program's own writes to a closed run: a row lives only
// inside the transaction that writes it (core/ZakljuceniObracun.h).
TableDef closedRunPermit()
{
    TableDef t;
    t.name = "IzmenaZakljucenog";
    t.columns = {col("Oznaka", ColType::Text, 40, false)};
    t.primaryKey = {"Oznaka"};
    return t;
}

} // namespace

void registerMainwinTables(kovra::db::SchemaRegistry &reg)
{
    reg.add(runHeader());
    reg.add(runLine());
    reg.add(closedRunPermit());
}

} // namespace kovra::mainwin
