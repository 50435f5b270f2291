#include "IoppdOtisak.h"

#include "core/OtisakObracuna.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/RowMark.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace kovra::returns {

using kovra::db::Connection;

namespace {

const QString kTabela = QStringLiteral("IOPPDOtisak");

QByteArray pravilaKaoTekst(const UlazPopune &u, const PravilaPopune &p)
{
    // (The first value names how the fill works: a mark another version
    // of the fill left never matches.)
    QStringList t{QStringLiteral("popuna-1"), u.godina, u.mesec, QString::number(u.ponistiPorez), QString::number(u.obracun),
                  QString::number(u.zaglavlje), QString::number(p.popuniStari), QString::number(p.procBolDo60),
                  QString::number(p.procBolOd60), QString::number(p.osnovIdStatus9)};
    for (const kovra::Money &m : {p.stopa204, p.stopaPrireza, p.prosecanBrutoPrGod, p.porezOslobodjen,
                                  p.porezGornjaGranica, p.porezStopa2, p.porezStopa3, p.porezDonjaGranica,
                                  p.porezStopa1})
        t << QString::number(m.raw());
    return t.join(QLatin1Char('|')).toUtf8();
}

// The file's state as this connection sees it, with what the fill read
// (IoppdOtisak.h); nothing for another engine.
std::optional<StanjePopune> stanjePopune(Connection &conn, const QByteArray &ulaz, const QString &otisak)
{
    const std::optional<kovra::db::StanjeFajla> f = kovra::db::stanjeFajla(conn);
    if (!f)
        return std::nullopt;
    return StanjePopune{ulaz, otisak, *f};
}

// connection name -> the file as the last fill (or the last check that
// took the mark) on it found it
QHash<QString, StanjePopune> &stanjaPopuna()
{
    static QHash<QString, StanjePopune> s;
    return s;
}

// A mark of an embedded file by its parts: the digest of each entry of
// `redoviUlaza`, and the file as it stood when they were read. Once kept
// (a fill committed with it, or a check found it again), a check on the
// same connection takes again only the entries whose tables were written
// since (RowMark.h, `tabelePisaneOd`): the recapitulation and the orders
// printed between the fill and the close write the contributions' rows
// and tables the fill does not read, and the rest is not read again.
struct DeloviOtiska {
    QByteArray ulaz;
    QString otisak;   // as kept in IOPPDOtisak
    QStringList otisci;
    kovra::db::StanjeFajla od;
};

// connection name -> the parts of the last mark taken on it
QHash<QString, DeloviOtiska> &poslednjiDelovi()
{
    static QHash<QString, DeloviOtiska> d;
    return d;
}
// connection name -> the parts of the mark kept for the checks of this process
QHash<QString, DeloviOtiska> &zapamceniDelovi()
{
    static QHash<QString, DeloviOtiska> d;
    return d;
}

QList<kovra::db::OznaceniRedovi> redoviUlaza(const UlazPopune &u)
{
    // Every table the fill reads. The lines: the run's and those of the
    // other runs filed under its header (the header's headcount counts
    // them); the items: the header's and the run's in any header (the
    // fill's passes and its copy read both). The lines' runs as one list: an
    // `OR` of the run and the header's runs was read on a server by a scan of
    // every month's lines' key (4 ms at month 1, 9 at month 25 of 2,000
    // workers), the list by the key of each run in it.
    QList<kovra::db::OznaceniRedovi> redovi{
        {.tabela = QStringLiteral("Obracun"),
         .uslov = QStringLiteral("Broj IN (SELECT Broj FROM Obracun0 WHERE ZaglavljeID = ? UNION SELECT ?)"),
         .params = {u.zaglavlje, u.obracun},
         .citaIz = {QStringLiteral("Obracun0")}}};
    for (const char *t : {"Obracun0", "Radnik", "IOPPDOsnov", "IOPDobr", "Firma"})
        redovi.append({QString::fromLatin1(t), {}, {}});
    // Of the contributions' table the fill reads which sets there are (a
    // basis's set is made from a municipality's) and whether the disabled-
    // persons fund's rate is negative (no amount then); the rates it works
    // with are part of its settings (`PravilaPopune`). The recapitulation writes its
    // amounts and that fund's rate into the same rows: by value without
    // those, the sign apart, a recapitulation or orders printed between the
    // fill and the close leave the return as it was filled.
    const QStringList bezIznosa{QStringLiteral("Stopa"), QStringLiteral("Iznos"), QStringLiteral("bOsnovica"),
                                QStringLiteral("Obracunato"), QStringLiteral("Isplaceno")};
    redovi.append({.tabela = QStringLiteral("Doprinosi"), .poVrednosti = true, .bezKolona = bezIznosa});
    redovi.append({.tabela = QStringLiteral("Doprinosi"),
                   .uslov = QStringLiteral("Doprinos = '506' AND Stopa < 0"),
                   .poVrednosti = true,
                   .bezKolona = bezIznosa});
    redovi.append({QStringLiteral("IOPPD"), QStringLiteral("ZaglavljeID = ? OR Broj = ?"), {u.zaglavlje, u.obracun}});
    return redovi;
}

// The parts of the mark kept as `kept`, those whose tables were written
// since taken again: the mark of the file as it stands, or empty when that
// cannot be told so.
QByteArray otisakPoDelovima(Connection &conn, const UlazPopune &u, const PravilaPopune &p, const DeloviOtiska &kept)
{
    const std::optional<QSet<QString>> pisane = kovra::db::tabelePisaneOd(conn, kept.od);
    if (!pisane)
        return {};
    const QList<kovra::db::OznaceniRedovi> redovi = redoviUlaza(u);
    if (redovi.size() != kept.otisci.size())
        return {};
    QList<kovra::db::OznaceniRedovi> ponovo;
    QList<int> gdje;
    for (int i = 0; i < redovi.size(); ++i) {
        bool pisana = pisane->contains(redovi.at(i).tabela.toLower());
        for (const QString &t : redovi.at(i).citaIz)
            pisana = pisana || pisane->contains(t.toLower());
        if (pisana) {
            ponovo << redovi.at(i);
            gdje << i;
        }
    }
    QStringList otisci = kept.otisci;
    if (!ponovo.isEmpty()) {
        const QStringList nova = kovra::db::otisciRedova(conn, ponovo);
        if (nova.size() != ponovo.size())
            return {};
        for (int i = 0; i < gdje.size(); ++i)
            otisci[gdje.at(i)] = nova.at(i);
    }
    return kovra::db::otisakIzDelova(otisci, pravilaKaoTekst(u, p));
}

} // namespace

