// Connection::query and the read-only reading live apart from Connection.cpp
// so that code that never opens a recordset does not pull the recordset in
// when it links.
#include "Connection.h"
#include "ReadOnlyAccess.h"
#include "Recordset.h"

#include <QSqlDriver>
#include <sqlite3.h>

namespace kovra::db {

RecordsetPtr Connection::query(const QString &sql, const Params &params)
{
    RecordsetPtr rs = Recordset::create();
    rs->open(sql, this, LockType::ReadOnly, params);
    return rs;
}

RecordsetPtr queryReadOnly(Connection &conn, const QString &sql, const Params &params)
{
    switch (conn.kind()) {
    case Kind::Embedded: {
        const bool was = conn.scalar(QStringLiteral("PRAGMA query_only")).toBool();
        conn.execute(QStringLiteral("PRAGMA query_only = 1"));
        struct Restore {
            Connection &c;
            bool was;
            ~Restore()
            {
                try {
                    c.execute(was ? QStringLiteral("PRAGMA query_only = 1") : QStringLiteral("PRAGMA query_only = 0"));
                } catch (...) {
                }
            }
        } restore{conn, was};
        return conn.query(sql, params);
    }
    case Kind::Server: {
        // Inside the caller's transaction a savepoint carries the read-only
        // mode, and rolling back to it ends the mode with nothing lost.
        const bool nested = conn.transactionLevel() > 0;
        conn.execute(nested ? QStringLiteral("SAVEPOINT kovra_read_only") : QStringLiteral("BEGIN READ ONLY"));
        if (nested)
            conn.execute(QStringLiteral("SET TRANSACTION READ ONLY"));
        const auto end = [&] {
            try {
                if (nested) {
                    conn.execute(QStringLiteral("ROLLBACK TO SAVEPOINT kovra_read_only"));
                    conn.execute(QStringLiteral("RELEASE SAVEPOINT kovra_read_only"));
                } else {
                    conn.execute(QStringLiteral("ROLLBACK"));
                }
            } catch (...) {
            }
        };
        RecordsetPtr rs;
        try {
            rs = conn.query(sql, params);
        } catch (...) {
            end();
            throw;
        }
        end();
        return rs;
    }
    case Kind::Odbc:
        break;
    }
    return conn.query(sql, params);
}

bool isReadOnly(const Connection &conn)
{
    if (!conn.isOpen() || conn.kind() != Kind::Embedded)
        return false;
    const QVariant h = conn.database().driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *handle = *static_cast<sqlite3 *const *>(h.constData());
    return handle && sqlite3_db_readonly(handle, "main") == 1;
}

} // namespace kovra::db
