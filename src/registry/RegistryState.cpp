/*
 * Holds the module's replaceable hooks in one static object and sends modal dialogs and reports
 * through them, falling back to exec() or a new report window when a hook is unset.
 */
#include "RegistryState.h"

#include "core/CoreState.h"
#include "reports/FrmIzvestaji.h"

#include <QDialog>
#include <QPointer>

namespace kovra::registry {

RegistryState &state()
{
    static RegistryState s;
    return s;
}

void resetState()
{
    state() = RegistryState{};
}

int pokaziModalno(QDialog &d)
{
    if (state().modalno) {
        d.setModal(true);
        state().modalno(d);
        // A hook that returns with the dialog still open counts as a cancel.
        if (d.isVisible())
            d.done(QDialog::Rejected);
        return d.result();
    }
    return d.exec();
}

void pokreniIzvestaj(const QString &izvestaj, kovra::db::RecordsetPtr rs)
{
    if (state().izvestaj) {
        state().izvestaj(izvestaj, std::move(rs));
        return;
    }
    // The window deletes itself when closed, so the guarded pointer tells whether it survived
    // Prikaz; one left hidden is closed here to free it.
    QPointer<reports::FrmIzvestaji> w = new reports::FrmIzvestaji;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->Prikaz(izvestaj, std::move(rs), QString(), core::state().FajlIzvestaja, false, false, 0);
    if (w && !w->isVisible())
        w->close();
}

} // namespace kovra::registry
