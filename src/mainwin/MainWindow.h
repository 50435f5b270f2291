#pragma once
// The main window: the current run's header at the top, its lines in the
// grid below, the command buttons, the status line and the menus that reach
// every other subsystem. Closing it ends the program.

#include "RunLines.h"

#include "platform/db/Recordset.h"
#include "platform/db/RowMark.h"
#include "platform/types/Money.h"

#include <QMainWindow>
#include <QList>
#include <QMap>
#include <QPointer>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

namespace kovra::datagrid {
class DataGrid;
}

namespace kovra::mainwin {

struct MesecIsplate;

class FrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit FrmMain(QWidget *parent = nullptr);
    ~FrmMain() override;

    // The load: runs OtvoriObracun once. Safe to call again (does nothing).
    void ucitaj();
    bool ucitan() const { return m_ucitan; }

    // Opens the run data of the current payroll database: upgrade, run
    // headers, the last run, the rates.
    void OtvoriObracun();
    // Enables or disables the run commands (those whose windows are built;
    // "&1. Novi Obracun" and "&Novi obracun" stay enabled).
    void OmoguciKomande(bool ukljuci);
    // Marks a menu item or button as built: from then on OmoguciKomande
    // switches it with the other run commands. Later subsystems call it for
    // their own items.
    void oznaciIzgradjeno(QAction *a);
    void oznaciIzgradjeno(QPushButton *b);

    // ---- run life cycle ("&Obracun" items 0 to 2)
    // First press: prepares a new header; second press: stores the pending
    // header and, when the run has no lines yet, fills it.
    void NoviObracun();
    void PripremiNoviObracun();
    // Closes the open run or reopens the closed one.
    void ZakljuciObracun();
    void BrisiObracun();
    // Column totals into the grid's footers, then the dependent reports.
    void Sumiranje();
    void ObrisiZbirove();
    // Esc: drops a pending header change or new header.
    void ponistiIzmenuZaglavlja();
    // Stores the typed text of header box `indeks` in its column after
    // checking it (false: a refused date, the stored date shown again and the
    // status line saying why; the box takes the focus back).
    bool potvrdiPolje(int indeks);
    // "Novi obracun" for a year after the open book's: asks whether to open
    // that year first; true when the chooser is on its way instead.
    bool ponudiNovuGodinu();
    // Before the header is saved: a payment date in another month than the
    // one the run is filed under is said, and the clerk chooses the month
    // the run is paid in; false when she goes back to the boxes.
    bool potvrdiMesecIsplate();
    // The cached kinds of hours for the engine (nullptr without the table).
    kovra::db::Recordset *OtvoriVrsteSati();
    // "Import Obračuna iz Excela": net pay of the run's lines from a sheet.
    void ImportIzExcela();
    // "&8. Korekcija obračuna", by the kind of correction the menu item names.
    enum VrstaKorekcije : int { KorekcijaRegresa = 3, KorekcijaSindikata = 4, KorekcijaPutnihTroskova = 5 };
    void Korekcija(int indeks);
    // Box 7 changed on a stored run with lines: the lines follow when the clerk says so.
    void preracunajStavku7(kovra::Money staro, kovra::Money novo);
    // "&7. Dodaj razliku do minimalca".
    void RazlikaDoMinimalca();
    // After rates or the tax scale changed in the code tables: when the run
    // on screen is open and its lines are on the old rates, asks whether to
    // compute it again and does (false: it stays marked, its return,
    // recapitulation, orders and close refused).
    bool ponudiPreracun();
    // Recalculation messages of the grid: 1 the line, 2 hours to amounts.
    void obradiPoruku(int poruka);
    // Navigation: 0 previous run, 1 next run, 2 hours window. The arrows
    // read the run headers again first (idiNaObracun): a run made at
    // another workstation is offered, one deleted there passed by. Neither
    // arrow is greyed at the end of the runs, which another workstation can
    // move at any time; there the window says that no run comes after.
    void cmdMove(int indeks);
    void KrajPrograma();

    kovra::db::RecordsetPtr rs0;          // run headers, ordered by Broj
    qint32 broj = 0;                      // the run on screen
    kovra::db::RecordsetPtr rsStavke;     // the current run's lines
    // Run by the recompute between its computation and its write (a test's
    // other workstation saving then).
    std::function<void()> posleIzracunaPreracuna;
    bool bBrutoOsnov = false;             // BrutoOsnov of the current header

    // Controls, for the other subsystems and tests.
    QLineEdit *txtObr(int i) const { return m_txtObr.value(i); }
    QLabel *lblObracun(int i) const { return m_lbl.value(i); }
    QCheckBox *chkZakljucen() const { return m_chkZakljucen; }
    QPushButton *dugme(const QString &ime) const;
    kovra::datagrid::DataGrid *grid() const { return m_grid; }
    QLabel *StatusPanel() const { return m_status; }
    QAction *meni(const QString &naziv) const { return m_menuItems.value(naziv); }
    QList<QAction *> sveStavkeMenija() const { return m_menuItems.values(); }
    // The "Tabela" submenu of "&Sistem"; the grid wrapper pops it up on every grid.
    QMenu *meniTabela() const { return m_mnuTabela; }

