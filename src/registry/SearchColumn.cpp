/*
 * Lets a text box drive the current row of a list: typing searches the chosen column, and clicking
 * a grid header chooses it.
 */
#include "SearchColumn.h"

#include "core/DbUtil.h"
#include "platform/datagrid/DataGrid.h"

#include <QLabel>
#include <QLineEdit>

namespace kovra::registry {

SearchColumn::SearchColumn(QLabel *label, QLineEdit *box, kovra::datagrid::DataGrid *grid,
                           std::function<kovra::db::RecordsetPtr()> recordset, QObject *parent)
    : QObject(parent), m_label(label), m_grid(grid), m_rs(std::move(recordset))
{
    connect(box, &QLineEdit::textChanged, this, &SearchColumn::trazi);
    connect(grid, &kovra::datagrid::DataGrid::headClick, this, [this](int column) {
        // A header whose column has no data field leaves the search column as it was.
        if (auto *c = m_grid->column(column); c && !c->dataField().isEmpty())
            setColumn(c->dataField(), c->caption());
    });
}

void SearchColumn::setColumn(const QString &field, const QString &caption)
{
    m_field = field;
    m_label->setText(QStringLiteral("Trazi ") + caption);
}

void SearchColumn::trazi(const QString &text)
{
    if (text.isEmpty() || m_field.isEmpty())
        return;
    // The recordset is asked for again at each change, so the search runs on whichever one the
    // supplier returns at that moment.
    auto rs = m_rs();
    if (!rs || !rs->isOpen())
        return;
    // NadjiURs stays where it was on no match or a failure.
    core::NadjiURs(m_field, *rs, text);
}

} // namespace kovra::registry
