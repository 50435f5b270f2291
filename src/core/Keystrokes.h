#pragma once
// Typing a keystroke string into the widget that has the keyboard focus.
//
// The string syntax (read one element at a time, left to right):
//   "+", "^", "%"        Shift, Ctrl, Alt held over the next element
//   "(" chars ")"        a group: each character typed as a plain character
//                        (inside it only "~" still means ENTER)
//   "{name}", "{name n}" a named key (TAB, ENTER, F1 ... see the table in the
//                        source) or a literal character, repeated n times
//   "~"                  ENTER
//   anything else        that character
// The string is parsed into a list of key events first (tastereIzTeksta),
// then the whole list is delivered as Qt key events (MySendKey).

#include <QChar>
#include <QList>
#include <QString>

namespace kovra::core {

struct TasterDogadjaj {
    // Qt::Key of the key; 0 for a character sent as itself (no key on the
    // keyboard produces it: letters above code 255, for instance).
    int kljuc = 0;
    bool dole = true;          // key pressed (true) or released
    bool prosiren = false;     // the key is one of the extended keys (arrows, Home, Del ...)
    QChar znak;                // the character the key types; null for keys without text

    bool operator==(const TasterDogadjaj &o) const = default;
};

// The events of a keystroke string. `capsLock`: Caps Lock is on, so a letter
// written in small letters needs Shift and a capital one does not (the
// character comes out in the case written either way). A modifier as the last
// character of the string has nothing to act on: kovra::Error (9) is thrown
// and nothing is sent. An unmatched "{" or "(" is dropped.
QList<TasterDogadjaj> tastereIzTeksta(const QString &sTasteri, bool capsLock = false);

// Types the string into the focused widget. `bCekaj`: each event is handled
// before the call returns (otherwise the events are queued). Errors of the
// parsing reach the caller; with no focused widget nothing is sent.
void MySendKey(const QString &sTasteri, bool bCekaj);

} // namespace kovra::core
