#pragma once
// The clerk's words for the engine's failures, recognised again from the
// text alone: a report that got only a description still knows what it was.

#include "Errors.h"

namespace kovra::db {

// The failure whose words for the clerk `description` is (Other when it is
// none of them).
Failure failureOfClerkText(const QString &description);
// The words for a damaged embedded file, naming it (several databases may be
// open at once: the payroll database, the user store, the register).
QString damagedFileText(const QString &file);
// What a statement is told while the server that went away still does not
// answer.
QString serverNotAnsweringText();
// What a commit is told when the server went away before it answered
// (SqlState::CommitUnknown): the outcome is not known.
QString commitUnknownText();
// Optimistic locking: a save refused because another workstation changed
// what it changes since the set read the row (SQL state below, ADO's number
// of a row that cannot be located for updating).
inline constexpr const char *RowChangedState = "KZ002";
QString rowChangedText();
bool isRowChanged(const kovra::Error &e);
class Connection;
// That refusal for a write the caller compared itself (a save over what it
// first read), recorded on the connection's errors as a set's own save
// records it.
DbException rowChangedRefusal(Connection &conn);
// Is `description` the engine's own text of a failure in `errors` (one the
// data layer could not say in the clerk's words)? Such text belongs in the
// error log, not in a message box.
bool isEngineText(const QString &description, const Errors &errors);

} // namespace kovra::db
