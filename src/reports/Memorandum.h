#pragma once
// The employer texts written into report fields: the address line and the
// bank-account block.

#include "core/Options.h"

#include <QString>

namespace kovra::reports {

// Address, telephone, fax, registration numbers, PIB, each only when present;
// the last ", " removed.
QString tekstAdrese(const kovra::core::Poslodavac &f);
// The ZIRORACUNI text: the caller's accounts, else the employer's main
// account and accounts 1 to 3 that are present, one a line.
QString tekstZiroRacuna(const kovra::core::Poslodavac &f, const QString &ziroRacuni);
// A connection text with any password part removed.
QString bezLozinke(const QString &connectionText);

} // namespace kovra::reports
