#pragma once
// One parser for the ADO-style connection texts the program stores
// ("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb",
//  "Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=host,5432;Initial Catalog=db;User ID=u",
//  "ODBC;DSN=name"). Only known keys are used; the rest is ignored.

#include <QString>

namespace kovra::db {

enum class Kind { Embedded = 1, Odbc = 2, Server = 3 };

struct ConnectionInfo {
    bool valid = false;
    Kind kind = Kind::Embedded;
    QString database;          // embedded: file path (mapped by paths::mapPath); server: catalog
    QString host;              // server
    int port = 0;              // server; 0 = default
    QString user;              // server/ODBC
    bool integratedSecurity = false;   // SSPI: no password (peer or .pgpass)
    QString dsn;               // ODBC
    QString password;          // in memory only; never written by toText()
    // Why a text is not valid, in the clerk's words, when one of its values is
    // refused (a control character); empty otherwise.
    QString refusal;

    static ConnectionInfo parse(const QString &text);
    // The text form without any password.
    QString toText() const;
};

// Removes password values ("Password=", "PWD=", up to the next ';') from any
// text that is about to be logged or shown.
QString scrubSecrets(const QString &text);

} // namespace kovra::db
