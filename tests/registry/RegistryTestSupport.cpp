/*
 * Puts the caller's function into the register's state as its modal handler, replacing whichever
 * one was there before.
 */
#include "RegistryTestSupport.h"

#include "PayrollFixture.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "registry/RegistryState.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace kovra::test {

void skriptaModalno(std::function<void(QDialog &)> f)
{
    registry::state().modalno = std::move(f);
}

} // namespace kovra::test
