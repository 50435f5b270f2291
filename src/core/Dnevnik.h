#pragma once
// The one writer of the program's audit entries: every destructive or
// administrative action leaves its entry here, naming the user (the audit
// trail's own), the company and the business year it concerns.

#include <QString>

#include <functional>

namespace kovra::core {

// Writes `dogadjaj` with "firma <code>, godina <year>: " and `opis` to the
// audit trail (the user store's secDnevnik and the audit log file, through
// the security component's Audit). `sifra`/`godina` empty take the company
// and year of the open payroll database; with none open and none given the
// entry is `opis` alone (the login's and the user store's own entries).
//
// Error rule: it never throws. The entries are written once the work they
// record has committed (or was refused), into the user store, a database
// apart from the payroll's: an exception there would report as failed work
// that stands, and could not take it back. So an entry neither the trail nor
// the audit log file took is not dropped either: it goes whole to the error
// log (UpisiGresku), where the administrator finds it. Before the login
// there is no trail to write to, and nothing is written.
void zapisiUDnevnik(const QString &dogadjaj, const QString &opis, const QString &sifra = {},
                    const QString &godina = {});

// While set, takes every entry (the event, the text with the company and
// year) instead of the trail. Tests put a function here and clear it again
// in their cleanup (it outlives the core state's resetState()).
using PresretacDnevnika = std::function<void(const QString &dogadjaj, const QString &tekst)>;
PresretacDnevnika &presretacDnevnika();

} // namespace kovra::core
