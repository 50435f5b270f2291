#include "Installation.h"

#include "mainwin/schema/BlankDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kovra::app {

QString folderResursa()
{
    const QString kraj = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("resources"));
    if (QFileInfo(kraj).isDir())
        return kraj;
    return QStringLiteral(KOVRA_SOURCE_DIR "/resources");
}

void pripremiFolderPodataka(const QString &dataFolder)
{
    QDir dir(dataFolder);
    if (!dir.exists())
        QDir().mkpath(dataFolder);
    kovra::mainwin::ensureBlankTemplate(dataFolder);

    const QString izvestaji = QDir(folderResursa()).filePath(QStringLiteral("reports/DevavUVA.xml"));
    const QString cilj = dir.filePath(QStringLiteral("DevavUVA.xml"));
    if (!QFileInfo::exists(cilj) && QFileInfo::exists(izvestaji))
        QFile::copy(izvestaji, cilj);

    const QString ini = dir.filePath(QStringLiteral("zeb.ini"));
    if (!QFileInfo::exists(ini)) {
        QFile f(ini);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Text))
            f.write("[Report]\nImeXml=DevavUVA.xml\n");
    }
}

} // namespace kovra::app
