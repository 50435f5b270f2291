/*
 * Passes on the core's open payroll connection; nothing is kept or owned here.
 */
#include "PlateVeza.h"

#include "core/CoreState.h"
#include "platform/db/Connection.h"
#include "platform/types/Error.h"

namespace kovra::forms_annual {

kovra::db::Connection &plateVeza()
{
    return kovra::core::otvorenaPlate();
}

} // namespace kovra::forms_annual
