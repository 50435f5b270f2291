#pragma once
// The window "Obrazac M4": for one year, the M4 table built from the IOPPD
// returns and three summaries of the returns ("Po radnicima", "Po
// Mjesecima", "Radnik po mjesecima") in one grid of 19 columns with footer
// totals; rebuilding the M4 table, the individual M4 forms of a range of
// workers, the summary report of a view and the grid to a spreadsheet.
// Not modal: several may be open at once.

#include "M4Pregled.h"

#include "platform/db/Recordset.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kovra::datagrid { class DataGrid; }

namespace kovra::forms_annual {

class FrmM4Ioppd : public QDialog {
    Q_OBJECT
public:
    explicit FrmM4Ioppd(QWidget *parent = nullptr);
    ~FrmM4Ioppd() override;

    // A new window for form `obrazac` ("M4"): the previous calendar year in
    // the view "M4 obrazac", shown maximised and not modal. The window
    // deletes itself when it is closed.
    static FrmM4Ioppd *Prikaz(const QString &obrazac, QWidget *owner = nullptr);
    // Tests: called with the new window instead of showing it.
    static std::function<void(FrmM4Ioppd &)> &testSkripta();

    // Reads the selected view for the year (and worker) again; the view
    // "M4 obrazac" builds the table first when the year has no rows.
    void OsveziPrikaz();
    // Chooses a view, as its option button does.
    void IzaberiPrikaz(PrikazM4 p);
    // "&Popuni": rebuilds the year's M4 rows after the question (none while
    // `bBezPitanja` is set).
    void Popuni();
    // "M4": the individual forms of a worker range asked in a dialog.
    void StampaPojedinacnihM4();
    // The same for the range given: false (after the message "Ne postoje
    // podaci za štampu") when no row of the year lies in it.
    bool stampajPojedinacne(const QString &od, const QString &doRadnika);
    // "Rekap": the summary report of the selected view.
    void Rekap();
    // "&Export u Excel". Returns the file written (empty when none was).
    QString ExportUExcel();
    // Footer totals of the selected view.
    void IzracunajZbirove();

    // For tests.
    PrikazM4 prikaz() const { return m_prikaz; }
    QString izvestaj() const { return m_izvestaj; }
    bool bBezPitanja() const { return m_bezPitanja; }
    QLineEdit *txtGodina() const { return m_godina; }
    QLineEdit *txtRadnik() const { return m_radnik; }
    QRadioButton *optZbirni(int i) const { return m_opcije[i]; }
    QPushButton *cmdStampa(int i) const { return m_stampa[i]; }
    QPushButton *cmdPopuni() const { return m_popuni; }
    kovra::datagrid::DataGrid *grid() const { return m_grid; }
    kovra::db::RecordsetPtr rsPodaci() const { return m_rs; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void napravi();
    // Runs the build; false after its failure was reported.
    bool izgradi();
    void otvori();
    void rasporedKolona();
    bool imaNesnimljeno() const;
    void poveziAktivniGrid();

    PrikazM4 m_prikaz = PrikazM4::Obrazac;
    QString m_izvestaj;
    bool m_bezPitanja = false;
    QString m_odbijenaGodina;   // the year whose build was refused (two workers, one JMBG)
    bool m_osvezava = false;
    kovra::db::RecordsetPtr m_rs;
    QLineEdit *m_godina = nullptr, *m_radnik = nullptr;
    QRadioButton *m_opcije[4] = {};
    QPushButton *m_popuni = nullptr, *m_stampa[3] = {}, *m_izlaz = nullptr;
    kovra::datagrid::DataGrid *m_grid = nullptr;
    QString m_poslednjaGodina, m_poslednjiRadnik;
};

} // namespace kovra::forms_annual
