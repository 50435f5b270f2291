/*
 * Fills table OPD23 with one year's payroll totals per worker, and keeps that table's columns and
 * footer sums. A build groups the payroll runs into the work table OPDtmp, adjusts the periods
 * there, removes the year's old rows, copies the new ones over and then overwrites two amounts
 * from a second query. These steps share one transaction and depend on their order. A failing step
 * notes its details and rethrows, so that the transaction sees the failure and the caller gets a
 * message instead of an exception. An older OPD23 needs its missing columns added before a build
 * can copy into it.
 */
#include "Opd23.h"

#include "schema/FormsAnnualTables.h"

#include "core/Dnevnik.h"
#include "core/ErrorReport.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace kovra::forms_annual {

using kovra::Money;
using kovra::Value;
using kovra::db::Catalog;
using kovra::db::Connection;
using kovra::db::DbException;
using kovra::db::SchemaRegistry;
using kovra::db::TableDef;

namespace {

const QString kProcedura = QStringLiteral("opd23.Popuni");

// A failure of one step, with the text the error log gets for it.
struct GreskaKoraka {
    long broj = 0;
    QString opis;            // for the log
    QString stanje, tekst;   // the database's first error, for the message
};

// The definition of OPD23 as the program declares it; the work table is
// the same list of columns under its own name and without a key.
TableDef definicija(const QString &ime)
{
    SchemaRegistry reg;
    registerFormsAnnualTables(reg);
    // Relies on registerFormsAnnualTables having declared OPD23. The definition is copied, so the
    // new name and the cleared key stay out of the registry.
    TableDef t = *reg.table(QStringLiteral("OPD23"));
    t.name = ime;
    if (ime != QLatin1String("OPD23"))
        t.primaryKey.clear();
    return t;
}

void napravi(Connection &conn, const TableDef &t)
{
    for (const QString &sql : SchemaRegistry::createTableSql(t, conn.kind()))
        conn.execute(sql);
}

// The first pass: the runs paid in the year, one row per worker of the
// register (lines of workers missing from it, and headers without lines,
// gather in one row with an empty worker code). The closed-runs-only sums
// multiply each amount by 1 for a closed run and 0 for an open one.
QString prviProlaz()
{
    // With a closed run of 1000 and an open one of 200 the worker gets UBruto 1200 and Bruto 1000.
    // UBruto and UPio are the two sums taken without this factor.
    const QString z = QStringLiteral("(CASE WHEN h.Zakljucen <> 0 THEN 1 ELSE 0 END)");
    const QString c = kovra::db::sql::concat();
    // The SELECT list matches koloneOPD23 by position only, so a column added or moved there must
    // be added or moved here. The combined amounts are built from the parts stored beside them:
    // PIO is RadnikPIO plus PPIO. The column Do goes through sql::name because DO is a reserved
    // word in some SQL dialects.
    return QStringLiteral(
               "INSERT INTO OPDtmp (%1) "
               "SELECT h.UGodini, COALESCE(r.Radnik, ''), r.Prezime%2' '%2r.Ime, r.JMBG, MIN(h.Od), MAX(h.%3), "
               "SUM(o.Bruto), SUM(o.Bruto * %4), SUM((o.Porez - o.UPlacenPorez) * %4), "
               "SUM((o.PIOIznos + o.PIO_posl_Izn) * %4), SUM((o.ZdravstvoIznos + o.Zdravstvo_posl_Izn) * %4), "
               "SUM((o.NezaposleniIznos + o.Nezaposleni_posl_Izn) * %4), SUM(o.PIOIznos * %4), "
               "SUM(o.ZdravstvoIznos * %4), SUM(o.NezaposleniIznos * %4), SUM(o.PIO_posl_Izn * %4), "
               "SUM(o.Zdravstvo_posl_Izn * %4), SUM(o.Nezaposleni_posl_Izn * %4), SUM(o.Neto * %4), "
               "SUM(o.PIOIznos + o.PIO_posl_Izn) "
               "FROM (Obracun0 h LEFT JOIN Obracun o ON o.Broj = h.Broj) LEFT JOIN Radnik r ON r.Radnik = o.Radnik "
               "WHERE h.UGodini = ? "
               "GROUP BY r.Radnik, r.JMBG, r.Prezime, r.Ime, h.UGodini")
        .arg(koloneOPD23().join(QStringLiteral(", ")), c, kovra::db::sql::name(QStringLiteral("Do")), z);
}

GreskaKoraka izGreske(Connection &conn, const kovra::Error &e, const QString &predmetak = {})
{
    // Has to run before the connection's error list is cleared, as it copies the first entry. When
    // the list is empty the state stays blank and the exception's own text serves for the message.
    GreskaKoraka g;
    g.broj = e.number();
    g.opis = predmetak + e.description();
    if (conn.errors().count() > 0) {
        g.stanje = conn.errors().item(0).sqlState;
        g.tekst = conn.errors().item(0).description;
    } else {
        g.tekst = e.description();
    }
    return g;
}

bool nemaTabele(const Connection &conn)
{
    // No recorded error counts as "not a missing table", so the caller treats the failure as a
    // real one.
    if (conn.errors().count() == 0)
        return false;
    const QString s = conn.errors().item(0).sqlState;
    return s == QLatin1String(kovra::db::SqlState::TableMissingEmbedded)
           || s == QLatin1String(kovra::db::SqlState::TableMissingServer);
}

// The second pass: what was calculated for the year (runs by calculation
// year, closed or not) replaces UBruto and UPio of the workers who have it.
void drugiProlaz(Connection &conn, const QString &godina)
{
    // Selects by h.Godina where the first pass uses h.UGodini. A run with Godina 2024 and UGodini
    // 2025 counts in Bruto of 2025, but in UBruto and UPio of 2024.
    const auto obracunato = conn.query(
        QStringLiteral("SELECT o.Radnik, SUM(o.Bruto) AS UBruto, SUM(o.PIOIznos) + SUM(o.PIO_posl_Izn) AS UPIO "
                       "FROM Obracun0 h INNER JOIN Obracun o ON o.Broj = h.Broj WHERE h.Godina = ? "
                       "GROUP BY h.Godina, o.Radnik"),
        {godina});
    QHash<QString, std::pair<Value, Value>> poRadniku;
    const int fr = obracunato->fieldIndex(QStringLiteral("Radnik"));
    const int fb = obracunato->fieldIndex(QStringLiteral("UBruto"));
    const int fp = obracunato->fieldIndex(QStringLiteral("UPIO"));
    for (int i = 0; i < obracunato->recordCount(); ++i) {
        const Value r = obracunato->valueAt(i, fr);
        // Lines without a worker code are left out, so the row with the empty code keeps its
        // first-pass figures. Codes are trimmed here and at the lookup, so padding blanks cannot
        // prevent a match.
        if (!r.isNullOrEmpty())
            poRadniku.insert(r.toString().trimmed(), {obracunato->valueAt(i, fb), obracunato->valueAt(i, fp)});
    }
    const auto redovi =
        conn.query(QStringLiteral("SELECT Radnik FROM OPD23 WHERE Godina = ? ORDER BY Radnik"), {godina});
    for (int i = 0; i < redovi->recordCount(); ++i) {
        const QString radnik = redovi->valueAt(i, 0).toString();
        const auto it = poRadniku.constFind(radnik.trimmed());
        // A worker paid in the year with nothing calculated for it keeps the first-pass amounts.
        // The reverse case adds no row, since this pass only updates.
        if (it == poRadniku.constEnd())
            continue;
        // The code goes into the condition untrimmed, exactly as read from the row. A NULL sum is
        // written as NULL and not as zero.
        conn.execute(QStringLiteral("UPDATE OPD23 SET UBruto = ?, UPio = ? WHERE Godina = ? AND Radnik = ?"),
                     {it->first.isNullOrEmpty() ? Value::null() : Value(it->first.toMoney()),
                      it->second.isNullOrEmpty() ? Value::null() : Value(it->second.toMoney()), godina, radnik});
    }
}

} // namespace

