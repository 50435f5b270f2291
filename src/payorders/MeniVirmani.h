#pragma once
// The main window's command "&2. Virmani": asks whether the orders are to
// be written anew from the run, regenerates them on yes (showing the one
// warning of what needs the operator's attention), then opens a new order
// window whatever the answer.

#include <QtGlobal>

class QWidget;

namespace kovra::payorders {

class FrmVirman;

// `broj`: the current run. Returns the window opened, or nullptr when none
// could be (no run, or the orders could not be read).
FrmVirman *VirmaniIzMenija(QWidget *owner, qint32 broj);

} // namespace kovra::payorders
