#pragma once
// Module state of the monthly forms, kept in one place: what the OPD1-N fill
// hands to the OPD1 fills, the OZ totals the UZ fill reads, the comparison
// month of UZ, and the two questions the fills may put to the operator.

#include "platform/types/Money.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace kovra::forms_monthly {

struct ObrasciStanje {
    // The OPD1-N totals merged into OPD1 with the option UkljuciOPDN1.
    kovra::Money OPDN1Pio, OPDN1Zdravstvo, OPDN1Nezaposleni, OPDN1Zarade;
    // Totals of the last OZ fill.
    kovra::Money cUkupnoOcr, cUkupnoNeto, cMinNeto, cMaxNeto;
    int iUkupnoRadnika = 0;
    // The comparison month of the last UZ fill.
    kovra::Money cPrethOcr, cPrethNeto, cPrethMin, cPrethMax;
    int iPrethRadnika = 0;
};

ObrasciStanje &stanje();
// Back to the start values (tests); the questions stay.
void resetujStanje();

// A month paid in several payouts: true when the operator wants the return
// for the whole month ("Zbirno"), false for the run on screen ("Jedna").
// `isplate` names the runs paid in that month, one line each (number, run
// month, payment date), so the operator knows what the question counts.
// Set to the program's message box; tests may replace it.
using PitanjeZbirno = std::function<bool(const QStringList &isplate)>;
PitanjeZbirno &pitajZbirno();
// A message of a fill: information (UZ without an earlier month) or the
// warning that steps failed. Set to the program's message box.
using Obavestenje = std::function<void(const QString &tekst, bool upozorenje)>;
Obavestenje &obavesti();

} // namespace kovra::forms_monthly
