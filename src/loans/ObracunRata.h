#pragma once
// The instalment pass of a payroll run: one instalment of every active loan
// ("A", not closed) charged to the run as a `Rate` row and added to the
// worker's `Obustave`, then the union dues (a percentage of the gross, as
// the dues command gives them) and the insurance deduction set on every
// line of the run. A repeated pass first takes back what an earlier
// pass wrote for the same run, so it gives the same rows again.
//
//   const auto stopa = stopaSindikataIzPodesavanja();   // throws on a bad setting
//   const auto ishod = ObracunajRate(conn, {broj, "2024", "03"}, *stopa, opcije().cOsiguranje);
//   for (const auto &p : ishod.poruke) ... show p.tekst()
//
// The whole pass is one transaction: a failure leaves the run as it was. A
// closed run is charged like an open one (core::uzDozvoluZaZakljucene).

#include "platform/types/Money.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kovra::db { class Connection; }

namespace kovra::loans {

// The run the pass charges.
struct ObracunZaRate {
    qint32 broj = 0;
    QString godina;     // four digits
    QString mesec;      // two digits
    // The month key of its instalments: month then year ("032024").
    QString mesecKljuc() const { return mesec + godina; }
};

// What the operator is told about one worker.
struct PorukaRate {
    enum Vrsta {
        NemaObracuna = 1,     // the worker has no line in the run: the instalment is skipped
        NedovoljanNeto = 2,   // the net pay does not cover the instalment: skipped
        NemaZaSindikat = 3    // the net pay does not cover the union dues: none deducted
    };
    Vrsta vrsta = NemaObracuna;
    QString radnik;
    QString tekst() const;
};

// A loan the pass did not charge, and why: the operator must be able to
// find it in the register and mend it.
struct IzostavljenKredit {
    enum Razlog {
        Neaktivan = 1,        // `Tip` is not "A"
        NemaObracuna = 2,     // the borrower has no line in the run
        NedovoljanNeto = 3    // the net pay does not cover the instalment
    };
    qint32 kredit = 0;
    QString radnik;
    QString prezime;          // the borrower's surname, empty when not in the register
    Razlog razlog = Neaktivan;
    // "Kredit 3 (Petrović): nije aktivan — upišite A u kolonu Tip"
    QString tekst() const;
};

struct IshodRata {
    QList<PorukaRate> poruke;
    QList<IzostavljenKredit> izostavljeni;   // in loan-number order
    int rata = 0;             // instalment rows written
    kovra::Money ukupno;      // their sum
    // What the operator is told when the pass ends: the instalments booked
    // and their sum, then every loan left out with its reason.
    QString izvestaj() const;
};

// The pass over run `obracun`. Every open loan's `Ostatak` is set to its
// amount less what its instalments charged, as the register shows it.
// `stopaSindikata` is the union dues rate in percent of the line's gross
// (`clanarinaNaBruto`), `osiguranje` the insurance amount of a union member. Throws
// kovra::Error with nothing changed when a statement fails.
IshodRata ObracunajRate(kovra::db::Connection &conn, const ObracunZaRate &obracun, kovra::Money stopaSindikata,
                        kovra::Money osiguranje);

// The dues of every union member's line of run `broj` that has a gross and
// no dues yet (`clanarinaNaBruto` at `stopaSindikata`), as each payout of a
// month is charged when it is closed, and again of a line whose gross is no
// longer the one its dues were charged on (`Obracun.SindikatOsnovica`: a
// correction of the payout). Dues already on a line of an unchanged gross
// (the dues command, the instalment pass, the clerk's own figure) stay. The
// codes of the members whose net pay, less instalments and insurance, does
// not cover them come back, their lines left without dues. The instalments
// are amounts of the loan, not of the gross: a correction leaves them as
// they are. Runs inside the caller's transaction.
QStringList NaplatiClanarine(kovra::db::Connection &conn, qint32 broj, kovra::Money stopaSindikata);

// The union dues rate in percent as the setting holds it: a decimal comma or
// point ("2,5" and "2.5" are 2.5 %). nullopt for a blank or non-numeric text.
std::optional<kovra::Money> procitajStopuSindikata(const QString &tekst);

// `[Sindikat] Stopa` of the settings file: a missing or empty value is 1 %
// and "1" is written back. Throws kovra::Error when the value is not a number
// (the pass must not deduct from a guess).
kovra::Money stopaSindikataIzPodesavanja();

// A member's union dues: `procenat` percent of the gross, the rate held to
// four decimals of a fraction, the dues to the cent. The one rule of the dues
// command of the run window and of the instalment pass.
kovra::Money clanarinaNaBruto(kovra::Money bruto, kovra::Money procenat);

// `iznos` x `procenat` / 100, rounded to the cent, a half to the even cent,
// computed exactly.
kovra::Money procenatIznosa(kovra::Money iznos, kovra::Money procenat);

} // namespace kovra::loans
