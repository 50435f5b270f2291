#pragma once
// The laid-out document: pages of positioned items in twips. A report is laid
// out once into this model; the preview, the printer, PDF, HTML, RTF and our
// own saved-document format all draw the same pages.

#include "Definition.h"
#include "TextMeasure.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

class QIODevice;

namespace kovra::report {

// An item refers to its font, colours and picture by their index in the
// document's tables (Document::fonts, colors, images): a payslip run lays out
// hundreds of thousands of items over a handful of each.
struct PageItem {
    enum Kind : quint8 { Text = 0, Picture = 1, Line = 2, Box = 3 };
    Kind kind = Text;
    bool wordWrap = true;
    PictureMode pictureMode = PictureMode::Zoom;
    int font = 0;               // Document::fonts
    int foreColor = 0;          // Document::colors (0: black); -1: none
    int backColor = -1;         // Document::colors; -1: none (transparent)
    int image = -1;             // Document::images; -1: none
    QRect rect;                 // twips, from the page's top-left corner
    int align = 0x1 | 0x80;     // Qt::Alignment bits
    int pen = 0;                // border (Text/Picture/Box) or line width, twips
    int corner = 0;             // Box: rounded corner size, twips
    QString text;
};

struct Page {
    QList<PageItem> items;
};

struct Document {
    QString title;
    QString author;
    // The database the pages were made from, without any password: kept in
    // the saved file, so that whoever opens it again is checked for the
    // right to that database. Empty: made from none (or saved before it was kept).
    QString source;
    int pageWidth = 11906;      // twips, the page as printed (orientation applied)
    int pageHeight = 16838;
    bool landscape = false;
    int paperSize = 9;
    int marginLeft = 1134, marginTop = 1134, marginRight = 1134, marginBottom = 1134;
    QImage background;          // drawn under every page (the copy watermark, a form picture)
    QList<Page> pages;
    QList<FontSpec> fonts = {FontSpec()};
    QList<QColor> colors = {QColor(Qt::black)};
    QList<QImage> images;

    // The index items refer to, the entry added when it is new.
    int fontIndex(const FontSpec &f);
    int colorIndex(const QColor &c);            // -1 for an invalid colour (none)
    int imageIndex(const QImage &image);        // -1 for a null image
    const FontSpec &font(const PageItem &it) const { return fonts.at(it.font); }
    QColor color(int index) const { return index < 0 ? QColor() : colors.at(index); }
    QColor foreColor(const PageItem &it) const { return color(it.foreColor); }
    QColor backColor(const PageItem &it) const { return color(it.backColor); }
    const QImage &image(const PageItem &it) const;

    int pageCount() const { return int(pages.size()); }
    // First match of `text` (case ignored) at or after page `fromPage` (0-based);
    // returns the page index or -1, and the item's rectangle.
    int find(const QString &text, int fromPage, QRect *where) const;
    // All text of one page, items in reading order, one item a line.
    QString pageText(int page) const;

    // Our own saved-document format.
    bool save(QIODevice *out) const;
    bool load(QIODevice *in);                  // false on a file that is not ours or is damaged
    bool saveFile(const QString &path) const;
    bool loadFile(const QString &path);
};

} // namespace kovra::report
