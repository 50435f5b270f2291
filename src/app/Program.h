#pragma once
// The program's composition root: everything set up before the first
// window. `main` calls it, and so do the tests and the benchmarks, so that
// they run the program that ships: the same schema registry, the same hooks
// between the subsystems, the same message handlers, locale and options.

namespace kovra::mainwin {
class FrmMain;
}

namespace kovra::app {

// Fills the program-wide schema registry (once) and wires every hook the
// subsystems leave to the program (again on every call, so that a test that
// replaced a hook to observe it gets the program's own back). Safe without a
// QApplication; the application's name and version are set when one exists.
void sastaviProgram();

// The main window the start-up made, or null.
mainwin::FrmMain *glavnaForma();

// The end of the program: releases the main window, the logged-in user
// with the user store's connection and the program state.
void rasklopiProgram();

// The program from its application object to its end: the composition, the
// start-up, the event loop. Everything that holds a connection is released
// on every way out while the application object still exists (a connection
// torn down after it crashes the process). Returns the exit code.
int pokreni(int &argc, char **argv);

} // namespace kovra::app
