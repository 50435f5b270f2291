/*
 * Turns a string in SendKeys notation into key presses and releases and delivers them to the
 * focused widget. Parser reads the string from left to right and appends to one event list; a
 * modifier presses its key, has the next element parsed, and then releases it. tastereIzTeksta
 * returns that list without touching a window, and MySendKey plays it. The whole string is parsed
 * before the first event goes out, so one that makes the parser throw delivers nothing.
 */
#include "Keystrokes.h"

#include "platform/types/Error.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <cmath>

namespace kovra::core {

namespace {

// A Qt key code with the extended flag, which is what tells BREAK from PAUSE, as both are
// Key_Pause.
struct ImenovaniTaster {
    int kljuc;
    bool prosiren;
};

// The named keys of the braced form, looked up in capitals.
const QHash<QString, ImenovaniTaster> &imenovaniTasteri()
{
    static const QHash<QString, ImenovaniTaster> t = [] {
        QHash<QString, ImenovaniTaster> h;
        auto dodaj = [&h](std::initializer_list<const char *> imena, int kljuc, bool prosiren) {
            for (const char *ime : imena)
                h.insert(QString::fromLatin1(ime), {kljuc, prosiren});
        };
        dodaj({"BACKSPACE", "BS", "BKSP"}, Qt::Key_Backspace, false);
        dodaj({"BREAK"}, Qt::Key_Pause, true);
        dodaj({"CAPSLOCK"}, Qt::Key_CapsLock, false);
        dodaj({"DELETE", "DEL"}, Qt::Key_Delete, true);
        dodaj({"DOWN"}, Qt::Key_Down, true);
        dodaj({"END"}, Qt::Key_End, true);
        dodaj({"ENTER"}, Qt::Key_Return, false);
        dodaj({"ESC"}, Qt::Key_Escape, false);
        dodaj({"HELP"}, Qt::Key_Help, false);
        dodaj({"HOME"}, Qt::Key_Home, true);
        dodaj({"INS", "INSERT"}, Qt::Key_Insert, true);
        dodaj({"LEFT"}, Qt::Key_Left, true);
        dodaj({"NUMLOCK"}, Qt::Key_NumLock, true);
        dodaj({"PGDN"}, Qt::Key_PageDown, true);
        dodaj({"PGUP"}, Qt::Key_PageUp, true);
        dodaj({"PAUSE"}, Qt::Key_Pause, false);
        dodaj({"PRINT"}, Qt::Key_Printer, true);
        dodaj({"PRTSC", "PRTSCN", "PRINTSCRN", "PRINTSCREEN"}, Qt::Key_Print, true);
        dodaj({"RIGHT"}, Qt::Key_Right, true);
        dodaj({"SCROLLLOCK"}, Qt::Key_ScrollLock, false);
        dodaj({"SELECT"}, Qt::Key_Select, false);
        dodaj({"TAB"}, Qt::Key_Tab, false);
        dodaj({"UP"}, Qt::Key_Up, true);
        // Relies on Qt numbering the function keys consecutively: F12 is Key_F1 + 11.
        for (int i = 1; i <= 16; ++i)
            h.insert(QStringLiteral("F%1").arg(i), {Qt::Key_F1 + i - 1, false});
        return h;
    }();
    return t;
}

// The characters of the usual keyboard that are typed with Shift.
bool trebaShift(QChar c)
{
    // The "~" matters only for the braced "{~}"; a bare one is taken as Enter before this is
    // asked.
    static const QString saShiftom = QStringLiteral("~!@#$%^&*()_+{}|:\"<>?");
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || saShiftom.contains(c);
}

struct KljucZnaka {
    int kljuc = 0;      // 0: no key types it
    bool shift = false;
};

// The key that types a character (the usual keyboard), or none.
KljucZnaka kljucZnaka(QChar c)
{
    const ushort u = c.unicode();
    switch (u) {
    case '\t': return {Qt::Key_Tab, false};
    case '\r':
    case '\n': return {Qt::Key_Return, false};
    case '\b': return {Qt::Key_Backspace, false};
    case 0x1b: return {Qt::Key_Escape, false};
    default: break;
    }
    // Beyond printable ASCII there is no key to name, so a letter like "č" gets key 0 and is sent
    // as bare text.
    if (u < 0x20 || u > 0x7e)
        return {};
    // Qt's letter codes are those of the capitals, so a small letter is moved to them. A capital
    // falls through to the last line, which adds Shift.
    if (u >= 'a' && u <= 'z')
        return {Qt::Key_A + (u - 'a'), false};
    return {int(u), trebaShift(c)};     // Qt's key codes of the printable ASCII characters are their codes
}

// The leading number of a text, as the usual Val reads it ("2.5x" -> 2.5, "x" -> 0).
double vodeciBroj(const QString &s)
{
    int i = 0;
    while (i < s.size() && s.at(i) == QLatin1Char(' '))
        ++i;
    const int start = i;
    if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
        ++i;
    while (i < s.size() && s.at(i).isDigit())
        ++i;
    if (i < s.size() && s.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < s.size() && s.at(i).isDigit())
            ++i;
    }
    // An empty text or a lone sign fails to convert and counts as 0.
    bool ok = false;
    const double d = s.mid(start, i - start).toDouble(&ok);
    return ok ? d : 0.0;
}

// Never more events than this from one string (a braced key with a huge count).
constexpr int NajviseDogadjaja = 100000;

// Meant for one run. m_pos is the next unread character, and each element consumes at least one,
// so the loop in run ends.
class Parser {
public:
    Parser(const QString &s, bool caps) : m_s(s), m_caps(caps) {}

