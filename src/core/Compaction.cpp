#include "Compaction.h"

#include "CoreState.h"
#include "DatabaseChooser.h"
#include "Dialogs.h"
#include "ErrorReport.h"
#include "Options.h"
#include "OutsidePrograms.h"
#include "Startup.h"
#include "platform/db/Connection.h"
#include "platform/paths/Paths.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace kovra::core {

namespace {

void pokreniAdministraciju()
{
    const QString program = programAdministracije();
    if (program.isEmpty()) {
        msgBox(PorukaNemaAdministracije, Stil::Information);
        return;
    }
    PokreniFajl(program, QFileInfo(program).absolutePath(), 1, {state().TekucaBaza});
}

bool otvoriPonovo()
{
    if (kompresijaServisi().otvoriRadnuBazu)
        return kompresijaServisi().otvoriRadnuBazu();
    try {
        otvoriPlateConn();
        return plateConn() && plateConn()->isOpen();
    } catch (const std::exception &e) {
        UpisiGresku(QStringLiteral("KompresijaBaze: ") + QString::fromLocal8Bit(e.what()));
        return false;
    }
}

void prikaziGlavnu()
{
    StartServisi &sv = startServisi();
    if (sv.glavnaUcitana && !sv.glavnaUcitana() && sv.ucitajGlavnu)
        sv.ucitajGlavnu();
    if (sv.prikaziGlavnu)
        sv.prikaziGlavnu();
}

// Back to work after the compaction: the connection first, then the main
// window. False when the program ends instead.
bool povratakNaRad()
{
    if (!otvoriPonovo()) {
        ZatvoriForme(false);
        if (kompresijaServisi().krajPrograma)
            kompresijaServisi().krajPrograma();
        else
            QCoreApplication::quit();
        return false;
    }
    StartServisi &sv = startServisi();
    if (sv.napraviGlavnu && sv.glavnaUcitana && !sv.glavnaUcitana())
        sv.napraviGlavnu();
    prikaziGlavnu();
    return true;
}

} // namespace

KompresijaServisi &kompresijaServisi()
{
    static KompresijaServisi s;
    return s;
}

QString programAdministracije()
{
    const QString podesen = putanjaPrograma(QStringLiteral("AdministracijaSql"));
    if (!podesen.isEmpty())
        return jeIzvrsniFajl(podesen) ? kovra::paths::mapPath(podesen) : QString();
    // The program folder, whatever the letter case of the name.
    const QDir dir(kovra::paths::programFolder());
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files))
        if (fi.fileName().compare(QLatin1String("DUDADADOZUZE.EXE"), Qt::CaseInsensitive) == 0 && fi.isExecutable())
            return fi.absoluteFilePath();
    return {};
}

void ZatvoriForme(bool kompresija)
{
    Q_UNUSED(kompresija);
    StartServisi &sv = startServisi();
    try {
        if (sv.zatvoriForme)
            sv.zatvoriForme();
    } catch (...) {
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        // The main window is only hidden here: closing it would end the program.
        if (w->objectName() == QLatin1String("frmMain")) {
            w->hide();
            continue;
        }
        w->hide();
        w->close();
    }
    try {
        if (sv.oslobodiGlavnu)
            sv.oslobodiGlavnu();
    } catch (...) {
    }
}

void KompresijaBaze(const QString &imeBaze)
{
    CoreState &st = state();
    if (st.VrstaBaze == 3) {
        // A server database stays open; its program does the maintenance.
        pokreniAdministraciju();
        prikaziGlavnu();
        return;
    }
    const QString ime = imeBaze.isEmpty() ? st.TekucaBaza : imeBaze;
    ZatvoriForme(true);
    try {
        if (st.plateConn) {
            if (st.plateConn->isOpen())
                st.plateConn->close();
            st.plateConn.reset();
        }
    } catch (...) {
    }
    bool uspela = false;
    try {
        kovra::db::Connection c;
        const QString tekst = ime == st.TekucaBaza && !st.PlateConnString.isEmpty() ? st.PlateConnString : PrefiksJet + ime;
        c.open(tekst);
        if (c.kind() == kovra::db::Kind::Embedded)
            c.execute(QStringLiteral("VACUUM"));
        c.close();
        uspela = true;
    } catch (const std::exception &e) {
        // The compaction is all or nothing: a failure leaves the file as it was.
        UpisiGresku(QStringLiteral("KompresijaBaze: ") + QString::fromLocal8Bit(e.what()));
    }
    if (povratakNaRad()) {
        // The main window was made again: its status line gets the employer
        // back, and says how the compaction ended.
        if (kompresijaServisi().statusGlavne)
            kompresijaServisi().statusGlavne(poslodavac().FirmaNaslov,
                                             uspela ? PorukaKompresijaZavrsena : porukaKompresijaNeuspela());
    }
}

void BackupBaze()
{
    switch (state().VrstaBaze) {
    case 1:
        if (kompresijaServisi().backupProzor)
            kompresijaServisi().backupProzor();
        else
            msgBox(PorukaNemaBackupa, Stil::Information);
        break;
    case 3:
        pokreniAdministraciju();
        break;
    default:
        break;
    }
}

QString porukaKompresijaNeuspela()
{
    return QStringLiteral("Kompresija baze podataka nije uspela; baza je ostala kakva je bila (vidi %1).")
        .arg(QDir::toNativeSeparators(fajlGresaka()));
}

} // namespace kovra::core
