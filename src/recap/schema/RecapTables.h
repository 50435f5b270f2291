#pragma once
// Work tables of the recapitulation (by municipality and by organisational unit), the journal preview, and the per-unit IOPPD view the recapitulation by unit reads.

#include <QString>

namespace kovra::db { class SchemaRegistry; }

namespace kovra::recap {

void registerRecapTables(kovra::db::SchemaRegistry &reg);

// The tax (or surtax, by column name) of one item of the IOPPD return as the
// return's views count it, over "IOPPD i LEFT JOIN IOPPDOsnov b".
QString porezStavkeJednom(const QString &kolona);

} // namespace kovra::recap
