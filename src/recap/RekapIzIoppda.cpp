// The recapitulation by municipality from the month's IOPPD return.

#include "RecapState.h"
#include "RekapIoppd.h"
#include "RekapOtisak.h"
#include "RekapPomoc.h"

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/types/Amounts.h"
#include "returns/Udeo97.h"
#include "returns/schema/ReturnsTables.h"
#include "recap/schema/RecapTables.h"

#include <QHash>
#include <QMap>
#include <algorithm>
#include <optional>

namespace kovra::recap::detail {

QString glavnaOpstina(kovra::db::Connection &conn)
{
    return conn.scalar(QStringLiteral("SELECT MIN(Opstina) FROM Doprinosi WHERE Opstina < '100' AND Opstina > %1")
                           .arg(sifre::sqlTekst(sifre::NepoznataOpstina)))
        .toString()
        .trimmed();
}

Money prirezPovrata(const RedPovrata &v, Money stopa)
{
    // The newly employed's surtax is his line's (`prirezLinije`), whatever
    // his items carry (an older fill's the surtax of his line's whole tax),
    // the rest of the row's tax at the rate.
    // Items that carry no surtax of their own (typed by hand and not
    // worked out again, a return of an older program) count the rate on
    // their tax.
    if (v.status == sifre::Novozaposleni) {
        Money x, ostatak = v.porez;
        for (const RedPovrata::Novozaposleni &n : v.novozaposleni) {
            x += n.radnik.prirez(stopa, n.porez);
            ostatak -= n.porez;
        }
        return x + naStopu(stopa, ostatak);
    }
    if (v.prirez.isZero() && !v.porez.isZero())
        return naStopu(stopa, v.porez);
    Money x = v.prirez.round2();
    for (const Money &p : v.uplaceno)
        x -= naStopu(stopa, p);
    return x;
}

KodPrireza kodPrireza(const QString &kod, const QString &glavna)
{
    if (!glavna.isEmpty() && !realna(kod) && kod > QLatin1String("200"))
        return {glavna, true};
    return {kod, false};
}

QString glavnaSaPrirezom(kovra::db::Connection &conn, Money *stopa)
{
    const QString glavna = glavnaOpstina(conn);
    for (const DoprinosRed &r : ucitajDoprinose(conn, glavna))
        if (r.doprinos == QLatin1String("507")) {
            if (stopa)
                *stopa = r.stopa;
            return glavna;
        }
    return {};
}

namespace {

// The code an item's amounts are booked under: its basis's booking code, the
// employer's municipality for a basis without one, "172" for the newly
// employed's under a real municipality.
QString kodStavke(const kovra::Value &kontirId, int status, const QString &glavna)
{
    QString kod = kontirId.toString().trimmed();
    if (kod.isEmpty())
        kod = glavna;
    if (status == sifre::Novozaposleni && realna(kod))
        kod = QStringLiteral("172");
    return kod;
}

int statusStavke(const kovra::Value &s)
{
    return s.isNullOrEmpty() ? 0 : int(s.toInt());
}

QString kljucReda(const QString &rj, const QString &kod, int status)
{
    return rj + QLatin1Char('|') + kod + QLatin1Char('|') + QString::number(status);
}

bool naServeru(const kovra::db::Connection &conn)
{
    return conn.kind() == kovra::db::Kind::Server;
}

// On the server the probe of the tax-once rule is kept to the headers of
// the run's items (one bound value: the run), given as one list: otherwise
// it joins every month's basis-97 items by hash, more with every month.
// The list is read once for the statement and holds each header once: with
// a header per item the server sorted the whole list again for every probe
// (seconds at 20,000 workers). SQLite probes each item through its index
// and needs no list.
QString naZaglavljaRune(const kovra::db::Connection &conn)
{
    return naServeru(conn) ? QStringLiteral("q.ZaglavljeID = ANY (ARRAY(SELECT DISTINCT ZaglavljeID FROM IOPPD WHERE Broj = ?))")
                           : QString();
}

// The tax the run's lines record as paid before this run (`UplacenPorez`),
// by the unit (when the view has units), booking code and status under
// which the worker's tax is booked: the return declares the month's tax
// whole, but what was paid is not ordered again. A worker whose items fall
// under several codes has it taken off where most of his tax is. A newly
// employed worker's line holds there the relief, not a payment, and the
// return's items already leave it out. A worker whose month's tax the run
// books under basis 97 (`red97`: worker -> that row's key) has it taken off
// there, where his tax is: his other codes keep none to take it from.
QHash<QString, QList<Money>> uplacenPorez(kovra::db::Connection &conn, qint32 broj, const QString &glavna, bool poJedinici,
                                          const QHash<QString, QString> &red97)
{
    auto rs = conn.query(QStringLiteral("SELECT i.Radnik, b.KontirId, i.Status, %2 "
                                        "AS Rj, %1 AS Porez, o.UplacenPorez FROM IOPPD i LEFT JOIN IOPPDOsnov b "
                                        "ON b.OsnovID = i.OsnovID INNER JOIN Obracun o ON o.Broj = i.Broj "
                                        "AND o.Radnik = i.Radnik WHERE i.Broj = ? AND %3 "
                                        "ORDER BY i.Radnik")
                             .arg(kovra::returns::jednomPorez(QStringLiteral("Porez"), naZaglavljaRune(conn)),
                                  sifre::sqlJedinicaLinije(QStringLiteral("o.Rj")), uplacenPre(QStringLiteral("o"))),
                         naServeru(conn) ? kovra::db::Params{broj, broj} : kovra::db::Params{broj});
    QHash<QString, QList<Money>> l;
    QString radnik;
    Money uplaceno;
    QMap<QString, Money> poKljucu;   // the worker's tax by key, in key order
    auto zakljuci = [&] {
        if (poKljucu.isEmpty())
            return;
        if (const auto k = red97.constFind(radnik); k != red97.cend()) {
            l[*k] << uplaceno;
            poKljucu.clear();
            return;
        }
        auto najvise = poKljucu.cbegin();
        for (auto it = poKljucu.cbegin(); it != poKljucu.cend(); ++it)
            if (it.value() > najvise.value())
                najvise = it;
        l[najvise.key()] << uplaceno;
        poKljucu.clear();
    };
    for (; !rs->eof(); rs->moveNext()) {
        const QString r = rs->value("Radnik").toString();
        if (r != radnik) {
            zakljuci();
            radnik = r;
            uplaceno = rs->value("UplacenPorez").toMoney();
        }
        const int status = statusStavke(rs->value("Status"));
        const kovra::Value p = rs->value("Porez");
        poKljucu[kljucReda(poJedinici ? rs->value("Rj").toString() : QString(),
                           kodStavke(rs->value("KontirId"), status, glavna), status)] +=
            amountOrZero(p);
    }
    zakljuci();
    return l;
}

// The newly employed workers of the run with a relief, each by the row
// (unit, booking code, status) where most of the tax his items state is,
// with that tax.
QHash<QString, QList<RedPovrata::Novozaposleni>> novozaposleni(kovra::db::Connection &conn, qint32 broj,
                                                               const QString &glavna, bool poJedinici)
{
    QHash<QString, QList<RedPovrata::Novozaposleni>> l;
    for (const kovra::returns::NovozaposleniObracuna &n : kovra::returns::novozaposleniObracuna(conn, broj)) {
        QMap<QString, Money> poKljucu;   // his tax by key, in key order
        for (const kovra::returns::StavkaUdela &st : n.stavke)
            poKljucu[kljucReda(poJedinici ? n.rj : QString(), kodStavke(st.kontirId, st.status, glavna), st.status)] +=
                st.porez;
        auto najvise = poKljucu.cbegin();
        for (auto it = poKljucu.cbegin(); it != poKljucu.cend(); ++it)
            if (it.value() > najvise.value())
                najvise = it;
        if (najvise != poKljucu.cend())
            l[najvise.key()] << RedPovrata::Novozaposleni{najvise.value(), n};
    }
    return l;
}

} // namespace

ZaglavljaPovrata zaglavljaPovrata(kovra::db::Connection &conn, qint32 broj)
{
    ZaglavljaPovrata z;
    // Whether the run's headers hold an item typed by hand (no run): the
    // statement then brings those in (RecapTables.cpp, `povratObracuna`).
    z.bezRucnih = conn.scalar(QStringLiteral("SELECT 1 FROM IOPPD p INNER JOIN IOPDobr h ON h.ZaglavljeID = "
                                             "p.ZaglavljeID WHERE p.Broj IS NULL AND h.Broj = ? LIMIT 1"),
                              {broj})
                      .isNullOrEmpty();
    if (conn.kind() == kovra::db::Kind::Server) {
        // The range of the headers of the run's items, read at its two ends
        // in the items' key, whether an item there names another run (a look
        // at no more than those headers' items), and the run header's own
        // return header: one header, the run header's, holds them all when
        // the range is that one header.
        auto rs = conn.query(QStringLiteral("SELECT r.Od, r.Do, (SELECT ZaglavljeID FROM Obracun0 WHERE Broj = ?), "
                                            "(SELECT 1 FROM IOPPD WHERE ZaglavljeID BETWEEN r.Od AND r.Do AND Broj <> ? "
                                            "LIMIT 1) FROM (SELECT MIN(ZaglavljeID) AS Od, MAX(ZaglavljeID) AS Do FROM "
                                            "IOPPD WHERE Broj = ?) r"),
                             {broj, broj, broj});
        if (rs->eof())
            return z;
        z.bezDrugih = rs->value(3).isNullOrEmpty();
        z.jednoZaglavlje = !rs->value(0).isNullOrEmpty() && !rs->value(2).isNullOrEmpty() &&
                           rs->value(0).toInt() == rs->value(1).toInt() && rs->value(0).toInt() == rs->value(2).toInt();
        return z;
    }
    // On an embedded file, counted in the items' two indexes (no row read):
    // the run's items, and the items of the run header's return header with
    // those of them that name the run. All three equal: every item of the
    // run is under that header, and the header holds nothing else (no other
    // run's item, none typed by hand). An item moved under another header,
    // or one typed by hand or of another run beside them, makes them differ.
    auto rs = conn.query(QStringLiteral("SELECT (SELECT COUNT(*) FROM IOPPD WHERE Broj = ?), COUNT(i.ZaglavljeID), "
                                        "SUM(CASE WHEN i.Broj = ? THEN 1 ELSE 0 END) FROM Obracun0 o INNER JOIN IOPPD i "
                                        "ON i.ZaglavljeID = o.ZaglavljeID WHERE o.Broj = ?"),
                         {broj, broj, broj});
    if (rs->eof() || rs->value(0).isNullOrEmpty() || rs->value(2).isNullOrEmpty())
        return z;
    const qint64 obracuna = rs->value(0).toInt(), uZaglavlju = rs->value(1).toInt(), obracunaUZaglavlju = rs->value(2).toInt();
    z.jednoZaglavlje = z.bezDrugih = obracuna > 0 && obracuna == uZaglavlju && obracuna == obracunaUZaglavlju;
    return z;
}

QList<RedPovrata> citajPovrat(kovra::db::Connection &conn, const QString &pogled, qint32 broj, bool uplacenPre)
{
    const QString glavna = glavnaOpstina(conn);
    // The view's statement limited to the run: a view filters only after it
    // has summed every month's items. The view name comes from this file's
    // callers only. Its form follows what the headers of the run's items
    // hold (`zaglavljaPovrata`).
    const ZaglavljaPovrata z = zaglavljaPovrata(conn, broj);
    const QString zaObracun = povratObracuna(pogled, conn.kind(), z.bezRucnih, z.bezDrugih, z.jednoZaglavlje);
    auto rs = zaObracun.isEmpty() ? conn.query(QStringLiteral("SELECT * FROM %1 WHERE Broj = ?").arg(pogled), {broj})
                                  : conn.query(zaObracun, kovra::db::Params(zaObracun.count(QLatin1Char('?')), kovra::Value(broj)));
    const bool imaRj = rs->hasField(QStringLiteral("Rj"));
    const bool imaKrizni = rs->hasField(QStringLiteral("PorezKrizni"));
    const bool imaSindikat = rs->hasField(QStringLiteral("SindikatBruto"));
    QList<RedPovrata> l;
    for (; !rs->eof(); rs->moveNext()) {
        auto m = [&](const char *k) { return rs->value(QLatin1String(k)).toMoney(); };
        RedPovrata r;
        if (imaRj)
            r.rj = rs->value("Rj").toString();
        r.status = statusStavke(rs->value("Status"));
        r.kod = kodStavke(rs->value("KontirId"), r.status, glavna);
        r.bruto = m("Bruto");
        r.porez = m("Porez");
        r.prirez = m("Prirez");
        r.pio = m("Pio");
        r.zdravstvo = m("Zdravstvo");
        r.nezaposleni = m("Nezaposleni");
        r.ppio = m("PPio");
        r.pzdravstvo = m("PZdravstvo");
        r.pnezaposleni = m("PNezaposleni");
        r.pfondRada = m("PFondRada");
        r.neto = m("Neto");
        r.invalidi = m("Invalidi");
        r.imaKrizni = imaKrizni;
        if (imaKrizni) {
            r.brutoKrizni = m("BrutoKrizni");
            r.porezKrizni = m("PorezKrizni");
        }
        if (imaSindikat)
            r.sindikatBruto = m("SindikatBruto");
        l.append(r);
    }
    std::stable_sort(l.begin(), l.end(), [](const RedPovrata &a, const RedPovrata &b) {
        return a.rj != b.rj ? a.rj < b.rj : a.kod < b.kod;
    });
    // Every item is booked: a booking code without rates (or no code and no
    // municipality to book it under) stops the recapitulation before it
    // writes, naming what the payment bases need.
    QStringList bezStopa;
    DoprinosiKoda doprinosiKoda(conn);
    for (const RedPovrata &r : l)
        if ((r.kod.isEmpty() || doprinosiKoda(r.kod).isEmpty()) && !bezStopa.contains(r.kod))
            bezStopa << r.kod;
    if (!bezStopa.isEmpty()) {
        QStringList osnovi;
        auto rs2 = conn.query(QStringLiteral("SELECT DISTINCT i.OsnovID, b.KontirId FROM IOPPD i LEFT JOIN IOPPDOsnov b "
                                             "ON b.OsnovID = i.OsnovID INNER JOIN IOPDobr z ON z.ZaglavljeID = i.ZaglavljeID "
                                             "WHERE COALESCE(i.Broj, z.Broj) = ? ORDER BY i.OsnovID"),
                              {broj});
        for (; !rs2->eof(); rs2->moveNext()) {
            QString kod = rs2->value(1).toString().trimmed();
            if (kod.isEmpty())
                kod = glavna;
            if (bezStopa.contains(kod))
                osnovi << QStringLiteral("%1 (šifra knjiženja \"%2\")").arg(rs2->value(0).toString(), kod);
        }
        throw kovra::Error(0, QStringLiteral("Stavke obrasca IOPPD osnova %1 nemaju stope doprinosa pod svojom "
                                             "šifrom knjiženja; ništa nije knjiženo. Upišite šifru knjiženja "
                                             "osnova (IOPPDOsnov.KontirId) ili stope te šifre u doprinose.")
                                  .arg(osnovi.join(QStringLiteral(", "))));
    }
    // A month paid in several runs: each worker's basis-97 tax is the
    // month's, the run brings its share of it (what its lines withheld, the
    // header's last run the rest), booked under basis 97's code.
    QHash<QString, QString> red97;   // worker -> the key of the row his tax is booked in
    {
        Money stopaPrireza;
        glavnaSaPrirezom(conn, &stopaPrireza);
        auto red = [&](const QString &rj, const QString &kod, int status) -> RedPovrata & {
            for (RedPovrata &r : l)
                if (r.rj == rj && r.kod == kod && r.status == status)
                    return r;
            RedPovrata r;
            r.rj = rj;
            r.kod = kod;
            r.status = status;
            l.append(r);
            return l.last();
        };
        // The shares' items come summed by row: the row takes off the
        // same sum as it would worker by worker, without every item of the
        // run read into the program.
        const kovra::returns::UdeliOsnova97 udeli = kovra::returns::udeliOsnova97Zbirno(conn, broj, stopaPrireza, imaRj);
        for (const kovra::returns::ZbirStavkiUdela &s : udeli.stavke) {
            RedPovrata &r = red(imaRj ? s.rj : QString(), kodStavke(s.kontirId, s.status, glavna), s.status);
            r.porez -= s.porez;
            r.prirez -= s.prirez;
        }
        for (const kovra::returns::Udeo97 &u : udeli.udeli) {
            const QString rj = imaRj ? u.rj : QString();
            const QString kod97 = kodStavke(u.kontirId97, sifre::Zaposlen, glavna);
            red97.insert(u.radnik, kljucReda(rj, kod97, sifre::Zaposlen));
            RedPovrata &r = red(rj, kod97, sifre::Zaposlen);
            r.porez += u.porez;
            r.prirez += u.prirez;
        }
        std::stable_sort(l.begin(), l.end(), [](const RedPovrata &a, const RedPovrata &b) {
            return a.rj != b.rj ? a.rj < b.rj : a.kod < b.kod;
        });
    }
    // The tax booked for payment, and the surtax on it, is the return's less
    // what was paid before; the return's items keep the month's tax whole.
    QHash<QString, QList<Money>> uplaceno =
        uplacenPre ? uplacenPorez(conn, broj, glavna, imaRj, red97) : QHash<QString, QList<Money>>();
    QHash<QString, QList<RedPovrata::Novozaposleni>> novi = novozaposleni(conn, broj, glavna, imaRj);
    for (RedPovrata &r : l) {
        const QString k = kljucReda(imaRj ? r.rj : QString(), r.kod, r.status);
        r.uplaceno = uplaceno.take(k);
        for (const Money &u : r.uplaceno)
            r.porez -= u;
        r.novozaposleni = novi.take(k);
    }
    return l;
}

RekapIshod rekapitulacijaIzIoppda(kovra::db::Connection &conn, const RekapObracun &obracun, const RekapOpcije &opcije)
{
    return uTransakciji(conn, QStringLiteral("PopuniRekapitulacijuIzIOPPD"), [&](Koraci &korak) {
        const qint32 broj = obracun.broj;
        // What it writes and reads before it reads the return, done again
        // after a fill of the return (below): it then books what one built
        // after it would (RekapIzObracuna.cpp, `izgradi`), whatever the fill
        // wrote (the rates of the booking code it gives a new basis 97, the
        // database's own fill procedure on a server that has one).
        // The lines' sums read before a fill of the return still stand
        // after it when the fill wrote none of them and nobody else could:
        // on one snapshot (an embedded file's transaction, which also holds
        // its write lock, or a server's repeatable read), or under the
        // close's guard with the run's header held for update, against the
        // share lock every write of the run's lines takes (the close holds
        // it already; asked again here, before the lines are read, so that
        // the proof does not rest on the caller).
        bool linijeStoje = conn.snapshotTransaction();
        if (!linijeStoje && conn.kind() == kovra::db::Kind::Server && gradnjaUCuvaru(conn)) {
            conn.scalar(QStringLiteral("SELECT Zakljucen FROM Obracun0 WHERE Broj = ? FOR UPDATE"), {broj});
            linijeStoje = true;
        }
        ZbirLinija linije;
        auto pripremi = [&](bool citajLinije) {
            conn.execute(
                QStringLiteral("UPDATE Doprinosi SET Iznos = 0, bOsnovica = 0, Obracunato = 0, Isplaceno = 0"));
            conn.execute(QStringLiteral("UPDATE Doprinosi SET Stopa = ? WHERE Doprinos = '001' AND Stopa = 0"),
                         {opcije.porezStopa1});
            if (!citajLinije)
                return;
            // The run's lines read once for all this needs of them.
            linije = zbirLinija(conn, broj);
            if (linije.nezaokruzen)
                korak(QStringLiteral("Zaokruživanje neto iznosa obračuna"), [&] { zaokruziNeto(conn, broj); });
        };
        pripremi(true);
        if (linije.linija < 0)
            return;
        osigurajPogled(conn, QStringLiteral("IOPPDRekapZbirno"));
        osigurajPogled(conn, QStringLiteral("IOPPDRekapZbirnoK"));
        isprazniTabelu(conn, QStringLiteral("Rekap"));

        QList<RedPovrata> povrat = citajPovrat(conn, QStringLiteral("IOPPDRekapZbirnoK"), broj, linije.uplacenPre);
        if (povrat.isEmpty()) {
            // The month's return is filled from the run, without a question.
            if (popuniIoppd()) {
                bool samoPovrat = false;
                korak(QStringLiteral("Popunjavanje obrasca IOPPD za %1/%2").arg(obracun.mesec, obracun.godina),
                      [&] { samoPovrat = popuniIoppd()(conn, obracun.godina, obracun.mesec, broj); });
                // Its nets rounded before the fill, the lines read then are
                // what a reading now would give.
                pripremi(!(samoPovrat && linijeStoje));
                popunilaPovrat(conn);
                povrat = citajPovrat(conn, QStringLiteral("IOPPDRekapZbirnoK"), broj, linije.uplacenPre);
            }
            if (povrat.isEmpty()) {
                korak.neuspeh(QStringLiteral("Obrazac IOPPD za %1/%2 nema stavki obračuna %3")
                                  .arg(obracun.mesec, obracun.godina)
                                  .arg(broj),
                              kovra::Error(0, QStringLiteral("nema stavki")));
                return;
            }
        }

        RekapStanje novo = stanje();
        struct Upis {
            Money iznos, osnovica;
            std::optional<Money> stopa;
            bool postavljen = false;   // "506": the return's amount, once per code
        };
        QMap<QPair<QString, QString>, Upis> upisi;
        struct RekapRed {
            Money neto, bruto, porez, doprinosi, doprinosi2, prirez, sindikat;
        };
        QMap<QString, RekapRed> rekap;
        Money T = opcije.porezStopa1;
        DoprinosiKoda doprinosiKoda(conn);
        Money stopaGlavne;
        const QString glavna = glavnaSaPrirezom(conn, &stopaGlavne);

        for (const RedPovrata &v : povrat) {
            const Money G = v.bruto;
            novo.BrutoRedovan = G;
            RekapRed &rr = rekap[v.kod];
            rr.neto += v.neto;
            rr.bruto += G;
            rr.porez += v.porez;
            for (const DoprinosRed &r : doprinosiKoda(v.kod)) {
                const QString &d = r.doprinos;
                Upis &u = upisi[{v.kod, d}];
                if (d == QLatin1String("999"))
                    continue;
                if (d == QLatin1String("001")) {
                    u.osnovica += G;
                    u.iznos += v.porez.round2() - v.porezKrizni.round2();
                    if (realna(v.kod))
                        T = r.stopa;
                } else if (d == QLatin1String("006")) {
                    u.osnovica += v.brutoKrizni;
                    u.iznos += v.porezKrizni.round2();
                } else if (d == QLatin1String("101") || d == QLatin1String("102") || d == QLatin1String("103")) {
                    const Money x = (d == QLatin1String("101") ? v.pio : d == QLatin1String("102") ? v.zdravstvo : v.nezaposleni).round2();
                    u.osnovica += G;
                    u.iznos += x;
                    rr.doprinosi += x;
                } else if (d == QLatin1String("201") || d == QLatin1String("202") || d == QLatin1String("203") ||
                           d == QLatin1String("204")) {
                    const Money x = (d == QLatin1String("201")   ? v.ppio
                                     : d == QLatin1String("202") ? v.pzdravstvo
                                     : d == QLatin1String("203") ? v.pnezaposleni
                                                                 : v.pfondRada)
                                        .round2();
                    u.osnovica += G;
                    u.iznos += x;
                    rr.doprinosi2 += x;
                } else if (d == QLatin1String("507")) {
                    if (v.kod == QLatin1String("170")) {
                        const Money S = naStopu(T, G) + v.porezKrizni.round2();
                        const Money x = naStopu(r.stopa, S);
                        u.osnovica += S;
                        u.iznos += x;
                        rr.prirez += x;
                        continue;
                    }
                    const KodPrireza kp = kodPrireza(v.kod, glavna);
                    Upis &cilj = kp.glavna ? upisi[{kp.kod, d}] : u;
                    const Money x = prirezPovrata(v, kp.glavna ? stopaGlavne : r.stopa);
                    cilj.osnovica += v.porez;
                    cilj.iznos += x;
                    (kp.glavna ? rekap[kp.kod] : rr).prirez += x;
                } else if (d == QLatin1String("506") && realna(v.kod)) {
                    if (r.stopa.isZero() || u.postavljen)
                        continue;
                    const Invalidi inv = pravilo506(linije.linija, obracun.godina, obracun.mesec, opcije.prosecanBruto);
                    // A month with few workers owes nothing here, but the
                    // configured rate stays for the months that follow.
                    if (!inv.stopa.isZero())
                        u.stopa = inv.stopa;
                    u.osnovica = inv.osnovica;
                    // The header declares the month's amount once; the run
                    // pays its share of it (the first run of the month the
                    // amount, a later one what it changed).
                    u.iznos = fond506Povrata(conn, broj, v.invalidi.round2(), opcije.prosecanBruto);
                    novo.IznosDoprinosa506 = u.iznos;
                    u.postavljen = true;
                    rr.doprinosi2 += u.iznos;
                } else if (d == QLatin1String("502")) {
                    if (!v.sindikatBruto)
                        continue;
                    const Money x = naStopu(r.stopa, *v.sindikatBruto);
                    u.osnovica += *v.sindikatBruto;
                    u.iznos += x;
                    rr.sindikat += x;
                } else if (r.stopa > Money()) {
                    const Money x = naStopu(r.stopa, G);
                    u.osnovica += G;
                    u.iznos += x;
                    rr.doprinosi2 += x;
                }
            }
        }

        // The union dues are what the run's lines deduct and the union's
        // orders pay; the return does not carry them. They are shown in the
        // employer's municipality's row.
        {
            QString realni;
            for (auto it = rekap.begin(); it != rekap.end(); ++it) {
                it->sindikat = Money();
                if (realni.isEmpty() && realna(it.key()))
                    realni = it.key();
            }
            if (!realni.isEmpty())
                rekap[realni].sindikat = linije.sindikat;
        }

        novo.ZbirDoprinosa201 = novo.ZbirDoprinosa202 = novo.ZbirDoprinosa203 = Money();
        novo.ZbirDoprinosa204 = novo.ZbirDoprinosa507 = Money();
        for (auto it = upisi.cbegin(); it != upisi.cend(); ++it) {
            // Named references, not a structured binding: clang 14 cannot capture those.
            const QString &opstina = it.key().first;
            const QString &doprinos = it.key().second;
            const Upis &u = it.value();
            if (doprinos == QLatin1String("201")) novo.ZbirDoprinosa201 += u.iznos;
            else if (doprinos == QLatin1String("202")) novo.ZbirDoprinosa202 += u.iznos;
            else if (doprinos == QLatin1String("203")) novo.ZbirDoprinosa203 += u.iznos;
            else if (doprinos == QLatin1String("204")) novo.ZbirDoprinosa204 += u.iznos;
            else if (doprinos == QLatin1String("507")) novo.ZbirDoprinosa507 += u.iznos;
            korak(QStringLiteral("Doprinos %1 šifre %2").arg(doprinos, opstina), [&] {
                if (u.stopa)
                    conn.execute(QStringLiteral("UPDATE Doprinosi SET Iznos = ?, bOsnovica = ?, Stopa = ? "
                                                "WHERE Opstina = ? AND Doprinos = ?"),
                                 {u.iznos, u.osnovica, *u.stopa, opstina, doprinos});
                else
                    conn.execute(QStringLiteral("UPDATE Doprinosi SET Iznos = ?, bOsnovica = ? "
                                                "WHERE Opstina = ? AND Doprinos = ?"),
                                 {u.iznos, u.osnovica, opstina, doprinos});
            });
        }
        for (auto it = rekap.cbegin(); it != rekap.cend(); ++it) {
            const RekapRed &r = it.value();
            korak(QStringLiteral("Red rekapitulacije %1").arg(it.key()), [&] {
                conn.execute(QStringLiteral("INSERT INTO Rekap (Opstina, Neto, Bruto, Porez, Doprinosi, Doprinosi2, "
                                            "Prirez, Sindikat, Osiguranje) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                             {it.key(), r.neto, r.bruto, r.porez, r.doprinosi, r.doprinosi2, r.prirez, r.sindikat});
            });
        }
        stanje() = novo;
    });
}

} // namespace kovra::recap::detail
