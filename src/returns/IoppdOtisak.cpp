#include "IoppdOtisak.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"

#include <QCryptographicHash>
#include <QHash>
#include <QStringList>

namespace kovra::returns {

using kovra::db::Connection;

namespace {

// The fills this process remembers: database -> run -> (header, mark).
struct Zapamceno {
    qint32 zaglavlje = -1;
    QByteArray otisak;
};
QHash<QString, QHash<qint32, Zapamceno>> &zapamceno()
{
    static QHash<QString, QHash<qint32, Zapamceno>> z;
    return z;
}

QString baza(Connection &conn)
{
    const auto &i = conn.info();
    return QStringLiteral("%1:%2/%3").arg(i.host).arg(i.port).arg(i.database);
}

// One table's rows (those `uslov` keeps) by place and writer, in place order.
QString redovi(const QString &tabela, const QString &uslov = {})
{
    return QStringLiteral("COALESCE((SELECT md5(string_agg(ctid::text || ':' || xmin::text, ',' ORDER BY ctid)) "
                          "FROM %1%2), '')")
        .arg(tabela, uslov.isEmpty() ? QString() : QStringLiteral(" WHERE ") + uslov);
}

QByteArray pravilaKaoTekst(const UlazPopune &u, const PravilaPopune &p)
{
    QStringList t{u.godina, u.mesec, QString::number(u.ponistiPorez), QString::number(u.obracun),
                  QString::number(u.zaglavlje), QString::number(p.popuniStari), QString::number(p.procBolDo60),
                  QString::number(p.procBolOd60), QString::number(p.osnovIdStatus9)};
    for (const kovra::Money &m : {p.stopa204, p.stopaPrireza, p.prosecanBrutoPrGod, p.porezOslobodjen,
                                  p.porezGornjaGranica, p.porezStopa2, p.porezStopa3, p.porezDonjaGranica,
                                  p.porezStopa1})
        t << QString::number(m.raw());
    return t.join(QLatin1Char('|')).toUtf8();
}

} // namespace

QByteArray otisakUlaza(Connection &conn, const UlazPopune &u, const PravilaPopune &p)
{
    if (conn.kind() != kovra::db::Kind::Server)
        return {};
    // Every table the fill reads, in one statement. The lines: the run's and
    // those of the other runs filed under its header (the header's
    // headcount counts them); the items: the header's and the run's in any
    // header (the fill's passes and its copy read both).
    // A table the database lacks counts as such (the fill then fails on
    // it, or does without it, both times alike).
    kovra::db::Catalog katalog(conn);
    QStringList delovi;
    kovra::db::Params params;
    auto tabela = [&](const QString &ime, const QString &uslov, const kovra::db::Params &p) {
        if (!katalog.hasTable(ime)) {
            delovi << QStringLiteral("'-'");
            return;
        }
        delovi << redovi(ime, uslov);
        params << p;
    };
    tabela(QStringLiteral("Obracun"), QStringLiteral("Broj = ? OR Broj IN (SELECT Broj FROM Obracun0 WHERE ZaglavljeID = ?)"),
           {u.obracun, u.zaglavlje});
    for (const char *t : {"Obracun0", "Radnik", "IOPPDOsnov", "IOPDobr", "Firma", "Doprinosi"})
        tabela(QString::fromLatin1(t), {}, {});
    tabela(QStringLiteral("IOPPD"), QStringLiteral("ZaglavljeID = ? OR Broj = ?"), {u.zaglavlje, u.obracun});
    const QString redoviBaze =
        conn.scalar(QStringLiteral("SELECT concat_ws('/', %1)").arg(delovi.join(QStringLiteral(", "))), params)
            .toString();
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(redoviBaze.toUtf8());
    h.addData(QByteArrayView("#"));
    h.addData(pravilaKaoTekst(u, p));
    return h.result();
}

void zapamtiPopunu(Connection &conn, const UlazPopune &u, const QByteArray &otisak)
{
    if (otisak.isEmpty()) {
        zaboraviPopunu(conn, u.obracun);
        return;
    }
    zapamceno()[baza(conn)].insert(u.obracun, Zapamceno{u.zaglavlje, otisak});
}

void zaboraviPopunu(Connection &conn, qint32 obracun)
{
    auto it = zapamceno().find(baza(conn));
    if (it != zapamceno().end())
        it->remove(obracun);
}

bool popunaNepromijenjena(Connection &conn, const UlazPopune &u, const PravilaPopune &p)
{
    const auto it = zapamceno().constFind(baza(conn));
    if (it == zapamceno().cend())
        return false;
    const auto z = it->constFind(u.obracun);
    if (z == it->cend() || z->zaglavlje != u.zaglavlje)
        return false;
    return otisakUlaza(conn, u, p) == z->otisak;
}

} // namespace kovra::returns
