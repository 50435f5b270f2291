#include "ReturnItems.h"

#include "schema/IoppdTableSetup.h"

#include "calc/LineStages.h"
#include "calc/Sifre.h"
#include "platform/db/Connection.h"
#include "platform/db/PgCopy.h"
#include "platform/db/Schema.h"
#include "platform/db/Recordset.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/types/Error.h"

#include <QHash>

#include <type_traits>

namespace kovra::returns {

using kovra::Money;
using kovra::Value;
using kovra::db::Connection;
namespace sifre = kovra::calc::sifre;

Money porez97(const Money &g, int godina, const PravilaPopune &p)
{
    if (godina < 2022)
        return Money();
    // The scale the run line withholds by: the month's tax of a worker is
    // one figure on his lines and on his basis-97 item.
    kovra::calc::RateSet r;
    r.PorezOslobodjen = p.porezOslobodjen;
    r.PorezDonjaGranica = p.porezDonjaGranica < p.porezOslobodjen ? p.porezOslobodjen : p.porezDonjaGranica;
    r.PorezGornjaGranica = p.porezGornjaGranica;
    r.PorezStopa1 = p.porezStopa1;
    r.PorezStopa2 = p.porezStopa2;
    r.PorezStopa3 = p.porezStopa3;
    return kovra::calc::porezPoSkali(g, r);
}

void PreracunajOsnovId97(Connection &conn, qint32 h, qint32 broj, const QString &radnik, bool ponistiPorez,
                         const PravilaPopune &p, bool sifraOsnova, const QString &tabela)
{
    auto ex = [&](const QString &text, const kovra::db::Params &params) {
        return conn.execute(naStavke(text, tabela), params);
    };
    // A worker's progressive tax is that of his month: every scaled item of
    // the header, whichever run (or the clerk) wrote it, and one basis-97
    // item per worker and header, made by the run that first needs it.
    // Per worker: the sums over the scaled items, and whether the basis-97
    // item exists already. A newly employed worker's items (status 2) are
    // not on the scale: his line withholds the tax of his relief's rule,
    // which his items state, so however much sick, maternity and travel
    // pay he has, no basis-97 item adds the scale's tax to it.
    const QString osnov97 = sifre::sqlBroj(sifre::OsnovZbirnogPoreza);
    QString sql = QStringLiteral("SELECT i.Radnik, SUM(CASE WHEN i.OsnovID = %2 THEN 0 ELSE i.Bruto END), "
                                 "SUM(CASE WHEN i.OsnovID = %2 THEN 0 ELSE i.Neto END), "
                                 "SUM(CASE WHEN i.OsnovID = %2 THEN 1 ELSE 0 END) FROM IOPPD i "
                                 "INNER JOIN IOPPDOsnov os ON os.OsnovID = i.OsnovID "
                                 "WHERE i.ZaglavljeID = ? AND (i.OsnovID = %2 OR (os.Skaliran <> 0 AND "
                                 "COALESCE(i.%1, 0) <> %3))")
                      .arg(kovra::db::sql::name(QStringLiteral("Status")), osnov97,
                           sifre::sqlBroj(sifre::Novozaposleni));
    kovra::db::Params params{h};
    if (!radnik.isEmpty()) {
        sql += QStringLiteral(" AND i.Radnik = ?");
        params << radnik;
    }
    sql += QStringLiteral(" GROUP BY i.Radnik ORDER BY i.Radnik");
    struct Red { QString radnik; Money bruto, neto; bool ima97; };
    QList<Red> redovi;
    auto rs = conn.query(naStavke(sql, tabela), params);
    for (; !rs->eof(); rs->moveNext())
        redovi.append({rs->value(0).toString(), rs->value(1).toMoney(), rs->value(2).toMoney(),
                       rs->value(3).toInt() > 0});
    if (redovi.isEmpty())
        return;
    auto z = conn.query("SELECT Godina FROM IOPDobr WHERE ZaglavljeID = ?", {h});
    if (z->eof())
        throw kovra::Error(3021, QStringLiteral("Zaglavlje IOPPD obrasca %1 ne postoji.").arg(h));
    const int godina = z->value(0).toString().trimmed().toInt();
    const bool imaObracun = !conn.scalar("SELECT Broj FROM Obracun0 WHERE Broj = ?", {broj}).isNullOrEmpty();

    // New items are written many to a statement and the other scaled items'
    // tax cleared many workers at a time: a fill of thousands of workers
    // would otherwise pay a round trip per worker.
    struct Nova { QString radnik; Money bruto, porez, prirez, neto; };
    QList<Nova> nove;
    QStringList ponisti;
    // Many new items to a statement, the values bound (SQLite binds them
    // as they are).
    auto upisiIzjavama = [&] {
        const QString doCol = kovra::db::sql::name(QStringLiteral("Do"));
        const QString red = QStringLiteral("(?, CAST(? AS NUMERIC(19,4)), CAST(? AS NUMERIC(19,4)), "
                                           "CAST(? AS NUMERIC(19,4)), CAST(? AS NUMERIC(19,4)))");
        const QString text = QStringLiteral(
            "INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, PIB, PrezimeIIme, PeriodOd, PeriodDo, "
            "Bruto, Porez, PIO, Zdravstvo, Nezaposleni, PPIO, PZdravstvo, PNezaposleni, PFondRada, Prirez, Neto, "
            "Broj, %1, izvor, PorezObr%4) "
            "SELECT z.ZaglavljeID, z.Godina, z.Mjesec, r.Radnik, %6, r.JMBG, r.Prezime || ' ' || r.Ime, o0.Od, "
            "o0.%2, v.column2, v.column3, 0, 0, 0, 0, 0, 0, 0, v.column4, v.column5, o0.Broj, %7, 'obracun', 0%5 "
            "FROM (VALUES %3) v INNER JOIN Radnik r ON r.Radnik = v.column1 CROSS JOIN IOPDobr z "
            "CROSS JOIN Obracun0 o0 WHERE z.ZaglavljeID = ? AND o0.Broj = ?")
                                 .arg(kovra::db::sql::name(QStringLiteral("Status")), doCol, QStringLiteral("%3"),
                                      sifraOsnova ? QStringLiteral(", KontirId") : QString(),
                                      sifraOsnova ? QStringLiteral(", (SELECT os.KontirId FROM IOPPDOsnov os "
                                                                   "WHERE os.OsnovID = %1)").arg(osnov97)
                                                  : QString(),
                                      osnov97, sifre::sqlBroj(sifre::Zaposlen));
        constexpr int kRedova = 800;   // 4,000 bound values a statement
        for (qsizetype i = 0; i < nove.size(); i += kRedova) {
            const auto deo = nove.mid(i, kRedova);
            kovra::db::Params params;
            for (const Nova &x : deo)
                params << x.radnik << x.bruto << x.porez << x.prirez << x.neto;
            params << h << broj;
            ex(text.arg(QStringList(deo.size(), red).join(QStringLiteral(", "))), params);
        }
        nove.clear();
    };
    auto upisiNove = [&] {
        if (nove.isEmpty())
            return;
        void *pg = kovra::db::pgcopy::handle(conn);
        if (!pg) {
            upisiIzjavama();
            return;
        }
        // On the server each new item is made whole here, its period, header
        // and the worker's name and number with it, and goes in with COPY
        // (into IOPPD or the fill's copy of it): the server's driver writes
        // bound values into the statement's text, and the server parsed
        // 4,000 of them a statement, most of the cost of the item every
        // worker above the limit has.
        struct Upisan { Value pib, prezimeIIme, radnik; };
        QHash<QString, Upisan> registar;
        {
            auto r = conn.query(nove.size() == 1 ? QStringLiteral("SELECT Radnik, JMBG, Prezime, Ime FROM Radnik WHERE Radnik = ?")
                                                 : QStringLiteral("SELECT Radnik, JMBG, Prezime, Ime FROM Radnik"),
                                nove.size() == 1 ? kovra::db::Params{nove.first().radnik} : kovra::db::Params{});
            for (; !r->eof(); r->moveNext()) {
                const Value prezime = r->value(2), ime = r->value(3);
                // Joined as the statement joined them: a missing part leaves no name.
                const Value ceo = prezime.isNullOrEmpty() || ime.isNullOrEmpty()
                                      ? Value()
                                      : Value(prezime.toString() + QLatin1Char(' ') + ime.toString());
                registar.insert(r->value(0).toString(), {r->value(1), ceo, r->value(0)});
            }
        }
        auto zaglavlje = conn.query("SELECT Godina, Mjesec FROM IOPDobr WHERE ZaglavljeID = ?", {h});
        auto period = conn.query(QStringLiteral("SELECT Od, %1 FROM Obracun0 WHERE Broj = ?")
                                     .arg(kovra::db::sql::name(QStringLiteral("Do"))),
                                 {broj});
        if (zaglavlje->eof() || period->eof()) {
            nove.clear();
            return;
        }
        const Value godinaZ = zaglavlje->value(0), mjesec = zaglavlje->value(1);
        const Value od = period->value(0), doDana = period->value(1);
        const Value sifra = sifraOsnova ? conn.scalar(QStringLiteral("SELECT KontirId FROM IOPPDOsnov WHERE OsnovID = %1").arg(osnov97)) : Value();
        // The columns' types as the table has them, for COPY's text form.
        static const char *const kKolone[] = {"ZaglavljeID", "Godina", "Mjesec", "Radnik", "OsnovID", "PIB",
                                              "PrezimeIIme", "PeriodOd", "PeriodDo", "Bruto", "Porez", "PIO",
                                              "Zdravstvo", "Nezaposleni", "PPIO", "PZdravstvo", "PNezaposleni",
                                              "PFondRada", "Prirez", "Neto", "Broj", "Status", "izvor", "PorezObr",
                                              "KontirId"};
        const int kolona = int(std::size(kKolone)) - (sifraOsnova ? 0 : 1);
        QStringList imena;
        QList<int> tipovi;
        for (int i = 0; i < kolona; ++i) {
            const kovra::db::ColumnDef *c = ioppdItems().column(QString::fromLatin1(kKolone[i]));
            imena << kovra::db::sql::name(c->name);
            tipovi << kovra::db::adoTypeOf(*c);
        }
        const Value nula(0);
        // Every field but the worker's own and his amounts is the same on
        // each item: written as COPY's text once, not once an item (the
        // period's two dates alone, made text through the locale, were
        // about a twelfth of the program's part of the fill).
        const Value stalne[] = {Value(int(h)), godinaZ, mjesec, Value(), Value(sifre::OsnovZbirnogPoreza), Value(), Value(), od,
                                doDana, Value(), Value(), nula, nula, nula, nula, nula, nula, nula,
                                Value(), Value(), Value(int(broj)), Value(int(sifre::Zaposlen)),
                                Value(QStringLiteral("obracun")), nula, sifra};
        static constexpr bool kRadnikov[] = {false, false, false, true, false, true, true, false, false, true, true,
                                             false, false, false, false, false, false, false, true, true, false,
                                             false, false, false, false};
        static_assert(std::extent_v<decltype(kRadnikov)> == std::extent_v<decltype(kKolone)> &&
                      std::extent_v<decltype(stalne)> == std::extent_v<decltype(kKolone)>);
        QList<QByteArray> tekstStalnih(kolona);
        bool stalneCitljive = true;
        for (int i = 0; i < kolona; ++i)
            if (!kRadnikov[i])
                stalneCitljive = kovra::db::pgcopy::appendField(tekstStalnih[i], stalne[i], tipovi.at(i)) &&
                                 stalneCitljive;
        // A field the same on every item that is the column's constant
        // default is left to the server (most of the amounts are zeros): the
        // server then reads a third less text. The defaults are the
        // catalog's as it is now, read for each copy (another workstation's
        // upgrade may have changed one), and only a field whose text gives
        // the very value the default gives is left out.
        QList<bool> poslati(kolona, true);
        if (stalneCitljive) {
            const QHash<QString, kovra::db::pgcopy::ConstantDefault> podrazumijevane =
                kovra::db::pgcopy::constantDefaults(conn, tabela);
            for (int i = 0; i < kolona; ++i) {
                if (kRadnikov[i])
                    continue;
                const auto d = podrazumijevane.constFind(kovra::db::pgcopy::catalogName(imena.at(i)));
                if (d != podrazumijevane.cend() &&
                    kovra::db::pgcopy::sameAsDefault(*d, tekstStalnih.at(i).constData(), tekstStalnih.at(i).size()))
                    poslati[i] = false;
            }
            // (The catalog's reading ran on the connection: its handle asked again.)
            pg = kovra::db::pgcopy::handle(conn);
            if (!pg) {
                upisiIzjavama();
                return;
            }
        }
        QStringList poslane;
        for (int i = 0; i < kolona; ++i)
            if (poslati.at(i))
                poslane << imena.at(i);
        QByteArray data;
        for (const Nova &x : std::as_const(nove)) {
            const auto r = registar.constFind(x.radnik);
            if (r == registar.cend())
                continue;
            // A value COPY would read otherwise than a statement: the statements write them all.
            if (!stalneCitljive) {
                upisiIzjavama();
                return;
            }
            const Value radnikov[] = {r->radnik, r->pib, r->prezimeIIme, Value(x.bruto), Value(x.porez),
                                      Value(x.prirez), Value(x.neto)};
            int j = 0;
            bool prvo = true;
            for (int i = 0; i < kolona; ++i) {
                if (!poslati.at(i))
                    continue;   // (only fields the same on every item are left out)
                if (!prvo)
                    data += '\t';
                prvo = false;
                if (!kRadnikov[i]) {
                    data += tekstStalnih.at(i);
                } else if (!kovra::db::pgcopy::appendField(data, radnikov[j++], tipovi.at(i))) {
                    upisiIzjavama();
                    return;
                }
            }
            data += '\n';
        }
        if (!data.isEmpty())
            kovra::db::pgcopy::copyIn(conn, pg,
                                      QStringLiteral("COPY %1 (%2) FROM STDIN")
                                          .arg(tabela, poslane.join(QStringLiteral(", "))),
                                      data);
        nove.clear();
    };
    auto ponistiOstale = [&] {
        constexpr int kRadnika = 500;
        for (qsizetype i = 0; i < ponisti.size(); i += kRadnika) {
            const QStringList deo = ponisti.mid(i, kRadnika);
            kovra::db::Params params{h, sifre::OsnovZbirnogPoreza};
            for (const QString &r : deo)
                params << r;
            ex(QStringLiteral("UPDATE IOPPD SET Porez = 0, Prirez = 0 WHERE ZaglavljeID = ? AND "
                                        "OsnovID <> ? AND OsnovID IN (SELECT OsnovID FROM IOPPDOsnov WHERE "
                                        "Skaliran <> 0) AND Radnik IN (%1)")
                             .arg(kovra::db::sql::placeholders(deo.size())),
                         params);
        }
        ponisti.clear();
    };

    // Items that exist rewritten: on the server many to a statement (a
    // statement per worker cost the server a round trip and a
    // subtransaction each: thousands when a month's second payout is
    // filed), on SQLite one statement per item.
    QList<Nova> postojece;
    auto izmijeniPostojece = [&] {
        if (postojece.isEmpty())
            return;
        QStringList radnici, bruto, porez, prirez, neto;
        for (const Nova &x : std::as_const(postojece)) {
            radnici << x.radnik;
            bruto << x.bruto.toPlainString();
            porez << x.porez.toPlainString();
            prirez << x.prirez.toPlainString();
            neto << x.neto.toPlainString();
        }
        postojece.clear();
        ex(QStringLiteral("UPDATE IOPPD SET Bruto = u.b, Porez = u.t, Neto = u.n, Prirez = u.p, PorezObr = 0 "
                          "FROM unnest(CAST(? AS TEXT[]), CAST(? AS NUMERIC(19,4)[]), CAST(? AS NUMERIC(19,4)[]), "
                          "CAST(? AS NUMERIC(19,4)[]), CAST(? AS NUMERIC(19,4)[])) AS u(r, b, t, p, n) "
                          "WHERE IOPPD.ZaglavljeID = ? AND IOPPD.Radnik = u.r AND IOPPD.OsnovID = ?"),
           {kovra::db::sql::arrayText(radnici), kovra::db::sql::arrayText(bruto), kovra::db::sql::arrayText(porez), kovra::db::sql::arrayText(prirez), kovra::db::sql::arrayText(neto), h,
            sifre::OsnovZbirnogPoreza});
    };
    const bool naServeru = conn.kind() == kovra::db::Kind::Server;

    for (const Red &r : redovi) {
        if (r.bruto <= p.porezOslobodjen) {
            // At or below the limit: a basis-97 item left from an earlier
            // gross must not keep its tax.
            if (r.ima97) {
                if (naServeru)
                    postojece.append({r.radnik, r.bruto, Money(), Money(), r.neto});
                else
                    ex(QStringLiteral("UPDATE IOPPD SET Bruto = ?, Neto = ?, Porez = 0, Prirez = 0, PorezObr = 0 "
                                      "WHERE ZaglavljeID = ? AND Radnik = ? AND OsnovID = ?"),
                       {r.bruto, r.neto, h, r.radnik, sifre::OsnovZbirnogPoreza});
            }
            continue;
        }
        const Money t = porez97(r.bruto, godina, p);
        const Money prirez = Money::percentOf(t, p.stopaPrireza).round2();
        if (!r.ima97) {
            if (!imaObracun) {
                upisiNove();
                ponistiOstale();
                izmijeniPostojece();
                throw kovra::Error(3021, QStringLiteral("Obračun %1 ne postoji: period stavki osnova 97 nije "
                                                        "poznat.").arg(broj));
            }
            // A worker no longer in the register gets no item (and has none
            // to change).
            nove.append({r.radnik, r.bruto, t, prirez, r.neto});
        } else if (naServeru) {
            postojece.append({r.radnik, r.bruto, t, prirez, r.neto});
        } else {
            // The item keeps no tax of another item's (`PorezObr`), made or
            // rewritten: a fill gives the same item whatever came before it.
            ex(QStringLiteral("UPDATE IOPPD SET Bruto = ?, Porez = ?, Neto = ?, Prirez = ?, PorezObr = 0 "
                              "WHERE ZaglavljeID = ? AND Radnik = ? AND OsnovID = ?"),
               {r.bruto, t, r.neto, prirez, h, r.radnik, sifre::OsnovZbirnogPoreza});
        }
        if (ponistiPorez)
            ponisti << r.radnik;
    }
    upisiNove();
    ponistiOstale();
    izmijeniPostojece();
}

void ObnoviOsnov97(Connection &conn, qint32 h, qint32 broj, const PravilaPopune &p)
{
    kovra::db::inTransaction(conn, [&] {
        // One item per worker over the whole header, made anew under the
        // header's first run that exists (the run that fills a month first
        // makes its items), else under `broj`.
        const Value prvi = conn.scalar("SELECT MIN(i.Broj) FROM IOPPD i INNER JOIN Obracun0 o ON o.Broj = i.Broj "
                                       "WHERE i.ZaglavljeID = ?",
                                       {h});
        const qint32 b = prvi.isNullOrEmpty() ? broj : qint32(prvi.toInt());
        conn.execute("DELETE FROM IOPPD WHERE OsnovID = ? AND ZaglavljeID = ?", {sifre::OsnovZbirnogPoreza, h});
        PreracunajOsnovId97(conn, h, b, QString(), true, p);
    });
}

} // namespace kovra::returns
