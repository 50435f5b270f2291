/*
 * Looks through the stored values of date columns for text that is no date. nisuDatumi takes the
 * columns from the program's schema, skips those the database lacks, and passes each distinct
 * value, read as text, to jeDatum. It only reads from the connection.
 */
#include "DateColumns.h"

#include "mainwin/schema/AllTables.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/db/Sql.h"

#include <QDate>
#include <QRegularExpression>

namespace kovra::test {

namespace {

// A date as either engine gives it back in text: "yyyy-MM-dd", optionally
// followed by a time.
bool jeDatum(const QString &tekst)
{
    // Takes "2024-10-01" and "2024-10-01T08:30", but not "2024" or "45566".
    static const QRegularExpression oblik(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})([ T]\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?)?$"));
    const auto m = oblik.match(tekst.trimmed());
    if (!m.hasMatch())
        return false;
    // The pattern checks digits only; "2024-02-30" passes it and is turned down here as an invalid
    // date.
    const QDate d = QDate::fromString(m.captured(1), Qt::ISODate);
    return d.isValid() && d.year() >= 1900 && d.year() <= 2100;
}

} // namespace

QStringList nisuDatumi(kovra::db::Connection &c)
{
    // A registry of its own: the program's global one is not touched.
    kovra::db::SchemaRegistry reg;
    kovra::mainwin::registerAllTables(reg);
    kovra::mainwin::registerAllSystemTables(reg);
    const kovra::db::Catalog kat(c);
    QStringList losi;
    for (const auto *t : reg.tables()) {
        if (!kat.hasTable(t->name))
            continue;
        for (const auto &k : t->columns) {
            if (k.type != kovra::db::ColType::Date || !kat.hasColumn(t->name, k.name))
                continue;
            const QString kol = kovra::db::sql::name(k.name);
            // The cast shows what is stored, before any conversion to a date could hide it.
            // DISTINCT lists a bad value once per column, however many rows hold it, and a missing
            // date is not counted as bad.
            auto rs = c.query(QStringLiteral("SELECT DISTINCT CAST(%1 AS TEXT) FROM %2 WHERE %1 IS NOT NULL")
                                  .arg(kol, kovra::db::sql::name(t->name)));
            for (; !rs->eof(); rs->moveNext()) {
                // An empty string is not NULL, so it comes this far, fails the check and is listed
                // as ''.
                const QString v = rs->value(0).toString();
                if (!jeDatum(v))
                    losi << QStringLiteral("%1.%2 = %3").arg(t->name, k.name, v.isEmpty() ? QStringLiteral("''") : v);
            }
        }
    }
    return losi;
}

} // namespace kovra::test
