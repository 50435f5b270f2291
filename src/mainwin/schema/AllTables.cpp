#include "AllTables.h"

#include "MainwinTables.h"
#include "companies/schema/CompaniesTables.h"
#include "forms_annual/schema/FormsAnnualTables.h"
#include "forms_monthly/schema/FormsMonthlyTables.h"
#include "loans/schema/LoansTables.h"
#include "payorders/schema/PayordersTables.h"
#include "recap/schema/RecapTables.h"
#include "registry/schema/RegistryTables.h"
#include "returns/schema/ReturnsTables.h"

#include "platform/db/Schema.h"

namespace kovra::mainwin {

void registerAllTables(kovra::db::SchemaRegistry &reg)
{
    // A table comes after every table its foreign keys refer to, so the DDL
    // runs in registration order. Views are created after all tables.
    kovra::companies::registerCompaniesTables(reg);
    kovra::registry::registerRegistryTables(reg);
    registerMainwinTables(reg);
    kovra::returns::registerReturnsTables(reg);
    kovra::recap::registerRecapTables(reg);
    kovra::payorders::registerPayordersTables(reg);
    kovra::forms_monthly::registerFormsMonthlyTables(reg);
    kovra::forms_annual::registerFormsAnnualTables(reg);
    kovra::loans::registerLoansTables(reg);
}

void registerAllSystemTables(kovra::db::SchemaRegistry &reg)
{
    kovra::companies::registerSystemTables(reg);
}

} // namespace kovra::mainwin
