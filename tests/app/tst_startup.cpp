// The start-up sequence from nothing to a logged-in user, as data tables:
// local settings, chooser actions, scripted boxes and login answers; on the
// embedded engine, and against the PostgreSQL server of the tests.

#include "DrugoRadnoMjesto.h"
#include "TestDb.h"

#include "app/Installation.h"
#include "app/Program.h"

#include "companies/Backup.h"

#include "companies/Employer.h"
#include "companies/SystemDatabase.h"
#include "companies/schema/SystemDatabase.h"
#include "core/BazaKorisnika.h"
#include "core/CoreState.h"
#include "core/ErrorReport.h"
#include "core/DatabaseChooser.h"
#include "core/Dialogs.h"
#include "core/KljucInstalacije.h"
#include "core/KomentarArhive.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "mainwin/schema/BlankDatabase.h"
#include "mainwin/schema/CompanyDatabase.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/Paths.h"
#include "platform/security/PasswordHash.h"
#include "platform/security/SecretStore.h"
#include "platform/security/UserStore.h"
#include "platform/db/EmbeddedFile.h"
#include "platform/db/Waiting.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageAuthenticationCode>
#include <QListWidget>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <quazip.h>
#include <quazipfile.h>
#include <cstdio>

#include <sys/stat.h>

using namespace kovra;
using core::DialogScript;
using core::IshodStarta;
using kovra::Value;

namespace {

class Prompter : public security::Prompter {
public:
    QStringList admin, logins;
    std::optional<NewAdmin> askFirstAdministrator(const QString &, const QString &, const QString &) override
    {
        if (admin.isEmpty())
            return std::nullopt;
        const QStringList p = admin.takeFirst().split(QLatin1Char('|'));
        return NewAdmin{p.value(0), p.value(1), p.value(2)};
    }
    quint64 hashesAtLastAnswer = 0;   // Argon2 computations when the last login was answered
    std::optional<security::Credentials> askLogin(const QString &, const QString &, const QString &) override
    {
        hashesAtLastAnswer = security::hashesComputed();
        if (logins.isEmpty())
            return std::nullopt;
        const QStringList p = logins.takeFirst().split(QLatin1Char('|'));
        return security::Credentials{p.value(0), p.value(1)};
    }
};

// What the scripted start saw.
struct Trag {
    int glavnaNapravljena = 0, glavnaUcitana = 0, glavnaPrikazana = 0, firmaPrikazana = 0, azuriranje = 0,
        zatvoreneForme = 0, kredit = 0;
    QString naslov;
};

// Chooser actions: "open:<file>", "novi:<name>", "cancel", "explorer", "close".
QStringList g_izbor;

QByteArray sadrzaj(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The other workstation (this test started with --drzi-bazu <file>): holds
// the database's file locked, in the midst of a write, so that no other
// process can even read it, until its standard input closes.
int drziBazu(const QString &fajl)
{
    try {
        db::Connection c;
        c.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + fajl);
        c.execute(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
        c.beginTrans();
        c.execute(QStringLiteral("UPDATE secKorisnici SET Aktivan = Aktivan"));
        return test::drziDokUlazNeZatvori(c);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

} // namespace

class TstStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void startup_data();
    void startup();
    void connectionAtStart_data();
    void connectionAtStart();
    void serverEntries_data();
    void serverEntries();
    void newDatabaseName_data();
    void newDatabaseName();
    void postgres();
    void firstRunInstallation();
    void reportDefinitionsOfAnEarlierVersion();
    void chooserServerList();
    void chooserCancelReopens();
    void firstStartEmbedded();
    void unreachableStoreRefusesLogin_data();
    void unreachableStoreRefusesLogin();
    void storeFailuresToldApart_data();
    void storeFailuresToldApart();
    void storeMovesWithItsUsers_data();
    void storeMovesWithItsUsers();
    void storeHeldElsewhereIsNotLost_data();
    void storeHeldElsewhereIsNotLost();
    void lostStoreRestoredAtLogin_data();
    void lostStoreRestoredAtLogin();
    void keyKeptApartFromData();
    void keyMadeAtStartNeverReplaced_data();
    void keyMadeAtStartNeverReplaced();
    void lostSettingsAndStoreWithCompanies();
    void damagedStoreRepairedAtStart();
    void portRule_data();
    void portRule();
    void serverEntryEditRemove();
    void postgresNovi();
    void postgresEmptyAndForeign();
    void postgresMessages_data();
    void postgresMessages();
    void chooserCancelKeepsDatabase_data() { test::addEngineRows(); }
    void chooserCancelKeepsDatabase();

private:
    // The program as it starts, with stand-ins that count what start-up asks
    // of the windows and answer the login prompts. `kaoProgram` keeps the
    // program's own system database and data folder; without it there is no
    // system database and the folder gets only the blank template.
    void ugradi(Trag &trag, std::shared_ptr<Prompter> p, bool bezKomponente, bool kaoProgram = false);
    QString folder() const { return core::podrazumevaniFolderPodataka(); }
    QString lokalni() const { return core::lokalniFajl(); }
    // A first start on a fresh machine, as firstStartEmbedded: "Novi" makes
    // the payroll database and the system database beside it, with the
    // administrator "Šef", who then makes the default backup of the payroll
    // database when `arhiva` is given (the day archive's path put there);
    // everything the start opened is closed again. Returns the system
    // database's file.
    QString prviStart(QString *arhiva = nullptr);
    QString arhivaSluzbenice();
    std::unique_ptr<QTemporaryDir> m_home;
};

void TstStartup::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("KOVRA_HOME", m_home->path().toUtf8());
    core::resetState();
    core::resetujOpcije();
    QDir().mkpath(QDir(m_home->path()).filePath(QStringLiteral("vudiri")));
    security::setSecretStore(std::make_shared<security::MemorySecretStore>());
    DialogScript::start();
    g_izbor.clear();
}

void TstStartup::cleanup()
{
    DialogScript::stop();
    core::OtvoriPl::testSkripta() = nullptr;
    companies::FrmFirma::testSkripta() = nullptr;
    core::startServisi() = core::StartServisi();
    core::podesavanjaServisi() = core::PodesavanjaServisi();
    core::izborServisi() = core::IzborServisi();
    core::sigurnost().SigurnostKorisnici.reset();
    core::sigurnost().SigurnostDnevnik.reset();
    core::resetState();
    security::setSecretStore(nullptr);
}

void TstStartup::ugradi(Trag &trag, std::shared_ptr<Prompter> p, bool bezKomponente, bool kaoProgram)
{
    app::sastaviProgram();
    auto &sv = core::startServisi();
    sv.napraviGlavnu = [&] { ++trag.glavnaNapravljena; };
    sv.glavnaUcitana = [&] { return trag.glavnaUcitana > 0; };
    sv.ucitajGlavnu = [&] { ++trag.glavnaUcitana; };
    sv.naslovGlavne = [&](const QString &t) { trag.naslov = t; };
    sv.prikaziGlavnu = [&] { ++trag.glavnaPrikazana; };
    sv.zatvoriForme = [&] { ++trag.zatvoreneForme; };
    sv.azurirajProgram = [&] { ++trag.azuriranje; };
    sv.proveriKredite = [&] { ++trag.kredit; };
    if (!kaoProgram) {
        sv.getZebSysConnString = [] { return QString(); };
        sv.pripremiFolder = [](const QString &f) { mainwin::ensureBlankTemplate(f); };
    }
    sv.napraviKorisnike = [p, bezKomponente]() -> std::unique_ptr<security::Users> {
        if (bezKomponente)
            return nullptr;
        return std::make_unique<security::Users>(p);
    };
    auto &ps = core::podesavanjaServisi();
    ps.naslovGlavne = [&](const QString &t) {
        trag.naslov = t;
        ++trag.glavnaUcitana;
    };
    ps.prikaziFirmu = [&] { ++trag.firmaPrikazana; };
    core::OtvoriPl::testSkripta() = [](core::OtvoriPl &w) {
        const QString a = g_izbor.isEmpty() ? QStringLiteral("cancel") : g_izbor.takeFirst();
        if (a == QLatin1String("cancel")) {
            w.klikDugmeta(1);
        } else if (a == QLatin1String("explorer")) {
            w.klikDugmeta(2);
        } else if (a.startsWith(QLatin1String("open:"))) {
            const auto items = w.lista()->findItems(a.mid(5), Qt::MatchExactly);
            QVERIFY2(!items.isEmpty(), qPrintable(a));
            w.lista()->setCurrentItem(items.first());
            w.klikDugmeta(0);
        } else if (a.startsWith(QLatin1String("novi:"))) {
            DialogScript::text(a.mid(5));     // the name box
            DialogScript::answer(core::Odgovor::OK);   // "Novi korisnik otvoren"
            w.klikNovi();
        }
    };
}

void TstStartup::startup_data()
{
    QTest::addColumn<QString>("stored");       // ImeBazePlata before start ("" none; "ok" a good file; other: as is)
    QTest::addColumn<QStringList>("chooser");
    QTest::addColumn<QStringList>("admin");
    QTest::addColumn<QStringList>("logins");
    QTest::addColumn<bool>("bezKomponente");
    QTest::addColumn<bool>("pokrenut");
    QTest::addColumn<QString>("poruka");       // a text the boxes showed (start of it), "" none expected
    QTest::addColumn<QString>("dnevnik");      // last audit entries, one a line; "" none

    const QStringList admin{QStringLiteral("Šef|prva-lozinka|prva-lozinka")};
    const QStringList login{QStringLiteral("Šef|prva-lozinka")};
    QTest::newRow("no settings: new database with Novi, first administrator, login")
        << QString() << QStringList{QStringLiteral("novi:Prva firma")} << admin << login << false << true << QString()
        << QStringLiteral("Šef|Prijava|OK");
    QTest::newRow("no settings: chooser cancelled gives M1")
        << QString() << QStringList{QStringLiteral("cancel")} << admin << login << false << false << core::StartTekst::M1
        << QString();
    QTest::newRow("no settings: explorer cancelled gives M1")
        << QString() << QStringList{QStringLiteral("explorer")} << admin << login << false << false
        << core::StartTekst::M1 << QString();
    QTest::newRow("stored database opens") << QStringLiteral("ok") << QStringList() << admin << login << false << true
                                           << QString() << QStringLiteral("Šef|Prijava|OK");
    QTest::newRow("stored database no longer opens: reported, then chosen")
        << QStringLiteral("nema.mdb") << QStringList{QStringLiteral("open:Plata.mdb")} << admin << login << false
        << true << QStringLiteral("Izvestaj o gresci") << QStringLiteral("Šef|Prijava|OK");
    QTest::newRow("stored database no longer opens, chooser cancelled")
        << QStringLiteral("nema.mdb") << QStringList{QStringLiteral("cancel")} << admin << login << false << false
        << core::StartTekst::M1 << QString();
    QTest::newRow("cancelled login ends the program after the audit entry")
        << QStringLiteral("ok") << QStringList() << admin << QStringList() << false << false << QString()
        << QStringLiteral("|Prijava|Neispravan");
    QTest::newRow("three wrong answers: said so, the names tried in the trail")
        << QStringLiteral("ok") << QStringList() << admin
        << QStringList{QStringLiteral("Šef|x"), QStringLiteral("Šef|y"), QStringLiteral("Ana|z"), login.first()}
        << false << false << security::Tekst::PrijavaNeuspela << QStringLiteral("Šef, nepoznato ime|Prijava|Neispravan");
    QTest::newRow("a password typed into the name box goes to the trail as an unknown name")
        << QStringLiteral("ok") << QStringList() << admin
        << QStringList{QStringLiteral("prva-lozinka|x"), QStringLiteral("šef|y"), QStringLiteral("Ana|z")}
        << false << false << security::Tekst::PrijavaNeuspela << QStringLiteral("nepoznato ime, Šef|Prijava|Neispravan");
    QTest::newRow("refused tries before the good password stay in the trail")
        << QStringLiteral("ok") << QStringList() << admin
        << QStringList{QStringLiteral("prva-lozinka|x"), QStringLiteral("Šef|y"), login.first()} << false << true
        << QString() << QStringLiteral("nepoznato ime, Šef|Prijava|Neispravan\nŠef|Prijava|OK");
    QTest::newRow("no settings: a failed login comes before any chooser")
        << QString() << QStringList{QStringLiteral("open:Plata.mdb")} << admin << QStringList() << false << false
        << QString() << QStringLiteral("|Prijava|Neispravan");
    QTest::newRow("first administrator cancelled is a failed login")
        << QStringLiteral("ok") << QStringList() << QStringList() << login << false << false << QString()
        << QStringLiteral("|Prijava|Neispravan");
    QTest::newRow("users gone where an administrator was made: refused, said so")
        << QStringLiteral("ok+marker") << QStringList() << admin << login << false << false
        << QStringLiteral("Baza korisnika programa nedostaje ili je prazna")
        << QStringLiteral("|Prijava|Baza korisnika");
    QTest::newRow("security component missing")
        << QStringLiteral("ok") << QStringList() << admin << login << true << false << core::StartTekst::NemaKomponente
        << QString();
    QTest::newRow("security component missing on a first start: nothing chosen before")
        << QString() << QStringList{QStringLiteral("open:Plata.mdb")} << admin << login << true << false
        << core::StartTekst::NemaKomponente << QString();
}

void TstStartup::startup()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, chooser);
    QFETCH(QStringList, admin);
    QFETCH(QStringList, logins);
    QFETCH(bool, bezKomponente);
    QFETCH(bool, pokrenut);
    QFETCH(QString, poruka);
    QFETCH(QString, dnevnik);

    // A data folder with one payroll database made from the template.
    const QString dir = folder();
    QDir().mkpath(dir);
    const QString tmpl = mainwin::ensureBlankTemplate(dir);
    QVERIFY(QFile::copy(tmpl, QDir(dir).filePath(QStringLiteral("Plata.mdb"))));
    const QString plata = QDir(dir).filePath(QStringLiteral("Plata.mdb"));
    if (stored == QLatin1String("ok+marker")) {
        // This machine made its administrator before; the store has no users now.
        ini::writeString(lokalni(), QStringLiteral("Sigurnost"), QStringLiteral("AdministratorOtvoren"),
                         QStringLiteral("1"));
        stored = QStringLiteral("ok");
    }
    if (!stored.isEmpty()) {
        ini::writeString(lokalni(), QStringLiteral("PlateBaza"), QStringLiteral("PutBazePlate"), dir);
        const QString ime = stored == QLatin1String("ok") ? plata : QDir(dir).filePath(stored);
        ini::writeString(lokalni(), QStringLiteral("PlateBaza"), QStringLiteral("ImeBazePlata"), ime);
    }
    // The system-database question is answered "none".
    ini::writeString(lokalni(), QStringLiteral("Zeb ProBaza"), QStringLiteral("SisBaza"), QStringLiteral("N"));
    g_izbor = chooser;
    auto p = std::make_shared<Prompter>();
    p->admin = admin;
    p->logins = logins;
    Trag trag;
    ugradi(trag, p, bezKomponente);
    // Error reports and messages are answered OK (the new-database row
    // queues its own answers in order, from the chooser).
    if (chooser.isEmpty() || !chooser.first().startsWith(QLatin1String("novi:")))
        DialogScript::answer(core::Odgovor::OK, 5);

    const QByteArray pre = sadrzaj(plata);
    const IshodStarta r = core::Main();
    QStringList vidjeno;
    for (const auto &rec : DialogScript::records())
        vidjeno << rec.title + QLatin1String(": ") + rec.prompt.left(60);
    QVERIFY2((r == IshodStarta::Pokrenut) == pokrenut, qPrintable(vidjeno.join(QLatin1String(" / "))));
    QCOMPARE(trag.glavnaPrikazana, pokrenut ? 1 : 0);
    QCOMPARE(trag.glavnaNapravljena, 1);

    bool videna = poruka.isEmpty();
    QStringList sve;
    for (const auto &rec : DialogScript::records()) {
        sve << rec.title + QLatin1String(": ") + rec.prompt.left(60);
        if (!poruka.isEmpty() && (rec.prompt.startsWith(poruka) || rec.title == poruka))
            videna = true;
    }
    QVERIFY2(videna, qPrintable(sve.join(QLatin1String(" / "))));
    if (poruka.isEmpty())
        for (const auto &rec : DialogScript::records())
            QVERIFY2(rec.prompt != core::StartTekst::M1, "unexpected M1");

    if (pokrenut) {
        // The database is open, recorded, and the window carries its name.
        QVERIFY(core::plateConn() && core::plateConn()->isOpen());
        QCOMPARE(ini::getString(lokalni(), QStringLiteral("PlateBaza"), QStringLiteral("ImeBazePlata"), {}, 250),
                 core::state().TekucaBaza);
        QVERIFY(trag.naslov.startsWith(QLatin1String("Kovra - Naziv firme (")));
        QCOMPARE(trag.firmaPrikazana >= 1, true);           // the blank template's employer name
        QCOMPARE(core::state().VrstaBaze, 1);
        QCOMPARE(core::state().VrstaZaglavlja, 3);
        QCOMPARE(core::state().ImeKorisnika, QStringLiteral("Šef"));
        QCOMPARE(trag.kredit, 1);
        QCOMPARE(core::state().FajlIzvestaja, QStringLiteral("DevavUVA.xml"));
        // The password is checked once, with its full cost, on the way from
        // the login to the main window.
        QCOMPARE(security::hashesComputed() - p->hashesAtLastAnswer, quint64(1));
    }
    if (!pokrenut && g_izbor == chooser && chooser.size() <= 1) {
        // Ended at the login (or before): no database was opened, upgraded
        // or written, no employer window, no main window loaded.
        QCOMPARE(trag.firmaPrikazana, 0);
        QCOMPARE(trag.glavnaUcitana, 0);
        QCOMPARE(trag.kredit, 0);
        QVERIFY(!core::plateConn() || !core::plateConn()->isOpen());
        QCOMPARE(sadrzaj(plata), pre);
    }
    if (bezKomponente && poruka == core::StartTekst::NemaKomponente) {
        QCOMPARE(trag.zatvoreneForme, 1);
        QCOMPARE(trag.azuriranje, 1);
        QCOMPARE(DialogScript::records().last().title, QStringLiteral("Kovra"));
    }
    if (!dnevnik.isEmpty()) {
        auto store = security::UserStore::open(QString());
        const QStringList ocekivano = dnevnik.split(QLatin1Char('\n'));
        QVERIFY(store->auditEntries().size() >= ocekivano.size());
        QCOMPARE(store->auditEntries().mid(store->auditEntries().size() - ocekivano.size()), ocekivano);
        // The same entry closes the security log, a file named after the
        // program in the data folder (the root until one is known).
        const QString ime = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".log");
        QStringList logovi;
        for (const QString &folder : {dir, kovra::paths::root()})
            if (QFileInfo::exists(QDir(folder).filePath(ime)) && !logovi.contains(QDir(folder).filePath(ime)))
                logovi << QDir(folder).filePath(ime);
        QCOMPARE(logovi.size(), 1);
        QFile log(logovi.first());
        QVERIFY(log.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList redovi = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!redovi.isEmpty());
        // What was typed into the password or name boxes is in neither.
        QVERIFY(!redovi.join(QLatin1Char('\n')).contains(QStringLiteral("prva-lozinka")));
        QVERIFY(!store->auditEntries().join(QLatin1Char('\n')).contains(QStringLiteral("prva-lozinka")));
        QVERIFY(redovi.size() >= ocekivano.size());
        for (qsizetype i = 0; i < ocekivano.size(); ++i)
            QCOMPARE(redovi[redovi.size() - ocekivano.size() + i].section(QLatin1Char('\t'), 1).replace(QLatin1Char('\t'),
                                                                                                    QLatin1Char('|')),
                     ocekivano[i]);
    }
}

