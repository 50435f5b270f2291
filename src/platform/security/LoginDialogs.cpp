/*
 * Asks for a user name and password, or for the first administrator's account, in modal dialogs.
 * WidgetPrompter builds a new dialog for each question, fills it through prepare(), runs it and
 * returns the typed texts, or nothing when the user gives up. A problem text passed in is shown in
 * red under the fields, so a caller can ask again after refusing an answer.
 */
#include "LoginDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kovra::security {

namespace {
// Shared by both dialogs, so a password has the same limit of 128 characters where it is created
// and where it is entered.
QLineEdit *passwordBox(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(128);
    return e;
}

QLabel *problemBox(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #a00000;"));
    l->hide();
    return l;
}

// An empty problem hides the label, so that a first question shows no gap or leftover message.
void showProblem(QLabel *l, const QString &problem)
{
    l->setText(problem);
    l->setVisible(!problem.isEmpty());
}

// Buttons "U redu" (Enter) and "Odustani" (Esc).
QDialogButtonBox *buttons(QDialog *d, QPushButton **ok, QPushButton **cancel)
{
    // The box belongs to the dialog; the two buttons go back through the pointers so that the
    // dialog can keep them as members.
    auto *box = new QDialogButtonBox(d);
    *ok = box->addButton(QStringLiteral("U redu"), QDialogButtonBox::AcceptRole);
    *cancel = box->addButton(QStringLiteral("Odustani"), QDialogButtonBox::RejectRole);
    (*ok)->setDefault(true);
    QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return box;
}
} // namespace

// Builds the widgets only; texts and focus are set by prepare(), which must run before the dialog
// is shown. The & in a label makes an Alt shortcut to the field beside it.
LoginDialog::LoginDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPrijava"));
    setWindowTitle(QStringLiteral("Prijava korisnika"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *lay = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("txtKorisnik"));
    m_name->setMaxLength(50);
    m_password = passwordBox(this);
    m_password->setObjectName(QStringLiteral("txtPassword"));
    form->addRow(QStringLiteral("&Korisnik:"), m_name);
    form->addRow(QStringLiteral("&Lozinka:"), m_password);
    lay->addLayout(form);
    m_problem = problemBox(this);
    lay->addWidget(m_problem);
    lay->addWidget(buttons(this, &m_ok, &m_cancel));
    setMinimumWidth(340);
}

// Makes the dialog ready for one question. The name is kept from the last try, but the password
// must be typed again.
void LoginDialog::prepare(const QString &appTitle, const QString &lastName, const QString &problem)
{
    setWindowTitle(appTitle.isEmpty() ? QStringLiteral("Prijava korisnika")
                                      : QStringLiteral("Prijava korisnika - ") + appTitle);
    m_name->setText(lastName);
    m_password->clear();
    showProblem(m_problem, problem);
    // With a name already filled in, the user can start typing the password at once.
    if (lastName.isEmpty())
        m_name->setFocus();
    else
        m_password->setFocus();
}

// Like LoginDialog, but with an introduction and a second password field.
FirstAdminDialog::FirstAdminDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPrviAdministrator"));
    setWindowTitle(QStringLiteral("Prvi administrator"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *lay = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("U programu još nema korisnika. Unesite ime i lozinku administratora "
                                            "programa; administrator ima sva prava i kasnije otvara druge korisnike."),
                             this);
    intro->setWordWrap(true);
    lay->addWidget(intro);
    auto *form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("txtKorisnik"));
    m_name->setMaxLength(50);
    m_password = passwordBox(this);
    m_password->setObjectName(QStringLiteral("txtPassword"));
    // Hidden input cannot be checked by eye, so the password is asked for twice.
    m_repeat = passwordBox(this);
    m_repeat->setObjectName(QStringLiteral("txtPonovo"));
    form->addRow(QStringLiteral("&Ime administratora:"), m_name);
    form->addRow(QStringLiteral("&Lozinka:"), m_password);
    form->addRow(QStringLiteral("&Ponovite lozinku:"), m_repeat);
    lay->addLayout(form);
    m_problem = problemBox(this);
    lay->addWidget(m_problem);
    lay->addWidget(buttons(this, &m_ok, &m_cancel));
    setMinimumWidth(420);
}

void FirstAdminDialog::prepare(const QString &appTitle, const QString &lastName, const QString &problem)
{
    setWindowTitle(appTitle.isEmpty() ? QStringLiteral("Prvi administrator")
                                      : QStringLiteral("Prvi administrator - ") + appTitle);
    // The name survives a refused answer; the passwords are typed again.
    m_name->setText(lastName);
    m_password->clear();
    m_repeat->clear();
    showProblem(m_problem, problem);
    // A name of blanks alone counts as missing here, so the focus goes back to the name field.
    if (lastName.trimmed().isEmpty())
        m_name->setFocus();
    else
        m_password->setFocus();
}

// Returns both passwords just as typed: they are not compared here, and the name is not trimmed. A
// caller that refuses the answer passes the name back as lastName, with the reason as problem.
std::optional<Prompter::NewAdmin> WidgetPrompter::askFirstAdministrator(const QString &title, const QString &lastName,
                                                                      const QString &problem)
{
    FirstAdminDialog d(QApplication::activeWindow());
    d.prepare(title, lastName, problem);
    // Odustani, Esc and closing the window all end here, so an empty result means the user gave
    // up, not that the fields were blank.
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    return NewAdmin{d.nameEdit()->text(), d.passwordEdit()->text(), d.repeatEdit()->text()};
}

// Same course as askFirstAdministrator. Nothing is verified here; blank fields are returned as
// empty strings.
std::optional<Credentials> WidgetPrompter::askLogin(const QString &title, const QString &lastName, const QString &problem)
{
    // With no active window the parent is null and the dialog stands on its own.
    LoginDialog d(QApplication::activeWindow());
    d.prepare(title, lastName, problem);
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    return Credentials{d.nameEdit()->text(), d.passwordEdit()->text()};
}

} // namespace kovra::security
