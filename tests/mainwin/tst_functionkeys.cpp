// The function keys the main window advertises, pressed where the clerk
// happens to be once the program has started as a new user starts it: the
// key goes to whatever widget has the focus (the run-line grid, a header
// box, a button, or the window as the start left it) and does what the menu
// item or button it names does: F3 opens the worker list, F7 and F8 step to
// the previous and the next run. The grid's own keys stay the grid's.

#include "ModalDriver.h"
#include "ProgramStart.h"
#include "RunWindowDriver.h"
#include "TestDb.h"

#include "mainwin/MainWindow.h"
#include "platform/datagrid/DataGrid.h"
#include "registry/FrmRadnici.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kovra;


class TstFunctionKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keysWhereverTheFocusIs_data() { test::addEngineRows(); }
    void keysWhereverTheFocusIs();
};

void TstFunctionKeys::keysWhereverTheFocusIs()
{
    QFETCH(test::Engine, engine);
    test::PokretanjePrograma program;
    if (!program.pokreniUPodgorici(engine))
        return;
    mainwin::FrmMain &w = *program.glavna();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // F3, wherever the focus is: the worker list opens over the main window,
    // the clerk leaves it, and the main window has the keyboard again.
    auto radnici = [&](const char *gde) {
        QWidget *fokus = QApplication::focusWidget();
        QVERIFY2(fokus && fokus->window() == &w, gde);
        test::ModalDriver v;
        bool otvorena = false;
        v.kad(QStringLiteral("FrmRadnici"), [&](QWidget *p) {
            otvorena = p->isVisible();
            qobject_cast<registry::FrmRadnici *>(p)->dugme(QStringLiteral("cmdIzlaz"))->click();
        });
        QTest::keyClick(fokus, Qt::Key_F3);
        QVERIFY2(otvorena, gde);
        QCOMPARE(v.preostalo(), 0);
        QVERIFY2(v.neocekivani().isEmpty(), qPrintable(v.neocekivani().join(QLatin1Char('|'))));
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&w));
    };
    // The window the program shows takes the keyboard: the clerk's first key is its own.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&w));
    radnici("as the start left it");
    if (QTest::currentTestFailed())
        return;

    // Two runs to step between.
    const int prvi = test::noviObracun(w, QStringLiteral("2024"), QStringLiteral("10"), 184, QDate(2024, 11, 10));
    const int drugi = test::noviObracun(w, QStringLiteral("2024"), QStringLiteral("11"), 168, QDate(2024, 12, 10));
    QVERIFY(prvi > 0 && drugi > prvi);
    QCOMPARE(w.broj, drugi);
    const struct {
        const char *naziv;
        QWidget *cilj;
    } mesta[] = {{"the run-line grid", w.grid()},
                 {"a header box", w.txtObr(0)},
                 {"a button", w.dugme(QStringLiteral("cmdNovi"))}};
    for (const auto &m : mesta) {
        m.cilj->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY2(m.cilj->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == m.cilj,
                     m.naziv);
        radnici(m.naziv);
        if (QTest::currentTestFailed())
            return;
        // F7 steps to the previous run, F8 to the next.
        QWidget *fokus = QApplication::focusWidget();
        QTest::keyClick(fokus, Qt::Key_F7);
        QVERIFY2(w.broj == prvi, m.naziv);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
        QVERIFY2(w.broj == drugi, m.naziv);
    }
}

QTEST_MAIN(TstFunctionKeys)
#include "tst_functionkeys.moc"
