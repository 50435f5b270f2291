#pragma once
// The return as a file for sending: one D record per item and a closing Z
// record with the nine sums, as comma-separated text (Windows-1250, CR LF)
// or as a workbook with the same eighteen columns.

#include "platform/types/Money.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <array>

namespace kovra::db { class Recordset; }

namespace kovra::returns {

struct RedIzvoza {
    QString pib, prezimeIIme;
    int osnov = 0;
    QDate od, doDan;
    // Bruto, Porez, PIO, Zdravstvo, Nezaposleni, PPIO, PZdravstvo, PNezaposleni, PFondRada.
    std::array<kovra::Money, 9> iznosi{};
};

// The rows of an item recordset, in its order and through its filter. The
// tax is stated once: a worker who has a basis-97 item has his whole tax on
// it, so his items of the `skalirani` bases go out without tax. Items of one
// worker, basis and period (a month paid in several runs) make one row, their
// amounts summed, where the first of them stands.
QList<RedIzvoza> redoviIzvoza(kovra::db::Recordset &stavke, const QSet<int> &skalirani);

// The comma-separated text. A field holding a comma, a quote, CR or LF is
// quoted (quotes doubled); every other field goes out as it stands. Empty
// with `greska` set when a character cannot be written in Windows-1250.
QByteArray csvIOPPD(const QString &firmaPib, const QString &godina, const QString &mesec,
                    const QList<RedIzvoza> &redovi, QString *greska);
// Writes the text or (a name ending in "xlsx") the workbook; the file
// appears only when complete. False with `greska` set on failure.
bool snimiIzvozIOPPD(const QString &putanja, const QString &firmaPib, const QString &godina, const QString &mesec,
                     const QList<RedIzvoza> &redovi, QString *greska);

} // namespace kovra::returns
