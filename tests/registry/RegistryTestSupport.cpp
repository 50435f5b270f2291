#include "RegistryTestSupport.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "registry/RegistryState.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace kovra::test {

void postaviPlateKonekciju(TestDb &db)
{
    core::resetState();
    core::state().plateConn = std::make_unique<kovra::db::Connection>();
    core::state().plateConn->open(db.connectionText());
    core::state().VrstaBaze = int(db.engine());
    core::state().PlateConnString = db.connectionText();
    calc::engine().setConnection(nullptr);
}

void skriptaModalno(std::function<void(QDialog &)> f)
{
    registry::state().modalno = std::move(f);
}

} // namespace kovra::test
