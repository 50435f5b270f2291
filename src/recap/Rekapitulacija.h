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
    bool operator==(const RekapObracun &) const = default;
};

// The settings the recapitulation depends on.
struct RekapOpcije {
    bool izIoppda = true;                                       // [IOPPD] RekapitulacijaIzIOPPDa
    kovra::Money prosecanBruto = kovra::Money::fromUnits(766);  // [PROCENTI] ProsecanBrutoPrGod
    kovra::Money porezStopa1 = kovra::Money::fromUnits(9);      // income-tax rate of the loaded scale
    // From the program's options and the calculation engine's loaded rates.
    static RekapOpcije izPodesavanja();
    bool operator==(const RekapOpcije &) const = default;
};

struct RekapIshod {
    QStringList neuspeliKoraci;   // one line per failed step (already logged)
    bool prekinuto = false;       // the whole call was rolled back
    bool ponovljena = false;      // the one kept was given again, nothing built (RekapOtisak.h)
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

// The close builds the recapitulation and then, in the same transaction,
// fills the forms, which build it again for the same run. A
// `JednaRekapitulacija` opened by the close before its recapitulation keeps
// the one built between its opening and `zadrzi()` directly in its
// transaction (under no savepoint of its own); until it ends, a
// recapitulation asked for again with the same run, payment month and
// options, with no other built in between, is that one: its tables and
// totals are left as they stand and its result is returned again. Whatever
// savepoint is rolled back after it cannot take its rows, and a rollback of
// the transaction ends the close. Whoever opens it answers that nothing else
// in its span writes what the recapitulation reads or writes: the run's
// lines, the return, the rates and bases, `Doprinosi` and `Rekap`.
class JednaRekapitulacija {
public:
    explicit JednaRekapitulacija(kovra::db::Connection &conn);
    ~JednaRekapitulacija();
    JednaRekapitulacija(const JednaRekapitulacija &) = delete;
    JednaRekapitulacija &operator=(const JednaRekapitulacija &) = delete;
    // Keeps the recapitulation built since the opening, if one was built
    // and finished in the transaction the guard was opened in.
    void zadrzi();
    // Once the transaction the guard stood in has committed: the
    // recapitulation it kept is given again to the calls outside any
    // transaction that follow (as RekapOtisak.h says), while nothing it read
    // or wrote has changed since it was built but what that transaction set
    // after it and it does not read (the close's flag).
    static void posleUpisa(kovra::db::Connection &conn);

private:
    kovra::db::Connection &m_conn;
    bool m_stoji = false;   // this one stands (not one inside another)
};

// By organisational unit: first the recapitulation by municipality of the
// run, then `DoprinosiRJ` (one net row "000" per unit and municipality, and
// the contribution rows) and an empty `RekapRj`.
RekapIshod PopuniRekapitulacijuRJ(kovra::db::Connection &conn, const RekapObracun &obracun,
                                  const RekapOpcije &opcije = RekapOpcije::izPodesavanja());

} // namespace kovra::recap
