#include "AllTables.h"

#include "MainwinTables.h"
#include "companies/schema/CompaniesTables.h"
#include "registry/schema/RegistryTables.h"

#include "platform/db/Schema.h"

namespace kovra::mainwin {

void registerAllTables(kovra::db::SchemaRegistry &reg)
{
    // Referenced tables first, so the DDL can be run in registration order.
    kovra::companies::registerCompaniesTables(reg);
    kovra::registry::registerRegistryTables(reg);
    registerMainwinTables(reg);
}

void registerAllSystemTables(kovra::db::SchemaRegistry &reg)
{
    kovra::companies::registerSystemTables(reg);
}

} // namespace kovra::mainwin
