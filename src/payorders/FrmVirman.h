#pragma once
// The window "Virmani": the payment orders of table `Virman` to review,
// correct, add, mark and print. A navigator across the top (moves, a new
// order, save, print), and four pages: the list, one order laid out like
// the paper form "NALOG ZA PRENOS", the print options with the print
// commands (forms through the report window, the adding-machine tape, the
// dot-matrix print, the e-banking export) and the dot-matrix layout.
//
// Every opening is a new modeless window with its own list of the table.

#include "StampaEpson.h"

#include "platform/db/Recordset.h"
#include "platform/types/Value.h"

#include <QDialog>
#include <QHash>
#include <QList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace kovra::datagrid {
class DataGrid;
}
namespace kovra::registry {
class FieldBinder;
class NavigatorBar;
}

namespace kovra::payorders {

class FrmVirman : public QDialog {
    Q_OBJECT
public:
    // Tabs, by position.
    enum Tab { TabTabela = 0, TabDetalji = 1, TabStampa = 2, TabPodesavanje = 3 };

    explicit FrmVirman(QWidget *parent = nullptr);
    ~FrmVirman() override;

    // Opens a new window over `owner` and shows it modeless; nullptr (after
    // the message) when the orders could not be read.
    static FrmVirman *Prikaz(QWidget *owner = nullptr);
    bool ucitan() const { return m_ucitan; }

    // ---- the commands
    void NoviVirman();            // the navigator's "new order"
    void Upisi();                 // save the pending edit
    void Odustani();              // drop the pending edit
    void StampaNavigatora();      // the navigator's print request
    void Selekt();                // toggle the current order's mark, move on
    void Stampa();                // "Stam&pa": store the options, print through the report window
    void StampaPrekoIzvestaja();
    void Traka();                 // "&Traka"
    void StampaNaEpson();         // "Stampa na &Epson"
    void IzvozNaloga();           // "Export Naloga u FXClient"
    void ZapamtiPodesavanje();    // "Zapamti podesavanje"; false when a box is refused
    void VratiNaOsnovno();        // "Vrati na osnovno"
    void PrebaciEpson();          // double click on the frame "Štampa"

    // ---- for tests
    kovra::db::RecordsetPtr lista() const { return m_rs; }
    kovra::datagrid::DataGrid *grid() const { return m_grid; }
    QTabWidget *tabovi() const { return m_tabs; }
    QLineEdit *txtVirman(int i) const { return m_txt.value(i); }
    QLineEdit *boxRasporeda(const QString &kljuc) const { return m_boxRasporeda.value(kljuc); }
    QCheckBox *chkKopiraj() const { return m_chkKopiraj; }
    QCheckBox *chkEject() const { return m_chkEject; }
    QCheckBox *chkBold() const { return m_chkBold; }
    QPushButton *cmdSelekt() const { return m_cmdSelekt; }
    QPushButton *cmdPrint() const { return m_cmdPrint; }
    QPushButton *cmdEpson() const { return m_cmdEpson; }
    QPushButton *cmdZatvori() const { return m_cmdZatvori; }
    QComboBox *cboLpt() const { return m_cboLpt; }
    QRadioButton *optPapir(int i) const { return m_optPapir[i]; }
    QRadioButton *optVelicina(int i) const { return m_optVelicina[i]; }
    QRadioButton *optStampa(int i) const { return m_optStampa[i]; }
    QLineEdit *txtMargine(int i) const { return m_txtMargine[i]; }
    QLabel *lblSelekt() const { return m_lblSelekt; }
    // The run the orders were made from, when, and whether they still match it.
    QLabel *lblIzvor() const { return m_lblIzvor; }
    const RasporedEpson &raspored() const { return m_raspored; }
    int mod() const { return m_mod; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool ucitaj();
    QWidget *napraviTabelu();
    QWidget *napraviDetalje();
    QWidget *napraviStampu();
    QWidget *napraviPodesavanje();
    void KoloneVirmana();
    void promenaTaba(int i);
    void ObelezeniVirmani();
    void ucitajOpcije();
    void sacuvajOpcijeStampe();
    void prikaziRaspored();
    void osveziStanje();
    bool imaTekuciRed() const;
    void pustiAktivniGrid();
    int velicina() const;

    kovra::db::RecordsetPtr m_rs;
    bool m_ucitan = false;
    int m_mod = 0;
    QList<kovra::Value> m_kopija;
    double m_levaMm = 0, m_vrhMm = 0;
    RasporedEpson m_raspored;

    kovra::registry::NavigatorBar *m_nav = nullptr;
    kovra::registry::FieldBinder *m_binder = nullptr;
    QToolButton *m_cmdNovi = nullptr, *m_cmdUpisi = nullptr, *m_cmdOdustani = nullptr, *m_cmdStampaNav = nullptr;
    QCheckBox *m_chkKopiraj = nullptr;
    QPushButton *m_cmdSelekt = nullptr, *m_cmdZatvori = nullptr;
    QTabWidget *m_tabs = nullptr;
    kovra::datagrid::DataGrid *m_grid = nullptr;
    QHash<int, QLineEdit *> m_txt;
    QRadioButton *m_optPapir[2] = {};
    QRadioButton *m_optVelicina[4] = {};
    QRadioButton *m_optStampa[2] = {};
    QLineEdit *m_txtMargine[2] = {};
    QLabel *m_lblSelekt = nullptr;
    QLabel *m_lblIzvor = nullptr;
    void prikaziIzvor();
    QGroupBox *m_frameStampa = nullptr;
    QPushButton *m_cmdPrint = nullptr, *m_cmdTraka = nullptr, *m_cmdEpson = nullptr, *m_cmdIzvoz = nullptr;
    QComboBox *m_cboLpt = nullptr;
    QHash<QString, QLineEdit *> m_boxRasporeda;
    QCheckBox *m_chkEject = nullptr, *m_chkBold = nullptr;
};

} // namespace kovra::payorders
