/*
 * Shows the program's messages, questions, input boxes and file dialogs, or answers them from a
 * test script. With a script active, a box fills a DialogRecord, takes steps from one shared queue
 * until a step answers it, stores the record and returns without waiting on screen. Otherwise the
 * text goes to the log when there is no widget application, and a real window is run when there is
 * one. Steps are consumed in order across boxes, so what one box leaves in the queue goes to the
 * next. start() must come before the steps are queued, because it empties the queue.
 */
#include "Dialogs.h"

#include "CoreState.h"
#include "DugaPoruka.h"
#include "JezikQt.h"
#include "MsgBoxYu.h"
#include "Settings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QScreen>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

namespace kovra::core {

namespace {

// The steps still to be played and the records of boxes already played; start() and stop() replace
// it as a whole, so nothing carries over between tests.
struct ScriptState {
    bool active = false;
    QList<DialogScript::Step> queue;
    QList<DialogRecord> records;
};

ScriptState &script()
{
    static ScriptState s;
    return s;
}

// Without a widget application (a command-line tool, a test without
// widgets) no window can be shown: the text goes to the log instead and the
// box answers as if it had been closed.
bool bezProzora(const QString &text)
{
    // The cast gives null both when there is no application object and when it is a plain
    // QCoreApplication, so one test covers both cases.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    // The text goes through "%s" so that a percent sign in a message is not read as a format.
    qWarning("%s", qPrintable(text));
    return true;
}

// Queues the same step `times` times; zero or a negative count queues nothing.
void push(const DialogScript::Step &s, int times)
{
    for (int i = 0; i < times; ++i)
        script().queue.append(s);
}

QString titleOr(const QString &title)
{
    return title.isEmpty() ? naslovAplikacije() : title;
}

// The answer Esc gives in a standard box of that button set (0: Esc does nothing).
int standardEscape(int set)
{
    // A lone OK button is also what Esc presses. Sets 2 and 4 have no Cancel and give 0, which
    // playButtons reads as "this step answers nothing".
    switch (set) {
    case 0: return Odgovor::OK;
    case 1: case 3: case 5: return Odgovor::Cancel;
    default: return 0;
    }
}

// Plays the script on a set of buttons. Returns the answer (0 when the
// script ran out before a button was pressed).
int playButtons(const QList<int> &answers, int defaultAnswer, int escapeAnswer,
                const std::function<bool(QChar, int *)> &letter, bool *unanswered)
{
    // A step that does not fit the box is used up and the next one is tried. With Yes and No
    // (escape answer 0) and the queue Escape, Code 7, the Escape is dropped and 7 answers No.
    DialogScript::Step st;
    while (DialogScript::takeStep(&st)) {
        switch (st.action) {
        case DialogScript::Step::Action::Code:
            if (answers.contains(st.code)) return st.code;
            break;
        case DialogScript::Step::Action::Escape:
        case DialogScript::Step::Action::Cancel:
            if (escapeAnswer) return escapeAnswer;
            break;
        // A Text step counts as Enter here: a box with buttons has nowhere to type, so its text is
        // ignored.
        case DialogScript::Step::Action::Enter:
        case DialogScript::Step::Action::Text:
            if (defaultAnswer) return defaultAnswer;
            break;
        case DialogScript::Step::Action::Key: {
            int a = 0;
            // The caller decides what a letter presses; a letter it does not know leaves the loop
            // running.
            if (letter && letter(st.key, &a)) return a;
            break;
        }
        }
    }
    *unanswered = true;
    // The flag is written only on this path, so it must be false on entry, as it is in a new
    // DialogRecord.
    return 0;
}

} // namespace

// msgBox takes the first letter of these captions, so each code that dugmadSkupa can return needs
// a caption that is not empty.
QString natpisOdgovora(int answer)
{
    switch (answer) {
    case Odgovor::OK: return QStringLiteral("U redu");
    case Odgovor::Cancel: return QStringLiteral("Odustani");
    case Odgovor::Abort: return QStringLiteral("Prekini");
    case Odgovor::Retry: return QStringLiteral("Ponovi");
    case Odgovor::Ignore: return QStringLiteral("Ignorisi");
    case Odgovor::Yes: return QStringLiteral("Da");
    case Odgovor::No: return QStringLiteral("Ne");
    default: return {};
    }
}

// The order counts: the default button of msgBox is an index into this list, and its letter keys
// take the first match in it. An unknown set falls back to OK alone.
QList<int> dugmadSkupa(int buttonSet)
{
    using namespace Odgovor;
    switch (buttonSet) {
    case 1: return {OK, Cancel};
    case 2: return {Abort, Retry, Ignore};
    case 3: return {Yes, No, Cancel};
    case 4: return {Yes, No};
    case 5: return {Retry, Cancel};
    default: return {OK};
    }
}

QWidget *roditeljDijaloga()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    // A modal window comes first, so that a box raised from inside a dialog belongs to that dialog
    // and not to a window behind it. The result may still be null.
    if (QWidget *w = QApplication::activeModalWidget()) return w;
    return QApplication::activeWindow();
}

