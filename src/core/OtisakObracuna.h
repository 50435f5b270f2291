#pragma once
// What is made from a run's lines — its IOPPD return, its payment orders —
// keeps the mark of the lines it was made from (the return on the run's
// header, `Obracun0.OtisakIoppd`; the orders in `VirmanIzvor`, the run, the
// time and the mark), so that whoever shows it later can say that the lines
// changed after it: orders of a corrected run, a recapitulation following a
// return filled before the last edit of the lines.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

#include "platform/db/Connection.h"

namespace kovra::core {

// The mark of run `broj`'s lines as they stand (every column of every line;
// the net pay to the cent, as the recapitulation rounds it), and, with
// `iPovrat`, of the run's rows of the return too. Hexadecimal text.
QString otisakStavki(kovra::db::Connection &conn, qint32 broj, bool iPovrat = false);

// In the caller's transaction: the return of run `broj` was just filled from
// its lines as they stand (`otisak`: their mark as `otisakStavki` gives it,
// when the caller has it already; empty: taken here). On a server, where the
// lines were read here, `mjestaLinija` gets their places and writers as
// taken just before (the entry of table `Obracun` over `Broj = broj`, as
// db::otisciRedova gives it); else it is left empty.
void zapamtiOtisakIoppda(kovra::db::Connection &conn, qint32 broj, const QString &otisak = {},
                         QString *mjestaLinija = nullptr);

// On an embedded file, the lines read once for two marks: `otisakStavki`'s
// of run `broj` (without its return) and the digest by value (db/RowMark.h,
// `OtisakPoVrednosti`, every column) of the lines `uslov` takes with
// `params` (the run's and perhaps others'). The fill's own mark and the
// return's mark of the lines each read them whole. Empty on another engine
// or where the rows cannot be read so.
struct OtisciLinija {
    QString stavki;
    QString poVrednosti;
};
std::optional<OtisciLinija> otisciLinija(kovra::db::Connection &conn, qint32 broj, const QString &uslov,
                                         const kovra::db::Params &params);
// On an embedded file, in the return's fill after its last write of the
// items and after `otisciLinija`: the digest by value (as db/RowMark.h's
// `otisciRedova` takes it, every column) of the items `uslov` takes with
// `params` (every item of run `broj` among them), read once with the run's
// items as the orders' mark takes them, which then stand with the lines
// the fill read. Empty where the fill's lines are not kept or the rows
// cannot be read so: the caller takes the digest itself.
std::optional<QString> otisakPovrataPopune(kovra::db::Connection &conn, qint32 broj, const QString &uslov,
                                           const kovra::db::Params &params);
// Around the return's fill, or its check that finds the return as the
// last fill left it (read in a new process): the lines `otisciLinija` reads
// inside the fill's (or the check's) transaction stand for the lines after
// it (the orders' mark of lines and return begins with them while nothing
// writes the lines) only once that transaction committed: `potvrdi()` right
// after it; else they are dropped.
class LinijePopune {
public:
    explicit LinijePopune(kovra::db::Connection &conn);
    ~LinijePopune();
    LinijePopune(const LinijePopune &) = delete;
    LinijePopune &operator=(const LinijePopune &) = delete;
    void potvrdi();

private:
    kovra::db::Connection &m_conn;
};
// Around a transaction of the caller's that may hold a return's fill (the
// close fills the return itself when the clerk did not): the lines that
// fill read stand for the lines after it, as those of a fill committed on
// its own do, once the caller's transaction committed: `potvrdi()` right
// after that commit; else (the transaction undone, or the guard taken
// inside another transaction) they are dropped.
class LinijePopuneUTransakciji {
public:
    explicit LinijePopuneUTransakciji(kovra::db::Connection &conn);
    ~LinijePopuneUTransakciji();
    LinijePopuneUTransakciji(const LinijePopuneUTransakciji &) = delete;
    LinijePopuneUTransakciji &operator=(const LinijePopuneUTransakciji &) = delete;
    void potvrdi();

private:
    kovra::db::Connection &m_conn;
    bool m_stoji = false;
};
// Whether the orders' mark of run `broj` would begin with the lines and the
// return's items a fill on this connection read (embedded file): kept and
// nothing wrote them since.
bool linijePopuneStoje(kovra::db::Connection &conn, qint32 broj);
// Whether run `broj` has items in the return, under any header (the close
// fills a filled return again): the first item found answers.
bool imaStavkiUPovratu(kovra::db::Connection &conn, qint32 broj);
// Was the return of run `broj` filled from other lines than those now?
// False when no fill left a mark (a return filled before marks were kept).
bool ioppdStarijiOdStavki(kovra::db::Connection &conn, qint32 broj);
// The same against `otisakLinija`, the mark of the run's lines as they
// stand that the caller took a moment ago (IzvorVirmana::otisakStavki):
// the rows are not proven a second time. Empty: taken here.
bool ioppdStarijiOdStavki(kovra::db::Connection &conn, qint32 broj, const QString &otisakLinija);
// What the recapitulation of run `broj` says when it follows a return older
// than the lines.
QString porukaStarijegIoppda(qint32 broj);

// In the caller's transaction: the payment orders were just made from run
// `broj` as it stands (its lines and return); no other run's mark stays.
void zapamtiOtisakVirmana(kovra::db::Connection &conn, qint32 broj);
// After the transaction of `zapamtiOtisakVirmana` committed: the marks it
// took stand for the run's rows while nothing writes them, so the orders'
// window that follows need not read the rows again to compare them.
void virmaniPotvrdjeni(kovra::db::Connection &conn);

// The run the payment orders in the table were made from.
struct IzvorVirmana {
    qint32 broj = 0;
    QString godina, mesec;   // the run's month
    QDateTime napravljeni;
    bool zakljucen = false;
    bool postoji = true;       // the run is still there
    bool izmijenjen = false;   // its lines or return changed since (or it is gone)
    // The mark of the run's lines as they stood at that same check (as
    // otisakStavki gives it); empty when the run is gone.
    QString otisakStavki;
};
// Empty when no orders carry a mark.
std::optional<IzvorVirmana> izvorVirmana(kovra::db::Connection &conn);

} // namespace kovra::core
