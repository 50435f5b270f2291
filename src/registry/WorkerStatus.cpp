/*
 * Supplies the status texts of a worker as two lists, the second built from the first.
 */
#include "WorkerStatus.h"

#include "calc/Sifre.h"
namespace kovra::registry {

QStringList statusiListe()
{
    return {QStringLiteral("0 - Neaktivan"), QStringLiteral("1 - Zaposleni"), QStringLiteral("2 - Novozaposleni"),
            QStringLiteral("3 - Nerezident"), QStringLiteral("4 - Nije u radnom odnosu"),
            QStringLiteral("5 - Penzioner"), QStringLiteral("6 - Zakup - Kirija"), QStringLiteral("7 - Honorar")};
}

QStringList statusiEditora()
{
    QStringList s = statusiListe();
    // The constants index the list, so each must equal the digit its text begins with, here 2 and
    // 6.
    s[kovra::calc::sifre::Novozaposleni] = QStringLiteral("2 - Novozaposleni (do 2005)");
    s[kovra::calc::sifre::Zakup] = QStringLiteral("6 -  Kirija");
    return s;
}

} // namespace kovra::registry