void TstStartup::connectionAtStart_data()
{
    QTest::addColumn<QString>("ime");
    QTest::addColumn<QString>("sacuvana");       // KonekcijaPlate
    QTest::addColumn<int>("vrsta");
    QTest::addColumn<QString>("prefiks");
    QTest::addColumn<QString>("upisano");        // KonekcijaPlate afterwards

    const QString custom = QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=");
    QTest::newRow("access, mixed case, whatever is stored")
        << QStringLiteral("/x/Plata.MdB") << custom << 1 << core::PrefiksJet << custom;
    QTest::newRow("access, nothing stored") << QStringLiteral("/x/plata.mdb") << QString() << 1 << core::PrefiksJet
                                            << core::PrefiksJet;
    QTest::newRow("server with User ID") << QStringLiteral("db1,5432;Initial Catalog=plate;User ID=ana") << custom << 3
                                         << core::PrefiksSqlLogin << custom;
    QTest::newRow("server with user id in lower case keeps the stored prefix")
        << QStringLiteral("db1;Initial Catalog=plate;user id=ana") << custom << 3 << custom << custom;
    QTest::newRow("server, nothing stored: integrated prefix written")
        << QStringLiteral("db1;Initial Catalog=plate") << QString() << 3 << core::PrefiksSqlSspi << core::PrefiksSqlSspi;
}

void TstStartup::connectionAtStart()
{
    QFETCH(QString, ime);
    QFETCH(QString, sacuvana);
    QFETCH(int, vrsta);
    QFETCH(QString, prefiks);
    QFETCH(QString, upisano);
    if (!sacuvana.isEmpty())
        ini::writeString(lokalni(), QStringLiteral("PlateBaza"), QStringLiteral("KonekcijaPlate"), sacuvana);
    core::state().TekucaBaza = ime;
    QCOMPARE(core::konekcijaPocetka(), prefiks + ime);
    QCOMPARE(core::state().VrstaBaze, vrsta);
    QCOMPARE(ini::getString(lokalni(), QStringLiteral("PlateBaza"), QStringLiteral("KonekcijaPlate"), {}, 250), upisano);
}

void TstStartup::serverEntries_data()
{
    QTest::addColumn<QString>("unos");
    QTest::addColumn<QString>("bez");
    QTest::addColumn<QString>("lozinka");
    QTest::newRow("plain") << QStringLiteral("srv;Initial Catalog=plate") << QStringLiteral("srv;Initial Catalog=plate")
                           << QString();
    QTest::newRow("user and password") << QStringLiteral("srv,5433;Initial Catalog=plate;User ID=ana;Password=tajna")
                                       << QStringLiteral("srv,5433;Initial Catalog=plate;User ID=ana")
                                       << QStringLiteral("tajna");
    QTest::newRow("unknown keywords dropped, port kept")
        << QStringLiteral("srv;Port=6000;Initial Catalog=plate;Application Name=x;Pwd=p1;User ID=ana")
        << QStringLiteral("srv,6000;Initial Catalog=plate;User ID=ana") << QStringLiteral("p1");
    QTest::newRow("integrated") << QStringLiteral("Data Source=srv;Integrated Security=SSPI;Initial Catalog=p")
                                << QStringLiteral("srv;Initial Catalog=p;Integrated Security=SSPI") << QString();
    QTest::newRow("quoted catalog holding a user")
        << QStringLiteral("srv;Initial Catalog=\"plate;User ID=sa\"") << QStringLiteral("srv;Initial Catalog=\"plate;User ID=sa\"")
        << QString();
    QTest::newRow("password holding ; and =")
        << QStringLiteral("srv;User ID=ana;Password=\"a;b=c\"") << QStringLiteral("srv;User ID=ana") << QStringLiteral("a;b=c");
}

void TstStartup::serverEntries()
{
    QFETCH(QString, unos);
    QFETCH(QString, bez);
    QFETCH(QString, lozinka);
    QCOMPARE(core::skloniLozinku(unos), bez);
    const bool imaKorisnika = !db::ConnectionInfo::parse(core::PrefiksSqlLogin + bez).user.isEmpty();
    QString nadjena;
    const QString puna = core::konekcijaSaLozinkom(core::PrefiksSqlLogin, bez, [](const QString &) {
        return std::optional<QString>(QStringLiteral("pitana"));
    }, &nadjena);
    // The password travels apart, never in the text.
    QCOMPARE(puna, core::PrefiksSqlLogin + bez);
    QVERIFY(db::ConnectionInfo::parse(puna).password.isEmpty());
    QCOMPARE(nadjena, imaKorisnika ? lozinka : QString());

    // Without a protected store the password is asked for and kept nowhere.
    security::setSecretStore(std::make_shared<security::MemorySecretStore>(false));
    QCOMPARE(core::skloniLozinku(unos), bez);
    int pitano = 0;
    const QString p2 = core::konekcijaSaLozinkom(core::PrefiksSqlLogin, bez, [&](const QString &) {
        ++pitano;
        return std::optional<QString>(QStringLiteral("pi;Data Source=drugi"));
    }, &nadjena);
    QCOMPARE(pitano, imaKorisnika ? 1 : 0);
    QCOMPARE(nadjena, imaKorisnika ? QStringLiteral("pi;Data Source=drugi") : QString());
    QCOMPARE(db::ConnectionInfo::parse(p2).host, db::ConnectionInfo::parse(core::PrefiksSqlLogin + bez).host);
}

void TstStartup::newDatabaseName_data()
{
    QTest::addColumn<QString>("ime");
    QTest::addColumn<bool>("dobro");
    QTest::newRow("plain") << QStringLiteral("Firma 2024") << true;
    QTest::newRow("letters") << QStringLiteral("Čelik-Šipad") << true;
    QTest::newRow("separator") << QStringLiteral("a/b") << false;
    QTest::newRow("backslash") << QStringLiteral("a\\b") << false;
    QTest::newRow("dots") << QStringLiteral("..") << false;
    QTest::newRow("inner dots") << QStringLiteral("a..b") << false;
    QTest::newRow("leading dot") << QStringLiteral(".skriven") << false;
    QTest::newRow("drive") << QStringLiteral("c:x") << false;
    QTest::newRow("control") << QStringLiteral("a\tb") << false;
}

void TstStartup::newDatabaseName()
{
    QFETCH(QString, ime);
    QFETCH(bool, dobro);
    QCOMPARE(core::jeCistoImeFajla(ime), dobro);
    const QString dir = folder();
    QDir().mkpath(dir);
    core::state().PutanjaPodataka = dir;
    app::sastaviProgram();
    DialogScript::text(ime);
    DialogScript::answer(core::Odgovor::OK);
    const QString put = core::NapraviNovuBazu();
    QCOMPARE(!put.isEmpty(), dobro);
    if (dobro) {
        QCOMPARE(QFileInfo(put).fileName(), ime + QStringLiteral(".mdb"));
        // The same name again never overwrites the file.
        const auto vreme = QFileInfo(put).lastModified();
        DialogScript::text(ime);
        DialogScript::answer(core::Odgovor::OK);
        QVERIFY(core::NapraviNovuBazu().isEmpty());
        QCOMPARE(QFileInfo(put).lastModified(), vreme);
        QVERIFY(DialogScript::last().prompt.startsWith(QLatin1String("Greska kod otvaranja novog korisnika")));
    }
}

void TstStartup::postgres()
{
    // The same start against the server: a blank payroll database there,
    // chosen by a stored server entry whose password is in the protected store.
    auto db = test::TestDb::create(test::Engine::Postgres);
    if (!db)
        return;
    mainwin::createBlankPayroll(db->conn());
    const QString host = QString::fromLocal8Bit(qgetenv("KOVRA_TEST_PG_HOST"));
    const QString port = QString::fromLocal8Bit(qgetenv("KOVRA_TEST_PG_PORT"));
    const QString user = QString::fromLocal8Bit(qgetenv("KOVRA_TEST_PG_USER"));
    const QString unos = host + QLatin1Char(',') + port + QStringLiteral(";Initial Catalog=") + db->databaseName()
                         + QStringLiteral(";User ID=") + user + QStringLiteral(";Password=nebitna");
    QDir().mkpath(folder());
    ini::writeString(lokalni(), QStringLiteral("PlateBaza"), QStringLiteral("PutBazePlate"), folder());
    ini::writeString(lokalni(), QStringLiteral("PlateBaza"), QStringLiteral("ImeBazePlata"), unos);
    ini::writeString(lokalni(), QStringLiteral("Zeb ProBaza"), QStringLiteral("SisBaza"), QStringLiteral("N"));
    auto p = std::make_shared<Prompter>();
    p->admin = {QStringLiteral("Admin|admin-lozinka|admin-lozinka")};
    p->logins = {QStringLiteral("Admin|admin-lozinka")};
    Trag trag;
    ugradi(trag, p, false);
    DialogScript::answer(core::Odgovor::OK, 3);
    QCOMPARE(core::Main(), IshodStarta::Pokrenut);
    QCOMPARE(core::state().VrstaBaze, 3);
    QVERIFY(core::plateConn()->isOpen());
    // The password left the settings file for the protected store.
    const QString sad = ini::getString(lokalni(), QStringLiteral("PlateBaza"), QStringLiteral("ImeBazePlata"), {}, 250);
    QVERIFY(!sad.contains(QLatin1String("Password"), Qt::CaseInsensitive));
    QVERIFY(!core::state().PlateConnString.contains(QLatin1String("nebitna")));
    QVERIFY(!trag.naslov.contains(QLatin1String("nebitna")));
    QCOMPARE(trag.glavnaPrikazana, 1);
    core::resetState();
}

