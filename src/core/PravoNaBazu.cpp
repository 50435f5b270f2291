#include "PravoNaBazu.h"

#include "CoreState.h"
#include "DatabaseChooser.h"
#include "Dnevnik.h"
#include "SistemskaLozinka.h"
#include "Startup.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/Recordset.h"
#include "platform/paths/Paths.h"
#include "platform/security/SecretStore.h"
#include "platform/security/UserStore.h"
#include "platform/types/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <optional>
#include <sys/stat.h>

namespace kovra::core {

namespace {

// The logged-in user no longer exists in the store or was disabled.
struct Iskljucen {};

// The companies and databases a user is limited to; nullopt when not limited.
struct Ogranicenje {
    QStringList firme;
    QStringList baze;
};

// What one database says of the user: the companies it lists for her
// (none: it does not limit her) and the databases of its companies (years
// and the company's own), by company code.
struct Redovi {
    QStringList firme;
    QList<QPair<QString, QString>> baze;   // company code, database
};

Redovi redoviUBazi(kovra::db::Connection &c, int korisnik)
{
    const kovra::db::Catalog kat(c);
    Redovi r;
    r.firme = kovra::security::UserStore::companiesIn(c, korisnik);
    for (const QString &tabela : {QStringLiteral("Godine"), QStringLiteral("Firma")}) {
        if (!kat.hasTable(tabela))
            continue;
        auto rs = c.query(QStringLiteral("SELECT Sifra, Baza FROM %1").arg(tabela));
        for (; !rs->eof(); rs->moveNext())
            r.baze.append({rs->value(0).toString().trimmed(), rs->value(1).toString().trimmed()});
    }
    return r;
}

// The company register's system database, when it has been named and is
// another database than the user store's: the chooser lists the companies
// by its rows, so its limits hold as well. Throws when it does not open.
std::unique_ptr<kovra::db::Connection> registarFirmi(const QString &tekstSkladista)
{
    const QString tekst = state().SysConnString;
    if (tekst.isEmpty() || tekst == tekstSkladista)
        return nullptr;
    auto c = std::make_unique<kovra::db::Connection>();
    c->setConnectionTimeout(15);
    QString lozinka;
    auto &tajne = kovra::security::secretStore();
    if (tajne.available())
        lozinka = tajne.read(kljucSistemskeLozinke(tekst)).value_or(QString());
    c->open(tekst, QString(), lozinka);
    return c;
}

// Reads the limits from the user store's own database, where the users and
// their rights live, and from the company register's system database when
// that is kept apart: a company must be allowed by both. Throws kovra::Error
// when they cannot be read.
std::optional<Ogranicenje> ogranicenje(QString *korisnik)
{
    auto *u = sigurnost().SigurnostKorisnici.get();
    if (!u || u->IdKorisnika() == 0)
        return std::nullopt;   // nobody logged in: start-up logs in before any opening
    *korisnik = u->ime();
    auto store = u->store();
    kovra::db::Connection *c = store ? store->connection() : nullptr;
    if (!c || !c->isOpen())
        throw kovra::Error(kovra::ErrNo::PermissionDenied, QStringLiteral("baza korisnika nije otvorena"));
    // Read from the store at every opening: a user disabled, or narrowed,
    // while her session runs is held to it at once.
    const auto sada = store->user(u->IdKorisnika());
    if (!sada || !sada->active)
        throw Iskljucen{};
    if (sada->administrator)
        return std::nullopt;
    QList<Redovi> izvori{redoviUBazi(*c, u->IdKorisnika())};
    if (auto registar = registarFirmi(u->connectString())) {
        izvori << redoviUBazi(*registar, u->IdKorisnika());
        registar->close();
    }
    // The companies every database that lists some for her allows.
    std::optional<QStringList> firme;
    for (const Redovi &r : std::as_const(izvori)) {
        if (r.firme.isEmpty())
            continue;
        if (!firme) {
            firme = r.firme;
            continue;
        }
        firme->removeIf([&r](const QString &f) { return !r.firme.contains(f, Qt::CaseInsensitive); });
    }
    if (!firme)
        return std::nullopt;
    Ogranicenje o;
    o.firme = *firme;
    o.firme.removeDuplicates();
    for (const Redovi &r : std::as_const(izvori))
        for (const auto &b : r.baze)
            if (!b.second.isEmpty() && o.firme.contains(b.first, Qt::CaseInsensitive))
                o.baze << b.second;
    return o;
}

bool jeFajl(const QString &baza)
{
    return baza.trimmed().endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive);
}

// Two names of one database: files by identity (a second spelling or a
// symlinked folder is the same file), server entries by server and database.
bool istaBaza(const QString &a, const QString &b)
{
    if (jeFajl(a) != jeFajl(b))
        return false;
    if (jeFajl(a)) {
        const QString pa = kovra::paths::mapPath(a.trimmed()), pb = kovra::paths::mapPath(b.trimmed());
        struct stat sa {}, sb {};
        if (::stat(QFile::encodeName(pa).constData(), &sa) == 0 && ::stat(QFile::encodeName(pb).constData(), &sb) == 0)
            return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
        return QFileInfo(pa).absoluteFilePath() == QFileInfo(pb).absoluteFilePath();
    }
    QString ta = a.trimmed(), tb = b.trimmed();
    for (QString *t : {&ta, &tb})
        if (t->startsWith(QLatin1String("ODBC;"), Qt::CaseInsensitive))
            *t = t->mid(5);
    const ServerskiUnos ua = ServerskiUnos::parse(ta), ub = ServerskiUnos::parse(tb);
    const QString ba = ua.baza.isEmpty() ? ta : ua.baza, bb = ub.baza.isEmpty() ? tb : ub.baza;
    if (ba.compare(bb, Qt::CaseInsensitive) != 0)
        return false;
    // A bare database name in the register stands for the suite's server.
    return ua.server.isEmpty() || ub.server.isEmpty() || ua.server.compare(ub.server, Qt::CaseInsensitive) == 0;
}

void zapisiOdbijanje(const QString &sta, const QString &zasto)
{
    // The trail keeps the beginning of the text: the database's own
    // name first, the reason after it (whole in the log file).
    const QString ime = jeFajl(sta) ? QFileInfo(kovra::paths::mapPath(sta.trimmed())).fileName() : sta;
    zapisiUDnevnik(QStringLiteral("Otvaranje baze"), QStringLiteral("odbijeno: ") + ime + QStringLiteral(" - ") + zasto);
}

QString iskljucen(const QString &korisnik)
{
    return QStringLiteral("Korisnik %1 je isključen (ili više ne postoji u bazi korisnika) i ne otvara nijednu bazu "
                          "podataka; obratite se administratoru programa.")
        .arg(korisnik);
}

// The system database (the users, their rights, the register) as the user
// store and the register name it: never opened as a company's payroll.
bool jeSistemskaBaza(const QString &baza)
{
    QStringList sistemske;
    if (auto *u = sigurnost().SigurnostKorisnici.get(); u && u->store() && u->store()->connection()) {
        const auto *c = u->store()->connection();
        if (c->isOpen()) {
            const kovra::db::ConnectionInfo i = c->info();
            sistemske << (i.kind == kovra::db::Kind::Embedded ? i.database
                                                               : ServerskiUnos{i.port > 0 ? i.host + QLatin1Char(',') + QString::number(i.port) : i.host,
                                                                               i.database, QString()}
                                                                     .tekst());
        }
    }
    for (const QString &t : {state().SysConnString, sigurnost().SigurnostKorisnici ? sigurnost().SigurnostKorisnici->connectString() : QString()}) {
        if (t.trimmed().isEmpty())
            continue;
        const kovra::db::ConnectionInfo i = kovra::db::ConnectionInfo::parse(t);
        if (i.valid && i.kind == kovra::db::Kind::Embedded)
            sistemske << i.database;
    }
    for (const QString &s : std::as_const(sistemske))
        if (!s.isEmpty() && istaBaza(s, baza))
            return true;
    return false;
}

} // namespace

