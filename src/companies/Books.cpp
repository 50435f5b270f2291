/*
 * Chooses a company and its business year and records how that year's database is reached.
 * OtvoriKnj drives it: it settles the year, has sistemskaKonekcija find the system database, opens
 * that into the shared state, brings the register's tables up to date, takes the company from a
 * fixed code or a window, checks the right to it and writes the outcome to the local settings.
 * Connection texts are built from patterns with the password held apart, and zapisiKonekciju and
 * procitajKonekciju pass that password through the protected store. KonekcijaGodine answers
 * separately for one company and year, returning a connection only after a trial open.
 */
#include "Books.h"

#include "Employer.h"
#include "FrmKnj.h"
#include "SystemDatabase.h"
#include "schema/SystemDatabase.h"
#include "schema/CompaniesTables.h"

#include "core/CoreState.h"
#include "core/DatabaseChooser.h"
#include "core/DbUtil.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/Options.h"
#include "core/PravoNaBazu.h"
#include "core/ServerDialogs.h"
#include "core/Settings.h"
#include "core/SistemskaLozinka.h"
#include "core/Startup.h"

#include "platform/db/ConnectionString.h"
#include "platform/db/ConnectionText.h"
#include "platform/db/Errors.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/paths/Paths.h"
#include "platform/security/SecretStore.h"
#include "platform/security/UserStore.h"
#include "platform/types/Error.h"

#include <QDir>
#include <algorithm>

