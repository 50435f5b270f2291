// The program's users managed by its administrator in "Korisnici programa"
// (menu "&Sistem"), and a user it made held to her rights at every door.
// The program starts as a new user starts it (first administrator "Šef",
// "&Novi", the employer's window); the register gets a second company; the
// administrator, through the window's buttons and boxes, adds "Ana" with a
// password, limits her to the open company with the right "F12" at level 2,
// gives her a new password, adds "Marko" and disables him. Then Ana logs in
// at this workstation as the login does it (the program's own user object
// over the same store, its login window answered): her old password is
// refused, the new one taken; the other company's database is refused to
// her wherever a database is opened, backed up or restored, the system
// database too; the chooser lists only her company and binds her to it; the
// users window is refused to her, and the refusal is in the audit trail.
// Marko, disabled, cannot log in. Every change is in the audit trail.
//
// A limited clerk stays limited when the user store moves (to another file,
// to the server); a move onto a store with users of its own is said first;
// two administrators at two workstations disabling each other leave one;
// rights another administrator changed meanwhile are said so; a running
// session loses a right at once; the company made at the first start is in
// the register, and the system database never opens as a payroll database.

#include "ModalDriver.h"
#include "ProgramStart.h"
#include "TestDb.h"

#include "app/Program.h"
#include "companies/Backup.h"
#include "companies/Books.h"
#include "companies/FrmKorisniciPrograma.h"
#include "companies/KorisniciPrograma.h"
#include "companies/SystemDatabase.h"
#include "companies/schema/SystemDatabase.h"
#include "core/CoreState.h"
#include "core/DatabaseChooser.h"
#include "core/Dialogs.h"
#include "core/PravoNaBazu.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "mainwin/MainWindow.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/Recordset.h"
#include "platform/paths/Paths.h"
#include "platform/security/LoginDialogs.h"
#include "platform/security/Security.h"
#include "platform/security/UserStore.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QRegularExpression>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <tuple>

using namespace kovra;
using core::DialogScript;

namespace {

// An entry of the trail written while a payroll database is open names it
// ("baza <database>: "); the users' entries compared here without it.
QStringList bezBaze(QStringList trag)
{
    static const QRegularExpression baza(QStringLiteral("\\|baza [^|]*?: "));
    for (QString &t : trag)
        t.replace(baza, QStringLiteral("|"));
    return trag;
}

QAction *stavkaMenija(QWidget *glavna, const QString &tekst)
{
    for (QAction *a : glavna->findChildren<QAction *>())
        if (a->text() == tekst)
            return a;
    return nullptr;
}

void upisiKorisnika(QWidget *d, const QString &ime, const QString &lozinka)
{
    if (!ime.isEmpty())
        d->findChild<QLineEdit *>(QStringLiteral("ime"))->setText(ime);
    d->findChild<QLineEdit *>(QStringLiteral("lozinka"))->setText(lozinka);
    d->findChild<QLineEdit *>(QStringLiteral("ponovljena"))->setText(lozinka);
    d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
}

// The login of a user at this workstation: the program's own user object
// over the store the program has open, its login window answered with the
// given names and passwords in turn. The logged-in user when it succeeds.
std::unique_ptr<security::Users> prijava(const QStringList &odgovori)
{
    auto u = core::startServisi().napraviKorisnike();
    u->setStore(core::sigurnost().SigurnostKorisnici->store());
    test::ModalDriver v;
    for (const QString &o : odgovori)
        v.kad(QStringLiteral("LoginDialog"), [o](QWidget *d) {
            auto *f = qobject_cast<security::LoginDialog *>(d);
            f->nameEdit()->setText(o.section(QLatin1Char('|'), 0, 0));
            f->passwordEdit()->setText(o.section(QLatin1Char('|'), 1));
            f->okButton()->click();
        });
    if (!u->Login())
        return nullptr;
    return u;
}


// The program started again at this workstation, as a user starts it: the
// login of `ime` answered; empty when the main window came up.
QString ponovoPokreni(const QString &ime, const QString &lozinka)
{
    app::rasklopiProgram();
    core::sigurnost().SigurnostKorisnici.reset();
    core::sigurnost().SigurnostDnevnik.reset();
    app::sastaviProgram();
    test::ModalDriver v;
    v.kad(QStringLiteral("LoginDialog"), [ime, lozinka](QWidget *d) {
        auto *f = qobject_cast<security::LoginDialog *>(d);
        f->nameEdit()->setText(ime);
        f->passwordEdit()->setText(lozinka);
        f->okButton()->click();
    });
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK, 3);
    const core::IshodStarta r = core::Main();
    QStringList vidjeno;
    for (const auto &rec : DialogScript::records())
        vidjeno << rec.title + QLatin1String(": ") + rec.prompt;
    DialogScript::stop();
    return r == core::IshodStarta::Pokrenut ? QString() : QStringLiteral("nije pokrenut: ") + vidjeno.join(QLatin1String(" / "));
}

// Puts `u` at the keyboard in place of whoever is there; returns who was.
std::unique_ptr<security::Users> zaTastaturom(std::unique_ptr<security::Users> u)
{
    auto bio = std::move(core::sigurnost().SigurnostKorisnici);
    if (core::sigurnost().SigurnostDnevnik)
        core::sigurnost().SigurnostDnevnik->setUser(u ? u->ime() : QString());
    core::sigurnost().SigurnostKorisnici = std::move(u);
    return bio;
}

