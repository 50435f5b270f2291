#pragma once
// Test support: typing into a grid of the program's windows as the operator
// does. The row is made current first (leaving a row saves what was typed
// in it), then each cell is typed into, found by its column's data field.

#include "platform/datagrid/DataGrid.h"

#include <QAbstractItemModel>
#include <QList>
#include <QPair>
#include <QString>

namespace kovra::test {

// The grid's column showing `polje`, or -1.
inline int kolonaPolja(const datagrid::DataGrid *g, const QString &polje)
{
    for (int i = 0; i < g->columnCount(); ++i)
        if (g->column(i)->dataField().compare(polje, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Types the cells into row `red` of the grid (-1: the new-row line at the
// end). Empty when every cell took its text, else what was refused.
inline QString upisiURed(datagrid::DataGrid *g, int red, const QList<QPair<QString, QString>> &celije)
{
    QAbstractItemModel *m = g->gridModel();
    if (red < 0)
        red = m->rowCount() - 1;
    g->setCurrentRow(red);
    QString greska;
    for (const auto &c : celije) {
        const int k = kolonaPolja(g, c.first);
        if (k < 0) {
            greska += QStringLiteral("no column %1; ").arg(c.first);
            continue;
        }
        if (!m->setData(m->index(red, k), c.second, Qt::EditRole))
            greska += QStringLiteral("%1 refused \"%2\"; ").arg(c.first, c.second);
    }
    return greska;
}

} // namespace kovra::test
