// A line of the server's COPY text form, as the marks by value read a run's
// rows: whatever the line, it is either refused or split into exactly the
// columns asked, each text ending in a NUL within the buffer; and the fields
// written again as COPY writes them read back as the same fields. Split
// where it lies (libpq's own bytes of the line and a NUL, nothing more), it
// reads nothing past them and gives the same fields.

#include "FuzzSupport.h"
#include "platform/db/PgRows.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace kovra;

namespace {

// The fields as COPY writes them: escapes for the backslash and the
// control characters it escapes, \N for null, tabs between, a line end.
QByteArray asCopyWrites(const std::vector<db::pgrows::CopyField> &fields)
{
    QByteArray line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += '\t';
        const db::pgrows::CopyField &f = fields[i];
        if (f.null) {
            line += "\\N";
            continue;
        }
        for (int k = 0; k < f.length; ++k) {
            const char c = f.text[k];
            switch (c) {
            case '\\': line += "\\\\"; break;
            case '\b': line += "\\b"; break;
            case '\f': line += "\\f"; break;
            case '\n': line += "\\n"; break;
            case '\r': line += "\\r"; break;
            case '\t': line += "\\t"; break;
            case '\v': line += "\\v"; break;
            default: line += c;
            }
        }
    }
    return line + '\n';
}

QList<QByteArray> texts(const std::vector<db::pgrows::CopyField> &fields)
{
    QList<QByteArray> t;
    for (const db::pgrows::CopyField &f : fields)
        t << (f.null ? QByteArray() : QByteArray(f.text, f.length).prepend('='));
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte: how many columns are asked (some never fit).
    const int columns = int(data[0]) - 1;
    const QByteArray line = kovra::fuzz::bytes(data + 1, size - 1);
    std::vector<char> buffer;
    std::vector<db::pgrows::CopyField> fields;
    const bool readable = db::pgrows::splitCopyLine(line.constData(), int(line.size()), columns, &buffer, &fields);
    // The same line where it lies, into fields a line of as many nulls
    // filled first (a reading reuses them line after line).
    std::vector<db::pgrows::CopyField> inPlace(size_t(columns > 0 ? columns : 0), {"", 0, true});
    std::unique_ptr<char[]> bytes(new char[size_t(line.size()) + 1]);
    std::memcpy(bytes.get(), line.constData(), size_t(line.size()));
    bytes[size_t(line.size())] = '\0';
    const bool readableInPlace =
        db::pgrows::splitCopyLine(line.isEmpty() ? nullptr : bytes.get(), int(line.size()), columns, &inPlace);
    if (readableInPlace != readable)
        kovra::fuzz::broken("a line split where it lies read otherwise than its copy");
    if (!readable)
        return 0;
    if (texts(inPlace) != texts(fields))
        kovra::fuzz::broken("a line split where it lies gave other fields than its copy");
    for (const db::pgrows::CopyField &f : inPlace) {
        if (!f.null && (f.text < bytes.get() || f.text + f.length > bytes.get() + line.size() || f.text[f.length] != '\0'))
            kovra::fuzz::broken("a text split where it lies outside its line or without its end");
    }
    if (int(fields.size()) != columns)
        kovra::fuzz::broken("a line read gave another number of columns");
    for (const db::pgrows::CopyField &f : fields) {
        if (f.null)
            continue;
        if (f.length < 0 || f.text < buffer.data() || f.text + f.length >= buffer.data() + buffer.size()
            || f.text[f.length] != '\0')
            kovra::fuzz::broken("a text outside its buffer or without its end");
    }
    const QByteArray again = asCopyWrites(fields);
    std::vector<char> buffer2;
    std::vector<db::pgrows::CopyField> fields2;
    if (!db::pgrows::splitCopyLine(again.constData(), int(again.size()), columns, &buffer2, &fields2)
        || texts(fields2) != texts(fields))
        kovra::fuzz::broken("fields written again as COPY writes them read back otherwise", QString::fromLatin1(again.toHex()));
    return 0;
}