std::optional<LinijeUlaza> procitajLinijeUlaza(Connection &conn, const UlazPopune &u)
{
    const std::optional<kovra::db::StanjeFajla> od = kovra::db::stanjeFajla(conn);
    if (!od || od->pracenje == 0)
        return std::nullopt;
    const kovra::db::OznaceniRedovi linije = redoviUlaza(u).first();
    const std::optional<kovra::core::OtisciLinija> o =
        kovra::core::otisciLinija(conn, u.obracun, linije.uslov, linije.params);
    if (!o)
        return std::nullopt;
    return LinijeUlaza{o->stavki, o->poVrednosti, *od};
}

QByteArray otisakUlaza(Connection &conn, const UlazPopune &u, const PravilaPopune &p, const LinijeUlaza *linije,
                       const QString &mjestaLinija)
{
    QList<kovra::db::OznaceniRedovi> redovi = redoviUlaza(u);
    // On an embedded file the parts are kept with the file's state from
    // before they were read (nothing this connection writes after it is
    // missed).
    const std::optional<kovra::db::StanjeFajla> od = kovra::db::stanjeFajla(conn);
    if (!od) {
        // A server's entry of rows depends on the rows it takes alone: where
        // the header holds no other run, the lines' entry takes the run's
        // lines, whose places and writers the caller has from the same
        // snapshot. (A header with another run, or a table that is not the
        // lines', is read as it stands.)
        if (!mjestaLinija.isEmpty() && conn.kind() == kovra::db::Kind::Server && !redovi.isEmpty() &&
            !redovi.first().poVrednosti && redovi.first().bezKolona.isEmpty() &&
            redovi.first().tabela.compare(QLatin1String("Obracun"), Qt::CaseInsensitive) == 0 &&
            conn.scalar(QStringLiteral("SELECT COUNT(*) FROM Obracun0 WHERE ZaglavljeID = ? AND "
                                       "(Broj <> ? OR Broj IS NULL)"),
                        {u.zaglavlje, u.obracun})
                    .toInt() == 0) {
            redovi.removeFirst();
            QStringList otisci = kovra::db::otisciRedova(conn, redovi);
            if (otisci.size() != redovi.size())
                return {};
            otisci.prepend(mjestaLinija);
            return kovra::db::otisakIzDelova(otisci, pravilaKaoTekst(u, p));
        }
        return kovra::db::otisakRedova(conn, redovi, pravilaKaoTekst(u, p));
    }
    // The lines read already, when nothing they depend on was written since:
    // the lines themselves not, and of the run headers (which choose the
    // header's other runs) only what the fill writes after its last choice
    // of them (the return's mark of the lines).
    QString procitane;
    if (linije) {
        const std::optional<QSet<QString>> pisane = kovra::db::tabelePisaneOd(conn, linije->od);
        if (pisane && (pisane->isEmpty() || *pisane == QSet<QString>{QStringLiteral("obracun0")}))
            procitane = linije->poVrednosti;
    }
    if (!procitane.isEmpty())
        redovi.removeFirst();
    // The items (the last entry) read once for this mark and the orders'
    // (core/OtisakObracuna.h), where the lines are kept for them; taken by
    // the entry's table, so a reordering of the entries cannot give the
    // items' digest another table's place.
    const bool stavkePoslednje = !redovi.isEmpty() && !redovi.last().poVrednosti &&
                                 redovi.last().tabela.compare(QLatin1String("IOPPD"), Qt::CaseInsensitive) == 0;
    const std::optional<QString> stavke =
        linije && stavkePoslednje
            ? kovra::core::otisakPovrataPopune(conn, u.obracun, redovi.last().uslov, redovi.last().params)
            : std::nullopt;
    if (stavke)
        redovi.removeLast();
    QStringList otisci = kovra::db::otisciRedova(conn, redovi);
    if (!procitane.isEmpty() && !otisci.isEmpty())
        otisci.prepend(procitane);
    if (stavke && !otisci.isEmpty())
        otisci.append(*stavke);
    const QByteArray otisak = kovra::db::otisakIzDelova(otisci, pravilaKaoTekst(u, p));
    if (!otisak.isEmpty() && od->pracenje != 0)
        poslednjiDelovi().insert(od->veza, {pravilaKaoTekst(u, p), QString::fromLatin1(otisak.toHex()), otisci, *od});
    return otisak;
}

