// Users, rights, audit and the login: hashing, the store on both engines,
// the login's answers as data tables with a scripted prompter, the dialogs.

#include "platform/security/LoginDialogs.h"
#include "platform/security/PasswordHash.h"
#include "platform/security/SecretStore.h"
#include "platform/security/Security.h"
#include "platform/security/UserStore.h"
#include "TestDb.h"
#include "platform/db/Connection.h"
#include "platform/types/Value.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kovra::security;
using kovra::test::Engine;

namespace {

// Answers the login's questions from a queue; "<cancel>" cancels.
class ScriptedPrompter : public Prompter {
public:
    // Each question takes one entry from the front. An empty queue answers like a cancel, so a
    // test that is asked more often than it expected ends instead of looping.
    QStringList admin;     // "name|password|repeated" or "<cancel>"
    QStringList logins;    // "name|password" or "<cancel>" or "<throw>"
    // Both questions append here, so the last entry belongs to whichever question came last. An
    // empty string means the question came without a complaint.
    QStringList problems;  // what the prompter was told, in order
    // Entry i is the name passed in with question i, which shows what the login carried over from
    // the answer before it.
    QStringList adminNames;   // the name each administrator question came with
    // Raised before the answer is looked at, so questions that end in a cancel or an exception are
    // counted too.
    int adminAsked = 0, loginAsked = 0;

    std::optional<NewAdmin> askFirstAdministrator(const QString &, const QString &lastName, const QString &problem) override
    {
        ++adminAsked;
        problems << problem;
        adminNames << lastName;
        // The cancel entry is only looked at, not taken, so every later question is cancelled as
        // well until a test assigns a new list.
        if (admin.isEmpty() || admin.first() == QLatin1String("<cancel>"))
            return std::nullopt;
        // Empty parts are kept by the split and value() gives an empty string for a missing one:
        // "|prva-lozinka|prva-lozinka" becomes an empty name with two equal passwords.
        const QStringList p = admin.takeFirst().split(QLatin1Char('|'));
        return NewAdmin{p.value(0), p.value(1), p.value(2)};
    }
    std::optional<Credentials> askLogin(const QString &, const QString &, const QString &problem) override
    {
        ++loginAsked;
        problems << problem;
        if (logins.isEmpty() || logins.first() == QLatin1String("<cancel>"))
            return std::nullopt;
        // Thrown after the question was counted. Login() has to turn this into a plain false; an
        // exception that got past it would fail the test.
        if (logins.first() == QLatin1String("<throw>"))
            throw std::runtime_error("dialog failed");
        const QStringList p = logins.takeFirst().split(QLatin1Char('|'));
        return Credentials{p.value(0), p.value(1)};
    }
};

} // namespace

// Qt Test runs every private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name, which then runs once per row. Tests that use the local users database
// share one file under KOVRA_HOME, so each removes it before starting.
class TstSecurity : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hashing();
    // Must supply a column named "engine", because the test fetches it by that name; the other
    // engine tests depend on the same helper.
    void store_data() { kovra::test::addEngineRows(); }
    void store();
    void companies_data() { kovra::test::addEngineRows(); }
    void companies();
    void login_data();
    void login();
    void rights();
    void audit();
    void localStore();
    void missingStore();
    void dialogsEscCancel();
    void adminDialogKeepsName();
    void failClosed_data();
    void failClosed();
    void rehash_data() { kovra::test::addEngineRows(); }
    void rehash();
    void memorySecrets();
    void userNames_data();
    void userNames();
    void oneNameInTwoSpellings_data() { kovra::test::addEngineRows(); }
    void oneNameInTwoSpellings();
};

void TstSecurity::hashing()
{
    const QString h = hashPassword(QStringLiteral("Tajna-lozinka1"));
    QVERIFY(h.startsWith(QLatin1String("$argon2id$")));
    // The result is stored as text, so no part of the typed password may show up in it.
    QVERIFY(!h.contains(QLatin1String("Tajna")));
    QVERIFY(verifyPassword(h, QStringLiteral("Tajna-lozinka1")));
    QVERIFY(!verifyPassword(h, QStringLiteral("tajna-lozinka1")));   // letter case counts
    // An empty password against a good hash is an ordinary mismatch, not a special case.
    QVERIFY(!verifyPassword(h, QString()));
    // The prefix is right but the parameters, salt and digest are absent: a malformed hash must
    // give false and not an exception.
    QVERIFY(!verifyPassword(QStringLiteral("$argon2id$nonsense"), QStringLiteral("x")));
    // Two empty strings must not count as equal, or an account with no stored hash would open with
    // an empty password.
    QVERIFY(!verifyPassword(QString(), QString()));
    // Because of the salt, hashes can't be compared with each other to check a password; only
    // verifyPassword can tell.
    QVERIFY(hashPassword(QStringLiteral("a")) != hashPassword(QStringLiteral("a")));   // salted
    // Non-ASCII passwords round-trip.
    const QString h2 = hashPassword(QStringLiteral("šđčćž-ŠĐČĆŽ"));
    QVERIFY(verifyPassword(h2, QStringLiteral("šđčćž-ŠĐČĆŽ")));
}

