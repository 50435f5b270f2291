#include "RunState.h"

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
    static ObracunKuke k = [] {
        ObracunKuke h;
        h.popuniRekapitulaciju = [](kovra::db::Connection &c, const ObracunRef &o) {
            kovra::recap::PopuniRekapitulaciju(c, {o.broj, o.godina, o.mesec});
        };
        return h;
    }();
    return k;
}

} // namespace kovra::mainwin
