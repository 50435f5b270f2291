/*
 * Shows the start-up window with a drawn logo, the program description, name and version. Sizes
 * are kept in twips: rasporedSplash works out the frame and window from the logo and the
 * description width, and the constructor turns the results into pixels through px. A mouse click
 * puts the window away, but the object stays alive for its owner.
 */
#include "Splash.h"

#include "Startup.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace kovra::core {

namespace {
constexpr int TwipsPoPikselu = 15;   // 1440 twips per inch at 96 pixels per inch
// Whole-number division drops the rest, so sizes that are multiples of 15 convert exactly: 3495
// twips are 233 pixels.
int px(int twips) { return twips / TwipsPoPikselu; }
constexpr int OpisSirina = 3495;
} // namespace

// The 240 in the width is 120 left of the logo, 60 between logo and description and 60 at the
// right. A logo of 2685 by 3405 with a description of 3495 gives a frame of 6420 by 3645 and a
// window of 6540 by 3765.
SplashRaspored rasporedSplash(QSize logo, int opisSirina)
{
    SplashRaspored r;
    r.okvirSirina = logo.width() + opisSirina + 240;
    r.okvirVisina = logo.height() + 240;
    r.prozorSirina = r.okvirSirina + 120;
    r.prozorVisina = r.okvirVisina + 120;
    r.opis = QRect(logo.width() + 180, 120, opisSirina, r.okvirVisina - 240);
    return r;
}

QString Splash::opisPrograma()
{
    return QStringLiteral("Program za obracun zarada,za propise u  Crnoj Gori - Ruvove Zev 2");
}

QPixmap Splash::logo()
{
    // Our own logo, drawn: a payroll sheet with the program's initial.
    QPixmap p(179, 227);
    p.fill(QColor(255, 224, 192));
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(Qt::white);
    g.setPen(QPen(QColor(120, 60, 20), 3));
    g.drawRoundedRect(QRectF(20, 20, 139, 187), 10, 10);
    g.setPen(QPen(QColor(200, 150, 110), 2));
    // Draws five lines, at y 120, 134, 148, 162 and 176, all inside the sheet.
    for (int y = 120; y < 190; y += 14)
        g.drawLine(40, y, 139, y);
    QFont f(QStringLiteral("DejaVu Sans"), 52, QFont::Bold);
    g.setFont(f);
    g.setPen(QColor(150, 40, 20));
    g.drawText(QRect(20, 25, 139, 90), Qt::AlignCenter, QStringLiteral("K"));
    return p;
}

Splash::Splash(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    // close() must only hide the window, as the mouse handlers call it on an object that others
    // may still hold.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_frame = new QFrame(this);
    m_frame->setFrameShape(QFrame::Box);
    m_frame->installEventFilter(this);
    m_logo = new QLabel(m_frame);
    m_opis = new QWidget(m_frame);
    m_comments = new QLabel(opisPrograma(), m_opis);
    m_comments->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_comments->setWordWrap(true);
    m_naziv = new QLabel(QStringLiteral("KOVRA"), m_opis);
    m_naziv->setAlignment(Qt::AlignRight);
    QFont f1 = m_naziv->font();
    f1.setPointSizeF(13.5);
    f1.setBold(true);
    m_naziv->setFont(f1);
    m_version = new QLabel(QStringLiteral("Verzija ") + verzijaPrograma(), m_opis);
    m_version->setAlignment(Qt::AlignRight);
    QFont f2 = m_version->font();
    f2.setPointSizeF(9.75);
    f2.setBold(true);
    m_version->setFont(f2);

    const QPixmap slika = logo();
    // Used when the pixmap is null; equal to the drawn logo, 179 by 227 pixels times 15.
    QSize logoTwips(2685, 3405);
    if (!slika.isNull()) {
        m_logo->setPixmap(slika);
        logoTwips = QSize(slika.width() * TwipsPoPikselu, slika.height() * TwipsPoPikselu);
    }
    m_logo->setGeometry(px(120), px(120), px(logoTwips.width()), px(logoTwips.height()));
    const SplashRaspored r = rasporedSplash(logoTwips, OpisSirina);
    m_frame->setGeometry(0, 0, px(r.okvirSirina), px(r.okvirVisina));
    m_opis->setGeometry(px(r.opis.x()), px(r.opis.y()), px(r.opis.width()), px(r.opis.height()));
    const int w = px(3225);
    // The three labels stack without gaps: 120 + 480 = 600, 600 + 360 = 960.
    m_comments->setGeometry(px(120), px(120), w, px(480));
    m_naziv->setGeometry(px(120), px(600), w, px(360));
    m_version->setGeometry(px(120), px(960), w, px(300));
    setFixedSize(px(r.prozorSirina), px(r.prozorVisina));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 224, 192));
    setPalette(pal);
    setAutoFillBackground(true);
    // Centring needs the final size, so it follows setFixedSize. Without a screen the window is
    // not moved.
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void Splash::mousePressEvent(QMouseEvent *)
{
    hide();
    close();
}

void Splash::mouseDoubleClickEvent(QMouseEvent *)
{
    hide();
    close();
}

// Releasing the button over the frame hides the window without closing it, and the event still
// goes on to the frame.
bool Splash::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_frame && e->type() == QEvent::MouseButtonRelease)
        hide();
    return QWidget::eventFilter(o, e);
}

} // namespace kovra::core
