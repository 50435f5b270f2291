/*
 * Shows a long message in a dialog with a scrolling read-only text and a row of answer buttons. A
 * caller can ask preduga first whether a text needs this window. The constructor builds the
 * widgets and fits the window to the screen. After that, a button click or reject stores the
 * answer in m_odgovor, which is 0 until then, and closes the dialog.
 */
#include "DugaPoruka.h"

#include "Dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace kovra::core {

namespace {

// Falls back from the widget's screen to the primary one, then to a fixed size when there is none.
QRect ekran(const QWidget *w)
{
    const QScreen *s = w ? w->screen() : nullptr;
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

bool DugaPoruka::preduga(const QString &text, const QWidget *w)
{
    // A message box of more than half the screen's height: its lines alone,
    // before wrapping, already are.
    const QFontMetrics fm(QApplication::font());
    // Empty text counts as one line. With 16-pixel lines and 1000 usable pixels, 31 lines (496)
    // still fit and 32 (512) are too many.
    const qsizetype redova = text.count(QLatin1Char('\n')) + 1;
    return redova * fm.lineSpacing() > ekran(w).height() / 2;
}

DugaPoruka::DugaPoruka(const QString &text, const QString &title, int icon, const QList<int> &answers,
                       int defaultIndex, int escape, QWidget *parent)
    : QDialog(parent), m_esc(escape)
{
    setWindowTitle(title);
    setModal(true);

    auto *gore = new QHBoxLayout;
    // SP_CustomBase stands for no icon, so 0 or an unknown code adds no label.
    QStyle::StandardPixmap slika = QStyle::SP_CustomBase;
    switch (icon) {
    case 1: slika = QStyle::SP_MessageBoxCritical; break;
    case 2: slika = QStyle::SP_MessageBoxQuestion; break;
    case 3: slika = QStyle::SP_MessageBoxWarning; break;
    case 4: slika = QStyle::SP_MessageBoxInformation; break;
    default: break;
    }
    if (slika != QStyle::SP_CustomBase) {
        auto *ikona = new QLabel(this);
        const int v = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        ikona->setPixmap(style()->standardIcon(slika, nullptr, this).pixmap(v, v));
        ikona->setAlignment(Qt::AlignTop);
        gore->addWidget(ikona);
    }
    m_tekst = new QPlainTextEdit(this);
    m_tekst->setReadOnly(true);
    m_tekst->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_tekst->setPlainText(text);
    gore->addWidget(m_tekst, 1);

    auto *dugmad = new QDialogButtonBox(this);
    for (int a : answers) {
        const bool odbija = a == Odgovor::Cancel || a == Odgovor::No || a == Odgovor::Abort;
        QPushButton *b = dugmad->addButton(natpisOdgovora(a), odbija ? QDialogButtonBox::RejectRole
                                                                     : QDialogButtonBox::AcceptRole);
        // done closes the dialog without passing through reject, so a button works even when m_esc
        // is 0.
        connect(b, &QPushButton::clicked, this, [this, a] {
            m_odgovor = a;
            done(a);
        });
        m_dugmad.append(b);
    }
    // An index outside the list gives a null pointer and sets no default.
    if (QPushButton *d = m_dugmad.value(defaultIndex)) {
        d->setDefault(true);
        d->setFocus();
    }

    auto *sve = new QVBoxLayout(this);
    sve->addLayout(gore, 1);
    sve->addWidget(dugmad);

    // As wide as its longest line and as tall as its text, within the
    // screen: the rest scrolls.
    const QRect e = ekran(parent);
    const QFontMetrics fm(m_tekst->font());
    int sirina = 0;
    int redova = 0;
    for (QStringView red : QStringView(text).split(QLatin1Char('\n'))) {
        ++redova;
        // Only the first 2000 lines are measured, which bounds the work; a longer line further
        // down is reached by scrolling sideways.
        if (redova <= 2000)
            sirina = std::max(sirina, fm.horizontalAdvance(red.toString()));
    }
    const int okvir = 4 * fm.averageCharWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_tekst->setMinimumWidth(std::min(sirina + okvir, e.width() * 3 / 5));
    m_tekst->setMinimumHeight(std::min((redova + 1) * fm.lineSpacing(), e.height() / 2));
    adjustSize();
    resize(std::min(width(), e.width() * 4 / 5), std::min(height(), e.height() * 4 / 5));
}

void DugaPoruka::reject()
{
    // A message whose buttons have no Esc answer is closed only by one of them.
    if (m_esc == 0)
        return;
    m_odgovor = m_esc;
    // QDialog's own result becomes Rejected here, so the Esc answer is read from odgovor.
    QDialog::reject();
}

} // namespace kovra::core
