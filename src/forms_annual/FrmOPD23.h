#pragma once
// The OPD2/OPD3 window: the year's rows of OPD23 in an editable grid with
// column totals, rebuilt from the runs ("&Popuni"), printed as form OPD2
// (a range of workers) or OPD3 (every worker of the year), saved as the
// OPD3 filing file ("&Snimi"), exported to a spreadsheet, and the road to
// one worker's contributions by month ("Doprinosi").

#include "platform/db/Recordset.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kovra::datagrid {
class DataGrid;
}

namespace kovra::forms_annual {

class FrmOPD23 : public QDialog {
    Q_OBJECT
public:
    explicit FrmOPD23(QWidget *parent = nullptr);
    ~FrmOPD23() override;

    // Opens the window for "OPD2" or "OPD3" and shows it modally.
    static void Prikaz(const QString &obrazac, QWidget *owner = nullptr);

    // The steps of Prikaz before the window shows (tests call them apart).
    void otvori(const QString &obrazac);

    void Popuni();
    void ZbirOPD23();
    // "OPD&2" (0), "OPD&3" (1).
    void Stampa(int dugme);
    void SnimiOPD3();
    void Excel();
    void Doprinosi();
    // The year box was left: the rows of the year typed.
    void promenaGodine();

    QString obrazac() const { return m_obrazac; }
    QLineEdit *txtGodina() const { return m_godina; }
    kovra::datagrid::DataGrid *grid() const { return m_grid; }
    kovra::db::RecordsetPtr recordset() const { return m_rs; }
    QPushButton *dugme(const QString &objectName) const;
    bool kreiraj() const { return m_kreiraj; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void done(int r) override;

private:
    void napravi();
    // Opens the year's rows; a missing table builds the year at once.
    void otvoriRedove();
    void zatvoriRedove();
    QString godina() const;

    QString m_obrazac;
    QString m_prikazanaGodina;
    bool m_kreiraj = false;
    kovra::db::RecordsetPtr m_rs;
    QLineEdit *m_godina = nullptr;
    kovra::datagrid::DataGrid *m_grid = nullptr;
};

} // namespace kovra::forms_annual
