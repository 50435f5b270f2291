/*
 * Fills the worker cards from the payroll runs and opens them for viewing, correction and yearly
 * totals. On an older table DopuniKarton has to come first, because PrepisUKarton and the queries
 * use the columns it adds or renames. PrepisUKarton collects the keys of the existing cards, sums
 * the runs by year, month and worker, and updates or inserts one card for each sum. The functions
 * share no state beyond the connection passed in, and the readers filter by the year in `god`.
 */
#include "Karton.h"

#include "TabeleObrazaca.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"
#include "core/Dnevnik.h"

#include <QHash>

namespace kovra::forms_annual {

using kovra::Money;
using kovra::Value;
using kovra::db::Connection;
using kovra::db::RecordsetPtr;

namespace {

// Null and empty both become an empty string and blanks at the ends go, so codes read from
// different tables compare equal in the keys.
QString tekst(const Value &v)
{
    return v.isNullOrEmpty() ? QString() : v.toString().trimmed();
}

// The separator keeps the parts apart: 0001, 2024 and 3 give "0001|2024|3". Without it, different
// splits of the same characters could form one key.
QString kljuc(const QString &radnik, const QString &god, const QString &mes)
{
    return radnik + QLatin1Char('|') + god + QLatin1Char('|') + mes;
}

// Opens at once, so it does not suit a recordset that needs a setting between create and open.
RecordsetPtr otvori(Connection &conn, const QString &sql, kovra::db::LockType lock, const kovra::db::Params &p)
{
    auto rs = kovra::db::Recordset::create();
    rs->open(sql, &conn, lock, p);
    return rs;
}

// The cards joined to the register by worker code; cards whose worker is
// gone show an empty code and names.
const QString kSaRegistrom = QStringLiteral("FROM Karton k LEFT JOIN Radnik r ON r.Radnik = k.Radnik WHERE k.god = ?");

} // namespace

// All three columns must be there, so a table with the sick-leave columns but a worker column
// still named `id` counts as not yet updated.
bool kartonDopunjen(Connection &conn)
{
    const kovra::db::Catalog cat(conn);
    return cat.hasColumn(QStringLiteral("Karton"), QStringLiteral("BolovanjeSati"))
           && cat.hasColumn(QStringLiteral("Karton"), QStringLiteral("Bolovanje"))
           && cat.hasColumn(QStringLiteral("Karton"), QStringLiteral("Radnik"));
}

bool DopuniKarton(Connection &conn)
{
    return kovra::db::tryInTransaction(conn, [&] {
        const kovra::db::Catalog cat(conn);
        const QString t = QStringLiteral("Karton");
        // Each column is checked on its own, so a second run changes nothing. The zeros are
        // written only right after a column is added; doing it on each run would wipe the hours
        // and amounts copied since.
        for (const char *k : {"BolovanjeSati", "Bolovanje"})
            if (!cat.hasColumn(t, QLatin1String(k))) {
                dodajKolonu(conn, t, QLatin1String(k));
                conn.execute(QStringLiteral("UPDATE Karton SET %1 = 0").arg(QLatin1String(k)));
            }
        // The worker column of older tables; the probe ignores case, and a
        // table whose key is `ID` must keep it.
        if (!cat.hasColumn(t, QStringLiteral("Radnik")) && cat.hasColumn(t, QStringLiteral("id")))
            conn.execute(QStringLiteral("ALTER TABLE Karton RENAME COLUMN id TO Radnik"));
    });
}

int PrepisUKarton(Connection &conn)
{
    const int upisano = kovra::db::inTransaction(conn, [&] {
        // The existing keys are read once, so each group below is decided by a lookup instead of a
        // query of its own.
        QHash<QString, bool> postoji;
        {
            auto rs = conn.query(QStringLiteral("SELECT Radnik, god, mes FROM Karton"));
            for (; !rs->eof(); rs->moveNext())
                postoji.insert(kljuc(tekst(rs->value(0)), tekst(rs->value(1)), tekst(rs->value(2))), true);
        }
        // Every month of every run, by the header's own payroll year and
        // month; all the month's runs of a worker add up.
        auto grupe = conn.query(QStringLiteral(
            "SELECT z.Godina, z.Mesec, o.Radnik, "
            "SUM(COALESCE(o.RedovanRadSati, 0) + COALESCE(o.PraznikSati, 0) + COALESCE(o.GodisnjiSati, 0)), "
            "ROUND(SUM(COALESCE(o.Neto, 0)), 2), ROUND(SUM(COALESCE(o.Bruto, 0)), 2), "
            "SUM(COALESCE(o.BolovanjeDo60Sati, 0) + COALESCE(o.BolovanjeOd60Sati, 0) + COALESCE(o.PorodiljeSati, 0)), "
            "ROUND(SUM(COALESCE(o.BolovanjeDo60, 0) + COALESCE(o.BolovanjeOd60, 0) + COALESCE(o.Porodilje, 0)), 2) "
            "FROM Obracun0 z LEFT JOIN Obracun o ON o.Broj = z.Broj "
            "GROUP BY z.Godina, z.Mesec, o.Radnik ORDER BY z.Godina, z.Mesec, o.Radnik"));
        int n = 0;
        for (; !grupe->eof(); grupe->moveNext()) {
            const QString radnik = tekst(grupe->value(2));
            if (radnik.isEmpty())
                continue;   // a header without lines: no worker to give a card
            const QString god = tekst(grupe->value(0)), mes = tekst(grupe->value(1));
            // The order is Sati, Iznos, Bruto, BolovanjeSati, Bolovanje, and both statements below
            // rely on it. The UPDATE binds these five before the key, the INSERT binds the key
            // first.
            const kovra::db::Params iznosi{amountOrZero(grupe->value(3)), amountOrZero(grupe->value(4)), amountOrZero(grupe->value(5)),
                                           amountOrZero(grupe->value(6)), amountOrZero(grupe->value(7))};
            const QString k = kljuc(radnik, god, mes);
            if (postoji.contains(k)) {
                conn.execute(QStringLiteral("UPDATE Karton SET br_ispl = '1', Sif_sati = '001', Sati = ?, Iznos = ?, "
                                            "Bruto = ?, BolovanjeSati = ?, Bolovanje = ? "
                                            "WHERE Radnik = ? AND god = ? AND mes = ?"),
                             kovra::db::Params(iznosi) << radnik << god << mes);
            } else {
                conn.execute(QStringLiteral("INSERT INTO Karton (Radnik, god, mes, br_ispl, Sif_sati, Sati, Iznos, "
                                            "Bruto, BolovanjeSati, Bolovanje) VALUES (?, ?, ?, '1', '001', ?, ?, ?, ?, ?)"),
                             kovra::db::Params{radnik, god, mes} << iznosi);
                postoji.insert(k, true);
            }
            // Counts updated and inserted cards alike; skipped groups do not reach it.
            ++n;
        }
        return n;
    });
    // The copy overwrites corrections made by hand: it is recorded.
    kovra::core::zapisiUDnevnik(QStringLiteral("Prepis obračuna u kartone radnika"),
                                QStringLiteral("%1 redova kartona").arg(upisano));
    return upisano;
}

// Sorted by the card's own code, not the register's, so cards of a worker missing from the
// register keep their place by code although the shown code is empty.
RecordsetPtr otvoriKartone(Connection &conn, const QString &godina)
{
    return otvori(conn,
                  QStringLiteral("SELECT r.Radnik, r.Prezime, r.Ime, k.mes AS Mesec, k.Sati, k.Iznos AS Neto, k.Bruto, "
                                 "k.BolovanjeSati, k.Bolovanje AS BolovanjeBruto ") +
                      kSaRegistrom + QStringLiteral(" ORDER BY k.Radnik, k.mes"),
                  kovra::db::LockType::ReadOnly, {godina});
}

// Reads Karton alone, without the register, and opens it for editing. The table name has to be set
// before open, and the aliases only rename the columns for the grid.
RecordsetPtr otvoriKartonRadnika(Connection &conn, const QString &godina, const QString &radnik)
{
    auto rs = kovra::db::Recordset::create();
    rs->setUniqueTable(QStringLiteral("Karton"));
    rs->open(QStringLiteral("SELECT Radnik, god AS Godina, mes AS Mesec, Sati, Iznos AS Neto, Bruto, BolovanjeSati, "
                            "Bolovanje AS BolovanjeBruto, ID FROM Karton WHERE god = ? AND Radnik = ? ORDER BY mes"),
             &conn, kovra::db::LockType::Optimistic, {godina, radnik});
    return rs;
}

// Grouped by the register's columns, so cards whose workers are missing from it all fall into one
// row with an empty code and name, and their amounts are still counted.
RecordsetPtr otvoriM4Kartona(Connection &conn, const QString &godina)
{
    return otvori(conn,
                  QStringLiteral("SELECT r.Radnik, r.Prezime, r.Ime, SUM(k.Sati) AS Sati, SUM(k.Iznos) AS Neto, "
                                 "SUM(k.Bruto) AS Bruto, SUM(k.BolovanjeSati) AS BolovanjeSati, "
                                 "SUM(k.Bolovanje) AS BolovanjeBruto ") +
                      kSaRegistrom + QStringLiteral(" GROUP BY r.Radnik, r.Prezime, r.Ime ORDER BY r.Radnik"),
                  kovra::db::LockType::ReadOnly, {godina});
}

ZbiroviKartona zbiroviKartona(Connection &conn, const QString &godina, const QString &radnik)
{
    QString sql = QStringLiteral("SELECT COUNT(*), SUM(Sati), SUM(Iznos), SUM(Bruto), SUM(BolovanjeSati), SUM(Bolovanje) "
                                 "FROM Karton WHERE god = ?");
    kovra::db::Params p{godina};
    // The placeholder and its value are added together, so the parameters stay in the order of the
    // question marks.
    if (!radnik.isEmpty()) {
        sql += QStringLiteral(" AND Radnik = ?");
        p << radnik;
    }
    auto rs = conn.query(sql, p);
    ZbiroviKartona z;
    // An aggregate without GROUP BY returns one row even when no card matches, with null sums; the
    // count is what tells an empty year from one whose totals are zero.
    if (rs->eof() || rs->value(0).toInt() == 0)
        return z;
    z.prazno = false;
    z.sati = amountOrZero(rs->value(1));
    // Money is rounded to two decimals; the two hour totals are passed on unrounded.
    z.neto = amountOrZero(rs->value(2)).round2();
    z.bruto = amountOrZero(rs->value(3)).round2();
    z.bolovanjeSati = amountOrZero(rs->value(4));
    z.bolovanje = amountOrZero(rs->value(5)).round2();
    return z;
}

} // namespace kovra::forms_annual
