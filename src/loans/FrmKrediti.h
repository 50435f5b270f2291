#pragma once
// The loan register "Evidencija Kredita po radnicima" (or, read-only, the
// archive "Arhiva Kredita po radnicima"): the loans in a grid, the
// instalments of the loan in focus beside its detail boxes with what it has
// paid and what it still owes, the filters by creditor and by worker, a new
// loan, closing and reopening, archiving, the status report "KreditStanje",
// the instalment pass of the current run, and the worker list and the
// creditor code table.

#include "platform/db/Recordset.h"
#include "platform/types/Money.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kovra::datagrid { class DataGrid; }
namespace kovra::registry { class FieldBinder; }

namespace kovra::loans {

class FrmKrediti : public QDialog {
    Q_OBJECT
public:
    explicit FrmKrediti(bool bArhiva = false, QWidget *parent = nullptr);
    ~FrmKrediti() override;

    // Opens the register (or the archive) modally and maximised over `owner`;
    // returns when it is closed.
    static void Prikaz(bool bArhiva, QWidget *owner = nullptr);

    // (Re)fills the register for the filters and the view.
    void PrikazKredita();
    // Entry mode of a new loan (true) or browsing (false).
    void RezimUnosa(bool unos);
    // "Plaćeno:" and "Ostatak Duga:" of a loan.
    void PrikaziPlaceno(qint32 kredit);
    // Looks a code up in the window's lists and shows its name; true when found.
    bool NadjiRadnika(const QString &sifra);
    bool NadjiKreditora(const QString &sifra);

    // The buttons.
    void Novi();
    bool Upisi();
    void Ponisti();
    void ZatvoriIliOtvori();
    void Arhiviraj();
    void StanjeKredita();
    void ObracunajRate();
    void Radnici();
    void Kreditori();

    // For tests.
    bool arhiva() const { return m_arhiva; }
    bool uUnosu() const { return m_unos; }
    qint32 tekuciKredit() const { return m_kredit; }
    kovra::db::RecordsetPtr rsKredit() const { return m_rsKredit; }
    kovra::db::RecordsetPtr rsRate() const { return m_rsRate; }
    kovra::datagrid::DataGrid *grdKrediti() const { return m_grid; }
    kovra::datagrid::DataGrid *grdRate() const { return m_gridRate; }
    QLineEdit *txtKred(int i) const { return m_txt[i]; }
    QLineEdit *txtKreditor() const { return m_filterKreditor; }
    QLineEdit *txtRadnik0() const { return m_filterRadnik; }
    QLabel *lblIme() const { return m_lblIme; }
    QLabel *lblKreditor() const { return m_lblKreditor; }
    QLabel *lblPlaceno() const { return m_lblPlaceno; }
    QLabel *lblOstatak() const { return m_lblOstatak; }
    QLabel *txtRadnik() const { return m_imeUGridu; }
    QPushButton *dugme(const QString &objectName) const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void napravi();
    void ucitajListe();
    void posleKretanja();
    void poljePromenjeno(int polje);
    void prikaziImeUGridu(const QString &tekst);
    void filterPromenjen(QLineEdit *box);
    QString imeRadnika(const QString &sifra) const;

    bool m_arhiva = false;
    bool m_unos = false;
    bool m_menja = false;
    qint32 m_kredit = 0;
    kovra::Money m_iznos;
    QString m_filterK, m_filterR;
    kovra::db::RecordsetPtr m_rsKredit, m_rsRate;
    QHash<QString, QString> m_radnici;     // code -> "Prezime Ime"
    QHash<QString, QString> m_kreditori;   // code -> "Naziv Mesto"
    bool m_listeUcitane = false;
    QList<QMetaObject::Connection> m_veze;

    kovra::datagrid::DataGrid *m_grid = nullptr, *m_gridRate = nullptr;
    kovra::registry::FieldBinder *m_binder = nullptr;
    QLineEdit *m_txt[7] = {};
    QLineEdit *m_filterKreditor = nullptr, *m_filterRadnik = nullptr;
    QLabel *m_lblIme = nullptr, *m_lblKreditor = nullptr, *m_lblPlaceno = nullptr, *m_lblOstatak = nullptr;
    QLabel *m_imeUGridu = nullptr;
    QPushButton *m_novi = nullptr, *m_stampa = nullptr, *m_upisi = nullptr, *m_ponisti = nullptr,
                *m_arhiviraj = nullptr, *m_zatvori = nullptr, *m_obracunaj = nullptr, *m_radniciBtn = nullptr,
                *m_kreditoriBtn = nullptr, *m_izlaz = nullptr;
};

} // namespace kovra::loans
