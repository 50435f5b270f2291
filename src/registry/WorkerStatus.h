#pragma once
// The worker status codes 0 to 7 with the texts the worker list and the
// worker editor show (the two differ in two entries).

#include <QStringList>

namespace kovra::registry {

// Texts of codes 0..7, in code order.
QStringList statusiListe();
QStringList statusiEditora();

} // namespace kovra::registry
