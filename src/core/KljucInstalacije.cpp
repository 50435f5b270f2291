#include "KljucInstalacije.h"

#include "Settings.h"

#include "platform/ini/IniFile.h"
#include "platform/paths/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>

namespace kovra::core {

namespace {
const QString Sekcija = QStringLiteral("Sigurnost");
const QString Kljuc = QStringLiteral("KljucInstalacije");
// What is marked is a user store's content: the mark of any other use of the
// key is another value.
const QByteArray Namena = QByteArrayLiteral("kovra-baza-korisnika\n");
constexpr int DuzinaKljuca = 64;   // hexadecimal digits of 32 random bytes
constexpr int DuzinaOznake = 64;

bool ispravanKljuc(const QString &k)
{
    return k.size() >= DuzinaKljuca && !QByteArray::fromHex(k.toLatin1()).isEmpty();
}

QString procitajKljuc(const QString &fajl)
{
    if (!QFile::exists(fajl))
        return {};
    return kovra::ini::getString(fajl, Sekcija, Kljuc, QString(), 250).trimmed();
}

// Written whole or not at all, the file the user's alone.
bool sacuvajKljuc(const QString &fajl, const QString &k)
{
    if (!kovra::ini::writeString(fajl, Sekcija, Kljuc, k))
        return false;
    kovra::paths::makePrivate(fajl);
    return procitajKljuc(fajl) == k;
}

// Constant time: how much of a wrong mark was right is not told by the time.
bool isteOznake(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return false;
    unsigned char r = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        r |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return r == 0;
}
} // namespace

QString fajlKljuca()
{
    return QDir(kovra::paths::configFolder()).filePath(QStringLiteral("kljuc-instalacije.ini"));
}

QString kljucInstalacije()
{
    const QString fajl = fajlKljuca();
    QString k = procitajKljuc(fajl);
    if (ispravanKljuc(k)) {
        kovra::paths::makePrivate(fajl);
        return k;
    }
    // A key the local settings still hold moves out of the data folder once:
    // the archives it marked stay this installation's.
    const QString lokalni = lokalniFajl();
    const QString stari = LokalniIni(QStringLiteral("GET"), Sekcija, Kljuc).trimmed();
    if (ispravanKljuc(stari)) {
        if (!sacuvajKljuc(fajl, stari))
            return {};
        kovra::ini::removeKey(lokalni, Sekcija, Kljuc);
        return stari;
    }
    QByteArray b(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(b.data()),
                                         reinterpret_cast<quint32 *>(b.data() + b.size()));
    k = QString::fromLatin1(b.toHex());
    return sacuvajKljuc(fajl, k) ? k : QString();
}

QString oznakaSadrzaja(const QString &fajl)
{
    const QString k = kljucInstalacije();
    if (k.isEmpty())
        return {};
    QFile f(fajl);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, QByteArray::fromHex(k.toLatin1()));
    mac.addData(Namena);
    qint64 procitano = 0;
    while (!f.atEnd()) {
        const QByteArray deo = f.read(1 << 20);
        if (deo.isEmpty())
            break;
        procitano += deo.size();
        mac.addData(deo);
    }
    if (f.error() != QFileDevice::NoError || procitano != f.size())
        return {};
    return QString::fromLatin1(mac.result().toHex());
}

bool sadrzajNosiOznaku(const QString &fajl, const QString &oznaka)
{
    if (oznaka.size() != DuzinaOznake)
        return false;
    return isteOznake(oznakaSadrzaja(fajl).toLatin1(), oznaka.toLatin1());
}

QString fajlOznakeKopije(const QString &kopija)
{
    return kopija + QStringLiteral(".oznaka");
}

bool upisiOznakuKopije(const QString &kopija)
{
    const QString o = oznakaSadrzaja(kopija);
    if (o.isEmpty())
        return false;
    QSaveFile f(fajlOznakeKopije(kopija));
    if (!f.open(QIODevice::WriteOnly) || f.write(o.toLatin1() + '\n') < 0)
        return false;
    return f.commit();
}

QString oznakaKopije(const QString &kopija)
{
    QFile f(fajlOznakeKopije(kopija));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A mark and its line end, nothing more is read.
    return QString::fromLatin1(f.read(DuzinaOznake + 2)).trimmed();
}

} // namespace kovra::core
