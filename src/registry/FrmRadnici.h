#pragma once
// The worker list "Podaci o radnicima": every worker, or only the active
// ones, in an editable grid with an incremental search, the navigator bar,
// printing (report "Radnik") and the buttons that open the worker editor.

#include "platform/db/Recordset.h"

#include <QDialog>
#include <QSet>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kovra::datagrid {
class DataGrid;
}

namespace kovra::registry {

class NavigatorBar;
class SearchColumn;

class FrmRadnici : public QDialog {
    Q_OBJECT
public:
    explicit FrmRadnici(QWidget *parent = nullptr);
    ~FrmRadnici() override;

    // Shows the list modally over its owner. Gives the codes of the workers
    // saved or deleted while it was open (a changed code gives the old and
    // the new), so that a window showing workers' data reads only theirs.
    static QSet<QString> Prikaz(QWidget *owner);
    const QSet<QString> &promijenjeniRadnici() const { return m_promijenjeni; }

    kovra::db::RecordsetPtr rs0;

    // Opens the workers (all, or the active ones when the box is ticked).
    void OtvoriDB();
    void Novi();
    void Modifikuj();
    void Stampa();
    void Izlaz();

    kovra::datagrid::DataGrid *grid() const { return m_grid; }
    QLineEdit *txtTrazi() const { return m_txtTrazi; }
    QLabel *lblTrazi() const { return m_lblTrazi; }
    QCheckBox *chkAktivni() const { return m_chkAktivni; }
    NavigatorBar *navigator() const { return m_nav; }
    QPushButton *dugme(const QString &naziv) const;
    SearchColumn *pretraga() const { return m_pretraga; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void reject() override;

private:
    void napraviKolone();
    // Widens the column of `polje` to the current row's value when it no
    // longer shows it whole (a value the open worker form has just written).
    void prosiriZaUnos(const QString &polje);
    // Notes the code of the current row, as read and as it stands.
    void zapamtiRadnika(const kovra::db::Recordset &rs);

    kovra::datagrid::DataGrid *m_grid = nullptr;
    QLineEdit *m_txtTrazi = nullptr;
    QLabel *m_lblTrazi = nullptr;
    QCheckBox *m_chkAktivni = nullptr;
    NavigatorBar *m_nav = nullptr;
    SearchColumn *m_pretraga = nullptr;
    QList<QPushButton *> m_dugmad;
    QSet<QString> m_promijenjeni;
};

} // namespace kovra::registry
