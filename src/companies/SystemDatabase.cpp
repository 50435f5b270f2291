#include "SystemDatabase.h"

#include "core/Dnevnik.h"
#include "core/OznakaBaze.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "core/SistemskaLozinka.h"
#include "core/Startup.h"
#include "companies/Books.h"
#include "companies/NewYearServer.h"
#include "companies/schema/SystemDatabase.h"
#include "core/DatabaseChooser.h"
#include "core/DbUtil.h"
#include "core/LozinkaUnosa.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/Errors.h"
#include "platform/paths/Paths.h"
#include "platform/db/ConnectionText.h"
#include "platform/security/SecretStore.h"
#include "platform/security/Security.h"
#include "platform/security/UserStore.h"
#include "platform/types/Value.h"

#include <QDir>
#include <QRegularExpression>

namespace kovra::companies {

using kovra::Value;
using namespace kovra::core;

namespace {
const QString Sekcija = QStringLiteral("Zeb ProBaza");
const QString PrefiksSistemskeJet = QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;Data source=");

QString kljuc(const QString &tekstBezLozinke) { return kljucSistemskeLozinke(tekstBezLozinke); }
} // namespace

QString ImeKonfiguracije()
{
    const QString mu = LokalniIni(QStringLiteral("GET"), QStringLiteral("SERVER"), QStringLiteral("MultiUser")).trimmed();
    bool multi = false;
    if (mu.isEmpty())
        LokalniIni(QStringLiteral("WRITE"), QStringLiteral("SERVER"), QStringLiteral("MultiUser"), Value(QStringLiteral("False")));
    else
        multi = tekstUBool(mu).value_or(false);
    const QString naslov = state().NaslovAplikacije;
    if (!multi)
        return naslov;
    QString korisnik = QString::fromLocal8Bit(qgetenv("USER"));
    if (korisnik.isEmpty())
        korisnik = QString::fromLocal8Bit(qgetenv("USERNAME"));
    return naslov + QLatin1Char('_') + korisnik + QLatin1Char('_');
}

namespace {

// A system database made before the program marked its databases gets the
// mark here (a file only readable, or one that cannot be opened now, goes
// without; the user store says why it cannot be opened).
void oznaciSistemsku(const QString &fajl)
{
    try {
        kovra::db::Connection c;
        c.open(PrefiksSistemskeJet + fajl);
        oznaciBazuPrograma(c);
        c.close();
    } catch (const std::exception &) {
    }
}

QString folderPodatakaIliPrograma()
{
    const QString folder = state().PutanjaPodataka.isEmpty() ? kovra::paths::programFolder() : state().PutanjaPodataka;
    return kovra::paths::mapPath(folder);
}

// The system database proposed on a server: the server and login of the
// payroll entry `unos` ("server,port;Initial Catalog=db;User ID=user"),
// database "zebsys"; the default server when there is no entry.
QString predlogNaServeru(const QString &unos)
{
    if (!unos.contains(QLatin1String("Initial Catalog"), Qt::CaseInsensitive))
        return QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;")
               + QStringLiteral("Data Source=") + PodrazumevaniServer + QStringLiteral(";Initial Catalog=ZebSys");
    ServerskiUnos u = ServerskiUnos::parse(unos);
    u.baza = QStringLiteral("zebsys");
    return serverskaKonekcija(obrazacServerskogUnosa(u.tekst()), u.tekst()).tekst;
}

// The question of the system database's kind and its text: the text typed
// (with the proposal of the kind chosen), or empty when the operator
// cancelled or answered "N".
QString pitajSistemsku(const QString &unosPlata)
{
    const int odgovor = Poruka(QStringLiteral("Koji je tip Sistemske (ZebSys) baze: fajl (SQLite) ili PostgreSQL server?"),
                               Stil::YesNoCancel, QStringLiteral("Izbor tipa baze"), QStringLiteral("Fajl;Server"));
    if (odgovor != Odgovor::Yes && odgovor != Odgovor::No)
        return {};
    const QString predlog = odgovor == Odgovor::No
                                ? predlogNaServeru(unosPlata)
                                : PrefiksSistemskeJet + QDir(folderPodatakaIliPrograma()).filePath(systemDatabaseFileName());
    const QString tekst = inputBox(QStringLiteral("Unesite Konekcioni string za sistemsku bazu podataka (N ako je nemate; vidi README)"),
                                   QStringLiteral("Kovra"), predlog)
                              .trimmed();
    if (tekst.isEmpty() || tekst.startsWith(QLatin1Char('N'), Qt::CaseInsensitive))
        return {};
    return tekst;
}

// A system database on a server found empty gets every table of the blank
// one (the register and the users' tables) before anybody uses it; one that
// holds tables of another program is refused.
void pripremiNaServeru(kovra::db::Connection &c)
{
    if (c.kind() != kovra::db::Kind::Server)
        return;
    const SadrzajBaze sadrzaj = sadrzajServerskeBaze(c);
    // A payroll database has an employer table of the same name: never taken for the register.
    if (sadrzaj == SadrzajBaze::Plate)
        throw kovra::Error(kovra::ErrNo::InvalidUse,
                           QStringLiteral("Baza podataka \"%1\" je baza za obračun plata, a ne sistemska baza.").arg(c.info().database));
    if (PostojiTabela(QStringLiteral("Firma"), &c))
        return;
    if (sadrzaj != SadrzajBaze::Prazna)
        throw kovra::Error(kovra::ErrNo::InvalidUse,
                           QStringLiteral("Baza podataka \"%1\" sadrži tabele koje nisu tabele sistemske baze; program je ne "
                                          "koristi i ništa u njoj ne menja.").arg(c.info().database));
    createBlankSystem(c);
}

// The text of the system database remembered for the next start, without
// its password (which goes to the protected store).
void zapamtiSistemsku(const QString &bez, const QString &lozinka)
{
    LokalniIni(QStringLiteral("WRITE"), Sekcija, QStringLiteral("SisBaza"), Value(bez));
    auto &store = kovra::security::secretStore();
    if (!lozinka.isEmpty() && store.available())
        store.write(kljuc(bez), lozinka);
}

} // namespace

QString fajlSistemskeBaze(const QString &tekst)
{
    QString t = tekst.trimmed();
    if (t.isEmpty())
        t = LokalniIni(QStringLiteral("GET"), Sekcija, QStringLiteral("SisBaza")).trimmed();
    if (t == QLatin1String("N"))
        return {};
    if (t.isEmpty()) {
        if (state().VrstaBaze == 3)
            return {};
        QString folder = state().PutanjaPodataka;
        if (folder.isEmpty())
            folder = kovra::paths::programFolder();
        return QDir(kovra::paths::mapPath(folder)).filePath(systemDatabaseFileName());
    }
    const kovra::db::ConnectionInfo ci = kovra::db::ConnectionInfo::parse(t);
    if (!ci.valid || ci.kind != kovra::db::Kind::Embedded)
        return {};
    return kovra::paths::mapPath(ci.database);
}

QString GetZebSysConnString()
{
    const QString GET = QStringLiteral("GET"), WRITE = QStringLiteral("WRITE");
    QString tekst = LokalniIni(GET, Sekcija, QStringLiteral("SisBaza")).trimmed();
    if (tekst == QLatin1String("N"))
        return {};
    bool unet = false;
    bool upisan = false;   // typed by the operator just now (not yet the machine's store)
    if (tekst.isEmpty() && state().VrstaBaze != 3) {
        // Payroll on the embedded engine: the system database is the file
        // beside it, made blank the first time. Nothing to ask a new user.
        QString folder = state().PutanjaPodataka;
        if (folder.isEmpty())
            folder = kovra::paths::programFolder();
        try {
            const QString fajl = ensureSystemDatabase(kovra::paths::mapPath(folder));
            tekst = PrefiksSistemskeJet + fajl;
            oznaciSistemsku(fajl);
        } catch (const kovra::Error &e) {
            // The store of this machine cannot be had: never the local one in its place.
            UpisiGresku(QStringLiteral("GetZebSysConnString: ") + e.description());
            throw kovra::Error(e.number(), QStringLiteral("Sistemska baza podataka nije dostupna: ") + e.description());
        }
        unet = true;
    } else if (tekst.isEmpty()) {
        tekst = pitajSistemsku(state().TekucaBaza);
        if (tekst.isEmpty()) {
            LokalniIni(WRITE, Sekcija, QStringLiteral("SisBaza"), Value(QStringLiteral("N")));
            return {};
        }
        unet = true;
        upisan = true;
    }
    // The password never stays in the settings: it is kept in the protected store.
    QString lozinka;
    const QString bez = kovra::db::withoutPassword(tekst, &lozinka).trimmed();
    auto &store = kovra::security::secretStore();
    if (lozinka.isEmpty() && store.available())
        lozinka = store.read(kljuc(bez)).value_or(QString());
    try {
        auto &sys = state().sysConn;
        if (sys)
            sys->close();
        sys = std::make_unique<kovra::db::Connection>();
        sys->open(bez, QString(), lozinka);
        if (upisan)
            pripremiNaServeru(*sys);
        sys->close();
    } catch (const kovra::Error &e) {
        if (!upisan) {
            // The configured store does not open: the users are there, so
            // no other store may stand in for it (the caller refuses the login).
            UpisiGresku(QStringLiteral("GetZebSysConnString: ") + kovra::db::scrubSecrets(e.description()));
            throw kovra::Error(e.number(), QStringLiteral("Sistemska baza podataka nije dostupna: ")
                                               + kovra::db::scrubSecrets(e.description()));
        }
        if (e.number() == kovra::db::AdoErr::Fail)
            msgBox(QStringLiteral("Nije moguće otvoriti sistemsku bazu podataka."), Stil::Critical);
        else
            PrijaviGresku(QStringLiteral("GetZebSysConnString"), e.number(), e.description(), true, false);
        return {};
    }
    if (unet) {
        zapamtiSistemsku(bez, lozinka);
    } else if (bez != tekst) {
        // A stored text that still held a password is written back without it.
        if (store.available())
            store.write(kljuc(bez), lozinka);
        LokalniIni(WRITE, Sekcija, QStringLiteral("SisBaza"), Value(bez));
    }
    // The user store takes one text; the password goes in as a quoted value,
    // so nothing in it can add a key of its own.
    return lozinka.isEmpty() ? bez : bez + QStringLiteral(";Password=") + kovra::db::connectionValue(lozinka);
}

bool SistemskaNaServeru(const QString &unosPlata)
{
    const QString naslov = QStringLiteral("Sistemska baza");
    // Where the users live is the administrator's decision.
    auto *korisnici = sigurnost().SigurnostKorisnici.get();
    if (!korisnici || !korisnici->isAdministrator()) {
        core::zapisiUDnevnik(naslov, QStringLiteral("odbijeno: nije administrator"));
        msgBox(QStringLiteral("Mesto sistemske baze (korisnici, prava i registar firmi) menja samo administrator programa."),
               Stil::Exclamation, naslov);
        return false;
    }
    const QString tekst = pitajSistemsku(unosPlata.isEmpty() ? state().TekucaBaza : unosPlata);
    if (tekst.isEmpty())
        return false;
    QString lozinka;
    const QString bez = kovra::db::withoutPassword(tekst, &lozinka).trimmed();
    const kovra::db::ConnectionInfo ci = kovra::db::ConnectionInfo::parse(bez);
    if (lozinka.isEmpty() && ci.valid && ci.kind == kovra::db::Kind::Server && !ci.user.isEmpty()) {
        auto &store = kovra::security::secretStore();
        if (store.available())
            lozinka = store.read(kljuc(bez)).value_or(QString());
        if (lozinka.isEmpty()) {
            // The same login as the payroll entry's: its kept password, else asked as the chooser asks.
            ServerskiUnos u;
            u.server = ci.port > 0 ? ci.host + QLatin1Char(',') + QString::number(ci.port) : ci.host;
            u.baza = ci.database;
            u.korisnik = ci.user;
            const ServerskiUnos plata = ServerskiUnos::parse(unosPlata.isEmpty() ? state().TekucaBaza : unosPlata);
            lozinka = plata.server == u.server && plata.korisnik == u.korisnik ? lozinkaUnosa(plata.tekst())
                                                                                : lozinkaUnosa(u.tekst());
        }
    }
    int korisnikaTamo = 0;
    try {
        kovra::db::Connection c;
        c.open(bez, QString(), lozinka);
        if (c.kind() == kovra::db::Kind::Server)
            pripremiNaServeru(c);
        else if (!PostojiTabela(QStringLiteral("Firma"), &c))
            throw kovra::Error(kovra::ErrNo::InvalidUse, QStringLiteral("Baza podataka nije sistemska baza programa."));
        korisnikaTamo = kovra::security::UserStore::usersIn(c);
        c.close();
    } catch (const kovra::Error &e) {
        const QString zasto = kovra::db::scrubSecrets(e.description());
        core::zapisiUDnevnik(naslov, QStringLiteral("odbijeno: ") + kovra::db::scrubSecrets(bez) + QStringLiteral(": ") + zasto);
        msgBox(QStringLiteral("Nije moguće otvoriti sistemsku bazu podataka.\n") + zasto, Stil::Critical, naslov);
        return false;
    }
    // A store that has users of its own takes none of this workstation's:
    // said before anything is remembered, and only on the administrator's yes.
    if (korisnikaTamo > 0
        && Poruka(QStringLiteral("Sistemska baza\n%1\nveć ima svoje korisnike (%2).\n\nKorisnici ove radne stanice, "
                                 "njihova prava i firme ne prelaze u nju: od sledećeg pokretanja prijavljujete se "
                                 "korisnikom te baze i važe prava koja su u njoj upisana. Dosadašnja baza korisnika "
                                 "ostaje kakva je.\n\nDa li da od sledećeg pokretanja program koristi tu bazu?")
                      .arg(kovra::db::scrubSecrets(bez))
                      .arg(korisnikaTamo),
                  Stil::YesNo | Stil::Question | Stil::DefaultButton2, naslov)
               != Odgovor::Yes) {
        core::zapisiUDnevnik(naslov, QStringLiteral("odustao: %1 već ima korisnike").arg(kovra::db::scrubSecrets(bez)));
        return false;
    }
    zapamtiSistemsku(bez, lozinka);
    core::zapisiUDnevnik(naslov, QStringLiteral("korisnici i registar firmi od sledećeg pokretanja: ") + kovra::db::scrubSecrets(bez)
                                     + (korisnikaTamo > 0 ? QStringLiteral(" (korisnici te baze)")
                                                          : QStringLiteral(" (korisnici prelaze s pravima i firmama)")));
    msgBox(korisnikaTamo > 0
               ? QStringLiteral("Od sledećeg pokretanja programa korisnici, njihova prava i registar firmi su u sistemskoj "
                                "bazi\n%1.\n\nPrijavljujete se korisnikom te baze.")
                     .arg(kovra::db::scrubSecrets(bez))
               : QStringLiteral("Od sledećeg pokretanja programa korisnici, njihova prava i registar firmi su u sistemskoj "
                                "bazi\n%1.\n\nKorisnici ove radne stanice prelaze u nju pri sledećoj prijavi, sa svim "
                                "pravima, firmama koje otvaraju i dnevnikom rada.")
                     .arg(kovra::db::scrubSecrets(bez)),
           Stil::Information, naslov);
    return true;
}

} // namespace kovra::companies