    QList<TasterDogadjaj> run()
    {
        while (m_pos < m_s.size())
            element();
        return m_ev;
    }

private:
    void dodaj(int kljuc, bool dole, bool prosiren = false, QChar znak = QChar())
    {
        // Every event passes through here, so this one check also stops a braced key with a huge
        // count in the middle of its loop.
        if (m_ev.size() >= NajviseDogadjaja)
            throw kovra::Error(9, QStringLiteral("Subscript out of range"));
        m_ev.append({kljuc, dole, prosiren, znak});
    }

    void element()
    {
        if (m_pos >= m_s.size())   // a modifier at the end has nothing to act on
            throw kovra::Error(9, QStringLiteral("Subscript out of range"));
        const QChar c = m_s.at(m_pos++);
        switch (c.unicode()) {
        case '+': modifikator(Qt::Key_Shift, true); break;
        case '^': modifikator(Qt::Key_Control, false); break;
        case '%': modifikator(Qt::Key_Alt, false); break;
        case '(': grupa(); break;
        case '{': zagrada(); break;
        default: obicanZnak(c); break;
        }
    }

    // "^c" gives Control down, C down, C up, Control up. The next element may be a group or
    // another modifier, so "+(ab)" holds Shift over both letters and "^%x" nests the two keys.
    void modifikator(int kljuc, bool shift)
    {
        dodaj(kljuc, true);
        // Tells posaljiTaster that Shift is already down, so that "+A" does not press it a second
        // time and release it too early.
        if (shift)
            m_shiftDrzi = true;
        element();
        dodaj(kljuc, false);
        if (shift)
            m_shiftDrzi = false;
    }

    void grupa()
    {
        const int otvorena = m_pos - 1;
        const int zatvorena = m_s.indexOf(QLatin1Char(')'), otvorena);
        // At least one character must stand between the parentheses. Inside a group modifiers and
        // braces are ordinary characters, while "~" is still Enter.
        if (zatvorena >= otvorena + 2) {
            for (int i = otvorena + 1; i < zatvorena; ++i)
                obicanZnak(m_s.at(i));
            m_pos = zatvorena + 1;
        }
        // otherwise only the "(" is consumed
    }

    void zagrada()
    {
        const int otvorena = m_pos - 1;
        // The search skips the first character after the brace, so that "{}}" types a closing
        // brace.
        const int zatvorena = m_s.indexOf(QLatin1Char('}'), otvorena + 2);
        if (zatvorena < 0)
            return;      // the "{" is dropped
        const QString sadrzaj = m_s.mid(otvorena + 1, zatvorena - otvorena - 1);
        // "{LEFT 3}" splits into the name LEFT and the count 3. A missing, unreadable or smaller
        // count becomes 1, and 2.5 becomes 2.
        const QStringList delovi = sadrzaj.split(QLatin1Char(' '));
        const QString ime = delovi.value(0);
        long long broj = 0;
        if (delovi.size() > 1)
            broj = std::llrint(std::nearbyint(vodeciBroj(delovi.at(1))));   // halves to even
        if (broj < 1)
            broj = 1;
        m_pos = zatvorena + 1;
        const auto it = imenovaniTasteri().constFind(ime.toUpper());
        for (long long i = 0; i < broj; ++i) {
            if (it != imenovaniTasteri().constEnd()) {
                posaljiTaster(it->kljuc, false, it->prosiren, QChar());
                continue;
            }
            // Taken from the whole content and not from the name, which is empty when the key is a
            // space: "{ 3}" types three spaces. Of a name that is not in the table only the first
            // character is typed.
            const QChar z = sadrzaj.isEmpty() ? QChar() : sadrzaj.at(0);
            const KljucZnaka k = z.isNull() ? KljucZnaka{} : kljucZnaka(z);
            if (k.kljuc)
                posaljiTaster(k.kljuc, k.shift, false, z);
            else if (!z.isNull())
                unicodeZnak(z);
        }
    }