void TstSecurity::store()
{
    QFETCH(Engine, engine);
    // A null result ends the row here with nothing checked. Every test that runs on both engines
    // needs this guard before it touches the connection.
    auto db = kovra::test::TestDb::create(engine);
    if (!db)
        return;
    // The store is given a bare pointer to the connection. As db is declared first it is destroyed
    // last, so the pointer stays valid for as long as the store lives.
    UserStore s(&db->conn());
    s.ensureTables();
    s.ensureTables();   // a second time finds them
    QCOMPARE(s.userCount(), 0);
    const int a = s.addUser(QStringLiteral("Admin"), QStringLiteral("lozinka123"), true);
    const int b = s.addUser(QStringLiteral("Marko"), QStringLiteral("druga-lozinka"), false);
    QVERIFY(a != b);
    QCOMPARE(s.userCount(), 2);
    QVERIFY_THROWS_EXCEPTION(kovra::Error, s.addUser(QStringLiteral("MARKO"), QStringLiteral("x"), false));
    // A name made of spaces alone counts as no name.
    QVERIFY_THROWS_EXCEPTION(kovra::Error, s.addUser(QStringLiteral("  "), QStringLiteral("x"), false));
    QVERIFY_THROWS_EXCEPTION(kovra::Error, s.addUser(QStringLiteral("Petar"), QString(), false));
    // The three refused calls must not have left a row behind.
    QCOMPARE(s.userCount(), 2);

    // The name is found in any letter case, but the user returned carries the stored spelling:
    // "admin" comes back as "Admin".
    auto u = s.authenticate(QStringLiteral("admin"), QStringLiteral("lozinka123"));
    QVERIFY(u);
    QCOMPARE(u->name, QStringLiteral("Admin"));
    QVERIFY(u->administrator);
    QVERIFY(!s.authenticate(QStringLiteral("Admin"), QStringLiteral("LOZINKA123")));
    // The password is one that another user has, so a match on the password alone would be caught
    // here.
    QVERIFY(!s.authenticate(QStringLiteral("nepoznat"), QStringLiteral("lozinka123")));
    // A name carrying SQL is just a name that does not exist.
    QVERIFY(!s.authenticate(QStringLiteral("x' OR '1'='1"), QStringLiteral("lozinka123")));

    // The hash, never the password, is stored.
    const auto stored = db->conn().scalar(QStringLiteral("SELECT Lozinka FROM secKorisnici WHERE Id = ?"), {kovra::Value(b)});
    // "druga" is the beginning of Marko's password, so finding it would mean the text was stored
    // readable.
    QVERIFY(!stored.toString().contains(QLatin1String("druga")));

    // A right that was never set reads as level 0, the same as one set back to 0 below.
    QCOMPARE(s.rightLevel(b, QStringLiteral("OBRACUN")), 0);
    s.setRight(b, QStringLiteral("OBRACUN"), 2);
    QCOMPARE(s.rightLevel(b, QStringLiteral("OBRACUN")), 2);
    // A lower level replaces the higher one: after 2 and then 1 the answer is 1, not the larger of
    // the two and not an error for a second entry.
    s.setRight(b, QStringLiteral("OBRACUN"), 1);
    QCOMPARE(s.rightLevel(b, QStringLiteral("OBRACUN")), 1);
    s.setRight(b, QStringLiteral("OBRACUN"), 0);
    QCOMPARE(s.rightLevel(b, QStringLiteral("OBRACUN")), 0);

    s.appendAudit(QStringLiteral("Admin"), QStringLiteral("kovra"), QStringLiteral("Prijava"), QStringLiteral("OK"));
    // Four values went in but three come back: the list gives user, action and outcome, and leaves
    // out "kovra", the second argument.
    QCOMPARE(s.auditEntries(), QStringList{QStringLiteral("Admin|Prijava|OK")});
}

