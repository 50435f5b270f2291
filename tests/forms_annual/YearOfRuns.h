#pragma once
// A payroll year for the annual forms' tests, on top of the payroll fixture:
// runs of January to June 2025 whose lines are copies of the fixture's
// October 2024 lines, with
//   worker "0005" (Marić Jelena) hired on 10 March 2025: lines from March;
//   worker "0003" leaving on 20 April 2025: lines up to April;
//   worker "0001" on sick leave (40 hours up to 60 days) in May;
//   worker "0004" (status 4) paid without pension contributions;
// and, with `ioppd`, the monthly IOPPD returns filled from those runs by the
// program's own fill. Run numbers are 100 + the month.

#include "platform/types/Money.h"

#include <QDate>
#include <QString>
#include <memory>

namespace kovra::db { class Connection; }

namespace kovra::test {

constexpr int kPrviMesec = 1, kPoslednjiMesec = 6;
inline int brojObracuna(int mesec) { return 100 + mesec; }
inline QString godinaTesta() { return QStringLiteral("2025"); }
inline QString jmbgNovog() { return QStringLiteral("0505995215055"); }

void dodajGodinuObracuna(kovra::db::Connection &c, bool ioppd);

class TestDb;

// For the window tests: the report definitions copied into `folder`, the
// program and number locale as an employer runs them.
void pripremiFolderProzora(const QString &folder);
// A SQLite payroll database with the half year (and, with `ioppd`, its
// returns) made the program's payroll connection, with the data folder,
// report file and employer record the windows and reports read.
std::unique_ptr<TestDb> otvoriGodinuZaProzore(const QString &folder, bool ioppd);
// What the windows' tests leave behind: the core and register state.
void zatvoriGodinuZaProzore(std::unique_ptr<TestDb> &db);

// A sum of one column over the year's run lines of a worker.
kovra::Money zbirLinija(kovra::db::Connection &c, const QString &kolona, const QString &radnik);

} // namespace kovra::test
