#pragma once
// A payroll database for tests, on either engine, built from the blank
// schema (every table, view and seed row of a new employer) plus a few
// workers, code rows and two runs:
//
//   workers  "0001" status 1 (employed, Podgorica "018", gross 1000.00)
//            "0002" status 2 (newly employed, Nikšić "013", gross 800.00)
//            "0003" status 3 (non-resident, Podgorica, gross 1500.00)
//            "0004" status 4 (not employed, Bar "002", gross 300.00)
//   units    "001" Uprava, "002" Proizvodnja
//   run 1    October 2024, closed (`Zakljucen` 1), paid 5 November 2024
//   run 2    November 2024, open, paid 5 December 2024
//   lines    one per worker and run, regular hours = the run's fund, and
//            amounts worked out by hand from the gross under the rates of
//            October 2024 (contributions 10 % + 0.5 % employee, 0.5 % +
//            0.2 % employer; tax 9 % above 700 and 15 % above 1000; none of
//            either for status 4). They are sample data, not the engine's
//            results.
//
// Use:  auto db = kovra::test::PayrollFixture::create(engine); if (!db) return;
//       db->conn() ...

#include "TestDb.h"

#include "platform/db/Schema.h"
#include "platform/types/Money.h"
#include "platform/types/Value.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace kovra::test {

class PayrollFixture {
public:
    // nullptr (after QSKIP/QFAIL) when PostgreSQL is not available.
    static std::unique_ptr<TestDb> create(Engine e);

    // An empty database with only the blank schema and seed rows.
    static std::unique_ptr<TestDb> createBlank(Engine e);

    // A database whose tables are those of the payroll registry after `edit`
    // has changed the list of their definitions (columns or whole tables
    // taken away, as an older database lacks them): no views, no rows. For
    // tests of the upgrades.
    using TableList = QList<kovra::db::TableDef>;
    static std::unique_ptr<TestDb> createFromSchema(Engine e, const std::function<void(TableList &)> &edit);
    // Helpers for `edit`: the definition of a table, and taking columns or a table away.
    static kovra::db::TableDef &table(TableList &l, const QString &name);
    static void dropColumns(TableList &l, const QString &table, const QStringList &columns);
    static void dropTable(TableList &l, const QString &table);

    static QStringList workers() { return {"0001", "0002", "0003", "0004"}; }
    static constexpr int closedRun = 1;
    static constexpr int openRun = 2;
};

// The database becomes the core state's payroll connection (a second
// connection on the same database) with its kind and connection text, and
// the engine reads the rates again from it. The core state is reset first,
// unless the test has set it up (folders, names) and asks to keep it.
enum class StanjeJezgra { Ponisti, Zadrzi };
void postaviPlateKonekciju(TestDb &db, StanjeJezgra stanje = StanjeJezgra::Ponisti);
// The same from a connection text, as a second workstation's process opens
// the database the test made.
void postaviPlateKonekciju(const QString &veza, Engine e, StanjeJezgra stanje = StanjeJezgra::Ponisti);

// An amount written with a decimal point ("612.37").
kovra::Money iznos(const char *tekst);
// An amount read from a column or a sum: 0 when it is empty (Null, "").
kovra::Money iznos(const kovra::Value &v);

} // namespace kovra::test
