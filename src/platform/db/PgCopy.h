#pragma once
// Rows written into a PostgreSQL table with COPY, on the libpq connection Qt's
// driver holds (so inside the same transaction). Qt's driver has no
// parameter protocol: it writes every bound value into the text of the
// statement, which the server parses again, about 3 µs a value; COPY hands
// the server each value once, in its own text form.

#include "Connection.h"
#include "platform/types/Value.h"

#include <QByteArray>
#include <QHash>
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

// A column's default as the database holds it, when it is a constant: a
// COPY field equal to it may be left out and the server writes the same
// value. A default that is no plain constant of the column's own type (a
// function, a sequence, a cast to another type) has no entry.
struct ConstantDefault {
    QByteArray literal;   // the constant's text, as the column's input reads it
    bool number = false;  // compared as a number (the column keeps no scale of its own)
};

// The constant defaults of `table` (its name as the statements write it),
// by column name as the catalog spells it; read from the catalog each time,
// so a default changed since is seen.
QHash<QString, ConstantDefault> constantDefaults(Connection &conn, const QString &table);

// The catalog's spelling of a column written `identifier` in a statement.
QString catalogName(const QString &identifier);

// Whether the field text `field` (as appendField wrote it) gives the column
// the same value as its default `d`.
bool sameAsDefault(const ConstantDefault &d, const char *field, qsizetype length);

// Runs `copyStatement` ("COPY t (a, b) FROM STDIN") with `data`, lines in
// COPY's text format. Returns the rows copied; throws DbException with the
// server's error (the transaction is then aborted, as after any failed
// statement).
qint64 copyIn(Connection &conn, void *pg, const QString &copyStatement, const QByteArray &data);

} // namespace kovra::db::pgcopy
