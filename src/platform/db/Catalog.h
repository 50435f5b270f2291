#pragma once
// Probes of what a database holds, per engine, with bound names.

#include "Connection.h"
#include <QStringList>

namespace kovra::db {

class Catalog {
public:
    explicit Catalog(Connection &c) : m_conn(c) {}
    QStringList tables() const;                 // base tables
    QStringList views() const;
    QStringList procedures() const;             // PostgreSQL functions of the public/dbo schema; none on SQLite
    QStringList columns(const QString &table) const;   // canonical spelling where known
    bool hasTable(const QString &name) const;   // case-insensitive
    bool hasView(const QString &name) const;
    bool hasTableOrView(const QString &name) const;
    bool hasColumn(const QString &table, const QString &column) const;
    bool hasProcedure(const QString &name) const;

private:
    Connection &m_conn;
};

} // namespace kovra::db
