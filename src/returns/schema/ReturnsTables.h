#pragma once
// Tables of the IOPPD return (header, items, payment bases) and of the surtax return.

#include <QString>

namespace kovra::db { class SchemaRegistry; }

namespace kovra::returns {

void registerReturnsTables(kovra::db::SchemaRegistry &reg);

// SQL expressions over a return's items, for every reader that totals them
// (the recapitulation's views, the surtax return): the item as `i`, its
// payment basis (IOPPDOsnov, left-joined) as `b`.
//
// The tax or surtax column of an item as the return is filed: a worker with a
// basis-97 item carries the whole progressive tax on it, so the tax his other
// scaled items still show until "Dodaj 97" or the filing hand-off clears it
// is not counted a second time.
// uslovZaglavlja: a further condition on the basis-97 item `q`, with no
// bound value of its own unless the caller binds it (a statement of one run
// names the run's headers there, so the server need not read every month's
// basis-97 items to probe them).
// A month paid in several runs has one basis-97 item per worker and header,
// under the run that made it; the other runs' scaled items keep the tax
// their lines withheld. So that each run states what it brings, the
// basis-97 item counts its tax less what those items state (`drugeIsplate97`).
QString jednomPorez(const QString &kolona, const QString &uslovZaglavlja = {});
// The tax (or surtax) the worker's scaled items of the header's other runs
// state themselves, beside the basis-97 item `stavka97` (an alias): runs with
// no basis-97 item of their own, not the item's run.
QString drugeIsplate97(const QString &kolona, const QString &stavka97);
// The same rule for the items `stavka` (an alias) of one run and the items
// without a run under its headers, for all of them at once: the basis-97
// items joined once per statement as `q`, and what the header's other
// runs state beside them as `dr`, where `jednomPorez` probes the items per
// item and column (on the server most of a statement's time). `zaglavlja`
// is the right-hand side of a condition on the headers read ("= ?", "= ANY
// (…)"). `dr` is summed per worker and header of the headers read (one
// header: "= ?"), or with `drugeBocno` (the server only) looked up for each
// basis-97 item in the items' key, both Porez and Prirez at once: a list
// of headers the server cannot look up in the key before it has it, and it
// would read every month's items. Bound values: the run, `zaglavlja`'s,
// then without `drugeBocno` `zaglavlja`'s, the run, `zaglavlja`'s.
// With `drugeBocno` the worker of `q` is compared bytewise (COLLATE "C").
// `jednomPorezSpojem` is then the tax or surtax column, with the item's
// payment basis as `osnov`; only for items of that run or without one.
// `bezDrugih` (with `drugeBocno`): no item under the headers read names
// a run other than the basis-97 item's, so `dr` has nothing to find and is
// joined empty (`bezDrugihIsplata97`), without the look-up per basis-97
// item; the bound values stay those of `q`.
QString jednomSpojevi(const QString &stavka, const QString &zaglavlja, bool drugeBocno = false, bool bezDrugih = false);
QString bezDrugihIsplata97();
QString jednomPorezSpojem(const QString &kolona, const QString &stavka, const QString &osnov);
// The gross or net of an item as the month's pay counts it: a basis-97 item
// repeats the gross and net of the worker's scaled items (it carries only the
// tax on their sum), so its own are not counted again.
QString jednomIznos(const QString &izraz);

} // namespace kovra::returns
