#include "RekapOtisak.h"

#include "platform/db/Connection.h"
#include "platform/db/RowMark.h"
#include "platform/db/Recordset.h"

#include <QCryptographicHash>
#include <QHash>
#include <QStringList>


namespace kovra::recap::detail {

namespace {

struct Zapis {
    UlazRekapitulacije ulaz;
    ZapamcenaRekapitulacija rekapitulacija;
};

// database -> the one recapitulation kept for it
QHash<QString, Zapis> &zapamcene()
{
    static QHash<QString, Zapis> z;
    return z;
}

QByteArray ulazKaoTekst(const UlazRekapitulacije &u)
{
    const QStringList t{QString::number(u.obracun.broj),
                        u.obracun.godina,
                        u.obracun.mesec,
                        u.godinaIsplate,
                        u.mesecIsplate,
                        QString::number(u.opcije.izIoppda),
                        QString::number(u.opcije.prosecanBruto.raw()),
                        QString::number(u.opcije.porezStopa1.raw())};
    return t.join(QLatin1Char('|')).toUtf8();
}

} // namespace

OtisakRekapitulacije otisakRekapitulacije(kovra::db::Connection &conn, const UlazRekapitulacije &u)
{
    if (conn.kind() != kovra::db::Kind::Server)
        return {};
    const qint32 n = u.obracun.broj;
    // The runs whose lines a recapitulation of run n reads: those of its
    // month (earlier payouts, the disabled-persons fund's headcount), of its
    // payment month and the one asked for, and of its return's header;
    // then the headers of its month, of those runs and of its items. Each
    // list is read first, so that the mark reaches the rows through their
    // indexes and never reads another month's.
    auto brojevi = [&](const QString &sql, const kovra::db::Params &p) {
        QList<qint32> l;
        for (auto rs = conn.query(sql, p); !rs->eof(); rs->moveNext())
            if (!rs->value(0).isNullOrEmpty())
                l << qint32(rs->value(0).toInt());
        return l;
    };
    const QList<qint32> rune = brojevi(
        QStringLiteral("SELECT b.Broj FROM Obracun0 b INNER JOIN Obracun0 t ON t.Broj = ? "
                       "WHERE (b.Godina = t.Godina AND b.Mesec = t.Mesec) OR (b.ZaglavljeID = t.ZaglavljeID AND t.ZaglavljeID > 0) "
                       "OR (b.UGodini = t.UGodini AND b.UMesecu = t.UMesecu) OR (b.UGodini = ? AND b.UMesecu = ?) "
                       "ORDER BY b.Broj"),
        {n, u.godinaIsplate, u.mesecIsplate});
    kovra::db::Params poRunama;
    for (qint32 b : rune)
        poRunama << b;
    const QString runeIn = rune.isEmpty() ? QStringLiteral("NULL")
                                          : QStringList(rune.size(), QStringLiteral("?")).join(QLatin1Char(','));
    const QList<qint32> zaglavlja =
        brojevi(QStringLiteral("SELECT ZaglavljeID FROM IOPPD WHERE Broj = ? UNION SELECT ZaglavljeID FROM IOPDobr "
                               "WHERE (Godina = ? AND Mjesec = ?) OR Broj IN (%1)")
                    .arg(runeIn),
                kovra::db::Params{n, u.obracun.godina, u.obracun.mesec} + poRunama);
    kovra::db::Params poZaglavljima{n};
    for (qint32 z : zaglavlja)
        poZaglavljima << z;
    const QString zaglavljaIn = zaglavlja.isEmpty()
                                    ? QStringLiteral("NULL")
                                    : QStringList(zaglavlja.size(), QStringLiteral("?")).join(QLatin1Char(','));
    QList<kovra::db::OznaceniRedovi> redovi{
        {QStringLiteral("Obracun"), QStringLiteral("Broj IN (%1)").arg(runeIn), poRunama},
        {QStringLiteral("IOPPD"), QStringLiteral("Broj = ? OR ZaglavljeID IN (%1)").arg(zaglavljaIn), poZaglavljima},
        // The run headers by value, without the close's flag and the tax it
        // adds to the monthly form (which the recapitulation does not
        // read): a close that builds the recapitulation and then sets them
        // leaves it as it was built.
        {QStringLiteral("Obracun0"), {}, {}, true, {QStringLiteral("Zakljucen"), QStringLiteral("PorezDodatOPD1")}},
        {QStringLiteral("IOPDobr"), {}, {}},
        {QStringLiteral("IOPPDOsnov"), {}, {}},
        // What it writes, with the same values when nothing it reads changed.
        {QStringLiteral("Doprinosi"), {}, {}, true},
        {QStringLiteral("Rekap"), {}, {}, true},
    };
    constexpr int upisa = 2;   // the last entries
    const QStringList otisci = kovra::db::otisciRedova(conn, redovi);
    if (otisci.size() != redovi.size())
        return {};
    auto deo = [&](const QStringList &d, const QByteArray &dodatak) {
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(d.join(QLatin1Char('/')).toUtf8());
        h.addData(QByteArrayView("#"));
        h.addData(dodatak);
        return h.result();
    };
    return {deo(otisci.mid(0, otisci.size() - upisa), ulazKaoTekst(u)), deo(otisci.mid(otisci.size() - upisa), {})};
}

const ZapamcenaRekapitulacija *zapamcenaRekapitulacija(kovra::db::Connection &conn, const UlazRekapitulacije &u)
{
    const auto it = zapamcene().constFind(kovra::db::oznakaBaze(conn));
    if (it == zapamcene().cend() || it->ulaz != u)
        return nullptr;
    return &it->rekapitulacija;
}

void zapamtiRekapitulaciju(kovra::db::Connection &conn, const UlazRekapitulacije &u, ZapamcenaRekapitulacija z)
{
    zapamcene().insert(kovra::db::oznakaBaze(conn), Zapis{u, std::move(z)});
}

void zaboraviRekapitulaciju(kovra::db::Connection &conn)
{
    zapamcene().remove(kovra::db::oznakaBaze(conn));
}

} // namespace kovra::recap::detail
