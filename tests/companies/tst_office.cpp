// An office on a PostgreSQL server: its system database (users, rights,
// company register) lives on the server and every workstation uses it. The
// first workstation puts it there through the chooser's "&Sistemska baza",
// its users follow it at its next start, its administrator makes a user and
// a new company through "&Novi korisnik" (a new database on the server), and
// a second workstation, a second process with a home of its own pointed at
// the same system database, logs in as that user and opens that company.

#include "ModalDriver.h"
#include "ProgramStart.h"
#include "TestDb.h"

#include "app/Program.h"
#include "companies/Books.h"
#include "companies/FrmKnj.h"
#include "companies/FrmKorisnici.h"
#include "companies/KorisniciPrograma.h"
#include "companies/NewYearServer.h"
#include "companies/schema/SystemDatabase.h"
#include "core/Compaction.h"
#include "core/CoreState.h"
#include "core/DatabaseChooser.h"
#include "core/Dialogs.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/security/LoginDialogs.h"
#include "platform/security/SecretStore.h"
#include "platform/security/UserStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

using namespace kovra;
using core::DialogScript;
namespace Odgovor = core::Odgovor;
using kovra::Value;

namespace {

const QString GET = QStringLiteral("GET");
const QString WRITE = QStringLiteral("WRITE");

// The login dialog answered with a name and password.
void prijava(test::ModalDriver &v, const QString &ime, const QString &lozinka)
{
    v.kad(QStringLiteral("LoginDialog"), [ime, lozinka](QWidget *d) {
        auto *f = qobject_cast<security::LoginDialog *>(d);
        f->nameEdit()->setText(ime);
        f->passwordEdit()->setText(lozinka);
        f->okButton()->click();
    });
}

QString pocetak(const QString &ime, const QString &lozinka, test::ModalDriver &v)
{
    prijava(v, ime, lozinka);
    DialogScript::start();
    DialogScript::answer(Odgovor::OK, 3);
    const core::IshodStarta r = core::Main();
    QStringList vidjeno;
    for (const auto &rec : DialogScript::records())
        vidjeno << rec.title + QLatin1String(": ") + rec.prompt;
    DialogScript::stop();
    return r == core::IshodStarta::Pokrenut ? QString() : QStringLiteral("nije pokrenut: ") + vidjeno.join(QLatin1String(" / "));
}

// The second workstation: a home of its own, its local settings pointed at
// the office's system database and at the company's server entry (the
// README's step for each further workstation), then the program's own
// start: the login of the user made at the first workstation, the company's
// database opened with its rights checked, and the year read from the
// shared register.
int drugoMjesto(const QStringList &a)
{
    const QString sistemska = a.value(0), unos = a.value(1), sifra = a.value(2), godina = a.value(3);
    QTemporaryDir home;
    qputenv("KOVRA_HOME", home.path().toUtf8());
    security::setSecretStore(std::make_shared<security::MemorySecretStore>());
    app::sastaviProgram();
    QDir().mkpath(QFileInfo(core::lokalniFajl()).absolutePath());
    core::LokalniIni(WRITE, QStringLiteral("Zeb ProBaza"), QStringLiteral("SisBaza"), Value(sistemska));
    core::LokalniIni(WRITE, QStringLiteral("PlateBaza"), QStringLiteral("ImeBazePlata"), Value(unos));
    // The server's login asks for no password here; the entry gets one kept
    // so that no password box comes up.
    core::skloniLozinku(unos + QStringLiteral(";Password=nebitna"));
    test::ModalDriver v;
    const QString greska = pocetak(QStringLiteral("marko"), QStringLiteral("markova-lozinka"), v);
    if (!greska.isEmpty()) {
        std::printf("%s\n", qPrintable(greska));
        return 3;
    }
    std::printf("prijavljen %s\n", qPrintable(core::state().ImeKorisnika));
    std::printf("otvorena %s\n", qPrintable(core::plateConn() && core::plateConn()->isOpen()
                                                ? core::plateConn()->scalar(QStringLiteral("SELECT Firma FROM Firma")).toString()
                                                : QString()));
    companies::sistemskaKonekcija();
    const companies::Konekcija k = companies::KonekcijaGodine(sifra, godina);
    std::printf("godina %s\n", qPrintable(db::ConnectionInfo::parse(k.tekst).database));
    std::fflush(stdout);
    app::rasklopiProgram();
    core::sigurnost().SigurnostKorisnici.reset();
    core::sigurnost().SigurnostDnevnik.reset();
    return 0;
}

// "&Novi korisnik" in "Izbor firme i godine": the code and year typed, the
// register data of `naziv` (and `pib`) in "Matični podaci firme", the boxes
// that come answered with `odgovori` in order; the new company chosen when
// `izaberi` and made, else the chooser left. What the boxes said.
QString noviKorisnik(const QString &sifra, const QString &godina, const QString &naziv, const QString &pib,
                     const QList<int> &odgovori, bool izaberi)
{
    companies::FrmKorisnici::testSkripta() = [naziv, pib](companies::FrmKorisnici &k) {
        k.polje(QStringLiteral("Firma"))->setText(naziv);
        k.polje(QStringLiteral("PIB"))->setText(pib);
        k.cmdUpis()->click();
    };
    bool napravljena = false;
    companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &w) {
        w.txtKnj()->setText(sifra);
        w.txtGodina()->setText(godina);
        for (int o : odgovori)
            DialogScript::answer(o);
        w.cmdNovi()->click();
        napravljena = w.cmdOk()->isEnabled() && DialogScript::pending() == 0;
        if (izaberi && napravljena)
            w.cmdOk()->click();
        else
            w.cmdCancel()->click();
    };
    DialogScript::start();
    const bool otvoreno = companies::OtvoriKnj();
    companies::FrmKnj::testSkripta() = nullptr;
    companies::FrmKorisnici::testSkripta() = nullptr;
    QStringList vidjeno;
    for (const auto &r : DialogScript::records())
        vidjeno << r.prompt;
    if (DialogScript::pending() != 0)
        vidjeno << QStringLiteral("(neodgovoreno: %1)").arg(DialogScript::pending());
    DialogScript::stop();
    if (!otvoreno)
        vidjeno << QStringLiteral("(knjige nisu otvorene)");
    vidjeno << (napravljena ? QStringLiteral("(napravljena)") : QStringLiteral("(nije napravljena)"));
    return vidjeno.join(QLatin1String(" / "));
}

