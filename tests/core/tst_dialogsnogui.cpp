// Without a widget application no box can appear: the text is logged and the
// box answers as if it had been closed, instead of crashing or waiting.
#include "core/Dialogs.h"

#include <QtTest>

using namespace kovra::core;

class TestDialogsNoGui : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersAsClosed()
    {
        DialogScript::stop();
        QTest::ignoreMessage(QtWarningMsg, "Poruka");
        QCOMPARE(msgBox(QStringLiteral("Poruka"), Stil::YesNoCancel), Odgovor::Cancel);
        QTest::ignoreMessage(QtWarningMsg, "Pitanje");
        QCOMPARE(msgBox(QStringLiteral("Pitanje"), Stil::YesNo), 0);
        QTest::ignoreMessage(QtWarningMsg, "Moja");
        QCOMPARE(Poruka(QStringLiteral("Moja"), 36), 0);
        QTest::ignoreMessage(QtWarningMsg, "Unos");
        QCOMPARE(Unos(QStringLiteral("Unos"), {}, QStringLiteral("d")), QStringLiteral("d"));
        QTest::ignoreMessage(QtWarningMsg, "Ime");
        QCOMPARE(inputBox(QStringLiteral("Ime"), {}, QStringLiteral("d")), QString());
        QTest::ignoreMessage(QtWarningMsg, "Izbor");
        QCOMPARE(openFileName(QStringLiteral("Izbor"), QStringLiteral("/tmp")), QString());
    }
};

QTEST_GUILESS_MAIN(TestDialogsNoGui)
#include "tst_dialogsnogui.moc"
