/*
 * Holds the built-in table of payment bases and writes it to the database table IOPPDOsnov, either
 * whole, as five defaults or as two bases that are added when missing. The paths share one route:
 * a row is taken from the static table, its fractions become Money, and its booking code KontirId
 * is chosen at insert time. A basis can also get its own set of rows in Doprinosi under a code
 * derived from its number. That step reads the rates back from the stored basis, so the basis has
 * to be inserted first.
 */
#include "PaymentBases.h"

#include "calc/Sifre.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"

namespace kovra::returns {

using kovra::Money;
using kovra::Value;
using kovra::db::Connection;
namespace sifre = kovra::calc::sifre;

namespace {

// Rates in ten-thousandths of one: 900 is 0.09.
constexpr int kTax = 900, kFlatTax = 1500, kPio = 1000, kUnemp = 50, kFund = 20, kSurtax = 1300, kOne = 10000;

// The raw unit is one ten-thousandth, so the integer passes through unscaled: 900 is stored as
// 0.09 and kOne, 10000, as 1.
Money frac(int tenThousandths) { return Money::fromRaw(tenThousandths); }
QString u(const char *s) { return QString::fromUtf8(s); }

// Writes one row without looking for an existing one, so callers that may meet a filled table ask
// hasBasis first. It opens no transaction of its own.
void insertBasis(Connection &c, const SeedBasis &b, const QString &prvaOpstina)
{
    // kontirOpstina wins over kontirId. Basis 1 takes the code in prvaOpstina, basis 42 its fixed
    // "170", and a basis with neither gets a null KontirId.
    const Value kontir = b.kontirOpstina ? Value(prvaOpstina)
                         : b.kontirId    ? Value(u(b.kontirId))
                                         : Value::null();
    // The values are bound by position, so a new column needs its name, its placeholder and its
    // value at the same place in all three lists.
    c.execute("INSERT INTO IOPPDOsnov (OsnovID, Opis, Osnovica, Porez, PIO, Zdravstvo, Nezaposleni, "
              "PIO_posl, Zdravstvo_posl, Nezaposleni_posl, FondRada, Prirez, KontirId, Skaliran) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {b.id, u(b.opis), frac(b.osnovica), frac(b.porez), frac(b.pio), frac(b.zdravstvo),
               frac(b.nezaposleni), frac(b.pioPosl), frac(b.zdravstvoPosl), frac(b.nezaposleniPosl),
               frac(b.fondRada), frac(b.prirez), kontir, b.skaliran ? 1 : 0});
}

bool hasBasis(Connection &c, int id)
{
    return !c.scalar("SELECT OsnovID FROM IOPPDOsnov WHERE OsnovID = ?", {id}).isNullOrEmpty();
}

// The pointer refers to an element of the static table and stays valid after the call. An unknown
// id gives nullptr, and the callers here dereference the result unchecked, so they may pass only
// ids that the table holds.
const SeedBasis *seedBasis(int id)
{
    for (const SeedBasis &b : seedBases())
        if (b.id == id)
            return &b;
    return nullptr;
}

} // namespace

