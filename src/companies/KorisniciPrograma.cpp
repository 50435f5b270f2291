/*
 * Manages the program's users, their passwords, state and rights in the security store, on behalf
 * of the logged-in administrator. Changes, and the listing of users, go through promena, which
 * first asks zabranaUpraveKorisnicima, then runs the given function on the store and audits a
 * failure; each change writes its own success line after the store has accepted it. firmeRegistra,
 * firmeKorisnika and nivoPrava only read and don't go through promena. All share the store held by
 * kovra::core::sigurnost(), so a login must come before any change.
 */
#include "KorisniciPrograma.h"

#include "core/CoreState.h"
#include "core/Dnevnik.h"
#include "core/Settings.h"
#include "core/Startup.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/db/Transaction.h"
#include "platform/security/Security.h"
#include "platform/types/Error.h"

#include <QSet>

namespace kovra::companies {

using kovra::Value;

namespace {

const QString Dogadjaj = QStringLiteral("Korisnici programa");

// The pointer is borrowed from the login's object and is null when there is no such object or it
// has no store. It is fetched anew for each call instead of being kept.
kovra::security::UserStore *skladiste()
{
    auto *u = kovra::core::sigurnost().SigurnostKorisnici.get();
    return u && u->store() ? u->store().get() : nullptr;
}

// Gives the reason why the current user may not manage users; an empty text means she may.
QString zasto()
{
    auto *u = kovra::core::sigurnost().SigurnostKorisnici.get();
    auto *s = skladiste();
    // A user id of 0 counts as nobody being logged in.
    if (!u || !s || u->IdKorisnika() == 0)
        return QStringLiteral("niko nije prijavljen");
    try {
        // The store decides, not what the login remembered: an
        // administrator disabled meanwhile manages nothing.
        const auto ja = s->user(u->IdKorisnika());
        if (!ja || !ja->active || !ja->administrator)
            return QStringLiteral("korisnike programa menja samo administrator");
    } catch (const kovra::Error &e) {
        // When the store can't be read, the error's text becomes the reason, so a failed lookup
        // refuses instead of letting the change through.
        return e.description();
    }
    return {};
}

// Runs a change for an administrator: refused and audited otherwise; the
// change's own failure is audited as well.
template <typename F>
auto promena(const QString &radnja, F &&f)
{
    // Thrown outside the try block, because the refusal has already been audited and would
    // otherwise be written a second time as a failure.
    if (const QString z = zabranaUpraveKorisnicima(radnja); !z.isEmpty())
        throw kovra::Error(kovra::ErrNo::PermissionDenied, z);
    try {
        // The store can't be null here, as zasto refuses without one. Whatever f returns is passed
        // on, such as the new user's id.
        return f(*skladiste());
    } catch (const kovra::Error &e) {
        kovra::core::zapisiUDnevnik(Dogadjaj, QStringLiteral("neuspelo: %1: %2").arg(radnja, e.description()));
        // The caller still gets the original error to show; the audit line doesn't replace it.
        throw;
    }
}

QString imeKorisnika(kovra::security::UserStore &s, int id)
{
    // Called before a write, so that an unknown id stops the change and the name is at hand for
    // the audit line.
    const auto u = s.user(id);
    if (!u)
        throw kovra::Error(kovra::ErrNo::InvalidUse, QStringLiteral("Korisnik ne postoji."));
    return u->name;
}

void proveriLozinku(const QString &lozinka)
{
    // The same password fills both password arguments and the name stays empty, as only the
    // password is in question here. A problem is thrown, so promena audits it.
    if (const QString p = kovra::security::problemNovogKorisnika(QString(), lozinka, lozinka, false); !p.isEmpty())
        throw kovra::Error(kovra::ErrNo::InvalidUse, p);
}

} // namespace

QString zabranaUpraveKorisnicima(const QString &radnja)
{
    // Only a refusal is audited; a permitted action leaves no line from here.
    const QString z = zasto();
    if (!z.isEmpty())
        kovra::core::zapisiUDnevnik(Dogadjaj, QStringLiteral("odbijeno: %1: %2").arg(radnja, z));
    return z;
}

QList<kovra::security::UserRecord> korisniciPrograma()
{
    // Even looking at the list needs an administrator; others get PermissionDenied as an
    // exception, not an empty list.
    return promena(QStringLiteral("pregled korisnika"), [](kovra::security::UserStore &s) { return s.users(); });
}

QList<QPair<QString, QString>> firmeRegistra()
{
    QList<QPair<QString, QString>> out;
    // Tells whether the database has the table, not whether it has rows: an empty Firma table
    // returns true and so ends the search.
    auto citaj = [&](kovra::db::Connection &c) {
        if (!kovra::db::Catalog(c).hasTable(QStringLiteral("Firma")))
            return false;
        auto rs = c.query(QStringLiteral("SELECT Sifra, Firma FROM Firma ORDER BY Sifra"));
        for (; !rs->eof(); rs->moveNext())
            out.append({rs->value(0).toString().trimmed(), rs->value(1).toString().trimmed()});
        return true;
    };
    // The register kept apart from the users, when it is; else the store's own database.
    if (!kovra::core::state().SysConnString.isEmpty()) {
        // An error raised while opening isn't caught here and reaches the caller. A connection
        // that is merely not open, or lacks the table, leads on to the store's database.
        kovra::core::OtvoriSistemskuKonekciju();
        auto &sys = kovra::core::state().sysConn;
        if (sys && sys->isOpen() && citaj(*sys))
            return out;
    }
    if (auto *s = skladiste())
        citaj(*s->connection());
    return out;
}

QStringList firmeKorisnika(int id)
{
    auto *s = skladiste();
    return s ? s->companies(id) : QStringList();
}

int nivoPrava(int id, const QString &pravo)
{
    auto *s = skladiste();
    // Without a store the level is 0.
    return s ? s->rightLevel(id, pravo) : 0;
}

int dodajKorisnika(const QString &ime, const QString &lozinka, bool administrator)
{
    return promena(QStringLiteral("novi korisnik"), [&](kovra::security::UserStore &s) {
        // Checked before addUser, so a refused password leaves no half-made user behind.
        proveriLozinku(lozinka);
        const int id = s.addUser(ime, lozinka, administrator);
        kovra::core::zapisiUDnevnik(Dogadjaj, QStringLiteral("novi korisnik %1%2").arg(kovra::security::oblikImena(ime), administrator ? QStringLiteral(" (administrator)") : QString()));
        return id;
    });
}

void promeniLozinku(int id, const QString &lozinka)
{
    promena(QStringLiteral("nova lozinka"), [&](kovra::security::UserStore &s) {
        proveriLozinku(lozinka);
        const QString ime = imeKorisnika(s, id);
        // The audit line that follows names the user but never holds the password.
        s.setPassword(id, lozinka);
        kovra::core::zapisiUDnevnik(Dogadjaj, QStringLiteral("nova lozinka korisnika %1").arg(ime));
    });
}

void ukljuciKorisnika(int id, bool aktivan)
{
    promena(aktivan ? QStringLiteral("uključivanje korisnika") : QStringLiteral("isključivanje korisnika"),
            [&](kovra::security::UserStore &s) {
                const QString ime = imeKorisnika(s, id);
                // The id serves twice: it blocks disabling oneself and tells setActive who is
                // acting. If user 3 is logged in, disabling 3 is refused, while enabling 3 or
                // disabling 4 goes on to the store.
                const int ja = kovra::core::sigurnost().SigurnostKorisnici->IdKorisnika();
                // The administrator at the keyboard never locks herself out.
                if (!aktivan && id == ja)
                    throw kovra::Error(kovra::ErrNo::InvalidUse,
                                       QStringLiteral("Prijavljeni administrator ne može isključiti sebe."));
                // Checked again inside the write: another administrator may
                // have disabled this one a moment ago.
                s.setActive(id, aktivan, ja);
                kovra::core::zapisiUDnevnik(Dogadjaj, QStringLiteral("korisnik %1 %2").arg(ime, aktivan ? QStringLiteral("uključen") : QStringLiteral("isključen")));
            });
}

void postaviPrava(int id, const QStringList &firme, int nivoF12, const std::optional<PravaKorisnika> &vidjena)
{
    promena(QStringLiteral("prava korisnika"), [&](kovra::security::UserStore &s) {
        const QString ime = imeKorisnika(s, id);
        if (nivoF12 < 0 || nivoF12 > 9)
            throw kovra::Error(kovra::ErrNo::InvalidUse, QStringLiteral("Nivo prava mora biti od 0 do 9."));
        // Codes are trimmed, empty ones dropped, and repeats that differ only in case removed,
        // keeping the first spelling: " a1", "A1" and "" leave just "a1".
        QStringList lista;
        for (const QString &f : firme)
            if (!f.trimmed().isEmpty() && !lista.contains(f.trimmed(), Qt::CaseInsensitive))
                lista << f.trimmed();
        kovra::db::Connection &c = *s.connection();
        // Compares two lists regardless of order, case and outer spaces. It takes copies, since it
        // rewrites and sorts them; the list that gets stored keeps its own order and spelling.
        auto isto = [](QStringList a, QStringList b) {
            for (QStringList *l : {&a, &b}) {
                for (QString &f : *l)
                    f = f.trimmed().toUpper();
                l->sort();
            }
            return a == b;
        };
        bool promenjeno = true;
        kovra::db::inTransaction(c, [&] {
            // Under the users' lock: what the administrator saw is what the
            // store holds, or another administrator changed it meanwhile.
            s.lockUsers();
            if (const auto ja = s.user(kovra::core::sigurnost().SigurnostKorisnici->IdKorisnika());
                !ja || !ja->active || !ja->administrator)
                throw kovra::Error(kovra::ErrNo::PermissionDenied, QStringLiteral("korisnike programa menja samo administrator"));
            const QStringList sada = s.companies(id);
            const int nivoSada = s.rightLevel(id, PravoF12);
            // Tested before the conflict check, so if another administrator has already stored
            // exactly these rights, the call succeeds without a write or an audit line.
            if (isto(sada, lista) && nivoSada == nivoF12) {
                promenjeno = false;
                return;
            }
            // Without vidjena there is no conflict check. Example: the window showed company 01
            // and level 3, the store now has 01 and 02; saving 01 with level 5 is refused, as it
            // would silently take 02 away.
            if (vidjena && (!isto(sada, vidjena->firme) || nivoSada != vidjena->nivoF12))
                throw kovra::Error(kovra::ErrNo::InvalidUse,
                                   QStringLiteral("Prava korisnika %1 je u međuvremenu promenio drugi administrator. "
                                                  "Pogledajte ih ponovo, pa ponovite izmenu.")
                                       .arg(ime));
            // Companies and level are written in the same transaction, so that they change
            // together.
            s.setCompanies(id, lista);
            s.setRight(id, PravoF12, nivoF12);
        });
        // The audit line is written only after the transaction has ended without an error, and an
        // empty list is recorded as "sve", all companies.
        if (!promenjeno)
            return;
        const QString koje = lista.isEmpty() ? QStringLiteral("sve") : lista.join(QStringLiteral(", "));
        kovra::core::zapisiUDnevnik(Dogadjaj, QStringLiteral("prava korisnika %1: firme %2; pravo %3 nivo %4")
                                                  .arg(ime, koje, PravoF12)
                                                  .arg(nivoF12));
    });
}

} // namespace kovra::companies
