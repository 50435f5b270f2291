#include "Desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace kovra::sheet {

namespace {
DesktopOpener &opener()
{
    static DesktopOpener o;
    return o;
}
} // namespace

bool openWithDesktop(const QString &path)
{
    if (opener())
        return opener()(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void setDesktopOpener(DesktopOpener o)
{
    opener() = std::move(o);
}

} // namespace kovra::sheet
