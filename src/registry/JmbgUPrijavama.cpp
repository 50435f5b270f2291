/*
 * Finds a worker's IOPPD items that carry an old identity number and replaces it with the new one.
 * The listing runs inside the same transaction as the update and supplies the periods for the
 * audit entry.
 */
#include "JmbgUPrijavama.h"

#include "RegistryState.h"

#include "platform/db/Catalog.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "core/Dnevnik.h"

namespace kovra::registry {

PrijaveSaJmbgom prijaveSaJmbgom(kovra::db::Connection &c, const QString &radnik, const QString &stari)
{
    PrijaveSaJmbgom p;
    // An empty old number would match items that have no number at all, and a database may lack
    // the table; both give an empty result.
    if (stari.trimmed().isEmpty() || !kovra::db::Catalog(c).hasTable(QStringLiteral("IOPPD")))
        return p;
    auto rs = c.query(QStringLiteral("SELECT Godina, Mjesec, COUNT(*) FROM IOPPD WHERE Radnik = ? AND TRIM(PIB) = ? "
                                     "GROUP BY Godina, Mjesec ORDER BY Godina, Mjesec"),
                      {radnik, stari.trimmed()});
    for (; !rs->eof(); rs->moveNext()) {
        // Month 03 and year 2024 give "03/2024".
        p.obrasci << rs->value(1).toString().trimmed() + QLatin1Char('/') + rs->value(0).toString().trimmed();
        p.stavki += long(rs->value(2).toInt());
    }
    return p;
}

long prenesiJmbgUPrijave(kovra::db::Connection &c, const QString &radnik, const QString &stari, const QString &novi)
{
    long n = 0;
    QStringList obrasci;
    kovra::db::inTransaction(c, [&] {
        // Must precede the update: afterwards no item carries the old number and the list would be
        // empty.
        obrasci = prijaveSaJmbgom(c, radnik, stari).obrasci;
        n = c.execute(QStringLiteral("UPDATE IOPPD SET PIB = ? WHERE Radnik = ? AND TRIM(PIB) = ?"),
                      {novi.trimmed(), radnik, stari.trimmed()});
    });
    // Written after the transaction has ended, and only if some item changed.
    if (n > 0)
        kovra::core::zapisiUDnevnik(QStringLiteral("Ispravka JMBG-a u IOPPD obrascima"),
                                    QStringLiteral("radnik %1: JMBG %2 zamijenjen sa %3 u %4 stavki (obrasci %5)")
                                        .arg(radnik, stari.trimmed(), novi.trimmed())
                                        .arg(n)
                                        .arg(obrasci.join(QStringLiteral(", "))));
    return n;
}

} // namespace kovra::registry