// The companies a user may open: written and read through the store, kept
// in the table stored databases have (the user's number as its text key),
// and read the same from a register's database without the table.
void TstSecurity::companies()
{
    QFETCH(Engine, engine);
    auto db = kovra::test::TestDb::create(engine);
    if (!db)
        return;
    // A register's system database older than the table limits nobody.
    QCOMPARE(UserStore::companiesIn(db->conn(), 7), QStringList());
    UserStore s(&db->conn());
    s.ensureTables();
    const int a = s.addUser(QStringLiteral("Ana"), QStringLiteral("lozinka123"), false);
    const int b = s.addUser(QStringLiteral("Marko"), QStringLiteral("druga-lozinka"), false);
    // An empty list means no limit, so a new user may open every company.
    QCOMPARE(s.companies(a), QStringList());
    s.setCompanies(a, {QStringLiteral("PR"), QStringLiteral("NK")});
    s.setCompanies(b, {QStringLiteral("DR")});
    // Written as PR, NK and read back as NK, PR: the order comes from the store, not from the
    // caller.
    QCOMPARE(s.companies(a), (QStringList{QStringLiteral("NK"), QStringLiteral("PR")}));
    // The static reader needs just a connection and must agree with the store's own answer.
    QCOMPARE(UserStore::companiesIn(db->conn(), a), (QStringList{QStringLiteral("NK"), QStringLiteral("PR")}));
    // Reads the table directly to pin its layout, one row for each user and company. With a = 1
    // and b = 2 the expected text is 1|NK, 1|PR and 2|DR on separate lines.
    QCOMPARE(kovra::test::redovi(db->conn(), QStringLiteral("SELECT UserId, FirmaSifra FROM secUsersFirma ORDER BY UserId, FirmaSifra")),
             QStringLiteral("%1|NK\n%1|PR\n%2|DR").arg(a).arg(b));
    // None again: every company; the other user's stay.
    s.setCompanies(a, {});
    QCOMPARE(s.companies(a), QStringList());
    QCOMPARE(s.companies(b), QStringList{QStringLiteral("DR")});
}

void TstSecurity::login_data()
{
    QTest::addColumn<bool>("withUser");         // a user "Ana"/"ana-lozinka" exists already
    QTest::addColumn<QStringList>("admin");
    QTest::addColumn<QStringList>("logins");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("adminAsked");
    QTest::addColumn<int>("loginAsked");
    // The message that came with the last login question. It tells of the answer before that one,
    // so a login that succeeds at the second try still expects the wrong-login text here.
    QTest::addColumn<QString>("lastProblem");

    const QString good = QStringLiteral("Ana|ana-lozinka");
    QTest::newRow("existing user logs in") << true << QStringList() << QStringList{good} << true
                                           << QStringLiteral("Ana") << 0 << 1 << QString();
    // The typed "ANA" must log in and the session must show the stored "Ana".
    QTest::newRow("name without regard to case") << true << QStringList() << QStringList{QStringLiteral("ANA|ana-lozinka")}
                                                 << true << QStringLiteral("Ana") << 0 << 1 << QString();
    QTest::newRow("wrong then right") << true << QStringList()
                                      << QStringList{QStringLiteral("Ana|x"), good} << true << QStringLiteral("Ana") << 0
                                      << 2 << Tekst::PogresnaPrijava;
    // The fourth answer is correct and must never be asked for: the login gives up after three
    // questions. The third question carries the refusal of the second answer.
    QTest::newRow("three wrong answers") << true << QStringList()
                                         << QStringList{QStringLiteral("Ana|1"), QStringLiteral("Ana|2"),
                                                        QStringLiteral("Ana|3"), good}
                                         << false << QString() << 0 << 3 << Tekst::PogresnaPrijava;
    QTest::newRow("cancelled login") << true << QStringList() << QStringList{QStringLiteral("<cancel>")} << false
                                     << QString() << 0 << 1 << QString();
    QTest::newRow("failing dialog fails closed") << true << QStringList() << QStringList{QStringLiteral("<throw>")}
                                                 << false << QString() << 0 << 1 << QString();
    // Making the administrator does not log anyone in; the login question still follows. It is
    // answered with a small "š", so case must be ignored beyond ASCII as well.
    QTest::newRow("first administrator, then login")
        << false << QStringList{QStringLiteral("Šef|prva-lozinka|prva-lozinka")}
        << QStringList{QStringLiteral("šef|prva-lozinka")} << true << QStringLiteral("Šef") << 1 << 1 << QString();
    // Each of the first three answers breaks one rule: empty name, short password, passwords that
    // differ. The fourth is good, which makes four administrator questions and one login.
    QTest::newRow("administrator asked again until answers agree")
        << false
        << QStringList{QStringLiteral("|prva-lozinka|prva-lozinka"), QStringLiteral("Šef|kratka|kratka"),
                       QStringLiteral("Šef|prva-lozinka|druga-lozinka"), QStringLiteral("Šef|prva-lozinka|prva-lozinka")}
        << QStringList{QStringLiteral("Šef|prva-lozinka")} << true << QStringLiteral("Šef") << 4 << 1 << QString();
    // With no administrator made there is nobody to log in, so the login question must not appear
    // although an answer is queued.
    QTest::newRow("administrator cancelled") << false << QStringList{QStringLiteral("<cancel>")} << QStringList{good}
                                             << false << QString() << 1 << 0 << QString();
}

