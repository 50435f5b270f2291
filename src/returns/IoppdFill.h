#pragma once
// Filling the monthly IOPPD return from a payroll run: the header of the
// month, one item per worker and payment basis split from the run lines,
// the disabled-persons contribution of the header and the progressive-tax
// items of basis 97. Everything the fill changes is changed in one
// transaction: a failure leaves the return as it was.

#include "platform/types/Error.h"
#include "platform/types/Money.h"

#include <QString>
#include <QStringList>

namespace kovra::db { class Connection; }

namespace kovra::returns {

// The settings and rates the fill follows. Rates are percentages as the
// rate tables hold them.
struct PravilaPopune {
    bool popuniStari = false;       // [IOPPD] IoppdPopuniStari: sick pay from the line's own amounts
    int procBolDo60 = 0;            // [PROCENTI] ProcBolDo60
    int procBolOd60 = 0;            // [PROCENTI] ProcBolOd60
    int osnovIdStatus9 = 1;         // [IOPPD] OsnovIdStatus9: 9 moves part-time regular pay to basis 9
    kovra::Money stopa204;          // labour fund
    kovra::Money stopaPrireza;      // surtax of the employer's municipality, on the tax
    kovra::Money prosecanBrutoPrGod;   // base of one required disabled worker
    // Income-tax scale: lower limit, upper limit, middle and top rate. Before
    // 2022 `porezStopa2` is the crisis-tax rate. The scale's second limit and
    // first rate (a second limit below the lower limit, as a set without
    // them holds, stands for the lower limit).
    kovra::Money porezOslobodjen, porezGornjaGranica, porezStopa2, porezStopa3;
    kovra::Money porezDonjaGranica, porezStopa1;
};
// The program's current settings and the engine's loaded rates.
PravilaPopune pravilaPrograma();

struct IshodPopune {
    qint32 zaglavlje = -1;          // the header filled
    qint32 obracun = -1;            // the run it was filled from (the new current run)
    bool procedurom = false;        // the database's own fill procedure did the work
    kovra::Money iznos506;          // the disabled-persons contribution written
    QString upozorenje;             // a warning for the log (no "506" rate), else empty
    bool nepromijenjena = false;    // nothing the fill reads changed since the run's last fill: nothing done
};

// Fills the return of `godina`/`mesec` (four and two digits) from the month's
// run: its only run, or `tekuciObracun` when the month has several and that
// is one of them. A refill replaces the items the run wrote before and keeps
// items typed by hand and items of other runs. With `ponistiPorez` the items
// of scaled bases other than 97 lose their tax and surtax at the end.
//
// Before changing anything it checks that the month has a run, that every
// worker of the run is in the register and that every basis it will write
// exists; each failure is a kovra::Error whose description names what is
// missing. On a server database with the function IOPPDPopuni the function
// fills the return of `tekuciObracun` instead.
// What the fill refuses to start on (no run of the month, workers missing
// from the register, a basis missing): the clerk's to mend, said as a message.
class PopunaOdbijena : public kovra::Error {
public:
    explicit PopunaOdbijena(const QString &opis) : kovra::Error(3021, opis) {}
};

IshodPopune PopuniIOPPD(kovra::db::Connection &conn, const QString &godina, const QString &mesec, bool ponistiPorez,
                        qint32 tekuciObracun, const PravilaPopune &pravila);

// The return's tables, later columns and bases as the fill and the window
// need them: creates the tables in a database without them (with the
// default bases), adds missing columns, and bases 82 and 97.
void pripremiIOPPD(kovra::db::Connection &conn);

// Text of the fill's failure, as the error report shows it.
QString tekstNeuspelePopune(const QString &opis);

} // namespace kovra::returns
