#pragma once
// The starting point the IOPPD window tests share.

#include "PayrollFixture.h"
#include "TestDb.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Options.h"

#include <memory>

namespace kovra::test {

// The sample payroll on `engine` as the program's payroll connection (the
// core state kept), data in `podaci`, the employer named, and the main
// window on the open November run. nullptr once the case was skipped or
// failed for want of a server.
inline std::unique_ptr<TestDb> plateNaOtvorenomNovembru(Engine engine, const QString &podaci)
{
    core::state().PutanjaPodataka = podaci;
    core::state().ImePrograma = QStringLiteral("Kovra");
    core::poslodavac().FirmaNaziv = QStringLiteral("Test d.o.o.");
    core::poslodavac().FirmaPIB = QStringLiteral("02000001");
    auto plate = PayrollFixture::create(engine);
    if (!plate)
        return nullptr;
    postaviPlateKonekciju(*plate, StanjeJezgra::Zadrzi);
    calc::engine().setTekuciObracun(PayrollFixture::openRun, "2024", "11");
    return plate;
}

} // namespace kovra::test
