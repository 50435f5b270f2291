#pragma once
// Test support: driving the main window's run as the operator does.

#include "mainwin/MainWindow.h"
#include "platform/db/Recordset.h"

#include <QLineEdit>
#include <QString>

namespace kovra::test {

// Types into a header box and leaves it; false when the box refuses the text.
inline bool upisiUZaglavlje(mainwin::FrmMain &w, int polje, const QString &tekst)
{
    QLineEdit *b = w.txtObr(polje);
    b->setText(tekst);
    b->setModified(true);
    return w.potvrdiPolje(polje);
}

// The row of the worker's line in the run-line grid, or -1.
inline int redRadnika(mainwin::FrmMain &w, const QString &radnik)
{
    auto *rs = w.rsStavke.get();
    const int f = rs->fieldIndex(QStringLiteral("Radnik"));
    for (int r = 0; r < rs->recordCount(); ++r)
        if (rs->valueAt(r, f).toString() == radnik)
            return r;
    return -1;
}

} // namespace kovra::test
