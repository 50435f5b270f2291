/*
 * Turns a finished Document into output: painted pages, page images, PDF, HTML, RTF and print
 * jobs. Geometry is in twips, 1440 to the inch, and each format converts it its own way. Painted
 * output meets in paintPageWith, which scales twips to the target and has drawItem draw the items
 * in order, with a TextCache shared by the pages of one run. writePdf tries writeOwnPdf first and
 * falls back to writePdfByPainter for the whole document. HTML and RTF are built as text from the
 * same items. Failures to write a file are thrown as ReportError, while a run stopped by the
 * progress callback ends quietly.
 */
#include "Output.h"
#include "Engine.h"
#include "ReportError.h"
#include "PdfFile.h"
#include "TextLines.h"

#include <QBuffer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QSet>
#include <QTextLayout>
#include <QTemporaryFile>
#include <QFileInfo>
#include <QDir>

#include <list>
#include <mutex>
#include <unordered_map>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kovra::report {

namespace {

// Largest rectangle of the image's shape that fits in the box, centred. An image of 200 x 100 in a
// box of 1000 x 1000 has s = 5 and becomes 1000 x 500, 250 below the top. An empty image gives the
// box itself and avoids a division by zero.
QRectF fitRect(const QSizeF &img, const QRectF &box)
{
    if (img.isEmpty())
        return box;
    const double s = std::min(box.width() / img.width(), box.height() / img.height());
    const QSizeF sz(img.width() * s, img.height() * s);
    return QRectF(box.x() + (box.width() - sz.width()) / 2, box.y() + (box.height() - sz.height()) / 2, sz.width(), sz.height());
}

// Qt's PDF engine takes two buffers of 10 MB for every page it writes and
// frees them when the page is done. With the C library's adaptive settings
// that memory goes back to the system after each page and comes again,
// fresh pages to fault in, for the next: a third of the processor time of
// a thousand payslip pages. Keep that much at hand instead (once for the
// process; printing goes through the same engine).
void keepPageBuffers()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        // Blocks below 32 MB, so also the 10 MB page buffers, now come from the heap and not from
        // separate mappings. The heap gives memory back only when more than 64 MB lies free at its
        // top, which two such buffers do not reach.
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    });
#endif
}

// A text laid out as QPainter::drawText(rect, flags, text) lays it out,
// kept for the next item with the same text, font, box size and flags: a run
// of payslips draws the same labels on every page, and shaping them again
// was a quarter of writing the file. Drawing goes through the same calls
// drawText makes (QTextLine::draw), so the output is the same.
class TextCache {
public:
    // False when the text needs what only drawText does (tabs, trailing
    // spaces, underlines drawn across lines, length variants): draw it so.
    bool draw(QPainter &p, const PageItem &it, const FontSpec &font, const QRectF &r, int flags)
    {
        if (font.underline || r.width() <= 0 || r.height() <= 0)
            return false;
        // The key holds the box size but not its position, so the same label can be drawn anywhere
        // on the page. Colour is not in it either: the lines are drawn with the painter's current
        // pen, which the caller must set first. The key says nothing of the painter's device, so a
        // cache belongs to one painter.
        Key key{it.text, font.family, font.size, font.bold, font.italic, r.width(), r.height(), flags};
        auto found = m_index.find(key);
        Entry *e = nullptr;
        if (found != m_index.end()) {
            // splice moves the entry to the front without copying it, and the iterators kept in
            // m_index stay valid.
            m_order.splice(m_order.begin(), m_order, found->second);
            e = &*found->second;
        } else {
            Entry made;
            made.key = key;
            // The font is set on the painter first and read back with p.font(), so the layout is
            // made with the font as the painter resolves it for its device.
            p.setFont(paintFont(font));
            if (!layOutAsDrawText(made.lines, it.text, p.font(), r.size(), flags))
                return false;
            m_order.push_front(std::move(made));
            // The iterator is taken after push_front, when the entry has its final place in the
            // list.
            m_index.emplace(m_order.front().key, m_order.begin());
            e = &m_order.front();
            if (m_order.size() > kMax) {
                // Erased from the index first, because the key being looked up lives in the list
                // entry that goes next. The entry just added is at the front and is never the one
                // dropped.
                m_index.erase(m_order.back().key);
                m_order.pop_back();
            }
        }
        const TextLines &t = e->lines;
        if (t.clip) {
            p.save();
            p.setClipRect(r, Qt::IntersectClip);
        }
        // xoff differs by line because of the alignment; yoff shifts the whole block. Both are
        // relative to the box, hence the sum with its corner.
        for (int i = 0; i < t.layout->lineCount(); ++i)
            t.layout->lineAt(i).draw(&p, QPointF(r.x() + t.xoff.at(i), r.y() + t.yoff));
        if (t.clip)
            p.restore();
        return true;
    }

private:
    struct Key {
        QString text, family;
        double size;
        bool bold, italic;
        qreal width, height;
        int flags;
        // Compares the numbers before the texts, so most differing keys are told apart cheaply. A
        // field added to Key must be compared here, or texts laid out differently would share an
        // entry.
        bool operator==(const Key &o) const
        {
            return size == o.size && width == o.width && height == o.height && flags == o.flags && bold == o.bold
                && italic == o.italic && text == o.text && family == o.family;
        }
    };
    struct KeyHash {
        size_t operator()(const Key &k) const
        {
            return qHashMulti(0, k.text, k.family, k.size, k.bold, k.italic, k.width, k.height, k.flags);
        }
    };
    struct Entry {
        // A second copy of the key, needed to find the index entry when this one is dropped from
        // the list.
        Key key;
        TextLines lines;
    };

