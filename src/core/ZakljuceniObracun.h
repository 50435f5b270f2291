#pragma once
// A closed run stays as it was closed, whichever workstation writes: the
// database itself refuses a new row, a change or a delete of the lines, the
// imported hours and the loan instalments of a closed run (triggers on both
// engines), in the writer's own transaction; the upgrade on open makes them. A window that read the run while it was open
// and saves after another workstation closed it gets the refusal as a
// kovra::db::DbException with SQL state kovra::db::SqlState::Refused and
// the text ObracunZakljucenDrugde.
//
// The program's own writes that belong to a closed run (the unit fill of
// the recapitulation, the employer's contributions worked out again for the
// annual forms) run under uzDozvoluZaZakljucene: a permit row written and
// removed inside the same transaction, so no other connection ever sees it.

#include <QString>
#include <functional>

namespace kovra::db { class Connection; }

namespace kovra::core {

inline const QString ObracunZakljucenDrugde =
    QStringLiteral("Obračun je u međuvremenu zaključen na drugom radnom mjestu: izmjena nije upisana.");

// Makes the permit table and the triggers where they are missing (every
// guarded table the database has). One transaction; an up-to-date database
// is only probed. Throws kovra::Error.
void zastitiZakljuceneObracune(kovra::db::Connection &conn);

// Runs fn in one transaction in which writes to closed runs are allowed.
void uzDozvoluZaZakljucene(kovra::db::Connection &conn, const std::function<void()> &fn);

} // namespace kovra::core
