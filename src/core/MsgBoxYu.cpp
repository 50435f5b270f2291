/*
 * Builds one modal window that works either as a question box or as a text input. The constructor
 * makes the widgets once; pripremi or pripremiUnos then fills them and clears m_answer before exec
 * runs. Each button carries its answer code in a dynamic property, and code 0 marks a button that
 * takes no part. Clicks, Esc and letter keys end in pritisni, which stores the code and closes the
 * window if it is visible. A prepared box can therefore be answered and read without being shown.
 */
#include "MsgBoxYu.h"

#include "CoreState.h"
#include "Dialogs.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>

namespace kovra::core {

namespace {
// The window was laid out in twips; 15 twips are one pixel at 96 dpi.
constexpr int px(int twips) { return twips / 15; }

// Index 4 and any number outside 1 to 3 give the information icon, so a caller cannot end up
// without a picture.
QIcon iconPicture(int index)
{
    QStyle *st = QApplication::style();
    switch (index) {
    case 1: return st->standardIcon(QStyle::SP_MessageBoxCritical);
    case 2: return st->standardIcon(QStyle::SP_MessageBoxQuestion);
    case 3: return st->standardIcon(QStyle::SP_MessageBoxWarning);
    default: return st->standardIcon(QStyle::SP_MessageBoxInformation);
    }
}

// Name of the dynamic property that holds a button's answer code; oznaka reads it, and both set-up
// methods write it.
const char *TagProperty = "kovraAnswer";
} // namespace

// The window flags leave a title bar without a close button, so the normal way out is a button or
// its key. All child widgets have the dialog as parent, which deletes them with it.
MsgBoxYu::MsgBoxYu(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("MsgBoxYu"));
    setModal(true);
    setFixedSize(px(6585), px(3390));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xE0, 0xC0));
    setPalette(pal);

    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("imgIkona"));
    m_iconLabel->setGeometry(px(120), 0, px(735), px(615));
    m_iconLabel->setAlignment(Qt::AlignCenter);

    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("lblPrompt"));
    m_prompt->setGeometry(px(360), px(600), px(4455), px(2415));
    m_prompt->setWordWrap(true);
    m_prompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_prompt->setFrameShape(QFrame::Box);
    m_prompt->setAutoFillBackground(true);
    QPalette lp = m_prompt->palette();
    lp.setColor(QPalette::Window, QApplication::palette().color(QPalette::Base));
    m_prompt->setPalette(lp);
    m_prompt->setFont(QFont(QStringLiteral("Verdana"), 10));
    m_prompt->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("txtTekst"));
    m_text->setGeometry(px(360), px(1140), px(4455), px(1875));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->hide();
    // Runs on every change of the text, also on those made by code. The m_inputMode check keeps
    // the default text set by pripremiUnos from enabling OK; only a later edit does, and OK then
    // stays enabled even if the old text is typed back.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        m_typed = m_text->toPlainText();
        if (m_inputMode && m_buttons.value(0))
            m_buttons[0]->setEnabled(true);
    });

    const char *design[3] = {"Da", "Ne", "Odustani"};
    // The captions are only placeholders: all three buttons start with code 0, so pritisni ignores
    // them until a set-up method gives them codes.
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(QString::fromUtf8(design[i]), this);
        b->setObjectName(QStringLiteral("Button%1").arg(i));
        b->setGeometry(px(5040), px(600) + i * px(480), px(1455), px(375));
        b->setAutoDefault(true);
        b->setProperty(TagProperty, 0);
        if (i > 0) b->hide();
        b->installEventFilter(this);
        connect(b, &QPushButton::clicked, this, [this, i] { pritisni(i); });
        m_buttons.append(b);
    }

    auto *line = new QFrame(this);
    m_line = line;
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::VLine);
    line->setLineWidth(3);
    line->setGeometry(px(4920) - 1, 0, 3, px(3240));

    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("Label1"));
    m_footer->setGeometry(0, px(3120), px(6615), px(255));
    m_footer->setAlignment(Qt::AlignCenter);
    m_footer->setAutoFillBackground(true);
    QPalette fp = m_footer->palette();
    fp.setColor(QPalette::Window, QColor(0xC0, 0x40, 0x00));
    fp.setColor(QPalette::WindowText, Qt::white);
    m_footer->setPalette(fp);
    QFont ff = m_footer->font();
    ff.setBold(true);
    m_footer->setFont(ff);
}

