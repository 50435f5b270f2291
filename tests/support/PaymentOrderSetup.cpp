/*
 * Prepares the payer for payment order tests and adds up what the orders pay. postaviPlatioca
 * changes the program's shared objects, not the database, so it has to run before the orders are
 * written, and its values stay until something replaces them. naloziZaSifru then reads the written
 * orders back.
 */
#include "PaymentOrderSetup.h"

#include "core/Options.h"
#include "payorders/PayordersState.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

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
    // Answers the currency question at once, with nobody there to be asked.
    kovra::payorders::payordersServisi().pitajValutu = [] { return std::optional<QString>(QStringLiteral("EUR")); };
}

kovra::recap::RekapOpcije rekapIzLinija()
{
    kovra::recap::RekapOpcije o;
    o.izIoppda = false;
    return o;
}

Money naloziZaSifru(db::Connection &c, const QString &sifra, const QString &racun)
{
    // Both sides are simplified because the order splits the name: "Poreska " and "uprava" join to
    // match "Poreska uprava".
    const QString naziv =
        c.scalar("SELECT Naziv FROM DoprinosiSifre WHERE Doprinos = ?", {sifra}).toString().simplified();
    Money s;
    auto rs = c.query("SELECT Naz1, Naz2, Iznos, Ziro FROM Virman");
    for (; !rs->eof(); rs->moveNext())
        if ((rs->value(0).toString() + QLatin1Char(' ') + rs->value(1).toString()).simplified() == naziv &&
            (racun.isEmpty() || rs->value(3).toString().trimmed() == racun))
            s += rs->value(2).toMoney();
    return s;
}

} // namespace kovra::test
