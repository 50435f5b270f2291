#include "NewYearServer.h"

#include "Books.h"
#include "NewYear.h"

#include "core/CoreState.h"
#include "core/DatabaseChooser.h"
#include "core/Dialogs.h"
#include "core/Dnevnik.h"
#include "core/ErrorReport.h"
#include "core/LozinkaUnosa.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/ConnectionText.h"
#include "platform/db/Errors.h"
#include "platform/db/Recordset.h"
#include "platform/types/Error.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <utility>

namespace kovra::companies {

using kovra::Value;
using namespace kovra::core;

namespace {

const QString Naslov = QStringLiteral("Nova poslovna godina");

// A database name as an identifier of the server: quoted, so that it is
// only ever a name.
QString ime(const QString &baza)
{
    QString n = baza;
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

bool istiServer(const kovra::db::ConnectionInfo &a, const kovra::db::ConnectionInfo &b)
{
    auto port = [](int p) { return p > 0 ? p : 5432; };
    return a.host.compare(b.host, Qt::CaseInsensitive) == 0 && port(a.port) == port(b.port);
}

struct Veza {
    QString tekst;
    QString lozinka;
    kovra::db::ConnectionInfo info;
};

Veza vezaUnosa(const QString &unos, const QString &obrazacGodine)
{
    Konekcija k = serverskaKonekcija(obrazacGodine.trimmed().isEmpty() ? prefiksSql() : obrazacGodine, unos);
    if (k.lozinka.isEmpty())
        k.lozinka = lozinkaUnosa(unos);
    Veza v{k.tekst, k.lozinka, kovra::db::ConnectionInfo::parse(k.tekst)};
    if (!v.info.valid || v.info.kind != kovra::db::Kind::Server || v.info.database.trimmed().isEmpty())
        throw kovra::Error(kovra::ErrNo::InvalidUse,
                           QStringLiteral("Baza podataka \"%1\" nije baza na serveru PostgreSQL.").arg(kovra::db::scrubSecrets(unos)));
    return v;
}

// A connection to the server's own database: a database is made, copied
// and dropped from outside it.
void otvoriServer(kovra::db::Connection &c, const Veza &v)
{
    QString greska;
    for (const char *baza : {"postgres", "template1"}) {
        kovra::db::ConnectionInfo i = v.info;
        i.database = QLatin1String(baza);
        try {
            c.open(i.toText(), QString(), v.lozinka);
            return;
        } catch (const kovra::Error &e) {
            greska = e.description();
        }
    }
    throw kovra::Error(kovra::ErrNo::PermissionDenied,
                       QStringLiteral("Prijava na server %1 nije uspela: %2").arg(v.info.host, greska));
}

QString unosNoveGodine(const QString &izvor, const QString &nova)
{
    if (!izvor.contains(QLatin1String("Initial Catalog"), Qt::CaseInsensitive))
        return nova;
    ServerskiUnos u = ServerskiUnos::parse(izvor);
    u.baza = nova;
    return u.tekst();
}

// The program's own connection to a database is closed while the server
// copies it (the server copies only a database nobody is in) and opened
// again at the end, the same connection, whatever happens in between: the
// windows keep reading through it.
class ZatvorenaVeza {
public:
    ZatvorenaVeza(kovra::db::Connection *c, const QString &lozinka) : m_c(c), m_lozinka(lozinka)
    {
        if (!m_c)
            return;
        m_tekst = m_c->connectionString();
        m_c->close();
    }
    ~ZatvorenaVeza()
    {
        try {
            vrati();
        } catch (const kovra::Error &e) {
            UpisiGresku(QStringLiteral("NovaGodina/PonovoOtvori: ") + kovra::db::scrubSecrets(e.description()));
        }
    }
    void vrati()
    {
        if (m_c)
            std::exchange(m_c, nullptr)->open(m_tekst, QString(), m_lozinka);
    }

private:
    kovra::db::Connection *m_c;
    QString m_tekst, m_lozinka;
};

// "jedna veza", "2 veze", "5 veza", "21 veza"...
QString brojVeza(qint64 n)
{
    if (n == 1)
        return QStringLiteral("jedna veza");
    const qint64 d = n % 10, s = n % 100;
    const bool veze = d >= 2 && d <= 4 && (s < 12 || s > 14);
    return QString::number(n) + (veze ? QStringLiteral(" veze") : QStringLiteral(" veza"));
}

// A refused year: said to the clerk, and the whole reason in the audit trail.
void prijavi(const QString &poruka, const QString &sifra, const QString &godina, const QString &naslov = Naslov)
{
    core::zapisiUDnevnik(QStringLiteral("Nova baza na serveru"),
                         QStringLiteral("odbijeno: ") + QString(poruka).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified(),
                         sifra, godina);
    msgBox(poruka, Stil::Exclamation, naslov);
}

// A database this program has just made and could not finish is dropped
// again (audited); never throws.
void ukloniNapravljenu(kovra::db::Connection &admin, const QString &server, const QString &nova, const QString &sifra,
                       const QString &godina)
{
    try {
        admin.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(ime(nova)));
        core::zapisiUDnevnik(QStringLiteral("Brisanje nove baze na serveru"), QStringLiteral("%1: %2").arg(server, nova), sifra, godina);
    } catch (const kovra::Error &) {
    }
}

// Settings whose values are lists of names: kept by the server as one text
// of quoted names, given back to it name by name.
bool jeListaImena(const QString &podesavanje)
{
    static const QStringList liste{QStringLiteral("search_path"), QStringLiteral("temp_tablespaces"),
                                   QStringLiteral("session_preload_libraries"), QStringLiteral("local_preload_libraries"),
                                   QStringLiteral("shared_preload_libraries")};
    return liste.contains(podesavanje, Qt::CaseInsensitive);
}

// `"$user", public` -> {"$user", "public"}: names split at commas outside
// double quotes, quotes taken off.
QStringList imenaListe(const QString &vrednost)
{
    QStringList out;
    QString tekuce;
    bool uNavodnicima = false;
    for (int i = 0; i < vrednost.size(); ++i) {
        const QChar ch = vrednost.at(i);
        if (ch == QLatin1Char('"')) {
            if (uNavodnicima && i + 1 < vrednost.size() && vrednost.at(i + 1) == QLatin1Char('"')) {
                tekuce += ch;
                ++i;
            } else {
                uNavodnicima = !uNavodnicima;
            }
        } else if (ch == QLatin1Char(',') && !uNavodnicima) {
            out << tekuce.trimmed();
            tekuce.clear();
        } else {
            tekuce += ch;
        }
    }
    out << tekuce.trimmed();
    return out;
}

// The server's protection of last year's database given to the new one
// (a copy by TEMPLATE takes neither): its owner, who may connect to it,
// make schemas and temporary tables in it (and grant that on), and its own
// settings (statement time-out, search path, ...), those of the database and
// those of a role in it. Every statement is made by the server itself from
// the catalog's names (format with %I and %L): nothing of it is our text.
void prenesiZastitu(kovra::db::Connection &admin, const QString &stara, const QString &nova, bool nadzornik)
{
    auto izvrsi = [&](const QString &upit, const QList<Value> &vrednosti) {
        admin.execute(admin.scalar(upit, vrednosti).toString());
    };
    if (nadzornik)
        izvrsi(QStringLiteral("SELECT format('ALTER DATABASE %I OWNER TO %I'::text, ?::text, pg_get_userbyid(datdba)) "
                              "FROM pg_database WHERE datname = ?"),
               {Value(nova), Value(stara)});
    if (!admin.scalar(QStringLiteral("SELECT datacl IS NOT NULL FROM pg_database WHERE datname = ?"), {Value(stara)}).toBool())
        return;   // the server's defaults there, as in the copy
    izvrsi(QStringLiteral("SELECT format('REVOKE ALL ON DATABASE %I FROM PUBLIC'::text, ?::text)"), {Value(nova)});
    izvrsi(QStringLiteral("SELECT format('REVOKE ALL ON DATABASE %I FROM %I'::text, ?::text, pg_get_userbyid(datdba)) "
                          "FROM pg_database WHERE datname = ?"),
           {Value(nova), Value(nova)});
    auto dozvole = admin.query(
        QStringLiteral("SELECT format('GRANT %s ON DATABASE %I TO %s%s'::text, a.privilege_type, ?::text, "
                       "CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(a.grantee)) END, "
                       "CASE WHEN a.is_grantable THEN ' WITH GRANT OPTION' ELSE '' END) "
                       "FROM pg_database d, aclexplode(d.datacl) a WHERE d.datname = ?"),
        {Value(nova), Value(stara)});
    QStringList naredbe;
    for (; !dozvole->eof(); dozvole->moveNext())
        naredbe << dozvole->value(0).toString();
    dozvole.reset();
    for (const QString &n : std::as_const(naredbe))
        admin.execute(n);
}

// Returns the statements of the roles' own settings the login may not give
// (a role's setting in a database is the server administrator's to give):
// for the administrator to run.
QStringList prenesiPodesavanja(kovra::db::Connection &admin, const QString &stara, const QString &nova, bool nadzornik)
{
    QStringList zaAdministratora;
    struct Podesavanje {
        QString uloga, ime, vrednost;
    };
    QList<Podesavanje> lista;
    {
        auto rs = admin.query(QStringLiteral("SELECT CASE WHEN s.setrole = 0 THEN '' ELSE pg_get_userbyid(s.setrole) END, c.c "
                                             "FROM pg_db_role_setting s JOIN pg_database d ON d.oid = s.setdatabase, "
                                             "unnest(s.setconfig) AS c(c) WHERE d.datname = ?"),
                              {Value(stara)});
        for (; !rs->eof(); rs->moveNext()) {
            const QString c = rs->value(1).toString();
            const int i = c.indexOf(QLatin1Char('='));
            if (i > 0)
                lista.append({rs->value(0).toString(), c.left(i), c.mid(i + 1)});
        }
    }
    for (const Podesavanje &p : std::as_const(lista)) {
        const QStringList vrednosti = jeListaImena(p.ime) ? imenaListe(p.vrednost) : QStringList{p.vrednost};
        const QString glava = p.uloga.isEmpty()
                                  ? QStringLiteral("format('ALTER DATABASE %I SET %I = '::text, ?::text, ?::text)")
                                  : QStringLiteral("format('ALTER ROLE %I IN DATABASE %I SET %I = '::text, ?::text, ?::text, ?::text)");
        QList<Value> vezane;
        if (!p.uloga.isEmpty())
            vezane << Value(p.uloga);
        vezane << Value(nova) << Value(p.ime);
        QStringList delovi;
        for (const QString &v : vrednosti) {
            delovi << QStringLiteral("quote_literal(?::text)");
            vezane << Value(v);
        }
        const QString naredba = admin.scalar(QStringLiteral("SELECT ") + glava + QStringLiteral(" || concat_ws(', ', ")
                                                 + delovi.join(QStringLiteral(", ")) + QLatin1Char(')'),
                                             vezane)
                                    .toString();
        if (!p.uloga.isEmpty() && !nadzornik)
            zaAdministratora << naredba + QLatin1Char(';');
        else
            admin.execute(naredba);
    }
    return zaAdministratora;
}

} // namespace

QString imeBazeGodineNaServeru(const QString &sifra, const QString &godina)
{
    static const QRegularExpression kod(QStringLiteral("^[A-Za-z0-9_-]{1,16}$"));
    static const QRegularExpression god(QStringLiteral("^[0-9]{4}$"));
    static const QRegularExpression celo(QStringLiteral("^[a-z0-9_]{1,16}_[0-9]{4}$"));
    const QString s = sifra.trimmed(), g = godina.trimmed();
    if (!kod.match(s).hasMatch() || !god.match(g).hasMatch())
        return {};
    QString n = s.toLower();
    n.replace(QLatin1Char('-'), QLatin1Char('_'));
    n += QLatin1Char('_') + g;
    return celo.match(n).hasMatch() ? n : QString();
}

namespace {

// The server name of a company's year, or kovra::Error saying why there is none.
QString imeBazeIliGreska(const QString &sifra, const QString &godina)
{
    const QString nova = imeBazeGodineNaServeru(sifra, godina);
    if (nova.isEmpty())
        throw kovra::Error(kovra::ErrNo::InvalidUse,
                           QStringLiteral("Od šifre knjigovodstva \"%1\" i godine %2 ne može se napraviti ime baze na serveru "
                                          "(dozvoljena su slova bez kvačica, cifre, \"_\" i \"-\").")
                               .arg(sifra, godina));
    return nova;
}

} // namespace

QString obrazacServerskogUnosa(const QString &unos)
{
    const ServerskiUnos u = ServerskiUnos::parse(unos);
    QString t = QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False");
    if (u.integrisano)
        t += QStringLiteral(";Integrated Security=SSPI");
    if (!u.korisnik.isEmpty())
        t += QStringLiteral(";User ID=") + kovra::db::connectionValue(u.korisnik);
    return t;
}

QString napraviGodinuNaServeru(const QString &sifra, const QString &izvor, const QString &obrazacGodine,
                               const QString &novaGodina)
{
    const QString nova = imeBazeIliGreska(sifra, novaGodina);
    const Veza izvorna = vezaUnosa(izvor, obrazacGodine);
    const QString stara = izvorna.info.database;
    const QString server = izvorna.info.port > 0 ? izvorna.info.host + QLatin1Char(',') + QString::number(izvorna.info.port)
                                                 : izvorna.info.host;

    kovra::db::Connection admin;
    otvoriServer(admin, izvorna);
    if (admin.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname = ?"), {Value(nova)}).toInt() > 0) {
        const QString poruka = QStringLiteral("Baza podataka pod imenom ") + nova + QStringLiteral(" na serveru ") + server
                               + QStringLiteral(" POSTOJI!!! NEMOŽETE NASTAVITI POSTUPAK OTVARANJA GODINE!");
        core::zapisiUDnevnik(QStringLiteral("Nova baza na serveru"), QStringLiteral("odbijeno: ") + poruka, sifra, novaGodina);
        msgBox(poruka, Stil::Critical, Naslov);
        return {};
    }
    // The rights the copy needs: making databases, and (as the server copies
    // only its owner's database) owning last year's.
    bool nadzornik = false;
    {
        auto r = admin.query(QStringLiteral("SELECT current_user, r.rolsuper, r.rolcreatedb, pg_get_userbyid(d.datdba) "
                                            "FROM pg_roles r, pg_database d WHERE r.rolname = current_user AND d.datname = ?"),
                             {Value(stara)});
        if (r->eof())
            throw kovra::Error(kovra::ErrNo::NoCurrentRecord,
                               QStringLiteral("Baza podataka \"%1\" ne postoji na serveru %2.").arg(stara, server));
        const QString korisnik = r->value(0).toString();
        nadzornik = r->value(1).toBool();
        const bool pravi = r->value(2).toBool();
        const QString vlasnik = r->value(3).toString();
        if (!nadzornik && !pravi) {
            prijavi(QStringLiteral("Korisnik \"%1\" nema pravo da pravi baze podataka na serveru %2, pa nova poslovna godina "
                                   "ne može da se otvori.\n\nAdministrator servera treba da mu to pravo dodeli, na primer u "
                                   "programu psql:\n\n    ALTER ROLE %3 CREATEDB;\n\npa ponovo pritisnite \"Otvori Godinu\".")
                        .arg(korisnik, server, ime(korisnik)),
                    sifra, novaGodina);
            return {};
        }
        if (!nadzornik && vlasnik != korisnik) {
            prijavi(QStringLiteral("Baza prethodne godine \"%1\" pripada korisniku \"%2\", a server kopiju baze pravi samo za "
                                   "njenog vlasnika.\n\nAdministrator servera treba da bazu prepiše korisniku \"%3\", na "
                                   "primer u programu psql:\n\n    ALTER DATABASE %4 OWNER TO %5;\n\npa ponovo pritisnite "
                                   "\"Otvori Godinu\".")
                        .arg(stara, vlasnik, korisnik, ime(stara), ime(korisnik)),
                    sifra, novaGodina);
            return {};
        }
    }

    // The copy: the program's own session in last year's database lets go
    // of it for that time; anyone else in it stops the copy.
    auto &plate = state().plateConn;
    kovra::db::Connection *svoja = nullptr;
    if (plate && plate->isOpen() && plate->kind() == kovra::db::Kind::Server && plate->info().database == stara
        && plate->info().user == izvorna.info.user && istiServer(plate->info(), izvorna.info))
        svoja = plate.get();
    const QString uBazi = QStringLiteral(
        "Bazu prethodne godine \"%1\" na serveru %2 trenutno koristi još %3 (druge radne stanice ili programi). Server "
        "pravi novu godinu kao kopiju te baze samo dok u njoj niko ne radi: neka svi ostali izađu iz programa za obračun "
        "plata, pa ponovo pritisnite \"Otvori Godinu\".");
    {
        ZatvorenaVeza oslobodjena(svoja, izvorna.lozinka);
        // A session just closed (this program's own, or one a workstation
        // left a moment ago) is still listed until its server process has
        // ended: wait for that as the server's own copy does, up to 5 s.
        auto ostali = [&] {
            return admin
                .scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = ? AND pid <> pg_backend_pid()"),
                        {Value(stara)})
                .toInt();
        };
        qint64 drugi = ostali();
        QElapsedTimer t;
        t.start();
        while (drugi > 0 && t.elapsed() < 5000) {
            QThread::msleep(100);
            drugi = ostali();
        }
        if (drugi > 0) {
            oslobodjena.vrati();
            prijavi(uBazi.arg(stara, server, brojVeza(drugi)), sifra, novaGodina);
            return {};
        }
        try {
            admin.execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(ime(nova), ime(stara)));
        } catch (const kovra::db::DbException &e) {
            oslobodjena.vrati();
            if (e.sqlState() == QLatin1String("55006")) {
                prijavi(uBazi.arg(stara, server, QStringLiteral("neko")), sifra, novaGodina);
                return {};
            }
            if (e.sqlState() == QLatin1String("42501")) {
                prijavi(QStringLiteral("Server nije dozvolio da se napravi baza \"%1\" kao kopija baze \"%2\": %3\n\n"
                                       "Administrator servera treba korisniku da dodeli pravo CREATEDB i vlasništvo nad "
                                       "bazom prethodne godine.")
                            .arg(nova, stara, e.description()), sifra, novaGodina);
                return {};
            }
            throw;
        }
        // The connection comes back as the block ends; a failure to open it
        // again is logged and does not undo the year made.
    }
    core::zapisiUDnevnik(QStringLiteral("Nova baza na serveru"), QStringLiteral("%1: %2 -> %3").arg(server, stara, nova), sifra, novaGodina);

    // The copy given last year's protection and emptied as an embedded
    // year's copy is; a copy that could not be does not stay.
    QStringList zaAdministratora;
    try {
        kovra::db::ConnectionInfo i = izvorna.info;
        i.database = nova;
        kovra::db::Connection c;
        c.open(i.toText(), QString(), izvorna.lozinka);
        c.setCommandTimeout(0);
        prenesiZastitu(admin, stara, nova, nadzornik);
        zaAdministratora = prenesiPodesavanja(admin, stara, nova, nadzornik);
        PrazniBazu(c, novaGodina);
        c.close();
    } catch (const kovra::Error &) {
        ukloniNapravljenu(admin, server, nova, sifra, novaGodina);
        throw;
    }
    if (!zaAdministratora.isEmpty()) {
        const QString poruka =
            QStringLiteral("Baza prethodne godine \"%1\" ima podešavanja pojedinih korisnika servera koja samo administrator "
                           "servera može preneti u novu bazu \"%2\". Neka ih prenese, na primer u programu psql:\n\n    %3")
                .arg(stara, nova, zaAdministratora.join(QStringLiteral("\n    ")));
        core::zapisiUDnevnik(QStringLiteral("Nova baza na serveru"),
                             QStringLiteral("nije preneto: ") + zaAdministratora.join(QLatin1Char(' ')), sifra, novaGodina);
        msgBox(poruka, Stil::Exclamation, Naslov);
    }
    const QString unos = unosNoveGodine(izvor, nova);
    prenesiLozinkuUnosa(izvor, unos);
    return unos;
}

