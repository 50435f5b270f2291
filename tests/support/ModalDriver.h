#pragma once
// Test support: the operator in front of the program's modal windows.
//
// The program shows its windows with exec(), as it does for a user; the
// driver looks every few milliseconds at the window on top and, when it is
// of the kind the next step waits for, acts on it (types into its boxes,
// presses its buttons). It sets no hook of the program and replaces no
// window: the windows, their event loops and their code are the program's.
//
// A window no step waits for is recorded and closed (Esc), so that a test
// that went astray fails instead of hanging; `neocekivani()` names them.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kovra::test {

class ModalDriver : public QObject {
public:
    using Radnja = std::function<void(QWidget *)>;

    ModalDriver()
    {
        m_sat.start();
        zakazi();
    }
    ~ModalDriver() override { m_ugasen = true; }

    // The next window of this kind (class name without its namespace, or
    // object name) gets this action; steps are taken in the order given.
    void kad(const QString &vrsta, Radnja r, int puta = 1)
    {
        for (int i = 0; i < puta; ++i)
            m_koraci << Korak{vrsta, r, false};
    }
    // Every window of this kind gets this action, for as long as the driver lives.
    void uvek(const QString &vrsta, Radnja r) { m_stalni << Korak{vrsta, std::move(r), true}; }

    int preostalo() const { return int(m_koraci.size()); }
    QStringList neocekivani() const { return m_neocekivani; }
    // Windows of every kind the driver acted on, in order.
    QStringList vidjeni() const { return m_vidjeni; }

    static QString vrsta(const QWidget *w)
    {
        QString k = QString::fromLatin1(w->metaObject()->className());
        const int i = k.lastIndexOf(QLatin1String("::"));
        return i < 0 ? k : k.mid(i + 2);
    }

private:
    struct Korak {
        QString vrsta;
        Radnja radnja;
        bool stalan;
    };

    static bool odgovara(const Korak &k, const QWidget *w)
    {
        return vrsta(w) == k.vrsta || w->objectName() == k.vrsta;
    }

    void zakazi()
    {
        if (!m_ugasen)
            QTimer::singleShot(10, this, [this] { tik(); });
    }

    void tik()
    {
        // The next look first: an action that opens a window of its own
        // runs that window's event loop, in which the driver goes on.
        zakazi();
        auto zauzet = [this](const QWidget *w) {
            for (const QPointer<QWidget> &z : std::as_const(m_zauzeti))
                if (z == w)
                    return true;   // its action is still running (it opened the window above it)
            return false;
        };
        QWidget *w = QApplication::activeModalWidget();
        // A window shown before its exec() is not modal to Qt, though its
        // event loop runs: the next step's window is looked for among the
        // shown windows too.
        if (!m_koraci.isEmpty() && (!w || !odgovara(m_koraci.first(), w)))
            for (QWidget *t : QApplication::topLevelWidgets())
                if (t->isVisible() && odgovara(m_koraci.first(), t) && !zauzet(t)) {
                    w = t;
                    break;
                }
        if (!w) {
            m_bezKoraka = nullptr;
            return;
        }
        if (zauzet(w))
            return;
        auto izvrsi = [&](const Korak &k) {
            m_vidjeni << vrsta(w);
            m_zauzeti << QPointer<QWidget>(w);
            const QPointer<QWidget> cuvaj(w);
            k.radnja(w);
            m_zauzeti.removeAll(cuvaj);
            m_zauzeti.removeAll(QPointer<QWidget>());
        };
        if (!m_koraci.isEmpty() && odgovara(m_koraci.first(), w)) {
            const Korak k = m_koraci.takeFirst();
            izvrsi(k);
            return;
        }
        for (const Korak &k : std::as_const(m_stalni))
            if (odgovara(k, w)) {
                izvrsi(k);
                return;
            }
        // Nobody waits for this window: give it a moment (it may be a step
        // still being queued), then record it and close it.
        if (m_bezKoraka != w) {
            m_bezKoraka = w;
            m_odKada = m_sat.elapsed();
            return;
        }
        if (m_sat.elapsed() - m_odKada < 2000)
            return;
        m_neocekivani << vrsta(w) + QLatin1String(" \"") + w->windowTitle() + QLatin1Char('"');
        m_bezKoraka = nullptr;
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
    }

    QList<Korak> m_koraci, m_stalni;
    QList<QPointer<QWidget>> m_zauzeti;
    QStringList m_neocekivani, m_vidjeni;
    QPointer<QWidget> m_bezKoraka;
    QElapsedTimer m_sat;
    qint64 m_odKada = 0;
    bool m_ugasen = false;
};

} // namespace kovra::test
