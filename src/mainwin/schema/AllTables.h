#pragma once
// The central list of the payroll database's tables: every subsystem declares
// its own tables in its schema folder; this collects them in one registry.
// The main window is the hub that reaches every subsystem, so the list lives
// here and nothing below it has to know all tables.

namespace kovra::db { class SchemaRegistry; }

namespace kovra::mainwin {

// Every table and view of the payroll database.
void registerAllTables(kovra::db::SchemaRegistry &reg);

// Every table of the system database (company register, years, settings,
// users' companies).
void registerAllSystemTables(kovra::db::SchemaRegistry &reg);

} // namespace kovra::mainwin
