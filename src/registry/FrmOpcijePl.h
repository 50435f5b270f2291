#pragma once
// The payroll options dialog "Opcije programa za plate": the OPD1 and
// IOPPD switches, the seniority switches, the OPD1 start year and month,
// the crisis-tax limit, the average gross, the three minimum wages, the
// allowance percentages and the insurance amount. "&Upis" checks every box
// first, then takes them into the options and the settings file and writes
// an audit entry of what changed; "&Izlaz" (Esc) changes nothing.

#include <QDialog>
#include <QMap>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kovra::registry {

class FrmOpcijePl : public QDialog {
    Q_OBJECT
public:
    explicit FrmOpcijePl(QWidget *parent = nullptr);

    // Shows the dialog modally (a new one each time).
    static void Prikaz(QWidget *parent = nullptr);

    // "&Upis": false (dialog open, focus in the box) when a box is refused.
    bool Upis();
    void Izlaz();

    // Controls by the settings key they stand for.
    QCheckBox *cek(const QString &kljuc) const { return m_cek.value(kljuc); }
    QLineEdit *polje(const QString &kljuc) const { return m_polja.value(kljuc); }
    QPushButton *cmdUpis() const { return m_upis; }

private:
    void ucitaj();

    QMap<QString, QCheckBox *> m_cek;
    QMap<QString, QLineEdit *> m_polja;
    QPushButton *m_upis = nullptr;
};

} // namespace kovra::registry
