#pragma once
// The few SQL text rules that differ between our engines, kept in one place.

#include "ConnectionString.h"
#include <QDate>
#include <QString>
#include <QStringList>

namespace kovra::db::sql {

// Quotes an identifier that is a reserved word on some engine ("Do", "User");
// other names are returned as they stand (never quoted, see DESIGN).
QString name(const QString &identifier);
// Literal of a date for an engine (only where a bound parameter is impossible).
QString dateLiteral(const QDate &d, Kind k, bool endOfDay = false);
// "LIMIT n" clause text.
QString limit(int n);
// The bound parameters' marks of a VALUES list or an IN list: "?, ?, ?" for
// 3, "" for none.
QString placeholders(qsizetype n);
// A PostgreSQL array literal of `values`, each element quoted: bound as one
// value and cast to an array type, the server reads every element as data
// (many rows' values to one statement instead of a statement per row).
QString arrayText(const QStringList &values);
// The SQL text as an engine needs it, with the few Jet forms that a plain
// function cannot cover rewritten outside literals and quoted names:
// SQLite: Left( and Right( become "left"( and "right"( (LEFT/RIGHT are join
// keywords there); PostgreSQL: Int( becomes kovra_int( (INT is a type
// keyword there). Every statement the data layer prepares goes through it.
QString forEngine(const QString &sql, Kind k);
// Is the identifier a reserved word on one of our engines?
bool isReserved(const QString &identifier);
// Text concatenation operator.
inline QString concat() { return QStringLiteral(" || "); }

} // namespace kovra::db::sql