    void obicanZnak(QChar c)
    {
        if (c == QLatin1Char('~')) {
            posaljiTaster(Qt::Key_Return, false, false, QChar());
            return;
        }
        const KljucZnaka k = kljucZnaka(c);
        if (!k.kljuc) {
            unicodeZnak(c);
            return;
        }
        bool shift = k.shift;
        // Caps Lock reverses what Shift does to a letter, so with it on "a" needs Shift and "A"
        // does not. Digits and signs are unaffected.
        if (m_caps && c.isLetter())
            shift = !shift;
        posaljiTaster(k.kljuc, shift, false, c);
    }

    void unicodeZnak(QChar c)
    {
        // Key 0 marks text without a key; MySendKey sends it as Key_unknown with the character as
        // the event's text.
        dodaj(0, true, false, c);
        dodaj(0, false, false, c);
    }

    void posaljiTaster(int kljuc, bool shift, bool prosiren, QChar znak)
    {
        // "A" alone gives Shift down, A down, A up, Shift up. When a modifier holds Shift, only
        // the key's own two events are added.
        const bool pritisniShift = shift && !m_shiftDrzi;
        if (pritisniShift)
            dodaj(Qt::Key_Shift, true);
        dodaj(kljuc, true, prosiren, znak);
        dodaj(kljuc, false, false, znak);
        if (pritisniShift)
            dodaj(Qt::Key_Shift, false);
    }

    // A reference, so the string must outlive the parser; tastereIzTeksta parses within a single
    // expression.
    const QString &m_s;
    bool m_caps;
    int m_pos = 0;
    bool m_shiftDrzi = false;
    QList<TasterDogadjaj> m_ev;
};

QWidget *fokusiraniWidget()
{
    if (QWidget *w = QApplication::focusWidget())
        return w;
    // With no focused widget the active window's own remembered one is used, then the window
    // itself.
    if (QWidget *a = QApplication::activeWindow())
        return a->focusWidget() ? a->focusWidget() : a;
    return nullptr;
}

} // namespace

QList<TasterDogadjaj> tastereIzTeksta(const QString &sTasteri, bool capsLock)
{
    return Parser(sTasteri, capsLock).run();
}

void MySendKey(const QString &sTasteri, bool bCekaj)
{
    const QList<TasterDogadjaj> dogadjaji = tastereIzTeksta(sTasteri);
    Qt::KeyboardModifiers mod;
    for (const TasterDogadjaj &d : dogadjaji) {
        int kljuc = d.kljuc;
        Qt::KeyboardModifier m = Qt::NoModifier;
        if (kljuc == Qt::Key_Shift)
            m = Qt::ShiftModifier;
        else if (kljuc == Qt::Key_Control)
            m = Qt::ControlModifier;
        else if (kljuc == Qt::Key_Alt)
            m = Qt::AltModifier;
        // Updated before the event is built, so a modifier's press already carries its own flag
        // and its release no longer does.
        if (m != Qt::NoModifier)
            mod.setFlag(m, d.dole);
        // Shift with Tab is the backward tab for Qt's focus chain.
        if (kljuc == Qt::Key_Tab && mod.testFlag(Qt::ShiftModifier))
            kljuc = Qt::Key_Backtab;
        if (kljuc == 0)
            kljuc = Qt::Key_unknown;
        // The extended flag tells the arrows and the editing keys from the
        // number pad's; Qt's keys already say which, so nothing is added.
        const Qt::KeyboardModifiers mDog = mod;
        QString tekst = d.znak.isNull() ? QString() : QString(d.znak);
        // Enter written as "~" or "{ENTER}" carries no character from the parser, so its text is
        // supplied here.
        if (tekst.isEmpty() && (kljuc == Qt::Key_Return))
            tekst = QStringLiteral("\r");
        // Ctrl or Alt with a letter is a command, not typed text.
        if (mod & (Qt::ControlModifier | Qt::AltModifier))
            tekst.clear();
        // The focus may move with every event (a Tab), so it is asked anew each time.
        QWidget *cilj = fokusiraniWidget();
        // With nobody to receive them, the remaining events are dropped.
        if (!cilj)
            return;
        // A sent event is handled before the next turn of the loop, so a focus change it causes is
        // seen there. A posted one waits for the event loop, and Qt's queue owns and deletes it,
        // hence the `new`.
        if (bCekaj) {
            QKeyEvent e(d.dole ? QEvent::KeyPress : QEvent::KeyRelease, kljuc, mDog, tekst);
            QApplication::sendEvent(cilj, &e);
        } else {
            QApplication::postEvent(cilj, new QKeyEvent(d.dole ? QEvent::KeyPress : QEvent::KeyRelease, kljuc, mDog, tekst));
        }
    }
}

} // namespace kovra::core
