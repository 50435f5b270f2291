#pragma once
// Module state of the report window and its dialogs, kept in one place.

#include "platform/db/Recordset.h"

#include <QString>
#include <QStringList>
#include <functional>

class QPrintDialog;

namespace kovra::reports {

struct ReportsState {
    // Print reports in Cyrillic; written only by the print dialog, kept while the program runs.
    bool StampaCirilicom = false;
    // Installed printers; replaced by tests (unset: the system's printer list).
    std::function<bool()> imaStampaca;
    // The browse window (report data to a spreadsheet). Set by the window that
    // owns it; unset: the command says the data cannot be exported.
    std::function<void(kovra::db::RecordsetPtr rs, const QString &caption)> otvoriPregled;
    // Opens a file with the desktop's program (unset: core PokreniFajl). Tests replace it.
    std::function<void(const QString &path)> otvoriFajl;
    // Hands a PDF file to the e-mail companion program (unset: core PosaljiPdfMailom). Tests replace it.
    std::function<void(const QString &path)> posaljiMailom;
};

ReportsState &state();
void resetState();

// Are printers installed? (the hook above, else the system's list)
bool imaStampaca();
// The export folder of reports and tables: the open company database's own
// folder under "c:\vudiri\zebizv" mapped onto this system (that folder
// itself with no database open), created when missing (a failure is
// ignored). Companies never share their exports.
QString izvozniFolder();
// The folder name of a database (a file's name without ".mdb", a server's
// host and database), only letters, digits, "_", "." and "-"; empty for none.
QString imeFolderaBaze(const QString &baza);
// The databases whose export folder holds the file `fajl` (the one open
// now, those of the company register), by the folder the file lies in, never
// by anything the file says of itself; empty when it lies in no database's
// folder. Two databases of one file name share a folder: a saved report is
// opened again only for a user who may open every one of them.
QStringList bazeFolderaIzvestaja(const QString &fajl);

// The message shown when no printer is installed.
QString porukaNemaStampaca();
// The question "Štampa" asks when no printer is installed: a PDF file instead.
QString porukaStampeUPdf();

// The file a print dialog offers for "print to file": `ime` (the printer's
// document name, else "Stampa") as a PDF in the company's folder, never the
// home folder every company would share.
QString fajlStampe(const QString &ime);
// Puts that file into the dialog's file box, where the dialog has one.
void predloziFajlStampe(QPrintDialog &dlg);

} // namespace kovra::reports
