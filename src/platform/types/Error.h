#pragma once
// The program-wide error: what a failing routine raises for its caller's
// handler to report (number and description, like the run-time errors the
// error report expects).

#include <QString>
#include <stdexcept>

namespace kovra {

class Error : public std::runtime_error {
public:
    Error(long number, const QString &description)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description) {}
    long number() const { return m_number; }
    const QString &description() const { return m_description; }

private:
    long m_number;
    QString m_description;
};

// Well-known run-time error numbers the callers test or show.
namespace ErrNo {
constexpr long TypeMismatch = 13;
constexpr long Overflow = 6;
constexpr long DivisionByZero = 11;
constexpr long InvalidUse = 5;
constexpr long FileNotFound = 53;
constexpr long PathNotFound = 76;
constexpr long PermissionDenied = 70;
constexpr long NoCurrentRecord = 3021;       // BOF or EOF
constexpr long ItemNotFound = 3265;          // no such field
constexpr long ObjectClosed = 3704;          // operation on a closed object
constexpr long DatabaseError = -2147217900;  // provider error (0x80040E14)
}

} // namespace kovra
