#pragma once
// The items of the menu "&Maticni podaci" (and the "F3 Radnici" button) that
// open the windows of the worker register and the code tables, and the
// payroll options of "&Sistem".

namespace kovra::mainwin {

class FrmMain;

// Enables and connects the items whose windows exist.
void poveziMaticnePodatke(FrmMain &f);
// "&1. Radnici": the worker list over the main window; afterwards the run
// is read again and the worker that was current is found again.
void prikaziRadnike(FrmMain &f);

} // namespace kovra::mainwin
