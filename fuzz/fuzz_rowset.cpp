// Persisted-XML rowsets: any file either loads into a set whose every row
// holds one value per field, or is refused with kovra::Error; a loaded set
// saves and loads again.

#include "FuzzSupport.h"
#include "platform/db/PersistXml.h"
#include "platform/types/Error.h"

#include <QBuffer>

using namespace kovra;
using namespace kovra::db;

// Makes a round trip: the input is read as a rowset, its values are visited, and the set is
// written to memory and read back. Only the first read may refuse; after it, a kovra::Error from
// the write or the second read is reported as broken. The closing comparison covers field and row
// counts, not values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray in = kovra::fuzz::bytes(data, size);
    QBuffer buf(&in);
    buf.open(QIODevice::ReadOnly);
    RecordsetPtr rs;
    try {
        rs = PersistXml::read(buf, QStringLiteral("fuzz.xml"));
    } catch (const kovra::Error &) {
        return 0;
    }
    const int fields = rs->fieldCount();
    // The text is dropped; the point is that each row answers for each field.
    for (int r = 0; r < rs->recordCount(); ++r)
        for (int f = 0; f < fields; ++f)
            (void)rs->valueAt(r, f).toString();
    QByteArray again;
    {
        // The buffer writes straight into the array, so it is closed before that array is read.
        QBuffer out(&again);
        out.open(QIODevice::WriteOnly);
        try {
            PersistXml::write(*rs, out);
        } catch (const kovra::Error &e) {
            kovra::fuzz::broken("a loaded set could not be written", e.description());
        }
    }
    QBuffer back(&again);
    back.open(QIODevice::ReadOnly);
    try {
        RecordsetPtr rs2 = PersistXml::read(back, QStringLiteral("again.xml"));
        if (rs2->fieldCount() != fields || rs2->recordCount() != rs->recordCount())
            kovra::fuzz::broken("a saved set reads back with other fields or rows");
    } catch (const kovra::Error &e) {
        kovra::fuzz::broken("a saved set does not read back", e.description() + QLatin1Char('\n') + QString::fromUtf8(again));
    }
    return 0;
}
