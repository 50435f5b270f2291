#pragma once
// The set-up that the window tests of a payroll run share: each case starts
// with no current run and a started dialog script and ends with both
// cleared; a case opens the fixture database as the payroll database the way
// the main window finds it, declining the statutory rate changes it offers
// on opening (the fixture holds the rates of its own months).

#include "PayrollFixture.h"

namespace kovra::test {

// A case's init(): no current run, the dialog script started.
void pocetakSlucaja();
// A case's cleanup(): the dialog script stopped, the core state reset.
void krajSlucaja();

// postaviPlateKonekciju, then the next five questions (the rate changes, when
// offered) answered No.
void otvoriPlate(TestDb &db, StanjeJezgra stanje = StanjeJezgra::Ponisti);

// otvoriPlate, then the engine on the fixture's open run (November 2024)
// with that month's rates read.
void otvoriPlateNaOtvorenomObracunu(TestDb &db);

} // namespace kovra::test
