#pragma once
// A worker's first line of a run, worked out on values: the gross by the
// worker's pay path, the regular pay's and the holiday's share of the
// month's hours, the hot meal and the holiday allowance, what the month's
// earlier payouts carry into it (`KumulativPre`, `PorezPre`), the starting
// contributions and, for a later payout of a worker on a contracted net, the
// net the line is to reach. The fill of a new run and the entry of one worker
// both read their rows into these values, write the line it gives and then
// compute it (`Engine::ObracunajRadnika`).

#include "Engine.h"
#include "MonthToDate.h"
#include "StartingContributions.h"

#include "platform/types/Money.h"
#include "platform/types/Value.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <optional>

namespace kovra::calc {

// Who writes the line. The two ways have always differed in a few rules,
// each named where the function takes it:
// - the fill of a new run applies the minimum wage (`minimalnaZarada`) to
//   workers paid by coefficient and, with seniority on the gross
//   (`stazNaBruto`), to those on a salary, and chooses the coefficient path
//   by status alone; one worker put into a run takes neither, and a worker
//   without any salary (Null) is paid by coefficient whatever his status;
// - a fund of 0 under hours of regular work stops the fill (division by
//   zero); the one worker gets no regular pay;
// - a worker who left before the period gets no meal or allowance in the
//   fill; the one worker's line keeps the header's;
// - the fill writes the header's meal and allowance as amounts (Null is 0),
//   the one worker's line as the header holds them.
enum class UpisLinije { PunjenjeObracuna, JedanRadnik };

// What the line reads of the run's header (`Obracun0`).
struct ZaglavljeLinije {
    qint32 broj = 0;
    QDate od;                      // start of the period (`Od`); invalid: nobody left before it
    QDate pocetakMeseca;           // first day of the run's month: the seniority counts to it
    kovra::Value fond, rad, praznik;   // the month's hours as stored, copied onto the line
    std::optional<kovra::Money> osnovica;   // `Osnovica`, the coefficient's base; none when Null
    kovra::Value topliObrok, regres;   // the month's hot meal and holiday allowance as stored
    bool brutoOsnov = false;       // the gross is the basis: meal and allowance are gross amounts
};

// What the line reads of the worker's register row (`Radnik`).
struct RadnikLinije {
    kovra::Value radnik, rj, stazObracunaj, koeficijent;   // as stored, copied onto the line
    kovra::Value status;           // as the line is to hold it
    QDate datumDo;                 // left on; invalid: still employed
    QDate datumZaposlenja;         // seniority counts from; invalid: from today
    kovra::Money netoPlata;        // the contracted net; 0: none
    kovra::Value plata;            // the salary (Null and 0 differ for the one worker)
    kovra::Money cenaKarte;        // the ticket price
    qint16 stazGod = 0, stazMes = 0;   // earlier service
    // The switch the first seniority reads: the worker's, or what a new line
    // holds before the worker's is written (the one worker's entry).
    kovra::Value stazObracunajPrviPut;
};

// What the month's earlier payouts hold for the worker (MonthToDate.h).
struct RanijeIsplateLinije {
    RanijeUMesecu ranije;          // `KumulativPre`, `PorezPre`
    IsplacenoUMesecu isplaceno;    // net, hours and meal they paid
};

struct OpcijeLinije {
    UpisLinije upis = UpisLinije::PunjenjeObracuna;
    kovra::Money minimalnaZarada;  // [Minimalac] MinimalnaZarada (the fill)
    bool stazNaBruto = false;      // [STAZ] StazNaBruto (the fill)
    bool imaPorezPre = true;       // the line has the column `PorezPre`
    QDate danas;                   // seniority of a worker without an employment date
};

// The line as it is to be written before its computation. Columns the line
// leaves at their start (0) are not held.
struct PrvaLinija {
    qint32 broj = 0;
    kovra::Value radnik, rj, stazObracunaj, koeficijent;
    kovra::Value fond;                         // `Fond` and `SatiSvi`
    kovra::Value redovanRadSati, praznikSati;
    std::optional<kovra::Value> vanRadaSati;   // a worker who left: the whole fund
    kovra::Value status;
    kovra::Money neto, bruto, osnovica;
    std::optional<StazLinije> staz;            // none on a path that reads no seniority
    kovra::Money redovanRad, praznik;          // the gross's shares of regular and holiday hours
    // Net meal and allowance (`TopliObrok`, `Regres`) or gross ones
    // (`BrutoTopliObrok`, `BrutoRegres`) when the gross is the basis.
    std::optional<kovra::Value> topliObrok, regres, brutoTopliObrok, brutoRegres;
    kovra::Money kumulativPre;
    std::optional<kovra::Money> porezPre;
    kovra::Money ukupno;
    kovra::Money putniTroskoviCena;
    QList<QPair<const char *, kovra::Value>> doprinosi;   // the starting contributions, in order
    // A later payout of a worker on a contracted net: the net the line is
    // to reach (`Engine::DostigniNeto`) once computed; none otherwise.
    std::optional<kovra::Money> netoKasnijeIsplate;

    // Writes the line's columns through `set`.
    void upisi(const SetColumn &set) const;
};

// The first line of `radnik` in the run of `zaglavlje`, under the rules and
// rates of `engine` (its conversions, seniority options and rate set). Throws
// kovra::Error for a value the worker's path needs and lacks (as the run's
// tables would: "Invalid use of Null (...)") or a fund that cannot divide.
PrvaLinija prvaLinijaRadnika(const Engine &engine, const ZaglavljeLinije &zaglavlje, const RadnikLinije &radnik,
                             const RanijeIsplateLinije &ranije, const OpcijeLinije &opcije);

} // namespace kovra::calc
