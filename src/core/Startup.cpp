#include "Startup.h"

#include "BazaKorisnika.h"

#include "Compaction.h"
#include "CoreState.h"
#include "DatabaseChooser.h"
#include "Dialogs.h"
#include "Dnevnik.h"
#include "ErrorReport.h"
#include "KljucInstalacije.h"
#include "Options.h"
#include "Settings.h"
#include "SistemskaLozinka.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/ConnectionText.h"
#include "platform/db/Errors.h"
#include "platform/security/SecretStore.h"
#include "platform/security/UserStore.h"
#include "platform/paths/Paths.h"
#include "platform/types/Error.h"
#include "platform/types/Value.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QVersionNumber>

namespace kovra::core {

using kovra::Value;

namespace {

const QString GET = QStringLiteral("GET");
const QString WRITE = QStringLiteral("WRITE");

bool administratorBioOtvoren()
{
    return LokalniIni(GET, QStringLiteral("Sigurnost"), QStringLiteral("AdministratorOtvoren")).trimmed()
           == QLatin1String("1");
}

struct Kraj {};   // the program ends at once
struct PrijavaIspocetka {};   // the user store was brought back: the login starts again

class Pokretanje {
public:
    IshodStarta run();

private:
    // A step: in fatal mode its failure reaches the fatal handler; in
    // continue mode it is skipped.
    template <typename F>
    void korak(F &&f)
    {
        if (m_fatal) {
            f();
            return;
        }
        try {
            f();
        } catch (const Kraj &) {
            throw;
        } catch (...) {
        }
    }
    void m1();
    void fatalna(long broj, const QString &opis);
    void nemaKomponente();
    bool sigurnostKorisnika();
    void jednoMestoKorisnika(const QString &sis);
    [[noreturn]] void odbijBazuKorisnika(StanjeBazeKorisnika stanje, const QString &sis, bool sistemska);
    void prijava();
    void prijavaJednom();
    void proveriBazuKorisnika(const QString &sis);

