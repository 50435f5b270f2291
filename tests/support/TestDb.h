#pragma once
// Test support: a fresh database on either engine, and a temporary KOVRA_HOME.
//
// Data-driven use:
//   void T::case_data() { kovra::test::addEngineColumn(); ... }
//   void T::case() { QFETCH(kovra::test::Engine, engine); auto db = kovra::test::TestDb::create(engine); ... }
// or simply kovra::test::addEngineRows() when a case has no other column.
//
// PostgreSQL is reached through KOVRA_TEST_PG_HOST/PORT/USER (set by
// scripts/test). Without them the PostgreSQL rows skip, unless
// KOVRA_REQUIRE_PG or CI is set, in which case they FAIL.

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include <QString>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace kovra::test {

// The rows of `sql` as text, one line a row, each value trimmed, '|' between.
inline QString redovi(kovra::db::Connection &c, const QString &sql, const kovra::db::Params &params = {})
{
    QStringList out;
    for (auto rs = c.query(sql, params); !rs->eof(); rs->moveNext()) {
        QStringList red;
        for (int i = 0; i < rs->fieldCount(); ++i)
            red << rs->value(i).toString().trimmed();
        out << red.join(QLatin1Char('|'));
    }
    return out.join(QLatin1Char('\n'));
}

enum class Engine { Sqlite = 1, Postgres = 3 };

// QTest column "engine" and one row per engine ("sqlite", "postgres").
void addEngineColumn();
void addEngineRows();                       // column + one row per engine
// The engine column and a bool column "izIoppda": one row per engine and
// recapitulation mode (true where the recapitulation reads the IOPPD return).
void addRecapModeRows();
// Rows "<prefix>/sqlite" and "<prefix>/postgres" for tables with other columns:
//   newEngineRow("x") << other values...;   (engine value is filled for you)
QTestData &newEngineRow(const char *name, Engine e);
QList<Engine> engines();
QString engineName(Engine e);

// Is the server reachable? When not: QSKIP, or QFAIL under KOVRA_REQUIRE_PG/CI.
bool pgConfigured();
// Must the PostgreSQL cases run (KOVRA_REQUIRE_PG or CI)? Then a case that
// cannot reach or start a server FAILS instead of skipping.
bool pgRequired();

class TestDb {
public:
    // A new empty database: a SQLite file in a temp dir, or a new PostgreSQL
    // database (dropped again in the destructor). Returns nullptr after
    // QSKIP/QFAIL has been recorded when PostgreSQL is not available: callers
    // write `auto db = TestDb::create(engine); if (!db) return;`.
    static std::unique_ptr<TestDb> create(Engine e);
    ~TestDb();

    Engine engine() const { return m_engine; }
    kovra::db::Connection &conn() { return *m_conn; }
    // The connection text of this database (to open a second connection).
    QString connectionText() const { return m_connText; }
    QString filePath() const { return m_file; }      // SQLite only
    QString databaseName() const { return m_dbName; } // PostgreSQL only

private:
    TestDb() = default;
    Engine m_engine = Engine::Sqlite;
    std::unique_ptr<kovra::db::Connection> m_conn;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_connText, m_file, m_dbName;
};

// Connection text of the PostgreSQL server's maintenance database.
QString pgAdminConnectionText();

} // namespace kovra::test

Q_DECLARE_METATYPE(kovra::test::Engine)
