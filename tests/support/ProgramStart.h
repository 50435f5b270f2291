#pragma once
// Test support: the program started as a new user starts it. An empty home
// (no data folder, no settings, no users), then the start-up main: the
// first administrator and the login in their dialogs, the chooser's "&Novi"
// (on PostgreSQL an empty server database and the server list's "&Novi"),
// the employer's window at the first start; then the main window, with the
// settings the program loads at start. The program's connection and windows
// are its own; the keyring is a store in memory (there is no keyring
// service here).

#include "Registar.h"
#include "TestDb.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace kovra::db { class Connection; }
namespace kovra::mainwin { class FrmMain; }

namespace kovra::test {

class PokretanjePrograma {
public:
    PokretanjePrograma();
    ~PokretanjePrograma();   // takes the program apart before the server database goes

    // Starts the program on a new payroll database of `engine` for the
    // employer `firma` in the municipality `opstina` (its tax number `pib`
    // and address `adresa`); an embedded database is named `baza` in the
    // chooser. False (with the reason in `greska()`) when it did not start;
    // false with an empty reason when PostgreSQL is not available (the test
    // was skipped).
    bool pokreni(Engine engine, const QString &firma, const QString &opstina,
                 const QString &pib = QStringLiteral("02811223"), const QString &adresa = QStringLiteral("Njegoševa 3"),
                 const QString &baza = QStringLiteral("Mesec"));
    // The start the month tests share: the employer "Vranac Ljubović d.o.o."
    // in Podgorica. False when it did not start: the test has then failed
    // with the reason, or was skipped (PostgreSQL not available).
    bool pokreniUPodgorici(Engine engine);
    // The start of a month's test: pokreniUPodgorici, then the month's
    // register written on the program's payroll connection in one
    // transaction: unit "001", bank 510's account and `radnici`
    // (upisiRegistarMjeseca), then what `uRegistru` writes besides (a
    // contracted net, another unit, the ledger accounts). False as
    // pokreniUPodgorici.
    bool pokreniMjesec(Engine engine, const QList<RadnikZaUpis> &radnici,
                       const std::function<void(db::Connection &)> &uRegistru = {});
    QString greska() const { return m_greska; }
    kovra::mainwin::FrmMain *glavna() const;

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<TestDb> m_server;
    QString m_greska;
    bool m_pokrenut = false;
};

} // namespace kovra::test
