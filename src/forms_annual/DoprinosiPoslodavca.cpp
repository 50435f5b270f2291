#include "DoprinosiPoslodavca.h"

#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/types/Error.h"
#include "registry/RegistryState.h"

#include <QStringList>

namespace kovra::forms_annual {

using kovra::Money;

std::array<Money, 3> iznosiPoslodavca(const LinijaPoslodavca &l)
{
    auto prazno = [&](const char *sta) {
        return kovra::Error(kovra::ErrNo::InvalidUse,
                            QStringLiteral("Obračun %1, radnik %2: nema %3, pa se doprinos poslodavca ne može "
                                           "izračunati.")
                                .arg(l.broj)
                                .arg(l.radnik, QString::fromUtf8(sta)));
    };
    if (l.bruto.isNullOrEmpty())
        throw prazno("bruto iznosa");
    std::array<Money, 3> out{};
    for (size_t i = 0; i < out.size(); ++i) {
        if (l.stope[i].isNullOrEmpty())
            throw prazno("stope doprinosa");
        // The rate is divided by 100 first, then multiplied by the gross.
        out[i] = Money::perHundredTimes(l.stope[i].toMoney(), l.bruto.toMoney()).round2();
    }
    return out;
}

void preracunajPoslodavca(kovra::db::Connection &conn, const QList<LinijaPoslodavca> &linije)
{
    if (linije.isEmpty())
        return;
    kovra::db::inTransaction(conn, [&] {
        for (const LinijaPoslodavca &l : linije) {
            const auto iznosi = iznosiPoslodavca(l);
            conn.execute(QStringLiteral("UPDATE Obracun SET PIO_posl_Izn = ?, Zdravstvo_posl_Izn = ?, "
                                        "Nezaposleni_posl_Izn = ? WHERE Broj = ? AND Radnik = ?"),
                         {iznosi[0], iznosi[1], iznosi[2], int(l.broj), l.radnik});
        }
    });
    QStringList obracuni;
    for (const LinijaPoslodavca &l : linije)
        obracuni << QString::number(l.broj);
    kovra::registry::upisiUDnevnik(QStringLiteral("Preračun doprinosa poslodavca"),
                                   QStringLiteral("radnik %1, obračuni %2").arg(linije.first().radnik,
                                                                                 obracuni.join(QStringLiteral(", "))));
}

} // namespace kovra::forms_annual