    bool m_fatal = true;
    std::unique_ptr<kovra::security::Audit> napraviDnevnik(bool uSkladiste);
    QString m_vracenaBaza;   // what the restore of the user store did, for the trail
    QString m_popravljenaBaza;   // what the repair of the user store did, for the trail
    StartServisi &sv = startServisi();
    CoreState &st = state();
};

void Pokretanje::m1()
{
    msgBox(StartTekst::M1, Stil::OKOnly, st.NaslovAplikacije);
    throw Kraj{};
}

void Pokretanje::fatalna(long broj, const QString &opis)
{
    msgBox(StartTekst::Fatalna + QLatin1Char('\n') + QString::number(broj) + QLatin1Char(' ') + opis,
           Stil::Critical, st.NaslovAplikacije);
    if (sv.oslobodiGlavnu)
        sv.oslobodiGlavnu();
    sigurnost().SigurnostKorisnici.reset();
    sigurnost().SigurnostDnevnik.reset();
}

void Pokretanje::nemaKomponente()
{
    if (sv.zatvoriForme) {
        try {
            sv.zatvoriForme();
        } catch (...) {
        }
    }
    sigurnost().SigurnostKorisnici.reset();
    sigurnost().SigurnostDnevnik.reset();
    msgBox(StartTekst::NemaKomponente + st.TelefonPodrske, Stil::Information, QStringLiteral("Kovra"));
    if (sv.azurirajProgram) {
        try {
            sv.azurirajProgram();
        } catch (...) {
        }
    }
    throw Kraj{};
}

// The users of a machine live in one place. When the store's place has
// changed since the last start (the system database appeared beside an
// embedded payroll database, or another was configured), a new store
// without users takes every user of the old one with their rights, the
// companies each may open and the trail, in one transaction; a move
// that cannot be made is refused, and so is the login. A store that already
// has users is taken as it is; the old one is left untouched either way.
void Pokretanje::jednoMestoKorisnika(const QString &sis)
{
    const QString Lokalna = QStringLiteral("lokalna");
    QString lozinkaSada;
    const QString mesto = sis.isEmpty() ? Lokalna : kovra::db::withoutPassword(sis, &lozinkaSada).trimmed();
    QString bilo = LokalniIni(GET, QStringLiteral("Sigurnost"), QStringLiteral("BazaKorisnika")).trimmed();
    // A machine from before the place was remembered: its users were local
    // when the local users database is there.
    if (bilo.isEmpty() && QFileInfo::exists(kovra::security::UserStore::localStorePath()))
        bilo = Lokalna;
    if (!bilo.isEmpty() && bilo != mesto) {
        try {
            auto nova = sigurnost().SigurnostKorisnici->store();
            if (nova && nova->userCount() == 0) {
                QString tekst;
                if (bilo != Lokalna) {
                    tekst = bilo;
                    auto &tajne = kovra::security::secretStore();
                    const QString lozinka = tajne.available()
                                                ? tajne.read(kljucSistemskeLozinke(bilo)).value_or(QString())
                                                : QString();
                    if (!lozinka.isEmpty())
                        tekst += QStringLiteral(";Password=") + kovra::db::connectionValue(lozinka);
                }
                if (bilo != Lokalna || QFileInfo::exists(kovra::security::UserStore::localStorePath())) {
                    auto stara = kovra::security::UserStore::open(tekst);
                    if (stara->userCount() > 0) {
                        const int n = nova->takeUsersFrom(*stara);
                        nova->appendAudit(QString(), st.NaslovAplikacije, QStringLiteral("Baza korisnika"),
                                          QStringLiteral("preneto korisnika: %1, s pravima, firmama i dnevnikom, iz %2")
                                              .arg(n)
                                              .arg(kovra::db::scrubSecrets(bilo)));
                        UpisiGresku(QStringLiteral("Sigurnost: korisnici preneti iz ") + kovra::db::scrubSecrets(bilo)
                                    + QStringLiteral(" u ") + kovra::db::scrubSecrets(mesto));
                    }
                }
            }
        } catch (const kovra::Error &e) {
            UpisiGresku(QStringLiteral("Sigurnost: korisnici nisu preneti: ") + kovra::db::scrubSecrets(e.description()));
            sigurnost().SigurnostKorisnici.reset();
            msgBox(QStringLiteral("Baza korisnika je promenila mesto, a korisnike nije bilo moguće preneti u novu (%1). "
                                  "Prijava nije moguća; stara baza korisnika je ostala kakva je bila.")
                       .arg(kovra::db::scrubSecrets(e.description())),
                   Stil::Critical, QStringLiteral("Prijava"));
            throw Kraj{};
        }
    }
    LokalniIni(WRITE, QStringLiteral("Sigurnost"), QStringLiteral("BazaKorisnika"), Value(mesto));
}

// The login refused for the user store. A store that is gone, found empty
// or damaged may be brought back from an archive from here (an administrator
// locked out has no other way in): the login then starts again, against the
// restored store. One that is busy or does not answer is left alone, and
// so is the local users database of a machine without a system database
// (no archive holds it).
void Pokretanje::odbijBazuKorisnika(StanjeBazeKorisnika stanje, const QString &sis, bool sistemska)
{
    auto &s = sigurnost();
    s.SigurnostKorisnici.reset();
    s.SigurnostDnevnik.reset();
    const QString poruka = porukaBazeKorisnika(stanje, sis);
    const bool izgubljena = stanje == StanjeBazeKorisnika::Nedostaje || stanje == StanjeBazeKorisnika::Prazna
                            || stanje == StanjeBazeKorisnika::PraznaUzPodatke || stanje == StanjeBazeKorisnika::Ostecena;
    const kovra::db::ConnectionInfo ci = kovra::db::ConnectionInfo::parse(sis);
    const bool fajl = sis.trimmed().isEmpty() || ci.kind == kovra::db::Kind::Embedded;
    if (!izgubljena || !fajl || !sistemska || !sv.vratiBazuKorisnika) {
        msgBox(poruka, Stil::Critical, QStringLiteral("Prijava"));
        throw Kraj{};
    }
    const int odgovor = Poruka(poruka + QStringLiteral("\n\nBazu korisnika možete vratiti iz arhive i odavde: \"Vrati iz "
                                                       "arhive\", pa izaberite arhivu. Prijava zatim počinje iznova, "
                                                       "s korisnicima i lozinkama vraćene baze."),
                               Stil::YesNo | Stil::Critical | Stil::DefaultButton2, QStringLiteral("Prijava"),
                               QStringLiteral("Vrati iz arhive;Zatvori"));
    if (odgovor != Odgovor::Yes)
        throw Kraj{};
    // Nothing of this process may hold the database the restore replaces.
    if (st.sysConn)
        st.sysConn->close();
    QString ishod;
    bool vracena = false;
    try {
        vracena = sv.vratiBazuKorisnika(sis, &ishod);
    } catch (const kovra::Error &e) {
        ishod = e.description();
    }
    if (!vracena) {
        if (!ishod.isEmpty()) {
            UpisiGresku(QStringLiteral("Sigurnost: baza korisnika nije vraćena iz arhive: ") + ishod);
            // Nobody is logged in and the store is lost: the refusal goes to
            // the security log of the data folder.
            napraviDnevnik(false)->WriteLog(QStringLiteral("Vraćanje baze korisnika"),
                                            QStringLiteral("odbijeno: ") + QString(ishod).replace(QLatin1Char('\n'), QLatin1Char(' ')));
            msgBox(QStringLiteral("Baza korisnika nije vraćena iz arhive, pa prijava nije moguća.\n") + ishod,
                   Stil::Critical, QStringLiteral("Prijava"));
        }
        throw Kraj{};
    }
    // Written into the restored store's trail as soon as it is open.
    m_vracenaBaza = ishod;
    msgBox(ishod + QStringLiteral("\n\nPrijavite se korisnikom vraćene baze."), Stil::Information,
           QStringLiteral("Prijava"));
    throw PrijavaIspocetka{};
}

// An embedded store is read whole before anyone logs in against it, as a
// payroll database is at its opening: a damaged one is repaired (the damaged
// file kept beside it) before the login, and one that cannot be repaired is
// refused as damaged, with its restore from the archive.
void Pokretanje::proveriBazuKorisnika(const QString &sis)
{
    const kovra::db::ConnectionInfo ci = kovra::db::ConnectionInfo::parse(sis);
    if (sis.trimmed().isEmpty() || ci.kind != kovra::db::Kind::Embedded)
        return;
    const QString fajl = kovra::paths::mapPath(ci.database);
    if (!QFileInfo(fajl).isFile())
        return;
    QString nalaz;
    try {
        kovra::db::Connection c;
        c.open(sis);
        nalaz = c.scalar(QStringLiteral("PRAGMA quick_check(1)")).toString().trimmed();
        c.close();
    } catch (const kovra::db::DbException &e) {
        // Only damage is repaired here: a store that is busy or cannot be
        // reached is the login's to tell.
        if (kovra::db::failureOf(e.dbError()) != kovra::db::Failure::Damaged)
            return;
        nalaz = e.dbError().engineText.isEmpty() ? e.description() : e.dbError().engineText;
    } catch (const kovra::Error &) {
        return;
    }
    if (nalaz.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0)
        return;
    const QString ime = QDir::toNativeSeparators(fajl);
    UpisiGresku(QStringLiteral("Sigurnost: baza korisnika %1 je oštećena: %2").arg(ime, nalaz));
    // Nothing of this process may hold the file the repair writes.
    if (st.sysConn)
        st.sysConn->close();
    const PopravkaFajla p = popraviFajlBaze(fajl);
    if (!p.uspela) {
        UpisiGresku(QStringLiteral("Sigurnost: baza korisnika %1 nije popravljena: %2").arg(ime, p.razlog));
        odbijBazuKorisnika(p.uUpotrebi ? StanjeBazeKorisnika::Zauzeta : StanjeBazeKorisnika::Ostecena, sis, true);
    }
    m_popravljenaBaza = QStringLiteral("%1 popravljena; oštećena baza sačuvana kao %2")
                            .arg(ime, QDir::toNativeSeparators(p.original));
    msgBox(QStringLiteral("Baza korisnika programa (%1) je bila oštećena. Program ju je popravio; oštećena baza je "
                          "sačuvana kao %2. Ako posle prijave nešto od korisnika ili prava nedostaje, administrator "
                          "je vraća iz arhive (\"Snimanje podataka\", \"Vrati iz arhive\").")
               .arg(ime, QDir::toNativeSeparators(p.original)),
           Stil::Information, QStringLiteral("Prijava"));
}

// Step 17. False when the component is missing.
bool Pokretanje::sigurnostKorisnika()
{
    auto &s = sigurnost();
    try {
        s.SigurnostKorisnici = sv.napraviKorisnike ? sv.napraviKorisnike() : nullptr;
    } catch (...) {
        s.SigurnostKorisnici.reset();
    }
    if (!s.SigurnostKorisnici)
        return false;
    s.SigurnostKorisnici->AppTitle = st.NaslovAplikacije;
    s.SigurnostKorisnici->VerzijaPrg = verzijaPrograma();
    s.SigurnostKorisnici->VerzijaPrgStr = StartTekst::VerzijaPrgStr;
    kovra::security::AdminMarker marker;
    // The local settings lost (with the data folder they sit in, or alone):
    // the companies' payroll databases still there say that this machine had
    // users, and a first administrator would take their data over.
    marker.everCreated = [folder = kovra::paths::mapPath(st.PutanjaPodataka)] {
        return administratorBioOtvoren() || !bazePlataUFolderu(folder).isEmpty();
    };
    marker.recordCreated = [] {
        LokalniIni(WRITE, QStringLiteral("Sigurnost"), QStringLiteral("AdministratorOtvoren"), Value(QStringLiteral("1")));
    };
    s.SigurnostKorisnici->setAdminMarker(std::move(marker));
    // The user store of this machine that cannot be opened is a damaged
    // store: the login is refused, never handed to another store.
    QString sis;
    // Each cause its own message: a store that is gone or damaged is brought
    // back from an archive, one that is busy or unreachable is left alone.
    auto odbij = [&](const QString &zasto) {
        UpisiGresku(QStringLiteral("Sigurnost: ") + zasto);
        // The store's text when it was had; else the engine's word alone.
        odbijBazuKorisnika(stanjeBazeKorisnika(sis, zasto), sis, true);
    };
    try {
        sis = sv.getZebSysConnString ? sv.getZebSysConnString() : QString();
    } catch (const kovra::Error &e) {
        odbij(e.description());
    }
    proveriBazuKorisnika(sis);
    // The user store is opened here: a local store that cannot be made
    // leaves the component unable to work, as if it were missing.
    try {
        s.SigurnostKorisnici->setConnectString(sis);
    } catch (const kovra::Error &e) {
        if (!sis.isEmpty())
            odbij(e.description());
        UpisiGresku(QStringLiteral("Sigurnost: ") + e.description());
        return false;
    }
    jednoMestoKorisnika(sis);
    return true;
}

// Steps 17 to 19: the security objects and the login. A failed login ends
// the program; three wrong answers and a damaged user store say so first.
// A user store brought back from an archive at its refusal starts it again.
void Pokretanje::prijava()
{
    for (;;) {
        try {
            prijavaJednom();
            return;
        } catch (const PrijavaIspocetka &) {
        }
    }
}

void Pokretanje::prijavaJednom()
{
    // 17. The login comes before any database work: a missing component
    // always gets its own message and the update hand-off.
    if (!sigurnostKorisnika())
        nemaKomponente();
    // 18
    auto &s = sigurnost();
    korak([&] { s.SigurnostDnevnik = napraviDnevnik(true); });
    // A user store restored at the login's refusal: the restore goes into
    // the restored store's trail and the log once the login is over, with
    // whoever then logged in (or tried to).
    auto zapisiVracanje = [&](const QString &korisnik) {
        if (m_vracenaBaza.isEmpty() || !s.SigurnostDnevnik)
            return;
        s.SigurnostDnevnik->setUser(korisnik);
        zapisiUDnevnik(QStringLiteral("Vraćanje baze korisnika"), QString(m_vracenaBaza).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        m_vracenaBaza.clear();
    };
    // 19: any failure of the login counts as a failed login.
    bool prijavljen = false;
    try {
        prijavljen = s.SigurnostKorisnici->Login();
    } catch (...) {
        prijavljen = false;
    }
    if (!prijavljen) {
        using kovra::security::LoginFailure;
        const LoginFailure zasto = s.SigurnostKorisnici->lastFailure();
        zapisiVracanje(s.SigurnostKorisnici->triedNames().join(QStringLiteral(", ")));
        if (s.SigurnostDnevnik) {
            // The names that were tried stay in the trail.
            s.SigurnostDnevnik->setUser(s.SigurnostKorisnici->triedNames().join(QStringLiteral(", ")));
            zapisiUDnevnik(QStringLiteral("Prijava"), zasto == LoginFailure::StoreDamaged ? QStringLiteral("Baza korisnika")
                                                                                          : QStringLiteral("Neispravan"));
        }
        if (zasto == LoginFailure::TooManyAttempts)
            msgBox(kovra::security::Tekst::PrijavaNeuspela, Stil::Critical, QStringLiteral("Prijava"));
        else if (zasto == LoginFailure::StoreDamaged) {
            // Found empty where an administrator was made before, or where
            // companies' data are: gone and made anew, or emptied; brought
            // back from an archive.
            const QString tekst = s.SigurnostKorisnici->connectString();
            odbijBazuKorisnika(administratorBioOtvoren() ? StanjeBazeKorisnika::Prazna
                                                         : StanjeBazeKorisnika::PraznaUzPodatke,
                               tekst, !tekst.trimmed().isEmpty());
        }
        throw Kraj{};
    }
    st.ImeKorisnika = s.SigurnostKorisnici->ime();
    // Someone logged in: this machine has users from now on, whatever
    // became of its payroll databases.
    if (!administratorBioOtvoren())
        LokalniIni(WRITE, QStringLiteral("Sigurnost"), QStringLiteral("AdministratorOtvoren"), Value(QStringLiteral("1")));
    if (!m_popravljenaBaza.isEmpty() && s.SigurnostDnevnik) {
        s.SigurnostDnevnik->setUser(st.ImeKorisnika);
        zapisiUDnevnik(QStringLiteral("Popravka baze korisnika"), m_popravljenaBaza);
    }
    m_popravljenaBaza.clear();
    zapisiVracanje(st.ImeKorisnika);
    if (s.SigurnostDnevnik) {
        // Refused tries before the good one are as much the trail's as a
        // login that failed altogether.
        const QStringList odbijeni = s.SigurnostKorisnici->triedNames();
        if (!odbijeni.isEmpty()) {
            s.SigurnostDnevnik->setUser(odbijeni.join(QStringLiteral(", ")));
            zapisiUDnevnik(QStringLiteral("Prijava"), QStringLiteral("Neispravan"));
        }
        s.SigurnostDnevnik->setUser(st.ImeKorisnika);
        zapisiUDnevnik(QStringLiteral("Prijava"), QStringLiteral("OK"));
    }
}

// The audit object: the security log in the data folder (the root until one
// is known), and the user store's trail when `uSkladiste`.
std::unique_ptr<kovra::security::Audit> Pokretanje::napraviDnevnik(bool uSkladiste)
{
    auto d = std::make_unique<kovra::security::Audit>();
    const QString ime = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    d->FileHeader = ime.isEmpty() ? QStringLiteral("kovra") : ime;
    const QString folder = st.PutanjaPodataka.isEmpty() ? kovra::paths::root() : kovra::paths::mapPath(st.PutanjaPodataka);
    d->FileName = QDir(folder).filePath(d->FileHeader + QStringLiteral(".log"));
    if (uSkladiste && sigurnost().SigurnostKorisnici)
        d->setStore(sigurnost().SigurnostKorisnici->store());
    return d;
}

IshodStarta Pokretanje::run()
{
    try {
        // 1-3
        m_fatal = true;
        kovra::paths::usePrivateFileMode();
        st.plateConn = std::make_unique<kovra::db::Connection>();
        startStanje().OtvaranjeGodinaDozvoljeno = true;
        resetujOpcije();
        UcitajTelefonPodrske();
        // 4-5
        if (sv.prikaziSplash)
            sv.prikaziSplash();
        QCoreApplication::processEvents();
        // 6
        if (sv.napraviGlavnu)
            sv.napraviGlavnu();
        // 7. The local settings folder is made on a first run: the settings
        // store never makes folders, and without it nothing would be remembered.
        QDir().mkpath(QFileInfo(lokalniFajl()).absolutePath());
        st.PutanjaPodataka = LokalniIni(GET, QStringLiteral("PlateBaza"), QStringLiteral("PutBazePlate")).trimmed();
        if (st.PutanjaPodataka.isEmpty()) {
            st.PutanjaPodataka = podrazumevaniFolderPodataka();
            LokalniIni(WRITE, QStringLiteral("PlateBaza"), QStringLiteral("PutBazePlate"), Value(st.PutanjaPodataka));
        }
        QDir().mkpath(kovra::paths::mapPath(st.PutanjaPodataka));
        if (sv.pripremiFolder)
            sv.pripremiFolder(kovra::paths::mapPath(st.PutanjaPodataka));
        // The installation's key is made (or moved out of the local settings)
        // here, once a start; whatever marks or checks a copy later only
        // reads it. What is wrong with it goes to the data folder's log.
        if (const QString kljuc = pripremiKljucInstalacije(); !kljuc.isEmpty())
            UpisiGresku(QStringLiteral("Sigurnost: ") + kljuc);
        // 8, first half: the stored name tells the kind of database (and so
        // where the users live) without opening anything.
        st.TekucaBaza = LokalniIni(GET, QStringLiteral("PlateBaza"), QStringLiteral("ImeBazePlata")).trimmed();
        if (!st.TekucaBaza.isEmpty()) {
            // A stored entry that still holds a password gives it up to the
            // protected store and is written back without it.
            const QString bez = skloniLozinku(st.TekucaBaza);
            if (bez != st.TekucaBaza) {
                st.TekucaBaza = bez;
                LokalniIni(WRITE, QStringLiteral("PlateBaza"), QStringLiteral("ImeBazePlata"), Value(bez));
            }
            st.VrstaBaze = st.TekucaBaza.right(4).compare(QLatin1String(".MDB"), Qt::CaseInsensitive) == 0 ? 1 : 3;
        }
        // 16-19: the user logs in before any payroll database is opened,
        // upgraded or written (the employer window, the schema upgrade and
        // the rate changes all write).
        korak([&] {
            if (sv.zatvoriSplash)
                sv.zatvoriSplash();
        });
        prijava();
        // 8, second half
        bool izabranaSada = false;
        if (st.TekucaBaza.isEmpty()) {
            if (!IzaberiBazu())
                m1();
            izabranaSada = true;
        }
        // 9
        const QString pto = LokalniIni(GET, QStringLiteral("Opsti"), QStringLiteral("PutniTroskoviOslobodjeni")).trimmed();
        if (pto.isEmpty()) {
            LokalniIni(WRITE, QStringLiteral("Opsti"), QStringLiteral("PutniTroskoviOslobodjeni"), Value(QStringLiteral("0")));
            opcije().cPutniTroskoviOslobodjeni = kovra::Money();
        } else {
            opcije().cPutniTroskoviOslobodjeni = Value(pto).toMoney();
        }
        // 10
        st.FajlIzvestaja = IniPodesavanje(GET, QStringLiteral("Report"), QStringLiteral("ImeXml")).trimmed();
        if (st.FajlIzvestaja.isEmpty()) {
            st.FajlIzvestaja = QStringLiteral("DevavUVA.xml");
            IniPodesavanje(WRITE, QStringLiteral("Report"), QStringLiteral("ImeXml"), Value(st.FajlIzvestaja));
        }
        // 11
        if (izabranaSada && st.plateConn && st.plateConn->isOpen()) {
            UcitajPodesavanja();
        } else {
            konekcijaPocetka();
            m_fatal = false;
            bool otvorena = false;
            try {
                otvoriPlateConn();
                otvorena = true;
            } catch (const kovra::Error &e) {
                // Reported, then the chooser is offered.
                prijaviNeotvorenuBazu(QStringLiteral("Main"), e);
            }
            if (!otvorena) {
                if (!IzaberiBazu())
                    m1();
            }
            korak([&] { UcitajPodesavanja(); });
        }
        // 12
        st.VrstaZaglavlja = 3;
        // 13
        korak([&] {
            if (sv.proveriKredite)
                sv.proveriKredite();
        });
        // 14
        korak([&] {
            if (sv.glavnaUcitana && !sv.glavnaUcitana() && sv.ucitajGlavnu)
                sv.ucitajGlavnu();
        });
        // 15
        korak([&] {
            if (sv.naslovGlavne)
                sv.naslovGlavne(naslovGlavnogProzora());
        });
        // 20
        if (sv.prikaziGlavnu)
            sv.prikaziGlavnu();
        startStanje().fatalniMod = m_fatal;
        return IshodStarta::Pokrenut;
    } catch (const Kraj &) {
        startStanje().fatalniMod = m_fatal;
        return IshodStarta::Kraj;
    } catch (const kovra::Error &e) {
        startStanje().fatalniMod = m_fatal;
        fatalna(e.number(), e.description());
        return IshodStarta::Kraj;
    } catch (const std::exception &e) {
        startStanje().fatalniMod = m_fatal;
        fatalna(0, QString::fromLocal8Bit(e.what()));
        return IshodStarta::Kraj;
    }
}

} // namespace

StartServisi &startServisi()
{
    static StartServisi s;
    return s;
}

Sigurnost &sigurnost()
{
    static Sigurnost s;
    return s;
}

StartStanje &startStanje()
{
    static StartStanje s;
    return s;
}

IshodStarta Main()
{
    Pokretanje p;
    return p.run();
}

QString verzijaPrograma()
{
    const QVersionNumber v = QVersionNumber::fromString(QCoreApplication::applicationVersion());
    if (v.isNull())
        return QStringLiteral("1.0.0");
    return QStringLiteral("%1.%2.%3").arg(v.majorVersion()).arg(v.minorVersion()).arg(v.microVersion());
}

QString kratkoImeBaze(const QString &baza, int najvise)
{
    const QString t = baza.trimmed();
    // A connection text: the server and the database, never its other keys.
    if (t.contains(QLatin1Char('=')) && t.contains(QLatin1Char(';'))) {
        const kovra::db::ConnectionInfo ci = kovra::db::ConnectionInfo::parse(t);
        if (ci.valid) {
            const QString gde = !ci.host.isEmpty() ? ci.host : ci.dsn;
            const QString ime = ci.kind == kovra::db::Kind::Embedded ? kratkoImeBaze(ci.database, najvise) : ci.database;
            return gde.isEmpty() ? ime : ime.isEmpty() ? gde : gde + QLatin1Char('/') + ime;
        }
    }
    if (t.size() <= najvise)
        return t;
    // A path: the file's whole name and as many of its folders as fit,
    // shortened at the start.
    const QChar kosa = t.contains(QLatin1Char('\\')) && !t.contains(QLatin1Char('/')) ? QLatin1Char('\\') : QLatin1Char('/');
    const QStringList delovi = t.split(kosa, Qt::SkipEmptyParts);
    if (delovi.isEmpty())
        return t;
    QString out = delovi.last();
    for (int i = delovi.size() - 2; i >= 0; --i) {
        const QString sa = delovi.at(i) + kosa + out;
        if (sa.size() + 2 > najvise)
            break;
        out = sa;
    }
    return QStringLiteral("…") + kosa + out;
}

QString naslovGlavnogProzora()
{
    return QStringLiteral("Kovra - ") + poslodavac().FirmaNaziv + QStringLiteral(" (")
           + kratkoImeBaze(state().TekucaBaza, 40) + QLatin1Char(')');
}

QString podrazumevaniFolderPodataka()
{
    return kovra::paths::mapPath(QStringLiteral("C:\\VudIri"));
}

QString folderZaSnimanje()
{
    const QString p = state().PutanjaPodataka;
    return !p.isEmpty() && QDir(p).exists() ? p : podrazumevaniFolderPodataka();
}

QString konekcijaPocetka()
{
    CoreState &st = state();
    const bool access = st.TekucaBaza.right(4).compare(QLatin1String(".MDB"), Qt::CaseInsensitive) == 0;
    const QString sacuvana = LokalniIni(GET, QStringLiteral("PlateBaza"), QStringLiteral("KonekcijaPlate")).trimmed();
    QString prefiks;
    if (access) {
        st.VrstaBaze = 1;
        prefiks = PrefiksJet;
        if (sacuvana.isEmpty())
            LokalniIni(WRITE, QStringLiteral("PlateBaza"), QStringLiteral("KonekcijaPlate"), Value(prefiks));
    } else {
        st.VrstaBaze = 3;
        if (!sacuvana.isEmpty()) {
            prefiks = st.TekucaBaza.contains(QLatin1String("User ID=")) ? PrefiksSqlLogin : sacuvana;
        } else {
            prefiks = PrefiksSqlSspi;
            LokalniIni(WRITE, QStringLiteral("PlateBaza"), QStringLiteral("KonekcijaPlate"), Value(prefiks));
        }
    }
    st.PlateConnString = prefiks + st.TekucaBaza;
    return st.PlateConnString;
}

} // namespace kovra::core
