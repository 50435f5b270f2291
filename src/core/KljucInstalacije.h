#pragma once
// The installation's own key: made once on this machine, kept in the local
// settings (a private file, never in a database of the data folder), and
// recorded by its mark in every system database this installation writes
// and in every archive it makes. The login's restore (nobody has logged in
// yet) takes back only a store that carries the mark: a store made on
// another machine, with users of someone else's choosing, is refused there.

#include <QString>

namespace kovra::security { class UserStore; }

namespace kovra::core {

// The key, made and kept in the local settings on first use. Empty when the
// local settings cannot hold it.
QString kljucInstalacije();
// What databases and archives carry: a one-way mark of the key (the key
// itself never leaves the local settings). Empty when there is no key.
QString oznakaInstalacije();
// The archive comment that names this installation.
QString komentarArhive();
// True when an archive's comment names this installation.
bool arhivaOveInstalacije(const QString &komentar);
// Records this installation's mark in the store (once). Throws kovra::Error.
void upisiOznakuInstalacije(kovra::security::UserStore &store);
// True when the store carries this installation's mark.
bool nosiOznakuInstalacije(kovra::security::UserStore &store);

} // namespace kovra::core
