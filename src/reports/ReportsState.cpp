#include "ReportsState.h"

#include "core/CoreState.h"
#include "core/PravoNaBazu.h"
#include "platform/paths/Paths.h"

#include <QFileInfo>
#include <QRegularExpression>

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

QString imeFolderaBaze(const QString &baza)
{
    const QString bez = kovra::core::imeBazeBezLozinke(baza);
    if (bez.isEmpty())
        return {};
    QString ime;
    if (bez.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive)) {
        ime = QFileInfo(bez).completeBaseName();
    } else {
        // A server's database: its server and name ("host,5432;Initial Catalog=plate2024;…").
        static const QRegularExpression katalog(QStringLiteral("Initial Catalog=([^;]*)"),
                                                QRegularExpression::CaseInsensitiveOption);
        const auto m = katalog.match(bez);
        ime = m.hasMatch() ? bez.section(QLatin1Char(';'), 0, 0) + QLatin1Char('_') + m.captured(1) : bez;
    }
    static const QRegularExpression los(QStringLiteral("[^\\p{L}\\p{N}_.-]"));
    ime.replace(los, QStringLiteral("_"));
    while (ime.startsWith(QLatin1Char('.')))
        ime.remove(0, 1);
    return ime.left(80);
}

QString izvozniFolder()
{
    QString folder = kovra::paths::mapPath(QStringLiteral("c:\\vudiri\\zebizv"));
    const QString svoj = imeFolderaBaze(kovra::core::state().TekucaBaza);
    if (!svoj.isEmpty())
        folder = QDir(folder).filePath(svoj);
    QDir().mkpath(folder);
    return folder;
}

QString porukaNemaStampaca()
{
    return QStringLiteral("Ni jedan štampač nije instaliran. Da bi štampali prvo morate instalirati barem jedan štampač");
}

} // namespace kovra::reports
