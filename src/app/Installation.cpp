#include "Installation.h"

#include "mainwin/schema/BlankDatabase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QRegularExpression>
#include <QSaveFile>

namespace kovra::app {

QString folderResursa()
{
    const QString kraj = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("resources"));
    if (QFileInfo(kraj).isDir())
        return kraj;
    return QStringLiteral(KOVRA_SOURCE_DIR "/resources");
}

namespace {

QByteArray otisak(const QString &fajl)
{
    QFile f(fajl);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f))
        return {};
    return h.result().toHex();
}

// The mark of what the program last put there, beside the copy.
QString fajlOtiska(const QString &cilj) { return cilj + QStringLiteral(".izvor"); }

bool upisiOtisak(const QString &cilj, const QByteArray &o)
{
    QSaveFile f(fajlOtiska(cilj));
    return f.open(QIODevice::WriteOnly) && f.write(o) == o.size() && f.commit();
}

} // namespace

void osveziDefinicijeIzvestaja(const QString &izvor, const QString &cilj)
{
    const QByteArray novi = otisak(izvor);
    if (novi.isEmpty())
        return;
    if (!QFileInfo::exists(cilj)) {
        if (QFile::copy(izvor, cilj))
            upisiOtisak(cilj, novi);
        return;
    }
    const QByteArray sadasnji = otisak(cilj);
    if (sadasnji == novi) {
        upisiOtisak(cilj, novi);
        return;
    }
    if (sadasnji.isEmpty())
        return;
    // Replaced only when it is still what the program put there: a copy
    // someone changed (the office's own layouts), or one with no mark, is
    // the office's and stays as it is.
    QFile zapis(fajlOtiska(cilj));
    if (!zapis.open(QIODevice::ReadOnly) || zapis.readAll().trimmed() != sadasnji)
        return;
    zapis.close();
    QFile u(izvor);
    QSaveFile f(cilj);
    if (!u.open(QIODevice::ReadOnly) || !f.open(QIODevice::WriteOnly))
        return;
    const QByteArray sadrzaj = u.readAll();
    if (f.write(sadrzaj) != sadrzaj.size() || !f.commit())
        return;
    upisiOtisak(cilj, novi);
}

QStringList ocistiPrekinutoOsvezavanje(const QString &dataFolder)
{
    // A write killed before its commit leaves its temporary, "<name>.XXXXXX",
    // beside the definitions or their mark. One younger than a few minutes
    // may be another workstation's refresh running now.
    static const QRegularExpression privremeni(QStringLiteral("^DevavUVA\\.xml(?:\\.izvor)?\\.[A-Za-z0-9]{6}$"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QDateTime granica = QDateTime::currentDateTime().addSecs(-5 * 60);
    QStringList uklonjeni;
    for (const QFileInfo &fi : QDir(dataFolder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (!privremeni.match(fi.fileName()).hasMatch() || fi.isSymLink()
            || fi.lastModified() > granica)
            continue;
        if (QFile::remove(fi.absoluteFilePath()))
            uklonjeni << fi.absoluteFilePath();
    }
    return uklonjeni;
}

void pripremiFolderPodataka(const QString &dataFolder)
{
    QDir dir(dataFolder);
    if (!dir.exists())
        QDir().mkpath(dataFolder);
    kovra::mainwin::ensureBlankTemplate(dataFolder);

    osveziDefinicijeIzvestaja(QDir(folderResursa()).filePath(QStringLiteral("reports/DevavUVA.xml")),
                              dir.filePath(QStringLiteral("DevavUVA.xml")));

    const QString ini = dir.filePath(QStringLiteral("zeb.ini"));
    if (!QFileInfo::exists(ini)) {
        QFile f(ini);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Text))
            f.write("[Report]\nImeXml=DevavUVA.xml\n");
    }
}

} // namespace kovra::app
