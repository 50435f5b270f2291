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
    static PitanjeZbirno f = [] {
        using namespace kovra::core;
        return Poruka(QStringLiteral("Postoji vise isplata u ovom mesecu, da li radite OPD1 obrazac za JEDNU isplatu "
                                     "ili ZBIRNI za ceo mesec"),
                      Stil::YesNo, QStringLiteral("Popunjavanje OPD1 obrasca"), QStringLiteral("Jedna;Zbirno"))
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
