#pragma once
// The employer's three contribution amounts of run lines, worked out again
// from each line's own gross and stored employer rates (not the rates of
// the code tables): amount = gross × (rate ÷ 100), to the cent, halves to
// the even cent, worked out exactly.

#include "platform/types/Money.h"
#include "platform/types/Value.h"

#include <QList>
#include <QString>
#include <array>

namespace kovra::db {
class Connection;
}

namespace kovra::forms_annual {

struct LinijaPoslodavca {
    qint32 broj = 0;         // the run
    QString radnik;
    kovra::Value bruto;
    std::array<kovra::Value, 3> stope;   // PIO_posl, Zdravstvo_posl, Nezaposleni_posl (percent)
};

// Pension, health and unemployment amounts of one line. Throws kovra::Error
// naming the run when the gross or a rate is empty.
std::array<kovra::Money, 3> iznosiPoslodavca(const LinijaPoslodavca &l);

// Writes the three amounts of every line in one transaction: all lines or
// none. Nothing happens for an empty list. Throws kovra::Error (nothing
// written) on failure; writes an audit entry when lines were changed.
void preracunajPoslodavca(kovra::db::Connection &conn, const QList<LinijaPoslodavca> &linije);

} // namespace kovra::forms_annual
