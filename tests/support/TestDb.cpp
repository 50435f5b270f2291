/*
 * Gives a test a fresh database on SQLite or PostgreSQL and fills the engine column of data-driven
 * tests. The environment decides whether PostgreSQL cases run, skip or fail. TestDb::create opens
 * the connection the test uses, and the destructor closes it and drops the server database again.
 * Both reach the server through a short-lived admin connection to the "postgres" database.
 */
#include "TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QUuid>

namespace kovra::test {

namespace {

QString env(const char *name) { return qEnvironmentVariable(name); }


QString pgText(const QString &database)
{
    QString host = env("KOVRA_TEST_PG_HOST");
    const QString port = env("KOVRA_TEST_PG_PORT");
    // The port follows the host after a comma: host "db" and port "5433" give "db,5433".
    if (!port.isEmpty())
        host += QLatin1Char(',') + port;
    QString user = env("KOVRA_TEST_PG_USER");
    if (user.isEmpty())
        user = QStringLiteral("kovra");
    return QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
                          "Data Source=%1;Initial Catalog=%2;User ID=%3")
        .arg(host, database, user);
}


} // namespace

QList<Engine> engines() { return {Engine::Sqlite, Engine::Postgres}; }

QString engineName(Engine e) { return e == Engine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgres"); }

void addEngineColumn() { QTest::addColumn<Engine>("engine"); }

void addEngineRows()
{
    addEngineColumn();
    for (Engine e : engines())
        QTest::newRow(qPrintable(engineName(e))) << e;
}

void addRecapModeRows()
{
    addEngineColumn();
    QTest::addColumn<bool>("izIoppda");
    for (Engine e : engines()) {
        newEngineRow("recapitulation from the return", e) << true;
        newEngineRow("recapitulation from the run lines", e) << false;
    }
}

// The engine is streamed in first, so the "engine" column must be added before the others; the
// caller's << continues with the second column.
QTestData &newEngineRow(const char *name, Engine e)
{
    const QString n = QString::fromUtf8(name) + QLatin1Char('/') + engineName(e);
    return QTest::newRow(qPrintable(n)) << e;
}

// Looks only at the variable; a server that does not answer shows up later, in TestDb::create.
bool pgConfigured() { return !env("KOVRA_TEST_PG_HOST").isEmpty(); }

bool pgRequired() { return !env("KOVRA_REQUIRE_PG").isEmpty() || !env("CI").isEmpty(); }

QString pgAdminConnectionText() { return pgText(QStringLiteral("postgres")); }

std::unique_ptr<TestDb> TestDb::create(Engine e)
{
    std::unique_ptr<TestDb> db(new TestDb());
    db->m_engine = e;
    db->m_conn = std::make_unique<kovra::db::Connection>();
    if (e == Engine::Sqlite) {
        db->m_dir = std::make_unique<QTemporaryDir>();
        db->m_file = db->m_dir->filePath(QStringLiteral("test.mdb"));
        db->m_conn->createEmbedded(db->m_file);
        db->m_connText = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + db->m_file;
        db->m_conn->close();
        db->m_conn->open(db->m_connText);
        return db;
    }
    if (!pgConfigured()) {
        if (pgRequired()) {
            QTest::qFail("PostgreSQL is required here but KOVRA_TEST_PG_HOST is not set", __FILE__, __LINE__);
        } else {
            QTest::qSkip("PostgreSQL not configured (run through scripts/test)", __FILE__, __LINE__);
        }
        // qFail and qSkip only record the result and do not leave the test, so the caller must
        // return on nullptr.
        return nullptr;
    }
    // The name is "kt_" and 16 hex digits, valid in SQL without quotes. Once it is set, the
    // destructor drops the database, even when the opening below fails.
    db->m_dbName = QStringLiteral("kt_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    try {
        kovra::db::Connection admin;
        admin.open(pgAdminConnectionText());
        admin.execute(QStringLiteral("CREATE DATABASE ") + db->m_dbName);
        admin.close();
        db->m_connText = pgText(db->m_dbName);
        db->m_conn->open(db->m_connText);
    } catch (const kovra::Error &err) {
        QTest::qFail(qPrintable(QStringLiteral("Cannot create a PostgreSQL test database: ") + err.description()),
                     __FILE__, __LINE__);
        return nullptr;
    }
    return db;
}

TestDb::~TestDb()
{
    // Closed here because m_dir is declared after m_conn and so is destroyed before it, taking the
    // SQLite file along.
    if (m_conn)
        m_conn->close();
    if (m_engine == Engine::Postgres && !m_dbName.isEmpty()) {
        try {
            kovra::db::Connection admin;
            // An exception leaving a destructor would end the test process, so a failed drop is
            // ignored.
            admin.open(pgAdminConnectionText());
            admin.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + m_dbName + QStringLiteral(" WITH (FORCE)"));
        } catch (...) {
        }
    }
}

} // namespace kovra::test