// The answers of a login in another process: the given name and password.
class StalnaPrijava : public security::Prompter {
public:
    StalnaPrijava(QString ime, QString lozinka) : m_ime(std::move(ime)), m_lozinka(std::move(lozinka)) {}
    std::optional<NewAdmin> askFirstAdministrator(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    std::optional<security::Credentials> askLogin(const QString &, const QString &, const QString &) override
    {
        return security::Credentials{m_ime, m_lozinka};
    }

private:
    QString m_ime, m_lozinka;
};

// The other workstation: its administrator logs in to the store `tekst`
// and, at the moment `kada` (ms since the epoch) both workstations share,
// disables the user `drugi` through the users window's operation. Says
// "iskljucen" or "odbijeno: <why>".
int drugoMjesto(const QStringList &a)
{
    const QString tekst = a.value(0), ime = a.value(1), lozinka = a.value(2);
    const int drugi = a.value(3).toInt();
    const qint64 kada = a.value(4).toLongLong();
    auto u = std::make_unique<security::Users>(std::make_shared<StalnaPrijava>(ime, lozinka));
    u->setConnectString(tekst);
    if (!u->Login()) {
        std::printf("prijava nije uspela\n");
        return 3;
    }
    core::sigurnost().SigurnostKorisnici = std::move(u);
    while (QDateTime::currentMSecsSinceEpoch() < kada)
        QThread::usleep(200);
    try {
        companies::ukljuciKorisnika(drugi, false);
        std::printf("iskljucen\n");
    } catch (const kovra::Error &e) {
        std::printf("odbijeno: %s\n", qPrintable(e.description()));
    }
    std::fflush(stdout);
    core::sigurnost().SigurnostKorisnici.reset();
    return 0;
}

} // namespace

class TstProgramUsers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void usersWindowRightsHoldAtEveryDoor_data() { test::addEngineRows(); }
    void usersWindowRightsHoldAtEveryDoor();
    void usersWindowActsOnItsRecords_data() { test::addEngineRows(); }
    void usersWindowActsOnItsRecords();
    void limitedClerkStaysLimitedWhenTheStoreMoves_data();
    void limitedClerkStaysLimitedWhenTheStoreMoves();
    void moveOntoAStoreWithUsersAsksFirst();
    void administratorsDisablingEachOtherLeaveOne_data() { test::addEngineRows(); }
    void administratorsDisablingEachOtherLeaveOne();
    void rightsChangedMeanwhileAreSaidSo_data() { test::addEngineRows(); }
    void rightsChangedMeanwhileAreSaidSo();
    void runningSessionLosesItsRightAtOnce_data() { test::addEngineRows(); }
    void runningSessionLosesItsRightAtOnce();
    void companyRegisteredWhenMade();
};

