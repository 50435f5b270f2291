#pragma once
// The life cycle of a stored run, on the database: closing (recapitulation
// and the monthly forms through the hooks of RunState.h, the month's tax
// added to OPD1.PorezPlacen and the amount kept on the header), reopening
// (exactly that amount taken back) and deleting (header, lines and every
// dependent row). Each is one transaction and writes an audit entry where
// the action is destructive. The window asks and shows; these only act.

#include "core/Dnevnik.h"
#include "core/ZakljuceniObracun.h"

#include <QString>
#include <QStringList>

namespace kovra::db { class Connection; }

namespace kovra::mainwin {

enum class StanjeZakljucka { Otvoren, Zakljucen, Neodredjen };

// The run's closed flag as stored: Neodredjen when it is empty.
StanjeZakljucka stanjeZakljucka(kovra::db::Connection &conn, qint32 broj);

// What the clerk is told when the run was reopened at another workstation
// since the window read it (closed: core::ObracunZakljucenDrugde).
inline const QString ObracunOtvorenDrugde =
    QStringLiteral("Obračun je u međuvremenu otvoren na drugom radnom mjestu: ništa nije promijenjeno.");

// What the clerk is told when typing into a closed run's lines, and when the
// run the window showed closed was reopened at another workstation since.
inline const QString ZakljucenBezIzmjena =
    QStringLiteral("Obračun je zaključen: izmjena nije upisana. Da biste ga mijenjali, najprije ga otvorite.");
inline const QString OtvorenDrugdjeUnesiPonovo =
    QStringLiteral("Obračun je u međuvremenu otvoren na drugom radnom mjestu: prozor ga sada prikazuje otvorenog. "
                   "Unesite izmjenu ponovo.");

// The error number of a close refused because a closed later run of the
// same month would have to be worked out again (its tax stands on the
// month's gross); the description names that run and says why.
inline constexpr long KasnijiObracunZakljucen = 30210;
// The error number of a close or reopen refused because the run was closed
// or reopened at another workstation since the window read it; the
// description is core::ObracunZakljucenDrugde or ObracunOtvorenDrugde. The
// window branches on the number, never on the words.
inline constexpr long ObracunPromijenjenDrugdje = 30211;

// Closes the open run `broj` and returns Zakljucen. The caller chose the
// close from what its window shows: a run stored closed now (closed at
// another workstation since) is left as it is, and kovra::Error
// `ObracunPromijenjenDrugdje` says so; a run whose flag is empty stays as
// it is (Neodredjen comes back). The recapitulation, the monthly forms and
// the flag are one transaction; so are the union dues the close charges
// (`loans::NaplatiClanarine`), and the members whose net pay does not cover
// them come back in `bezClanarine`. Throws kovra::Error with nothing
// changed when a step fails.
// Before a close the month's runs are brought in step (each worker's tax
// stands on the month's gross, calc/MonthToDate.h): the run's own lines
// and those of the month's later open runs are computed again where the
// runs before them changed; a closed later run that would change refuses
// the close (`KasnijiObracunZakljucen`), nothing changed.
StanjeZakljucka ZakljuciObracun(kovra::db::Connection &conn, qint32 broj, QStringList *bezClanarine = nullptr);

// Reopens the closed run `broj` (the tax its close added to the payment
// month's OPD1 taken back) and returns Otvoren. A run stored open now
// (reopened at another workstation since) is left as it is, and
// kovra::Error `ObracunPromijenjenDrugdje` says so; a run whose flag is
// empty stays as it is (Neodredjen comes back). One transaction; throws
// kovra::Error with nothing changed when a step fails.
StanjeZakljucka OtvoriZakljuceni(kovra::db::Connection &conn, qint32 broj);

// Deletes run `broj` with its lines, its loan instalments, its items of the
// IOPPD return and, when no other run is paid in the same payment month, the
// month's OPD1, OPD1-N and surtax rows (rekgod likewise by the run's month).
// Refuses a closed run (returns false). The month's later open runs are
// worked out again without it; a closed later run that would change refuses
// the delete (kovra::Error `KasnijiObracunZakljucen`). Throws kovra::Error
// with nothing deleted when a step fails.
bool BrisiObracun(kovra::db::Connection &conn, qint32 broj);

// The run commands' audit entries (user, company and year, what, which run)
// go through the program's one writer.
using kovra::core::zapisiUDnevnik;

} // namespace kovra::mainwin
