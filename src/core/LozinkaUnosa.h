#pragma once
// Passwords of the server list's entries outside the chooser: a year of the
// company register opened from its entry, and the next year's database made
// on the same server with the same login.

#include <QString>

namespace kovra::core {

// The password for opening a server entry: kept in the protected store,
// else asked for as the chooser asks; empty for an entry without a user.
QString lozinkaUnosa(const QString &unos);
// The password kept for the entry `izvor` kept also for `novi`: the same
// login to another database of the same server (the company's next year).
void prenesiLozinkuUnosa(const QString &izvor, const QString &novi);

} // namespace kovra::core
