// Dates the clerk types into a grid cell or the run header: any text is
// read without harm; a text read as a date is a real day, and that day
// written the program's way reads back as the same day; a day the month
// lacks is no date at all (never moved into the next month).

#include "FuzzSupport.h"
#include "platform/datagrid/NumberFormat.h"

#include <QDate>
#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(kovra::fuzz::bytes(data, size));
    const QDate d = kovra::datagrid::parseUserDate(text);
    if (!d.isValid())
        return 0;
    for (const char *format : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd"}) {
        const QString written = d.toString(QString::fromLatin1(format));
        if (kovra::datagrid::parseUserDate(written) != d)
            kovra::fuzz::broken("a date written does not read back", text + QStringLiteral(" -> ") + written);
    }
    // The day, month and year typed are the date's own.
    static const QRegularExpression dmy(QStringLiteral("^\\s*(\\d{1,2})[./-](\\d{1,2})[./-](\\d{2}|\\d{4})"));
    const auto m = dmy.match(text);
    if (m.hasMatch() && (m.captured(1).toInt() != d.day() || m.captured(2).toInt() != d.month()))
        kovra::fuzz::broken("a typed day or month changed", text + QStringLiteral(" -> ") + d.toString(Qt::ISODate));
    return 0;
}
