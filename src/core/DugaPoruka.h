#pragma once
// A message too long for a message box (a list of thousands of workers):
// the same words in a read-only text that scrolls, in a window that fits the
// screen, with its buttons always in view below the text. A message box lays
// out its whole text at once, grows taller than the screen and puts its
// buttons out of reach; the scrolling text lays out only what is in view.

#include <QDialog>
#include <QList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kovra::core {

class DugaPoruka : public QDialog {
    Q_OBJECT
public:
    // `answers`: the answer codes of the buttons, in order (captions from
    // natpisOdgovora); `defaultIndex` the button Enter presses; `escape` the
    // answer Esc and the window's close give (0: Esc does nothing).
    // `icon`: 0 none, 1 stop, 2 question, 3 exclamation, 4 information.
    DugaPoruka(const QString &text, const QString &title, int icon, const QList<int> &answers, int defaultIndex,
               int escape, QWidget *parent = nullptr);

    // Whether `text` is too tall for a message box on the screen of `w`
    // (the primary screen when none).
    static bool preduga(const QString &text, const QWidget *w = nullptr);

    int odgovor() const { return m_odgovor; }
    QPlainTextEdit *tekst() const { return m_tekst; }
    QPushButton *dugme(int i) const { return m_dugmad.value(i); }
    int brojDugmadi() const { return int(m_dugmad.size()); }

public Q_SLOTS:
    void reject() override;

private:
    QPlainTextEdit *m_tekst = nullptr;
    QList<QPushButton *> m_dugmad;
    int m_odgovor = 0;
    int m_esc = 0;
};

} // namespace kovra::core
