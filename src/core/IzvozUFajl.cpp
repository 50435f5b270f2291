#include "IzvozUFajl.h"

#include "CoreState.h"
#include "Dialogs.h"
#include "ErrorReport.h"
#include "Settings.h"
#include "Startup.h"

#include "platform/db/EmbeddedFile.h"
#include "platform/paths/Paths.h"
#include "platform/security/Security.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>

namespace kovra::core {

namespace {

bool istiFajl(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The file of a connection text or a register entry ("…Data Source=x.mdb…"
// or the bare path); empty for a server.
QString fajlBaze(const QString &tekst)
{
    QString t = tekst.trimmed();
    const int i = t.indexOf(QLatin1String("Data Source="), 0, Qt::CaseInsensitive);
    if (i >= 0) {
        t = t.mid(i + 12);
        const int kraj = t.indexOf(QLatin1Char(';'));
        if (kraj >= 0)
            t = t.left(kraj);
    }
    return t.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive) ? kovra::paths::mapPath(t.trimmed()) : QString();
}

bool jeBaza(const QString &put)
{
    const QString ime = QFileInfo(put).fileName().toLower();
    for (const char *kraj : {".mdb", ".ldb", "-wal", "-shm", "-journal"})
        if (ime.endsWith(QLatin1String(kraj)))
            return true;
    if (!QFileInfo::exists(put))
        return false;
    if (kovra::db::fileOpenInProcess(put))
        return true;
    for (const QString &baza : {state().TekucaBaza, state().SysConnString, state().PlateConnString}) {
        const QString f = fajlBaze(baza);
        if (!f.isEmpty() && istiFajl(f, put))
            return true;
    }
    QFile f(put);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
}

// The program's own files: its error log and audit log, the data folder's
// settings, the machine's local settings (which keep the installation's
// key), anything in the program's own configuration and data folders of the
// user, and any settings or log file by its kind. An export written over one
// of them would lose the program's settings or its key, or forge its logs.
bool jeFajlPrograma(const QString &put)
{
    const QString ime = QFileInfo(put).fileName().toLower();
    for (const char *kraj : {".ini", ".log"})
        if (ime.endsWith(QLatin1String(kraj)))
            return true;
    const QString cist = QDir::cleanPath(QFileInfo(put).absoluteFilePath());
    auto isti = [&](const QString &f) {
        return !f.isEmpty() && (istiFajl(f, put) || QDir::cleanPath(QFileInfo(f).absoluteFilePath()) == cist);
    };
    QStringList svoji{fajlGresaka(), fajlPodesavanja(), lokalniFajl()};
    if (auto &d = sigurnost().SigurnostDnevnik)
        svoji << d->FileName;
    for (const QString &f : std::as_const(svoji))
        if (isti(f))
            return true;
    for (const auto mesto : {QStandardPaths::AppConfigLocation, QStandardPaths::AppDataLocation}) {
        const QString folder = QStandardPaths::writableLocation(mesto);
        if (!folder.isEmpty() && cist.startsWith(QDir::cleanPath(folder) + QLatin1Char('/')))
            return true;
    }
    return false;
}

} // namespace

QString putanjaIzvoznogFajla(const QString &otkucano)
{
    return kovra::paths::mapPath(otkucano.trimmed());
}

bool smeDaUpiseIzvoz(const QString &put, const QString &naslov)
{
    const QString prikaz = QDir::toNativeSeparators(QFileInfo(put).absoluteFilePath());
    if (QFileInfo(put).isDir()) {
        msgBox(QStringLiteral("%1 je folder, a ne fajl. Izaberite ime fajla.").arg(prikaz), Stil::Exclamation, naslov);
        return false;
    }
    if (jeBaza(put)) {
        msgBox(QStringLiteral("%1 je baza podataka: izvoz se u nju ne upisuje. Izaberite drugo ime fajla.").arg(prikaz),
               Stil::Critical, naslov);
        return false;
    }
    if (jeFajlPrograma(put)) {
        msgBox(QStringLiteral("%1 je fajl samog programa (podešavanja, ključ instalacije ili dnevnik): izvoz se u njega ne "
                              "upisuje. Izaberite drugo ime fajla.").arg(prikaz),
               Stil::Critical, naslov);
        return false;
    }
    if (!QFileInfo::exists(put))
        return true;
    return msgBox(QStringLiteral("Fajl %1 već postoji. Da li ga zamenjujete?").arg(prikaz),
                  Stil::YesNo | Stil::Question | Stil::DefaultButton2, naslov)
        == Odgovor::Yes;
}

} // namespace kovra::core
