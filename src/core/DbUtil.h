#pragma once
// Small routines every subsystem uses around the data layer: existence
// probes, SQL literals, rounding of any value to money, field-type tests, an
// incremental find in a recordset, the next free code of a table, command
// parameters, and the safe closing of recordsets and connections.
// They work on the payroll connection unless one is passed, and choose the
// SQL form by the database kind of the core state (1 embedded, 2 ODBC, 3 server).

#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/types/Money.h"
#include "platform/types/Value.h"

#include <QString>
#include <memory>

namespace kovra::core {

// ---- existence probes (names are looked up in the catalog, never pasted into SQL)
// Table (or view) of that name, letter case ignored; false when the connection is not open.
bool PostojiTabela(const QString &ime, kovra::db::Connection *konekcija = nullptr);
// View of the payroll database.
bool PostojiPogled(const QString &ime);
// Stored procedure (a function on the server kind); false at once on other kinds.
// A failing probe reaches the caller.
bool PostojiProcedura(const QString &ime, kovra::db::Connection *konekcija = nullptr);
// The open recordset has a field of that name (letter case ignored).
bool PostojiPolje(kovra::db::Recordset *rs, const QString &ime);
inline bool PostojiPolje(const kovra::db::RecordsetPtr &rs, const QString &ime) { return PostojiPolje(rs.get(), ime); }

// ---- literals and values
// Date literal of the database kind (0: the kind of the core state), the
// form of kovra::db::sql::dateLiteral:
//   0/1 embedded 'yyyy-mm-dd' ('yyyy-mm-dd 23:59:59' with krajDana);
//   2 ODBC {d 'yyyy-mm-dd'};
//   3 server TIMESTAMP 'yyyy-mm-dd 00:00:00' (23:59:59 with krajDana).
// Not a date: "NULL"; the bare zero time: "Null"; another kind: "".
QString DatumSQL(const kovra::Value &vrednost, bool krajDana = false, int vrsta = 0);
// Amount as SQL number text: "0" for zero, else four decimals with a point.
QString BrojSQL(const kovra::Money &iznos);
// Date part for display, in `format` (d, dd, m, mm, mmm, mmmm, yy, yyyy) or
// the short date form of the regional settings; "" for Null, "", non-dates.
QString FormatDatuma(const kovra::Value &vrednost, const QString &format = {});
// Any value to money rounded to `decimala` (0 means 2) halves to even; 0 for
// Null, empty, non-numeric texts and overflow.
kovra::Money UIznos(const kovra::Value &vrednost, int decimala = 0);

// ---- field types (ADO type codes)
bool JeBrojcaniTip(int tip);
bool JeTekstualniTip(int tip);
bool JeDatumskiTip(int tip);

// ---- recordset operations
// Moves to the first row matching the text in that field (a text field: the
// value begins with it, letter case ignored; a date field: that date; any
// other: that number). No match: back to where it stood. Never throws.
void NadjiURs(const QString &polje, kovra::db::Recordset &rs, const QString &tekst);
// The next code of table.field after the greatest one, keeping its width
// ("0041" -> "0042", "9" -> "10"). Table and field must be in the catalog.
// An empty table gives the first code "1", zero-padded to the field's width
// when the field is a text of at most 10 characters ("0001" for four).
QString SledecaSifra(const QString &polje, const QString &tabela);

// ---- command parameters
// Appends one input parameter. `vrednost` Empty: no value given. A text
// longer than `velicina` (> 0) is cut; an empty text or Null becomes " " for
// type 202 and Null otherwise. A value unusable for the type is reported
// through the error report and not appended.
void ParamAdd(kovra::db::Command &cmd, int tip, const kovra::Value &vrednost, const QString &ime = {},
              long velicina = 0);
void ParamObrisiSve(kovra::db::Command &cmd);

// ---- safe closing: cancel a pending edit, close, and empty the variable
void ZatvoriRs(kovra::db::RecordsetPtr &rs);
void ZatvoriKonekciju(std::unique_ptr<kovra::db::Connection> &konekcija);

} // namespace kovra::core
