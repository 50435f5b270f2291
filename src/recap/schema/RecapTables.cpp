#include "RecapTables.h"

#include "calc/Sifre.h"
#include "platform/db/SchemaBuild.h"
#include "returns/schema/ReturnsTables.h"

namespace kovra::recap {

using kovra::db::ColType;
using kovra::db::ColumnDef;
using kovra::db::TableDef;
using kovra::db::ViewDef;
namespace sifre = kovra::calc::sifre;

namespace {

using namespace kovra::db::build;
using kovra::returns::jednomIznos;
using kovra::returns::jednomPorez;
using kovra::returns::jednomSpojevi;

// One row per municipality or pseudo-municipality code of the last
// recapitulation; the recapitulation drops and re-creates it, the report reads it.
TableDef recapByMunicipality()
{
    return table("Rekap",
                 {code3("Opstina", false), money("Neto"), money("Bruto"), money("Porez"),
                  money("Doprinosi"), money("Doprinosi2"), money("Prirez"), money("Sindikat"),
                  money("Osiguranje")},
                 {"Opstina"});
}

TableDef recapByUnit()
{
    return table("RekapRj",
                 {text("Rj", 6, false), code3("Opstina", false), money("Neto"), money("Bruto"),
                  money("Porez"), money("Doprinosi"), money("Doprinosi2"), money("Prirez"),
                  money("Sindikat")},
                 {"Rj", "Opstina"});
}

TableDef contributionsByUnit()
{
    return table("DoprinosiRJ",
                 {text("RJ", 6, false), code3("Opstina", false), code3("Doprinos", false),
                  col("Status", ColType::Int16, 0, true, 1), col("Stopa", ColType::Rate, 0, true, 0),
                  money("Iznos"), money("bOsnovica"), money("Obracunato"), money("Isplaceno"),
                  text("K2", 10), text("K4", 10), money("Neto")},
                 {"RJ", "Opstina", "Doprinos"});
}

// The journal preview written for users without the accounting package.
TableDef journalPreview()
{
    return table("Nalog",
                 {text("Nalog", 6), text("Konto", 10), text("Dokument", 15), text("Opis", 100),
                  date("Datum"), money("Duguje"), money("Potrazuje"), autoId()},
                 {"ID"});
}

// IOPPD amounts summed per run, year, month, organisational unit, payment
// basis, booking code and status. The unit is the one of the worker's run
// line; a line without one counts as unit "000", as the recapitulation by
// unit treats it.
ViewDef ioppdByUnitAndBasis()
{
    ViewDef v;
    v.name = "IOPPDRekapRjOsnov";
    const QString unit = sifre::sqlJedinicaLinije(QStringLiteral("o.Rj"));
    v.sql = QStringLiteral(
                "SELECT i.Broj, i.Godina, i.Mjesec, %1 AS Rj, i.OsnovID, b.KontirId, i.Status, "
                "SUM(i.Bruto) AS Bruto, SUM(%2) AS Porez, SUM(i.PIO) AS Pio, "
                "SUM(i.Zdravstvo) AS Zdravstvo, SUM(i.Nezaposleni) AS Nezaposleni, "
                "SUM(i.PPIO) AS PPio, SUM(i.PZdravstvo) AS PZdravstvo, "
                "SUM(i.PNezaposleni) AS PNezaposleni, SUM(i.PFondRada) AS PFondRada, "
                "SUM(i.Neto) AS Neto, SUM(%3) AS Prirez "
                "FROM IOPPD i LEFT JOIN IOPPDOsnov b ON b.OsnovID = i.OsnovID "
                "LEFT JOIN Obracun o ON o.Broj = i.Broj AND o.Radnik = i.Radnik "
                "WHERE i.Broj IS NOT NULL "
                "GROUP BY i.Broj, i.Godina, i.Mjesec, %1, i.OsnovID, b.KontirId, i.Status")
                .arg(unit, jednomPorez(QStringLiteral("Porez")), jednomPorez(QStringLiteral("Prirez")));
    return v;
}

// The return's items of a run summed per booking code and status, with the
// disabled-persons amount of the return header. An item whose basis has no
// row in the basis table counts with an empty booking code. An item added
// to the return by hand or by "Dodaj" (a contract fee, a rent) names no run:
// it is paid with the run its header was made for, or no order would ever
// pay it.
// `stavke` is where the items come from: the whole table (the views), or
// the items of one run (the statement the recapitulation reads).
// `linije` narrows the run lines the unit is taken from (the run's own, for
// the statement of one run).
// `jednom`: the items carry the tax-once rule already applied, as column
// `Jednom` and what other runs state beside a basis-97 item as `Drugi…`
// (the statement of one run), or `Jednom` alone where no other run's item
// is beside them; otherwise it is asked per item.
enum class Jednom { PoStavci, SaDrugima, BezDrugih };
QString ioppdZbirno(const QString &bruto, const QString &dodatno, const QString &jedinica,
                    const QString &stavke = QStringLiteral("IOPPD i"), const QString &linije = {},
                    Jednom jednom = Jednom::PoStavci)
{
    auto porez = [&](const char *kolona) {
        switch (jednom) {
        case Jednom::SaDrugima:
            return QStringLiteral("CASE WHEN i.Jednom = 1 THEN 0 ELSE i.%1 - i.Drugi%1 END").arg(QLatin1String(kolona));
        case Jednom::BezDrugih:
            return QStringLiteral("CASE WHEN i.Jednom = 1 THEN 0 ELSE i.%1 END").arg(QLatin1String(kolona));
        case Jednom::PoStavci:
            break;
        }
        return jednomPorez(QString::fromLatin1(kolona));
    };
    return QStringLiteral(
               "SELECT COALESCE(i.Broj, z.Broj) AS Broj, i.Godina, i.Mjesec, %3%1 AS Bruto, SUM(%6) AS Porez, SUM(i.PIO) AS Pio, "
               "SUM(i.Zdravstvo) AS Zdravstvo, SUM(i.Nezaposleni) AS Nezaposleni, SUM(i.PPIO) AS PPio, "
               "SUM(i.PZdravstvo) AS PZdravstvo, SUM(i.PNezaposleni) AS PNezaposleni, "
               "SUM(i.PFondRada) AS PFondRada, SUM(%8) AS Neto, SUM(%7) AS Prirez, %2"
               "z.Iznos AS Invalidi, b.KontirId, i.Status "
               "FROM %9 LEFT JOIN IOPPDOsnov b ON b.OsnovID = i.OsnovID "
               "INNER JOIN IOPDobr z ON z.ZaglavljeID = i.ZaglavljeID %4"
               "WHERE COALESCE(i.Broj, z.Broj) IS NOT NULL "
               "GROUP BY i.Godina, i.Mjesec, COALESCE(i.Broj, z.Broj), %5b.KontirId, i.Status, z.Iznos")
        .arg(bruto, dodatno, jedinica.isEmpty() ? QString() : jedinica + QStringLiteral(" AS Rj, "),
             jedinica.isEmpty() ? QString()
                                : QStringLiteral("LEFT JOIN Obracun o ON o.Broj = i.Broj AND o.Radnik = i.Radnik %1")
                                      .arg(linije),
             jedinica.isEmpty() ? QString() : jedinica + QStringLiteral(", "), porez("Porez"), porez("Prirez"),
             jednomIznos(QStringLiteral("i.Neto")), stavke);
}

QString zbirno(const QString &stavke = QStringLiteral("IOPPD i"), Jednom jednom = Jednom::PoStavci)
{
    return ioppdZbirno(QStringLiteral("SUM(%1)").arg(jednomIznos(QStringLiteral("i.Bruto"))), {}, {}, stavke, {}, jednom);
}

ViewDef ioppdRekapZbirno()
{
    return {QStringLiteral("IOPPDRekapZbirno"), zbirno(), {}, {}};
}

// The view the recapitulation reads: the crisis-tax part taken out of the
// gross and shown on its own.
QString zbirnoK(const QString &stavke = QStringLiteral("IOPPD i"), Jednom jednom = Jednom::PoStavci)
{
    return ioppdZbirno(QStringLiteral("SUM(%1) - SUM(COALESCE(i.BrutoKrizni, 0))").arg(jednomIznos(QStringLiteral("i.Bruto"))),
                       QStringLiteral("SUM(COALESCE(i.BrutoKrizni, 0)) AS BrutoKrizni, "
                                      "SUM(COALESCE(i.PorezKrizni, 0)) AS PorezKrizni, "),
                       {}, stavke, {}, jednom);
}

ViewDef ioppdRekapZbirnoK()
{
    return {QStringLiteral("IOPPDRekapZbirnoK"), zbirnoK(), {}, {}};
}

// The same per organisational unit: the unit of the worker's run line, "000"
// for a line without one.
QString poRj(const QString &stavke = QStringLiteral("IOPPD i"), const QString &linije = {}, Jednom jednom = Jednom::PoStavci)
{
    return ioppdZbirno(QStringLiteral("SUM(%1)").arg(jednomIznos(QStringLiteral("i.Bruto"))), {},
                       sifre::sqlJedinicaLinije(QStringLiteral("o.Rj")), stavke, linije, jednom);
}

ViewDef ioppdRekapRj()
{
    return {QStringLiteral("IOPPDRekapRj"), poRj(), {}, {}};
}

} // namespace

QString povratObracuna(const QString &pogled, kovra::db::Kind kind, bool bezRucnih, bool bezDrugih, bool jednoZaglavlje)
{
    // The items that name the run, and those typed by hand (no run) under a
    // header of the run: each part found through an index, never by a pass
    // over every month's items. The order is the views' grouping order.
    //
    // The tax-once rule of the return (`returns::jednomPorez`: a worker's
    // tax declared under basis 97 is not counted again on his items of a
    // scaled basis of the same header, the same run or one of them without
    // a run) is applied once per item, through one join to the basis-97
    // items of the run's headers, instead of a probe per item and per
    // column: on PostgreSQL the probes were half the statement (2 × 7,719
    // index look-ups of a month of 10,000). For an item of the run that is
    // a basis-97 item of the same run or without one; for an item without a
    // run, any basis-97 item of its header. `Ovaj` says the first; a row
    // at all, the second. Only the headers of the run's items are read:
    // their numbers go to the server as one list (ARRAY), which it looks up
    // in the items' key; as a sub-query it guessed a header for each of the
    // run's 3,000 items and read every month's basis-97 items instead.
    // SQLite looks each item up in a covering index for little: there the
    // items are read as they are (the join measured 5 – 10 ms slower a
    // recapitulation of that month).
    const bool spojem = kind == kovra::db::Kind::Server;
    // The items: the run's own and, unless its headers hold none, those
    // typed by hand under them.
    const QString izvor = bezRucnih ? QStringLiteral("(SELECT * FROM IOPPD WHERE Broj = ?)")
                                    : QStringLiteral("(SELECT * FROM IOPPD WHERE Broj = ? UNION ALL SELECT p.* FROM IOPPD p "
                                                     "INNER JOIN IOPDobr h ON h.ZaglavljeID = p.ZaglavljeID WHERE p.Broj "
                                                     "IS NULL AND h.Broj = ?)");
    // A basis-97 item states what its run brings: its tax less what the
    // month's other runs' scaled items state themselves (`Drugi…`), looked
    // up once per basis-97 item for both columns (`returns::jednomSpojevi`).
    // On SQLite the union is read as a co-routine, a sixth of the
    // statement's time at 10,000 workers; without items typed by hand the
    // run's items are read through their index alone. The server reads
    // them alone too: through the union it could not tell how many rows
    // came (it guessed 77 of 15,557 at 10,000 workers) and sorted them all
    // to group them, a quarter of the statement, where it now groups them
    // by hash and sorts the few groups. With no other run's item under the
    // headers (the usual month) the server leaves out the look-up of what
    // other runs state beside a basis-97 item: it finds nothing there, and
    // cost a third of the statement at 10,000 workers.
    //
    // Every item of the run under the run header's own return header
    // (`jednoZaglavlje`): the headers of the run's items are that one, named
    // by the run header itself, and the server does not read the run's
    // items a second time to list them (a sixth of the statement at 10,000
    // workers). On SQLite the flag also says that header holds nothing
    // else: no other run stands beside a basis-97 item there and no item
    // typed by hand, and with none under the run's other headers either
    // (`bezRucnih`) a scaled item's worker has a basis-97 item of the header
    // exactly when the run has one under the items' key: one look-up an
    // item in the key's own index instead of two probes an item and two
    // sums a basis-97 item (the statement's larger part there).
    const QString zaglavljaStavki =
        jednoZaglavlje ? QStringLiteral("= ANY (ARRAY(SELECT ZaglavljeID FROM IOPDobr WHERE Broj = ? UNION SELECT "
                                        "ZaglavljeID FROM Obracun0 WHERE Broj = ?))")
                       : QStringLiteral("= ANY (ARRAY(SELECT ZaglavljeID FROM IOPDobr WHERE Broj = ? UNION SELECT "
                                        "ZaglavljeID FROM IOPPD WHERE Broj = ?))");
    const bool kljucem = !spojem && jednoZaglavlje && bezRucnih && bezDrugih;
    // Where nothing stands beside a basis-97 item, its tax is the item's
    // own, not less `Drugi…`: the server left the subtraction of a 0 (two
    // an item) as a tenth of the statement at 10,000 workers. Every value
    // added is the same (a numeric less 0 is that numeric, null stays
    // null). SQLite's text stays as it was.
    const Jednom jednom = spojem && bezDrugih ? Jednom::BezDrugih : spojem || kljucem ? Jednom::SaDrugima : Jednom::PoStavci;
    const QString osnov97 = sifre::sqlBroj(sifre::OsnovZbirnogPoreza);
    const QString stavke = kljucem ? QStringLiteral(
        "(SELECT x.*, CASE WHEN x.OsnovID <> %1 AND COALESCE(xb.Skaliran, 0) <> 0 AND q.OsnovID IS NOT NULL THEN 1 "
        "ELSE 0 END AS Jednom, 0 AS DrugiPorez, 0 AS DrugiPrirez FROM %2 x LEFT JOIN IOPPDOsnov xb ON xb.OsnovID = "
        "x.OsnovID LEFT JOIN IOPPD q ON q.ZaglavljeID = x.ZaglavljeID AND q.Radnik = x.Radnik AND q.OsnovID = %1 AND "
        "q.Broj = x.Broj) i").arg(osnov97, izvor)
        : !spojem ? izvor + QStringLiteral(" i") : QStringLiteral(
        "(SELECT x.*, CASE WHEN x.OsnovID <> %2 AND COALESCE(xb.Skaliran, 0) <> 0 AND (q.Ovaj = 1 OR "
        "(q.Ovaj IS NOT NULL AND x.Broj IS NULL)) THEN 1 ELSE 0 END AS Jednom, "
        "CASE WHEN x.OsnovID = %2 AND x.Broj IS NOT NULL THEN COALESCE(dr.Porez, 0) ELSE 0 END AS DrugiPorez, "
        "CASE WHEN x.OsnovID = %2 AND x.Broj IS NOT NULL THEN COALESCE(dr.Prirez, 0) ELSE 0 END AS DrugiPrirez "
        "FROM %3 x LEFT JOIN IOPPDOsnov xb ON xb.OsnovID = x.OsnovID %1) i")
        .arg(jednomSpojevi(QStringLiteral("x"), zaglavljaStavki, true, bezDrugih), osnov97, izvor);
    QString sql;
    if (pogled.compare(QLatin1String("IOPPDRekapZbirno"), Qt::CaseInsensitive) == 0)
        sql = zbirno(stavke, jednom);
    else if (pogled.compare(QLatin1String("IOPPDRekapZbirnoK"), Qt::CaseInsensitive) == 0)
        sql = zbirnoK(stavke, jednom);
    else if (pogled.compare(QLatin1String("IOPPDRekapRj"), Qt::CaseInsensitive) == 0)
        // The lines named by the run too: the items come through a union,
        // across which PostgreSQL does not carry the run to the lines, and
        // joined every run's lines by hash.
        sql = poRj(stavke, QStringLiteral("AND o.Broj = ? "), jednom);
    else
        return {};
    const bool rj = sql.contains(QLatin1String(" AS Rj, "));
    return sql + QStringLiteral(" ORDER BY i.Godina, i.Mjesec, %1b.KontirId, i.Status, z.Iznos")
                     .arg(rj ? QStringLiteral("Rj, ") : QString());
}

void registerRecapTables(kovra::db::SchemaRegistry &reg)
{
    reg.add(recapByMunicipality());
    reg.add(recapByUnit());
    reg.add(contributionsByUnit());
    reg.add(journalPreview());
    reg.addView(ioppdByUnitAndBasis());
    reg.addView(ioppdRekapZbirno());
    reg.addView(ioppdRekapZbirnoK());
    reg.addView(ioppdRekapRj());
}

} // namespace kovra::recap
