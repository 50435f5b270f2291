#pragma once
// The printing commands of the main window: the single reports of
// "Iz&vestaji" (IPPO, the travel-cost tax, OPD2 by a worker range), its
// submenu "&3. Spiskovi / listići" (payroll lists, payslips, the bank
// export) and the button "Stam&pa" (the run itself).
//
// Each item first decides a report call (PozivIzvestaja): the report, its
// title and condition line, and its rows: the report's own record source
// narrowed by values bound to its placeholders, the run-line grid as it
// stands, or a query of the item's own. One runner hands the call to a new
// report window. A user's value (a worker code, a unit, a bank code) only
// ever travels as a bound value.

#include "platform/db/Recordset.h"
#include "platform/types/Value.h"

#include <QList>
#include <functional>
#include <QPair>
#include <QString>
#include <functional>

class QMenu;
class QWidget;

namespace kovra::reports { class FrmIzvestaji; }
namespace kovra::db { class Connection; }

namespace kovra::report { class DataSource; }

namespace kovra::mainwin {

class FrmMain;

// One condition on the report's own rows: column, comparison and value. The
// value is bound to the placeholder `parametar` of the report's statement.
struct UslovIzvestaja {
    QString kolona;
    QString op;                    // "=", ">=", "<="
    kovra::Value vrednost;
    QString parametar;
    bool operator==(const UslovIzvestaja &o) const
    {
        return kolona == o.kolona && op == o.op && vrednost.toString() == o.vrednost.toString()
               && parametar == o.parametar;
    }
};

struct PozivIzvestaja {
    enum class Podaci {
        Svoji,                     // the report reads its own record source
        Grid,                      // the run-line grid's recordset, filter and order as they stand
        Upit,                      // a query the item opened
    };
    QString izvestaj;
    QString naslov;                // NaslovDokumenta
    QString uslov;                 // UslovDokumenta
    bool ekran = false;            // straight to the preview
    Podaci podaci = Podaci::Svoji;
    kovra::db::RecordsetPtr rs;    // Grid and Upit
    QList<UslovIzvestaja> filter;  // Svoji
    // Values the report's expressions read by name, bound to no statement.
    QList<QPair<QString, kovra::Value>> parametri;
    // Columns the report reads beside its rows' own, worked out from each
    // row (the payslips' surtax of the payout `PrirezIsplate`).
    QList<QPair<QString, std::function<kovra::Value(const kovra::report::DataSource &, int)>>> kolone;
};

// Runs one call in a new report window over `owner`.
void pokreniIzvestaj(const PozivIzvestaja &p, QWidget *owner);
// Sets a report window up for the call (title, condition, preview, the
// bound values); the rows it hands to Prikaz: none for the report's own.
kovra::db::RecordsetPtr pripremiProzor(kovra::reports::FrmIzvestaji &w, const PozivIzvestaja &p);
// Tests: when set, calls are handed here instead of to a report window.
std::function<void(const PozivIzvestaja &)> &snimacIzvestaja();

// "za mjesec maj 2024 godine" (payroll lists, payslips).
QString uslovMeseca(const QString &godina, const QString &mesec);
// Which payout of its month run `broj` is, when the month (the run's
// `Godina`/`Mesec`) is paid in more than one run: "1. isplata (akontacija),
// datum isplate 15.11.2026", "2. isplata (konačna), datum isplate
// 10.12.2026"; a payout between them is "2. isplata". Empty for a month paid
// in one run. Runs are counted in their numbers' order.
QString opisIsplate(kovra::db::Connection &c, qint32 broj);
// Runs paid up to 2004 in a month before July print in the old layout of
// the run printout (year and month compared each on its own).
bool stariIzgledObracuna(const QString &uGodini, const QString &uMesecu);

// The handlers: the item index of "Iz&vestaji" and of its submenu.
void mnuIzv(FrmMain &f, int indeks);
void mnuSpis(FrmMain &f, int indeks);
void cmdStampa(FrmMain &f);

// Fills the submenu "&3. Spiskovi / listići", connects the report items
// of "Iz&vestaji" built here and the button "Stam&pa".
void poveziIzvestaje(FrmMain &f, QMenu *spiskovi);

} // namespace kovra::mainwin
