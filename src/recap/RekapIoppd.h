#pragma once
// The four ways the recapitulation is built (by municipality or by unit,
// from the run lines or from the IOPPD return). Rekapitulacija.h chooses.

#include "Rekapitulacija.h"

#include "platform/types/Money.h"

#include <QList>
#include <optional>

namespace kovra::recap::detail {

// One row of a view of the IOPPD return (IOPPDRekapZbirnoK, IOPPDRekapRj):
// the run's items summed per unit, booking code and status.
struct RedPovrata {
    QString rj;    // unit; empty in the view without units
    QString kod;   // booking code (KontirId; "172" for status 2 under a real municipality)
    int status = 1;
    kovra::Money bruto, porez, pio, zdravstvo, nezaposleni, ppio, pzdravstvo, pnezaposleni, pfondRada, neto,
        brutoKrizni, porezKrizni, invalidi;
    bool imaKrizni = false;                     // the view carries the crisis-tax columns
    std::optional<kovra::Money> sindikatBruto;  // the view carries `SindikatBruto`
};
// The rows of one run in unit and code order. Throws kovra::Error.
QList<RedPovrata> citajPovrat(kovra::db::Connection &conn, const QString &pogled, qint32 broj);
// The employer's municipality: the code an item without a booking code of
// its own is booked under.
QString glavnaOpstina(kovra::db::Connection &conn);

RekapIshod rekapitulacijaIzObracuna(kovra::db::Connection &conn, const RekapObracun &obracun,
                                    const QString &godinaIsplate, const QString &mesecIsplate,
                                    const RekapOpcije &opcije);
RekapIshod rekapitulacijaIzIoppda(kovra::db::Connection &conn, const RekapObracun &obracun,
                                  const RekapOpcije &opcije);
RekapIshod rekapitulacijaRjIzObracuna(kovra::db::Connection &conn, const RekapObracun &obracun,
                                      const RekapOpcije &opcije);
RekapIshod rekapitulacijaRjIzIoppda(kovra::db::Connection &conn, const RekapObracun &obracun,
                                    const RekapOpcije &opcije);

} // namespace kovra::recap::detail
