#pragma once
// The program's users, managed by an administrator: a new user with a
// password, a new password, a user disabled or enabled again, and the
// rights the program reads (the companies of secUsersFirma a user may open,
// and the right "F12" with its level: 2 or more binds the user to the
// company she last worked in). Every operation checks, against the user
// store itself, that the logged-in user is an active administrator, and
// every change and every refusal goes into the audit trail.

#include "platform/security/UserStore.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace kovra::companies {

// The right the company chooser reads, and the level that binds a user to
// one company.
inline const QString PravoF12 = QStringLiteral("F12");
constexpr int NivoVezaneFirme = 2;

// Empty when the logged-in user may manage users; else why not. A refusal
// is written to the audit trail as a refused `radnja`.
QString zabranaUpraveKorisnicima(const QString &radnja);

// What the window shows. Throw kovra::Error (refusals included).
QList<kovra::security::UserRecord> korisniciPrograma();
// The register's companies: code and name.
QList<QPair<QString, QString>> firmeRegistra();
// The companies a user is limited to (none: every company).
QStringList firmeKorisnika(int id);
int nivoPrava(int id, const QString &pravo);

// The changes; each refused (kovra::Error) when the logged-in user is not an
// active administrator, or the change would leave the program without one.
int dodajKorisnika(const QString &ime, const QString &lozinka, bool administrator);
void promeniLozinku(int id, const QString &lozinka);
void ukljuciKorisnika(int id, bool aktivan);
// The rights as the administrator saw them before her change: when the store
// holds others by the time it is written, another administrator changed
// them meanwhile, and the change is refused saying so.
struct PravaKorisnika {
    QStringList firme;
    int nivoF12 = 0;
};
void postaviPrava(int id, const QStringList &firme, int nivoF12, const std::optional<PravaKorisnika> &vidjena = std::nullopt);

} // namespace kovra::companies