// ---------------------------------------------------------------- MsgBoxYu

int Poruka(const QString &prompt, int style, const QString &title, const QString &captions)
{
    // The script is asked first, so a scripted box is played and recorded instead of ending in the
    // log.
    if (!DialogScript::active() && bezProzora(prompt))
        return Odgovor::Nijedan;
    MsgBoxYu box(roditeljDijaloga());
    if (!DialogScript::active())
        return box.Prikaz(prompt, style, title, captions);

    // The box is prepared before the record is filled, because the title, captions, answers and
    // icon are read back from it and not from the arguments.
    box.pripremi(prompt, style, title, captions);
    DialogRecord r;
    r.kind = DialogRecord::Kind::Poruka;
    r.prompt = prompt;
    r.title = box.windowTitle();
    r.buttons = box.natpisi();
    r.answers = box.odgovori();
    r.style = style;
    r.icon = box.ikona();
    r.defaultAnswer = box.oznaka(box.podrazumevanoDugme());
    // When the box has a cancel button, the last answer in its list is taken as the Esc answer, so
    // the cancel button has to stay last.
    r.escapeAnswer = box.dugmeOdustani() ? box.odgovori().value(box.odgovori().size() - 1) : 0;
    r.answer = playButtons(
        r.answers, r.defaultAnswer, r.escapeAnswer,
        [&box](QChar c, int *a) {
            // The letter is handed to the box itself; the answer is read only after the box has
            // accepted the key.
            if (!box.pritisniSlovo(c)) return false;
            *a = box.odgovor();
            return true;
        },
        &r.unanswered);
    DialogScript::record(r);
    return r.answer;
}

QString Unos(const QString &prompt, const QString &title, const QString &defaultText)
{
    // Without a window the caller gets its default text back, the same result as a cancelled box.
    if (!DialogScript::active() && bezProzora(prompt))
        return defaultText;
    MsgBoxYu box(roditeljDijaloga());
    if (!DialogScript::active())
        return box.Unos(prompt, title, defaultText);

    box.pripremiUnos(prompt, title, defaultText);
    DialogRecord r;
    r.kind = DialogRecord::Kind::Unos;
    r.prompt = prompt;
    r.title = box.windowTitle();
    r.buttons = box.natpisi();
    r.answers = box.odgovori();
    r.icon = box.ikona();
    r.defaultText = defaultText;
    r.escapeAnswer = Odgovor::Cancel;
    r.defaultAnswer = Odgovor::OK;
    // Starts as unanswered and is cleared only once the box itself reports an answer; if the queue
    // runs dry first, the answer stays 0.
    r.unanswered = true;
    DialogScript::Step st;
    while (DialogScript::takeStep(&st)) {
        using A = DialogScript::Step::Action;
        // The script only presses; the box decides. When a press is refused, odgovor() stays 0 and
        // the loop goes on to the next step. Key steps and other codes are used up without effect.
        if (st.action == A::Text) {
            box.tekstPolje()->setPlainText(st.text);
            box.pritisni(0);
        } else if (st.action == A::Enter || (st.action == A::Code && st.code == Odgovor::OK)) {
            box.pritisni(0);      // refused while the text is unchanged
        } else if (st.action == A::Escape || st.action == A::Cancel || (st.action == A::Code && st.code == Odgovor::Cancel)) {
            box.pritisniEsc();
        }
        if (box.odgovor() != 0) {
            r.unanswered = false;
            break;
        }
    }
    r.answer = box.odgovor();
    // Typed text counts only after OK. Cancel and an exhausted script both give the default text,
    // so the caller can't tell them from an unchanged answer; the record can.
    r.text = r.answer == Odgovor::OK ? box.uneseniTekst() : defaultText;
    DialogScript::record(r);
    return r.text;
}

