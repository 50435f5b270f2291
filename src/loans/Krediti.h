#pragma once
// The loan register on the database: the listing of the register (active or
// archive, filtered by a creditor or a worker), the next loan number, what a
// loan has paid, closing and reopening, archiving, and the one-row status of
// a loan that report "KreditStanje" prints. The window asks and shows; these
// only act. Changes of a loan's state write an audit entry.

#include "platform/db/Recordset.h"
#include "platform/types/Money.h"

#include <QString>

namespace kovra::db { class Connection; }

namespace kovra::loans {

// Which loans the register lists. At most one of the two codes is used: the
// creditor when it is not empty, else the worker. Codes are bound, never
// spliced into the statement.
struct FilterKredita {
    bool arhiva = false;
    QString kreditor;
    QString radnik;
};

// The register's loans with the borrower's `Prezime` and `Ime` (empty for a
// worker code not in the register), ordered by worker then loan number.
// Saves go to `Kredit` only and read the row back.
kovra::db::RecordsetPtr otvoriKredite(kovra::db::Connection &conn, const FilterKredita &f);

// The instalments of a loan ordered by number (none for loan 0).
kovra::db::RecordsetPtr otvoriRate(kovra::db::Connection &conn, qint32 kredit);

// The highest loan number (archived loans included) + 1; 1 for none.
qint32 SledeciKredit(kovra::db::Connection &conn);

// What a loan has paid: its instalments in `Rate`, or for the archive view
// in `RateArh` (0 when the database has no such view).
kovra::Money placenoKredita(kovra::db::Connection &conn, qint32 kredit, bool arhiva);

// Closes an open loan or reopens a closed one; returns the new state.
// Throws kovra::Error when the loan is missing (nothing changed).
bool zatvoriIliOtvoriKredit(kovra::db::Connection &conn, qint32 kredit);

// Moves a closed loan and its instalments to the archive in one transaction.
// False (nothing done) when the loan is not closed or already archived;
// throws kovra::Error with nothing changed when a statement fails.
bool ArhivirajKredit(kovra::db::Connection &conn, qint32 kredit);

// The status row of a loan (columns Kredit, Kreditor, NazivKreditora,
// Partija, Radnik, PrezimeIme, OdDatuma, IznosKredita, BrojRata, IznosRate,
// Placeno, OstatakDuga, PreostaloRata). Placeno, OstatakDuga and
// PreostaloRata are Null for a loan without instalments; no row when the
// loan's creditor is not in `Kreditor`.
kovra::db::RecordsetPtr stanjeKredita(kovra::db::Connection &conn, qint32 kredit);

} // namespace kovra::loans
