#pragma once
// The payment-order table `Virman`.

namespace kovra::db { class SchemaRegistry; }

namespace kovra::payorders {

void registerPayordersTables(kovra::db::SchemaRegistry &reg);

} // namespace kovra::payorders
