#include "Udeo97.h"

#include "schema/ReturnsTables.h"

#include "calc/MonthToDate.h"
#include "calc/Sifre.h"

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Sql.h"
#include "platform/types/Amounts.h"

#include <QHash>
#include <QMap>

#include <algorithm>

namespace kovra::returns {

using kovra::Money;
namespace sifre = kovra::calc::sifre;

namespace {

using kovra::amountOrZero;
Money naStopu(Money stopa, Money porez) { return Money::percentOf(porez, stopa).round2(); }

// The run's items (`i`) of a scaled basis or basis 97 under the header, as
// the tax-once rule counts them: `kolone` holds %1 and %2 for the tax and
// the surtax so counted; `spoj` further joins, `uslov` a further condition
// (each may be empty). Bound values: the run, the header, the header, the
// run, the header, the run, the header.
// `samoSvoje`: no item under the header names another run. The rule's
// joins then have nothing to find but what the run's own items say: each
// worker's basis-97 items are the run's (or typed by hand), so his scaled
// items count none of the tax (`q`), and no other run's items stand beside
// them (`dr`, joined empty as the return's reading joins it, `bezDrugihIsplata97`).
// Only the basis-97 items are read, through the run's index
// as otherwise (pinned to it on an embedded file): each sum adds the same
// rows in the same order, less the rows that added 0. Bound values then:
// the run, the header. The server is not pinned: its planner then guesses
// one item and joins the payment bases to each of them in a loop (six times
// the statement); it reads the run's items as before, and its sums are exact
// in any order.
enum class Samo { Ne, Svoje, SvojeNaServeru };
QString stavkeUdela(const QString &kolone, const QString &spoj, const QString &uslov, Samo samo = Samo::Ne)
{
    const bool samoSvoje = samo != Samo::Ne;
    const bool naServeru = samo == Samo::SvojeNaServeru;
    const QString i = QStringLiteral("i"), b = QStringLiteral("b");
    const QString osnov97 = sifre::sqlBroj(sifre::OsnovZbirnogPoreza);
    return QStringLiteral("SELECT %1 FROM IOPPD i LEFT JOIN IOPPDOsnov b ON b.OsnovID = i.OsnovID %2 %3WHERE %4%5")
        .arg(kolone.arg(jednomPorezSpojem(QStringLiteral("Porez"), i, b), jednomPorezSpojem(QStringLiteral("Prirez"), i, b)),
             samoSvoje ? QStringLiteral("LEFT JOIN (SELECT 1 AS ZaglavljeID, 1 AS Ovaj) q ON 1 = 1 ") + bezDrugihIsplata97()
                       : jednomSpojevi(i, QStringLiteral("= ?")),
             spoj,
             naServeru ? QStringLiteral("i.Broj = ? AND i.ZaglavljeID = ? AND i.OsnovID = %1").arg(osnov97)
             : samoSvoje ? QStringLiteral("i.Broj = ? AND +i.ZaglavljeID = ? AND +i.OsnovID = %1").arg(osnov97)
                       : QStringLiteral("i.Broj = ? AND i.ZaglavljeID = ? AND (i.OsnovID = %1 OR COALESCE(b.Skaliran, 0) <> 0)")
                             .arg(osnov97),
             uslov.isEmpty() ? QString() : QStringLiteral(" AND ") + uslov);
}

} // namespace

Money prirezIsplate(Money stopa, Money porez, Money porezPre)
{
    return naStopu(stopa, porezPre + porez) - naStopu(stopa, porezPre);
}

Money pomakPrireza(Money stopa, Money porez, Money porezPre)
{
    return prirezIsplate(stopa, porez, porezPre) - prirezIsplate(stopa, porez);
}

Money prirezLinije(Money stopa, int status, Money porez, Money porezPre, Money uplaceno, Money uplacenoPre)
{
    return prirezIsplate(stopa, porez, porezPre) - prirezIsplate(stopa, uplaceno, status == sifre::Novozaposleni ? uplacenoPre : Money());
}

namespace {

// The lines `p` that count towards a newly employed worker's relief in run
// `broj`: his own lines, as a newly employed worker, of the month's earlier
// runs as the run's withholding counts them.
QString ranijeLinijeNovih(const QString &broj)
{
    return QStringLiteral("p.Broj IN (%1) AND p.Status = %2")
        .arg(calc::obracuniMesecaSql(broj), sifre::sqlBroj(sifre::Novozaposleni));
}

} // namespace

QString uplacenoPreSql(const QString &o)
{
    return QStringLiteral("CASE WHEN %1.Status = %2 THEN (SELECT SUM(COALESCE(p.UplacenPorez, 0)) FROM Obracun p "
                          "WHERE %3 AND p.Radnik = %1.Radnik) END")
        .arg(o, sifre::sqlBroj(sifre::Novozaposleni), ranijeLinijeNovih(o + QStringLiteral(".Broj")));
}

QString uplacenoPreZbirnoSql()
{
    return QStringLiteral("(SELECT p.Radnik, SUM(COALESCE(p.UplacenPorez, 0)) AS Uplaceno FROM Obracun p WHERE %1 "
                          "GROUP BY p.Radnik)")
        .arg(ranijeLinijeNovih(QStringLiteral("?")));
}

QList<NovozaposleniObracuna> novozaposleniObracuna(kovra::db::Connection &conn, qint32 broj)
{
    // SQLite joins in the order written: from the run's newly employed
    // lines to their items in the key of the run's headers (a tenth of the
    // run's lines), not from every item of the run to its line. The server
    // orders the join itself, and takes the relief of the month's earlier
    // runs summed once a worker and joined (the same sum of the same lines,
    // exact in any order; null where he has none, as the look-up gives),
    // not looked up again for every item of his (970 look-ups, a quarter of
    // the statement at 10,000 workers).
    const bool odLinija = conn.kind() == kovra::db::Kind::Embedded;
    const QString izvor = odLinija
        ? QStringLiteral("Obracun o CROSS JOIN IOPPD i ON i.ZaglavljeID IN (SELECT ZaglavljeID FROM IOPPD WHERE Broj = ?) "
                         "AND i.Radnik = o.Radnik AND +i.Broj = o.Broj LEFT JOIN IOPPDOsnov b ON b.OsnovID = i.OsnovID "
                         "WHERE o.Broj = ?")
        : QStringLiteral("IOPPD i LEFT JOIN IOPPDOsnov b ON b.OsnovID = i.OsnovID INNER JOIN Obracun o ON o.Broj = i.Broj "
                         "AND o.Radnik = i.Radnik LEFT JOIN %1 u ON u.Radnik = o.Radnik WHERE i.Broj = ?")
              .arg(uplacenoPreZbirnoSql());
    const QString uplacenoPre = odLinija ? uplacenoPreSql(QStringLiteral("o"))
                                         : QStringLiteral("CASE WHEN o.Status = %1 THEN u.Uplaceno END")
                                               .arg(sifre::sqlBroj(sifre::Novozaposleni));
    auto rs = conn.query(QStringLiteral("SELECT i.Radnik, i.OsnovID, b.KontirId, i.Status, "
                                        "COALESCE(NULLIF(TRIM(o.Rj), ''), '%3') AS Rj, COALESCE(i.Porez, 0) AS Porez, "
                                        "COALESCE(o.PorezPre, 0) AS PorezPre, o.UplacenPorez, %1 AS UplacenoPre "
                                        "FROM %4 AND o.Status = %2 AND COALESCE(o.UplacenPorez, 0) <> 0 "
                                        "ORDER BY i.Radnik, i.OsnovID")
                             .arg(uplacenoPre, sifre::sqlBroj(sifre::Novozaposleni), sifre::BezJedinice, izvor),
                         kovra::db::Params{broj, broj});
    QList<NovozaposleniObracuna> l;
    for (; !rs->eof(); rs->moveNext()) {
        const QString radnik = rs->value("Radnik").toString();
        if (l.isEmpty() || l.last().radnik != radnik)
            l.append({radnik, rs->value("Rj").toString().trimmed(), {}, amountOrZero(rs->value("PorezPre")),
                      amountOrZero(rs->value("UplacenPorez")), amountOrZero(rs->value("UplacenoPre"))});
        const kovra::Value status = rs->value("Status");
        l.last().stavke.append({int(rs->value("OsnovID").toInt()), rs->value("KontirId").toString().trimmed(),
                                status.isNullOrEmpty() ? 0 : int(status.toInt()), amountOrZero(rs->value("Porez")), Money()});
    }
    return l;
}

std::optional<ZaglavljeObracuna> zaglavljeObracuna(kovra::db::Connection &conn, qint32 broj)
{
    // The fill writes the header into the run's header row; a run filled by
    // an older program is found through one of its items.
    kovra::Value h = conn.scalar(QStringLiteral("SELECT ZaglavljeID FROM Obracun0 WHERE Broj = ?"), {broj});
    if (h.isNullOrEmpty() || h.toInt() == 0 ||
        conn.scalar(QStringLiteral("SELECT 1 FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? LIMIT 1"), {h, broj})
            .isNullOrEmpty())
        h = conn.scalar(QStringLiteral("SELECT MIN(ZaglavljeID) FROM IOPPD WHERE Broj = ?"), {broj});
    if (h.isNullOrEmpty())
        return std::nullopt;
    auto z = conn.query(QStringLiteral("SELECT Godina, Mjesec FROM IOPDobr WHERE ZaglavljeID = ?"), {h});
    if (z->eof())
        return std::nullopt;
    ZaglavljeObracuna r;
    r.id = qint32(h.toInt());
    r.godina = z->value(0).toString().trimmed();
    r.mesec = z->value(1).toString().trimmed();
    auto rs = conn.query(QStringLiteral("SELECT Broj FROM Obracun0 WHERE ZaglavljeID = ? OR Broj = ? ORDER BY Broj"),
                         {h, broj});
    for (; !rs->eof(); rs->moveNext())
        r.obracuni << qint32(rs->value(0).toInt());
    return r;
}

PodaciUdela97 podaciUdela97(kovra::db::Connection &conn, qint32 broj, bool saStavkama)
{
    PodaciUdela97 p;
    p.broj = broj;
    const auto z = zaglavljeObracuna(conn, broj);
    if (!z)
        return p;
    const qint32 h = z->id;
    p.zaglavlje = h;
    p.obracuni = z->obracuni;

    // When the run is the header's only one, its lines are those workers'
    // lines already (the look-up of the run's workers was a third of the
    // statement that reads what they withheld).
    const bool samoOvaj = p.obracuni == QList<qint32>{broj};
    // Such a run's lines are read once for both: with the basis-97 sums
    // each line brings what it withheld and its unit (one line a worker in
    // a run). SQLite groups by the worker alone there, as without those
    // columns: the same join, reading the header's items in the same order,
    // adds each worker's basis-97 items in the same order (the columns only
    // make it read the line's row behind its key).
    const bool jednimCitanjem = samoOvaj;
    const bool naServeru = conn.kind() == kovra::db::Kind::Server;
    const QString jedinica = sifre::sqlJedinicaLinije(QStringLiteral("o.Rj"));

    // What each worker's line withheld, and its unit, where the line is read
    // with the items.
    const QString linije = jednimCitanjem
        ? QStringLiteral(", COALESCE(o.Porez, 0) - COALESCE(o.Porez2, 0), ") + jedinica
        : QString();

    // The basis-97 tax and surtax the header declares for the run's workers
    // (looked up worker by worker in the items' key).
    // The server sends the joined rows as they are, a basis-97 item a row,
    // and they are summed here: the same rows, grouped there, were one group
    // an item (6,848 of 6,848 at 10,000 workers) and the grouping most of the
    // statement (about 20 of 31 ms). The sums are exact either way (the
    // server's numeric and `Money` add amounts of four decimals exactly, in
    // any order). SQLite sums its stored numbers itself, as before.
    QMap<QString, PodaciUdela97::Radnik> radnici;
    if (naServeru) {
        // The run's own basis-97 items with their status, for the shares'
        // summary (`udeliOsnova97Zbirno`), read in the same pass.
        QMap<QPair<QString, int>, QPair<Money, Money>> svoje;   // (unit, status) -> tax, surtax
        auto rs = conn.query(QStringLiteral("SELECT o.Radnik, i.Porez, i.Prirez, i.Status, i.Broj%2 FROM Obracun o "
                                            "INNER JOIN IOPPD i ON i.ZaglavljeID = ? AND i.Radnik = o.Radnik AND "
                                            "i.OsnovID = %1 WHERE o.Broj = ?")
                                 .arg(sifre::sqlBroj(sifre::OsnovZbirnogPoreza), linije),
                             {h, broj});
        for (; !rs->eof(); rs->moveNext()) {
            const QString radnik = rs->value(0).toString();
            auto r = radnici.find(radnik);
            if (r == radnici.end()) {
                // His line (one a worker in a run) once, whatever number of
                // basis-97 items he has.
                r = radnici.insert(radnik, PodaciUdela97::Radnik{});
                r->radnik = radnik;
                r->rj = QString(sifre::BezJedinice);
                if (jednimCitanjem) {
                    r->zadrzano[broj] += amountOrZero(rs->value(5));
                    r->rj = rs->value(6).toString();
                }
            }
            const Money porez = amountOrZero(rs->value(1)), prirez = amountOrZero(rs->value(2));
            r->porez97 += porez;
            r->prirez97 += prirez;
            if (jednimCitanjem && !rs->value(4).isNullOrEmpty()) {
                QPair<Money, Money> &z =
                    svoje[{r->rj, rs->value(3).isNullOrEmpty() ? 0 : int(rs->value(3).toInt())}];
                z.first += porez;
                z.second += prirez;
            }
        }
        if (jednimCitanjem) {
            for (auto it = svoje.cbegin(); it != svoje.cend(); ++it)
                p.svoje97.append({it.key().first, QString(), it.key().second, it->first, it->second});
            p.svoje97Procitane = true;
        }
    } else {
        auto rs = conn.query(QStringLiteral("SELECT o.Radnik, SUM(i.Porez), SUM(i.Prirez)%2 FROM Obracun o INNER JOIN "
                                            "IOPPD i ON i.ZaglavljeID = ? AND i.Radnik = o.Radnik AND i.OsnovID = %1 "
                                            "WHERE o.Broj = ? GROUP BY o.Radnik")
                                 .arg(sifre::sqlBroj(sifre::OsnovZbirnogPoreza), linije),
                             {h, broj});
        for (; !rs->eof(); rs->moveNext()) {
            // A worker a row: grouped by him, the rows come in his order on
            // SQLite, and each goes in at the end without a search.
            const QString radnik = rs->value(0).toString();
            PodaciUdela97::Radnik &r = *radnici.insert(radnici.cend(), radnik, PodaciUdela97::Radnik{});
            r.radnik = radnik;
            r.rj = QString(sifre::BezJedinice);
            r.porez97 = amountOrZero(rs->value(1));
            r.prirez97 = amountOrZero(rs->value(2));
            if (jednimCitanjem) {
                r.zadrzano[broj] += amountOrZero(rs->value(3));
                r.rj = rs->value(4).toString();
            }
        }
    }
    if (radnici.isEmpty())
        return p;
    p.kontirId97 = conn.scalar(QStringLiteral("SELECT KontirId FROM IOPPDOsnov WHERE OsnovID = %1")
                                   .arg(sifre::sqlBroj(sifre::OsnovZbirnogPoreza)))
                       .toString()
                       .trimmed();

    // What each of the header's runs withheld of those workers' tax, and
    // their units in this run.
    if (!jednimCitanjem) {
        kovra::db::Params prm;
        for (qint32 b : p.obracuni)
            prm << b;
        if (!samoOvaj)
            prm << broj;
        auto rs = conn.query(QStringLiteral("SELECT o.Radnik, o.Broj, COALESCE(o.Porez, 0) - COALESCE(o.Porez2, 0), "
                                            "%2 FROM Obracun o WHERE o.Broj IN (%1)%3")
                                 .arg(kovra::db::sql::placeholders(p.obracuni.size()), jedinica,
                                      samoOvaj ? QString()
                                               : QStringLiteral(" AND o.Radnik IN (SELECT Radnik FROM Obracun WHERE Broj = ?)")),
                             prm);
        for (; !rs->eof(); rs->moveNext()) {
            const auto r = radnici.find(rs->value(0).toString());
            if (r == radnici.end())
                continue;
            const qint32 b = qint32(rs->value(1).toInt());
            r->zadrzano[b] += amountOrZero(rs->value(2));
            if (b == broj)
                r->rj = rs->value(3).toString();
        }
    }

    // What the run's items count today, per worker and basis (scaled and 97).
    if (saStavkama) {
        // One item of a run per worker and basis in a header (the items'
        // key): the rows are read as they are, without grouping them on
        // the engine (on the server a grouping of as many groups as rows
        // spilled to disk), and a row of the same basis, were there one,
        // is added to its like here.
        auto rs = conn.query(stavkeUdela(QStringLiteral("i.Radnik, i.OsnovID, b.KontirId, i.Status, %1, %2"), {}, {}),
                             {broj, h, h, broj, h, broj, h});
        for (; !rs->eof(); rs->moveNext()) {
            const auto r = radnici.find(rs->value(0).toString());
            if (r == radnici.end())
                continue;
            StavkaUdela s;
            s.osnov = int(rs->value(1).toInt());
            s.kontirId = rs->value(2).toString().trimmed();
            s.status = rs->value(3).isNullOrEmpty() ? 0 : int(rs->value(3).toInt());
            s.porez = amountOrZero(rs->value(4));
            s.prirez = amountOrZero(rs->value(5));
            QList<StavkaUdela> &radnika = r->stavke;
            auto ista = std::find_if(radnika.begin(), radnika.end(), [&](const StavkaUdela &t) {
                return t.osnov == s.osnov && t.kontirId == s.kontirId && t.status == s.status;
            });
            if (ista == radnika.end()) {
                radnika << s;
            } else {
                ista->porez += s.porez;
                ista->prirez += s.prirez;
            }
        }
    }
    p.radnici = radnici.values();
    return p;
}

QList<Udeo97> podeliOsnov97(const PodaciUdela97 &p, Money stopaPrireza)
{
    QList<Udeo97> l;
    const bool poslednji = p.obracuni.isEmpty() || p.obracuni.last() <= p.broj;
    for (const PodaciUdela97::Radnik &r : p.radnici) {
        // What the header's runs before this one withheld of his tax.
        Money ranije;
        for (auto b = r.zadrzano.cbegin(); b != r.zadrzano.cend(); ++b)
            if (b.key() < p.broj)
                ranije += b.value();
        Udeo97 u;
        u.radnik = r.radnik;
        u.rj = r.rj;
        u.kontirId97 = p.kontirId97;
        u.stavke = r.stavke;
        if (poslednji) {
            u.porez = r.porez97;
            for (auto b = r.zadrzano.cbegin(); b != r.zadrzano.cend(); ++b)
                if (b.key() != p.broj)
                    u.porez -= b.value();
            // The item's surtax less what the earlier runs brought of it:
            // the month's runs pay the surtax the return declares, to the
            // cent. With no rate to count it the item's surtax stands.
            u.prirez = stopaPrireza.isZero() ? r.prirez97 : r.prirez97.round2() - naStopu(stopaPrireza, ranije);
        } else {
            u.porez = r.zadrzano.value(p.broj);
            u.prirez = prirezIsplate(stopaPrireza, u.porez, ranije);
        }
        l << u;
    }
    return l;
}

QList<Udeo97> udeliOsnova97(kovra::db::Connection &conn, qint32 broj, Money stopaPrireza)
{
    return podeliOsnov97(podaciUdela97(conn, broj), stopaPrireza);
}

UdeliOsnova97 udeliOsnova97Zbirno(kovra::db::Connection &conn, qint32 broj, Money stopaPrireza, bool poJedinici)
{
    UdeliOsnova97 u;
    const PodaciUdela97 p = podaciUdela97(conn, broj, false);
    u.udeli = podeliOsnov97(p, stopaPrireza);
    if (u.udeli.isEmpty())
        return u;
    // The workers `podaciUdela97` reads: a line in the run (joined) and a
    // basis-97 item in the header (the tax-once rule's join `q` finds it).
    // A header with no other run's items (the usual month) reads the run's
    // basis-97 items alone: the rows the other items bring there add 0
    // (groups of 0 left out take 0 off rows the return's reading has
    // anyway), and the rule's joins cost two thirds of the statement on an
    // embedded file, 17 of 24 ms on a server at 10,000 workers. Counted
    // over the header's items, not asked for the first: in the usual month
    // no item matches, and a first row looked for right after the fill
    // (no page yet known all-visible) was planned as a scan of every
    // month's items, which grew with the years (3 ms at month 6, 14 at month
    // 25 of 2,000 workers); the count goes by the header's index.
    const bool samoSvoje =
        conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND Broj <> ?"), {p.zaglavlje, broj})
            .toInt() == 0;
    if (samoSvoje && p.svoje97Procitane) {
        // Those items, summed by the rule, are then each the item's own tax
        // and surtax (`q` finds the item itself, `dr` nothing): read already
        // with the workers' sums, the same rows (the item's run is the line's).
        QMap<QPair<QString, int>, QPair<Money, Money>> poRedu;   // (unit, status) -> tax, surtax
        for (const ZbirStavkiUdela &s : p.svoje97) {
            QPair<Money, Money> &z = poRedu[{poJedinici ? s.rj : QString(), s.status}];
            z.first += s.porez;
            z.second += s.prirez;
        }
        for (auto it = poRedu.cbegin(); it != poRedu.cend(); ++it)
            u.stavke.append({it.key().first, p.kontirId97, it.key().second, it->first, it->second});
        return u;
    }
    const Samo samo = !samoSvoje ? Samo::Ne : conn.kind() == kovra::db::Kind::Server ? Samo::SvojeNaServeru : Samo::Svoje;
    const QString rj = sifre::sqlJedinicaLinije(QStringLiteral("o.Rj"));
    auto rs = conn.query(stavkeUdela(QStringLiteral("b.KontirId, i.Status, %1 AS Rj, SUM(%2), SUM(%3)")
                                         .arg(poJedinici ? rj : QStringLiteral("''"), QStringLiteral("%1"),
                                              QStringLiteral("%2")),
                                     QStringLiteral("INNER JOIN Obracun o ON o.Broj = i.Broj AND o.Radnik = i.Radnik "),
                                     QStringLiteral("q.ZaglavljeID IS NOT NULL GROUP BY b.KontirId, i.Status%1")
                                         .arg(poJedinici ? QStringLiteral(", ") + rj : QString()),
                                     samo),
                         samoSvoje ? kovra::db::Params{broj, p.zaglavlje}
                                   : kovra::db::Params{broj, p.zaglavlje, p.zaglavlje, broj, p.zaglavlje, broj, p.zaglavlje});
    for (; !rs->eof(); rs->moveNext())
        u.stavke.append({rs->value(2).toString(), rs->value(0).toString().trimmed(),
                         rs->value(1).isNullOrEmpty() ? 0 : int(rs->value(1).toInt()), amountOrZero(rs->value(3)),
                         amountOrZero(rs->value(4))});
    return u;
}

} // namespace kovra::returns
