#pragma once
// Tables of companies and business years: the employer record `Firma` of the
// payroll database, and the tables of the system database (the company
// register `Firma`, business years `Godine`, the settings table `Ini` and the
// users' companies `secUsersFirma`).

namespace kovra::db { class SchemaRegistry; }

namespace kovra::companies {

// The employer record of a payroll database.
void registerCompaniesTables(kovra::db::SchemaRegistry &reg);

// Every table of the system database (its own registry: its `Firma` is the
// wider company register, not the payroll database's employer record).
void registerSystemTables(kovra::db::SchemaRegistry &reg);

} // namespace kovra::companies
