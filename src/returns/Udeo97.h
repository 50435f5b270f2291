#pragma once
// A month paid in several runs: the return states each worker's progressive
// tax once, on his basis-97 item(s) of the month's header, while each run's
// lines withheld a part of it. What one run brings of that item (the share
// its recapitulation, orders and surtax return pay) is what the run's lines
// withheld, the header's last run bringing the rest, so that the month's
// runs together pay the tax the return declares, whatever run the item
// names and whichever of the worker's items still show tax. The surtax of
// each share is the month's surtax so far less what the earlier runs
// brought (`prirezIsplate`), the last run's the item's surtax less theirs,
// so that the month's runs pay the surtax the item declares.

#include "calc/Sifre.h"
#include "platform/types/Money.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace kovra::db { class Connection; }

namespace kovra::returns {

// The run's items of one worker on a scaled basis or basis 97, as the tax-once
// rule counts them for the run (`jednomPorez`), by basis.
struct StavkaUdela {
    int osnov = 0;
    QString kontirId;   // the item's basis's booking code (empty without one)
    int status = 0;     // the item's status
    kovra::Money porez, prirez;
};
// One worker with a basis-97 item in the run's header.
struct Udeo97 {
    QString radnik;
    QString rj;                    // the unit of his line in the run ("000" without one)
    QString kontirId97;            // the booking code of basis 97
    kovra::Money porez, prirez;    // the run's share of his basis-97 tax and surtax
    QList<StavkaUdela> stavke;     // what the run's items count without the share
};

// The return header run `broj` is filed in (its month's), and the header's
// runs that still exist, in order (`broj` among them); nullopt when the run
// is in no return. Read from the runs' headers, not the items.
struct ZaglavljeObracuna {
    qint32 id = 0;
    QString godina, mesec;
    QList<qint32> obracuni;
};
std::optional<ZaglavljeObracuna> zaglavljeObracuna(kovra::db::Connection &conn, qint32 broj);

// The surtax one payout of a month brings on a worker's tax `porez`, when
// the month's earlier payouts withheld `porezPre` of his tax: the rate on
// his month's tax so far, rounded to the cent, less the rate on the earlier
// payouts' tax, rounded alike. The rate on a sum rounds once where the
// payouts' own roundings need not add up to it; so the payouts of a month
// bring together the surtax of the month's tax, as the return rounds it on
// the worker's basis-97 item, and a single payout its own tax's surtax.
kovra::Money prirezIsplate(kovra::Money stopa, kovra::Money porez, kovra::Money porezPre = {});
// What the month's rounding moves a later payout's surtax by against the
// rate on the payout's own tax: `prirezIsplate` less the surtax of `porez`
// alone. The worker's item of the payout with the most surtax carries it.
kovra::Money pomakPrireza(kovra::Money stopa, kovra::Money porez, kovra::Money porezPre);

// The surtax one run line brings to be paid: that of its tax
// (`prirezIsplate`) less that of the tax it does not pay (`uplaceno`). A
// newly employed worker's (`status` 2) is his relief, of his month's tax as
// of each payout like the tax, so its surtax is rounded on the month so far
// as the tax's (`uplacenoPre`: the relief of the month's earlier payouts)
// and a relief of all the month's tax leaves no surtax in any payout. Tax a
// non-resident paid before is of each payout on its own.
kovra::Money prirezLinije(kovra::Money stopa, int status, kovra::Money porez, kovra::Money porezPre,
                          kovra::Money uplaceno, kovra::Money uplacenoPre);
// A newly employed worker of a run whose line holds a relief: his items of
// the run (the tax each states, less the relief) and his line's figures.
// The surtax paid is his line's (`prirezLinije`) on the tax his items
// state and the relief, which the fill gives his items (an older fill gave
// them the surtax of his whole tax).
struct NovozaposleniObracuna {
    QString radnik;
    QString rj;                    // the unit of his line ("000" without one)
    QList<StavkaUdela> stavke;     // basis, booking code, status and tax of each item
    kovra::Money porezPre;         // his tax withheld by the month's earlier payouts
    kovra::Money olaksica, olaksicaPre;   // his line's relief, the earlier payouts'
    kovra::Money prirez(kovra::Money stopa, kovra::Money porez) const
    {
        return prirezLinije(stopa, kovra::calc::sifre::Novozaposleni, porez + olaksica, porezPre, olaksica, olaksicaPre);
    }
};
QList<NovozaposleniObracuna> novozaposleniObracuna(kovra::db::Connection &conn, qint32 broj);

// The column `o` (a run line of table Obracun) gives for `prirezLinije`'s
// `uplacenoPre`: a newly employed worker's relief in the earlier runs of
// the line's month, NULL for other lines.
QString uplacenoPreSql(const QString &o);
// The same relief for all the newly employed workers of run `?` at once:
// a table of `Radnik` and `Uplaceno`, one row a worker who has any.
QString uplacenoPreZbirnoSql();

// What a run's shares of basis 97 are worked out from: the run, its return
// header's runs and, for each worker of the run with a basis-97 item in
// that header, the item and what each of the header's runs withheld.
// What a recapitulation needs of the shares: each worker's share (his
// `stavke` empty) and his items the share stands for, summed over the
// workers by the unit of his line (with `poJedinici`, else empty), booking
// code and status. A summary of a few rows instead of every item of the
// run: what is taken off a row is the same sum either way.
struct ZbirStavkiUdela {
    QString rj;
    QString kontirId;   // the items' basis's booking code (empty without one)
    int status = 0;
    kovra::Money porez, prirez;
};

struct PodaciUdela97 {
    struct Radnik {
        QString radnik;
        QString rj;                           // the unit of his line in the run ("000" without one)
        kovra::Money porez97, prirez97;       // the tax and surtax of his basis-97 item(s) in the header
        QMap<qint32, kovra::Money> zadrzano;  // run of the header -> the tax his lines withheld (`Porez` less `Porez2`)
        QList<StavkaUdela> stavke;            // what the run's items count without the share
    };
    qint32 broj = 0;
    qint32 zaglavlje = 0;     // the return header (0 when the run is in no return)
    QList<qint32> obracuni;   // the header's runs, in order (`broj` among them)
    QString kontirId97;       // the booking code of basis 97
    QList<Radnik> radnici;    // by worker code; none when the run is in no return
    // On a server, when the run is its header's only one: its own basis-97
    // items of the header (those naming the run) that have a line in the
    // run, their tax and surtax summed by the unit of the line and the
    // item's status (`kontirId` empty: it is `kontirId97`), as read with
    // the workers' sums; `svoje97Procitane` says they were.
    QList<ZbirStavkiUdela> svoje97;
    bool svoje97Procitane = false;
};
// Reads them for run `broj`; without `saStavkama` each worker's `stavke`
// stay empty. Throws kovra::Error.
PodaciUdela97 podaciUdela97(kovra::db::Connection &conn, qint32 broj, bool saStavkama = true);

// The run's share of each worker's basis-97 tax and surtax, from `p` alone.
// A run before the header's last brings what its lines withheld, and the
// surtax of the month's tax up to it less that of the tax before it
// (`prirezIsplate`); the header's last run the item's tax less what the
// other runs withheld, and the item's surtax (rounded to the cent) less the
// surtax of the tax withheld before it, the item's surtax as it stands when
// `stopaPrireza` is 0.
QList<Udeo97> podeliOsnov97(const PodaciUdela97 &p, kovra::Money stopaPrireza);

// The workers of run `broj` (and of its header) who have a basis-97 item,
// with the run's share (`podeliOsnov97` of `podaciUdela97`).
// `stopaPrireza`: the surtax rate of the basis-97 items (the employer's
// municipality's), each worker's rounded on its own. Throws kovra::Error.
QList<Udeo97> udeliOsnova97(kovra::db::Connection &conn, qint32 broj, kovra::Money stopaPrireza);

struct UdeliOsnova97 {
    QList<Udeo97> udeli;
    QList<ZbirStavkiUdela> stavke;
};
UdeliOsnova97 udeliOsnova97Zbirno(kovra::db::Connection &conn, qint32 broj, kovra::Money stopaPrireza, bool poJedinici);

} // namespace kovra::returns
