#pragma once
// The incremental search of the list windows: a label "Trazi <column>", a
// search box and a grid. Each change of the box's text moves the recordset
// to the first row, in its present order, whose search column matches
// (NadjiURs: text by beginning, letter case ignored; dates and numbers by
// equality); a click on a column header makes that column the search column.

#include "platform/db/Recordset.h"

#include <QObject>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;

namespace kovra::datagrid {
class DataGrid;
}

namespace kovra::registry {

class SearchColumn : public QObject {
    Q_OBJECT
public:
    SearchColumn(QLabel *label, QLineEdit *box, kovra::datagrid::DataGrid *grid,
                 std::function<kovra::db::RecordsetPtr()> recordset, QObject *parent = nullptr);

    // The field searched and the caption the label names.
    void setColumn(const QString &field, const QString &caption);
    QString field() const { return m_field; }
    void trazi(const QString &text);

private:
    QLabel *m_label;
    kovra::datagrid::DataGrid *m_grid;
    std::function<kovra::db::RecordsetPtr()> m_rs;
    QString m_field;
};

} // namespace kovra::registry
