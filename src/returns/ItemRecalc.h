#pragma once
// One item of the IOPPD return worked out again from its gross and the rates
// of its payment basis (`PreracunajStavku`), the gross of an item from a
// typed net (`BrutoIzNetaStavke`), and the rows the return adds for other
// recipients and benefited service (`DodajOstalePrimaoce`,
// `DodajBeneficirane`). Items are addressed by header, worker and basis and
// changed through statements, each operation in one transaction.

#include "IoppdFill.h"

#include "calc/RateSet.h"
#include "platform/types/Money.h"

#include <QString>
#include <optional>

namespace kovra::db { class Connection; }

namespace kovra::returns {

struct KontekstStavke {
    PravilaPopune pravila;            // tax scale and the labour-fund rate
    kovra::calc::RateSet stope;       // the loaded rate set (bracket table of a basis)
    kovra::Money stopaPrireza;        // surtax rate of code 507, percent
    kovra::Money osnovicaBrutoKrizni; // crisis-tax gross limit
    QString godinaProzora;            // the window's year (crisis tax up to 2019)
    QString godinaObracuna;           // the current run's year (crisis split of new rows)
    qint32 brojObracuna = 0;          // run whose period new basis-97 items take
    int osnovIdStatus9 = 1;           // basis of recipients of status 9
};
// The program's settings and loaded rates, for a window on `godina`.
KontekstStavke kontekstPrograma(const QString &godinaProzora, qint32 brojObracuna);

struct KljucStavke {
    qint32 zaglavlje = 0;
    QString radnik;
    int osnov = 0;
    qint32 broj = -1;   // the run the item came from; -1 for an item typed by hand
};

// Recomputes the item from its `Bruto`: tax (the progressive scale on scaled
// bases from 2022, the share the item's gross adds to the worker's tax),
// contributions, labour fund, surtax, net; then the worker's crisis-tax item
// (to 2019) and basis-97 item (from 2022). False when the item or its basis
// does not exist (nothing changed).
bool PreracunajStavku(kovra::db::Connection &conn, const KljucStavke &k, const KontekstStavke &ctx);

// The gross of an item of basis `osnov` that leaves the net `neto`. An item
// of a flat-taxed basis (or before 2022) takes the basis's rates in one
// division. An item of a scaled basis from 2022 gets the smallest gross
// whose item, as `PreracunajStavku` works it out, nets `neto` exactly, or
// where none does the smallest that nets more: given the worker's other
// scaled items of the item's own payout (of the items without a run, for an
// item typed by hand or added for another recipient), and in a later payout
// of a month paid in parts the earlier payouts' gross and tax its run line
// carries. Empty when the basis does not exist; 0 for a net of 0.
std::optional<kovra::Money> BrutoIzNetaStavke(kovra::db::Connection &conn, const KljucStavke &k,
                                              const kovra::Money &neto, const KontekstStavke &ctx);

// Rows for the register's other recipients (status 5 to 10) and for
// benefited service (degrees 1 to 4), under header `zaglavlje` for the month
// `godina`/`mesec`; a recipient who has a row of that basis in the month
// already is left alone. Each returns the rows added; it refuses (kovra::Error,
// nothing added) when a basis it needs is missing.
int DodajOstalePrimaoce(kovra::db::Connection &conn, qint32 zaglavlje, const QString &godina, const QString &mesec,
                        const KontekstStavke &ctx);
int DodajBeneficirane(kovra::db::Connection &conn, qint32 zaglavlje, const QString &godina, const QString &mesec,
                      const KontekstStavke &ctx);

// The basis of a recipient of status `status` (0: none).
int osnovPoStatusu(int status, int osnovIdStatus9);

} // namespace kovra::returns
