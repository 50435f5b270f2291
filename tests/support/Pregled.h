#pragma once
// What tests share for looking at what they make: pictures of windows and
// report PDFs copied to the folder $KOVRA_SHOTS names (nothing when it is
// not set), the text of a PDF, and a report printed to PDF through the
// report window as a user would. Linking `kovra_pregled` also defines
// KOVRA_REPORTS_XML, the shipped report-definition file.

#include "platform/db/Recordset.h"

#include <QString>
#include <functional>

class QWidget;

namespace kovra::reports { class FrmIzvestaji; }

namespace kovra::test {

// The text of a PDF laid out as on the page (pdftotext -layout); empty when
// the file cannot be read.
QString pdfText(const QString &path);
// Copies the file into $KOVRA_SHOTS.
void sacuvajZaPregled(const QString &path);
// Saves a picture of the window as $KOVRA_SHOTS/<ime>.png; a hidden window
// is shown at its preferred size first.
void snimak(QWidget &w, const QString &ime);
// Runs `stampaj`, a command that prints through a report window, and
// answers the window's print dialog so that it writes the PDF `path`.
// Returns `path` (missing when the print failed) and keeps a copy for
// looking at.
QString stampaUPdf(const QString &path, const std::function<void()> &stampaj);
// Prints report `izvestaj` of the definition file `xml` (in the program's
// data folder) to `folder`/<izvestaj>.pdf through the report window and its
// print dialog; `pripremi` sets parameters and formulas before it shows.
// Returns the path (the file is missing when the print failed) and keeps a
// copy for looking at.
QString izvestajUPdf(const QString &folder, const QString &izvestaj,
                     const std::function<void(reports::FrmIzvestaji &)> &pripremi = {},
                     kovra::db::RecordsetPtr rs = {}, const QString &filter = {},
                     const QString &xml = QStringLiteral("DevavUVA.xml"));

} // namespace kovra::test
