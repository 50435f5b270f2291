#pragma once
// What must stand or fall with each row a recordset writes at once
// (immediate mode: a save, a new row, a deletion): the scope is handed the
// row's write and runs it inside a transaction of its own with that work
// (the marks of the open runs with a saved rate, registry/RateAudit).

#include "Recordset.h"

#include <functional>

namespace kovra::db {

using WriteScope = std::function<void(ChangeReason, const std::function<void()> &write)>;

// Set on `rs` (this instance, not its clones); empty: each row is written alone.
void setWriteScope(Recordset &rs, WriteScope scope);

} // namespace kovra::db
