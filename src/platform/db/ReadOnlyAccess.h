#pragma once
// Reading without the power to write, at the engine itself.

#include "Connection.h"

namespace kovra::db {

// Opens a client-side recordset with the engine refusing any write the
// statement might attempt (a data-modifying WITH, a function that writes):
// SQLite under query_only, PostgreSQL in a read-only transaction (or a
// savepoint, inside the caller's transaction). For statements that come
// from outside the program, such as report definitions. Throws DbException.
RecordsetPtr queryReadOnly(Connection &conn, const QString &sql, const Params &params = {});

// An embedded file that this user may not write, or that lies in a folder
// it may not write, is opened for reading only; every write then fails.
// Callers tell the user so.
bool isReadOnly(const Connection &conn);

} // namespace kovra::db
