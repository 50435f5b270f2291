#include "RowMark.h"

#include "Catalog.h"
#include "ConnectionString.h"

#include <QCryptographicHash>
#include <QStringList>

namespace kovra::db {

namespace {

QString izraz(const OznaceniRedovi &r)
{
    const QString gde = r.uslov.isEmpty() ? QString() : QStringLiteral(" WHERE ") + r.uslov;
    // By value: the row's text, in text order (an update moves a row).
    if (r.poVrednosti)
        return QStringLiteral("COALESCE((SELECT md5(string_agg(t::text, ',' ORDER BY t::text)) FROM %1 t%2), '')")
            .arg(r.tabela, gde);
    return QStringLiteral("COALESCE((SELECT md5(string_agg(ctid::text || ':' || xmin::text, ',' ORDER BY ctid)) "
                          "FROM %1%2), '')")
        .arg(r.tabela, gde);
}

} // namespace

QByteArray otisakRedova(Connection &conn, const QList<OznaceniRedovi> &redovi, const QByteArray &podesavanja)
{
    if (conn.kind() != Kind::Server)
        return {};
    const QStringList tabele = Catalog(conn).tables();
    QStringList delovi;
    Params params;
    for (const OznaceniRedovi &r : redovi) {
        if (!tabele.contains(r.tabela, Qt::CaseInsensitive)) {
            delovi << QStringLiteral("'-'");
            continue;
        }
        delovi << izraz(r);
        params << r.params;
    }
    const QString tekst =
        conn.scalar(QStringLiteral("SELECT concat_ws('/', %1)").arg(delovi.join(QStringLiteral(", "))), params)
            .toString();
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(tekst.toUtf8());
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
