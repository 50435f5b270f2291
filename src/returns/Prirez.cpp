#include "Prirez.h"
#include "Udeo97.h"

#include "core/Options.h"
#include "calc/Sifre.h"
#include "schema/ReturnsTables.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"

#include <QMap>
#include <QSet>

#include <utility>

namespace kovra::returns {

using kovra::Money;
using kovra::Value;
using kovra::db::Connection;
namespace sifre = kovra::calc::sifre;

namespace {

const QString kNazivPrireza = QStringLiteral("Prirez porezu na dohodak fizickih lica");


const kovra::db::TableDef &tabelaPrireza()
{
    const auto *t = kovra::db::SchemaRegistry::global().table(QStringLiteral("Prirez"));
    if (!t)
        throw kovra::Error(0, QStringLiteral("Tabela Prirez nije u šemi programa"));
    return *t;
}

// A text cut to the width of its column.
QString zaKolonu(const QString &tekst, const QString &kolona)
{
    const auto *c = tabelaPrireza().column(kolona);
    return c && c->size > 0 ? tekst.left(c->size) : tekst;
}

} // namespace

void DodajDoprinos507(Connection &conn)
{
    kovra::db::inTransaction(conn, [&] {
        if (conn.scalar(QStringLiteral("SELECT COUNT(*) FROM DoprinosiSifre WHERE Doprinos = '507'")).toInt() == 0)
            conn.execute(QStringLiteral("INSERT INTO DoprinosiSifre (Doprinos, Naziv) VALUES ('507', ?)"), {kNazivPrireza});
        auto rs = conn.query(QStringLiteral("SELECT Opstina FROM Doprinosi WHERE Doprinos = '001' AND Opstina NOT IN "
                                            "(SELECT Opstina FROM Doprinosi WHERE Doprinos = '507') ORDER BY Opstina"));
        for (; !rs->eof(); rs->moveNext())
            conn.execute(QStringLiteral("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa, Osnovica, ziro_rac) "
                                        "VALUES (?, '507', 13, 'POREZ', '55700-840-9-8009')"),
                         {rs->value("Opstina").isNullOrEmpty() ? Value(QString()) : rs->value("Opstina")});
    });
}

void pripremiPrirez(Connection &conn)
{
    kovra::db::inTransaction(conn, [&] {
        if (conn.scalar(QStringLiteral("SELECT COUNT(*) FROM Doprinosi WHERE Doprinos = '002'")).toInt() > 0) {
            conn.execute(QStringLiteral("UPDATE DoprinosiSifre SET Doprinos = '507' WHERE Doprinos = '002'"));
            conn.execute(QStringLiteral("UPDATE Doprinosi SET Doprinos = '507' WHERE Doprinos = '002'"));
        }
        kovra::db::Catalog cat(conn);
        const auto &def = tabelaPrireza();
        if (!cat.hasTable(QStringLiteral("Prirez"))) {
            for (const QString &s : kovra::db::SchemaRegistry::createTableSql(def, conn.kind()))
                conn.execute(s);
            conn.forgetPrepared();
            DodajDoprinos507(conn);
            return;
        }
        if (!cat.hasColumn(QStringLiteral("Prirez"), QStringLiteral("Iznos2"))) {
            for (const char *k : {"IznosPoreza2", "Iznos2", "IznosPoreza3", "Iznos3", "IznosPoreza4", "Iznos4"}) {
                if (cat.hasColumn(QStringLiteral("Prirez"), QString::fromLatin1(k)))
                    continue;
                conn.execute(QStringLiteral("ALTER TABLE Prirez ADD COLUMN %1")
                                 .arg(kovra::db::SchemaRegistry::columnSql(*def.column(QString::fromLatin1(k)), conn.kind())));
            }
            conn.forgetPrepared();
            conn.execute(QStringLiteral("UPDATE Prirez SET IznosPoreza2 = 0, Iznos2 = 0, IznosPoreza3 = 0, Iznos3 = 0, "
                                        "IznosPoreza4 = 0, Iznos4 = 0"));
        }
    });
}

ZapisMeseca zapisMeseca(Connection &conn, const QString &godina, const QString &mesec, const Value &isplata,
                        const kovra::core::Poslodavac &f, VrstaPrireza vrsta)
{
    return kovra::db::inTransaction(conn, [&] {
        ZapisMeseca z;
        z.id = conn.scalar(QStringLiteral("SELECT MIN(ID) FROM Prirez WHERE Godina = ? AND Mesec = ?"), {godina, mesec});
        if (!z.id.isNullOrEmpty())
            return z;
        QList<QPair<QString, Value>> v{{QStringLiteral("Godina"), godina}, {QStringLiteral("Mesec"), mesec}};
        auto tekst = [&](const char *kolona, const QString &t) {
            v.append({QString::fromLatin1(kolona), zaKolonu(t, QString::fromLatin1(kolona))});
        };
        auto isplataMeseca = [&] {
            v.append({QStringLiteral("Isplata"),
                      isplata.isNullOrEmpty() ? Value::null() : Value(zaKolonu(isplata.toString(), "Isplata"))});
        };
        // The employer's own columns, from the employer record.
        auto podaciFirme = [&] {
            tekst("Firma", f.FirmaNaziv);
            tekst("Adresa", f.FirmaAdresa);
            tekst("Mesto", f.FirmaMesto);
            tekst("Telefon", f.FirmaTelefon);
            tekst("PIB", f.FirmaPIB);
            tekst("SifraDelatnosti", f.FirmaSifraDelatnosti);
        };
        bool izFirme = true;
        if (vrsta == VrstaPrireza::JednaLinija) {
            // The older window carries the latest earlier month of the year.
            auto rs = conn.query(QStringLiteral("SELECT * FROM Prirez WHERE Godina = ? AND Mesec < ? ORDER BY Mesec DESC"),
                                 {godina, mesec});
            if (!rs->eof()) {
                izFirme = false;
                for (const char *k : {"Firma", "Adresa", "Mesto", "Telefon", "PIB", "RegBroj", "SifraDelatnosti",
                                      "OvlRadnik", "PIBRadnika", "TelRadnika", "AdresaRadnika"})
                    tekst(k, rs->value(QLatin1String(k)).toString());
            } else {
                isplataMeseca();
                podaciFirme();
                izFirme = false;
            }
        }
        if (izFirme) {
            auto rs = conn.query(QStringLiteral("SELECT * FROM Prirez ORDER BY Godina DESC, Mesec DESC"));
            const bool imaRanijih = !rs->eof();
            if (imaRanijih) {
                tekst("RegBroj", f.FirmaRegBroj);
                tekst("AdresaRadnika", rs->value("AdresaRadnika").toString());
            } else {
                isplataMeseca();
            }
            podaciFirme();
            tekst("OvlRadnik", f.FirmaDirektor);
            tekst("PIBRadnika", f.FirmaPIBRadnika);
            tekst("TelRadnika", f.FirmaTelefon);
        }
        QStringList kolone;
        kovra::db::Params p;
        for (const auto &[k, x] : v) {
            kolone << k;
            p << x;
        }
        conn.execute(QStringLiteral("INSERT INTO Prirez (%1) VALUES (%2)").arg(kolone.join(QStringLiteral(", ")),
                                                                             kovra::db::sql::placeholders(kolone.size())),
                     p);
        z.id = conn.scalar(QStringLiteral("SELECT MIN(ID) FROM Prirez WHERE Godina = ? AND Mesec = ?"), {godina, mesec});
        z.dodat = true;
        return z;
    });
}

std::optional<IznosiPrireza> izracunajPrirez(Connection &conn, const QString &godina, const QString &mesec,
                                            bool izIoppda, VrstaPrireza vrsta)
{
    // From the lines the four-line return declares what the orders pay:
    // the surtax of every worker whose tax they pay, the non-residents' and
    // the newly employed's (on the tax their relief leaves) with the others'.
    const QString status = vrsta == VrstaPrireza::JednaLinija ? sifre::sqlOporezivaPlata(QStringLiteral("o.Status"))
                           : izIoppda ? QStringLiteral("o.Status = ") + sifre::sqlBroj(sifre::Zaposlen)
                                      : QStringLiteral("o.Status IN (%1, %2, %3)")
                                            .arg(sifre::sqlBroj(sifre::Zaposlen), sifre::sqlBroj(sifre::Novozaposleni),
                                                 sifre::sqlBroj(sifre::Nerezident));
    const Value osnova = conn.scalar(QStringLiteral("SELECT SUM(COALESCE(o.Porez, 0) - COALESCE(o.UplacenPorez, 0)) "
                                                    "FROM Obracun o INNER JOIN Obracun0 h ON h.Broj = o.Broj "
                                                    "WHERE h.UGodini = ? AND h.UMesecu = ? AND ") + status,
                                     {godina, mesec});
    if (osnova.isNullOrEmpty())
        return std::nullopt;
    IznosiPrireza r;
    const Value stopa = conn.scalar(QStringLiteral("SELECT Stopa FROM Doprinosi WHERE Doprinos = '507' AND Stopa <> 0 "
                                                   "ORDER BY Opstina"));
    r.stopa = stopa.isNullOrEmpty() ? Money::fromUnits(13) : stopa.toMoney();
    auto naStopu = [&](Money porez) { return prirezIsplate(r.stopa, porez); };
    if (izIoppda && vrsta == VrstaPrireza::CetiriLinije) {
        r.izIoppda = true;
        // A return is kept under its run's month, the surtax under the month
        // the pay went out: the items taken are those of the runs paid in
        // this month (an item typed by hand goes with its header's run), so
        // a run of the month paid the next month is not taken twice. An item
        // of no run (a header typed by hand, a run deleted since) goes with
        // the runs of its month, as before items were kept by run.
        // The tax as the return is filed: a worker with a basis-97 item has
        // his whole tax on it, so the tax his other scaled items still show
        // (until "Dodaj 97" or the filing hand-off clears it) is not taken
        // a second time.
        const QString izStavkiMeseca = QStringLiteral(
            "FROM IOPPD i INNER JOIN IOPDobr z ON z.ZaglavljeID = i.ZaglavljeID "
            "LEFT JOIN IOPPDOsnov b ON b.OsnovID = i.OsnovID %1"
            "WHERE EXISTS (SELECT 1 FROM Obracun0 h WHERE h.UGodini = ? AND h.UMesecu = ? AND "
            "(h.Broj = COALESCE(i.Broj, z.Broj) OR (h.Godina = z.Godina AND h.Mesec = z.Mjesec AND NOT EXISTS "
            "(SELECT 1 FROM Obracun0 x WHERE x.Broj = COALESCE(i.Broj, z.Broj))))) ");
        const QString izStavki = izStavkiMeseca + QStringLiteral("AND i.Prirez <> 0 ");
        const QString porezStavke = jednomPorez(QStringLiteral("Porez"));
        // The surtax as the items carry it: each worker's rounded on his
        // items, as the recapitulation and the orders pay it.
        QMap<int, Money> poOsnovu, prirezOsnova, porezNovih;
        // (The newly employed's surtax is each one's line's, below: his
        // items carry it, and items of an older fill the surtax of his
        // line's whole tax.)
        auto rs = conn.query(QStringLiteral("SELECT i.OsnovID, CASE WHEN COALESCE(i.Status, 0) = %4 THEN 1 ELSE 0 END "
                                            "AS Novi, SUM(%1) AS Porez, SUM(%3) AS Prirez %2"
                                            "GROUP BY i.OsnovID, CASE WHEN COALESCE(i.Status, 0) = %4 THEN 1 ELSE 0 END")
                                 .arg(porezStavke, izStavki.arg(QString()), jednomPorez(QStringLiteral("Prirez")),
                                      sifre::sqlBroj(sifre::Novozaposleni)),
                             {godina, mesec});
        for (; !rs->eof(); rs->moveNext()) {
            const int osnov = int(rs->value("OsnovID").toInt());
            const Money porez = amountOrZero(rs->value("Porez"));
            poOsnovu[osnov] += porez;
            const Money prirezStavki = amountOrZero(rs->value("Prirez")).round2();
            // Items that carry no surtax of their own count the rate on their tax.
            if (rs->value("Novi").toInt() != 0)
                porezNovih[osnov] += porez;
            else
                prirezOsnova[osnov] += prirezStavki.isZero() ? naStopu(porez) : prirezStavki;
        }
        // A month paid in several runs: each run paid in this month brings
        // its share of the workers' basis-97 tax (what its lines withheld,
        // the header's last run the rest), as its recapitulation pays it.
        QSet<std::pair<qint64, QString>> uDelu97;   // run and worker whose tax the run books under basis 97
        {
            auto ob = conn.query(QStringLiteral("SELECT Broj FROM Obracun0 WHERE UGodini = ? AND UMesecu = ?"),
                                 {godina, mesec});
            for (; !ob->eof(); ob->moveNext()) {
                for (const Udeo97 &u : udeliOsnova97(conn, qint32(ob->value(0).toInt()), r.stopa)) {
                    uDelu97.insert({qint64(ob->value(0).toInt()), u.radnik});
                    for (const StavkaUdela &st : u.stavke) {
                        poOsnovu[st.osnov] -= st.porez;
                        prirezOsnova[st.osnov] -= st.prirez;
                    }
                    poOsnovu[sifre::OsnovZbirnogPoreza] += u.porez;
                    prirezOsnova[sifre::OsnovZbirnogPoreza] += u.prirez;
                }
                // Each newly employed worker with a relief pays his line's
                // surtax, on all the tax his items state (his travel item
                // and his basis-6 item share the tax his line withholds
                // rounded once), booked on the basis that carries most of
                // it; the rest of their tax the rate.
                for (const NovozaposleniObracuna &n : novozaposleniObracuna(conn, qint32(ob->value(0).toInt()))) {
                    QMap<int, Money> poOsnovuRadnika;
                    Money porezRadnika;
                    for (const StavkaUdela &st : n.stavke) {
                        poOsnovuRadnika[st.osnov] += st.porez;
                        porezRadnika += st.porez;
                    }
                    auto najvise = poOsnovuRadnika.cbegin();
                    for (auto it = poOsnovuRadnika.cbegin(); it != poOsnovuRadnika.cend(); ++it) {
                        if (it.value() > najvise.value())
                            najvise = it;
                        porezNovih[it.key()] -= it.value();
                    }
                    if (najvise == poOsnovuRadnika.cend())
                        continue;
                    prirezOsnova[najvise.key()] += n.prirez(r.stopa, porezRadnika);
                }
            }
            for (auto it = porezNovih.cbegin(); it != porezNovih.cend(); ++it)
                prirezOsnova[it.key()] += naStopu(it.value());
        }
        // The tax a non-resident paid before the run (`UplacenPorez`) is not
        // the employer's to pay: as the recapitulation does, it comes off
        // the basis that carries most of the worker's tax in that run, or
        // basis 97 when the run brings its share of his tax there (his
        // scaled items then count none). (A newly employed worker's line
        // holds a relief there, which the return's items already leave out.)
        // Every item of the worker's run counts, also one whose surtax
        // "Dodaj 97" or the filing hand-off cleared: the tax paid before is
        // his line's, whatever his items carry.
        auto up = conn.query(
            QStringLiteral("SELECT COALESCE(i.Broj, z.Broj) AS Obr, i.Radnik, i.OsnovID, SUM(%1) AS Porez, "
                           "MAX(o.UplacenPorez) AS Uplaceno %2AND o.UplacenPorez <> 0 AND COALESCE(o.Status, 0) <> %3 "
                           "GROUP BY COALESCE(i.Broj, z.Broj), i.Radnik, i.OsnovID ORDER BY 1, 2, 3")
                .arg(porezStavke, izStavkiMeseca.arg(QStringLiteral("INNER JOIN Obracun o ON o.Broj = COALESCE(i.Broj, "
                                                              "z.Broj) AND o.Radnik = i.Radnik ")),
                     sifre::sqlBroj(sifre::Novozaposleni)),
            {godina, mesec});
        QString radnik;
        qint64 obracun = -1;
        int najvise = -1;
        Money najvisePorez, uplaceno;
        auto zakljuci = [&] {
            if (najvise >= 0 && uDelu97.contains({obracun, radnik}))
                najvise = sifre::OsnovZbirnogPoreza;
            if (najvise >= 0) {
                poOsnovu[najvise] -= uplaceno;
                prirezOsnova[najvise] -= naStopu(uplaceno);
            }
            najvise = -1;
        };
        for (; !up->eof(); up->moveNext()) {
            const qint64 o = up->value("Obr").toInt();
            const QString w = up->value("Radnik").toString();
            if (o != obracun || w != radnik) {
                zakljuci();
                obracun = o;
                radnik = w;
                uplaceno = amountOrZero(up->value("Uplaceno"));
            }
            const Money porez = amountOrZero(up->value("Porez"));
            if (najvise < 0 || porez > najvisePorez) {
                najvise = int(up->value("OsnovID").toInt());
                najvisePorez = porez;
            }
        }
        zakljuci();
        for (auto it = poOsnovu.cbegin(); it != poOsnovu.cend(); ++it) {
            const int osnov = it.key();
            const int linija = (osnov == 63 || osnov == 64) ? 1 : osnov == 65 ? 2 : osnov == 66 ? 3 : 0;
            r.porez[linija] += it.value();
            r.prirez[linija] += prirezOsnova.value(osnov);
        }
        return r;
    }
    r.porez[0] = osnova.toMoney();
    // Each worker's surtax rounded on his line, as the return's items and
    // the recapitulation round it (a later payout of the month: the month's
    // surtax so far less the earlier payouts').
    // A newly employed worker's relief is of his month's tax as of each
    // payout, as the recapitulation pays it (`uplacenoPreSql`).
    auto linije = conn.query(QStringLiteral("SELECT o.Status, COALESCE(o.Porez, 0) AS Porez, COALESCE(o.UplacenPorez, 0) "
                                            "AS Uplaceno, COALESCE(o.PorezPre, 0) AS PorezPre, %1 AS UplacenoPre "
                                            "FROM Obracun o INNER JOIN Obracun0 h ON h.Broj = o.Broj "
                                            "WHERE h.UGodini = ? AND h.UMesecu = ? AND ")
                                 .arg(uplacenoPreSql(QStringLiteral("o"))) + status,
                             {godina, mesec});
    for (; !linije->eof(); linije->moveNext())
        r.prirez[0] += prirezLinije(r.stopa, int(linije->value("Status").toInt()), amountOrZero(linije->value("Porez")),
                                    amountOrZero(linije->value("PorezPre")), amountOrZero(linije->value("Uplaceno")),
                                    amountOrZero(linije->value("UplacenoPre")));
    return r;
}

bool ObracunajPrirez(Connection &conn, const Value &id, const QString &godina, const QString &mesec, bool izIoppda,
                     VrstaPrireza vrsta)
{
    const auto r = izracunajPrirez(conn, godina, mesec, izIoppda, vrsta);
    if (!r)
        return false;
    kovra::db::inTransaction(conn, [&] {
        if (r->izIoppda)
            conn.execute(QStringLiteral("UPDATE Prirez SET Stopa = ?, IznosPoreza = ?, Iznos = ?, IznosPoreza2 = ?, "
                                        "Iznos2 = ?, IznosPoreza3 = ?, Iznos3 = ?, IznosPoreza4 = ?, Iznos4 = ? WHERE ID = ?"),
                         {r->stopa, r->porez[0], r->prirez[0], r->porez[1], r->prirez[1], r->porez[2], r->prirez[2],
                          r->porez[3], r->prirez[3], id});
        else
            conn.execute(QStringLiteral("UPDATE Prirez SET Stopa = ?, IznosPoreza = ?, Iznos = ? WHERE ID = ?"),
                         {r->stopa, r->porez[0], r->prirez[0], id});
    });
    return true;
}

QString predlogIzvestaja(const QString &opstinaFirme, const QString &opstinaPosebnogPrireza)
{
    if (!opstinaPosebnogPrireza.isEmpty() && opstinaFirme.toUpper().startsWith(opstinaPosebnogPrireza.toUpper()))
        return QStringLiteral("PRIREZOP");
    return QStringLiteral("PRIREZ");
}

} // namespace kovra::returns