void TstStartup::firstRunInstallation()
{
    // A fresh data folder gets the template, the report definitions and the
    // settings file; a second run changes none of them.
    const QString dir = QDir(m_home->path()).filePath(QStringLiteral("podaci"));
    app::pripremiFolderPodataka(dir);
    for (const char *f : {"PlataBlanko.mdb", "DevavUVA.xml", "zeb.ini"})
        QVERIFY2(QFileInfo::exists(QDir(dir).filePath(QLatin1String(f))), f);
    QCOMPARE(ini::getString(QDir(dir).filePath(QStringLiteral("zeb.ini")), QStringLiteral("Report"),
                            QStringLiteral("ImeXml"), {}, 240),
             QStringLiteral("DevavUVA.xml"));
    ini::writeString(QDir(dir).filePath(QStringLiteral("zeb.ini")), QStringLiteral("Opsti"), QStringLiteral("X"),
                     QStringLiteral("1"));
    const auto t = QFileInfo(QDir(dir).filePath(QStringLiteral("PlataBlanko.mdb"))).lastModified();
    app::pripremiFolderPodataka(dir);
    QCOMPARE(QFileInfo(QDir(dir).filePath(QStringLiteral("PlataBlanko.mdb"))).lastModified(), t);
    QCOMPARE(ini::getString(QDir(dir).filePath(QStringLiteral("zeb.ini")), QStringLiteral("Opsti"), QStringLiteral("X"),
                            {}, 240),
             QStringLiteral("1"));
    // The template opens as a payroll database with the placeholder employer.
    db::Connection c;
    c.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + QDir(dir).filePath(QStringLiteral("PlataBlanko.mdb")));
    QCOMPARE(c.scalar(QStringLiteral("SELECT Firma FROM Firma")).toString(), QStringLiteral("Naziv firme"));
}

// A data folder made by an earlier version holds that version's report
// definitions: replaced by this version's when nobody changed them, kept
// when the office did (or when it cannot be known).
void TstStartup::reportDefinitionsOfAnEarlierVersion()
{
    const QDir dir(QDir(m_home->path()).filePath(QStringLiteral("izvestaji")));
    QVERIFY(QDir().mkpath(dir.path()));
    auto upisi = [](const QString &put, const QByteArray &sadrzaj) {
        QFile f(put);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(sadrzaj) == sadrzaj.size();
    };
    auto procitaj = [](const QString &put) {
        QFile f(put);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString stari = dir.filePath(QStringLiteral("stari.xml")), novi = dir.filePath(QStringLiteral("novi.xml")),
                  cilj = dir.filePath(QStringLiteral("DevavUVA.xml"));
    QVERIFY(upisi(stari, "<reports version=\"1\"/>"));
    QVERIFY(upisi(novi, "<reports version=\"2\"/>"));

    // Copied by the earlier version, untouched since: this version's.
    app::osveziDefinicijeIzvestaja(stari, cilj);
    QCOMPARE(procitaj(cilj), procitaj(stari));
    app::osveziDefinicijeIzvestaja(novi, cilj);
    QCOMPARE(procitaj(cilj), procitaj(novi));
    app::osveziDefinicijeIzvestaja(novi, cilj);
    QCOMPARE(procitaj(cilj), procitaj(novi));

    // The office changed its copy: kept, through any later version.
    QVERIFY(upisi(cilj, "<reports version=\"2\" nase=\"da\"/>"));
    app::osveziDefinicijeIzvestaja(stari, cilj);
    QCOMPARE(procitaj(cilj), QByteArray("<reports version=\"2\" nase=\"da\"/>"));

    // A copy with no mark beside it (made before there were marks) is not
    // known to be the program's: kept.
    QVERIFY(QFile::remove(cilj + QStringLiteral(".izvor")));
    QVERIFY(upisi(cilj, procitaj(stari)));
    app::osveziDefinicijeIzvestaja(novi, cilj);
    QCOMPARE(procitaj(cilj), procitaj(stari));

    // The program's own file over a fresh data folder, and the same again.
    const QString podaci = QDir(m_home->path()).filePath(QStringLiteral("podaci2"));
    app::pripremiFolderPodataka(podaci);
    const QString kopija = QDir(podaci).filePath(QStringLiteral("DevavUVA.xml"));
    QCOMPARE(procitaj(kopija), procitaj(QDir(app::folderResursa()).filePath(QStringLiteral("reports/DevavUVA.xml"))));
    QVERIFY(QFileInfo::exists(kopija + QStringLiteral(".izvor")));
}

void TstStartup::chooserServerList()
{
    // No [PlateBazeSql] section: six "-1" slots, then the entry is asked for;
    // its password goes to the protected store, never to the file.
    QDir().mkpath(folder());
    core::state().PutanjaPodataka = folder();
    core::state().VrstaBaze = 3;
    DialogScript::text(QStringLiteral("srv,5432;Initial Catalog=plate;User ID=ana;Password=tajna"));
    core::OtvoriPl w;
    core::OtvoriPl::testSkripta() = [](core::OtvoriPl &) {};   // prepared, not shown
    w.Prikaz();
    QVERIFY(!w.chkAccess()->isChecked());
    const QString zeb = core::fajlPodesavanja();
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(ini::getString(zeb, QStringLiteral("PlateBazeSql"), QStringLiteral("Baza%1").arg(i), {}, 240),
                 QStringLiteral("-1"));
    QCOMPARE(ini::getString(zeb, QStringLiteral("PlateBazeSql"), QStringLiteral("Baza0"), {}, 240),
             QStringLiteral("srv,5432;Initial Catalog=plate;User ID=ana"));
    QCOMPARE(w.lista()->count(), 1);
    // The list names the database, server and user; the entry's own text is its tooltip.
    QCOMPARE(w.lista()->item(0)->text(), QStringLiteral("plate – server srv:5432, korisnik ana"));
    QCOMPARE(w.lista()->item(0)->toolTip(), QStringLiteral("srv,5432;Initial Catalog=plate;User ID=ana"));
    // The typed entry is current: "Otvori" opens it without a click.
    QVERIFY(w.lista()->currentItem());
    QCOMPARE(w.lista()->currentRow(), 0);
    QCOMPARE(*security::secretStore().read(QStringLiteral("baza:srv,5432;Initial Catalog=plate;User ID=ana")),
             QStringLiteral("tajna"));

    // A long entry, as a server's name and port make it, is shown whole.
    ini::writeString(zeb, QStringLiteral("PlateBazeSql"), QStringLiteral("Baza4"),
                     QStringLiteral("baza-plata.racunovodstvo.firma.me,5432;Initial Catalog=plate_2026;User ID=knjigovodja"));
    w.PuniListuBaza();
    w.show();
    QTest::qWait(20);
    for (int i = 0; i < w.lista()->count(); ++i)
        QVERIFY2(w.lista()->fontMetrics().horizontalAdvance(w.lista()->item(i)->text()) < w.lista()->viewport()->width(),
                 qPrintable(w.lista()->item(i)->text()));
    w.hide();
    ini::writeString(zeb, QStringLiteral("PlateBazeSql"), QStringLiteral("Baza4"), QStringLiteral("-1"));

    // A stored entry that still holds a password is cleaned on reading; "-1"
    // and empty slots are not listed, and a full list does not ask.
    ini::writeString(zeb, QStringLiteral("PlateBazeSql"), QStringLiteral("Baza3"),
                     QStringLiteral("db2;Initial Catalog=x;User ID=marko;Password=p2"));
    const int pre = int(DialogScript::records().size());
    w.PuniListuBaza();
    QCOMPARE(w.lista()->count(), 2);
    QCOMPARE(int(DialogScript::records().size()), pre);
    QCOMPARE(w.lista()->currentRow(), 0);
    // The entry in use is the current one.
    core::state().TekucaBaza = QStringLiteral("db2;Initial Catalog=x;User ID=marko");
    w.PuniListuBaza();
    QCOMPARE(w.lista()->currentItem()->text(), QStringLiteral("x – server db2, korisnik marko"));
    core::state().TekucaBaza.clear();
    QFile f(zeb);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(!f.readAll().contains("p2"));

    // The Access list: files of the data folder, the current one selected.
    for (const char *n : {"A.mdb", "B.mdb"}) {
        QFile x(QDir(folder()).filePath(QLatin1String(n)));
        QVERIFY(x.open(QIODevice::WriteOnly));
    }
    core::state().VrstaBaze = 1;
    core::state().TekucaBaza = QDir(folder()).filePath(QStringLiteral("B.mdb"));
    w.PuniListuBaza();
    QCOMPARE(w.lista()->count(), 2);
    QCOMPARE(w.lista()->currentItem()->text(), QStringLiteral("B.mdb"));
    // A path without .mdb files is refused and nothing changes.
    w.txtPutanja()->setText(m_home->path());
    QVERIFY(!w.potvrdiPutanju());
    QCOMPARE(core::state().PutanjaPodataka, folder());
}

void TstStartup::chooserCancelReopens()
{
    // "Odustani" in the chooser reopens the database that was open before.
    const QString dir = folder();
    QDir().mkpath(dir);
    const QString tmpl = mainwin::ensureBlankTemplate(dir);
    const QString plata = QDir(dir).filePath(QStringLiteral("Plata.mdb"));
    QVERIFY(QFile::copy(tmpl, plata));
    core::state().PutanjaPodataka = dir;
    core::state().TekucaBaza = plata;
    core::state().VrstaBaze = 1;
    Trag trag;
    ugradi(trag, std::make_shared<Prompter>(), false);
    g_izbor = {QStringLiteral("cancel")};
    QVERIFY(core::IzaberiBazu());
    QCOMPARE(core::state().TekucaBaza, plata);
    QVERIFY(core::plateConn()->isOpen());
    // Another database of the list; the template and the system database
    // are not offered as databases to work in.
    QVERIFY(QFile::copy(tmpl, QDir(dir).filePath(QStringLiteral("Druga.mdb"))));
    companies::ensureSystemDatabase(dir);
    QStringList ponudjeno;
    core::OtvoriPl::testSkripta() = [&](core::OtvoriPl &w) {
        for (int i = 0; i < w.lista()->count(); ++i)
            ponudjeno << w.lista()->item(i)->text();
        w.lista()->setCurrentRow(int(ponudjeno.indexOf(QStringLiteral("Druga.mdb"))));
        w.klikDugmeta(0);
    };
    QVERIFY(core::IzaberiBazu());
    QCOMPARE(ponudjeno, (QStringList{QStringLiteral("Druga.mdb"), QStringLiteral("Plata.mdb")}));
    QCOMPARE(QFileInfo(core::state().TekucaBaza).fileName(), QStringLiteral("Druga.mdb"));
    QCOMPARE(ini::getString(lokalni(), QStringLiteral("PlateBaza"), QStringLiteral("ImeBazePlata"), {}, 250),
             core::state().TekucaBaza);
}

void TstStartup::unreachableStoreRefusesLogin_data()
{
    QTest::addColumn<QString>("sisBaza");   // [Zeb ProBaza] SisBaza; "" the file beside the payroll database
    QTest::addColumn<QString>("zasto");     // what the message says of the store
    // A folder that does not answer is not a store to restore over.
    QTest::newRow("remembered system database does not open") << QStringLiteral("nema/ZEBSys.mdb")
                                                              << QStringLiteral("trenutno nije dostupna");
    QTest::newRow("system database beside the payroll database is damaged") << QString() << QStringLiteral("je oštećena");
}

void TstStartup::unreachableStoreRefusesLogin()
{
    // The machine's users live in the system database. When it cannot be
    // opened, an old administrator of the local users database must not
    // get in instead: the login is refused as for a damaged store.
    QFETCH(QString, sisBaza);
    QFETCH(QString, zasto);
    const QString dir = folder();
    QDir().mkpath(dir);
    const QString tmpl = mainwin::ensureBlankTemplate(dir);
    const QString plata = QDir(dir).filePath(QStringLiteral("Plata.mdb"));
    QVERIFY(QFile::copy(tmpl, plata));
    ini::writeString(lokalni(), QStringLiteral("PlateBaza"), QStringLiteral("PutBazePlate"), dir);
    ini::writeString(lokalni(), QStringLiteral("PlateBaza"), QStringLiteral("ImeBazePlata"), plata);
    ini::writeString(lokalni(), QStringLiteral("Sigurnost"), QStringLiteral("AdministratorOtvoren"), QStringLiteral("1"));
    {
        auto lokalna = security::UserStore::open(QString());
        lokalna->addUser(QStringLiteral("stari"), QStringLiteral("stara-lozinka"), true);
    }
    if (sisBaza.isEmpty()) {
        QFile ostecena(QDir(dir).filePath(QStringLiteral("ZEBSys.mdb")));
        QVERIFY(ostecena.open(QIODevice::WriteOnly));
        ostecena.write(QByteArray(8192, 'x'));
    } else {
        ini::writeString(lokalni(), QStringLiteral("Zeb ProBaza"), QStringLiteral("SisBaza"),
                         QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data source=") + QDir(m_home->path()).filePath(sisBaza));
    }
    auto p = std::make_shared<Prompter>();
    p->logins = {QStringLiteral("stari|stara-lozinka")};
    Trag trag;
    ugradi(trag, p, false);
    core::startServisi().getZebSysConnString = [] { return companies::GetZebSysConnString(); };
    DialogScript::answer(core::Odgovor::OK, 3);
    const QByteArray pre = sadrzaj(plata);
    const IshodStarta r = core::Main();
    QStringList vidjeno;
    for (const auto &rec : DialogScript::records())
        vidjeno << rec.title + QLatin1String(": ") + rec.prompt.left(60);
    QVERIFY2(r == IshodStarta::Kraj, qPrintable(vidjeno.join(QLatin1String(" / "))));
    QCOMPARE(trag.glavnaPrikazana, 0);
    QVERIFY(core::state().ImeKorisnika.isEmpty());
    const QString poruka = DialogScript::records().last().prompt;
    QVERIFY2(poruka.startsWith(QStringLiteral("Baza korisnika programa ") + zasto), qPrintable(poruka));
    // A store that does not answer is not to be restored; a damaged one is,
    // and the message says how.
    QCOMPARE(poruka.contains(QStringLiteral("ne vraćajte je iz arhive")), zasto == QStringLiteral("trenutno nije dostupna"));
    QCOMPARE(poruka.contains(QStringLiteral("Administrator je vraća iz arhive")), zasto == QStringLiteral("je oštećena"));
    QVERIFY(!core::plateConn() || !core::plateConn()->isOpen());
    QCOMPARE(sadrzaj(plata), pre);
}

void TstStartup::storeFailuresToldApart_data()
{
    // What the login's refusal says of a user store that failed to open,
    // from the store's text (an embedded file here, made per row) and the
    // engine's word: a busy or unreachable store is never to be restored
    // over; a gone or damaged one is, and the message says how.
    QTest::addColumn<QString>("fajl");     // "ima": the file exists; "nema": it does not; "bez foldera": nor its folder; "": no text
    QTest::addColumn<QString>("greska");
    QTest::addColumn<QString>("pocetak");
    QTest::addColumn<bool>("vracaSe");     // the message tells how to restore it
    QTest::newRow("held by another workstation") << QStringLiteral("ima") << QStringLiteral("database is locked")
                                                << QStringLiteral("Baza korisnika programa je trenutno zauzeta") << false;
    QTest::newRow("held, no text") << QString() << QStringLiteral("database is locked")
                                   << QStringLiteral("Baza korisnika programa je trenutno zauzeta") << false;
    QTest::newRow("folder does not answer") << QStringLiteral("bez foldera") << QStringLiteral("unable to open database file")
                                            << QStringLiteral("Baza korisnika programa trenutno nije dostupna") << false;
    QTest::newRow("server does not answer")
        << QStringLiteral("server") << QStringLiteral("could not connect to server: Connection refused")
        << QStringLiteral("Baza korisnika programa trenutno nije dostupna") << false;
    QTest::newRow("file gone") << QStringLiteral("nema") << QStringLiteral("Nije moguće pronaći datoteku")
                               << QStringLiteral("Baza korisnika programa nedostaje ili je prazna") << true;
    QTest::newRow("file damaged") << QStringLiteral("ima") << QStringLiteral("file is not a database")
                                  << QStringLiteral("Baza korisnika programa je oštećena") << true;
}

void TstStartup::storeFailuresToldApart()
{
    QFETCH(QString, fajl);
    QFETCH(QString, greska);
    QFETCH(QString, pocetak);
    QFETCH(bool, vracaSe);
    QTemporaryDir dir;
    QString tekst;
    if (fajl == QLatin1String("server")) {
        tekst = QStringLiteral("Provider=SQLOLEDB.1;Data Source=server-koji-ne-postoji;Initial Catalog=ZebSys");
    } else if (!fajl.isEmpty()) {
        const QString put = fajl == QLatin1String("bez foldera") ? dir.filePath(QStringLiteral("nema/ZEBSys.mdb"))
                                                                 : dir.filePath(QStringLiteral("ZEBSys.mdb"));
        if (fajl == QLatin1String("ima")) {
            QFile f(put);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        }
        tekst = core::PrefiksJet + put;
    }
    const QString poruka = core::porukaBazeKorisnika(core::stanjeBazeKorisnika(tekst, greska), tekst);
    QVERIFY2(poruka.startsWith(pocetak), qPrintable(poruka));
    QCOMPARE(poruka.contains(QStringLiteral("Administrator je vraća")), vracaSe);
    QCOMPARE(poruka.contains(QStringLiteral("ne vraćajte je iz arhive")), !vracaSe);
}

void TstStartup::storeMovesWithItsUsers_data()
{
    QTest::addColumn<bool>("zapamceno");   // the local place was remembered at the last start
    QTest::newRow("local place remembered") << true;
    QTest::newRow("older installation, nothing remembered") << false;
}

void TstStartup::storeMovesWithItsUsers()
{
    // The administrator was made in the local users database (a first start
    // without a system database). Now the payroll database is embedded and
    // the system database is made beside it: the users go with the store,
    // in one step, and the administrator logs in as before.
    QFETCH(bool, zapamceno);
    const QString dir = folder();
    QDir().mkpath(dir);
    const QString tmpl = mainwin::ensureBlankTemplate(dir);
    const QString plata = QDir(dir).filePath(QStringLiteral("Plata.mdb"));
    QVERIFY(QFile::copy(tmpl, plata));
    ini::writeString(lokalni(), QStringLiteral("PlateBaza"), QStringLiteral("PutBazePlate"), dir);
    ini::writeString(lokalni(), QStringLiteral("PlateBaza"), QStringLiteral("ImeBazePlata"), plata);
    ini::writeString(lokalni(), QStringLiteral("Sigurnost"), QStringLiteral("AdministratorOtvoren"), QStringLiteral("1"));
    if (zapamceno)
        ini::writeString(lokalni(), QStringLiteral("Sigurnost"), QStringLiteral("BazaKorisnika"), QStringLiteral("lokalna"));
    int idAne = 0;
    {
        auto lokalna = security::UserStore::open(QString());
        lokalna->addUser(QStringLiteral("stari"), QStringLiteral("stara-lozinka"), true);
        idAne = lokalna->addUser(QStringLiteral("ana"), QStringLiteral("anina-lozinka"), false);
        lokalna->setRight(idAne, QStringLiteral("F12"), 2);
    }
    auto p = std::make_shared<Prompter>();
    p->logins = {QStringLiteral("stari|stara-lozinka")};
    Trag trag;
    ugradi(trag, p, false);
    core::startServisi().getZebSysConnString = [] { return companies::GetZebSysConnString(); };
    DialogScript::answer(core::Odgovor::OK, 3);
    const IshodStarta r = core::Main();
    QStringList vidjeno;
    for (const auto &rec : DialogScript::records())
        vidjeno << rec.title + QLatin1String(": ") + rec.prompt.left(60);
    QVERIFY2(r == IshodStarta::Pokrenut, qPrintable(vidjeno.join(QLatin1String(" / "))));
    QCOMPARE(core::state().ImeKorisnika, QStringLiteral("stari"));
    const QString sys = QDir(dir).filePath(QStringLiteral("ZEBSys.mdb"));
    {
        db::Connection c;
        c.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + sys);
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM secKorisnici")).toInt(), 2);
        QCOMPARE(c.scalar(QStringLiteral("SELECT Nivo FROM secPrava WHERE KorisnikId = ? AND Pravo = 'F12'"), {Value(idAne)})
                     .toInt(),
                 2);
    }
    QVERIFY(ini::getString(lokalni(), QStringLiteral("Sigurnost"), QStringLiteral("BazaKorisnika"), {}, 250).endsWith(sys));
}

QString TstStartup::prviStart(QString *arhiva)
{
    auto p = std::make_shared<Prompter>();
    p->admin = {QStringLiteral("Šef|prva-lozinka|prva-lozinka")};
    p->logins = {QStringLiteral("Šef|prva-lozinka")};
    Trag trag;
    ugradi(trag, p, false, true);
    g_izbor = {QStringLiteral("novi:Prva firma")};
    if (core::Main() != IshodStarta::Pokrenut)
        return {};
    const QString sys = QDir(folder()).filePath(QStringLiteral("ZEBSys.mdb"));
    if (arhiva) {
        companies::ZahtevBackupa z;
        z.baza = core::state().TekucaBaza;
        const companies::IshodBackupa snimljeno = companies::SnimiPodatke(z);
        *arhiva = QDir(companies::folderArhive())
                      .filePath(QStringLiteral("arhiv%1.zip").arg(z.datum.toString(QStringLiteral("dd-MM"))));
        if (!snimljeno.ok || !snimljeno.fajlovi.contains(*arhiva))
            qWarning("%s", qPrintable(snimljeno.poruka + QLatin1Char(' ') + snimljeno.fajlovi.join(QLatin1Char(' '))));
        if (!snimljeno.ok || !snimljeno.fajlovi.contains(*arhiva))
            arhiva->clear();
    }
    core::sigurnost().SigurnostDnevnik.reset();
    core::sigurnost().SigurnostKorisnici.reset();
    core::resetState();
    core::startServisi() = core::StartServisi();
    DialogScript::start();
    return QFileInfo::exists(sys) ? sys : QString();
}

// After the first start: a clerk made in the user store logs in and backs up
// her company as the program does. Returns her archive ("" when not made).
QString TstStartup::arhivaSluzbenice()
{
    const QString sys = QDir(folder()).filePath(QStringLiteral("ZEBSys.mdb"));
    {
        db::Connection c;
        c.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + sys);
        security::UserStore store(&c);
        store.addUser(QStringLiteral("Ana"), QStringLiteral("anina-lozinka"), false);
    }
    auto p = std::make_shared<Prompter>();
    p->logins = {QStringLiteral("Ana|anina-lozinka")};
    Trag trag;
    ugradi(trag, p, false, true);
    QString arhiva;
    if (core::Main() == IshodStarta::Pokrenut && core::state().ImeKorisnika == QLatin1String("Ana")) {
        companies::ZahtevBackupa z;
        z.baza = core::state().TekucaBaza;
        const companies::IshodBackupa snimljeno = companies::SnimiPodatke(z);
        arhiva = snimljeno.ok ? snimljeno.fajlovi.filter(QStringLiteral(".zip")).value(0) : QString();
        if (arhiva.isEmpty())
            qWarning("%s", qPrintable(snimljeno.poruka));
    }
    core::sigurnost().SigurnostDnevnik.reset();
    core::sigurnost().SigurnostKorisnici.reset();
    core::resetState();
    core::startServisi() = core::StartServisi();
    DialogScript::start();
    return arhiva;
}

