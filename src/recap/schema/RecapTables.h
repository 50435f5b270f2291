#pragma once
// Work tables of the recapitulation (by municipality and by organisational unit), the journal preview, and the per-unit IOPPD view the recapitulation by unit reads.

#include "platform/db/ConnectionString.h"

#include <QString>

namespace kovra::db { class SchemaRegistry; }

namespace kovra::recap {

void registerRecapTables(kovra::db::SchemaRegistry &reg);

// The rows of view `pogled` (IOPPDRekapZbirno, IOPPDRekapZbirnoK,
// IOPPDRekapRj) of one run, the same columns, read through the indexes of
// that run's items only, in the dialect of engine `kind`; the run's number
// is bound at every placeholder. Empty for any other name. `bezRucnih`:
// the run's headers hold no item without a run, and the statement reads
// the run's own items alone. `bezDrugih`: no item under the headers of the
// run's items names another run, and the tax-once rule's look-up of what
// other runs state beside a basis-97 item is left out (it would find
// nothing). `jednoZaglavlje`: every item of the run is under the run
// header's own return header (`Obracun0.ZaglavljeID`), whose number the
// statement then takes from the run header; on SQLite, also that nothing
// else is under it (`detail::zaglavljaPovrata`).
QString povratObracuna(const QString &pogled, kovra::db::Kind kind, bool bezRucnih = false, bool bezDrugih = false,
                       bool jednoZaglavlje = false);

} // namespace kovra::recap
