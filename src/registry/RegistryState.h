#pragma once
// The module state of the worker register and code tables, kept in one
// place: how modal windows are shown (tests drive them instead), how a
// report is run, and the audit trail of changes to rates and options.

#include "platform/db/Recordset.h"

#include <QString>
#include <functional>

class QDialog;

namespace kovra::registry {

struct RegistryState {
    // Shows a modal window and returns when it has closed. Unset: exec().
    // Tests put a function here that drives the window and then closes it.
    std::function<void(QDialog &)> modalno;
    // Runs a report of the report-definition file on a recordset. Unset: a
    // new report window (its Prikaz with the definition file of the core state).
    std::function<void(const QString &izvestaj, kovra::db::RecordsetPtr rs)> izvestaj;
    // A rate or the tax scale was changed and the open runs marked: offers to
    // compute the main window's open run again (set by the main window).
    std::function<void()> izmenaStopa;
};

RegistryState &state();
void resetState();

// Shows a modal dialog through the hook above.
int pokaziModalno(QDialog &d);
// Runs a report through the hook above.
void pokreniIzvestaj(const QString &izvestaj, kovra::db::RecordsetPtr rs);

} // namespace kovra::registry
