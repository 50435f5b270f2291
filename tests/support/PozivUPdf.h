#pragma once
// Test support: a report call the reports menu recorded, run through a real
// report window to a PDF.

#include "Pregled.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "mainwin/ReportsMenu.h"
#include "reports/FrmIzvestaji.h"

#include <QFile>
#include <QString>

namespace kovra::test {

// The PDF's text, made in `folder` from the report definitions the program
// has open; empty when no PDF was made.
inline QString pozivUPdf(const QString &folder, const mainwin::PozivIzvestaja &p)
{
    const QString path = izvestajUPdf(
        folder, p.izvestaj, [&](reports::FrmIzvestaji &w) { mainwin::pripremiProzor(w, p); }, p.rs, {},
        core::state().FajlIzvestaja);
    core::DialogScript::start();
    return QFile::exists(path) ? pdfText(path) : QString();
}

} // namespace kovra::test
