#pragma once
// The upgrade of a payroll database when it is opened for the main window:
// contribution codes, columns and rates that later versions rely on are
// added after probing for them, in a fixed order, so that a database from
// any earlier version reaches today's layout and an up-to-date database is
// not touched.

#include "platform/types/Value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace kovra::db { class Connection; }

namespace kovra::mainwin {

struct UpgradeHooks {
    // A Yes/No question (title "Kovra"); true is Yes. Unset: No.
    std::function<bool(const QString &question)> askYesNo;
    // Text for the main window's status panel. Unset: ignored.
    std::function<void(const QString &text)> showStatus;
};

class SchemaUpgrade {
public:
    SchemaUpgrade(kovra::db::Connection &conn, UpgradeHooks hooks = {});

    // Runs the whole sequence. A step that changes the structure of the run
    // tables starts the sequence again from the first probe (the oldest
    // databases need six restarts); after maxPasses() passes that still
    // restart, it gives up with kovra::Error("Greska kod otvaranja baze
    // podataka za obracun ..."). A failing statement is thrown on (its step
    // is rolled back first), except in the columns of 2011, whose failure is
    // only seen as the column still missing at the next pass.
    void run();

    static int maxPasses() { return 10; }
    // Passes made by the last run() (1 on an up-to-date database).
    int passes() const { return m_passes; }
    // Statements that changed something in the last run() (0 when the
    // database was already up to date).
    int changes() const { return m_changes; }

    // The contribution codes added on open; each is complete or absent
    // afterwards (its own transaction).
    void addLabourFund();          // 204
    void addDisabledPersonsFund(); // 506
    void addCrisisTax();           // 006

private:
    enum class Next { Go, Restart };
    Next pass();
    void promeni2011();
    void addMissingIndexes();
    bool hasRow(const QString &sql, const QList<kovra::Value> &params = {});
    bool hasColumn(const QString &table, const QString &column);
    bool hasTable(const QString &table);
    // Adds the column as the schema registry defines it; false when it was there.
    bool addColumn(const QString &table, const QString &column);
    void exec(const QString &sql, const QList<kovra::Value> &params = {});
    void inTransaction(const std::function<void()> &fn);

    kovra::db::Connection &m_conn;
    UpgradeHooks m_hooks;
    int m_passes = 0;
    int m_changes = 0;
    bool m_askedHealthRate = false;
    // The columns of each table as last read (lower-case table name): each
    // open asks about a table's columns a dozen times, each a catalog query
    // on the server. Forgotten before every statement of the upgrade and
    // when a transaction of it fails.
    QHash<QString, QStringList> m_columns;
    // A step is first gone through reading only (see inTransaction).
    bool m_readingOnly = false;
};

} // namespace kovra::mainwin
