/*
 * Keeps the current run and the close's hooks as two function-local statics, each built on its
 * first call. Both are handed out by reference, so a write through one caller is what the next one
 * reads, and nothing here locks them.
 */
#include "RunState.h"

#include "platform/types/Error.h"
#include "recap/Rekapitulacija.h"

namespace kovra::mainwin {

TekuciObracunStanje &tekuciObracun()
{
    static TekuciObracunStanje s;
    return s;
}

void resetujTekuciObracun()
{
    tekuciObracun() = TekuciObracunStanje();
}

} // namespace kovra::mainwin

namespace kovra::mainwin {

ObracunKuke &kukeObracuna()
{
    // The lambda runs once and sets one hook. The other two stay empty functions, which throw when
    // called, so a caller tests a hook first.
    static ObracunKuke k = [] {
        ObracunKuke h;
        h.popuniRekapitulaciju = [](kovra::db::Connection &c, const ObracunRef &o) {
            const kovra::recap::RekapIshod ishod = kovra::recap::PopuniRekapitulaciju(c, {o.broj, o.godina, o.mesec});
            // A recapitulation that stopped undoes the close around it.
            if (ishod.prekinuto)
                throw kovra::Error(0, QStringLiteral("Rekapitulacija nije urađena, obračun nije zaključen.\n")
                                          + ishod.neuspeliKoraci.join(QLatin1Char('\n')));
        };
        return h;
    }();
    return k;
}

} // namespace kovra::mainwin
