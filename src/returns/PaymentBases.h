#pragma once
// The payment bases of the IOPPD return (`IOPPDOsnov`): the one table of the
// bases the program seeds, the bases every opening makes sure of, and the
// contribution set a basis books under (`PrepisUDoprinose`).

#include <QList>
#include <QString>

namespace kovra::db { class Connection; }

namespace kovra::returns {

// The bases a new payroll database starts with, rates as fractions. The
// codes beyond 1, 2, 6, 7, 8, 81, 82 and 97 and their rates could not be
// confirmed from an official source: correct them here and nowhere else.
struct SeedBasis {
    int id;
    const char *opis;
    // Fractions in ten-thousandths (900 is 0.09).
    int osnovica, porez, pio, zdravstvo, nezaposleni, pioPosl, zdravstvoPosl, nezaposleniPosl, fondRada, prirez;
    // true: booked under the employer's (the first real) municipality; else `kontirId` as it stands.
    bool kontirOpstina;
    const char *kontirId;
    bool skaliran;
};
const QList<SeedBasis> &seedBases();

// Inserts every seed basis (a new database). `prvaOpstina` is the first real
// municipality's code. The caller holds the transaction.
void seedPaymentBases(kovra::db::Connection &conn, const QString &prvaOpstina);

// The five bases a return table created in an older database starts with
// when no exchange file is at hand: 1, 2, 6, 7 and 8, each added only when
// missing.
void seedDefaultBases(kovra::db::Connection &conn, const QString &prvaOpstina);

// Bases 82 and 97 exist after this (each added when missing; 97 with its
// contribution set under "297"). Returns the codes it added.
QList<int> ensureReturnBases(kovra::db::Connection &conn);

// The lowest real municipality code of `Doprinosi` ("003" when there is none).
QString prvaOpstinaDoprinosa(kovra::db::Connection &conn);

// Derives the contribution set of basis `osnovId` under the pseudo
// municipality 200 + `osnovId` (three digits): the rows of the codes 001,
// 101-103, 201-203, 507 and 999 of the lowest real municipality, amounts
// zeroed, rates those of the basis in percent (the surtax keeps the
// municipality's rate). An existing set is left as it is. Then sets the
// basis's `KontirId` to the code. All in one transaction; false when the
// basis does not exist. Throws kovra::Error on a database failure.
bool PrepisUDoprinose(kovra::db::Connection &conn, int osnovId);

} // namespace kovra::returns
