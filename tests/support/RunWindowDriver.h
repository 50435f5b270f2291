#pragma once
// Test support: driving the main window's run as the operator does.

#include "GridDriver.h"

#include "core/Dialogs.h"
#include "mainwin/HeaderFields.h"
#include "mainwin/MainWindow.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Recordset.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDate>
#include <QLineEdit>
#include <QString>

namespace kovra::test {

// Types into a header box and leaves it; false when the box refuses the text.
inline bool upisiUZaglavlje(mainwin::FrmMain &w, int polje, const QString &tekst)
{
    QLineEdit *b = w.txtObr(polje);
    b->setText(tekst);
    b->setModified(true);
    return w.potvrdiPolje(polje);
}

// Types the year and month of a new run and its period ("Za period:"), as
// the operator does when the run is for another month than the one the new
// header proposes (the month of a new run moves its period and fund with it;
// the period is typed as well, as a careful operator checks it). False when a
// box refuses its text.
inline bool upisiMesecIPeriod(mainwin::FrmMain &w, const QString &godina, const QString &mesec)
{
    const QDate od(godina.toInt(), mesec.toInt(), 1);
    if (!od.isValid())
        return false;
    const QString format = QStringLiteral("dd.MM.yyyy");
    return upisiUZaglavlje(w, 0, godina) && upisiUZaglavlje(w, 1, mesec)
           && upisiUZaglavlje(w, 12, od.toString(format))
           && upisiUZaglavlje(w, 13, od.addMonths(1).addDays(-1).toString(format));
}

// The month a new run is paid in, as the clerk settles it: a payment date in
// that month typed into "Datum Isplate" and, when the run would be filed
// under another month, the answer to the save's question "Mjesec isplate"
// queued (the payment date's month). The header is saved next. False when
// the box refuses the date.
inline bool upisiDatumIsplate(mainwin::FrmMain &w, const QDate &d)
{
    if (!d.isValid() || !upisiUZaglavlje(w, mainwin::PoljeDatumaIsplate, d.toString(QStringLiteral("dd.MM.yyyy"))))
        return false;
    if (w.rs0->value(QStringLiteral("UGodini")).toString().trimmed().toInt() != d.year()
        || w.rs0->value(QStringLiteral("UMesecu")).toString().trimmed().toInt() != d.month())
        core::DialogScript::answer(core::Odgovor::Yes);
    return true;
}
// The same with the tenth of the month.
inline bool upisiMesecIsplate(mainwin::FrmMain &w, const QString &godina, const QString &mesec)
{
    return upisiDatumIsplate(w, QDate(godina.toInt(), mesec.toInt(), 10));
}

// The main window on run `broj`, as the operator steps to it; false when
// the window has no such run.
inline bool naObracun(mainwin::FrmMain &w, int broj)
{
    w.rs0->moveFirst();
    while (!w.rs0->eof() && w.broj != broj)
        w.rs0->moveNext();
    QCoreApplication::processEvents();
    return w.broj == broj;
}

// A new run of `godina`/`mesec` made in the main window as the operator
// makes it: "Novi" for a new header, the month and its period, the hours
// fund `fond` in both of its boxes, the base ("Osnovica:") `osnovica`, the
// payment date `isplata` (the save's question "Mjesec isplate", when the
// header proposed another month, answered with the date's month), "Novi"
// again to save the header and fill its lines. Answers queued before the
// payment date are dropped. Returns the run's number, -1 when a box refused
// its text.
inline int noviObracun(mainwin::FrmMain &w, const QString &godina, const QString &mesec, int fond, const QDate &isplata,
                       const QString &osnovica = QStringLiteral("250"))
{
    w.NoviObracun();
    if (!upisiMesecIPeriod(w, godina, mesec) || !upisiUZaglavlje(w, 8, QString::number(fond)) ||
        !upisiUZaglavlje(w, 9, QString::number(fond)) || !upisiUZaglavlje(w, 4, osnovica))
        return -1;
    core::DialogScript::start();
    if (!upisiDatumIsplate(w, isplata))
        return -1;
    w.NoviObracun();
    return w.broj;
}

// The row of the worker's line in the run-line grid, or -1.
inline int redRadnika(mainwin::FrmMain &w, const QString &radnik)
{
    auto *rs = w.rsStavke.get();
    const int f = rs->fieldIndex(QStringLiteral("Radnik"));
    for (int r = 0; r < rs->recordCount(); ++r)
        if (rs->valueAt(r, f).toString() == radnik)
            return r;
    return -1;
}

// Types `vrednost` into the worker's line of the run-line grid, in the
// column showing the line's field `polje` ("RedovanRadSati", "UplacenPorez":
// the program names its grid's columns by the fields of Obracun), as the
// operator does; false when the grid has no such column, the worker no line
// or the grid refuses the value.
inline bool upisiUGrid(mainwin::FrmMain &w, const QString &radnik, const QString &polje, const QVariant &vrednost)
{
    const int r = redRadnika(w, radnik);
    const int kolona = kolonaPolja(w.grid(), polje);
    if (r < 0 || kolona < 0)
        return false;
    w.grid()->setCurrentRow(r);
    auto *model = w.grid()->gridModel();
    const bool ok = model->setData(model->index(r, kolona), vrednost, Qt::EditRole);
    // The window works the line out again on the message the grid posts.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return ok;
}

// Run `broj` closed ("Zaključi") or reopened, the reopening's question
// answered yes; true when the run's stored flag is then `zakljucen`.
inline bool zakljuciIliOtvori(mainwin::FrmMain &w, int broj, bool zakljucen)
{
    core::DialogScript::start();
    if (!naObracun(w, broj))
        return false;
    if (!zakljucen)
        core::DialogScript::answer(core::Odgovor::Yes);
    w.ZakljuciObracun();
    return w.rs0->value(QStringLiteral("Zakljucen")).toBool() == zakljucen;
}

// A new run of `godina`/`mesec` made in the main window as the clerk makes
// it: its period, the month's fund of hours, `sati` hours of regular work
// for everyone, the header's base `osnovica`, paid in `uGodini`/`uMesecu`
// (and on `datum` when one is given), the statutory rate changes declined
// when offered. The run's number, or -1 when a box refused its text.
inline int noviObracun(mainwin::FrmMain &w, const QString &godina, const QString &mesec, int fond, int sati,
                       const QString &osnovica, const QString &uGodini, const QString &uMesecu,
                       const QDate &datum = {})
{
    core::DialogScript::start();
    core::DialogScript::answer(core::Odgovor::No, 5);
    w.NoviObracun();
    if (!upisiMesecIPeriod(w, godina, mesec) || !upisiUZaglavlje(w, 8, QString::number(fond)) ||
        !upisiUZaglavlje(w, 9, QString::number(sati)) || !upisiUZaglavlje(w, 4, osnovica) ||
        !upisiUZaglavlje(w, mainwin::PoljeGodineIsplate, uGodini) ||
        !upisiUZaglavlje(w, mainwin::PoljeMesecaIsplate, uMesecu) ||
        (datum.isValid() &&
         !upisiUZaglavlje(w, mainwin::PoljeDatumaIsplate, datum.toString(QStringLiteral("dd.MM.yyyy")))))
        return -1;
    w.NoviObracun();
    return w.broj;
}

} // namespace kovra::test
