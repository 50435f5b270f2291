#include "ReturnItems.h"
#include "Udeo97.h"

#include "calc/MonthToDate.h"
#include "calc/Sifre.h"


#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Sql.h"
#include "platform/types/Error.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>

#include <optional>

#include <cmath>

namespace kovra::returns {

using kovra::Money;
using kovra::Value;
using kovra::db::Connection;
namespace sql = kovra::db::sql;
namespace sifre = kovra::calc::sifre;

namespace {

// The run's lines a basis takes, by the worker's status.
enum class Linije { Sve, BezNovozaposlenih, Novozaposleni };

QString uslovLinija(Linije l)
{
    switch (l) {
    case Linije::Sve: break;
    case Linije::BezNovozaposlenih: return QStringLiteral("l.Status <> ") + sifre::sqlBroj(sifre::Novozaposleni);
    case Linije::Novozaposleni: return QStringLiteral("l.Status = ") + sifre::sqlBroj(sifre::Novozaposleni);
    }
    return {};
}

// The share of a run line a basis takes. Only these expressions ever reach
// the statement text; every number in them is bound.
struct BasisShare {
    int osnov;
    const char *gross;        // over the line `l` (columns never null)
    const char *grossOld;     // the same with IoppdPopuniStari on
    Linije linije;            // the lines the basis takes
    int params;               // bound rates the expression takes (pDo, pOd)
    // The hours `gross` is a product of, when it is one: a line without
    // them has none of the basis, which is then known before the product
    // is worked out (most lines have no sick or maternity hours).
    const char *sati = nullptr;
};

// Hourly value of the line: gross less travel over the hours the line pays
// (`PlaceniSati`, at most its fund), sick hours at their percent and
// maternity hours in full. A payout of part of the month pays part of its
// fund: over the fund its sick and maternity hours would take only that
// part of their pay. A line of a whole month's hours pays the fund. A line
// whose weighted hours are 0
// has none (NULL), so its sick and maternity bases are left out instead of
// dividing by zero.
#define KOVRA_HOURLY                                                                                               \
    "((l.Bruto - l.BrutoPutniTroskovi) / NULLIF((l.PlaceniSati - l.BolovanjeDo60Sati - l.BolovanjeOd60Sati - "    \
    "l.PorodiljeSati) + (l.BolovanjeDo60Sati * CAST(? AS NUMERIC(19,4))) + (l.BolovanjeOd60Sati * "               \
    "CAST(? AS NUMERIC(19,4))) + l.PorodiljeSati, 0))"
// The share of the line's hot meal and seniority its hours of one kind hold.
#define KOVRA_SHARE_OF_PAID(sati) "COALESCE(" sati " / NULLIF(l.PlaceniSati, 0), 0)"

const BasisShare kShares[] = {
    {sifre::OsnovZarada, "l.Bruto", "l.Bruto", Linije::BezNovozaposlenih, 0},
    {sifre::OsnovBolovanjeDo60, KOVRA_HOURLY " * l.BolovanjeDo60Sati * CAST(? AS NUMERIC(19,4))",
     "(l.BolovanjeDo60 + (" KOVRA_SHARE_OF_PAID("l.BolovanjeDo60Sati") " * l.BrutoTopliObrok) + (" KOVRA_SHARE_OF_PAID("l.BolovanjeDo60Sati") " * "
     "l.StazIznos))",
     Linije::Sve, 3, "l.BolovanjeDo60Sati"},
    {sifre::OsnovBolovanjeOd60, KOVRA_HOURLY " * l.BolovanjeOd60Sati * CAST(? AS NUMERIC(19,4))",
     "(l.BolovanjeOd60 + (" KOVRA_SHARE_OF_PAID("l.BolovanjeOd60Sati") " * l.BrutoTopliObrok) + (" KOVRA_SHARE_OF_PAID("l.BolovanjeOd60Sati") " * "
     "l.StazIznos))",
     Linije::Sve, 3, "l.BolovanjeOd60Sati"},
    {sifre::OsnovPorodilje, KOVRA_HOURLY " * l.PorodiljeSati",
     "(l.Porodilje + (" KOVRA_SHARE_OF_PAID("l.PorodiljeSati") " * l.BrutoTopliObrok) + (" KOVRA_SHARE_OF_PAID("l.PorodiljeSati") " * "
     "l.StazIznos))",
     Linije::Sve, 2, "l.PorodiljeSati"},
    {sifre::OsnovPutniTroskovi, "l.BrutoPutniTroskovi", "l.BrutoPutniTroskovi", Linije::Sve, 0},
    {sifre::OsnovNovozaposleni, "(l.Bruto - l.BrutoPutniTroskovi)", "(l.Bruto - l.BrutoPutniTroskovi)",
     Linije::Novozaposleni, 0},
};
#undef KOVRA_HOURLY
#undef KOVRA_SHARE_OF_PAID

// The run's lines with every column the shares read, empty values as 0.
QString runLines()
{
    QStringList cols{QStringLiteral("Broj"), QStringLiteral("Radnik"), sql::name(QStringLiteral("Status"))};
    for (const char *c : {"Fond", "Bruto", "Porez", "Porez2", "OsnovicaPorez2", "PIOIznos", "ZdravstvoIznos",
                          "NezaposleniIznos", "PIO_posl_Izn", "Zdravstvo_posl_Izn", "Nezaposleni_posl_Izn", "Neto",
                          "BrutoPutniTroskovi", "NetoPutniTroskovi", "BolovanjeDo60", "BolovanjeOd60", "Porodilje",
                          "BolovanjeDo60Sati", "BolovanjeOd60Sati", "PorodiljeSati", "BrutoTopliObrok",
                          "StazIznos"})
        cols << QStringLiteral("COALESCE(%1, 0) AS %1").arg(QString::fromLatin1(c));
    cols << calc::placeniSatiSql(QStringLiteral("Obracun")) + QStringLiteral(" AS PlaceniSati");
    return QStringLiteral("(SELECT %1 FROM Obracun WHERE Broj = ?) l").arg(cols.join(QStringLiteral(", ")));
}

// The lines' condition of a basis (its workers' status, and its hours
// where its gross is their product), or empty.
QString uslovOsnova(const BasisShare &s, const PravilaPopune &p)
{
    QString uslov = uslovLinija(s.linije);
    if (s.sati && !p.popuniStari)
        uslov += (uslov.isEmpty() ? QString() : QStringLiteral(" AND ")) + QString::fromLatin1(s.sati) +
                 QStringLiteral(" <> 0");
    return uslov;
}

Money fraction(int percent) { return Money::fromRaw(qint64(percent) * 100); }

// The bound rates of a share's expression, in the order they appear.
kovra::db::Params shareParams(const BasisShare &s, const PravilaPopune &p)
{
    if (p.popuniStari || s.params == 0)
        return {};
    const Money pDo = fraction(p.procBolDo60), pOd = fraction(p.procBolOd60);
    kovra::db::Params out{pDo, pOd};
    if (s.osnov == sifre::OsnovBolovanjeDo60)
        out << pDo;
    else if (s.osnov == sifre::OsnovBolovanjeOd60)
        out << pOd;
    return out;
}

// The lines of the run with the basis's gross `g`, only those with a share.
QString sharedLines(const BasisShare &s, const PravilaPopune &p)
{
    QString where = QStringLiteral("l.Bruto <> 0 AND l.Fond > 0");
    if (const QString uslov = uslovOsnova(s, p); !uslov.isEmpty())
        where += QStringLiteral(" AND ") + uslov;
    return QStringLiteral("(SELECT l.*, %1 AS g FROM %2 WHERE %3) o")
        .arg(QString::fromLatin1(p.popuniStari ? s.grossOld : s.gross), runLines(), where);
}

const QString &statusCol()
{
    static const QString s = sql::name(QStringLiteral("Status"));
    return s;
}

// The surtax of the run's items (worker, basis) of the header: set to the
// amount, or the amount added to it.
struct PrirezStavke {
    QString radnik;
    int osnov;
    Money prirez;
};

void upisiPrireze(Connection &conn, const QString &tabela, qint32 h, qint32 n, const QList<PrirezStavke> &stavke,
                  bool dodaj)
{
    if (stavke.isEmpty())
        return;
    const QString vrijednost = dodaj ? QStringLiteral("COALESCE(Prirez, 0) + ") : QString();
    if (conn.kind() == kovra::db::Kind::Embedded) {
        // Many items to a statement, joined to their item by the header's
        // key (each item is listed once): a statement per item cost its own
        // step and search (about a thousand at 10,000 workers). The amounts
        // are bound as the single statements bound them.
        constexpr qsizetype kStavki = 800;
        for (qsizetype i = 0; i < stavke.size(); i += kStavki) {
            const auto deo = stavke.mid(i, kStavki);
            kovra::db::Params params;
            for (const PrirezStavke &s : deo)
                params << s.radnik << s.osnov << s.prirez;
            params << h << n;
            conn.execute(naStavke(QStringLiteral("UPDATE IOPPD SET Prirez = %1v.column3 FROM (VALUES %2) AS v "
                                                 "WHERE IOPPD.ZaglavljeID = ? AND IOPPD.Broj = ? AND "
                                                 "IOPPD.Radnik = v.column1 AND IOPPD.OsnovID = v.column2")
                                      .arg(vrijednost, QStringList(deo.size(), QStringLiteral("(?, ?, ?)")).join(QStringLiteral(", "))),
                                  tabela),
                         params);
        }
        return;
    }
    if (conn.kind() != kovra::db::Kind::Server) {
        for (const PrirezStavke &s : stavke)
            conn.execute(naStavke(QStringLiteral("UPDATE IOPPD SET Prirez = %1? WHERE ZaglavljeID = ? AND Broj = ? AND "
                                                 "Radnik = ? AND OsnovID = ?")
                                      .arg(vrijednost),
                                  tabela),
                         {s.prirez, h, n, s.radnik, s.osnov});
        return;
    }
    // On the server one statement for all of them: a statement per item
    // cost the server a round trip and a subtransaction each (a thousand
    // at 10,000 workers).
    QStringList radnici, osnovi, iznosi;
    for (const PrirezStavke &s : stavke) {
        radnici << s.radnik;
        osnovi << QString::number(s.osnov);
        iznosi << s.prirez.toPlainString();
    }
    conn.execute(naStavke(QStringLiteral("UPDATE IOPPD SET Prirez = %1u.p FROM unnest(CAST(? AS TEXT[]), "
                                         "CAST(? AS INTEGER[]), CAST(? AS NUMERIC(19,4)[])) AS u(r, o, p) "
                                         "WHERE IOPPD.ZaglavljeID = ? AND IOPPD.Broj = ? AND IOPPD.Radnik = u.r AND "
                                         "IOPPD.OsnovID = u.o")
                              .arg(vrijednost),
                          tabela),
                 {kovra::db::sql::arrayText(radnici), kovra::db::sql::arrayText(osnovi), kovra::db::sql::arrayText(iznosi), h, n});
}

// A newly employed worker's line as his items' surtax is worked out from
// (`prirezLinije`), by worker: the run's lines of such workers with a gross.
struct LinijaNovog {
    Money porez, uplaceno, porezPre, uplacenoPre;
};

// The other lines with a gross and tax of the month's earlier payouts: the
// worker, the line's tax and the earlier payouts' (for `pomakPrireza`).
struct LinijaKasnije {
    QString radnik;
    Money porez, porezPre;
};

// Which of line `o`'s are those of `LinijaKasnije`: a line of a later
// payout of the month, not a newly employed worker's.
QString kasnijaIsplata(const QString &o)
{
    return QStringLiteral("COALESCE(%1.PorezPre, 0) <> 0 AND COALESCE(%1.%2, 0) <> %3")
        .arg(o, statusCol(), sifre::sqlBroj(sifre::Novozaposleni));
}

QList<LinijaKasnije> linijeKasnijih(Connection &conn, qint32 n)
{
    QList<LinijaKasnije> linije;
    auto rs = conn.query(QStringLiteral("SELECT o.Radnik, COALESCE(o.Porez, 0), COALESCE(o.PorezPre, 0) FROM Obracun o "
                                        "WHERE o.Broj = ? AND COALESCE(o.Bruto, 0) <> 0 AND %1")
                             .arg(kasnijaIsplata(QStringLiteral("o"))),
                         {n});
    for (; !rs->eof(); rs->moveNext())
        linije.append({rs->value(0).toString(), rs->value(1).toMoney(), rs->value(2).toMoney()});
    return linije;
}

// The newly employed workers' lines; with `kasnije`, the other lines of
// `linijeKasnijih` too, read in the same pass over the run's lines.
QHash<QString, LinijaNovog> linijeNovih(Connection &conn, qint32 n, QList<LinijaKasnije> *kasnije = nullptr)
{
    QHash<QString, LinijaNovog> linije;
    const QString novi = QStringLiteral("o.%1 = %2").arg(statusCol(), sifre::sqlBroj(sifre::Novozaposleni));
    const QString koje =
        kasnije ? QStringLiteral("(%1 OR (%2))").arg(novi, kasnijaIsplata(QStringLiteral("o"))) : novi;
    // On the server the earlier runs' relief is summed once for all the
    // workers and joined: looked up line by line it cost the server a
    // search of each worker's lines per newly employed line. (The sum is
    // read for every line; only the newly employed workers' is used.)
    // An embedded file keeps the lookup per line: its index finds a
    // worker's lines at once, and the sum joined was no faster there.
    const bool naServeru = conn.kind() == kovra::db::Kind::Server;
    auto rs = naServeru
        ? conn.query(QStringLiteral("SELECT o.Radnik, COALESCE(o.Porez, 0), COALESCE(o.UplacenPorez, 0), "
                                    "COALESCE(o.PorezPre, 0), COALESCE(pre.Uplaceno, 0), CASE WHEN %1 THEN 1 ELSE 0 END "
                                    "FROM Obracun o LEFT JOIN %3 pre ON pre.Radnik = o.Radnik "
                                    "WHERE o.Broj = ? AND %2 AND COALESCE(o.Bruto, 0) <> 0")
                         .arg(novi, koje, uplacenoPreZbirnoSql()),
                     {n, n})
        : conn.query(QStringLiteral("SELECT o.Radnik, COALESCE(o.Porez, 0), COALESCE(o.UplacenPorez, 0), "
                                    "COALESCE(o.PorezPre, 0), COALESCE(%1, 0), CASE WHEN %2 THEN 1 ELSE 0 END "
                                    "FROM Obracun o WHERE o.Broj = ? AND %3 AND COALESCE(o.Bruto, 0) <> 0")
                         .arg(uplacenoPreSql(QStringLiteral("o")), novi, koje),
                     {n});
    for (; !rs->eof(); rs->moveNext()) {
        if (rs->value(5).toInt() != 0)
            linije.insert(rs->value(0).toString(), {rs->value(1).toMoney(), rs->value(2).toMoney(),
                                                    rs->value(3).toMoney(), rs->value(4).toMoney()});
        else if (kasnije)
            kasnije->append({rs->value(0).toString(), rs->value(1).toMoney(), rs->value(3).toMoney()});
    }
    return linije;
}

} // namespace

QString naStavke(const QString &sql, const QString &tabela)
{
    if (tabela == kTabelaStavki)
        return sql;
    static const QRegularExpression ime(QStringLiteral("\\bIOPPD\\b"));
    return QString(sql).replace(ime, tabela);
}

void analizirajStavke(Connection &conn, const QString &tabela)
{
    if (conn.kind() != kovra::db::Kind::Server)
        return;
    // A sample of a few thousand items, whatever the months the table
    // holds, of the columns the statements find and join items by: the
    // amounts' statistics (most of the columns, numbers the slowest to
    // sample) steer no plan of the fill or of what reads the return, and
    // took four fifths of the time.
    // The fill's working copy is matched to the table by its items'
    // numbers, empty for the new ones: without their statistics the server
    // takes the new items for a few dozen and looks each up in the table.
    const bool kopija = tabela.compare(kTabelaStavki, Qt::CaseInsensitive) != 0;
    conn.execute("SET LOCAL default_statistics_target = 10");
    conn.execute(QStringLiteral("ANALYZE %1 (ZaglavljeID, Radnik, OsnovID, Broj, %2, Godina, Mjesec%3)")
                     .arg(tabela, statusCol(), kopija ? QStringLiteral(", StavkaID") : QString()));
}

QList<int> osnoviObracuna(Connection &conn, qint32 broj, const QString &godina, const PravilaPopune &p,
                          int *bezRadnika, int *placenih)
{
    Q_UNUSED(godina);
    // One reading of the run's lines counts the lines of every basis (and,
    // where asked, the paid lines whose worker the register lacks and the
    // paid lines themselves: the same reading instead of more of the wide
    // lines).
    const bool siroko = bezRadnika || placenih;
    const QString saFondom = siroko ? QStringLiteral("l.Fond > 0 AND ") : QString();
    QStringList counts;
    kovra::db::Params params;
    for (const BasisShare &s : kShares) {
        QString has = QStringLiteral("(%1) <> 0").arg(QString::fromLatin1(p.popuniStari ? s.grossOld : s.gross));
        if (const QString uslov = uslovOsnova(s, p); !uslov.isEmpty())
            has = uslov + QStringLiteral(" AND ") + has;
        counts << QStringLiteral("COUNT(CASE WHEN %1%2 THEN 1 END)").arg(saFondom, has);
        params << shareParams(s, p);
    }
    // The register joined by its key (a line finds one worker or none): the
    // server hashes it once, where a subquery in the count looked each
    // line's worker up on its own.
    if (bezRadnika)
        counts << QStringLiteral("COUNT(CASE WHEN r.Radnik IS NULL THEN 1 END)");
    // A worker has one line in a run (the lines' key): the paid lines are
    // the run's paid workers.
    if (placenih)
        counts << QStringLiteral("COUNT(*)");
    params << broj;
    auto rs = conn.query(QStringLiteral("SELECT %1 FROM %2%3 WHERE l.Bruto <> 0%4")
                             .arg(counts.join(QStringLiteral(", ")), runLines(),
                                  bezRadnika ? QStringLiteral(" LEFT JOIN Radnik r ON r.Radnik = l.Radnik") : QString(),
                                  siroko ? QString() : QStringLiteral(" AND l.Fond > 0")),
                         params);
    QList<int> out;
    for (int i = 0; i < int(std::size(kShares)); ++i)
        if (!rs->eof() && rs->value(i).toInt() > 0)
            out << kShares[i].osnov;
    int kolona = int(std::size(kShares));
    if (bezRadnika)
        *bezRadnika = rs->eof() ? 0 : int(rs->value(kolona++).toInt());
    if (placenih)
        *placenih = rs->eof() ? 0 : int(rs->value(kolona).toInt());
    return out;
}

int upisiStavkeObracuna(Connection &conn, qint32 h, qint32 n, const QString &godina, const PravilaPopune &p,
                        const QList<int> &osnovi, const QString &tabela)
{
    auto ex = [&](const QString &text, const kovra::db::Params &params = {}) {
        return conn.execute(naStavke(text, tabela), params);
    };
    const Money fondRada = Money::fromRaw(p.stopa204.raw() / 100);   // percent to a fraction
    // The surtax the employer's municipality charges, as the run and the
    // orders take it.
    const Money prirez = Money::fromRaw(p.stopaPrireza.raw() / 100);   // percent to a fraction
    const QString doCol = sql::name(QStringLiteral("Do"));
    int others = 0;
    // Of them, items of bases whose lines can be a regular-pay line too: a
    // worker has one line in a run, so only these can share a worker with a
    // regular-pay item.
    int othersBesideRegular = 0;

    // Tax charged on the item's own scale from 2022, kept beside the tax
    // the return carries; the crisis tax only up to 2019.
    const bool porezObr = godina.toInt() >= 2022;
    const bool krizni = p.porezStopa2 > Money() && godina.toInt() < 2020;

    // On the server the newly employed workers' lines are read before their
    // items are written: each pay item is then written with the surtax his
    // line pays, which 6c below gives the item with the most tax. A worker
    // with no other item of the run keeps it, and 6c finds nothing to
    // rewrite; rewriting the items after (most of them) cost the server a
    // second version of each row and of its index entries.
    // (With them, in the same pass, the lines 6b reads.)
    std::optional<QHash<QString, LinijaNovog>> procitaneNovih;
    std::optional<QList<LinijaKasnije>> procitaneKasnije;
    if (conn.kind() == kovra::db::Kind::Server && osnovi.contains(sifre::OsnovNovozaposleni)) {
        procitaneKasnije.emplace();
        procitaneNovih = linijeNovih(conn, n, &*procitaneKasnije);
    }

    // 1. One item per line and basis: the basis's gross, every other amount
    // of the line in the share of that gross in the line's gross. Each item
    // is written with the values the passes below would otherwise give it
    // afterwards (a newly employed worker's pay without tax or employer's
    // share, no crisis tax when none is charged, the tax on its own scale,
    // the basis's booking code); those passes then only touch the items
    // whose values still differ. The newly employed's pay item has the
    // line's net less its travel cost, not a share of the net in proportion
    // to the gross: the travel cost is a net amount, its gross carries more
    // tax and contributions than pay (their sick and maternity items are
    // taken off it below).
    for (const BasisShare &s : kShares) {
        // A basis none of the run's lines has: its statement would read
        // every line for no item (most runs have no sick or maternity pay).
        if (!osnovi.contains(s.osnov))
            continue;
        const bool novi = s.osnov == sifre::OsnovNovozaposleni;
        const bool prirezNovih = novi && procitaneNovih && !procitaneNovih->isEmpty();
        // The line's amount in the basis's share. Where the basis's gross is
        // the line's whole gross the share is exactly 1 on both engines (x / x,
        // then 1 * y, change no digit), so the amount is taken as it is: the
        // division and product per column were most of the cost of the item
        // every line has.
        const bool cijela = qstrcmp(p.popuniStari ? s.grossOld : s.gross, "l.Bruto") == 0;
        auto udio = [cijela](const char *iznos) {
            return cijela ? QString::fromLatin1(iznos) : QStringLiteral("(o.g / o.Bruto) * %1").arg(QLatin1String(iznos));
        };
        const QString porez = QStringLiteral("ROUND(%1, 2)").arg(udio("(o.Porez - o.Porez2)"));
        auto ili0 = [](bool nula, const QString &izraz) { return nula ? QStringLiteral("0") : izraz; };
        const QString text =
            QStringLiteral(
                "INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, PIB, PrezimeIIme, PeriodOd, "
                "PeriodDo, Bruto, Porez, PIO, Zdravstvo, Nezaposleni, PPIO, PZdravstvo, PNezaposleni, PFondRada, "
                "Prirez, Neto, PorezKrizni, BrutoKrizni, Broj, %1, izvor, PorezObr, KontirId) "
                "SELECT CAST(? AS INTEGER), o0.Godina, o0.Mesec, r.Radnik, CAST(? AS INTEGER), r.JMBG, "
                "r.Prezime || ' ' || r.Ime, o0.Od, o0.%2, ROUND(o.g, 2), %4, "
                "%12, %13, %14, "
                "%5, %6, %7, %8, "
                "%15, "
                "%16, %9, %10, o.Broj, o.%1, 'obracun', %11, "
                "(SELECT os.KontirId FROM IOPPDOsnov os WHERE os.OsnovID = CAST(? AS INTEGER)) "
                "FROM %3 INNER JOIN Obracun0 o0 ON o0.Broj = o.Broj INNER JOIN Radnik r ON r.Radnik = o.Radnik")
                .arg(statusCol(), doCol, sharedLines(s, p), ili0(novi, porez),
                     ili0(novi, QStringLiteral("ROUND(%1, 2)").arg(udio("o.PIO_posl_Izn"))),
                     ili0(novi, QStringLiteral("ROUND(%1, 2)").arg(udio("o.Zdravstvo_posl_Izn"))),
                     ili0(novi, QStringLiteral("ROUND(%1, 2)").arg(udio("o.Nezaposleni_posl_Izn"))),
                     ili0(novi, QStringLiteral("ROUND((%1) * CAST(? AS NUMERIC(19,4)), 2)").arg(udio("o.Bruto"))))
                .arg(ili0(!krizni, QStringLiteral("ROUND(%1, 2)").arg(udio("o.Porez2"))),
                     ili0(!krizni, QStringLiteral("ROUND(%1, 2)").arg(udio("o.OsnovicaPorez2"))),
                     ili0(novi || !porezObr, porez), QStringLiteral("ROUND(%1, 2)").arg(udio("o.PIOIznos")),
                     QStringLiteral("ROUND(%1, 2)").arg(udio("o.ZdravstvoIznos")),
                     QStringLiteral("ROUND(%1, 2)").arg(udio("o.NezaposleniIznos")),
                     prirezNovih ? QStringLiteral("COALESCE(u.p, ROUND((%1) * CAST(? AS NUMERIC(19,4)), 2))").arg(udio("o.Porez"))
                                 : QStringLiteral("ROUND((%1) * CAST(? AS NUMERIC(19,4)), 2)").arg(udio("o.Porez")),
                     novi ? QStringLiteral("o.Neto - o.NetoPutniTroskovi")
                          : QStringLiteral("ROUND(%1, 2)").arg(udio("o.Neto")));
        kovra::db::Params params{h, s.osnov};
        if (!novi)
            params << fondRada;
        params << prirez << s.osnov << shareParams(s, p) << n;
        QString upis = text;
        if (prirezNovih) {
            QStringList radnici, iznosi;
            for (auto l = procitaneNovih->cbegin(); l != procitaneNovih->cend(); ++l) {
                radnici << l.key();
                iznosi << prirezLinije(p.stopaPrireza, sifre::Novozaposleni, l->porez, l->porezPre, l->uplaceno,
                                       l->uplacenoPre)
                              .toPlainString();
            }
            upis += QStringLiteral(" LEFT JOIN unnest(CAST(? AS TEXT[]), CAST(? AS NUMERIC(19,4)[])) AS u(r, p) "
                                   "ON u.r = o.Radnik");
            params << kovra::db::sql::arrayText(radnici) << kovra::db::sql::arrayText(iznosi);
        }
        upis += QStringLiteral(" WHERE o.g <> 0");
        const long written = ex(upis, params);
        if (s.osnov != sifre::OsnovZarada) {
            others += int(written);
            if (s.linije != Linije::Novozaposleni)
                othersBesideRegular += int(written);
        }
    }
    // The passes below and the fill after them read the new items back: the
    // server would plan them for the table as it was before (the run's items
    // unknown, a join of them repeated per item, seconds on a young
    // database).
    analizirajStavke(conn, tabela);

    // 2. Newly employed workers' pay carries no tax and no employer share.
    ex(QStringLiteral("UPDATE IOPPD SET Porez = 0, PPIO = 0, PZdravstvo = 0, PNezaposleni = 0, PFondRada = 0 "
                 "WHERE ZaglavljeID = ? AND OsnovID = %1 AND NOT (COALESCE(Porez, 1) = 0 AND "
                 "COALESCE(PPIO, 1) = 0 AND COALESCE(PZdravstvo, 1) = 0 AND COALESCE(PNezaposleni, 1) = 0 AND "
                 "COALESCE(PFondRada, 1) = 0)").arg(sifre::sqlBroj(sifre::OsnovNovozaposleni)),
                 {h});

    // 3. The travel item's net is the line's net travel cost.
    ex(QStringLiteral("UPDATE IOPPD SET Neto = (SELECT COALESCE(o.NetoPutniTroskovi, 0) FROM Obracun o "
                 "WHERE o.Broj = IOPPD.Broj AND o.Radnik = IOPPD.Radnik) WHERE OsnovID = %1 AND Broj = ?")
           .arg(sifre::sqlBroj(sifre::OsnovPutniTroskovi)),
                 {n});

    // 4. Period by the worker's hire and leave dates within the run.
    auto period = conn.query(QStringLiteral("SELECT Od, %1 FROM Obracun0 WHERE Broj = ?").arg(doCol), {n});
    if (!period->eof()) {
        const QDateTime od(period->value(0).toDate(), QTime(0, 0));
        const QDateTime doDan(period->value(1).toDate(), QTime(23, 59, 59));
        // One pass for both dates: a worker without a leave date can only
        // be hired within the run, one with it only leave within it, so an
        // item takes at most one of them, from its worker's row (the
        // register's key: one row or none), as the two passes gave it.
        ex("UPDATE IOPPD SET PeriodOd = CASE WHEN r.DatumDo IS NULL THEN r.DatumZaposlenja ELSE IOPPD.PeriodOd END, "
           "PeriodDo = CASE WHEN r.DatumDo IS NULL THEN IOPPD.PeriodDo ELSE r.DatumDo END FROM Radnik r "
           "WHERE r.Radnik = IOPPD.Radnik AND IOPPD.Broj = ? AND ((r.DatumDo IS NULL AND r.DatumZaposlenja > ? AND "
           "r.DatumZaposlenja <= ?) OR (r.DatumDo IS NOT NULL AND r.DatumDo >= ? AND r.DatumDo < ?))",
           {n, od, doDan, od, doDan});
    }

    // 5. Regular pay less what the run's other bases took, for this run's
    // items only: the items of another run of the month are never reduced
    // twice. The surtax too, or the line's surtax would be reported twice.
    static const char *const kAmounts[] = {"Bruto", "Porez", "PIO", "Zdravstvo", "Nezaposleni", "PPIO",
                                           "PZdravstvo", "PNezaposleni", "PFondRada", "BrutoKrizni",
                                           "PorezKrizni", "Prirez", "Neto"};
    auto sums = [](const char *prefix) {
        QStringList s;
        for (const char *a : kAmounts)
            s << QStringLiteral("COALESCE(SUM(%2%1), 0) AS %1S").arg(QString::fromLatin1(a), QString::fromLatin1(prefix));
        return s.join(QStringLiteral(", "));
    };
    auto less = [] {
        QStringList s;
        for (const char *a : kAmounts)
            s << QStringLiteral("%1 = COALESCE(IOPPD.%1, 0) - s.%1S").arg(QString::fromLatin1(a));
        return s.join(QStringLiteral(", "));
    };
    // The run's items here are all written above (an earlier fill's
    // items of the run are gone or left out of the copy): without an item
    // of such a basis no regular-pay item has anything to take off.
    if (others > 0) {
        if (othersBesideRegular > 0) {
            ex(QStringLiteral("UPDATE IOPPD SET %1 FROM (SELECT ZaglavljeID, Radnik, %2 FROM IOPPD "
                                        "WHERE OsnovID <> %4 AND %3 > 0 AND Broj = ? AND ZaglavljeID = ? "
                                        "GROUP BY ZaglavljeID, Radnik) s "
                                        "WHERE IOPPD.ZaglavljeID = s.ZaglavljeID AND IOPPD.Radnik = s.Radnik AND "
                                        "IOPPD.OsnovID = %4 AND IOPPD.Broj = ?")
                             .arg(less(), sums(""), statusCol(), sifre::sqlBroj(sifre::OsnovZarada)),
                         {n, h, n});
        }
        ex("DELETE FROM IOPPD WHERE Bruto = 0 AND Porez = 0 AND Broj = ?", {n});
    }

    // 6. The newly employed workers' other bases: contributions at the
    // basis's rates; their basis-42 item less their sick and maternity
    // items of this run. The tax is the exception: an item with a line
    // behind it states the tax the line withholds (`Porez` less the relief
    // `UplacenPorez`), not the basis's rate. The relief covers all of the
    // line's tax but that on the travel costs and the sick pay up to 60
    // days, which the line withholds at the month's rate: with sick pay
    // beside them the travel item states its travel costs at the line's
    // rate, rounded once, the basis-6 item the rest; otherwise the one item
    // all of it. The sick pay over 60 days (basis 7) and the maternity pay
    // (basis 8) state none. The basis-6 item's gross stays the return's
    // hours share of the line's gross. An item typed by hand, with no line
    // behind it, keeps the basis's rate.
    static const QString porezLinije = [] {
        const QString obustavljen = QStringLiteral("(COALESCE(l.Porez, 0) - COALESCE(l.UplacenPorez, 0))");
        const QString putni = QStringLiteral(
            "CASE WHEN COALESCE(l.BolovanjeDo60, 0) <> 0 THEN ROUND(COALESCE(l.BrutoPutniTroskovi, 0) * "
            "l.StopaPoreza / 100.0, 2) ELSE %1 END").arg(obustavljen);
        return QStringLiteral("(SELECT CASE IOPPD.OsnovID WHEN %3 THEN %1 "
                              "WHEN %4 THEN CASE WHEN COALESCE(l.BolovanjeDo60, 0) <> 0 THEN %2 - CASE WHEN "
                              "COALESCE(l.BrutoPutniTroskovi, 0) <> 0 THEN %1 ELSE 0 END ELSE 0 END "
                              "WHEN %5 THEN 0 WHEN %6 THEN 0 END "
                              "FROM Obracun l WHERE l.Broj = IOPPD.Broj AND l.Radnik = IOPPD.Radnik)")
            .arg(putni, obustavljen, sifre::sqlBroj(sifre::OsnovPutniTroskovi),
                 sifre::sqlBroj(sifre::OsnovBolovanjeDo60), sifre::sqlBroj(sifre::OsnovBolovanjeOd60),
                 sifre::sqlBroj(sifre::OsnovPorodilje));
    }();
    ex(QStringLiteral("UPDATE IOPPD SET Porez = COALESCE(%2, ROUND(IOPPD.Bruto * os.Porez, 2)), "
                                "PIO = ROUND(IOPPD.Bruto * os.PIO, 2), Zdravstvo = ROUND(IOPPD.Bruto * os.Zdravstvo, 2), "
                                "Nezaposleni = ROUND(IOPPD.Bruto * os.Nezaposleni, 2), "
                                "PPIO = ROUND(IOPPD.Bruto * os.PIO_posl, 2), "
                                "PZdravstvo = ROUND(IOPPD.Bruto * os.Zdravstvo_posl, 2), "
                                "PNezaposleni = ROUND(IOPPD.Bruto * os.Nezaposleni_posl, 2) "
                                "FROM IOPPDOsnov os WHERE os.OsnovID = IOPPD.OsnovID AND IOPPD.OsnovID <> %3 AND "
                                "IOPPD.%1 = %4 AND IOPPD.ZaglavljeID = ?")
                     .arg(statusCol(), porezLinije, sifre::sqlBroj(sifre::OsnovNovozaposleni),
                          sifre::sqlBroj(sifre::Novozaposleni)),
                 {h});
    // The run's items of the header here are all written above (as for 5):
    // a run whose lines give no sick or maternity item has none to take off.
    if (osnovi.contains(sifre::OsnovBolovanjeDo60) || osnovi.contains(sifre::OsnovBolovanjeOd60) ||
        osnovi.contains(sifre::OsnovPorodilje))
    ex(QStringLiteral("UPDATE IOPPD SET Bruto = IOPPD.Bruto - b.BrutoB, Neto = IOPPD.Neto - b.NetoB, "
                                "PIO = IOPPD.PIO - b.PioB, Zdravstvo = IOPPD.Zdravstvo - b.ZdravstvoB, "
                                "Nezaposleni = IOPPD.Nezaposleni - b.NezaposleniB, "
                                "Prirez = COALESCE(IOPPD.Prirez, 0) - b.PrirezB "
                                "FROM (SELECT ZaglavljeID, Radnik, SUM(Bruto) AS BrutoB, SUM(Neto) AS NetoB, "
                                "SUM(PIO) AS PioB, SUM(Zdravstvo) AS ZdravstvoB, SUM(Nezaposleni) AS NezaposleniB, "
                                "COALESCE(SUM(Prirez), 0) AS PrirezB FROM IOPPD WHERE Broj = ? AND %1 = %2 AND "
                                "OsnovID IN (%3, %4, %5) GROUP BY ZaglavljeID, Radnik) b "
                                "WHERE IOPPD.ZaglavljeID = b.ZaglavljeID AND IOPPD.Radnik = b.Radnik AND "
                                "IOPPD.OsnovID = %6 AND IOPPD.Broj = ? AND IOPPD.ZaglavljeID = ?")
                     .arg(statusCol(), sifre::sqlBroj(sifre::Novozaposleni), sifre::sqlBroj(sifre::OsnovBolovanjeDo60),
                          sifre::sqlBroj(sifre::OsnovBolovanjeOd60), sifre::sqlBroj(sifre::OsnovPorodilje),
                          sifre::sqlBroj(sifre::OsnovNovozaposleni)),
                 {n, n, h});

    // 6b. A later payout of the month: each worker's surtax on the run's
    // items is the month's so far less the earlier payouts'
    // (`prirezIsplate`), as his line's is paid; the cent the month's rounding
    // moves goes to his item of the run with the most surtax.
    {
        // On an embedded file the newly employed workers' lines 6c needs are
        // read with these, in one pass over the run's wide lines instead of
        // two (the fill writes no line between them).
        if (!procitaneKasnije && conn.kind() == kovra::db::Kind::Embedded) {
            procitaneKasnije.emplace();
            procitaneNovih = linijeNovih(conn, n, &*procitaneKasnije);
        }
        QHash<QString, Money> pomak;
        for (const LinijaKasnije &l : procitaneKasnije ? *procitaneKasnije : linijeKasnijih(conn, n)) {
            const Money d = pomakPrireza(p.stopaPrireza, l.porez, l.porezPre);
            if (!d.isZero())
                pomak.insert(l.radnik, d);
        }
        if (!pomak.isEmpty()) {
            auto st = conn.query(naStavke(QStringLiteral("SELECT OsnovID, Radnik FROM IOPPD WHERE ZaglavljeID = ? AND "
                                                         "Broj = ? ORDER BY Radnik, COALESCE(Prirez, 0) DESC, OsnovID"),
                                          tabela),
                                 {h, n});
            QString prethodni;
            QList<PrirezStavke> pomaci;
            for (; !st->eof(); st->moveNext()) {
                const QString radnik = st->value(1).toString();
                if (radnik == prethodni)
                    continue;
                prethodni = radnik;
                if (pomak.contains(radnik))
                    pomaci.append({radnik, int(st->value(0).toInt()), pomak.value(radnik)});
            }
            st.reset();
            upisiPrireze(conn, tabela, h, n, pomaci, true);
        }
    }

    // 6c. A newly employed worker's items carry the surtax of the tax they
    // state, which is what his line pays: his line's surtax
    // (`prirezLinije`: of the month's tax so far less that of the month's
    // relief so far), each item the rate on its own tax, the item with the
    // most tax the cent the line's rounding moves. An item whose tax the
    // relief covers carries none.
    {
        // (The fill writes no line: those read before the items stand.)
        const QHash<QString, LinijaNovog> linije = procitaneNovih ? *procitaneNovih : linijeNovih(conn, n);
        if (!linije.isEmpty()) {
            struct Stavka { int osnov; Money porez, prirez; };
            QMap<QString, QList<Stavka>> stavke;
            // On an embedded file only those workers' items are read, each
            // worker's found through the header's index: the run's items of
            // the header here are all written above from its lines, so an
            // item of the status is one of those workers' (the others are
            // passed over below), and the status alone made the engine read
            // every item of the header. (A list too long to bind reads them all.)
            QString radnika;
            kovra::db::Params params{h, n};
            if (conn.kind() == kovra::db::Kind::Embedded && linije.size() <= 4000) {
                radnika = QStringLiteral(" AND Radnik IN (%1)").arg(sql::placeholders(linije.size()));
                for (auto l = linije.cbegin(); l != linije.cend(); ++l)
                    params << l.key();
            }
            auto st = conn.query(naStavke(QStringLiteral("SELECT Radnik, OsnovID, COALESCE(Porez, 0), COALESCE(Prirez, 0) "
                                                         "FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? AND %1 = %2%3 "
                                                         "ORDER BY Radnik, COALESCE(Porez, 0) DESC, OsnovID")
                                              .arg(statusCol(), sifre::sqlBroj(sifre::Novozaposleni), radnika),
                                          tabela),
                                 params);
            for (; !st->eof(); st->moveNext())
                stavke[st->value(0).toString()].append(
                    {int(st->value(1).toInt()), st->value(2).toMoney(), st->value(3).toMoney()});
            QList<PrirezStavke> prirezi;
            for (auto it = stavke.cbegin(); it != stavke.cend(); ++it) {
                const auto l = linije.constFind(it.key());
                if (l == linije.cend())
                    continue;
                Money ostatak = prirezLinije(p.stopaPrireza, sifre::Novozaposleni, l->porez, l->porezPre, l->uplaceno, l->uplacenoPre);
                QList<Money> radnika;
                for (int i = it->size() - 1; i >= 0; --i) {
                    const Money x = i == 0 ? ostatak : Money::percentOf(it->at(i).porez, p.stopaPrireza).round2();
                    ostatak -= i == 0 ? Money() : x;
                    radnika.prepend(x);
                }
                for (int i = 0; i < it->size(); ++i)
                    if (radnika.at(i) != it->at(i).prirez)
                        prirezi.append({it.key(), it->at(i).osnov, radnika.at(i)});
            }
            upisiPrireze(conn, tabela, h, n, prirezi, false);
        }
    }

    // 7. Crisis tax: charged up to 2019 only, on an item of basis 82.
    // From 2022 in the same pass over the header's items as the kept tax
    // below.
    if (!krizni && !porezObr) {
        ex("UPDATE IOPPD SET BrutoKrizni = 0, PorezKrizni = 0 WHERE ZaglavljeID = ? AND "
                     "NOT (COALESCE(BrutoKrizni, 1) = 0 AND COALESCE(PorezKrizni, 1) = 0)",
                     {h});
    } else if (krizni) {
        ex(QStringLiteral(
                         "INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, PIB, PrezimeIIme, PeriodOd, "
                         "PeriodDo, Bruto, BrutoKrizni, Porez, PorezKrizni, PIO, Zdravstvo, Nezaposleni, PPIO, "
                         "PZdravstvo, PNezaposleni, PFondRada, Prirez, Neto, Broj, %1, izvor) "
                         "SELECT CAST(? AS INTEGER), o0.Godina, o0.Mesec, r.Radnik, %4, r.JMBG, "
                         "r.Prezime || ' ' || r.Ime, o0.Od, o0.%2, o.OsnovicaPorez2, 0, o.Porez2, 0, 0, 0, 0, 0, 0, 0, "
                         "0, ROUND(o.Porez2 * CAST(? AS NUMERIC(19,4)), 2), 0, o.Broj, o.%1, 'obracun' "
                         "FROM %3 o INNER JOIN Obracun0 o0 ON o0.Broj = o.Broj INNER JOIN Radnik r ON "
                         "r.Radnik = o.Radnik WHERE o.Porez2 <> 0 AND o.Bruto <> 0 AND o.%1 <> %5")
                         .arg(statusCol(), doCol, runLines().chopped(2), sifre::sqlBroj(sifre::OsnovKrizniPorez),
                              sifre::sqlBroj(sifre::Novozaposleni)),
                     {h, prirez, n});
    }

    // 8. The kept tax (from 2022). The new items carry their tax on its own
    // scale already; items of other runs and items whose tax a pass changed
    // get it here, and an item whose tax a pass took away keeps none. A
    // basis-97 item keeps none either, whatever fill came before: its tax
    // is no other item's. One pass over the header's items for both: an
    // item has tax or has none, so no item is of both kinds. The crisis
    // columns (none charged from 2020) are cleared in the same pass: neither
    // condition reads what the other writes, and nothing the fill does
    // after its items (the headcount, the disabled-persons contribution)
    // reads or writes either.
    if (porezObr) {
        const QString kept = QStringLiteral("((Porez <> 0 AND OsnovID <> %1 AND (PorezObr IS NULL OR PorezObr <> Porez)) OR "
                                            "(Broj = ? AND (Porez IS NULL OR Porez = 0) AND PorezObr <> 0))")
                                 .arg(sifre::sqlBroj(sifre::OsnovZbirnogPoreza));
        const QString crisis = QStringLiteral("NOT (COALESCE(BrutoKrizni, 1) = 0 AND COALESCE(PorezKrizni, 1) = 0)");
        ex(QStringLiteral("UPDATE IOPPD SET PorezObr = CASE WHEN %1 THEN CASE WHEN Porez <> 0 THEN Porez ELSE 0 END "
                          "ELSE PorezObr END, BrutoKrizni = CASE WHEN %2 THEN 0 ELSE BrutoKrizni END, "
                          "PorezKrizni = CASE WHEN %2 THEN 0 ELSE PorezKrizni END WHERE ZaglavljeID = ? AND (%1 OR %2)")
               .arg(kept, crisis),
           {n, h, n});
    }
    return others;
}

} // namespace kovra::returns
