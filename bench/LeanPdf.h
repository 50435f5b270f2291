#pragma once
// The reference the payslip step of bench_month is measured against: the
// same laid-out pages written straight to PDF by the shortest route — one
// text object per item (glyphs by the font's character map, no shaping, no
// wrapping, no clipping), the two DejaVu faces embedded whole once, bands,
// boxes and lines as paths, every page's stream deflated at zlib level 6.
// What writing these pages costs at least; not the program's output.

#include "platform/report/PageModel.h"

#include <QFile>
#include <QHash>
#include <QRawFont>
#include <zlib.h>

namespace bench {

class LeanPdf {
public:
    // Writes `doc` to `path`; false when a face or the file cannot be opened.
    bool write(const kovra::report::Document &doc, const QString &path, int level = 6)
    {
        if (!m_face[0].load(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
            || !m_face[1].load(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")))
            return false;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        m_out = &f;
        m_offsets.clear();
        m_pos = 0;
        put("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
        const int pages = doc.pageCount();
        // 1 catalog, 2 page tree, 3..10 the two faces, then a page and its stream each.
        obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        QByteArray kids;
        for (int i = 0; i < pages; ++i)
            kids += QByteArray::number(11 + 2 * i) + " 0 R ";
        obj(2, "<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [" + kids + "] >>");
        for (int b = 0; b < 2; ++b)
            face(3 + 4 * b, m_face[b], level);
        const double H = doc.pageHeight / 20.0;
        for (int i = 0; i < pages; ++i) {
            obj(11 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(doc.pageWidth / 20.0) + ' ' + num(H)
                                + "] /Resources << /Font << /F0 3 0 R /F1 7 0 R >> >> /Contents "
                                + QByteArray::number(12 + 2 * i) + " 0 R >>");
            stream(12 + 2 * i, content(doc, doc.pages.at(i), H), level);
        }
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
        QHash<char16_t, quint32> glyph;
        QHash<quint32, double> advance;   // per 1000 units of the em
        bool load(const QString &path)
        {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            file = f.readAll();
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
            Face &f = m_face[font.bold ? 1 : 0];
            const double size = font.size;
            QByteArray hex;
            double width = 0;
            for (QChar c : it.text) {
                const quint32 g = f.glyphOf(c.unicode());
                width += f.advance.value(g) * size / 1000.0;
                static const char digits[] = "0123456789ABCDEF";
                for (int sh = 12; sh >= 0; sh -= 4)
                    hex += digits[(g >> sh) & 0xf];
            }
            const int ha = it.align & 0xf;
            const double inset = 1.5;
            const double tx = ha == 0x2 ? x + w - inset - width : ha == 0x4 ? x + (w - width) / 2 : x + inset;
            const double ty = y - h / 2 - size * 0.35;
            s += "BT /F" + QByteArray::number(font.bold ? 1 : 0) + ' ' + num(size) + " Tf " + num(tx) + ' ' + num(ty)
                + " Td <" + hex + "> Tj ET\n";
        }
        return s;
    }

    void face(int id, Face &f, int level)
    {
        QByteArray widths;
        for (auto it = f.advance.cbegin(); it != f.advance.cend(); ++it)
            widths += QByteArray::number(it.key()) + " [" + num(it.value()) + "] ";
        obj(id, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVu" + QByteArray::number(id)
                    + " /Encoding /Identity-H /DescendantFonts [" + QByteArray::number(id + 1) + " 0 R] >>");
        obj(id + 1, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVu" + QByteArray::number(id)
                        + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor "
                        + QByteArray::number(id + 2) + " 0 R /CIDToGIDMap /Identity /DW 600 /W [" + widths + "] >>");
        obj(id + 2, "<< /Type /FontDescriptor /FontName /DejaVu" + QByteArray::number(id)
                        + " /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 "
                          "/CapHeight 729 /StemV 80 /FontFile2 "
                        + QByteArray::number(id + 3) + " 0 R >>");
        stream(id + 3, f.file, level, " /Length1 " + QByteArray::number(f.file.size()));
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

    Face m_face[2];
    QFile *m_out = nullptr;
    QList<qint64> m_offsets;
    qint64 m_pos = 0;
};

} // namespace bench
