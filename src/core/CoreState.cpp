/*
 * Keeps the one state object of the core, made on first use, and hands out the payroll connection
 * only while it is open.
 */
#include "CoreState.h"
#include "Edition.h"

#include "platform/db/Connection.h"
#include "platform/types/Error.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kovra::core {

namespace {
CoreState *g_state = nullptr;
}

CoreState &state()
{
    if (!g_state)
        g_state = new CoreState();
    return *g_state;
}

void resetState()
{
    CoreState &s = state();
    for (auto *c : {&s.plateConn, &s.sysConn}) {
        if (*c) {
            try { (*c)->close(); } catch (...) {}
        }
    }
    // The object is overwritten in place: references from state() stay valid, pointers from
    // plateConn() do not.
    s = CoreState();
}

QString imeProgramaVelikim()
{
    return imeProgramskogFajla().toUpper();
}

kovra::db::Connection &otvorenaPlate()
{
    kovra::db::Connection *c = plateConn();
    // Reconnecting is tried first, so the error below means it did not help.
    if (c && !c->isOpen())
        c->reconnectIfLost();
    if (!c || !c->isOpen())
        throw kovra::Error(kovra::ErrNo::ObjectClosed, QStringLiteral("Baza podataka za plate nije otvorena."));
    return *c;
}

} // namespace kovra::core
