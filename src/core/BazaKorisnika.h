#pragma once
// Why the user store could not be had at the login, told apart, each with
// its own message: a store that is gone (or found empty where an
// administrator was made before) or damaged is brought back from an archive
// by the administrator; one that is merely held by another workstation or
// on a server or folder that does not answer is left alone — restoring it
// would overwrite a healthy store. The login stays refused in every case.

#include <QString>

namespace kovra::core {

enum class StanjeBazeKorisnika { Nedostaje, Prazna, Zauzeta, Nedostupna, Ostecena };

// The store named by the connection text `tekst`, which failed with `greska`.
StanjeBazeKorisnika stanjeBazeKorisnika(const QString &tekst, const QString &greska);
// How an administrator brings that store back by hand (the program closed,
// the file taken out of an archive), for the messages that refuse it.
QString rucnoVracanjeBazeKorisnika(const QString &tekst);
// The message of the refused login for that store.
QString porukaBazeKorisnika(StanjeBazeKorisnika stanje, const QString &tekst);

} // namespace kovra::core
