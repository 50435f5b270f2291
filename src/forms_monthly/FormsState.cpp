/*
 * Holds the monthly forms' shared state and their two replaceable message functions. Each accessor
 * returns a reference to one static object, so a value or function assigned through it is seen by
 * all later callers.
 */
#include "FormsState.h"

#include "core/Dialogs.h"

namespace kovra::forms_monthly {

ObrasciStanje &stanje()
{
    static ObrasciStanje s;
    return s;
}

void resetujStanje()
{
    stanje() = ObrasciStanje();
}

PitanjeZbirno &pitajZbirno()
{
    static PitanjeZbirno f = [](const QStringList &isplate) {
        using namespace kovra::core;
        QString tekst = QStringLiteral("Postoji vise isplata u ovom mesecu, da li radite OPD1 obrazac za JEDNU isplatu "
                                       "ili ZBIRNI za ceo mesec");
        if (!isplate.isEmpty())
            tekst += QStringLiteral("\n\nIsplate u ovom mjesecu:\n") + isplate.join(QLatin1Char('\n'));
        // The two captions stand for Yes and No in that order, so "Zbirno" comes back as No and
        // gives true.
        return Poruka(tekst, Stil::YesNo, QStringLiteral("Popunjavanje OPD1 obrasca"), QStringLiteral("Jedna;Zbirno"))
               == Odgovor::No;
    };
    return f;
}

Obavestenje &obavesti()
{
    static Obavestenje f = [](const QString &tekst, bool upozorenje) {
        kovra::core::Poruka(tekst, upozorenje ? kovra::core::Stil::Exclamation : kovra::core::Stil::Information);
    };
    return f;
}

} // namespace kovra::forms_monthly
