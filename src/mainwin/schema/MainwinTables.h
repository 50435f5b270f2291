#pragma once
// Tables of the main window and the payroll run cycle: the run header
// `Obracun0` and the run line `Obracun`.

namespace kovra::db { class SchemaRegistry; }

namespace kovra::mainwin {

void registerMainwinTables(kovra::db::SchemaRegistry &reg);

} // namespace kovra::mainwin
