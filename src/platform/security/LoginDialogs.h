/*
 * Puts the two dialogs behind the Prompter interface, so that Users::Login() can ask its questions
 * without knowing any widget. prepare() takes the same three values as those questions: the title,
 * the name typed before and the reason of the last refusal. Answers go back as plain structs.
 */
#pragma once
// Our login dialogs: "Prijava korisnika" (name and password) and the dialog
// that makes the first administrator. Esc cancels both. WidgetPrompter shows
// them modally for the Users object.

#include "Security.h"

#include <QDialog>

// Names are enough here, since the members are pointers; code that works on a widget got from an
// accessor must include its Qt header.
class QLabel;
class QLineEdit;
class QPushButton;

namespace kovra::security {

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *parent = nullptr);
    void prepare(const QString &appTitle, const QString &lastName, const QString &problem);
    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *passwordEdit() const { return m_password; }
    QLabel *problemLabel() const { return m_problem; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QLineEdit *m_name = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_problem = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

class FirstAdminDialog : public QDialog {
    Q_OBJECT
public:
    explicit FirstAdminDialog(QWidget *parent = nullptr);
    void prepare(const QString &appTitle, const QString &lastName, const QString &problem);
    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *passwordEdit() const { return m_password; }
    // The second typing matters: problemNovogKorisnika() refuses an answer whose two passwords
    // differ.
    QLineEdit *repeatEdit() const { return m_repeat; }
    QLabel *problemLabel() const { return m_problem; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QLineEdit *m_name = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_repeat = nullptr;
    QLabel *m_problem = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

class WidgetPrompter : public Prompter {
public:
    std::optional<NewAdmin> askFirstAdministrator(const QString &title, const QString &lastName,
                                                  const QString &problem) override;
    // Login() asks three times at most; lastName and problem are empty at the first call and
    // filled after a refusal.
    std::optional<Credentials> askLogin(const QString &title, const QString &lastName, const QString &problem) override;
};

} // namespace kovra::security
