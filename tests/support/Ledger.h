#pragma once
// The journal tables of the accounting package, as far as the posting
// writes them; the account is required, as a ledger requires it. Tests make
// them in a database of their own, which stands for the other program's.

#include "platform/db/Connection.h"

namespace kovra::test {

inline void napraviGlavnuKnjigu(db::Connection &c)
{
    c.execute("CREATE TABLE tPrometBr (Nalog VARCHAR(20) NOT NULL PRIMARY KEY, DatumNaloga DATE, Vrsta INTEGER)");
    c.execute("CREATE TABLE tpromet (Nalog VARCHAR(20) NOT NULL, RedBroj INTEGER NOT NULL, datum DATE, "
              "konto VARCHAR(20) NOT NULL, rj VARCHAR(10), opis VARCHAR(50), duguje NUMERIC(15, 2), "
              "potrazuje NUMERIC(15, 2), dokument VARCHAR(30), promena INTEGER, protokol BIGINT, "
              "PRIMARY KEY (Nalog, RedBroj))");
}

} // namespace kovra::test
