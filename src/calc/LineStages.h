#pragma once
// The income-tax stage and the contributions stage of the run-line
// calculation as pure functions over the few values they use, so that the
// line calculation and the net/gross conversions share one arithmetic.

#include "RateSet.h"
#include "Sifre.h"

#include <QString>
#include <functional>

namespace kovra::calc {

// The current run's year and month, as the rules that changed by law read them.
struct RunPeriod {
    bool valid = false;          // the year is a number
    int godina = 0;
    int mesec = 0;               // 0 when the month is not a number
    QString godinaText;          // "2012"
    QString mesecText;           // "03"

    static RunPeriod of(const QString &godina, const QString &mesec);
    // The year as a number; throws kovra::Error (type mismatch) when it is none.
    int year() const;
    bool od2022() const { return year() >= 2022; }
    // October 2024 or later.
    bool odOktobra2024() const;
};

// Stage 2: what the income tax reads and writes on a line.
struct TaxLine {
    using Money = kovra::Money;
    // read
    Money Ukupno;
    int Status = sifre::Zaposlen;
    Money BrutoPutniTroskovi;    // Status 2 only
    Money BolovanjeDo60;         // Status 2 only
    Money PorezPre;              // tax of the worker's earlier lines of the month, taken off the scale's tax
    // Status 2, a later payout of the month: the travel costs and sick pay
    // of the worker's earlier lines and the tax those lines withheld on them.
    Money OporezivoPre, PorezOporezivogPre;
    // read and written (kept as stored where a rule writes nothing)
    Money Granica, StopaPoreza, PorezFiksno;
    Money StopaPoreza2, OsnovicaPorez2, Porez2;
    Money Porez;
    Money UPlacenPorez;
    // which groups the rule wrote
    bool scaleWritten = false;   // Granica, StopaPoreza, PorezFiksno
    bool crisisWritten = false;  // StopaPoreza2, OsnovicaPorez2, Porez2
    bool uplacenWritten = false; // UPlacenPorez (Status 2)
};
void obracunajPorez(TaxLine &t, const RunPeriod &period, const RateSet &rates, kovra::Money krizniLimit);

// The bracket of the monthly scale (from 2022) a taxable amount falls in:
// the limit the bracket starts from, its rate and the whole tax of the
// brackets below it. Status 3 (non-resident) pays the first rate from 0.
struct RazredSkale {
    kovra::Money granica, stopa, fiksno;
};
RazredSkale razredSkale(kovra::Money iznos, const RateSet &rates, int status = sifre::Zaposlen);
// The scale's income tax (from 2022) on a worker's taxable amount of a
// month: the one figure the run line and the return's progressive item
// both take.
kovra::Money porezPoSkali(kovra::Money iznos, const RateSet &rates);

// The employer rates of a pseudo-municipality ("170", "150", "160", "164").
using StopePoslodavcaFn = std::function<StopePoslodavca(const char *opstina)>;

// Stage 3: contributions, gross and net.
struct ContribLine {
    using Money = kovra::Money;
    // read
    int Status = sifre::Zaposlen;
    Money G;                                  // working gross from stage 1
    Money BolovanjeDo60, BolovanjeOd60, Porodilje;   // not read for Status 4
    Money BrutoPutniTroskovi;
    Money Porez;
    Money PIO, Zdravstvo, Nezaposleni;        // employee rates of the line
    Money PIO_posl, Zdravstvo_posl, Nezaposleni_posl;   // employer rates (rewritten for Status 2)
    // written
    Money PIOIznos, ZdravstvoIznos, NezaposleniIznos, Doprinosi;
    Money PIO_posl_Izn, Zdravstvo_posl_izn, Nezaposleni_posl_izn;
    Money Bruto, Neto;
    bool employerRatesWritten = false;        // Status 2
    bool benefitHealthZeroed = false;         // Status 4: Zdravstvo1Iznos..3 set to 0
};
void obracunajDoprinose(ContribLine &c, const RateSet &rates, const StopePoslodavcaFn &stopePoslodavca);

// What the labour fund is charged on for a line: its gross; for the newly
// employed (status 2), whose employer contributions are relieved, only their
// travel costs and sick and maternity pay, as the return and the
// recapitulation charge them.
kovra::Money osnovicaFondaRada(int status, kovra::Money bruto, kovra::Money brutoPutni, kovra::Money bolovanja);
// The labour fund of a line: its base times the fund's rate (percent), to the
// cent with halves to even, as the recapitulation books it.
// A line without a fund of hours goes into no return and owes none.
kovra::Money fondRadaLinije(kovra::Money osnovica, kovra::Money stopa204, double fond);

// The net of a plain line (status 1, no benefits, no tax paid before) whose
// gross is `bruto`, with the given employee rates: stages 2 and 3 exactly.
// A later payout of the month carries the gross and the tax of the month's
// earlier lines (`kumulativPre`, `porezPre`) as its line does.
kovra::Money netoObicneLinije(kovra::Money bruto, const RunPeriod &period, const RateSet &rates,
                              kovra::Money krizniLimit, const kovra::Money *stopeRadnika, int brojStopa,
                              kovra::Money kumulativPre = {}, kovra::Money porezPre = {});

} // namespace kovra::calc
