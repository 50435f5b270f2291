#pragma once
// The window "Osnovi za obračun": the code table of the payment bases with
// their rates, editing switched on by "Dozvoli izmene", the exchange file
// ("Export", "Import") and the contribution set of a basis ("Kreiraj
// Doprinose").

#include "platform/db/Recordset.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QPushButton;

namespace kovra::datagrid { class DataGrid; }

namespace kovra::returns {

class FrmIOPPDOsnov : public QDialog {
    Q_OBJECT
public:
    explicit FrmIOPPDOsnov(kovra::db::RecordsetPtr osnovi, QWidget *parent = nullptr);

    // Shows the bases of the caller's recordset (the window works on a clone
    // of it) modally.
    static void Prikaz(kovra::db::RecordsetPtr osnovi, QWidget *owner = nullptr);
    static std::function<void(FrmIOPPDOsnov &)> &testSkripta();

    void DozvoliIzmene(bool da);
    void Export();
    void Import();
    void KreirajDoprinose();

    kovra::datagrid::DataGrid *grid() const { return m_grid; }
    kovra::db::RecordsetPtr rs0() const { return m_rs; }
    QPushButton *cmdKreiraj() const { return m_kreiraj; }

    // Every way out: a new basis the table has not taken goes only when the
    // clerk agrees.
    void done(int r) override;

private:
    void pratiRed();
    void ponovoOtvori();

    kovra::db::RecordsetPtr m_rs;
    kovra::datagrid::DataGrid *m_grid = nullptr;
    QCheckBox *m_izmene = nullptr;
    QPushButton *m_kreiraj = nullptr;
};

} // namespace kovra::returns
