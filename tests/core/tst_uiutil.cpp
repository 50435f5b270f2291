// Small interface routines: month names, account numbers, text selected on entry.
#include "core/UiUtil.h"
#include "platform/types/Error.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>

using namespace kovra::core;
using kovra::Value;

// Checks three independent helpers by their visible results: ImeMeseca and FormatRacuna through
// data rows, OznaciTekst on live widgets, which need the application object that QTEST_MAIN
// creates.
class TestUiUtil : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Dates give their month, numbers must fall in 1 to 12 after rounding, and unusable input
    // gives an empty name rather than an error.
    void monthName_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<QString>("name");
        QTest::newRow("date") << Value(QDate(2024, 3, 15)) << "mart";
        QTest::newRow("date and time") << Value(QDateTime(QDate(2024, 1, 31), QTime(23, 59))) << "januar";
        QTest::newRow("number 12") << Value(12) << "decembar";
        QTest::newRow("number 13") << Value(13) << "";
        QTest::newRow("number 0") << Value(0) << "";
        // Halves round to the even neighbour: 6.5 becomes 6, jun, and 7.5 becomes 8, avgust.
        QTest::newRow("half to even 6.5") << Value(6.5) << "jun";
        QTest::newRow("half to even 7.5") << Value(7.5) << "avgust";
        QTest::newRow("missing") << Value() << "";
        QTest::newRow("null") << Value::null() << "";
        QTest::newRow("text number") << Value("9") << "septembar";
        QTest::newRow("text date") << Value("15.10.2024") << "oktobar";
        QTest::newRow("iso date text") << Value("2024-11-02") << "novembar";
        QTest::newRow("not a number") << Value("abc") << "";
        QTest::newRow("empty text") << Value("") << "";
        QTest::newRow("true is -1") << Value(true) << "";
    }
    void monthName()
    {
        QFETCH(Value, value);
        QFETCH(QString, name);
        QCOMPARE(ImeMeseca(value), name);
    }

    // The full form has 3, 13 and 2 digits. The first three and last two are split off and the
    // middle is padded with zeros on the left, so 1234 gains nine of them.
    void accountNumber_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("short middle padded") << "510-1234-56" << "510-0000000001234-56";
        QTest::newRow("already full") << "510-0000000001234-56" << "510-0000000001234-56";
        QTest::newRow("no dashes") << "510000000000123456" << "510-0000000001234-56";
        // The middle here is 98765432101234, 14 digits, so its leading 9 is dropped to leave 13.
        QTest::newRow("19 digits lose first middle digit") << "5109876543210123456" << "510-8765432101234-56";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("empty middle") << "51056" << "510-0000000000000-56";
        // Three digits cannot fill both the 3-digit head and the 2-digit tail, so the text comes
        // back with its dash intact.
        QTest::newRow("too short kept") << "5-10" << "5-10";
    }
    void accountNumber()
    {
        QFETCH(QString, account);
        QFETCH(QString, formatted);
        QCOMPARE(FormatRacuna(account), formatted);
    }

    void selectText()
    {
        QLineEdit e(QStringLiteral("12345"));
        const QColor before = e.palette().color(QPalette::Base);
        OznaciTekst(&e, false);
        QCOMPARE(e.selectedText(), QStringLiteral("12345"));
        QCOMPARE(e.palette().color(QPalette::Base), before);
        // Cleared so that the next selectedText check proves the second call selects by itself.
        e.deselect();
        OznaciTekst(&e, true);
        QCOMPARE(e.selectedText(), QStringLiteral("12345"));
        QCOMPARE(e.palette().color(QPalette::Base), QColor(0, 255, 255));

        QComboBox c;
        c.setEditable(true);
        c.setEditText(QStringLiteral("Podgorica"));
        OznaciTekst(&c, false);
        QCOMPARE(c.lineEdit()->selectedText(), QStringLiteral("Podgorica"));

        QSpinBox s;
        s.setValue(42);
        OznaciTekst(&s, false);
        // QSpinBox keeps its lineEdit() accessor protected, so the inner field is looked up as a
        // child.
        QVERIFY(s.findChild<QLineEdit *>()->hasSelectedText());
    }

    // A label is no text entry field, and the call reports that by throwing instead of doing
    // nothing.
    void selectTextWithoutSelectionFails()
    {
        QLabel l(QStringLiteral("x"));
        QVERIFY_THROWS_EXCEPTION(kovra::Error, OznaciTekst(&l, false));
    }
};

QTEST_MAIN(TestUiUtil)
#include "tst_uiutil.moc"
