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

#include <algorithm>

namespace kovra::core {

namespace {
// What is marked is a user store's content: the mark of any other use of the
// key is another value.
const QByteArray Namena = QByteArrayLiteral("kovra-baza-korisnika\n");
constexpr int DuzinaOznake = 64;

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

QString PodesavanjaKljuca::fajl() const
{
    return QDir(kovra::paths::configFolder()).filePath(imeFajla);
}

bool PodesavanjaKljuca::ispravan(const QString &k) const
{
    if (k.size() != duzina)
        return false;
    return std::all_of(k.cbegin(), k.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    });
}

QString PodesavanjaKljuca::procitaj(QString *zasto) const
{
    const QString f = fajl();
    const QString k = QFile::exists(f) ? kovra::ini::getString(f, sekcija, stavka, QString(), 250).trimmed() : QString();
    if (ispravan(k))
        return k;
    if (zasto)
        *zasto = k.isEmpty() ? QStringLiteral("nema ga")
                             : QStringLiteral("ima %1 znakova, a ključ ih ima %2 i svi su heksadecimalne cifre")
                                   .arg(k.size())
                                   .arg(duzina);
    return {};
}

// A key found wrong is never replaced. Replacing it would leave every mark
// made with the key it once was (the archives and copies of the user store)
// without a key that takes them, while the file put right again (from the
// administrator's own copy) takes them all back; and a key taken as it is,
// cut short, would mark with fewer secret bytes than this installation
// makes. So the copies go unmarked (restored by hand only) until the
// administrator puts the key right or removes the file for a new one.
QString PodesavanjaKljuca::pripremi() const
{
    const QString f = fajl();
    const QString naziv = QDir::toNativeSeparators(f);
    QString zasto;
    if (QFile::exists(f)) {
        if (procitaj(&zasto).isEmpty())
            return QStringLiteral("Ključ instalacije u %1 nije ispravan (%2) i nije zamenjen: kopije baze korisnika "
                                  "se ne označavaju. Vratite ispravan ključ u taj fajl ili, ako ga nemate, "
                                  "uklonite fajl (novi ključ se pravi pri sledećem pokretanju, a oznake ranijih "
                                  "kopija tada ne važe).")
                .arg(naziv, zasto);
        kovra::paths::makePrivate(f);
        return {};
    }
    auto sacuvaj = [&](const QString &k) -> QString {
        // Written whole or not at all, the file the user's alone.
        const bool upisan = kovra::ini::writeString(f, sekcija, stavka, k);
        if (upisan)
            kovra::paths::makePrivate(f);
        if (!upisan || procitaj() != k)
            return QStringLiteral("Ključ instalacije nije upisan u %1: kopije baze korisnika se ne označavaju.").arg(naziv);
        return {};
    };
    // A key the local settings still hold moves out of the data folder once:
    // the archives it marked stay this installation's.
    const QString stari = LokalniIni(QStringLiteral("GET"), sekcija, stavka).trimmed();
    if (!stari.isEmpty()) {
        if (!ispravan(stari))
            return QStringLiteral("Ključ instalacije u lokalnim podešavanjima (%1) nije ispravan (ima %2 znakova, a "
                                  "ključ ih ima %3 i svi su heksadecimalne cifre) i nije zamenjen: kopije baze "
                                  "korisnika se ne označavaju. Ispravite ga ili ga uklonite (novi ključ se pravi "
                                  "pri sledećem pokretanju).")
                .arg(QDir::toNativeSeparators(lokalniFajl()))
                .arg(stari.size())
                .arg(duzina);
        if (const QString greska = sacuvaj(stari); !greska.isEmpty())
            return greska;
        kovra::ini::removeKey(lokalniFajl(), sekcija, stavka);
        return {};
    }
    QByteArray b(duzina / 2, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(b.data()),
                                         reinterpret_cast<quint32 *>(b.data() + b.size()));
    return sacuvaj(QString::fromLatin1(b.toHex()));
}

QString fajlKljuca()
{
    return PodesavanjaKljuca().fajl();
}

QString pripremiKljucInstalacije()
{
    return PodesavanjaKljuca().pripremi();
}

QString kljucInstalacije()
{
    return PodesavanjaKljuca().procitaj();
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
