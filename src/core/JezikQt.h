#pragma once
// Qt's own texts in the clerk's language: the captions of Qt's dialogs and
// of the editors' right-click menus, and the names of file types the file
// dialogs show.

#include <QString>

class QAbstractFileIconProvider;
class QDateTime;
class QFileInfo;

namespace kovra::core {

// Installs the Latin translation of Qt's own texts once per process (the
// closest one Qt ships: Croatian). False when the file is missing; the
// dialogs then speak English.
bool ucitajPrevodQt();
// The folder and base name of the file it reads, for the message when it is missing.
QString fajlPrevodaQt();
// A text of Qt's Croatian translation with the words the clerk says
// otherwise (computer, printer, file, folder, save, print) in Montenegrin.
QString uCrnogorski(const QString &tekst);
// A file's time as the program writes dates, for the file dialogs' lists.
QString datumFajla(const QDateTime &vrijeme);

// A file's kind as the file dialogs name it: the desktop's description of
// its type in Latin letters (Croatian, else the Serbian description
// transliterated, else English); folders and drives as Qt names them.
QString opisTipaFajla(const QFileInfo &fajl);
// The icon provider the program's file dialogs use; it names types as
// opisTipaFajla. Lives as long as the process.
QAbstractFileIconProvider *latinskiTipoviFajlova();

} // namespace kovra::core
