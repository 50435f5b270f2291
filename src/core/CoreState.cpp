#include "CoreState.h"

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
    QString n = state().ImePrograma;
    if (n.isEmpty() && QCoreApplication::instance())
        n = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return n.toUpper();
}

} // namespace kovra::core
