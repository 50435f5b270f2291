#pragma once
// Test support: workers put into the run open in the main window through
// the entry window, as the operator does it.

#include "core/Dialogs.h"
#include "mainwin/MainWindow.h"
#include "platform/db/Recordset.h"
#include "registry/FrmNeto.h"

#include <QLineEdit>
#include <QList>
#include <QString>
#include <optional>

namespace kovra::test {

struct UpisUProzoru {
    QString radnik;
    std::optional<int> sati;   // hours of regular work typed after the code, when given
};

// "+ &Novi" of the entry window, each worker's code (and his hours), "Upis".
// Empty when every worker got his line, else what went wrong (with the
// prompt of the box that refused the code).
inline QString upisiUProzoru(mainwin::FrmMain &w, const QList<UpisUProzoru> &upisi)
{
    registry::FrmNeto f(&w);
    f.otvori(w.rsStavke, w.OtvoriVrsteSati());
    QString greska;
    for (const UpisUProzoru &u : upisi) {
        core::DialogScript::start();
        f.Novi();
        f.txtRadnik()->setText(u.radnik);
        if (!f.napusti(f.txtRadnik())) {
            greska = QStringLiteral("code %1 refused: %2").arg(u.radnik, core::DialogScript::last().prompt);
            break;
        }
        if (f.linija()->value(QStringLiteral("Radnik")).toString() != u.radnik) {
            greska = QStringLiteral("the entry window is not on worker %1's line").arg(u.radnik);
            break;
        }
        if (u.sati) {
            QLineEdit *sati = f.polje(QStringLiteral("RedovanRadSati"));
            if (!sati) {
                greska = QStringLiteral("no box for the hours of regular work");
                break;
            }
            sati->setText(QString::number(*u.sati));
            if (!f.napusti(sati)) {
                greska = QStringLiteral("hours of worker %1 refused").arg(u.radnik);
                break;
            }
        }
        f.Upis();
    }
    f.zavrsi();
    return greska;
}

} // namespace kovra::test
