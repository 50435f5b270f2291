/*
 * Holds a worksheet as rows that grow when written, each only as long as its own furthest cell, so
 * lengths differ from row to row. Cells and columns refer to styles by index into one list that is
 * only appended to, which keeps indexes valid. Lookups never grow anything and answer a missing
 * position with null or -1.
 */
#include "Sheet.h"

namespace kovra::sheet {

int Sheet::addStyle(const CellStyle &s)
{
    for (int i = 0; i < m_styles.size(); ++i)
        if (m_styles[i] == s)
            return i;
    m_styles.append(s);
    return int(m_styles.size()) - 1;
}

void Sheet::setCell(int row, int col, const QVariant &value, int style)
{
    if (row < 0 || col < 0)
        return;
    if (m_rows.size() <= row)
        m_rows.resize(row + 1);
    QVector<Cell> &r = m_rows[row];
    if (r.size() <= col)
        r.resize(col + 1);
    r[col].value = value;
    // A negative style leaves the cell's earlier style in place.
    if (style >= 0)
        r[col].style = style;
}

void Sheet::setCellStyle(int row, int col, int style)
{
    if (row < 0 || col < 0)
        return;
    if (m_rows.size() <= row)
        m_rows.resize(row + 1);
    QVector<Cell> &r = m_rows[row];
    if (r.size() <= col)
        r.resize(col + 1);
    r[col].style = style;
}

void Sheet::setFormula(int row, int col, const QString &formula, const QVariant &result, int style)
{
    setCell(row, col, result, style);
    m_rows[row][col].formula = formula;
}

const Cell *Sheet::cell(int row, int col) const
{
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= m_rows[row].size())
        return nullptr;
    return &m_rows[row][col];
}

int Sheet::effectiveStyle(int row, int col) const
{
    // With cell style -1 and column style 2 the result is 2.
    if (const Cell *c = cell(row, col); c && c->style >= 0)
        return c->style;
    if (const Column *k = columnAt(col))
        return k->style;
    return -1;
}

Column &Sheet::column(int col)
{
    // Growing may move the columns, so a reference returned earlier must not be kept across this
    // call.
    if (m_columns.size() <= col)
        m_columns.resize(col + 1);
    return m_columns[col];
}

const Column *Sheet::columnAt(int col) const
{
    return col >= 0 && col < m_columns.size() ? &m_columns[col] : nullptr;
}

int Sheet::columnCount() const
{
    int n = int(m_columns.size());
    for (const auto &r : m_rows)
        n = qMax(n, int(r.size()));
    return n;
}

} // namespace kovra::sheet