void TstProgramUsers::usersWindowRightsHoldAtEveryDoor()
{
    QFETCH(test::Engine, engine);
    test::PokretanjePrograma program;
    if (!program.pokreni(engine, QStringLiteral("Primorka d.o.o."), QStringLiteral("Bar"))) {
        QVERIFY2(program.greska().isEmpty(), qPrintable(program.greska()));
        return;
    }
    auto *glavna = program.glavna();
    auto store = core::sigurnost().SigurnostKorisnici->store();
    db::Connection &sys = *store->connection();
    // The register: the open company, and another one with its own database.
    const QString nasa = core::state().TekucaBaza;
    const QString tudja = QDir(kovra::paths::mapPath(core::state().PutanjaPodataka)).filePath(QStringLiteral("Druga.mdb"));
    for (const auto &f : {std::pair{QStringLiteral("PR"), nasa}, std::pair{QStringLiteral("DR"), tudja}}) {
        sys.execute(QStringLiteral("INSERT INTO Firma (Sifra, Firma, Baza) VALUES (?, ?, ?)"),
                    {Value(f.first), Value(f.first + QStringLiteral(" firma")), Value(f.second)});
        sys.execute(QStringLiteral("INSERT INTO Godine (Sifra, Godina, Baza) VALUES (?, ?, ?)"),
                    {Value(f.first), Value(QStringLiteral("2026")), Value(f.second)});
    }
    const qsizetype tragPre = store->auditEntries().size();

    // The administrator in the window.
    QAction *meni = stavkaMenija(glavna, QStringLiteral("Korisnici p&rograma..."));
    QVERIFY(meni);
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK, 2);   // "Lozinka je promenjena."
    test::ModalDriver v;
    v.kad(QStringLiteral("FrmKorisniciPrograma"), [](QWidget *d) {
        auto *w = qobject_cast<companies::FrmKorisniciPrograma *>(d);
        QCOMPARE(w->lista()->rowCount(), 1);   // the first administrator
        w->cmdDodaj()->click();
        QVERIFY(w->izaberi(QStringLiteral("Ana")));
        for (int i = 0; i < w->firme()->count(); ++i)
            if (w->firme()->item(i)->data(Qt::UserRole).toString() == QLatin1String("PR"))
                w->firme()->item(i)->setCheckState(Qt::Checked);
        w->nivoF12()->setValue(2);
        w->cmdSnimiPrava()->click();
        w->cmdLozinka()->click();
        w->cmdDodaj()->click();
        QVERIFY(w->izaberi(QStringLiteral("Marko")));
        QCOMPARE(w->cmdUkljuci()->text(), QStringLiteral("&Isključi"));
        w->cmdUkljuci()->click();
        QVERIFY(w->izaberi(QStringLiteral("Marko")));
        QCOMPARE(w->cmdUkljuci()->text(), QStringLiteral("&Uključi"));
        QCOMPARE(w->lista()->rowCount(), 3);
        w->accept();
    });
    v.kad(QStringLiteral("DijalogKorisnika"), [](QWidget *d) { upisiKorisnika(d, QStringLiteral("Ana"), QStringLiteral("anina-lozinka")); });
    v.kad(QStringLiteral("DijalogKorisnika"), [](QWidget *d) { upisiKorisnika(d, QString(), QStringLiteral("nova-lozinka-ane")); });
    v.kad(QStringLiteral("DijalogKorisnika"), [](QWidget *d) { upisiKorisnika(d, QStringLiteral("Marko"), QStringLiteral("markova-lozinka")); });
    meni->trigger();
    QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(), qPrintable(v.neocekivani().join(QLatin1String(", "))));
    QStringList poruke;
    for (const auto &r : DialogScript::records())
        poruke << r.prompt;
    QCOMPARE(poruke, QStringList{QStringLiteral("Lozinka je promenjena.")});
    DialogScript::stop();

    // Every change in the trail, by the administrator.
    const QStringList zapisano = store->auditEntries().mid(tragPre);
    for (const QString &t : zapisano)
        QVERIFY2(t.startsWith(QStringLiteral("Šef|Korisnici programa|baza ")), qPrintable(t));
    const QStringList trag = bezBaze(zapisano);
    QCOMPARE(trag, (QStringList{QStringLiteral("Šef|Korisnici programa|novi korisnik Ana"),
                                QStringLiteral("Šef|Korisnici programa|prava korisnika Ana: firme PR; pravo F12 nivo 2"),
                                QStringLiteral("Šef|Korisnici programa|nova lozinka korisnika Ana"),
                                QStringLiteral("Šef|Korisnici programa|novi korisnik Marko"),
                                QStringLiteral("Šef|Korisnici programa|korisnik Marko isključen")}));
    // The password is kept as every password of the store: hashed.
    QVERIFY(sys.scalar(QStringLiteral("SELECT Lozinka FROM secKorisnici WHERE Ime = ?"), {Value(QStringLiteral("Ana"))})
                .toString()
                .startsWith(QLatin1String("$argon2id$")));

    // Marko is disabled: his login is refused.
    QVERIFY(!prijava(QStringList(3, QStringLiteral("Marko|markova-lozinka"))));
    // Ana: the old password no longer, the new one.
    auto ana = prijava({QStringLiteral("Ana|anina-lozinka"), QStringLiteral("Ana|nova-lozinka-ane")});
    QVERIFY(ana);
    QCOMPARE(ana->ime(), QStringLiteral("Ana"));
    QVERIFY(!ana->isAdministrator());
    auto admin = std::move(core::sigurnost().SigurnostKorisnici);
    core::sigurnost().SigurnostKorisnici = std::move(ana);
    core::sigurnost().SigurnostDnevnik->setUser(QStringLiteral("Ana"));

    // Her company's database opens; the other's is refused at the opening,
    // at backup and restore; the system database is the administrator's.
    QVERIFY2(core::zastoBazaNijeDozvoljena(nasa).isEmpty(), qPrintable(core::zastoBazaNijeDozvoljena(nasa)));
    QVERIFY(!core::zastoBazaNijeDozvoljena(tudja).isEmpty());
    QVERIFY(!core::zastoFirmaNijeDozvoljena(QStringLiteral("DR")).isEmpty());
    QVERIFY(core::zastoFirmaNijeDozvoljena(QStringLiteral("PR")).isEmpty());
    QVERIFY(!companies::zabranaArhiviranja(tudja).isEmpty());
    QVERIFY(!companies::zabranaArhiviranja(QDir(QFileInfo(sys.info().database).absolutePath()).filePath(QStringLiteral("ZEBSys.mdb")))
                 .isEmpty());
    // The chooser lists her company only, and the right "F12" binds her to one.
    const companies::UpitFirmi upit = companies::upitFirmi(sys, core::sigurnost().SigurnostKorisnici->IdKorisnika());
    auto lista = sys.query(upit.sql, upit.parametri);
    QStringList firme;
    for (; !lista->eof(); lista->moveNext())
        firme << lista->value(QStringLiteral("Sifra")).toString();
    QCOMPARE(firme, QStringList{QStringLiteral("PR")});
    QVERIFY(core::sigurnost().SigurnostKorisnici->CheckRights(companies::PravoF12, companies::NivoVezaneFirme));

    // The users window is refused to her, said and audited.
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK);
    meni->trigger();
    QCOMPARE(DialogScript::records().size(), 1);
    QVERIFY2(DialogScript::last().prompt.contains(QStringLiteral("korisnike programa menja samo administrator")),
             qPrintable(DialogScript::last().prompt));
    DialogScript::stop();
    QVERIFY_THROWS_EXCEPTION(kovra::Error, companies::dodajKorisnika(QStringLiteral("Ivan"), QStringLiteral("ivanova-lozinka"), true));
    QCOMPARE(sys.scalar(QStringLiteral("SELECT COUNT(*) FROM secKorisnici")).toInt(), 3);
    const QStringList odbijeno = bezBaze(store->auditEntries().mid(tragPre + trag.size()));
    QVERIFY2(odbijeno.contains(QStringLiteral("Ana|Korisnici programa|odbijeno: otvaranje prozora: korisnike programa menja samo administrator")),
             qPrintable(odbijeno.join(QLatin1Char('\n'))));
    QVERIFY2(odbijeno.contains(QStringLiteral("Ana|Korisnici programa|odbijeno: novi korisnik: korisnike programa menja samo administrator")),
             qPrintable(odbijeno.join(QLatin1Char('\n'))));
    core::sigurnost().SigurnostKorisnici = std::move(admin);
}