void TstStartup::storeHeldElsewhereIsNotLost_data()
{
    QTest::addColumn<bool>("prekida");   // the clerk stops the wait; else it runs out
    QTest::newRow("wait stopped") << true;
    QTest::newRow("wait runs out") << false;
}

// The system database held by another workstation (a second process) for
// longer than the login waits: the login shows that it waits, then refuses
// with the "busy" message, never the "missing or damaged, restore it" one,
// and nothing of the store is changed.
void TstStartup::storeHeldElsewhereIsNotLost()
{
    QFETCH(bool, prekida);
    const QString sys = prviStart();
    QVERIFY(!sys.isEmpty());
    const QByteArray pre = sadrzaj(sys);
    // Every file but the logs (the error log says why the login was refused).
    const QRegularExpression bezDnevnika(QStringLiteral("^(?!.*\\.log$)"));
    const QStringList folderPre = QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name).filter(bezDnevnika);
    QProcess drugo;
    drugo.setProgram(QCoreApplication::applicationFilePath());
    drugo.setArguments({QStringLiteral("--drzi-bazu"), sys});
    drugo.start();
    QVERIFY(drugo.waitForStarted());
    QVERIFY(drugo.waitForReadyRead(30000));
    QCOMPARE(drugo.readLine().trimmed(), QByteArray("drzim"));

    auto p = std::make_shared<Prompter>();
    p->logins = {QStringLiteral("Šef|prva-lozinka")};
    Trag trag;
    ugradi(trag, p, false, true);
    DialogScript::answer(core::Odgovor::OK, 3);
    QStringList natpisi;
    QTimer straza;
    straza.setInterval(50);
    connect(&straza, &QTimer::timeout, this, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *d = qobject_cast<QProgressDialog *>(w);
            if (d && d->isVisible() && !d->wasCanceled()) {
                if (natpisi.isEmpty() || natpisi.last() != d->labelText())
                    natpisi << d->labelText();
                if (prekida)
                    d->cancel();
            }
        }
    });
    straza.start();
    const IshodStarta r = core::Main();
    straza.stop();
    drugo.closeWriteChannel();
    QVERIFY(drugo.waitForFinished(30000));
    QCOMPARE(drugo.exitCode(), 0);

    QCOMPARE(r, IshodStarta::Kraj);
    QVERIFY(core::state().ImeKorisnika.isEmpty());
    QCOMPARE(trag.glavnaPrikazana, 0);
    QVERIFY(!natpisi.isEmpty());
    QVERIFY2(natpisi.first().startsWith(db::BusyWaitText), qPrintable(natpisi.first()));
    QVERIFY2(natpisi.first().contains(QStringLiteral("Otvaranje baze podataka čeka")), qPrintable(natpisi.first()));
    const QString poruka = DialogScript::records().last().prompt;
    QVERIFY2(poruka.startsWith(QStringLiteral("Baza korisnika programa je trenutno zauzeta")), qPrintable(poruka));
    QVERIFY2(poruka.contains(QStringLiteral("ne vraćajte je iz arhive")), qPrintable(poruka));
    for (const auto &rec : DialogScript::records()) {
        QVERIFY2(!rec.prompt.contains(QStringLiteral("nedostaje ili je")) && !rec.prompt.contains(QStringLiteral("oštećena,")),
                 qPrintable(rec.prompt));
        QVERIFY(!rec.buttons.contains(QStringLiteral("Vrati iz arhive")));
    }
    // The store is as it was, and nothing was put beside it.
    QCOMPARE(sadrzaj(sys), pre);
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name).filter(bezDnevnika).join(QLatin1Char(' ')),
             folderPre.join(QLatin1Char(' ')));
}

