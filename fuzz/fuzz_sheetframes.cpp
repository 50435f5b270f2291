// The answer of the .xls reading process (the net-pay import): whatever a
// process that read a hostile file writes is taken back without harm. A
// read is either rows or a message, never both, and a sheet taken back goes
// through the frames again unchanged.

#include "FuzzSupport.h"
#include "platform/sheet/SheetFrames.h"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = QStringLiteral("obracun.xls");
    const sheet::SheetRows a = sheet::unframeSheet(in, path);
    if (a.ok != a.error.isEmpty())
        kovra::fuzz::broken("a read is either rows or a message", a.error);
    if (!a.ok && !a.rows.isEmpty())
        kovra::fuzz::broken("a refused answer gave rows");
    const sheet::SheetRows b = sheet::unframeSheet(sheet::frameSheet(a), path);
    if (a.ok != b.ok || a.rows != b.rows || a.error != b.error)
        kovra::fuzz::broken("a sheet framed again read back otherwise", b.error);
    return 0;
}
