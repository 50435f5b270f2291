/*
 * Rebuilds a payroll run's recapitulation and opens the matching report, by municipality or by
 * unit. Both public functions go through one routine, whose flag picks the builder and the report
 * name together. The rebuild and its warnings come before the report window is created.
 */
#include "PrikazRekapitulacije.h"

#include "core/CoreState.h"
#include "core/OtisakObracuna.h"
#include "core/Dialogs.h"
#include "reports/FrmIzvestaji.h"

namespace kovra::recap {

namespace {

void prikazi(const RekapObracun &obracun, bool poRj, QWidget *owner)
{
    kovra::db::Connection *plate = core::plateConn();
    // Without an open payroll connection nothing is rebuilt or shown, and no message appears.
    if (!plate || !plate->isOpen())
        return;
    const RekapIshod ishod = poRj ? PopuniRekapitulacijuRJ(*plate, obracun) : PopuniRekapitulaciju(*plate, obracun);
    if (!ishod.uspeh())
        core::msgBox(ishod.upozorenje(), core::Stil::Exclamation);
    // Failed steps alone still let the report open; an interrupted rebuild stops here, after any
    // warning.
    if (ishod.prekinuto)
        return;
    // Taken from the return, it follows the return: said when the lines
    // changed after the return was filled.
    bool stariji = false;
    try {
        // The age check runs only when the options take this run's recapitulation from the return.
        stariji = rezimIoppd(obracun, RekapOpcije::izPodesavanja()) && core::ioppdStarijiOdStavki(*plate, obracun.broj);
    } catch (const kovra::Error &) {
        // (not known: the recapitulation stands as built)
    }
    if (stariji)
        core::msgBox(core::porukaStarijegIoppda(obracun.broj), core::Stil::Exclamation);
    auto *izv = new kovra::reports::FrmIzvestaji(owner);
    izv->setEkran(true);
    izv->UslovDokumenta = uslovRekapitulacije(obracun);
    izv->Prikaz(poRj ? QStringLiteral("RekapitulacijaRJ") : QStringLiteral("Rekapitulacija"), {}, {},
                core::state().FajlIzvestaja);
}

} // namespace

QString uslovRekapitulacije(const RekapObracun &obracun)
{
    return QStringLiteral("za mjesec: ") + obracun.mesec + QLatin1Char(' ') + obracun.godina + QStringLiteral(" godine");
}

void PrikaziRekapitulaciju(const RekapObracun &obracun, QWidget *owner) { prikazi(obracun, false, owner); }
void PrikaziRekapitulacijuRJ(const RekapObracun &obracun, QWidget *owner) { prikazi(obracun, true, owner); }

} // namespace kovra::recap
