#include "UserStore.h"

#include "PasswordHash.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/db/Recordset.h"
#include "platform/paths/Paths.h"
#include "platform/types/Error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace kovra::security {

using kovra::Value;

namespace {

// A user's companies are keyed by the user's id written as text (the
// table's UserId is a text column, kept so for the stored databases and a
// store's move): the one place a number becomes that key.
Value kljucFirmiKorisnika(int userId)
{
    return Value(QString::number(userId));
}

// Whether a database keeps users' companies at all: a store made before
// they were kept with the users, or a register's system database older
// than the table, has none and so limits nobody.
bool imaFirmeKorisnika(kovra::db::Connection &conn)
{
    return kovra::db::Catalog(conn).hasTableOrView(QStringLiteral("secUsersFirma"));
}

QString kljucImena(const QString &name)
{
    return oblikImena(name).toCaseFolded().normalized(QString::NormalizationForm_C);
}

bool sameName(const QString &a, const QString &b)
{
    return kljucImena(a) == kljucImena(b);
}

// Characters that show nothing, or nothing a reader would tell apart from
// a letter beside them: format characters (zero-width, direction marks) are
// found by their category; these are letters and marks that draw blank.
bool nevidljiv(char32_t c)
{
    return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 || c == 0x3164 || c == 0xFFA0
           || (c >= 0x180B && c <= 0x180F) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

} // namespace

QString oblikImena(const QString &name)
{
    return name.trimmed().normalized(QString::NormalizationForm_C);
}

bool istoIme(const QString &a, const QString &b)
{
    return sameName(a, b);
}

QString problemImenaKorisnika(const QString &name)
{
    const QString n = oblikImena(name);
    if (n.isEmpty() || n.size() > 50)
        return QStringLiteral("Ime korisnika mora imati od 1 do 50 znakova.");
    const QString nevidljivo = QStringLiteral(
        "Ime korisnika ne sme sadržati nevidljive ni kontrolne znakove (novi red, tabulator, znak nulte širine, "
        "razmak osim običnog, dva razmaka zaredom).");
    QChar::Script pismo = QChar::Script_Unknown;
    char32_t prethodni = 0;
    for (const char32_t c : n.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return nevidljivo;
        case QChar::Separator_Space:
            if (c != U' ' || prethodni == U' ')
                return nevidljivo;
            break;
        default:
            break;
        }
        if (nevidljiv(c))
            return nevidljivo;
        prethodni = c;
        if (!QChar::isLetter(c))
            continue;
        const QChar::Script s = QChar::script(c);
        if (s == QChar::Script_Common || s == QChar::Script_Inherited || s == QChar::Script_Unknown)
            continue;
        if (pismo == QChar::Script_Unknown)
            pismo = s;
        else if (s != pismo)
            return QStringLiteral("Ime korisnika mora biti napisano jednim pismom: slova latinice i ćirilice "
                                  "(ili drugih pisama) ne mešaju se u jednom imenu.");
    }
    // The trail lists names separated by commas, and writes a name no user
    // has in its own words: neither may be a user's name.
    if (n.contains(QLatin1Char(',')))
        return QStringLiteral("Ime korisnika ne sme sadržati zarez.");
    if (sameName(n, QStringLiteral("nepoznato ime")))
        return QStringLiteral("Ime \"%1\" je rezervisano za dnevnik rada; izaberite drugo ime.").arg(n);
    return {};
}

UserStore::UserStore(kovra::db::Connection *conn) : m_conn(conn) {}
UserStore::~UserStore() = default;

QString UserStore::localStorePath()
{
    // Beside the local settings file (c:\vudiri\divorare.ini), in whatever
    // letter case that folder already has.
    return kovra::paths::mapPath(QStringLiteral("C:\\vudiri\\kovra-korisnici.db"));
}

std::unique_ptr<UserStore> UserStore::open(const QString &connectionText)
{
    auto conn = std::make_unique<kovra::db::Connection>();
    if (connectionText.trimmed().isEmpty()) {
        const QString path = localStorePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A 0-byte local store holds nothing: it is made anew and empty, so the
        // login's damaged-store rule (not the opener's refusal) decides.
        if (QFileInfo::exists(path) && QFileInfo(path).size() == 0)
            QFile::remove(path);
        if (QFileInfo::exists(path))
            conn->open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path);
        else
            conn->createEmbedded(path);
    } else {
        conn->open(connectionText);
    }
    auto store = std::make_unique<UserStore>(conn.get());
    store->m_owned = std::move(conn);
    store->ensureTables();
    return store;
}