    static constexpr size_t kMax = 2048;
    std::list<Entry> m_order;   // most recently drawn first
    // Points into m_order, so the two must change together: an entry removed from one only would
    // leave a dangling iterator or a layout that is never found.
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> m_index;
};

// Draws one item in twips; the painter must already be scaled to the page. Without a cache each
// text goes through drawText.
void drawItem(QPainter &p, const Document &doc, const PageItem &it, TextCache *cache = nullptr)
{
    const QColor fore = doc.foreColor(it), back = doc.backColor(it);
    const QImage &image = doc.image(it);
    const FontSpec &font = doc.font(it);
    // As a QRectF its right and bottom edges are x + width and y + height; those of a QRect are
    // one less.
    const QRectF r(it.rect);
    switch (it.kind) {
    case PageItem::Line:
        // A Qt pen of width 0 is one device pixel at any scale, so at least one twip is used to
        // let the line scale with the page.
        p.setPen(QPen(fore, std::max(1, it.pen)));
        p.drawLine(r.topLeft(), r.bottomRight() + QPointF(1, 1) - QPointF(1, 1));
        return;
    case PageItem::Box:
        p.setPen(it.pen > 0 ? QPen(fore, it.pen) : Qt::NoPen);
        p.setBrush(back.isValid() ? QBrush(back) : Qt::NoBrush);
        if (it.corner > 0)
            p.drawRoundedRect(r, it.corner / 2.0, it.corner / 2.0);
        else
            p.drawRect(r);
        // The brush is reset because the frames of pictures and texts are drawn with drawRect too,
        // and would be filled with this box's colour.
        p.setBrush(Qt::NoBrush);
        return;
    case PageItem::Picture: {
        if (back.isValid())
            p.fillRect(r, back);
        if (!image.isNull()) {
            if (it.pictureMode == PictureMode::Stretch) {
                p.drawImage(r, image);
            } else if (it.pictureMode == PictureMode::Zoom) {
                p.drawImage(fitRect(image.size(), r), image);
            } else {
                // The remaining mode draws the image at its natural size from the top left corner
                // and cuts off what does not fit. The clip is undone by restore, so later items
                // are not cut.
                p.save();
                p.setClipRect(r);
                // An image without a resolution counts as 3780 dots per metre, about 96 dpi. tw is
                // then close to 15 twips per pixel, and an image 200 pixels wide takes about 3000
                // twips.
                const double dpm = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 3780;
                const double tw = 1440.0 / (dpm * 0.0254);
                p.drawImage(QRectF(r.topLeft(), QSizeF(image.width() * tw, image.height() * tw)), image);
                p.restore();
            }
        }
        // Drawn after the image, which would otherwise cover the inner half of the frame.
        if (it.pen > 0) {
            p.setPen(QPen(fore, it.pen));
            p.drawRect(r);
        }
        return;
    }
    case PageItem::Text:
        if (back.isValid())
            p.fillRect(r, back);
        if (it.pen > 0) {
            p.setPen(QPen(Qt::black, it.pen));
            p.drawRect(r);
        }
        if (!it.text.isEmpty()) {
            p.setPen(fore);
            const int flags = it.align | (it.wordWrap ? Qt::TextWordWrap : 0);
            // The same inset box and flags go to the cache and to drawText, so both ways place the
            // text alike. Background and frame use the full rectangle.
            const QRectF box = r.adjusted(TextInset, 0, -TextInset, 0);
            if (!cache || !cache->draw(p, it, font, box, flags)) {
                p.setFont(paintFont(font));
                p.drawText(box, flags, it.text);
            }
        }
        return;
    }
}

