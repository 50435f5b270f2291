/*
 * Joins whichever employer details are filled in into report texts, and strips the password from a
 * connection text; the functions share no state and can be called in any order.
 */
#include "Memorandum.h"

#include <QRegularExpression>

namespace kovra::reports {

QString tekstAdrese(const kovra::core::Poslodavac &f)
{
    QString t;
    if (!f.FirmaAdresa.isEmpty()) t += f.FirmaAdresa + QStringLiteral(", ");
    if (!f.FirmaTelefon.isEmpty()) t += QStringLiteral("Telefon: ") + f.FirmaTelefon + QStringLiteral(", ");
    if (!f.FirmaFax.isEmpty()) t += QStringLiteral("Fax: ") + f.FirmaFax + QStringLiteral(", ");
    if (!f.FirmaMaticniBroj.isEmpty()) t += QStringLiteral("matični broj: ") + f.FirmaMaticniBroj + QStringLiteral(", ");
    if (!f.FirmaSifraDelatnosti.isEmpty()) t += QStringLiteral("šifra delatnosti: ") + f.FirmaSifraDelatnosti + QStringLiteral(" ");
    // The line break belongs to this part, so without this number the PIB stays on the first line.
    if (!f.FirmaRegBroj.isEmpty()) t += QStringLiteral("\r\nPDV reg. broj: ") + f.FirmaRegBroj + QStringLiteral(", ");
    if (!f.FirmaPIB.isEmpty()) t += QStringLiteral("PIB: ") + f.FirmaPIB + QStringLiteral(", ");
    // Parts bring their own separator, so one may be left over: "Glavna 1, " becomes "Glavna 1".
    if (t.endsWith(QLatin1String(", ")))
        t.chop(2);
    return t;
}

QString tekstZiroRacuna(const kovra::core::Poslodavac &f, const QString &ziroRacuni)
{
    if (!ziroRacuni.isEmpty())
        return QStringLiteral("Žiro račun:\n") + ziroRacuni;
    QString t = f.FirmaZiroRacun + QStringLiteral(" - ") + f.FirmaBanka;
    // Accounts and banks are paired by index, so both arrays must keep the same order.
    const QString accounts[] = {f.FirmaZiroRacun1, f.FirmaZiroRacun2, f.FirmaZiroRacun3};
    const QString banks[] = {f.FirmaBanka1, f.FirmaBanka2, f.FirmaBanka3};
    for (int i = 0; i < 3; ++i)
        if (!accounts[i].isEmpty())
            t += QLatin1Char('\n') + accounts[i] + QStringLiteral(" - ") + banks[i];
    return t;
}

QString bezLozinke(const QString &connectionText)
{
    // Group 1 puts back the separator before the removed part: "Host=a;Password=x;Database=b"
    // becomes "Host=a;Database=b".
    static const QRegularExpression pwd(QStringLiteral("(^|;)\\s*(password|pwd)\\s*=[^;]*;?"), QRegularExpression::CaseInsensitiveOption);
    QString t = connectionText;
    t.replace(pwd, QStringLiteral("\\1"));
    return t;
}

} // namespace kovra::reports