// The column order of both INSERT statements of the build. The first pairs it by position with the
// SELECT of prviProlaz.
const QStringList &koloneOPD23()
{
    static const QStringList k = {"Godina",       "Radnik",       "ImeiPrezime", "JMBG",      "PeriodOd",
                                  "PeriodDo",     "UBruto",       "Bruto",       "UPorez",    "PIO",
                                  "Zdravstvo",    "Nezaposleni",  "RadnikPIO",   "RZdravstvo", "RNezaposleni",
                                  "PPIO",         "PZdravstvo",   "PNezaposleni", "Neto",     "UPio"};
    return k;
}

// The order in which zbirOPD23 returns its totals, which differs from the table's column order:
// UPio comes second here and last there.
const QStringList &iznosiOPD23()
{
    static const QStringList k = {"UBruto",    "UPio",        "Neto",       "Bruto",      "UPorez",
                                  "PIO",       "Zdravstvo",   "Nezaposleni", "RadnikPIO", "RZdravstvo",
                                  "RNezaposleni", "PPio",     "PZdravstvo", "PNezaposleni"};
    return k;
}

bool ispravnaGodina(const QString &godina)
{
    static const QRegularExpression cetiriCifre(QStringLiteral("^[0-9]{4}$"));
    return cetiriCifre.match(godina).hasMatch();
}

