#pragma once
// The installation step of a first run: what the data folder must hold for
// the chooser, "Novi" and the reports to work.

#include <QString>

namespace kovra::app {

// Puts into `dataFolder`, when missing there: the blank template
// PlataBlanko.mdb (made from the schema), the report-definition file (copied
// from the program's resources) and the program settings file zeb.ini.
// Never overwrites a file. Throws kovra::Error when the template cannot be made.
void pripremiFolderPodataka(const QString &dataFolder);
// Where the program's resources are: next to the executable when installed,
// else the source tree's resources folder.
QString folderResursa();

} // namespace kovra::app