void MsgBoxYu::prilagodiTekstu()
{
    // The design size is a minimum: a longer text, a word wider than the
    // box or a larger font makes the box grow, so the whole text shows.
    const QFontMetrics fm(m_prompt->font());
    // Room taken by the frame and margin on both sides, plus 4 pixels to spare.
    const int okvir = 2 * m_prompt->frameWidth() + 2 * m_prompt->margin() + 4;
    int najduza = 0;
    for (const QString &rec : m_prompt->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        najduza = qMax(najduza, fm.horizontalAdvance(rec));
    // Width follows the longest word, because word wrap breaks only between words, and is held
    // between 297 and 900 pixels. With okvir at 6, a 400 pixel word gives 406, and a 100 pixel
    // word leaves 297.
    const int sirina = qMax(px(4455), qMin(najduza + okvir, 900));
    const int visina = qMax(px(2415), m_prompt->heightForWidth(sirina) + okvir);
    // How far the box outgrew its design size. Everything to the right of the prompt or below it
    // shifts by these amounts: a width of 406 gives dw = 109 and a dialog 439 + 109 = 548 pixels
    // wide.
    const int dw = sirina - px(4455), dh = visina - px(2415);
    setFixedSize(px(6585) + dw, px(3390) + dh);
    m_prompt->setGeometry(px(360), px(600), sirina, visina);
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->move(px(5040) + dw, px(600) + i * px(480));
    m_line->setGeometry(px(4920) - 1 + dw, 0, 3, px(3240) + dh);
    m_footer->setGeometry(0, px(3120) + dh, px(6615) + dw, px(255));
}

int MsgBoxYu::oznaka(int index) const
{
    // QList::value gives a null pointer for an index out of range, so callers may pass any index
    // and get 0.
    const QPushButton *b = m_buttons.value(index);
    return b ? b->property(TagProperty).toInt() : 0;
}

void MsgBoxYu::pripremi(const QString &prompt, int buttons, const QString &title, const QString &tekst)
{
    m_inputMode = false;
    m_answer = 0;
    m_style = buttons;
    m_defaultIndex = 0;
    for (auto &c : m_custom) c.clear();
    if (!tekst.isEmpty()) {
        // Captions go by button position, not by answer code. In "Now;;Later" the empty second
        // part leaves the second button its standard caption; parts after the third are ignored.
        const QStringList parts = tekst.split(QLatin1Char(';'));
        for (int i = 0; i < 3 && i < parts.size(); ++i)
            m_custom[i] = parts.at(i);
    }
    m_prompt->setText(prompt);
    setWindowTitle(title.isEmpty() ? naslovAplikacije() : title);
    m_footer->setText(naslovAplikacije());
    m_icon = 4;
    // Must follow setText, since it measures the prompt's current text.
    prilagodiTekstu();

    // Style codes outside the usual range (negative, or button sets 6 to 15)
    // are read as plain OK boxes, with the icon and default still honoured
    // where they make sense.
    int style = buttons < 0 ? 0 : buttons;
    // The style packs three numbers: button set + 16 * icon + 256 * default button. For 292, 292 /
    // 256 = 1 makes the second button the default, 36 / 16 = 2 picks the question icon, and 292 %
    // 16 = 4 is the button set. A default beyond the third button is pulled back to index 2.
    m_defaultIndex = qBound(0, style / 256, 2);
    const int icon = (style % 256) / 16;
    const QList<int> set = dugmadSkupa(style % 16);

    m_cancel = nullptr;
    for (int i = 0; i < 3; ++i) {
        QPushButton *b = m_buttons[i];
        // A set with fewer than three codes yields 0 here, which hides the remaining buttons.
        const int code = set.value(i, 0);
        b->setProperty(TagProperty, code);
        if (code == 0) {
            b->hide();
            continue;
        }
        b->show();
        b->setEnabled(true);
        b->setText(m_custom[i].isEmpty() ? natpisOdgovora(code) : m_custom[i]);
        // Overwritten for each button shown, so the last one is left as the button for Esc. In a
        // box with a single button, Esc gives that button's answer.
        m_cancel = b;
    }
    if (icon >= 1 && icon <= 4)
        m_icon = icon;
    m_iconLabel->setPixmap(iconPicture(m_icon).pixmap(32, 32));
    QPushButton *def = m_buttons.value(m_defaultIndex);
    // The old default is cleared on all buttons first, as the window may have been set up before.
    // If the index points at a hidden button, none becomes the default.
    for (QPushButton *b : m_buttons) b->setDefault(false);
    if (def && oznaka(m_defaultIndex) != 0)
        def->setDefault(true);
}

void MsgBoxYu::pripremiUnos(const QString &prompt, const QString &title, const QString &defaultText)
{
    m_inputMode = false;   // the set-up below must not count as an edit
    m_answer = 0;
    m_defaultIndex = 0;
    m_prompt->setText(prompt);
    setWindowTitle(title.isEmpty() ? naslovAplikacije() : title);
    m_footer->setText(naslovAplikacije());
    m_icon = 4;
    m_iconLabel->setPixmap(iconPicture(4).pixmap(32, 32));

    const QRect lr = m_prompt->geometry();
    m_text->setGeometry(lr.left(), lr.top() + px(600), lr.width(), lr.height() - px(600));
    m_prompt->setGeometry(lr.left(), lr.top(), lr.width(), px(600));
    m_prompt->setFrameShape(QFrame::NoFrame);
    m_prompt->setAutoFillBackground(false);
    m_text->setPlainText(defaultText);
    m_text->show();
    // Set directly as well, so that m_typed holds exactly the caller's text even when setPlainText
    // causes no change signal.
    m_typed = defaultText;

    m_buttons[0]->setText(natpisOdgovora(Odgovor::OK));
    m_buttons[0]->setProperty(TagProperty, Odgovor::OK);
    m_buttons[0]->show();
    // OK waits for the first edit. While it is disabled, postaviFokus passes over it and puts the
    // cursor in the text field.
    m_buttons[0]->setEnabled(false);
    m_buttons[0]->setDefault(true);
    m_buttons[1]->setText(natpisOdgovora(Odgovor::Cancel));
    m_buttons[1]->setProperty(TagProperty, Odgovor::Cancel);
    m_buttons[1]->show();
    m_buttons[1]->setEnabled(true);
    m_buttons[2]->setProperty(TagProperty, 0);
    m_buttons[2]->hide();
    m_cancel = m_buttons[1];
    // Switched on last, once the default text is in place; from here on a change of text counts as
    // the user's edit.
    m_inputMode = true;
}

// Skips the same buttons as odgovori, so entries at the same position of both lists belong
// together.
QStringList MsgBoxYu::natpisi() const
{
    QStringList out;
    for (int i = 0; i < m_buttons.size(); ++i)
        if (oznaka(i) != 0) out.append(m_buttons[i]->text());
    return out;
}

QList<int> MsgBoxYu::odgovori() const
{
    QList<int> out;
    for (int i = 0; i < m_buttons.size(); ++i)
        if (oznaka(i) != 0) out.append(oznaka(i));
    return out;
}

void MsgBoxYu::pritisni(int index)
{
    QPushButton *b = m_buttons.value(index);
    // A hidden or disabled button cannot answer, whichever key or script asks for it; m_answer
    // then keeps its value.
    if (!b || oznaka(index) == 0 || !b->isEnabled())
        return;
    m_answer = oznaka(index);
    // When the window is not shown there is no exec to end, and the caller reads the result
    // through odgovor.
    if (isVisible())
        done(m_answer);
}

void MsgBoxYu::pritisniEsc()
{
    if (m_cancel)
        pritisni(m_buttons.indexOf(m_cancel));
}

void MsgBoxYu::pritisniEnter()
{
    // Enter presses the focused button; when no button has the focus, the default one.
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->hasFocus()) { pritisni(i); return; }
    pritisni(m_defaultIndex);
}

