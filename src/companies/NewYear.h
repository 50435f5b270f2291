#pragma once
// A new business year of a company ("Otvori &Godinu" of the chooser): the
// year's database is a copy of the latest earlier year's, emptied of the
// earlier years' movements, and the year is registered only once the
// emptying has committed.

#include <QString>
#include <QStringList>

namespace kovra::db {
class Connection;
}

namespace kovra::companies {

class FrmKnj;

// The name proposed for the new year's database: the source's folder (or,
// when that folder is named after the source year, the folder beside it
// named after the new year), the new year and the source's base name.
QString predlogBazeGodine(const QString &izvor, const QString &izvornaGodina, const QString &novaGodina);

// Empties the copy of the earlier years' movements and resets its document
// counters, and of the loans paid off (a loan with debt left is carried
// with its instalments), in one transaction. A table the database does not have counts
// as emptied; an error on a table that must be emptied rolls everything
// back and is thrown (kovra::Error).
void PrazniBazu(kovra::db::Connection &c, const QString &novaGodina);

// What year changes that failed or were killed left in the data folder
// `folderPodataka` and its year folders: a new year's database the register
// does not name, with its -wal, -shm and -journal, removed (the register is
// only read). Returns what was done, one line each.
QStringList ocistiPrekinuteGodine(const QString &folderPodataka);

// The chooser's button "Otvori &Godinu".
void OtvoriGodinu(FrmKnj &w);
// The whole opening for the chooser's code and year; true when the new
// year's database was made and registered.
bool NovaGodina(FrmKnj &w);

} // namespace kovra::companies