// A workstation whose own server login may connect only to her company's
// database and only read the users' tables: its local settings name that
// login for the office's system database and for the company's entry, then
// the program's own start and login. `ime` logs in; as a clerk she tries
// the other company through "Otvori bazu podataka"; as the program's
// administrator he tries the administrative steps. What was told, line by line.
int radnaStanicaSaSvojomPrijavom(const QStringList &a)
{
    const QString sistemska = a.value(0), unos1 = a.value(1), unos2 = a.value(2), ime = a.value(3), lozinka = a.value(4);
    QTemporaryDir home;
    qputenv("KOVRA_HOME", home.path().toUtf8());
    security::setSecretStore(std::make_shared<security::MemorySecretStore>());
    app::sastaviProgram();
    QDir().mkpath(QFileInfo(core::lokalniFajl()).absolutePath());
    core::LokalniIni(WRITE, QStringLiteral("Zeb ProBaza"), QStringLiteral("SisBaza"), Value(sistemska));
    core::LokalniIni(WRITE, QStringLiteral("PlateBaza"), QStringLiteral("ImeBazePlata"), Value(unos1));
    for (const QString &u : {unos1, unos2})
        core::skloniLozinku(u + QStringLiteral(";Password=nebitna"));
    test::ModalDriver v;
    const QString greska = pocetak(ime, lozinka, v);
    auto reci = [](const QString &t) {
        std::printf("%s\n", qPrintable(QString(t).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        std::fflush(stdout);
    };
    if (!greska.isEmpty()) {
        reci(greska);
        return 3;
    }
    auto otvorena = [] {
        return core::plateConn() && core::plateConn()->isOpen() ? core::plateConn()->info().database : QStringLiteral("(nijedna)");
    };
    reci(QStringLiteral("otvorena ") + otvorena());
    const QString baza2 = core::ServerskiUnos::parse(unos2).baza;
    if (!core::sigurnost().SigurnostKorisnici->isAdministrator()) {
        // "Otvori bazu podataka": the server list, the other company's entry, "Otvori".
        core::IniPodesavanje(WRITE, QStringLiteral("PlateBazeSql"), QStringLiteral("Baza1"), Value(unos2));
        int puta = 0;
        core::OtvoriPl::testSkripta() = [&](core::OtvoriPl &w) {
            if (++puta > 1) {
                w.klikDugmeta(1);   // "Odustani" after the refusal
                return;
            }
            w.chkAccess()->setChecked(false);
            w.klikAccess(true);
            for (int i = 0; i < w.lista()->count(); ++i)
                if (w.lista()->item(i)->text().contains(baza2))
                    w.lista()->setCurrentRow(i);
            w.klikDugmeta(0);
        };
        DialogScript::start();
        DialogScript::answer(Odgovor::OK, 3);
        core::IzaberiBazuIliZadrzi();
        for (const auto &r : DialogScript::records())
            reci(QStringLiteral("rekao: ") + r.prompt);
        DialogScript::stop();
        core::OtvoriPl::testSkripta() = nullptr;
        reci(QStringLiteral("posle ") + otvorena() + QStringLiteral(" ") + core::ServerskiUnos::parse(core::state().TekucaBaza).baza);
    } else {
        // The administrative steps: a new user, the backup, the next year.
        try {
            companies::dodajKorisnika(QStringLiteral("novi"), QStringLiteral("nova-lozinka-1"), false);
            reci(QStringLiteral("korisnik: dodat"));
        } catch (const kovra::Error &e) {
            reci(QStringLiteral("korisnik: ") + e.description());
        }
        DialogScript::start();
        DialogScript::answer(Odgovor::OK, 3);
        core::BackupBaze();
        for (const auto &r : DialogScript::records())
            reci(QStringLiteral("snimanje: ") + r.prompt);
        DialogScript::stop();
        DialogScript::start();
        DialogScript::answer(Odgovor::OK, 3);
        QString godina;
        try {
            godina = companies::napraviGodinuNaServeru(QStringLiteral("J1"), unos1, companies::obrazacServerskogUnosa(unos1),
                                                      QStringLiteral("2031"));
        } catch (const kovra::Error &e) {
            reci(QStringLiteral("godina: ") + e.description());
        }
        for (const auto &r : DialogScript::records())
            reci(QStringLiteral("godina: ") + r.prompt);
        DialogScript::stop();
        reci(QStringLiteral("nova godina: ") + godina);
    }
    app::rasklopiProgram();
    core::sigurnost().SigurnostKorisnici.reset();
    core::sigurnost().SigurnostDnevnik.reset();
    return 0;
}

} // namespace

class TstOffice : public QObject {
    Q_OBJECT
private slots:
    void usersAndCompaniesOnServer();
    void companyDatabaseMadeBeforehand_data();
    void companyDatabaseMadeBeforehand();
    void workstationWithItsOwnServerLogin();
};

void TstOffice::usersAndCompaniesOnServer()
{
    // Workstation A: the program started as a new office starts it, its payroll on the server.
    test::PokretanjePrograma a;
    if (!a.pokreni(test::Engine::Postgres, QStringLiteral("Primorka d.o.o."), QStringLiteral("Kotor"))) {
        if (a.greska().isEmpty())
            QSKIP("PostgreSQL nije dostupan");
        QFAIL(qPrintable(a.greska()));
    }
    const QString unosPlata = core::state().TekucaBaza;
    QVERIFY2(unosPlata.contains(QLatin1String("Initial Catalog")), qPrintable(unosPlata));
    const core::ServerskiUnos plata = core::ServerskiUnos::parse(unosPlata);
    // The empty database the server's administrator made for the office's system database.
    auto sistemska = test::TestDb::create(test::Engine::Postgres);
    QVERIFY(sistemska);
    sistemska->conn().close();
    const QString tekstSistemske = QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1;Initial Catalog=%2;User ID=%3")
                                       .arg(plata.server, sistemska->databaseName(), plata.korisnik);

    const QString lokalna = core::LokalniIni(GET, QStringLiteral("Zeb ProBaza"), QStringLiteral("SisBaza")).trimmed();
    // The chooser's "&Sistemska baza": the kind's question, the text, the message.
    // The payroll database itself is refused as the system database, nothing remembered.
    core::OtvoriPl::testSkripta() = [&](core::OtvoriPl &w) {
        QVERIFY(!w.cmdSistemska()->isHidden());
        if (w.lista()->count() > 0)
            w.lista()->setCurrentRow(0);
        DialogScript::answer(Odgovor::No);
        DialogScript::text(QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1;Initial Catalog=%2;User ID=%3")
                               .arg(plata.server, plata.baza, plata.korisnik));
        DialogScript::answer(Odgovor::OK);
        w.cmdSistemska()->click();
    };
    DialogScript::start();
    {
        core::OtvoriPl w;
        w.Prikaz();
    }
    QCOMPARE(DialogScript::pending(), 0);
    QVERIFY2(DialogScript::last().prompt.contains(QStringLiteral("je baza za obračun plata")), qPrintable(DialogScript::last().prompt));
    DialogScript::stop();
    QCOMPARE(core::LokalniIni(GET, QStringLiteral("Zeb ProBaza"), QStringLiteral("SisBaza")).trimmed(), lokalna);
    core::OtvoriPl::testSkripta() = [&](core::OtvoriPl &w) {
        if (w.lista()->count() > 0)
            w.lista()->setCurrentRow(0);
        DialogScript::answer(Odgovor::No);    // "Server"
        DialogScript::text(tekstSistemske);
        DialogScript::answer(Odgovor::OK);
        w.cmdSistemska()->click();
    };
    DialogScript::start();
    {
        core::OtvoriPl w;
        w.Prikaz();
    }
    core::OtvoriPl::testSkripta() = nullptr;
    QCOMPARE(DialogScript::pending(), 0);
    QVERIFY(DialogScript::records().size() >= 3);
    QCOMPARE(DialogScript::records().at(0).prompt, QStringLiteral("Koji je tip Sistemske (ZebSys) baze: fajl (SQLite) ili PostgreSQL server?"));
    QVERIFY(DialogScript::records().at(0).buttons.contains(QStringLiteral("Server")));
    DialogScript::stop();
    const QString zapamceno = core::LokalniIni(GET, QStringLiteral("Zeb ProBaza"), QStringLiteral("SisBaza")).trimmed();
    const db::ConnectionInfo ci = db::ConnectionInfo::parse(zapamceno);
    QCOMPARE(ci.kind, db::Kind::Server);
    QCOMPARE(ci.database, sistemska->databaseName());
    {
        db::Connection s;
        s.open(zapamceno);
        // The blank system database: the register and the users' tables.
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM Firma")).toInt(), 0);
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM secKorisnici")).toInt(), 0);
        s.close();
    }

    // A's next start: the login opens the office's store, and A's users go into it.
    app::rasklopiProgram();
    core::sigurnost().SigurnostKorisnici.reset();
    core::sigurnost().SigurnostDnevnik.reset();
    app::sastaviProgram();
    {
        test::ModalDriver v;
        const QString greska = pocetak(QStringLiteral("Šef"), QStringLiteral("prva-lozinka"), v);
        QVERIFY2(greska.isEmpty(), qPrintable(greska));
    }
    db::Connection s;
    s.open(zapamceno);
    QCOMPARE(s.scalar(QStringLiteral("SELECT Ime FROM secKorisnici")).toString(), QStringLiteral("Šef"));

    // A's administrator makes a clerk, and a new company with "&Novi korisnik".
    const int marko = companies::dodajKorisnika(QStringLiteral("marko"), QStringLiteral("markova-lozinka"), false);
    QVERIFY(marko > 0);
    const QString sifra = QStringLiteral("J%1").arg(QCoreApplication::applicationPid() % 100000);
    const QString godina = QStringLiteral("2027");
    const QString imeBaze = sifra.toLower() + QStringLiteral("_2027");
    // The new company confirmed; then told of the database made.
    const QString vidjeno = noviKorisnik(sifra, godina, QStringLiteral("Jadran d.o.o."), QStringLiteral("02777777"),
                                         {Odgovor::Yes, Odgovor::OK}, true);
    QVERIFY2(vidjeno.contains(imeBaze) && vidjeno.endsWith(QLatin1String("(napravljena)")), qPrintable(vidjeno));
    // In the shared register: the year is the new database on the payroll's server, opened with its login.
    auto g = s.query(QStringLiteral("SELECT Baza, Konekcija FROM Godine WHERE Sifra = ? AND Godina = ?"), {Value(sifra), Value(godina)});
    QVERIFY(!g->eof());
    const QString unosFirme = g->value(0).toString();
    const core::ServerskiUnos nova = core::ServerskiUnos::parse(unosFirme);
    QCOMPARE(nova.baza, imeBaze);
    QCOMPARE(nova.server, plata.server);
    QCOMPARE(nova.korisnik, plata.korisnik);
    QVERIFY(g->value(1).toString().contains(QStringLiteral("User ID=") + plata.korisnik));
    QCOMPARE(s.scalar(QStringLiteral("SELECT BazaPlate FROM Firma WHERE Sifra = ?"), {Value(sifra)}).toString(), unosFirme);
    // No file of the company on this workstation.
    QVERIFY(!QFileInfo::exists(QDir(core::state().PutanjaPodataka).filePath(godina)));
    {
        // The new database: a payroll database whose employer is the company.
        db::ConnectionInfo i = db::ConnectionInfo::parse(zapamceno);
        i.database = imeBaze;
        db::Connection c;
        c.open(i.toText());
        QCOMPARE(c.scalar(QStringLiteral("SELECT Firma FROM Firma")).toString(), QStringLiteral("Jadran d.o.o."));
        QCOMPARE(c.scalar(QStringLiteral("SELECT PIB FROM Firma")).toString(), QStringLiteral("02777777"));
        QVERIFY(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Opstine")).toInt() > 0);
        c.close();
    }
    // The clerk may open that company only.
    companies::postaviPrava(marko, {sifra}, 0);

    // Workstation B, a second process: marko logs in against the office's store
    // and opens the company A made.
    QProcess b;
    b.setProgram(QCoreApplication::applicationFilePath());
    b.setArguments({QStringLiteral("--drugo-mjesto"), zapamceno, unosFirme, sifra, godina});
    b.start();
    QVERIFY(b.waitForStarted());
    QVERIFY(b.waitForFinished(120000));
    const QString izlaz = QString::fromUtf8(b.readAllStandardOutput());
    QVERIFY2(b.exitCode() == 0, qPrintable(izlaz + QString::fromUtf8(b.readAllStandardError())));
    QVERIFY2(izlaz.contains(QStringLiteral("prijavljen marko")), qPrintable(izlaz));
    QVERIFY2(izlaz.contains(QStringLiteral("otvorena Jadran d.o.o.")), qPrintable(izlaz));
    QVERIFY2(izlaz.contains(QStringLiteral("godina ") + imeBaze), qPrintable(izlaz));
    // B's login is in the office's trail.
    QVERIFY(s.scalar(QStringLiteral("SELECT COUNT(*) FROM secDnevnik WHERE Korisnik = 'marko' AND Dogadjaj = 'Prijava'")).toInt() > 0);
    s.close();

    // The company's database goes with the test.
    app::rasklopiProgram();
    db::ConnectionInfo i = db::ConnectionInfo::parse(zapamceno);
    i.database = QStringLiteral("postgres");
    db::Connection admin;
    admin.open(i.toText());
    admin.execute(QStringLiteral("DROP DATABASE IF EXISTS \"%1\"").arg(imeBaze));
}

void TstOffice::companyDatabaseMadeBeforehand_data()
{
    // A database of the company's name that the server's administrator made
    // beforehand (for a login that may not make databases): taken while it
    // is empty, refused and left as it is once it holds anything.
    QTest::addColumn<bool>("prazna");
    QTest::newRow("empty: the payroll database is built in it") << true;
    QTest::newRow("holds a table: refused, left alone") << false;
}

void TstOffice::companyDatabaseMadeBeforehand()
{
    QFETCH(bool, prazna);
    test::PokretanjePrograma a;
    if (!a.pokreni(test::Engine::Postgres, QStringLiteral("Primorka d.o.o."), QStringLiteral("Kotor"))) {
        if (a.greska().isEmpty())
            QSKIP("PostgreSQL nije dostupan");
        QFAIL(qPrintable(a.greska()));
    }
    const QString sifra = QStringLiteral("K%1").arg(QCoreApplication::applicationPid() % 100000);
    const QString godina = QStringLiteral("2028");
    const QString imeBaze = sifra.toLower() + QStringLiteral("_2028");
    db::ConnectionInfo i = core::plateConn()->info();
    i.database = QStringLiteral("postgres");
    db::Connection admin;
    admin.open(i.toText());
    admin.execute(QStringLiteral("DROP DATABASE IF EXISTS \"%1\"").arg(imeBaze));
    admin.execute(QStringLiteral("CREATE DATABASE \"%1\"").arg(imeBaze));
    i.database = imeBaze;
    if (!prazna) {
        db::Connection c;
        c.open(i.toText());
        c.execute(QStringLiteral("CREATE TABLE tudja (x integer)"));
        c.close();
    }
    // The new company confirmed; the empty database
    // offered and taken, or the full one refused.
    const QString sve = noviKorisnik(sifra, godina, QStringLiteral("Kotorka d.o.o."), QStringLiteral("02888888"),
                                     prazna ? QList<int>{Odgovor::Yes, Odgovor::Yes, Odgovor::OK} : QList<int>{Odgovor::Yes, Odgovor::OK},
                                     false);
    QVERIFY2(sve.contains(imeBaze) && !sve.contains(QLatin1String("neodgovoreno")), qPrintable(sve));
    QVERIFY2(sve.endsWith(prazna ? QLatin1String("(napravljena)") : QLatin1String("(nije napravljena)")), qPrintable(sve));
    core::OtvoriSistemskuKonekciju();
    QVERIFY(core::state().sysConn);
    const QString upisano =
        core::state().sysConn->scalar(QStringLiteral("SELECT Baza FROM Godine WHERE Sifra = ?"), {Value(sifra)}).toString();
    {
        db::Connection c;
        c.open(i.toText());
        if (prazna) {
            QCOMPARE(core::ServerskiUnos::parse(upisano).baza, imeBaze);
            QCOMPARE(c.scalar(QStringLiteral("SELECT Firma FROM Firma")).toString(), QStringLiteral("Kotorka d.o.o."));
        } else {
            // Nothing registered, and the database as it was.
            QVERIFY(upisano.isEmpty());
            QVERIFY2(sve.contains(QStringLiteral("nije prazna")), qPrintable(sve));
            QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'public'")).toInt(), 1);
        }
        c.close();
    }
    app::rasklopiProgram();
    i.database = QStringLiteral("postgres");
    admin.execute(QStringLiteral("DROP DATABASE IF EXISTS \"%1\"").arg(imeBaze));
}

void TstOffice::workstationWithItsOwnServerLogin()
{
    // The office keeps its system database and two companies' databases on
    // the server; Ana's workstation connects with a server login of its own
    // that may connect only to the system database and company J1's, and
    // may only read the users' tables (the README's lines). The program
    // itself limits her to nothing: what holds here is the server.
    app::sastaviProgram();
    auto sistemska = test::TestDb::create(test::Engine::Postgres);
    if (!sistemska)
        return;
    auto j1 = test::TestDb::create(test::Engine::Postgres);
    auto j2 = test::TestDb::create(test::Engine::Postgres);
    QVERIFY(j1 && j2);
    companies::createBlankSystem(sistemska->conn());
    {
        security::UserStore store(&sistemska->conn());
        store.addUser(QStringLiteral("Šef"), QStringLiteral("prva-lozinka"), true);
        store.addUser(QStringLiteral("ana"), QStringLiteral("anina-lozinka"), false);
    }
    for (auto *b : {j1.get(), j2.get()})
        core::izborServisi().napraviPraznuBazu(b->conn());
    const QString prijava = QStringLiteral("rs_ana_%1").arg(QCoreApplication::applicationPid());
    db::Connection admin;
    admin.open(test::pgAdminConnectionText());
    admin.execute(QStringLiteral("DROP ROLE IF EXISTS %1").arg(prijava));
    admin.execute(QStringLiteral("CREATE ROLE %1 LOGIN").arg(prijava));
    for (auto *b : {sistemska.get(), j1.get(), j2.get()})
        admin.execute(QStringLiteral("REVOKE CONNECT ON DATABASE \"%1\" FROM PUBLIC").arg(b->databaseName()));
    admin.execute(QStringLiteral("GRANT CONNECT ON DATABASE \"%1\", \"%2\" TO %3")
                      .arg(sistemska->databaseName(), j1->databaseName(), prijava));
    j1->conn().execute(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1").arg(prijava));
    j1->conn().execute(QStringLiteral("GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO %1").arg(prijava));
    sistemska->conn().execute(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(prijava));
    sistemska->conn().execute(QStringLiteral("GRANT INSERT ON secDnevnik, secInstalacija TO %1").arg(prijava));
    const db::ConnectionInfo ci = db::ConnectionInfo::parse(sistemska->connectionText());
    const QString server = ci.port > 0 ? ci.host + QLatin1Char(',') + QString::number(ci.port) : ci.host;
    const QString tekstSistemske = QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1;Initial Catalog=%2;User ID=%3")
                                       .arg(server, sistemska->databaseName(), prijava);
    auto unos = [&](test::TestDb &b) { return QStringLiteral("%1;Initial Catalog=%2;User ID=%3").arg(server, b.databaseName(), prijava); };

    auto stanica = [&](const QString &ime, const QString &lozinka) {
        QProcess p;
        p.setProgram(QCoreApplication::applicationFilePath());
        p.setArguments({QStringLiteral("--svoja-prijava"), tekstSistemske, unos(*j1), unos(*j2), ime, lozinka});
        p.start();
        if (!p.waitForStarted() || !p.waitForFinished(120000))
            return QStringLiteral("(nije završila)");
        return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError())
               + QStringLiteral("(kod %1)").arg(p.exitCode());
    };
    // Ana logs in and works in J1; J2 is refused by the server, said naming
    // it, nothing of J2 open and J1 open again as it was.
    const QString ana = stanica(QStringLiteral("ana"), QStringLiteral("anina-lozinka"));
    QVERIFY2(ana.contains(QStringLiteral("(kod 0)")), qPrintable(ana));
    QVERIFY2(ana.contains(QStringLiteral("otvorena ") + j1->databaseName()), qPrintable(ana));
    QVERIFY2(ana.contains(QStringLiteral("ne dozvoljava prijavi ove radne stanice da otvori bazu podataka \"%1\"")
                              .arg(j2->databaseName())),
             qPrintable(ana));
    QVERIFY2(ana.contains(QStringLiteral("posle %1 %1").arg(j1->databaseName())), qPrintable(ana));
    // The office's administrator at her workstation: the users' tables, the
    // backup and the next year each say that they need the administrator's login.
    const QString sef = stanica(QStringLiteral("Šef"), QStringLiteral("prva-lozinka"));
    QVERIFY2(sef.contains(QStringLiteral("(kod 0)")), qPrintable(sef));
    QVERIFY2(sef.contains(QStringLiteral("korisnik: Server baze podataka ne dozvoljava tu radnju prijavi")), qPrintable(sef));
    QVERIFY2(sef.contains(QStringLiteral("prijavom administratora servera")), qPrintable(sef));
    QVERIFY2(sef.contains(QStringLiteral("snimanje: Snimanje i vraćanje baze podataka \"%1\" na serveru traži prijavu "
                                         "administratora servera").arg(j1->databaseName())),
             qPrintable(sef));
    QVERIFY2(sef.contains(QStringLiteral("godina: Korisnik \"%1\" nema pravo da pravi baze podataka").arg(prijava)),
             qPrintable(sef));
    QVERIFY2(sef.contains(QStringLiteral("nova godina: \n")) || sef.contains(QStringLiteral("nova godina: \r\n")),
             qPrintable(sef));
    // Nothing was written where the login may not write.
    QCOMPARE(sistemska->conn().scalar(QStringLiteral("SELECT COUNT(*) FROM secKorisnici")).toInt(), 2);
    // Her logins are in the office's trail.
    QVERIFY(sistemska->conn().scalar(QStringLiteral("SELECT COUNT(*) FROM secDnevnik WHERE Korisnik = 'ana' AND Dogadjaj = 'Prijava'")).toInt() > 0);
    app::rasklopiProgram();
    for (auto *b : {sistemska.get(), j1.get(), j2.get()})
        b->conn().execute(QStringLiteral("SELECT 1"));
    sistemska->conn().execute(QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM %1").arg(prijava));
    j1->conn().execute(QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM %1").arg(prijava));
    j1->conn().execute(QStringLiteral("REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM %1").arg(prijava));
    admin.execute(QStringLiteral("REVOKE ALL ON DATABASE \"%1\", \"%2\" FROM %3")
                      .arg(sistemska->databaseName(), j1->databaseName(), prijava));
    admin.execute(QStringLiteral("DROP ROLE IF EXISTS %1").arg(prijava));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--drugo-mjesto") == 0)
        return drugoMjesto(QApplication::arguments().mid(2));
    if (argc >= 3 && qstrcmp(argv[1], "--svoja-prijava") == 0)
        return radnaStanicaSaSvojomPrijavom(QApplication::arguments().mid(2));
    TstOffice t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_office.moc"
