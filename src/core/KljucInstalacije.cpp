#include "KljucInstalacije.h"

#include "Settings.h"

#include "platform/paths/Paths.h"
#include "platform/security/UserStore.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace kovra::core {

namespace {
const QString Sekcija = QStringLiteral("Sigurnost");
const QString Kljuc = QStringLiteral("KljucInstalacije");
const QString PrefiksKomentara = QStringLiteral("Kovra instalacija ");
} // namespace

QString kljucInstalacije()
{
    QString k = LokalniIni(QStringLiteral("GET"), Sekcija, Kljuc).trimmed();
    if (k.size() < 32) {
        QByteArray b(32, Qt::Uninitialized);
        QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(b.data()),
                                             reinterpret_cast<quint32 *>(b.data() + b.size()));
        k = QString::fromLatin1(b.toHex());
        LokalniIni(QStringLiteral("WRITE"), Sekcija, Kljuc, kovra::Value(k));
        if (LokalniIni(QStringLiteral("GET"), Sekcija, Kljuc).trimmed() != k)
            return {};
    }
    // The key is a secret of this machine: its file is the user's alone.
    kovra::paths::makePrivate(lokalniFajl());
    return k;
}

QString oznakaInstalacije()
{
    const QString k = kljucInstalacije();
    if (k.isEmpty())
        return {};
    return QString::fromLatin1(QMessageAuthenticationCode::hash(QByteArrayLiteral("kovra-sistemska-baza"), k.toLatin1(),
                                                                QCryptographicHash::Sha256)
                                   .toHex());
}

QString komentarArhive()
{
    const QString o = oznakaInstalacije();
    return o.isEmpty() ? QString() : PrefiksKomentara + o;
}

bool arhivaOveInstalacije(const QString &komentar)
{
    const QString o = oznakaInstalacije();
    return !o.isEmpty() && komentar.split(QLatin1Char('\n')).contains(PrefiksKomentara + o);
}

void upisiOznakuInstalacije(kovra::security::UserStore &store)
{
    const QString o = oznakaInstalacije();
    if (!o.isEmpty())
        store.recordInstallation(o);
}

bool nosiOznakuInstalacije(kovra::security::UserStore &store)
{
    const QString o = oznakaInstalacije();
    return !o.isEmpty() && store.carriesInstallation(o);
}

} // namespace kovra::core
