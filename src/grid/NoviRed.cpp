#include "NoviRed.h"

#include "core/Dialogs.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/Recordset.h"
#include "platform/types/Error.h"

#include <QWidget>

namespace kovra::grid {

namespace {
// The recordsets of the window's grids that are adding a row: a new row is
// written as soon as a cell of it is typed, so one still being added is one
// the table refused.
QList<kovra::db::RecordsetPtr> neupisani(const QWidget *prozor)
{
    QList<kovra::db::RecordsetPtr> out;
    if (!prozor)
        return out;
    for (const auto *g : prozor->findChildren<kovra::datagrid::DataGrid *>()) {
        const auto rs = kovra::datagrid::boundRecordset(g);
        try {
            if (rs && rs->isOpen() && rs->editMode() == kovra::db::EditMode::Add && !out.contains(rs))
                out << rs;
        } catch (const kovra::Error &) {
        }
    }
    return out;
}
} // namespace

QString pitanjeNovogReda(const QString &tabela)
{
    return QStringLiteral("Stavka iz novog reda tabele \"%1\" još nije upisana. Zatvoriti prozor bez nje?").arg(tabela);
}

bool imaNeupisanRed(const QWidget *prozor)
{
    return !neupisani(prozor).isEmpty();
}

bool zatvoritiBezNovogReda(QWidget *prozor, const QString &pitanje)
{
    const auto redovi = neupisani(prozor);
    if (redovi.isEmpty())
        return true;
    if (core::msgBox(pitanje, core::Stil::YesNo | core::Stil::Question | core::Stil::DefaultButton2)
        != core::Odgovor::Yes)
        return false;
    for (const auto &rs : redovi) {
        try {
            rs->cancelUpdate();
        } catch (const kovra::Error &) {
            // Dropped with the window all the same: it was never written.
        }
    }
    return true;
}

} // namespace kovra::grid
