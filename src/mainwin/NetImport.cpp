/*
 * Reads worker codes and net pay from a workbook and adjusts each worker's payroll line until its
 * calculation yields that net. procitajUvoz turns the sheet into RedUvoza rows, uveziNeto finds
 * the line for each code, and UpisIzExcelaNeto fits it by changing Razlika and recalculating. An
 * unreadable workbook stops the import with an exception, while a bad row is only recorded in
 * IshodUvoza, whose poruka builds the closing text. The fit works on the recordset's current line,
 * so the bookmark must be set before it.
 */
#include "NetImport.h"

#include "calc/Engine.h"
#include "platform/paths/Paths.h"
#include "platform/sheet/SheetRows.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>

namespace kovra::mainwin {

using kovra::Money;
using kovra::Value;

namespace {

constexpr long kGreskaImporta = 128128;

Money iznos(const kovra::db::Recordset &rs, const char *polje)
{
    const Value v = rs.value(QString::fromLatin1(polje));
    return amountOrZero(v);
}

Money apsolutno(Money m) { return m < Money() ? -m : m; }

} // namespace

QString putanjaUvoza()
{
    // The Excel 97 workbook the operator has always saved there; a workbook
    // saved in the newer format under its own name is taken when that is
    // the only one.
    const QString xls = kovra::paths::mapPath(QStringLiteral("c:\\vudiri\\obracun.xls"));
    const QString xlsx = kovra::paths::mapPath(QStringLiteral("c:\\vudiri\\obracun.xlsx"));
    // The .xls path is returned when both files exist and also when neither does, so a missing
    // file is reported under that name.
    return !QFileInfo::exists(xls) && QFileInfo::exists(xlsx) ? xlsx : xls;
}

QString sifraIzCelije(const QString &celija)
{
    return (QStringLiteral("0000") + celija.trimmed()).right(4);
}

std::optional<Money> netoIzCelije(const QString &celija)
{
    const QString t = celija.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // A number beyond any amount is as wrong as one that is no number: that
    // row is refused, the others go on.
    try {
        // Text valid in both forms takes the C reading, because the regional one is tried only
        // after it fails. An overflow in either attempt refuses the cell.
        if (auto m = Money::parse(t, QLocale::c()))
            return m;
        return Money::parse(t, QLocale());
    } catch (const kovra::MoneyOverflow &) {
        return std::nullopt;
    }
}

QList<RedUvoza> procitajUvoz(const QString &putanja)
{
    if (!QFileInfo::exists(putanja))
        throw kovra::Error(kovra::ErrNo::FileNotFound, QStringLiteral("Ne postoji fajl ") + putanja);
    const kovra::sheet::SheetRows s = kovra::sheet::readWorkbookSheet(putanja, QStringLiteral("List1"));
    if (!s.ok)
        throw kovra::Error(kGreskaImporta, s.error);
    QList<RedUvoza> out;
    // Index 0 holds the titles. The stored number is r + 1, so index 1 is reported as sheet row 2.
    for (int r = 1; r < s.rows.size(); ++r) {
        const QStringList &red = s.rows.at(r);
        // value() gives an empty string past the end, so short rows are fine. A row with a code
        // but no net is kept, and uveziNeto then reports it as failed.
        if (red.isEmpty() || (red.value(0).trimmed().isEmpty() && red.value(1).trimmed().isEmpty()))
            continue;   // a blank row between the data
        out.append({r + 1, sifraIzCelije(red.value(0)), red.value(1)});
    }
    return out;
}

// Gross without travel and without Razlika (B0) is measured first, then the ticket price is
// restored. If the net asks for a gross of 750.00 and B0 is 700.00, Razlika becomes 50.00.
void UpisIzExcelaNeto(kovra::db::Recordset &rs, kovra::calc::Engine &e, Money neto, kovra::db::Recordset *vrsteSati)
{
    auto obracunaj = [&] {
        // A calculation that returns false becomes an exception, so uveziNeto lists the row as
        // failed instead of counting it as written.
        if (!e.ObracunajRadnika(&rs, true, vrsteSati))
            throw kovra::Error(kovra::ErrNo::InvalidUse, QStringLiteral("Obračun linije nije uspeo"));
    };
    const Money P = iznos(rs, "PutniTroskoviCena");
    rs.setValue(QStringLiteral("Razlika"), Money());
    rs.setValue(QStringLiteral("BrutoPutniTroskovi"), Money());
    rs.setValue(QStringLiteral("PutniTroskoviCena"), Money());
    obracunaj();
    const Money B0 = iznos(rs, "Bruto");
    rs.setValue(QStringLiteral("PutniTroskoviCena"), P);
    obracunaj();
    const Money N1 = e.NetoIzBruta(iznos(rs, "Bruto"));
    const Value dani = rs.value(QStringLiteral("PutniTroskoviDana"));
    // Two fares a day: 20 days at 1.50 give 60.00, which is added to the wanted net because the
    // line's Neto is compared with travel included.
    const Money T = amountOrZero(dani) * Money::fromUnits(2) * iznos(rs, "PutniTroskoviCena");
    const Money cilj = neto + T;
    // A line already within 0.50 of the target keeps Razlika at zero and needs no further
    // calculation.
    if (apsolutno(cilj - N1) < Money::fromRaw(5000))
        return;
    rs.setValue(QStringLiteral("Razlika"), (e.BrutoIzNeta(neto) - B0).round2());
    if (!T.isZero())
        rs.setValue(QStringLiteral("NetoPutniTroskovi"), T);
    obracunaj();
    const Money n = iznos(rs, "Neto");
    // Only a remainder below 0.30 is corrected. With a target of 560.00 and a result of 559.98,
    // Razlika grows by 0.02 and the line is calculated once more; a larger miss stays as it is.
    if (n == cilj || apsolutno(cilj - n) >= Money::fromRaw(3000))
        return;
    rs.setValue(QStringLiteral("Razlika"), (iznos(rs, "Razlika") + (cilj - n)).round2());
    obracunaj();
}

QString IshodUvoza::poruka() const
{
    if (nepostoje.isEmpty() && neuspeli.isEmpty())
        return QStringLiteral("Uspešno obavljen import. Upisano radnika: %1").arg(upisano);
    QString t = QStringLiteral("Import završen. Upisano radnika: %1, nema ih u obračunu: %2, neuspelo: %3.")
                    .arg(upisano)
                    .arg(nepostoje.size())
                    .arg(neuspeli.size());
    // The counts above cover all rows, but the lists stop at 30 entries: 45 missing codes are
    // counted as 45 and the first 30 named.
    if (!nepostoje.isEmpty())
        t += QStringLiteral("\nNema u obračunu: ") + nepostoje.mid(0, 30).join(QStringLiteral(", "));
    if (!neuspeli.isEmpty())
        t += QStringLiteral("\nNeuspelo: ") + neuspeli.mid(0, 30).join(QStringLiteral("; "));
    return t;
}

IshodUvoza uveziNeto(kovra::db::Recordset &rs, kovra::calc::Engine &e, const QList<RedUvoza> &redovi,
                     kovra::db::Recordset *vrsteSati)
{
    IshodUvoza ishod;
    QHash<QString, kovra::db::Bookmark> linije;
    const int f = rs.fieldIndex(QStringLiteral("Radnik"));
    // insert replaces an existing key, so a worker with several lines is represented by the last
    // one.
    for (int r = 0; r < rs.recordCount(); ++r)
        linije.insert(rs.valueAt(r, f).toString(), rs.bookmarkAt(r));
    // A code repeated in the sheet is fitted again each time: the last row decides the result, and
    // upisano counts every successful pass.
    for (const RedUvoza &red : redovi) {
        const auto it = linije.constFind(red.sifra);
        if (it == linije.constEnd()) {
            ishod.nepostoje << red.sifra;
            continue;
        }
        const auto neto = netoIzCelije(red.neto);
        if (!neto) {
            ishod.neuspeli << QStringLiteral("red %1 (%2): neispravan neto \"%3\"").arg(red.red).arg(red.sifra, red.neto);
            continue;
        }
        try {
            rs.setBookmark(it.value());
            UpisIzExcelaNeto(rs, e, *neto, vrsteSati);
            ++ishod.upisano;
        } catch (const std::exception &ex) {
            // A fit that fails midway can leave an edit pending; it is dropped before the next row
            // moves the recordset to another line.
            if (rs.editMode() != kovra::db::EditMode::None)
                rs.cancelUpdate();
            const auto *k = dynamic_cast<const kovra::Error *>(&ex);
            ishod.neuspeli << QStringLiteral("red %1 (%2): %3")
                                  .arg(red.red)
                                  .arg(red.sifra, k ? k->description() : QString::fromLocal8Bit(ex.what()));
        }
    }
    return ishod;
}

} // namespace kovra::mainwin
