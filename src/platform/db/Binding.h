#pragma once
// Internal to the data layer: how values cross into and out of Qt Sql for
// each engine (money exact, dates as the engine stores them, yes/no as 0/1).

#include "ConnectionString.h"
#include "Recordset.h"
#include "platform/types/Value.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QVariant>

namespace kovra::db::binding {

// The QVariant to bind for a value on an engine (Money as exact decimal text
// on PostgreSQL, double on SQLite; dates as ISO text on SQLite; Null typed).
QVariant toBound(const kovra::Value &v, Kind k);
// Binds params in order to the query's positional placeholders.
void bindAll(QSqlQuery &q, const Params &params, Kind k);
// Reads a column value back as the field's type says (money to four decimals,
// flags as bool, dates from ISO text on SQLite).
kovra::Value fromSql(const QVariant &v, const FieldInfo &f, Kind k);
// The text form of a date as SQLite stores it: "yyyy-MM-dd" at midnight,
// else "yyyy-MM-dd HH:mm:ss" (so date-only values compare equal to date literals).
QString sqliteDateText(const QDateTime &dt);
// Reads a date stored as ISO text ("yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss",
// with 'T' or fractions of a second). Invalid when the text is no date.
QDateTime parseDateText(const QString &text);

} // namespace kovra::db::binding
