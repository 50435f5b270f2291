#pragma once
// One parser for the ADO-style connection texts the program stores
// ("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb",
//  "Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=host,5432;Initial Catalog=db;User ID=u",
//  "ODBC;DSN=name"). Only known keys are used; the rest is ignored.

#include <QList>
#include <QPair>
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

    static ConnectionInfo parse(const QString &text);
    // The text form without any password; values are quoted where needed
    // (see connectionValue), so parse(toText()) gives the same fields.
    QString toText() const;
};

// Splits "k=v;k2=v2" into lower-case keys and values, in order. A value may
// be quoted with " or ' (then it may hold ';' and '='; the quote doubled
// inside stands for itself). Parts without '=' are kept under their own text
// with an empty value ("ODBC"). Readers take the first occurrence of a key,
// as the OLE DB providers do.
QList<QPair<QString, QString>> connectionPairs(const QString &text);
// A value as it is written into a connection text: quoted (with doubled
// inner quotes) when it holds ';', '=', a quote or outer blanks, so that it
// reads back as one value and can never add a key of its own.
QString connectionValue(const QString &value);
// The text without its Password/PWD parts (the others as written), and the
// first password's value in *password. The text itself when it has none.
QString withoutPassword(const QString &text, QString *password);

// Masks password values ("Password=", "PWD=", the quoted value or up to the
// next ';', line breaks included) in any text that is about to be logged or shown.
QString scrubSecrets(const QString &text);

} // namespace kovra::db
