#pragma once
// The OPD1 history window: every stored OPD1 row with its head count,
// gross, tax and tax paid, corrected in a grid and exported to a
// spreadsheet.

#include "platform/db/Recordset.h"

#include <QDialog>
#include <functional>

namespace kovra::datagrid {
class DataGrid;
}

namespace kovra::forms_monthly {

class FrmOPD1ev : public QDialog {
    Q_OBJECT
public:
    explicit FrmOPD1ev(QWidget *parent = nullptr);
    ~FrmOPD1ev() override;

    static void Prikaz(QWidget *owner = nullptr);
    static std::function<void(FrmOPD1ev &)> &testSkripta();

    // False (after the message) when the list cannot be read.
    bool otvori();
    void Excel();
    // "&Izlaz": a pending edit is saved, then the window closes.
    void Izlaz();

    kovra::datagrid::DataGrid *grid() const { return m_grid; }
    kovra::db::RecordsetPtr recordset() const { return m_rs; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void zatvori(bool sacuvaj);
    kovra::db::RecordsetPtr m_rs;
    kovra::datagrid::DataGrid *m_grid = nullptr;
};

} // namespace kovra::forms_monthly
