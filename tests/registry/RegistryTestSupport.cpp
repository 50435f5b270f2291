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

void postaviPlateKonekciju(TestDb &db)
{
    core::resetState();
    core::state().plateConn = std::make_unique<kovra::db::Connection>();
    core::state().plateConn->open(db.connectionText());
    core::state().VrstaBaze = int(db.engine());
    core::state().PlateConnString = db.connectionText();
    calc::engine().setConnection(nullptr);
}

kovra::Money iznos(const char *tekst)
{
    return *kovra::Money::parse(QString::fromLatin1(tekst), QLocale::c());
}

kovra::Money linijaOtvorenog(kovra::db::Connection &c, const char *kolona, const char *radnik)
{
    const kovra::Value v =
        c.scalar(QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = ? AND Radnik = ?").arg(QLatin1String(kolona)),
                 {PayrollFixture::openRun, QString::fromLatin1(radnik)});
    return v.isNullOrEmpty() ? kovra::Money() : v.toMoney();
}

void skriptaModalno(std::function<void(QDialog &)> f)
{
    registry::state().modalno = std::move(f);
}

} // namespace kovra::test