void UserStore::ensureTables()
{
    if (!m_conn || !m_conn->isOpen())
        throw kovra::Error(ErrNo::ObjectClosed, QStringLiteral("Baza korisnika nije otvorena."));
    // Portable DDL, the common ground of both engines; only for a table
    // missing, so that a server login that may read the store but not
    // create in its schema (a clerk's workstation of its own) opens it.
    const kovra::db::Catalog katalog(*m_conn);
    auto napravi = [&](const char *tabela, const char *ddl) {
        if (!katalog.hasTable(QLatin1String(tabela)))
            m_conn->execute(QLatin1String(ddl));
    };
    napravi("secKorisnici",
            "CREATE TABLE IF NOT EXISTS secKorisnici (Id INTEGER NOT NULL PRIMARY KEY, Ime VARCHAR(50) NOT NULL, "
            "Lozinka VARCHAR(255) NOT NULL, Administrator SMALLINT NOT NULL DEFAULT 0, "
            "Aktivan SMALLINT NOT NULL DEFAULT 1)");
    napravi("secPrava",
            "CREATE TABLE IF NOT EXISTS secPrava (KorisnikId INTEGER NOT NULL, Pravo VARCHAR(50) NOT NULL, "
            "Nivo INTEGER NOT NULL, PRIMARY KEY (KorisnikId, Pravo))");
    // The companies each user may open: made with the store, so that two
    // administrators setting a user's companies never make it at once. The
    // same table as the system database's blank copy holds.
    napravi("secUsersFirma",
            "CREATE TABLE IF NOT EXISTS secUsersFirma (UserId VARCHAR(50) NOT NULL, FirmaSifra VARCHAR(20) NOT NULL, "
            "PRIMARY KEY (UserId, FirmaSifra))");
    napravi("secDnevnik",
            "CREATE TABLE IF NOT EXISTS secDnevnik (Vreme VARCHAR(19) NOT NULL, Korisnik VARCHAR(50), "
            "Program VARCHAR(50), Dogadjaj VARCHAR(50) NOT NULL, Rezultat TEXT)");
    // A result is kept whole: a trail made when it held 50 characters is
    // widened (the server keeps the length it was made with; the embedded
    // engine never cut it).
    if (m_conn->kind() == kovra::db::Kind::Server
        && !m_conn->scalar(QStringLiteral("SELECT character_maximum_length FROM information_schema.columns "
                                          "WHERE table_schema = current_schema() AND table_name = 'secdnevnik' "
                                          "AND column_name = 'rezultat'"))
                .isNull())
        m_conn->execute(QStringLiteral("ALTER TABLE secDnevnik ALTER COLUMN Rezultat TYPE TEXT"));
    // The installations that wrote this store, by the marks of their keys.
    napravi("secInstalacija",
            "CREATE TABLE IF NOT EXISTS secInstalacija (Oznaka VARCHAR(64) NOT NULL PRIMARY KEY, Upisana VARCHAR(19))");
}

void UserStore::lockUsers()
{
    // Every writer of the users and their rights takes this lock first, so
    // a check made under it (an active administrator remains; the rights
    // are still what the administrator saw) holds until the commit. Readers
    // are not stopped.
    if (m_conn->kind() == kovra::db::Kind::Server)
        m_conn->execute(QStringLiteral("LOCK TABLE secKorisnici IN SHARE ROW EXCLUSIVE MODE"));
}

void UserStore::recordInstallation(const QString &mark)
{
    if (carriesInstallation(mark))
        return;
    m_conn->execute(QStringLiteral("INSERT INTO secInstalacija (Oznaka, Upisana) VALUES (?, ?)"),
                    {Value(mark), Value(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))});
}

