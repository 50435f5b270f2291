#pragma once
// A dynamically typed value, as the program's routines pass them: Null and
// Empty are distinct from 0 and "", money is exact, dates keep date and time.

#include "Money.h"
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <variant>

namespace kovra {

class Value {
public:
    enum class Kind { Empty, Null, Bool, Int, Double, Money, Text, Date };

    Value() = default;                                   // Empty
    static Value null() { Value v; v.m_data.emplace<NullTag>(); return v; }
    Value(bool b);
    Value(int i);
    Value(long i);
    Value(long long i);
    Value(double d);
    Value(Money m);
    Value(const QString &s);
    Value(const char *s);                                // UTF-8 text
    Value(const QDate &d);                               // a date at midnight
    Value(const QDateTime &dt);

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    bool isEmpty() const { return kind() == Kind::Empty; }
    bool isNull() const { return kind() == Kind::Null; }
    bool isNullOrEmpty() const { return isNull() || isEmpty(); }
    bool isNumber() const { return kind() == Kind::Int || kind() == Kind::Double || kind() == Kind::Money || kind() == Kind::Bool; }
    bool isText() const { return kind() == Kind::Text; }
    bool isDate() const { return kind() == Kind::Date; }
    // True for numbers and for texts that parse as a number (default locale or '.').
    bool isNumeric() const;

    // Conversions. Null/Empty give 0, "" or an invalid date; texts are parsed
    // with the default locale (a '.' is accepted too). Booleans are -1/0 as numbers.
    // A text that is not a number (or date, for toDateTime) throws
    // Error(TypeMismatch); a number out of range throws Error(Overflow).
    // Dates as numbers are day counts from 1899-12-30 with the time as fraction.
    bool toBool() const;                    // non-zero number, "true"/"-1"/"1" text
    long long toInt() const;                // halves to even, like the original's CInt/CLng
    double toDouble() const;
    Money toMoney() const;                  // rounded to four decimals
    QString toString() const;               // numbers in plain form with '.'; dates "yyyy-MM-dd" (+ " hh:mm:ss" if time)
    QDateTime toDateTime() const;
    QDate toDate() const;

    // Bridges to Qt (money travels as a decimal text in QVariant only when asked).
    QVariant toVariant() const;             // Null/Empty -> null QVariant; Money -> double
    static Value fromVariant(const QVariant &v);

    bool operator==(const Value &o) const;  // same kind and value (numbers compare numerically)
    bool operator!=(const Value &o) const { return !(*this == o); }

private:
    // The kind is the alternative the value holds (in Kind's order), not a
    // field of its own: a run's lines hold a million values, and 32 bytes
    // each instead of 40 is a fifth less memory to fill on every opening.
    struct NullTag {
        bool operator==(const NullTag &) const = default;
    };
    std::variant<std::monostate, NullTag, bool, long long, double, Money, QString, QDateTime> m_data;
};

// Readable failure messages in Qt tests (found by argument lookup).
char *toString(const Value &v);
QDebug operator<<(QDebug dbg, const Value &v);

} // namespace kovra

Q_DECLARE_METATYPE(kovra::Value)