namespace kovra::companies {

using kovra::Value;
using namespace kovra::core;

namespace {

const QString GET = QStringLiteral("GET");
const QString WRITE = QStringLiteral("WRITE");
// The closing semicolon is needed, because jetKonekcija appends "Data Source=" straight after this
// text.
const QString DefJet = QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;");
const QString DefSql = QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;");
const QString DefOdbc = QStringLiteral("Provider=MSDASQL.1;Persist Security Info=False;Data Source=ZEB;");

// Reading has a side effect: an empty setting is filled with the default and written back, so the
// settings then show the pattern in use and it can be edited there.
QString prefiks(const char *kljuc, const QString &podrazumevani)
{
    const QString k = QLatin1String(kljuc);
    QString v = IniPodesavanje(GET, sekcijaNaslova(), k).trimmed();
    if (v.isEmpty()) {
        v = podrazumevani;
        IniPodesavanje(WRITE, sekcijaNaslova(), k, Value(v));
    }
    return v;
}

// The key is built from the connection text without its password. A password is found again only
// under exactly the same text, so changing a server or user name in the text also changes the key.
QString kljucLozinke(const QString &tekst) { return QStringLiteral("konekcija:") + tekst; }

void loguj(const QString &nastavak, long broj, const QString &opis)
{
    PrijaviGresku(QStringLiteral("OtvoriKnj") + nastavak, broj, opis, true, false);
}

// The pairs of a pattern that the data layer reads, with their usual spelling.
const QList<QPair<QString, QString>> &poznatiKljucevi()
{
    // The first of each pair is lower case because serverskaKonekcija lowers a key before
    // comparing it. "Data Source" and "Initial Catalog" are absent, so a pattern's own server and
    // database are dropped and those of the `baza` argument are used.
    static const QList<QPair<QString, QString>> k = {
        {QStringLiteral("provider"), QStringLiteral("Provider")},
        {QStringLiteral("integrated security"), QStringLiteral("Integrated Security")},
        {QStringLiteral("persist security info"), QStringLiteral("Persist Security Info")},
        {QStringLiteral("user id"), QStringLiteral("User ID")},
    };
    return k;
}

} // namespace

QString sekcijaKonfiguracije() { return ImeKonfiguracije() + QStringLiteral("Baza"); }
QString sekcijaNaslova() { return state().NaslovAplikacije + QStringLiteral("Baza"); }
// The user's name is part of the section, so users sharing one configuration each keep their own
// fixed company.
QString sekcijaFiksneFirme(const QString &korisnik) { return ImeKonfiguracije() + korisnik + QStringLiteral("_Baza"); }

// Always four characters: "2013/14" gives "2013" and "98" gives "98" with two blanks after it. The
// queries on Godine therefore trim the year before comparing.
QString radnaGodina(const QString &godina) { return godina.left(4).leftJustified(4, QLatin1Char(' ')); }
void postaviRadnuGodinu(const QString &godina) { poslodavac().RadnaGodina = radnaGodina(godina); }

QString prefiksJet() { return prefiks("KonekcijaJET", DefJet); }
QString prefiksSql() { return prefiks("KonekcijaSQL", DefSql); }
QString prefiksOdbc() { return prefiks("KonekcijaODBC", DefOdbc); }

bool imenujeSqlServer(const QString &t)
{
    return t.contains(QLatin1String("SQLOLEDB"), Qt::CaseInsensitive) || t.contains(QLatin1String("SQLNCLI"), Qt::CaseInsensitive)
           || t.contains(QLatin1String("MSOLEDBSQL"), Qt::CaseInsensitive);
}
bool imenujeJet(const QString &t) { return t.contains(QLatin1String("MICROSOFT.JET.OLEDB"), Qt::CaseInsensitive); }

// The password goes to the protected store and only the remaining text to the settings. When the
// store is unavailable the password is not kept at all, and a text without a password leaves an
// entry already in the store as it was.
void zapisiKonekciju(const QString &sekcija, const QString &kljuc, const QString &tekst)
{
    QString lozinka;
    const QString bez = kovra::db::withoutPassword(tekst, &lozinka);
    auto &store = kovra::security::secretStore();
    if (!lozinka.isEmpty() && store.available())
        store.write(kljucLozinke(bez), lozinka);
    LokalniIni(WRITE, sekcija, kljuc, Value(bez));
}

// A password still standing in the saved text takes precedence; the store is asked only when the
// text has none. The lookup uses the stripped text, the same form under which zapisiKonekciju
// stored it.
Konekcija procitajKonekciju(const QString &sekcija, const QString &kljuc)
{
    Konekcija k;
    const QString t = LokalniIni(GET, sekcija, kljuc).trimmed();
    k.tekst = kovra::db::withoutPassword(t, &k.lozinka);
    auto &store = kovra::security::secretStore();
    if (k.lozinka.isEmpty() && !k.tekst.isEmpty() && store.available())
        k.lozinka = store.read(kljucLozinke(k.tekst)).value_or(QString());
    return k;
}

// Starts from the built-in default, not from prefiksJet, so a changed KonekcijaJET setting has no
// effect on the files opened through this text.
QString jetKonekcija(const QString &fajl)
{
    return DefJet + QStringLiteral("Data Source=") + kovra::db::connectionValue(fajl);
}

// Builds the text from the known pairs of the pattern and the server and database of `baza`. The
// pattern "Provider=SQLOLEDB.1;User ID=ana;Password=x=y;Timeout=5" with "SRV;Initial
// Catalog=Plate" gives the provider, user, Data Source SRV and Initial Catalog Plate, with "x=y"
// as the separate password; Timeout is left out as unknown.
Konekcija serverskaKonekcija(const QString &obrazac, const QString &baza)
{
    Konekcija k;
    QStringList delovi;
    // The pattern: split at ";" as the suite writes it; a password value is
    // everything after the first "=", kept apart.
    for (const QString &deo : obrazac.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int jednako = deo.indexOf(QLatin1Char('='));
        const QString kljuc = (jednako < 0 ? deo : deo.left(jednako)).trimmed().toLower();
        const QString vrednost = jednako < 0 ? QString() : deo.mid(jednako + 1);
        if (kljuc.startsWith(QLatin1String("pass")) || kljuc == QLatin1String("pwd")) {
            // Kept untrimmed, unlike the other values, since blanks can be part of a password. If
            // the pattern has several password pairs, the last one counts.
            k.lozinka = vrednost;
            continue;
        }
        QString ime;
        // Matched by its beginning, so a longer key that starts with "user id" is also written out
        // as "User ID".
        if (kljuc.startsWith(QLatin1String("user id")))
            ime = QStringLiteral("User ID");
        for (const auto &p : poznatiKljucevi())
            if (kljuc == p.first)
                ime = p.second;
        if (!ime.isEmpty())
            delovi << ime + QLatin1Char('=') + kovra::db::connectionValue(vrednost.trimmed());
    }
    // The database: "server;Initial Catalog=db", or a bare name on the suite's server.
    QString server, katalog;
    if (baza.contains(QLatin1String("INITIAL CATALOG"), Qt::CaseInsensitive)) {
        // The text begins with a bare server name, so putting "Data Source=" in front turns
        // "SRV;Initial Catalog=Plate" into a regular list of pairs. The first value found for each
        // name is kept.
        const auto parovi = kovra::db::connectionPairs(QStringLiteral("Data Source=") + baza);
        for (const auto &p : parovi) {
            if (p.first == QLatin1String("data source") && server.isEmpty())
                server = p.second;
            else if (p.first == QLatin1String("initial catalog") && katalog.isEmpty())
                katalog = p.second;
        }
    } else if (!baza.trimmed().isEmpty()) {
        server = serverStanje().SqlServerBaze;
        katalog = baza.trimmed();
    }
    // An unknown server or database is left out entirely, not written as an empty pair.
    if (!server.isEmpty())
        delovi << QStringLiteral("Data Source=") + kovra::db::connectionValue(server);
    if (!katalog.isEmpty())
        delovi << QStringLiteral("Initial Catalog=") + kovra::db::connectionValue(katalog);
    k.tekst = delovi.join(QLatin1Char(';'));
    return k;
}

// Returns an empty Konekcija when there is no system connection, no such year, no database name,
// or when the trial open fails. A filled one has been opened successfully once, with its password
// in `lozinka` and not in `tekst`.
Konekcija KonekcijaGodine(const QString &sifra, const QString &godina)
{
    CoreState &st = state();
    if (!st.sysConn || !st.sysConn->isOpen())
        OtvoriSistemskuKonekciju();
    if (!st.sysConn)
        return {};
    QString baza, obrazacGodine;
    // A register that cannot be read is treated like a year that is not there: `baza` stays empty
    // and the empty connection is returned below.
    try {
        // The join with Firma leaves out years whose company is no longer in the register.
        auto rs = st.sysConn->query(QStringLiteral("SELECT g.Baza, g.Konekcija FROM Godine g INNER JOIN Firma f ON f.Sifra = "
                                                   "g.Sifra WHERE g.Sifra = ? AND g.Godina = ?"),
                                    {Value(sifra), Value(radnaGodina(godina).trimmed())});
        if (!rs->eof()) {
            baza = rs->value(0).toString();
            obrazacGodine = rs->value(1).toString();
        }
    } catch (const kovra::Error &) {
    }
    Konekcija k;
    if (baza.endsWith(QLatin1String(".MDB"), Qt::CaseInsensitive) || baza.trimmed().isEmpty()) {
        if (baza.trimmed().isEmpty())
            return {};
        k.tekst = jetKonekcija(kovra::paths::mapPath(baza));
    } else {
        // The year's own pattern (user and password of the year) when it
        // says enough, else the program's prefix.
        k = serverskaKonekcija(obrazacGodine.isEmpty() ? prefiksSql() : obrazacGodine, baza);
        if (!obrazacGodine.isEmpty() && k.tekst.size() <= 10)
            k = serverskaKonekcija(prefiksSql(), baza);
    }
    // Opened and closed on a local connection, just to prove that the text and the password work
    // before the caller gets them.
    try {
        kovra::db::Connection c;
        c.open(k.tekst, QString(), k.lozinka);
        c.close();
        return k;
    } catch (const kovra::Error &) {
        return {};
    }
}

// A user id of 0, or a user with no companies listed, gets the whole register; otherwise the list
// is limited to the user's codes. The codes travel as parameters, one placeholder each, so their
// number and order must match the placeholders in the text.
UpitFirmi upitFirmi(kovra::db::Connection &sys, int idKorisnika)
{
    const QStringList firme = idKorisnika ? kovra::security::UserStore::companiesIn(sys, idKorisnika) : QStringList();
    if (firme.isEmpty())
        return {QStringLiteral("SELECT * FROM Firma ORDER BY Sifra"), {}};
    kovra::db::Params p;
    for (const QString &f : firme)
        p << Value(f);
    return {QStringLiteral("SELECT * FROM Firma WHERE Sifra IN (%1) ORDER BY Sifra").arg(kovra::db::sql::placeholders(firme.size())),
            p};
}

// Brings an older register up to the present columns, group by group. One probe column stands for
// its whole group: if it is there the group is skipped, otherwise the group's missing columns are
// added and the rows already present get their starting values. Running it again on a complete
// register changes nothing.
void azurirajRegistar(kovra::db::Connection &sys)
{
    kovra::db::SchemaRegistry reg;
    registerSystemTables(reg);
    // `proba` is the column whose presence means the group is already in place, and `posle` is the
    // statement run once after the columns are added, null when none is needed. A new column needs
    // a group of its own, since adding it to an existing group would not reach registers that
    // already have that probe.
    struct Grupa {
        const char *tabela;
        const char *proba;
        QStringList kolone;
        const char *posle;
    };
    const QList<Grupa> grupe = {
        {"Firma", "Aktivno", {QStringLiteral("Aktivno")}, "UPDATE Firma SET Aktivno = ?"},
        {"Firma", "ZiroRacun1",
         {QStringLiteral("ZiroRacun1"), QStringLiteral("ZiroRacun2"), QStringLiteral("ZiroRacun3"), QStringLiteral("Banka"),
          QStringLiteral("Banka1"), QStringLiteral("Banka2"), QStringLiteral("Banka3")},
         nullptr},
        {"Firma", "Direktor",
         {QStringLiteral("Opstina"), QStringLiteral("Direktor"), QStringLiteral("PIBRadnika"), QStringLiteral("email")}, nullptr},
        {"Firma", "Konfiguracija", {QStringLiteral("Konfiguracija")}, "UPDATE Firma SET Konfiguracija = 'zeb'"},
        {"Firma", "Registracija",
         {QStringLiteral("Registracija"), QStringLiteral("DatumRegistracije"), QStringLiteral("BazaPlate")}, nullptr},
        {"Godine", "Konekcija", {QStringLiteral("Konekcija")}, nullptr},
    };
    // The condition 1 = 0 returns no rows but still the fields, so a column can be looked for
    // without reading data. Names are joined into the SQL directly and must come from the
    // constants above.
    auto ima = [&](const char *tabela, const char *kolona) {
        auto rs = sys.query(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(QLatin1String(tabela)));
        return PostojiPolje(rs, QLatin1String(kolona));
    };
    for (const Grupa &g : grupe) {
        if (ima(g.tabela, g.proba))
            continue;
        const QString tabela = QLatin1String(g.tabela);
        // A register this old lacks the flag of its years too.
        QList<QPair<QString, QString>> dodaj;
        for (const QString &k : g.kolone)
            dodaj << qMakePair(tabela, k);
        if (QLatin1String(g.proba) == QLatin1String("Aktivno") && !ima("Godine", "Aktivno"))
            dodaj << qMakePair(QStringLiteral("Godine"), QStringLiteral("Aktivno"));
        // The columns and their starting values belong together. If the probe column stayed
        // without the rest of its group, the next start would take the group as done and never add
        // the others.
        kovra::db::inTransaction(sys, [&] {
            for (const auto &tk : dodaj) {
                // Named references, not a structured binding: clang 14 cannot capture those.
                const QString &t = tk.first;
                const QString &k = tk.second;
                const kovra::db::TableDef *td = reg.table(t);
                // Every column named in the groups must also be defined by registerSystemTables
                // with exactly the same spelling, because its definition is looked up here by name
                // and used directly to write the ALTER TABLE.
                const auto it = std::find_if(td->columns.begin(), td->columns.end(),
                                             [&](const kovra::db::ColumnDef &c) { return c.name == k; });
                // Asked for each column, since an older register may already hold part of a group
                // and adding an existing column would fail.
                if (!ima(t.toLatin1().constData(), k.toLatin1().constData()))
                    sys.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                                    .arg(t, kovra::db::SchemaRegistry::columnSql(*it, sys.kind())));
            }
            // This group fills two tables and binds its value as a parameter, so it is run here
            // instead of through `posle`.
            if (QLatin1String(g.proba) == QLatin1String("Aktivno")) {
                sys.execute(QStringLiteral("UPDATE Firma SET Aktivno = ?"), {Value(true)});
                sys.execute(QStringLiteral("UPDATE Godine SET Aktivno = ?"), {Value(true)});
            } else if (g.posle) {
                sys.execute(QLatin1String(g.posle));
            }
        });
        // Added once; a column still missing is reported, never retried without end.
        if (!ima(g.tabela, g.proba))
            throw kovra::Error(kovra::ErrNo::DatabaseError,
                               QStringLiteral("Kolona %1 nije dodata u tabelu %2.").arg(QLatin1String(g.proba), tabela));
    }
}

