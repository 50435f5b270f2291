#pragma once
// The recapitulation of a payroll run: the amounts of income tax and of each
// contribution per municipality and contribution code (`Doprinosi.Iznos`,
// `bOsnovica`), the summary table `Rekap`, and per organisational unit the
// table `DoprinosiRJ`. Payment orders, the monthly forms, the reports and
// the journal posting read them right after calling these.
//
//   auto ishod = kovra::recap::PopuniRekapitulaciju(conn, {broj, "2024", "11"});
//   if (!ishod.uspeh()) ... one warning listing ishod.neuspeliKoraci
//
// Each call rebuilds its outputs in one transaction. A step that may fail
// without spoiling the rest (one row, one statement) is stepped over, logged
// through the error report and listed in the result; a failure that leaves
// nothing sound to build on rolls the whole call back and is listed too.

#include "platform/types/Money.h"

#include <QString>
#include <QStringList>

namespace kovra::db {
class Connection;
}

namespace kovra::recap {

// The run a recapitulation works on (the main window's current run).
struct RekapObracun {
    qint32 broj = 0;       // Obracun0.Broj
    QString godina;        // the run's year, four digits
    QString mesec;         // the run's month, two digits
};

// The settings the recapitulation depends on.
struct RekapOpcije {
    bool izIoppda = true;                                       // [IOPPD] RekapitulacijaIzIOPPDa
    kovra::Money prosecanBruto = kovra::Money::fromUnits(766);  // [PROCENTI] ProsecanBrutoPrGod
    kovra::Money porezStopa1 = kovra::Money::fromUnits(9);      // income-tax rate of the loaded scale
    // From the program's options and the calculation engine's loaded rates.
    static RekapOpcije izPodesavanja();
};

struct RekapIshod {
    QStringList neuspeliKoraci;   // one line per failed step (already logged)
    bool prekinuto = false;       // the whole call was rolled back
    bool uspeh() const { return neuspeliKoraci.isEmpty(); }
    // One warning text for a window, empty when everything went through.
    QString upozorenje() const;
};

// From run year "2011" on, with the option on, the recapitulation is taken
// from the month's IOPPD return instead of the run lines.
bool rezimIoppd(const RekapObracun &obracun, const RekapOpcije &opcije);

// By municipality: `Doprinosi` amounts, `Rekap` and the module totals
// (RecapState.h). An empty payment month means the run itself; a payment
// year and month mean every line of every run paid in that month (IOPPD mode
// ignores them).
RekapIshod PopuniRekapitulaciju(kovra::db::Connection &conn, const RekapObracun &obracun,
                                const QString &godinaIsplate = {}, const QString &mesecIsplate = {},
                                const RekapOpcije &opcije = RekapOpcije::izPodesavanja());

// By organisational unit: first the recapitulation by municipality of the
// run, then `DoprinosiRJ` (one net row "000" per unit and municipality, and
// the contribution rows) and an empty `RekapRj`.
RekapIshod PopuniRekapitulacijuRJ(kovra::db::Connection &conn, const RekapObracun &obracun,
                                  const RekapOpcije &opcije = RekapOpcije::izPodesavanja());

} // namespace kovra::recap
