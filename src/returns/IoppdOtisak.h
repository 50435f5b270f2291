#pragma once
// Whether a run's return is as its last fill left it, without filling it
// again. The close fills the return of its run again in case anything the
// fill reads changed since (lines corrected, a worker's data, a basis, an
// item typed by hand, another run of the header): on a server that costs
// the whole fill once more, to find most often that nothing changed.
//
// The mark (`otisakUlaza`) is taken over every row the fill reads — the
// run's lines and those of the other runs of its header, the run headers,
// the register, the bases, the return's headers, the employer, the
// contributions' sets (by value, without the rates and amounts the
// recapitulation writes into them, the sign of the disabled-persons fund's
// rate apart), the items of the header and of the run — on a server by each row's place and
// the transaction that wrote it (PostgreSQL's `ctid` and `xmin`): any row
// written, added or deleted since gives another mark, even one written back
// with the same values; so does a table rewritten by maintenance. On an
// embedded file by the values as the engine stores them (db/RowMark.h): the
// fill gives the same return from the same values. The fill's settings,
// month and run are part of it.
//
// The fill keeps its mark only when it ran in a transaction that reads one
// snapshot (on a server its own, at repeatable read; on an embedded file
// any, which holds the file's write lock from its start): the mark is then
// taken on the very rows the fill read (its own writes with them), never on
// rows another workstation committed while it ran, and it is written in
// that transaction (`IOPPDOtisak`, one row per run), committed with the
// fill or not at all. Every workstation's close, and the close after the
// program is started again, finds it there. A fill inside a transaction of
// another kind (the close's, on a server) writes none: the row of the last
// fill of its own stays, and no longer matches once anything the fill reads
// was written.
//
// Taking the mark again reads all of those rows. On an embedded file, in
// the process and on the connection that filled, the check first asks
// whether anything was written to the file since the fill's commit at all:
// the engine's data version (what any other connection committed, another
// workstation's or another of this process's), the schema's version, and
// this connection's count of rows changed (its own writes, the clerk's
// edits and those rolled back among them), taken in the fill's transaction
// after its last write. The same three, with the same settings and the
// mark still the one kept in `IOPPDOtisak`, prove the return unchanged;
// any of them moved (the close's own writes before its check too) and the
// mark is taken again, as it always is in a new process. A mark taken again
// outside any transaction that finds the return unchanged, on a file no one
// wrote while it was taken, is the next check's starting point.

#include "IoppdFill.h"

#include <QByteArray>
#include <QString>

#include <optional>

#include "platform/db/RowMark.h"

namespace kovra::db { class Connection; }

namespace kovra::returns {

struct UlazPopune {
    QString godina, mesec;   // the return's month
    bool ponistiPorez = false;
    qint32 obracun = -1;     // the run filled
    qint32 zaglavlje = -1;   // the header it was filled into
};

// The run's lines of an embedded file read once, right after the fill's
// last write of them, for both marks that read them: the return's mark of
// the run's lines (`stavki`, core/OtisakObracuna.h) and the lines' part of
// the fill's own mark, with the file's state before they were read. Empty
// where that is not done (another engine, or no following of the tables
// written: the part could not be shown to hold when the mark is taken).
struct LinijeUlaza {
    QString stavki;
    QString poVrednosti;
    kovra::db::StanjeFajla od;
};
std::optional<LinijeUlaza> procitajLinijeUlaza(kovra::db::Connection &conn, const UlazPopune &u);

// The mark of everything a fill of `u` reads; empty where none is taken
// (neither a server nor an embedded file). With `linije`, the lines' part
// is theirs when nothing but the run headers was written since they were
// read (the return's mark of the lines written there, which that part's
// choice of lines does not read); else the lines are read again. On a
// server, `mjestaLinija`: the places and writers of run `u.obracun`'s lines
// (core::zapamtiOtisakIoppda's), taken in the same snapshot with no line
// written since; the lines' part is theirs where the header holds no other
// run (the same rows).
QByteArray otisakUlaza(kovra::db::Connection &conn, const UlazPopune &u, const PravilaPopune &p,
                       const LinijeUlaza *linije = nullptr, const QString &mjestaLinija = {});

// An embedded file as a fill left it, for the checks of this process.
struct StanjePopune {
    QByteArray ulaz;   // the fill's run, month and settings
    QString otisak;    // the mark kept in IOPPDOtisak
    kovra::db::StanjeFajla fajl;
    bool operator==(const StanjePopune &) const = default;
};

// Keeps the mark `otisak` of the fill of `u`, inside the fill's own
// transaction; false when none was kept (empty mark, no transaction, no
// table of marks, or the write refused). On an embedded file `stanje` gets
// the file's state after that write.
bool zapamtiPopunu(kovra::db::Connection &conn, const UlazPopune &u, const PravilaPopune &p, const QByteArray &otisak,
                   std::optional<StanjePopune> *stanje = nullptr);
// After the fill's own transaction committed (outside any transaction): the
// checks of this process start from `stanje`.
void zapamtiStanjePopune(kovra::db::Connection &conn, const StanjePopune &stanje);
// Whether the return of `u` is as the remembered fill left it. Where the
// mark is taken again whole on an embedded file (a new process, another
// workstation's write), the run's lines and items are read once for it and
// for the orders' mark, as the fill reads them; a return found unchanged
// leaves them for the orders' mark as a fill does (core/OtisakObracuna.h,
// `LinijePopune`): once the transaction around the check committed, and
// while nothing wrote the lines or items since.
bool popunaNepromijenjena(kovra::db::Connection &conn, const UlazPopune &u, const PravilaPopune &p);

} // namespace kovra::returns
