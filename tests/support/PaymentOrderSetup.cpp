#include "PaymentOrderSetup.h"

#include "core/Options.h"
#include "payorders/PayordersState.h"

namespace kovra::test {

void postaviPlatioca()
{
    auto &f = kovra::core::poslodavac();
    // Trailing blanks, as a name read from a fixed-width column has them.
    f.FirmaNaziv = QStringLiteral("Test d.o.o.   ");
    f.FirmaZiroRacun = QStringLiteral("510-0000000000001-37");
    f.FirmaMesto = QStringLiteral("Podgorica");
    f.FirmaPIB = QStringLiteral("02000001");
    f.FirmaSifraPoslovnice = QStringLiteral("001");
    kovra::core::opcije().bMelivantProp = false;
    kovra::payorders::payordersServisi().pitajValutu = [] { return std::optional<QString>(QStringLiteral("EUR")); };
}

kovra::recap::RekapOpcije rekapIzLinija()
{
    kovra::recap::RekapOpcije o;
    o.izIoppda = false;
    return o;
}

} // namespace kovra::test