// The list is built once, on the first call, and then shared. Each row is filled by position in
// the field order of SeedBasis, so a field inserted in the middle of the struct would shift the
// rates of every row.
const QList<SeedBasis> &seedBases()
{
    // Bases whose gross counts toward the progressive tax (below 39, 41 and
    // 81) carry 9 %; the others the flat 15 %. Every basis but the newly
    // employed's and basis 97 is booked under the employer's municipality.
    static const QList<SeedBasis> bases = {
        {1, "Zarada", kOne, kTax, kPio, 0, kUnemp, 0, 0, kUnemp, kFund, kSurtax, true, nullptr, true},
        {2, "Zarada za dopunski rad", kOne, kTax, kPio, 0, kUnemp, 0, 0, kUnemp, kFund, kSurtax, true, nullptr, true},
        {4, "Primanja penzionera", kOne, kTax, kPio, 0, kUnemp, 0, 0, kUnemp, kFund, kSurtax, true, nullptr, true},
        {6, "Naknada zarade za vrijeme privremene spriječenosti za rad (bolovanje) do 60 dana", kOne, kTax, kPio,
         0, kUnemp, 0, 0, kUnemp, kFund, kSurtax, true, nullptr, true},
        {7, "Naknada zarade za vrijeme privremene spriječenosti za rad (bolovanje) preko 60 dana", kOne, kTax,
         kPio, 0, kUnemp, 0, 0, kUnemp, kFund, kSurtax, true, nullptr, true},
        {8, "Naknada zarade po osnovu trudničkog, odnosno porodiljskog odsustva", kOne, kTax, kPio, 0, kUnemp, 0,
         0, kUnemp, kFund, kSurtax, true, nullptr, true},
        {9, "Zarada za rad sa nepunim radnim vremenom", kOne, kTax, kPio, 0, kUnemp, 0, 0, kUnemp, kFund, kSurtax,
         true, nullptr, true},
        {11, "Naknada troškova prevoza", kOne, kTax, kPio, 0, kUnemp, 0, 0, kUnemp, kFund, kSurtax, true, nullptr,
         true},
        {33, "Ostala lična primanja", kOne, kTax, kPio, 0, kUnemp, 0, 0, kUnemp, kFund, kSurtax, true, nullptr, true},
        {42, "Zarada novozaposlenog", kOne, kFlatTax, kPio, 0, kUnemp, 0, 0, 0, 0, kSurtax, false, "170", false},
        {47, "Ugovor o djelu - honorar", kOne, kFlatTax, kPio, 0, 0, 0, 0, 0, 0, kSurtax, true, nullptr, false},
        {51, "Staž osiguranja sa uvećanim trajanjem - stepen 1", kOne, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, nullptr,
         false},
        {52, "Staž osiguranja sa uvećanim trajanjem - stepen 2", kOne, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, nullptr,
         false},
        {53, "Staž osiguranja sa uvećanim trajanjem - stepen 3", kOne, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, nullptr,
         false},
        {54, "Staž osiguranja sa uvećanim trajanjem - stepen 4", kOne, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, nullptr,
         false},
        {65, "Prihodi od zakupa (kirija)", kOne, kFlatTax, 0, 0, 0, 0, 0, 0, 0, kSurtax, true, nullptr, false},
        {81, "Ostale naknade na koje se plaća samo porez na dohodak fizičkih lica", kOne, kFlatTax, 0, 0, 0, 0, 0,
         0, 0, kSurtax, true, nullptr, true},
        {sifre::OsnovKrizniPorez, "Lična primanja na koje se dodatno plaća porez na dohodak", kOne, 0, 0, 0, 0, 0, 0, 0, 0, kSurtax,
         true, nullptr, false},
        {sifre::OsnovZbirnogPoreza, "lična primanja čiji ukupni bruto iznos je iznad iznosa od 700€ - Ruvove Zev", kOne, 0, 0, 0, 0, 0, 0,
         0, 0, kSurtax, false, "297", false},
    };
    return bases;
}

// Inserts without a presence check, unlike seedDefaultBases, so it expects a table that holds none
// of these bases yet.
void seedPaymentBases(Connection &conn, const QString &prvaOpstina)
{
    for (const SeedBasis &b : seedBases())
        insertBasis(conn, b, prvaOpstina);
}

void seedDefaultBases(Connection &conn, const QString &prvaOpstina)
{
    kovra::db::inTransaction(conn, [&] {
        // Each id is checked separately, so a partly filled table gains only what it lacks and
        // existing rows keep their rates. All five ids are in the static table, which the
        // dereference below relies on.
        for (int id : {1, 2, 6, 7, 8})
            if (!hasBasis(conn, id))
                insertBasis(conn, *seedBasis(id), prvaOpstina);
    });
}

QString prvaOpstinaDoprinosa(Connection &conn)
{
    // Codes compare as text. The upper bound '100' keeps out derived sets such as "297", and the
    // lower bound skips the code for an unknown municipality.
    const QString code = conn.scalar(QStringLiteral("SELECT MIN(Opstina) FROM Doprinosi WHERE Opstina < '100' AND "
                                                    "Opstina > %1").arg(sifre::sqlTekst(sifre::NepoznataOpstina)))
                             .toString()
                             .trimmed();
    return code.isEmpty() ? QStringLiteral("003") : code;
}

