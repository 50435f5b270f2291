#pragma once
// Posting a payroll run as one journal into the general-ledger database of
// the accounting package: header `tPrometBr`, lines `tpromet`.
//
// The lines are put together first (sastaviNalog), from the recapitulation
// the posting runs itself; then the old journal of the same number is
// deleted and the header and every line are written in one transaction of
// the ledger database. A journal whose debits and credits differ is refused
// before anything is written.

#include "Rekapitulacija.h"

#include "platform/types/Money.h"

#include <QDate>
#include <QList>
#include <QString>

namespace kovra::db {
class Connection;
}

namespace kovra::recap {

// What the posting window holds when "&Knjizi" is pressed.
struct PodaciNaloga {
    QString broj;                  // journal number
    QDate datum;                   // journal date
    QString kontoNetoDuguje;       // debit account of net pay ([Konta] Neto5)
    QString kontoNetoPotrazuje;    // credit account of net pay ([Konta] Neto4)
    QString vrstaNaloga;           // [Konta] VrstaNaloga
    QString kontoTrosakPutni;      // [Konta] KontoTrosakPutniTr
    QString kontoObavezePutni;     // [Konta] KontoObavezePutniTr
    kovra::Money netoObracuna;     // sum of the run's net pay, taken when the window opened
    kovra::Money putniObracuna;    // sum of the run's travel costs (net), likewise
    bool klijentskoIzdanje = false;
    // Journal kind: VrstaNaloga as a whole number, else 11.
    int vrsta() const;
};

// One row of the recapitulation a journal is made from: a net row ("000",
// per unit) or a contribution row.
struct IzvorNaloga {
    QString rj, opstina, doprinos;
    kovra::Money iznos, neto, isplaceno;
    QString k2, k4;
};

struct StavkaNaloga {
    int redBroj = 0;
    QString konto, rj, dokument, opis;
    kovra::Money duguje, potrazuje;
    QString izvor;   // "municipality/contribution" of a contribution's line, for messages
};

// The lines of a journal in writing order. `izvor` are the source rows
// (`DoprinosiRJ` in the client edition, `Doprinosi` otherwise), `doprinosi`
// the whole-company rows of the credit lines, `netoRj`/`putniRj` the unit
// totals (client edition). Lines of zero debit and credit are left out but
// use up their number.
QList<StavkaNaloga> sastaviNalog(const PodaciNaloga &p, const QString &mesec, const QList<IzvorNaloga> &izvor,
                                 const QList<IzvorNaloga> &doprinosi, kovra::Money netoRj, kovra::Money putniRj);

// Debit and credit totals; equal when the journal balances.
struct Ravnoteza {
    kovra::Money duguje, potrazuje;
    bool uRavnotezi() const { return duguje == potrazuje; }
};
Ravnoteza ravnoteza(const QList<StavkaNaloga> &stavke);

struct IshodKnjizenja {
    bool proknjizen = false;
    bool zamijenjenStari = false;     // a journal of that number was there and was replaced
    QString greska;                   // why nothing was posted (or why it is not known)
    QString napomena;                 // said beside a posting the server did not confirm, found there after
    RekapIshod rekapitulacija;        // steps of the recapitulation that failed
    QList<StavkaNaloga> stavke;
};

// The net pay the run's journal posts besides its lines' net: when the
// recapitulation reads the return, the return's items paid with this run
// that are no run line's (a contract fee added by "Dodaj"). Their tax and
// contributions are booked from the recapitulation, so their net is owed
// with the run's and is posted once with it.
kovra::Money netoIzvanLinija(kovra::db::Connection &plate, const RekapObracun &obracun,
                             const RekapOpcije &opcije = RekapOpcije::izPodesavanja());

// Recapitulates the run on the payroll connection and posts its journal
// through `fin`. On any failure the ledger keeps what it had.
IshodKnjizenja Knjizi(kovra::db::Connection &plate, kovra::db::Connection &fin, const RekapObracun &obracun,
                      const PodaciNaloga &p, const RekapOpcije &opcije = RekapOpcije::izPodesavanja());

// The journal preview for users without the accounting package: the rows of
// table `Nalog` in the payroll database (from the last recapitulation).
// Throws kovra::Error.
void PopuniPregledNaloga(kovra::db::Connection &plate, const PodaciNaloga &p, const QString &mesec);

} // namespace kovra::recap
