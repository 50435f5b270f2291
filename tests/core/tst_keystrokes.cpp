// The keystroke sender: the string syntax parsed into key events, and the
// events delivered to the focused widget.
#include "core/Keystrokes.h"
#include "core/UiUtil.h"
#include "platform/types/Error.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

using namespace kovra::core;

namespace {

// "+Shift +A -A -Shift": + pressed, - released, * extended key.
QString opis(const QList<TasterDogadjaj> &ev)
{
    QStringList out;
    for (const TasterDogadjaj &d : ev) {
        QString ime;
        // Names only the keys that the rows of parse_data spell out. A new row with another
        // special key shows as a number unless a case is added here.
        switch (d.kljuc) {
        case Qt::Key_Shift: ime = QStringLiteral("Shift"); break;
        case Qt::Key_Control: ime = QStringLiteral("Ctrl"); break;
        case Qt::Key_Alt: ime = QStringLiteral("Alt"); break;
        case Qt::Key_Return: ime = QStringLiteral("Enter"); break;
        case Qt::Key_Tab: ime = QStringLiteral("Tab"); break;
        case Qt::Key_Left: ime = QStringLiteral("Left"); break;
        case Qt::Key_F12: ime = QStringLiteral("F12"); break;
        case Qt::Key_Pause: ime = QStringLiteral("Pause"); break;
        // Key 0 marks a character sent without a key code, shown as four hex digits: č gives
        // U010d.
        case 0: ime = QStringLiteral("U%1").arg(d.znak.unicode(), 4, 16, QLatin1Char('0')); break;
        // Qt's codes for letters and signs equal their ASCII codes, with letters as capitals, so
        // both a and A show as A. Codes outside that range, such as F4, show as a decimal number.
        default: ime = d.kljuc >= 0x20 && d.kljuc <= 0x7e ? QString(QChar(d.kljuc)) : QString::number(d.kljuc);
        }
        out << (d.dole ? QStringLiteral("+") : QStringLiteral("-")) + ime + (d.prosiren ? QStringLiteral("*") : QString());
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestKeystrokes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the string to send, the state of Caps Lock and the expected events in the
    // notation of opis().
    void parse_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("caps");
        QTest::addColumn<QString>("events");
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("tilde is enter") << "~" << false << "+Enter -Enter";
        // Braces take the special meaning from a syntax character. The typed sign then needs Shift
        // like any other sign in the upper position of its key.
        QTest::newRow("braced tilde types it") << "{~}" << false << "+Shift +~ -~ -Shift";
        QTest::newRow("closing brace") << "{}}" << false << "+Shift +} -} -Shift";
        QTest::newRow("opening brace") << "{{}" << false << "+Shift +{ -{ -Shift";
        QTest::newRow("plus sign") << "{+}" << false << "+Shift ++ -+ -Shift";
        QTest::newRow("enter small") << "{enter}" << false << "+Enter -Enter";
        QTest::newRow("enter capitals") << "{ENTER}" << false << "+Enter -Enter";
        QTest::newRow("enter three times") << "{ENTER 3}" << false << "+Enter -Enter +Enter -Enter +Enter -Enter";
        // Halves round to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Plain rounding up
        // would give 3 for this row.
        QTest::newRow("count 2.5 is 2") << "{a 2.5}" << false << "+A -A +A -A";
        QTest::newRow("count 3.5 is 4") << "{a 3.5}" << false << "+A -A +A -A +A -A +A -A";
        // A count of 0, or one that is not a number, still types the key once.
        QTest::newRow("count 0 is 1") << "{a 0}" << false << "+A -A";
        QTest::newRow("count x is 1") << "{a x}" << false << "+A -A";
        // The extended mark is set on the press only; the release comes without it.
        QTest::newRow("left extended") << "{LEFT}" << false << "+Left* -Left";
        QTest::newRow("left twice extended") << "{LEFT 2}" << false << "+Left* -Left +Left* -Left";
        // Both names give the Pause key, and only the extended mark on the press tells them apart.
        QTest::newRow("break and pause") << "{BREAK}{PAUSE}" << false << "+Pause* -Pause +Pause -Pause";
        QTest::newRow("function key") << "{F12}" << false << "+F12 -F12";
        QTest::newRow("unknown name types first letter") << "{abc}" << false << "+A -A";
        QTest::newRow("shift over group") << "+(ab)" << false << "+Shift +A -A +B -B -Shift";
        // A closing parenthesis right after the opening one does not end the group but is typed as
        // a character.
        QTest::newRow("empty group") << "()" << false << "+Shift +) -) -Shift";
        QTest::newRow("unclosed group") << "(ab" << false << "+A -A +B -B";
        // Inside a group + and { are plain characters, but the tilde in the next row still means
        // Enter.
        QTest::newRow("group keeps syntax chars") << "(+{)" << false << "+Shift ++ -+ -Shift +Shift +{ -{ -Shift";
        QTest::newRow("tilde inside group") << "(a~)" << false << "+A -A +Enter -Enter";
        QTest::newRow("unclosed brace dropped") << "{ab" << false << "+A -A +B -B";
        QTest::newRow("shift a") << "+a" << false << "+Shift +A -A -Shift";
        QTest::newRow("capital A") << "A" << false << "+Shift +A -A -Shift";
        // With Caps Lock on the need for Shift turns round: A goes without it and a needs it.
        // Characters in braces are left out of this, as the row "braced a ignores caps" shows.
        QTest::newRow("capital A caps on") << "A" << true << "+A -A";
        QTest::newRow("small a caps on") << "a" << true << "+Shift +A -A -Shift";
        QTest::newRow("braced a ignores caps") << "{a}" << true << "+A -A";
        // The Shift asked for by + and the one the capital needs are merged; a second pair would
        // release Shift too early.
        QTest::newRow("shift capital A one shift") << "+A" << false << "+Shift +A -A -Shift";
        // Modifiers are released in the reverse order of pressing, so they nest around the key.
        QTest::newRow("shift ctrl a") << "+^a" << false << "+Shift +Ctrl +A -A -Ctrl -Shift";
        // opis() has no name for F4, so the expected text is built from the same Qt constant.
        QTest::newRow("alt f4") << "%{F4}" << false << "+Alt +" + QString::number(Qt::Key_F4) + " -" + QString::number(Qt::Key_F4) + " -Alt";
        QTest::newRow("c caron as unicode") << QStringLiteral("č") << false << "+U010d -U010d";
        QTest::newRow("braced c caron twice") << QStringLiteral("{č 2}") << false << "+U010d -U010d +U010d -U010d";
        QTest::newRow("digits") << "12" << false << "+1 -1 +2 -2";
    }
    void parse()
    {
        QFETCH(QString, keys);
        QFETCH(bool, caps);
        QFETCH(QString, events);
        QCOMPARE(opis(tastereIzTeksta(keys, caps)), events);
    }

    void textOfCharacters()
    {
        const auto ev = tastereIzTeksta(QStringLiteral("aB"));
        // The events for "aB" are a down, a up, Shift down, B down and so on, which puts the two
        // presses at positions 0 and 3. The character keeps its case although the key code does
        // not.
        QCOMPARE(ev.at(0).znak, QLatin1Char('a'));
        QCOMPARE(ev.at(3).znak, QLatin1Char('B'));   // after Shift down
    }

    void trailingModifierFails_data()
    {
        QTest::addColumn<QString>("keys");
        // A modifier with nothing after it is an error, even when valid keys come before it, as
        // here.
        QTest::newRow("plus") << "ab+";
        QTest::newRow("ctrl") << "^";
        QTest::newRow("nested") << "+^";
    }
    void trailingModifierFails()
    {
        QFETCH(QString, keys);
        try {
            tastereIzTeksta(keys);
            QFAIL("no error");
        } catch (const kovra::Error &e) {
            QCOMPARE(e.number(), 9L);
        }
    }

    void hugeCountFailsBeforeSending()
    {
        // The parser only builds a list, so an error raised here comes before any key could reach
        // a widget.
        QVERIFY_THROWS_EXCEPTION(kovra::Error, tastereIzTeksta(QStringLiteral("{a 99999999}")));
    }

    void typesIntoFocusedWidget()
    {
        QWidget w;
        auto *lay = new QVBoxLayout(&w);
        auto *a = new QLineEdit(&w);
        auto *b = new QLineEdit(&w);
        lay->addWidget(a);
        lay->addWidget(b);
        w.show();
        QApplication::setActiveWindow(&w);
        a->setFocus();
        // Keys go to the focused widget, and a widget has focus only in an active window. Both
        // waits are needed before the first key.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTRY_VERIFY(a->hasFocus());
        // With true the events are delivered before the call returns, so the text can be compared
        // at once. The final Enter adds no character to a line edit.
        MySendKey(QStringLiteral("Ab{+}č~"), true);
        QCOMPARE(a->text(), QStringLiteral("Ab+č"));
        // A string ending in a modifier sends nothing at all.
        QVERIFY_THROWS_EXCEPTION(kovra::Error, MySendKey(QStringLiteral("xyz+"), true));
        QCOMPARE(a->text(), QStringLiteral("Ab+č"));
        // Enter as Tab: the focus moves on; Shift+Tab moves back.
        SledecePolje();
        // The focus changes through the event loop, hence the retrying check here and after
        // Shift+Tab.
        QTRY_VERIFY(b->hasFocus());
        MySendKey(QStringLiteral("+{TAB}"), true);
        QTRY_VERIFY(a->hasFocus());
        // Without waiting the events are queued and arrive with the event loop.
        // (the focus came by Tab, so the whole text is selected: End first)
        MySendKey(QStringLiteral("{END}{BS}"), false);
        // Must stay a plain comparison: it proves nothing has arrived yet. A retrying check would
        // run the event loop and let the queued keys in.
        QCOMPARE(a->text(), QStringLiteral("Ab+č"));
        QTRY_COMPARE(a->text(), QStringLiteral("Ab+"));
    }
};

QTEST_MAIN(TestKeystrokes)
#include "tst_keystrokes.moc"
