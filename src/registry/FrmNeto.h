#pragma once
// "Unos obračuna po vrsti sati (NETO ili BRUTO)": the lines of the current
// run one worker at a time. Hours, amounts, nets that become gross, travel,
// stimulation, a target net and a board fee are each computed by the engine
// the moment their box is left, into a clone of the caller's run lines, so
// what is saved here is what the main grid shows. "Izlaz (esc)" asks
// whether to keep what was typed for the worker shown, else puts him back
// as he was when he was shown; "+ &Novi" adds a worker to the run by his code.

#include "platform/db/Recordset.h"
#include "platform/types/Money.h"

#include <QDialog>
#include <QHash>
#include <QList>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kovra::registry {

class FieldBinder;

class FrmNeto : public QDialog {
    Q_OBJECT
public:
    explicit FrmNeto(QWidget *parent = nullptr);
    ~FrmNeto() override;

    // Shows the window modally on `rsP`'s current line; on return `rsP`
    // stands on the line shown last. `vrsteSati` may be null.
    static void Prikaz(kovra::db::RecordsetPtr rsP, kovra::db::Recordset *vrsteSati, QWidget *parent = nullptr);

    // The opening without the showing (Prikaz runs it, then the window, then zavrsi).
    void otvori(kovra::db::RecordsetPtr rsP, kovra::db::Recordset *vrsteSati);
    // After the window: `rsP` on the line's row, the clone let go.
    void zavrsi();

    // Saves the line shown.
    void Upis();
    // "&Dalje >" (PageDown) and "< &Prethodni" (PageUp), with wrap-around.
    void Dalje();
    void Prethodni();
    // "Izlaz (esc)": the window hides. When the worker shown was changed
    // since he was shown (what was typed is already in his line and its
    // net), the clerk is asked first: keep it, put the line back to his
    // snapshot, or stay in the window.
    void Izlaz();
    // "+ &Novi": into the worker-code mode, or out of it.
    void Novi();
    bool uModuRadnika() const { return m_modRadnika; }

    // What leaving `box` does: its text reaches the line, then its own
    // handling runs. False when the text was refused (the focus stays).
    bool napusti(QLineEdit *box);

    // ---- for the main window and tests
    kovra::db::RecordsetPtr linija() const { return m_rs; }
    QLineEdit *polje(const QString &kolona) const;      // bound box of a column
    QLineEdit *neto(const QString &tag) const;          // net box by tag ("NRazlika")
    QLineEdit *procenat(const QString &kolona) const;   // % box of an hours row
    QLineEdit *txtZbirSati() const { return m_zbirSati; }
    QLineEdit *txtRadnik() const { return m_txtRadnik; }
    QLineEdit *txtNetoBruto(int i) const { return m_netoBruto[i]; }   // 0 NETO, 1 BRUTO
    QCheckBox *chkNetoIzn() const { return m_chkNetoIzn; }
    QCheckBox *chkNetoIznCist() const { return m_chkNetoIznCist; }
    QCheckBox *chkNeto() const { return m_chkNeto; }
    QGroupBox *okvirNetoBruto() const { return m_okvir; }
    QPushButton *dugme(const QString &ime) const;       // cmdIzlaz, cmdDalje, cmdPrethodni, cmdNovi, cmdNetoBruto
    QLabel *natpis(const QString &ime) const;           // lblRadnik, lblIme, lblKoef, lblOsnovica, lblRj, red caption by hours column

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void reject() override;
    void closeEvent(QCloseEvent *e) override;

private:
    enum class Vrsta { Sati, Iznos, Neto, Prevoz, UcinakPr, Ucinak, Konverzija, Radnik };
    struct Polje {
        Vrsta vrsta;
        QString kolona;   // bound column, or the net box's tag
    };

    void napravi();
    QLineEdit *novoPolje(Vrsta v, const QString &kolona, int sirina);
    void vezi();
    void prikaziRadnika();
    void pomeri(bool napred);
    void fokusPosle();
    void postaviMod(bool radnik);

    bool satiNapusteno();
    // Shows the total hours, red when over the month's working fund; true when over.
    bool prikaziZbirSati(float ukupno);
    void iznosNapusten(QLineEdit *box, const QString &kolona);
    void netoNapusten(const QString &tag, kovra::Money vrednost);
    void ciljniNeto(kovra::Money cilj);
    void upravniOdbor(kovra::Money netoNaknade);
    void prevozNapusten();
    bool konverzijaNapustena(QLineEdit *box);
    bool radnikNapusten();

    bool izmijenjenOdSnimka() const;
    void obracunaj(bool snimi);
    kovra::Money iznos(const char *kolona) const;
    void postavi(const char *kolona, kovra::Money m);
    void odbij(QLineEdit *box, const QString &zasto);

    kovra::db::RecordsetPtr m_rsP;
    kovra::db::RecordsetPtr m_rs;
    kovra::db::RecordsetPtr m_vrste;
    FieldBinder *m_binder = nullptr;
    QList<kovra::Value> m_snimak;

    QHash<QLineEdit *, Polje> m_polja;
    QHash<QString, QLineEdit *> m_neto;
    QHash<QString, QLineEdit *> m_proc;
    QHash<QString, QLabel *> m_natpisi;
    QHash<QString, QPushButton *> m_dugmad;
    QHash<QWidget *, bool> m_vidljivost;      // entry boxes' visibility before the worker-code mode
    QLineEdit *m_zbirSati = nullptr;
    QLineEdit *m_txtRadnik = nullptr;
    QLineEdit *m_netoBruto[2] = {};
    QCheckBox *m_chkNetoIzn = nullptr;
    QCheckBox *m_chkNetoIznCist = nullptr;
    QCheckBox *m_chkNeto = nullptr;
    QGroupBox *m_okvir = nullptr;
    QLabel *m_redDezurstvo = nullptr;
    QLabel *m_redPrekovremeni = nullptr;
    bool m_modRadnika = false;
    bool m_zatvaranje = false;
    bool m_radi = false;
};

} // namespace kovra::registry