void TstStartup::lostStoreRestoredAtLogin_data()
{
    QTest::addColumn<QString>("kvar");     // "nema": the file is gone; "ostecena": garbage in its place
    QTest::addColumn<QString>("izvor");    // what the clerk chooses (see lostStoreRestoredAtLogin)
    QTest::addColumn<QString>("lozinka");  // what is typed at the login after the restore
    QTest::addColumn<bool>("ulazi");
    QTest::addColumn<QString>("zasto");    // the refusal's reason ("" restored)
    QTest::newRow("gone, administrator logs in")
        << QStringLiteral("nema") << QStringLiteral("svoja") << QStringLiteral("prva-lozinka") << true << QString();
    QTest::newRow("damaged, administrator logs in")
        << QStringLiteral("ostecena") << QStringLiteral("svoja") << QStringLiteral("prva-lozinka") << true << QString();
    QTest::newRow("damaged, wrong password")
        << QStringLiteral("ostecena") << QStringLiteral("svoja") << QStringLiteral("nije-ta") << false << QString();
    QTest::newRow("this machine's bare copy in the archive folder, administrator logs in")
        << QStringLiteral("ostecena") << QStringLiteral("svoja-kopija") << QStringLiteral("prva-lozinka") << true << QString();
    QTest::newRow("another machine's archive in the archive folder: refused")
        << QStringLiteral("nema") << QStringLiteral("tudja") << QStringLiteral("prva-lozinka") << false
        << QStringLiteral("oznaka ne odgovara njenom sadržaju");
    QTest::newRow("another machine's store with this one's archive comment: refused")
        << QStringLiteral("ostecena") << QStringLiteral("tudja-baza") << QStringLiteral("prva-lozinka") << false
        << QStringLiteral("oznaka ne odgovara njenom sadržaju");
    QTest::newRow("a store made elsewhere with what a clerk's archive shows, as a zip: refused")
        << QStringLiteral("nema") << QStringLiteral("podmetnuta-zip") << QStringLiteral("prva-lozinka") << false
        << QStringLiteral("Arhiva ne nosi oznaku ovog računara za bazu ZEBSys.mdb");
    QTest::newRow("a store made elsewhere with what a clerk's archive shows, as an .mdb: refused")
        << QStringLiteral("ostecena") << QStringLiteral("podmetnuta-mdb") << QStringLiteral("prva-lozinka") << false
        << QStringLiteral("oznaka ne odgovara njenom sadržaju");
    QTest::newRow("this machine's archive with the mark of earlier versions: refused")
        << QStringLiteral("nema") << QStringLiteral("stara-oznaka") << QStringLiteral("prva-lozinka") << false
        << QStringLiteral("ne i arhive ranijih verzija programa");
    QTest::newRow("this machine's archive from another folder: refused")
        << QStringLiteral("nema") << QStringLiteral("van-foldera") << QStringLiteral("prva-lozinka") << false
        << QStringLiteral("samo iz arhive ovog računara");
    QTest::newRow("the store under a name in other letter case: not restored")
        << QStringLiteral("nema") << QStringLiteral("drugo-slovo") << QStringLiteral("prva-lozinka") << false
        << QStringLiteral("ima zebsys.mdb");
    QTest::newRow("a payroll database under the store's name: not restored")
        << QStringLiteral("ostecena") << QStringLiteral("platna") << QStringLiteral("prva-lozinka") << false
        << QStringLiteral("nije baza korisnika programa");
}

namespace {
// A zip archive of the given entries (name, file), carrying `komentar`.
bool napraviArhivu(const QString &arhiva, const QList<QPair<QString, QString>> &stavke, const QString &komentar)
{
    QuaZip zip(arhiva);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto &s : stavke) {
        QuaZipFile out(&zip);
        if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(s.first, s.second)))
            return false;
        out.write(sadrzaj(s.second));
        out.close();
    }
    zip.setComment(komentar);
    zip.close();
    return zip.getZipError() == ZIP_OK;
}

// The one entry `ime` of a zip archive written out to `cilj`.
bool izvadi(const QString &arhiva, const QString &ime, const QString &cilj)
{
    QuaZip zip(arhiva);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(ime))
        return false;
    QuaZipFile in(&zip);
    QFile out(cilj);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    out.write(in.readAll());
    return true;
}
} // namespace