// The window acts on the users it read, not on the words its rows show:
// rows worded otherwise ("Da"/"Ne" in another language, a mark) leave what
// the buttons do as the users are.
void TstProgramUsers::usersWindowActsOnItsRecords()
{
    QFETCH(test::Engine, engine);
    test::PokretanjePrograma program;
    if (!program.pokreni(engine, QStringLiteral("Primorka d.o.o."), QStringLiteral("Bar"))) {
        QVERIFY2(program.greska().isEmpty(), qPrintable(program.greska()));
        return;
    }
    const int ana = companies::dodajKorisnika(QStringLiteral("Ana"), QStringLiteral("anina-lozinka"), false);
    db::Connection &sys = *core::sigurnost().SigurnostKorisnici->store()->connection();
    auto aktivna = [&] {
        return sys.scalar(QStringLiteral("SELECT Aktivan FROM secKorisnici WHERE Ime = ?"), {Value(QStringLiteral("Ana"))}).toBool();
    };
    QAction *meni = stavkaMenija(program.glavna(), QStringLiteral("Korisnici p&rograma..."));
    QVERIFY(meni);
    test::ModalDriver v;
    v.kad(QStringLiteral("FrmKorisniciPrograma"), [&](QWidget *d) {
        auto *w = qobject_cast<companies::FrmKorisniciPrograma *>(d);
        auto preformulisi = [w](const QString &ime, const QString &administrator, const QString &aktivan) {
            for (int i = 0; i < w->lista()->rowCount(); ++i)
                if (w->lista()->item(i, 0)->text() == ime) {
                    w->lista()->item(i, 1)->setText(administrator);
                    w->lista()->item(i, 2)->setText(aktivan);
                }
        };
        // Ana, a clerk and active, shown as an inactive administrator.
        preformulisi(QStringLiteral("Ana"), QStringLiteral("Da"), QStringLiteral("Ne"));
        QVERIFY(w->izaberi(QStringLiteral("Ana")));
        QCOMPARE(w->cmdUkljuci()->text(), QStringLiteral("&Isključi"));
        QVERIFY(w->cmdUkljuci()->isEnabled());
        QVERIFY(w->firme()->isEnabled());
        QVERIFY(w->cmdSnimiPrava()->isEnabled());
        w->cmdUkljuci()->click();
        QVERIFY(!aktivna());
        // Read again: disabled, and shown so.
        QVERIFY(w->izaberi(QStringLiteral("Ana")));
        QCOMPARE(w->cmdUkljuci()->text(), QStringLiteral("&Uključi"));
        preformulisi(QStringLiteral("Ana"), QStringLiteral("Da"), QStringLiteral("Da"));
        QVERIFY(w->izaberi(QStringLiteral("Šef")));
        QVERIFY(w->izaberi(QStringLiteral("Ana")));
        QCOMPARE(w->cmdUkljuci()->text(), QStringLiteral("&Uključi"));
        w->cmdUkljuci()->click();
        QVERIFY(aktivna());
        // The administrator at the keyboard, shown as inactive, still cannot
        // disable herself, and her rights are not limited.
        preformulisi(QStringLiteral("Šef"), QStringLiteral("Ne"), QStringLiteral("Ne"));
        QVERIFY(w->izaberi(QStringLiteral("Ana")));
        QVERIFY(w->izaberi(QStringLiteral("Šef")));
        QCOMPARE(w->cmdUkljuci()->text(), QStringLiteral("&Isključi"));
        QVERIFY(!w->cmdUkljuci()->isEnabled());
        QVERIFY(!w->firme()->isEnabled());
        w->accept();
    });
    DialogScript::start();
    meni->trigger();
    QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(), qPrintable(v.neocekivani().join(QLatin1String(", "))));
    QVERIFY(DialogScript::records().isEmpty());
    DialogScript::stop();
    QVERIFY(ana > 0);
    QVERIFY(aktivna());
}

