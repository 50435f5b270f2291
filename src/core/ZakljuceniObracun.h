#pragma once
// A closed run stays as it was closed, whichever workstation writes: the
// database itself refuses a new row, a change or a delete of the lines, the
// imported hours and the loan instalments of a closed run (triggers on both
// engines), in the writer's own transaction. A window that read the run while
// it was open and saves after another workstation closed it gets the refusal
// as a kovra::db::DbException with SQL state kovra::db::SqlState::Refused and
// the text ObracunZakljucenDrugde.
//
// The guards are made by the upgrade at the main window's opening of a
// payroll database (the last step of mainwin's SchemaUpgrade), not by the
// blank database "&Novi" writes: every database, an older one too, is opened
// there before a clerk can work on a run, so a blank one is guarded before
// its first run can be closed; the upgrade's earlier steps, which write every
// line of every run, come before them and under the permit.
//
// The program's own writes that belong to a closed run (the unit fill of
// the recapitulation, the employer's contributions worked out again for the
// annual forms, the loan pass, which charges a closed run like an open one)
// run under uzDozvoluZaZakljucene: a permit row written and removed inside
// the same transaction, so no other connection ever sees it. The hours
// import is no such write: it recomputes the run's lines, and a closed run's
// lines stay as its forms were filled.
//
// The items of the IOPPD return are not guarded by the database: the clerk
// corrects a closed run's items by hand, the close fills them again, the
// recapitulation fills an empty month and the annual forms tidy their names.
// What a window refuses for a closed run (the refill, other recipients,
// basis 97) it checks again inside the write's transaction with
// odbijAkoJeZakljucen, so a window that read the run open is refused the
// same way once another workstation has closed it.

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

// Inside the caller's transaction: throws the refusal above (Refused,
// ObracunZakljucenDrugde) when run broj is closed now. The run's header
// stays as read until the transaction ends (the file engine's write lock,
// taken when the transaction began; the server's share lock on the row), so
// a close at another workstation either is seen here or waits for this
// transaction. For a step the program refuses for a closed run but allows
// on other rows of the same tables (the return's refill, other recipients,
// basis 97), whose window read the run open.
void odbijAkoJeZakljucen(kovra::db::Connection &conn, qint32 broj);

} // namespace kovra::core