// Inserts the missing bases in one transaction and derives the contribution set afterwards, only
// for a basis 97 added in this call. A basis 97 that was already there keeps its set and its
// KontirId.
QList<int> ensureReturnBases(Connection &conn)
{
    QList<int> added;
    kovra::db::inTransaction(conn, [&] {
        // Basis 82 as an older return knew it: no booking code of its own.
        if (!hasBasis(conn, sifre::OsnovKrizniPorez)) {
            // Works on a copy because the shared table books this basis under the municipality.
            // With the flag cleared and no kontirId in the row, insertBasis stores null; with the
            // flag left on, it would store the empty municipality passed here.
            SeedBasis b = *seedBasis(sifre::OsnovKrizniPorez);
            b.kontirOpstina = false;
            insertBasis(conn, b, {});
            added << sifre::OsnovKrizniPorez;
        }
        if (!hasBasis(conn, sifre::OsnovZbirnogPoreza)) {
            insertBasis(conn, *seedBasis(sifre::OsnovZbirnogPoreza), {});
            added << sifre::OsnovZbirnogPoreza;
        }
    });
    // Runs after the insert, since PrepisUDoprinose returns false for a basis it cannot find and
    // takes the rates from the stored row.
    if (added.contains(sifre::OsnovZbirnogPoreza))
        PrepisUDoprinose(conn, sifre::OsnovZbirnogPoreza);
    return added;
}

bool PrepisUDoprinose(Connection &conn, int osnovId)
{
    if (!hasBasis(conn, osnovId))
        return false;
    // Basis 97 gives "297" and basis 1 gives "201". Such codes sort above '100' as text, so a
    // derived set is not picked as the source of another one below.
    const QString code = QStringLiteral("%1").arg(200 + osnovId, 3, 10, QLatin1Char('0'));
    kovra::db::inTransaction(conn, [&] {
        // A single row under the code counts as a complete set, so rates edited there later
        // survive a repeated call.
        const bool hasSet =
            conn.scalar("SELECT COUNT(*) FROM Doprinosi WHERE Opstina = ?", {code}).toInt() > 0;
        if (!hasSet) {
            // One municipality's rows: several would repeat the same code pair.
            const QString opstina = conn.scalar("SELECT MIN(Opstina) FROM Doprinosi WHERE Opstina < '100' AND "
                                                "Doprinos IN ('001', '101', '102', '103', '999', '201', '202', "
                                                "'203', '507')")
                                        .toString();
            // With no municipality to copy from, this leaves only the lambda: no rows are written,
            // KontirId stays as it was, and the function still returns true.
            if (opstina.isEmpty())
                return;
            // Rates in percent from the basis's fractions; the surtax stays the municipality's.
            conn.execute(
                "INSERT INTO Doprinosi (Opstina, Doprinos, Stopa, Osnovica, bOsnovica, Iznos, ziro_rac, VOP, k2, "
                "k4, Obracunato, Isplaceno) "
                "SELECT CAST(? AS VARCHAR(3)), d.Doprinos, CASE d.Doprinos "
                "WHEN '001' THEN b.Porez * 100 WHEN '101' THEN b.PIO * 100 WHEN '102' THEN b.Zdravstvo * 100 "
                "WHEN '103' THEN b.Nezaposleni * 100 WHEN '201' THEN b.PIO_posl * 100 "
                "WHEN '202' THEN b.Zdravstvo_posl * 100 WHEN '203' THEN b.Nezaposleni_posl * 100 "
                "WHEN '999' THEN (b.PIO + b.Zdravstvo + b.Nezaposleni) * 100 ELSE d.Stopa END, "
                "d.Osnovica, 0, 0, d.ziro_rac, d.VOP, d.k2, d.k4, d.Obracunato, d.Isplaceno "
                "FROM Doprinosi d, IOPPDOsnov b WHERE b.OsnovID = ? AND d.Opstina = ? AND d.Doprinos IN "
                "('001', '101', '102', '103', '999', '201', '202', '203', '507')",
                {code, osnovId, opstina});
        }
        // Stands outside the check for an existing set, so a basis whose set was already there is
        // linked to it too.
        conn.execute("UPDATE IOPPDOsnov SET KontirId = ? WHERE OsnovID = ?", {code, osnovId});
    });
    return true;
}

} // namespace kovra::returns
