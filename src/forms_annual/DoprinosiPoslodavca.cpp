#include "DoprinosiPoslodavca.h"

#include "core/Dnevnik.h"
#include "core/ZakljuceniObracun.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/types/Error.h"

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
        // Worked out exactly (the gross and the rate hold four decimals
        // each), then rounded once to the cent, a half to the even cent:
        // rounding to four decimals first could turn 0.13495 into a half.
        const __int128 n = __int128(l.bruto.toMoney().raw()) * l.stope[i].toMoney().raw();
        const __int128 d = __int128(100) * 1000000;   // percent, and 10^-8 of a euro to cents
        __int128 q = n / d, r = n % d;
        if (r < 0) {
            r += d;
            --q;
        }
        if (2 * r > d || (2 * r == d && q % 2 != 0))
            ++q;
        out[i] = Money::fromRaw(qint64(q) * 100);
    }
    return out;
}

void preracunajPoslodavca(kovra::db::Connection &conn, const QList<LinijaPoslodavca> &linije)
{
    if (linije.isEmpty())
        return;
    // The lines of closed runs too: the employer's part is worked out again
    // for the annual forms, the worker's amounts stay as closed.
    kovra::core::uzDozvoluZaZakljucene(conn, [&] {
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
    kovra::core::zapisiUDnevnik(QStringLiteral("Preračun doprinosa poslodavca"),
                                QStringLiteral("radnik %1, obračuni %2").arg(linije.first().radnik,
                                                                              obracuni.join(QStringLiteral(", "))));
}

} // namespace kovra::forms_annual