void TstSecurity::login()
{
    QFETCH(bool, withUser);
    QFETCH(QStringList, admin);
    QFETCH(QStringList, logins);
    QFETCH(bool, result);
    QFETCH(QString, user);
    QFETCH(int, adminAsked);
    QFETCH(int, loginAsked);
    QFETCH(QString, lastProblem);

    auto db = kovra::test::TestDb::create(Engine::Sqlite);
    // Shared because Users keeps the store too, while the test goes on reading it after the login.
    auto store = std::make_shared<UserStore>(&db->conn());
    store->ensureTables();
    if (withUser)
        store->addUser(QStringLiteral("Ana"), QStringLiteral("ana-lozinka"), false);
    auto p = std::make_shared<ScriptedPrompter>();
    p->admin = admin;
    p->logins = logins;
    Users users(p);
    users.AppTitle = QStringLiteral("Kovra");
    users.setStore(store);
    QCOMPARE(users.Login(), result);
    QCOMPARE(users.ime(), user);
    // The id is 0 exactly when nobody is logged in.
    QCOMPARE(users.IdKorisnika() != 0, result);
    QCOMPARE(p->adminAsked, adminAsked);
    QCOMPARE(p->loginAsked, loginAsked);
    // The administrator questions add to the same list, so its last entry is a login message only
    // if a login question was asked.
    if (loginAsked > 0)
        QCOMPARE(p->problems.last(), lastProblem);
    // Holds only for the row with four administrator answers, so the indexes 0 to 3 below exist.
    if (adminAsked > 1) {
        // Each refused answer comes back with the name typed, never emptied.
        QCOMPARE(p->adminNames.at(0), QString());
        // Still empty, since the first answer had no name to carry over.
        QCOMPARE(p->adminNames.at(1), QString());
        QCOMPARE(p->adminNames.at(2), QStringLiteral("Šef"));
        QCOMPARE(p->adminNames.at(3), QStringLiteral("Šef"));
        // Problem i explains why answer i - 1 was refused; the order shows that the name is
        // checked before the passwords.
        QCOMPARE(p->problems.at(1), Tekst::NemaImena);
        // "kratka" was typed twice alike, so its length is the only thing to complain about. The
        // text takes the limit from the same constant the check uses.
        QCOMPARE(p->problems.at(2), Tekst::KratkaLozinka.arg(Users::MinDuzinaLozinke));
        QCOMPARE(p->problems.at(3), Tekst::LozinkeRazlicite);
    }
    // The first administrator is stored only when confirmed.
    if (!withUser)
        QCOMPARE(store->userCount(), adminAsked > 0 && admin.last() != QLatin1String("<cancel>") ? 1 : 0);
}

void TstSecurity::rights()
{
    auto db = kovra::test::TestDb::create(Engine::Sqlite);
    auto store = std::make_shared<UserStore>(&db->conn());
    store->ensureTables();
    store->addUser(QStringLiteral("Admin"), QStringLiteral("admin-lozinka"), true);
    const int marko = store->addUser(QStringLiteral("Marko"), QStringLiteral("marko-lozinka"), false);
    store->setRight(marko, QStringLiteral("OBRACUN"), 2);

    auto p = std::make_shared<ScriptedPrompter>();
    Users users(p);
    users.setStore(store);
    // The right exists in the store, but without a logged-in user the answer is no.
    QVERIFY(!users.CheckRights(QStringLiteral("OBRACUN"), 1));   // nobody logged in

    p->logins = QStringList{QStringLiteral("Marko|marko-lozinka")};
    QVERIFY(users.Login());
    QVERIFY(users.CheckRights(QStringLiteral("OBRACUN"), 1));
    QVERIFY(users.CheckRights(QStringLiteral("OBRACUN"), 2));
    // A stored level covers itself and those below: level 2 passes a question for 1 or 2 and fails
    // one for 3.
    QVERIFY(!users.CheckRights(QStringLiteral("OBRACUN"), 3));
    // No right of this name was stored for Marko, and a missing right refuses.
    QVERIFY(!users.CheckRights(QStringLiteral("VIRMANI"), 1));

    p->logins = QStringList{QStringLiteral("Admin|admin-lozinka")};
    // Logging in again on the same object replaces Marko with the administrator.
    QVERIFY(users.Login());
    QVERIFY(users.isAdministrator());
    // Nothing was stored for this right: an administrator passes by the flag alone, whatever the
    // level.
    QVERIFY(users.CheckRights(QStringLiteral("VIRMANI"), 9));

    // A failed login leaves nobody logged in.
    p->logins = QStringList{QStringLiteral("<cancel>")};
    // The administrator was logged in until now, so the refusal below shows that a cancelled login
    // clears the earlier session.
    QVERIFY(!users.Login());
    QVERIFY(!users.CheckRights(QStringLiteral("VIRMANI"), 1));
}

