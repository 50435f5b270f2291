#include "ItemRecalc.h"

#include "PaymentBases.h"
#include "ReturnItems.h"
#include "Udeo97.h"

#include "calc/Conversions.h"
#include "calc/Engine.h"
#include "calc/Sifre.h"
#include "calc/TaxBrackets.h"
#include "core/Options.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/types/Error.h"

#include <QDate>

namespace kovra::returns {

using kovra::Money;
using kovra::Value;
using kovra::db::Connection;
namespace sifre = kovra::calc::sifre;

namespace {

struct Osnov {
    Money osnovica, porez, pio, zdravstvo, nezaposleni, pioPosl, zdravstvoPosl, nezaposleniPosl, fondRada, prirez;
    QString kontirId;
    bool skaliran = false;
};

std::optional<Osnov> citajOsnov(Connection &c, int id)
{
    auto rs = c.query("SELECT Osnovica, Porez, PIO, Zdravstvo, Nezaposleni, PIO_posl, Zdravstvo_posl, "
                      "Nezaposleni_posl, FondRada, Prirez, KontirId, Skaliran FROM IOPPDOsnov WHERE OsnovID = ?",
                      {id});
    if (rs->eof())
        return std::nullopt;
    auto m = [&](int i) { return rs->value(i).toMoney(); };
    Osnov o{m(0), m(1), m(2), m(3), m(4), m(5), m(6), m(7), m(8), m(9), rs->value(10).toString().trimmed(),
            !rs->value(11).isNullOrEmpty() && rs->value(11).toBool()};
    return o;
}

Money procenat(const Money &percent) { return Money::fromRaw(percent.raw() / 100); }   // 9 → 0.09 (two decimals kept exactly)
Money r2(const Money &m) { return m.round2(); }

int godinaZaglavlja(Connection &c, qint32 h)
{
    return c.scalar("SELECT Godina FROM IOPDobr WHERE ZaglavljeID = ?", {h}).toString().trimmed().toInt();
}

const QString &statusCol()
{
    static const QString s = kovra::db::sql::name(QStringLiteral("Status"));
    return s;
}

// The worker's payout an item belongs to, as the item's tax counts it: his
// other scaled items of the same run (or of the items typed by hand), and
// in a later payout of a month paid in parts the earlier payouts' taxable
// gross and tax, as his line of the run carries them.
struct Isplata {
    bool drugeStavke = false;
    Money drugiBruto;   // the other scaled items' gross
    Money drugiPorez;   // their tax
    Money drugiNeto;    // their net
    Money kumulativPre, porezPre;
};

Isplata citajIsplatu(Connection &conn, const KljucStavke &k)
{
    Isplata i;
    auto ost = conn.query("SELECT COUNT(*), SUM(i.Bruto), SUM(i.PorezObr), SUM(i.Neto) FROM IOPPD i INNER JOIN "
                          "IOPPDOsnov os "
                          "ON os.OsnovID = i.OsnovID WHERE i.ZaglavljeID = ? AND i.Radnik = ? AND i.OsnovID <> ? "
                          "AND os.Skaliran <> 0 AND COALESCE(i.Broj, -1) = ?",
                          {k.zaglavlje, k.radnik, k.osnov, k.broj});
    if (ost->value(0).toInt() > 0) {
        i.drugeStavke = true;
        i.drugiBruto = ost->value(1).toMoney();
        i.drugiNeto = ost->value(3).toMoney();
        if (!ost->value(2).isNullOrEmpty())
            i.drugiPorez = ost->value(2).toMoney();
        else
            i.drugiPorez = conn.scalar("SELECT SUM(Porez) FROM IOPPD WHERE ZaglavljeID = ? AND Radnik = ? AND "
                                       "OsnovID = ? AND COALESCE(Broj, -1) = ?",
                                       {k.zaglavlje, k.radnik, sifre::OsnovZbirnogPoreza, k.broj})
                               .toMoney();
    }
    if (k.broj >= 0) {
        auto l = conn.query("SELECT COALESCE(KumulativPre, 0), COALESCE(PorezPre, 0) FROM Obracun WHERE Broj = ? "
                            "AND Radnik = ?",
                            {k.broj, k.radnik});
        if (!l->eof()) {
            i.kumulativPre = l->value(0).toMoney();
            i.porezPre = l->value(1).toMoney();
        }
    }
    return i;
}

// The tax of a scaled item (from 2022) of gross w: the scale the run line
// withholds by and basis 97 states, on the worker's scaled gross of the
// month so far, less the earlier payouts' tax; beside his other scaled items
// of the payout the item keeps what they leave of it. Newly employed
// workers' pay is taxed on a fifth of its gross.
Money porezSkaliraneStavke(const Money &w, int osnov, const Isplata &i, int godina, const PravilaPopune &p)
{
    const Money s = osnov == sifre::OsnovNovozaposleni ? w * Money::fromRaw(2000) : w;
    const Money v = i.drugeStavke ? w + i.drugiBruto : w;
    if (i.kumulativPre + v <= p.porezOslobodjen)
        return Money();
    const Money t = porez97(i.kumulativPre + (v == w ? s : v), godina, p) - i.porezPre;
    if (v == w)
        return t;
    if (i.kumulativPre + v > p.porezGornjaGranica && (t - i.drugiPorez).isZero())
        return r2(Money::percentOf(w, p.porezStopa3));
    return r2(t - i.drugiPorez);
}

struct Doprinosi {
    Money pio, zdravstvo, nezaposleni;
};
Doprinosi doprinosiStavke(const Osnov &os, const Money &w)
{
    return {r2(os.pio * w), r2(os.zdravstvo * w), r2(os.nezaposleni * w)};
}

// The item's net: its gross over the basis's share, less its contributions
// and tax.
Money netoStavke(const Osnov &os, const Money &w, const Doprinosi &d, const Money &porez)
{
    const double osn = os.osnovica.isZero() ? 1.0 : os.osnovica.toDouble();
    return w.divDouble(osn).round2() - (d.pio + d.zdravstvo + d.nezaposleni + porez);
}

} // namespace

KontekstStavke kontekstPrograma(const QString &godinaProzora, qint32 brojObracuna)
{
    KontekstStavke k;
    k.pravila = pravilaPrograma();
    k.stope = kovra::calc::engine().stope();
    k.stopaPrireza = k.stope.StopaPrireza;
    k.osnovicaBrutoKrizni = kovra::core::opcije().cOsnovicaBrutoKrizni;
    k.godinaProzora = godinaProzora;
    k.godinaObracuna = kovra::calc::engine().GodinaObracuna();
    k.brojObracuna = brojObracuna;
    k.osnovIdStatus9 = kovra::core::opcije().iOsnovIdStatus9;
    return k;
}

int osnovPoStatusu(int status, int osnovIdStatus9)
{
    switch (status) {
    case sifre::Penzioner: return sifre::OsnovPenzioner;
    case sifre::Zakup: return sifre::OsnovZakup;
    case sifre::Honorar: return sifre::OsnovHonorar;
    case sifre::DopunskiRad: return sifre::OsnovDopunskiRad;
    case sifre::Primalac9: return osnovIdStatus9;
    case sifre::Primalac10: return sifre::OsnovOstalaPrimanja;
    default: return 0;
    }
}

bool PreracunajStavku(Connection &conn, const KljucStavke &k, const KontekstStavke &ctx)
{
    const auto os = citajOsnov(conn, k.osnov);
    if (!os)
        return false;
    const PravilaPopune &p = ctx.pravila;
    return kovra::db::inTransaction(conn, [&]() -> bool {
        // A worker has an item of the basis from each run of the month: the
        // one edited, and the other scaled items of the same payout.
        auto row = conn.query("SELECT Bruto, PorezObr, Porez, Prirez FROM IOPPD WHERE ZaglavljeID = ? AND Radnik = ? "
                              "AND OsnovID = ? AND COALESCE(Broj, -1) = ?",
                              {k.zaglavlje, k.radnik, k.osnov, k.broj});
        if (row->eof())
            return false;
        const Money w = row->value(0).toMoney();
        Money porezObr = row->value(1).toMoney();
        Money prirez = row->value(3).toMoney();

        const Isplata isplata = citajIsplatu(conn, k);
        const Money &u = isplata.drugiPorez, &porezPre = isplata.porezPre;
        // Newly employed workers' pay is taxed on a fifth of its gross.
        const Money s = k.osnov == sifre::OsnovNovozaposleni ? w * Money::fromRaw(2000) : w;
        const int godina = godinaZaglavlja(conn, k.zaglavlje);
        Money porez;
        bool progresivno = false;
        if (w.isZero()) {
            porez = Money();
            porezObr = Money();
        } else if (godina < 2022 || !os->skaliran) {
            porez = r2(os->porez * s);
        } else {
            progresivno = true;
            porez = porezObr = porezSkaliraneStavke(w, k.osnov, isplata, godina, p);
        }
        const Doprinosi d = doprinosiStavke(*os, w);
        const Money &pio = d.pio, &zdr = d.zdravstvo, &nez = d.nezaposleni;
        const Money ppio = r2(os->pioPosl * w), pzdr = r2(os->zdravstvoPosl * w),
                    pnez = r2(os->nezaposleniPosl * w), pfr = r2(os->fondRada * w);
        if (os->prirez > Money()) {
            prirez = r2(Money::perHundredTimes(ctx.stopaPrireza, porez));
            // In a later payout the worker's item with the most surtax also
            // carries what the month's rounding moves his payout's surtax
            // by, as the fill gives it.
            if (!porezPre.isZero()) {
                auto nosilac = conn.query("SELECT OsnovID FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? AND Radnik = ? "
                                          "ORDER BY COALESCE(Prirez, 0) DESC, OsnovID LIMIT 1",
                                          {k.zaglavlje, k.broj, k.radnik});
                if (!nosilac->eof() && nosilac->value(0).toInt() == k.osnov)
                    prirez += pomakPrireza(ctx.stopaPrireza, porez + u, porezPre);
            }
        }
        Money neto = netoStavke(*os, w, d, porez);

        // The crisis tax (to 2019): the worker's basis-82 item takes the
        // part of his gross above the limit.
        if (ctx.godinaProzora.toInt() <= 2019 && p.porezStopa2 > Money() && k.osnov != sifre::OsnovKrizniPorez) {
            const Money drugi = conn.scalar("SELECT SUM(Bruto) FROM IOPPD WHERE ZaglavljeID = ? AND Radnik = ? AND "
                                            "OsnovID <> ? AND OsnovID <> ? AND (OsnovID < 36 OR OsnovID = 81)",
                                            {k.zaglavlje, k.radnik, sifre::OsnovKrizniPorez, k.osnov})
                                    .toMoney();
            const Money x = w + drugi;
            const bool ima82 = conn.scalar("SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND Radnik = ? AND "
                                           "OsnovID = ?",
                                           {k.zaglavlje, k.radnik, sifre::OsnovKrizniPorez})
                                   .toInt() > 0;
            const auto os82 = citajOsnov(conn, sifre::OsnovKrizniPorez);
            if (x > ctx.osnovicaBrutoKrizni && ima82 && os82) {
                const Money x2 = w - ctx.osnovicaBrutoKrizni + drugi;
                const Money y = r2(os82->porez * x2);
                conn.execute("UPDATE IOPPD SET Bruto = ?, Porez = ?, BrutoKrizni = ?, PorezKrizni = ? "
                             "WHERE ZaglavljeID = ? AND Radnik = ? AND OsnovID = ?",
                             {x2, y, x2, y, k.zaglavlje, k.radnik, sifre::OsnovKrizniPorez});
            }
        }
        Value brutoKrizni = Value::null(), porezKrizni = Value::null();
        if (k.osnov == sifre::OsnovKrizniPorez) {
            brutoKrizni = r2(w);
            porezKrizni = r2(porez);
            neto = Money();
        } else if ((k.osnov >= sifre::OsnovBeneficirani1 && k.osnov <= sifre::OsnovBeneficirani4) ||
                   k.osnov == sifre::OsnovBezNeta70 || k.osnov == sifre::OsnovZbirnogPoreza) {
            neto = Money();
        }
        conn.execute("UPDATE IOPPD SET Porez = ?, PorezObr = ?, PIO = ?, Zdravstvo = ?, Nezaposleni = ?, PPIO = ?, "
                     "PZdravstvo = ?, PNezaposleni = ?, PFondRada = ?, Prirez = ?, Neto = ?, "
                     "BrutoKrizni = COALESCE(CAST(? AS NUMERIC(19,4)), BrutoKrizni), "
                     "PorezKrizni = COALESCE(CAST(? AS NUMERIC(19,4)), PorezKrizni) "
                     "WHERE ZaglavljeID = ? AND Radnik = ? AND OsnovID = ? AND COALESCE(Broj, -1) = ?",
                     {porez, porezObr, pio, zdr, nez, ppio, pzdr, pnez, pfr, prirez, neto, brutoKrizni, porezKrizni,
                      k.zaglavlje, k.radnik, k.osnov, k.broj});
        // The worker's basis-97 item follows his scaled gross, also when it
        // fell to the limit or below.
        if (progresivno) {
            // The basis-97 item's surtax at the rate the item's own takes.
            PravilaPopune p97 = p;
            p97.stopaPrireza = ctx.stopaPrireza;
            PreracunajOsnovId97(conn, k.zaglavlje, k.broj >= 0 ? k.broj : ctx.brojObracuna, k.radnik, false, p97);
        }
        return true;
    });
}

std::optional<Money> BrutoIzNetaStavke(Connection &conn, const KljucStavke &k, const Money &net,
                                       const KontekstStavke &ctx)
{
    if (net.isZero())
        return Money();
    const auto os = citajOsnov(conn, k.osnov);
    if (!os)
        return std::nullopt;
    const PravilaPopune &p = ctx.pravila;
    const Money one = Money::fromUnits(1);
    const Money osn = os->osnovica;
    const Money r = os->pio + os->zdravstvo + os->nezaposleni;
    const Money h0 = one - r * osn;
    const Money h2 = one - (procenat(p.porezStopa2) + r) * osn;
    const Money h3 = one - (procenat(p.porezStopa3) + r) * osn;
    auto div = [](const Money &a, const Money &b) { return a.divDouble(b.toDouble()); };

    Money b;
    const int godina = godinaZaglavlja(conn, k.zaglavlje);
    if (godina < 2022 || !os->skaliran) {
        b = r2(div(net, one - (r + os->porez) * osn));
    } else {
        auto stope = ctx.stope;
        stope.PorezOslobodjen = p.porezOslobodjen;
        stope.PorezGornjaGranica = p.porezGornjaGranica;
        stope.PorezStopa2 = p.porezStopa2;
        stope.PorezStopa3 = p.porezStopa3;
        const auto t = kovra::calc::pripremiRazrede(stope, r * Money::fromUnits(100), false, Money());
        const Money npd = t.NetoGranica2, npg = t.NetoGranica3, a3 = t.Konstanta3;
        // The worker's other scaled items of the item's own payout, as its
        // recalculation counts them: another run's items of the month are
        // no part of it.
        const Isplata isplata = citajIsplatu(conn, k);
        Money z = net, v;
        const bool drugi = isplata.drugeStavke;
        if (drugi) {
            z = net + isplata.drugiNeto;
            v = isplata.drugiBruto;
        }
        const Money oN = z - net;
        if (z <= npd) {
            b = r2(div(net, h0));
        } else if (z <= npg) {
            if (!drugi)
                b = r2(div(net - Money::percentOf(p.porezOslobodjen, p.porezStopa2), h2));
            else if (oN >= npd)
                b = r2(div(net, h2));
            else
                b = r2(div(npd - oN, h0) + div(z - npd, h2));
        } else {
            if (!drugi)
                b = r2(div(net - a3, h3));
            else if (v > p.porezGornjaGranica)
                b = r2(div(net, h3));
            else if (oN >= npd)
                b = div(npg - oN, h2) + div(z - npg, h3);
            else
                b = div(npd - oN, h0) + div(npg - npd, h2) + div(z - npg, h3);
        }
        // The bands divide by rates the item then rounds amount by amount,
        // and a later payout of a month paid in parts is taxed on the month
        // so far less what the earlier payouts withheld, which they do not
        // know: the gross is the one whose item, worked out as a typed gross
        // is, nets the amount; the smallest where several do, the smallest
        // netting more where none does. The bands' result is the search's
        // start.
        if (!osn.isZero() && h3 > Money())
            return kovra::calc::najmanjiBrutoZaNeto(r2(b * osn), net, [&](const Money &w) {
                const Money porez = w.isZero() ? Money() : porezSkaliraneStavke(w, k.osnov, isplata, godina, p);
                return netoStavke(*os, w, doprinosiStavke(*os, w), porez);
            });
    }
    return r2(b * osn);
}

namespace {

struct Primalac {
    QString radnik, ime, jmbg;
    Money plata, neto;
    int status = 0, osnov = 0;
};

QList<Primalac> primaoci(Connection &conn, bool beneficirani, const KontekstStavke &ctx)
{
    QList<Primalac> out;
    const QString uslov = beneficirani ? QStringLiteral("Beneficirani IS NOT NULL AND Beneficirani > 0")
                                       : QStringLiteral("%1 > %2").arg(statusCol(), sifre::sqlBroj(sifre::PoslednjiStatusObracuna));
    auto rs = conn.query(QStringLiteral("SELECT Radnik, RTRIM(Prezime) || ' ' || Ime, JMBG, Plata, NetoPlata, %1, "
                                        "Beneficirani FROM Radnik WHERE %2 ORDER BY %1, Radnik")
                             .arg(statusCol(), uslov));
    for (; !rs->eof(); rs->moveNext()) {
        Primalac p{rs->value(0).toString().trimmed(), rs->value(1).toString(), rs->value(2).toString(),
                   rs->value(3).toMoney(), rs->value(4).toMoney(), int(rs->value(5).toInt()), 0};
        if (beneficirani) {
            const int b = rs->value(6).toInt();
            p.osnov = b >= 1 && b <= 4 ? sifre::OsnovBeneficirani1 + b - 1 : 0;
        } else {
            p.osnov = osnovPoStatusu(p.status, ctx.osnovIdStatus9);
        }
        if (p.osnov)
            out << p;
    }
    return out;
}

int dodaj(Connection &conn, qint32 h, const QString &godina, const QString &mesec, const KontekstStavke &ctx,
          bool beneficirani)
{
    if (h <= 0 || conn.scalar("SELECT ZaglavljeID FROM IOPDobr WHERE ZaglavljeID = ?", {h}).isNullOrEmpty())
        throw kovra::Error(3021, QStringLiteral("Nema zaglavlja obrasca: napravite ga dugmetom \"Novi\" ili "
                                                "popunite obrazac iz obračuna."));
    const QList<Primalac> lista = primaoci(conn, beneficirani, ctx);
    QList<int> nema;
    for (const Primalac &p : lista)
        if (!nema.contains(p.osnov) && !citajOsnov(conn, p.osnov))
            nema << p.osnov;
    if (!nema.isEmpty()) {
        QStringList t;
        for (int n : nema)
            t << QString::number(n);
        throw kovra::Error(3021, QStringLiteral("Nema osnova isplate %1 u šifarniku osnova isplate.")
                                     .arg(t.join(QStringLiteral(", "))));
    }
    const QDate od(godina.toInt(), mesec.toInt(), 1);
    const QDate doDan = od.addMonths(1).addDays(-1);
    return kovra::db::inTransaction(conn, [&] {
        int dodato = 0;
        for (const Primalac &p : lista) {
            const bool ima = conn.scalar("SELECT COUNT(*) FROM IOPPD WHERE Godina = ? AND Mjesec = ? AND Radnik = ? "
                                         "AND OsnovID = ?",
                                         {godina, mesec, p.radnik, p.osnov})
                                 .toInt() > 0;
            if (ima)
                continue;
            const KljucStavke k{h, p.radnik, p.osnov};
            Money bruto = p.plata;
            if (bruto.isZero())
                bruto = BrutoIzNetaStavke(conn, k, p.neto, ctx).value_or(Money());
            const auto os = citajOsnov(conn, p.osnov);
            const Value kontir = beneficirani ? Value::null() : Value(os->kontirId.isEmpty() ? QStringLiteral("003")
                                                                                               : os->kontirId);
            auto insert = [&](int osnov, const Money &b, int status) {
                conn.execute(QStringLiteral("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, PIB, "
                                            "PrezimeIIme, PeriodOd, PeriodDo, Bruto, %1, KontirId) "
                                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                 .arg(statusCol()),
                             {h, godina, mesec, p.radnik, osnov, p.jmbg, p.ime, od, doDan, b, status, kontir});
                PreracunajStavku(conn, {h, p.radnik, osnov}, ctx);
            };
            insert(p.osnov, bruto, sifre::Zaposlen);
            ++dodato;
            // A pensioner's gross above the crisis limit (to 2019): the excess
            // on a basis-82 item, its crisis tax off his net.
            if (!beneficirani && p.status == sifre::Penzioner && bruto > ctx.osnovicaBrutoKrizni &&
                ctx.pravila.porezStopa2 > Money() && ctx.godinaObracuna.toInt() < 2020 &&
                citajOsnov(conn, sifre::OsnovKrizniPorez) &&
                conn.scalar("SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND Radnik = ? AND OsnovID = ?",
                            {h, p.radnik, sifre::OsnovKrizniPorez})
                        .toInt() == 0) {
                insert(sifre::OsnovKrizniPorez, bruto - ctx.osnovicaBrutoKrizni, 0);
                const Money krizni = conn.scalar("SELECT PorezKrizni FROM IOPPD WHERE ZaglavljeID = ? AND Radnik = ? "
                                                 "AND OsnovID = ?",
                                                 {h, p.radnik, sifre::OsnovKrizniPorez})
                                         .toMoney();
                conn.execute("UPDATE IOPPD SET Neto = Neto - ? WHERE ZaglavljeID = ? AND Radnik = ? AND OsnovID = ?",
                             {krizni, h, p.radnik, p.osnov});
            }
        }
        return dodato;
    });
}

} // namespace

int DodajOstalePrimaoce(Connection &conn, qint32 h, const QString &godina, const QString &mesec,
                        const KontekstStavke &ctx)
{
    return dodaj(conn, h, godina, mesec, ctx, false);
}

int DodajBeneficirane(Connection &conn, qint32 h, const QString &godina, const QString &mesec,
                      const KontekstStavke &ctx)
{
    return dodaj(conn, h, godina, mesec, ctx, true);
}

} // namespace kovra::returns
