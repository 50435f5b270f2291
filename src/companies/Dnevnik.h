#pragma once
// The audit entries of the companies subsystem: each names the user (the
// audit trail's own), the company and the business year it concerns.

#include <QString>

namespace kovra::companies {

// Writes `dogadjaj` with "firma <code>, godina <year>: " and `opis` to the
// audit trail; `sifra`/`godina` empty take the open company and year.
// Never throws.
void zapisiUDnevnik(const QString &dogadjaj, const QString &opis, const QString &sifra = {},
                    const QString &godina = {});

} // namespace kovra::companies
