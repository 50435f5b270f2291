#pragma once
// Every message, question, input box and file dialog of the program goes
// through these functions, so that a test can answer them without a modal
// window ever waiting on screen (DialogScript below).
//
// Style codes and answer codes are those of the usual message box:
//   style % 16        buttons: 0 OK; 1 OK, Cancel; 2 Abort, Retry, Ignore;
//                     3 Yes, No, Cancel; 4 Yes, No; 5 Retry, Cancel
//   (style%256)/16    icon: 0 none; 1 stop; 2 question; 3 exclamation; 4 information
//   style / 256       default button: 0 first, 1 second, 2 third
//   answers           1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No
//                     (0: the box was closed without an answer)

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QFileDialog;
class QWidget;

namespace kovra::core {

namespace Odgovor {
constexpr int Nijedan = 0, OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7;
}
namespace Stil {
constexpr int OKOnly = 0, OKCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5;
constexpr int Critical = 16, Question = 32, Exclamation = 48, Information = 64;
constexpr int DefaultButton2 = 256, DefaultButton3 = 512;
}

// The local caption of an answer code ("U redu", "Odustani", "Prekini",
// "Ponovi", "Ignorisi", "Da", "Ne"); empty for other codes.
QString natpisOdgovora(int answer);
// The answer codes of the buttons of a button set (style % 16), in order.
QList<int> dugmadSkupa(int buttonSet);

// ---- the program's own message box window (local captions, custom captions)
// Asks with the window MsgBoxYu; captions "Access;Sql Server" replace the
// captions of the first buttons. Returns the answer code.
int Poruka(const QString &prompt, int style = 0, const QString &title = {}, const QString &captions = {});
// The input mode of the same window: the typed text, or `defaultText` when cancelled.
QString Unos(const QString &prompt, const QString &title = {}, const QString &defaultText = {});

// ---- standard boxes
// A standard message box with the program's title when `title` is empty.
int msgBox(const QString &text, int style = 0, const QString &title = {});
// A standard input box; an empty text when cancelled.
QString inputBox(const QString &prompt, const QString &title = {}, const QString &defaultText = {});
// The same box with the text hidden as it is typed; nullopt when cancelled
// (an empty password is an answer). Scripts answer it as an input box; the
// record shows stars, never the text.
std::optional<QString> passwordBox(const QString &prompt, const QString &title = {});
// File dialogs. `filter` in Qt form: "Baza podataka Kovra (*.mdb);;Svi fajlovi (*.*)".
// An empty text when cancelled.
QString openFileName(const QString &title, const QString &folder, const QString &filter = {},
                     const QString &selectedFile = {});
QString saveFileName(const QString &title, const QString &folder, const QString &filter = {},
                     const QString &selectedFile = {});

// Qt's own file dialog with our captions ("Traži u:", "Ime fajla:", "Otvori"/"Snimi",
// "Odustani"), for any file dialog of the program.
void pripremiFajlDijalog(QFileDialog &d, bool save);

// The window boxes are shown over (the active window, or none).
QWidget *roditeljDijaloga();

// ---- scripted answers for tests
struct DialogRecord {
    enum class Kind { Poruka, Unos, MsgBox, InputBox, OpenFile, SaveFile };
    Kind kind = Kind::MsgBox;
    QString prompt;
    QString title;           // as shown (the program title when none was given)
    QStringList buttons;     // captions of the buttons shown, in order
    QList<int> answers;      // their answer codes
    int style = 0;
    int icon = 0;            // icon index shown (MsgBoxYu: 1..4, picture 4 when none asked)
    int defaultAnswer = 0;   // the answer Enter gives (0: no usable default button)
    int escapeAnswer = 0;    // the answer Esc gives (0: Esc does nothing)
    QString defaultText;     // input boxes; file dialogs: the folder
    QString filter;          // file dialogs
    int answer = 0;          // what the box answered
    QString text;            // what an input box or file dialog returned
    bool unanswered = false; // the script ran out: the box was closed without an answer
};

class DialogScript {
public:
    // While active, no dialog appears on screen: each box takes the queued
    // steps until one of them answers it. A box that finds the queue empty
    // is closed without an answer (0, or the cancel result) and recorded as
    // unanswered. start() clears the queue and the records.
    static void start();
    static void stop();
    static bool active();

    static void answer(int code, int times = 1);   // press the button of that answer code
    static void escape(int times = 1);              // press Esc
    static void enter(int times = 1);               // press Enter (the default button)
    static void key(QChar letter);                  // press a letter key on the focused button
    static void text(const QString &t);             // input box: type t and press OK; file dialog: choose t
    static void cancel();                           // input box or file dialog: cancel

    static int pending();
    static const QList<DialogRecord> &records();
    static DialogRecord last();

    // Internal: the next queued step, for the boxes.
    struct Step {
        enum class Action { Code, Escape, Enter, Key, Text, Cancel };
        Action action = Action::Code;
        int code = 0;
        QChar key;
        QString text;
    };
    static bool takeStep(Step *step);
    static void record(const DialogRecord &r);
};

} // namespace kovra::core
