#pragma once
// The two windows "Šifarnik sati": the kinds of hours (frmVrsteSati, table
// VrsteSati) and the hours types of the hours import (frmVrSati, table
// VrSati). An editable grid (no deleting) whose hours column offers the
// hours columns of the run-line table. Column names a row holds must be
// columns of the run-line table: unknown names are listed once when the
// window opens, and a row naming one is not saved.

#include "platform/db/Recordset.h"

#include <QDialog>
#include <QStringList>

namespace kovra::datagrid {
class DataGrid;
}

namespace kovra::registry {

class FrmSati : public QDialog {
    Q_OBJECT
public:
    enum class Vrsta { VrsteSati, VrSati };
    explicit FrmSati(Vrsta vrsta, QWidget *parent = nullptr);
    ~FrmSati() override;

    // frmVrsteSati.Prikaz: failures reported here; null when not shown.
    static FrmSati *PrikaziVrsteSati(QWidget *parent = nullptr);
    // frmVrSati.Prikaz: a failure is thrown to the caller (kovra::Error).
    static FrmSati *PrikaziVrSati(QWidget *parent = nullptr);

    // Opens the data and builds the grid; throws kovra::Error.
    void otvori();

    // The run-line columns offered for hours: names ending in "Sati", then
    // names beginning with "Sati", each group in the table's column order.
    static QStringList kolonaSati(const QStringList &koloneObracuna);
    // The column names of the run-line table.
    static QStringList koloneObracuna();
    // Names the rows hold that are no run-line column (each once).
    QStringList nepoznateKolone() const;

    kovra::db::RecordsetPtr rs0;
    kovra::datagrid::DataGrid *grid() const { return m_grid; }
    Vrsta vrsta() const { return m_vrsta; }

    // Every way out: a new row the table has not taken goes only when the
    // clerk agrees.
    void done(int r) override;

private:
    QStringList poljaKolona() const;

    Vrsta m_vrsta;
    kovra::datagrid::DataGrid *m_grid = nullptr;
    QStringList m_obracun;
};

} // namespace kovra::registry
