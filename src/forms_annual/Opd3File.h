#pragma once
// The OPD3 filing file: one D record per worker of the year and a closing Z
// record with the sums of the six amounts, as comma-separated text in
// Windows-1250 (every record ends with CR LF, no field is quoted, as the tax
// administration reads it) or as a workbook with the same cells.
//
//   const auto redovi = redoviOPD3(*rs);
//   QString greska;
//   if (!snimiOPD3(putanja, pib, godina, redovi, &greska)) ... show greska

#include "platform/types/Money.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>

namespace kovra::db {
class Recordset;
}

namespace kovra::forms_annual {

struct RedOPD3 {
    QString imeIPrezime, jmbg;
    QDate od, doDana;   // invalid: empty
    // UBruto, Bruto, UPorez, PIO, Zdravstvo, Nezaposleni; an empty amount is 0.
    std::array<kovra::Money, 6> iznosi{};
};

// The rows of an OPD23 recordset, in its order.
QList<RedOPD3> redoviOPD3(kovra::db::Recordset &rs);

// The rows that would make a D record without a name and a JMBG (lines of
// workers no longer in the register gather in one such row), each named
// by its place in the file and its gross ("red 3: bruto 1234.00"); the tax
// administration cannot match them to anyone.
QStringList redoviBezRadnika(const QList<RedOPD3> &redovi);

// The text file's bytes. Refused (empty result, `greska` set) when a field
// holds a comma, CR or LF (the format has no quoting: every such row is
// named), or a character Windows-1250 cannot write (the row is named).
QByteArray csvOPD3(const QString &firmaPib, const QString &godina, const QList<RedOPD3> &redovi, QString *greska);

// Is this name one for the workbook? A name ending in "xls" or "xlsx"
// (small letters, as the save dialog gives them).
bool jeRadnaSveska(const QString &putanja);
// The name the workbook is written under: an ".xls" name gets the ".xlsx"
// of the format written.
QString imeRadneSveske(const QString &putanja);

// Writes the text file, or the workbook for a workbook name (`jeRadnaSveska`,
// under `imeRadneSveske`). The file appears only when complete, replacing
// an older one whole. False with `greska` set on failure.
bool snimiOPD3(const QString &putanja, const QString &firmaPib, const QString &godina, const QList<RedOPD3> &redovi,
               QString *greska);

} // namespace kovra::forms_annual
