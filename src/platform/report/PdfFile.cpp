#include "PdfFile.h"
#include "TextLines.h"
#include "TextMeasure.h"

#include <QDateTime>
#include <QGlyphRun>
#include <QHash>
#include <QIODevice>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include <QThread>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>
#include <zlib.h>

namespace kovra::report {

namespace {

// ---------------------------------------------------------------- numbers

// The bytes of a page as they are written: appends go straight into room
// kept ahead (QByteArray's own append takes its general insert path, a
// fifth of the writer's time), and the bytes are handed on as a QByteArray
// without a copy.
class Bytes {
public:
    Bytes() = default;
    Bytes(const Bytes &o) { append(o.m_at, o.m_size); }
    Bytes(Bytes &&o) noexcept { swap(o); }
    Bytes &operator=(Bytes o) noexcept
    {
        swap(o);
        return *this;
    }
    void swap(Bytes &o) noexcept
    {
        m_bytes.swap(o.m_bytes);
        std::swap(m_at, o.m_at);
        std::swap(m_size, o.m_size);
        std::swap(m_room, o.m_room);
        std::swap(m_hint, o.m_hint);
    }

    void append(const char *p, qsizetype n)
    {
        if (m_size + n > m_room)
            grow(n);
        std::memcpy(m_at + m_size, p, size_t(n));
        m_size += n;
    }
    Bytes &operator+=(char c)
    {
        if (m_size == m_room)
            grow(1);
        m_at[m_size++] = c;
        return *this;
    }
    Bytes &operator+=(const char *s)
    {
        append(s, qsizetype(std::strlen(s)));
        return *this;
    }
    Bytes &operator+=(const QByteArray &b)
    {
        append(b.constData(), b.size());
        return *this;
    }
    Bytes &operator+=(const Bytes &b)
    {
        append(b.m_at, b.m_size);
        return *this;
    }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    void clear() { m_size = 0; }   // the room stays
    // The bytes so far; the next ones start in room as large as these took.
    QByteArray take()
    {
        QByteArray out = std::move(m_bytes);
        out.truncate(m_size);
        m_bytes = QByteArray();
        m_at = nullptr;
        m_hint = m_size + m_size / 8;
        m_size = m_room = 0;
        return out;
    }

private:
    void grow(qsizetype n)
    {
        m_bytes.resize(std::max({m_size + n, 2 * m_room, m_hint, qsizetype(64)}));
        m_at = m_bytes.data();
        m_room = m_bytes.size();
    }

    QByteArray m_bytes;
    char *m_at = nullptr;
    qsizetype m_size = 0, m_room = 0, m_hint = 0;
};

// A coordinate or size as PDF reads it: no exponent, at most `decimals`
// places, no trailing zeros. Whole numbers of the last place are written
// from integers (what a double's own formatting would give for them).
template <class Sink>
void putNum(Sink &s, double v, int decimals = 2)
{
    static const long long scales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    const int d = std::clamp(decimals, 0, 9);
    const long long scale = scales[d];
    const double r = std::round(v * double(scale));
    if (r == 0) {
        s += '0';
        return;
    }
    char buf[48];
    if (std::abs(r) < 1e15) {
        const long long i = static_cast<long long>(r);
        const unsigned long long u = static_cast<unsigned long long>(i < 0 ? -i : i);
        char *p = buf;
        if (i < 0)
            *p++ = '-';
        p = std::to_chars(p, buf + sizeof buf, u / static_cast<unsigned long long>(scale)).ptr;
        unsigned long long frac = u % static_cast<unsigned long long>(scale);
        if (frac != 0) {
            int places = d;
            while (frac % 10 == 0) {
                frac /= 10;
                --places;
            }
            *p++ = '.';
            for (int k = places - 1; k >= 0; --k, frac /= 10)
                p[k] = char('0' + frac % 10);
            p += places;
        }
        s.append(buf, p - buf);
        return;
    }
    if (std::fmod(r, double(scale)) == 0) {
        auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(r / double(scale)));
        s.append(buf, res.ptr - buf);
        return;
    }
    auto res = std::to_chars(buf, buf + sizeof buf, r / double(scale), std::chars_format::fixed, d);
    char *end = res.ptr;
    while (end > buf && end[-1] == '0')
        --end;
    s.append(buf, end - buf);
}

QByteArray num(double v, int decimals = 2)
{
    QByteArray s;
    putNum(s, v, decimals);
    return s;
}

template <class Sink>
void putHex4(Sink &s, quint32 v)
{
    static const char digits[] = "0123456789ABCDEF";
    const char h[4] = {digits[(v >> 12) & 0xf], digits[(v >> 8) & 0xf], digits[(v >> 4) & 0xf], digits[v & 0xf]};
    s.append(h, 4);
}

// A text string of the document information: UTF-16 with its byte order mark.
QByteArray pdfText(const QString &t)
{
    QByteArray s = "<FEFF";
    for (QChar c : t)
        putHex4(s, c.unicode());
    s += '>';
    return s;
}

// zlib's stream at level 6, what FlateDecode reads: the bytes of
// compress2 (qCompress's without its four-byte length), written straight
// where they are kept. Each thread keeps its stream and resets it rather than
// setting up its tables for every page.
QByteArray deflate(const QByteArray &data)
{
    struct Stream {
        z_stream z{};
        bool ready = deflateInit(&z, 6) == Z_OK;
        ~Stream()
        {
            if (ready)
                deflateEnd(&z);
        }
    };
    thread_local Stream s;
    QByteArray out(qsizetype(compressBound(uLong(data.size()))), Qt::Uninitialized);
    if (!s.ready || deflateReset(&s.z) != Z_OK)
        return qCompress(data, 6).mid(4);
    s.z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    s.z.avail_in = uInt(data.size());
    s.z.next_out = reinterpret_cast<Bytef *>(out.data());
    s.z.avail_out = uInt(out.size());
    if (::deflate(&s.z, Z_FINISH) != Z_STREAM_END)
        return qCompress(data, 6).mid(4);
    out.truncate(qsizetype(s.z.total_out));
    return out;
}

// Streams deflated on a few threads while the writer draws the next pages.
// The file takes them in the order they were made, so it is the same file
// to the byte whatever the threads. A sleeping thread is woken for a few
// streams at once, not for every page (each waking is a system call on the
// writer's thread), and whenever the writer waits for one.
class Deflater {
public:
    struct Job {
        QByteArray data, out;
        bool done = false;
    };