// `kreiraj` works both ways. False means the year's rows are deleted first, and it turns true when
// that shows the table to be missing; true skips the delete and has the table created unless it
// exists. It is reset to false only once the transaction has succeeded.
IshodPopune PopuniOPD23(Connection &conn, const QString &godina, bool &kreiraj)
{
    IshodPopune ishod;
    if (!ispravnaGodina(godina)) {
        ishod.poruka = QStringLiteral("Godina mora imati četiri cifre (na primjer 2025).");
        return ishod;
    }
    const QDate krajGodine(godina.toInt(), 12, 31);
    // Filled at the step that fails, because the connection's error list may have changed by the
    // time the transaction has been unwound.
    std::optional<GreskaKoraka> greska;
    try {
        kovra::db::inTransaction(conn, [&] {
            // The work table: a leftover of an earlier build goes first.
            try {
                if (Catalog(conn).hasTable(QStringLiteral("OPDtmp")))
                    conn.execute(QStringLiteral("DROP TABLE OPDtmp"));
                napravi(conn, definicija(QStringLiteral("OPDtmp")));
                conn.execute(prviProlaz(), {godina});
            } catch (const kovra::Error &e) {
                greska = izGreske(conn, e);
                kovra::core::PrijaviGresku(kProcedura, greska->broj, greska->opis, true, false);
                throw;
            }
            // Period cap: a period that starts after the year ends with it.
            try {
                conn.execute(QStringLiteral("UPDATE OPDtmp SET PeriodDo = ? WHERE PeriodOd > ?"),
                             {krajGodine, krajGodine});
            } catch (const kovra::Error &e) {
                greska = izGreske(conn, e);
                throw;
            }
            // The year's rows go; a missing table is made from the program's
            // definition, on either engine.
            if (!kreiraj) {
                // nemaTabele looks at the first recorded error, so an older entry would be taken
                // for the result of the DELETE.
                conn.errors().clear();
                // A missing table is an expected outcome here, and the work goes on in the same
                // transaction, so the failure is returned as false instead of being thrown.
                const bool obrisano = conn.tolerant(
                    [&] { conn.execute(QStringLiteral("DELETE FROM OPD23 WHERE Godina = ?"), {godina}); });
                if (!obrisano) {
                    if (!nemaTabele(conn)) {
                        const auto &e = conn.errors().item(0);
                        greska = GreskaKoraka{e.number, QStringLiteral("Greska kod brisanja sadrzaja tabele") + e.description,
                                              e.sqlState, e.description};
                        kovra::core::PrijaviGresku(kProcedura, greska->broj, greska->opis, true, false);
                        // Thrown again by hand, since tolerant kept the original exception from
                        // leaving the transaction.
                        throw kovra::Error(e.number, e.description);
                    }
                    conn.errors().clear();
                    kreiraj = true;
                }
            }
            try {
                if (kreiraj && !Catalog(conn).hasTable(QStringLiteral("OPD23")))
                    napravi(conn, definicija(QStringLiteral("OPD23")));
                const QString kolone = koloneOPD23().join(QStringLiteral(", "));
                // Columns are named on both sides, so the physical order in an older OPD23 does
                // not matter, but every name must exist there: without Neto, for instance, the
                // statement fails and the build is undone.
                conn.execute(QStringLiteral("INSERT INTO OPD23 (%1) SELECT %1 FROM OPDtmp").arg(kolone));
                // Has to follow the copy, as it updates the rows just inserted.
                drugiProlaz(conn, godina);
            } catch (const kovra::Error &e) {
                greska = izGreske(conn, e);
                throw;
            }
        });
    } catch (const kovra::Error &e) {
        // Still empty when the failure came from outside the steps above, for example from the
        // commit.
        if (!greska)
            greska = izGreske(conn, e);
        conn.errors().clear();
        ishod.poruka = QStringLiteral("Prepis podataka nije uspeo, desila se greska ") + greska->stanje
                       + QLatin1Char(' ') + greska->tekst;
        return ishod;
    }
    kreiraj = false;
    conn.errors().clear();
    ishod.uspeh = true;
    // The year's rows, hand corrections included, were replaced.
    try {
        // The build is already committed at this point, so a failed count or journal entry is
        // swallowed and the result stays a success.
        const int redova = conn.scalar(QStringLiteral("SELECT COUNT(*) FROM OPD23 WHERE Godina = ?"), {godina}).toInt();
        kovra::core::zapisiUDnevnik(QStringLiteral("Popunjavanje OPD2/OPD3"),
                                    QStringLiteral("godina %1, %2 redova").arg(godina).arg(redova));
    } catch (const kovra::Error &) {
        conn.errors().clear();
    }
    return ishod;
}

