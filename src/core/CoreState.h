#pragma once
// The module state of the application core, kept in one place. Start-up and
// the database choice set it; every subsystem reads it. Tests reset it.

#include "platform/db/Connection.h"

#include <QList>
#include <QString>
#include <memory>

namespace kovra::core {

// One row of the settings table Ini of the system database.
struct IniRed {
    QString Konfiguracija, Sekcija, Kljuc;
    kovra::Value Vrednost;
};

struct CoreState {
    // The single payroll connection (client-side cursors).
    std::unique_ptr<kovra::db::Connection> plateConn;
    QString PutanjaPodataka;          // data folder (settings file, reports, network log)
    QString TekucaBaza;               // payroll database: a file path or a server entry
    int VrstaBaze = 0;                // 1 embedded file, 2 ODBC, 3 server
    QString PlateConnString;          // connection text of the payroll database, never with a password
    QString FajlIzvestaja;            // report-definition file
    int VrstaZaglavlja = 0;           // letterhead mode of printed reports
    QString ImeKorisnika;             // logged-in user
    bool MreznaInstalacija = false;   // network installation: error log in the data folder

    // System database (companies, business years, settings table).
    std::unique_ptr<kovra::db::Connection> sysConn;
    QString SysConnString;
    bool IniUBazi = false;            // the system database holds table Ini
    QString FirmaKonfiguracija = QStringLiteral("zeb");   // settings configuration of the open company

    QString NaslovAplikacije = QStringLiteral("Kovra");   // the program's title for boxes
    // The program's name as the edition test sees it ("DAVODEDA" is the
    // client edition). Empty: the executable's name.
    QString ImePrograma;
    // Support telephone number shown after the contact line of error reports
    // (left out when empty). Loaded from the local settings at start-up.
    QString TelefonPodrske;

    // The in-memory copy of the settings table, loaded once and kept for the
    // whole run (absent until loaded).
    std::shared_ptr<QList<IniRed>> iniKopija;
};

// The one instance.
CoreState &state();
// Back to the start-up values (connections closed and released). For tests.
void resetState();

// Short accessors for what most callers read.
inline kovra::db::Connection *plateConn() { return state().plateConn.get(); }
// The payroll connection for a command; throws kovra::Error when none is
// open, and the server's own words when its server went away and still
// does not answer (never that nothing is open).
kovra::db::Connection &otvorenaPlate();
inline int vrstaBaze() { return state().VrstaBaze; }
inline const QString &putanjaPodataka() { return state().PutanjaPodataka; }
inline const QString &naslovAplikacije() { return state().NaslovAplikacije; }
// The program name in capitals, as the edition test compares it.
QString imeProgramaVelikim();

} // namespace kovra::core
