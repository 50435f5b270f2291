/*
 * Carries the menu command through an optional rewrite of the orders by RegenerisiVirmane and then
 * on to the order window. Run 0 returns before the question is asked, and any answer but yes goes
 * straight to the window. A refused run or a kovra::Error ends in a message and nullptr, so the
 * window does not open after a failed rewrite.
 */
#include "MeniVirmani.h"

#include "FrmVirman.h"
#include "VirmaniObracuna.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/StopeObracuna.h"
#include "platform/db/Connection.h"
#include "platform/types/Error.h"

namespace kovra::payorders {

using kovra::core::msgBox;
namespace Stil = kovra::core::Stil;
namespace Odgovor = kovra::core::Odgovor;

FrmVirman *VirmaniIzMenija(QWidget *owner, qint32 broj)
{
    if (broj == 0)
        return nullptr;
    if (msgBox(QStringLiteral("Upis obračuna u virmane"), Stil::YesNo | Stil::Question) == Odgovor::Yes) {
        try {
            // A missing connection is thrown, not returned, so the handler below reports it like
            // every other kovra::Error.
            kovra::db::Connection *c = kovra::core::plateConn();
            if (!c)
                throw kovra::Error(kovra::ErrNo::DatabaseError, QStringLiteral("Baza podataka nije otvorena."));
            // Lines on rates changed since they were computed: said in words.
            if (kovra::core::stopeIzmenjene(*c, broj)) {
                msgBox(kovra::core::odbijenoZbogStopa(broj), Stil::OKOnly | Stil::Exclamation, QStringLiteral("Virmani"));
                return nullptr;
            }
            // The warning is read from the finished result, so it informs the operator without
            // keeping the window from opening.
            const IshodVirmana ishod = RegenerisiVirmane(*c, broj);
            const QString upozorenje = ishod.upozorenje();
            if (!upozorenje.isEmpty())
                msgBox(upozorenje, Stil::Exclamation, QStringLiteral("Virmani"));
        } catch (const kovra::Error &e) {
            msgBox(QStringLiteral("Greska br. %1\n%2").arg(e.number()).arg(e.description()), Stil::OKOnly);
            return nullptr;
        }
    }
    return FrmVirman::Prikaz(owner);
}

} // namespace kovra::payorders
