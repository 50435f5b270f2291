#pragma once
// The wrapper of one data grid and the recordset behind it: the table
// commands every window's grid shares. Filter bar (filter or find), sort by
// the current column, delete, print as a table, HTML, Excel and Calc export.
// While it holds a grid it handles the grid's filter-change, posted-message,
// data-error and mouse-up events.

#include "platform/datagrid/DataGrid.h"
#include "platform/db/Recordset.h"

#include <QObject>
#include <QPointer>

namespace kovra::grid {

struct IzvozUlaz;

class clsGrid : public QObject {
    Q_OBJECT
public:
    explicit clsGrid(QObject *parent = nullptr);
    ~clsGrid() override;

    bool bTrazi() const { return m_bTrazi; }
    void setBTrazi(bool b) { m_bTrazi = b; }
    kovra::db::RecordsetPtr rsGrid() const { return m_rs; }
    void setRsGrid(kovra::db::RecordsetPtr rs) { m_rs = std::move(rs); }
    // The stored filter expression; built anew from the filter bar when empty or "0".
    QString FilterStr();
    kovra::datagrid::DataGrid *grdTabela() const { return m_grid; }
    void setGrdTabela(kovra::datagrid::DataGrid *mGrid);

    void FilterChange();
    void MoveFirst();
    void MoveLast();
    void Delete();
    void FilterBar();
    void Sort(const QString &sAscDesc);
    void Stampa(const QString &sNaslov);
    void ExportUHtml();
    // The exports answer the file written (empty when none was).
    QString ExportUExcel(const QString &sNaslov);
    QString ExportUExcelPL(const QString &sNaslov);
    QString ExportUExcelSt(const QString &sNaslov);
    QString ExportUExcelStaro(const QString &sNaslov);
    QString ExportUooCalc(const QString &sNaslov);
    QString ExportUooCalcPl(const QString &sNaslov) { return ExportUooCalc(sNaslov); }
    void gStampaGrida(kovra::datagrid::DataGrid *Tabela, const QString &Naslov, bool Ekran, int Orjentacija,
                      const QString &sOpisDokumenta);

    // Message numbers of the wrapper's posted messages.
    static constexpr int PorukaFilter = 101;
    static constexpr int PorukaBezFiltera = 100;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    QString FormirajFilter();
    void PonistiFilter();
    void PostEvent(int n);
    void onDataError(int code, const QString &description, int *response);
    void onMouseUp(Qt::MouseButton button);
    void releaseGrid();
    int fieldType(const QString &field) const;
    QString excelExport(const QString &sNaslov, int variant);
    // What both spreadsheet exports read of this grid (title, employer,
    // field types, the partner-code width, set to 6 when it is 0).
    IzvozUlaz ulazIzvoza(const QString &sNaslov);

    bool m_bTrazi = false;
    kovra::db::RecordsetPtr m_rs;
    QPointer<kovra::datagrid::DataGrid> m_grid;
    QPointer<QWidget> m_gForma;
    QString m_filter;
    QList<QMetaObject::Connection> m_conns;
};

} // namespace kovra::grid

Q_DECLARE_METATYPE(kovra::db::RecordsetPtr)
