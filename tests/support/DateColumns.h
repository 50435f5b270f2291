#pragma once
// Test support: every value of a date column reads back as a date.
//
// SQLite keeps whatever a statement hands it, so a date written through the
// wrong cast (a number, a year alone) is stored without a complaint and only
// shows up later as a wrong or missing date. The program's schema says which
// columns are dates; this reads each of them back on the connection given.
//
// Use:  const QStringList losi = kovra::test::nisuDatumi(conn);
//       QVERIFY2(losi.isEmpty(), qPrintable(losi.join('\n')));

#include <QStringList>

namespace kovra::db { class Connection; }

namespace kovra::test {

// "Table.Column = value" for every stored value of a date column (of the
// payroll and system tables that exist on `c`) that is not a date, or a
// date whose year lies outside 1900..2100.
QStringList nisuDatumi(kovra::db::Connection &c);

} // namespace kovra::test
