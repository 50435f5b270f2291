#pragma once
// Import of net pay from a spreadsheet: sheet "List1", first row titles,
// column 1 the worker code, column 2 the net pay without travel costs. Each
// line found is fitted so that the line calculation gives that net: the
// extra gross goes into Razlika.

#include "platform/db/Recordset.h"
#include "platform/types/Money.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace kovra::calc { class Engine; }

namespace kovra::mainwin {

// The fixed workbook of the import: c:\vudiri\obracun.xls, or obracun.xlsx
// beside it when only that one is there.
QString putanjaUvoza();

// "7" -> "0007", "12345" -> "2345", "" -> "0000".
QString sifraIzCelije(const QString &celija);

struct RedUvoza {
    int red = 0;          // row of the sheet, 1-based (the title row is 1)
    QString sifra;        // worker code
    QString neto;         // the net cell as read
};

// The data rows of sheet "List1" of an .xls (Excel 97-2003) or .xlsx
// workbook, whichever the file holds. Throws kovra::Error
// with a message for the operator when the file cannot be read.
QList<RedUvoza> procitajUvoz(const QString &putanja);

// A net cell as an amount: the file's own number form first, then the
// user's regional form. nullopt for an empty or non-numeric cell.
std::optional<kovra::Money> netoIzCelije(const QString &celija);

// Fits the line `rs` stands on to the net `neto` (without travel costs) and
// saves it; at most four calculations of the line. Errors reach the caller.
void UpisIzExcelaNeto(kovra::db::Recordset &rs, kovra::calc::Engine &e, kovra::Money neto,
                      kovra::db::Recordset *vrsteSati);

struct IshodUvoza {
    int upisano = 0;
    QStringList nepostoje;                 // codes with no line in the run
    QStringList neuspeli;                  // "row: why" of the rows that failed
    QString poruka() const;                // the closing message
};

// Fits every row whose worker has a line in `rs` (found wherever it stands
// in the run). Rows without a line or whose fit fails are counted and the
// import goes on.
IshodUvoza uveziNeto(kovra::db::Recordset &rs, kovra::calc::Engine &e, const QList<RedUvoza> &redovi,
                     kovra::db::Recordset *vrsteSati);

} // namespace kovra::mainwin
