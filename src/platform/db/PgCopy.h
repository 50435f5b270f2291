#pragma once
// Rows written into a PostgreSQL table with COPY, on the libpq connection Qt's
// driver holds (so inside the same transaction). Qt's driver has no
// parameter protocol: it writes every bound value into the text of the
// statement, which the server parses again, about 3 µs a value; COPY hands
// the server each value once, in its own text form.

#include "Connection.h"
#include "platform/types/Value.h"

#include <QByteArray>
#include <QString>

namespace kovra::db::pgcopy {

// The driver's libpq connection, or null: not a PostgreSQL connection, or a
// command of the driver still running on it.
void *handle(Connection &conn);

// Appends `v` as one field of a COPY line (text format) for a column of ADO
// type `adoType`. False when the server's text input would not take the
// value as it takes a bound one (a fraction into a whole-number column is
// rounded by a statement but refused by COPY): the caller writes those rows
// with statements.
bool appendField(QByteArray &out, const kovra::Value &v, int adoType);

// Runs `copyStatement` ("COPY t (a, b) FROM STDIN") with `data`, lines in
// COPY's text format. Returns the rows copied; throws DbException with the
// server's error (the transaction is then aborted, as after any failed
// statement).
qint64 copyIn(Connection &conn, void *pg, const QString &copyStatement, const QByteArray &data);

} // namespace kovra::db::pgcopy
