#pragma once
// What the tests of payment orders share, whichever subsystem writes them
// (the orders of a run, those of the loan instalments): the employer the
// orders are written for, the answer to the currency question, and the
// recapitulation read from the run lines.

#include "recap/Rekapitulacija.h"
#include "platform/types/Money.h"

#include <QString>

namespace kovra::db { class Connection; }

namespace kovra::test {

// The employer record of a payer with an account, place and tax number,
// "EUR" as the currency the writer asks for, the older tax-office layout off.
void postaviPlatioca();
// Options of the recapitulation from the run lines (not from the IOPPD return).
kovra::recap::RekapOpcije rekapIzLinija();
// What the orders written last (table Virman) pay to the payee of code
// `sifra` (its name in DoprinosiSifre, as the order prints it on two lines),
// to account `racun` only when one is given.
kovra::Money naloziZaSifru(kovra::db::Connection &c, const QString &sifra, const QString &racun = {});

} // namespace kovra::test
