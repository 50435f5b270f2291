#pragma once
// Payment orders of a payroll run: taxes and contributions from the run's
// recapitulation (`Doprinosi`), net pay per bank and per worker paid to a
// current account, union dues and insurance, and the loan instalments the
// run deducted.
//
//   auto ishod = kovra::payorders::RegenerisiVirmane(conn, broj);
//   if (!ishod.upozorenje().isEmpty()) ... show it once
//
// RegenerisiVirmane fills the recapitulation of the run, then empties
// `Virman` and writes every order in one transaction: a failure before the
// net-pay orders leaves the former orders untouched.

#include "UpisVirmana.h"

#include "recap/Rekapitulacija.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace kovra::db {
class Connection;
}

namespace kovra::payorders {

// The header of the run the orders are for (`Obracun0`).
struct ZaglavljeVirmana {
    qint32 broj = 0;
    QDate datum;        // date of every order: the run's payment date
    QString mesec;      // two digits, as stored
    QString godina;     // as stored
};
// Reads the header of run `broj`; throws kovra::Error when there is none.
ZaglavljeVirmana zaglavljeObracuna(kovra::db::Connection &conn, qint32 broj);

struct IshodVirmana {
    int upisano = 0;
    QStringList losiRacuni;       // "account: payees" failing the account check
    QStringList greske;           // failures that ended a part of the work (logged)
    QStringList rateBezKreditora; // instalments that got no order (logged)
    QStringList rekapitulacija;   // failed steps of the recapitulation (logged)
    QStringList bezNacinaIsplate; // workers of the run with no payment method: no net-pay order
    QStringList bezSifrePlacanja; // tax and contribution orders written without a payment code (`VOP`)
    // One warning for the operator; empty when everything went through.
    QString upozorenje() const;
};

// The orders of the run (taxes and contributions, net pay, union dues,
// insurance), appended through `pisac`. A failure while writing the taxes
// and contributions throws; a later one is logged, listed in `ishod.greske`
// and ends the rest of this call, keeping the orders already written.
void UpisObracunaUVirmane(kovra::db::Connection &conn, const ZaglavljeVirmana &z, PisacVirmana &pisac,
                          IshodVirmana &ishod);

// The loan-instalment orders of the run, through view `KreditiRate`
// (created when missing). Failures are logged and listed; instalments whose
// creditor is unknown are listed too.
void UpisUVirmaneKrediti(kovra::db::Connection &conn, const ZaglavljeVirmana &z, PisacVirmana &pisac,
                         IshodVirmana &ishod);

// The whole regeneration for run `broj`: recapitulation, then in one
// transaction emptying `Virman`, the run's orders and the loan orders.
// Audited. Throws kovra::Error when it could not be done (nothing changed).
IshodVirmana RegenerisiVirmane(kovra::db::Connection &conn, qint32 broj,
                               const kovra::recap::RekapOpcije &opcije = kovra::recap::RekapOpcije::izPodesavanja());

// What the orders' window says of the run the orders in the table were made
// from: which run and when, and a warning when that run changed after them,
// is no longer there or is still open, or when its recapitulation follows a
// return older than its lines. Empty when no orders carry a mark or the
// mark cannot be read.
struct OpisIzvora {
    QString tekst;
    bool upozorenje = false;
};
std::optional<OpisIzvora> opisIzvoraVirmana(kovra::db::Connection &conn);

} // namespace kovra::payorders
