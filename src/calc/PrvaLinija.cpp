/*
 * Works out the starting line of one worker in a run and hands its columns to a setter.
 * prvaLinijaRadnika first separates a worker who left before the period, then lets putPlate choose
 * how pay is found, and the chosen path fills net, gross, base and seniority through the engine.
 * Hour shares, meal, carried amounts of the month's earlier runs and starting contributions
 * follow, because they depend on the settled gross and status. Nothing is stored until upisi
 * passes the finished line on, so an error thrown midway leaves no partly set columns.
 */
#include "PrvaLinija.h"

#include "Engine.h"
#include "Sifre.h"

#include "platform/types/Error.h"
#include "platform/types/Amounts.h"

namespace kovra::calc {

using kovra::Money;
using kovra::Value;

namespace {

constexpr long kInvalidUseOfNull = 94;

[[noreturn]] void nedostaje(const char *kolona)
{
    throw kovra::Error(kInvalidUseOfNull, QStringLiteral("Invalid use of Null (%1)").arg(QLatin1String(kolona)));
}


// The worker's pay path.
enum class Put {
    BezPlate,            // no gross: a status the paths leave out
    Koeficijent,         // the header's base times the coefficient, as a net
    KoeficijentNovi,     // the same for a newly employed worker
    KoeficijentBruto,    // the base times the coefficient as a gross (the fill, gross basis)
    Plata,               // the register's salary as the gross
    UgovorenNeto,        // the contracted net
};

// The order of the checks is the precedence: a contracted net beats a salary, and a salary beats
// the coefficient paths, whatever the status.
Put putPlate(const RadnikLinije &r, int status, bool brutoOsnov, UpisLinije upis)
{
    using namespace sifre;
    if (!r.netoPlata.isZero())
        return Put::UgovorenNeto;
    const bool bezPlate = r.plata.isNullOrEmpty() || r.plata.toMoney().isZero();
    if (!bezPlate)
        return Put::Plata;
    // For a single worker a Null salary means the coefficient path for any status, while a salary
    // of 0 goes on to the status checks. The fill treats Null and 0 alike.
    if (upis == UpisLinije::JedanRadnik && r.plata.isNullOrEmpty())
        return Put::Koeficijent;
    if (oporezivaPlata(status))
        return upis == UpisLinije::PunjenjeObracuna && brutoOsnov ? Put::KoeficijentBruto : Put::Koeficijent;
    if (status == Novozaposleni)
        return Put::KoeficijentNovi;
    return Put::BezPlate;
}

// Share of `deo` hours in the fund `fond`, kept to four decimals.
Money udeoSati(double deo, double fond)
{
    // A zero fund gives a zero share instead of a division; 88 hours of 176 give 0.5.
    return fond == 0.0 ? Money() : Money::fromDouble(deo / fond);
}

} // namespace

PrvaLinija prvaLinijaRadnika(const Engine &engine, const ZaglavljeLinije &z, const RadnikLinije &r,
                             const RanijeIsplateLinije &ranije, const OpcijeLinije &o)
{
    using namespace sifre;
    const bool punjenje = o.upis == UpisLinije::PunjenjeObracuna;
    PrvaLinija l;
    l.broj = z.broj;
    l.radnik = r.radnik;
    l.rj = r.rj;
    l.stazObracunaj = r.stazObracunaj;
    l.koeficijent = r.koeficijent;
    l.fond = z.fond;
    l.redovanRadSati = z.rad;
    l.praznikSati = z.praznik;

    const Money topliObrok = kovra::amountOrZero(z.topliObrok);
    const Money regres = kovra::amountOrZero(z.regres);
    const double fond = z.fond.toDouble();
    const double rad = z.rad.toDouble();
    const double praznik = z.praznik.toDouble();
    // A worker with no valid leaving date gets a far one, so the comparison with the period's
    // start keeps him as employed.
    const QDate otisao = r.datumDo.isValid() ? r.datumDo : QDate(2050, 12, 31);
    const QDate stazOd = r.datumZaposlenja.isValid() ? r.datumZaposlenja : o.danas;

    // Strictly earlier: someone whose last day is the first day of the period still gets a normal
    // line.
    if (otisao < z.od) {
        // Left before the period: a line with no pay.
        l.redovanRadSati = 0;
        l.praznikSati = 0;
        // Set only in this branch; the later-payout check at the end relies on it to recognise a
        // worker who left.
        l.vanRadaSati = z.fond;
        if (punjenje) {
            l.topliObrok = Value(Money());
            l.regres = Value(Money());
        } else {
            l.topliObrok = z.topliObrok;
            l.regres = z.regres;
        }
        l.status = int(Neaktivan);
    } else {
        const int status = r.status.isNullOrEmpty() ? 0 : int(r.status.toInt());
        // Takes l.osnovica and l.bruto as they stand at the call, so moving a call across their
        // assignments can change the seniority. It also fills l.staz, which faktorStaza
        // dereferences, so it has to run before faktorStaza.
        auto staz = [&] {
            l.staz = engine.stazLinije(engine.osnovaStaza(l.osnovica, l.bruto, Money()), z.fond,
                                       r.stazObracunajPrviPut, r.stazGod, r.stazMes, stazOd, z.pocetakMeseca);
            return l.staz->iznos;
        };
        // 1 + the seniority percent: what the minimum wage is measured against.
        auto faktorStaza = [&] { return Money::fromUnits(1) + l.staz->procenat.divDouble(100.0); };
        // Checked only when a path asks for it, as is the header's base below, so a worker on a
        // salary or a contracted net may have neither.
        auto koeficijent = [&] {
            if (r.koeficijent.isNullOrEmpty())
                nedostaje("Koeficijent");
            return r.koeficijent.toDouble();
        };
        auto osnovica = [&] {
            if (!z.osnovica)
                nedostaje("Osnovica");
            return *z.osnovica;
        };
        const Money minimum = o.minimalnaZarada;

        const Put put = putPlate(r, status, z.brutoOsnov, o.upis);
        switch (put) {
        case Put::UgovorenNeto: {
            l.neto = r.netoPlata;
            const Money stazIznos = staz();
            // The net stays as contracted and the gross is derived from it, with the seniority
            // amount, meal and regres passed along.
            l.bruto = engine.BrutoUgovorenogNeta(r.netoPlata, stazIznos, z.brutoOsnov, topliObrok, regres);
            l.osnovica = l.bruto;
            break;
        }
        case Put::Koeficijent:
        case Put::KoeficijentNovi: {
            const double k = koeficijent();
            const Money osn = osnovica();
            l.neto = osn.mulDouble(k).round2();
            const Money stazIznos = staz();
            // Only the fill lifts pay to the minimum wage. With a net of 300, a seniority factor
            // of 1.10 and a meal of 20, the test compares 350; against a minimum of 400 and a
            // seniority amount of 30, the gross becomes 400 - 20 - 30 = 350.
            if (put == Put::KoeficijentNovi)
                l.bruto = engine.BrutoIzNetaKoeficijent(l.neto + stazIznos);
            else if (punjenje && (osn.mulDouble(k) * faktorStaza()).round2() + topliObrok < minimum)
                l.bruto = minimum - topliObrok - stazIznos;
            else
                l.bruto = engine.BrutoIzNeta(l.neto + stazIznos);
            l.osnovica = l.bruto;
            break;
        }
        case Put::KoeficijentBruto: {
            const double k = koeficijent();
            const Money osn = osnovica();
            l.bruto = osn.mulDouble(k).round2();
            const Money stazIznos = staz();
            const Money f = faktorStaza();
            // Dividing by the factor makes gross, seniority and meal together reach the minimum.
            // For a minimum of 1070, a meal of 80 and a factor of 1.10 the gross is 990 / 1.10 =
            // 900, and 900 * 1.10 + 80 is 1070 again.
            if ((osn.mulDouble(k) * f).round2() + topliObrok < minimum) {
                l.bruto = (minimum - topliObrok).divDouble(f.toDouble());
                l.neto = engine.NetoIzBruta(l.bruto);
            } else {
                l.neto = engine.NetoIzBruta(l.bruto + stazIznos);
            }
            l.osnovica = l.bruto;
            break;
        }
        // l.staz stays empty here, so upisi passes no seniority columns.
        case Put::BezPlate:
            break;
        case Put::Plata: {
            const Money plata = r.plata.toMoney();
            l.osnovica = plata;
            // Called for its effect on l.staz; the base has to be assigned first because the
            // seniority is computed from it.
            staz();
            if (punjenje && o.stazNaBruto) {
                // Seniority on the gross: the salary holds it, and the
                // minimum wage counts the salary with it.
                const Money f = faktorStaza();
                // The salary includes the meal, so the meal is taken out before the factor and
                // added back after. A salary of 1000 with a meal of 100 and a factor of 1.10
                // counts as 1090; under a minimum of 1310 the gross becomes 1210 / 1.10 = 1100.
                if (topliObrok + ((plata - topliObrok) * f).round2() < minimum) {
                    l.bruto = (minimum - topliObrok).divDouble(f.toDouble());
                    l.neto = engine.NetoIzBruta(l.bruto);
                } else {
                    l.bruto = plata;
                }
            } else {
                l.bruto = plata;
            }
            break;
        }
        }

        // The fill stores 0 for a Null status, while a single worker's line keeps the Null.
        l.status = punjenje ? Value(status) : r.status;
        // Outside the fill a zero fund passes, and the shares below come out as 0.
        if (punjenje && fond == 0.0 && rad != 0.0)
            throw kovra::Error(kovra::ErrNo::DivisionByZero, QStringLiteral("Division by zero (Fond)"));
        // The share is cut to four decimals before it multiplies the gross: 160 of 200 hours on a
        // gross of 1000 give 0.8 and 800.00.
        l.redovanRad = (l.bruto * udeoSati(rad, fond)).round2();
        l.praznik = (l.bruto * udeoSati(praznik, fond)).round2();
        // On the gross basis the meal follows the hours: 80 of 160 hours of a meal of 100 give 50,
        // but only 30 if earlier payouts took 70. The regres is not shared out by hours on either
        // basis.
        if (z.brutoOsnov) {
            // The hours' share of the month's meal, less what the month's
            // earlier payouts paid of it.
            l.brutoTopliObrok = Value(topliObrokZaSate(topliObrok, rad + praznik, fond, ranije.isplaceno.obrok));
            l.brutoRegres = punjenje ? Value(regres) : z.regres;
        } else {
            l.topliObrok = punjenje ? Value(topliObrok) : z.topliObrok;
            l.regres = punjenje ? Value(regres) : z.regres;
        }
    }

    l.kumulativPre = ranije.ranije.kumulativPre;
    // Left empty without the option, so upisi never names the column.
    if (o.imaPorezPre)
        l.porezPre = ranije.ranije.porezPre;
    // Ukupno includes the carried gross, which is why the month's sums subtract KumulativPre.
    // After lines of 600 and 400 the second holds 1000 and carries 600, so a third carries 600 +
    // 400 = 1000.
    l.ukupno = l.bruto + l.kumulativPre;
    l.putniTroskoviCena = r.cenaKarte;
    // Needs the final status and gross. The columns are collected in a list because the setter is
    // only available in upisi.
    setStartingContributions(engine.stope(), int(l.status.toInt()), l.bruto,
                             [&](const char *kolona, const Value &v) { l.doprinosi.append({kolona, v}); });

    // A later payout of a contracted net aims at the month's net, so that
    // the month's payouts together pay the contract. The fill leaves a worker
    // who left before the period as he is.
    if (!r.netoPlata.isZero() && kasnijaIsplata(ranije.ranije) && (!punjenje || !l.vanRadaSati))
        l.netoKasnijeIsplate = netoKasnijeIsplate(r.netoPlata, ranije.isplaceno,
                                                  l.redovanRadSati.toDouble() + l.praznikSati.toDouble(), fond);
    return l;
}

// Optional members are passed only when filled, so the setter is not called for the other columns.
// netoKasnijeIsplate is not passed at all; a caller that needs it reads it from the struct.
void PrvaLinija::upisi(const SetColumn &set) const
{
    set("Broj", int(broj));
    set("Radnik", radnik);
    set("Rj", rj);
    set("StazObracunaj", stazObracunaj);
    set("Fond", fond);
    set("SatiSvi", fond);
    set("RedovanRadSati", redovanRadSati);
    set("PraznikSati", praznikSati);
    if (vanRadaSati)
        set("VanRadaSati", *vanRadaSati);
    set("Koeficijent", koeficijent);
    set("Neto", neto);
    set("Bruto", bruto);
    set("Osnovica", osnovica);
    if (staz) {
        set("StazProcenat", staz->procenat);
        set("StazIznos", staz->iznos);
        set("StazGodina", staz->godina);
    }
    set("Status", status);
    set("RedovanRad", redovanRad);
    set("Praznik", praznik);
    set("Dodaci", Money());
    // This pair is filled on the net basis and for a worker who left, the Bruto pair below on the
    // gross basis.
    if (topliObrok)
        set("TopliObrok", *topliObrok);
    if (regres)
        set("Regres", *regres);
    if (brutoTopliObrok)
        set("BrutoTopliObrok", *brutoTopliObrok);
    if (brutoRegres)
        set("BrutoRegres", *brutoRegres);
    set("KumulativPre", kumulativPre);
    if (porezPre)
        set("PorezPre", *porezPre);
    set("Isplata", 1);
    set("UplacenPorez", Money());
    set("Ukupno", ukupno);
    for (const auto &[kolona, v] : doprinosi)
        set(kolona, v);
    set("PutniTroskoviCena", putniTroskoviCena);
}

} // namespace kovra::calc