namespace {

// The register of the program just started: its own company (made by "&Novi"
// at the first start) and another company with its own database.
struct DveFirme {
    QString nasaSifra, nasa, tudja;
};

DveFirme dveFirme(db::Connection &sys)
{
    DveFirme f;
    f.nasa = core::state().TekucaBaza;
    f.nasaSifra = sys.scalar(QStringLiteral("SELECT Sifra FROM Firma")).toString().trimmed();
    if (f.nasaSifra.isEmpty()) {
        // A company made on the server is registered by the server's own steps, not here.
        f.nasaSifra = QStringLiteral("PR");
        sys.execute(QStringLiteral("INSERT INTO Firma (Sifra, Firma, Baza) VALUES ('PR', 'Naša firma', ?)"), {Value(f.nasa)});
        sys.execute(QStringLiteral("INSERT INTO Godine (Sifra, Godina, Baza) VALUES ('PR', '2026', ?)"), {Value(f.nasa)});
    }
    f.tudja = QDir(kovra::paths::mapPath(core::state().PutanjaPodataka)).filePath(QStringLiteral("Druga.mdb"));
    sys.execute(QStringLiteral("INSERT INTO Firma (Sifra, Firma, Baza) VALUES ('DR', 'Druga firma', ?)"), {Value(f.tudja)});
    sys.execute(QStringLiteral("INSERT INTO Godine (Sifra, Godina, Baza) VALUES ('DR', '2026', ?)"), {Value(f.tudja)});
    return f;
}

int aktivnihAdministratora(db::Connection &c)
{
    return int(c.scalar(QStringLiteral("SELECT COUNT(*) FROM secKorisnici WHERE Administrator <> 0 AND Aktivan <> 0")).toInt());
}

} // namespace

void TstProgramUsers::limitedClerkStaysLimitedWhenTheStoreMoves_data()
{
    QTest::addColumn<bool>("naServer");
    QTest::newRow("u drugi fajl") << false;
    QTest::newRow("na server") << true;
}

void TstProgramUsers::limitedClerkStaysLimitedWhenTheStoreMoves()
{
    QFETCH(bool, naServer);
    test::PokretanjePrograma program;
    QVERIFY2(program.pokreni(test::Engine::Sqlite, QStringLiteral("Primorka d.o.o."), QStringLiteral("Bar")),
             qPrintable(program.greska()));
    // Where the administrator moves the users: an empty database the
    // server's administrator made, or a blank system database in another folder.
    std::unique_ptr<test::TestDb> server;
    QString tekst;
    if (naServer) {
        server = test::TestDb::create(test::Engine::Postgres);
        if (!server)
            return;
        server->conn().close();
        const db::ConnectionInfo i = db::ConnectionInfo::parse(server->connectionText());
        tekst = QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1,%2;Initial Catalog=%3;User ID=%4")
                    .arg(i.host)
                    .arg(i.port)
                    .arg(i.database, i.user);
    } else {
        const QString folder = QDir(kovra::paths::mapPath(core::state().PutanjaPodataka)).filePath(QStringLiteral("ured"));
        QVERIFY(QDir().mkpath(folder));
        tekst = QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;Data source=")
                + companies::ensureSystemDatabase(folder);
    }
    auto stara = core::sigurnost().SigurnostKorisnici->store();
    const DveFirme f = dveFirme(*stara->connection());
    QVERIFY(!f.nasaSifra.isEmpty());
    const int ana = companies::dodajKorisnika(QStringLiteral("Ana"), QStringLiteral("anina-lozinka"), false);
    companies::postaviPrava(ana, {f.nasaSifra}, 2);
    const int marko = companies::dodajKorisnika(QStringLiteral("Marko"), QStringLiteral("markova-lozinka"), false);
    companies::ukljuciKorisnika(marko, false);

    // Ana at the keyboard: her company only, bound to it; Marko cannot log in.
    auto provera = [&](const QString &kada) {
        QVERIFY2(!prijava(QStringList(3, QStringLiteral("Marko|markova-lozinka"))), qPrintable(kada));
        auto anaPrijavljena = prijava({QStringLiteral("Ana|anina-lozinka")});
        QVERIFY2(anaPrijavljena, qPrintable(kada));
        QCOMPARE(anaPrijavljena->IdKorisnika(), ana);
        auto admin = zaTastaturom(std::move(anaPrijavljena));
        const QString drugaFirma = core::zastoFirmaNijeDozvoljena(QStringLiteral("DR"));
        const QString drugaBaza = core::zastoBazaNijeDozvoljena(f.tudja);
        const QString svoja = core::zastoFirmaNijeDozvoljena(f.nasaSifra);
        const bool vezana = core::sigurnost().SigurnostKorisnici->CheckRights(companies::PravoF12, companies::NivoVezaneFirme);
        zaTastaturom(std::move(admin));
        QVERIFY2(!drugaFirma.isEmpty(), qPrintable(kada));
        QVERIFY2(!drugaBaza.isEmpty(), qPrintable(kada));
        QVERIFY2(svoja.isEmpty(), qPrintable(kada + QLatin1String(": ") + svoja));
        QVERIFY2(vezana, qPrintable(kada));
    };
    provera(QStringLiteral("pre premeštanja"));
    if (QTest::currentTestFailed())
        return;

    // "&Sistemska baza": the kind, the text, then what will happen.
    DialogScript::start();
    DialogScript::answer(naServer ? core::Odgovor::No : core::Odgovor::Yes);
    DialogScript::text(tekst);
    DialogScript::answer(core::Odgovor::OK);
    const bool premesteno = companies::SistemskaNaServeru(core::state().TekucaBaza);
    QStringList vidjeno;
    for (const auto &r : DialogScript::records())
        vidjeno << r.prompt;
    DialogScript::stop();
    QVERIFY2(premesteno, qPrintable(vidjeno.join(QLatin1String(" / "))));
    QVERIFY2(vidjeno.last().contains(QStringLiteral("prelaze u nju")), qPrintable(vidjeno.last()));

    // The next start: the administrator logs in, and the users are in the new store.
    const QString greska = ponovoPokreni(QStringLiteral("Šef"), QStringLiteral("prva-lozinka"));
    QVERIFY2(greska.isEmpty(), qPrintable(greska));
    auto nova = core::sigurnost().SigurnostKorisnici->store();
    QVERIFY(nova.get() != stara.get());
    const db::ConnectionInfo gde = nova->connection()->info();
    QCOMPARE(gde.kind, naServer ? db::Kind::Server : db::Kind::Embedded);
    QCOMPARE(gde.database, db::ConnectionInfo::parse(tekst).database);
    provera(QStringLiteral("posle premeštanja"));
    QCOMPARE(nova->companies(ana), QStringList{f.nasaSifra});
    // The trail came along: the rights given before the move are read where the users now are.
    const QStringList trag = bezBaze(nova->auditEntries());
    QVERIFY2(trag.contains(QStringLiteral("Šef|Korisnici programa|prava korisnika Ana: firme %1; pravo F12 nivo 2").arg(f.nasaSifra)),
             qPrintable(trag.join(QLatin1Char('\n'))));
    QVERIFY2(trag.contains(QStringLiteral("Šef|Korisnici programa|korisnik Marko isključen")), qPrintable(trag.join(QLatin1Char('\n'))));
    QVERIFY2(std::any_of(trag.begin(), trag.end(),
                         [](const QString &t) { return t.startsWith(QLatin1String("|Baza korisnika|preneto korisnika: 3,")); }),
             qPrintable(trag.join(QLatin1Char('\n'))));
    app::rasklopiProgram();
}

