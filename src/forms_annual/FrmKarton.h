#pragma once
// The window "Kartoni Radnika - evidencija": the worker cards of a year
// (all cards, one worker's card corrected by hand, the year's totals per
// worker for the M4 form), the copy of the payroll runs into the cards, and
// printing the shown view as a table. Modal.

#include "platform/db/Recordset.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace kovra::datagrid { class DataGrid; }

namespace kovra::forms_annual {

class FrmKarton : public QDialog {
    Q_OBJECT
public:
    explicit FrmKarton(QWidget *parent = nullptr);
    ~FrmKarton() override;

    // Opens the window modally and maximised over `owner`.
    static void Prikaz(QWidget *owner = nullptr);
    // Tests: called with the window instead of the modal show.
    static std::function<void(FrmKarton &)> &testSkripta();

    // The buttons "&Kartoni" (0), "&Karton radnika" (1), "&M4" (2) and
    // "Prepis" (3).
    void cmdKarton(int index);
    // "Prepis": the question, then the copy of every run into the cards.
    void Prepis();
    // "&Stampa": one worker's card as the card form "KartonRadnikaM4", the
    // other views printed as a table.
    void Stampa();

    // For tests.
    QLineEdit *txtGod() const { return m_god; }
    QLineEdit *txtRadnik() const { return m_radnik; }
    kovra::datagrid::DataGrid *grid() const { return m_grid; }
    kovra::db::RecordsetPtr rs() const { return m_rs; }
    QPushButton *dugme(int index) const { return m_karton[index]; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void done(int r) override;

private:
    void napravi();
    void zatvoriPrikaz();
    void postaviGrid(bool izmene, const QString &naslov, const QString &godina, const QString &radnik);

    kovra::db::RecordsetPtr m_rs;
    int m_prikaz = -1;                     // the view shown (button index), -1 none
    QString m_imeRadnika, m_jmbg;          // of the card shown
    QLineEdit *m_god = nullptr, *m_radnik = nullptr;
    QPushButton *m_karton[4] = {}, *m_stampa = nullptr, *m_izlaz = nullptr;
    kovra::datagrid::DataGrid *m_grid = nullptr;
};

} // namespace kovra::forms_annual