bool UserStore::carriesInstallation(const QString &mark)
{
    if (mark.isEmpty())
        return false;
    try {
        return m_conn->scalar(QStringLiteral("SELECT COUNT(*) FROM secInstalacija WHERE Oznaka = ?"), {Value(mark)})
                   .toInt()
               > 0;
    } catch (const kovra::Error &) {
        return false;   // a store without the table was written by no installation that records itself
    }
}

int UserStore::userCount()
{
    return int(m_conn->scalar(QStringLiteral("SELECT COUNT(*) FROM secKorisnici")).toInt());
}

int UserStore::usersIn(kovra::db::Connection &conn)
{
    if (!kovra::db::Catalog(conn).hasTable(QStringLiteral("secKorisnici")))
        return 0;
    return UserStore(&conn).userCount();
}

std::optional<UserRecord> UserStore::authenticate(const QString &name, const QString &password)
{
    const QString n = oblikImena(name);
    if (n.isEmpty())
        return std::nullopt;
    // Names compare without letter case, in every alphabet (the engines'
    // LOWER differ on letters such as Š), so the comparison is made here.
    auto rs = m_conn->query(
        QStringLiteral("SELECT Id, Ime, Lozinka, Administrator FROM secKorisnici WHERE Aktivan <> 0 ORDER BY Id"));
    while (!rs->eof() && !sameName(rs->value(QStringLiteral("Ime")).toString(), n))
        rs->moveNext();
    if (rs->eof()) {
        // Spend the same work as a real check, so that a wrong name and a
        // wrong password cannot be told apart by the time they take.
        static const QString dummy = hashPassword(QStringLiteral("kovra-nema-korisnika"));
        verifyPassword(dummy, password);
        return std::nullopt;
    }
    const QString stored = rs->value(QStringLiteral("Lozinka")).toString();
    if (!verifyPassword(stored, password))
        return std::nullopt;
    UserRecord u;
    u.id = int(rs->value(QStringLiteral("Id")).toInt());
    if (needsRehash(stored)) {
        // Made with weaker parameters than today's: the password is at hand
        // only now, so the stronger form replaces it now. A store that
        // cannot be written keeps the old form; the login still stands.
        try {
            m_conn->execute(QStringLiteral("UPDATE secKorisnici SET Lozinka = ? WHERE Id = ? AND Lozinka = ?"),
                            {Value(hashPassword(password)), Value(u.id), Value(stored)});
        } catch (const kovra::Error &) {
        }
    }
    u.name = rs->value(QStringLiteral("Ime")).toString();
    u.administrator = rs->value(QStringLiteral("Administrator")).toInt() != 0;
    return u;
}

std::optional<QString> UserStore::storedName(const QString &name)
{
    auto rs = m_conn->query(QStringLiteral("SELECT Ime FROM secKorisnici ORDER BY Id"));
    for (; !rs->eof(); rs->moveNext())
        if (sameName(rs->value(0).toString(), name))
            return rs->value(0).toString();
    return std::nullopt;
}

int UserStore::addUser(const QString &name, const QString &password, bool administrator)
{
    const QString n = oblikImena(name);
    if (const QString p = problemImenaKorisnika(n); !p.isEmpty())
        throw kovra::Error(ErrNo::InvalidUse, p);
    if (password.isEmpty())
        throw kovra::Error(ErrNo::InvalidUse, QStringLiteral("Lozinka ne može biti prazna."));
    const QString hash = hashPassword(password);
    return kovra::db::inTransaction(*m_conn, [&] {
        lockUsers();
        bool taken = false;
        auto rs = m_conn->query(QStringLiteral("SELECT Ime FROM secKorisnici"));
        for (; !rs->eof() && !taken; rs->moveNext())
            taken = sameName(rs->value(0).toString(), n);
        if (taken)
            throw kovra::Error(ErrNo::InvalidUse, QStringLiteral("Korisnik \"%1\" već postoji.").arg(n));
        const auto maxId = m_conn->scalar(QStringLiteral("SELECT MAX(Id) FROM secKorisnici"));
        const int id = maxId.isNull() ? 1 : int(maxId.toInt()) + 1;
        m_conn->execute(QStringLiteral("INSERT INTO secKorisnici (Id, Ime, Lozinka, Administrator, Aktivan) "
                                       "VALUES (?, ?, ?, ?, 1)"),
                        {Value(id), Value(n), Value(hash), Value(administrator ? 1 : 0)});
        return id;
    });
}

