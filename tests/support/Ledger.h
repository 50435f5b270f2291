#pragma once
// The journal tables of the accounting package, as far as the posting
// writes them; the account is required, as a ledger requires it. Tests make
// them in a database of their own, which stands for the other program's.

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QStringList>

namespace kovra::test {

inline void napraviGlavnuKnjigu(db::Connection &c)
{
    c.execute("CREATE TABLE tPrometBr (Nalog VARCHAR(20) NOT NULL PRIMARY KEY, DatumNaloga DATE, Vrsta INTEGER)");
    c.execute("CREATE TABLE tpromet (Nalog VARCHAR(20) NOT NULL, RedBroj INTEGER NOT NULL, datum DATE, "
              "konto VARCHAR(20) NOT NULL, rj VARCHAR(10), opis VARCHAR(50), duguje NUMERIC(15, 2), "
              "potrazuje NUMERIC(15, 2), dokument VARCHAR(30), promena INTEGER, protokol BIGINT, "
              "PRIMARY KEY (Nalog, RedBroj))");
}

// The ledger accounts of each contribution code, as the accountant sets them
// before the first posting (45 and 52 before the code); accounts already
// set stay.
inline void postaviKontaDoprinosa(db::Connection &c)
{
    auto sifre = c.query("SELECT DISTINCT Doprinos FROM Doprinosi");
    QStringList kodovi;
    for (; !sifre->eof(); sifre->moveNext())
        kodovi << sifre->value(0).toString();
    for (const QString &k : kodovi)
        c.execute("UPDATE Doprinosi SET k2 = ?, k4 = ? WHERE Doprinos = ? AND (k2 IS NULL OR k4 IS NULL)",
                  {QStringLiteral("45") + k, QStringLiteral("52") + k, k});
}

} // namespace kovra::test
