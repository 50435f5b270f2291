#pragma once
// A text laid out as QPainter::drawText(rect, flags, text) lays it out, for
// the writers that keep or take apart the laid-out text (kept labels of PDF,
// print and page images; the PDF file's own text runs). Internal to the
// report library.

#include "Definition.h"

#include <QFont>
#include <QList>
#include <QSizeF>
#include <QTextLayout>
#include <memory>

namespace kovra::report {

// The font an item is drawn with: its size in twips as pixels (the page is
// drawn in twips).
QFont paintFont(const FontSpec &f);

struct TextLines {
    std::unique_ptr<QTextLayout> layout;
    QList<qreal> xoff;   // per line, from the box's left edge
    qreal yoff = 0;      // from the box's top edge
    bool clip = false;   // the text runs out of its box
};

// False when the text needs what only drawText does (tabs, trailing spaces,
// right-to-left script, length variants): it must be drawn so.
bool layOutAsDrawText(TextLines &out, const QString &text, const QFont &font, const QSizeF &box, int flags);

} // namespace kovra::report
