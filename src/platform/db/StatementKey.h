#pragma once
// A foreign key the server checks once a statement over all the rows it
// wrote, instead of once a row: a key constraint on the server runs a query
// for every row written (and for every row updated that the same
// transaction inserted), which costs a bulk write of many rows about as much
// as the write itself. The triggers made here keep what the constraint
// keeps: every new or changed referring row names a row that exists, locked
// as the constraint's check locks it (key share, to the writer's commit, so
// that a delete of it waits); a delete or key change of a referred row is
// cascaded or refused as the key says; a referred table is not emptied
// under referring rows. The checks run as the functions' owner, as the
// constraint's do, and refuse with the constraint's own words.
//
// One difference stays: a referred row deleted in a repeatable-read
// transaction does not see referring rows committed after its snapshot
// (the constraint's cascade would fail the transaction instead). The
// program deletes no referred row in such a transaction.

#include "Schema.h"

#include <QStringList>

namespace kovra::db {

class Connection;

// The schemas every server session of the program searches (its tables are
// in the first); the triggers' functions search the same, the session's
// temporary tables last.
inline constexpr const char *ServerSchemas = "public, dbo, pg_catalog";

// The functions and triggers of `fk` of `t` on the server (a key of one
// column), replacing any of the same names. `t` and the referred table
// exist.
QStringList statementKeySql(const TableDef &t, const ForeignKey &fk);
// The names of the triggers `statementKeySql` makes, as the catalog keeps them.
QStringList statementKeyTriggers(const TableDef &t, const ForeignKey &fk);
// Whether the key is kept by those triggers on `k` (else by a constraint).
bool keptByTriggers(const ForeignKey &fk, Kind k);
// A server database made while the keys of `t` kept by triggers were
// constraints gets the triggers here: those constraints dropped and the
// triggers made, in one transaction. A login that may not change the tables
// (not the owner of `t`, or without the right to make triggers on it and on
// the referred tables) leaves the constraints, which keep the same rule;
// so does a database without the tables. One read when there is nothing to
// do. True when the table was changed.
bool keysPerStatement(Connection &conn, const TableDef &t);

} // namespace kovra::db
