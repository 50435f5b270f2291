#pragma once
// "Korisnici programa": the administrator's window over the program's users
// (KorisniciPrograma.h does the work, checks the right and audits): the
// users with their state, a new user, a new password, a user disabled or
// enabled again, and the selected user's rights (the companies she may
// open, none marked: every company; the right "F12" and its level).

#include "companies/KorisniciPrograma.h"

#include <QDialog>
#include <QList>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace kovra::companies {

class FrmKorisniciPrograma : public QDialog {
    Q_OBJECT
public:
    explicit FrmKorisniciPrograma(QWidget *parent = nullptr);

    // The menu's command: refused (said, and audited) for anyone but an
    // administrator; else the window, modally.
    static void Prikaz(QWidget *owner = nullptr);

    QTableWidget *lista() const { return m_lista; }
    QListWidget *firme() const { return m_firme; }
    QSpinBox *nivoF12() const { return m_nivo; }
    QPushButton *cmdDodaj() const { return m_dodaj; }
    QPushButton *cmdLozinka() const { return m_lozinka; }
    QPushButton *cmdUkljuci() const { return m_ukljuci; }
    QPushButton *cmdSnimiPrava() const { return m_snimiPrava; }
    // Selects the user of the name (for the keyboard and the tests).
    bool izaberi(const QString &ime);

private:
    void osvezi(int izabraniId = 0);
    void izborPromenjen();
    // The record of the selected row, nullptr when none is.
    const kovra::security::UserRecord *izabrani() const;
    int izabraniId() const;
    void dodaj();
    void novaLozinka();
    void ukljuci();
    void snimiPrava();
    // Runs a change, says its refusal; true when it was made.
    template <typename F>
    bool uradi(F &&f);

    QTableWidget *m_lista = nullptr;
    // The users the list shows, a row each in its order: what the window
    // does is read from them, never from the texts the rows show.
    QList<kovra::security::UserRecord> m_korisnici;
    int m_ja = 0;   // the administrator at the keyboard
    QListWidget *m_firme = nullptr;
    QSpinBox *m_nivo = nullptr;
    QLabel *m_pravaNaslov = nullptr;
    QPushButton *m_dodaj = nullptr;
    QPushButton *m_lozinka = nullptr;
    QPushButton *m_ukljuci = nullptr;
    QPushButton *m_snimiPrava = nullptr;
    // The selected user's rights as shown, to tell another administrator's
    // change made meanwhile from this one's.
    std::optional<PravaKorisnika> m_vidjena;
};

// The box that asks a new user's name and password (twice) and whether she
// is an administrator; `samoLozinka`: only the new password.
class DijalogKorisnika : public QDialog {
    Q_OBJECT
public:
    DijalogKorisnika(const QString &naslov, bool samoLozinka, QWidget *parent = nullptr);
    QString ime() const;
    QString lozinka() const;
    bool administrator() const;

private:
    void potvrdi();
    QLineEdit *m_ime = nullptr;
    QLineEdit *m_lozinka = nullptr;
    QLineEdit *m_ponovljena = nullptr;
    QCheckBox *m_admin = nullptr;
    QLabel *m_problem = nullptr;
};

} // namespace kovra::companies
