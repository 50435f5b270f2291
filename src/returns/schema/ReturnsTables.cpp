#include "ReturnsTables.h"

#include "calc/Sifre.h"
#include "platform/db/SchemaBuild.h"

namespace kovra::returns {

using kovra::db::ColType;
using kovra::db::ColumnDef;
using kovra::db::TableDef;
using kovra::db::ViewDef;
namespace sifre = kovra::calc::sifre;

namespace {

using namespace kovra::db::build;

// A rate of a payment basis: a fraction (0.09 is 9 %).
ColumnDef fraction(const char *name, kovra::Value def) { return col(name, ColType::Rate, 0, false, def); }
// An amount of the return, never empty.
ColumnDef amount(const char *name) { return moneyNN(name, 0); }

TableDef returnHeader()
{
    TableDef t = table("IOPDobr",
                 {autoId("ZaglavljeID"), text("Mjesec", 2, false), text("Godina", 4, false), text("PIB", 13),
                  text("Naziv", 100), text("Telefon", 30), text("email", 50), date("DatumPrijema"),
                  text("PodnosilacPIB", 13), text("PodnosilacNaziv", 50), flag("Izmenjena", 0), int32("Broj"),
                  col("UkupanBrojZaposlenih", ColType::Int32, 0, false, 0),
                  col("BrojZaposlenihInval", ColType::Int32, 0, false, 0),
                  col("Stopa", ColType::Rate, 0, false, 0), amount("Osnovica"), amount("Iznos")},
                 {"ZaglavljeID"});
    // The items paid with a run's header are found through it.
    t.indexes = {{"IOPDobr_Broj", {"Broj"}, false}};
    return t;
}

TableDef paymentBases()
{
    return table("IOPPDOsnov",
                 {col("OsnovID", ColType::Int32, 0, false), text("Opis", 254), fraction("Osnovica", 1),
                  fraction("Porez", 0.09), fraction("PIO", 0), fraction("Zdravstvo", 0),
                  fraction("Nezaposleni", 0), fraction("PIO_posl", 0), fraction("Zdravstvo_posl", 0),
                  fraction("Nezaposleni_posl", 0), fraction("FondRada", 0), fraction("Prirez", 0.13),
                  code3("KontirId"), flag("Skaliran", 0)},
                 {"OsnovID"});
}

TableDef returnItems()
{
    TableDef t = table("IOPPD",
                       {col("ZaglavljeID", ColType::Int32, 0, false), text("Godina", 4, false),
                        text("Mjesec", 2, false), text("Radnik", 6, false),
                        col("OsnovID", ColType::Int32, 0, false), text("PIB", 13), text("PrezimeIIme", 50),
                        date("PeriodDo"), date("PeriodOd"), amount("Bruto"), amount("Porez"), amount("PIO"),
                        amount("Zdravstvo"), amount("Nezaposleni"), amount("PPIO"), amount("PZdravstvo"),
                        amount("PNezaposleni"), amount("PFondRada"), money("BrutoKrizni"),
                        money("PorezKrizni"), amount("Neto"), money("Prirez"), int32("Broj"),
                        col("Status", ColType::Int32, 0, false, 1),
                        col("izvor", ColType::Text, 10, true, "obracun"), date("DatumIsplate"),
                        money("PorezObr"), code3("KontirId"), autoId("StavkaID")},
                       {"StavkaID"});
    // Deleting a header deletes its items; a basis in use cannot be deleted.
    // The fill writes a month's items in a few statements: the server checks
    // their keys once a statement.
    t.foreignKeys = {{{"ZaglavljeID"}, "IOPDobr", {"ZaglavljeID"}, true, false, true},
                     {{"OsnovID"}, "IOPPDOsnov", {"OsnovID"}, false, false, true}};
    // A worker has one item per basis from each run of the month (the
    // return lists every payout); items typed by hand carry no run.
    t.indexes = {{"IOPPD_Stavka", {"ZaglavljeID", "Radnik", "OsnovID", "Broj"}, true},
                 {"IOPPD_GodinaMjesec", {"Godina", "Mjesec"}, false},
                 {"IOPPD_Broj", {"Broj"}, false}};
    return t;
}

// What proves a run's return as its last fill left it (`IoppdOtisak.h`):
// the mark of everything the fill read, one row per run, in the database so
// that every workstation's close finds it.
TableDef fillMarks()
{
    return table("IOPPDOtisak",
                 {col("Broj", ColType::Int32, 0, false), col("ZaglavljeID", ColType::Int32, 0, false),
                  text("Otisak", 64, false)},
                 {"Broj"});
}

TableDef surtaxReturn()
{
    return table("Prirez",
                 {autoId(), text("Godina", 4), text("Mesec", 2), text("Isplata", 2), text("PIB", 13),
                  text("Firma", 50), text("SifraDelatnosti", 6), text("Adresa", 35), text("Mesto", 15),
                  text("Telefon", 15), text("OvlRadnik", 25), text("AdresaRadnika", 25),
                  text("PIBRadnika", 13), text("TelRadnika", 15), text("RegBroj", 13), money("IznosPoreza"),
                  col("Stopa", ColType::Rate, 0, true, 0), money("Iznos"), money("IznosPoreza2"),
                  money("Iznos2"), money("IznosPoreza3"), money("Iznos3"), money("IznosPoreza4"),
                  money("Iznos4")},
                 {"ID"});
}

} // namespace

QString jednomPorez(const QString &kolona, const QString &uslovZaglavlja)
{
    return QStringLiteral("CASE WHEN i.OsnovID = %4 THEN i.%1 - %3 "
                          "WHEN i.OsnovID <> %4 AND COALESCE(b.Skaliran, 0) <> 0 AND EXISTS (SELECT 1 FROM IOPPD "
                          "q WHERE q.ZaglavljeID = i.ZaglavljeID AND q.Radnik = i.Radnik AND q.OsnovID = %4 AND "
                          "(q.Broj = i.Broj OR q.Broj IS NULL OR i.Broj IS NULL)%2) "
                          "THEN 0 ELSE i.%1 END")
        .arg(kolona, uslovZaglavlja.isEmpty() ? QString() : QStringLiteral(" AND ") + uslovZaglavlja,
             drugeIsplate97(kolona, QStringLiteral("i")), sifre::sqlBroj(sifre::OsnovZbirnogPoreza));
}

namespace {

// The scaled items `d` of runs other than `broj` with no basis-97 item of
// the worker's; `d2`: a further condition on that item, ending in AND.
QString drugaIsplataBez97(const QString &broj, const QString &d2 = {})
{
    return QStringLiteral("d.OsnovID <> %3 AND db.Skaliran <> 0 AND d.Broj <> %1 AND NOT EXISTS (SELECT 1 FROM IOPPD d2 "
                          "WHERE %2d2.ZaglavljeID = d.ZaglavljeID AND d2.Radnik = d.Radnik AND d2.OsnovID = %3 AND "
                          "d2.Broj = d.Broj)")
        .arg(broj, d2, sifre::sqlBroj(sifre::OsnovZbirnogPoreza));
}

} // namespace

QString drugeIsplate97(const QString &kolona, const QString &stavka97)
{
    return QStringLiteral("COALESCE((SELECT SUM(d.%1) FROM IOPPD d INNER JOIN IOPPDOsnov db ON db.OsnovID = d.OsnovID "
                          "WHERE d.ZaglavljeID = %2.ZaglavljeID AND d.Radnik = %2.Radnik AND %3), 0)")
        .arg(kolona, stavka97, drugaIsplataBez97(stavka97 + QStringLiteral(".Broj")));
}

QString bezDrugihIsplata97()
{
    // Typed: an untyped NULL in a sub-query is text on the server.
    return QStringLiteral("LEFT JOIN (SELECT CAST(NULL AS NUMERIC) AS Porez, CAST(NULL AS NUMERIC) AS Prirez) dr ON 1 = 0");
}

QString jednomSpojevi(const QString &stavka, const QString &zaglavlja, bool drugeBocno, bool bezDrugih)
{
    // On the server the workers' codes are compared bytewise ("C"): the
    // same pairs as the database's collation, which is deterministic, but
    // where the server merges the items with `q` it sorts the run's every
    // item by worker, and by the locale's rules that sort was most of the
    // recapitulation's read.
    const QString q = QStringLiteral(
        "LEFT JOIN (SELECT ZaglavljeID, Radnik, MAX(CASE WHEN Broj = ? OR Broj IS NULL THEN 1 ELSE 0 END) AS Ovaj "
        "FROM IOPPD WHERE OsnovID = %3 AND ZaglavljeID %2 GROUP BY ZaglavljeID, Radnik) q "
        "ON q.ZaglavljeID = %1.ZaglavljeID AND %4 ");
    const QString istiRadnik = drugeBocno ? QStringLiteral("q.Radnik COLLATE \"C\" = %1.Radnik COLLATE \"C\"")
                                          : QStringLiteral("q.Radnik = %1.Radnik");
    const QString dr = drugeBocno
        ? QStringLiteral("LEFT JOIN LATERAL (SELECT SUM(d.Porez) AS Porez, SUM(d.Prirez) AS Prirez FROM IOPPD d "
                         "INNER JOIN IOPPDOsnov db ON db.OsnovID = d.OsnovID WHERE %1.OsnovID = %3 AND "
                         "d.ZaglavljeID = %1.ZaglavljeID AND d.Radnik = %1.Radnik AND %2) dr ON 1 = 1")
        : QStringLiteral("LEFT JOIN (SELECT d.ZaglavljeID, d.Radnik, SUM(d.Porez) AS Porez, SUM(d.Prirez) AS Prirez "
                         "FROM IOPPD d INNER JOIN IOPPDOsnov db ON db.OsnovID = d.OsnovID WHERE d.ZaglavljeID %2 AND "
                         "%3 GROUP BY d.ZaglavljeID, d.Radnik) dr ON dr.ZaglavljeID = %1.ZaglavljeID AND "
                         "dr.Radnik = %1.Radnik");
    // (Each form names the markers it has: arg() with several values fills
    // the lowest markers present, whatever their numbers.)
    const QString osnov97 = sifre::sqlBroj(sifre::OsnovZbirnogPoreza);
    if (bezDrugih)
        return q.arg(stavka, zaglavlja, osnov97, istiRadnik.arg(stavka)) + bezDrugihIsplata97();
    return q.arg(stavka, zaglavlja, osnov97, istiRadnik.arg(stavka)) +
           (drugeBocno ? dr.arg(stavka, drugaIsplataBez97(stavka + QStringLiteral(".Broj")), osnov97)
                       : dr.arg(stavka, zaglavlja,
                                drugaIsplataBez97(QStringLiteral("?"), QStringLiteral("d2.ZaglavljeID %1 AND ").arg(zaglavlja))));
}

QString jednomPorezSpojem(const QString &kolona, const QString &stavka, const QString &osnov)
{
    return QStringLiteral("CASE WHEN %2.OsnovID = %4 THEN %2.%1 - CASE WHEN %2.Broj IS NULL THEN 0 ELSE "
                          "COALESCE(dr.%1, 0) END WHEN %2.OsnovID <> %4 AND COALESCE(%3.Skaliran, 0) <> 0 AND "
                          "(q.Ovaj = 1 OR (q.Ovaj IS NOT NULL AND %2.Broj IS NULL)) THEN 0 ELSE %2.%1 END")
        .arg(kolona, stavka, osnov, sifre::sqlBroj(sifre::OsnovZbirnogPoreza));
}

QString jednomIznos(const QString &izraz)
{
    return QStringLiteral("CASE WHEN i.OsnovID = %2 THEN 0 ELSE %1 END").arg(izraz, sifre::sqlBroj(sifre::OsnovZbirnogPoreza));
}

void registerReturnsTables(kovra::db::SchemaRegistry &reg)
{
    reg.add(returnHeader());
    reg.add(paymentBases());
    reg.add(returnItems());
    reg.add(fillMarks());
    reg.add(surtaxReturn());
}

} // namespace kovra::returns
