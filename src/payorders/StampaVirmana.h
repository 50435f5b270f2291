#pragma once
// Printing payment orders on forms through the report window, and the
// adding-machine tape of the marked orders. The print options of the
// order window are kept in [Virman] and [VirmanMargine] of the settings.

#include "platform/types/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QPagedPaintDevice;

namespace kovra::reports {
class FrmIzvestaji;
}

namespace kovra::payorders {

// Paper options, by their position on the print page.
enum Velicina : int {
    VelicinaObrasca = 0,    // form size, one order a sheet (dot-matrix)
    VelicinaTabulir = 1,    // twelve-inch tabulator paper, three a sheet
    VelicinaLaser2 = 2,     // laser, two a sheet
    VelicinaLaserA4 = 3,    // laser A4, three a sheet
};

// `Velicina` of [Virman] is stored as the option's position 0 to 3; any
// other text (also a truth value of older files) reads as option 0.
int procitajVelicinu(const QString &sacuvano);
QString sacuvajVelicinu(int velicina);
// `Papir`: "1" single forms, "0" continuous; "True"/"False" are read too.
// Nothing when the text is neither.
std::optional<bool> procitajPapir(const QString &sacuvano);

// The report layout of the form kind and paper: "Virmani" for single forms,
// "VirmaniLaser" for continuous forms two a sheet, "Virmani1" otherwise.
QString izvestajVirmana(bool pojedinacni, int velicina);
// A margin in millimetres as the report window takes it ("0mm", "2.5000mm").
QString marginaMm(double mm);
// Sets paper, margins and detail height of a report window for the paper
// option: form size and tabulator paper get their own page and detail
// heights so that each order falls on its form; laser A4 is the A4 sheet.
constexpr int PapirA4 = 9;
void podesiStranu(kovra::reports::FrmIzvestaji &w, int velicina, double levaMm, double vrhMm);

// One line of the tape.
struct RedTrake {
    QString tekst;
    bool podebljano = false;
};
// The tape: employer's name, place, the date, the employer's account (bold),
// a blank, one line per amount right-aligned in 22 characters, 22 "=" and
// the bold total.
QList<RedTrake> trakaVirmana(const QString &naziv, const QString &mesto, const QDate &datum, const QString &racun,
                             const QList<kovra::Money> &iznosi);
// Paints the tape in a typewriter face, 11 points. False when the device
// could not be painted on.
bool nacrtajTraku(QPagedPaintDevice &uredjaj, const QList<RedTrake> &redovi);

} // namespace kovra::payorders
