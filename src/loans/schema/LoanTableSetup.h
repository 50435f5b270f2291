#pragma once
// Makes the loan tables of a payroll database that lacks them. Only what is
// missing is created: an existing table, and the rows it holds, is never
// dropped.

namespace kovra::db { class Connection; }

namespace kovra::loans {

// Creates whichever of `Kreditor`, `Kredit` and `Rate` is missing, in one
// transaction; a newly made `Kreditor` gets the first creditor "001"
// "KREDITOR BR. 1". The relation to the worker table is left out when the
// worker table cannot carry it (no key on `Radnik`). Returns true when a
// table was created. Throws kovra::Error (nothing stays made then).
bool ensureLoanTables(kovra::db::Connection &conn);

} // namespace kovra::loans
