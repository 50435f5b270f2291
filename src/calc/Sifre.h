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
    // Further recipients the return lists under payment bases of their own
    // (`osnovPrimaoca` in the return's items); the run has no lines of theirs.
    DopunskiRad = 8,    // supplementary work
    Primalac9 = 9,      // paid under the basis the settings name (`OsnovIdStatus9`)
    Primalac10 = 10,    // other personal income
    // Not a worker's status: the tax stage's special case before 2022 (the
    // first rate on the whole amount, no second bracket).
    PoreskiIzuzetak = 99,
};

// The highest status of a worker the run computes; those above it are the
// return's other recipients.
inline constexpr int PoslednjiStatusObracuna = Nezaposlen;

// Statuses taxed as an ordinary wage (employed and non-resident): the lines
// whose tax the employer withholds in full.
inline constexpr bool oporezivaPlata(int status) { return status == Zaposlen || status == Nerezident; }

// Basis 97 of the IOPPD return: the worker's row that carries the progressive
// tax of all his scaled bases of the month.
inline constexpr int OsnovZbirnogPoreza = 97;

// The other payment bases (`OsnovID` of the IOPPD return, `IOPPDOsnov`) the
// rules branch on.
enum OsnovIsplate : int {
    OsnovZarada = 1,              // regular pay
    OsnovDopunskiRad = 2,         // pay for supplementary work (status 8)
    OsnovPenzioner = 4,           // pensioners (status 5)
    OsnovBolovanjeDo60 = 6,       // sick pay up to 60 days
    OsnovBolovanjeOd60 = 7,       // sick pay over 60 days
    OsnovPorodilje = 8,           // maternity pay
    OsnovNepunoVreme = 9,         // part-time regular pay (with `OsnovIdStatus9` 9)
    OsnovPutniTroskovi = 11,      // travel costs
    OsnovOstalaPrimanja = 33,     // other personal income (status 10)
    OsnovNovozaposleni = 42,      // newly employed: taxed on a fifth of the gross before 2022
    OsnovHonorar = 47,            // fees (status 7)
    OsnovBeneficirani1 = 51,      // benefited service, degree 1 …
    OsnovBeneficirani4 = 54,      // … to degree 4 (51 + degree - 1)
    OsnovZakup = 65,              // rent (status 6)
    OsnovBezNeta70 = 70,          // like benefited service: a row without a net of its own
    OsnovKrizniPorez = 82,        // the tax above the crisis threshold (to 2019)
};

// The organisational unit of a line without one, as the recapitulations by unit
// and the return's items group it.
inline constexpr QLatin1StringView BezJedinice{"000"};

// The municipality of a worker or the employer when it is not known; below
// every real municipality's code ("001" to "099").
inline constexpr QLatin1StringView NepoznataOpstina{"000"};

// A constant of this header as SQL text (numbers only, so nothing outside can
// reach the statement through it).
inline QString sqlBroj(int sifra) { return QString::number(sifra); }

// A text code of this header as an SQL literal (digits only, as `sqlBroj`).
inline QString sqlTekst(QLatin1StringView sifra) { return QStringLiteral("'%1'").arg(sifra); }

// The unit of a run line `rj` (an alias and column of the statement's own,
// e.g. "o.Rj") as the recapitulations group it: `BezJedinice` when empty.
inline QString sqlJedinicaLinije(const QString &rj)
{
    return QStringLiteral("COALESCE(NULLIF(TRIM(%1), ''), %2)").arg(rj, sqlTekst(BezJedinice));
}

// `oporezivaPlata` as an SQL condition on the status column `kolona` (an
// alias and column name of the statement's own, e.g. "o.Status").
inline QString sqlOporezivaPlata(const QString &kolona)
{
    return QStringLiteral("(%1 = %2 OR %1 = %3)").arg(kolona, sqlBroj(Zaposlen), sqlBroj(Nerezident));
}

} // namespace kovra::calc::sifre
