#pragma once
// The window "Obrazac IOPPD": the headers of one year and month above, their
// items below, the commands that fill the return from the run, add a header
// or the rows of other recipients, rebuild the basis-97 items, open the
// payment bases, print, copy to a spreadsheet, write the file for sending
// and hand the return to the filing program.
//
// The fill moves the current run to the run of the month it fills; the
// window gives the main window's run back when it closes.

#include "platform/db/Recordset.h"

#include <QDate>
#include <QPair>
#include <QDialog>
#include <QSet>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kovra::datagrid { class DataGrid; }

namespace kovra::returns {

class FrmIOPD : public QDialog {
    Q_OBJECT
public:
    explicit FrmIOPD(QWidget *parent = nullptr);
    ~FrmIOPD() override;

    // Opens the window on the current run's year and month, offers the fill
    // when the return is missing or out of step with an open run, and shows
    // it modally.
    static void Prikaz(QWidget *owner = nullptr);
    // Tests drive the window instead of a modal show.
    static std::function<void(FrmIOPD &)> &testSkripta();
    // Opens the M4 window of the annual forms over `owner` (the button "M4"
    // shows only when the program has set it).
    static std::function<void(QWidget *owner)> &prikaziM4();

    // (Re)opens the headers and items of the year and month in the boxes.
    // False (after the message) when they cannot be read.
    bool OtvoriIOPPD();
    // The commands. "&Popuni", "&Dodaj" and "Dodaj 97" do nothing when the
    // run that was current at opening is closed.
    void Popuni(bool pitaj = true);
    void NoviIOPPD();
    void Dodaj();
    void Dodaj97(bool pitaj = true);
    void NovaStavka();
    void DozvoliIzmene(bool da);
    void Stampa();
    void Excel();
    void Snimi();
    void IzvozIOPPD();
    void Osnovi();
    // Footer totals of the item grid.
    void ZbirKolona();

    // For tests and the footer.
    QLineEdit *txtGodina() const { return m_godina; }
    QLineEdit *txtMesec() const { return m_mesec; }
    kovra::datagrid::DataGrid *grid() const { return m_grid; }
    kovra::datagrid::DataGrid *grdZagl() const { return m_zagl; }
    kovra::db::RecordsetPtr rsOPD() const { return m_rsOPD; }
    kovra::db::RecordsetPtr rsOPDz() const { return m_rsOPDz; }
    qint32 tekuceZaglavlje() const { return m_tekuceZaglavlje; }
    bool zakljucen() const { return m_zakljucen; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void done(int r) override;

private:
    void popuni(bool pitaj);
    // OtvoriIOPPD with the return's tables as a fill has just prepared them.
    bool procitajIOPPD();
    void posleIzmeneKolone(int kolona);
    void zakljucajRed();
    void osveziStavke(const QString &radnik, int osnov, qint32 broj = -1);
    void pratiZaglavlje();
    // The run of the header shown (else the month's only run); a
    // kovra::Error naming the month when there is none to take.
    qint32 obracunPrikazanog() const;
    // The payment bases marked `Skaliran`.
    QSet<int> skaliraniOsnovi() const;
    QList<QPushButton *> komande() const;
    // Runs a command the window refuses for a closed run in one transaction
    // that first makes sure the run read open at opening was not closed at
    // another workstation since (core::odbijAkoJeZakljucen); an empty month
    // may still be filled (praznoSme), as it may for a closed run.
    void akoNijeZakljucenDrugde(const std::function<void()> &fn, bool praznoSme = false);

    kovra::db::RecordsetPtr m_rsOPDz, m_rsOPD, m_rsOsnovi, m_rsRadnici;
    kovra::datagrid::DataGrid *m_zagl = nullptr;
    kovra::datagrid::DataGrid *m_grid = nullptr;
    QLineEdit *m_godina = nullptr, *m_mesec = nullptr;
    QCheckBox *m_izmene = nullptr;
    QPushButton *m_popuni = nullptr, *m_novi = nullptr, *m_dodaj = nullptr, *m_dodaj97 = nullptr,
                *m_nova = nullptr, *m_osnovi = nullptr, *m_stampa = nullptr, *m_excel = nullptr,
                *m_snimi = nullptr, *m_fajl = nullptr, *m_izlaz = nullptr, *m_m4 = nullptr;
    qint32 m_tekuceZaglavlje = 0;
    // The year and month the boxes showed when the return was last read.
    QString m_otvorenaGodina, m_otvoreniMesec;
    bool m_zakljucen = false;
    // The run m_zakljucen was read for, at opening: "&Popuni", "&Dodaj" and
    // "Dodaj 97" follow it.
    qint32 m_obracunOtvaranja = 0;
    bool m_izmeneDozvoljene = false;
    // The main window's run, given back on closing.
    qint32 m_glavniObracun = 0;
    QString m_glavnaGodina, m_glavniMesec;
    bool m_vracen = false;
    // The item to stand on after the posted re-reading (worker, basis, and
    // its run: -1 for an item typed by hand).
    QPair<QString, int> m_osvezi;
    qint32 m_osveziBroj = -1;
};

} // namespace kovra::returns