void ukloniNovuGodinuNaServeru(const QString &unos, const QString &obrazacGodine)
{
    try {
        const Veza v = vezaUnosa(unos, obrazacGodine);
        static const QRegularExpression celo(QStringLiteral("^[a-z0-9_]{1,16}_[0-9]{4}$"));
        if (!celo.match(v.info.database).hasMatch())
            return;
        kovra::db::Connection admin;
        otvoriServer(admin, v);
        admin.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(ime(v.info.database)));
        core::zapisiUDnevnik(QStringLiteral("Brisanje nove baze na serveru"), v.info.database);
    } catch (const kovra::Error &) {
    }
}

namespace {

// A new payroll database `nova` on the server of the entry `izvor` (its
// login): made by the server, or an empty one of that name made beforehand;
// `sifra` and `godina` (may be empty) name it in the trail.
QString napraviPlateNaServeruPod(const QString &nova, const QString &izvor,
                                 const std::function<void(kovra::db::Connection &)> &popuni, const QString &sifra,
                                 const QString &godina)
{
    const QString naslov = QStringLiteral("Novi korisnik");
    const Veza izvorna = vezaUnosa(izvor, obrazacServerskogUnosa(izvor));
    const QString server = izvorna.info.port > 0 ? izvorna.info.host + QLatin1Char(',') + QString::number(izvorna.info.port)
                                                 : izvorna.info.host;
    kovra::db::ConnectionInfo i = izvorna.info;
    i.database = nova;

    kovra::db::Connection admin;
    otvoriServer(admin, izvorna);
    bool napravljena = false;
    if (admin.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname = ?"), {Value(nova)}).toInt() > 0) {
        // Made beforehand by the server's administrator (for a login that may
        // not make databases): taken only while it is empty.
        kovra::db::Connection c;
        c.open(i.toText(), QString(), izvorna.lozinka);
        const bool prazna = sadrzajServerskeBaze(c) == SadrzajBaze::Prazna;
        c.close();
        if (!prazna) {
            prijavi(QStringLiteral("Baza podataka \"%1\" na serveru %2 već postoji i nije prazna, pa baza novog korisnika "
                                   "ne može da se napravi pod tim imenom.").arg(nova, server),
                    sifra, godina, naslov);
            return {};
        }
        if (Poruka(QStringLiteral("Baza podataka \"%1\" na serveru %2 postoji i prazna je. Da li želite da u njoj napravite "
                                  "bazu za obračun plata novog korisnika?").arg(nova, server),
                   Stil::YesNo | Stil::Question, naslov)
            != Odgovor::Yes)
            return {};
    } else {
        const auto r = admin.query(QStringLiteral("SELECT current_user, rolsuper, rolcreatedb FROM pg_roles WHERE rolname = current_user"));
        const QString korisnik = r->eof() ? QString() : r->value(0).toString();
        if (r->eof() || (!r->value(1).toBool() && !r->value(2).toBool())) {
            prijavi(QStringLiteral("Korisnik \"%1\" nema pravo da pravi baze podataka na serveru %2, pa baza novog korisnika "
                                   "ne može da se napravi.\n\nAdministrator servera treba da mu to pravo dodeli, na primer u "
                                   "programu psql:\n\n    ALTER ROLE %3 CREATEDB;\n\nili da napravi praznu bazu \"%4\" čiji je "
                                   "vlasnik taj korisnik:\n\n    CREATE DATABASE %5 OWNER %3;")
                        .arg(korisnik, server, ime(korisnik), nova, ime(nova)),
                    sifra, godina, naslov);
            return {};
        }
        try {
            // From the server's pristine template: nothing added to template1 comes along.
            admin.execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0").arg(ime(nova)));
        } catch (const kovra::db::DbException &e) {
            if (e.sqlState() != QLatin1String("42501"))
                throw;
            prijavi(QStringLiteral("Server nije dozvolio da se napravi baza \"%1\": %2").arg(nova, e.description()), sifra,
                    godina, naslov);
            return {};
        }
        napravljena = true;
        core::zapisiUDnevnik(QStringLiteral("Nova baza na serveru"), QStringLiteral("%1: %2").arg(server, nova), sifra, godina);
    }
    // The blank payroll database in it, and the employer's row; a database
    // made here that could not be filled does not stay.
    try {
        kovra::db::Connection c;
        c.open(i.toText(), QString(), izvorna.lozinka);
        c.setCommandTimeout(0);
        napraviPlateNaServeru(c);
        if (popuni)
            popuni(c);
        c.close();
    } catch (const kovra::Error &) {
        if (napravljena)
            ukloniNapravljenu(admin, server, nova, sifra, godina);
        throw;
    }
    const QString unos = unosNoveGodine(izvor, nova);
    prenesiLozinkuUnosa(izvor, unos);
    return unos;
}

} // namespace

