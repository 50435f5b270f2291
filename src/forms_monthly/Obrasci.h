#pragma once
// The monthly statutory forms of a payroll run: the OPD1 return of the
// payment month (current and older layout), its OPD1-N variant for newly
// employed workers, the OZ coefficient groups, the monthly wage recap and
// form UZ. Closing a run fills OZ, UZ and OPD1; the form window fills the
// form it shows.
//
//   auto ishod = kovra::forms_monthly::PopuniOPD1(conn, broj);
//   if (!ishod.uspeh()) ... one warning: ishod.upozorenje("OPD1")
//
// The fills attempt every step; a step that fails is logged through the
// error report, listed in the result and stepped over, its columns keeping
// what they held. What must hold before anything is written (the run, its
// payment month, the form's table) throws kovra::Error instead.

#include "recap/Rekapitulacija.h"

#include "platform/types/Money.h"

#include <QString>
#include <QStringList>

namespace kovra::db {
class Connection;
}

namespace kovra::forms_monthly {

// The settings and rates the fills follow.
struct OpcijeObrazaca {
    bool ukljuciOPDN1 = false;                         // [OPD1] UkljuciOPDN1
    QString odGodina = QStringLiteral("2013");         // [OPD1] OdGodina: cumulation start year
    QString odMesec = QStringLiteral("01");            // [OPD1] OdMesec: and month
    bool kumulativ1 = true, kumulativ2 = true;         // [OPD1] Kumulativ1, Kumulativ2 (older layout)
    kovra::Money stopaPrireza = kovra::Money::fromUnits(13);   // surtax rate, percent
    kovra::Money porezStopa1, porezStopa2, porezStopa3;       // income-tax scale, percent
    QString pibRadnika, direktor;                      // the employer's authorised person
    kovra::recap::RekapOpcije rekap;                   // how the recapitulation is made
    // The program's options, the employer record and the engine's rates.
    static OpcijeObrazaca izPodesavanja();
};

struct IshodObrasca {
    QStringList neuspeliKoraci;   // one line per failed step (already logged)
    bool zbirno = false;          // the row describes every run paid in the month
    bool nepromijenjen = false;   // the row existed and the run is closed: left as stored
    bool uspeh() const { return neuspeliKoraci.isEmpty(); }
    // One warning text for a window, empty when every step went through.
    QString upozorenje(const QString &obrazac) const;
};

// The OPD1 row of the run's payment month. With several runs paid in the
// month the operator is asked (pitajZbirno, FormsState.h) whether the row
// describes the run alone or the whole month.
IshodObrasca PopuniOPD1(kovra::db::Connection &conn, qint32 broj,
                        const OpcijeObrazaca &opcije = OpcijeObrazaca::izPodesavanja());
// The same row in the older layout: tax-rate groups, cumulation periods and
// the tax withheld at earlier payouts.
IshodObrasca PopuniOPD1Stari(kovra::db::Connection &conn, qint32 broj,
                             const OpcijeObrazaca &opcije = OpcijeObrazaca::izPodesavanja());
// The OPDN1 row (newly employed workers) of the payment month; `zbirno`
// takes the whole month without asking. Leaves the hand-over totals in
// stanje().
IshodObrasca PopuniOPDN1(kovra::db::Connection &conn, qint32 broj, bool zbirno,
                         const OpcijeObrazaca &opcije = OpcijeObrazaca::izPodesavanja());

// The OZ groups of table Koef for the run, and the OZ totals in stanje().
IshodObrasca PopuniKoef(kovra::db::Connection &conn, qint32 broj);
inline IshodObrasca PopuniOZ(kovra::db::Connection &conn, qint32 broj) { return PopuniKoef(conn, broj); }
// The OZ fill, the run month's row of rekgod and the single row of UZ.
IshodObrasca PopuniUZ(kovra::db::Connection &conn, qint32 broj);

// What closing a run fills, in three steps around the close's transaction.
// `pitajZaZakljucenje`, before it: the questions the fill will need (one
// payout or the whole month, when the month has several payouts), asked
// now and kept. `PopuniObrasceZakljucenja`, inside it: OZ, UZ, then OPD1
// with the answers kept, its messages kept too; throws when the OPD1 row
// cannot be made at all (the close is then undone). `javiPoruke`, after
// it has committed: the messages, failed steps in one warning.
struct ZakljucenjeObrazaca {
    QList<bool> odgovori;                    // "Zbirno" answers, in the order the fill asks
    QList<QPair<QString, bool>> poruke;      // text, warning
};
ZakljucenjeObrazaca pitajZaZakljucenje(kovra::db::Connection &conn, qint32 broj);
void PopuniObrasceZakljucenja(kovra::db::Connection &conn, qint32 broj, ZakljucenjeObrazaca &z);
void javiPoruke(const ZakljucenjeObrazaca &z);

} // namespace kovra::forms_monthly