bool zapamtiPopunu(Connection &conn, const UlazPopune &u, const PravilaPopune &p, const QByteArray &otisak,
                   std::optional<StanjePopune> *stanje)
{
    if (stanje)
        stanje->reset();
    if (otisak.isEmpty() || conn.transactionLevel() == 0 || !kovra::db::Catalog(conn).hasTable(kTabela))
        return false;
    // One row per run, written with the fill it proves (its commit is the
    // fill's). A write another workstation's fill of the same run made
    // meanwhile only costs the mark: the close then fills again.
    const QString hex = QString::fromLatin1(otisak.toHex());
    const bool zapamcen = conn.tolerant([&] {
        conn.execute(QStringLiteral("INSERT INTO IOPPDOtisak (Broj, ZaglavljeID, Otisak) VALUES (?, ?, ?) "
                                    "ON CONFLICT (Broj) DO UPDATE SET ZaglavljeID = excluded.ZaglavljeID, "
                                    "Otisak = excluded.Otisak"),
                     {u.obracun, u.zaglavlje, hex});
    });
    // Taken after the fill's last write, while its transaction holds the
    // file: nobody else commits before its own commit.
    if (zapamcen && stanje)
        *stanje = stanjePopune(conn, pravilaKaoTekst(u, p), hex);
    return zapamcen;
}

