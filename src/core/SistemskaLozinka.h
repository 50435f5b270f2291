#pragma once
// The key under which the protected store keeps the password of a system
// database's connection text (the text without its password): the settings
// store, start-up and the companies subsystem open the same database.

#include <QString>

namespace kovra::core {

inline QString kljucSistemskeLozinke(const QString &tekst)
{
    return QStringLiteral("sistem:") + tekst;
}

} // namespace kovra::core
