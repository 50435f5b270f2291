#include "Sha256.h"

#include "platform/types/Error.h"

#include <openssl/evp.h>

#include <optional>

namespace kovra::db {

struct Sha256::Stanje {
    EVP_MD_CTX *ctx = nullptr;               // null: the library is not to be had
    std::optional<QCryptographicHash> qt;    // ... and the bytes go here

    ~Stanje() { EVP_MD_CTX_free(ctx); }
};

namespace {

// Once the library took bytes, a failure cannot start again elsewhere: a
// digest of part of the bytes must never pass for the digest of them all.
[[noreturn]] void neuspjeh()
{
    throw kovra::Error(kovra::ErrNo::InvalidUse, QStringLiteral("SHA-256 nije izračunat."));
}

} // namespace

Sha256::Sha256() : s_(std::make_unique<Stanje>())
{
    s_->ctx = EVP_MD_CTX_new();
    if (!s_->ctx || EVP_DigestInit_ex(s_->ctx, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(s_->ctx);
        s_->ctx = nullptr;
        s_->qt.emplace(QCryptographicHash::Sha256);
    }
}

Sha256::~Sha256() = default;

void Sha256::addData(QByteArrayView bytes)
{
    if (!s_->ctx) {
        s_->qt->addData(bytes);
        return;
    }
    if (EVP_DigestUpdate(s_->ctx, bytes.data(), size_t(bytes.size())) != 1)
        neuspjeh();
}

QByteArray Sha256::result()
{
    if (!s_->ctx)
        return s_->qt->result();
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(s_->ctx, d, &n) != 1 || n != 32)
        neuspjeh();
    return QByteArray(reinterpret_cast<const char *>(d), int(n));
}

} // namespace kovra::db
