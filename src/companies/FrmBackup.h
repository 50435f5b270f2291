#pragma once
// "Arhiviranje podataka": the backup window of an embedded payroll
// database. It copies the database while the program keeps working on it,
// packs the copy, and writes it to another folder, the system drive or a
// removable drive; "Vrati iz arhive" brings a backup back. The program's
// connection and security objects are left as they are.

#include "Backup.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kovra::companies {

class FrmBackup : public QDialog {
    Q_OBJECT
public:
    explicit FrmBackup(QWidget *parent = nullptr);

    // The window for the open database, shown modally (BackupBaze).
    static void Prikaz(QWidget *owner = nullptr);
    // Tests drive the window instead of a modal show.
    static std::function<void(FrmBackup &)> &testSkripta();

    // The request the controls make.
    ZahtevBackupa zahtev() const;
    // "&Snimi": the backup, its outcome shown; the window closes on success.
    void snimi();
    // "&Vrati iz arhive": asks for the archive and the folder, brings the
    // databases back and writes the audit entry.
    void vrati();
    // The removable drives of the mounted volumes, listed again.
    void puniDiskove();

    QRadioButton *opcija(int i) const { return m_opcije[i - 1]; }
    QLineEdit *txtFolder() const { return m_folder; }
    QComboBox *lstDiskovi() const { return m_diskovi; }
    QCheckBox *chkPakuj() const { return m_pakuj; }
    QCheckBox *chkSve() const { return m_sve; }
    QLineEdit *txtBaza() const { return m_baza; }
    QPushButton *cmdSnimi() const { return m_snimi; }
    QPushButton *cmdVrati() const { return m_vrati; }
    QPushButton *cmdOdustani() const { return m_odustani; }

private:
    void opcijaPromenjena();
    void ponudiZamenuOtvorene(const IshodBackupa &ishod);

    QRadioButton *m_opcije[3] = {};
    QLineEdit *m_folder = nullptr;
    QPushButton *m_trazi = nullptr;
    QComboBox *m_diskovi = nullptr;
    QCheckBox *m_pakuj = nullptr;
    QCheckBox *m_sve = nullptr;
    QLineEdit *m_baza = nullptr;
    QPushButton *m_snimi = nullptr;
    QPushButton *m_vrati = nullptr;
    QPushButton *m_odustani = nullptr;
};

} // namespace kovra::companies
