#pragma once
// The reference the payslip step of bench_month is measured against: the
// same laid-out pages written straight to PDF by a short route, one thread —
// one text object per line of an item (glyphs by the font's character map,
// no shaping; an item's own line breaks kept and a wrapped item's words
// carried to the next line by the face's advances, lines below its box
// left off), bands, boxes and lines as paths. What the
// program's file has, it has too: the faces the items ask for (regular,
// bold, italic: DejaVu, which the program's fonts resolve to here), each
// embedded as a subset of the glyphs used with a ToUnicode map (its text
// can be extracted), every stream deflated at zlib level 6. What writing
// these pages costs at least; its text (`pdftotext`) is the program's.

#include "platform/report/PageModel.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRawFont>
#include <QSet>
#include <zlib.h>

namespace bench {

class LeanPdf {
public:
    // Writes `doc` to `path`; false when a face or the file cannot be opened.
    bool write(const kovra::report::Document &doc, const QString &path, int level = 6)
    {
        static const char *const files[kFaces] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                                                  "DejaVuSans-BoldOblique.ttf"};
        for (int b = 0; b < kFaces; ++b)
            if (!m_face[b].load(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QString::fromLatin1(files[b])))
                return false;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        m_out = &f;
        m_offsets.clear();
        m_pos = 0;
        put("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
        const int pages = doc.pageCount();
        // 1 catalog, 2 page tree, 3 the resources, then a page and its
        // stream each, the faces last (their glyphs known once the pages
        // are written).
        const int first = 4, facesAt = first + 2 * pages;
        obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        QByteArray kids;
        for (int i = 0; i < pages; ++i)
            kids += QByteArray::number(first + 2 * i) + " 0 R ";
        obj(2, "<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [" + kids + "] >>");
        const double H = doc.pageHeight / 20.0;
        for (int i = 0; i < pages; ++i) {
            obj(first + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(doc.pageWidth / 20.0) + ' ' + num(H)
                                   + "] /Resources 3 0 R /Contents " + QByteArray::number(first + 1 + 2 * i) + " 0 R >>");
            stream(first + 1 + 2 * i, content(doc, doc.pages.at(i), H), level);
        }
        // The faces the items used, as the program embeds them.
        QByteArray fonts;
        int id = facesAt;
        for (int b = 0; b < kFaces; ++b) {
            if (m_face[b].text.isEmpty())
                continue;
            fonts += "/F" + QByteArray::number(b) + ' ' + QByteArray::number(id) + " 0 R ";
            face(id, m_face[b], level);
            id += 5;
        }
        obj(3, "<< /Font << " + fonts + ">> >>");
        const qint64 xref = m_pos;
        QByteArray x = "xref\n0 " + QByteArray::number(m_offsets.size() + 1) + "\n0000000000 65535 f \n";
        for (qint64 o : std::as_const(m_offsets))
            x += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
        x += "trailer\n<< /Size " + QByteArray::number(m_offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
            + QByteArray::number(xref) + "\n%%EOF\n";
        put(x);
        return true;
    }

private:
    struct Face {
        QByteArray file;
        QRawFont raw;
        QByteArray name;
        QHash<char16_t, quint32> glyph;
        QHash<quint32, double> advance;   // per 1000 units of the em
        QMap<quint32, char16_t> text;     // the character each glyph used shows
        bool load(const QString &path)
        {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            file = f.readAll();
            name = QFileInfo(path).completeBaseName().toLatin1();
            glyph.clear();
            advance.clear();
            text.clear();
            raw.loadFromData(file, 1000, QFont::PreferNoHinting);
            return raw.isValid();
        }
        quint32 glyphOf(char16_t c)
        {
            auto it = glyph.find(c);
            if (it != glyph.end())
                return *it;
            const QList<quint32> g = raw.glyphIndexesForString(QString(QChar(c)));
            const quint32 id = g.isEmpty() ? 0 : g.first();
            const QList<QPointF> a = raw.advancesForGlyphIndexes({id});
            advance.insert(id, a.isEmpty() ? 0 : a.first().x());
            glyph.insert(c, id);
            if (!text.contains(id))
                text.insert(id, c);
            return id;
        }
    };

    static QByteArray num(double v) { return QByteArray::number(v, 'f', 2); }

    QByteArray content(const kovra::report::Document &doc, const kovra::report::Page &page, double H)
    {
        using kovra::report::PageItem;
        QByteArray s;
        s.reserve(16384);
        for (const PageItem &it : page.items) {
            const double x = it.rect.x() / 20.0, y = H - it.rect.y() / 20.0, w = it.rect.width() / 20.0,
                         h = it.rect.height() / 20.0;
            if (it.backColor >= 0)
                s += num(doc.backColor(it).redF()) + " g " + num(x) + ' ' + num(y - h) + ' ' + num(w) + ' ' + num(h) + " re f 0 g\n";
            if (it.kind == PageItem::Line) {
                s += num(std::max(1, it.pen) / 20.0) + " w " + num(x) + ' ' + num(y) + " m " + num(x + w) + ' ' + num(y - h)
                    + " l S\n";
                continue;
            }
            if (it.kind != PageItem::Text && it.pen > 0) {
                s += num(it.pen / 20.0) + " w " + num(x) + ' ' + num(y - h) + ' ' + num(w) + ' ' + num(h) + " re S\n";
                continue;
            }
            if (it.kind != PageItem::Text || it.text.isEmpty())
                continue;
            const kovra::report::FontSpec &font = doc.font(it);
            const int which = (font.bold ? 1 : 0) + (font.italic ? 2 : 0);
            Face &f = m_face[which];
            const double size = font.size;
            // The item's lines: its own line breaks, and words carried to
            // the next line where a line would pass the box (wrapped items);
            // lines below the box are left off, as the page shows them.
            const double inset = 1.5, room = w - 2 * inset;
            auto widthOf = [&](QStringView t) {
                double a = 0;
                for (QChar c : t)
                    a += f.advance.value(f.glyphOf(c.unicode())) * size / 1000.0;
                return a;
            };
            QStringList lines;
            for (const QString &part : it.text.split(QLatin1Char('\n'))) {
                if (!it.wordWrap || widthOf(part) <= room) {
                    lines << part;
                    continue;
                }
                QString line;
                for (const QString &word : part.split(QLatin1Char(' '))) {
                    const QString with = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
                    if (!line.isEmpty() && widthOf(with) > room) {
                        lines << line;
                        line = word;
                    } else {
                        line = with;
                    }
                }
                lines << line;
            }
            const double lineHeight = size * (0.928 + 0.236);
            const int fit = std::max(1, int((h + 0.01) / lineHeight));
            if (lines.size() > fit)
                lines = lines.mid(0, fit);
            const double block = lineHeight * lines.size();
            const int ha = it.align & 0xf;
            // The first baseline as the face's ascent (0.928 em) and descent
            // (0.236 em) put the block under the item's vertical alignment.
            const int va = it.align & 0xe0;
            double ty = va == 0x20 ? y - size * 0.928
                        : va == 0x40 ? y - h + block - size * 0.928
                                     : y - (h - block) / 2 - size * 0.928;
            for (const QString &line : std::as_const(lines)) {
                QByteArray hex;
                double width = 0;
                for (QChar c : line) {
                    const quint32 g = f.glyphOf(c.unicode());
                    width += f.advance.value(g) * size / 1000.0;
                    static const char digits[] = "0123456789ABCDEF";
                    for (int sh = 12; sh >= 0; sh -= 4)
                        hex += digits[(g >> sh) & 0xf];
                }
                const double tx = ha == 0x2 ? x + w - inset - width : ha == 0x4 ? x + (w - width) / 2 : x + inset;
                if (!hex.isEmpty())
                    s += "BT /F" + QByteArray::number(which) + ' ' + num(size) + " Tf " + num(tx) + ' ' + num(ty)
                        + " Td <" + hex + "> Tj ET\n";
                ty -= lineHeight;
            }
        }
        return s;
    }

    // A face's five objects: Type0 font, CID font, descriptor, the subset
    // font file, the ToUnicode map.
    void face(int id, Face &f, int level)
    {
        QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry "
                          "(Adobe) /Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 "
                          "def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        static const char digits[] = "0123456789ABCDEF";
        auto hex4 = [](quint32 v) {
            QByteArray h(4, '0');
            for (int i = 0; i < 4; ++i)
                h[3 - i] = digits[(v >> (4 * i)) & 0xf];
            return h;
        };
        for (auto it = f.text.cbegin(); it != f.text.cend();) {
            QByteArray block;
            int n = 0;
            for (; it != f.text.cend() && n < 100; ++it, ++n)
                block += '<' + hex4(it.key()) + "> <" + hex4(it.value()) + ">\n";
            cmap += QByteArray::number(n) + " beginbfchar\n" + block + "endbfchar\n";
        }
        cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        QByteArray widths;
        for (auto it = f.advance.cbegin(); it != f.advance.cend(); ++it)
            widths += QByteArray::number(it.key()) + " [" + num(it.value()) + "] ";
        const QByteArray base = "/BaseFont /" + subsetTag(f) + '+' + f.name;
        obj(id, "<< /Type /Font /Subtype /Type0 " + base + " /Encoding /Identity-H /DescendantFonts ["
                    + QByteArray::number(id + 1) + " 0 R] /ToUnicode " + QByteArray::number(id + 4) + " 0 R >>");
        obj(id + 1, "<< /Type /Font /Subtype /CIDFontType2 " + base
                        + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor "
                        + QByteArray::number(id + 2) + " 0 R /CIDToGIDMap /Identity /DW 600 /W [" + widths + "] >>");
        obj(id + 2, "<< /Type /FontDescriptor /FontName /" + subsetTag(f) + '+' + f.name
                        + " /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle "
                        + (f.name.contains("Oblique") ? "-11" : "0")
                        + " /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 "
                        + QByteArray::number(id + 3) + " 0 R >>");
        const QByteArray sub = subset(f);
        stream(id + 3, sub, level, " /Length1 " + QByteArray::number(sub.size()));
        stream(id + 4, cmap, level);
    }

    // Six letters from the glyphs kept, as a subset's name carries.
    static QByteArray subsetTag(const Face &f)
    {
        quint32 h = 2166136261u;
        for (auto it = f.text.cbegin(); it != f.text.cend(); ++it)
            h = (h ^ it.key()) * 16777619u;
        QByteArray t(6, 'A');
        for (int i = 0; i < 6; ++i, h /= 26)
            t[i] = char('A' + h % 26);
        return t;
    }

    static quint32 be16(const QByteArray &b, qsizetype at)
    {
        return (quint32(quint8(b[at])) << 8) | quint8(b[at + 1]);
    }
    static quint32 be32(const QByteArray &b, qsizetype at) { return (be16(b, at) << 16) | be16(b, at + 2); }
    static void put16(QByteArray &b, quint32 v)
    {
        b += char(v >> 8);
        b += char(v);
    }
    static void put32(QByteArray &b, quint32 v)
    {
        put16(b, v >> 16);
        put16(b, v & 0xffff);
    }

    // The face's TrueType file with only the glyphs used (and the parts of
    // composite glyphs), at their own numbers: the outlines of every other
    // glyph left empty, the tables a PDF's CID font needs, long offsets.
    static QByteArray subset(const Face &f)
    {
        const QByteArray &in = f.file;
        QMap<QByteArray, QByteArray> tables;
        const int count = int(be16(in, 4));
        for (int i = 0; i < count; ++i) {
            const qsizetype e = 12 + 16 * i;
            tables.insert(in.mid(e, 4), in.mid(be32(in, e + 8), be32(in, e + 12)));
        }
        QByteArray head = tables.value("head");
        const QByteArray loca = tables.value("loca"), glyf = tables.value("glyf");
        const bool longOffsets = be16(head, 50) != 0;
        const int glyphs = int(be16(tables.value("maxp"), 4));
        auto at = [&](int g) { return longOffsets ? be32(loca, 4 * g) : 2 * be16(loca, 2 * g); };
        QSet<quint32> keep{0};
        QList<quint32> todo;
        for (auto it = f.text.cbegin(); it != f.text.cend(); ++it)
            todo << it.key();
        while (!todo.isEmpty()) {
            const quint32 g = todo.takeLast();
            if (g >= quint32(glyphs) || (keep.contains(g) && g != 0))
                continue;
            keep.insert(g);
            const quint32 from = at(int(g)), to = at(int(g) + 1);
            if (to <= from || qint16(be16(glyf, from)) >= 0)
                continue;
            // A composite glyph: its parts are kept too.
            qsizetype p = from + 10;
            for (;;) {
                const quint32 flags = be16(glyf, p);
                todo << be16(glyf, p + 2);
                p += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
                if (!(flags & 0x20))
                    break;
            }
        }
        QByteArray newGlyf, newLoca;
        for (int g = 0; g < glyphs; ++g) {
            put32(newLoca, quint32(newGlyf.size()));
            if (keep.contains(quint32(g))) {
                newGlyf += glyf.mid(at(g), at(g + 1) - at(g));
                while (newGlyf.size() % 4)
                    newGlyf += '\0';
            }
        }
        put32(newLoca, quint32(newGlyf.size()));
        head[50] = 0;
        head[51] = 1;
        head[8] = head[9] = head[10] = head[11] = 0;   // checkSumAdjustment
        QMap<QByteArray, QByteArray> out;
        for (const char *t : {"cvt ", "fpgm", "hhea", "hmtx", "maxp", "prep"})
            if (tables.contains(t))
                out.insert(t, tables.value(t));
        out.insert("head", head);
        out.insert("loca", newLoca);
        out.insert("glyf", newGlyf);
        QByteArray file;
        put32(file, 0x00010000);
        const int n = int(out.size());
        int power = 1, log2 = 0;
        while (power * 2 <= n) {
            power *= 2;
            ++log2;
        }
        put16(file, quint32(n));
        put16(file, quint32(16 * power));
        put16(file, quint32(log2));
        put16(file, quint32(16 * (n - power)));
        qsizetype offset = 12 + 16 * n;
        QByteArray body;
        for (auto it = out.cbegin(); it != out.cend(); ++it) {
            quint32 sum = 0;
            QByteArray t = it.value();
            while (t.size() % 4)
                t += '\0';
            for (qsizetype i = 0; i < t.size(); i += 4)
                sum += be32(t, i);
            file += it.key();
            put32(file, sum);
            put32(file, quint32(offset + body.size()));
            put32(file, quint32(it.value().size()));
            body += t;
        }
        return file + body;
    }

    void obj(int id, const QByteArray &body)
    {
        mark(id);
        put(QByteArray::number(id) + " 0 obj\n" + body + "\nendobj\n");
    }

    void stream(int id, const QByteArray &data, int level, const QByteArray &extra = {})
    {
        uLongf size = compressBound(uLong(data.size()));
        QByteArray z(qsizetype(size), Qt::Uninitialized);
        compress2(reinterpret_cast<Bytef *>(z.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
                  uLong(data.size()), level);
        z.truncate(qsizetype(size));
        mark(id);
        put(QByteArray::number(id) + " 0 obj\n<< /Length " + QByteArray::number(z.size()) + " /Filter /FlateDecode" + extra
            + " >>\nstream\n");
        put(z);
        put("\nendstream\nendobj\n");
    }

    void mark(int id)
    {
        if (m_offsets.size() < id)
            m_offsets.resize(id);
        m_offsets[id - 1] = m_pos;
    }
    void put(const QByteArray &b)
    {
        m_out->write(b);
        m_pos += b.size();
    }

    static constexpr int kFaces = 4;   // regular, bold, italic, bold italic
    Face m_face[kFaces];
    QFile *m_out = nullptr;
    QList<qint64> m_offsets;
    qint64 m_pos = 0;
};

} // namespace bench