void TstSecurity::audit()
{
    QTemporaryDir dir;
    auto db = kovra::test::TestDb::create(Engine::Sqlite);
    auto store = std::make_shared<UserStore>(&db->conn());
    store->ensureTables();
    Audit a;
    a.FileHeader = QStringLiteral("kovra");
    a.FileName = dir.filePath(QStringLiteral("kovra.log"));
    a.setStore(store);
    // No user is set yet, as with a failed login: the entry is still written, with an empty name
    // before the first separator.
    QVERIFY(a.WriteLog(QStringLiteral("Prijava"), QStringLiteral("Neispravan")));
    a.setUser(QStringLiteral("Ana"));
    QVERIFY(a.WriteLog(QStringLiteral("Prijava"), QStringLiteral("OK")));
    // Each entry goes to the store and to the file, and the two are checked separately.
    QCOMPARE(store->auditEntries(),
             (QStringList{QStringLiteral("|Prijava|Neispravan"), QStringLiteral("Ana|Prijava|OK")}));
    QFile f(a.FileName);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The last line ends in a newline, which would otherwise give an empty extra part and spoil
    // the count.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // Fields in the file are separated by tabs. Only the end of the line is compared, so what
    // stands before the user's name is left open.
    QVERIFY(lines.at(1).endsWith(QLatin1String("Ana\tPrijava\tOK")));

    // Neither place writable: false, and no exception.
    Audit b;
    // The folder does not exist and this Audit has no store, so both ways of writing fail.
    b.FileName = dir.filePath(QStringLiteral("nema/folder/kovra.log"));
    QVERIFY(!b.WriteLog(QStringLiteral("Prijava"), QStringLiteral("OK")));
}

void TstSecurity::localStore()
{
    // KOVRA_HOME is a fresh temporary folder: the local users database is
    // made there on first use and found again later.
    const QString path = UserStore::localStorePath();
    QVERIFY(path.startsWith(QString::fromLocal8Bit(qgetenv("KOVRA_HOME"))));
    // Removes what an earlier run or test left, so the open below has to create the file; removing
    // a missing file does no harm.
    QFile::remove(path);
    {
        // An empty connect string selects the local database. The block ends the first store
        // before the second open, so the count of 1 further down comes from the file.
        auto s = UserStore::open(QString());
        QVERIFY(QFile::exists(path));
        s->addUser(QStringLiteral("Admin"), QStringLiteral("admin-lozinka"), true);
    }
    auto s = UserStore::open(QString());
    QCOMPARE(s->userCount(), 1);
}

void TstSecurity::missingStore()
{
    auto p = std::make_shared<ScriptedPrompter>();
    p->logins = QStringList{QStringLiteral("Admin|admin-lozinka")};
    Users users(p);
    // A store that cannot be opened: setting it throws, and the login fails closed.
    QVERIFY_THROWS_EXCEPTION(kovra::Error,
                             users.setConnectString(QStringLiteral(
                                 "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/nema/takvog/foldera/ZEBSys.mdb")));
    // After the failed setting there is no store to check against, so the login refuses at once
    // and a correct-looking answer stays unasked.
    QVERIFY(!users.Login());
    QCOMPARE(p->loginAsked, 0);
}

void TstSecurity::dialogsEscCancel()
{
    LoginDialog d;
    d.prepare(QStringLiteral("Kovra"), QStringLiteral("Ana"), Tekst::PogresnaPrijava);
    QCOMPARE(d.nameEdit()->text(), QStringLiteral("Ana"));
    QCOMPARE(d.passwordEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(d.okButton()->text(), QStringLiteral("U redu"));
    QCOMPARE(d.cancelButton()->text(), QStringLiteral("Odustani"));
    // exec() blocks until the dialog closes, so the key press is queued beforehand and is
    // delivered once the dialog's own event loop runs.
    QTimer::singleShot(0, &d, [&] { QTest::keyClick(&d, Qt::Key_Escape); });
    QCOMPARE(d.exec(), int(QDialog::Rejected));

    FirstAdminDialog f;
    f.prepare(QStringLiteral("Kovra"), QString(), QString());
    // The same order as above: the fields are filled and OK is clicked from inside the running
    // dialog.
    QTimer::singleShot(0, &f, [&] {
        f.nameEdit()->setText(QStringLiteral("Šef"));
        f.passwordEdit()->setText(QStringLiteral("prva-lozinka"));
        f.repeatEdit()->setText(QStringLiteral("prva-lozinka"));
        f.okButton()->click();
    });
    QCOMPARE(f.exec(), int(QDialog::Accepted));
    QCOMPARE(f.repeatEdit()->echoMode(), QLineEdit::Password);
}

void TstSecurity::adminDialogKeepsName()
{
    // The dialog the program shows: after a refused answer the name stays,
    // the passwords are typed again.
    WidgetPrompter w;
    QString ime, lozinka;
    // The prompter creates its dialog itself and returns only after it closes, so the test reaches
    // it from a timer, as the active modal window.
    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<FirstAdminDialog *>(QApplication::activeModalWidget());
        QVERIFY(d);
        // Copied out while the dialog is open and compared only after the prompter has returned.
        ime = d->nameEdit()->text();
        lozinka = d->passwordEdit()->text();
        d->passwordEdit()->setText(QStringLiteral("prva-lozinka"));
        d->repeatEdit()->setText(QStringLiteral("prva-lozinka"));
        d->okButton()->click();
    });
    const auto a = w.askFirstAdministrator(QStringLiteral("Kovra"), QStringLiteral("Šef"), Tekst::LozinkeRazlicite);
    QVERIFY(a);
    QCOMPARE(ime, QStringLiteral("Šef"));
    QCOMPARE(lozinka, QString());
    // The timer never typed a name, so this one can only come from the text the dialog was opened
    // with.
    QCOMPARE(a->name, QStringLiteral("Šef"));
}

