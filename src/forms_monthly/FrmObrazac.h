#pragma once
// The statutory form window: one monthly form of the run on screen (OPD1 in
// the current or older layout, OPDN1, OPD1-N, OZ, UZ), filled when it
// opens, corrected in a grid where every changed cell is saved at once, and
// printed filled or blank. The OPD1 forms lead to the OPD1 history window.

#include "platform/db/Recordset.h"

#include <QDialog>
#include <QHash>
#include <functional>

class QCheckBox;
class QPushButton;

namespace kovra::datagrid {
class DataGrid;
class RowAsListModel;
}
namespace kovra::db {
class RecordsetModel;
}

namespace kovra::forms_monthly {

class FrmObrazac : public QDialog {
    Q_OBJECT
public:
    explicit FrmObrazac(QWidget *parent = nullptr);
    ~FrmObrazac() override;

    // Opens the window for a form code ("OPD1", "OPD1st", "OPDN1", "OPD1N",
    // "OZ", "UZ") and shows it modally; returns when it has closed, or at
    // once when the form cannot be opened (after the message).
    static void Prikaz(const QString &kod, QWidget *owner = nullptr);
    // Tests drive the window instead of a modal show.
    static std::function<void(FrmObrazac &)> &testSkripta();
    // The OPD1 table's columns as the printed form names its rows.
    static const QHash<QString, QString> &natpisiOPD1();

    // Fills and opens the form; false (after the message) when it cannot be shown.
    bool otvori(const QString &kod);
    // "&Stampa" (blanko false) and "Stampa &Blanko"; the window closes after.
    void Stampa(bool blanko);
    void Porezi();

    QString kod() const { return m_kod; }
    bool stariIzgled() const { return m_stari; }
    kovra::datagrid::DataGrid *grid() const { return m_grid; }
    kovra::db::RecordsetPtr recordset() const { return m_rs; }
    QCheckBox *okreni() const { return m_okreni; }
    QPushButton *porezi() const { return m_porezi; }
    // Report name and parameters of the last print (tests).
    QString poslednjiIzvestaj() const { return m_poslednjiIzvestaj; }

protected:
    void done(int r) override;

private:
    bool otvoriUpit(const QString &sql);
    void poveziTransponovano();
    void poveziPoRedovima();
    void sacuvajIzmjenu();

    QString m_kod;
    bool m_stari = false;
    QString m_godinaIsplate, m_mesecIsplate;
    qint32 m_broj = 0;
    kovra::db::RecordsetPtr m_rs;
    kovra::db::RecordsetModel *m_model = nullptr;
    kovra::datagrid::RowAsListModel *m_lista = nullptr;
    kovra::datagrid::DataGrid *m_grid = nullptr;
    QCheckBox *m_okreni = nullptr;
    QPushButton *m_porezi = nullptr;
    QString m_poslednjiIzvestaj;
};

} // namespace kovra::forms_monthly