// Sets SysConnString in the shared state and returns the location in a readable form, which
// OtvoriKnj shows in its error message. The login's store on a server comes first, then the
// SisBaza setting of the title section, then a default location.
QString sistemskaKonekcija()
{
    CoreState &st = state();
    // An office's system database on a server holds the users and the
    // register together: the register is where the login's store is, the
    // same text (its password under the same key of the protected store).
    const QString korisnici = LokalniIni(GET, QStringLiteral("Zeb ProBaza"), QStringLiteral("SisBaza")).trimmed();
    if (korisnici != QLatin1String("N") && !korisnici.isEmpty()) {
        const kovra::db::ConnectionInfo ci = kovra::db::ConnectionInfo::parse(korisnici);
        if (ci.valid && ci.kind == kovra::db::Kind::Server) {
            st.SysConnString = korisnici;
            // Host "srv", port 1433 and database "Zeb" give "srv,1433;Initial Catalog=Zeb";
            // without a port the comma part is left out.
            return ci.host + (ci.port > 0 ? QLatin1Char(',') + QString::number(ci.port) : QString())
                   + QStringLiteral(";Initial Catalog=") + ci.database;
        }
    }
    QString lokacija = IniPodesavanje(GET, sekcijaNaslova(), QStringLiteral("SisBaza")).trimmed();
    if (lokacija.isEmpty()) {
        const QString server = serverStanje().SqlServerBaze.trimmed();
        if (!server.isEmpty()) {
            lokacija = server + QStringLiteral(";Initial Catalog=ZEBSys");
        } else {
            const QString folder = st.PutanjaPodataka.isEmpty() ? kovra::paths::programFolder() : st.PutanjaPodataka;
            lokacija = QDir(kovra::paths::mapPath(folder)).filePath(systemDatabaseFileName());
        }
        // The default is saved, so later starts keep this location even if the suite's server or
        // the data folder changes afterwards.
        IniPodesavanje(WRITE, sekcijaNaslova(), QStringLiteral("SisBaza"), Value(lokacija));
    }
    if (lokacija.contains(QLatin1String(".MDB"), Qt::CaseInsensitive)) {
        st.SysConnString = jetKonekcija(kovra::paths::mapPath(lokacija));
    } else {
        QString pre = IniPodesavanje(GET, sekcijaNaslova(), QStringLiteral("KonekcijaSql")).trimmed();
        // Only the text is taken, so a password written in the pattern does not travel with it;
        // OtvoriKnj gets the password through lozinkaSistema. An empty setting is not filled in
        // here, unlike in prefiksSql.
        st.SysConnString = serverskaKonekcija(pre.isEmpty() ? DefSql : pre, lokacija).tekst;
    }
    return lokacija;
}