void TstSecurity::failClosed_data()
{
    // How the store was damaged; whether this machine ever made an administrator.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("marked");
    // The opposite of the marker in each row: an empty store leads to the first administrator's
    // question only where none was ever made.
    QTest::addColumn<bool>("adminOffered");
    // Held as an int, so the enumeration needs no registration as a column type.
    QTest::addColumn<int>("failure");
    // Four kinds of damage, each with and without the marker, give eight rows.
    for (const char *d : {"truncated", "dropped", "emptied", "deleted"}) {
        QTest::addRow("%s, administrator made before: refused", d)
            << QString::fromLatin1(d) << true << false << int(LoginFailure::StoreDamaged);
        // The question is offered and the script cancels it, so the failure is a cancel and not a
        // damaged store.
        QTest::addRow("%s, new machine: first administrator offered", d)
            << QString::fromLatin1(d) << false << true << int(LoginFailure::Cancelled);
    }
}

void TstSecurity::failClosed()
{
    QFETCH(QString, damage);
    QFETCH(bool, marked);
    QFETCH(bool, adminOffered);
    QFETCH(int, failure);
    // The local store with one administrator, then damaged.
    const QString path = UserStore::localStorePath();
    QFile::remove(path);
    {
        // The SQL damage needs the open connection, while the file damage further down needs it
        // closed; the end of this block separates the two.
        auto s = UserStore::open(QString());
        s->addUser(QStringLiteral("Admin"), QStringLiteral("admin-lozinka"), true);
        if (damage == QLatin1String("dropped"))
            s->connection()->execute(QStringLiteral("DROP TABLE secKorisnici"));
        else if (damage == QLatin1String("emptied"))
            s->connection()->execute(QStringLiteral("DELETE FROM secKorisnici"));
    }
    if (damage == QLatin1String("truncated")) {
        // SQLite keeps recent writes in the -wal file. Left beside the database, it could bring
        // the administrator back and undo the damage.
        for (const char *x : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(x));
        QFile f(path);
        // Leaves a file of zero bytes, which SQLite opens as a valid empty database. Nothing fails
        // on opening, so the login has to notice the loss itself.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    } else if (damage == QLatin1String("deleted")) {
        for (const char *x : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(x));
    }
    bool marker = marked;
    int recorded = 0;
    auto p = std::make_shared<ScriptedPrompter>();
    p->admin = QStringList{QStringLiteral("<cancel>")};
    // The right answer for the lost administrator is queued to show that the login question is not
    // even reached.
    p->logins = QStringList{QStringLiteral("Admin|admin-lozinka")};
    Users users(p);
    // The first function tells whether an administrator was ever made here, the second records
    // that one was. Both work on the test's variables by reference, so the test sees each change.
    users.setAdminMarker({[&] { return marker; }, [&] { ++recorded; marker = true; }});
    // Opens the damaged local store without an exception; the refusal comes from Login().
    users.setConnectString(QString());
    QVERIFY(!users.Login());
    QCOMPARE(p->adminAsked, adminOffered ? 1 : 0);
    QCOMPARE(p->loginAsked, 0);
    QCOMPARE(int(users.lastFailure()), failure);

    // A new machine that makes its administrator records it, and a store
    // emptied after that is refused.
    if (!marked) {
        // The same Users object goes on after the cancel, so a failed login must not block a later
        // one.
        p->admin = QStringList{QStringLiteral("Šef|prva-lozinka|prva-lozinka")};
        p->logins = QStringList{QStringLiteral("Šef|prva-lozinka")};
        QVERIFY(users.Login());
        QCOMPARE(recorded, 1);
        // Emptied behind the back of a running program. The marker is now set, so the login calls
        // the store damaged and doesn't offer a new administrator.
        users.store()->connection()->execute(QStringLiteral("DELETE FROM secKorisnici"));
        QVERIFY(!users.Login());
        QCOMPARE(users.lastFailure(), LoginFailure::StoreDamaged);
    }
}

