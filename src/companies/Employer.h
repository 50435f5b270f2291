#pragma once
// The employer record: the loader that copies a Firma row into the record
// of the core, and the window "Osnovni podaci o poslodavcu - firma".

#include "platform/db/Recordset.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kovra::companies {

// Copies the row the recordset stands on into the employer record. A column
// that cannot be read leaves its variable as it was. Never throws.
void UcitajFirmu(kovra::db::Recordset *rs);
// Where the employer caption goes (the main window's status panel); unset
// while there is no main window.
std::function<void(const QString &)> &statusPanelFirme();

class FrmFirma : public QDialog {
    Q_OBJECT
public:
    explicit FrmFirma(QWidget *parent = nullptr);
    ~FrmFirma() override;
    // Opens table Firma of the payroll connection and binds the boxes; adds
    // a row when the table is empty. False (after the message) on failure.
    bool OtvoriFirmu();
    QLineEdit *polje(const QString &kolona) const { return m_boxes.value(kolona.toLower()); }
    QPushButton *cmdUpis() const { return m_upis; }
    QPushButton *cmdOdustani() const { return m_odustani; }
    QPushButton *cmdPomoc() const { return m_pomoc; }
    void upis();
    void odustani();
    // "&Pomoc (F1)" and the F1 key: how the form is filled in.
    void pomoc();
    static const QString &tekstPomoci();
    kovra::db::RecordsetPtr recordset() const { return m_rs; }

    // Shows the one window modally (start-up and the menu).
    static void Prikaz(QWidget *owner = nullptr);
    // Tests drive the window instead of a modal show.
    static std::function<void(FrmFirma &)> &testSkripta();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    kovra::db::RecordsetPtr m_rs;
    QHash<QString, QLineEdit *> m_boxes;     // by lower-case column name
    QLabel *m_sifra = nullptr;
    QPushButton *m_upis = nullptr;
    QPushButton *m_odustani = nullptr;
    QPushButton *m_pomoc = nullptr;
    bool m_saved = false;
};

} // namespace kovra::companies
