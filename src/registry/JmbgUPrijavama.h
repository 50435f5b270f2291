#pragma once
// A worker's identity number corrected in the register reaches the returns
// that still carry the old one: M4, OPD2/OPD3 and the IOPPD file take the
// person from the IOPPD items, so a number corrected only in the register
// would leave the year refused (two workers under one number) or filed
// under the wrong person.

#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>

namespace kovra::registry {

// The returns (as "MM/YYYY", by period) whose items of worker `radnik` carry
// the identity number `stari`, and how many items that is.
struct PrijaveSaJmbgom {
    QStringList obrasci;
    long stavki = 0;
};
PrijaveSaJmbgom prijaveSaJmbgom(kovra::db::Connection &c, const QString &radnik, const QString &stari);

// Writes `novi` into every item of worker `radnik` that carries `stari`, in
// one transaction, with an audit entry naming the worker, both numbers and
// the returns. The items written.
long prenesiJmbgUPrijave(kovra::db::Connection &c, const QString &radnik, const QString &stari, const QString &novi);

} // namespace kovra::registry
