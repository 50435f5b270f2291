#pragma once
// The surtax return window "Mesečna prijava za obračun PRIREZA": the
// record of the current run's payment month with the employer block above
// and the tax lines below (four lines, or one in the older window), the
// commands to print, save, recompute and leave.

#include "Prirez.h"

#include "platform/types/Value.h"

#include <QDialog>
#include <QHash>
#include <functional>

class QLineEdit;
class QPushButton;

namespace kovra::returns {

class FrmPrirez : public QDialog {
    Q_OBJECT
public:
    explicit FrmPrirez(VrstaPrireza vrsta = VrstaPrireza::CetiriLinije, QWidget *parent = nullptr);
    ~FrmPrirez() override;

    // Opens the record of the payment month (adding and computing it when
    // missing) and shows the window modally.
    static void Prikaz(QWidget *owner = nullptr);
    // The older single-line window (no menu opens it).
    static void PrikazJednaLinija(QWidget *owner = nullptr);
    static std::function<void(FrmPrirez &)> &testSkripta();

    // True when the record is open and shown in the boxes.
    bool OtvoriDB();
    // "&Upis": writes the boxes into the record; false (after the message)
    // when the database refuses them, the edit staying pending.
    bool UpisPrireza();
    // "&Obračun": the amounts of the payment month, written at once.
    void ObracunajPrirez();
    // "Štam&pa": saves, prints the report named in "Ime Obrasca".
    void StampaPrireza();

    QLineEdit *polje(const QString &kolona) const { return m_polja.value(kolona.toLower()); }
    QLineEdit *txtObrazac() const { return m_obrazac; }
    bool izmijenjen() const { return m_izmijenjen; }
    kovra::Value idZapisa() const { return m_id; }
    // Tests: the report run by the last print and its parameters.
    static std::function<void(const QString &izvestaj, const QList<QPair<QString, kovra::Value>> &parametri)> &
    stampaTest();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void done(int r) override;

private:
    void ucitaj();
    bool pitajZaIzmjene();
    QLineEdit *dodajPolje(const QString &kolona, bool iznos);

    VrstaPrireza m_vrsta;
    QString m_godina, m_mesec;
    kovra::Value m_id;
    QHash<QString, QLineEdit *> m_polja;   // by lower-case column
    QStringList m_redosled;                 // columns in box order
    QLineEdit *m_obrazac = nullptr;
    QPushButton *m_izlaz = nullptr;
    bool m_izmijenjen = false;
    bool m_ucitavanje = false;
    bool m_pitano = false;
    // Shown modally by Prikaz; asked to be shown again after printing.
    bool m_modalno = false, m_ponovo = false;
    static void prikazi(VrstaPrireza vrsta, QWidget *owner);
};

} // namespace kovra::returns
