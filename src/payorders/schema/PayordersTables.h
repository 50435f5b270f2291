#pragma once
// The payment-order table `Virman` and the view of loan instalments it is paid from.

namespace kovra::db {
class SchemaRegistry;
struct ViewDef;
}

namespace kovra::payorders {

void registerPayordersTables(kovra::db::SchemaRegistry &reg);

// View `KreditiRate`: every loan with its creditor, worker and instalments
// (one row per instalment; a loan without instalments gives one row).
kovra::db::ViewDef pogledKreditiRate();

} // namespace kovra::payorders
