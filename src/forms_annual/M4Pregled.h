#pragma once
// The four views of the M4 window over one year: the M4 table itself and
// three summaries read straight from the IOPPD items and headers, with the
// totals of their footers. The year and the worker are bound parameters.
//
//   auto rs = otvoriPrikazM4(conn, PrikazM4::PoMjesecima, "2024");
//   const auto z = zbiroviPrikazaM4(conn, PrikazM4::PoMjesecima, "2024", rs);

#include "platform/db/Recordset.h"
#include "platform/types/Money.h"

#include <QMap>
#include <QString>

namespace kovra::forms_annual {

// In the order of the window's option buttons.
enum class PrikazM4 { PoRadnicima = 0, PoMjesecima = 1, Obrazac = 2, RadnikPoMjesecima = 3 };

// The report that prints a view: "M4_2", "M4_0", "M4", "M4_1".
QString izvestajPrikaza(PrikazM4 p);

// The 19 grid columns of the window: caption and field, by number.
struct KolonaM4 {
    const char *naslov;
    const char *polje;
};
constexpr int kBrojKolonaM4 = 19;
extern const KolonaM4 kKoloneM4[kBrojKolonaM4];

// The rows of a view; `radnik` (trimmed, empty: all) restricts only
// "Radnik po mjesecima". The M4 view can be edited and saved.
kovra::db::RecordsetPtr otvoriPrikazM4(kovra::db::Connection &conn, PrikazM4 p, const QString &godina,
                                       const QString &radnik = {});

// Footer totals by grid column. M4: columns 9, 11, 12, 13 from the year's
// M4 rows. The IOPPD views: columns 9 to 17 (Bruto, Porez, PIO, Zdravstvo,
// Nezaposleni, PPio, PZdravstvo, PNezaposleni, PFondRada) from the items of
// the year (of all workers, and for "Po radnicima" those with a worker's
// pension amount), and column 18 the `Invalidi` total of the view's rows
// `rs` (absent when it has none). Sums rounded to the cent. The gross of
// basis-97 items, which repeats the gross of the other bases, is left out
// of every gross sum, as the IOPPD window's totals do.
QMap<int, kovra::Money> zbiroviPrikazaM4(kovra::db::Connection &conn, PrikazM4 p, const QString &godina,
                                         const kovra::db::RecordsetPtr &rs);

} // namespace kovra::forms_annual
