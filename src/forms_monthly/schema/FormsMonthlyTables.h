#pragma once
// Tables of the monthly statutory forms: OPD1, OPD1-N, the OZ groups, the monthly wage recapitulation and form UZ.

namespace kovra::db { class SchemaRegistry; }

namespace kovra::forms_monthly {

void registerFormsMonthlyTables(kovra::db::SchemaRegistry &reg);

} // namespace kovra::forms_monthly