QString napraviFirmuNaServeru(const QString &sifra, const QString &godina, const QString &izvor,
                              const std::function<void(kovra::db::Connection &)> &popuni)
{
    return napraviPlateNaServeruPod(imeBazeIliGreska(sifra, godina), izvor, popuni, sifra, godina);
}

QString imeNoveBazeNaServeru(const QString &ime)
{
    QString n;
    for (QChar c : ime.trimmed().toLower()) {
        switch (c.unicode()) {
        case 0x010D: case 0x0107: n += QLatin1Char('c'); continue;   // č ć
        case 0x0161: n += QLatin1Char('s'); continue;                // š
        case 0x017E: n += QLatin1Char('z'); continue;                // ž
        case 0x0111: n += QStringLiteral("dj"); continue;            // đ
        default: break;
        }
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            n += c;
        else if (c == QLatin1Char(' ') || c == QLatin1Char('_') || c == QLatin1Char('-'))
            n += QLatin1Char('_');
        else
            return {};
    }
    static const QRegularExpression dobro(QStringLiteral("^[a-z][a-z0-9_]{0,62}$"));
    return dobro.match(n).hasMatch() ? n : QString();
}

QString napraviNovuBazuNaServeru(const QString &izvor, const QString &ime)
{
    const QString nova = imeNoveBazeNaServeru(ime);
    if (nova.isEmpty())
        throw kovra::Error(kovra::ErrNo::InvalidUse,
                           QStringLiteral("Od naziva \"%1\" ne može se napraviti ime baze na serveru: naziv počinje slovom, a "
                                          "sadrži samo slova, cifre, razmak, \"_\" i \"-\" (najviše 63 znaka).")
                               .arg(ime));
    return napraviPlateNaServeruPod(nova, izvor, nullptr, QString(), QString());
}

} // namespace kovra::companies
