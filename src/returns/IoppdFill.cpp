#include "IoppdFill.h"

#include "BasesExchange.h"
#include "IoppdOtisak.h"
#include "IoppdWorkingCopy.h"
#include "PaymentBases.h"
#include "ReturnItems.h"
#include "schema/IoppdTableSetup.h"

#include "calc/Engine.h"
#include "calc/Sifre.h"
#include "core/Options.h"
#include "core/OtisakObracuna.h"
#include "core/StopeObracuna.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/types/Error.h"

#include <QFileInfo>

#include <optional>

namespace kovra::returns {

using kovra::Money;
using kovra::db::Connection;
namespace sifre = kovra::calc::sifre;

namespace {

[[noreturn]] void odbij(const QString &opis) { throw PopunaOdbijena(opis); }

// The month's header the fill writes into: its first, or -1 when it has none.
qint32 zaglavljeMeseca(Connection &conn, const QString &godina, const QString &mesec)
{
    auto z = conn.query("SELECT ZaglavljeID FROM IOPDobr WHERE Godina = ? AND Mjesec = ? ORDER BY ZaglavljeID",
                        {godina, mesec});
    return z->eof() ? -1 : qint32(z->value(0).toInt());
}

// The run of the month: its only run, or the current one among several.
qint32 obracunMeseca(Connection &conn, const QString &godina, const QString &mesec, qint32 tekuci)
{
    QList<qint32> brojevi;
    auto rs = conn.query("SELECT Broj FROM Obracun0 WHERE Godina = ? AND Mesec = ? ORDER BY Broj", {godina, mesec});
    for (; !rs->eof(); rs->moveNext())
        brojevi << qint32(rs->value(0).toInt());
    if (brojevi.isEmpty())
        odbij(QStringLiteral("Za %1/%2 nema obračuna.").arg(mesec, godina));
    if (brojevi.size() == 1)
        return brojevi.first();
    if (!brojevi.contains(tekuci))
        odbij(QStringLiteral("Za %1/%2 postoji više obračuna; u glavnom prozoru izaberite onaj iz koga se "
                             "popunjava obrazac.").arg(mesec, godina));
    return tekuci;
}

void proveriRadnike(Connection &conn, qint32 n)
{
    QStringList nema;
    auto rs = conn.query("SELECT DISTINCT o.Radnik FROM Obracun o LEFT JOIN Radnik r ON r.Radnik = o.Radnik "
                         "WHERE o.Broj = ? AND o.Bruto <> 0 AND r.Radnik IS NULL ORDER BY o.Radnik",
                         {n});
    for (; !rs->eof(); rs->moveNext())
        nema << rs->value(0).toString().trimmed();
    if (!nema.isEmpty())
        odbij(QStringLiteral("Radnici obračuna nisu u šifarniku radnika: %1.").arg(nema.join(QStringLiteral(", "))));
}

void proveriOsnove(Connection &conn, const QList<int> &potrebni)
{
    for (int id : potrebni)
        if (conn.scalar("SELECT OsnovID FROM IOPPDOsnov WHERE OsnovID = ?", {id}).isNullOrEmpty())
            odbij(QStringLiteral("Nema osnova isplate %1 u šifarniku osnova isplate.").arg(id));
}

} // namespace

void pripremiIOPPD(Connection &conn)
{
    // The tables are made and given their bases in one step: an exchange
    // file that is refused leaves no tables behind, so the next attempt
    // makes and seeds them again. Tables that are there stay (nothing
    // drops them): no transaction is opened only to find them there, which
    // on an embedded file took the file's write lock on every fill. (The
    // making asks again inside its transaction.)
    if (!kovra::db::Catalog(conn).hasTable(QStringLiteral("IOPPD")))
      kovra::db::inTransaction(conn, [&] {
        if (createIoppdTables(conn)) {
            // A new table takes the bases of the exchange file beside the
            // program, else the default bases.
            const QString razmena = putanjaRazmeneOsnova();
            if (QFileInfo::exists(razmena))
                UvozIOPPDOsnov(conn, razmena, false);
            else
                seedDefaultBases(conn, prvaOpstinaDoprinosa(conn));
        }
    });
    upgradeIoppdTables(conn);
    // The bases the fill adds where they are missing: when both are there
    // the adding has nothing to do, and is not asked in a transaction of
    // its own (the fill checks inside its own that the basis-97 one is
    // still there).
    if (conn.scalar("SELECT COUNT(*) FROM IOPPDOsnov WHERE OsnovID IN (?, ?)",
                    {sifre::OsnovKrizniPorez, sifre::OsnovZbirnogPoreza})
            .toInt() < 2)
      ensureReturnBases(conn);
}

PravilaPopune pravilaPrograma()
{
    const auto &o = kovra::core::opcije();
    const auto &s = kovra::calc::engine().stope();
    PravilaPopune p;
    p.popuniStari = o.bIoppdPopuniStari;
    p.procBolDo60 = o.iProcBolDo60;
    p.procBolOd60 = o.iProcBolOd60;
    p.osnovIdStatus9 = o.iOsnovIdStatus9;
    p.stopa204 = s.StopaDoprinosa204;
    p.stopaPrireza = s.StopaPrireza;
    p.prosecanBrutoPrGod = o.cProsecanBrutoPrGod;
    p.porezOslobodjen = s.PorezOslobodjen;
    p.porezGornjaGranica = s.PorezGornjaGranica;
    p.porezStopa2 = s.PorezStopa2;
    p.porezStopa3 = s.PorezStopa3;
    p.porezDonjaGranica = s.PorezDonjaGranica;
    p.porezStopa1 = s.PorezStopa1;
    return p;
}

QString tekstNeuspelePopune(const QString &opis)
{
    return QStringLiteral("Prepis podataka nije uspeo, desila se greska: ") + opis;
}

IshodPopune PopuniIOPPD(Connection &conn, const QString &godina, const QString &mesec, bool ponistiPorez,
                        qint32 tekuciObracun, const PravilaPopune &p)
{
    IshodPopune ishod;
    pripremiIOPPD(conn);

    // The database's own fill, when the server has one: it gets the current run.
    if (conn.kind() == kovra::db::Kind::Server && kovra::db::Catalog(conn).hasProcedure(QStringLiteral("IOPPDPopuni"))) {
        kovra::core::odbijAkoSuStopeIzmenjene(conn, tekuciObracun);
        kovra::db::inTransaction(conn, [&] {
            conn.execute("SELECT IOPPDPopuni(CAST(? AS INTEGER))", {tekuciObracun});
            kovra::core::zapamtiOtisakIoppda(conn, tekuciObracun);
        });
        ishod.procedurom = true;
        ishod.obracun = tekuciObracun;
        ishod.zaglavlje = conn.scalar("SELECT MAX(ZaglavljeID) FROM IOPDobr WHERE Broj = ?", {tekuciObracun}).toInt();
        return ishod;
    }

    const qint32 n = obracunMeseca(conn, godina, mesec, tekuciObracun);
    // A run whose rates changed since its lines were computed is not filed.
    kovra::core::odbijAkoSuStopeIzmenjene(conn, n);
    // Nothing the fill reads changed since this run's last fill: the
    // return is as that fill left it, and a fill now would give it again.
    UlazPopune ulaz{godina, mesec, ponistiPorez, n, -1};
    ulaz.zaglavlje = zaglavljeMeseca(conn, godina, mesec);
    if (ulaz.zaglavlje > 0 && popunaNepromijenjena(conn, ulaz, p)) {
        ishod.zaglavlje = ulaz.zaglavlje;
        ishod.obracun = n;
        ishod.nepromijenjena = true;
        return ishod;
    }

    // The fill reads on one snapshot (unless it is part of a transaction of
    // the caller's): its mark is then that of the rows it read.
    std::optional<StanjePopune> stanje;
    kovra::core::LinijePopune procitane(conn);
    kovra::db::inSnapshotTransaction(conn, [&] {
        // Checked before anything is written (a refusal leaves the file as
        // it was), on the snapshot the items are written from: the bases
        // found here are the ones the items are written on.
        // The bases' count also counts the lines whose worker the register
        // lacks and the run's paid workers (the header's headcount): one
        // reading of the wide lines instead of three. The missing workers'
        // names are read only to refuse.
        int bezRadnika = 0, placenih = 0;
        const QList<int> osnovi = osnoviObracuna(conn, n, godina, p, &bezRadnika, &placenih);
        if (bezRadnika > 0)
            proveriRadnike(conn, n);
        QList<int> potrebni = osnovi;
        potrebni << sifre::OsnovZbirnogPoreza;
        if (p.osnovIdStatus9 == sifre::OsnovNepunoVreme)
            potrebni << sifre::OsnovNepunoVreme;
        proveriOsnove(conn, potrebni);

        qint32 h = zaglavljeMeseca(conn, godina, mesec);
        if (h <= 0) {
            const long made = conn.execute(
                "INSERT INTO IOPDobr (Godina, Mjesec, PIB, Naziv, Telefon, email, DatumPrijema, PodnosilacPIB, "
                "PodnosilacNaziv, Broj) SELECT o.Godina, o.Mesec, f.PIB, f.Firma, f.Telefon, f.email, "
                "o.DatumIsplate, f.PIBRadnika, f.Direktor, o.Broj FROM Obracun0 o, "
                "(SELECT * FROM Firma ORDER BY Firma LIMIT 1) f WHERE o.Broj = ?",
                {n});
            if (made == 0)
                odbij(QStringLiteral("Nema podataka o firmi: zaglavlje IOPPD obrasca ne može se napraviti."));
            h = qint32(conn.scalar("SELECT MAX(ZaglavljeID) FROM IOPDobr WHERE Broj = ?", {n}).toInt());
            // The return's headers join every statement that reads a
            // month's items; the server plans them from the table's
            // statistics, which otherwise never learn of a new month.
            if (conn.kind() == kovra::db::Kind::Server)
                conn.execute(QStringLiteral("ANALYZE IOPDobr"));
        }
        conn.execute("UPDATE Obracun0 SET ZaglavljeID = ? WHERE Broj = ? AND ZaglavljeID IS DISTINCT FROM ?", {h, n, h});

        // A run whose items are in the return already (filled again after a
        // correction, or by the close) is filled on a copy, and only what
        // differs is written; the first fill writes straight into the table.
        std::optional<RadnaKopijaStavki> kopija;
        if (conn.scalar("SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ?", {h, n}).toInt() > 0 &&
            RadnaKopijaStavki::moguca(conn))
            kopija.emplace(conn, h, n);
        const QString t = kopija ? RadnaKopijaStavki::tabela() : kTabelaStavki;
        auto ex = [&](const QString &text, const kovra::db::Params &params) {
            return conn.execute(naStavke(text, t), params);
        };
        // Only what an earlier fill wrote for this run goes (the copy is made without it).
        if (!kopija)
            conn.execute("DELETE FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ?", {h, n});

        upisiStavkeObracuna(conn, h, n, godina, p, osnovi,
                            t); // (the table's statistics taken there)
        ishod.iznos506 =
            NapuniInvalide(conn, h, n, p.prosecanBrutoPrGod, &ishod.upozorenje, placenih);
        // (The kept tax is put right with the items, the last of their passes.)
        PreracunajOsnovId97(conn, h, n, QString(), false, p, true, t);
        if (p.osnovIdStatus9 == sifre::OsnovNepunoVreme)
          ex("UPDATE IOPPD SET OsnovID = ? WHERE ZaglavljeID = ? AND OsnovID = "
             "? AND Radnik IN "
             "(SELECT Radnik FROM Radnik WHERE NedeljnoRadnoVreme < 40)",
             {sifre::OsnovNepunoVreme, h, sifre::OsnovZarada});
        // Every item books under its basis's code. The new items were written
        // with it; only items whose code differs from their basis's are
        // rewritten (items of other runs or typed by hand, items moved to
        // basis 9), and an item without a basis has none. A join, not a
        // subquery per item: the server would plan (and compile) the latter
        // as if it were costly. SQLite looks the basis up by its key for
        // each item in one pass over the header's items; the join and the
        // second pass each walked them again.
        // On the server one pass over the header's items (joined to the
        // bases, a basis missing giving none) lists the places of the items
        // off their basis's code, and only those items are looked at again,
        // by their place, the basis looked up for each: usually none, so no
        // second pass, and the few the server plans for are not costly. The
        // item's own conditions are asked again: a row another workstation
        // rewrote meanwhile is found at its new place and rewritten only if
        // it is still off its basis's code.
        // On an embedded file the run's items of the header are all written
        // by this fill (an earlier fill's are gone or left out of the copy):
        // those of the bases its lines gave and the basis-97 items were
        // written with their basis's code, and no pass since moved them to
        // another basis (the part-time move makes them basis 9, and the
        // crisis items of basis 82 were written without a code: both are
        // looked at). The header's index holds the run and the basis, so
        // the engine passes over those items in the index without reading
        // their rows, which was most of the pass.
        if (conn.kind() == kovra::db::Kind::Embedded) {
          QList<int> zapisani;
          for (int o : osnovi)
            if (o != sifre::OsnovNepunoVreme && o != sifre::OsnovKrizniPorez)
              zapisani << o;
          zapisani << sifre::OsnovZbirnogPoreza;
          kovra::db::Params params{h, n};
          for (int o : std::as_const(zapisani))
            params << o;
          ex(QStringLiteral("UPDATE IOPPD SET KontirId = (SELECT os.KontirId FROM IOPPDOsnov os "
                            "WHERE os.OsnovID = IOPPD.OsnovID) WHERE ZaglavljeID = ? AND "
                            "NOT (Broj IS ? AND OsnovID IN (%1)) AND "
                            "KontirId IS NOT (SELECT os.KontirId FROM IOPPDOsnov os WHERE "
                            "os.OsnovID = IOPPD.OsnovID)")
                 .arg(kovra::db::sql::placeholders(int(zapisani.size()))),
             params);
        } else {
          ex("UPDATE IOPPD SET KontirId = (SELECT os.KontirId FROM IOPPDOsnov os "
             "WHERE os.OsnovID = IOPPD.OsnovID) WHERE ctid = ANY (ARRAY(SELECT i.ctid "
             "FROM IOPPD i LEFT JOIN IOPPDOsnov os ON os.OsnovID = i.OsnovID "
             "WHERE i.ZaglavljeID = ? AND i.KontirId IS DISTINCT FROM os.KontirId)) "
             "AND ZaglavljeID = ? AND KontirId IS DISTINCT FROM "
             "(SELECT os.KontirId FROM IOPPDOsnov os WHERE os.OsnovID = IOPPD.OsnovID)",
             {h, h});
        }
        if (ponistiPorez)
          ex("UPDATE IOPPD SET Porez = 0, Prirez = 0 WHERE ZaglavljeID = ? AND "
             "OsnovID <> ? AND "
             "OsnovID IN (SELECT OsnovID FROM IOPPDOsnov WHERE Skaliran <> 0)",
             {h, sifre::OsnovZbirnogPoreza});
        // What reads the return next (the close's recapitulation, the
        // orders) is planned from the table's statistics: the sample taken
        // while the items were written knows nothing of the basis-97 items
        // and the passes' changes after it, and the server then planned the
        // tax-once rule's join as one basis-97 item, looped per item
        // (minutes at 50,000 workers). The copy's own writing takes them.
        if (kopija)
          kopija->upisi();
        else
          analizirajStavke(conn, kTabelaStavki);
        ishod.zaglavlje = h;
        ulaz.zaglavlje = h;
        // The lines the return now follows (core/OtisakObracuna.h); on an
        // embedded file read once for that mark and the fill's own.
        // (A fill inside a transaction of another kind leaves no mark: the
        // close then fills again.)
        const std::optional<LinijeUlaza> linije =
            conn.snapshotTransaction() ? procitajLinijeUlaza(conn, ulaz) : std::nullopt;
        // On a server the lines' places and writers taken there serve the
        // fill's own mark too: one snapshot, and the fill writes no line.
        QString mjestaLinija;
        kovra::core::zapamtiOtisakIoppda(conn, n, linije ? linije->stavki : QString(), &mjestaLinija);
        if (conn.snapshotTransaction())
            zapamtiPopunu(conn, ulaz, p, otisakUlaza(conn, ulaz, p, linije ? &*linije : nullptr, mjestaLinija),
                          &stanje);
    });
    procitane.potvrdi();
    // Committed (not part of a transaction of the caller's, which could yet be undone).
    if (stanje && conn.transactionLevel() == 0)
        zapamtiStanjePopune(conn, *stanje);
    ishod.obracun = n;
    return ishod;
}

} // namespace kovra::returns
