#pragma once
// Small routines the windows of every subsystem share: Enter moves to the
// next field, the text of a box selected on entry, a box as wide as what it
// holds, month names, and bank account numbers in their dashed form.

#include "platform/types/Value.h"

#include <QString>

class QLineEdit;
class QWidget;

namespace kovra::core {

// Moves the focus to the next field of the active window (sends "{TAB}");
// never raises an error.
void SledecePolje();
// Types keys written in the keystroke syntax (Keystrokes.h) into the focused widget.
void PosaljiTastere(const QString &tasteri, bool cekaj);
// Selects the whole text of an entry box (line edit, text box, editable
// combo box, spin box); `oznaci` also paints its background cyan. A widget
// without a text selection raises kovra::Error (438).
void OznaciTekst(QWidget *kontrola, bool oznaci);
// Makes an entry box exactly as wide as it must be to show `uzorak` (its
// widest value, e.g. "0000" for a year) whole in its own font, frame and
// margins: a box of a short value neither cuts it nor stretches.
void SirinaPoSadrzaju(QLineEdit *polje, const QString &uzorak);
// The month's name in small letters ("januar" ... "decembar") for a date,
// a text that reads as a date, a month number (halves to even) or a text
// holding one; empty text for anything else (missing, Null, 13, "abc").
QString ImeMeseca(const kovra::Value &vrednost = kovra::Value());
// A bank account in the form of 3, 13 and 2 digits: the middle part padded
// with zeros on the left, or cut to its last 13 digits ("510-1234-56" ->
// "510-0000000001234-56"). Empty text stays empty; an account shorter than
// five characters (without dashes) cannot be split and is returned as given.
QString FormatRacuna(const QString &racun);

} // namespace kovra::core