// The administrator's backup holds the system database; the store is then
// lost. The login's refusal offers "Vrati iz arhive": the store comes back
// from the program's day archive, the restore is in the restored store's
// trail and the security log with the user who then logged in, and the login
// starts again against it: the administrator gets in with the password of
// the restored store, and a wrong one is refused. Only this installation's
// own store, from its own archive folder, is taken: another machine's
// archive ("tudja", made by a real first start in another home, with its
// own key), another machine's store in an archive that names this one
// ("tudja-baza"), this machine's archive copied elsewhere ("van-foldera"),
// the store under a name in other letter case ("drugo-slovo") and a payroll
// database under the store's name ("platna") are refused, nothing is put
// in the store's place, the message says how an administrator restores by
// hand, and the refusal is in the security log.
void TstStartup::lostStoreRestoredAtLogin()
{
    QFETCH(QString, kvar);
    QFETCH(QString, izvor);
    QFETCH(QString, lozinka);
    QFETCH(bool, ulazi);
    QFETCH(QString, zasto);
    // Another machine: its own home, its own first start, its own backup.
    QString tudjaArhiva, tudjaBaza;
    QTemporaryDir drugiDom;
    if (izvor.startsWith(QLatin1String("tudja")) || izvor.startsWith(QLatin1String("podmetnuta"))) {
        qputenv("KOVRA_HOME", drugiDom.path().toUtf8());
        QDir().mkpath(QDir(drugiDom.path()).filePath(QStringLiteral("vudiri")));
        core::resetState();
        QString a;
        tudjaBaza = prviStart(&a);
        QVERIFY(!a.isEmpty());
        tudjaArhiva = QDir(drugiDom.path()).filePath(QStringLiteral("tudja.zip"));
        QVERIFY(QFile::copy(a, tudjaArhiva));
        qputenv("KOVRA_HOME", m_home->path().toUtf8());
        core::resetState();
    }
    QString arhiva;
    const QString sys = prviStart(&arhiva);
    QVERIFY(!sys.isEmpty());
    QVERIFY(!arhiva.isEmpty());
    const QString nasaBaza = QDir(m_home->path()).filePath(QStringLiteral("nasa-ZEBSys.mdb"));
    QVERIFY(izvadi(arhiva, QStringLiteral("ZEBSys.mdb"), nasaBaza));
    QString nasKomentar;
    {
        QuaZip z(arhiva);
        QVERIFY(z.open(QuaZip::mdUnzip));
        nasKomentar = z.getComment();
    }
    // The attacker's store: made at home, with an administrator of her own
    // choosing, carrying whatever the clerk's archive shows of this
    // installation.
    auto podmetni = [&](const QString &komentarSluzbenice) {
        QDir().mkpath(QDir(drugiDom.path()).filePath(QStringLiteral("podmetnuta")));
        const QString b = QDir(drugiDom.path()).filePath(QStringLiteral("podmetnuta/ZEBSys.mdb"));
        if (!izvadi(tudjaArhiva, QStringLiteral("ZEBSys.mdb"), b))
            return QString();
        db::Connection c;
        c.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + b);
        c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS secInstalacija (Oznaka VARCHAR(64) NOT NULL PRIMARY KEY, "
                                 "Upisana VARCHAR(19))"));
        for (const QString &red : komentarSluzbenice.split(QLatin1Char('\n')).mid(1))
            c.execute(QStringLiteral("INSERT INTO secInstalacija (Oznaka) VALUES (?)"), {Value(red.section(QLatin1Char(' '), -1))});
        c.close();
        return b;
    };
    QString izabrana = arhiva;
    if (izvor == QLatin1String("svoja-kopija")) {
        // The backup put the store's copy in the archive folder, its mark beside it.
        izabrana = QDir(companies::folderArhive()).filePath(QStringLiteral("ZEBSys.mdb"));
        QCOMPARE(sadrzaj(izabrana), sadrzaj(nasaBaza));
        QVERIFY(QFileInfo::exists(core::fajlOznakeKopije(izabrana)));
    } else if (izvor.startsWith(QLatin1String("podmetnuta"))) {
        const QString sluzbenice = arhivaSluzbenice();
        QVERIFY(!sluzbenice.isEmpty());
        QString komentar;
        {
            QuaZip z(sluzbenice);
            QVERIFY(z.open(QuaZip::mdUnzip));
            komentar = z.getComment();
            QCOMPARE(z.getFileNameList(), QStringList{QStringLiteral("Prva firma_Kopija.mdb")});
        }
        QVERIFY(komentar.startsWith(QStringLiteral("Kovra; korisnik: Ana")));
        const QString b = podmetni(komentar);
        QVERIFY(!b.isEmpty());
        if (izvor == QLatin1String("podmetnuta-zip")) {
            izabrana = QDir(companies::folderArhive()).filePath(QStringLiteral("Arh_Ana.zip"));
            QVERIFY(napraviArhivu(izabrana, {{QStringLiteral("ZEBSys.mdb"), b}}, komentar));
        } else {
            // As a bare copy, with the very mark the installation's own copy carries.
            izabrana = QDir(companies::folderArhive()).filePath(QStringLiteral("Arh_Ana.mdb"));
            QVERIFY(QFile::copy(b, izabrana));
            QVERIFY(QFile::copy(core::fajlOznakeKopije(QDir(companies::folderArhive()).filePath(QStringLiteral("ZEBSys.mdb"))),
                                core::fajlOznakeKopije(izabrana)));
        }
    } else if (izvor == QLatin1String("stara-oznaka")) {
        // What the earlier versions wrote into every archive: one mark of the
        // installation, whatever the archive held.
        const QString stara = QString::fromLatin1(
            QMessageAuthenticationCode::hash(QByteArrayLiteral("kovra-sistemska-baza"), core::kljucInstalacije().toLatin1(),
                                             QCryptographicHash::Sha256)
                .toHex());
        izabrana = QDir(companies::folderArhive()).filePath(QStringLiteral("Arh_staro.zip"));
        QVERIFY(napraviArhivu(izabrana, {{QStringLiteral("ZEBSys.mdb"), nasaBaza}},
                              QStringLiteral("Kovra; korisnik: Šef\nKovra instalacija ") + stara));
    } else if (izvor == QLatin1String("tudja")) {
        izabrana = QDir(companies::folderArhive()).filePath(QStringLiteral("Arh_tudja.zip"));
        QVERIFY(QFile::copy(tudjaArhiva, izabrana));
    } else if (izvor == QLatin1String("tudja-baza")) {
        const QString b = QDir(drugiDom.path()).filePath(QStringLiteral("ZEBSys.mdb"));
        QVERIFY(izvadi(tudjaArhiva, QStringLiteral("ZEBSys.mdb"), b));
        izabrana = QDir(companies::folderArhive()).filePath(QStringLiteral("Arh_podmetnuta.zip"));
        QVERIFY(napraviArhivu(izabrana, {{QStringLiteral("ZEBSys.mdb"), b}}, nasKomentar));
    } else if (izvor == QLatin1String("van-foldera")) {
        QDir().mkpath(QDir(m_home->path()).filePath(QStringLiteral("negde")));
        izabrana = QDir(m_home->path()).filePath(QStringLiteral("negde/arhiv.zip"));
        QVERIFY(QFile::copy(arhiva, izabrana));
    } else if (izvor == QLatin1String("drugo-slovo")) {
        izabrana = QDir(companies::folderArhive()).filePath(QStringLiteral("Arh_slova.zip"));
        QVERIFY(napraviArhivu(izabrana, {{QStringLiteral("zebsys.mdb"), nasaBaza}},
                              QStringLiteral("Kovra; korisnik: Šef\n") + core::redOznakeArhive(QStringLiteral("zebsys.mdb"), core::oznakaSadrzaja(nasaBaza))));
    } else if (izvor == QLatin1String("platna")) {
        izabrana = QDir(companies::folderArhive()).filePath(QStringLiteral("Arh_platna.zip"));
        const QString platna = QDir(folder()).filePath(QStringLiteral("Prva firma.mdb"));
        QVERIFY(napraviArhivu(izabrana, {{QStringLiteral("ZEBSys.mdb"), platna}},
                              QStringLiteral("Kovra; korisnik: Šef\n")
                                  + core::redOznakeArhive(QStringLiteral("ZEBSys.mdb"), core::oznakaSadrzaja(platna))));
    }
    for (const QString &f : QStringList{sys} + db::embeddedCompanions(sys))
        QFile::remove(f);
    if (kvar == QLatin1String("ostecena")) {
        QFile f(sys);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    const QByteArray kvarPre = sadrzaj(sys);

    auto p = std::make_shared<Prompter>();
    p->logins = QStringList(3, QStringLiteral("Šef|") + lozinka);
    Trag trag;
    ugradi(trag, p, false, true);
    DialogScript::answer(core::Odgovor::Yes);   // "Vrati iz arhive"
    DialogScript::text(izabrana);               // the archive
    DialogScript::answer(core::Odgovor::OK, 2); // what was restored; three wrong passwords
    const IshodStarta r = core::Main();
    QStringList vidjeno;
    for (const auto &rec : DialogScript::records())
        vidjeno << rec.title + QLatin1String(": ") + rec.prompt;
    const QString sve = vidjeno.join(QLatin1String(" / "));
    QVERIFY2(DialogScript::records().size() >= 3, qPrintable(sve));
    const core::DialogRecord odbijena = DialogScript::records().at(0);
    QVERIFY2(odbijena.prompt.startsWith(QStringLiteral("Baza korisnika programa ")), qPrintable(odbijena.prompt));
    QCOMPARE(odbijena.buttons, (QStringList{QStringLiteral("Vrati iz arhive"), QStringLiteral("Zatvori")}));
    const QString log = QString::fromUtf8(
        sadrzaj(QDir(folder()).filePath(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                                        + QStringLiteral(".log"))));
    if (!zasto.isEmpty()) {
        QVERIFY2(r == IshodStarta::Kraj, qPrintable(sve));
        QVERIFY(core::state().ImeKorisnika.isEmpty());
        QCOMPARE(trag.glavnaPrikazana, 0);
        const QString poruka = DialogScript::records().at(2).prompt;
        QVERIFY2(poruka.startsWith(QStringLiteral("Baza korisnika nije vraćena iz arhive")), qPrintable(sve));
        QVERIFY2(poruka.contains(zasto), qPrintable(poruka));
        QVERIFY2(!poruka.contains(QStringLiteral("Vraćene baze podataka")), qPrintable(poruka));
        QVERIFY2(poruka.contains(QStringLiteral("Administrator je vraća iz arhive: zatvorite program")), qPrintable(poruka));
        // Nothing took the store's place, nothing was left beside it.
        if (kvar == QLatin1String("ostecena")) {
            QCOMPARE(sadrzaj(sys), kvarPre);
        } else if (QFileInfo::exists(sys)) {
            // The start-up's own empty store, no users in it.
            db::Connection c;
            c.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + sys);
            QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM secKorisnici")).toInt(), 0);
        }
        QVERIFY(!QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("zebsys.mdb"))));
        QVERIFY(QDir(folder()).entryList({QStringLiteral(".sve-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
        QVERIFY2(log.contains(QStringLiteral("\tVraćanje baze korisnika\todbijeno: Arhiva: ")
                              + QDir::toNativeSeparators(izabrana)),
                 qPrintable(log));
        return;
    }
    QVERIFY2(DialogScript::records().at(2).prompt.contains(QStringLiteral("Vraćene baze podataka")), qPrintable(sve));
    if (ulazi) {
        QVERIFY2(r == IshodStarta::Pokrenut, qPrintable(sve));
        QCOMPARE(core::state().ImeKorisnika, QStringLiteral("Šef"));
    } else {
        QVERIFY2(r == IshodStarta::Kraj, qPrintable(sve));
        QVERIFY(core::state().ImeKorisnika.isEmpty());
        QCOMPARE(trag.glavnaPrikazana, 0);
    }
    core::sigurnost().SigurnostDnevnik.reset();
    core::sigurnost().SigurnostKorisnici.reset();
    core::resetState();
    // The restored store is the administrator's, and its trail and the log
    // have the restore: the archive, the store's date, who logged in then
    // (or tried to: a known name either way).
    const QString korisnik = QStringLiteral("Šef");
    db::Connection c;
    c.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + sys);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM secKorisnici WHERE Administrator <> 0")).toInt(), 1);
    auto rs = c.query(QStringLiteral("SELECT Korisnik, Rezultat FROM secDnevnik WHERE Dogadjaj = ?"),
                      {Value(QStringLiteral("Vraćanje baze korisnika"))});
    QVERIFY(!rs->eof());
    QCOMPARE(rs->value(0).toString(), korisnik);
    const QString rezultat = rs->value(1).toString();
    rs->moveNext();
    QVERIFY(rs->eof());
    QVERIFY2(rezultat.startsWith(QStringLiteral("Arhiva: ") + QDir::toNativeSeparators(izabrana) + QStringLiteral(" Baza korisnika od: ")),
             qPrintable(rezultat));
    // Whole: the list of what was restored, past any 50 characters.
    QVERIFY2(rezultat.contains(QStringLiteral("Vraćene baze podataka: ") + sys), qPrintable(rezultat));
    QVERIFY2(log.contains(QStringLiteral("\t") + korisnik + QStringLiteral("\tVraćanje baze korisnika\t") + rezultat),
             qPrintable(log));
}

// The installation's key lives in the user's configuration folder, the
// user's alone, never in the local settings of the data folder; a key an
// earlier version kept there moves out at the start, the same key.
void TstStartup::keyKeptApartFromData()
{
    const QString stari = QString(64, QLatin1Char('a'));
    QVERIFY(ini::writeString(lokalni(), QStringLiteral("Sigurnost"), QStringLiteral("KljucInstalacije"), stari));
    QString arhiva;
    QVERIFY(!prviStart(&arhiva).isEmpty());
    QVERIFY(!arhiva.isEmpty());
    QCOMPARE(core::kljucInstalacije(), stari);
    const QString fajl = core::fajlKljuca();
    QVERIFY2(!fajl.startsWith(QFileInfo(folder()).absoluteFilePath()), qPrintable(fajl));
    QVERIFY2(!fajl.startsWith(QFileInfo(lokalni()).absolutePath()), qPrintable(fajl));
    QVERIFY(sadrzaj(fajl).contains(stari.toLatin1()));
    QVERIFY(!sadrzaj(lokalni()).contains("KljucInstalacije"));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(fajl).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QCOMPARE(core::kljucInstalacije(), stari);
}

void TstStartup::keyMadeAtStartNeverReplaced_data()
{
    QTest::addColumn<QString>("uFajlu");       // the key file's entry before the start; "-": no file
    QTest::addColumn<QString>("uLokalnom");    // the local settings' entry before the start
    QTest::addColumn<bool>("ispravan");
    const QString dobar = QStringLiteral("0123456789abcdef").repeated(4);
    QTest::newRow("none: made") << QStringLiteral("-") << QString() << true;
    QTest::newRow("kept") << dobar << QString() << true;
    QTest::newRow("kept, capitals") << dobar.toUpper() << QString() << true;
    QTest::newRow("kept before the local settings' one") << dobar << QString(64, QLatin1Char('b')) << true;
    QTest::newRow("cut short") << dobar.left(63) << QString() << false;
    QTest::newRow("cut to half") << dobar.left(32) << QString() << false;
    QTest::newRow("too long") << dobar + QLatin1Char('0') << QString() << false;
    QTest::newRow("not hexadecimal") << dobar.left(63) + QLatin1Char('g') << QString() << false;
    QTest::newRow("entry gone") << QString() << QString() << false;
    QTest::newRow("local settings' one cut short") << QStringLiteral("-") << dobar.left(40) << false;
}

// The start makes the key once (or takes the one kept); reading it later
// writes nothing and leaves the file's modes as they are. A key of another
// length or form is said in the error log, never replaced nor taken: the
// user store's copies then go unmarked, and the file stays as it was for the
// administrator to put right.
void TstStartup::keyMadeAtStartNeverReplaced()
{
    QFETCH(QString, uFajlu);
    QFETCH(QString, uLokalnom);
    QFETCH(bool, ispravan);
    const QString fajl = core::fajlKljuca();
    if (uFajlu != QLatin1String("-")) {
        QFile f(fajl);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArrayLiteral("[Sigurnost]\n"));
        if (!uFajlu.isEmpty())
            f.write(QByteArrayLiteral("KljucInstalacije=") + uFajlu.toLatin1() + '\n');
        f.close();
        QVERIFY(QFile::setPermissions(fajl, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    }
    if (!uLokalnom.isEmpty())
        QVERIFY(ini::writeString(lokalni(), QStringLiteral("Sigurnost"), QStringLiteral("KljucInstalacije"), uLokalnom));
    const QByteArray pre = sadrzaj(fajl);
    QString arhiva;
    QVERIFY(!prviStart(&arhiva).isEmpty());
    QVERIFY(!arhiva.isEmpty());
    const QString log = QString::fromUtf8(sadrzaj(QDir(folder()).filePath(QStringLiteral("Greske.log"))));
    QString komentar;
    {
        QuaZip z(arhiva);
        QVERIFY(z.open(QuaZip::mdUnzip));
        komentar = z.getComment();
    }
    const QString oznaka = core::oznakaIzKomentara(komentar, QStringLiteral("ZEBSys.mdb"));
    const QString kljuc = core::kljucInstalacije();
    struct stat info {};
    if (ispravan) {
        QVERIFY2(!log.contains(QStringLiteral("Ključ instalacije")), qPrintable(log));
        QCOMPARE(kljuc.size(), 64);
        if (uFajlu == QLatin1String("-")) {
            QVERIFY(!sadrzaj(lokalni()).contains(kljuc.toLatin1()));
            QVERIFY(sadrzaj(fajl).contains(kljuc.toLatin1()));
        } else {
            QCOMPARE(kljuc, uFajlu);
            QCOMPARE(sadrzaj(fajl), pre);
        }
        // The copy of the user store the first backup made carries the key's mark.
        const QString kopija = QDir(m_home->path()).filePath(QStringLiteral("kopija.mdb"));
        QVERIFY(izvadi(arhiva, QStringLiteral("ZEBSys.mdb"), kopija));
        QCOMPARE(oznaka, QString::fromLatin1(QMessageAuthenticationCode::hash(
                                                 QByteArrayLiteral("kovra-baza-korisnika\n") + sadrzaj(kopija),
                                                 QByteArray::fromHex(kljuc.toLatin1()), QCryptographicHash::Sha256)
                                                 .toHex()));
        // Kept private once a start.
        QCOMPARE(::stat(QFile::encodeName(fajl).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    } else {
        QVERIFY(kljuc.isEmpty());
        QVERIFY2(oznaka.isEmpty(), qPrintable(komentar));
        // Said, where it is; the key itself never written into the log.
        QVERIFY2(log.contains(QStringLiteral("Sigurnost: Ključ instalacije u ")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("nije zamenjen")), qPrintable(log));
        const QString gde = uFajlu == QLatin1String("-") ? lokalni() : fajl;
        QVERIFY2(log.contains(QDir::toNativeSeparators(gde)), qPrintable(log));
        const QString pogresan = uFajlu == QLatin1String("-") ? uLokalnom : uFajlu;
        if (!pogresan.isEmpty())
            QVERIFY2(!log.contains(pogresan.left(16)), qPrintable(log));
        // Nothing took its place.
        QCOMPARE(sadrzaj(fajl), pre);
        if (!uLokalnom.isEmpty())
            QVERIFY(sadrzaj(lokalni()).contains(uLokalnom.toLatin1()));
    }
    // Reading it again writes nothing and changes no mode.
    if (QFileInfo::exists(fajl)) {
        QVERIFY(QFile::setPermissions(fajl, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        const QByteArray sada = sadrzaj(fajl);
        QCOMPARE(core::kljucInstalacije(), kljuc);
        QCOMPARE(core::oznakaSadrzaja(QDir(folder()).filePath(QStringLiteral("ZEBSys.mdb"))).isEmpty(), !ispravan);
        QCOMPARE(sadrzaj(fajl), sada);
        QCOMPARE(::stat(QFile::encodeName(fajl).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0640));
    }
}

// The local settings and the user store lost together, the companies'
// payroll databases still in the data folder: no new first administrator is
// offered to whoever is at the keyboard; the login's refusal offers the
// restore and says how to restore by hand, and the installation's own
// archive is still taken (its key was kept apart).
void TstStartup::lostSettingsAndStoreWithCompanies()
{
    QString arhiva;
    const QString sys = prviStart(&arhiva);
    QVERIFY(!sys.isEmpty());
    QVERIFY(!arhiva.isEmpty());
    {
        // The clerk gave the employer its name, as every company in use has.
        db::Connection c;
        c.open(core::PrefiksJet + QDir(folder()).filePath(QStringLiteral("Prva firma.mdb")));
        c.execute(QStringLiteral("UPDATE Firma SET Firma = ?"), {Value(QStringLiteral("Prva firma d.o.o."))});
    }
    QVERIFY(QFile::remove(lokalni()));
    for (const QString &f : QStringList{sys} + db::embeddedCompanions(sys))
        QFile::remove(f);

    auto p = std::make_shared<Prompter>();
    p->admin = {QStringLiteral("Uljez|njegova|njegova")};
    p->logins = {QStringLiteral("Uljez|njegova"), QStringLiteral("Šef|prva-lozinka")};
    Trag trag;
    ugradi(trag, p, false, true);
    g_izbor = {QStringLiteral("open:Prva firma.mdb")};   // the settings lost, the company is chosen again
    DialogScript::answer(core::Odgovor::Yes);   // "Vrati iz arhive"
    DialogScript::text(arhiva);
    DialogScript::answer(core::Odgovor::OK, 2);
    const IshodStarta r = core::Main();
    QStringList vidjeno;
    for (const auto &rec : DialogScript::records())
        vidjeno << rec.title + QLatin1String(": ") + rec.prompt;
    const QString sve = vidjeno.join(QLatin1String(" / "));
    QCOMPARE(p->admin.size(), 1);   // never asked for a first administrator
    QVERIFY2(!DialogScript::records().isEmpty(), qPrintable(sve));
    const core::DialogRecord odbijena = DialogScript::records().at(0);
    QVERIFY2(odbijena.prompt.startsWith(QStringLiteral("Baza korisnika programa nedostaje ili je prazna")), qPrintable(sve));
    QVERIFY2(odbijena.prompt.contains(QStringLiteral("baze plata firmi (Prva firma.mdb)")), qPrintable(odbijena.prompt));
    QVERIFY2(odbijena.prompt.contains(QStringLiteral("Administrator je vraća iz arhive: zatvorite program")),
             qPrintable(odbijena.prompt));
    QVERIFY2(odbijena.buttons == (QStringList{QStringLiteral("Vrati iz arhive"), QStringLiteral("Zatvori")}), qPrintable(sve));
    // The restored store: the stranger is refused, the administrator gets in.
    QVERIFY2(r == IshodStarta::Pokrenut, qPrintable(vidjeno.join(QLatin1String("\n------\n"))));
    QCOMPARE(core::state().ImeKorisnika, QStringLiteral("Šef"));
}

// Pages of the user store overwritten: the start reads it whole before the
// login, repairs it as a payroll database is repaired (the damaged file kept
// beside it), names it in what it says, and the login then goes on; the
// repair is in the trail. The data layer names the damaged file in its own
// message, whichever window met the damage.
void TstStartup::damagedStoreRepairedAtStart()
{
    const QString sys = prviStart();
    QVERIFY(!sys.isEmpty());
    QStringList korisniciPre;
    qint64 pomeraj = 0;
    int velicina = 0;
    QString tabela, indeks;
    {
        db::Connection c;
        c.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + sys);
        velicina = c.scalar(QStringLiteral("PRAGMA page_size")).toInt();
        auto rs = c.query(QStringLiteral("SELECT tbl_name, rootpage, name FROM sqlite_master WHERE type = 'index' "
                                         "AND rootpage > 1"));
        int najvise = -1;
        for (; !rs->eof(); rs->moveNext()) {
            const int n = c.scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(rs->value(0).toString())).toInt();
            if (n > najvise) {
                najvise = n;
                tabela = rs->value(0).toString();
                indeks = rs->value(2).toString();
                pomeraj = qint64(rs->value(1).toInt() - 1) * velicina;
            }
        }
        QVERIFY2(najvise >= 0, "the user store has no index");
        auto k = c.query(QStringLiteral("SELECT Ime, Lozinka, Administrator, Aktivan FROM secKorisnici ORDER BY Id"));
        for (; !k->eof(); k->moveNext())
            korisniciPre << k->value(0).toString() + QLatin1Char('|') + k->value(1).toString();
    }
    {
        QFile f(sys);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(pomeraj));
        f.write(QByteArray(velicina, char(0x5A)));
    }
    // Whatever meets the damage names the file.
    {
        db::Connection c;
        c.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + sys);
        QString opis;
        try {
            c.scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\" INDEXED BY \"%2\"").arg(tabela, indeks));
        } catch (const kovra::Error &e) {
            opis = e.description();
        }
        QVERIFY2(opis.startsWith(QStringLiteral("Baza podataka ") + QDir::toNativeSeparators(sys) + QStringLiteral(" je oštećena")),
                 qPrintable(opis));
    }

    auto p = std::make_shared<Prompter>();
    p->logins = {QStringLiteral("Šef|prva-lozinka")};
    Trag trag;
    ugradi(trag, p, false, true);
    DialogScript::answer(core::Odgovor::OK, 3);
    const IshodStarta r = core::Main();
    QStringList vidjeno;
    for (const auto &rec : DialogScript::records())
        vidjeno << rec.title + QLatin1String(": ") + rec.prompt;
    const QString sve = vidjeno.join(QLatin1String(" / "));
    QVERIFY2(r == IshodStarta::Pokrenut, qPrintable(sve));
    QCOMPARE(core::state().ImeKorisnika, QStringLiteral("Šef"));
    QVERIFY2(sve.contains(QStringLiteral("Baza korisnika programa (") + QDir::toNativeSeparators(sys)
                          + QStringLiteral(") je bila oštećena. Program ju je popravio")),
             qPrintable(sve));
    const QStringList kopije = QDir(folder()).entryList({QStringLiteral("ZEBSys.mdb.ostecena-*")}, QDir::Files);
    QCOMPARE(kopije.size(), 1);
    core::sigurnost().SigurnostDnevnik.reset();
    core::sigurnost().SigurnostKorisnici.reset();
    core::resetState();
    db::Connection c;
    c.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + sys);
    QCOMPARE(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QStringList korisniciPosle;
    auto k = c.query(QStringLiteral("SELECT Ime, Lozinka, Administrator, Aktivan FROM secKorisnici ORDER BY Id"));
    for (; !k->eof(); k->moveNext())
        korisniciPosle << k->value(0).toString() + QLatin1Char('|') + k->value(1).toString();
    QCOMPARE(korisniciPosle, korisniciPre);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM secDnevnik WHERE Dogadjaj = ? AND Korisnik = ?"),
                      {Value(QStringLiteral("Popravka baze korisnika")), Value(QStringLiteral("Šef"))})
                 .toInt(),
             1);
}

