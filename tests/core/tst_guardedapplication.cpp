// The application's last guard: an exception an event handler lets through
// ends in the error report, and the program goes on.
#include "core/Dialogs.h"
#include "core/GuardedApplication.h"
#include "platform/paths/Paths.h"
#include "platform/types/Error.h"
#include "platform/types/Money.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kovra::core;

namespace {

// Throws what the test asks for from its event handler.
class Thrower : public QObject {
public:
    // Must be set before a QEvent::User is sent, because calling an empty std::function would
    // itself throw.
    std::function<void()> raise;
    bool event(QEvent *e) override
    {
        // Other events skip raise and take the QObject path, so only the event the test sends can
        // throw.
        if (e->type() == QEvent::User)
            raise();
        return QObject::event(e);
    }
};

} // namespace

class TestGuardedApplication : public QObject {
    Q_OBJECT
    QTemporaryDir m_program;

private Q_SLOTS:
    void init()
    {
        kovra::paths::setProgramFolderOverride(m_program.path());
        DialogScript::start();
    }
    void cleanupTestCase() { kovra::paths::setProgramFolderOverride({}); }

    void escapedExceptionIsReported_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("program error") << 0 << QStringLiteral("Type mismatch");
        QTest::newRow("money overflow") << 1 << QStringLiteral("Money overflow");
        QTest::newRow("not an exception class") << 2 << QStringLiteral("Nepoznata greška");
    }
    void escapedExceptionIsReported()
    {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        // The guard sits in the application object, so the cases below mean something only when
        // main() has created a GuardedApplication rather than a plain one.
        QVERIFY(dynamic_cast<GuardedApplication *>(QCoreApplication::instance()));
        Thrower t;
        t.raise = [kind] {
            if (kind == 0)
                throw kovra::Error(kovra::ErrNo::TypeMismatch, QStringLiteral("Type mismatch"));
            if (kind == 1)
                throw kovra::MoneyOverflow();
            throw 42;
        };
        // The answer is queued before sending, since the report comes up inside sendEvent and
        // there is no later moment to supply it.
        DialogScript::answer(1);
        QEvent e(QEvent::User);
        // An event whose handler threw counts as not handled, so sendEvent gives false instead of
        // passing the exception on.
        QVERIFY(!QCoreApplication::sendEvent(&t, &e));
        QCOMPARE(DialogScript::records().size(), 1);
        QVERIFY2(DialogScript::last().prompt.contains(shown), qPrintable(DialogScript::last().prompt));
        // Events go on being delivered.
        t.raise = [] {};
        QEvent again(QEvent::User);
        QCoreApplication::sendEvent(&t, &again);
        // The count stays at 1: the second event raised nothing, so it added no report.
        QCOMPARE(DialogScript::records().size(), 1);
    }
};

int main(int argc, char **argv)
{
    // The application object has to exist before qExec runs, because the test sends its events
    // through it.
    GuardedApplication app(argc, argv);
    TestGuardedApplication t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_guardedapplication.moc"
