#include "IoppdOtisak.h"

#include "platform/db/Connection.h"
#include "platform/db/RowMark.h"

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
    // Every table the fill reads. The lines: the run's and those of the
    // other runs filed under its header (the header's headcount counts
    // them); the items: the header's and the run's in any header (the
    // fill's passes and its copy read both).
    QList<kovra::db::OznaceniRedovi> redovi{
        {QStringLiteral("Obracun"), QStringLiteral("Broj = ? OR Broj IN (SELECT Broj FROM Obracun0 WHERE ZaglavljeID = ?)"),
         {u.obracun, u.zaglavlje}}};
    for (const char *t : {"Obracun0", "Radnik", "IOPPDOsnov", "IOPDobr", "Firma", "Doprinosi"})
        redovi.append({QString::fromLatin1(t), {}, {}});
    redovi.append({QStringLiteral("IOPPD"), QStringLiteral("ZaglavljeID = ? OR Broj = ?"), {u.zaglavlje, u.obracun}});
    return kovra::db::otisakRedova(conn, redovi, pravilaKaoTekst(u, p));
}

void zapamtiPopunu(Connection &conn, const UlazPopune &u, const QByteArray &otisak)
{
    if (otisak.isEmpty()) {
        zaboraviPopunu(conn, u.obracun);
        return;
    }
    zapamceno()[kovra::db::oznakaBaze(conn)].insert(u.obracun, Zapamceno{u.zaglavlje, otisak});
}

void zaboraviPopunu(Connection &conn, qint32 obracun)
{
    auto it = zapamceno().find(kovra::db::oznakaBaze(conn));
    if (it != zapamceno().end())
        it->remove(obracun);
}

bool popunaNepromijenjena(Connection &conn, const UlazPopune &u, const PravilaPopune &p)
{
    const auto it = zapamceno().constFind(kovra::db::oznakaBaze(conn));
    if (it == zapamceno().cend())
        return false;
    const auto z = it->constFind(u.obracun);
    if (z == it->cend() || z->zaglavlje != u.zaglavlje)
        return false;
    return otisakUlaza(conn, u, p) == z->otisak;
}

} // namespace kovra::returns
