#include "RunState.h"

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
