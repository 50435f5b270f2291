#pragma once
// The structure of the payment-order table `Virman` as a database has it:
// the widths its text columns have now, the upgrade of an older layout and
// the widening of the payee's reference number. Each change runs in one
// transaction, so a failure leaves the table as it was.

#include <QHash>
#include <QString>

namespace kovra::db {
class Connection;
}

namespace kovra::payorders {

// Defined widths of the text columns of `Virman`, by lower-case column
// name, read from the database itself (an older database may differ from
// the blank one). A text column without a width is left out.
QHash<QString, int> sirineVirmana(kovra::db::Connection &conn);

// Is the layout older than the one with the value date and currency?
bool trebaNovaStruktura(kovra::db::Connection &conn);

// The currency code the operator gives as the default of `Valuta`: none to
// three letters. Anything else is refused before any change is made.
bool ispravnaValuta(const QString &valuta);

// Adds `DatValuta` and `Valuta` (default `valuta`), and re-creates the
// twelve text columns of the payer, payee, purpose and references at their
// final widths, keeping every row's values. One transaction; throws
// kovra::Error (nothing changed then).
void PromeniStrukturuVirmana(kovra::db::Connection &conn, const QString &valuta);

// Brings an older table to the current layout (asking the operator for the
// currency through the module's hook) and widens the payee's reference
// when it is too narrow. A failed layout upgrade is logged and the table
// stays as it was. Returns the widths of the table as it then is
// (sirineVirmana).
QHash<QString, int> pripremiTabeluVirmana(kovra::db::Connection &conn);

// Widens `s_poziv2` to 30 characters when it is narrower than 21, keeping
// every reference. One transaction. True when it widened the column.
bool prosiriPozivNaBroj(kovra::db::Connection &conn);

} // namespace kovra::payorders
