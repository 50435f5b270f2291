#include "TextMeasure.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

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
    explicit Metrics(const QFont &f) : font(f), fm(f, &twipDevice()) {}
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

    // Advances of Latin characters drawn from this face itself (no fallback
    // face, so every line has this face's height); -1 for any other.
    std::array<float, 0x250> ownAdvance{};   // 0: not asked yet
    float ownWidth(QChar c)
    {
        const ushort u = c.unicode();
        if (u >= ownAdvance.size())
            return -1;
        if (ownAdvance[u] == 0)
            ownAdvance[u] = fm.inFont(c) ? float(fm.horizontalAdvance(c)) + 0.01f : -1.f;
        return ownAdvance[u];
    }

    // At most how many lines the text takes in `avail` twips, broken only
    // where the layout may break too (at blanks before a letter or digit),
    // every word measured at least as wide as the layout measures it; -1
    // when that cannot be told so simply.
    int linesAtMost(const QString &t, double avail, bool wordWrap)
    {
        const double limit = avail * 0.98;
        const float blank = ownWidth(QLatin1Char(' '));
        if (blank < 0)
            return -1;
        int lines = 1;
        double lineWidth = 0;
        bool lineEmpty = true;
        QChar last;                   // the last character of the word before
        const qsizetype n = t.size();
        for (qsizetype i = 0; i < n;) {
            double blanks = 0;
            while (i < n && t.at(i) == QLatin1Char(' ')) {
                blanks += blank;
                ++i;
            }
            if (i < n && t.at(i) == QLatin1Char('\n')) {
                ++lines;
                lineWidth = 0;
                lineEmpty = true;
                last = QChar();
                ++i;
                continue;
            }
            if (i >= n)
                break;
            if (!t.at(i).isLetterOrNumber())
                return -1;   // punctuation after blanks may stay with the word before it
            if (!last.isNull() && (last.category() == QChar::Punctuation_Open || last.category() == QChar::Punctuation_InitialQuote
                                   || last == QLatin1Char('"') || last == QLatin1Char('\'')))
                return -1;   // nor is there a break after an opening bracket or quote
            double word = 0;
            for (; i < n && t.at(i) != QLatin1Char(' ') && t.at(i) != QLatin1Char('\n'); ++i) {
                const QChar c = t.at(i);
                const float a = ownWidth(c);
                if (a < 0 || c.isSpace() || c.category() == QChar::Other_Control)
                    return -1;
                word += a;
                last = c;
            }
            if (word > limit)
                return -1;   // a word wider than the box: the layout's own affair
            if (lineEmpty) {
                if (blanks + word > limit)
                    return -1;   // the blanks leading a line may be a line of their own
                lineWidth = blanks + word;
                lineEmpty = false;
            } else if (wordWrap && lineWidth + blanks + word <= limit) {
                lineWidth += blanks + word;
            } else if (!wordWrap) {
                lineWidth += blanks + word;
            } else {
                ++lines;
                lineWidth = word;
            }
        }
        return lines;
    }

    // Height of n lines of this face as the layout measures them.
    std::vector<double> linesHeight;
    double heightOfLines(int n)
    {
        while (int(linesHeight.size()) <= n) {
            const int k = int(linesHeight.size());
            QStringList lines;
            for (int i = 0; i < k; ++i)
                lines << QStringLiteral("x");
            linesHeight.push_back(k == 0 ? 0.0 : fm.boundingRect(QRectF(0, 0, 1e9, 1e9), 0, lines.join(QLatin1Char('\n'))).height());
        }
        return linesHeight[size_t(n)];
    }
};

// Building font metrics costs more than measuring: a report uses few fonts,
// keep them. Every field of every row asks, so the lookup compares the
// font's own members instead of building a key text each time.
Metrics &metrics(const FontSpec &f)
{
    struct Kept {
        FontSpec spec;
        std::unique_ptr<Metrics> metrics;
    };
    static thread_local std::vector<Kept> cache;
    static thread_local size_t last = 0;
    auto same = [&f](const FontSpec &k) {
        return k.size == f.size && k.bold == f.bold && k.italic == f.italic && k.underline == f.underline
            && k.family == f.family;
    };
    if (last < cache.size() && same(cache[last].spec))
        return *cache[last].metrics;
    for (size_t i = 0; i < cache.size(); ++i)
        if (same(cache[i].spec)) {
            last = i;
            return *cache[i].metrics;
        }
    const QFont font = toQFont(f);
    cache.push_back(Kept{f, std::make_unique<Metrics>(font)});
    last = cache.size() - 1;
    return *cache.back().metrics;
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

double textHeightAtMostTwips(const FontSpec &font, const QString &text, int widthTwips, bool wordWrap)
{
    if (text.isEmpty())
        return -1;
    Metrics &m = metrics(font);
    const int lines = m.linesAtMost(text, std::max(1, widthTwips - 2 * TextInset), wordWrap);
    if (lines < 1 || lines > 50)
        return -1;
    return m.heightOfLines(lines);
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

FontSpec shrunkToWidth(const FontSpec &font, const QString &text, int widthTwips, double najmanje)
{
    const double room = widthTwips - 2.0 * TextInset;
    FontSpec f = font;
    if (room <= 0 || text.isEmpty() || textWidthTwips(f, text) <= room)
        return f;
    // Widths grow with the size: start from the proportional guess, then
    // step down by half points until it fits.
    const double guess = std::floor(font.size * room / textWidthTwips(f, text) * 2.0) / 2.0;
    f.size = std::max(najmanje, std::min(font.size - 0.5, guess));
    while (f.size > najmanje && textWidthTwips(f, text) > room)
        f.size = std::max(najmanje, f.size - 0.5);
    return f;
}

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