void TstProgramUsers::moveOntoAStoreWithUsersAsksFirst()
{
    test::PokretanjePrograma program;
    QVERIFY2(program.pokreni(test::Engine::Sqlite, QStringLiteral("Primorka d.o.o."), QStringLiteral("Bar")),
             qPrintable(program.greska()));
    const QString folder = QDir(kovra::paths::mapPath(core::state().PutanjaPodataka)).filePath(QStringLiteral("ured"));
    QVERIFY(QDir().mkpath(folder));
    const QString fajl = companies::ensureSystemDatabase(folder);
    const QString tekst = QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;Data source=") + fajl;
    security::UserStore::open(tekst)->addUser(QStringLiteral("Drugi"), QStringLiteral("lozinka-drugog"), true);
    const QString bilo = core::LokalniIni(QStringLiteral("GET"), QStringLiteral("Zeb ProBaza"), QStringLiteral("SisBaza"));

    auto sistemska = [&](int odgovor) {
        DialogScript::start();
        DialogScript::answer(core::Odgovor::Yes);
        DialogScript::text(tekst);
        DialogScript::answer(odgovor);
        if (odgovor == core::Odgovor::Yes)
            DialogScript::answer(core::Odgovor::OK);
        const bool ishod = companies::SistemskaNaServeru(core::state().TekucaBaza);
        QStringList vidjeno;
        for (const auto &r : DialogScript::records())
            vidjeno << r.prompt;
        DialogScript::stop();
        return std::pair{ishod, vidjeno};
    };
    // Told before anything is done; "No" leaves everything as it was.
    const auto [ne, recenoNe] = sistemska(core::Odgovor::No);
    QVERIFY(!ne);
    QCOMPARE(recenoNe.size(), 3);   // the kind, the text, the question
    QVERIFY2(recenoNe.at(2).contains(QStringLiteral("već ima svoje korisnike (1)"))
                 && recenoNe.at(2).contains(QStringLiteral("ne prelaze u nju")),
             qPrintable(recenoNe.at(2)));
    QCOMPARE(core::LokalniIni(QStringLiteral("GET"), QStringLiteral("Zeb ProBaza"), QStringLiteral("SisBaza")), bilo);
    // "Yes": remembered, and said which users will log in.
    const auto [da, recenoDa] = sistemska(core::Odgovor::Yes);
    QVERIFY(da);
    QVERIFY2(recenoDa.last().contains(QStringLiteral("Prijavljujete se korisnikom te baze")), qPrintable(recenoDa.last()));
    QCOMPARE(db::ConnectionInfo::parse(core::LokalniIni(QStringLiteral("GET"), QStringLiteral("Zeb ProBaza"),
                                                        QStringLiteral("SisBaza")))
                 .database,
             fajl);
    // The next start logs in against that store's users; this workstation's stay where they were.
    const QString greska = ponovoPokreni(QStringLiteral("Drugi"), QStringLiteral("lozinka-drugog"));
    QVERIFY2(greska.isEmpty(), qPrintable(greska));
    QCOMPARE(core::sigurnost().SigurnostKorisnici->store()->userCount(), 1);
    app::rasklopiProgram();
}

