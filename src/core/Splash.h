#pragma once
// The splash window: logo, name, version and description while start-up
// works; also the "O Programu" window. No buttons; a click closes it.

#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QWidget>

class QFrame;
class QLabel;

namespace kovra::core {

// The layout rule, in twips (1/1440 inch), around a logo of the given size
// and a description box of the given width.
struct SplashRaspored {
    int okvirSirina = 0, okvirVisina = 0;     // the frame
    int prozorSirina = 0, prozorVisina = 0;   // the window
    QRect opis;                               // the description box
};
SplashRaspored rasporedSplash(QSize logoTwips, int opisSirina);

class Splash : public QWidget {
    Q_OBJECT
public:
    explicit Splash(QWidget *parent = nullptr);
    static QString opisPrograma();
    QLabel *lblVersion() const { return m_version; }
    QLabel *lblComments() const { return m_comments; }
    QLabel *naziv() const { return m_naziv; }
    // The logo kept with the window (key "Zeb"); a null pixmap when missing.
    static QPixmap logo();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QFrame *m_frame = nullptr;
    QLabel *m_logo = nullptr;
    QWidget *m_opis = nullptr;
    QLabel *m_comments = nullptr;
    QLabel *m_naziv = nullptr;
    QLabel *m_version = nullptr;
};

} // namespace kovra::core
