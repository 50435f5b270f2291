#pragma once
// Module state of the recapitulation, kept in one place: the totals the
// monthly forms read after a recapitulation, the regular gross the per-unit
// pass and the forms read, and the hook through which the recapitulation
// fills a month's IOPPD return when the run has no items in it yet.

#include "platform/types/Money.h"

#include <QString>
#include <functional>

namespace kovra::db {
class Connection;
}

namespace kovra::recap {

struct RekapStanje {
    // Sums of `Iznos` over all `Doprinosi` rows of one code, left by the last
    // recapitulation (form OPD1 reads them).
    kovra::Money ZbirDoprinosa201, ZbirDoprinosa202, ZbirDoprinosa203, ZbirDoprinosa204, ZbirDoprinosa507;
    // Amount of the disabled-persons fund ("506") of the last recapitulation.
    kovra::Money IznosDoprinosa506;
    // Regular gross (without sick and maternity pay) of the last recapitulation.
    kovra::Money BrutoRedovan;
    kovra::Money ZbirBolovanjaDo60, ZbirBolovanjaOd60, ZbirPorodilja;
    bool operator==(const RekapStanje &) const = default;
};

// Fills the IOPPD return of a year and month from its payroll run `broj`,
// without asking. Set by the program's start (the return lives in another
// part of the program); when unset, a run without return items stays
// without them. It answers true when what it ran wrote none of the run's
// lines (the program's own fill); false when it cannot say (a database's
// own fill procedure may write anything), and the recapitulation then reads
// the lines again after it.
using PopuniIoppdFn =
    std::function<bool(kovra::db::Connection &, const QString &godina, const QString &mesec, qint32 broj)>;

RekapStanje &stanje();
void postaviPopuniIoppd(PopuniIoppdFn fn);
const PopuniIoppdFn &popuniIoppd();
// Back to the start values (tests); the hook stays.
void resetujStanje();

} // namespace kovra::recap
