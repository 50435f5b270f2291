/*
 * Prefixes an audit entry with its company and year and hands it to the session's log when one
 * exists; any exception ends here, so auditing cannot stop the caller's work.
 */
#include "Dnevnik.h"

#include "core/Options.h"
#include "core/Startup.h"

namespace kovra::companies {

void zapisiUDnevnik(const QString &dogadjaj, const QString &opis, const QString &sifra, const QString &godina)
{
    try {
        const auto &p = kovra::core::poslodavac();
        const QString s = sifra.isEmpty() ? p.FirmaSifraKnj : sifra;
        // Only an empty year is replaced; one made of blanks is trimmed to nothing.
        const QString g = (godina.isEmpty() ? p.RadnaGodina : godina).trimmed();
        if (auto &d = kovra::core::sigurnost().SigurnostDnevnik)
            // The company and year first, then what was done.
            d->WriteLog(dogadjaj, QStringLiteral("firma %1, godina %2: ").arg(s, g) + opis);
    } catch (...) {
    }
}

} // namespace kovra::companies
