#pragma once
// The program's own message box: local button captions, captions of the
// caller's choice, the usual style and answer codes, and an input mode.
// Callers use Poruka() and Unos() of Dialogs.h; tests may build the window
// directly and drive it with keys.

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kovra::core {

class MsgBoxYu : public QDialog {
    Q_OBJECT
public:
    explicit MsgBoxYu(QWidget *parent = nullptr);

    // Modal question; returns the answer code (0 when closed without one).
    int Prikaz(const QString &prompt, int buttons, const QString &title, const QString &tekst);
    // Modal input; returns the typed text, or `defaultText` on any other close.
    QString Unos(const QString &prompt, const QString &title, const QString &defaultText = {});

    // Set the window up without showing it (Prikaz and Unos do this first).
    void pripremi(const QString &prompt, int buttons, const QString &title, const QString &tekst);
    void pripremiUnos(const QString &prompt, const QString &title, const QString &defaultText);

    int odgovor() const { return m_answer; }
    QString uneseniTekst() const { return m_typed; }
    QPushButton *dugme(int index) const { return m_buttons.value(index); }
    int podrazumevanoDugme() const { return m_defaultIndex; }
    int ikona() const { return m_icon; }
    QPlainTextEdit *tekstPolje() const { return m_text; }
    QLabel *poruka() const { return m_prompt; }
    // The answer code a button carries (0 when it takes no part).
    int oznaka(int index) const;
    // The button Esc presses: the last one shown (nullptr when none).
    QPushButton *dugmeOdustani() const { return m_cancel; }
    // Captions and answers of the buttons shown, in order.
    QStringList natpisi() const;
    QList<int> odgovori() const;

    // Key handling, also used by scripted answers.
    void pritisniEsc();
    void pritisniEnter();            // the focused button, else the default button
    bool pritisniSlovo(QChar letter); // first shown button whose caption begins with it
    void pritisni(int index);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void postaviFokus();

    QLabel *m_iconLabel = nullptr;
    QLabel *m_prompt = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QList<QPushButton *> m_buttons;
    QPushButton *m_cancel = nullptr;
    QLabel *m_footer = nullptr;
    QWidget *m_line = nullptr;
    void prilagodiTekstu();
    int m_answer = 0;
    int m_style = 0;
    int m_defaultIndex = 0;
    int m_icon = 4;
    bool m_inputMode = false;
    QString m_custom[3];
    QString m_typed;
};

} // namespace kovra::core
