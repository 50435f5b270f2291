// The next business year of a company on the PostgreSQL server keeps the
// server's protection of last year's database (who may connect, its
// settings). Where it is refused: the database's name is made of the company's code and the year
// alone, and a copy the server would not make (another session in last
// year's database, a login without the right to make databases, or one that
// does not own last year's) is refused with a message that says what to do,
// leaving nothing on the server and the whole reason in the audit trail. The whole year change, from the first start
// to January, is tests/e2e/tst_yearchange.
//
// Message boxes are answered and recorded by DialogScript.

#include "TestDb.h"

#include "companies/NewYearServer.h"
#include "core/Dialogs.h"
#include "core/Startup.h"

#include "platform/db/Recordset.h"
#include "platform/security/Security.h"
#include "platform/security/UserStore.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"

#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using namespace kovra;
using core::DialogScript;

namespace {

// A login role of the test server, dropped again at the end.
struct Uloga {
    QString ime;
    explicit Uloga(const QString &prava)
        : ime(QStringLiteral("kt_uloga_") + QUuid::createUuid().toString(QUuid::Id128).left(8))
    {
        db::Connection admin;
        admin.open(test::pgAdminConnectionText());
        admin.execute(QStringLiteral("CREATE ROLE %1 LOGIN %2").arg(ime, prava));
    }
    ~Uloga()
    {
        try {
            db::Connection admin;
            admin.open(test::pgAdminConnectionText());
            admin.execute(QStringLiteral("DROP ROLE IF EXISTS %1").arg(ime));
        } catch (const Error &) {
        }
    }
};

// A connection as the role, to the database; the server's refusal as its text.
QString prijavaKao(const QString &uloga, const QString &baza)
{
    QString host = QString::fromLocal8Bit(qgetenv("KOVRA_TEST_PG_HOST"));
    if (!qgetenv("KOVRA_TEST_PG_PORT").isEmpty())
        host += QLatin1Char(',') + QString::fromLocal8Bit(qgetenv("KOVRA_TEST_PG_PORT"));
    try {
        db::Connection c;
        c.open(QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=%1;Initial Catalog=%2;User ID=%3")
                   .arg(host, baza, uloga));
        const QString t = c.scalar(QStringLiteral("SELECT current_setting('statement_timeout')")).toString();
        return QStringLiteral("ok ") + t;
    } catch (const Error &e) {
        return e.description();
    }
}

// The database's grants as sorted rows "grantee privilege grantable", and its
// settings (of the database, and of roles in it) as sorted "role:name=value".
QStringList zastita(const QString &ime)
{
    db::Connection admin;
    admin.open(test::pgAdminConnectionText());
    QStringList out;
    auto acl = admin.query(QStringLiteral("SELECT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE pg_get_userbyid(a.grantee) END "
                                          "|| ' ' || a.privilege_type || ' ' || a.is_grantable::text "
                                          "FROM pg_database d, aclexplode(d.datacl) a WHERE d.datname = ?"),
                           {Value(ime)});
    for (; !acl->eof(); acl->moveNext())
        out << acl->value(0).toString();
    auto vlasnik = admin.scalar(QStringLiteral("SELECT 'vlasnik ' || pg_get_userbyid(datdba) FROM pg_database WHERE datname = ?"),
                                {Value(ime)});
    out << vlasnik.toString();
    auto set = admin.query(QStringLiteral("SELECT CASE WHEN s.setrole = 0 THEN '' ELSE pg_get_userbyid(s.setrole) END || ':' || c "
                                          "FROM pg_db_role_setting s JOIN pg_database d ON d.oid = s.setdatabase, "
                                          "unnest(s.setconfig) AS c WHERE d.datname = ?"),
                           {Value(ime)});
    for (; !set->eof(); set->moveNext())
        out << set->value(0).toString();
    out.sort();
    return out;
}

// The program's audit object as start-up makes it, over a user store of
// this test's home.
void dnevnik()
{
    auto d = std::make_unique<security::Audit>();
    d->setStore(std::shared_ptr<security::UserStore>(security::UserStore::open(QString())));
    d->setUser(QStringLiteral("Šef"));
    core::sigurnost().SigurnostDnevnik = std::move(d);
}

QStringList trag()
{
    return security::UserStore::open(QString())->auditEntries();
}

qint64 baza(const QString &ime)
{
    db::Connection admin;
    admin.open(test::pgAdminConnectionText());
    return admin.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname = ?"), {Value(ime)}).toInt();
}

} // namespace

class TstNewYearServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("KOVRA_HOME", m_home.path().toUtf8());
    }
    void cleanup()
    {
        DialogScript::stop();
        core::sigurnost().SigurnostDnevnik.reset();
    }

    void yearDatabaseName_data();
    void yearDatabaseName();
    void refusedCopyLeavesNothing_data();
    void refusedCopyLeavesNothing();
    void serverYearKeepsProtection_data();
    void serverYearKeepsProtection();

private:
    QTemporaryDir m_home;
};

void TstNewYearServer::yearDatabaseName_data()
{
    QTest::addColumn<QString>("sifra");
    QTest::addColumn<QString>("godina");
    QTest::addColumn<QString>("ime");
    QTest::newRow("code") << QStringLiteral("PRIMORKA") << QStringLiteral("2027") << QStringLiteral("primorka_2027");
    QTest::newRow("dash") << QStringLiteral("AB-2") << QStringLiteral("2027") << QStringLiteral("ab_2_2027");
    QTest::newRow("sixteen") << QStringLiteral("ABCDEFGHIJKLMNOP") << QStringLiteral("2027") << QStringLiteral("abcdefghijklmnop_2027");
    QTest::newRow("seventeen") << QStringLiteral("ABCDEFGHIJKLMNOPQ") << QStringLiteral("2027") << QStringLiteral("");
    QTest::newRow("quote") << QStringLiteral("A\";DROP") << QStringLiteral("2027") << QStringLiteral("");
    QTest::newRow("space") << QStringLiteral("A B") << QStringLiteral("2027") << QStringLiteral("");
    QTest::newRow("letter of the alphabet") << QStringLiteral("ŠKOLA") << QStringLiteral("2027") << QStringLiteral("");
    QTest::newRow("empty code") << QStringLiteral("") << QStringLiteral("2027") << QStringLiteral("");
    QTest::newRow("short year") << QStringLiteral("AB") << QStringLiteral("27") << QStringLiteral("");
    QTest::newRow("year not a number") << QStringLiteral("AB") << QStringLiteral("20x7") << QStringLiteral("");
}

void TstNewYearServer::yearDatabaseName()
{
    QFETCH(QString, sifra);
    QFETCH(QString, godina);
    QFETCH(QString, ime);
    QCOMPARE(companies::imeBazeGodineNaServeru(sifra, godina), ime);
}

void TstNewYearServer::refusedCopyLeavesNothing_data()
{
    QTest::addColumn<QString>("prava");        // the login's rights; empty: the test server's own login
    QTest::addColumn<bool>("drugaVeza");       // a second session stays in last year's database
    QTest::addColumn<QStringList>("poruka");   // what the message must say
    QTest::newRow("another session in it")
        << QString() << true << QStringList{QStringLiteral("trenutno koristi još jedna veza"), QStringLiteral("izađu iz programa")};
    QTest::newRow("no right to make databases")
        << QStringLiteral("NOCREATEDB") << false
        << QStringList{QStringLiteral("nema pravo da pravi baze podataka"), QStringLiteral("CREATEDB;")};
    QTest::newRow("not the owner of last year's")
        << QStringLiteral("CREATEDB") << false << QStringList{QStringLiteral("samo za njenog vlasnika"), QStringLiteral("OWNER TO")};
}