namespace {

// Positions the list on the code (the first row when it is not there).
void naSifru(kovra::db::Recordset &rs, const QString &sifra)
{
    if (rs.isEmptySet())
        return;
    // Starts from the first row, so the result does not depend on where the list stood before.
    rs.moveFirst();
    if (sifra.isEmpty())
        return;
    for (; !rs.eof(); rs.moveNext())
        if (rs.value(QStringLiteral("Sifra")).toString() == sifra)
            return;
    // The caller cannot tell this fallback from a match; where another company must not be taken,
    // it has to compare the code itself.
    rs.moveFirst();
}

// The recordset is opened on a plain pointer to the shared system connection, so that connection
// must stay open for as long as the list is read.
kovra::db::RecordsetPtr otvoriListu(const UpitFirmi &u)
{
    OtvoriSistemskuKonekciju();
    if (!state().sysConn)
        throw kovra::Error(kovra::ErrNo::ObjectClosed, QStringLiteral("Sistemska baza podataka nije otvorena."));
    auto rs = kovra::db::Recordset::create();
    rs->open(u.sql, state().sysConn.get(), kovra::db::LockType::Optimistic, u.parametri);
    return rs;
}

} // namespace

// An empty result can mean no text, no available store or no saved password. The key comes from
// kljucSistemskeLozinke, not from kljucLozinke, which serves the connections of the years.
QString lozinkaSistema(const QString &tekst)
{
    auto &store = kovra::security::secretStore();
    if (tekst.isEmpty() || !store.available())
        return {};
    return store.read(kljucSistemskeLozinke(tekst)).value_or(QString());
}

