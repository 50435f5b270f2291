#pragma once
// The program's application object. An exception that a window or event
// handler let through would otherwise end the process; here it ends in the
// error report (logged and shown) and the program goes on.

#include <QApplication>

namespace kovra::core {

class GuardedApplication : public QApplication {
public:
    GuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// What the guard reports for an exception caught at the top of an event;
// shared with code that has its own last-resort catch.
void prijaviIzuzetak(const QString &gde, std::exception_ptr e);

} // namespace kovra::core
