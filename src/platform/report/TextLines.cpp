/*
 * Rebuilds with QTextLayout the line breaks and offsets that QPainter::drawText would produce, so
 * that writers can keep the result or take it apart. Text is normalised first, then broken into
 * lines until the box is full, and the alignment offsets are worked out from the finished lines.
 */
#include "TextLines.h"

#include <QFontMetricsF>
#include <QTextOption>
#include <cmath>

namespace kovra::report {

QFont paintFont(const FontSpec &f)
{
    QFont font(f.family);
    // A 9 point font becomes 180 pixels. The floor of 1 is there because Qt refuses a pixel size
    // of zero.
    font.setPixelSize(std::max(1, int(std::lround(f.size * 20.0))));   // twips: 20 to the point
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    return font;
}

bool layOutAsDrawText(TextLines &out, const QString &source, const QFont &font, const QSizeF &box, int flags)
{
    QString text = source;
    for (QChar &c : text) {
        if (c == u'\r')
            c = u' ';
        else if (c == u'\n')
            c = QChar::LineSeparator;
        else if (c == u'\t' || c == QChar(0x9c))
            return false;
    }
    // Up to here `out` is untouched, so a refused text leaves the caller's earlier layout as it
    // was.
    if (text.isEmpty() || text.isRightToLeft())
        return false;
    const bool wordWrap = flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere);
    out.layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment((flags & Qt::AlignJustify) ? Qt::AlignJustify : Qt::AlignLeft);
    if (flags & Qt::TextWrapAnywhere)
        option.setWrapMode(QTextOption::WrapAnywhere);
    out.layout->setTextOption(option);
    out.layout->setCacheEnabled(true);
    const qreal leading = QFontMetricsF(font).leading();
    const qreal lineWidth = wordWrap ? qMax<qreal>(0, box.width()) : qreal(0x01000000);
    qreal height = -leading, width = 0;
    out.layout->beginLayout();
    for (;;) {
        QTextLine l = out.layout->createLine();
        if (!l.isValid())
            break;
        l.setLineWidth(lineWidth);
        height += leading;
        height = qCeil(height);   // lines on whole units, as drawText puts them
        l.setPosition(QPointF(0, height));
        height += l.ascent() + l.descent();
        width = qMax(width, l.naturalTextWidth());
        // Lines that would start below the box are not laid out.
        if (height >= box.height())
            break;
    }
    out.layout->endLayout();
    out.yoff = (flags & Qt::AlignBottom) ? box.height() - height
        : (flags & Qt::AlignVCenter)    ? (box.height() - height) / 2
                                        : 0;
    const qreal xoff = (flags & Qt::AlignRight) ? box.width() - width : (flags & Qt::AlignHCenter) ? (box.width() - width) / 2 : 0;
    // Text taller than its box gets a negative yoff when bottom aligned or centred, which counts
    // as running out too.
    out.clip = !QRectF(QPointF(0, 0), box).contains(QRectF(xoff, out.yoff, width, height));
    out.xoff.clear();
    for (int i = 0; i < out.layout->lineCount(); ++i) {
        const qreal advance = out.layout->lineAt(i).horizontalAdvance();
        out.xoff.append((flags & Qt::AlignRight) ? box.width() - advance : (flags & Qt::AlignHCenter) ? (box.width() - advance) / 2 : 0);
    }
    return true;
}

} // namespace kovra::report
