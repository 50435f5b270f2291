#pragma once
// The current run, as module state every subsystem reads: set when the main
// window's run header moves to a run (and by the few others that say so).

#include <QString>

namespace kovra::mainwin {

struct TekuciObracunStanje {
    qint32 TekuciObracun = 0;     // run number; 0 when none
    QString GodinaObracuna;       // the run's year, four digits
    QString MesecObracuna;        // the run's month, two digits
    QString GodinaIsplate;        // payment year
    QString MesecIsplate;         // payment month
};

TekuciObracunStanje &tekuciObracun();
// Back to the start values (tests).
void resetujTekuciObracun();

} // namespace kovra::mainwin
