#pragma once
// Tables of the annual forms and worker cards: OPD2/OPD3, M4 and the worker cards.

namespace kovra::db { class SchemaRegistry; }

namespace kovra::forms_annual {

void registerFormsAnnualTables(kovra::db::SchemaRegistry &reg);

} // namespace kovra::forms_annual