void TstNewYearServer::refusedCopyLeavesNothing()
{
    QFETCH(QString, prava);
    QFETCH(bool, drugaVeza);
    QFETCH(QStringList, poruka);
    auto db = test::TestDb::create(test::Engine::Postgres);
    if (!db)
        return;
    db->conn().execute(QStringLiteral("CREATE TABLE Radnik (Radnik VARCHAR(4) PRIMARY KEY)"));
    if (!drugaVeza)
        db->conn().close();
    std::unique_ptr<Uloga> uloga;
    QString korisnik = QString::fromLocal8Bit(qgetenv("KOVRA_TEST_PG_USER"));
    if (!prava.isEmpty()) {
        uloga = std::make_unique<Uloga>(prava);
        korisnik = uloga->ime;
    }
    const QString unos = QStringLiteral("%1,%2;Initial Catalog=%3")
                             .arg(QString::fromLocal8Bit(qgetenv("KOVRA_TEST_PG_HOST")),
                                  QString::fromLocal8Bit(qgetenv("KOVRA_TEST_PG_PORT")), db->databaseName());
    const QString obrazac = QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=") + korisnik;
    const QString sifra = QStringLiteral("KT") + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
    const QString nova = companies::imeBazeGodineNaServeru(sifra, QStringLiteral("2031"));
    QVERIFY(!nova.isEmpty());

    dnevnik();
    const qsizetype upisaPre = trag().size();
    DialogScript::start();
    QString rezultat;
    try {
        rezultat = companies::napraviGodinuNaServeru(sifra, unos, obrazac, QStringLiteral("2031"));
    } catch (const Error &e) {
        QFAIL(qPrintable(QStringLiteral("refused by an error instead of a message: ") + e.description()));
    }
    QVERIFY(rezultat.isEmpty());
    QVERIFY(!DialogScript::records().isEmpty());
    const QString rekao = DialogScript::last().prompt;
    for (const QString &p : poruka)
        QVERIFY2(rekao.contains(p), qPrintable(rekao));
    if (uloga)
        QVERIFY2(rekao.contains(QLatin1Char('"') + uloga->ime + QLatin1Char('"')), qPrintable(rekao));
    QCOMPARE(baza(nova), 0LL);
    // Last year's database is as it was, and the session in it still works.
    QCOMPARE(baza(db->databaseName()), 1LL);
    if (drugaVeza)
        QCOMPARE(db->conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Radnik")).toInt(), 0LL);
    // The refusal is in the audit trail whole: the reason to its last words.
    const QStringList upisano = trag().mid(upisaPre);
    QCOMPARE(upisano.size(), 1);
    QVERIFY2(upisano.first().startsWith(QStringLiteral("Šef|Nova baza na serveru|firma %1, godina 2031: odbijeno: ").arg(sifra)),
             qPrintable(upisano.first()));
    QVERIFY2(upisano.first().endsWith(QString(rekao).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified()),
             qPrintable(upisano.first()));
}

void TstNewYearServer::serverYearKeepsProtection_data()
{
    QTest::addColumn<bool>("nadzornik");   // the copy made by the server's administrator, else by the owner
    QTest::newRow("made by the owner of last year's") << false;
    QTest::newRow("made by the server's administrator") << true;
}

// Last year's database is closed to everyone but the payroll's role (no
// CONNECT for PUBLIC), with a statement time-out and a search path of its
// own, and a setting of that role in it. The new year, made by the server as
// a copy, has the same owner, the same grants and the same settings: a role
// refused last year is refused this year, the payroll's role connects and
// gets its time-out.
void TstNewYearServer::serverYearKeepsProtection()
{
    QFETCH(bool, nadzornik);
    auto db = test::TestDb::create(test::Engine::Postgres);
    if (!db)
        return;
    db->conn().execute(QStringLiteral("CREATE TABLE Radnik (Radnik VARCHAR(4) PRIMARY KEY)"));
    db->conn().close();
    Uloga vlasnik(QStringLiteral("CREATEDB"));
    Uloga plate{QString()};
    Uloga tudja{QString()};
    const QString stara = db->databaseName();
    {
        db::Connection admin;
        admin.open(test::pgAdminConnectionText());
        for (const QString &n : {QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(stara, vlasnik.ime),
                                 QStringLiteral("REVOKE ALL ON DATABASE %1 FROM PUBLIC").arg(stara),
                                 QStringLiteral("GRANT CONNECT, TEMPORARY ON DATABASE %1 TO %2").arg(stara, plate.ime),
                                 QStringLiteral("GRANT CREATE ON DATABASE %1 TO %2 WITH GRANT OPTION").arg(stara, plate.ime),
                                 QStringLiteral("ALTER DATABASE %1 SET statement_timeout = '61s'").arg(stara),
                                 QStringLiteral("ALTER DATABASE %1 SET search_path = '$user', public, \"Tuđa šema\"").arg(stara),
                                 QStringLiteral("ALTER ROLE %1 IN DATABASE %2 SET work_mem = '8MB'").arg(plate.ime, stara)})
            admin.execute(n);
    }
    QVERIFY2(prijavaKao(tudja.ime, stara).contains(QStringLiteral("permission denied")), qPrintable(prijavaKao(tudja.ime, stara)));
    QCOMPARE(prijavaKao(plate.ime, stara), QStringLiteral("ok 61s"));
    const QStringList pre = zastita(stara);
    QVERIFY2(pre.contains(QStringLiteral(":statement_timeout=61s")), qPrintable(pre.join(QLatin1Char('\n'))));

    const QString korisnik = nadzornik ? QString::fromLocal8Bit(qgetenv("KOVRA_TEST_PG_USER")) : vlasnik.ime;
    const QString unos = QStringLiteral("%1,%2;Initial Catalog=%3")
                             .arg(QString::fromLocal8Bit(qgetenv("KOVRA_TEST_PG_HOST")),
                                  QString::fromLocal8Bit(qgetenv("KOVRA_TEST_PG_PORT")), stara);
    const QString obrazac = QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=") + korisnik;
    const QString sifra = QStringLiteral("KT") + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
    const QString nova = companies::imeBazeGodineNaServeru(sifra, QStringLiteral("2031"));
    DialogScript::start();
    QString rezultat;
    try {
        rezultat = companies::napraviGodinuNaServeru(sifra, unos, obrazac, QStringLiteral("2031"));
    } catch (const Error &e) {
        QFAIL(qPrintable(e.description()));
    }
    QVERIFY2(!rezultat.isEmpty(), qPrintable(DialogScript::records().isEmpty() ? QString() : DialogScript::last().prompt));
    struct Brisanje {
        QString ime;
        ~Brisanje()
        {
            try {
                db::Connection admin;
                admin.open(test::pgAdminConnectionText());
                admin.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(ime));
            } catch (const Error &) {
            }
        }
    } brisanje{nova};
    QCOMPARE(baza(nova), 1LL);
    // A role's own setting in the database only the server's administrator
    // may give: the owner is told the statement to have run.
    QStringList ocekivano = pre;
    if (!nadzornik) {
        const QString rekao = DialogScript::last().prompt;
        QVERIFY2(rekao.contains(QStringLiteral("ALTER ROLE %1 IN DATABASE %2 SET work_mem = '8MB';").arg(plate.ime, nova)),
                 qPrintable(rekao));
        ocekivano.removeAll(plate.ime + QStringLiteral(":work_mem=8MB"));
        QCOMPARE(ocekivano.size(), pre.size() - 1);
    } else {
        QVERIFY(DialogScript::records().isEmpty());
    }
    QCOMPARE(zastita(nova), ocekivano);
    QVERIFY2(prijavaKao(tudja.ime, nova).contains(QStringLiteral("permission denied")), qPrintable(prijavaKao(tudja.ime, nova)));
    QCOMPARE(prijavaKao(plate.ime, nova), QStringLiteral("ok 61s"));
    // The databases go before the roles that own them and hold their grants.
    QTest::qWait(200);
    db.reset();
}

QTEST_MAIN(TstNewYearServer)
#include "tst_newyearserver.moc"
