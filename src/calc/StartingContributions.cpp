/*
 * Writes the opening values of a run line's contribution columns through the caller's setter: one
 * table row per employee or employer contribution, then the three special health rates with zero
 * amounts, whatever the status.
 */
#include "StartingContributions.h"

#include "Rounding.h"
#include "Sifre.h"

namespace kovra::calc {

using kovra::Money;

void setStartingContributions(const RateSet &r, int lineStatus, Money gross, const SetColumn &set)
{
    // A null rate marks the employee total, which has only an amount column. It is rounded once
    // from the summed rate, so it can differ from its parts: three 10 % rates on 0.04 give 0.00
    // each, but 30 % gives 0.01.
    const struct { const char *rate; const char *amount; Money value; } contributions[] = {
        {"PIO", "PIOIznos", r.StopaDoprinosa101},
        {"Zdravstvo", "ZdravstvoIznos", r.StopaDoprinosa102},
        {"Nezaposleni", "NezaposleniIznos", r.StopaDoprinosa103},
        {nullptr, "Doprinosi", r.ZbirStopaRadnika},
        {"PIO_posl", "PIO_posl_Izn", r.StopaDoprinosa201},
        {"Zdravstvo_posl", "Zdravstvo_posl_izn", r.StopaDoprinosa202},
        {"Nezaposleni_posl", "Nezaposleni_posl_izn", r.StopaDoprinosa203},
    };
    for (const auto &c : contributions) {
        if (lineStatus == sifre::Nezaposlen) {
            if (c.rate)
                set(c.rate, Money());
            set(c.amount, Money());
        } else {
            // Exact halves go to the even cent: 5 % of 50.10 is 2.505, written as 2.50.
            if (c.rate)
                set(c.rate, c.value);
            set(c.amount, pctRound(gross, c.value));
        }
    }
    set("Zdravstvo1", r.StopaZdravstva150);
    set("Zdravstvo2", r.StopaZdravstva160);
    set("Zdravstvo3", r.StopaZdravstva164);
    set("Zdravstvo1Iznos", Money());
    set("Zdravstvo2Iznos", Money());
    set("Zdravstvo3Iznos", Money());
}

} // namespace kovra::calc
