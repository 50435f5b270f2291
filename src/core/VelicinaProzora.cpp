#include "VelicinaProzora.h"

#include "MsgBoxYu.h"
#include "Settings.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

namespace kovra::core {

namespace {

const char *const kPriPrikazu = "kovraVelicinaPriPrikazu";

// Windows whose size says nothing the clerk chose: message boxes size to
// their text, the splash to its picture.
bool pamtiSe(const QWidget *w)
{
    if (qobject_cast<const QMessageBox *>(w) || qobject_cast<const MsgBoxYu *>(w) || w->inherits("kovra::core::Splash"))
        return false;
    return w->minimumSize() != w->maximumSize();
}

bool prozorPrograma(const QWidget *w)
{
    if (!w || !w->isWindow())
        return false;
    const Qt::WindowType t = w->windowType();
    return t == Qt::Window || t == Qt::Dialog;
}

QString kljuc(const QWidget *w)
{
    const QString ime = w->objectName();
    return QString::fromLatin1(w->metaObject()->className()) + (ime.isEmpty() ? QString() : QLatin1Char('.') + ime);
}

QSize sacuvana(const QWidget *w)
{
    const QString t = LokalniIni(QStringLiteral("GET"), QStringLiteral("Prozori"), kljuc(w), kovra::Value(QString()));
    const QStringList d = t.split(QLatin1Char('x'));
    if (d.size() != 2)
        return {};
    bool a = false, b = false;
    const QSize s(d[0].toInt(&a), d[1].toInt(&b));
    return a && b && s.width() > 0 && s.height() > 0 ? s : QSize();
}

class Pratilac : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Show && e->type() != QEvent::Hide && e->type() != QEvent::WindowStateChange)
            return false;
        auto *w = qobject_cast<QWidget *>(o);
        if (!prozorPrograma(w))
            return false;
        if (e->type() == QEvent::WindowStateChange) {
            // A window given a size after it was told to open maximised is
            // shown at that size and made maximised only afterwards.
            if (w->isVisible() && (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
                smestiProzor(w);
            return false;
        }
        if (e->spontaneous())
            return false;
        if (e->type() == QEvent::Show) {
            smestiProzor(w);
            w->setProperty(kPriPrikazu, w->size());
        } else if (pamtiSe(w) && !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            // Only a size the clerk gave it: one it did not open with.
            const QSize pri = w->property(kPriPrikazu).toSize();
            if (pri.isValid() && pri != w->size())
                LokalniIni(QStringLiteral("WRITE"), QStringLiteral("Prozori"), kljuc(w),
                           kovra::Value(QStringLiteral("%1x%2").arg(w->width()).arg(w->height())));
        }
        return false;
    }
};

} // namespace

void smestiProzor(QWidget *w)
{
    if (!prozorPrograma(w))
        return;
    const QScreen *sc = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!sc)
        return;
    const QRect ekran = sc->availableGeometry();
    if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        // Without a window manager "maximised" is only a wish: the window
        // is given the screen itself.
        if (w->width() < ekran.width() * 9 / 10 || w->height() < ekran.height() * 9 / 10) {
            const Qt::WindowStates stanje = w->windowState();
            w->setGeometry(ekran);
            w->setWindowState(stanje);   // a new geometry drops the state; the window stays maximised
        }
        return;
    }
    QSize s = w->size();
    if (pamtiSe(w)) {
        const QSize dato = sacuvana(w);
        if (dato.isValid())
            s = dato;
    }
    // As large as the content needs, as the screen allows.
    s = s.expandedTo(w->minimumSizeHint()).expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
    s = s.boundedTo(ekran.size());
    if (s != w->size())
        w->resize(s);
    // Wholly on the screen.
    QRect g = w->frameGeometry();
    if (!ekran.contains(g)) {
        QPoint p = g.topLeft();
        p.setX(qBound(ekran.left(), p.x(), qMax(ekran.left(), ekran.right() - g.width() + 1)));
        p.setY(qBound(ekran.top(), p.y(), qMax(ekran.top(), ekran.bottom() - g.height() + 1)));
        w->move(p);
    }
}

int sirinaZaTekst(const QLineEdit *polje, const QString &uzorak)
{
    const QFontMetrics fm = polje->fontMetrics();
    const QMargins tm = polje->textMargins();
    // The text, the box's own margin on each side (2 px), the margins set
    // on it and room for the cursor after the last character.
    const int tekst = fm.horizontalAdvance(uzorak) + 2 * 2 + tm.left() + tm.right() + 2;
    QStyleOptionFrame opt;
    opt.initFrom(polje);
    opt.lineWidth = polje->hasFrame() ? polje->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, polje) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    return polje->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(tekst, fm.height()), polje).width();
}

void pratiVelicineProzora()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || app->findChild<QObject *>(QStringLiteral("kovraPratilacProzora"), Qt::FindDirectChildrenOnly))
        return;
    auto *p = new Pratilac(app);
    p->setObjectName(QStringLiteral("kovraPratilacProzora"));
    app->installEventFilter(p);
}

} // namespace kovra::core
