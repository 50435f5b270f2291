#pragma once
// The browse window: any recordset in a grid, paged, totalled, searched
// through the grid's filter bar, printed, exported to Excel, and edited as
// far as the recordset permits. The grid shows a clone of the caller's
// recordset (its own position, the caller's filter); on closing the
// caller's recordset is put on the row last shown.

#include "platform/db/Recordset.h"

#include <QDialog>

class QAction;
class QMenuBar;
class QScrollArea;

namespace kovra::datagrid {
class DataGrid;
}

namespace kovra::registry {

class FrmBrows : public QDialog {
    Q_OBJECT
public:
    explicit FrmBrows(QWidget *parent = nullptr);
    ~FrmBrows() override;

    // Opens the window modally over `rs`; returns when it is closed.
    static void Prikaz(kovra::db::RecordsetPtr rs, const QString &mCaption, QWidget *parent = nullptr);
    // The opening steps without showing; false (nothing to show) on an error.
    bool pripremi(kovra::db::RecordsetPtr rs, const QString &mCaption);

    // Menu commands.
    void VrhTabele();
    void DnoTabele();
    void UnosNoveStavke();
    void BrisanjeTekucegReda();
    void Trazi();
    void Stampa();
    QString ExportUExcel();
    // Column totals into the footers of the currency and real columns.
    void Saberi();
    // Esc: true when the window stays open.
    bool Esc();

    kovra::db::RecordsetPtr browse() const { return m_browse; }
    kovra::datagrid::DataGrid *grid() const { return m_grid; }
    QAction *akcija(const QString &naziv) const;
    // The entry layout of a new row is on: the fields of the row one under
    // another, set in from the window's edges, in place of the grid.
    bool unosNovog() const { return m_unos; }
    QWidget *unosPolje(const QString &field) const;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void reject() override;

private:
    void tabelarniPrikaz();
    void zatvoriUnos();
    bool upisiPromene();
    bool zatvaranje();

    kovra::datagrid::DataGrid *m_grid = nullptr;
    QMenuBar *m_meni = nullptr;
    QScrollArea *m_unosPanel = nullptr;
    class FieldBinder *m_unosBinder = nullptr;
    kovra::db::RecordsetPtr m_izvor;
    kovra::db::RecordsetPtr m_browse;
    QList<QAction *> m_akcije;
    bool m_unos = false;
    bool m_zatvoren = false;
};

} // namespace kovra::registry
