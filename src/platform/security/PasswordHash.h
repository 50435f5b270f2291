#pragma once
// Password hashing for the user store: Argon2id (libsodium), stored as the
// self-describing text libsodium produces ("$argon2id$v=19$m=...").
// Nothing else of a password is ever kept.

#include <QString>
#include <QtGlobal>

namespace kovra::security {

// The stored form of a password. Throws kovra::Error when hashing fails
// (out of memory, library not initialised).
QString hashPassword(const QString &password);
// True when `password` matches the stored form; false for any malformed hash.
bool verifyPassword(const QString &storedHash, const QString &password);
// True when a stored form was made with other (older, weaker) parameters
// than hashPassword uses today, or is not a form we read at all.
bool needsRehash(const QString &storedHash);
// How many times this process has run the Argon2 function, hashing or
// checking (it is meant to cost: a login pays it once, and a measurement of
// the start-up names it apart).
quint64 hashesComputed();

} // namespace kovra::security
