#include "RekapOtisak.h"

#include "calc/MonthToDate.h"
#include "platform/db/Connection.h"
#include "platform/db/RowMark.h"
#include "platform/db/Recordset.h"
#include "platform/db/Sql.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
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

QByteArray sazetak(const QStringList &d, const QByteArray &dodatak)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(d.join(QLatin1Char('/')).toUtf8());
    h.addData(QByteArrayView("#"));
    h.addData(dodatak);
    return h.result();
}

// What a recapitulation does with the rows of an entry of its mark: what it
// reads makes the mark's `citanje`, what it writes its `upis`. `poRuni`:
// the rows are the run's (its lines, its return's items), chosen by the
// lists read first.
enum class Uloga { Cita, Pise };
struct RedoviOtiska {
    Uloga uloga;
    kovra::db::OznaceniRedovi redovi;
    bool poRuni = false;
};

// Every entry of the mark: the lines of the runs `runeIn` (bound from
// `poRunama`), the return's items of the run and of the headers
// `zaglavljaIn` (bound from `poZaglavljima`), and the whole small tables.
// Which runs and headers those are is read from the run headers, the
// return's headers and its items, each an entry of its own.
QList<RedoviOtiska> redoviOtiska(const QString &runeIn, const kovra::db::Params &poRunama, const QString &zaglavljaIn,
                                 const kovra::db::Params &poZaglavljima)
{
    using kovra::db::OznaceniRedovi;
    return {
        {Uloga::Cita,
         OznaceniRedovi{.tabela = QStringLiteral("Obracun"),
                        .uslov = QStringLiteral("Broj IN (%1)").arg(runeIn),
                        .params = poRunama},
         true},
        {Uloga::Cita,
         OznaceniRedovi{.tabela = QStringLiteral("IOPPD"),
                        .uslov = QStringLiteral("Broj = ? OR ZaglavljeID IN (%1)").arg(zaglavljaIn),
                        .params = poZaglavljima},
         true},
        // The run headers by value, without the close's flag and the tax it
        // adds to the monthly form (which the recapitulation does not
        // read): a close that builds the recapitulation and then sets them
        // leaves it as it was built.
        {Uloga::Cita, OznaceniRedovi{.tabela = QStringLiteral("Obracun0"),
                                     .poVrednosti = true,
                                     .bezKolona = {QStringLiteral("Zakljucen"), QStringLiteral("PorezDodatOPD1")}}},
        {Uloga::Cita, OznaceniRedovi{.tabela = QStringLiteral("IOPDobr")}},
        {Uloga::Cita, OznaceniRedovi{.tabela = QStringLiteral("IOPPDOsnov")}},
        // The rates it reads, by value without the amounts it writes over
        // them: a rate another workstation changed while it was built is a
        // change of what it read. (The disabled-persons fund's rate is the
        // rule's, which it writes itself.)
        {Uloga::Cita, OznaceniRedovi{.tabela = QStringLiteral("Doprinosi"),
                                     .uslov = QStringLiteral("Doprinos <> '506'"),
                                     .poVrednosti = true,
                                     .bezKolona = {QStringLiteral("Iznos"), QStringLiteral("bOsnovica"),
                                                   QStringLiteral("Obracunato"), QStringLiteral("Isplaceno")}}},
        // What it writes, with the same values when nothing it reads changed.
        {Uloga::Pise, OznaceniRedovi{.tabela = QStringLiteral("Doprinosi"), .poVrednosti = true}},
        {Uloga::Pise, OznaceniRedovi{.tabela = QStringLiteral("Rekap"), .poVrednosti = true}},
    };
}

// An embedded file has no writer per row: the mark is the file's. What
// other connections (another workstation, another connection of this
// process) committed since this connection last read it counts by the
// engine's data version, which sees their commits and not this
// connection's own; this connection's own writes count by its total of
// rows changed and its schema changes by the schema's version (the views a
// first recapitulation makes count as its own writes, not as a change of
// what it read). The counters are this connection's own, so the mark names the connection
// (a name no other connection of the process is given): one taken on
// another connection never matches it. Without the following below, any
// write anywhere in the file builds the recapitulation anew.
//
// Where this connection's writes are followed, the mark also holds the
// file's state and the small tables' digests, taken after it (nothing
// written after the state is missed): a later mark on the same connection
// then tells which of them were written since (`istiOtisak`).
OtisakRekapitulacije otisakFajla(kovra::db::Connection &conn, const UlazRekapitulacije &u)
{
    const std::optional<kovra::db::StanjeFajla> fajl = kovra::db::stanjeFajla(conn);
    QStringList otisci;
    if (fajl && fajl->pracenje != 0) {
        const QList<RedoviOtiska> redovi = redoviOtiska(QStringLiteral("NULL"), {}, QStringLiteral("NULL"), {});
        QList<kovra::db::OznaceniRedovi> male;
        for (const RedoviOtiska &r : redovi)
            if (!r.poRuni)
                male << r.redovi;
        QStringList mali = kovra::db::otisciRedova(conn, male);
        if (mali.size() == male.size())
            for (const RedoviOtiska &r : redovi)
                otisci << (r.poRuni ? QString() : mali.takeFirst());
    }
    auto rs = conn.query(QStringLiteral("SELECT (SELECT data_version FROM pragma_data_version()), "
                                        "(SELECT schema_version FROM pragma_schema_version()), total_changes()"));
    if (rs->eof())
        return {};
    const QString veza = conn.database().connectionName();
    OtisakRekapitulacije o{sazetak({veza, rs->value(0).toString()}, ulazKaoTekst(u)),
                           sazetak({veza, rs->value(1).toString(), rs->value(2).toString()}, {})};
    if (!otisci.isEmpty()) {
        o.fajl = fajl;
        o.otisci = otisci;
    }
    return o;
}

} // namespace

