#pragma once
// The annual M4 table: for one year, one row per insured person (one
// identity number) with the insured period, its months and days, the gross
// and the pension contributions, the sick-leave and maternity compensations
// apart. Built from the stored monthly IOPPD items.
//
//   const IshodM4 i = PopuniM4(conn, "2024");     // throws kovra::Error
//
// The whole build is one transaction: a failure leaves the year's rows, the
// IOPPD names and the register names as they were.

#include "platform/types/Money.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace kovra::db { class Connection; }

namespace kovra::forms_annual {

// Months and days of insurance of the period `od`..`doDan` (both days
// count) as the M4 form states them: whole calendar months from the first
// day (to the same day of a later month, or that month's last day where it is
// shorter) and the days left over; a year or more is 12 months and 0 days, an
// empty period 0 and 0. An invalid `od` is a full year.
struct TrajanjeM4 {
    int meseci = 12;
    int dana = 0;
    bool operator==(const TrajanjeM4 &) const = default;
};
TrajanjeM4 trajanjeOsiguranja(const QDate &od, const QDate &doDan);

struct IshodM4 {
    int redova = 0;            // rows of the year written
    // Rows whose period had a start but no end: counted to 31 December of
    // the year (the same texts went to the error log).
    QStringList upozorenja;
};

// Is `godina` a year the build can work on (four digits)?
bool ispravnaGodinaM4(const QString &godina);

// Rebuilds the rows of `godina` in table M4 (created when missing) from the
// IOPPD items of that year, and tidies the names stored in IOPPD (doubled
// blanks) and in the worker register (a surname or first name ending in a
// blank is trimmed). Rows of other years are untouched. Throws kovra::Error
// with nothing changed when the year is not four digits or a statement
// fails (two persons under one worker code in the year, for instance).
IshodM4 PopuniM4(kovra::db::Connection &conn, const QString &godina);

// M4 credits a pension record per identity number: the numbers two or more
// workers share among the year's items with a pension amount, each with the
// workers named (`core::istiJmbg`). The window builds nothing while any is.
QStringList istiJmbgM4(kovra::db::Connection &conn, const QString &godina);
// The year's rows under those numbers (as istiJmbgM4 gives them) removed: a
// row an earlier build made of them adds two workers up. One transaction,
// audited; the rows removed.
long ukloniSpojeneM4(kovra::db::Connection &conn, const QString &godina, const QStringList &istiJmbg);

// The statement that creates table M4 on the connection's engine, for the
// build and for the window that finds the table missing.
void napraviTabeluM4(kovra::db::Connection &conn);

} // namespace kovra::forms_annual
