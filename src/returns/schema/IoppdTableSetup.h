#pragma once
// Creation and upgrade of the IOPPD return tables: the header `IOPDobr`,
// the items `IOPPD` and the payment bases `IOPPDOsnov`.

namespace kovra::db { class Connection; struct TableDef; }

namespace kovra::returns {

// When the database has no `IOPPD`: creates whichever of the three tables
// is missing, with their keys and relations, in one transaction. Returns
// true when it created `IOPPD`. The payment bases are not filled here.
// Throws kovra::Error (nothing stays made then).
bool createIoppdTables(kovra::db::Connection &conn);

// Adds the later columns that an older return lacks, each probed first and
// each with its fill of the existing rows, one transaction per column
// group: `IOPPD.BrutoKrizni`/`PorezKrizni` (0), `IOPPD.PorezObr` (the
// item's tax from 2022), `IOPPD.KontirId`, `IOPPDOsnov.KontirId` (the
// booking codes of the main bases) and `IOPPDOsnov.Skaliran` (0). A group
// that fails is left for the next opening. Returns the number of groups
// added.
int upgradeIoppdTables(kovra::db::Connection &conn);

// An older return keyed its items by header, worker and basis alone, so a
// second run of the month could not put the same worker's pay of the same
// basis into the return. The items get a key of their own (`StavkaID`) and
// stay unique per header, worker, basis and run; the items and the views
// over them stay. One transaction; true when the table was changed (also
// part of `upgradeIoppdTables`, and of the upgrade on opening a database).
bool keyItemsByRun(kovra::db::Connection &conn);

// On the server, the items' keys to their header and basis are kept by
// triggers that check a statement's rows at once (platform/db/StatementKey.h)
// instead of constraints checked row by row: a database made before gets
// them here (`db::keysPerStatement` for the items' table; also part of
// `upgradeIoppdTables`, the upgrade on opening does it for every table). A
// login that may not change the table leaves the constraints, which keep
// the same. True when the table was changed.
bool keysOfItemsPerStatement(kovra::db::Connection &conn);

// The items' table as this program makes it (columns, defaults, keys).
const kovra::db::TableDef &ioppdItems();

} // namespace kovra::returns
