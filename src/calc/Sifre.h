#pragma once
// Codes the payroll rules branch on, named once. The numbers are what the
// register, the run lines and the return's tables store (and what a peer reads),
// so they never change; code and SQL text use these names, never the bare
// numbers. In SQL the figures go in through `sqlBroj`, which only ever formats
// one of these constants (never outside input).

#include <QLatin1StringView>
#include <QString>

namespace kovra::calc::sifre {

// The worker's status in the register (`Radnik.Status`), copied onto each run
// line (`Obracun.Status`): it chooses the tax and contribution rules of the line.
enum StatusRadnika : int {
    Neaktivan = 0,      // on the line of a worker who had left before the run period
    Zaposlen = 1,       // employed
    Novozaposleni = 2,  // newly employed: relieved of tax on the wage, employer rates of "170"
    Nerezident = 3,     // non-resident
    Nezaposlen = 4,     // not employed
    Penzioner = 5,      // pensioner
    Zakup = 6,          // rent
    Honorar = 7,        // fee
};

// Statuses taxed as an ordinary wage (employed and non-resident): the lines
// whose tax the employer withholds in full.
inline constexpr bool oporezivaPlata(int status) { return status == Zaposlen || status == Nerezident; }

// Basis 97 of the IOPPD return: the worker's row that carries the progressive
// tax of all his scaled bases of the month.
inline constexpr int OsnovZbirnogPoreza = 97;

// The organisational unit of a line without one, as the recapitulations by unit
// and the return's items group it.
inline constexpr QLatin1StringView BezJedinice{"000"};

// A constant of this header as SQL text (numbers only, so nothing outside can
// reach the statement through it).
inline QString sqlBroj(int sifra) { return QString::number(sifra); }

} // namespace kovra::calc::sifre
