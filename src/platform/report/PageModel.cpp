/*
 * Keeps a Document's shared tables, searches its text and turns it into a binary stream and back.
 * Items hold only indexes, so whatever builds a page gets them from fontIndex, colorIndex and
 * imageIndex, which add an entry on first use. The stream holds no tables: save writes each item's
 * font, colours and picture by value, and load passes them through the same three methods to build
 * new tables. saveFile and loadFile wrap this pair for a path.
 */
#include "PageModel.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace kovra::report {

namespace {
constexpr quint32 Magic = 0x4B565244;   // "KVRD"
// 2 keeps the source database; 1 (without it) is still read.
constexpr quint16 FormatVersion = 2;

// The order and widths here must match the reader below; charset goes through qint32 both ways, so
// its size in the stream is fixed.
QDataStream &operator<<(QDataStream &s, const FontSpec &f)
{
    return s << f.family << f.size << f.bold << f.italic << f.underline << qint32(f.charset);
}
QDataStream &operator>>(QDataStream &s, FontSpec &f)
{
    qint32 cs = 0;
    s >> f.family >> f.size >> f.bold >> f.italic >> f.underline >> cs;
    f.charset = cs;
    return s;
}
} // namespace

int Document::fontIndex(const FontSpec &f)
{
    // Searches from the newest entry back; the family string is compared last, after the cheaper
    // fields.
    for (qsizetype i = fonts.size() - 1; i >= 0; --i) {
        const FontSpec &k = fonts.at(i);
        if (k.size == f.size && k.bold == f.bold && k.italic == f.italic && k.underline == f.underline
            && k.charset == f.charset && k.family == f.family)
            return int(i);
    }
    fonts.append(f);
    return int(fonts.size()) - 1;
}

int Document::colorIndex(const QColor &c)
{
    if (!c.isValid())
        return -1;
    for (qsizetype i = 0; i < colors.size(); ++i)
        if (colors.at(i) == c)
            return int(i);
    colors.append(c);
    return int(colors.size()) - 1;
}

int Document::imageIndex(const QImage &image)
{
    if (image.isNull())
        return -1;
    // cacheKey tells whether two QImages share the same data, not whether their pixels are equal:
    // copies of one image get one entry, while the same picture decoded twice gets two.
    for (qsizetype i = 0; i < images.size(); ++i)
        if (images.at(i).cacheKey() == image.cacheKey())
            return int(i);
    images.append(image);
    return int(images.size()) - 1;
}

// The reference points into the images table or to a static null image, so don't hold it across an
// imageIndex call, which may move the table.
const QImage &Document::image(const PageItem &it) const
{
    static const QImage none;
    return it.image < 0 ? none : images.at(it.image);
}

// Pages are searched to the last one without wrapping round, and a negative fromPage starts at
// page 0. Within a page the first match in stored order wins, not the topmost; `where` is left
// untouched when nothing matches.
int Document::find(const QString &text, int fromPage, QRect *where) const
{
    if (text.isEmpty())
        return -1;
    for (int p = std::max(0, fromPage); p < pages.size(); ++p) {
        for (const PageItem &it : pages.at(p).items) {
            if (it.kind == PageItem::Text && it.text.contains(text, Qt::CaseInsensitive)) {
                if (where)
                    *where = it.rect;
                return p;
            }
        }
    }
    return -1;
}