void TstSecurity::rehash()
{
    QFETCH(Engine, engine);
    auto db = kovra::test::TestDb::create(engine);
    if (!db)
        return;
    auto store = std::make_shared<UserStore>(&db->conn());
    store->ensureTables();
    const int id = store->addUser(QStringLiteral("Ana"), QStringLiteral("ana-lozinka"), false);
    // Reads the column directly, because the test needs the exact stored text after every login.
    auto hashOf = [&] {
        return db->conn().scalar(QStringLiteral("SELECT Lozinka FROM secKorisnici WHERE Id = ?"), {kovra::Value(id)}).toString();
    };
    const QString current = hashOf();
    // A hash made now must already meet the current parameters, or every login would write it
    // again.
    QVERIFY(!needsRehash(current));
    // Hashes of weaker parameters, as an older version (or another tool)
    // stored them: the least libsodium allows, and a quarter of the memory.
    for (const char *w : {"$argon2id$v=19$m=8,t=1,p=1$XDjsWscJ5xxDb9/dsiMZbg$S8OHkFlfzlMCUt5SxivoBd7iz+ps3Y/iBb/7FjMBpFI",
                          "$argon2id$v=19$m=16384,t=2,p=1$AjPBCuzHDhkZvv9EOzuAUw$hiZ9LLT+KTkeLhNBIu2Bz71nZTVEuJQHStrpAqvmaac"}) {
    // Both strings have to be hashes of "ana-lozinka", or the good login below would fail. In them
    // m is the memory in KiB and t the number of passes: 8 KiB with one pass, then 16384 KiB,
    // which is 16 MiB, with two.
    const QString weak = QString::fromLatin1(w);
    db->conn().execute(QStringLiteral("UPDATE secKorisnici SET Lozinka = ? WHERE Id = ?"),
                       {kovra::Value(weak), kovra::Value(id)});
    QVERIFY(needsRehash(hashOf()));
    // A wrong password changes nothing.
    QVERIFY(!store->authenticate(QStringLiteral("Ana"), QStringLiteral("pogresna")));
    // The hash can be renewed only from a password that has just been verified; renewing it after
    // a wrong one would lock the user out with somebody else's text.
    QCOMPARE(hashOf(), weak);
    // The good login replaces it with today's parameters; the password still works.
    QVERIFY(store->authenticate(QStringLiteral("Ana"), QStringLiteral("ana-lozinka")));
    const QString renewed = hashOf();
    QVERIFY(renewed != weak);
    QVERIFY(!needsRehash(renewed));
    QVERIFY(renewed.startsWith(QLatin1String("$argon2id$")));
    QVERIFY(store->authenticate(QStringLiteral("Ana"), QStringLiteral("ana-lozinka")));
    // A second good login leaves the text as it is. As the salt is random, any needless rewrite
    // would show up as a difference.
    QCOMPARE(hashOf(), renewed);
    }
    QCOMPARE(current.isEmpty(), false);
}

void TstSecurity::memorySecrets()
{
    MemorySecretStore m;
    // A missing key gives an empty optional, which differs from a secret that is an empty string.
    QVERIFY(!m.read(QStringLiteral("k")));
    QVERIFY(m.write(QStringLiteral("k"), QStringLiteral("s")));
    QCOMPARE(*m.read(QStringLiteral("k")), QStringLiteral("s"));
    QVERIFY(m.remove(QStringLiteral("k")));
    QVERIFY(!m.read(QStringLiteral("k")));
    // Built with false, the store reports itself unavailable: writing fails and reading finds
    // nothing, without an exception.
    MemorySecretStore none(false);
    QVERIFY(!none.available());
    QVERIFY(!none.write(QStringLiteral("k"), QStringLiteral("s")));
    QVERIFY(!none.read(QStringLiteral("k")));

    // secretStore() gives access to one store for the whole process, here replaced by one in
    // memory.
    setSecretStore(std::make_shared<MemorySecretStore>());
    QVERIFY(secretStore().write(QStringLiteral("x"), QStringLiteral("y")));
    QCOMPARE(*secretStore().read(QStringLiteral("x")), QStringLiteral("y"));
    // Takes the test's store out again, so the tests that follow don't find its entry.
    setSecretStore(nullptr);
}

