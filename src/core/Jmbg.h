#pragma once
// The personal identity number (JMBG): 13 digits, the last a control digit
// over the first twelve (weights 7 6 5 4 3 2 7 6 5 4 3 2, modulus 11; a
// result of 10 or 11 gives 0).

#include <QString>

namespace kovra::core {

// 13 digits whose last one matches the control digit of the first twelve.
bool ispravanJmbg(const QString &jmbg);

} // namespace kovra::core
