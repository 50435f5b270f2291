/*
 * Runs the login, answers questions about rights and writes the audit trail. Login() opens a store
 * if none is set, has a first administrator made when the store holds no users, then asks for name
 * and password and keeps the id and name of the verified user. The right checks start from that
 * id, so they refuse before a good login. Store exceptions during the login or a check end as a
 * refusal, not as an exception to the caller.
 */
#include "Security.h"

#include "UserStore.h"

#include "platform/types/Error.h"

#include <QDateTime>
#include <QFile>
#include <QTextStream>

namespace kovra::security {

Users::Users(std::shared_ptr<Prompter> prompter) : m_prompter(std::move(prompter)) {}
Users::~Users() = default;

void Users::setConnectString(const QString &text)
{
    // Kept before opening: if open() throws and no store was set, Login() tries the same text
    // again.
    m_connectString = text;
    m_store = UserStore::open(text);
}

void Users::setStore(std::shared_ptr<UserStore> store)
{
    m_store = std::move(store);
}

bool Users::createFirstAdministrator()
{
    QString problem;
    QString lastName;
    // Ends only with a made administrator or a cancel. A refused answer, by the rules or by a
    // kovra::Error from the store, comes back as `problem` in the next question; other exceptions
    // go up to Login().
    for (;;) {
        const auto a = m_prompter->askFirstAdministrator(AppTitle, lastName, problem);
        if (!a)
            return false;
        lastName = a->name;
        problem = problemNovogKorisnika(a->name, a->password, a->repeated);
        if (problem.isEmpty()) {
            try {
                m_store->addUser(a->name, a->password, true);
                // The marker functions are optional, and calling an empty std::function would
                // throw.
                if (m_marker.recordCreated)
                    m_marker.recordCreated();
                return true;
            } catch (const kovra::Error &e) {
                problem = e.description();
            }
        }
    }
}

// Gives the first problem found, in the order name, length, repetition. With the minimum of 8, a
// password of 7 is refused for its length even when both typings agree.
QString problemNovogKorisnika(const QString &name, const QString &password, const QString &repeated, bool trebaIme)
{
    if (trebaIme && name.trimmed().isEmpty())
        return Tekst::NemaImena;
    if (trebaIme) {
        if (const QString p = problemImenaKorisnika(name); !p.isEmpty())
            return p;
    }
    if (password.size() < Users::MinDuzinaLozinke)
        return Tekst::KratkaLozinka.arg(Users::MinDuzinaLozinke);
    if (password != repeated)
        return Tekst::LozinkeRazlicite;
    return {};
}

bool Users::Login()
{
    m_name.clear();
    m_id = 0;
    m_tried.clear();
    // Error stands until a known outcome replaces it, so the early return without a prompter
    // reports it too.
    m_failure = LoginFailure::Error;
    if (!m_prompter)
        return false;
    try {
        if (!m_store)
            m_store = UserStore::open(m_connectString);
        if (m_store->userCount() == 0) {
            // No users where an administrator was made before: the store was
            // emptied, dropped or replaced. Offering a new administrator here
            // would hand the program to whoever sits at the keyboard.
            if (m_marker.everCreated && m_marker.everCreated()) {
                m_failure = LoginFailure::StoreDamaged;
                return false;
            }
            // Making the administrator does not log anyone in: the new user still goes through the
            // questions below.
            if (!createFirstAdministrator()) {
                m_failure = LoginFailure::Cancelled;
                return false;
            }
        }
        QString problem;
        QString lastName;
        for (int i = 0; i < MaxPokusaja; ++i) {
            const auto c = m_prompter->askLogin(AppTitle, lastName, problem);
            if (!c) {
                m_failure = LoginFailure::Cancelled;
                return false;
            }
            lastName = c->name;
            if (const auto u = m_store->authenticate(c->name, c->password)) {
                // The stored spelling is taken, not the typed one, as names match without regard
                // to letter case.
                m_name = u->name;
                m_id = u->id;
                // The refused tries before it stay for the trail.
                m_failure = LoginFailure::None;
                // A machine whose users came before the marker learns it now.
                if (m_marker.everCreated && m_marker.recordCreated && !m_marker.everCreated())
                    m_marker.recordCreated();
                return true;
            }
            // A known user goes to the trail by name; anything else typed
            // into the name box (a password, often) only as unknown.
            if (!c->name.trimmed().isEmpty()) {
                // storedName() also finds disabled users, whom authenticate() passes over, so
                // their tries are recorded by name.
                const QString zaTrag = m_store->storedName(c->name).value_or(Tekst::NepoznatoIme);
                if (!m_tried.contains(zaTrag))
                    m_tried << zaTrag;
            }
            problem = Tekst::PogresnaPrijava;
        }
        m_failure = LoginFailure::TooManyAttempts;
    } catch (...) {
        // Any failure of the login counts as a failed login.
        m_name.clear();
        // An exception may come after the user was already set, for example from the marker;
        // clearing the id makes sada() answer nullopt again.
        m_id = 0;
        m_failure = LoginFailure::Error;
    }
    return false;
}

std::optional<UserRecord> Users::sada() const
{
    // Id 0 means nobody is logged in; addUser() numbers users from 1.
    if (m_id == 0 || !m_store)
        return std::nullopt;
    try {
        return m_store->user(m_id);
    } catch (...) {
        return std::nullopt;   // a right that cannot be read is not given
    }
}

bool Users::isActive() const
{
    const auto u = sada();
    return u && u->active;
}

bool Users::isAdministrator() const
{
    const auto u = sada();
    return u && u->active && u->administrator;
}

bool Users::CheckRights(const QString &code, int level)
{
    const auto u = sada();
    if (!u || !u->active)
        return false;
    if (u->administrator)
        return true;
    try {
        // A right with no row reads as level 0. With level 2 stored, asking for 1 or 2 gives true
        // and asking for 3 gives false.
        return m_store->rightLevel(m_id, code) >= level;
    } catch (...) {
        return false;
    }
}

bool Audit::WriteLog(const QString &event, const QString &result)
{
    bool written = false;
    // Store and file are tried separately: an exception from the store is swallowed, and the line
    // for the file is still attempted.
    if (m_store) {
        try {
            m_store->appendAudit(m_user, FileHeader, event, result);
            written = true;
        } catch (...) {
        }
    }
    if (!FileName.isEmpty()) {
        QFile f(FileName);
        if (f.open(QIODevice::Append | QIODevice::Text)) {
            QTextStream out(&f);
            out << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << '\t'
                << m_user << '\t' << event << '\t' << result << '\n';
            written = out.status() == QTextStream::Ok;
        }
    }
    return written;
}

} // namespace kovra::security
