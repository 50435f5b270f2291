/*
 * Gives the recapitulations their shared groundwork: settings, contribution rows, figures read
 * from a run's lines, the amount of fund "506" a run owes, and upkeep of work tables and views.
 * `uTransakciji` is the outer frame: it opens the transaction and hands the caller's function a
 * `Koraci`, which runs single steps under `tolerant`. Both write failures into one `RekapIshod`,
 * whose list `upozorenje` later turns into the operator's text. A failure caught in a step lets
 * the work go on, while one thrown outside a step ends the call. The two fund functions share the
 * distinct headcount of `radniciObracuna` and charge a run the difference between two cumulative
 * amounts.
 */
#include "RekapPomoc.h"

#include "RecapState.h"

#include "calc/Engine.h"
#include "calc/MonthToDate.h"
#include "core/ErrorReport.h"
#include "core/Options.h"
#include "returns/ReturnItems.h"
#include "returns/Udeo97.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/types/Amounts.h"


#include <algorithm>

namespace kovra::recap {

RekapOpcije RekapOpcije::izPodesavanja()
{
    RekapOpcije o;
    o.izIoppda = core::opcije().bRekapitulacijaIzIOPPDa;
    o.prosecanBruto = core::opcije().cProsecanBrutoPrGod;
    // The tax rate comes from the engine's loaded scale, not from the options, so the result
    // reflects whatever scale is loaded at the moment of the call.
    o.porezStopa1 = calc::engine().stope().PorezStopa1;
    return o;
}

QString RekapIshod::upozorenje() const
{
    if (uspeh())
        return {};
    // `prekinuto` decides the heading: the same list of steps means either that nothing was kept
    // or that the rest was.
    QString t = prekinuto ? QStringLiteral("Rekapitulacija nije urađena, ništa nije promijenjeno:")
                          : QStringLiteral("Rekapitulacija je urađena, ali neki koraci nijesu uspjeli:");
    for (const QString &k : neuspeliKoraci)
        t += QStringLiteral("\n- ") + k;
    t += QLatin1Char('\n') + core::uputNaDnevnik();
    return t;
}

bool rezimIoppd(const RekapObracun &obracun, const RekapOpcije &opcije)
{
    // This compares texts, which gives the order of the years only because the year has four
    // digits: "2010" sorts before "2011", "2024" after it.
    return opcije.izIoppda && obracun.godina >= QLatin1String("2011");
}

namespace detail {

QList<DoprinosRed> ucitajDoprinose(kovra::db::Connection &conn, const QString &opstina)
{
    // Only a null code means all rows; an empty but non-null one still goes into the WHERE clause
    // as a value.
    const bool sve = opstina.isNull();
    auto rs = conn.query(sve ? QStringLiteral("SELECT Opstina, Doprinos, Stopa, k2, k4 FROM Doprinosi")
                             : QStringLiteral("SELECT Opstina, Doprinos, Stopa, k2, k4 FROM Doprinosi WHERE Opstina = ?"),
                         sve ? kovra::db::Params{} : kovra::db::Params{opstina});
    QList<DoprinosRed> redovi;
    for (; !rs->eof(); rs->moveNext())
        redovi.append({rs->value("Opstina").toString(), rs->value("Doprinos").toString(),
                       rs->value("Stopa").toMoney(), rs->value("k2").toString(), rs->value("k4").toString()});
    // Texts in code order, the same on every engine.
    std::sort(redovi.begin(), redovi.end(), [](const DoprinosRed &a, const DoprinosRed &b) {
        // Orders by municipality first and by contribution only within the same one, so ("016",
        // "020") comes before ("020", "010").
        return a.opstina != b.opstina ? a.opstina < b.opstina : a.doprinos < b.doprinos;
    });
    return redovi;
}

Invalidi pravilo506(int n, const QString &godina, const QString &mesec, Money p)
{
    const auto r = kovra::returns::obracunInvalida(n, godina, mesec, p);
    return {Money::fromUnits(r.stopa), r.osnovica};
}

int brojRadnika(kovra::db::Connection &conn, qint32 broj)
{
    auto rs = conn.query(QStringLiteral("SELECT Broj, COUNT(Radnik) AS n FROM Obracun WHERE Broj = ? GROUP BY Broj"),
                         {broj});
    // With GROUP BY, a run without lines yields no row at all, which gives -1. A result of 0 is
    // different: lines exist, but COUNT(Radnik) skips those whose worker is NULL.
    if (rs->eof())
        return -1;
    const kovra::Value v = rs->value("n");
    return v.isNullOrEmpty() ? 0 : int(v.toInt());
}

QString netoNezaokruzen(const QString &o)
{
    return QStringLiteral("%1.Neto <> ROUND(%1.Neto, 2)").arg(o);
}

void zaokruziNeto(kovra::db::Connection &conn, qint32 broj)
{
    // The unaliased table name serves as the prefix here, since the condition is written for any
    // alias. A NULL net fails the comparison and is left untouched.
    conn.execute(QStringLiteral("UPDATE Obracun SET Neto = ROUND(Neto, 2) WHERE Broj = ? AND %1")
                     .arg(netoNezaokruzen(QStringLiteral("Obracun"))),
                 {broj});
}

QString uplacenPre(const QString &o)
{
    // COALESCE lets a line without a status count as not newly employed; a bare NULL <> code would
    // be unknown and drop the line. A NULL `UplacenPorez` does not match.
    return QStringLiteral("%1.UplacenPorez <> 0 AND COALESCE(%1.Status, 0) <> %2").arg(o, sifre::sqlBroj(sifre::Novozaposleni));
}

ZbirLinija zbirLinija(kovra::db::Connection &conn, qint32 broj)
{
    auto rs = conn.query(QStringLiteral("SELECT COUNT(*) AS n, SUM(o.Sindikat) AS Sindikat, "
                                        "SUM(CASE WHEN %1 THEN 1 ELSE 0 END) AS Nezaokruzeno, "
                                        "SUM(CASE WHEN %2 THEN 1 ELSE 0 END) AS Uplaceno FROM Obracun o WHERE o.Broj = ?")
                             .arg(netoNezaokruzen(QStringLiteral("o")), uplacenPre(QStringLiteral("o"))),
                         {broj});
    ZbirLinija z;
    if (rs->eof())
        return z;
    const kovra::Value n = rs->value("n");
    // An aggregate without GROUP BY returns a row even for a run with no lines, so emptiness shows
    // as a count of 0. The defaults are then returned, with `linija` still -1.
    if (n.isNullOrEmpty() || n.toInt() == 0)
        return z;
    z.linija = int(n.toInt());
    z.sindikat = amountOrZero(rs->value("Sindikat"));
    // These are sums of ones and zeros, thus numbers of matching lines; a single match is enough
    // to set the flag.
    const kovra::Value a = rs->value("Nezaokruzeno"), b = rs->value("Uplaceno");
    z.nezaokruzen = !a.isNullOrEmpty() && a.toInt() != 0;
    z.uplacenPre = !b.isNullOrEmpty() && b.toInt() != 0;
    return z;
}

namespace {

// Distinct workers of the runs (with a gross, when `saBrutom`).
int radniciObracuna(kovra::db::Connection &conn, const QList<qint32> &obracuni, bool saBrutom)
{
    // An empty list would produce `IN ()`, which is not valid SQL on every engine, so it is
    // answered before the query is built.
    if (obracuni.isEmpty())
        return 0;
    kovra::db::Params p;
    for (qint32 b : obracuni)
        p << b;
    // DISTINCT counts a worker paid in two of the runs once. With `saBrutom`, a NULL gross is left
    // out just as a zero one is.
    return int(conn.scalar(QStringLiteral("SELECT COUNT(DISTINCT Radnik) FROM Obracun WHERE Broj IN (%1)%2")
                               .arg(kovra::db::sql::placeholders(obracuni.size()),
                                    saBrutom ? QStringLiteral(" AND Bruto <> 0") : QString()),
                           p)
                   .toInt());
}

} // namespace

Money fond506Obracuna(kovra::db::Connection &conn, qint32 broj, Money prosecanBruto, Invalidi *mesec)
{
    // The month's runs with lines, numbered up to this one.
    auto rs = conn.query(
        QStringLiteral("SELECT h.Broj, h.Godina, h.Mesec FROM Obracun0 h WHERE h.Broj IN (%1) AND EXISTS "
                       "(SELECT 1 FROM Obracun x WHERE x.Broj = h.Broj) ORDER BY h.Broj")
            .arg(calc::obracuniMesecaSql(QStringLiteral("?"), calc::ObracuniMeseca::DoUkljucivo)),
        {broj});
    QList<qint32> obracuni;
    QString godina, mjesec;
    for (; !rs->eof(); rs->moveNext()) {
        // The ascending order of the query matters: the runs before `broj` are later taken by
        // position in this list.
        obracuni << qint32(rs->value(0).toInt());
        godina = rs->value(1).toString();
        mjesec = rs->value(2).toString();
    }
    auto iznos = [&](const QList<qint32> &l, Invalidi *inv) {
        const int n = radniciObracuna(conn, l, true);
        // Returning here leaves `*inv` unwritten, so a caller passing `mesec` must give it a
        // usable starting value.
        if (n == 0)
            return Money();
        const Invalidi r = pravilo506(n, godina, mjesec, prosecanBruto);
        if (inv)
            *inv = r;
        return r.iznos();
    };
    // The query keeps only runs with lines, so a run without any is not in the list, owes nothing
    // and leaves `mesec` as it was.
    if (!obracuni.contains(broj))
        return Money();
    // With runs 10 and 12 and `broj` 12, this is the amount for {10, 12} less that for {10}: 300
    // less 200 leaves 100 to pay. For run 10 the second list is empty and counts as zero, so it
    // pays its whole amount.
    return iznos(obracuni, mesec) - iznos(obracuni.mid(0, obracuni.indexOf(broj)), nullptr);
}

Money fond506Povrata(kovra::db::Connection &conn, qint32 broj, Money iznosZaglavlja, Money prosecanBruto)
{
    const auto z = kovra::returns::zaglavljeObracuna(conn, broj);
    // Without a return header there are no earlier runs to deduct, so the amount passed in is owed
    // whole.
    if (!z)
        return iznosZaglavlja;
    QList<qint32> ranije, doOvog;
    for (qint32 b : z->obracuni) {
        // For header runs 10, 12, 15 and `broj` 12, `ranije` becomes {10} and `doOvog` {10, 12}.
        if (b < broj)
            ranije << b;
        if (b <= broj)
            doOvog << b;
    }
    auto iznos = [&](const QList<qint32> &l) {
        const int n = radniciObracuna(conn, l, true);
        return n == 0 ? Money() : kovra::returns::obracunInvalida(n, z->godina, z->mesec, prosecanBruto).iznos;
    };
    // The last run of the header brings what the return now declares.
    const Money sOvim = z->obracuni.isEmpty() || z->obracuni.last() <= broj ? iznosZaglavlja : iznos(doOvog);
    // The differences add up to the declared amount. If the rule gives 200 for {10} and 300 for
    // {10, 12}, and the header declares 500, runs 10, 12 and 15 pay 200, 100 and 200. The test for
    // the last run takes the list's last element as the highest number, so the header's runs must
    // be in ascending order.
    return sOvim - iznos(ranije);
}

bool Koraci::operator()(const QString &opis, const std::function<void()> &fn)
{
    kovra::Error greska(0, QString());
    bool pala = false;
    const bool ok = m_conn.tolerant([&] {
        try {
            fn();
        } catch (const kovra::db::DbException &) {
            // Must be caught ahead of the general `kovra::Error` and passed on, so that `tolerant`
            // sees the database failure and reports it through its result.
            throw;
        } catch (const kovra::Error &e) {
            // Not a database error: nothing to roll back past this step.
            greska = e;
            // `tolerant` sees a normal return in this case, so `ok` alone would count the step as
            // done; this flag carries the failure out.
            pala = true;
        }
    });
    if (ok && !pala)
        return true;
    if (!ok) {
        const auto &errs = m_conn.errors();
        // The exception itself does not get this far, so the number and text are taken from the
        // connection's latest recorded error, with a general text when none is recorded.
        greska = errs.isEmpty() ? kovra::Error(0, QStringLiteral("Greška baze podataka"))
                                : kovra::Error(errs.item(errs.count() - 1).number,
                                               errs.item(errs.count() - 1).description);
    }
    neuspeh(opis, greska);
    return false;
}

void Koraci::neuspeh(const QString &opis, const kovra::Error &e)
{
    core::PrijaviGresku(m_procedura, e.number(), opis + QStringLiteral(": ") + e.description(), true, false,
                        &m_conn);
    // The list gets only the step's description; the error's own text goes to the log.
    m_neuspeli.append(opis);
}

void isprazniTabelu(kovra::db::Connection &conn, const QString &tabela)
{
    if (!kovra::db::Catalog(conn).hasTable(tabela)) {
        const auto *def = kovra::db::SchemaRegistry::global().table(tabela);
        if (!def)
            throw kovra::Error(0, QStringLiteral("Tabela %1 nije u šemi programa").arg(tabela));
        for (const QString &s : kovra::db::SchemaRegistry::createTableSql(*def, conn.kind()))
            conn.execute(s);
        // A table just created is already empty, so the DELETE is not needed.
        return;
    }
    // A table name cannot be bound as a parameter and is joined into the text, so `tabela` must be
    // a name the program itself supplies.
    conn.execute(QStringLiteral("DELETE FROM ") + tabela);
}

// The recapitulation's views are the program's own. A database made by an
// earlier version keeps the view it was given then, and an older definition
// can total differently (one counted a basis-97 worker's tax twice), so a
// view that differs from today's is replaced, within the caller's transaction.
void osigurajPogled(kovra::db::Connection &conn, const QString &pogled)
{
    using kovra::db::Kind;
    using kovra::db::SchemaRegistry;
    const auto *def = SchemaRegistry::global().view(pogled);
    if (!def)
        throw kovra::Error(0, QStringLiteral("Pogled %1 nije u šemi programa").arg(pogled));
    if (!kovra::db::Catalog(conn).hasView(pogled)) {
        for (const QString &sql : SchemaRegistry::putViewSql(*def, conn.kind()))
            conn.execute(sql);
        return;
    }
    switch (conn.kind()) {
    case Kind::Embedded: {
        // SQLite keeps the statement as it was written.
        const QString create = SchemaRegistry::createViewSql(*def, conn.kind());
        // NOCASE matches SQLite's own treatment of view names. The texts are then compared
        // exactly, so even a difference in spacing makes the view be replaced.
        const QString stored = conn.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'view' "
                                                          "AND name = ? COLLATE NOCASE"),
                                           {pogled})
                                   .toString();
        if (stored != create) {
            // SQLite has no CREATE OR REPLACE VIEW, so the old view has to go before the new one
            // can be made.
            conn.execute(QStringLiteral("DROP VIEW ") + kovra::db::sql::name(def->name));
            conn.execute(create);
        }
        return;
    }
    case Kind::Server: {
        // The server keeps no text to compare: the view carries the digest
        // of the definition it was put with as its comment
        // (`SchemaRegistry::putViewSql`, which a new database's views are put
        // with too). Putting it again
        // each time cost a few milliseconds and locked the view against
        // every other workstation's reading until the commit.
        const QString stoji = conn.scalar(QStringLiteral("SELECT obj_description(c.oid, 'pg_class') FROM pg_class c "
                                                         "INNER JOIN pg_namespace n ON n.oid = c.relnamespace "
                                                         "WHERE c.relkind = 'v' AND c.relname = lower(?) AND "
                                                         "n.nspname = ANY (current_schemas(false))"),
                                          {pogled})
                                  .toString();
        if (stoji == SchemaRegistry::viewMark(*def, conn.kind()))
            return;
        for (const QString &sql : SchemaRegistry::putViewSql(*def, conn.kind(), true))
            conn.execute(sql);
        return;
    }
    case Kind::Odbc:
        // Over ODBC a view that already exists is kept whatever its definition; only a missing one
        // is created, above.
        return;
    }
}

