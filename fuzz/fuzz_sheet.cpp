// Workbook files (the net-pay import): any file content is read without
// harm. The reader answers either rows or a message, never both, and the
// same file gives the same answer twice; the format is taken from the
// content (Excel 97-2003 compound document or .xlsx zip), so one harness
// reaches both readers. An Excel 97-2003 file is parsed by the reading
// process kovra-xlsread: what this harness sees of it is the program's side
// (starting it, taking its answer back, a crash of it becoming a message).

#include "FuzzSupport.h"
#include "platform/sheet/SheetRows.h"

#include <QFile>
#include <QTemporaryDir>

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("obracun.xls"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const sheet::SheetRows a = sheet::readWorkbookSheet(path, QStringLiteral("List1"));
    if (a.ok != a.error.isEmpty())
        kovra::fuzz::broken("a read is either rows or a message", a.error);
    if (!a.ok && !a.rows.isEmpty())
        kovra::fuzz::broken("a refused file gave rows");
    const sheet::SheetRows b = sheet::readWorkbookSheet(path, QStringLiteral("List1"));
    if (a.ok != b.ok || a.rows != b.rows || a.error != b.error)
        kovra::fuzz::broken("the same file read twice gave two answers");
    return 0;
}