void drawBackground(QPainter &p, const Document &doc)
{
    if (doc.background.isNull())
        return;
    // The background image is fitted into the area inside the margins, not the whole page, and
    // keeps its proportions.
    const QRectF area(doc.marginLeft, doc.marginTop, doc.pageWidth - doc.marginLeft - doc.marginRight,
                      doc.pageHeight - doc.marginTop - doc.marginBottom);
    p.drawImage(fitRect(doc.background.size(), area), doc.background);
}

// Marked as not returning, so a call to it can end a switch case or a branch without a break.
[[noreturn]] void outputError(const QString &path, const QString &why)
{
    throw ReportError(ReportErr::Output, QStringLiteral("Ne mogu da upišem fajl %1: %2").arg(path, why));
}

} // namespace

namespace {

void paintPageWith(QPainter &p, const Document &doc, int index, const QRectF &target, TextCache *cache)
{
    // An index out of range draws nothing. The size test also guards the divisions in the scale
    // below.
    if (index < 0 || index >= doc.pageCount() || doc.pageWidth <= 0 || doc.pageHeight <= 0)
        return;
    p.save();
    p.translate(target.topLeft());
    // From here on one painter unit is one twip. A page 12240 twips wide on a target of 816 pixels
    // is scaled by 1/15. The save and restore around it leave the caller's painter as it was.
    p.scale(target.width() / doc.pageWidth, target.height() / doc.pageHeight);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The background comes first so that the items lie over it.
    drawBackground(p, doc);
    for (const PageItem &it : doc.pages.at(index).items)
        drawItem(p, doc, it, cache);
    p.restore();
}

} // namespace

void paintPage(QPainter &p, const Document &doc, int index, const QRectF &target)
{
    paintPageWith(p, doc, index, target, nullptr);
}

QImage pageImage(const Document &doc, int index, double dpi)
{
    // 11906 twips at 96 dpi are 793.7 pixels, rounded to 794. At least one pixel is kept, as a
    // QImage with no width or height is null and cannot be painted on.
    const int w = std::max(1, int(std::lround(doc.pageWidth * dpi / 1440.0)));
    const int h = std::max(1, int(std::lround(doc.pageHeight * dpi / 1440.0)));
    QImage img(w, h, QImage::Format_RGB32);
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    img.fill(Qt::white);
    QPainter p(&img);
    TextCache cache;
    paintPageWith(p, doc, index, QRectF(0, 0, w, h), &cache);
    // Painting has to end before the image is handed out, while img is still the device p was
    // opened on.
    p.end();
    return img;
}

