#pragma once
// Reading and writing the parts of connection texts (see ConnectionString.h
// for what they mean). One reading for every caller: a value may be quoted
// with " or ' (then it may hold ';' and '='; the quote doubled inside stands
// for itself).

#include <QList>
#include <QPair>
#include <QString>

namespace kovra::db {

// Splits "k=v;k2=v2" into lower-case keys and values, in order. Parts
// without '=' are kept under their own text with an empty value ("ODBC").
// Readers take the first occurrence of a key, as the OLE DB providers do.
QList<QPair<QString, QString>> connectionPairs(const QString &text);

// A value as it is written into a connection text: quoted (with doubled
// inner quotes) when it holds ';', '=', a quote or outer blanks, so that it
// reads back as one value and can never add a key of its own. ToText()
// writes every value through it.
QString connectionValue(const QString &value);

// Does the value hold a control character (NUL, a line break, a tab ...)?
// No connection value may: a settings file keeps each value on one line and
// an engine's own connection text ends at a NUL, so the value would come
// back, or reach the server, as another one. parse() refuses such a text;
// open() refuses such a user or password.
bool holdsControlCharacter(const QString &value);
// The clerk's words for refusing `what` (a key of the connection text, or
// the login's user or password) for holding a control character.
QString controlCharacterRefusal(const QString &what);

// The text without its Password/PWD parts (the others as written), and the
// first password's value in *password. The text itself when it has none.
QString withoutPassword(const QString &text, QString *password);

} // namespace kovra::db
