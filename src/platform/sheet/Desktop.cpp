#include "Desktop.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace kovra::sheet {

namespace {
DesktopOpener &opener()
{
    static DesktopOpener o;
    return o;
}
} // namespace

bool hasDesktopHandler(const QString &path)
{
    // The desktop's opener starts whatever it finds and reports success
    // even when nothing is registered for the file's type; ask first.
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
    const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess p;
    p.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mime});
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitCode() == 0 && !p.readAllStandardOutput().trimmed().isEmpty();
}

bool openWithDesktop(const QString &path)
{
    if (opener())
        return opener()(path);
    if (!hasDesktopHandler(path))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void setDesktopOpener(DesktopOpener o)
{
    opener() = std::move(o);
}

} // namespace kovra::sheet
