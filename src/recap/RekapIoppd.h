#pragma once
// The four ways the recapitulation is built (by municipality or by unit,
// from the run lines or from the IOPPD return). Rekapitulacija.h chooses.

#include "Rekapitulacija.h"

#include "platform/types/Money.h"
#include "returns/Udeo97.h"

#include <QList>
#include <optional>

namespace kovra::recap::detail {

// One row of a view of the IOPPD return (IOPPDRekapZbirnoK, IOPPDRekapRj):
// the run's items summed per unit, booking code and status.
struct RedPovrata {
    QString rj;    // unit; empty in the view without units
    QString kod;   // booking code (KontirId; "172" for status 2 under a real municipality)
    int status = 1;
    kovra::Money bruto, porez, prirez, pio, zdravstvo, nezaposleni, ppio, pzdravstvo, pnezaposleni, pfondRada, neto,
        brutoKrizni, porezKrizni, invalidi;
    bool imaKrizni = false;                     // the view carries the crisis-tax columns
    std::optional<kovra::Money> sindikatBruto;  // the view carries `SindikatBruto`
    // The tax paid before the run (`UplacenPorez`) taken off `porez`, one
    // amount a worker: his surtax is taken off `prirez` at the code's rate,
    // rounded as his items' surtax is (per worker).
    QList<kovra::Money> uplaceno;
    // The newly employed whose tax the row states, one a worker: the tax
    // his items in the row state and his line's figures. His surtax is his
    // line's, not the rate on the row's tax.
    struct Novozaposleni {
        kovra::Money porez;
        kovra::returns::NovozaposleniObracuna radnik;
    };
    QList<Novozaposleni> novozaposleni;
};
// What the headers of the run's items hold, asked before the return's rows
// are read (`povratObracuna`'s flags): `bezRucnih`, no item typed by hand
// under a header of the run; `bezDrugih`, no item of another run under the
// headers of its items; `jednoZaglavlje`, every item of the run under the
// return header the run header names (`Obracun0.ZaglavljeID`), on an
// embedded file with nothing else there (then `bezDrugih` too).
struct ZaglavljaPovrata {
    bool bezRucnih = false, bezDrugih = false, jednoZaglavlje = false;
};
ZaglavljaPovrata zaglavljaPovrata(kovra::db::Connection &conn, qint32 broj);
// The rows of one run in unit and code order. `uplacenPre` false: no line
// of the run records tax paid before it (`ZbirLinija`), which is then not
// looked up. Throws kovra::Error.
QList<RedPovrata> citajPovrat(kovra::db::Connection &conn, const QString &pogled, qint32 broj, bool uplacenPre = true);
// The employer's municipality: the code an item without a booking code of
// its own is booked under.
QString glavnaOpstina(kovra::db::Connection &conn);

// The surtax a row of the return books: what its items carry (each worker's
// rounded on his items, as the surtax return states it) less the surtax of
// each worker's tax paid before, rounded per worker too (the newly
// employed's: less the surtax of each one's relief, as his line pays it).
kovra::Money prirezPovrata(const RedPovrata &v, kovra::Money stopa);
// Where the surtax of a row's code is paid. A payment basis's own set of
// rates (basis 97 under "297") is a copy of a municipality's rows made once:
// its surtax is the employer's municipality's and is paid to that
// municipality's surtax account (`glavna`: the employer's municipality when
// it has a surtax row, else empty).
struct KodPrireza {
    QString kod;
    bool glavna = false;   // moved to the employer's municipality
};
KodPrireza kodPrireza(const QString &kod, const QString &glavna);
// The employer's municipality when it has a surtax row, else empty; its rate.
QString glavnaSaPrirezom(kovra::db::Connection &conn, kovra::Money *stopa);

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
