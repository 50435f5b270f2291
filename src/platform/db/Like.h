#pragma once
// Like patterns, one reading for the recordset filter and the report
// expressions: % and * stand for any run of characters, and when asked _ and
// ? for exactly one; everything else is itself; letter case is ignored.

#include <QRegularExpression>
#include <QString>

namespace kovra::db {

// Runs of any-run wildcards a pattern may hold. More make the match cost
// grow past what a filter should cost, so they are refused.
constexpr int MaxLikeWildcards = 32;

// The anchored expression for a pattern. Consecutive any-run wildcards count
// as one. Throws kovra::Error(3001) naming the pattern when it holds more
// than MaxLikeWildcards runs.
QRegularExpression likeRegex(const QString &pattern, bool oneCharWildcards);

} // namespace kovra::db
