#pragma once
// Bulk corrections of the current run's lines: union dues as a percentage
// of gross, travel costs above an exempt amount, holiday pay. Each walks
// every line of the run's recordset and saves the lines it changes; the
// caller runs it in one transaction and refuses a closed run.

#include "platform/db/Recordset.h"
#include "platform/types/Money.h"

#include <QStringList>

#include <functional>

namespace kovra::calc { class Engine; }
namespace kovra::db { class Connection; }

namespace kovra::mainwin {

// Union dues: p percent of the gross of every member's line (Radnik.Sindikat
// not 0), 0 for the others; a member whose net less other deductions is
// below the dues gets none and is listed in the result. Lines with no net,
// and every line when the run's fund is 0, are left as they are. The line is
// not recomputed (the dues are a deduction from net).
QStringList ObracunSindikata(kovra::db::Recordset &rs, kovra::db::Connection &conn, kovra::Money procenat,
                             double fond);

// Travel costs: on each line with travel days the taxable part (two journeys
// a day less the exempt amount) and its gross on top of the net already
// paid; the travel fields are cleared on the others. Every line is computed.
void PreracunajPutneTroskove(kovra::db::Recordset &rs, kovra::calc::Engine &e, kovra::Money oslobodjeno,
                             kovra::db::Recordset *vrsteSati);

// Every line of run `broj` computed again with the engine's rates and scale
// as they stand (after a change in the code tables), and the run's mark of
// changed rates taken off. The lines are read and computed a part at a time
// outside any transaction, keeping of each only the columns the calculation
// changed, as read and as computed; then, in one transaction with the mark,
// those columns alone are read again and written in one batch. A column a
// clerk saved meanwhile (still not what the calculation started from), or a
// line come or gone, refuses the whole recompute as a save over another
// workstation's change is refused: nothing written, the mark stays. The
// rows stay locked only while they are written, so the other workstations'
// saves of those lines wait no longer than the write. A line that cannot be
// computed writes nothing. `izracunato`, when given, runs between the
// computation and the write (another workstation's save, in a test).
// `tokUpisa`, when given, is called in the write's transaction (see there).
// Returns the lines computed.
struct UUpisuPreracuna {
    std::function<void()> prije;                              // after the lines are read again, before they are written
    std::function<void(const QStringList &kolone)> posle;     // after, with the columns written (Obracun's names)
};
int PreracunajSveLinije(kovra::db::Connection &conn, qint32 broj, kovra::calc::Engine &e,
                        kovra::db::Recordset *vrsteSati, const std::function<void()> &izracunato = {},
                        const UUpisuPreracuna *tokUpisa = nullptr);

// Holiday pay: gross `iznos` on every line with regular work, computed.
void UpisRegresa(kovra::db::Recordset &rs, kovra::calc::Engine &e, kovra::Money iznos, kovra::db::Recordset *vrsteSati);

// The header's box 7 (the starting wage from 2011, the meal allowance
// before) changed from `staro` to `novo` after the lines were made: each
// line's share of it (`kolona`: BrutoTopliObrok or TopliObrok) follows in
// proportion, so a full month gets `novo` and a part month its part; with
// `staro` 0 every line with regular work gets `novo`. Every line computed.
void UpisStavke7(kovra::db::Recordset &rs, kovra::calc::Engine &e, const QString &kolona, kovra::Money staro,
                 kovra::Money novo, kovra::db::Recordset *vrsteSati);

} // namespace kovra::mainwin
