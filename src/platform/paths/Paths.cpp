#include "Paths.h"

#include <QDir>
#include <QStandardPaths>

namespace kovra::paths {

QString root()
{
    QString r = qEnvironmentVariable("KOVRA_HOME");
    if (r.isEmpty())
        r = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    r = QDir::cleanPath(r);
    QDir().mkpath(r);
    return r;
}

QString mapPath(const QString &path)
{
    if (path.isEmpty())
        return path;
    QString p = path;
    if (p.size() >= 2 && p.at(1) == QLatin1Char(':') && p.at(0).isLetter())
        p = p.mid(2);
    else if (!p.startsWith(QLatin1Char('\\')))
        return QDir::fromNativeSeparators(p).replace(QLatin1Char('\\'), QLatin1Char('/'));
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(root() + QLatin1Char('/') + p);
}

} // namespace kovra::paths
