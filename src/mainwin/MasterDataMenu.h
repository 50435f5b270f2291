#pragma once
// The items of the menu "&Maticni podaci" (and the "F3 Radnici" button) that
// open the windows of the worker register and the code tables, and the
// payroll options of "&Sistem".

#include <functional>

class QWidget;

namespace kovra::mainwin {

class FrmMain;

// Runs a menu command; a failure that reaches it is shown in the plain
// message box with its number ("Greska br. ") and the command ends.
void izMenija(const std::function<void()> &radnja);

// "&0. Podaci o firmi", and the employer's data asked for at the first start
// of a new company: the employer window, after which the contribution rates
// follow the municipality the employer's data name.
void podaciOFirmi(QWidget *owner);

// Enables and connects the items whose windows exist.
void poveziMaticnePodatke(FrmMain &f);
// "&1. Radnici": the worker list over the main window; afterwards the lines
// of the workers saved or deleted there are read again (the whole run when
// most were), nothing when none was, and the worker that was current is
// found again.
void prikaziRadnike(FrmMain &f);
// Runs a window over the run, then reads the run again and stands on the
// worker that was current before it.
void naIstomRadniku(FrmMain &f, const std::function<void()> &prozor);
// "Sati" and "&6. Obračun preko sati": the per-worker entry on the run's lines.
void ObracunPrekoSati(FrmMain &f);
// "Import sati iz evidencije RIS": refused for a closed run; after the
// import's "Obračun" the run is read again.
void ImportSatiRis(FrmMain &f);


} // namespace kovra::mainwin
