#pragma once
// One row of `Virman` as the prints and the e-banking export read it: every
// text with no value is an empty text, a date with no value an invalid date.

#include "platform/types/Money.h"

#include <QDate>
#include <QString>

namespace kovra::db {
class Recordset;
}

namespace kovra::payorders {

struct NalogVirmana {
    qint64 id = 0;
    bool ok = false;                          // marked for printing
    QString vfirma, vFirma1, sediste, zr, mesto;   // payer
    QString sifra21, sifra22;                 // payer's model and reference
    QString opis1, opis2, opis3;              // purpose
    kovra::Money iznos;
    QString sifra1;                           // payment code
    QString ziro, naz1, naz2, mest1;          // payee
    QString sPoziv1, sPoziv2;                 // payee's model and reference
    QDate datUp, datValuta;
};

// The current row of an open recordset over `Virman` (columns it lacks read
// as empty). Throws kovra::Error without a current row.
NalogVirmana procitajNalog(const kovra::db::Recordset &rs);

} // namespace kovra::payorders