QList<UserRecord> UserStore::users()
{
    QList<UserRecord> out;
    auto rs = m_conn->query(QStringLiteral("SELECT Id, Ime, Administrator, Aktivan FROM secKorisnici ORDER BY Id"));
    for (; !rs->eof(); rs->moveNext())
        out.append(UserRecord{int(rs->value(0).toInt()), rs->value(1).toString(), rs->value(2).toInt() != 0,
                              rs->value(3).toInt() != 0});
    return out;
}

std::optional<UserRecord> UserStore::user(int userId)
{
    for (const UserRecord &u : users())
        if (u.id == userId)
            return u;
    return std::nullopt;
}

void UserStore::setPassword(int userId, const QString &password)
{
    if (password.isEmpty())
        throw kovra::Error(ErrNo::InvalidUse, QStringLiteral("Lozinka ne može biti prazna."));
    const QString hash = hashPassword(password);
    kovra::db::inTransaction(*m_conn, [&] {
        if (!user(userId))
            throw kovra::Error(ErrNo::InvalidUse, QStringLiteral("Korisnik ne postoji."));
        m_conn->execute(QStringLiteral("UPDATE secKorisnici SET Lozinka = ? WHERE Id = ?"), {Value(hash), Value(userId)});
    });
}

void UserStore::setActive(int userId, bool active, int byId)
{
    kovra::db::inTransaction(*m_conn, [&] {
        lockUsers();
        if (!user(userId))
            throw kovra::Error(ErrNo::InvalidUse, QStringLiteral("Korisnik ne postoji."));
        if (byId != 0) {
            // Read under the lock: another administrator's change committed
            // a moment ago counts.
            const auto ja = user(byId);
            if (!ja || !ja->active || !ja->administrator)
                throw kovra::Error(ErrNo::PermissionDenied, QStringLiteral("korisnike programa menja samo administrator"));
        }
        if (!active
            && m_conn->scalar(QStringLiteral("SELECT COUNT(*) FROM secKorisnici WHERE Administrator <> 0 AND Aktivan <> 0 "
                                             "AND Id <> ?"),
                              {Value(userId)})
                       .toInt()
                   == 0)
            throw kovra::Error(ErrNo::InvalidUse,
                               QStringLiteral("Korisnik nije isključen: program mora imati bar jednog aktivnog administratora."));
        m_conn->execute(QStringLiteral("UPDATE secKorisnici SET Aktivan = ? WHERE Id = ?"),
                        {Value(active ? 1 : 0), Value(userId)});
    });
}

void UserStore::setRight(int userId, const QString &code, int level)
{
    kovra::db::inTransaction(*m_conn, [&] {
        lockUsers();
        m_conn->execute(QStringLiteral("DELETE FROM secPrava WHERE KorisnikId = ? AND Pravo = ?"),
                        {Value(userId), Value(code)});
        if (level > 0)
            m_conn->execute(QStringLiteral("INSERT INTO secPrava (KorisnikId, Pravo, Nivo) VALUES (?, ?, ?)"),
                            {Value(userId), Value(code), Value(level)});
    });
}

int UserStore::rightLevel(int userId, const QString &code)
{
    const auto v = m_conn->scalar(QStringLiteral("SELECT Nivo FROM secPrava WHERE KorisnikId = ? AND Pravo = ?"),
                                  {Value(userId), Value(code)});
    return v.isNull() ? 0 : int(v.toInt());
}

QStringList UserStore::companies(int userId)
{
    return companiesIn(*m_conn, userId);
}

QStringList UserStore::companiesIn(kovra::db::Connection &conn, int userId)
{
    QStringList out;
    if (!imaFirmeKorisnika(conn))
        return out;
    auto rs = conn.query(QStringLiteral("SELECT FirmaSifra FROM secUsersFirma WHERE UserId = ? ORDER BY FirmaSifra"),
                         {kljucFirmiKorisnika(userId)});
    for (; !rs->eof(); rs->moveNext())
        out << rs->value(0).toString().trimmed();
    return out;
}

