#pragma once
// Why the user store could not be had at the login, told apart, each with
// its own message: a store that is gone (or found empty where an
// administrator was made before) or damaged is brought back from an archive
// by the administrator; one that is merely held by another workstation or
// on a server or folder that does not answer is left alone — restoring it
// would overwrite a healthy store. The login stays refused in every case.

#include <QString>

namespace kovra::core {

// `PraznaUzPodatke`: no users where companies' payroll databases are in the
// data folder (the local settings that remembered the administrator may be
// lost with it): a new first administrator would take over their data.
enum class StanjeBazeKorisnika { Nedostaje, Prazna, PraznaUzPodatke, Zauzeta, Nedostupna, Ostecena };

// The store named by the connection text `tekst`, which failed with `greska`.
StanjeBazeKorisnika stanjeBazeKorisnika(const QString &tekst, const QString &greska);
// How an administrator brings that store back by hand (the program closed,
// the file taken out of an archive), for the messages that refuse it.
QString rucnoVracanjeBazeKorisnika(const QString &tekst);
// The companies' payroll databases in the data folder `folder`: this
// program's databases (its mark in the header) holding an employer whose
// name was given, a worker or a run (one that cannot be read counts too),
// the blank template and the user store aside. Where there is any, a new first
// administrator is never offered.
QStringList bazePlataUFolderu(const QString &folder);
// The message of the refused login for that store.
QString porukaBazeKorisnika(StanjeBazeKorisnika stanje, const QString &tekst);

} // namespace kovra::core
