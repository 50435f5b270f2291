/*
 * Turns a chosen view and a year into a report name, an open recordset and a set of footer sums.
 * The three summaries group IOPPD when they are opened and store nothing; the fourth view reads
 * the finished rows of M4. The recordset has to be opened first, because zbiroviPrikazaM4 takes
 * the disability-fund total from its rows and the other sums from a query of its own. Row and
 * footer queries share the SQL that zbirovi builds, and the field aliases in that SQL have to
 * agree with the grid's column table.
 */
#include "M4Pregled.h"

#include "calc/Sifre.h"
#include "platform/db/Connection.h"
#include "platform/types/Amounts.h"

#include <QStringList>

namespace kovra::forms_annual {

using kovra::Money;
using kovra::Value;
using kovra::db::Connection;
using kovra::db::RecordsetPtr;
namespace sifre = kovra::calc::sifre;

// An entry's position is its grid column number, and zbiroviPrikazaM4 fills footers by literal
// numbers: Bruto is 9, PFondRada 17, Invalidi 18. Inserting or moving an entry means changing
// those numbers too.
const KolonaM4 kKoloneM4[kBrojKolonaM4] = {
    {"Godina", "Godina"},
    {"Mjesec", "Mjesec"},
    {"Radnik sifra", "Radnik"},
    {"Prezime i Ime", "PrezimeIIme"},
    {"PIB radnika", "PIB"},
    {"Od", "PeriodOd"},
    {"Do", "PeriodDo"},
    {"Mjeseci", "Meseci"},
    {"Dana", "Dana"},
    {"Bruto", "Bruto"},
    {"Porez", "Porez"},
    {"PIO", "PIO"},
    {"Zdravstvo", "Zdravstvo"},
    {"Nezaposleni", "Nezaposleni"},
    {"Poslodavac Pio", "PPio"},
    {"Poslodavac Zdravstvo", "PZdravstvo"},
    {"Poslodavac Nezaposleni", "PNezaposleni"},
    {"PFondRada", "PFondRada"},
    {"Invalidi", "Invalidi"},
};

namespace {

// The nine amounts of the IOPPD views, in footer order (columns 9 to 17).
const char *const kIznosi[] = {"Bruto", "Porez", "PIO", "Zdravstvo", "Nezaposleni",
                               "PPIO", "PZdravstvo", "PNezaposleni", "PFondRada"};
// Aliases for kIznosi, paired by index and spelled as the field names in kKoloneM4. A change of
// order in one array has to be made in the other and in the grid columns from 9 on.
const char *const kNaziviIznosa[] = {"Bruto", "Porez", "PIO", "Zdravstvo", "Nezaposleni",
                                     "PPio", "PZdravstvo", "PNezaposleni", "PFondRada"};

// "ROUND(SUM(i.Bruto), 2) AS Bruto, …" (without aliases for the footers).
// A basis-97 item repeats gross reported under the other bases: its gross
// is not added again.
QString zbirovi(const QString &prefiks, bool saImenima)
{
    QStringList s;
    for (int i = 0; i < 9; ++i) {
        // Only the gross, index 0, needs the CASE. With items of 1000 under an ordinary basis and
        // 1000 under basis 97 the sum is 1000, while the taxes and contributions of both items are
        // added. An item with a NULL basis falls to ELSE and is counted.
        const QString iznos = i == 0 ? QStringLiteral("CASE WHEN %1OsnovID = %2 THEN 0 ELSE %1Bruto END")
                                           .arg(prefiks, sifre::sqlBroj(sifre::OsnovZbirnogPoreza))
                                     : prefiks + QLatin1String(kIznosi[i]);
        QString z = QStringLiteral("ROUND(SUM(%1), 2)").arg(iznos);
        if (saImenima)
            z += QStringLiteral(" AS ") + QLatin1String(kNaziviIznosa[i]);
        s << z;
    }
    return s.join(QStringLiteral(", "));
}

// The M4 view's rows have no disability-fund amount of their own.
const QString kNulaInvalidi = QStringLiteral("CAST(0 AS NUMERIC(19,4)) AS Invalidi");

} // namespace

QString izvestajPrikaza(PrikazM4 p)
{
    switch (p) {
    case PrikazM4::PoRadnicima:
        return QStringLiteral("M4_2");
    case PrikazM4::PoMjesecima:
        return QStringLiteral("M4_0");
    case PrikazM4::Obrazac:
        return QStringLiteral("M4");
    case PrikazM4::RadnikPoMjesecima:
        return QStringLiteral("M4_1");
    }
    // Reached only with a value outside the enumeration; the name is then empty.
    return {};
}

RecordsetPtr otvoriPrikazM4(Connection &conn, PrikazM4 p, const QString &godina, const QString &radnik)
{
    auto rs = kovra::db::Recordset::create();
    // Parameters bind by position: the year belongs to the first question mark, so the worker
    // condition may only be appended after it.
    kovra::db::Params params{godina};
    QString sql;
    auto lock = kovra::db::LockType::ReadOnly;
    switch (p) {
    case PrikazM4::Obrazac:
        sql = QStringLiteral("SELECT Godina, Radnik, PrezimeIIme, PIB, PeriodOd, PeriodDo, Meseci, Dana, Bruto, "
                             "Doprinos, BrutoNaknade, DoprinosNaknada, ") +
              kNulaInvalidi + QStringLiteral(" FROM M4 WHERE Godina = ? ORDER BY Radnik");
        // The one view that is saved back: M4 is named as the table to edit and the lock is no
        // longer read-only.
        rs->setUniqueTable(QStringLiteral("M4"));
        lock = kovra::db::LockType::Optimistic;
        break;
    case PrikazM4::RadnikPoMjesecima: {
        QString uslov;
        if (!radnik.trimmed().isEmpty()) {
            uslov = QStringLiteral(" AND Radnik = ?");
            params << radnik.trimmed();
        }
        // Name and PIB are grouping keys as well, so a worker whose items carry two spellings of
        // the name within a month gets two rows.
        sql = QStringLiteral("SELECT Godina, Mjesec, Radnik, PrezimeIIme, PIB, ") + zbirovi({}, true) +
              QStringLiteral(", ") + kNulaInvalidi + QStringLiteral(" FROM IOPPD WHERE Godina = ?") + uslov +
              QStringLiteral(" GROUP BY Radnik, Godina, Mjesec, PrezimeIIme, PIB ORDER BY Godina, Mjesec, Radnik");
        break;
    }
    case PrikazM4::PoRadnicima:
        // The period runs from the earliest start to the latest end and hides gaps: items for
        // January and for March show as 1 January to 31 March. COALESCE treats a missing
        // contribution as zero, so items without any pension amount drop out.
        sql = QStringLiteral("SELECT Godina, Radnik, PrezimeIIme, PIB, MIN(PeriodOd) AS PeriodOd, "
                             "MAX(PeriodDo) AS PeriodDo, ROUND(SUM(Bruto), 2) AS Bruto, ROUND(SUM(PIO), 2) AS PIO, "
                             "ROUND(SUM(PPIO), 2) AS PPio, ") +
              kNulaInvalidi +
              QStringLiteral(" FROM IOPPD WHERE Godina = ? AND (COALESCE(PIO, 0) <> 0 OR COALESCE(PPIO, 0) <> 0) "
                             "GROUP BY Godina, Radnik, PrezimeIIme, PIB ORDER BY Godina, Radnik");
        break;
    // The join repeats the header's amount on every item, which is why it is a grouping key and
    // not a sum: 50 on a return of ten items would add up to 500.
    case PrikazM4::PoMjesecima:
        // A month with two returns whose disability-fund amounts differ
        // shows as two rows.
        sql = QStringLiteral("SELECT i.Godina, i.Mjesec, ") + zbirovi(QStringLiteral("i."), true) +
              QStringLiteral(", h.Iznos AS Invalidi FROM IOPPD i INNER JOIN IOPDobr h ON h.ZaglavljeID = i.ZaglavljeID "
                             "WHERE i.Godina = ? GROUP BY i.Godina, i.Mjesec, h.Iznos ORDER BY i.Godina, i.Mjesec");
        break;
    }
    rs->open(sql, &conn, lock, params);
    return rs;
}

QMap<int, Money> zbiroviPrikazaM4(Connection &conn, PrikazM4 p, const QString &godina, const RecordsetPtr &rs)
{
    QMap<int, Money> z;
    if (p == PrikazM4::Obrazac) {
        auto s = conn.query(QStringLiteral("SELECT ROUND(SUM(Bruto), 2), ROUND(SUM(Doprinos), 2), "
                                           "ROUND(SUM(BrutoNaknade), 2), ROUND(SUM(DoprinosNaknada), 2) "
                                           "FROM M4 WHERE Godina = ?"),
                            {godina});
        if (!s->eof()) {
            // The four sums go under Bruto, PIO, Zdravstvo and Nezaposleni in turn; column 10 gets
            // no entry.
            const int kolone[] = {9, 11, 12, 13};
            for (int i = 0; i < 4; ++i)
                z.insert(kolone[i], amountOrZero(s->value(i)).round2());
        }
        return z;
    }
    // "Po radnicima" totals the items with a worker's pension amount; the
    // monthly views every item of the year's returns, whatever the worker box.
    const QString sql =
        p == PrikazM4::PoRadnicima
            ? QStringLiteral("SELECT %1 FROM IOPPD i INNER JOIN IOPDobr h ON h.ZaglavljeID = i.ZaglavljeID "
                             "WHERE i.Godina = ? AND COALESCE(i.PIO, 0) <> 0")
            : QStringLiteral("SELECT %1 FROM IOPPD i INNER JOIN IOPDobr h ON h.ZaglavljeID = i.ZaglavljeID "
                             "WHERE h.Godina = ?");
    auto s = conn.query(sql.arg(zbirovi(QStringLiteral("i."), false)), {godina});
    // An aggregate without GROUP BY returns one row even for a year without items, with NULL sums,
    // hence amountOrZero.
    if (!s->eof())
        for (int i = 0; i < 9; ++i)
            z.insert(9 + i, amountOrZero(s->value(i)).round2());
    if (rs && rs->isOpen() && rs->recordCount() > 0) {
        const int f = rs->fieldIndex(QStringLiteral("Invalidi"));
        Money invalidi;
        // Each row is rounded before it is added, so the footer equals the sum of the rounded
        // rows: three rows of 0.334 give 0.99, not 1.00.
        for (int r = 0; r < rs->recordCount(); ++r)
            invalidi += amountOrZero(rs->valueAt(r, f)).round2();
        z.insert(18, invalidi);
    }
    return z;
}

} // namespace kovra::forms_annual
