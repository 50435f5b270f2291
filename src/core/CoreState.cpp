#include "CoreState.h"
#include "Edition.h"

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
    s = CoreState();
}

QString imeProgramaVelikim()
{
    return imeProgramskogFajla().toUpper();
}

} // namespace kovra::core