// Returns false when the progress callback stops the run; the file then holds only the pages drawn
// so far, and the caller has to discard it. Failing to begin throws instead.
bool writePdfByPainter(const Document &doc, const QString &file, bool compressed, const PageProgress &progress)
{
    keepPageBuffers();
    QPdfWriter w(file);
    w.setTitle(doc.title);
    w.setCreator(QStringLiteral("Kovra"));
    w.setDocumentXmpMetadata(pdfMetadata(doc.title, doc.author));
    w.setResolution(compressed ? 600 : 1200);
    // 20 twips make a point. ExactMatch keeps the document's own size instead of snapping to a
    // standard paper that is merely close.
    const QPageSize size(QSizeF(doc.pageWidth / 20.0, doc.pageHeight / 20.0), QPageSize::Point, QString(), QPageSize::ExactMatch);
    // Width and height already describe the page as it is laid out, so the orientation stays
    // Portrait and nothing is swapped. Margins are zero because item positions count from the
    // corner of the page.
    w.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter p;
    if (!p.begin(&w))
        outputError(file, QStringLiteral("PDF se ne može započeti"));
    TextCache cache;
    for (int i = 0; i < doc.pageCount(); ++i) {
        if (progress && !progress(i + 1)) {
            p.end();
            return false;
        }
        // begin() has already opened the first page; a newPage() there would leave a blank one in
        // front.
        if (i > 0)
            w.newPage();
        Document shown;   // pictures of a compressed file are drawn at screen resolution
        if (compressed) {
            const Page &page = doc.pages.at(i);
            bool big = false;
            // Pixels across times 1440 over the width in twips gives dots per inch: 1000 pixels
            // over 2880 twips, two inches, are 500 dpi, above the limit of 200. The max keeps a
            // zero width from dividing.
            for (const PageItem &it : page.items)
                if (it.kind == PageItem::Picture && doc.image(it).width() * 1440.0 / std::max(1, it.rect.width()) > 200)
                    big = true;
            if (big) {
                shown = doc;
                // The working copy keeps only this page, hence index 0 when it is painted. Its
                // other tables stay whole, because the items refer to them by index.
                shown.pages = {page};
                for (PageItem &it : shown.pages[0].items)
                    if (it.kind == PageItem::Picture && !doc.image(it).isNull()) {
                        // The pixel width that gives 200 dpi: 2880 twips allow 400 pixels. Smaller
                        // images are left alone, never enlarged.
                        const int maxW = std::max(1, int(it.rect.width() * 200.0 / 1440.0));
                        if (doc.image(it).width() > maxW) {
                            shown.images.append(doc.image(it).scaledToWidth(maxW, Qt::SmoothTransformation));
                            // The reduced image is appended and only this item is pointed at it,
                            // so other items using the same original are not affected.
                            it.image = int(shown.images.size()) - 1;
                        }
                    }
                paintPageWith(p, shown, 0, QRectF(QPointF(0, 0), QSizeF(w.width(), w.height())), &cache);
                continue;
            }
        }
        paintPageWith(p, doc, i, QRectF(QPointF(0, 0), QSizeF(w.width(), w.height())), &cache);
    }
    // An empty document still gives a valid one-page file.
    return p.end();
}

// Returns normally both when the file is written and when progress stops the run; in the second
// case the target is not touched. Errors are thrown.
void writePdf(const Document &doc, const QString &path, bool compressed, const PageProgress &progress)
{
    // Written beside the target first, so a failed or stopped run leaves an older file intact.
    const QFileInfo fi(path);
    if (!fi.absoluteDir().exists())
        outputError(path, QStringLiteral("folder ne postoji"));
    // Placed in the target's own folder, so the final rename stays on one file system. Until
    // auto-remove is turned off, each way out of this function deletes it.
    QTemporaryFile tmp(fi.absoluteDir().filePath(QStringLiteral(".kovra-pdf-XXXXXX")));
    if (!tmp.open())
        outputError(path, tmp.errorString());
    switch (writeOwnPdf(doc, tmp, compressed, progress)) {
    case OwnPdf::Written:
        // Flushed here so that a write error still held back by buffering shows before the old
        // file is replaced.
        if (!tmp.flush())
            outputError(path, tmp.errorString());
        break;
    case OwnPdf::Stopped:
        return;
    // outputError does not return, so control cannot run on into the next case.
    case OwnPdf::Failed:
        outputError(path, tmp.errorString());
    case OwnPdf::CannotMatch:
        // What the own writer cannot draw exactly goes through the painter, the whole document.
        tmp.resize(0);
        // Closed so that the painter's writer can open the file by name; the name stays known
        // after closing. The progress callback starts again at page 1, since all pages are drawn
        // anew.
        tmp.close();
        if (!writePdfByPainter(doc, tmp.fileName(), compressed, progress))
            return;
        break;
    }
    tmp.close();
    // QFile::rename does not overwrite an existing file, so the old one has to go first.
    QFile::remove(path);
    if (!QFile::rename(tmp.fileName(), path))
        outputError(path, QStringLiteral("zamena fajla nije uspela"));
    // Done only after the rename has worked: if it fails, the throw leaves auto-remove on and the
    // temporary file is cleaned up.
    tmp.setAutoRemove(false);
}