void TstStartup::firstStartEmbedded()
{
    // A new user on a fresh machine, started with a lax umask: from nothing
    // to the main window with "Novi", the first administrator and the
    // login; no question about a system database, which is made beside the
    // payroll database and holds the users. Everything made is private.
    const mode_t umaskPre = ::umask(022);
    auto p = std::make_shared<Prompter>();
    p->admin = {QStringLiteral("Šef|prva-lozinka|prva-lozinka")};
    p->logins = {QStringLiteral("Šef|prva-lozinka")};
    Trag trag;
    ugradi(trag, p, false, true);
    QDir(m_home->path()).removeRecursively();
    QDir().mkpath(m_home->path());
    g_izbor = {QStringLiteral("novi:Prva firma")};
    const IshodStarta r = core::Main();
    ::umask(umaskPre);
    QStringList vidjeno;
    for (const auto &rec : DialogScript::records())
        vidjeno << rec.title + QLatin1String(": ") + rec.prompt;
    QVERIFY2(r == IshodStarta::Pokrenut, qPrintable(vidjeno.join(QLatin1String(" / "))));
    QCOMPARE(vidjeno, (QStringList{QStringLiteral("Otvaranje novog korisnika: Unesite naziv baze podataka za novog korisnika"),
                                   QStringLiteral("Kovra: ") + core::porukaNovogKorisnika(
                                       QDir(folder()).filePath(QStringLiteral("Prva firma.mdb")))}));
    QCOMPARE(trag.glavnaPrikazana, 1);

    const QString dir = folder();
    const QString sys = QDir(dir).filePath(QStringLiteral("ZEBSys.mdb"));
    QVERIFY(QFileInfo::exists(sys));
    QVERIFY(ini::getString(lokalni(), QStringLiteral("Zeb ProBaza"), QStringLiteral("SisBaza"), {}, 250).endsWith(sys));
    {
        db::Connection c;
        c.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + sys);
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM secKorisnici")).toInt(), 1);
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM secDnevnik WHERE Korisnik = ? AND Rezultat = ?"),
                          {Value(QStringLiteral("Šef")), Value(QStringLiteral("OK"))}).toInt(), 1);
    }
    QVERIFY(!QFileInfo::exists(security::UserStore::localStorePath()));
    QCOMPARE(ini::getString(lokalni(), QStringLiteral("Sigurnost"), QStringLiteral("AdministratorOtvoren"), {}, 10),
             QStringLiteral("1"));

    // Owner only, whatever the umask: the folders made, the databases, the log.
    const auto privatan = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto privatanFolder = privatan | QFileDevice::ExeOwner;
    auto mod = [](const QString &f) {
        return QFileInfo(f).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    };
    QCOMPARE(mod(dir), privatanFolder);
    QCOMPARE(mod(QFileInfo(lokalni()).absolutePath()), privatanFolder);
    for (const QString &f : {QDir(dir).filePath(QStringLiteral("Prva firma.mdb")), sys, lokalni(),
                             QDir(dir).filePath(QStringLiteral("PlataBlanko.mdb"))})
        QVERIFY2(mod(f) == privatan, qPrintable(f));
    const QStringList logs = QDir(dir).entryList({QStringLiteral("*.log")}, QDir::Files);
    QVERIFY(!logs.isEmpty());
    for (const QString &f : logs)
        QVERIFY2(mod(QDir(dir).filePath(f)) == privatan, qPrintable(f));
}

void TstStartup::portRule_data()
{
    // What is typed in the chooser, and where the connection goes.
    QTest::addColumn<QString>("unos");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("baza");
    QTest::addColumn<QString>("korisnik");
    QTest::newRow("ip,port") << QStringLiteral("127.0.0.1,33153;Initial Catalog=plate;User ID=ana")
                             << QStringLiteral("127.0.0.1") << 33153 << QStringLiteral("plate") << QStringLiteral("ana");
    QTest::newRow("host:port") << QStringLiteral("db.firma.me:6543;Initial Catalog=plate;User ID=ana")
                               << QStringLiteral("db.firma.me") << 6543 << QStringLiteral("plate") << QStringLiteral("ana");
    QTest::newRow("Data Source=host,port") << QStringLiteral("Data Source=srv,5433;Initial Catalog=p")
                                           << QStringLiteral("srv") << 5433 << QStringLiteral("p") << QString();
    QTest::newRow("Port= keyword") << QStringLiteral("srv;Port=6000;Initial Catalog=p;User ID=u")
                                   << QStringLiteral("srv") << 6000 << QStringLiteral("p") << QStringLiteral("u");
    QTest::newRow("no port: the server's default") << QStringLiteral("srv;Initial Catalog=p") << QStringLiteral("srv")
                                                   << 0 << QStringLiteral("p") << QString();
    QTest::newRow("tcp: prefix") << QStringLiteral("tcp:srv,1500;Initial Catalog=p") << QStringLiteral("srv") << 1500
                                 << QStringLiteral("p") << QString();
    // Not a port: never dropped silently (the server name then fails to resolve, and says so).
    QTest::newRow("port out of range stays in the name") << QStringLiteral("srv,70000;Initial Catalog=p")
                                                         << QStringLiteral("srv,70000") << 0 << QStringLiteral("p")
                                                         << QString();
    QTest::newRow("password kept apart") << QStringLiteral("srv,5432;Initial Catalog=p;User ID=u;Password=x;y")
                                         << QStringLiteral("srv") << 5432 << QStringLiteral("p") << QStringLiteral("u");
}

void TstStartup::portRule()
{
    QFETCH(QString, unos);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, baza);
    QFETCH(QString, korisnik);
    // The way an entry chosen in the list goes: without its password into
    // TekucaBaza, the connection text by the kind key, the password added.
    core::state().TekucaBaza = core::skloniLozinku(unos);
    core::napraviKonekciju(false);
    QCOMPARE(core::state().VrstaBaze, 3);
    const QString prefiks = core::state().PlateConnString.left(core::state().PlateConnString.size()
                                                               - core::state().TekucaBaza.size());
    QString lozinka;
    const auto ci = db::ConnectionInfo::parse(core::konekcijaSaLozinkom(prefiks, core::state().TekucaBaza, nullptr, &lozinka));
    QVERIFY(ci.valid);
    QCOMPARE(ci.kind, db::Kind::Server);
    QCOMPARE(ci.host, host);
    QCOMPARE(ci.port, port);
    QCOMPARE(ci.database, baza);
    QCOMPARE(ci.user, korisnik);
    QVERIFY(!core::state().TekucaBaza.contains(QLatin1String("Password")));
}

void TstStartup::serverEntryEditRemove()
{
    // Server entries are edited and removed in the chooser; a kept password
    // follows an edited entry of the same user and leaves with a removed one.
    QDir().mkpath(folder());
    core::state().PutanjaPodataka = folder();
    core::state().VrstaBaze = 3;
    const QString zeb = core::fajlPodesavanja();
    ini::writeString(zeb, QStringLiteral("PlateBazeSql"), QStringLiteral("Baza2"),
                     QStringLiteral("srv;Initial Catalog=plate;User ID=ana;Password=tajna"));
    ini::writeString(zeb, QStringLiteral("PlateBazeSql"), QStringLiteral("Baza4"), QStringLiteral("drugi;Initial Catalog=x"));
    core::OtvoriPl w;
    core::OtvoriPl::testSkripta() = [](core::OtvoriPl &) {};
    w.Prikaz();
    QVERIFY(w.cmdIzmeni()->isVisibleTo(&w) && w.cmdObrisi()->isVisibleTo(&w));
    QCOMPARE(w.lista()->count(), 2);
    QCOMPARE(w.slotUnosa(0), 2);
    QCOMPARE(w.slotUnosa(1), 4);

    // Edit: the port added; the password moves with the entry.
    w.lista()->setCurrentRow(0);
    DialogScript::text(QStringLiteral("srv,5433;Initial Catalog=plate;User ID=ana"));
    w.klikIzmeni();
    QCOMPARE(DialogScript::last().defaultText, QStringLiteral("srv;Initial Catalog=plate;User ID=ana"));
    QCOMPARE(ini::getString(zeb, QStringLiteral("PlateBazeSql"), QStringLiteral("Baza2"), {}, 240),
             QStringLiteral("srv,5433;Initial Catalog=plate;User ID=ana"));
    QCOMPARE(*security::secretStore().read(QStringLiteral("baza:srv,5433;Initial Catalog=plate;User ID=ana")),
             QStringLiteral("tajna"));
    QVERIFY(!security::secretStore().read(QStringLiteral("baza:srv;Initial Catalog=plate;User ID=ana")));
    QCOMPARE(w.lista()->currentItem()->toolTip(), QStringLiteral("srv,5433;Initial Catalog=plate;User ID=ana"));

    // Remove, answered No: nothing changes; Yes: the slot is free, the password gone.
    DialogScript::answer(core::Odgovor::No);
    w.klikObrisi();
    QCOMPARE(w.lista()->count(), 2);
    DialogScript::answer(core::Odgovor::Yes);
    w.klikObrisi();
    QCOMPARE(w.lista()->count(), 1);
    QCOMPARE(ini::getString(zeb, QStringLiteral("PlateBazeSql"), QStringLiteral("Baza2"), {}, 240), QStringLiteral("-1"));
    QVERIFY(!security::secretStore().read(QStringLiteral("baza:srv,5433;Initial Catalog=plate;User ID=ana")));
    QCOMPARE(ini::getString(zeb, QStringLiteral("PlateBazeSql"), QStringLiteral("Baza4"), {}, 240),
             QStringLiteral("drugi;Initial Catalog=x"));

    // The Access list has neither button.
    core::state().VrstaBaze = 1;
    w.PuniListuBaza();
    QVERIFY(!w.cmdIzmeni()->isVisibleTo(&w) && !w.cmdObrisi()->isVisibleTo(&w));

    // An empty server list asks with a sample of the form in the text field.
    for (int i = 0; i <= 5; ++i)
        ini::writeString(zeb, QStringLiteral("PlateBazeSql"), QStringLiteral("Baza%1").arg(i), QStringLiteral("-1"));
    core::state().VrstaBaze = 3;
    DialogScript::cancel();
    w.PuniListuBaza();
    QVERIFY(DialogScript::last().defaultText.contains(QLatin1String(",5432;Initial Catalog=")));
}

namespace {
QString pgEnv(const char *k) { return QString::fromLocal8Bit(qgetenv(k)); }

// A chooser that goes to the server list and presses "Novi" there.
void skriptaServerNovi(core::OtvoriPl &w)
{
    w.chkAccess()->setChecked(false);
    w.klikAccess(true);
    w.klikNovi();
}
} // namespace

