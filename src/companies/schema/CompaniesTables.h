#pragma once
// Tables of companies and business years: the employer record `Firma` of the
// payroll database, and the tables of the system database (the company
// register `Firma`, business years `Godine`, the settings table `Ini` and the
// users' companies `secUsersFirma`).

namespace kovra::db { class SchemaRegistry; }

namespace kovra::companies {

// The employer record of a payroll database.
void registerCompaniesTables(kovra::db::SchemaRegistry &reg);

// Every table of the system database. Its `Firma` has the same layout as the
// payroll database's, so both registries may be merged into one (the data
// layer's global registry holds both for the canonical column spelling).
void registerSystemTables(kovra::db::SchemaRegistry &reg);

} // namespace kovra::companies
