#pragma once
// The two code-table windows with a search: the contribution rates
// "Stope doprinosa i uplatni racuni" (frmDopr: Doprinosi with the names of
// DoprinosiSifre, maximised, not modal) and the generic code-table editor
// "Maticni podaci <title>" (frmTabele: one table by name, modal, with the
// navigator bar). A toolbar with the search and "+ Novi" over an editable grid.

#include "platform/db/Recordset.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kovra::datagrid {
class DataGrid;
}

namespace kovra::registry {

class NavigatorBar;
class RateAudit;
class SearchColumn;

class FrmSifarnik : public QDialog {
    Q_OBJECT
public:
    explicit FrmSifarnik(QWidget *parent = nullptr);
    ~FrmSifarnik() override;

    // frmDopr.Prikaz: opens the contribution rates and shows them, not
    // modally (the window deletes itself when closed). Null when opening failed.
    static FrmSifarnik *PrikaziDoprinose(QWidget *parent = nullptr);
    // frmTabele.Prikaz: the table (a name of the catalog) modally; nothing is
    // shown when the table does not exist or cannot be opened.
    static void PrikaziTabelu(const QString &pTabela, const QString &pNaslov, QWidget *parent = nullptr);

    // The opening steps alone (no showing); false when they failed.
    bool otvoriDoprinose();
    bool otvoriTabelu(const QString &pTabela, const QString &pNaslov);

    // "+ Novi": the grid's new-row line, first column, with the focus.
    void Novi();

    kovra::db::RecordsetPtr rs0;
    kovra::datagrid::DataGrid *grid() const { return m_grid; }
    QLineEdit *txtTrazi() const { return m_txtTrazi; }
    QLabel *lblTrazi() const { return m_lblTrazi; }
    NavigatorBar *navigator() const { return m_nav; }
    RateAudit *pracenje() const { return m_audit; }

    // Every way out ("Izlaz", Esc, the window's own close, the program's end):
    // a new row the table has not taken goes only when the clerk agrees.
    void done(int r) override;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void povezi(const QString &prvaKolona);

    kovra::datagrid::DataGrid *m_grid = nullptr;
    QLineEdit *m_txtTrazi = nullptr;
    QLabel *m_lblTrazi = nullptr;
    QPushButton *m_cmdNovi = nullptr;
    NavigatorBar *m_nav = nullptr;
    SearchColumn *m_pretraga = nullptr;
    RateAudit *m_audit = nullptr;
    bool m_prilagodi = false;
    QString m_tabela;   // the table as the closing question names it
};

} // namespace kovra::registry
