#pragma once
// Expressions of report fields, groups and sorts. Expressions only, never
// scripts: field references (Name or [Name with blanks]), numbers, "texts",
// #dates#, True/False/Null, arithmetic (+ - * / \ Mod ^), text joining (&),
// comparisons (= <> < > <= >= Like Is Null), And/Or/Not, and the functions
//   Sum Count Avg Min Max (over the group or report the section belongs to),
//   Page Pages, Format IIf Nz, Date Now Year Month Day DateSerial,
//   Left Right Mid Len Trim UCase LCase CStr CDbl CCur CInt Abs Round.
// Anything else is refused with ReportErr::BadScript.
//
// Amounts stay exact: Money with Money or whole numbers adds, subtracts and
// multiplies in fixed point; a double on either side makes the result a double.

#include "DataSource.h"
#include "platform/types/Value.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace kovra::report {

struct EvalScope {
    const DataSource *data = nullptr;
    int row = -1;                       // current data row, -1 for none
    const QList<int> *rows = nullptr;   // the report's rows in order (aggregates walk [aggFrom, aggTo))
    int aggFrom = 0;
    int aggTo = 0;
    int page = 0;
    int pages = 0;
    // Names that are not columns of the data: report fields, parameters.
    std::function<bool(const QString &name, kovra::Value *out)> lookup;
};

class Expression {
public:
    struct Node;
    Expression() = default;
    // Throws ReportError(BadScript) with the reason.
    static Expression parse(const QString &text);
    bool isEmpty() const { return !m_root; }
    const QString &text() const { return m_text; }
    kovra::Value evaluate(const EvalScope &scope) const;
    bool usesPages() const { return m_usesPages; }
    bool usesAggregates() const { return m_usesAggregates; }

private:
    std::shared_ptr<const Node> m_root;
    QString m_text;
    bool m_usesPages = false;
    bool m_usesAggregates = false;
};

// Value operations shared with the engine (grouping, sorting).
int compareValues(const kovra::Value &a, const kovra::Value &b);   // Null first; numbers numerically; texts in the program's collation
bool likeMatch(const QString &text, const QString &pattern);       // % or * any run, _ or ? one character, case ignored

} // namespace kovra::report
