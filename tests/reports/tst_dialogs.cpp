// The print dialog on its own: copies, options panel.

#include "TestDb.h"
#include "core/CoreState.h"
#include "reports/FrmPrint.h"
#include "reports/ReportsState.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kovra::reports;

// Exercises FrmPrint without a report window behind it. Some tests work the widgets of a dialog
// that is never shown, and one runs the dialog through Prikaz() with a scripted driver in place of
// a user. The letterhead choice and the Cyrillic flag live in shared state outside the dialog, so
// each test that relies on one sets it before constructing the dialog.
class TestDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(!kovra::test::pgConfigured() || !qEnvironmentVariable("KOVRA_HOME").isEmpty()); }

    void copies_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("copies");
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("empty") << "" << 1;
        QTest::newRow("letters") << "abc" << 1;
        // A half goes to the even neighbour, so 2.5 gives 2 and 3,5 gives 4. The two rows also
        // cover both decimal separators.
        QTest::newRow("half to even") << "2.5" << 2;
        QTest::newRow("half to even up") << "3,5" << 4;
        // A number that is too large falls back to 1, as unreadable text does; it is not clamped
        // to a maximum.
        QTest::newRow("out of range") << "40000" << 1;
        QTest::newRow("three") << "3" << 3;
    }
    void copies()
    {
        QFETCH(QString, typed);
        QFETCH(int, copies);
        QCOMPARE(brojPrimeraka(typed), copies);
        FrmPrint d;
        d.txtPrimeraka()->setText(typed);
        // setText() moves no focus, so the leave-field handler is called by hand; it writes the
        // cleaned number back into the field.
        d.izlazIzPolja();
        QCOMPARE(d.txtPrimeraka()->text(), QString::number(copies));
    }

    void optionsPanel()
    {
        FrmPrint d;
        // The dialog is never shown, so isVisible() would be false for every child. isHidden()
        // reads the widget's own hidden flag instead.
        QVERIFY(d.chkEko()->isHidden());
        QVERIFY(d.picOpcije()->isHidden());
        d.cmdOpt()->click();
        QCOMPARE(d.cmdOpt()->text(), QStringLiteral("<<"));
        QVERIFY(!d.chkEko()->isHidden());
        QVERIFY(!d.picOpcije()->isHidden());
        d.cmdOpt()->click();
        QCOMPARE(d.cmdOpt()->text(), QStringLiteral(">>"));
        QVERIFY(d.picOpcije()->isHidden());
        QVERIFY(!d.chkEko()->isHidden());   // stays visible
    }

    void letterheadRestoredWhenTheDialogGoes()
    {
        kovra::core::state().VrstaZaglavlja = 3;
        {
            FrmPrint d;
            QVERIFY(d.optMemor(3)->isChecked());
            d.cmdOpt()->click();
            d.optMemor(0)->click();
            // The click writes to the shared state at once; the old value 3 returns only when the
            // scope ends and the dialog is destroyed.
            QCOMPARE(kovra::core::state().VrstaZaglavlja, 0);
        }
        QCOMPARE(kovra::core::state().VrstaZaglavlja, 3);
    }

    void copiesOfferedAndCyrillicCarried()
    {
        state().StampaCirilicom = true;
        FrmPrint::setDriver([](FrmPrint &d) {
            QCOMPARE(d.txtPrimeraka()->text(), QStringLiteral("3"));
            QVERIFY(d.chkCirilica()->isChecked());
            d.chkCirilica()->setChecked(false);
            d.dugme(1)->click();
        });
        FrmPrint d;
        QCOMPARE(d.Prikaz(nullptr, 3), 1);
        QVERIFY(!state().StampaCirilicom);
        // The driver is static, so it is cleared to keep it from steering dialogs opened later.
        FrmPrint::setDriver({});
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