    // Ending the program (the close sequence's last step). The program sets
    // it to quit the application; unset, the window only closes.
    static std::function<void()> &krajPrograma();
    // Messages of OtvoriObracun go through the core's boxes; the "no runs"
    // message is counted for tests.
    int porukaNemaObracuna = 0;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void napraviZaglavlje(QWidget *panel);
    void napraviMenije();
    void rs0MoveComplete();
    // Where a step through the runs leads from the run on screen.
    enum class Korak { Prethodni, Naredni, Poslednji };
    // Reads the run headers again (Obracun0 alone, never the lines, so that
    // a click stays quick however many workers a run has) and shows the run
    // `korak` leads to by number: the runs other workstations made since
    // are among them, those they deleted are not. With no run that way the
    // window keeps the run it shows (its header as it now stands) and says
    // so; a run on screen that was deleted meanwhile is said and left for
    // the nearest one. False when the headers could not be read (said to
    // the clerk): the window keeps what it shows.
    bool idiNaObracun(Korak korak);
    // The closed mark and the grid's edits as the header row says.
    void prikaziZakljucen();
    void OtvoriStavkeObracuna();
    // "Greska kod otvaranja baze podataka za obracun" with why, from `opis`.
    void javiNeotvorenObracun(const QString &opis);
    void prikaziStavke(kovra::db::RecordsetPtr stavke, const std::optional<kovra::db::StanjeFajla> &od = {});
    void prikaziZaglavlje();
    void zatvoriSve();
    void povezi();
    bool zaglavljeNaRedu() const;
    bool obracunZakljucen() const;
    void unosUZakljucenom();
    void postaviNatpisNovi(const QString &natpis, const QString &savet);
    void greska(const std::exception &e);
    void onWillChangeRecord(int razlog);
    void pripremiGrid();
    void vratiTastaturu();
    // The worker and column the clerk stands at in the run grid, kept
    // across every reading of the run's lines again (a refusal, a
    // recalculation, the run read again): what is typed next lands on the
    // same worker's line, whatever row it now has.
    void zapamtiMjesto();
    // The status line says that the edit at `mjesto` was not written.
    void oznaciOdbijeno(const MjestoUGridu &mjesto);
    // After a command over the lines: the run read again from the database,
    // whatever happened. Lines that cannot be read now (the server gone)
    // are shown as the set holds them, which a rolled-back command left as
    // they were read.
    void procitajObracunPonovo();
    // A command over the run's lines: the grid lets them go while it works
    // (else every line written is drawn again), the wait cursor shows, `rad`
    // runs in one transaction (`Transakcija::USvakomKoraku`: `rad` opens its
    // own, as a batch that computes before it writes does), and the run is
    // read again whatever happened. False when `rad` failed: `javi` (the
    // window's error box when empty) has said what.
    enum class Transakcija { Jedna, USvakomKoraku };
    bool izmijeniStavke(const std::function<void()> &rad, Transakcija t = Transakcija::Jedna,
                        const std::function<void(const std::exception &)> &javi = {});
    // The three corrections of "&8. Korekcija obračuna", after Korekcija
    // has refused a closed run.
    void upisiRegres();
    void obracunajSindikat();
    void preracunajPutneTroskove();
    // A new header's payment month and its payout number there, as its date
    // gives them (`mesecIsplateNovog`); throws when the payouts of that
    // month cannot be read.
    void postaviMesecIsplateNovog();
    // The payment month `m` and the payout number that month gives the header.
    void postaviMesecIsplate(const MesecIsplate &m);
    MjestoUGridu m_mjesto;
    qint32 m_obracunMjesta = -1;
    // The refused edit's note: the status line keeps it (the grid taking
    // the focus back says it again) until the clerk moves elsewhere.
    QString m_notaOdbijanja;
    bool m_vracaMjesto = false;
    // The embedded file as it stood before the lines shown were read, and
    // the set it belongs to (a set read otherwise has none).
    std::optional<kovra::db::StanjeFajla> m_stavkeOd;
    const kovra::db::Recordset *m_stavkeOdSkupa = nullptr;
    // The lines shown were brought up to date in place by the action that
    // wrote them: izmijeniStavke does not read them again.
    bool m_stavkePrikazane = false;

    bool m_ucitan = false;
    // Moves of the header row that are not shown: back to the run whose
    // lines could not be read, and the headers being read again.
    bool m_vracaZaglavlje = false;
    bool m_zatvara = false;
    // A header box refused its text and takes the focus back: its message
    // stays in the status line instead of the box's tool tip.
    bool m_porukaOdbijanja = false;
    // The program's window where the focus last stood.
    QPointer<QWidget> m_prozorSaTastaturom;
    QMap<int, QLineEdit *> m_txtObr;
    QMap<int, QLabel *> m_lbl;
    QMap<int, QString> m_kolone;            // box index -> bound column
    QCheckBox *m_chkZakljucen = nullptr;
    QCheckBox *m_chkBrutoOsnovica = nullptr;
    QCheckBox *m_chkAkontacija = nullptr;
    QCheckBox *m_chkKopiraj = nullptr;
    QMap<QString, QPushButton *> m_buttons;
    QMap<QString, QAction *> m_menuItems;
    QList<QAction *> m_mnuObracun;
    QList<QAction *> m_mnuIzv;
    kovra::datagrid::DataGrid *m_grid = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_panel = nullptr;
    QMenu *m_mnuTabela = nullptr;
    QMenu *m_mnuKorekcija = nullptr;
    kovra::db::RecordsetPtr m_rsVrsteSati;
    bool m_vrsteSatiProcitane = false;
    bool m_unutarPoruke = false;
};

// The one main window of the program (null before start-up makes it).
FrmMain *GlavnaForma();
void postaviGlavnuFormu(FrmMain *f);

// The statutory rate changes of 2022 and 2024 on the payroll connection, for
// the current run (questions and messages through the core's boxes). The
// rate load of the engine offers them; the master-data menu runs them too.
// Errors are thrown on.
void IzmenaStopa2022();
bool IzmenaStopa2024();

} // namespace kovra::mainwin
