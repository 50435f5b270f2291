#pragma once
// The current run, as module state every subsystem reads: set when the main
// window's run header moves to a run (and by the few others that say so);
// and the calls the run cycle makes into subsystems that build on it.

#include <QString>
#include <functional>

namespace kovra::db { class Connection; }

namespace kovra::mainwin {

struct TekuciObracunStanje {
    qint32 TekuciObracun = 0;     // run number; 0 when none
    QString GodinaObracuna;       // the run's year, four digits
    QString MesecObracuna;        // the run's month, two digits
    QString GodinaIsplate;        // payment year
    QString MesecIsplate;         // payment month
};

TekuciObracunStanje &tekuciObracun();
// Back to the start values (tests).
void resetujTekuciObracun();

// The run a close or "Zbir" works on.
struct ObracunRef {
    qint32 broj = 0;
    QString godina;               // the run's year
    QString mesec;                // the run's month
};

// The monthly forms of a close in the close's order: whatever they ask the
// operator is asked when `pripremiObrasceZakljucenja` makes this, before the
// close's transaction starts (a question asked while it holds the database
// would keep every other user waiting on the answer); `popuni` runs inside
// the transaction, `javi` shows the forms' messages after it has committed.
struct ObrasciZakljucenja {
    std::function<void(kovra::db::Connection &)> popuni;
    std::function<void()> javi;
};

// What closing a run and "Zbir" fill in the subsystems that read a run. The
// recapitulation is set here; the monthly forms are set by their subsystem
// when it lands. An unset step is not run (its outputs stay as they are).
// The recapitulation and the forms run inside the close's transaction, the
// recapitulation first: an error either throws (a recapitulation that
// stopped throws too) undoes the close.
struct ObracunKuke {
    // Recapitulation of taxes and contributions of the run.
    std::function<void(kovra::db::Connection &, const ObracunRef &)> popuniRekapitulaciju;
    // The monthly forms of the close: OZ, the month in rekgod and UZ, and the
    // OPD1 row of the payment month.
    std::function<ObrasciZakljucenja(kovra::db::Connection &, const ObracunRef &)> pripremiObrasceZakljucenja;
    // The coefficient table of form OZ ("Zbir").
    std::function<void(kovra::db::Connection &, const ObracunRef &)> popuniKoef;
};
ObracunKuke &kukeObracuna();

} // namespace kovra::mainwin