QString Document::pageText(int page) const
{
    if (page < 0 || page >= pages.size())
        return {};
    QList<const PageItem *> items;
    for (const PageItem &it : pages.at(page).items)
        if (it.kind == PageItem::Text && !it.text.isEmpty())
            items << &it;
    // Tops are compared exactly: an item at top 100, left 500 comes before one at top 101, left 0.
    // Items at the same position keep their stored order.
    std::stable_sort(items.begin(), items.end(), [](const PageItem *a, const PageItem *b) {
        if (a->rect.top() != b->rect.top())
            return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    QStringList lines;
    for (const PageItem *it : items)
        lines << it->text;
    return lines.join(QLatin1Char('\n'));
}

bool Document::save(QIODevice *out) const
{
    QDataStream s(out);
    // Fixes how Qt encodes its own types such as QColor and QImage; load must set the same
    // version.
    s.setVersion(QDataStream::Qt_6_4);
    // The sequence of fields is the format itself. A new field needs a higher FormatVersion and a
    // version test in load, as `source` has.
    s << Magic << FormatVersion << title << author << source << qint32(pageWidth) << qint32(pageHeight) << landscape
      << qint32(paperSize) << qint32(marginLeft) << qint32(marginTop) << qint32(marginRight) << qint32(marginBottom)
      << background << qint32(pages.size());
    for (const Page &p : pages) {
        s << qint32(p.items.size());
        for (const PageItem &it : p.items) {
            s << quint8(it.kind) << it.rect << it.text << font(it) << qint32(it.align) << it.wordWrap << foreColor(it)
              << backColor(it) << qint32(it.pen) << quint8(it.pictureMode) << qint32(it.corner);
            const QImage &picture = image(it);
            // This flag tells load whether picture data follows.
            s << !picture.isNull();
            if (!picture.isNull())
                s << picture;
        }
    }
    return s.status() == QDataStream::Ok;
}

// Fills a local Document and moves it into this one only at the end, so a failed load leaves the
// current contents as they were.
bool Document::load(QIODevice *in)
{
    QDataStream s(in);
    s.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint16 version = 0;
    s >> magic >> version;
    if (magic != Magic || version < 1 || version > FormatVersion)
        return false;
    Document d;
    qint32 pw, ph, ps, ml, mt, mr, mb, n;
    s >> d.title >> d.author;
    // A version 1 stream has no such field; reading one would shift everything after it.
    if (version >= 2)
        s >> d.source;
    s >> pw >> ph >> d.landscape >> ps >> ml >> mt >> mr >> mb >> d.background >> n;
    if (s.status() != QDataStream::Ok || n < 0 || n > 1000000)
        return false;
    d.pageWidth = pw; d.pageHeight = ph; d.paperSize = ps;
    d.marginLeft = ml; d.marginTop = mt; d.marginRight = mr; d.marginBottom = mb;
    for (qint32 i = 0; i < n; ++i) {
        Page p;
        qint32 count = 0;
        s >> count;
        // Checked before reserve, which allocates by this number.
        if (s.status() != QDataStream::Ok || count < 0 || count > 10000000)
            return false;
        p.items.reserve(count);
        for (qint32 k = 0; k < count; ++k) {
            PageItem it;
            quint8 kind = 0, mode = 0;
            qint32 align = 0, pen = 0, corner = 0;
            bool hasImage = false;
            FontSpec font;
            QColor fore, back;
            QImage picture;
            s >> kind >> it.rect >> it.text >> font >> align >> it.wordWrap >> fore >> back >> pen >> mode >> corner >> hasImage;
            if (hasImage)
                s >> picture;
            // Both bytes must be in range before they are cast to enums below: kind 4, one past
            // Box, is rejected.
            if (s.status() != QDataStream::Ok || kind > PageItem::Box || mode > quint8(PictureMode::Clip))
                return false;
            // Indexes may differ from those in the saved document, since the tables are rebuilt in
            // order of use after the default entries: black gets 0 again, an invalid colour -1.
            it.font = d.fontIndex(font);
            it.foreColor = d.colorIndex(fore);
            it.backColor = d.colorIndex(back);
            it.image = d.imageIndex(picture);
            it.kind = PageItem::Kind(kind);
            it.align = align;
            it.pen = pen;
            it.corner = corner;
            it.pictureMode = PictureMode(mode);
            p.items.append(std::move(it));
        }
        d.pages.append(std::move(p));
    }
    if (s.status() != QDataStream::Ok)
        return false;
    *this = std::move(d);
    return true;
}

bool Document::saveFile(const QString &path) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (!save(&f)) {
        // Drops the temporary file, so a file already at `path` stays as it was.
        f.cancelWriting();
        return false;
    }
    // Only here does the new file take the place of the old; the result is also false if an
    // earlier write failed.
    return f.commit();
}

bool Document::loadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return load(&f);
}

} // namespace kovra::report
