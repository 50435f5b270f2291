#pragma once
// Whether the recapitulation of a run is as the last one left it, without
// building it again. The clerk's month builds it several times over the same
// rows: the close, the recapitulation shown, the payment orders; on a server
// each costs the whole read of the return and the lines again.
//
// The mark (`otisakRekapitulacije`) on a server is taken over every row a
// recapitulation reads — the lines of the runs of its month, of its payment
// month and of its return's header; the return's items of the run and of
// the headers of its month, its runs and its items; the run headers, the
// return's headers, the bases — by each row's place and writer (each
// reached through its index: no other month's rows are read), and the rates
// by value without the amounts it writes over them; and over what it writes
// (`Doprinosi`, `Rekap`) by value; with its run, payment month and options.
// On an embedded file the mark is the file's: the engine's data version
// (what other connections, other workstations among them, committed), and
// this connection's count of rows changed and the schema's version (what it
// wrote), named for the connection. Where the engine tells which tables a
// connection writes (RowMark.h, `tabelePisaneOd`), a kept recapitulation
// also keeps the file's state at its end and the values of the small tables
// it reads and writes (the run headers without the close's flag, the
// return's headers, the bases, the rates, `Doprinosi`, `Rekap`): it stands
// while nobody else committed, the schema stands, this connection wrote
// neither the lines nor the return's items, and the small tables it wrote
// hold the same values (the close's flag, the orders' and the forms' tables
// written after it leave it as it was). Without that following any write
// anywhere in the file builds it anew.
//
// The close's recapitulation, built directly in its transaction under its
// guard, is kept when the mark taken at its end is the one taken before it,
// or, when it filled the return itself, the one taken right after that fill
// (`popunilaPovrat`, below): at read committed a mark at its end cannot tell
// its own writes from another workstation's commit, so the mark it is
// compared with is taken where nothing it books has been read yet.
//
// A recapitulation built outside any transaction is built in a transaction
// of its own, reading one snapshot (a return it fills keeps its own mark
// then, returns/IoppdOtisak.h), and kept with the mark taken at its end, before its commit,
// when the part of that mark over what it reads is the one taken right
// before it: nothing it read changed while it ran (not even by another
// workstation's commit); or, whatever it wrote before or while it read
// (the return it filled, the nets it rounded), when that transaction read
// one snapshot (on a server repeatable read): the mark at its end is then
// of the rows it read with its own writes, and a recapitulation built on
// them gives the same (RekapIzObracuna.cpp, `izgradi`); on a server with
// none of the same run, payment month and options kept, the mark before it
// is not taken, and only that one keeps it. The next call for the same run, payment month and
// options, outside any transaction, whose mark is still that one, is given
// the kept result and module totals without building, when the module
// totals are as it found or left them (a total it does not set keeps what
// it found). So is the close's recapitulation, built directly in the
// close's transaction under its guard (`JednaRekapitulacija`), when the mark
// taken there, the close's own writes before it counted, is still that one:
// the recapitulation and the orders printed before the close are not built
// again by it. Kept in this process only, one per database: any other
// recapitulation rewrites the same tables.

#include "RecapState.h"
#include "Rekapitulacija.h"

#include "platform/db/RowMark.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kovra::db { class Connection; }

namespace kovra::recap::detail {

struct UlazRekapitulacije {
    RekapObracun obracun;
    QString godinaIsplate, mesecIsplate;
    RekapOpcije opcije;
    bool operator==(const UlazRekapitulacije &) const = default;
};

// The mark of everything a recapitulation of `u` reads (`citanje`) and of
// what it writes (`upis`); empty where none is taken (ODBC). On an embedded
// file `citanje` is what others committed and `upis` what this connection
// wrote, anywhere in the file.
struct OtisakRekapitulacije {
    QByteArray citanje, upis;
    // On an embedded file whose writes are followed: the file's state when
    // taken and the digests of the small tables' entries (empty for the
    // lines and the return's items, which are not read again).
    std::optional<kovra::db::StanjeFajla> fajl{};
    QStringList otisci{};
    // On a server: the runs and the return's headers whose rows it covers.
    std::optional<QList<qint32>> rune{}, zaglavlja{};
    bool prazan() const { return citanje.isEmpty(); }
};
// `istiRedovi`: a mark of the same `u` taken earlier, whose runs and
// headers a server's mark covers again instead of reading their lists
// anew. Those lists are read from rows the mark itself covers (every run
// header, every return header, the items of the run), so whatever would
// change them changes the mark taken over the earlier lists as well: it
// still equals the earlier one only when nothing it covers changed.
OtisakRekapitulacije otisakRekapitulacije(kovra::db::Connection &conn, const UlazRekapitulacije &u,
                                          const OtisakRekapitulacije *istiRedovi = nullptr);
// Whether nothing a recapitulation of `u` reads or writes changed since the
// mark `ranije` was taken; `sad` is its mark taken now.
bool istiOtisak(kovra::db::Connection &conn, const OtisakRekapitulacije &ranije, const OtisakRekapitulacije &sad);

struct ZapamcenaRekapitulacija {
    OtisakRekapitulacije otisak;
    RekapIshod ishod;
    // The module totals before and after it: a total a recapitulation does
    // not set keeps the value it found, so its result stands for either.
    RekapStanje pre, posle;
};

// The recapitulation of `u` kept for this database, when the last one kept
// was of the same run, payment month and options.
const ZapamcenaRekapitulacija *zapamcenaRekapitulacija(kovra::db::Connection &conn, const UlazRekapitulacije &u);
void zapamtiRekapitulaciju(kovra::db::Connection &conn, const UlazRekapitulacije &u, ZapamcenaRekapitulacija z);
void zaboraviRekapitulaciju(kovra::db::Connection &conn);

// Said by the recapitulation from the return right after it filled the
// return itself and did again everything it does before reading it
// (RekapIzIoppda.cpp, the one place that decides the fill): a build
// directly under a guard (the close's) takes there the mark its own end is
// compared with, instead of the one taken before it (RekapIzObracuna.cpp).
// Anywhere else it does nothing.
void popunilaPovrat(kovra::db::Connection &conn);
// Whether a build directly under a guard (the close's) is running on `conn`.
bool gradnjaUCuvaru(kovra::db::Connection &conn);

} // namespace kovra::recap::detail