    ~Deflater()
    {
        {
            std::lock_guard lock(m_lock);
            m_todo.clear();
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }

    std::shared_ptr<Job> start(QByteArray data)
    {
        auto job = std::make_shared<Job>();
        job->data = std::move(data);
        if (!m_started) {
            m_started = true;
            const int threads = std::clamp(QThread::idealThreadCount() - 1, 0, 3);
            for (int i = 0; i < threads; ++i)
                m_threads.emplace_back([this] { run(); });
        }
        if (m_threads.empty()) {
            job->out = deflate(job->data);
            job->data = QByteArray();
            job->done = true;
            return job;
        }
        bool wake = false;
        {
            std::lock_guard lock(m_lock);
            m_todo.push_back(job);
            wake = m_todo.size() >= kBatch;
        }
        if (wake)
            m_wake.notify_one();
        return job;
    }
    bool done(const Job &job)
    {
        std::lock_guard lock(m_lock);
        return job.done;
    }
    void wait(const Job &job)
    {
        std::unique_lock lock(m_lock);
        if (job.done)
            return;
        m_flush = true;
        m_wake.notify_all();
        m_finished.wait(lock, [&] { return job.done; });
        m_flush = false;
    }

private:
    void run()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_todo.size() >= kBatch || (m_flush && !m_todo.empty()); });
            while (!m_stop && !m_todo.empty()) {
                std::shared_ptr<Job> job = std::move(m_todo.front());
                m_todo.pop_front();
                lock.unlock();
                QByteArray z = deflate(job->data);
                lock.lock();
                job->out = std::move(z);
                job->data = QByteArray();
                job->done = true;
                m_finished.notify_all();
            }
            if (m_stop)
                return;
        }
    }

    static constexpr size_t kBatch = 4;   // streams waiting before a thread is woken
    std::mutex m_lock;
    std::condition_variable m_wake, m_finished;
    std::deque<std::shared_ptr<Job>> m_todo;
    std::vector<std::thread> m_threads;
    bool m_started = false, m_stop = false, m_flush = false;
};

quint16 be16(const QByteArray &b, qsizetype at)
{
    return quint16((uchar(b[at]) << 8) | uchar(b[at + 1]));
}
quint32 be32(const QByteArray &b, qsizetype at)
{
    return (quint32(be16(b, at)) << 16) | be16(b, at + 2);
}
void setBe16(QByteArray &b, qsizetype at, quint16 v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v & 0xff);
}
void appendBe16(QByteArray &b, quint16 v)
{
    b += char(v >> 8);
    b += char(v & 0xff);
}
void appendBe32(QByteArray &b, quint32 v)
{
    appendBe16(b, quint16(v >> 16));
    appendBe16(b, quint16(v & 0xffff));
}

// ---------------------------------------------------------------- faces

