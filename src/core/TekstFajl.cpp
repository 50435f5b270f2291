#include "TekstFajl.h"

#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace kovra::core {

std::optional<QByteArray> uWindows1250(const QString &tekst)
{
    QStringEncoder enc("windows-1250");
    const QByteArray bytes = enc(tekst);
    // The encoder puts a substitute for what it cannot write; reading the
    // bytes back shows it.
    QStringDecoder dec("windows-1250");
    if (!enc.isValid() || enc.hasError() || QString(dec(bytes)) != tekst)
        return std::nullopt;
    return bytes;
}

bool snimiCeoFajl(const QString &putanja, const QByteArray &bajtovi, QString *greska)
{
    QSaveFile f(putanja);
    if (!f.open(QIODevice::WriteOnly) || f.write(bajtovi) != bajtovi.size() || !f.commit()) {
        if (greska)
            *greska = QStringLiteral("Fajl %1 nije snimljen: %2").arg(putanja, f.errorString());
        return false;
    }
    return true;
}

} // namespace kovra::core
