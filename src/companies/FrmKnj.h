#pragma once
// "Izbor korisnika": the company and business-year chooser. The operator
// picks a company of the register (by its code, or from the list shown with
// "*") and a year of it; the window reports the year's database. It also
// hosts the commands that register a new company, edit a company's register
// data and open a new business year.

#include "Books.h"

#include "platform/db/Recordset.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace kovra::datagrid {
class DataGrid;
}

namespace kovra::companies {

class FrmKnj : public QDialog {
    Q_OBJECT
public:
    explicit FrmKnj(QWidget *parent = nullptr);
    ~FrmKnj() override;

    // Shows the window modally over the company list of `upit`, with
    // `sifra` preselected. The results are in the members below.
    void Prikaz(const UpitFirmi &upit, const QString &sifra);
    // Tests drive the window instead of a modal show.
    static std::function<void(FrmKnj &)> &testSkripta();
    // The year the next showing puts in the year box (once), instead of the
    // calendar year: the year a new run of the main window belongs to.
    static void predloziGodinu(const QString &godina);

    bool OK = false;
    QString Knjigovodstvo;
    QString godina;
    QString KonekcijaGod;

    // Refills the year list for the code in the code box.
    void PrikazGodina();
    // The year box against the company's active years; sets the database of the choice.
    bool VidiGodinu();
    // Creates table Godine and seeds it with year 2014 for every company.
    void KreirajGodine();
    // The commands.
    void izbor();
    void prikaziListu();
    void promeniSve();
    void noviKorisnik();
    void podaciFirme();
    void otvoriGodinu();

    // The company list (the current row is the company of the code box).
    kovra::db::RecordsetPtr lista() const { return m_lista; }
    // The company list opened again with its query, on the code.
    void ponovoOtvoriListu(const QString &sifra);
    // The code of the company row the code box found (empty when none):
    // what "Izbor" opens and whose years are shown.
    QString sifraReda() const;
    // The active years of the company in the code box, as last read, descending.
    QStringList godine() const { return m_godine; }

    QLineEdit *txtKnj() const { return m_knj; }
    QLineEdit *txtGodina() const { return m_godina; }
    QLineEdit *txtFilter() const { return m_filter; }
    QPushButton *cmdUvecaj() const { return m_uvecaj; }
    QPushButton *cmdOk() const { return m_ok; }
    QPushButton *cmdCancel() const { return m_cancel; }
    QPushButton *cmdSve() const { return m_sve; }
    QPushButton *cmdPodaci() const { return m_podaci; }
    QPushButton *cmdNovi() const { return m_novi; }
    QPushButton *cmdGodina() const { return m_otvoriGodinu; }
    QLabel *lblGodina() const { return m_lblGodina; }
    QListWidget *lstGodine() const { return m_lstGodine; }
    kovra::datagrid::DataGrid *grid() const { return m_grid; }
    bool listaPrikazana() const;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void traziSifru();
    void primeniFilter();
    void stanjeDugmadi(bool nadjena);
    void stanjeGodine();
    void vezi(bool vezi);
    void sakrijKolone();

    UpitFirmi m_upit;
    kovra::db::RecordsetPtr m_lista;
    QStringList m_godine;
    bool m_samoAktivni = true;
    bool m_nadjena = false;
    bool m_uKodu = false;
    QString m_staraSifra, m_staraGodina;

    QLineEdit *m_knj = nullptr;
    QPushButton *m_uvecaj = nullptr;
    QLineEdit *m_godina = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_ok = nullptr;
    QWidget *m_donji = nullptr;
    QLineEdit *m_filter = nullptr;
    QPushButton *m_sve = nullptr;
    kovra::datagrid::DataGrid *m_grid = nullptr;
    QListWidget *m_lstGodine = nullptr;
    QPushButton *m_podaci = nullptr;
    QPushButton *m_novi = nullptr;
    QPushButton *m_otvoriGodinu = nullptr;
    QLabel *m_lblGodina = nullptr;
};

} // namespace kovra::companies
