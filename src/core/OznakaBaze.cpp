#include "OznakaBaze.h"

#include "platform/db/Connection.h"

namespace kovra::core {

void oznaciBazuPrograma(kovra::db::Connection &c)
{
    // A database already marked is not written again.
    if (c.kind() != kovra::db::Kind::Embedded || imaOznakuPrograma(c))
        return;
    c.execute(QStringLiteral("PRAGMA application_id = %1").arg(OznakaBazePrograma));
}

bool imaOznakuPrograma(kovra::db::Connection &c)
{
    return c.kind() == kovra::db::Kind::Embedded
           && c.scalar(QStringLiteral("PRAGMA application_id")).toInt() == OznakaBazePrograma;
}

} // namespace kovra::core
