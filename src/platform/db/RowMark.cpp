#include "RowMark.h"

#include "Catalog.h"
#include "ConnectionString.h"

#include <QCryptographicHash>
#include <QStringList>

namespace kovra::db {

namespace {

// One entry's digest and the values it binds.
QString izraz(const OznaceniRedovi &r, Params &params)
{
    const QString gde = r.uslov.isEmpty() ? QString() : QStringLiteral(" WHERE ") + r.uslov;
    if (!r.bezKolona.isEmpty()) {
        // The row as JSON without those columns (keys in the server's
        // spelling: lower case), in text order.
        QString bez;
        for (const QString &k : r.bezKolona) {
            bez += QStringLiteral(" - CAST(? AS text)");
            params << k.toLower();
        }
        params << r.params;
        return QStringLiteral("COALESCE((SELECT md5(string_agg(v, ',' ORDER BY v)) FROM (SELECT (to_jsonb(t)%1)::text "
                              "AS v FROM %2 t%3) s), '')")
            .arg(bez, r.tabela, gde);
    }
    params << r.params;
    // By value: the row's text, in text order (an update moves a row).
    if (r.poVrednosti)
        return QStringLiteral("COALESCE((SELECT md5(string_agg(t::text, ',' ORDER BY t::text)) FROM %1 t%2), '')")
            .arg(r.tabela, gde);
    return QStringLiteral("COALESCE((SELECT md5(string_agg(ctid::text || ':' || xmin::text, ',' ORDER BY ctid)) "
                          "FROM %1%2), '')")
        .arg(r.tabela, gde);
}

} // namespace

QStringList otisciRedova(Connection &conn, const QList<OznaceniRedovi> &redovi)
{
    if (conn.kind() != Kind::Server || redovi.isEmpty())
        return {};
    const QStringList tabele = Catalog(conn).tables();
    QStringList delovi;
    Params params;
    for (const OznaceniRedovi &r : redovi)
        delovi << (tabele.contains(r.tabela, Qt::CaseInsensitive) ? izraz(r, params) : QStringLiteral("'-'"));
    const QStringList otisci =
        conn.scalar(QStringLiteral("SELECT concat_ws('/', %1)").arg(delovi.join(QStringLiteral(", "))), params)
            .toString()
            .split(QLatin1Char('/'));
    return otisci;
}

QByteArray otisakRedova(Connection &conn, const QList<OznaceniRedovi> &redovi, const QByteArray &podesavanja)
{
    const QStringList otisci = otisciRedova(conn, redovi);
    if (otisci.isEmpty())
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(otisci.join(QLatin1Char('/')).toUtf8());
    h.addData(QByteArrayView("#"));
    h.addData(podesavanja);
    return h.result();
}

QString oznakaBaze(const Connection &conn)
{
    const auto &i = conn.info();
    return QStringLiteral("%1:%2/%3").arg(i.host).arg(i.port).arg(i.database);
}

} // namespace kovra::db