// ---------------------------------------------------------------- HTML

QString toHtml(const Document &doc)
{
    // CSS has 96 pixels to the inch, so 1440 / 96 = 15 twips make one: 300 twips give "20.00px".
    auto px = [](int twips) { return QString::number(twips / 15.0, 'f', 2) + QStringLiteral("px"); };
    auto css = [](const QColor &c) { return c.name(QColor::HexRgb); };
    auto img = [](const QImage &i) {
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        i.save(&b, "PNG");
        return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    };
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"/><title>") + doc.title.toHtmlEscaped()
        + QStringLiteral("</title>\n<style>\n.page{position:relative;margin:0 auto 20px auto;background:#fff;"
                         "box-shadow:0 0 4px #888;page-break-after:always;overflow:hidden}\n"
                         ".t{position:absolute;box-sizing:border-box;overflow:hidden;padding:0 2px;display:flex}\n"
                         "body{background:#ddd}\n</style></head>\n<body>\n");
    // Encoded once, before the loop, though the data is written again into each page.
    // object-fit:contain then does what fitRect does for painted pages.
    const QString bg = doc.background.isNull() ? QString() : img(doc.background);
    for (int p = 0; p < doc.pageCount(); ++p) {
        h += QStringLiteral("<div class=\"page\" style=\"width:%1;height:%2\">\n").arg(px(doc.pageWidth), px(doc.pageHeight));
        if (!bg.isEmpty())
            h += QStringLiteral("<img alt=\"\" src=\"%1\" style=\"position:absolute;left:%2;top:%3;width:%4;height:%5;object-fit:contain\"/>\n")
                     .arg(bg, px(doc.marginLeft), px(doc.marginTop), px(doc.pageWidth - doc.marginLeft - doc.marginRight),
                          px(doc.pageHeight - doc.marginTop - doc.marginBottom));
        for (const PageItem &it : doc.pages.at(p).items) {
            const QColor fore = doc.foreColor(it), back = doc.backColor(it);
            const QImage &image = doc.image(it);
            const FontSpec &font = doc.font(it);
            // At least one twip each way, so that a flat line still gets an element with some
            // size.
            const QString pos = QStringLiteral("left:%1;top:%2;width:%3;height:%4;")
                                    .arg(px(it.rect.x()), px(it.rect.y()), px(std::max(1, it.rect.width())), px(std::max(1, it.rect.height())));
            switch (it.kind) {
            case PageItem::Line:
                // overflow:visible lets the stroke of a horizontal or vertical line show outside
                // its nearly flat svg. The end point uses the true width and height, without the
                // minimum of one twip.
                h += QStringLiteral("<svg style=\"position:absolute;overflow:visible;%1\"><line x1=\"0\" y1=\"0\" x2=\"%2\" y2=\"%3\" "
                                    "stroke=\"%4\" stroke-width=\"%5\"/></svg>\n")
                         .arg(pos, QString::number(it.rect.width() / 15.0), QString::number(it.rect.height() / 15.0),
                              css(fore), QString::number(std::max(1, it.pen) / 15.0));
                break;
            case PageItem::Box:
                h += QStringLiteral("<div class=\"t\" style=\"%1border:%2 solid %3;%4%5\"></div>\n")
                         .arg(pos, px(it.pen), css(fore),
                              back.isValid() ? QStringLiteral("background:%1;").arg(css(back)) : QString(),
                              it.corner > 0 ? QStringLiteral("border-radius:%1;").arg(px(it.corner / 2)) : QString());
                break;
            case PageItem::Picture:
                h += QStringLiteral("<img alt=\"\" src=\"%1\" style=\"position:absolute;%2object-fit:%3\"/>\n")
                         .arg(img(image), pos, it.pictureMode == PictureMode::Stretch ? QStringLiteral("fill") : QStringLiteral("contain"));
                break;
            case PageItem::Text: {
                // align holds Qt alignment flags: the low four bits are horizontal, the next four
                // vertical. Right and vertically centred is 0x82, so ha is 0x2 and va is 0x80,
                // which falls to the last choice, center.
                const int ha = it.align & 0xf, va = it.align & 0xf0;
                QString style = pos;
                style += QStringLiteral("font-family:'%1';font-size:%2pt;color:%3;")
                             .arg(font.family.toHtmlEscaped(), QString::number(font.size), css(fore));
                if (font.bold) style += QStringLiteral("font-weight:bold;");
                if (font.italic) style += QStringLiteral("font-style:italic;");
                if (font.underline) style += QStringLiteral("text-decoration:underline;");
                if (back.isValid()) style += QStringLiteral("background:%1;").arg(css(back));
                if (it.pen > 0) style += QStringLiteral("border:%1 solid #000;").arg(px(it.pen));
                // The block is a flex box, so justify-content and align-items place the text as a
                // whole, while text-align lines up its lines with each other. Both horizontal
                // settings are needed for text of several lines.
                style += QStringLiteral("justify-content:%1;text-align:%2;align-items:%3;white-space:%4;")
                             .arg(ha == 0x2 ? QStringLiteral("flex-end") : ha == 0x4 ? QStringLiteral("center") : QStringLiteral("flex-start"),
                                  ha == 0x2 ? QStringLiteral("right") : ha == 0x4 ? QStringLiteral("center") : QStringLiteral("left"),
                                  va == 0x20 ? QStringLiteral("flex-start") : va == 0x40 ? QStringLiteral("flex-end") : QStringLiteral("center"),
                                  it.wordWrap ? QStringLiteral("pre-wrap") : QStringLiteral("pre"));
                // Line breaks are replaced after escaping, or the br tags would be escaped as
                // well. Passing both texts in one arg() call keeps a "%1" inside a report text
                // from being taken as a placeholder.
                h += QStringLiteral("<div class=\"t\" style=\"%1\"><span>%2</span></div>\n")
                         .arg(style, it.text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>")));
                break;
            }
            }
        }
        h += QStringLiteral("</div>\n");
    }
    h += QStringLiteral("</body></html>\n");
    return h;
}

