#pragma once
// The blank payroll database: every table and view of the registry plus the
// seed rows, on either engine; and the template file `PlataBlanko.mdb` from
// which new company databases are copied.

#include <QString>

namespace kovra::db { class Connection; class SchemaRegistry; }

namespace kovra::mainwin {

// File name of the blank template in the data folder.
QString blankTemplateName();   // "PlataBlanko.mdb"

// Creates every table and view of `reg` in the database of `conn`, in
// registration order (tables first, then views). The caller holds the
// transaction. Throws kovra::Error on the first failing statement.
void createSchema(kovra::db::Connection &conn, const kovra::db::SchemaRegistry &reg);

// Fills an empty database (SQLite file or PostgreSQL database) with the
// whole payroll schema and the seed rows, in one transaction: on failure
// nothing stays and the error is thrown on (kovra::Error).
void createBlankPayroll(kovra::db::Connection &conn);

// Makes `<dataFolder>/PlataBlanko.mdb` when it is missing and returns its
// path. An existing template is left alone. The file is built under a
// temporary name and renamed at the end, so a failure never leaves a
// half-made template behind. Throws kovra::Error when it cannot be made.
QString ensureBlankTemplate(const QString &dataFolder);

} // namespace kovra::mainwin
