#pragma once
// SHA-256 of many bytes, as QCryptographicHash gives it, through the
// system's crypto library (the one libpq already loads), which uses the
// processor's own SHA instructions where it has them: a run's marks hash
// megabytes of rows, where QCryptographicHash does 200 MB a second. Where
// the library is not to be had, QCryptographicHash makes the digest; a
// failure of the library after it took bytes throws kovra::Error.

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>

#include <memory>

namespace kovra::db {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void addData(QByteArrayView bytes);
    // The 32 bytes of the digest; nothing is added after it.
    QByteArray result();

private:
    struct Stanje;
    std::unique_ptr<Stanje> s_;
};

} // namespace kovra::db
