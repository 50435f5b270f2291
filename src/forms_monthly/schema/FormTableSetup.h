#pragma once
// Upgrades of the monthly return tables: the columns later versions added
// to `OPD1`, and `OPDN1`, made on first use as an empty copy of `OPD1`.

namespace kovra::db { class Connection; }

namespace kovra::forms_monthly {

// Adds to `OPD1` each of `FondRada`, `FondInvalidi`, `Porez3`, `Porez4`,
// `Porez5` and `Prirez` that it lacks (nullable amounts). Returns the
// number of columns added. Throws kovra::Error (nothing changed then).
int upgradeOpd1(kovra::db::Connection &conn);

// Makes `OPDN1` as an empty copy of `OPD1` when it is missing, then adds each
// of the columns above that it lacks, one by one, so that a table holding
// some of them still gets the others. Returns true when the table was made.
bool ensureOpdn1(kovra::db::Connection &conn);

} // namespace kovra::forms_monthly
