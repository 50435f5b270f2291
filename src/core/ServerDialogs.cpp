/*
 * Lets the operator set where the payroll database is, and asks for a password against a stored
 * hash. The server dialog fills its boxes from serverStanje() and the core state and checks a box
 * when the focus leaves it. On confirmation it puts the values back into both and writes them
 * through LokalniIni, under the section name that sekcijaServera builds. The password dialog runs
 * modally from Login, and the caller reads OK afterwards.
 */
#include "ServerDialogs.h"

#include "CoreState.h"
#include "Dialogs.h"
#include "Options.h"
#include "Settings.h"

#include "platform/paths/Paths.h"
#include "platform/security/PasswordHash.h"
#include "platform/types/Value.h"

#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kovra::core {

using kovra::Value;

// One object for the whole process, made at the first call, so whoever holds the reference sees
// what FrmServer::uRedu stored last.
ServerStanje &serverStanje()
{
    static ServerStanje s;
    return s;
}

QString sekcijaServera(const QString &naslov)
{
    QString ime = naslov;
    if (ime == QLatin1String("Zeb Fin") || ime == QLatin1String("Zeb Bof"))
        ime = QStringLiteral("Zeb Pro");
    // A missing MultiUser entry reads as empty text; "False" is then written, so the next call
    // finds an entry.
    const QString mu = LokalniIni(QStringLiteral("GET"), QStringLiteral("SERVER"), QStringLiteral("MultiUser")).trimmed();
    bool multi = false;
    if (mu.isEmpty())
        LokalniIni(QStringLiteral("WRITE"), QStringLiteral("SERVER"), QStringLiteral("MultiUser"), Value(QStringLiteral("False")));
    else
        multi = tekstUBool(mu).value_or(false);   // a value that reads neither way: single user
    // With KorisnikKonfiguracije empty, "Zeb Fin" gives "Zeb ProSERVER" for a single user and "Zeb
    // Pro__SERVER" in multi-user mode.
    if (multi)
        ime += QLatin1Char('_') + serverStanje().KorisnikKonfiguracije + QLatin1Char('_');
    return ime + QStringLiteral("SERVER");
}

namespace {
// In the order of the boxes m_txt[0] to m_txt[3]: eventFilter uses one index for both, so a new
// box needs its hint at the same place.
const char *statusi[] = {"Slovo koje sa dodeljuje mrežnom disku servera baze podataka",
                         "Ime kompjutera na kom je baza podataka",
                         "Putanja na kojoj se nalazi ACCEASS baza podataka",
                         "Ime kompjutera na kom je baza podataka"};
const QString StatusOpcija = QStringLiteral(
    "Selektujte Lokal ako kompjuter radi bez mreže, Mreža ako je baza podataka na mrežnom serveru");
}

FrmServer::FrmServer(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmServer"));
    setWindowTitle(QStringLiteral("Parametri servera baze podataka"));
    auto *lay = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral("Parametri baze podataka"), this);
    auto *form = new QFormLayout(box);
    auto *opcije = new QHBoxLayout;
    m_opt[0] = new QRadioButton(QStringLiteral("&Mrežna"), box);
    m_opt[1] = new QRadioButton(QStringLiteral("&Lokalna"), box);
    for (int i = 0; i < 2; ++i) {
        opcije->addWidget(m_opt[i]);
        m_opt[i]->installEventFilter(this);
        // clicked comes from the operator's click, not from setChecked, so selecting a button in
        // code leaves the boxes as they are.
        connect(m_opt[i], &QRadioButton::clicked, this, [this, i] { podrazumevano(i); });
    }
    form->addRow(opcije);
    const char *labele[] = {"Slovo servera", "Ime Servera", "Putanja baze", "Ime SQL Servera"};
    for (int i = 0; i < 4; ++i) {
        m_txt[i] = new QLineEdit(box);
        m_txt[i]->installEventFilter(this);
        form->addRow(QString::fromUtf8(labele[i]), m_txt[i]);
    }
    m_txt[0]->setMaxLength(1);
    lay->addWidget(box);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    lay->addWidget(m_status);
    auto *dugmad = new QHBoxLayout;
    m_ok = new QPushButton(QStringLiteral("U redu"), this);
    m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
    dugmad->addStretch();
    dugmad->addWidget(m_ok);
    dugmad->addWidget(m_cancel);
    lay->addLayout(dugmad);
    connect(m_ok, &QPushButton::clicked, this, &FrmServer::uRedu);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The boxes start with the values in memory; the settings file is not read here.
    const ServerStanje &s = serverStanje();
    m_txt[0]->setText(s.SlovoServeraBaze);
    m_txt[1]->setText(s.ImeServeraBaze);
    m_txt[2]->setText(state().PutanjaPodataka);
    m_txt[3]->setText(s.SqlServerBaze);
}

// Tests the stored drive letter, not the one in the box. Until a letter has been confirmed, each
// change of choice fills the first three boxes again; after that the choice only switches the
// server name box on or off. The SQL server box is never touched.
void FrmServer::podrazumevano(int indeks)
{
    const QString program = QDir::toNativeSeparators(kovra::paths::programFolder());
    if (indeks == 1) {
        if (serverStanje().SlovoServeraBaze.isEmpty()) {
            // A program folder of "C:\VudIri" gives the letter "C" and that same folder as the
            // database path.
            m_txt[0]->setText(program.left(1));
            m_txt[1]->clear();
            m_txt[2]->setText(program);
        }
        m_txt[1]->setEnabled(false);
    } else {
        if (serverStanje().SlovoServeraBaze.isEmpty()) {
            m_txt[0]->setText(QStringLiteral("K"));
            m_txt[1]->setText(QStringLiteral("\\\\SERVER\\ZEB"));
            m_txt[2]->setText(program == QLatin1String("C:\\VudIri") ? QStringLiteral("K:\\VudIri")
                                                                       : QStringLiteral("K:\\Program Files\\Zeb"));
        }
        m_txt[1]->setEnabled(true);
    }
}