RekapIshod uTransakciji(kovra::db::Connection &conn, const QString &procedura,
                        const std::function<void(Koraci &)> &fn)
{
    RekapIshod ishod;
    // `koraci` holds a reference to the list inside `ishod`, so steps that failed before an abort
    // stay listed ahead of the final entry.
    Koraci koraci(conn, procedura, ishod);
    try {
        kovra::db::inTransaction(conn, [&] { fn(koraci); });
    } catch (const kovra::db::DbException &e) {
        // The engine itself failed: the caller's work cannot go on either.
        if (kovra::db::isFatal(e.dbError()))
            throw;
        // Set before the failure is listed, so `upozorenje` says that nothing was changed. A fatal
        // engine error never gets here: it goes on to the caller and no result is returned.
        ishod.prekinuto = true;
        koraci.neuspeh(QStringLiteral("Rekapitulacija prekinuta"), e);
        if (!e.description().isEmpty() && !ishod.neuspeliKoraci.isEmpty())
            ishod.neuspeliKoraci.last() += QStringLiteral(": ") + e.description();
    } catch (const kovra::Error &e) {
        ishod.prekinuto = true;
        koraci.neuspeh(QStringLiteral("Rekapitulacija prekinuta"), e);
        // The reason goes to the operator too: a refusal names what to mend.
        if (!e.description().isEmpty() && !ishod.neuspeliKoraci.isEmpty())
            ishod.neuspeliKoraci.last() += QStringLiteral(": ") + e.description();
    }
    return ishod;
}

} // namespace detail

} // namespace kovra::recap
