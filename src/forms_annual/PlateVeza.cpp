#include "PlateVeza.h"

#include "core/CoreState.h"
#include "platform/db/Connection.h"
#include "platform/types/Error.h"

namespace kovra::forms_annual {

kovra::db::Connection &plateVeza()
{
    auto *c = kovra::core::plateConn();
    if (!c || !c->isOpen())
        throw kovra::Error(kovra::ErrNo::ObjectClosed, QStringLiteral("Baza podataka za plate nije otvorena."));
    return *c;
}

} // namespace kovra::forms_annual
