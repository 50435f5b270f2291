#include "LineStages.h"

#include "Rounding.h"
#include "Sifre.h"
#include "platform/types/Error.h"

namespace kovra::calc {

using kovra::Money;

RunPeriod RunPeriod::of(const QString &godina, const QString &mesec)
{
    RunPeriod p;
    p.godinaText = godina;
    p.mesecText = mesec;
    bool ok = false;
    p.godina = godina.trimmed().toInt(&ok);
    p.valid = ok;
    bool okM = false;
    p.mesec = mesec.trimmed().toInt(&okM);
    if (!okM)
        p.mesec = 0;
    return p;
}

int RunPeriod::year() const
{
    if (!valid)
        throw kovra::Error(kovra::ErrNo::TypeMismatch,
                           QStringLiteral("Godina obračuna nije broj: \"%1\"").arg(godinaText));
    return godina;
}

bool RunPeriod::odOktobra2024() const
{
    const int y = year();
    return y > 2024 || (y == 2024 && mesec >= 10);
}

namespace {

const Money kMilion = Money::fromUnits(1'000'000);

// From 2022: tax-free amount and three brackets.
void ruleFrom2022(TaxLine &t, const RateSet &r, Money &top)
{
    const RazredSkale b = razredSkale(t.Ukupno, r, t.Status);
    t.Granica = b.granica;
    t.StopaPoreza = b.stopa;
    t.PorezFiksno = b.fiksno;
    t.scaleWritten = true;
    top = pctRound(t.Ukupno - t.Granica, t.StopaPoreza);
}

// Before 2022: flat rate, crisis surcharge above the gross limit K.
void ruleBefore2022(TaxLine &t, const RateSet &r, Money K, Money &top)
{
    const Money x = t.Ukupno;
    const Money S1 = r.PorezStopa1, S2 = r.PorezStopa2;
    top = Money();
    if (x >= Money() && x <= K) {
        t.Granica = Money();
        t.StopaPoreza = S1;
        t.StopaPoreza2 = Money();
        t.PorezFiksno = perHundredRound(t.StopaPoreza, t.Ukupno);
        t.Porez2 = Money();
        t.OsnovicaPorez2 = Money();
        t.scaleWritten = t.crisisWritten = true;
    } else if (x >= K && x <= kMilion) {
        if (t.Status == sifre::PoreskiIzuzetak) {
            t.Granica = Money();
            t.StopaPoreza = S1;
            t.StopaPoreza2 = Money();
            t.PorezFiksno = perHundredRound(t.StopaPoreza, t.Ukupno);
            t.Porez2 = Money();
            t.OsnovicaPorez2 = Money();
            top = pctRound(x - K, S2);
        } else {
            t.Granica = K;
            t.StopaPoreza = S1;
            t.StopaPoreza2 = S2;
            t.OsnovicaPorez2 = x - K;
            t.PorezFiksno = pctRound(t.Ukupno, S1);
            t.Porez2 = pctRound(t.OsnovicaPorez2, S2);
            if (S2.isZero()) {
                t.Granica = Money();
                t.StopaPoreza2 = Money();
                t.OsnovicaPorez2 = Money();
                t.Porez2 = Money();
            }
            top = t.Porez2;
        }
        t.scaleWritten = t.crisisWritten = true;
    }
    // Outside both ranges nothing is written and the top part is 0.
}

} // namespace

RazredSkale razredSkale(Money x, const RateSet &r, int status)
{
    const Money O = r.PorezOslobodjen, D = r.PorezDonjaGranica, G = r.PorezGornjaGranica;
    if (x < O)
        return {Money(), status == sifre::Nerezident ? r.PorezStopa1 : Money(), Money()};
    if (x <= D)
        return {status == sifre::Nerezident ? Money() : O, r.PorezStopa1, Money()};
    if (x <= G)
        return {D, r.PorezStopa2, pctRound(D - O, r.PorezStopa1)};
    return {G, r.PorezStopa3, pctRound(D - O, r.PorezStopa1) + pctRound(G - D, r.PorezStopa2)};
}

Money porezPoSkali(Money x, const RateSet &r)
{
    const RazredSkale b = razredSkale(x, r);
    const Money top = pctRound(x - b.granica, b.stopa);
    return b.fiksno + (top < Money() ? Money() : top);
}

void obracunajPorez(TaxLine &t, const RunPeriod &period, const RateSet &rates, Money krizniLimit)
{
    Money top;
    if (period.year() >= 2022)
        ruleFrom2022(t, rates, top);
    else
        ruleBefore2022(t, rates, krizniLimit, top);

    if (top < Money())
        top = Money();
    // A later payout of the month withholds the scale's tax on the month's
    // whole taxable amount (`Ukupno` carries the earlier lines' gross) less
    // what the earlier lines hold: the month's lines together withhold the
    // scale on the month, to the cent.
    t.Porez = t.PorezFiksno + top - t.PorezPre;
    const Money computed = t.Porez;
    if (t.Porez < t.UPlacenPorez)
        t.Porez = t.UPlacenPorez;

    if (t.Status == sifre::Novozaposleni) {
        // Travel costs and sick pay up to 60 days are not covered by the
        // relief. A month paid in parts taxes them as the month's tax: at
        // the rate of the month's taxable amount, on the month's travel
        // costs and sick pay so far, less what the earlier payouts withheld
        // on theirs, so that the payouts together withhold what one payout
        // of the month would.
        const Money p = pctRound(t.BrutoPutniTroskovi + t.BolovanjeDo60 + t.OporezivoPre, t.StopaPoreza)
                        - t.PorezOporezivogPre;
        const Money w = computed - p;
        if (period.godinaText <= QLatin1String("2012") && period.mesecText < QLatin1String("04"))
            t.UPlacenPorez = mulDivRound(w, 8, 10, 4);   // kept to four decimals, not cents
        else
            t.UPlacenPorez = w;
        t.uplacenWritten = true;
    }
}

void obracunajDoprinose(ContribLine &c, const RateSet &r, const StopePoslodavcaFn &stopePoslodavca)
{
    Money s;       // sick and maternity pay
    Money sum;     // employee contributions
    if (c.Status == sifre::Nezaposlen) {
        c.PIOIznos = c.ZdravstvoIznos = c.NezaposleniIznos = Money();
        c.PIO_posl_Izn = c.Zdravstvo_posl_izn = c.Nezaposleni_posl_izn = Money();
        c.Doprinosi = Money();
        c.benefitHealthZeroed = true;
    } else {
        s = c.BolovanjeDo60 + c.BolovanjeOd60 + c.Porodilje;
        const Money e = c.G + s;
        c.PIOIznos = pctRound(c.PIO, e);
        c.ZdravstvoIznos = pctRound(c.Zdravstvo, e);
        c.NezaposleniIznos = pctRound(c.Nezaposleni, e);
        sum = c.PIOIznos + c.ZdravstvoIznos + c.NezaposleniIznos;
        c.Doprinosi = sum;

        if (c.Status == sifre::Novozaposleni) {
            const StopePoslodavca nz = stopePoslodavca("170");
            c.PIO_posl = nz.s201;
            c.Zdravstvo_posl = nz.s202;
            c.Nezaposleni_posl = nz.s203;
            c.PIO_posl_Izn = c.Zdravstvo_posl_izn = c.Nezaposleni_posl_izn = Money();
            if (c.BrutoPutniTroskovi > Money()) {
                c.PIO_posl = r.StopaDoprinosa201;
                c.Zdravstvo_posl = r.StopaDoprinosa202;
                c.Nezaposleni_posl = r.StopaDoprinosa203;
                c.PIO_posl_Izn = perHundredRound(c.PIO_posl, c.BrutoPutniTroskovi);
                c.Zdravstvo_posl_izn = perHundredRound(c.Zdravstvo_posl, c.BrutoPutniTroskovi);
                c.Nezaposleni_posl_izn = perHundredRound(c.Nezaposleni_posl, c.BrutoPutniTroskovi);
            }
            c.employerRatesWritten = true;
        } else {
            c.PIO_posl_Izn = pctRound(c.PIO_posl, c.G);
            c.Zdravstvo_posl_izn = pctRound(c.Zdravstvo_posl, c.G);
            c.Nezaposleni_posl_izn = pctRound(c.Nezaposleni_posl, c.G);
        }

        const struct { Money amount; const char *code; } benefits[] = {
            {c.BolovanjeDo60, "150"}, {c.BolovanjeOd60, "160"}, {c.Porodilje, "164"}};
        for (const auto &b : benefits) {
            if (b.amount > Money()) {
                const StopePoslodavca st = stopePoslodavca(b.code);
                c.PIO_posl_Izn += pctRound(st.s201, b.amount);
                c.Zdravstvo_posl_izn += pctRound(st.s202, b.amount);
                // The unemployment part follows the general employer rate.
                c.Nezaposleni_posl_izn += pctRound(r.StopaDoprinosa203, b.amount);
            }
        }
    }
    c.Bruto = c.G + s;
    c.Neto = (c.G + s - c.Porez - sum).round2();
}

Money osnovicaFondaRada(int status, Money bruto, Money brutoPutni, Money bolovanja)
{
    return status == sifre::Novozaposleni ? brutoPutni + bolovanja : bruto;
}

Money fondRadaLinije(Money osnovica, Money stopa204, double fond)
{
    if (!(fond > 0))
        return Money();
    return Money::percentOf(osnovica, stopa204).round2();
}

Money netoObicneLinije(Money bruto, const RunPeriod &period, const RateSet &rates, Money krizniLimit,
                       const Money *stopeRadnika, int brojStopa, Money kumulativPre, Money porezPre)
{
    TaxLine t;
    t.Ukupno = bruto + kumulativPre;
    t.PorezPre = porezPre;
    t.Status = sifre::Zaposlen;
    obracunajPorez(t, period, rates, krizniLimit);
    Money sum;
    for (int i = 0; i < brojStopa; ++i)
        sum += pctRound(stopeRadnika[i], bruto);
    return (bruto - t.Porez - sum).round2();
}

} // namespace kovra::calc
