#pragma once
// Text of the run header's boxes: how a stored value is shown and how a
// typed text becomes the value of its column.

#include "platform/types/Value.h"

#include <QDate>
#include <QString>
#include <optional>

namespace kovra::mainwin {

// The header boxes by their index (the main window's `txtObr(i)`; the
// numbers are those the window has always given its boxes).
// The run's year and month (`Godina`, `Mesec`).
inline constexpr int PoljeGodine = 0;
inline constexpr int PoljeMeseca = 1;
// The header box of the run number `Broj`: shown, never edited.
inline constexpr int PoljeBroja = 2;
// The boxes of the run's date, its payment date and the payment year and
// month the run is filed under (shown, never typed).
inline constexpr int PoljeDatuma = 5;
inline constexpr int PoljeDatumaIsplate = 16;
inline constexpr int PoljeGodineIsplate = 15;
inline constexpr int PoljeMesecaIsplate = 14;
// The payout's number in its payment month (`Isplata`), the last box in
// the order of the Tab key.
inline constexpr int PoljeBrojaIsplate = 6;
// Box 7: the starting wage from 2011, the meal allowance before; its
// amount is in the run's lines once they are made.
inline constexpr int PoljeStavke7 = 7;
// The run's period (`Od`, `Do`).
inline constexpr int PoljeOd = 12;
inline constexpr int PoljeDo = 13;
// The boxes that hold a date.
inline bool jePoljeDatuma(int polje)
{
    return polje == PoljeDatuma || polje == PoljeOd || polje == PoljeDo || polje == PoljeDatumaIsplate;
}

// The payment year and month of a payment date ("2027", "01"), when the
// run would be filed under another (`uGodini`, `uMesecu`); nullopt when
// they agree or the date is none.
struct MesecIsplate {
    QString godina, mesec;
};
std::optional<MesecIsplate> drugiMesecIsplate(const kovra::Value &datumIsplate, const QString &uGodini,
                                              const QString &uMesecu);

// The payment month a new header is filed under when its date is typed:
// the date's own month where the months run by payment date (`poDatumu`,
// the option of the month to date by payout), else the run's own month
// (`godina`, `mesec`).
MesecIsplate mesecIsplateNovog(const QDate &datum, bool poDatumu, const QString &godina, const QString &mesec);

// The text a header box shows for a column value.
QString tekstPolja(const kovra::Value &v);

// A date typed as dd.MM.yyyy, dd/MM/yy, dd/MM/yyyy, d.M.yy or yyyy-MM-dd
// (two-digit years are 2000 to 2099); an invalid date otherwise.
QDate parsirajDatum(const QString &tekst);

// The value a typed text gives for a column of ADO type `adoTip`: an empty
// text gives Null, except in a date column, where it is no date; nullopt
// when the text does not fit the type.
std::optional<kovra::Value> vrednostPolja(const QString &tekst, int adoTip);

// The status text of a date box that holds no date.
QString porukaFormatDatuma();

} // namespace kovra::mainwin
