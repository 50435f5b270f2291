#pragma once
// Text measurement in twips, shared by the report layout and the table
// builder, and the one rule for text that does not fit its box: whole lines
// only, the last one shown ending in an ellipsis.

#include "Definition.h"

#include <QFont>
#include <QString>

namespace kovra::report {

// Horizontal inner space between a text item's rectangle and its text, twips.
constexpr int TextInset = 30;

QFont toQFont(const FontSpec &f);
double textHeightTwips(const FontSpec &font, const QString &text, int widthTwips, bool wordWrap);
// Without laying the text out: a height textHeightTwips never exceeds for
// it, or -1 when that cannot be told cheaply (characters beyond Latin or
// not in the face, punctuation after blanks, a word wider than the box).
double textHeightAtMostTwips(const FontSpec &font, const QString &text, int widthTwips, bool wordWrap);
double textWidthTwips(const FontSpec &font, const QString &text);
// Height of one line of the font, twips.
double lineHeightTwips(const FontSpec &font);

// The text as it is shown in a box of widthTwips x heightTwips (the box's
// width, TextInset is taken off both sides): unchanged when it fits,
// otherwise the whole lines that fit (at least one), broken explicitly, the
// last ending in "…". Without wordWrap lines break only at '\n' and a line
// wider than the box is cut with "…" too.
QString fitText(const FontSpec &font, const QString &text, int widthTwips, int heightTwips, bool wordWrap);

// The font made smaller, in half points down to `najmanje` points, until
// every line of the text fits a box `widthTwips` wide (TextInset off both
// sides); the font unchanged when it fits already.
FontSpec shrunkToWidth(const FontSpec &font, const QString &text, int widthTwips, double najmanje);

} // namespace kovra::report
