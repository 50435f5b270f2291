/*
 * Turns a plain table into positioned page items, measured in twips. Column widths are settled
 * first, because row heights depend on them through wrapping; then one pass walks down the pages
 * with a shared y, adding boxes and cell text and starting a new page with a repeated header when
 * a row would cross the bottom margin. Page footers come last, over the finished list of pages.
 * Heights and shortened texts come from the TextMeasure functions, which take their own inset off
 * the widths they are given.
 */
#include "TableDocument.h"
#include "Engine.h"
#include "TextMeasure.h"

#include <QFontMetricsF>
#include <cmath>

namespace kovra::report {

namespace {
// Space between a cell's grid lines and its text (twips, beyond TextInset
// horizontally), so that a long name never touches the next column.
constexpr int CellPaddingH = 30;
constexpr int CellPaddingV = 15;

// Measuring and drawing both go through this, so a row's height is worked out for the width its
// text really gets. fitText and textHeightTwips then take off TextInset too: a cell 1000 wide
// leaves 940 here and 880 for the text.
QRect cellText(const QRect &cell)
{
    return cell.adjusted(CellPaddingH, CellPaddingV, -CellPaddingH, -CellPaddingV);
}
} // namespace

// One factor scales all columns, so their proportions stay. Fit::WhenWider leaves a table alone
// when it fits; Fit::Always also stretches a narrow one. Three columns of 4000 on 10000 printable
// give 9500 / 12000, so each becomes 3167.
QList<int> fittedWidths(const TableSpec &table, int printableWidth)
{
    QList<int> w;
    long long total = 0;
    for (const TableColumn &c : table.columns) {
        w << c.width;
        total += c.width;
    }
    // A zero total (no columns, or all widths 0) must skip the scaling, which divides by it.
    const bool fit = total > 0 && (table.fit == TableSpec::Fit::Always || total > printableWidth);
    if (fit) {
        const double f = 0.95 * printableWidth / double(total);
        for (int &x : w)
            x = int(std::lround(x * f));
    }
    return w;
}

// The document has at least one page, even without columns or rows. The order matters: widths,
// then header and footer heights, then rows, then page footers.
Document buildTableDocument(const TablePageSetup &page, const TableSpec &table, const std::function<bool(int)> &progress)
{
    Document doc;
    doc.title = page.title;
    doc.author = page.author;
    // Used only to turn the paper number and orientation into a page width and height.
    PageSetup ps;
    ps.applyPaper(page.paperSize);
    ps.landscape = page.landscape;
    doc.paperSize = page.paperSize;
    doc.landscape = page.landscape;
    doc.pageWidth = ps.pageWidth();
    doc.pageHeight = ps.pageHeight();
    doc.marginLeft = page.marginLeft;
    doc.marginRight = page.marginRight;
    doc.marginTop = page.marginTop;
    doc.marginBottom = page.marginBottom;

    const int printable = doc.pageWidth - doc.marginLeft - doc.marginRight;
    // Headings and totals are drawn bold. A column keeps at least the width
    // of its total (a number is never broken) and of the longest word of its
    // heading, so that neither is cut to "…" where the page has room: the
    // width a table fitted to the page gives up comes from the columns that
    // have more than their least.
    FontSpec bold = page.bodyFont;
    bold.bold = true;
    // What a column needs besides its text: the cell padding and TextInset on both sides, plus 40
    // spare, 160 in all.
    const int okvir = 2 * CellPaddingH + 2 * TextInset + 40;
    QList<int> widths = fittedWidths(table, printable);
    // The least width of each column, 0 where it has neither a heading nor a total. cilj is the
    // width to aim for, zbir the sum after widening to these minimums.
    QList<int> najmanje;
    long long cilj = 0, zbir = 0;
    for (int c = 0; c < widths.size(); ++c) {
        double treba = 0;
        const QString ukupno = table.footer.value(c);
        if (!ukupno.isEmpty())
            treba = textWidthTwips(bold, ukupno);
        for (const QString &rijec : table.columns.at(c).caption.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            treba = std::max(treba, textWidthTwips(bold, rijec));
        najmanje << (treba > 0 ? int(std::ceil(treba)) + okvir : 0);
        cilj += widths[c];
        widths[c] = std::max(widths[c], najmanje[c]);
        zbir += widths[c];
    }
    // Widened within the page; never narrower than the fitted table was.
    cilj = std::max(cilj, std::min<long long>(zbir, std::lround(0.95 * printable)));
    // The excess is taken from the columns in proportion to what each has above its least. With
    // 10000 printable, fitted widths 5000 and 4500 and a least of 5400 and 500, the sum is 9900
    // and the aim 9500; the excess 400 over a room of 4000 gives 0.1, so the second column drops
    // to 4100 and the first keeps 5400.
    long long visak = zbir - cilj, prostor = 0;
    for (int c = 0; c < widths.size(); ++c)
        prostor += widths[c] - najmanje[c];
    if (visak > 0 && prostor > 0) {
        // Capped at 1 so that no column falls below its least; the table then stays wider than the
        // aim.
        const double dio = std::min(1.0, double(visak) / double(prostor));
        for (int c = 0; c < widths.size(); ++c)
            widths[c] -= int(std::floor((widths[c] - najmanje[c]) * dio));
    }
    const double lineH = textHeightTwips(page.bodyFont, QStringLiteral("Test"), 100000, false);
    // The padding decides for small fonts, the factor for large ones: a line of 200 gives 230, a
    // line of 400 gives 440.
    const int bodyMin = int(std::lround(std::max(1.1 * lineH, lineH + 2 * CellPaddingV)));
    // A heading or a total that wraps gets the lines it needs.
    auto visinaReda = [&](const QStringList &tekstovi, int visina) {
        for (int c = 0; c < widths.size(); ++c) {
            const QString t = tekstovi.value(c);
            if (t.isEmpty())
                continue;
            const int unutra = cellText(QRect(0, 0, widths[c], 0)).width();
            // Only ever raises the height passed in. Measured in bold with wrapping, as cellRow
            // draws these rows; the 20 is slack so that fitText finds room for the last line.
            visina = std::max(visina, int(std::ceil(textHeightTwips(bold, t, unutra, true))) + 2 * CellPaddingV + 20);
        }
        return visina;
    };
    QStringList naslovi;
    for (const TableColumn &c : table.columns)
        naslovi << c.caption;
    const int headerH = visinaReda(naslovi, int(std::lround(table.headerHeightFactor > 0 ? table.headerHeightFactor * lineH
                                                                                      : lineH * (table.headerLines + 0.5))));
    const int footerH = visinaReda(table.footer, int(std::lround(lineH * (table.footerLines + 0.5))));
    const int bottom = doc.pageHeight - doc.marginBottom;
    // These metrics are not made for the twip device of TextMeasure, so their advances are in
    // pixels and need converting before use.
    const QFontMetricsF fm(toQFont(page.bodyFont));

    // Top of the next item on the current page. cellRow moves it down, newPage resets it, and both
    // lambdas share it by reference.
    int y = 0;
    auto text = [&doc](const QRect &r, const QString &t, const FontSpec &f, int align, bool wrap) {
        PageItem it;
        it.rect = r;
        it.text = t;
        it.font = doc.fontIndex(f);
        it.align = align;
        it.wordWrap = wrap;
        return it;
    };
    // Draws one row at y and moves y below it. The bold flag marks header and total rows, which
    // get a white background and centred text.
    auto cellRow = [&](Page &p, const QStringList &cells, int height, bool bold) {
        int x = doc.marginLeft;
        FontSpec f = page.bodyFont;
        f.bold = bold;
        for (int c = 0; c < widths.size(); ++c) {
            const TableColumn &col = table.columns.at(c);
            PageItem box;
            box.kind = PageItem::Box;
            box.rect = QRect(x, y, widths[c], height);
            box.pen = 10;
            box.foreColor = doc.colorIndex(page.gridColor);
            if (bold)
                box.backColor = doc.colorIndex(Qt::white);
            p.items.append(box);
            const QString t = cells.value(c);
            if (!t.isEmpty()) {
                // Each cell keeps its text inside its own padded box: what does not fit ends in "…".
                const QRect inner = cellText(QRect(x, y, widths[c], height));
                // Bold rows wrap even in a noWrap column, because visinaReda has made room for the
                // wrapped lines.
                const bool wrap = !col.noWrap || bold;
                p.items.append(text(inner, fitText(f, t, inner.width(), inner.height(), wrap), f,
                                    (bold ? 0x4 : col.align) | (bold ? 0x80 : 0x20), wrap));
            }
            x += widths[c];
        }
        y += height;
    };
    auto header = [&](Page &p) { cellRow(p, [&] { QStringList h; for (const TableColumn &c : table.columns) h << c.caption; return h; }(), headerH, true); };
    // Appending can move the pages in memory, so a Page reference must not be kept across this
    // call; callers ask for doc.pages.last() again.
    auto newPage = [&]() {
        doc.pages.append(Page());
        Page &p = doc.pages.last();
        if (!page.pageHeader.isEmpty())
            p.items.append(text(QRect(doc.marginLeft, std::max(0, doc.marginTop - 400), printable, 300), page.pageHeader,
                                page.headerFooterFont, 0x1 | 0x40, false));
        y = doc.marginTop;
    };

    newPage();
    if (!page.title.isEmpty()) {
        const int h = int(std::ceil(textHeightTwips(page.titleFont, page.title, printable, true)));
        doc.pages.last().items.append(text(QRect(doc.marginLeft, y, printable, h), page.title, page.titleFont, 0x1 | 0x20, true));
        y += h;
    }
    if (!page.description.isEmpty()) {
        const int h = int(std::ceil(textHeightTwips(page.descriptionFont, page.description, printable, true)));
        doc.pages.last().items.append(text(QRect(doc.marginLeft, y, printable, h), page.description, page.descriptionFont, 0x1 | 0x20, true));
        y += h;
    }
    // The gap above the table is added even when there is no title or description.
    y += int(std::ceil(textHeightTwips(page.blankLineFont, QStringLiteral(" "), printable, false)));

    if (!table.columns.isEmpty()) {
        header(doc.pages.last());
        for (int r = 0; r < table.rows.size(); ++r) {
            // Asked before rows 0, 200, 400 and so on. Stopping ends only the body rows: the total
            // row and page footers are still added.
            if (progress && (r % 200) == 0 && !progress(r))
                break;
            const QStringList &cells = table.rows.at(r);
            int h = bodyMin;
            for (int c = 0; c < widths.size(); ++c) {
                const QString &t = cells.value(c);
                // A noWrap column never makes its row taller, even if its text holds line breaks.
                if (t.isEmpty() || table.columns.at(c).noWrap)
                    continue;
                const int inner = cellText(QRect(0, 0, widths[c], 0)).width();
                // The full height measurement is costly, so it is made only for text that is too
                // wide for one line or has a line break. At 96 dpi a pixel is 1440 / 96 = 15
                // twips.
                if (fm.horizontalAdvance(t) * 1440.0 / fm.fontDpi() > inner - 2 * TextInset || t.contains(QLatin1Char('\n')))
                    h = std::max(h, int(std::ceil(textHeightTwips(page.bodyFont, t, inner, true))) + 20 + 2 * CellPaddingV);
            }
            // The cap is applied last, so it wins over bodyMin too; fitText then shortens the text
            // to the lines that fit.
            if (table.maxRowHeight > 0)
                h = std::min(h, table.maxRowHeight);
            // Rows are never split: one that would cross the bottom margin moves whole to a new
            // page, under a fresh header.
            if (y + h > bottom) {
                newPage();
                header(doc.pages.last());
            }
            cellRow(doc.pages.last(), cells, h, false);
        }
        if (!table.footer.isEmpty()) {
            if (y + footerH > bottom) {
                newPage();
                header(doc.pages.last());
            }
            cellRow(doc.pages.last(), table.footer, footerH, true);
        }
    }
    // "Strana n" at the right of every page's footer.
    for (int i = 0; i < doc.pages.size(); ++i) {
        // Numbers start at 1, and a pattern without %d prints the same text on each page.
        QString f = page.footerPattern;
        f.replace(QLatin1String("%d"), QString::number(i + 1));
        doc.pages[i].items.append(text(QRect(doc.marginLeft, bottom + 100, printable, 300), f, page.headerFooterFont, 0x2 | 0x20, false));
    }
    return doc;
}

} // namespace kovra::report
