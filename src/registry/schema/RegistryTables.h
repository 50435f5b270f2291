#pragma once
// Tables of the worker register and the code tables: workers, contribution
// rates and codes, the tax scale, municipalities, banks, jobs,
// qualifications, organisational units, kinds of hours and the hours import.

namespace kovra::db { class SchemaRegistry; }

namespace kovra::registry {

void registerRegistryTables(kovra::db::SchemaRegistry &reg);

} // namespace kovra::registry