// ---------------------------------------------------------------- standard boxes

int msgBox(const QString &text, int style, const QString &title)
{
    // A negative style would give negative remainders below, so it is treated as 0.
    const int s = style < 0 ? 0 : style;
    // Style 292 (256 + 32 + 4) splits into set 4 (Yes, No), icon 36 / 16 = 2 (question) and
    // default index 292 / 256 = 1, which is No. Sets 6 to 15 fall back to OK alone.
    const int set = s % 16 <= 5 ? s % 16 : 0;
    const int icon = (s % 256) / 16;
    const QList<int> answers = dugmadSkupa(set);
    // An index past the last button is pulled back: style 516 asks for the third of two buttons
    // and gets the second.
    const int defIndex = qBound(0, s / 256, int(answers.size()) - 1);

    if (DialogScript::active()) {
        DialogRecord r;
        r.kind = DialogRecord::Kind::MsgBox;
        r.prompt = text;
        r.title = titleOr(title);
        for (int a : answers) r.buttons.append(natpisOdgovora(a));
        r.answers = answers;
        r.style = style;
        // Icon numbers above 4 are recorded as 0, matching the NoIcon that the real box shows for
        // them.
        r.icon = icon <= 4 ? icon : 0;
        r.defaultAnswer = answers.value(defIndex);
        r.escapeAnswer = standardEscape(set);
        r.answer = playButtons(
            answers, r.defaultAnswer, r.escapeAnswer,
            [&](QChar c, int *a) {
                // Standard boxes answer a letter key by the caption's first letter too.
                for (int code : answers) {
                    // The first match wins: in set 2 the letter p answers Abort, since "Prekini"
                    // stands before "Ponovi".
                    if (natpisOdgovora(code).front() == c.toUpper()) { *a = code; return true; }
                }
                return false;
            },
            &r.unanswered);
        DialogScript::record(r);
        return r.answer;
    }

    // With nobody to ask, the Esc answer is returned: OK for a lone OK, Cancel where the set has
    // it, and 0 for sets 2 and 4. Callers must be ready for that 0.
    if (bezProzora(text))
        return standardEscape(set);
    // A text that preduga() finds too long goes to DugaPoruka, which gets the same title, icon,
    // answers, default and Esc answer, so the caller sees no difference in the codes.
    if (DugaPoruka::preduga(text, roditeljDijaloga())) {
        DugaPoruka d(text, titleOr(title), icon <= 4 ? icon : 0, answers, defIndex, standardEscape(set),
                     roditeljDijaloga());
        d.exec();
        return d.odgovor();
    }
    QMessageBox box(roditeljDijaloga());
    box.setWindowTitle(titleOr(title));
    box.setText(text);
    switch (icon) {
    case 1: box.setIcon(QMessageBox::Critical); break;
    case 2: box.setIcon(QMessageBox::Question); break;
    case 3: box.setIcon(QMessageBox::Warning); break;
    case 4: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    QList<QPushButton *> buttons;
    for (int a : answers) {
        // The role only tells Qt what sort of button this is; the answer returned is never derived
        // from it.
        const QMessageBox::ButtonRole role = (a == Odgovor::Cancel || a == Odgovor::No || a == Odgovor::Abort)
                                                 ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        QPushButton *b = box.addButton(natpisOdgovora(a), role);
        // The answer code travels with the button as a property, so after exec() the clicked
        // button alone is enough to find it.
        b->setProperty("kovraAnswer", a);
        buttons.append(b);
    }
    box.setDefaultButton(buttons.value(defIndex));
    const int esc = standardEscape(set);
    for (QPushButton *b : buttons)
        if (esc && b->property("kovraAnswer").toInt() == esc) box.setEscapeButton(b);
    box.exec();
    // clickedButton() may be null when the box closes without a press; the Esc answer is then
    // used.
    if (auto *b = qobject_cast<QPushButton *>(box.clickedButton()))
        return b->property("kovraAnswer").toInt();
    return esc;
}

namespace {
// The input box; nullopt when cancelled.
std::optional<QString> inputBoxMode(const QString &prompt, const QString &title, const QString &defaultText,
                                    bool password)
{
    // Serves both inputBox and passwordBox; the only differences are the hidden typing and what
    // the record keeps.
    if (DialogScript::active()) {
        DialogRecord r;
        r.kind = DialogRecord::Kind::InputBox;
        r.prompt = prompt;
        r.title = titleOr(title);
        r.buttons = {natpisOdgovora(Odgovor::OK), natpisOdgovora(Odgovor::Cancel)};
        r.answers = {Odgovor::OK, Odgovor::Cancel};
        r.defaultText = defaultText;
        r.defaultAnswer = Odgovor::OK;
        r.escapeAnswer = Odgovor::Cancel;
        r.unanswered = true;
        DialogScript::Step st;
        while (DialogScript::takeStep(&st)) {
            using A = DialogScript::Step::Action;
            // Enter accepts the proposed text unchanged, while a Text step replaces it. Steps that
            // fit neither OK nor Cancel are used up and skipped.
            if (st.action == A::Text) { r.answer = Odgovor::OK; r.text = st.text; }
            else if (st.action == A::Enter || (st.action == A::Code && st.code == Odgovor::OK)) { r.answer = Odgovor::OK; r.text = defaultText; }
            else if (st.action == A::Escape || st.action == A::Cancel || (st.action == A::Code && st.code == Odgovor::Cancel)) { r.answer = Odgovor::Cancel; }
            else continue;
            r.unanswered = false;
            break;
        }
        // Masking must come before record(), which stores a copy and may log the prompt.
        if (password)
            r.text.fill(QLatin1Char('*'));   // the record never keeps a password
        DialogScript::record(r);
        // Covers Cancel and also the answer 0 left by a script that ran out.
        if (r.answer != Odgovor::OK)
            return std::nullopt;
        // By now r.text holds stars, so a password is taken from `st`, which still carries the
        // step that answered.
        return password ? std::optional<QString>(st.action == DialogScript::Step::Action::Text ? st.text : defaultText)
                        : std::optional<QString>(r.text);
    }
    if (bezProzora(prompt))
        return std::nullopt;
    QInputDialog d(roditeljDijaloga());
    d.setWindowTitle(titleOr(title));
    d.setLabelText(prompt);
    if (password)
        d.setTextEchoMode(QLineEdit::Password);
    d.setTextValue(defaultText);
    d.setOkButtonText(natpisOdgovora(Odgovor::OK));
    d.setCancelButtonText(natpisOdgovora(Odgovor::Cancel));
    // The box shows a proposed path or connection text whole, as far as the
    // screen allows.
    if (auto *le = d.findChild<QLineEdit *>()) {
        // The field is the text's width plus 24 pixels, at least 400 and at most four fifths of
        // the screen. On a screen 1920 wide, a text of 600 gives 624, and the limit is 1536.
        const QScreen *sc = d.screen();
        const int najvise = sc ? sc->availableGeometry().width() * 4 / 5 : 1200;
        le->setMinimumWidth(qBound(400, le->fontMetrics().horizontalAdvance(defaultText) + 24, najvise));
    }
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    return d.textValue();
}
} // namespace

QString inputBox(const QString &prompt, const QString &title, const QString &defaultText)
{
    // Cancel and an accepted empty text become the same empty string here; passwordBox returns the
    // optional itself to keep them apart.
    return inputBoxMode(prompt, title, defaultText, false).value_or(QString());
}

std::optional<QString> passwordBox(const QString &prompt, const QString &title)
{
    return inputBoxMode(prompt, title, QString(), true);
}

namespace {
// The last folder a file of this kind (the dialog's title names the kind)
// was saved to or opened from, while it exists.
QString zadnjiFolder(const QString &vrsta)
{
    // Without a title there is no key to look under, so nothing is remembered for untitled
    // dialogs.
    if (vrsta.isEmpty())
        return {};
    const QString f = LokalniIni(QStringLiteral("GET"), QStringLiteral("Folderi"), vrsta, kovra::Value(QString()));
    // A remembered folder that has since gone is ignored, and the caller's own folder is used
    // instead.
    return !f.isEmpty() && QDir(f).exists() ? f : QString();
}

void zapamtiFolder(const QString &vrsta, const QString &fajl)
{
    // A cancelled dialog arrives here with an empty file name and must not overwrite the
    // remembered folder. For /a/b/x.mdb the stored value is /a/b.
    if (!vrsta.isEmpty() && !fajl.isEmpty())
        LokalniIni(QStringLiteral("WRITE"), QStringLiteral("Folderi"), vrsta,
                   kovra::Value(QFileInfo(fajl).absolutePath()));
}

QString fileDialog(bool save, const QString &title, const QString &folderPrograma, const QString &filter,
                   const QString &selectedFileProgram)
{
    // The dialog starts where the clerk last put or took this kind of file;
    // the proposed name goes along.
    QString folder = folderPrograma, selectedFile = selectedFileProgram;
    // A remembered folder wins over the caller's. With /d/kopije remembered, a proposed
    // /c/baza/x.mdb becomes /d/kopije/x.mdb. A name with * is a pattern, not a file, and is left
    // as it is.
    if (const QString zadnji = zadnjiFolder(title); !zadnji.isEmpty()) {
        folder = zadnji;
        if (!selectedFile.isEmpty() && !selectedFile.contains(QLatin1Char('*')))
            selectedFile = QDir(zadnji).filePath(QFileInfo(selectedFile).fileName());
    }
    if (DialogScript::active()) {
        DialogRecord r;
        r.kind = save ? DialogRecord::Kind::SaveFile : DialogRecord::Kind::OpenFile;
        r.title = title;
        r.prompt = selectedFile;
        r.defaultText = folder;
        r.filter = filter;
        r.unanswered = true;
        DialogScript::Step st;
        // Only a Text step or a form of cancel answers a file dialog. Enter is used up without
        // effect, so a script has to name the file.
        while (DialogScript::takeStep(&st)) {
            using A = DialogScript::Step::Action;
            if (st.action == A::Text) { r.answer = Odgovor::OK; r.text = st.text; }
            else if (st.action == A::Escape || st.action == A::Cancel || (st.action == A::Code && st.code == Odgovor::Cancel)) { r.answer = Odgovor::Cancel; }
            else continue;
            r.unanswered = false;
            break;
        }
        DialogScript::record(r);
        // Scripted choices are remembered too, so one scripted dialog can change the starting
        // folder of the next with the same title.
        zapamtiFolder(title, r.text);
        return r.text;
    }
    // A file dialog has no message text, so its title is what goes to the log.
    if (bezProzora(title))
        return {};
    QFileDialog d(roditeljDijaloga(), title, folder, filter);
    pripremiFajlDijalog(d, save);
    if (!selectedFile.isEmpty() && !selectedFile.contains(QLatin1Char('*')))
        d.selectFile(selectedFile);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return {};
    zapamtiFolder(title, d.selectedFiles().constFirst());
    return d.selectedFiles().constFirst();
}
// The file list's dates as the program writes them ("15.12.2026 14:05"),
// not in the system locale's short form.
class DatumiFajlova : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Column 3 of QFileSystemModel is the modification date. Only its display text is replaced;
    // other columns and roles pass through. The index is mapped first because lastModified()
    // belongs to the source model and expects one of its own.
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (i.column() == 3 && role == Qt::DisplayRole)
            if (const auto *fs = qobject_cast<const QFileSystemModel *>(sourceModel()))
                return datumFajla(fs->lastModified(mapToSource(i)));
        return QIdentityProxyModel::data(i, role);
    }
};

} // namespace

