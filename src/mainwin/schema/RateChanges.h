#pragma once
// The statutory rate changes of 1 January 2022 and 1 October 2024, applied
// to the rate tables of the open payroll database after the operator
// confirms. Each change runs in one transaction with the marks of the open
// runs (core/StopeObracuna.h): a failure leaves the rates and the runs as
// they were and is thrown on (kovra::Error).

#include <QString>
#include <functional>

namespace kovra::db { class Connection; }

namespace kovra::mainwin {

struct RateChangeHooks {
    // Critical message, title "Kovra".
    std::function<void(const QString &text)> showError;
    // Yes/No question; true is Yes. Unset: No.
    std::function<bool(const QString &question)> askYesNo;
};

enum class RateChange2022 {
    NotAllowed,   // run year before 2022: message shown, nothing changed
    Declined,     // the operator answered No
    Applied,      // the 2022 scale and rates written
    Restored,     // the rates saved before October 2024 put back
    RestoreFailed // the saved rates could not be put back; nothing changed
};

// `IzmenaStopa2022`: for a run of `runYear`.
RateChange2022 izmenaStopa2022(kovra::db::Connection &conn, int runYear, const RateChangeHooks &hooks);

// `IzmenaStopa2024`: true when the change was applied; false when the run
// is before October 2024 (message shown) or the operator declined.
bool izmenaStopa2024(kovra::db::Connection &conn, int runYear, int runMonth, const RateChangeHooks &hooks);

} // namespace kovra::mainwin
