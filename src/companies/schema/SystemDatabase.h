#pragma once
// The blank system database: the company register, business years, the
// settings table, the users' companies and the security layer's users,
// rights and audit tables. On the embedded engine it is the file
// `ZEBSys.mdb` in the data folder; on the server, the database "ZEBSys".

#include <QString>

namespace kovra::db { class Connection; }

namespace kovra::companies {

QString systemDatabaseFileName();      // "ZEBSys.mdb"
QString systemDatabaseServerName();    // "ZEBSys"

// Creates every table of the system database in the empty database of
// `conn`, in one transaction (the security layer's tables after it, as that
// layer makes them). Throws kovra::Error.
void createBlankSystem(kovra::db::Connection &conn);

// Makes `<dataFolder>/ZEBSys.mdb` when missing (built under a temporary name
// and renamed at the end) and returns its path. Throws kovra::Error.
QString ensureSystemDatabase(const QString &dataFolder);

} // namespace kovra::companies