OtisakRekapitulacije otisakRekapitulacije(kovra::db::Connection &conn, const UlazRekapitulacije &u,
                                          const OtisakRekapitulacije *istiRedovi)
{
    if (conn.kind() == kovra::db::Kind::Embedded)
        return otisakFajla(conn, u);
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
    const bool ranijiRedovi = istiRedovi && istiRedovi->rune && istiRedovi->zaglavlja;
    const QList<qint32> rune = ranijiRedovi ? *istiRedovi->rune : brojevi(
        QStringLiteral("SELECT b.Broj FROM Obracun0 b INNER JOIN Obracun0 t ON t.Broj = ? "
                       "WHERE b.Broj IN (%1) OR (b.ZaglavljeID = t.ZaglavljeID AND t.ZaglavljeID > 0) "
                       "OR (b.UGodini = t.UGodini AND b.UMesecu = t.UMesecu) OR (b.UGodini = ? AND b.UMesecu = ?) "
                       "ORDER BY b.Broj")
            .arg(kovra::calc::obracuniMesecaSql(QStringLiteral("?"), kovra::calc::ObracuniMeseca::Svi)),
        {n, n, u.godinaIsplate, u.mesecIsplate});
    kovra::db::Params poRunama;
    for (qint32 b : rune)
        poRunama << b;
    const QString runeIn = rune.isEmpty() ? QStringLiteral("NULL")
                                          : kovra::db::sql::placeholders(int(rune.size()));
    const QList<qint32> zaglavlja = ranijiRedovi ? *istiRedovi->zaglavlja :
        brojevi(QStringLiteral("SELECT ZaglavljeID FROM IOPPD WHERE Broj = ? UNION SELECT ZaglavljeID FROM IOPDobr "
                               "WHERE (Godina = ? AND Mjesec = ?) OR Broj IN (%1)")
                    .arg(runeIn),
                kovra::db::Params{n, u.obracun.godina, u.obracun.mesec} + poRunama);
    kovra::db::Params poZaglavljima{n};
    for (qint32 z : zaglavlja)
        poZaglavljima << z;
    const QString zaglavljaIn = zaglavlja.isEmpty()
                                    ? QStringLiteral("NULL")
                                    : kovra::db::sql::placeholders(int(zaglavlja.size()));
    using kovra::db::OznaceniRedovi;
    const QList<RedoviOtiska> redovi = redoviOtiska(runeIn, poRunama, zaglavljaIn, poZaglavljima);
    QList<OznaceniRedovi> sviRedovi;
    for (const RedoviOtiska &r : redovi)
        sviRedovi << r.redovi;
    // One statement over all of them; each digest goes to the part of the
    // mark its entry's role names.
    const QStringList otisci = kovra::db::otisciRedova(conn, sviRedovi);
    if (otisci.size() != redovi.size())
        return {};
    QStringList citanje, upis;
    for (qsizetype i = 0; i < redovi.size(); ++i)
        (redovi[i].uloga == Uloga::Cita ? citanje : upis) << otisci[i];
    return {.citanje = sazetak(citanje, ulazKaoTekst(u)), .upis = sazetak(upis, {}), .rune = rune,
            .zaglavlja = zaglavlja};
}

bool istiOtisak(kovra::db::Connection &conn, const OtisakRekapitulacije &ranije, const OtisakRekapitulacije &sad)
{
    if (ranije.prazan() || sad.prazan())
        return false;
    if (ranije.citanje == sad.citanje && ranije.upis == sad.upis)
        return true;
    if (!ranije.fajl)
        return false;
    // Written since, by this connection alone (nobody else committed, the
    // schema stands): the small tables it wrote are read again; a write to
    // the lines or the return's items builds anew.
    const std::optional<QSet<QString>> pisane = kovra::db::tabelePisaneOd(conn, *ranije.fajl);
    if (!pisane)
        return false;
    const QList<RedoviOtiska> redovi = redoviOtiska(QStringLiteral("NULL"), {}, QStringLiteral("NULL"), {});
    if (redovi.size() != ranije.otisci.size())
        return false;
    QList<kovra::db::OznaceniRedovi> ponovo;
    QStringList bili;
    for (qsizetype i = 0; i < redovi.size(); ++i) {
        const kovra::db::OznaceniRedovi &r = redovi[i].redovi;
        if (!pisane->contains(r.tabela.toLower()))
            continue;
        if (redovi[i].poRuni)
            return false;
        ponovo << r;
        bili << ranije.otisci[i];
    }
    return ponovo.isEmpty() || kovra::db::otisciRedova(conn, ponovo) == bili;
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
