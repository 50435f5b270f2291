#pragma once
// A mark of the rows some work read: whether any of them was written,
// added or deleted since, without reading them again in full.
//
// On a server each row counts by its place and the transaction that wrote
// it (PostgreSQL's `ctid` and `xmin`), so a row written back with the same
// values, or a table rewritten by maintenance, gives another mark too; the
// table's columns count by their names, types and the value a column added
// since gives the rows it did not write. Rows
// the marked work writes itself, with the same values when nothing it read
// changed, count by their values instead (`poVrednosti`): their writer
// changes with every such run of it. Every table goes into one statement.
//
// An embedded file keeps no writer per row: there every entry counts by
// value (the values as the engine stores them, `bezKolona` left out), read
// on the driver's own statement. A row written back with the same values
// then gives the same mark, so a caller's work must depend on nothing but
// those values. Another kind of connection gives no mark (empty): its
// callers do the work again.

#include "Connection.h"
#include "SqliteDirect.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::db {

struct OznaceniRedovi {
    QString tabela;     // a table name from the program, never from outside input
    QString uslov{};    // which rows (with `?` bound from `params`); empty: all
    Params params{};
    bool poVrednosti = false;
    // By value, leaving these columns out (columns the work neither reads
    // nor writes, which others write in the same transaction).
    QStringList bezKolona{};
    // The other tables `uslov` reads (which rows the entry takes depends on
    // them): the entry is taken again when any of them was written
    // (`tabelePisaneOd`).
    QStringList citaIz{};
};

// The mark of `redovi` and of the caller's `podesavanja` (what else the work
// depends on); empty where none is taken (see above). A table the database
// lacks counts as missing.
QByteArray otisakRedova(Connection &conn, const QList<OznaceniRedovi> &redovi, const QByteArray &podesavanja);
// The same, a digest per entry of `redovi` (in their order), for callers
// that compare parts of a mark; empty where none is taken.
QStringList otisciRedova(Connection &conn, const QList<OznaceniRedovi> &redovi);
// An entry's digest by value on an embedded file, as `otisciRedova` takes
// it there, from rows a caller reads itself (one reading of rows that serve
// more than one mark): each row its columns `kolone` of the cursor's
// current row; or the row's values as the caller fetched them already
// (`Cursor::stored`, the entry's columns in their order), for a caller that
// makes something else of the same values: each value fetched once.
class OtisakPoVrednosti {
public:
    void dodajRed(const sqlitedirect::Cursor &c, const std::vector<int> &kolone);
    void dodajRed(const sqlitedirect::Cursor::Stored *vrijednosti, size_t broj);
    QString rezultat();

private:
    std::vector<std::array<char, 20>> m_otisci;
    std::vector<sqlitedirect::Cursor::Stored> m_vrijednosti;
    std::string m_red;
};

// Blake2b of `ulaz` without a key, `duzina` bytes (1 to 64) of it into
// `izlaz`: at 20 and 32 the digests of the marks by value (Blake2b-160 per
// row, Blake2b-256 over the rows' digests), as QCryptographicHash gives them.
void blake2b(char *izlaz, size_t duzina, std::string_view ulaz);

// The mark `otisakRedova` gives for the entries' digests `otisci`.
QByteArray otisakIzDelova(const QStringList &otisci, const QByteArrayView &podesavanja);

// Which database a mark belongs to (server, port and name), for keeping
// marks per database in a process.
QString oznakaBaze(const Connection &conn);

// An embedded file as this connection sees it: the engine's data version
// (what any other connection committed: another workstation's, another of
// this process's), the schema's version, and the rows this connection has
// changed (its own writes, those rolled back among them). Any write to the
// file moves one of them. Named for the connection (a name no other
// connection of the process gets) and its engine handle: the counters are
// this connection's own. Empty for another engine.
//
// Where the engine reports each row a connection changes before it changes
// it (its pre-update hook, when the library has one), the first state taken
// on a connection starts following which tables it writes (`pracenje`
// names that following, `redovi` counts the rows it has seen): every row
// it inserts, changes or deletes, in any table, its triggers' and a whole
// table's emptying among them, those rolled back too.
struct StanjeFajla {
    QString veza;
    quintptr rucka = 0;
    qint64 podaci = -1, sema = -1, izmjene = -1;
    quint64 pracenje = 0;   // 0: not followed
    quint64 redovi = 0;
    bool operator==(const StanjeFajla &) const = default;
};
std::optional<StanjeFajla> stanjeFajla(Connection &conn);

// The tables (in lower case) this connection has written since state `od`,
// when that is known for certain: the same connection, followed without a
// break since `od`, nothing committed to the file by any other connection,
// the schema unchanged, and no row counted as changed that the following
// did not see. Empty (nullopt) when it cannot be told: the caller then
// takes what it needs again. A table written and rolled back counts as
// written.
std::optional<QSet<QString>> tabelePisaneOd(Connection &conn, const StanjeFajla &od);

} // namespace kovra::db