// QSaveFile writes to a temporary file and puts it in place on commit(), so a failure leaves an
// older file as it was. Write errors are reported by commit() too.
void writeHtml(const Document &doc, const QString &path)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        outputError(path, f.errorString());
    f.write(toHtml(doc).toUtf8());
    if (!f.commit())
        outputError(path, f.errorString());
}

// ---------------------------------------------------------------- RTF

QByteArray toRtf(const Document &doc)
{
    QStringList fonts;
    QList<QColor> colors{QColor(Qt::black)};
    auto fontIndex = [&](const QString &f) {
        int i = int(fonts.indexOf(f));
        if (i < 0) {
            fonts << f;
            i = int(fonts.size()) - 1;
        }
        return i;
    };
    auto colorIndex = [&](const QColor &c) {
        // Numbers start at 1 because the colour table opens with an empty entry, the automatic
        // colour, at 0. Black is therefore 1 and the first other colour 2.
        for (int i = 0; i < colors.size(); ++i)
            if (colors[i].rgb() == c.rgb())
                return i + 1;
        colors << c;
        return int(colors.size());
    };
    // A drawing object's colour: prefix "r", "g", "b" with the components.
    auto rgb = [](const char *prefix, const QColor &c) {
        const QByteArray p(prefix);
        return p + "r" + QByteArray::number(c.red()) + p + "g" + QByteArray::number(c.green()) + p + "b"
            + QByteArray::number(c.blue());
    };
    auto text = [](const QString &s) {
        QByteArray out;
        for (QChar c : s) {
            const ushort u = c.unicode();
            if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}')) {
                out += '\\';
                out += char(u);
            } else if (c == QLatin1Char('\n')) {
                out += "\\line ";
            } else if (u == '\t') {
                out += "\\tab ";
            } else if (u < 0x80 && u >= 0x20) {
                out += char(u);
            } else if (u >= 0x80) {
                out += "\\u" + QByteArray::number(qint16(u)) + "?";
            }
        }
        return out;
    };

    QByteArray body;
    for (int p = 0; p < doc.pageCount(); ++p) {
        if (p > 0)
            body += "\\pard\\plain\\page\\par\n";
        for (const PageItem &it : doc.pages.at(p).items) {
            const QColor fore = doc.foreColor(it), back = doc.backColor(it);
            const QImage &image = doc.image(it);
            const FontSpec &font = doc.font(it);
            const QRect r = it.rect;
            if (it.kind == PageItem::Line || it.kind == PageItem::Box) {
                body += "{\\*\\do\\dobxpage\\dobypage";
                body += it.kind == PageItem::Line ? "\\dpline" : "\\dprect";
                // A line needs its two end points besides the frame. r is a QRect, whose right()
                // is x + width - 1, so 1 is added: x 100 and width 500 end at 600.
                if (it.kind == PageItem::Line)
                    body += "\\dpptx" + QByteArray::number(r.x()) + "\\dppty" + QByteArray::number(r.y()) + "\\dpptx"
                        + QByteArray::number(r.right() + 1) + "\\dppty" + QByteArray::number(r.bottom() + 1);
                body += "\\dpx" + QByteArray::number(r.x()) + "\\dpy" + QByteArray::number(r.y()) + "\\dpxsize"
                    + QByteArray::number(r.width()) + "\\dpysize" + QByteArray::number(r.height()) + "\\dplinew"
                    + QByteArray::number(std::max(1, it.pen)) + rgb("\\dplineco", fore);
                // The line width above is at least 1 even for a box without a frame, so the
                // outline has to be switched off explicitly.
                if (it.kind == PageItem::Box && it.pen <= 0)
                    body += "\\dplinehollow";
                if (it.kind == PageItem::Box && back.isValid())
                    body += rgb("\\dpfillfgc", back) + rgb("\\dpfillbgc", back) + "\\dpfillpat1";
                body += "}\n";
                continue;
            }
            // Each picture or text is a paragraph in a frame positioned from the page corner. The
            // minus before the height makes it exact; a positive one could grow with the text.
            // Sizes are kept at 1 or more because 0 means automatic.
            body += "\\pard\\plain\\phpg\\pvpg\\posx" + QByteArray::number(r.x()) + "\\posy" + QByteArray::number(r.y())
                + "\\absw" + QByteArray::number(std::max(1, r.width())) + "\\absh-" + QByteArray::number(std::max(1, r.height()))
                + "\\nowrap\\dxfrtext0";
            if (it.kind == PageItem::Picture) {
                QByteArray png;
                QBuffer b(&png);
                b.open(QIODevice::WriteOnly);
                image.save(&b, "PNG");
                // picw and pich are the image's pixels, while the goal values are the printed size
                // in twips. The PNG data is written as hexadecimal text.
                body += "{\\pict\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich"
                    + QByteArray::number(image.height()) + "\\picwgoal" + QByteArray::number(r.width()) + "\\pichgoal"
                    + QByteArray::number(r.height()) + "\n" + png.toHex() + "}\\par\n";
                continue;
            }
            const int ha = it.align & 0xf;
            body += ha == 0x2 ? "\\qr" : ha == 0x4 ? "\\qc" : ha == 0x8 ? "\\qj" : "\\ql";
            // RTF counts font sizes in half points: 9.5 points give 19.
            body += "\\f" + QByteArray::number(fontIndex(font.family)) + "\\fs" + QByteArray::number(int(std::lround(font.size * 2)));
            body += "\\cf" + QByteArray::number(colorIndex(fore));
            if (back.isValid()) {
                // Solid shading: the pattern colour at full strength.
                const QByteArray c = QByteArray::number(colorIndex(back));
                body += "\\cbpat" + c + "\\cfpat" + c + "\\shading10000";
            }
            if (font.bold) body += "\\b";
            if (font.italic) body += "\\i";
            if (font.underline) body += "\\ul";
            // The blank ends the last control word and is not printed. Without it a text beginning
            // with a digit or letter would be read as part of that word.
            body += " " + text(it.text) + "\\par\n";
        }
    }

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1250\\uc1\\deff0\n{\\fonttbl";
    // A document without texts has collected no font, but \deff0 refers to font 0, so one entry is
    // supplied.
    if (fonts.isEmpty())
        fonts << QStringLiteral("Arial");
    for (int i = 0; i < fonts.size(); ++i)
        out += "{\\f" + QByteArray::number(i) + "\\fswiss\\fcharset238 " + text(fonts[i]) + ";}";
    out += "}\n{\\colortbl;";
    for (const QColor &c : colors)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" + QByteArray::number(c.blue()) + ";";
    out += "}\n{\\info{\\title " + text(doc.title) + "}{\\author " + text(doc.author) + "}}\n";
    out += "\\paperw" + QByteArray::number(doc.pageWidth) + "\\paperh" + QByteArray::number(doc.pageHeight);
    if (doc.landscape)
        out += "\\landscape";
    // Margins are zero because frames and drawing objects already carry positions measured from
    // the page.
    out += "\\margl0\\margr0\\margt0\\margb0\n";
    out += body;
    out += "}\n";
    return out;
}

