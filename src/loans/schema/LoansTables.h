#pragma once
// Loan tables: creditors, loans and the instalments charged in runs, and the view of archived instalments.

namespace kovra::db { class SchemaRegistry; }

namespace kovra::loans {

void registerLoansTables(kovra::db::SchemaRegistry &reg);

} // namespace kovra::loans