void TstProgramUsers::administratorsDisablingEachOtherLeaveOne()
{
    QFETCH(test::Engine, engine);
    auto baza = test::TestDb::create(engine);
    if (!baza)
        return;
    auto store = security::UserStore::open(baza->connectionText());
    const int vesna = store->addUser(QStringLiteral("Vesna"), QStringLiteral("vesnina-lozinka"), true);
    const int goran = store->addUser(QStringLiteral("Goran"), QStringLiteral("goranova-lozinka"), true);
    int jedanIskljucen = 0;
    for (int runda = 0; runda < 6; ++runda) {
        store->setActive(vesna, true);
        store->setActive(goran, true);
        // Both workstations press "&Isključi" at the same moment, each on the other.
        const QString kada = QString::number(QDateTime::currentMSecsSinceEpoch() + 3000);
        QProcess a, b;
        for (auto [p, ja, lozinka, drugi] : {std::tuple{&a, QStringLiteral("Vesna"), QStringLiteral("vesnina-lozinka"), goran},
                                             std::tuple{&b, QStringLiteral("Goran"), QStringLiteral("goranova-lozinka"), vesna}}) {
            p->setProgram(QCoreApplication::applicationFilePath());
            p->setArguments({QStringLiteral("--drugo-mjesto"), baza->connectionText(), ja, lozinka, QString::number(drugi), kada});
            p->start();
        }
        QStringList izlaz;
        for (QProcess *p : {&a, &b}) {
            QVERIFY(p->waitForFinished(60000));
            izlaz << QString::fromUtf8(p->readAllStandardOutput()).trimmed();
            QVERIFY2(p->exitCode() == 0, qPrintable(izlaz.last() + QString::fromUtf8(p->readAllStandardError())));
        }
        // An administrator always remains.
        QVERIFY2(aktivnihAdministratora(*store->connection()) >= 1, qPrintable(izlaz.join(QLatin1String(" / "))));
        if (izlaz.count(QStringLiteral("iskljucen")) == 1) {
            ++jedanIskljucen;
            QCOMPARE(aktivnihAdministratora(*store->connection()), 1);
        }
    }
    // Not a test that cannot fail: the disabling did happen.
    QVERIFY(jedanIskljucen > 0);
}

void TstProgramUsers::rightsChangedMeanwhileAreSaidSo()
{
    QFETCH(test::Engine, engine);
    auto baza = test::TestDb::create(engine);
    if (!baza)
        return;
    auto vesna = std::make_unique<security::Users>(std::make_shared<StalnaPrijava>(QStringLiteral("Vesna"),
                                                                                  QStringLiteral("vesnina-lozinka")));
    vesna->setConnectString(baza->connectionText());
    auto store = vesna->store();
    // The companies' table is made with the store, not at a first change.
    QVERIFY(db::Catalog(*store->connection()).hasTable(QStringLiteral("secUsersFirma")));
    store->addUser(QStringLiteral("Vesna"), QStringLiteral("vesnina-lozinka"), true);
    const int ana = store->addUser(QStringLiteral("Ana"), QStringLiteral("anina-lozinka"), false);
    QVERIFY(vesna->Login());
    auto bio = zaTastaturom(std::move(vesna));
    // What the window showed of Ana: every company, level 0.
    const companies::PravaKorisnika vidjeno{companies::firmeKorisnika(ana), companies::nivoPrava(ana, companies::PravoF12)};
    QVERIFY(vidjeno.firme.isEmpty());
    // Another administrator, at her workstation, limits Ana meanwhile.
    {
        auto drugi = security::UserStore::open(baza->connectionText());
        drugi->connection()->execute(QStringLiteral("INSERT INTO secUsersFirma (UserId, FirmaSifra) VALUES (?, 'DR')"),
                                     {Value(QString::number(ana))});
    }
    // This one's save is refused with its cause, and the other's change stays.
    QString zasto;
    try {
        companies::postaviPrava(ana, {QStringLiteral("PR")}, 1, vidjeno);
    } catch (const kovra::Error &e) {
        zasto = e.description();
    }
    QVERIFY2(zasto.contains(QStringLiteral("u međuvremenu promenio drugi administrator")), qPrintable(zasto));
    QCOMPARE(companies::firmeKorisnika(ana), QStringList{QStringLiteral("DR")});
    QCOMPARE(companies::nivoPrava(ana, companies::PravoF12), 0);
    // Seen again, her change is written.
    companies::postaviPrava(ana, {QStringLiteral("PR")}, 1,
                            companies::PravaKorisnika{companies::firmeKorisnika(ana), companies::nivoPrava(ana, companies::PravoF12)});
    QCOMPARE(companies::firmeKorisnika(ana), QStringList{QStringLiteral("PR")});
    QCOMPARE(companies::nivoPrava(ana, companies::PravoF12), 1);
    zaTastaturom(std::move(bio));
}