// True means a company was loaded and its connection settings saved. `izabrano` tells whether it
// was confirmed in the window or fixed for the user; after a cancelled window the function can
// still return true with `izabrano` false, having loaded the remembered company. On every way out
// the system connection is closed again.
bool OtvoriKnj(bool *izabrano)
{
    CoreState &st = state();
    if (izabrano)
        *izabrano = false;
    st.IniUBazi = false;
    const QString konf = sekcijaKonfiguracije();
    QString lokacija;
    try {
        // The business year.
        QString god = LokalniIni(GET, konf, QStringLiteral("Godina")).trimmed();
        // The local setting wins, then the program's setting, then 2013. Whatever is found is
        // copied to the local settings, so the next start finds it at the first step.
        if (god.isEmpty()) {
            god = IniPodesavanje(GET, konf, QStringLiteral("Godina")).trimmed();
            if (god.isEmpty()) {
                god = QStringLiteral("2013");
                IniPodesavanje(WRITE, konf, QStringLiteral("Godina"), Value(god));
            }
            LokalniIni(WRITE, konf, QStringLiteral("Godina"), Value(god));
        }
        // Must come before the company is looked up, because the query for a fixed company uses
        // RadnaGodina.
        postaviRadnuGodinu(god);

        // The system database.
        lokacija = sistemskaKonekcija();
        ZatvoriKonekciju(st.sysConn);
        st.sysConn = std::make_unique<kovra::db::Connection>();
        try {
            st.sysConn->open(st.SysConnString, QString(), lozinkaSistema(st.SysConnString));
        } catch (const kovra::Error &e) {
            // This error ends the opening at once; the working file is tried only for other
            // errors.
            if (e.number() == kovra::db::AdoErr::Fail) {
                msgBox(QStringLiteral("Nije moguće otvoriti bazu podataka (SQL SERVER nije startovan ili je nemoguće "
                                      "uspostaviti vezu sa njim)."),
                       Stil::Critical);
                st.sysConn.reset();
                return false;
            }
            loguj(QStringLiteral(".sysConn.Open"), e.number(), e.description());
            // The system tables may live in the working file of the title section.
            const QString ime = IniPodesavanje(GET, sekcijaNaslova(), QStringLiteral("ImeBaze")).trimmed();
            bool otvorena = false;
            if (!ime.isEmpty()) {
                st.TekucaBaza = ime;
                st.SysConnString = jetKonekcija(kovra::paths::mapPath(ime));
                try {
                    st.sysConn = std::make_unique<kovra::db::Connection>();
                    st.sysConn->open(st.SysConnString);
                    otvorena = true;
                } catch (const kovra::Error &e1) {
                    loguj(QStringLiteral(".sysConn.Open1"), e1.number(), e1.description());
                }
            }
            if (!otvorena) {
                // The state is read from the first failure, not from the attempt on the working
                // file, so the messages below speak of the system database itself.
                const auto *dbe = dynamic_cast<const kovra::db::DbException *>(&e);
                const QString stanje = dbe ? dbe->sqlState() : QString();
                if (!stanje.isEmpty())
                    loguj(QStringLiteral(".SQLState"), e.number(), stanje + QStringLiteral(" Opis:") + e.description());
                else
                    loguj(QStringLiteral(".Greska"), e.number(), QStringLiteral(" Opis:") + e.description());
                // State 3024 reports a missing file and 3049 a damaged one. Any other state is
                // only logged, and the function returns false without a message.
                if (stanje == QLatin1String("3024"))
                    msgBox(QStringLiteral("Ne postoji sistemska baza podataka, obratite se Vorniku za pomoć (%1)")
                               .arg(IniPodesavanje(GET, QStringLiteral("Opsti"), QStringLiteral("PodrskaAdresa"))),
                           Stil::Exclamation, QStringLiteral("Greška kod otvaranja baze podataka"));
                else if (stanje == QLatin1String("3049"))
                    msgBox(QStringLiteral("Baza podataka je ostecena zbog nepravilnog izlaza iz programa ili nestanka "
                                          "struje, pokusajte da je popravite"),
                           Stil::Critical);
                ZatvoriKonekciju(st.sysConn);
                return false;
            }
        }
        kovra::db::Connection &sys = *st.sysConn;

        QString zapamcena = LokalniIni(GET, konf, QStringLiteral("Knj")).trimmed();
        st.IniUBazi = PostojiTabela(QStringLiteral("Ini"), &sys);

        // A user bound to one company.
        bool fiksna = false;
        QString fiksnaSifra;
        int idKorisnika = 0;
        // With no user object the id stays 0, and upitFirmi then lists every company.
        if (auto *u = sigurnost().SigurnostKorisnici.get()) {
            idKorisnika = u->IdKorisnika();
            // All three conditions are needed for the binding, and an administrator is never
            // bound.
            if (!u->connectString().isEmpty() && !u->isAdministrator() && u->CheckRights(QStringLiteral("F12"), 2)) {
                fiksna = true;
                const QString sek = sekcijaFiksneFirme(u->Korisnik());
                fiksnaSifra = LokalniIni(GET, sek, QStringLiteral("KnjFixno")).trimmed();
                // The first time, the last company opened becomes the fixed one and is saved for
                // this user, so later changes of the general Knj setting do not move it. If that
                // is empty too, the same is tried again at the next start.
                if (fiksnaSifra.isEmpty()) {
                    fiksnaSifra = zapamcena;
                    LokalniIni(WRITE, sek, QStringLiteral("KnjFixno"), Value(fiksnaSifra));
                }
                zapamcena.clear();
            }
        }

        // Must run before the list is opened and Godine is queried, since an old register may lack
        // the columns read there, such as Konekcija.
        azurirajRegistar(sys);
        const UpitFirmi upit = upitFirmi(sys, idKorisnika);

        QString sifra;
        QString obrazacGodine;
        kovra::db::RecordsetPtr lista;
        if (fiksna) {
            lista = otvoriListu(upit);
            naSifru(*lista, fiksnaSifra);
            if (!lista->isEmptySet()) {
                sifra = lista->value(QStringLiteral("Sifra")).toString();
                auto g = sys.query(QStringLiteral("SELECT Baza, Konekcija FROM Godine WHERE Sifra = ? AND Godina = ?"),
                                   {Value(sifra), Value(poslodavac().RadnaGodina.trimmed())});
                if (!g->eof()) {
                    st.TekucaBaza = g->value(0).toString();
                    obrazacGodine = g->value(1).toString();
                }
                if (izabrano)
                    *izabrano = true;
            }
        } else {
            FrmKnj w(roditeljDijaloga());
            w.Prikaz(upit, zapamcena);
            if (w.OK) {
                sifra = w.Knjigovodstvo;
                obrazacGodine = w.KonekcijaGod;
                if (izabrano)
                    *izabrano = true;
            } else {
                // After a cancelled window the last company is loaded again. If its code is no
                // longer in the list, naSifru leaves the list on the first row, and here that row
                // is accepted.
                sifra = zapamcena;
            }
            lista = otvoriListu(upit);
            naSifru(*lista, sifra);
            const QString nadjena = lista->isEmptySet() ? QString() : lista->value(QStringLiteral("Sifra")).toString();
            // The company chosen is loaded, or none: never another row in its place.
            if (w.OK && nadjena != sifra) {
                kovra::db::closeRecordset(lista);
                lista.reset();
            }
            // From here on the code is that of the row the list stands on, so the right is
            // checked, and the setting saved, for the company really loaded.
            sifra = nadjena;
        }
        // Covers both an empty register and the list dropped above because the chosen company was
        // not in it.
        if (!lista || lista->isEmptySet()) {
            ZatvoriKonekciju(st.sysConn);
            if (izabrano)
                *izabrano = false;
            return false;
        }
        // The list is what the user may see; the right is checked again here,
        // where the company is opened.
        try {
            // Caught on its own so that the user reads the reason for the refusal, not the general
            // message of the outer handler. Nothing has been loaded or remembered at this point.
            proveriPravoNaFirmu(sifra);
        } catch (const kovra::Error &e) {
            msgBox(e.description(), Stil::Exclamation, QStringLiteral("Otvaranje baze podataka"));
            kovra::db::closeRecordset(lista);
            ZatvoriKonekciju(st.sysConn);
            if (izabrano)
                *izabrano = false;
            return false;
        }
        // Reads the company from the list's current row, so the list must still be open and
        // positioned on it.
        UcitajFirmu(lista.get());

        // Saved only after the right was checked, so a refused company is not offered as the last
        // one next time. The name is written before the "ODBC" prefix is cut off below, so ImeBaze
        // keeps it.
        LokalniIni(WRITE, konf, QStringLiteral("ImeBaze"), Value(st.TekucaBaza));
        LokalniIni(WRITE, konf, QStringLiteral("Knj"), Value(sifra));
        LokalniIni(WRITE, konf, QStringLiteral("Godina"), Value(poslodavac().RadnaGodina));

        // Kind and pattern of the year's database.
        const QString preSql = prefiksSql(), preJet = prefiksJet(), preOdbc = prefiksOdbc();
        // SQL is the kind for a name with neither the "ODBC" prefix nor ".MDB" in it. The year's
        // own pattern matters only for this kind, since the other two replace it with their
        // program prefix.
        QString vrsta = QStringLiteral("SQL");
        QString obrazac = preSql;
        if (!obrazacGodine.isEmpty()) {
            obrazac = obrazacGodine;
            obrazac.replace(QStringLiteral("{imebaze}"), st.TekucaBaza);
        }
        if (st.TekucaBaza.startsWith(QLatin1String("ODBC"), Qt::CaseInsensitive)) {
            vrsta = QStringLiteral("ODBC");
            // Drops "ODBC" and the one character after it: "ODBC;Plate" becomes "Plate".
            st.TekucaBaza = st.TekucaBaza.mid(5);
            obrazac = preOdbc;
        } else if (st.TekucaBaza.contains(QLatin1String(".MDB"), Qt::CaseInsensitive)) {
            vrsta = QStringLiteral("JET");
            obrazac = preJet;
        }
        // The pattern may carry the year's password, so it goes through zapisiKonekciju and not
        // straight to the settings.
        zapisiKonekciju(konf, QStringLiteral("Konekcija"), obrazac);
        LokalniIni(WRITE, konf, QStringLiteral("TipKonekcije"), Value(vrsta));
        kovra::db::closeRecordset(lista);
        ZatvoriKonekciju(st.sysConn);
        return true;
    } catch (const kovra::Error &e) {
        // Takes every kovra::Error not handled above, including a column azurirajRegistar could
        // not add. `lokacija` closes the message to show which database was meant, and is empty if
        // the failure came before it was determined.
        loguj(QStringLiteral(".errFirma"), e.number(), e.description());
        msgBox((e.number() == kovra::db::AdoErr::Fail
                    ? QStringLiteral("Podaci o korisnicima nisu trenutno dostupni. Proverite da li neko na sistemu radi "
                                     "ažuriranje podataka o korisnicima, pa pokušajte ponovo.")
                    : QStringLiteral("Ne postoje podaci o aktivnim korisnicima sistema ili su trenutno nedostupni zbog "
                                     "greške :"))
                   + QLatin1Char('\n') + lokacija,
               Stil::OKOnly);
        ZatvoriKonekciju(st.sysConn);
        return false;
    }
}

} // namespace kovra::companies
