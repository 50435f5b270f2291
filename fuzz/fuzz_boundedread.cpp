// A statement of outside text read from an embedded file within bounds (the
// attendance query): any text either gives a set whose every row holds one
// value per field, within the bounds on rows and bytes, or is refused with
// kovra::Error; either way the file is unchanged and the connection may
// write again afterwards.

#include "FuzzSupport.h"
#include "platform/db/Connection.h"
#include "platform/db/ReadOnlyAccess.h"
#include "platform/db/Recordset.h"
#include "platform/types/Error.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

using namespace kovra;
using namespace kovra::db;

namespace {

constexpr int kRows = 2000;
constexpr qint64 kBytes = 1 << 20;

Connection &conn()
{
    static std::unique_ptr<QTemporaryDir> dir;
    // Never destroyed: the driver it stands on goes with the application at exit.
    static Connection *c = nullptr;
    if (!c) {
        fuzz::ensureApplication(false);
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kovra-fuzz-XXXXXX"));
        c = new Connection;
        c->createEmbedded(dir->filePath(QStringLiteral("evidencija.db")));
        c->execute(QStringLiteral("CREATE TABLE sati (mnr INTEGER, vp TEXT, pyear TEXT, pmonth TEXT, cvalue REAL)"));
        c->execute(QStringLiteral("INSERT INTO sati VALUES (1, '01', '2024', '11', 160), (2, '07', '2024', '11', 'osam')"));
    }
    return *c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Connection &c = conn();
    const QString sql = QString::fromUtf8(kovra::fuzz::bytes(data, size));
    ReadLimits limits;
    limits.timeoutSeconds = 2;
    limits.maxRows = kRows;
    limits.maxValueBytes = 4096;
    limits.maxBytes = kBytes;
    try {
        const RecordsetPtr rs = queryReadOnly(c, sql, {QStringLiteral("2024"), QStringLiteral("11")}, limits);
        if (rs->recordCount() > kRows)
            kovra::fuzz::broken("more rows than the bound", sql);
        qint64 bytes = 0;
        for (int r = 0; r < rs->recordCount(); ++r)
            for (int f = 0; f < rs->fieldCount(); ++f)
                bytes += rs->valueAt(r, f).toString().toUtf8().size();
        if (bytes > kBytes)
            kovra::fuzz::broken("more bytes than the bound", sql);
    } catch (const kovra::Error &) {
    }
    if (c.transactionLevel() != 0)
        kovra::fuzz::broken("a transaction left open", sql);
    try {
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM sati")).toInt() != 2)
            kovra::fuzz::broken("the file changed", sql);
        c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS pisanje (a INTEGER)"));
    } catch (const kovra::Error &e) {
        kovra::fuzz::broken("the connection no longer reads or writes", sql + QLatin1Char('\n') + e.description());
    }
    return 0;
}