namespace {

// The parts of the last mark taken on this connection, when they are those
// of `otisak` for `ulaz`, kept for the checks that follow.
void zapamtiDelove(const QString &veza, const QByteArray &ulaz, const QString &otisak)
{
    const auto it = poslednjiDelovi().constFind(veza);
    if (it != poslednjiDelovi().cend() && it->ulaz == ulaz && it->otisak == otisak)
        zapamceniDelovi().insert(veza, *it);
    else
        zapamceniDelovi().remove(veza);
}

} // namespace

void zapamtiStanjePopune(Connection &conn, const StanjePopune &stanje)
{
    if (conn.transactionLevel() == 0) {
        stanjaPopuna().insert(stanje.fajl.veza, stanje);
        zapamtiDelove(stanje.fajl.veza, stanje.ulaz, stanje.otisak);
    }
}

bool popunaNepromijenjena(Connection &conn, const UlazPopune &u, const PravilaPopune &p)
{
    if (!kovra::db::Catalog(conn).hasTable(kTabela))
        return false;
    const QByteArray ulaz = pravilaKaoTekst(u, p);
    // (Read before the kept mark: whatever anyone writes after it moves it.)
    std::optional<StanjePopune> prije = stanjePopune(conn, ulaz, QString());
    const kovra::Value zapamcen = conn.scalar(
        QStringLiteral("SELECT Otisak FROM IOPPDOtisak WHERE Broj = ? AND ZaglavljeID = ?"), {u.obracun, u.zaglavlje});
    if (zapamcen.isNullOrEmpty())
        return false;
    if (prije) {
        prije->otisak = zapamcen.toString();
        // Nothing written to the file since the fill this process kept, or
        // since the last check that took the mark again.
        const auto it = stanjaPopuna().constFind(prije->fajl.veza);
        if (it != stanjaPopuna().cend() && *it == *prije)
            return true;
        // Written since, by this connection alone: what it wrote is read
        // again, the rest stands as the kept parts say.
        const auto d = zapamceniDelovi().constFind(prije->fajl.veza);
        if (d != zapamceniDelovi().cend() && d->ulaz == ulaz && d->otisak == prije->otisak) {
            const QByteArray sad = otisakPoDelovima(conn, u, p, *d);
            if (!sad.isEmpty())
                return QString::fromLatin1(sad.toHex()) == prije->otisak;
        }
    }
    // Taken again whole (a new process, another workstation's write): on an
    // embedded file the run's lines and items are read once for this mark
    // and the orders' as the fill reads them, and the return found unchanged
    // leaves them for the orders' mark under the fill's rules: kept once the
    // transaction around the check committed (the close's), and while
    // nothing wrote the lines or items since they were read. Where the
    // orders have them already (a fill in this process, the recapitulation's
    // among them, read them and nothing wrote them since), the check reads
    // only for itself: the orders' text of the lines would be made for
    // nothing.
    kovra::core::LinijePopune procitane(conn);
    const bool zaNaloge = prije && !kovra::core::linijePopuneStoje(conn, u.obracun);
    const std::optional<LinijeUlaza> linije = zaNaloge ? procitajLinijeUlaza(conn, u) : std::nullopt;
    const QByteArray sad = otisakUlaza(conn, u, p, linije ? &*linije : nullptr);
    const bool nepromijenjena = !sad.isEmpty() && QString::fromLatin1(sad.toHex()) == zapamcen.toString();
    if (nepromijenjena)
        procitane.potvrdi();
    // Taken again outside any transaction on a file nobody wrote meanwhile:
    // the mark holds for the file as it stands. (Inside a transaction the
    // writes before this check could yet be undone with it, and an undone
    // write leaves no trace in the file's counters.)
    if (nepromijenjena && prije && conn.transactionLevel() == 0) {
        const std::optional<StanjePopune> poslije = stanjePopune(conn, ulaz, prije->otisak);
        if (poslije && *poslije == *prije) {
            stanjaPopuna().insert(prije->fajl.veza, *prije);
            zapamtiDelove(prije->fajl.veza, ulaz, prije->otisak);
        }
    }
    return nepromijenjena;
}

} // namespace kovra::returns
