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

// Bounds of a reading of outside text (the attendance query).
struct ReadLimits {
    int timeoutSeconds = 0;   // the reading stops after this long; 0: no limit
    int maxRows = 0;          // more rows than this are refused; 0: no limit
    qint64 maxValueBytes = 0; // an embedded file's value longer than this stops the statement; 0: no limit
    qint64 maxBytes = 0;      // more bytes of values all together stop it; 0: no limit
    QString waitText;         // the wait notice's text while it lasts (it can be stopped there)
};
// queryReadOnly within the bounds. An embedded file's statement is read
// row by row on the engine's handle, each value counted as it comes (at
// least the place it takes, however small), so that it stops at the bound
// on rows or bytes with no more than that in memory; the engine itself
// stops it (its progress handler) when the time is up or the clerk stops it
// on the notice. The result is a detached set of the columns the statement
// gives. Throws DbException saying which bound stopped it. Other engines:
// queryReadOnly with the row bound around the statement, the bytes counted
// once the rows are in.
RecordsetPtr queryReadOnly(Connection &conn, const QString &sql, const Params &params, const ReadLimits &limits);

// What one value read counts against a bound on bytes: its bytes, but at
// least the place a value takes in memory, so that many empty values are
// bounded too (both kinds of source).
qint64 countedBytes(qint64 valueBytes);

// What a reading stopped at a bound says, naming it (both kinds of source).
QString rowsBoundText(qint64 maxRows);
QString bytesBoundText(qint64 maxBytes);
QString timeBoundText(int seconds);

// An embedded file that this user may not write, or that lies in a folder
// it may not write, is opened for reading only; every write then fails.
// Callers tell the user so.
bool isReadOnly(const Connection &conn);

} // namespace kovra::db
