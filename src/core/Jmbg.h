#pragma once
// The personal identity number (JMBG): 13 digits, the last a control digit
// over the first twelve (weights 7 6 5 4 3 2 7 6 5 4 3 2, modulus 11; a
// result of 10 or 11 gives 0).

#include <QString>

namespace kovra::core {

// 13 digits whose last one matches the control digit of the first twelve.
bool ispravanJmbg(const QString &jmbg);

} // namespace kovra::core

#include "platform/db/Connection.h"

#include <QStringList>

namespace kovra::core {

// The identity numbers that two or more workers share among the rows of
// `sql` (columns: identity number, worker code, surname, first name; an
// empty number ties nobody), each as "0101990210012: 0001 Petrović Marko,
// 0007 Petrović Marija", by number.
QStringList istiJmbg(kovra::db::Connection &c, const QString &sql, const kovra::db::Params &params = {});

// Refuses, with the workers named, what cannot be made while istiJmbg
// finds numbers shared among the rows of `sql`: one person is one identity
// number in every return and pension record. A failed reading is reported
// under `procedura`. True when it refused or could not tell.
bool odbijIstiJmbg(kovra::db::Connection &c, const QString &sql, const kovra::db::Params &params, const QString &sta,
                   const QString &naslov, const QString &procedura);
// The refusal's message itself, for numbers `parovi` (as istiJmbg gives
// them) found shared where the form is made.
void javiIstiJmbg(const QStringList &parovi, const QString &sta, const QString &naslov);

} // namespace kovra::core
