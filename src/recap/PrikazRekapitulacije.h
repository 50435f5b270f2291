#pragma once
// The two recapitulation reports of the reports menu: the recapitulation is
// rebuilt for the run, then shown on screen ("Rekapitulacija",
// "RekapitulacijaRJ"). A step that failed is told in one warning first.

#include "Rekapitulacija.h"

class QWidget;

namespace kovra::recap {

void PrikaziRekapitulaciju(const RekapObracun &obracun, QWidget *owner = nullptr);
void PrikaziRekapitulacijuRJ(const RekapObracun &obracun, QWidget *owner = nullptr);
// The condition line of both: "za mjesec: 05 2024 godine".
QString uslovRekapitulacije(const RekapObracun &obracun);

} // namespace kovra::recap