void TstProgramUsers::runningSessionLosesItsRightAtOnce()
{
    QFETCH(test::Engine, engine);
    test::PokretanjePrograma program;
    if (!program.pokreni(engine, QStringLiteral("Primorka d.o.o."), QStringLiteral("Bar"))) {
        QVERIFY2(program.greska().isEmpty(), qPrintable(program.greska()));
        return;
    }
    auto store = core::sigurnost().SigurnostKorisnici->store();
    db::Connection &sys = *store->connection();
    const DveFirme f = dveFirme(sys);
    const int ana = companies::dodajKorisnika(QStringLiteral("Ana"), QStringLiteral("anina-lozinka"), false);
    companies::postaviPrava(ana, {f.nasaSifra, QStringLiteral("DR")}, 0);
    const int vesna = companies::dodajKorisnika(QStringLiteral("Vesna"), QStringLiteral("vesnina-lozinka"), true);
    const QString sistemska = sys.info().kind == db::Kind::Embedded ? sys.info().database : QString();

    // Ana's session, running.
    auto admin = zaTastaturom(prijava({QStringLiteral("Ana|anina-lozinka")}));
    QVERIFY(core::sigurnost().SigurnostKorisnici);
    QVERIFY(core::zastoFirmaNijeDozvoljena(QStringLiteral("DR")).isEmpty());
    QVERIFY(companies::zabranaArhiviranja(f.tudja).isEmpty());
    // Narrowed at another workstation: the other company is refused at once.
    sys.execute(QStringLiteral("DELETE FROM secUsersFirma WHERE UserId = ? AND FirmaSifra = 'DR'"), {Value(QString::number(ana))});
    QVERIFY(!core::zastoFirmaNijeDozvoljena(QStringLiteral("DR")).isEmpty());
    QVERIFY(!core::zastoBazaNijeDozvoljena(f.tudja).isEmpty());
    QVERIFY(!companies::zabranaArhiviranja(f.tudja).isEmpty());
    QVERIFY(core::zastoFirmaNijeDozvoljena(f.nasaSifra).isEmpty());
    // Disabled: nothing opens, backs up or restores, not even her own company.
    store->setActive(ana, false);
    const QString zasto = core::zastoFirmaNijeDozvoljena(f.nasaSifra);
    QVERIFY2(zasto.contains(QStringLiteral("isključen")), qPrintable(zasto));
    QVERIFY(!core::zastoBazaNijeDozvoljena(f.nasa).isEmpty());
    QVERIFY(!companies::zabranaArhiviranja(f.nasa).isEmpty());
    QVERIFY(!core::sigurnost().SigurnostKorisnici->CheckRights(companies::PravoF12, 0));

    // An administrator disabled while her session runs administers nothing more.
    zaTastaturom(prijava({QStringLiteral("Vesna|vesnina-lozinka")}));
    QVERIFY(core::sigurnost().SigurnostKorisnici->isAdministrator());
    QVERIFY(companies::zabranaUpraveKorisnicima(QStringLiteral("pregled korisnika")).isEmpty());
    if (!sistemska.isEmpty())
        QVERIFY(companies::zabranaArhiviranja(sistemska).isEmpty());
    store->setActive(vesna, false);
    QVERIFY(!core::sigurnost().SigurnostKorisnici->isAdministrator());
    QVERIFY(!companies::zabranaUpraveKorisnicima(QStringLiteral("pregled korisnika")).isEmpty());
    if (!sistemska.isEmpty())
        QVERIFY(!companies::zabranaArhiviranja(sistemska).isEmpty());
    QVERIFY(!core::zastoBazaNijeDozvoljena(f.nasa).isEmpty());
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK);
    QVERIFY(!companies::SistemskaNaServeru(core::state().TekucaBaza));
    QVERIFY(DialogScript::last().prompt.contains(QStringLiteral("samo administrator")));
    DialogScript::stop();
    zaTastaturom(std::move(admin));
}

void TstProgramUsers::companyRegisteredWhenMade()
{
    test::PokretanjePrograma program;
    QVERIFY2(program.pokreni(test::Engine::Sqlite, QStringLiteral("Primorka d.o.o."), QStringLiteral("Bar")),
             qPrintable(program.greska()));
    auto store = core::sigurnost().SigurnostKorisnici->store();
    db::Connection &sys = *store->connection();
    // The company "&Novi" made at the first start is in the register, its database as its year's.
    const QString nasa = QFileInfo(kovra::paths::mapPath(core::state().TekucaBaza)).absoluteFilePath();
    auto firme = sys.query(QStringLiteral("SELECT Sifra, Baza, Firma FROM Firma"));
    QVERIFY(!firme->eof());
    const QString sifra = firme->value(0).toString().trimmed();
    QCOMPARE(QFileInfo(firme->value(1).toString()).absoluteFilePath(), nasa);
    // Named by its file, not by the blank copy's placeholder.
    QCOMPARE(firme->value(2).toString().trimmed(), QFileInfo(nasa).completeBaseName());
    firme->moveNext();
    QVERIFY(firme->eof());
    QCOMPARE(QFileInfo(sys.scalar(QStringLiteral("SELECT Baza FROM Godine WHERE Sifra = ?"), {Value(sifra)}).toString())
                 .absoluteFilePath(),
             nasa);
    // So a clerk limited to another company is refused it from the start.
    const int ana = companies::dodajKorisnika(QStringLiteral("Ana"), QStringLiteral("anina-lozinka"), false);
    companies::postaviPrava(ana, {QStringLiteral("DR")}, 0);
    auto admin = zaTastaturom(prijava({QStringLiteral("Ana|anina-lozinka")}));
    const QString ananaNasa = core::zastoBazaNijeDozvoljena(core::state().TekucaBaza);
    zaTastaturom(std::move(admin));
    QVERIFY(!ananaNasa.isEmpty());

    // The system database never opens as a payroll database, not even for the administrator.
    const QString sistemska = sys.info().database;
    QVERIFY(QFileInfo(sistemska).isFile());
    const QString zasto = core::zastoBazaNijeDozvoljena(sistemska);
    QVERIFY2(zasto.contains(QStringLiteral("sistemska baza programa")), qPrintable(zasto));
    const QString bila = core::state().TekucaBaza;
    core::state().TekucaBaza = sistemska;
    QVERIFY_THROWS_EXCEPTION(kovra::Error, core::otvoriPlateConn());
    core::state().TekucaBaza = bila;
    // The chooser's list leaves it out.
    QVERIFY(core::plateConn() && core::plateConn()->isOpen());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--drugo-mjesto") == 0)
        return drugoMjesto(QCoreApplication::arguments().mid(2));
    TstProgramUsers t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_programusers.moc"
