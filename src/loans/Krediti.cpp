/*
 * Works on loans and their instalments in the tables Kredit and Rate through the caller's
 * connection. The editable listing recomputes a loan's Ostatak whenever its row is written, from
 * the sum placenoKredita returns. Closing and archiving share one reading of the stored flags and
 * run in a transaction, and the audit entry follows once that has returned. The order matters: a
 * loan has to be closed before ArhivirajKredit accepts it.
 */
#include "Krediti.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"
#include "core/Dnevnik.h"

namespace kovra::loans {

using kovra::Money;
using kovra::Value;
using kovra::db::Connection;
using kovra::db::RecordsetPtr;

namespace {

// Shared by the listing and the single-row reread, so both yield the same columns. Conditions
// added to it need the table prefix, because Radnik is a column of both tables.
const QString kIzbor = QStringLiteral("SELECT Kredit.*, Radnik.Prezime, Radnik.Ime FROM Kredit "
                                      "LEFT JOIN Radnik ON Kredit.Radnik = Radnik.Radnik");

// Throws for a missing loan, so a caller stops before its UPDATE, which would otherwise match no
// row and pass unnoticed. A Null flag reads as false.
bool zatvoren(Connection &conn, qint32 kredit, bool *arhiviran = nullptr)
{
    auto rs = conn.query(QStringLiteral("SELECT Zatvoren, Arhiva FROM Kredit WHERE Kredit = ?"), {int(kredit)});
    if (rs->eof())
        throw kovra::Error(kovra::ErrNo::NoCurrentRecord, QStringLiteral("Kredit %1 ne postoji.").arg(kredit));
    if (arhiviran)
        *arhiviran = !rs->value(1).isNullOrEmpty() && rs->value(1).toBool();
    return !rs->value(0).isNullOrEmpty() && rs->value(0).toBool();
}

} // namespace

RecordsetPtr otvoriKredite(Connection &conn, const FilterKredita &f)
{
    // A Null Arhiva counts as active, so every loan falls into exactly one of the two views.
    QString uslov = f.arhiva ? QStringLiteral(" WHERE COALESCE(Kredit.Arhiva, 0) <> 0")
                             : QStringLiteral(" WHERE COALESCE(Kredit.Arhiva, 0) = 0");
    kovra::db::Params p;
    // A code of blanks only counts as empty and lets the worker filter apply.
    if (!f.kreditor.trimmed().isEmpty()) {
        uslov += QStringLiteral(" AND Kredit.Kreditor = ?");
        p << Value(f.kreditor.trimmed());
    } else if (!f.radnik.trimmed().isEmpty()) {
        uslov += QStringLiteral(" AND Kredit.Radnik = ?");
        p << Value(f.radnik.trimmed());
    }
    auto rs = kovra::db::Recordset::create();
    rs->setUniqueTable(QStringLiteral("Kredit"));
    rs->setResyncCommand(kIzbor + QStringLiteral(" WHERE Kredit.Kredit = ?"));
    rs->open(kIzbor + uslov + QStringLiteral(" ORDER BY Kredit.Radnik, Kredit.Kredit"), &conn,
             kovra::db::LockType::Optimistic, p);
    // A saved loan carries its remaining debt, the figure the register shows
    // under "Ostatak Duga:": its amount less what its instalments paid.
    kovra::db::Recordset *skup = rs.get();
    // The handler runs at each later save, so conn must outlive the recordset, while arhiva is
    // copied because f may be gone by then. It holds the plain pointer: an owning one stored in
    // the recordset's own connection would keep it alive.
    QObject::connect(skup, &kovra::db::Recordset::willChangeRecord, skup,
                     [&conn, skup, arhiva = f.arhiva](kovra::db::ChangeReason zasto, bool *) {
                         // Only a row being written: a new row is announced
                         // before it exists as well.
                         if ((zasto != kovra::db::ChangeReason::Update && zasto != kovra::db::ChangeReason::AddNew)
                             || skup->editMode() == kovra::db::EditMode::None)
                             return;
                         const Value kredit = skup->value(QStringLiteral("Kredit"));
                         const Value iznosKredita = skup->value(QStringLiteral("Iznos"));
                         // A new loan without a number has no instalments to look up, so its whole
                         // amount is still owed. With 12000 lent and 5000 paid, the remainder is
                         // 7000.
                         const Money placeno =
                             kredit.isNullOrEmpty() ? Money() : placenoKredita(conn, qint32(kredit.toInt()), arhiva);
                         const Money ostatak = (amountOrZero(iznosKredita)) - placeno;
                         const Value sada = skup->value(QStringLiteral("Ostatak"));
                         // Null is tested first, so a missing remainder is filled in even when the
                         // debt is 0.
                         if (sada.isNullOrEmpty() || sada.toMoney() != ostatak)
                             skup->setValue(QStringLiteral("Ostatak"), ostatak);
                     });
    return rs;
}

// Mesec comes back as display text, not the stored key; a key that is not six characters long
// passes through unchanged.
RecordsetPtr otvoriRate(Connection &conn, qint32 kredit)
{
    auto rs = kovra::db::Recordset::create();
    // The month key "MMyyyy" shown as the program writes a month, "10/2026".
    rs->open(QStringLiteral("SELECT Kredit, Rata, CASE WHEN LENGTH(Mesec) = 6 THEN SUBSTR(Mesec, 1, 2) || '/' || "
                            "SUBSTR(Mesec, 3, 4) ELSE Mesec END AS Mesec, Iznos, Ostatak FROM Rate WHERE Kredit = ? "
                            "ORDER BY Rata"),
             &conn, kovra::db::LockType::ReadOnly, {int(kredit)});
    return rs;
}

qint32 SledeciKredit(Connection &conn)
{
    const Value v = conn.scalar(QStringLiteral("SELECT MAX(Kredit) FROM Kredit"));
    // MAX over an empty table is Null, hence 1. Gaps are not refilled: loans 1, 2 and 5 give 6.
    return v.isNullOrEmpty() ? 1 : qint32(v.toInt()) + 1;
}

Money placenoKredita(Connection &conn, qint32 kredit, bool arhiva)
{
    const QString izvor = arhiva ? QStringLiteral("RateArh") : QStringLiteral("Rate");
    if (arhiva && !kovra::db::Catalog(conn).hasTableOrView(izvor))
        return {};
    // A table name cannot be a bound parameter, so it is spliced in, from the two literals above
    // only. SUM is Null when the loan has no instalments, which becomes zero.
    const Value v = conn.scalar(QStringLiteral("SELECT SUM(Iznos) FROM %1 WHERE Kredit = ?").arg(izvor), {int(kredit)});
    return amountOrZero(v);
}

bool zatvoriIliOtvoriKredit(Connection &conn, qint32 kredit)
{
    // The flag is read and flipped in the same transaction; a throw leaves it before the audit
    // entry is written.
    const bool novo = kovra::db::inTransaction(conn, [&] {
        const bool z = !zatvoren(conn, kredit);
        conn.execute(QStringLiteral("UPDATE Kredit SET Zatvoren = ? WHERE Kredit = ?"), {z, int(kredit)});
        return z;
    });
    kovra::core::zapisiUDnevnik(novo ? QStringLiteral("Zatvaranje kredita") : QStringLiteral("Otvaranje kredita"),
                                QStringLiteral("kredit %1").arg(kredit));
    return novo;
}

bool ArhivirajKredit(Connection &conn, qint32 kredit)
{
    const bool uradjeno = kovra::db::inTransaction(conn, [&] {
        bool arhiviran = false;
        // The left operand must stay first, since that call fills arhiviran.
        if (!zatvoren(conn, kredit, &arhiviran) || arhiviran)
            return false;
        // Archiving only sets flags; the rows stay in their tables. Loan and instalments are
        // marked together or not at all.
        conn.execute(QStringLiteral("UPDATE Rate SET Arhiva = 1 WHERE Kredit = ?"), {int(kredit)});
        conn.execute(QStringLiteral("UPDATE Kredit SET Arhiva = 1 WHERE Kredit = ?"), {int(kredit)});
        return true;
    });
    if (uradjeno)
        kovra::core::zapisiUDnevnik(QStringLiteral("Prepis kredita u arhivu"), QStringLiteral("kredit %1").arg(kredit));
    return uradjeno;
}

RecordsetPtr stanjeKredita(Connection &conn, qint32 kredit)
{
    const QString c = kovra::db::sql::concat();
    auto rs = kovra::db::Recordset::create();
    // Instalments are grouped per loan before the join, which keeps the result to one row. For
    // 12000 in 12 instalments with 5 of 1000 charged, Placeno is 5000, OstatakDuga, the lowest
    // remainder recorded, is 7000, and PreostaloRata is 7.
    rs->open(QStringLiteral("SELECT k.Kredit, k.Kreditor, c.Naziv AS NazivKreditora, k.Partija, k.Radnik, "
                            "CASE WHEN w.Radnik IS NULL THEN '' ELSE COALESCE(w.Prezime, '')") +
                 c + QStringLiteral("' '") + c +
                 QStringLiteral("COALESCE(w.Ime, '') END AS PrezimeIme, k.Datum AS OdDatuma, k.Iznos AS IznosKredita, "
                                "k.BrojRata, k.Rata AS IznosRate, r.Placeno, r.OstatakDuga, "
                                "k.BrojRata - r.BrojUplata AS PreostaloRata "
                                "FROM Kredit k INNER JOIN Kreditor c ON c.Kreditor = k.Kreditor "
                                "LEFT JOIN Radnik w ON w.Radnik = k.Radnik "
                                "LEFT JOIN (SELECT Kredit, SUM(Iznos) AS Placeno, MIN(Ostatak) AS OstatakDuga, "
                                "COUNT(*) AS BrojUplata FROM Rate GROUP BY Kredit) r ON r.Kredit = k.Kredit "
                                "WHERE k.Kredit = ?"),
             &conn, kovra::db::LockType::ReadOnly, {int(kredit)});
    return rs;
}

} // namespace kovra::loans