QString zastoBazaNijeDozvoljena(const QString &baza)
{
    if (jeSistemskaBaza(baza))
        return QStringLiteral("Baza podataka %1 je sistemska baza programa (korisnici, njihova prava i registar firmi), "
                              "a ne baza za obračun plata: ne otvara se kao baza firme.")
            .arg(baza);
    QString korisnik;
    try {
        const auto o = ogranicenje(&korisnik);
        if (!o)
            return {};
        for (const QString &b : o->baze)
            if (istaBaza(b, baza))
                return {};
        return QStringLiteral("Korisnik %1 nema pravo da otvori bazu podataka %2: ona ne pripada nijednoj firmi "
                              "koja mu je dozvoljena (%3).")
            .arg(korisnik, baza, o->firme.join(QStringLiteral(", ")));
    } catch (const Iskljucen &) {
        return iskljucen(korisnik);
    } catch (const kovra::Error &e) {
        return QStringLiteral("Prava korisnika %1 na firme nije moguće proveriti (%2), pa se baza podataka %3 ne otvara.")
            .arg(korisnik, e.description(), baza);
    }
}

QString zastoFirmaNijeDozvoljena(const QString &sifra)
{
    QString korisnik;
    try {
        const auto o = ogranicenje(&korisnik);
        if (!o || o->firme.contains(sifra.trimmed(), Qt::CaseInsensitive))
            return {};
        return QStringLiteral("Korisnik %1 nema pravo da otvori firmu %2 (dozvoljene su: %3).")
            .arg(korisnik, sifra, o->firme.join(QStringLiteral(", ")));
    } catch (const Iskljucen &) {
        return iskljucen(korisnik);
    } catch (const kovra::Error &e) {
        return QStringLiteral("Prava korisnika %1 na firme nije moguće proveriti (%2), pa se firma %3 ne otvara.")
            .arg(korisnik, e.description(), sifra);
    }
}

void proveriPravoNaBazu(const QString &baza)
{
    const QString zasto = zastoBazaNijeDozvoljena(baza);
    if (zasto.isEmpty())
        return;
    zapisiOdbijanje(baza, zasto);
    throw kovra::Error(kovra::ErrNo::PermissionDenied, zasto);
}

void proveriPravoNaFirmu(const QString &sifra)
{
    const QString zasto = zastoFirmaNijeDozvoljena(sifra);
    if (zasto.isEmpty())
        return;
    zapisiOdbijanje(QStringLiteral("firma ") + sifra, zasto);
    throw kovra::Error(kovra::ErrNo::PermissionDenied, zasto);
}

QString imeBazeBezLozinke(const QString &baza)
{
    if (baza.trimmed().isEmpty())
        return {};
    if (jeFajl(baza))
        return QFileInfo(kovra::paths::mapPath(baza.trimmed())).absoluteFilePath();
    QString t = baza.trimmed();
    if (t.startsWith(QLatin1String("ODBC;"), Qt::CaseInsensitive))
        t = t.mid(5);
    // A bare database name of the register has no keywords (and no password).
    const ServerskiUnos u = ServerskiUnos::parse(t);
    return u.baza.isEmpty() && !t.contains(QLatin1Char('=')) ? t : u.tekst();
}

} // namespace kovra::core
