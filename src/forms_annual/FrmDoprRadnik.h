#pragma once
// One worker's run lines paid in one year, a row per run: the gross and the
// worker's and the employer's pension, health and unemployment rates and
// amounts, totalled in the footers. Rates and amounts can be corrected in
// place (saved into the run line), the employer's amounts worked out again
// from the stored rates ("Izračunaj", shown by a click on the free area of
// the top panel), and the list exported to a spreadsheet.

#include "platform/db/Recordset.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kovra::datagrid {
class DataGrid;
}

namespace kovra::forms_annual {

class FrmDoprRadnik : public QDialog {
    Q_OBJECT
public:
    explicit FrmDoprRadnik(QWidget *parent = nullptr);
    ~FrmDoprRadnik() override;

    // The worker code and the payment year; shown modally.
    static void Prikaz(const QString &spRadnik, const QString &spGod, QWidget *owner = nullptr);

    void PrikaziMesece();
    void SaberiKolone();
    // "Izračunaj": the employer's amounts of every listed line.
    void zbir();
    void Excel();
    // A click on the free area of the top panel.
    void prebaciIzracunaj();

    QLineEdit *txtRadnik() const { return m_radnik; }
    QLineEdit *txtGodina() const { return m_godina; }
    QLabel *lblRadnik() const { return m_ime; }
    QPushButton *cmdIzracunaj() const { return m_izracunaj; }
    kovra::datagrid::DataGrid *grid() const { return m_grid; }
    kovra::db::RecordsetPtr recordset() const { return m_rs; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void done(int r) override;

private:
    void imeRadnika();

    kovra::db::RecordsetPtr m_rs;
    QLineEdit *m_radnik = nullptr;
    QLineEdit *m_godina = nullptr;
    QLabel *m_ime = nullptr;
    QPushButton *m_izracunaj = nullptr;
    QWidget *m_panel = nullptr;
    kovra::datagrid::DataGrid *m_grid = nullptr;
};

} // namespace kovra::forms_annual
