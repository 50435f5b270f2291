#pragma once
// Account numbers of the domestic payment system: a 3-digit bank code, a
// 13-digit account and a 2-digit control number, written either as 18
// digits or as "bank-account-control" with the account's leading zeros left
// out ("520-441-13"). The control number is ISO 7064 MOD 97-10 over the
// first 16 digits: the whole 18-digit number leaves 1 when divided by 97.
// The payment orders and the worker form check accounts with it.

#include <QString>

namespace kovra::core {

// The 18 digits of an account in either written form; empty when the text
// is not an account of that shape (any other character, a part too long).
QString cifreRacuna(const QString &racun);

// The control number (2 digits) for a bank code and account (3 + 13 digits
// together, 16 digits); empty for anything else.
QString kontrolniBroj(const QString &sesnaestCifara);

// Has the account the right shape and a matching control number?
bool ispravanRacun(const QString &racun);

} // namespace kovra::core