void UserStore::setCompanies(int userId, const QStringList &codes)
{
    kovra::db::inTransaction(*m_conn, [&] {
        lockUsers();
        const Value korisnik = kljucFirmiKorisnika(userId);
        m_conn->execute(QStringLiteral("DELETE FROM secUsersFirma WHERE UserId = ?"), {korisnik});
        for (const QString &f : codes)
            m_conn->execute(QStringLiteral("INSERT INTO secUsersFirma (UserId, FirmaSifra) VALUES (?, ?)"),
                            {korisnik, Value(f)});
    });
}

int UserStore::takeUsersFrom(UserStore &from)
{
    kovra::db::Connection &src = *from.m_conn;
    const kovra::db::Catalog izvor(src);
    auto korisnici = src.query(QStringLiteral("SELECT Id, Ime, Lozinka, Administrator, Aktivan FROM secKorisnici"));
    auto prava = src.query(QStringLiteral("SELECT KorisnikId, Pravo, Nivo FROM secPrava"));
    // A store made before the companies were kept with the users has none.
    kovra::db::RecordsetPtr firme;
    if (imaFirmeKorisnika(src))
        firme = src.query(QStringLiteral("SELECT UserId, FirmaSifra FROM secUsersFirma"));
    kovra::db::RecordsetPtr trag;
    if (izvor.hasTable(QStringLiteral("secDnevnik")))
        trag = src.query(QStringLiteral("SELECT Vreme, Korisnik, Program, Dogadjaj, Rezultat FROM secDnevnik ORDER BY Vreme"));
    int n = 0;
    kovra::db::inTransaction(*m_conn, [&] {
        lockUsers();
        if (userCount() > 0)
            throw kovra::Error(ErrNo::InvalidUse, QStringLiteral("Nova baza korisnika već ima svoje korisnike."));
        // Rights left in a store without users belong to nobody yet: the
        // users taken now would inherit them by their ids.
        m_conn->execute(QStringLiteral("DELETE FROM secPrava"));
        m_conn->execute(QStringLiteral("DELETE FROM secUsersFirma"));
        for (; !korisnici->eof(); korisnici->moveNext(), ++n)
            m_conn->execute(QStringLiteral("INSERT INTO secKorisnici (Id, Ime, Lozinka, Administrator, Aktivan) "
                                           "VALUES (?, ?, ?, ?, ?)"),
                            {korisnici->value(0), korisnici->value(1), korisnici->value(2), korisnici->value(3),
                             korisnici->value(4)});
        for (; !prava->eof(); prava->moveNext())
            m_conn->execute(QStringLiteral("INSERT INTO secPrava (KorisnikId, Pravo, Nivo) VALUES (?, ?, ?)"),
                            {prava->value(0), prava->value(1), prava->value(2)});
        for (; firme && !firme->eof(); firme->moveNext())
            m_conn->execute(QStringLiteral("INSERT INTO secUsersFirma (UserId, FirmaSifra) VALUES (?, ?)"),
                            {firme->value(0), firme->value(1)});
        // The trail goes with the users: what was done before the move stays readable where they now are.
        for (; trag && !trag->eof(); trag->moveNext())
            m_conn->execute(QStringLiteral("INSERT INTO secDnevnik (Vreme, Korisnik, Program, Dogadjaj, Rezultat) "
                                           "VALUES (?, ?, ?, ?, ?)"),
                            {trag->value(0), trag->value(1), trag->value(2), trag->value(3), trag->value(4)});
    });
    return n;
}

void UserStore::appendAudit(const QString &user, const QString &program, const QString &event, const QString &result)
{
    m_conn->execute(QStringLiteral("INSERT INTO secDnevnik (Vreme, Korisnik, Program, Dogadjaj, Rezultat) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {Value(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
                     Value(user.left(50)), Value(program.left(50)), Value(event.left(50)), Value(result)});
}

QStringList UserStore::auditEntries()
{
    QStringList out;
    auto rs = m_conn->query(QStringLiteral("SELECT Korisnik, Dogadjaj, Rezultat FROM secDnevnik ORDER BY Vreme"));
    for (; !rs->eof(); rs->moveNext())
        out << rs->value(0).toString() + QLatin1Char('|') + rs->value(1).toString() + QLatin1Char('|')
                   + rs->value(2).toString();
    return out;
}

} // namespace kovra::security
