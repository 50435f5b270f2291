#pragma once
// Work tables of the recapitulation (by municipality and by organisational unit), the journal preview, and the per-unit IOPPD view the recapitulation by unit reads.

namespace kovra::db { class SchemaRegistry; }

namespace kovra::recap {

void registerRecapTables(kovra::db::SchemaRegistry &reg);

} // namespace kovra::recap
