#pragma once
// The Jet functions our SQL texts still use (IIf, Nz, Val, CCur, Format,
// Left, Mid, Year, ...), made available on each engine so the SQL keeps its
// shape: registered on every SQLite connection, created once as SQL
// functions in a PostgreSQL database (lower-case names, schema public).

#include <QStringList>

struct sqlite3;

namespace kovra::db {
class Connection;
}

namespace kovra::db::jet {

// Registers the functions on an open SQLite handle. Returns false when
// SQLite refused one of them.
bool registerSqlite(sqlite3 *handle);

// The statements that create (or replace) the functions in PostgreSQL.
QStringList postgresDefinitions();
// Version of the PostgreSQL definitions; kept in the database so that a
// database that has them is not written to on every open.
int postgresVersion();
// Creates the functions in the connected PostgreSQL database when they are
// missing or older than this program's; in one transaction. Throws
// DbException on failure.
void ensurePostgres(Connection &c);

// The names (lower case) of the functions provided, for the catalog to tell
// them from the database's own procedures.
QStringList functionNames();

} // namespace kovra::db::jet
