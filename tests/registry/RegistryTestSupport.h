#pragma once
// What the register's tests share: the test database as the program's
// payroll connection, and modal windows driven by a function instead of
// waiting on screen.

#include "Pregled.h"
#include "PayrollFixture.h"
#include "TestDb.h"

#include "platform/types/Money.h"

#include <QDialog>
#include <functional>

namespace kovra::test {

// Each modal window shown from now on is handed to `f`, which drives it;
// a window still open afterwards is closed as by Esc.
void skriptaModalno(std::function<void(QDialog &)> f);
// A column of a worker's line of the fixture's open run (0 when empty).
kovra::Money linijaOtvorenog(kovra::db::Connection &c, const char *kolona, const char *radnik);

} // namespace kovra::test
