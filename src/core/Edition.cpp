/*
 * Decides the edition from the local setting first and, when that holds no known word, from the
 * program file's name.
 */
#include "Edition.h"

#include "CoreState.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kovra::core {

namespace {

const QString ImeKlijentskog = QStringLiteral("DavodEda");

} // namespace

QString imeProgramskogFajla()
{
    QString n = state().ImePrograma;
    // Without a stored name or an application object the result is empty, which never equals
    // ImeKlijentskog.
    if (n.isEmpty() && QCoreApplication::instance())
        n = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return n;
}

bool KlijentskoIzdanje(PoredjenjeImena p)
{
    // Trimmed and lowercased, so " Klijent " counts as klijent.
    const QString s = LokalniIni(QStringLiteral("GET"), SekcijaIzdanja, KljucIzdanja).trimmed().toLower();
    if (s == QLatin1String("klijent") || s == QLatin1String("klijentsko"))
        return true;
    if (s == QLatin1String("standard") || s == QLatin1String("standardno"))
        return false;
    const Qt::CaseSensitivity cs = p == PoredjenjeImena::Tacno ? Qt::CaseSensitive : Qt::CaseInsensitive;
    return imeProgramskogFajla().compare(ImeKlijentskog, cs) == 0;
}

} // namespace kovra::core
