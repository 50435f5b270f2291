#pragma once
// Windows on the clerk's screen: a window opens within the screen and at
// least as large as its content needs; a window the program shows
// maximised fills the screen also where no window manager maximises it; a
// window the clerk resized opens next time at the size he gave it (kept per
// window in the machine's own settings file, section "Prozori").

class QLineEdit;
class QString;
class QWidget;

namespace kovra::core {

// Installs the application-wide watch once; every window shown afterwards
// is placed as above.
void pratiVelicineProzora();

// What the watch does when `prozor` is shown (exposed for tests).
void smestiProzor(QWidget *prozor);

// The width a line box needs to show `uzorak` (a typical value of its
// field) whole, in the box's own font and style: a box is given it as its
// least width, so that a layout never squeezes an account or an address.
int sirinaZaTekst(const QLineEdit *polje, const QString &uzorak);

} // namespace kovra::core
