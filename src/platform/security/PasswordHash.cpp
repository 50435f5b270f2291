/*
 * Turns passwords into Argon2id text through libsodium and checks them against it. Hashing throws
 * when the library cannot be initialised, while checking and the rehash test answer false. The
 * text carries its own salt and limits, so old hashes can still be checked after kOps or kMem
 * change.
 */
#include "PasswordHash.h"

#include "platform/types/Error.h"

#include <QByteArray>
#include <atomic>
#include <sodium.h>

namespace kovra::security {

namespace {
bool sodiumReady()
{
    // sodium_init() gives 0 the first time, 1 when already done and -1 on failure. The static runs
    // it once, so a failure holds for the whole process.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// Interactive limits: a login costs a fraction of a second, which is what a
// desktop program can afford at every start.
constexpr unsigned long long kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMem = crypto_pwhash_MEMLIMIT_INTERACTIVE;

std::atomic<quint64> g_computed{0};
} // namespace

quint64 hashesComputed()
{
    return g_computed.load();
}

QString hashPassword(const QString &password)
{
    if (!sodiumReady())
        throw kovra::Error(ErrNo::InvalidUse, QStringLiteral("Biblioteka za zaštitu lozinki nije dostupna."));
    QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    ++g_computed;
    const int rc = crypto_pwhash_str_alg(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                                         kOps, kMem, crypto_pwhash_ALG_ARGON2ID13);
    // Cleared before rc is looked at, so the throwing path wipes this copy too.
    sodium_memzero(pw.data(), size_t(pw.size()));
    if (rc != 0)
        throw kovra::Error(ErrNo::InvalidUse, QStringLiteral("Lozinku nije moguće zaštititi (nedovoljno memorije)."));
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString &storedHash, const QString &password)
{
    if (!sodiumReady() || storedHash.isEmpty())
        return false;
    const QByteArray h = storedHash.toLatin1();
    // The limit of 128 counts the closing zero: 127 characters pass, 128 are refused.
    if (h.size() >= crypto_pwhash_STRBYTES || !h.startsWith("$argon2id$"))
        return false;
    QByteArray pw = password.toUtf8();
    ++g_computed;
    const int rc = crypto_pwhash_str_verify(h.constData(), pw.constData(), static_cast<unsigned long long>(pw.size()));
    sodium_memzero(pw.data(), size_t(pw.size()));
    return rc == 0;
}

bool needsRehash(const QString &storedHash)
{
    if (!sodiumReady())
        return false;
    const QByteArray h = storedHash.toLatin1();
    if (h.size() >= crypto_pwhash_STRBYTES || !h.startsWith("$argon2id$"))
        return true;
    // Non-zero covers both other limits (1) and text libsodium cannot parse (-1).
    return crypto_pwhash_str_needs_rehash(h.constData(), kOps, kMem) != 0;
}

} // namespace kovra::security
