#pragma once
// A month paid in several runs (the same `Godina`/`Mesec`): each worker's
// income tax is worked out on the month's gross. A line of a later run
// carries in `KumulativPre` the taxable gross of the worker's lines in the
// month's earlier runs (it enters the tax base only) and in `PorezPre` the
// tax those lines hold; the line withholds the scale's tax on the whole
// less `PorezPre`. Earlier means a lower run number. `UplacenPorez` keeps
// its own meaning (tax paid elsewhere, the newly employed's relief).

#include "platform/types/Money.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace kovra::db { class Connection; class Recordset; }

namespace kovra::calc {

// The runs of a run's month (the same `Godina`/`Mesec`), by where their
// numbers stand to the run's: the month's payouts go out in that order.
enum class ObracuniMeseca {
    Raniji,        // numbered below it: the month's earlier payouts
    DoUkljucivo,   // numbered up to it, itself included
    Kasniji,       // numbered above it
    Svi,           // all of them, itself included
};
// The one definition of those runs, as SQL: a SELECT of their numbers
// (`Broj`), for an `IN (...)`. `broj` is the run's number as SQL text: a
// parameter `?` or a column of the statement around it (a line's
// `o.Broj`); the SELECT names its own tables `mo_r` and `mo_t`.
// Callers take the lines `WHERE o.Broj IN (...)`, by run (the lines' key):
// joined the other way round, the embedded engine read every line of every
// month by worker, so a month cost more with every year kept.
QString obracuniMesecaSql(const QString &broj, ObracuniMeseca koji = ObracuniMeseca::Raniji);

struct RanijeUMesecu {
    kovra::Money kumulativPre;   // taxable gross of the earlier lines (their `Ukupno` less their `KumulativPre`)
    kovra::Money porezPre;       // their `Porez`
    bool operator==(const RanijeUMesecu &) const = default;
};

// Per worker, what his lines in the runs of `broj`'s month numbered below
// `broj` hold; only the one worker when `radnik` is given.
QHash<QString, RanijeUMesecu> ranijeUMesecu(kovra::db::Connection &conn, qint32 broj, const QString &radnik = {});

// The lines of run `broj` whose `KumulativPre`/`PorezPre` no longer match
// what the month's earlier runs hold, with the figures they should carry.
QHash<QString, RanijeUMesecu> zastareliKumulativi(kovra::db::Connection &conn, qint32 broj);

// Per worker: the net, the hours of regular work and holidays and the gross
// hot meal of his lines in the runs of `broj`'s month numbered below it (a
// contracted net and the month's meal are paid over the month); only the one
// worker when `radnik` is given.
struct IsplacenoUMesecu {
    kovra::Money neto;
    double sati = 0;
    kovra::Money obrok;   // their `BrutoTopliObrok`
};
QHash<QString, IsplacenoUMesecu> isplacenoUMesecu(kovra::db::Connection &conn, qint32 broj, const QString &radnik = {});

// Per worker, what his lines in the runs of `broj`'s month numbered below it
// withheld (`Porez` less `UplacenPorez`: neither the tax paid elsewhere nor
// a relief is withheld by this employer), and of his lines as a newly
// employed worker (status 2) the part of the pay his relief does not cover
// (travel costs and sick pay up to 60 days, gross) and the tax withheld on
// it; only the one worker when `radnik` is given.
struct ObustavljenoUMesecu {
    kovra::Money porez;
    kovra::Money oporezivoNovog;   // status-2 lines' `BrutoPutniTroskovi` + `BolovanjeDo60`
    kovra::Money porezNovog;       // status-2 lines' `Porez` less `UplacenPorez`
};
QHash<QString, ObustavljenoUMesecu> obustavljenoUMesecu(kovra::db::Connection &conn, qint32 broj,
                                                        const QString &radnik = {});

// The hours a run line (alias `o`) pays, as an expression over its
// columns: every kind of hours that carries pay (not those out of work or
// of unpaid leave), at most the line's fund `Fond`. A payout of part of the
// month pays that part, over which its sick and maternity hours hold their
// share of its pay; a line of the whole month's hours (or of more) the fund,
// as a month of one payout always took it.
QString placeniSatiSql(const QString &o);

// A line is a later payout of the month for the contracted net when the
// worker's earlier lines of the month hold a gross or a tax.
inline bool kasnijaIsplata(const RanijeUMesecu &r) { return !r.kumulativPre.isZero() || !r.porezPre.isZero(); }

// The net a later payout's line of a worker on the contracted net
// `ugovoren` pays: the contract's share of the month's hours so far (the
// earlier payouts' and the line's `sati`, over the month's `fond`), less
// what the earlier payouts paid, so that the payouts together pay the
// contract. None without a fund.
std::optional<kovra::Money> netoKasnijeIsplate(kovra::Money ugovoren, const IsplacenoUMesecu &ranije, double sati,
                                               double fond);

// The gross hot meal of a line: the header's amount for the month
// `mjesecni`, for the line's `sati` of the month's `fond` (all of it when the
// hours fill the fund), never more than what the month's earlier payouts
// `ranije` left of it, so that the month's payouts together pay the month's
// meal once. Without earlier payouts it is the hours' share alone.
kovra::Money topliObrokZaSate(kovra::Money mjesecni, double sati, double fond, kovra::Money ranije = {});

// The workers on a contracted net (`NetoPlata` of the register), by code.
QHash<QString, kovra::Money> ugovoreniNeto(kovra::db::Connection &conn);

struct KasnijiObracun {
    qint32 broj = 0;
    bool zakljucen = false;
};
// The runs of `broj`'s month numbered above it, lowest first.
QList<KasnijiObracun> kasnijiObracuniMeseca(kovra::db::Connection &conn, qint32 broj);

} // namespace kovra::calc
