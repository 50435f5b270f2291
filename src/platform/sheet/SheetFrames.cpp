/*
 * Turns a sheet into one byte string and back, for passing it between processes. The writer emits
 * the signature, then either a single refusal or the rows with their cells and a closing frame.
 * The parser walks the same layout, checking each length and limit before it stores anything, and
 * returns rows only once the closing frame ends the input exactly.
 */
#include "SheetFrames.h"

#include <QStringDecoder>

namespace kovra::sheet {

namespace {

const QByteArray kMagic("KXLS1\n");
constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;
// 32,767 UTF-16 units take at most 98,301 bytes in UTF-8, which fits.
constexpr quint32 kMaxCell = 128 * 1024;
constexpr quint32 kMaxMessage = 4 * 1024;

void frame(QByteArray &out, char tag, const QByteArray &payload = {})
{
    // A payload of 300 bytes gets the length bytes 00 00 01 2C.
    const quint32 n = quint32(payload.size());
    out.append(tag);
    out.append(char((n >> 24) & 0xFF));
    out.append(char((n >> 16) & 0xFF));
    out.append(char((n >> 8) & 0xFF));
    out.append(char(n & 0xFF));
    out.append(payload);
}

// The text of a payload; false when it is not UTF-8 (a byte order mark is
// part of the text).
bool utf8(const QByteArray &payload, QString *text)
{
    // Stateless makes a sequence cut off at the end an error instead of holding it for a next
    // call.
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    *text = d(payload);
    return !d.hasError();
}

} // namespace

QByteArray frameSheet(const SheetRows &s)
{
    QByteArray out = kMagic;
    if (!s.ok) {
        // A thousand characters are at most 3,000 bytes (a cut pair becomes one replacement character).
        frame(out, 'E', s.error.left(1000).toUtf8());
        return out;
    }
    for (const QStringList &row : s.rows) {
        frame(out, 'R');
        for (const QString &cell : row)
            frame(out, 'C', cell.toUtf8());
    }
    frame(out, 'K');
    return out;
}

SheetRows unframeSheet(const QByteArray &frames, const QString &path)
{
    SheetRows bad;
    bad.error = QStringLiteral("Fajl %1 se ne može pročitati: čitanje Excel 97-2003 radne sveske nije uspelo").arg(path);
    if (!frames.startsWith(kMagic))
        return bad;
    SheetRows out;
    qsizetype at = kMagic.size();
    const qsizetype end = frames.size();
    while (at < end) {
        if (end - at < 5)
            return bad;
        const char tag = frames.at(at);
        // Through quint8 first: where char is signed, a byte from 0x80 up would otherwise extend
        // its sign over the higher length bytes.
        const auto byte = [&](qsizetype i) { return quint32(quint8(frames.at(at + i))); };
        const quint32 n = (byte(1) << 24) | (byte(2) << 16) | (byte(3) << 8) | byte(4);
        at += 5;
        // Compared with what remains, so a huge length cannot overflow a sum with the position.
        if (quint64(n) > quint64(end - at))
            return bad;
        const QByteArray payload = frames.mid(at, qsizetype(n));
        at += qsizetype(n);
        switch (tag) {
        case 'R':
            if (n != 0 || out.rows.size() >= kMaxRows)
                return bad;
            out.rows.append(QStringList());
            break;
        case 'C':
        {
            QString text;
            // A cell needs an open row; the size test runs before the append, so the 256th cell
            // passes and the 257th refuses the sheet.
            if (out.rows.isEmpty() || n > kMaxCell || out.rows.last().size() >= kMaxColumns || !utf8(payload, &text))
                return bad;
            out.rows.last().append(text);
            break;
        }
        case 'K':
            // No rows at all is still a good sheet, but a byte after this frame is not.
            if (n != 0 || at != end)
                return bad;
            out.ok = true;
            return out;
        case 'E': {
            // A refusal stands alone: rows before it or bytes after it break the format.
            if (n > kMaxMessage || at != end || !out.rows.isEmpty())
                return bad;
            QString message;
            if (!utf8(payload, &message) || (message = message.trimmed()).isEmpty())
                return bad;
            SheetRows refused;
            refused.error = message;
            return refused;
        }
        default:
            return bad;
        }
    }
    return bad;   // cut short: no last frame
}

} // namespace kovra::sheet
