#pragma once
// The payroll database as a whole: the loan-table check at start-up and the
// database of a new company made from the blank template.

#include <QString>

namespace kovra::db { class Connection; }

namespace kovra::mainwin {

// `ProveriKredite`: makes the loan tables that an open payroll database
// lacks (never dropping one). Does nothing when the connection is closed;
// every failure is silent. Returns true when a table was made.
bool proveriKredite(kovra::db::Connection &conn);

// The copy step of `OtvoriNovogKorisnika`: copies the blank template of the
// data folder (made first when missing) to `<dataFolder>/<name>.mdb` and
// returns the new file's path. The name is a plain file name: one with a
// path separator, a drive, a leading dot or nothing in it is refused, and
// an existing file is never overwritten. Throws kovra::Error with a
// message for the operator.
QString newCompanyDatabase(const QString &dataFolder, const QString &name);

} // namespace kovra::mainwin