// The drive letter is required for both choices, the server name and the path only for a network
// installation. The SQL server name may stay empty. Blanks are trimmed just for the test, so the
// text keeps them.
bool FrmServer::potvrdi(int i)
{
    if (i == 0 && m_txt[0]->text().isEmpty()) {
        m_status->setText(QStringLiteral("Slovo se mora uneti C je uobičajeno za lokalne diskove a K za mrežne"));
        return false;
    }
    if (!m_opt[0]->isChecked())
        return true;
    if (i == 0 || i == 3)
        m_txt[i]->setText(m_txt[i]->text().toUpper());
    if (i == 1) {
        m_txt[1]->setText(m_txt[1]->text().toUpper());
        if (m_txt[1]->text().trimmed().isEmpty()) {
            m_status->setText(QStringLiteral("Morate uneti ime kompjutera koji je server baze podataka"));
            return false;
        }
    }
    if (i == 2 && m_txt[2]->text().trimmed().isEmpty()) {
        m_status->setText(QStringLiteral("Morate uneti putanju do baze podataka (\\Program Files\\Zeb)"));
        return false;
    }
    return true;
}

// The values go into memory first, because the writes below take them from there. accept() comes
// last, when the caller may already rely on both.
void FrmServer::uRedu()
{
    ServerStanje &s = serverStanje();
    state().MreznaInstalacija = m_opt[0]->isChecked();
    s.SlovoServeraBaze = m_txt[0]->text();
    s.ImeServeraBaze = m_txt[1]->text();
    s.SqlServerBaze = m_txt[3]->text();
    state().PutanjaPodataka = m_txt[2]->text();
    const QString sekcija = sekcijaServera(state().NaslovAplikacije);
    const QString W = QStringLiteral("WRITE");
    LokalniIni(W, sekcija, QStringLiteral("PutBaze"), Value(state().PutanjaPodataka));
    LokalniIni(W, sekcija, QStringLiteral("Mreza"), Value(state().MreznaInstalacija ? QStringLiteral("True") : QStringLiteral("False")));
    LokalniIni(W, sekcija, QStringLiteral("ImeServera"), Value(s.ImeServeraBaze));
    LokalniIni(W, sekcija, QStringLiteral("ImeSQLServera"), Value(s.SqlServerBaze));
    LokalniIni(W, sekcija, QStringLiteral("SlovoServera"), Value(s.SlovoServeraBaze));
    accept();
}

// Watches the two radio buttons and the four boxes: gaining the focus shows the hint, losing it
// runs potvrdi. The event is then passed on, so the widgets still handle their own focus changes.
bool FrmServer::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::FocusIn) {
        if (o == m_opt[0] || o == m_opt[1])
            m_status->setText(StatusOpcija);
        for (int i = 0; i < 4; ++i)
            if (o == m_txt[i])
                m_status->setText(QString::fromUtf8(statusi[i]));
    } else if (e->type() == QEvent::FocusOut) {
        // The focus is still moving while FocusOut is handled, so taking it back at once would be
        // undone by the widget that receives it. The queued call runs after the move has ended.
        for (int i = 0; i < 4; ++i)
            if (o == m_txt[i] && !potvrdi(i))
                QMetaObject::invokeMethod(m_txt[i], qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
    }
    return QDialog::eventFilter(o, e);
}

// Enter steps to the next field, as Tab does. Passed on to QDialog, it would press the dialog's
// default button instead.
void FrmServer::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

FrmLogin::FrmLogin(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Prijava korisnika"));
    auto *lay = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("&Lozinka:"), m_password);
    lay->addLayout(form);
    auto *dugmad = new QHBoxLayout;
    m_ok = new QPushButton(QStringLiteral("U redu"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
    dugmad->addStretch();
    dugmad->addWidget(m_ok);
    dugmad->addWidget(m_cancel);
    lay->addLayout(dugmad);
    connect(m_ok, &QPushButton::clicked, this, &FrmLogin::uRedu);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        OK = false;
        hide();
        reject();
    });
}

// OK is cleared before the window opens, so closing it by Esc or the title bar also counts as
// refusal. The count of tries is kept from one call to the next on the same object.
void FrmLogin::Login(const QString &hashLozinke)
{
    m_hash = hashLozinke;
    m_password->clear();
    OK = false;
    exec();
}

// The try is counted before the check. Wrong passwords one to three leave the window open; at the
// fourth m_tries is 4, the test below fails and the dialog closes with OK false. A right password
// is accepted at any try.
void FrmLogin::uRedu()
{
    ++m_tries;
    if (kovra::security::verifyPassword(m_hash, m_password->text())) {
        OK = true;
        hide();
        accept();
        return;
    }
    if (m_tries < 4) {
        msgBox(QStringLiteral("Pogrešna šifra, pokušajte ponovo!"), Stil::OKOnly, QStringLiteral("Prijava"));
        m_password->setFocus();
        m_password->selectAll();
        return;
    }
    msgBox(QStringLiteral("Pogrešna šifra, nemate pravo pristupa"), Stil::OKOnly, QStringLiteral("Prijava"));
    OK = false;
    hide();
    reject();
}

} // namespace kovra::core
