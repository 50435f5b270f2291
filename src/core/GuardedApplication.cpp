/*
 * Wraps event delivery in a catch-all and turns what escapes a handler into an error report, filed
 * under the receiver's class name.
 */
#include "GuardedApplication.h"

#include "ErrorReport.h"
#include "platform/types/Error.h"

#include <QEvent>
#include <QMetaObject>

namespace kovra::core {

void prijaviIzuzetak(const QString &gde, std::exception_ptr e)
{
    long broj = 0;
    QString opis;
    try {
        // Rethrowing recovers the exception's type, so e must hold one. Only kovra::Error supplies
        // a number; the others report 0.
        std::rethrow_exception(e);
    } catch (const kovra::Error &err) {
        broj = err.number();
        opis = err.description();
    } catch (const std::exception &err) {
        opis = QString::fromUtf8(err.what());
    } catch (...) {
        opis = QStringLiteral("Nepoznata greška");
    }
    PrijaviGresku(gde, broj, opis, true, true);
}

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const QString gde = receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QStringLiteral("notify");
        prijaviIzuzetak(gde, std::current_exception());
    }
    // Reached only after a caught exception: the event counts as not handled.
    return false;
}

} // namespace kovra::core
