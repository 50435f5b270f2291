#include "PracenjeVeze.h"

#include "CoreState.h"
#include "platform/db/Connection.h"

#include <QCoreApplication>
#include <QPointer>

namespace kovra::core {

PracenjeVeze &pracenjeVeze()
{
    static PracenjeVeze p;
    return p;
}

void PracenjeVeze::pokreni()
{
    if (m_pokrenuto)
        return;
    m_pokrenuto = true;
    // The notice comes from inside a statement, maybe in the middle of a
    // window's own reading: the windows read again only once it is over.
    kovra::db::setReconnectedNotice([] {
        QMetaObject::invokeMethod(&pracenjeVeze(), [] { Q_EMIT pracenjeVeze().obnovljena(); }, Qt::QueuedConnection);
    });
    m_tajmer.setInterval(IntervalMs);
    connect(&m_tajmer, &QTimer::timeout, this, &PracenjeVeze::proveri);
    m_tajmer.start();
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_tajmer.stop(); });
}

void PracenjeVeze::proveri()
{
    // Only a connection the data layer knows lost is asked: a live one
    // costs nothing here.
    kovra::db::Connection *c = plateConn();
    if (!c || !c->isLost())
        return;
    try {
        c->reconnectIfLost();
    } catch (const std::exception &) {
        // Still away: asked again at the next tick.
    }
}

} // namespace kovra::core
