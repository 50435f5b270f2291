#include "ReportsState.h"

#include "platform/paths/Paths.h"

#include <QDir>
#include <QPrinterInfo>

namespace kovra::reports {

ReportsState &state()
{
    static ReportsState s;
    return s;
}

void resetState() { state() = ReportsState(); }

bool imaStampaca()
{
    if (state().imaStampaca)
        return state().imaStampaca();
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

QString izvozniFolder()
{
    const QString folder = kovra::paths::mapPath(QStringLiteral("c:\\vudiri\\zebizv"));
    QDir().mkpath(folder);
    return folder;
}

QString porukaNemaStampaca()
{
    return QStringLiteral("Ni jedan štampač nije instaliran. Da bi štampali prvo morate instalirati barem jedan štampač");
}

} // namespace kovra::reports
