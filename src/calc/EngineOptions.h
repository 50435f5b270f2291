#pragma once
// The program options the calculation engine reads at every call. Start-up
// fills them from the settings file (section and key named beside each
// field) after every opening of a payroll database, and the options dialog
// edits them; the engine never reads the settings file itself.
// The values below are what a missing key gives.

#include "platform/types/Money.h"

namespace kovra::calc {

struct EngineOptions {
    // [STAZ] StazObracunaj: seniority pay is computed at all.
    bool bStazObracunaj = false;
    // [STAZ] StazNaBruto: seniority for workers without a coefficient (below 1).
    bool bStazNaBruto = false;
    // [STAZ] StazDodaj: seniority for workers paid by coefficient (1 or more).
    bool bStazDodaj = false;
    // [STAZ] Zaokruzenje: decimals of the years of service, 0 to 3.
    int iZaokruzenje = 1;
    // [Kovra] Mav: the client edition (complex-work percent, seniority base).
    bool bMav = false;

    // [PROCENTI] whole percentages.
    int iProcBolDo60 = 100;     // sick pay up to 60 days
    int iProcBolOd60 = 100;     // sick pay over 60 days
    int iProcPraznik = 100;     // work on a public holiday
    int iProcRadNocu = 100;     // night work
    int iProcDezurstvo = 100;   // Sunday work
    int iProcPrekovr = 100;     // overtime
    int iProcSlozeni = 100;     // complex work (client edition)

    // [Krizni] OsnovicaBrutoKrizni: gross limit of the crisis tax (runs before 2022).
    kovra::Money cOsnovicaBrutoKrizni = kovra::Money::fromRaw(766'0000);
    // [Minimalac] Minimalac: minimum wage of the top-up up to September 2024.
    kovra::Money cMinimalac = kovra::Money::fromRaw(532'5400);
    // [Minimalac] MinimalacEvropa2: minimum wage from October 2024.
    kovra::Money cMinimalacEvropa2 = kovra::Money::fromRaw(670'3900);
    // [Minimalac] MinimalacEvropa2Visa: the higher minimum from October 2024.
    kovra::Money cMinimalacEvropa2Visa = kovra::Money::fromRaw(915'5300);
};

} // namespace kovra::calc
