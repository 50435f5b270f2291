#include "TextMeasure.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace kovra::report {

namespace {

// A paint device of 1440 dots per inch: metrics come out in twips.
const QImage &twipDevice()
{
    static const QImage img = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.setDotsPerMeterX(int(std::lround(1440.0 / 0.0254)));
        i.setDotsPerMeterY(int(std::lround(1440.0 / 0.0254)));
        return i;
    }();
    return img;
}

struct Metrics {
    QFont font;
    QFontMetricsF fm;
    std::array<float, 0x250> advance{};   // Latin letters' advances, filled on first use (0: not yet)

    // The text's width without shaping (kerning only narrows it); -1 for
    // characters beyond Latin, which are measured whole.
    double quickWidth(const QString &t)
    {
        double w = 0;
        for (QChar c : t) {
            const ushort u = c.unicode();
            if (u >= advance.size())
                return -1;
            if (advance[u] == 0)
                advance[u] = float(fm.horizontalAdvance(c)) + 0.01f;
            w += advance[u];
        }
        return w;
    }
};

// Building font metrics costs more than measuring: a report uses few fonts, keep them.
Metrics &metrics(const FontSpec &f)
{
    static thread_local QHash<QString, std::shared_ptr<Metrics>> cache;
    const QString key = f.family + QLatin1Char('|') + QString::number(f.size) + QLatin1Char('|')
        + QLatin1Char(f.bold ? 'b' : '-') + QLatin1Char(f.italic ? 'i' : '-') + QLatin1Char(f.underline ? 'u' : '-');
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return **it;
    const QFont font = toQFont(f);
    auto m = std::make_shared<Metrics>(Metrics{font, QFontMetricsF(font, &twipDevice())});
    cache.insert(key, m);
    return *m;
}

} // namespace

QFont toQFont(const FontSpec &f)
{
    QFont font(f.family);
    font.setPointSizeF(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    return font;
}

double textHeightTwips(const FontSpec &font, const QString &text, int widthTwips, bool wordWrap)
{
    const QFontMetricsF &fm = metrics(font).fm;
    if (text.isEmpty())
        return fm.height();
    const int flags = wordWrap ? Qt::TextWordWrap : 0;
    const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(1, widthTwips - 2 * TextInset), 1e9), flags, text);
    return r.height();
}

double textWidthTwips(const FontSpec &font, const QString &text)
{
    const QFontMetricsF &fm = metrics(font).fm;
    double w = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

double lineHeightTwips(const FontSpec &font) { return metrics(font).fm.height(); }

QString fitText(const FontSpec &font, const QString &text, int widthTwips, int heightTwips, bool wordWrap)
{
    if (text.isEmpty())
        return text;
    Metrics &m = metrics(font);
    const double avail = std::max(1, widthTwips - 2 * TextInset);
    const bool oneLine = !text.contains(QLatin1Char('\n'));
    // Most fields hold one short line: settle those without laying text out.
    if (oneLine) {
        const double quick = m.quickWidth(text);
        if ((quick >= 0 && quick <= avail * 0.98) || m.fm.horizontalAdvance(text) <= avail)
            return text;
    }

    const QChar ellipsis(0x2026);
    // Lines are broken a little narrower than the box, so that drawing on
    // another device, with slightly other metrics, breaks them the same way.
    const double breakWidth = avail * 0.98;
    QStringList lines;          // the laid-out lines, in order
    QTextLayout layout(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator), m.font, &twipDevice());
    QTextOption opt;
    opt.setWrapMode(wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    const QString &laid = layout.text();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(wordWrap ? breakWidth : 1e9);
        QString t = laid.mid(line.textStart(), line.textLength());
        while (!t.isEmpty() && (t.back().isSpace() || t.back() == QChar::LineSeparator))
            t.chop(1);
        lines << t;
    }
    layout.endLayout();

    const double lh = m.fm.height();
    const int fitting = std::max(1, int(std::floor((heightTwips + 0.5) / lh)));
    bool tooWide = false;
    if (!wordWrap)
        for (int i = 0; i < std::min<int>(fitting, int(lines.size())); ++i)
            tooWide = tooWide || m.fm.horizontalAdvance(lines[i]) > avail;
    if (lines.size() <= fitting && !tooWide)
        return text;

    QStringList shown = lines.mid(0, fitting);
    const bool more = lines.size() > fitting;
    for (int i = 0; i < shown.size(); ++i) {
        const bool last = i == shown.size() - 1;
        QString &l = shown[i];
        if (last && more) {
            // The last shown line ends in an ellipsis, kept inside the box.
            QString cut = l + ellipsis;
            while (l.size() > 0 && m.fm.horizontalAdvance(cut) > breakWidth) {
                l.chop(1);
                cut = l + ellipsis;
            }
            l = cut;
        } else if (m.fm.horizontalAdvance(l) > avail) {
            l = m.fm.elidedText(l, Qt::ElideRight, breakWidth);
        }
    }
    return shown.join(QLatin1Char('\n'));
}

} // namespace kovra::report