void TstStartup::postgresNovi()
{
    // A new user makes the payroll database on the server with "Novi", and
    // the next start opens it again without any question.
    auto db = test::TestDb::create(test::Engine::Postgres);
    if (!db)
        return;
    const QString ime = db->databaseName();
    auto p = std::make_shared<Prompter>();
    p->admin = {QStringLiteral("Admin|admin-lozinka|admin-lozinka")};
    p->logins = {QStringLiteral("Admin|admin-lozinka"), QStringLiteral("Admin|admin-lozinka")};
    Trag trag;
    ugradi(trag, p, false, true);
    core::NoviServer n;
    n.server = pgEnv("KOVRA_TEST_PG_HOST");
    n.port = pgEnv("KOVRA_TEST_PG_PORT").toInt();
    n.baza = ime;
    n.korisnik = pgEnv("KOVRA_TEST_PG_USER");
    n.lozinka = QStringLiteral("nebitna");
    core::noviServerTestSkripta() = [n] { return std::optional<core::NoviServer>(n); };
    core::OtvoriPl::testSkripta() = skriptaServerNovi;
    DialogScript::cancel();                        // the empty list's entry prompt
    DialogScript::answer(core::Odgovor::OK, 3);     // messages after the opening
    QCOMPARE(core::Main(), IshodStarta::Pokrenut);
    core::noviServerTestSkripta() = nullptr;
    QCOMPARE(core::state().VrstaBaze, 3);
    QVERIFY(core::plateConn()->isOpen());
    QCOMPARE(core::plateConn()->scalar(QStringLiteral("SELECT Firma FROM Firma")).toString(), QStringLiteral("Naziv firme"));
    const QString unos = n.unos();
    QCOMPARE(core::state().TekucaBaza, unos);
    QCOMPARE(ini::getString(core::fajlPodesavanja(), QStringLiteral("PlateBazeSql"), QStringLiteral("Baza0"), {}, 240), unos);
    QCOMPARE(*security::secretStore().read(QStringLiteral("baza:") + unos), QStringLiteral("nebitna"));
    QVERIFY(trag.naslov.contains(QLatin1String("Naziv firme")));
    for (const auto &r : DialogScript::records())
        QVERIFY2(!r.prompt.contains(QLatin1String("ZebSys")), qPrintable(r.prompt));

    // The second start: the stored server database opens, nothing is asked.
    core::sigurnost().SigurnostKorisnici.reset();
    core::resetState();
    core::resetujOpcije();
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK, 3);
    Trag drugi;
    ugradi(drugi, p, false, true);
    core::OtvoriPl::testSkripta() = [](core::OtvoriPl &w) {
        QFAIL("the chooser was shown on the second start");
        w.klikDugmeta(1);
    };
    QCOMPARE(core::Main(), IshodStarta::Pokrenut);
    QCOMPARE(core::state().VrstaBaze, 3);
    QCOMPARE(core::state().TekucaBaza, unos);
    QVERIFY(core::plateConn()->isOpen());
    QCOMPARE(drugi.glavnaPrikazana, 1);
    core::resetState();
}

void TstStartup::postgresEmptyAndForeign()
{
    // Opening an empty server database offers to build the payroll database
    // in it; a database holding other tables is refused and left untouched.
    auto prazna = test::TestDb::create(test::Engine::Postgres);
    if (!prazna)
        return;
    auto tudja = test::TestDb::create(test::Engine::Postgres);
    tudja->conn().execute(QStringLiteral("CREATE TABLE Racuni (Id INTEGER PRIMARY KEY, Iznos NUMERIC(12,2))"));
    tudja->conn().execute(QStringLiteral("INSERT INTO Racuni VALUES (1, 10.50)"));
    const QString server = pgEnv("KOVRA_TEST_PG_HOST") + QLatin1Char(',') + pgEnv("KOVRA_TEST_PG_PORT");
    const QString user = pgEnv("KOVRA_TEST_PG_USER");
    Trag trag;
    ugradi(trag, std::make_shared<Prompter>(), false);
    QDir().mkpath(folder());
    core::state().PutanjaPodataka = folder();
    core::state().VrstaBaze = 3;
    const QString zeb = core::fajlPodesavanja();
    const QString unosTudje = server + QStringLiteral(";Initial Catalog=") + tudja->databaseName() + QStringLiteral(";User ID=") + user;
    const QString unosPrazne = server + QStringLiteral(";Initial Catalog=") + prazna->databaseName() + QStringLiteral(";User ID=") + user;
    ini::writeString(zeb, QStringLiteral("PlateBazeSql"), QStringLiteral("Baza0"), unosTudje);
    ini::writeString(zeb, QStringLiteral("PlateBazeSql"), QStringLiteral("Baza1"), unosPrazne);
    core::izborServisi().pitajLozinku = [](const QString &) { return std::optional<QString>(QString()); };
    core::OtvoriPl::testSkripta() = [](core::OtvoriPl &w) {
        const QString a = g_izbor.isEmpty() ? QStringLiteral("cancel") : g_izbor.takeFirst();
        if (a == QLatin1String("cancel"))
            return w.klikDugmeta(1);
        w.lista()->setCurrentRow(a.toInt());
        w.klikDugmeta(0);
    };
    // The foreign one: refused; then the empty one, the offer declined; then accepted.
    g_izbor = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("1")};
    DialogScript::answer(core::Odgovor::OK);    // refused: foreign tables
    DialogScript::answer(core::Odgovor::No);    // empty: not now
    DialogScript::answer(core::Odgovor::Yes);   // empty: build it
    DialogScript::answer(core::Odgovor::OK, 3);
    QVERIFY(core::IzaberiBazu());
    QStringList vidjeno;
    for (const auto &r : DialogScript::records())
        vidjeno << r.prompt;
    QVERIFY2(DialogScript::records().at(0).prompt.contains(QStringLiteral("nisu tabele obračuna plata")),
             qPrintable(vidjeno.join(QLatin1String(" / "))));
    QVERIFY(DialogScript::records().at(1).prompt.contains(QLatin1String("je prazna")));
    QCOMPARE(core::state().TekucaBaza, unosPrazne);
    QVERIFY(core::plateConn()->isOpen());
    QVERIFY(db::Catalog(*core::plateConn()).hasTable(QStringLiteral("Obracun0")));
    QCOMPARE(core::plateConn()->scalar(QStringLiteral("SELECT COUNT(*) FROM Firma")).toInt(), 1);
    // Nothing of the other database was touched.
    QCOMPARE(db::Catalog(tudja->conn()).tables(), QStringList{QStringLiteral("racuni")});
    QCOMPARE(tudja->conn().scalar(QStringLiteral("SELECT Iznos FROM Racuni")).toString(), QStringLiteral("10.5"));
    // "Novi" refuses it too.
    core::NoviServer n;
    n.server = pgEnv("KOVRA_TEST_PG_HOST");
    n.port = pgEnv("KOVRA_TEST_PG_PORT").toInt();
    n.baza = tudja->databaseName();
    n.korisnik = user;
    core::noviServerTestSkripta() = [n] { return std::optional<core::NoviServer>(n); };
    core::OtvoriPl w;
    core::OtvoriPl::testSkripta() = [](core::OtvoriPl &) {};
    w.Prikaz();
    DialogScript::answer(core::Odgovor::OK);
    w.klikNovi();
    core::noviServerTestSkripta() = nullptr;
    QVERIFY(DialogScript::last().prompt.contains(QStringLiteral("već sadrži tabele")));
    QCOMPARE(db::Catalog(tudja->conn()).tables(), QStringList{QStringLiteral("racuni")});
    core::resetState();
}

// "Otvori bazu podataka" (F12) and "Odustani": the database open before is
// still the one open, on the same connection (never closed and opened
// again), and the settings that name it are as they were, also the server
// list the chooser reads.
void TstStartup::chooserCancelKeepsDatabase()
{
    QFETCH(test::Engine, engine);
    Trag trag;
    ugradi(trag, std::make_shared<Prompter>(), false);
    kovra::paths::setProgramFolderOverride(m_home->path());
    QDir().mkpath(folder());
    core::state().PutanjaPodataka = folder();
    auto db = test::TestDb::create(engine);
    if (!db)
        return;
    mainwin::createBlankPayroll(db->conn());
    QString unos;
    if (engine == test::Engine::Postgres) {
        unos = pgEnv("KOVRA_TEST_PG_HOST") + QLatin1Char(',') + pgEnv("KOVRA_TEST_PG_PORT")
               + QStringLiteral(";Initial Catalog=") + db->databaseName() + QStringLiteral(";User ID=")
               + pgEnv("KOVRA_TEST_PG_USER");
        core::izborServisi().pitajLozinku = [](const QString &) { return std::optional<QString>(QString()); };
        ini::writeString(core::fajlPodesavanja(), QStringLiteral("PlateBazeSql"), QStringLiteral("Baza0"), unos);
        core::state().VrstaBaze = 3;
    } else {
        unos = db->filePath();
        core::state().VrstaBaze = 1;
    }
    core::state().TekucaBaza = unos;
    core::napraviKonekciju(false);
    core::otvoriPlateConn();
    QVERIFY(core::plateConn()->isOpen());
    core::LokalniIni(QStringLiteral("WRITE"), QStringLiteral("PlateBaza"), QStringLiteral("ImeBazePlata"), Value(unos));
    const db::Connection *pre = core::plateConn();
    const QString tekst = core::state().PlateConnString, baza = core::state().TekucaBaza;
    const int vrsta = core::state().VrstaBaze;
    const QByteArray lokalnoPre = sadrzaj(lokalni());
    const QString serverPre = ini::getString(core::fajlPodesavanja(), QStringLiteral("PlateBazeSql"),
                                             QStringLiteral("Baza0"), {}, 250);
    core::OtvoriPl::testSkripta() = [](core::OtvoriPl &w) { w.klikDugmeta(1); };
    QVERIFY(core::IzaberiBazuIliZadrzi());
    kovra::paths::setProgramFolderOverride({});
    QCOMPARE(core::plateConn(), pre);
    QVERIFY(core::plateConn()->isOpen());
    QCOMPARE(core::state().PlateConnString, tekst);
    QCOMPARE(core::state().TekucaBaza, baza);
    QCOMPARE(core::state().VrstaBaze, vrsta);
    QCOMPARE(sadrzaj(lokalni()), lokalnoPre);
    // The server list as it was (its empty places marked as the chooser marks them).
    QCOMPARE(ini::getString(core::fajlPodesavanja(), QStringLiteral("PlateBazeSql"), QStringLiteral("Baza0"), {}, 250),
             serverPre);
    QCOMPARE(core::plateConn()->scalar(QStringLiteral("SELECT Firma FROM Firma")).toString(), QStringLiteral("Naziv firme"));
    for (const auto &r : DialogScript::records())
        QVERIFY2(r.title != QLatin1String("Izvestaj o gresci"), qPrintable(r.prompt));
    core::resetState();
}

void TstStartup::postgresMessages_data()
{
    QTest::addColumn<QString>("kvar");      // what is wrong with the entry
    QTest::addColumn<QString>("poruka");    // the start of the program's own message
    QTest::newRow("no such database") << QStringLiteral("baza")
                                      << QStringLiteral("Na serveru ne postoji baza podataka sa tim imenom");
    QTest::newRow("nothing listens at the port") << QStringLiteral("port")
                                                 << QStringLiteral("Server baze podataka nije dostupan");
    QTest::newRow("unknown user") << QStringLiteral("korisnik") << QStringLiteral("Server je odbio prijavu");
}

void TstStartup::postgresMessages()
{
    // The program's own words, never the driver's; the driver's text is in
    // the error log. After "Odustani" the previous database is open again,
    // whole: never a half state.
    QFETCH(QString, kvar);
    QFETCH(QString, poruka);
    auto db = test::TestDb::create(test::Engine::Postgres);
    if (!db)
        return;
    mainwin::createBlankPayroll(db->conn());
    const QString host = pgEnv("KOVRA_TEST_PG_HOST");
    QString port = pgEnv("KOVRA_TEST_PG_PORT");
    QString baza = db->databaseName();
    QString user = pgEnv("KOVRA_TEST_PG_USER");
    const QString dobar = host + QLatin1Char(',') + port + QStringLiteral(";Initial Catalog=") + baza
                          + QStringLiteral(";User ID=") + user;
    if (kvar == QLatin1String("baza"))
        baza = QStringLiteral("nema_takve_baze_plata");
    else if (kvar == QLatin1String("port"))
        port = QStringLiteral("1");
    else
        user = QStringLiteral("nema_takvog_korisnika");
    const QString los = host + QLatin1Char(',') + port + QStringLiteral(";Initial Catalog=") + baza
                        + QStringLiteral(";User ID=") + user;
    Trag trag;
    ugradi(trag, std::make_shared<Prompter>(), false);
    core::izborServisi().pitajLozinku = [](const QString &) { return std::optional<QString>(QString()); };
    kovra::paths::setProgramFolderOverride(m_home->path());
    QDir().mkpath(folder());
    core::state().PutanjaPodataka = folder();
    const QString zeb = core::fajlPodesavanja();
    ini::writeString(zeb, QStringLiteral("PlateBazeSql"), QStringLiteral("Baza0"), los);
    // The good one is open.
    core::state().TekucaBaza = dobar;
    core::napraviKonekciju(false);
    core::otvoriPlateConn();
    QVERIFY(core::plateConn()->isOpen());
    core::OtvoriPl::testSkripta() = [](core::OtvoriPl &w) {
        const QString a = g_izbor.isEmpty() ? QStringLiteral("cancel") : g_izbor.takeFirst();
        if (a == QLatin1String("cancel"))
            return w.klikDugmeta(1);
        w.lista()->setCurrentRow(0);
        w.klikDugmeta(0);
    };
    g_izbor = {QStringLiteral("0"), QStringLiteral("cancel")};
    DialogScript::answer(core::Odgovor::OK, 3);
    QVERIFY(core::IzaberiBazuIliZadrzi());
    kovra::paths::setProgramFolderOverride({});
    const auto recs = DialogScript::records();
    QVERIFY(!recs.isEmpty());
    QVERIFY2(recs.first().prompt.startsWith(poruka), qPrintable(recs.first().prompt));
    for (const auto &r : recs) {
        QVERIFY2(!r.prompt.contains(QLatin1String("QPSQL")) && !r.prompt.contains(QLatin1String("connection to server")),
                 qPrintable(r.prompt));
        QVERIFY(r.title != QLatin1String("Izvestaj o gresci"));
    }
    // The previous database is open again, whole.
    QCOMPARE(core::state().TekucaBaza, dobar);
    QVERIFY(core::plateConn() && core::plateConn()->isOpen());
    QCOMPARE(core::plateConn()->scalar(QStringLiteral("SELECT Firma FROM Firma")).toString(), QStringLiteral("Naziv firme"));
    QCOMPARE(ini::getString(lokalni(), QStringLiteral("PlateBaza"), QStringLiteral("ImeBazePlata"), {}, 250), dobar);
    // The driver's words are in the log, which lives in the data folder.
    QFile log(core::fajlGresaka());
    QVERIFY2(log.fileName().startsWith(m_home->path()), qPrintable(log.fileName()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("IzaberiBazu"));
    core::resetState();
}

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--drzi-bazu") == 0) {
        QCoreApplication app(argc, argv);
        return drziBazu(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    TstStartup t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_startup.moc"
