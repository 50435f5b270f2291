#pragma once
// The rows a new employer's payroll database needs on day one: the employer
// row, the tax scale, contribution codes and rates (rates in force from
// 1 October 2024), municipalities, payment bases, banks, kinds of hours, the
// hours-import kinds and the first creditor.

#include "platform/types/Money.h"

#include <QString>

namespace kovra::db { class Connection; }

namespace kovra::mainwin {

// Inserts every seed row. The tables must exist and be empty; the caller
// holds the transaction.
void seedPayroll(kovra::db::Connection &conn);

// The municipalities as seeded: code ("001".."025", alphabetical) and name.
struct Municipality { const char *code; const char *name; };
const Municipality *seededMunicipalities(int *count);

// The surtax rate (code 507) of a municipality, in percent.
kovra::Money surtaxRate(const QString &opstina);

} // namespace kovra::mainwin
