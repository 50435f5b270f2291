#pragma once
// The lines of an open run are computed with the rates and the tax scale of
// the code tables as they stood then. A rate or the scale changed in the
// code tables marks every open run (`Obracun0.StopeIzmenjene`) until its
// lines are computed again: the return, the recapitulation, the orders and
// the close of a marked run are refused, so that no return or order is made
// on the new rates while its lines, payslips and IPPO are on the old.

#include <QString>

namespace kovra::db { class Connection; }

namespace kovra::core {

// Asked right after a change, and again by a step the mark refuses.
inline const QString PitanjeIzmeneStopa = QStringLiteral("Stope su promijenjene. Preračunati otvoreni obračun?");

// Marks every open run that has lines. Returns how many were marked.
int oznaciIzmenuStopa(kovra::db::Connection &conn);
// Is run `broj` marked? False on a database that has no mark yet.
bool stopeIzmenjene(kovra::db::Connection &conn, qint32 broj);
// Takes the mark off run `broj`, its lines computed again.
void skiniIzmenuStopa(kovra::db::Connection &conn, qint32 broj);
// The refusal of a step on a marked run.
QString odbijenoZbogStopa(qint32 broj);
// Throws kovra::Error with that text when run `broj` is marked.
void odbijAkoSuStopeIzmenjene(kovra::db::Connection &conn, qint32 broj);

} // namespace kovra::core
