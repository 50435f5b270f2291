#include "Dnevnik.h"

#include "CoreState.h"
#include "ErrorReport.h"
#include "Options.h"
#include "PravoNaBazu.h"
#include "Startup.h"

#include "platform/security/Security.h"

namespace kovra::core {

PresretacDnevnika &presretacDnevnika()
{
    static PresretacDnevnika p;
    return p;
}

void zapisiUDnevnik(const QString &dogadjaj, const QString &opis, const QString &sifra, const QString &godina)
{
    // The chooser's company and year are those of the payroll database only
    // while it is open: the login and the user store's own entries name none.
    const bool otvorena = plateConn() && plateConn()->isOpen();
    const auto &p = poslodavac();
    const QString s = !sifra.isEmpty() ? sifra : otvorena ? p.FirmaSifraKnj : QString();
    const QString g = (!godina.isEmpty() ? godina : otvorena ? p.RadnaGodina : QString()).trimmed();
    // The company and year first, then what was done. A database opened
    // through the database chooser has no book year and may have no company
    // code yet: it is named by the database itself (never its password), so
    // that the entry still says whose payroll it touched.
    QStringList cije;
    if (!s.isEmpty())
        cije << QStringLiteral("firma %1").arg(s);
    else if (otvorena && !state().TekucaBaza.isEmpty())
        cije << QStringLiteral("baza %1").arg(imeBazeBezLozinke(state().TekucaBaza));
    if (!g.isEmpty())
        cije << QStringLiteral("godina %1").arg(g);
    const QString tekst = cije.isEmpty() ? opis : cije.join(QStringLiteral(", ")) + QStringLiteral(": ") + opis;
    if (const auto &p = presretacDnevnika()) {
        p(dogadjaj, tekst);
        return;
    }
    auto &d = sigurnost().SigurnostDnevnik;
    if (d && !d->WriteLog(dogadjaj, tekst))
        UpisiGresku(QStringLiteral("Dnevnik rada nije primio upis \"%1\": %2").arg(dogadjaj, tekst));
}

} // namespace kovra::core
