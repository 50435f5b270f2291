// The parameter dialogs: rows built from a prompt array (text, choice,
// date and empty rows; the answers written back however the dialog
// closed), the worker-range and unit dialog, the year and worker-range dialog.

#include "RegistryTestSupport.h"

#include "core/DbUtil.h"
#include "core/Dialogs.h"
#include "registry/ParameterDialogs.h"
#include "registry/RegistryState.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kovra;
using registry::PromptArray;

// Runs three modal dialogs from inside and then checks what they hand back. Each test gives
// `test::skriptaModalno` a script before it calls `Prikaz`; the script fills in the open dialog
// and closes it, and the checks after `Prikaz` read the dialog object or the prompt array. The
// script therefore has to be set first, and it has to end by closing the dialog. Registry state is
// reset around every test, so no data row starts from what an earlier one left.
class TstParamDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { registry::resetState(); }
    void cleanup() { registry::resetState(); }

    // The OPD2 and M4 callers: two text rows of worker codes.
    void twoTextRows_data()
    {
        QTest::addColumn<bool>("potvrdi");
        QTest::newRow("OK") << true;
        QTest::newRow("Izlaz") << false;
    }
    void twoTextRows()
    {
        QFETCH(bool, potvrdi);
        // Cells are read by position: caption, starting text, then length limit. The first row
        // shows "Od Radnika" with "0003" and takes at most 4 characters. The second cell is also
        // where the answer comes back.
        PromptArray t = {{"Od Radnika", "0003", 4, ""}, {"Do Radnika", "9999", 4, ""}};
        registry::FrmDialog d;
        test::skriptaModalno([&](QDialog &w) {
            // The cast is unchecked; it holds because `d` is the dialog this test opens. A failed
            // QCOMPARE returns from the lambda only, not from the test.
            auto &f = static_cast<registry::FrmDialog &>(w);
            QCOMPARE(f.label(0)->text(), QStringLiteral("Od Radnika"));
            QCOMPARE(f.txt(0)->text(), QStringLiteral("0003"));
            QCOMPARE(f.txt(1)->maxLength(), 4);
            // `isVisibleTo` asks whether the label would show along with its dialog, so the answer
            // doesn't depend on the dialog being on screen already.
            QVERIFY(f.opis()->isVisibleTo(&f));
            QCOMPARE(f.windowTitle(), QStringLiteral("Štampa OPD2 obrasca za radnike"));
            f.txt(0)->setText(QStringLiteral("0002"));
            f.txt(1)->setText(QStringLiteral("0004"));
            test::snimak(f, QStringLiteral("frmDialog"));
            if (potvrdi)
                f.ok();
            else
                f.izlaz();
        });
        d.Prikaz(t, QStringLiteral("Štampa OPD2 obrasca za radnike"),
                 QStringLiteral("Unesite početnu i krajnju šifru radnika za koje želite štampu obrasca OPD2"));
        QCOMPARE(d.bOk, potvrdi);
        // The typed texts come back either way; only bOk tells them apart.
        QCOMPARE(t[0][1].toString(), QStringLiteral("0002"));
        QCOMPARE(t[1][1].toString(), QStringLiteral("0004"));
        // A text row keeps its limit in the third cell; a choice row gets the chosen index there
        // instead.
        QCOMPARE(t[1][2].toInt(), 4);
    }

    void choiceEmptyAndDateRows()
    {
        // Six rows covering each kind: "ComboBox;A;B;C" becomes a choice of three, an empty
        // caption hides its row, and "DATETIME" in the fifth cell makes a date row.
        PromptArray t = {{"Godina", "2024", 4, "Godina obrasca", ""},
                         {"Vrsta", "ComboBox;A;B;C", QVariant(), "", ""},
                         {QVariant(), "skriveno", 0, "", ""},
                         {"Mjesec", "ComboBox;Januar;Februar", QVariant(), "", ""},
                         {"Napomena", "", 0, "", ""},
                         {"Datum", "1.2.2024", 10, "", "DATETIME"}};
        registry::FrmDialog d;
        test::skriptaModalno([&](QDialog &w) {
            auto &f = static_cast<registry::FrmDialog &>(w);
            QCOMPARE(f.windowTitle(), QStringLiteral("Izaberite opcije"));
            QVERIFY(!f.opis()->isVisibleTo(&f));
            QVERIFY(f.combo(1));
            // The leading "ComboBox" is a marker, not an item: four parts, three choices.
            QCOMPARE(f.combo(1)->count(), 3);
            QCOMPARE(f.combo(1)->currentText(), QStringLiteral("A"));
            QVERIFY(!f.combo(1)->isEditable());
            QVERIFY(!f.label(2)->isVisibleTo(&f));
            QVERIFY(!f.txt(2)->isVisibleTo(&f));
            // Fields are numbered by row, not by kind. The second choice list is `combo(3)`, and
            // the hidden row 2 still counts.
            QVERIFY(f.combo(3) && f.combo(3) != f.combo(1));
            // No length: no limit, still a usable width.
            QCOMPARE(f.txt(4)->maxLength(), 32767);
            QVERIFY(f.txt(4)->minimumWidth() >= 20);
            QCOMPARE(f.txt(5)->maxLength(), 10);
            f.combo(1)->setCurrentIndex(2);
            f.combo(3)->setCurrentIndex(1);
            f.txt(4)->setText(QStringLiteral("bez napomene"));
            // Fields get focus events only in a shown, active window, so both steps come before
            // the first `setFocus`.
            f.show();
            QApplication::setActiveWindow(&f);
            // A date row keeps the focus until it holds a date.
            f.txt(5)->setFocus();
            // February 2024 has 29 days, so this has the shape of a date but isn't one. Events are
            // processed before the focus is checked, so that anything queued by the move has run.
            f.txt(5)->setText(QStringLiteral("31.2.2024"));
            f.txt(4)->setFocus();
            QApplication::processEvents();
            QCOMPARE(f.focusWidget(), f.txt(5));
            f.txt(5)->setText(QStringLiteral("5.3.2024"));
            f.txt(4)->setFocus();
            QApplication::processEvents();
            QCOMPARE(f.focusWidget(), f.txt(4));
            // The expected text comes from the program's own formatter, so the check follows its
            // date format; the typed text is read as day, month, year: 5 March 2024.
            QCOMPARE(f.txt(5)->text(), core::FormatDatuma(kovra::Value(QDate(2024, 3, 5))));
            f.ok();
        });
        d.Prikaz(t);
        QVERIFY(d.bOk);
        QCOMPARE(t[1][1].toString(), QStringLiteral("C"));
        // The index counts from zero: A is 0, B is 1, C is 2. The cell was an empty QVariant
        // before.
        QCOMPARE(t[1][2].toInt(), 2);
        QCOMPARE(t[3][1].toString(), QStringLiteral("Februar"));
        QCOMPARE(t[3][2].toInt(), 1);
        QCOMPARE(t[2][1].toString(), QStringLiteral("skriveno"));   // nothing written back
        QCOMPARE(t[4][1].toString(), QStringLiteral("bez napomene"));
        QCOMPARE(t[0][1].toString(), QStringLiteral("2024"));
    }

    // OK clicked with the mouse takes the focus from a date row before it
    // runs: a row that is no date still stops it.
    void dateRowClickedAway_data()
    {
        QTest::addColumn<QString>("tekst");
        // `prima` tells whether OK should accept the row's text; an empty date counts as no date.
        QTest::addColumn<bool>("prima");
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("no such day") << "31.2.2024" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("a date") << "5.3.2024" << true;
    }
    void dateRowClickedAway()
    {
        QFETCH(QString, tekst);
        QFETCH(bool, prima);
        PromptArray t = {{"Godina", "2024", 4, "", ""}, {"Datum", "1.2.2024", 10, "", "DATETIME"}};
        registry::FrmDialog d;
        // Starts true so that a script which stops before reading `bOk` fails the three refused
        // rows instead of passing them.
        bool prihvacen = true;
        test::skriptaModalno([&](QDialog &w) {
            auto &f = static_cast<registry::FrmDialog &>(w);
            f.show();
            QApplication::setActiveWindow(&f);
            f.txt(1)->setFocus();
            f.txt(1)->setText(tekst);
            QPushButton *ok = nullptr;
            // The real button is looked up by its text because calling `ok()` directly would leave
            // out the focus change under test.
            for (QPushButton *b : f.findChildren<QPushButton *>())
                if (b->text() == QLatin1String("OK"))
                    ok = b;
            QVERIFY(ok);
            QTest::mouseClick(ok, Qt::LeftButton);
            QApplication::processEvents();
            // Read while the script still runs: an accepted click has set `bOk` by now. After a
            // refusal the dialog is still open, and `izlaz` has to close it or `Prikaz` would not
            // return.
            prihvacen = f.bOk;
            if (!prihvacen) {
                QCOMPARE(f.focusWidget(), f.txt(1));
                f.izlaz();
            }
        });
        d.Prikaz(t);
        QCOMPARE(prihvacen, prima);
        QCOMPARE(d.bOk, prima);
    }

    void workerRange()
    {
        {
            registry::FrmOdDoRadnik d;
            test::skriptaModalno([](QDialog &w) {
                auto &f = static_cast<registry::FrmOdDoRadnik &>(w);
                QCOMPARE(f.windowTitle(), QStringLiteral("Izaberite opseg radnika"));
                QCOMPARE(f.txtOd()->text(), QStringLiteral("0000"));
                QCOMPARE(f.txtDo()->text(), QStringLiteral("9999"));
                // The upper bound is left alone, so the "9999" checked afterwards shows that an
                // untouched default is copied out too.
                f.txtOd()->setText(QStringLiteral("0002"));
                f.txtRj()->setText(QStringLiteral("001"));
                f.uRedu();
            });
            d.Prikaz();
            QVERIFY(d.bOk);
            QCOMPARE(d.OdRadnika, QStringLiteral("0002"));
            QCOMPARE(d.DoRadnika, QStringLiteral("9999"));
            QCOMPARE(d.Rj, QStringLiteral("001"));
        }
        {
            // Closed with the close box: not confirmed, the fields still copied.
            registry::FrmOdDoRadnik d;
            test::skriptaModalno([](QDialog &w) {
                static_cast<registry::FrmOdDoRadnik &>(w).txtDo()->setText(QStringLiteral("0003"));
                w.close();
            });
            d.Prikaz();
            QVERIFY(!d.bOk);
            QCOMPARE(d.DoRadnika, QStringLiteral("0003"));
        }
    }

    void yearAndRange_data()
    {
        // `kako` picks the way out: 1 is `ok`, 2 is `ponisti`, anything else closes the window.
        // `rezultat` is what `Prikaz` must then return.
        QTest::addColumn<int>("kako");
        QTest::addColumn<int>("rezultat");
        QTest::newRow("OK") << 1 << 1;
        QTest::newRow("Ponisti") << 2 << 2;
        QTest::newRow("close box") << 0 << 0;
    }
    void yearAndRange()
    {
        QFETCH(int, kako);
        QFETCH(int, rezultat);
        registry::FrmDialogRadnikOdDo d;
        test::skriptaModalno([&](QDialog &w) {
            auto &f = static_cast<registry::FrmDialogRadnikOdDo &>(w);
            QCOMPARE(f.windowTitle(), QStringLiteral("Izbor Radnika"));
            QCOMPARE(f.txtSifraRadnika->text(), QStringLiteral("0002"));
            // The one code passed in fills both ends, so the range starts as a single worker, 0002
            // to 0002.
            QCOMPARE(f.txtSifraRadnika2->text(), QStringLiteral("0002"));
            QCOMPARE(f.txtGodina->text(), QStringLiteral("2024"));
            // The year is filled in but not shown.
            QVERIFY(!f.txtGodina->isVisibleTo(&f));
            f.txtSifraRadnika2->setText(QStringLiteral("0004"));
            if (kako == 1)
                f.ok();
            else if (kako == 2)
                f.ponisti();
            else
                f.close();
        });
        // The outcome here is the return value of `Prikaz`, not a `bOk` flag. The field checked
        // next keeps its typed text for all three ways out.
        QCOMPARE(d.Prikaz(QStringLiteral("2024"), QStringLiteral("0002")), rezultat);
        QCOMPARE(d.txtSifraRadnika2->text(), QStringLiteral("0004"));
    }
};

QTEST_MAIN(TstParamDialogs)
#include "tst_paramdialogs.moc"
