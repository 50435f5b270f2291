#pragma once
// One statement that comes from outside the program, read from a PostgreSQL
// server over a libpq connection of its own: the extended protocol carries
// exactly one statement (a second one is an error of the server, never run),
// inside a read-only transaction that a SELECT cannot end, under a statement
// timeout, and the connection ends with the statement, so nothing it took
// (a session lock, a setting) outlives it. Nothing of the program is
// installed in that database.

#include "ConnectionString.h"
#include "Recordset.h"

namespace kovra::db {

class Connection;

struct ServerStatement {
    // The statement with $1, $2 … for its values.
    QString sql;
    QList<kovra::Value> params;   // sent as text
    int timeoutSeconds = 30;      // at least 1
    int maxRows = 0;              // more rows stop the statement; 0: no bound
    qint64 maxBytes = 0;          // more bytes of values stop it; 0: no bound
    // The wait notice's text while the answer lasts (with "Prekini"); empty: none.
    QString waitText;
};

// Runs the statement on the server `ci` names (its password apart, never
// kept). The rows come back as a detached recordset, one column per result
// column: whole numbers, exact decimals (four places; a decimal beyond the
// currency's range as a float), floats, Booleans, text otherwise. Throws
// DbException with the server's message (08001 when it cannot be reached);
// the rows are taken one at a time as they come, and a statement past its
// row, byte or time bound is cancelled there (54000, naming the bound). The
// time bound is the program's own clock over connecting, the statement and
// its rows, held whether the server answers or hangs; "Prekini" on the wait
// notice (with `waitText`) stops it the same way.
RecordsetPtr readOnServer(const ConnectionInfo &ci, const QString &password, const ServerStatement &st);

// Opens and closes a connection to the server `ci` names: that it can be
// reached with this password. Throws DbException (08001).
void checkServer(const ConnectionInfo &ci, const QString &password, int timeoutSeconds);

// The same on the server and database of an open PostgreSQL connection,
// over a second connection of the same user.
RecordsetPtr readOnServerOf(const Connection &conn, const ServerStatement &st);

} // namespace kovra::db