// Switching off the native dialog has to come first: the sidebar and tree view looked up below are
// widgets of Qt's own dialog. Each lookup is checked, so a child that is not found only leaves its
// widths unadjusted.
void pripremiFajlDijalog(QFileDialog &d, bool save)
{
    // Qt's own dialog, so that every caption is ours.
    d.setOption(QFileDialog::DontUseNativeDialog, true);
    // File types named in Latin letters, not in the locale's Cyrillic.
    d.setIconProvider(latinskiTipoviFajlova());
    // The dialog is the proxy's parent and deletes it; setProxyModel() connects it to the dialog's
    // file model.
    d.setProxyModel(new DatumiFajlova(&d));
    // The places on the left ("Računar", the home folder) read whole.
    if (auto *mjesta = d.findChild<QWidget *>(QStringLiteral("sidebar")))
        mjesta->setMinimumWidth(mjesta->fontMetrics().horizontalAdvance(QStringLiteral("Računar  ")) + 48);
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet, while opening insists on an existing
    // file.
    d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    d.setLabelText(QFileDialog::LookIn, QStringLiteral("Traži u:"));
    d.setLabelText(QFileDialog::FileName, QStringLiteral("Ime fajla:"));
    d.setLabelText(QFileDialog::FileType, QStringLiteral("Vrsta fajla:"));
    d.setLabelText(QFileDialog::Accept, save ? QStringLiteral("Snimi") : QStringLiteral("Otvori"));
    d.setLabelText(QFileDialog::Reject, natpisOdgovora(Odgovor::Cancel));
    // The size, kind and date of a file as wide as their texts, the name
    // taking what is left: Qt's fixed first widths cut "16.12.2026 01:50".
    if (auto *lista = d.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *h = lista->header();
        // Otherwise the last column would also stretch and compete with the name for the free
        // space.
        h->setStretchLastSection(false);
        h->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int k = 1; k < 4; ++k)
            h->setSectionResizeMode(k, QHeaderView::ResizeToContents);
    }
    // Room for the name, size, kind and date of a file without cutting them.
    const QScreen *sc = d.screen();
    // Without a known screen, 1024 x 768 is assumed, which gives 921 x 600: nine tenths of the
    // width, and the 600 limit for the height.
    const QSize ekran = sc ? sc->availableGeometry().size() : QSize(1024, 768);
    d.resize(qMin(960, ekran.width() * 9 / 10), qMin(600, ekran.height() * 9 / 10));
}

