// Connection::query lives apart from Connection.cpp so that code that never
// opens a recordset does not pull the recordset in when it links.
#include "Connection.h"
#include "Recordset.h"

namespace kovra::db {

RecordsetPtr Connection::query(const QString &sql, const Params &params)
{
    RecordsetPtr rs = Recordset::create();
    rs->open(sql, this, LockType::ReadOnly, params);
    return rs;
}

RecordsetPtr Connection::queryReadOnly(const QString &sql, const Params &params)
{
    switch (kind()) {
    case Kind::Embedded: {
        const bool was = scalar(QStringLiteral("PRAGMA query_only")).toBool();
        execute(QStringLiteral("PRAGMA query_only = 1"));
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
        } restore{*this, was};
        return query(sql, params);
    }
    case Kind::Server: {
        // Inside the caller's transaction a savepoint carries the read-only
        // mode, and rolling back to it ends the mode with nothing lost.
        const bool nested = transactionLevel() > 0;
        execute(nested ? QStringLiteral("SAVEPOINT kovra_read_only") : QStringLiteral("BEGIN READ ONLY"));
        if (nested)
            execute(QStringLiteral("SET TRANSACTION READ ONLY"));
        const auto end = [&] {
            try {
                if (nested) {
                    execute(QStringLiteral("ROLLBACK TO SAVEPOINT kovra_read_only"));
                    execute(QStringLiteral("RELEASE SAVEPOINT kovra_read_only"));
                } else {
                    execute(QStringLiteral("ROLLBACK"));
                }
            } catch (...) {
            }
        };
        RecordsetPtr rs;
        try {
            rs = query(sql, params);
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
    return query(sql, params);
}

} // namespace kovra::db