bool dopuniKoloneOPD23(Connection &conn)
{
    const TableDef def = definicija(QStringLiteral("OPD23"));
    // Each group has its own transaction and its own handler, so a failure in one does not stop or
    // undo the other.
    const QList<QStringList> skupovi = {{"PPIO", "PZdravstvo", "PNezaposleni"}, {"Neto", "UPio"}};
    bool dodato = false;
    for (const QStringList &skup : skupovi) {
        try {
            Catalog cat(conn);
            // Without the table there is nothing to extend: the build creates it with the full
            // definition. A group that is only partly there goes on; with PPIO present, just
            // PZdravstvo and PNezaposleni are added.
            if (!cat.hasTable(QStringLiteral("OPD23"))
                || std::all_of(skup.begin(), skup.end(),
                               [&](const QString &k) { return cat.hasColumn(QStringLiteral("OPD23"), k); }))
                continue;
            kovra::db::inTransaction(conn, [&] {
                for (const QString &ime : skup) {
                    if (Catalog(conn).hasColumn(QStringLiteral("OPD23"), ime))
                        continue;
                    kovra::db::ColumnDef c = *def.column(ime);
                    c.defaultValue = Value();   // existing rows show them empty until the next build
                    conn.execute(QStringLiteral("ALTER TABLE OPD23 ADD COLUMN %1")
                                     .arg(SchemaRegistry::columnSql(c, conn.kind())));
                }
            });
            // Set after the transaction has returned, so a group that was rolled back does not
            // count as added.
            dodato = true;
        } catch (const kovra::Error &e) {
            // The window opens without the group; the next opening tries again.
            kovra::core::PrijaviGresku(QStringLiteral("frmOPD23.Prikaz"), e.number(), e.description(), true, false);
            conn.errors().clear();
        }
    }
    return dodato;
}

QList<Money> zbirOPD23(Connection &conn, const QString &godina)
{
    QStringList sume;
    for (const QString &k : iznosiOPD23())
        sume << QStringLiteral("SUM(%1) AS S%1").arg(k);
    // GROUP BY makes a year without rows return no row at all, which gives the caller an empty
    // list and not a list of zeros.
    const auto rs = conn.query(QStringLiteral("SELECT Godina, %1 FROM OPD23 WHERE Godina = ? GROUP BY Godina")
                                   .arg(sume.join(QStringLiteral(", "))),
                               {godina});
    QList<Money> out;
    if (rs->eof())
        return out;
    for (int i = 0; i < iznosiOPD23().size(); ++i) {
        // Field 0 is Godina, so the sums start at 1: UBruto is field 1 and UPio field 2.
        const Value v = rs->value(i + 1);
        out << (amountOrZero(v));
    }
    return out;
}

} // namespace kovra::forms_annual
