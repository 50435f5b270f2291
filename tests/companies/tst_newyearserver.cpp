// The next business year of a company on the PostgreSQL server, where it is
// refused: the database's name is made of the company's code and the year
// alone, and a copy the server would not make (another session in last
// year's database, a login without the right to make databases, or one that
// does not own last year's) is refused with a message that says what to do,
// leaving nothing on the server. The whole year change, from the first start
// to January, is tests/e2e/tst_yearchange.
//
// Message boxes are answered and recorded by DialogScript.

#include "TestDb.h"

#include "companies/NewYearServer.h"
#include "core/Dialogs.h"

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
    void cleanup() { DialogScript::stop(); }

    void yearDatabaseName_data();
    void yearDatabaseName();
    void refusedCopyLeavesNothing_data();
    void refusedCopyLeavesNothing();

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
}

QTEST_MAIN(TstNewYearServer)
#include "tst_newyearserver.moc"
