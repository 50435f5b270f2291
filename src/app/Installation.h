#pragma once
// The installation step of a first run: what the data folder must hold for
// the chooser, "Novi" and the reports to work.

#include <QString>
#include <QStringList>

namespace kovra::app {

// Puts into `dataFolder`, when missing there: the blank template
// PlataBlanko.mdb (made from the schema), the report-definition file (copied
// from the program's resources) and the program settings file zeb.ini.
// Overwrites no file but a report-definition copy still as the program put
// it (osveziDefinicijeIzvestaja). Throws kovra::Error when the template
// cannot be made.
void pripremiFolderPodataka(const QString &dataFolder);
// The report definitions `izvor` of this version into `cilj`: copied when
// missing; replaced (whole or not at all) when `cilj` is still exactly what
// the program copied there before, as the mark beside it
// (`cilj` + ".izvor", its SHA-256) says; otherwise left as it is, so that an
// office's own changes are never lost.
void osveziDefinicijeIzvestaja(const QString &izvor, const QString &cilj);
// Temporaries of a refresh of the report definitions (or of their mark)
// killed before it finished, older than a few minutes, removed from
// `dataFolder`; returns the files removed.
QStringList ocistiPrekinutoOsvezavanje(const QString &dataFolder);
// Where the program's resources are: next to the executable when installed,
// else the source tree's resources folder.
QString folderResursa();

} // namespace kovra::app
