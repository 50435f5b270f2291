#pragma once
// A month closed in a test as the operator closes it. Observers only: the
// monthly forms' messages are recorded instead of shown, the question "one
// payout or the whole month" of a month with two payouts is answered
// "Zbirno", as the operator answers it, and a printer is said to be there.

#include "core/Dialogs.h"
#include "forms_monthly/FormsState.h"
#include "registry/RegistryState.h"
#include "reports/ReportsState.h"

#include <QStringList>

namespace kovra::test {

inline void posmatrajZakljucenje(QStringList &poruke)
{
    forms_monthly::pitajZbirno() = [](const QStringList &) { return true; };
    forms_monthly::obavesti() = [&poruke](const QString &t, bool) { poruke << t; };
    reports::state().imaStampaca = [] { return true; };
    poruke.clear();
}

// What posmatrajZakljucenje set, and the dialogs' script and the registry's
// state a test leaves, back as the program has them.
inline void zavrsiZakljucenje()
{
    core::DialogScript::stop();
    forms_monthly::pitajZbirno() = nullptr;
    forms_monthly::obavesti() = nullptr;
    registry::resetState();
    reports::resetState();
}

} // namespace kovra::test
