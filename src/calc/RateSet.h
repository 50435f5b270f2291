#pragma once
// The rate set: contribution rates and the income-tax scale in force for the
// current run, loaded by Engine::UcitajStope. Rates are percentages as the
// tables hold them (15 means 15 %); limits are amounts of one month's gross.

#include "platform/types/Money.h"

namespace kovra::calc {

struct RateSet {
    using Money = kovra::Money;
    // Employee contributions (real municipalities).
    Money StopaDoprinosa101;      // pension
    Money StopaDoprinosa102;      // health
    Money StopaDoprinosa103;      // unemployment
    Money ZbirStopaRadnika;       // their sum
    // Employer contributions and the labour fund.
    Money StopaDoprinosa201;
    Money StopaDoprinosa202;
    Money StopaDoprinosa203;
    Money StopaDoprinosa204;
    // Municipal surtax on income tax (code 507).
    Money StopaPrireza;
    // Health rate (102) of the sick-leave and maternity pseudo-municipalities.
    Money StopaZdravstva150;
    Money StopaZdravstva160;
    Money StopaZdravstva164;
    // Income-tax scale, monthly amounts.
    Money PorezOslobodjen;        // tax-free up to here; lower limit of the first taxed bracket
    Money PorezDonjaGranica;      // lower limit of the second taxed bracket
    Money PorezGornjaGranica;     // lower limit of the top bracket
    Money PorezStopa1;            // before 2022: the flat rate
    Money PorezStopa2;            // before 2022: the crisis surcharge
    Money PorezStopa3;
};

// Employer pension, health and unemployment rates of one pseudo-municipality.
struct StopePoslodavca {
    kovra::Money s201, s202, s203;
};

} // namespace kovra::calc