// A user's name: what the store refuses, and why, before anything is written.
void TstSecurity::userNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem");   // a word of the refusal; empty: taken
    QTest::newRow("plain") << QStringLiteral("Ana Marić") << QString();
    QTest::newRow("Cyrillic alone") << QStringLiteral("Ана Марић") << QString();
    // An S followed by the combining caron U+030C. It is taken, because the name is composed to
    // "Šef" when stored.
    QTest::newRow("decomposed letters") << QStringLiteral("S\u030Cef") << QString();
    QTest::newRow("digits and dot") << QStringLiteral("ana.m2") << QString();
    // On the screen this looks the same as "Ana", so two users could not be told apart.
    QTest::newRow("zero-width space") << QStringLiteral("A\u200Bna") << QStringLiteral("nevidljive");
    QTest::newRow("zero-width joiner") << QStringLiteral("An\u200Da") << QStringLiteral("nevidljive");
    QTest::newRow("direction mark") << QStringLiteral("\u202EAna") << QStringLiteral("nevidljive");
    // The audit file has one entry per line with tabs between fields, so a newline or a tab in a
    // name would break its layout.
    QTest::newRow("newline") << QStringLiteral("Ana\nadmin") << QStringLiteral("nevidljive");
    QTest::newRow("tab") << QStringLiteral("Ana\tM") << QStringLiteral("nevidljive");
    QTest::newRow("no-break space") << QStringLiteral("Ana\u00A0M") << QStringLiteral("nevidljive");
    QTest::newRow("two spaces") << QStringLiteral("Ana  M") << QStringLiteral("nevidljive");
    // U+3164 is classed as a letter but draws nothing, so a check for spaces and control
    // characters alone would let it through.
    QTest::newRow("blank letter") << QStringLiteral("Ana\u3164") << QStringLiteral("nevidljive");
    // The first letter is Cyrillic U+0430, which looks like a Latin "a". Cyrillic by itself is
    // accepted above; mixing the scripts is what is refused.
    QTest::newRow("Cyrillic a among Latin") << QStringLiteral("\u0430dmin") << QStringLiteral("jednim pismom");
    QTest::newRow("Greek o among Latin") << QStringLiteral("B\u03BFban") << QStringLiteral("jednim pismom");
    // simplified() makes the two spaces one, so the name tested is "Nepoznato ime". It is refused
    // as reserved and not for its spacing.
    QTest::newRow("trail's unknown name") << QStringLiteral("Nepoznato  ime").simplified() << QStringLiteral("rezervisano");
    QTest::newRow("reads as a list") << QStringLiteral("ana, admin") << QStringLiteral("zarez");
    QTest::newRow("comma alone") << QStringLiteral("ana,admin") << QStringLiteral("zarez");
    // One letter over the limit of 50.
    QTest::newRow("too long") << QString(51, QLatin1Char('a')) << QStringLiteral("od 1 do 50");
}

void TstSecurity::userNames()
{
    QFETCH(QString, name);
    QFETCH(QString, problem);
    const QString p = problemImenaKorisnika(name);
    if (problem.isEmpty())
        QVERIFY2(p.isEmpty(), qPrintable(p));
    else
        QVERIFY2(p.contains(problem), qPrintable(p));
    // The first administrator's dialog and the store say the same.
    const QString kodPrvog = problemNovogKorisnika(name, QStringLiteral("dobra-lozinka"), QStringLiteral("dobra-lozinka"));
    // The two passwords are good and equal, so only the name can be the problem, and the texts
    // must match exactly, empty ones included.
    QCOMPARE(kodPrvog, p);
    // A new database for each row, so the first user and the count of 0 below can't come from
    // another name.
    auto db = kovra::test::TestDb::create(Engine::Sqlite);
    UserStore store(&db->conn());
    store.ensureTables();
    if (problem.isEmpty()) {
        store.addUser(name, QStringLiteral("dobra-lozinka"), false);
        // Stored in Unicode form C: the decomposed row comes back composed, while the other
        // accepted names are unchanged by it.
        QCOMPARE(store.users().first().name, name.normalized(QString::NormalizationForm_C));
    } else {
        QVERIFY_THROWS_EXCEPTION(kovra::Error, store.addUser(name, QStringLiteral("dobra-lozinka"), false));
        QCOMPARE(store.userCount(), 0);
    }
}

// "Šef" typed composed and decomposed, in either letter case, is one user.
void TstSecurity::oneNameInTwoSpellings()
{
    QFETCH(Engine, engine);
    auto db = kovra::test::TestDb::create(engine);
    if (!db)
        return;
    UserStore store(&db->conn());
    store.ensureTables();
    const QString slozeno = QStringLiteral("\u0160ef"), rastavljeno = QStringLiteral("S\u030Cef");
    // QString compares code units, three against four here. If the two were equal, the rest of the
    // test would prove nothing.
    QVERIFY(slozeno != rastavljeno);
    const int id = store.addUser(rastavljeno, QStringLiteral("sefova-lozinka"), true);
    QCOMPARE(store.user(id)->name, slozeno);   // kept composed
    // The password is a good one, so the name must be the reason for each refusal. The loop tries
    // both forms and both letter cases.
    for (const QString &drugo : {slozeno, rastavljeno, QStringLiteral("\u0161EF"), QStringLiteral("s\u030C" "ef")})
        QVERIFY_THROWS_EXCEPTION(kovra::Error, store.addUser(drugo, QStringLiteral("druga-lozinka"), false));
    QCOMPARE(store.userCount(), 1);
    for (const QString &ime : {slozeno, rastavljeno, QStringLiteral("\u0161EF")}) {
        const auto u = store.authenticate(ime, QStringLiteral("sefova-lozinka"));
        QVERIFY2(u && u->id == id, qPrintable(ime));
        // Gives the spelling in the store for any accepted way of typing the name.
        QCOMPARE(store.storedName(ime).value_or(QString()), slozeno);
    }
    // Outer spaces, letter case and composition are all ignored in one comparison.
    QVERIFY(istoIme(slozeno, QStringLiteral(" s\u030C" "EF ")));
    // Accents do count: "Sef" without the caron is another name.
    QVERIFY(!istoIme(slozeno, QStringLiteral("Sef")));
}


// With Qt Widgets included, this main creates a QApplication, which the dialog tests need. The
// .moc file follows because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TstSecurity)
#include "tst_security.moc"
