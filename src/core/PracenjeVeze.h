#pragma once
// A server that went away and came back: the payroll connection is opened
// again (by the next statement, or by this watch while nobody works), the
// windows that show the database read it again and the main window says
// that the connection is back. Without it a list opened during the outage
// stayed empty until the clerk opened it again, and nothing said the
// server was there again.

#include <QObject>
#include <QTimer>

namespace kovra::core {

inline const QString PorukaVezaObnovljena =
    QStringLiteral("Veza sa serverom baze podataka je ponovo uspostavljena; prikazani podaci su ponovo pročitani.");

class PracenjeVeze : public QObject {
    Q_OBJECT
public:
    // Tells the data layer whom to tell, and asks a lost server every few
    // seconds whether it is back. Set up once by the composition root.
    void pokreni();
    // How often a lost server is asked, in milliseconds.
    static constexpr int IntervalMs = 3000;

Q_SIGNALS:
    // On the main thread, after the payroll (or any) server connection was
    // opened again.
    void obnovljena();

private:
    void proveri();
    QTimer m_tajmer;
    bool m_pokrenuto = false;
};

PracenjeVeze &pracenjeVeze();

} // namespace kovra::core