void writeRtf(const Document &doc, const QString &path)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        outputError(path, f.errorString());
    // toRtf yields plain ASCII, with other characters escaped, so its bytes are written without
    // any encoding step.
    f.write(toRtf(doc));
    if (!f.commit())
        outputError(path, f.errorString());
}

// Pages are counted from 1, and a toPage of 0 or beyond the end means the last page. False means
// that the printer could not be opened or finished, or that progress stopped the job.
bool printDocument(const Document &doc, QPrinter &printer, const PageProgress &progress, int fromPage, int toPage)
{
    keepPageBuffers();
    const QPageSize size(QSizeF(doc.pageWidth / 20.0, doc.pageHeight / 20.0), QPageSize::Point, QString(), QPageSize::FuzzyOrientationMatch);
    // Coordinates then start at the corner of the paper and not of the printable area, which
    // matches the item positions.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    if (toPage <= 0 || toPage > doc.pageCount())
        toPage = doc.pageCount();
    fromPage = std::max(1, fromPage);
    QPainter p;
    if (!p.begin(&printer))
        return false;
    const QRectF target = printer.paperRect(QPrinter::DevicePixel);
    TextCache cache;
    for (int i = fromPage; i <= toPage; ++i) {
        // The callback gets the page number in the document, not the count of printed pages: a job
        // from page 3 starts with 3.
        if (progress && !progress(i)) {
            // Aborted before end(), which would otherwise complete the job with the pages drawn so
            // far.
            printer.abort();
            p.end();
            return false;
        }
        if (i > fromPage)
            printer.newPage();
        // Only the size of the paper rectangle is used, since painting starts at 0,0. The page
        // number turns into a list index here.
        paintPageWith(p, doc, i - 1, QRectF(0, 0, target.width(), target.height()), &cache);
    }
    return p.end();
}

// An unknown code throws before anything is opened, so no file is created or changed. PDF is
// written here with writePdf's default settings.
void writeByTypeCode(const Document &doc, const QString &path, int typeCode)
{
    switch (typeCode) {
    case 1: writeHtml(doc, path); return;
    case 4:
    case 6: writePdf(doc, path); return;
    case 7: writeRtf(doc, path); return;
    default:
        throw ReportError(ReportErr::Output, QStringLiteral("Nepoznata vrsta fajla %1").arg(typeCode));
    }
}

} // namespace kovra::report