// One TrueType face as the layout used it, the glyphs drawn with it and the
// text each stands for.
class Face {
public:
    bool load(const QRawFont &raw)
    {
        for (const char *tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf"})
            if (raw.fontTable(tag).isEmpty())
                return false;
        m_head = raw.fontTable("head");
        m_hhea = raw.fontTable("hhea");
        m_maxp = raw.fontTable("maxp");
        m_hmtx = raw.fontTable("hmtx");
        m_loca = raw.fontTable("loca");
        m_glyf = raw.fontTable("glyf");
        if (m_head.size() < 54 || m_hhea.size() < 36 || m_maxp.size() < 6)
            return false;
        m_upem = be16(m_head, 18);
        m_longLoca = be16(m_head, 50) != 0;
        m_glyphs = be16(m_maxp, 4);
        m_hMetrics = be16(m_hhea, 34);
        if (m_upem == 0 || m_hMetrics == 0 || m_hmtx.size() < m_hMetrics * 4
            || m_loca.size() < (m_glyphs + 1) * (m_longLoca ? 4 : 2))
            return false;
        m_used.assign(m_glyphs, false);
        m_single.assign(m_glyphs, false);
        // A PostScript-like name ("DejaVuSans-Bold") for the font's entries.
        for (char c : (raw.familyName() + QLatin1Char('-') + raw.styleName()).toLatin1())
            if (std::isalnum(uchar(c)) || c == '-')
                m_name += c;
        return true;
    }

    int glyphCount() const { return m_glyphs; }
    // Advance of a glyph, thousandths of the em, as the font file holds it.
    double advance(quint32 gid) const
    {
        const quint32 i = std::min<quint32>(gid, m_hMetrics - 1);
        return std::round(be16(m_hmtx, i * 4) * 1000.0 / m_upem * 100.0) / 100.0;
    }
    // False when the glyph already stood for other characters that are not blanks.
    bool use(quint32 gid, const QString &text)
    {
        if (gid >= m_used.size())
            return false;
        m_used[gid] = true;
        auto it = m_unicode.find(gid);
        if (it == m_unicode.end()) {
            m_unicode.insert(gid, text);
            if (text.size() == 1)
                m_single[gid] = true;
        }
        else if (*it != text)
            return text.size() == 1 && it->size() == 1;   // two characters drawn alike (a blank and a fixed blank)
        return true;
    }
    // The same for one character, without making a text of it where the glyph stands for it already.
    bool use(quint32 gid, QChar c)
    {
        if (gid < m_single.size() && m_single[gid])
            return true;   // stands for one character already (see above)
        if (gid < m_used.size() && m_used[gid]) {
            auto it = m_unicode.constFind(gid);
            if (it != m_unicode.cend() && it->size() == 1)
                return true;   // the same character, or another drawn alike (see above)
        }
        return use(gid, QString(c));
    }
    bool used(quint32 gid) const { return gid < m_used.size() && m_used[gid]; }

    QByteArray resource;   // the name pages use, "F0"
    int fontId = 0;        // the Type0 font object

    // The font's objects: Type0, CID font, descriptor, font file, ToUnicode.
    void write(const std::function<int()> &newId, const std::function<void(int, const QByteArray &)> &obj,
               const std::function<void(int, const QByteArray &, const QByteArray &)> &stream) const
    {
        const int cid = newId(), descriptor = newId(), file = newId(), toUnicode = newId();
        // Subset tag: six letters from the glyphs kept, so two subsets differ in name.
        size_t h = qHash(m_name);
        for (quint32 g = 0; g < m_used.size(); ++g)
            if (m_used[g])
                h = h * 31 + g;
        QByteArray tag;
        for (int i = 0; i < 6; ++i, h /= 26)
            tag += char('A' + h % 26);
        const QByteArray base = '/' + tag + '+' + m_name;
        obj(fontId, "<< /Type /Font /Subtype /Type0 /BaseFont " + base + " /Encoding /Identity-H /DescendantFonts ["
                        + QByteArray::number(cid) + " 0 R] /ToUnicode " + QByteArray::number(toUnicode) + " 0 R >>");
        QByteArray widths;
        for (quint32 g = 0; g < m_used.size(); ++g)
            if (m_used[g]) {
                widths += QByteArray::number(g) + " [";
                putNum(widths, advance(g));
                widths += "] ";
            }
        obj(cid, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + base
                     + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor "
                     + QByteArray::number(descriptor) + " 0 R /CIDToGIDMap /Identity /W [" + widths + "] >>");
        auto units = [&](qint16 v) { return QByteArray::number(std::lround(v * 1000.0 / m_upem)); };
        const qint16 ascent = qint16(be16(m_hhea, 4)), descent = qint16(be16(m_hhea, 6));
        obj(descriptor, "<< /Type /FontDescriptor /FontName " + base + " /Flags 4 /FontBBox [" + units(qint16(be16(m_head, 36)))
                            + ' ' + units(qint16(be16(m_head, 38))) + ' ' + units(qint16(be16(m_head, 40))) + ' '
                            + units(qint16(be16(m_head, 42))) + "] /ItalicAngle 0 /Ascent " + units(ascent) + " /Descent "
                            + units(descent) + " /CapHeight " + units(ascent) + " /StemV 80 /FontFile2 "
                            + QByteArray::number(file) + " 0 R >>");
        const QByteArray font = subset();
        stream(file, font, " /Length1 " + QByteArray::number(font.size()));
        stream(toUnicode, unicodeMap(), {});
    }

private:
    qsizetype glyphOffset(quint32 g) const { return m_longLoca ? be32(m_loca, g * 4) : qsizetype(be16(m_loca, g * 2)) * 2; }

    // The font file with the same glyph ids, the outlines of glyphs not
    // drawn left empty (parts of a composite glyph kept), cut after the
    // highest glyph kept.
    QByteArray subset() const
    {
        std::vector<bool> keep = m_used;
        keep[0] = true;   // .notdef
        std::vector<quint32> todo;
        for (quint32 g = 0; g < keep.size(); ++g)
            if (keep[g])
                todo.push_back(g);
        while (!todo.empty()) {
            const quint32 g = todo.back();
            todo.pop_back();
            const qsizetype from = glyphOffset(g), to = glyphOffset(g + 1);
            if (to - from < 10 || to > m_glyf.size() || qint16(be16(m_glyf, from)) >= 0)
                continue;
            qsizetype at = from + 10;
            quint16 flags = 0;
            do {
                if (at + 4 > to)
                    break;
                flags = be16(m_glyf, at);
                const quint16 part = be16(m_glyf, at + 2);
                at += 4 + ((flags & 0x1) ? 4 : 2);
                at += (flags & 0x8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
                if (part < keep.size() && !keep[part]) {
                    keep[part] = true;
                    todo.push_back(part);
                }
            } while (flags & 0x20);
        }
        quint32 count = 1;
        for (quint32 g = 0; g < keep.size(); ++g)
            if (keep[g])
                count = g + 1;
        QByteArray glyf, loca;
        for (quint32 g = 0; g < count; ++g) {
            appendBe32(loca, quint32(glyf.size()));
            if (!keep[g])
                continue;
            const qsizetype from = glyphOffset(g), to = std::min(glyphOffset(g + 1), m_glyf.size());
            if (to > from)
                glyf += withoutInstructions(m_glyf.mid(from, to - from));
            while (glyf.size() % 4)
                glyf += '\0';
        }
        appendBe32(loca, quint32(glyf.size()));
        const quint32 hMetrics = std::min<quint32>(m_hMetrics, count);
        const QByteArray hmtx = m_hmtx.left(hMetrics * 4 + (count - hMetrics) * 2);
        QByteArray head = m_head, hhea = m_hhea, maxp = m_maxp;
        head.replace(8, 4, QByteArray(4, '\0'));   // whole-file checksum: not kept
        setBe16(head, 50, 1);                      // long offsets
        setBe16(hhea, 34, quint16(hMetrics));
        setBe16(maxp, 4, quint16(count));

        struct Table {
            const char *tag;
            QByteArray data;
        };
        // In tag order; no hinting programs (the glyphs' instructions are dropped).
        const std::vector<Table> tables = {{"glyf", glyf}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx},
                                           {"loca", loca}, {"maxp", maxp}};
        const quint16 n = quint16(tables.size());
        quint16 power = 1, log = 0;
        while (power * 2 <= n) {
            power *= 2;
            ++log;
        }
        QByteArray out;
        appendBe32(out, 0x00010000);
        appendBe16(out, n);
        appendBe16(out, power * 16);
        appendBe16(out, log);
        appendBe16(out, n * 16 - power * 16);
        quint32 offset = 12 + 16 * n;
        QByteArray body;
        for (const Table &t : tables) {
            QByteArray padded = t.data;
            while (padded.size() % 4)
                padded += '\0';
            quint32 sum = 0;
            for (qsizetype i = 0; i < padded.size(); i += 4)
                sum += be32(padded, i);
            out.append(t.tag, 4);
            appendBe32(out, sum);
            appendBe32(out, offset + quint32(body.size()));
            appendBe32(out, quint32(t.data.size()));
            body += padded;
        }
        return out + body;
    }

    // A glyph's outline without its hinting instructions. Qt's own PDF
    // subsets carry none, and a viewer renders hinted glyphs a fraction of
    // a pixel apart from the painter's file: the same outlines, unhinted.
    static QByteArray withoutInstructions(QByteArray g)
    {
        if (g.size() < 10)
            return g;
        const qint16 contours = qint16(be16(g, 0));
        if (contours >= 0) {
            const qsizetype at = 10 + 2 * qsizetype(contours);
            if (at + 2 > g.size())
                return g;
            const quint16 length = be16(g, at);
            if (at + 2 + length > g.size())
                return g;
            g.remove(at + 2, length);
            setBe16(g, at, 0);
            return g;
        }
        qsizetype at = 10;
        quint16 flags = 0;
        do {
            if (at + 4 > g.size())
                return g;
            flags = be16(g, at);
            setBe16(g, at, flags & ~0x100);   // WE_HAVE_INSTRUCTIONS
            at += 4 + ((flags & 0x1) ? 4 : 2);
            at += (flags & 0x8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
        } while (flags & 0x20);
        if ((flags & 0x100) && at <= g.size())
            g.truncate(at);   // the instructions after the last part
        return g;
    }

    QByteArray unicodeMap() const
    {
        QByteArray s = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                       "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        QList<quint32> gids = m_unicode.keys();
        std::sort(gids.begin(), gids.end());
        for (qsizetype i = 0; i < gids.size(); i += 100) {
            const qsizetype n = std::min<qsizetype>(100, gids.size() - i);
            s += QByteArray::number(n) + " beginbfchar\n";
            for (qsizetype k = i; k < i + n; ++k) {
                s += '<';
                putHex4(s, gids[k]);
                s += "> <";
                for (QChar c : m_unicode.value(gids[k]))
                    putHex4(s, c.unicode());
                s += ">\n";
            }
            s += "endbfchar\n";
        }
        s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        return s;
    }

    QByteArray m_head, m_hhea, m_maxp, m_hmtx, m_loca, m_glyf;
    quint32 m_upem = 1000, m_glyphs = 0, m_hMetrics = 0;
    bool m_longLoca = false;
    std::vector<bool> m_used;
    std::vector<bool> m_single;   // the glyph stands for one character
    QHash<quint32, QString> m_unicode;
    QByteArray m_name;
};

// ---------------------------------------------------------------- text

// An item's text as operators relative to its box: per line the face, the
// line's origin from the box's corner and one TJ array.
struct TextRun {
    struct Line {
        int face = 0;
        double size = 0;   // twips
        double dx = 0, dy = 0;
        Bytes tj;          // "[<...> -12 <...>] TJ"
    };
    std::vector<Line> lines;
    bool clip = false;
};

struct TextKey {
    QString text, family;
    double size;
    bool bold, italic;
    qreal width, height;
    int flags;
    bool operator==(const TextKey &o) const
    {
        return size == o.size && width == o.width && height == o.height && flags == o.flags && bold == o.bold
            && italic == o.italic && text == o.text && family == o.family;
    }
};
struct TextKeyHash {
    size_t operator()(const TextKey &k) const { return qHashMulti(0, k.text, k.family, k.size, k.bold, k.italic, k.width, k.height, k.flags); }
};

// The tests of what only the painter can draw that need no layout.
// The reason, or none when the text may be drawable.
const char *undrawableText(const PageItem &it, const FontSpec &font)
{
    if (font.underline)
        return "underlined text";
    const QString &t = it.text;
    if (t.isRightToLeft())
        return "right-to-left text";
    for (QChar c : t)
        if (c == u'\t' || c == QChar(0x9c))
            return "text with a tab";
        else if (c.isSurrogate())
            return "text beyond the basic plane";
    return nullptr;
}

// ---------------------------------------------------------------- the file

class Writer {
public:
    Writer(QIODevice &out, bool compressed) : m_out(out), m_compressed(compressed) {}

    OwnPdf write(const Document &doc, const PageProgress &progress)
    {
        m_doc = &doc;
        if (!precheck(doc))
            return OwnPdf::CannotMatch;
        put("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
        m_offsets.assign(5, 0);   // 1 catalog, 2 page tree, 3 resources, 4 information, 5 metadata
        const int pages = std::max(1, doc.pageCount());
        // The page as the painter's file has it: whole points, and the twips
        // mapped onto whole device dots at the painter's resolution, so that
        // everything lands where the painter puts it.
        const double W = std::round(doc.pageWidth / 20.0), H = std::round(doc.pageHeight / 20.0);
        const double dots = m_compressed ? 600 : 1200;
        QByteArray base;
        putNum(base, 72.0 / dots * std::round(W * dots / 72.0) / std::max(1, doc.pageWidth), 9);
        base += " 0 0 ";
        putNum(base, -72.0 / dots * std::round(H * dots / 72.0) / std::max(1, doc.pageHeight), 9);
        base += " 0 ";
        putNum(base, H);
        base += " cm 2 J 2 j\n";
        QList<int> kids;
        for (int i = 0; i < pages; ++i) {
            if (progress && i < doc.pageCount() && !progress(i + 1))
                return OwnPdf::Stopped;
            m_s += base;
            m_state = State();
            if (i < doc.pageCount()) {
                background(doc);
                for (const PageItem &it : doc.pages.at(i).items)
                    if (!item(it))
                        return OwnPdf::CannotMatch;
            }
            const int content = newId();
            stream(content, m_s.take(), {}, m_compressed);
            const int page = newId();
            obj(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(W) + ' ' + num(H)
                          + "] /Resources 3 0 R /Contents " + QByteArray::number(content) + " 0 R >>");
            kids.append(page);
        }
        QByteArray list;
        for (int k : std::as_const(kids))
            list += QByteArray::number(k) + " 0 R ";
        obj(2, "<< /Type /Pages /Count " + QByteArray::number(kids.size()) + " /Kids [" + list + "] >>");
        QByteArray fonts, images;
        for (auto &f : m_faces) {
            f->fontId = newId();
            fonts += '/' + f->resource + ' ' + QByteArray::number(f->fontId) + " 0 R ";
        }
        for (auto it = m_images.cbegin(); it != m_images.cend(); ++it)
            images += "/I" + QByteArray::number(it.value()) + ' ' + QByteArray::number(it.value()) + " 0 R ";
        obj(3, "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font << " + fonts + ">> /XObject << " + images + ">> >>");
        for (auto &f : m_faces)
            f->write([this] { return newId(); }, [this](int id, const QByteArray &b) { obj(id, b); },
                     [this](int id, const QByteArray &d, const QByteArray &extra) { stream(id, d, extra, m_compressed); });
        obj(4, "<< /Title " + pdfText(m_title) + " /Creator " + pdfText(QStringLiteral("Kovra")) + " /Producer "
                   + pdfText(QStringLiteral("Kovra")) + " /CreationDate (D:"
                   + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z) >>");
        settle(0);
        m_offsets[4] = m_pos;
        put("5 0 obj\n<< /Type /Metadata /Subtype /XML /Length " + QByteArray::number(m_xmp.size()) + " >>\nstream\n");
        put(m_xmp);
        put("\nendstream\nendobj\n");
        obj(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>");
        const qint64 xref = m_pos;
        QByteArray x = "xref\n0 " + QByteArray::number(m_offsets.size() + 1) + "\n0000000000 65535 f \n";
        for (qint64 o : m_offsets)
            x += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
        x += "trailer\n<< /Size " + QByteArray::number(m_offsets.size() + 1) + " /Root 1 0 R /Info 4 0 R >>\nstartxref\n"
            + QByteArray::number(xref) + "\n%%EOF\n";
        put(x);
        return m_failed ? OwnPdf::Failed : OwnPdf::Written;
    }

    QString m_title;
    QByteArray m_xmp;
    QString m_why;

private:
    struct State {
        QRgb fill = qRgb(0, 0, 0), stroke = qRgb(0, 0, 0);
        double width = 1;
    };

    static bool opaque(const QColor &c) { return !c.isValid() || c.alpha() == 255; }
    bool cannot(const char *why)
    {
        m_why = QString::fromLatin1(why);
        return false;
    }

    bool precheck(const Document &doc)
    {
        std::vector<bool> opaqueColor;
        for (const QColor &c : doc.colors)
            opaqueColor.push_back(opaque(c));
        auto opaqueAt = [&](int index) { return index < 0 || opaqueColor.at(index); };
        for (const Page &page : doc.pages)
            for (const PageItem &it : page.items) {
                if (!opaqueAt(it.backColor) || !opaqueAt(it.foreColor))
                    return cannot("a translucent colour");
                if (it.kind == PageItem::Text && !it.text.isEmpty())
                    if (const char *why = undrawableText(it, doc.font(it)))
                        return cannot(why);
            }
        return true;
    }

    // ------------------------------------------------ drawing state

    void color(const QColor &c, bool stroke)
    {
        const QRgb rgb = c.rgb();
        QRgb &cur = stroke ? m_state.stroke : m_state.fill;
        if (cur == rgb)
            return;
        cur = rgb;
        if (qRed(rgb) == qGreen(rgb) && qGreen(rgb) == qBlue(rgb)) {
            putNum(m_s, qRed(rgb) / 255.0, 4);
            m_s += stroke ? " G\n" : " g\n";
            return;
        }
        putNum(m_s, qRed(rgb) / 255.0, 4);
        m_s += ' ';
        putNum(m_s, qGreen(rgb) / 255.0, 4);
        m_s += ' ';
        putNum(m_s, qBlue(rgb) / 255.0, 4);
        m_s += stroke ? " RG\n" : " rg\n";
    }
    void lineWidth(double w)
    {
        if (m_state.width == w)
            return;
        m_state.width = w;
        putNum(m_s, w);
        m_s += " w\n";
    }
    void rect(const QRectF &r)
    {
        putNum(m_s, r.x());
        m_s += ' ';
        putNum(m_s, r.y());
        m_s += ' ';
        putNum(m_s, r.width());
        m_s += ' ';
        putNum(m_s, r.height());
        m_s += " re ";
    }
    void point(const QPointF &p, const char *op)
    {
        putNum(m_s, p.x());
        m_s += ' ';
        putNum(m_s, p.y());
        m_s += op;
    }
    void save()
    {
        m_saved.push_back(m_state);
        m_s += "q\n";
    }
    void restore()
    {
        m_state = m_saved.back();
        m_saved.pop_back();
        m_s += "Q\n";
    }
    void clipTo(const QRectF &r)
    {
        rect(r);
        m_s += "W n\n";
    }

    // ------------------------------------------------ items

    bool item(const PageItem &it)
    {
        const QRectF r(it.rect);
        switch (it.kind) {
        case PageItem::Line:
            color(m_doc->foreColor(it), true);
            lineWidth(std::max(1, it.pen));
            point(r.topLeft(), " m ");
            point(r.bottomRight(), " l S\n");
            return true;
        case PageItem::Box: {
            const bool stroke = it.pen > 0, fill = it.backColor >= 0;
            if (!stroke && !fill)
                return true;
            if (stroke) {
                color(m_doc->foreColor(it), true);
                lineWidth(it.pen);
            }
            if (fill)
                color(m_doc->backColor(it), false);
            if (it.corner > 0) {
                QPainterPath path;
                path.addRoundedRect(r, it.corner / 2.0, it.corner / 2.0);
                for (int i = 0; i < path.elementCount(); ++i) {
                    const QPainterPath::Element e = path.elementAt(i);
                    if (e.type == QPainterPath::MoveToElement) {
                        point(e, " m ");
                    } else if (e.type == QPainterPath::LineToElement) {
                        point(e, " l ");
                    } else if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
                        point(e, " ");
                        point(path.elementAt(i + 1), " ");
                        point(path.elementAt(i + 2), " c ");
                        i += 2;
                    }
                }
                m_s += "h ";
            } else {
                rect(r);
            }
            m_s += stroke && fill ? "B\n" : stroke ? "S\n" : "f\n";
            return true;
        }
        case PageItem::Picture: {
            const QImage &img = m_doc->image(it);
            if (it.backColor >= 0) {
                color(m_doc->backColor(it), false);
                rect(r);
                m_s += "f\n";
            }
            if (!img.isNull()) {
                if (it.pictureMode == PictureMode::Stretch) {
                    image(img, r, r);
                } else if (it.pictureMode == PictureMode::Zoom) {
                    image(img, fitted(img.size(), r), r);
                } else {
                    const double dpm = img.dotsPerMeterX() > 0 ? img.dotsPerMeterX() : 3780;
                    const double tw = 1440.0 / (dpm * 0.0254);
                    save();
                    clipTo(r);
                    image(img, QRectF(r.topLeft(), QSizeF(img.width() * tw, img.height() * tw)), r);
                    restore();
                }
            }
            if (it.pen > 0) {
                color(m_doc->foreColor(it), true);
                lineWidth(it.pen);
                rect(r);
                m_s += "S\n";
            }
            return true;
        }
        case PageItem::Text:
            if (it.backColor >= 0) {
                color(m_doc->backColor(it), false);
                rect(r);
                m_s += "f\n";
            }
            if (it.pen > 0) {
                color(Qt::black, true);
                lineWidth(it.pen);
                rect(r);
                m_s += "S\n";
            }
            if (!it.text.isEmpty())
                return text(it, r.adjusted(TextInset, 0, -TextInset, 0));
            return true;
        }
        return true;
    }

    static QRectF fitted(const QSizeF &img, const QRectF &box)
    {
        if (img.isEmpty())
            return box;
        const double s = std::min(box.width() / img.width(), box.height() / img.height());
        const QSizeF sz(img.width() * s, img.height() * s);
        return QRectF(box.x() + (box.width() - sz.width()) / 2, box.y() + (box.height() - sz.height()) / 2, sz.width(), sz.height());
    }

    void background(const Document &doc)
    {
        if (doc.background.isNull())
            return;
        const QRectF area(doc.marginLeft, doc.marginTop, doc.pageWidth - doc.marginLeft - doc.marginRight,
                          doc.pageHeight - doc.marginTop - doc.marginBottom);
        const QRectF at = fitted(doc.background.size(), area);
        image(doc.background, at);
    }

    // ------------------------------------------------ pictures

    // `box`: a picture item's box, by whose width a compressed file carries
    // the picture at screen resolution (200 dots to the inch); none for the
    // page's background, which is carried whole.
    void image(const QImage &source, const QRectF &at, const QRectF &box = {})
    {
        int width = source.width();
        if (m_compressed && !box.isEmpty() && source.width() * 1440.0 / std::max(1.0, box.width()) > 200)
            width = std::min(width, std::max(1, int(box.width() * 200.0 / 1440.0)));
        // A letterhead on every page is one image object of the file.
        const QString key = QString::number(source.cacheKey()) + QLatin1Char('/') + QString::number(width);
        int id = m_images.value(key);
        if (id == 0) {
            id = writeImage(width < source.width() ? source.scaledToWidth(width, Qt::SmoothTransformation) : source);
            m_images.insert(key, id);
        }
        save();
        putNum(m_s, at.width());
        m_s += " 0 0 ";
        putNum(m_s, -at.height());
        m_s += ' ';
        putNum(m_s, at.x());
        m_s += ' ';
        putNum(m_s, at.y() + at.height());
        m_s += " cm /I";
        m_s += QByteArray::number(id);
        m_s += " Do\n";
        restore();
    }

    int writeImage(const QImage &img)
    {
        const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
        bool translucent = false;
        if (img.hasAlphaChannel())
            for (int y = 0; y < argb.height() && !translucent; ++y) {
                const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
                for (int x = 0; x < argb.width(); ++x)
                    if (qAlpha(line[x]) != 255) {
                        translucent = true;
                        break;
                    }
            }
        const bool gray = argb.allGray();
        QByteArray pixels, mask;
        pixels.reserve(qsizetype(argb.width()) * argb.height() * (gray ? 1 : 3));
        for (int y = 0; y < argb.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x) {
                QRgb p = line[x];
                if (gray) {
                    pixels += char(qRed(p));
                } else {
                    pixels += char(qRed(p));
                    pixels += char(qGreen(p));
                    pixels += char(qBlue(p));
                }
                if (translucent)
                    mask += char(qAlpha(p));
            }
        }
        QByteArray extra;
        if (translucent) {
            const int maskId = newId();
            stream(maskId, mask,
                   " /Type /XObject /Subtype /Image /Width " + QByteArray::number(argb.width()) + " /Height "
                       + QByteArray::number(argb.height()) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Interpolate true",
                   true);
            extra = " /SMask " + QByteArray::number(maskId) + " 0 R";
        }
        const int id = newId();
        stream(id, pixels,
               " /Type /XObject /Subtype /Image /Width " + QByteArray::number(argb.width()) + " /Height "
                   + QByteArray::number(argb.height()) + (gray ? " /ColorSpace /DeviceGray" : " /ColorSpace /DeviceRGB")
                   + " /BitsPerComponent 8 /Interpolate true" + extra,
               true);
        return id;
    }

    // ------------------------------------------------ text

    bool text(const PageItem &it, const QRectF &box)
    {
        if (box.width() <= 0 || box.height() <= 0)
            return true;   // the painter draws nothing either
        const int flags = it.align | (it.wordWrap ? Qt::TextWordWrap : 0);
        if (plainRun(it, box.size(), flags, m_plain))
            return draw(m_plain, it, box);
        const FontSpec &font = m_doc->font(it);
        const TextKey key{it.text, font.family, font.size, font.bold, font.italic, box.width(), box.height(), flags};
        const TextRun *run = nullptr;
        auto found = m_textIndex.find(key);
        if (found != m_textIndex.end()) {
            m_textOrder.splice(m_textOrder.begin(), m_textOrder, found->second);
            run = &found->second->second;
        } else {
            TextRun made;
            if (!shape(it, box.size(), flags, made))
                return false;
            m_textOrder.emplace_front(key, std::move(made));
            m_textIndex.emplace(key, m_textOrder.begin());
            run = &m_textOrder.front().second;
            if (m_textOrder.size() > kKept) {
                m_textIndex.erase(m_textOrder.back().first);
                m_textOrder.pop_back();
            }
        }
        return draw(*run, it, box);
    }

    bool draw(const TextRun &r, const PageItem &it, const QRectF &box)
    {
        const TextRun *run = &r;
        if (run->lines.empty())
            return true;
        color(m_doc->foreColor(it), false);
        if (run->clip) {
            save();
            clipTo(box);
        }
        m_s += "BT\n";
        int face = -1;
        double size = 0;
        for (const TextRun::Line &l : run->lines) {
            if (l.face != face || l.size != size) {
                face = l.face;
                size = l.size;
                m_s += '/';
                m_s += m_faces[face]->resource;
                m_s += ' ';
                putNum(m_s, size);
                m_s += " Tf\n";
            }
            m_s += "1 0 0 -1 ";
            putNum(m_s, box.x() + l.dx, 3);
            m_s += ' ';
            putNum(m_s, box.y() + l.dy, 3);
            m_s += " Tm ";
            m_s += l.tj;
        }
        m_s += "ET\n";
        if (run->clip)
            restore();
        return true;
    }

    int faceFor(const QRawFont &raw, const QFont &wanted)
    {
        // The painter draws a bold or slanted face it does not have by changing outlines itself.
        if ((wanted.bold() && raw.weight() < QFont::DemiBold) || (wanted.italic() && raw.style() == QFont::StyleNormal))
            return -1;
        const QString key = raw.familyName() + QLatin1Char('|') + raw.styleName() + QLatin1Char('|')
            + QString::number(raw.weight()) + QLatin1Char('|') + QString::number(int(raw.style()));
        auto found = m_faceIndex.find(key);
        if (found != m_faceIndex.end())
            return found.value();
        auto face = std::make_unique<Face>();
        if (!face->load(raw)) {
            m_faceIndex.insert(key, -1);
            return -1;
        }
        face->resource = "F" + QByteArray::number(m_faces.size());
        m_faces.push_back(std::move(face));
        m_faceIndex.insert(key, int(m_faces.size()) - 1);
        return int(m_faces.size()) - 1;
    }

    // Pairs the shaped glyphs with the line's characters (`expected`, a
    // glyph a character by the font's own map): mostly one for one, a
    // ligature standing for the characters up to where the glyphs agree
    // again. The glyphs after the last character (blanks the line ends in)
    // are not shown. False when they cannot be paired.
    static bool match(Face &f, const QList<quint32> &glyphs, const QList<quint32> &expected, const QString &chars,
                      qsizetype *shown)
    {
        qsizetype j = 0, k = 0;
        for (; k < glyphs.size() && j < expected.size(); ++k) {
            if (glyphs[k] == expected[j]) {
                f.use(glyphs[k], chars.mid(j, 1));
                ++j;
                continue;
            }
            qsizetype m = 2;
            if (k + 1 < glyphs.size()) {
                while (j + m < expected.size() && expected[j + m] != glyphs[k + 1])
                    ++m;
                if (j + m >= expected.size())
                    return false;
            } else {
                m = expected.size() - j;
            }
            if (m > 4 || j + m > expected.size() || !f.use(glyphs[k], chars.mid(j, m)))
                return false;
            j += m;
        }
        if (j < expected.size())
            return false;
        *shown = k;
        return true;
    }

    // Amounts, names, places and most labels of a payslip are plain Latin,
    // and nearly every amount and name is new, so shaping each was a third of
    // the writer's time. Where the face shapes a text's characters one glyph
    // each (the glyph of the font's own map), each pair placed by the first
    // one's advance and the pair's kerning (no ligature, one face for all),
    // the layout of that text is exactly the sum of those advances and
    // kernings: the layout's positions are whole 64ths of a pixel, so adding
    // them in 64ths gives the same positions, widths and lines the layout
    // gives. A face's characters and pairs are tried (shaped once) the first
    // time a text holds them; a text with any character or pair the face does
    // not place so is shaped.
    static constexpr char16_t kPlainLimit = 0x250;   // Latin up to Extended-B
    static constexpr qint16 kUntried = std::numeric_limits<qint16>::min(), kShaped = kUntried + 1;
    static bool plainChar(char16_t u)
    {
        // Which characters may be: the test of each, made once.
        static const auto table = [] {
            std::array<bool, kPlainLimit> t{};
            for (char16_t c = 0; c < kPlainLimit; ++c) {
                if (c == u' ') {
                    t[c] = true;
                    continue;
                }
                if (c < 0x21 || (c >= 0x7f && c <= 0xa0) || c == 0xad)
                    continue;
                const QChar::Category k = QChar(c).category();
                t[c] = k != QChar::Mark_NonSpacing && k != QChar::Mark_SpacingCombining && k != QChar::Mark_Enclosing;
            }
            return t;
        }();
        return u < kPlainLimit && table[u];
    }
    struct PlainFace {
        FontSpec spec;
        QFont font;
        bool usable = false;
        int face = -1;
        double size = 0;
        QRawFont raw;
        qreal x0 = 0, y0 = 0, height = 0;
        qint8 state[kPlainLimit] = {};     // 0 not tried, 1 placed from its advance, -1 shaped
        quint32 glyph[kPlainLimit] = {};
        qint64 advance[kPlainLimit] = {};  // 64ths of a pixel
        std::vector<qint16> pairs;         // a pair [a * kPlainLimit + b]: its kerning in 64ths, or kUntried / kShaped
    };
    // A text of one or more characters of the set, shaped in one line: its
    // glyphs, their positions, its face, width and height. False when it is
    // not one glyph a character in one face.
    static bool shapeSample(const QString &text, const QFont &font, QList<quint32> &glyphs, QList<QPointF> &pos,
                            QRawFont &raw, qreal &width, qreal &height)
    {
        TextLines lines;
        const int flags = Qt::AlignLeft | Qt::AlignTop;
        if (!layOutAsDrawText(lines, text, font, QSizeF(1e6, 1e6), flags) || lines.layout->lineCount() != 1)
            return false;
        const QTextLine line = lines.layout->lineAt(0);
        const QList<QGlyphRun> runs = line.glyphRuns();
        if (runs.size() != 1 || runs.first().overline() || runs.first().underline() || runs.first().strikeOut()
            || runs.first().isRightToLeft())
            return false;
        glyphs = runs.first().glyphIndexes();
        pos = runs.first().positions();
        raw = runs.first().rawFont();
        width = line.naturalTextWidth();
        height = line.ascent() + line.descent();
        return glyphs.size() == text.size() && pos.size() == text.size() && lines.xoff.value(0) == 0 && lines.yoff == 0
            && !lines.clip && (text.back() == u' ' || line.horizontalAdvance() == width);
    }
    static bool whole64ths(qreal v) { return v * 64 == std::round(v * 64); }
    // The face's place of its first glyph and its line's height, from "0".
    static void startPlainFace(PlainFace &p)
    {
        QList<quint32> glyphs;
        QList<QPointF> pos;
        qreal width = 0;
        if (!shapeSample(QStringLiteral("0"), p.font, glyphs, pos, p.raw, width, p.height) || !whole64ths(width))
            return;
        p.x0 = pos[0].x();
        p.y0 = pos[0].y();
        p.size = p.raw.pixelSize();
        p.usable = true;
    }
    // Whether a character is placed from its advance, tried once.
    static bool plainUsable(PlainFace &p, char16_t u)
    {
        if (p.state[u] == 0) {
            p.state[u] = -1;
            QList<quint32> glyphs;
            QList<QPointF> pos;
            QRawFont raw;
            qreal width = 0, height = 0;
            // A blank's advance is where the glyph after it starts.
            const QString sample = u == u' ' ? QStringLiteral(" 0") : QString(QChar(u));
            if (!shapeSample(sample, p.font, glyphs, pos, raw, width, height) || !(raw == p.raw) || height != p.height
                || pos[0].x() != p.x0 || pos[0].y() != p.y0 || raw.glyphIndexesForString(QString(QChar(u))) != QList<quint32>{glyphs[0]})
                return false;
            const qreal advance = u == u' ' ? pos[1].x() - p.x0 : width;
            if (!whole64ths(advance) || !whole64ths(width) || (u == u' ' && (pos[1].y() != p.y0 || glyphs[1] != p.glyph[u'0'])))
                return false;
            p.glyph[u] = glyphs[0];
            p.advance[u] = qint64(std::round(advance * 64));
            p.state[u] = 1;
        }
        return p.state[u] > 0;
    }
    // Whether the second of two characters placed from their advances is
    // placed by the first one's advance and a kerning of the pair alone
    // (tried once); the kerning, 64ths of a pixel, in `kern`.
    static bool plainPair(PlainFace &p, char16_t a, char16_t b, qint64 &kern)
    {
        if (p.pairs.empty())
            p.pairs.assign(size_t(kPlainLimit) * kPlainLimit, kUntried);
        qint16 &known = p.pairs[size_t(a) * kPlainLimit + b];
        if (known == kUntried) {
            QList<quint32> glyphs;
            QList<QPointF> pos;
            QRawFont raw;
            qreal width = 0, height = 0;
            const QChar two[2] = {QChar(a), QChar(b)};
            bool ok = shapeSample(QString(two, 2), p.font, glyphs, pos, raw, width, height) && raw == p.raw
                && glyphs[0] == p.glyph[a] && glyphs[1] == p.glyph[b] && pos[0].x() == p.x0 && pos[0].y() == p.y0
                && whole64ths(pos[1].x()) && pos[1].y() == p.y0 && height == p.height;
            const qint64 k = ok ? qint64(std::round((pos[1].x() - p.x0) * 64)) - p.advance[a] : 0;
            ok = ok && k > kShaped && k <= std::numeric_limits<qint16>::max();
            // A line's width leaves out the blanks it ends in.
            if (ok && b != u' ')
                ok = width == qreal(p.advance[a] + k + p.advance[b]) / 64;
            known = ok ? qint16(k) : kShaped;
        }
        kern = known;
        return known != kShaped;
    }
    PlainFace &plainFace(const FontSpec &spec)
    {
        for (const auto &p : m_plainFaces)
            if (p->spec.size == spec.size && p->spec.bold == spec.bold && p->spec.italic == spec.italic
                && p->spec.underline == spec.underline && p->spec.family == spec.family)
                return *p;
        auto p = std::make_unique<PlainFace>();
        p->spec = spec;
        p->font = paintFont(spec);
        startPlainFace(*p);
        if (p->usable && plainUsable(*p, u'0')) {
            p->face = faceFor(p->raw, p->font);
            p->usable = p->face >= 0;
        } else {
            p->usable = false;
        }
        m_plainFaces.push_back(std::move(p));
        return *m_plainFaces.back();
    }
    // A plain text in one line, laid out from the face's kept advances;
    // false when the text is anything else or its face does not place it so.
    bool plainRun(const PageItem &it, const QSizeF &box, int flags, TextRun &out)
    {
        const QString &t = it.text;
        if (t.isEmpty() || t.size() > 256 || (flags & (Qt::TextWrapAnywhere | Qt::AlignJustify)) || t.front() == u' '
            || t.back() == u' ')
            return false;
        for (QChar c : t)
            if (!plainChar(c.unicode()))
                return false;
        if (size_t(it.font) >= m_plainByFont.size())
            m_plainByFont.resize(size_t(it.font) + 1, nullptr);
        PlainFace *&byFont = m_plainByFont[size_t(it.font)];
        if (!byFont)
            byFont = &plainFace(m_doc->font(it));
        PlainFace &n = *byFont;
        if (!n.usable)
            return false;
        qint64 total = 0, kern = 0;
        for (qsizetype k = 0; k < t.size(); ++k) {
            const char16_t u = t[k].unicode();
            if (!plainUsable(n, u) || (k > 0 && !plainPair(n, t[k - 1].unicode(), u, kern)))
                return false;
            total += n.advance[u] + (k > 0 ? kern : 0);
        }
        const qreal width = qreal(total) / 64;
        // Near its box's width the layout may break the line (a glyph's
        // overhang counts there): shaped.
        if ((flags & Qt::TextWordWrap) && width + n.size > box.width())
            return false;
        const qreal height = n.height;
        const qreal yoff = (flags & Qt::AlignBottom) ? box.height() - height
            : (flags & Qt::AlignVCenter)             ? (box.height() - height) / 2
                                                     : 0;
        const qreal xoff = (flags & Qt::AlignRight) ? box.width() - width : (flags & Qt::AlignHCenter) ? (box.width() - width) / 2 : 0;
        out.clip = !QRectF(QPointF(0, 0), box).contains(QRectF(xoff, yoff, width, height));
        // One line, its bytes written into the room the last plain text left.
        out.lines.resize(1);
        Face &f = *m_faces[n.face];
        TextRun::Line &l = out.lines.front();
        l.tj.clear();
        l.face = n.face;
        l.size = n.size;
        l.dx = xoff + n.x0;
        l.dy = yoff + n.y0;
        Bytes &tj = l.tj;
        tj += "[<";
        const double size = n.size;
        double pen = n.x0;
        qint64 at = 0;
        for (qsizetype k = 0; k < t.size(); ++k) {
            const char16_t u = t[k].unicode();
            const quint32 g = n.glyph[u];
            if (!f.use(g, t[k]))
                return false;
            const qreal x = n.x0 + qreal(at) / 64;
            if (k > 0) {
                const double adjust = std::round((pen - x) * 10000.0 / size) / 10.0;
                if (adjust != 0) {
                    tj += "> ";
                    putNum(tj, adjust, 1);
                    tj += " <";
                    pen -= adjust * size / 1000.0;
                }
            }
            putHex4(tj, g);
            pen += f.advance(g) * size / 1000.0;
            at += n.advance[u];
            if (k + 1 < t.size())
                at += n.pairs[size_t(u) * kPlainLimit + t[k + 1].unicode()];   // tried above: a kerning
        }
        tj += ">] TJ\n";
        return true;
    }
    // The text laid out as the painter lays it out, taken apart into glyph
    // runs: one TJ array a line, its glyphs advancing by the font's widths
    // and moved only where the layout placed them elsewhere.
    bool shape(const PageItem &it, const QSizeF &box, int flags, TextRun &out)
    {
        const QFont font = paintFont(m_doc->font(it));
        TextLines lines;
        if (!layOutAsDrawText(lines, it.text, font, box, flags))
            return cannot("text only the painter lays out");
        out.clip = lines.clip;
        const QString laid = lines.layout->text();
        for (int i = 0; i < lines.layout->lineCount(); ++i) {
            const QTextLine line = lines.layout->lineAt(i);
            const QList<QGlyphRun> runs = line.glyphRuns();
            if (runs.isEmpty())
                continue;
            if (runs.size() > 1)
                return cannot("a line in more than one face");
            const QGlyphRun &run = runs.first();
            if (run.overline() || run.underline() || run.strikeOut() || run.isRightToLeft())
                return cannot("decorated or right-to-left glyphs");
            const QRawFont raw = run.rawFont();
            const int face = faceFor(raw, font);
            if (face < 0)
                return cannot("a face without TrueType outlines, or one the painter emboldens or slants");
            Face &f = *m_faces[face];
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> pos = run.positions();
            if (glyphs.isEmpty() || glyphs.size() != pos.size())
                continue;
            // The glyphs must stand for the line's characters one for one,
            // so that the text read back from the file is the text drawn.
            QString chars = laid.mid(line.textStart(), line.textLength());
            while (!chars.isEmpty() && (chars.back().isSpace() || chars.back() == QChar::LineSeparator))
                chars.chop(1);
            const QList<quint32> expected = raw.glyphIndexesForString(chars);
            qsizetype shown = 0;
            if (!match(f, glyphs, expected, chars, &shown))
                return cannot("glyphs that do not stand for the characters");
            if (shown == 0)
                continue;
            const double size = raw.pixelSize();
            TextRun::Line l;
            l.face = face;
            l.size = size;
            l.dx = lines.xoff.at(i) + pos[0].x();
            l.dy = lines.yoff + pos[0].y();
            Bytes &tj = l.tj;
            tj += "[<";
            double pen = pos[0].x();
            for (qsizetype k = 0; k < shown; ++k) {
                if (std::abs(pos[k].y() - pos[0].y()) > 0.001)
                    return cannot("glyphs off the baseline");
                if (k > 0) {
                    // Tenths of a thousandth of the em: where the painter puts the glyph, to a hundredth of a twip.
                    const double adjust = std::round((pen - pos[k].x()) * 10000.0 / size) / 10.0;
                    if (adjust != 0) {
                        tj += "> ";
                        putNum(tj, adjust, 1);
                        tj += " <";
                        pen -= adjust * size / 1000.0;
                    }
                }
                putHex4(tj, glyphs[k]);
                pen += f.advance(glyphs[k]) * size / 1000.0;
            }
            tj += ">] TJ\n";
            out.lines.push_back(std::move(l));
        }
        return true;
    }

    // ------------------------------------------------ objects

    int newId()
    {
        m_offsets.push_back(0);
        return int(m_offsets.size());
    }
    // Objects go to the file in the order they are made; while a stream
    // before them is still being deflated they wait in `m_pending`.
    struct Pending {
        int id = 0;
        QByteArray bytes;                      // an object: all of it; a stream: its data when not deflated
        QByteArray extra;                      // a stream: its dictionary's other entries
        std::shared_ptr<Deflater::Job> job;    // a deflated stream
        bool stream = false;
    };
    void obj(int id, const QByteArray &body)
    {
        QByteArray bytes = QByteArray::number(id) + " 0 obj\n" + body + "\nendobj\n";
        if (!m_pending.empty()) {
            m_pending.push_back({id, std::move(bytes), {}, {}, false});
            return;
        }
        m_offsets[id - 1] = m_pos;
        put(bytes);
    }
    void stream(int id, const QByteArray &data, const QByteArray &extra, bool compress)
    {
        Pending p{id, {}, extra, {}, true};
        if (compress)
            p.job = m_deflater.start(data);
        else
            p.bytes = data;
        m_pending.push_back(std::move(p));
        settle(kAhead);
    }
    // Writes the waiting objects up to the first stream still being
    // deflated, then waits until at most `left` objects wait.
    void settle(size_t left)
    {
        while (!m_pending.empty()) {
            Pending &p = m_pending.front();
            if (p.job && !m_deflater.done(*p.job)) {
                if (m_pending.size() <= left)
                    return;
                m_deflater.wait(*p.job);
            }
            m_offsets[p.id - 1] = m_pos;
            if (!p.stream) {
                put(p.bytes);
            } else {
                const QByteArray &z = p.job ? p.job->out : p.bytes;
                put(QByteArray::number(p.id) + " 0 obj\n<< /Length " + QByteArray::number(z.size())
                    + (p.job ? " /Filter /FlateDecode" : "") + p.extra + " >>\nstream\n");
                put(z);
                put("\nendstream\nendobj\n");
            }
            m_pending.pop_front();
        }
    }
    void put(const QByteArray &b)
    {
        if (m_out.write(b) != b.size())
            m_failed = true;
        m_pos += b.size();
    }

    static constexpr size_t kKept = 4096;
    const Document *m_doc = nullptr;
    static constexpr size_t kAhead = 16;   // objects that may wait for the deflating threads
    QIODevice &m_out;
    bool m_compressed;
    bool m_failed = false;
    qint64 m_pos = 0;
    std::vector<qint64> m_offsets;
    Bytes m_s;   // the page being written
    State m_state;
    std::vector<State> m_saved;
    std::vector<std::unique_ptr<Face>> m_faces;
    QHash<QString, int> m_faceIndex;
    QHash<QString, int> m_images;
    std::vector<std::unique_ptr<PlainFace>> m_plainFaces;
    std::vector<PlainFace *> m_plainByFont;   // by the document's font index
    Deflater m_deflater;
    std::deque<Pending> m_pending;
    TextRun m_plain;   // the last plain text's run
    std::list<std::pair<TextKey, TextRun>> m_textOrder;   // most recently drawn first
    std::unordered_map<TextKey, std::list<std::pair<TextKey, TextRun>>::iterator, TextKeyHash> m_textIndex;
};

} // namespace

QByteArray pdfMetadata(const QString &title, const QString &author)
{
    auto esc = [](const QString &s) { return s.toHtmlEscaped().toUtf8(); };
    QByteArray x;
    x += "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:pdf='http://ns.adobe.com/pdf/1.3/'>"
         "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>";
    x += esc(title);
    x += "</rdf:li></rdf:Alt></dc:title><dc:creator><rdf:Seq><rdf:li>";
    x += esc(author);
    x += "</rdf:li></rdf:Seq></dc:creator><pdf:Producer>Kovra</pdf:Producer></rdf:Description></rdf:RDF></x:xmpmeta>\n"
         "<?xpacket end='w'?>";
    return x;
}

OwnPdf writeOwnPdf(const Document &doc, QIODevice &out, bool compressed, const PageProgress &progress, QString *why)
{
    Writer w(out, compressed);
    w.m_title = doc.title;
    w.m_xmp = pdfMetadata(doc.title, doc.author);
    const OwnPdf result = w.write(doc, progress);
    if (why)
        *why = w.m_why;
    return result;
}

} // namespace kovra::report