bool MsgBoxYu::pritisniSlovo(QChar letter)
{
    const QChar up = letter.toUpper();
    // Only A to Z can be used as keys, so a caption that begins with a letter such as Š is reached
    // by mouse or focus only.
    if (up < QLatin1Char('A') || up > QLatin1Char('Z'))
        return false;
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (oznaka(i) == 0) continue;
        const QString caption = m_buttons[i]->text();
        // The caption's first character as written: a caption in small letters has no key.
        if (!caption.isEmpty() && caption.front() == up) {
            // The first match from the top wins. The return value says that a caption matched, not
            // that the press was accepted.
            pritisni(i);
            return true;
        }
    }
    return false;
}

void MsgBoxYu::keyPressEvent(QKeyEvent *e)
{
    // Esc is taken before QDialog sees it, because its own handling would reject the dialog
    // without storing an answer code.
    if (e->key() == Qt::Key_Escape) {
        pritisniEsc();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool MsgBoxYu::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && m_buttons.contains(qobject_cast<QPushButton *>(o))) {
        auto *ke = static_cast<QKeyEvent *>(e);
        // Qt's codes for Key_A to Key_Z equal the capital letters, so the key converts straight to
        // a QChar. The filter sits on the buttons alone, which leaves typing in the text field
        // untouched. A letter that matches no caption is swallowed too.
        if (ke->key() >= Qt::Key_A && ke->key() <= Qt::Key_Z && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            pritisniSlovo(QChar(ke->key()));
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void MsgBoxYu::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Centred on the screen.
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    // The focus is set now and once more when the event loop runs. With `this` as context, the
    // delayed call is dropped if the dialog is gone by then.
    QTimer::singleShot(0, this, [this] { postaviFokus(); });
    postaviFokus();
}

void MsgBoxYu::postaviFokus()
{
    QPushButton *def = m_buttons.value(m_defaultIndex);
    // isVisibleTo asks about the button's own state within the dialog, so the test also holds
    // while the dialog itself is not yet on screen.
    if (def && oznaka(m_defaultIndex) != 0 && def->isVisibleTo(this) && def->isEnabled()) {
        def->setFocus(Qt::ActiveWindowFocusReason);
    } else if (m_text->isVisibleTo(this) && m_text->isEnabled()) {
        m_text->selectAll();
        m_text->setFocus(Qt::ActiveWindowFocusReason);
    }
}

int MsgBoxYu::Prikaz(const QString &prompt, int buttons, const QString &title, const QString &tekst)
{
    pripremi(prompt, buttons, title, tekst);
    exec();
    // m_answer and not exec's result is returned: it was cleared by pripremi and stays 0 unless
    // pritisni accepted a button.
    return m_answer;
}

QString MsgBoxYu::Unos(const QString &prompt, const QString &title, const QString &defaultText)
{
    pripremiUnos(prompt, title, defaultText);
    exec();
    return m_answer == Odgovor::OK ? m_typed : defaultText;
}

} // namespace kovra::core
