/*
 * Gives each window test its starting and closing state and opens the fixture database with
 * scripted answers.
 */
#include "PayrollSetup.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "mainwin/RunState.h"

namespace kovra::test {

void pocetakSlucaja()
{
    mainwin::resetujTekuciObracun();
    core::DialogScript::start();
}

void krajSlucaja()
{
    core::DialogScript::stop();
    core::resetState();
}

void otvoriPlate(TestDb &db, StanjeJezgra stanje)
{
    postaviPlateKonekciju(db, stanje);
    core::DialogScript::answer(core::Odgovor::No, 5);
}

void otvoriPlateNaOtvorenomObracunu(TestDb &db)
{
    otvoriPlate(db);
    // The run is set before UcitajStope so that the rates read are those of November 2024.
    calc::engine().setTekuciObracun(PayrollFixture::openRun, QStringLiteral("2024"), QStringLiteral("11"));
    calc::engine().UcitajStope();
}

} // namespace kovra::test
