#include "StampajTabelu.h"

#include "FrmIzvestaji.h"

#include <QPointer>

namespace kovra::reports {

void StampajTabelu(kovra::datagrid::DataGrid *grid, const QString &naslov, bool ekran, bool polozeno, const QString &opis)
{
    try {
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->PrintTable(grid, naslov, ekran, polozeno ? 1 : 0, opis);
        // The preview stays on screen until the user closes it; otherwise the window goes now.
        if (w && !w->isVisible())
            w->close();
    } catch (...) {
    }
}

} // namespace kovra::reports