QString openFileName(const QString &title, const QString &folder, const QString &filter, const QString &selectedFile)
{
    return fileDialog(false, title, folder, filter, selectedFile);
}

QString saveFileName(const QString &title, const QString &folder, const QString &filter, const QString &selectedFile)
{
    return fileDialog(true, title, folder, filter, selectedFile);
}

// ---------------------------------------------------------------- script

void DialogScript::start()
{
    script() = ScriptState();
    script().active = true;
}

void DialogScript::stop()
{
    // The records go as well, so a test has to read them before stop(); afterwards last() gives an
    // empty record.
    script() = ScriptState();
}

bool DialogScript::active() { return script().active; }

void DialogScript::answer(int code, int times) { Step s; s.action = Step::Action::Code; s.code = code; push(s, times); }
void DialogScript::escape(int times) { Step s; s.action = Step::Action::Escape; push(s, times); }
void DialogScript::enter(int times) { Step s; s.action = Step::Action::Enter; push(s, times); }
void DialogScript::key(QChar letter) { Step s; s.action = Step::Action::Key; s.key = letter; push(s, 1); }
void DialogScript::text(const QString &t) { Step s; s.action = Step::Action::Text; s.text = t; push(s, 1); }
void DialogScript::cancel() { Step s; s.action = Step::Action::Cancel; push(s, 1); }

// Steps left over after the last box mean that the script held more than the boxes used.
int DialogScript::pending() { return int(script().queue.size()); }
// The reference points into the live state: a further box adds to it, and start() or stop()
// empties it. last() returns a copy instead.
const QList<DialogRecord> &DialogScript::records() { return script().records; }
DialogRecord DialogScript::last() { return script().records.isEmpty() ? DialogRecord() : script().records.back(); }

// Hands out steps first in, first out. On an empty queue *step is left untouched.
bool DialogScript::takeStep(Step *step)
{
    if (script().queue.isEmpty())
        return false;
    *step = script().queue.takeFirst();
    return true;
}

// An unanswered box is only warned about, not treated as an error; it is still recorded, so a test
// can check the flag. The warning shows at most 80 characters of the prompt.
void DialogScript::record(const DialogRecord &r)
{
    if (r.unanswered)
        qWarning("DialogScript: a box was not answered by the script: %s", qPrintable(r.prompt.left(80)));
    script().records.append(r);
}

} // namespace kovra::core
