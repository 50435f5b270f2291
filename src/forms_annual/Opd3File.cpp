/*
 * Turns the rows of an annual table into a filing document, as comma-separated text or as a
 * workbook. redoviOPD3 first copies the recordset into plain values, so the checks and both
 * writers work without the database. Each output holds one D record per row in list order and then
 * one Z record with the sums. The text is checked and encoded completely in memory before
 * snimiOPD3 writes it, and a failure comes back as false or an empty result with its message in
 * greska.
 */
#include "Opd3File.h"

#include "core/TekstFajl.h"
#include "platform/db/Recordset.h"
#include "platform/sheet/Sheet.h"
#include "platform/types/Amounts.h"

#include <QStringList>

namespace kovra::forms_annual {

using kovra::Money;

namespace {

// Index i here is index i of RedOPD3::iznosi and also the order of the amounts in both outputs.
// Index 0 must stay UBruto, because redoviBezRadnika prints it as the gross.
const char *const kIznosi[] = {"UBruto", "Bruto", "UPorez", "PIO", "Zdravstvo", "Nezaposleni"};

// Two decimals after a point, no grouping, whatever the regional settings.
QString iznos(const Money &m)
{
    return m.format(QStringLiteral("0.00"));
}

// Text and workbook share this form, so an invalid date ends up as an empty field in both.
QString datum(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// The sums start at zero, so an empty list still gives a valid Z record with six zero amounts.
std::array<Money, 6> zbir(const QList<RedOPD3> &redovi)
{
    std::array<Money, 6> s{};
    for (const RedOPD3 &r : redovi)
        for (size_t i = 0; i < s.size(); ++i)
            s[i] += r.iznosi[i];
    return s;
}

// The thirteen fields of a D record; the Z record has the same places,
// the worker's four empty, and a fourteenth empty field.
QStringList polja(const QString &pib, const QString &godina, const RedOPD3 *r, const std::array<Money, 6> &iznosi)
{
    QStringList f{pib, godina, r ? QStringLiteral("D") : QStringLiteral("Z")};
    if (r)
        f << r->imeIPrezime << r->jmbg << datum(r->od) << datum(r->doDana);
    else
        f << QString() << QString() << QString() << QString();
    for (const Money &m : iznosi)
        f << iznos(m);
    // 3 leading fields, 4 for the worker and 6 amounts make 13; this one makes 14, so the joined Z
    // line ends with a comma.
    if (!r)
        f << QString();
    return f;
}

// A comma, a quote, a line break or any other control character (NUL, TAB,
// the end-of-file mark 0x1A …) would break the unquoted line.
bool lomiZapis(const QString &s)
{
    // Letters above 0x7F pass here; whether the code page has them is decided when csvOPD3 encodes
    // the record.
    for (const QChar c : s)
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

QString opisReda(int broj, const RedOPD3 &r)
{
    // simplified() folds line breaks, so a row refused for a break in its name still takes one
    // line of the message.
    return QStringLiteral("red %1 (%2)").arg(broj).arg(r.imeIPrezime.simplified());
}

} // namespace

QList<RedOPD3> redoviOPD3(kovra::db::Recordset &rs)
{
    QList<RedOPD3> out;
    const int n = rs.recordCount();
    // Fields are found by name, so the column order of the query does not matter.
    auto f = [&](const char *name) { return rs.fieldIndex(QString::fromLatin1(name)); };
    const int ime = f("ImeiPrezime"), jmbg = f("JMBG"), od = f("PeriodOd"), doDana = f("PeriodDo");
    // A null or empty date becomes an invalid QDate, which datum later writes as an empty field.
    auto dan = [](const kovra::Value &v) { return v.isNullOrEmpty() ? QDate() : v.toDate(); };
    for (int row = 0; row < n; ++row) {
        RedOPD3 r;
        r.imeIPrezime = rs.valueAt(row, ime).toString();
        r.jmbg = rs.valueAt(row, jmbg).toString().trimmed();
        r.od = dan(rs.valueAt(row, od));
        r.doDana = dan(rs.valueAt(row, doDana));
        for (size_t i = 0; i < r.iznosi.size(); ++i) {
            const kovra::Value v = rs.valueAt(row, f(kIznosi[i]));
            r.iznosi[i] = amountOrZero(v);
        }
        out << r;
    }
    return out;
}

QStringList redoviBezRadnika(const QList<RedOPD3> &redovi)
{
    QStringList out;
    for (int i = 0; i < redovi.size(); ++i) {
        const RedOPD3 &r = redovi.at(i);
        // Both must be blank: a row with a JMBG but no name is not listed.
        if (r.imeIPrezime.trimmed().isEmpty() && r.jmbg.trimmed().isEmpty())
            out << QStringLiteral("red %1: bruto %2").arg(i + 1).arg(iznos(r.iznosi[0]));
    }
    return out;
}

QByteArray csvOPD3(const QString &firmaPib, const QString &godina, const QList<RedOPD3> &redovi, QString *greska)
{
    // Nothing is quoted in this format: a comma or a line break inside a
    // field would shift the fields after it, so such rows are refused.
    QStringList lose;
    // These two stand in every record, so they are checked once and reported on a line of their
    // own.
    if (lomiZapis(firmaPib) || lomiZapis(godina))
        lose << QStringLiteral("PIB poslodavca ili godina");
    // The loop goes on after the first bad row, so that one message lists them all.
    for (int i = 0; i < redovi.size(); ++i)
        if (lomiZapis(redovi.at(i).imeIPrezime) || lomiZapis(redovi.at(i).jmbg))
            lose << opisReda(i + 1, redovi.at(i));
    if (!lose.isEmpty()) {
        if (greska)
            *greska = QStringLiteral("Podaci nisu snimljeni: polja fajla za slanje ne smiju sadržati zarez, navodnik, "
                                     "prelom reda ni kontrolne znakove. Ispravite:\n")
                      + lose.join(QLatin1Char('\n'));
        return {};
    }
    QByteArray out;
    // Appends one whole record or nothing; koji names the record in the message when a character
    // cannot be encoded.
    auto zapis = [&](const QStringList &f, const QString &koji) -> bool {
        const auto bytes = kovra::core::uWindows1250(f.join(QLatin1Char(',')) + QStringLiteral("\r\n"));
        if (!bytes) {
            if (greska)
                *greska = QStringLiteral("Podaci nisu snimljeni: %1 ima znak koji se ne može zapisati u kodnoj strani "
                                         "Windows-1250.")
                              .arg(koji);
            return false;
        }
        out += *bytes;
        return true;
    };
    for (int i = 0; i < redovi.size(); ++i) {
        const RedOPD3 &r = redovi.at(i);
        QString koji = opisReda(i + 1, r);
        // opisReda begins in small letters for use in a list; here it opens a clause, so "red 3"
        // becomes "Red 3".
        koji[0] = koji.at(0).toUpper();
        if (!zapis(polja(firmaPib, godina, &r, r.iznosi), koji))
            return {};
    }
    // The sums are taken from the Money values, not from the formatted texts, and are written even
    // when there are no rows.
    if (!zapis(polja(firmaPib, godina, nullptr, zbir(redovi)), QStringLiteral("Zbirni red")))
        return {};
    return out;
}

bool jeRadnaSveska(const QString &putanja)
{
    return putanja.endsWith(QLatin1String("xls")) || putanja.endsWith(QLatin1String("xlsx"));
}

QString imeRadneSveske(const QString &putanja)
{
    // "a.xls" becomes "a.xlsx", while "a.xlsx" does not end in "xls" and stays as it is.
    return putanja.endsWith(QLatin1String("xls")) ? putanja + QLatin1Char('x') : putanja;
}

bool snimiOPD3(const QString &putanja, const QString &firmaPib, const QString &godina, const QList<RedOPD3> &redovi,
               QString *greska)
{
    // The checks of csvOPD3 are not run for a workbook, where a comma or quote inside a cell
    // separates nothing.
    if (jeRadnaSveska(putanja)) {
        // Texts stay texts: the tax numbers keep their leading zeros.
        kovra::sheet::Sheet sh;
        auto stil = [&](const QString &format) {
            kovra::sheet::CellStyle s;
            s.numberFormat = format;
            return sh.addStyle(s);
        };
        const int tekst = stil(QStringLiteral("@"));
        const int broj = stil(QStringLiteral("0.00"));
        int row = 0;
        // Writes one record at the shared row counter and moves it on, so the calls must come in
        // file order; a null r writes the Z record and leaves columns 3 to 6 unset.
        auto red = [&](const RedOPD3 *r, const std::array<Money, 6> &iznosi) {
            sh.setCell(row, 0, firmaPib, tekst);
            sh.setCell(row, 1, godina.toInt());
            sh.setCell(row, 2, r ? QStringLiteral("D") : QStringLiteral("Z"), tekst);
            if (r) {
                sh.setCell(row, 3, r->imeIPrezime, tekst);
                sh.setCell(row, 4, r->jmbg, tekst);
                sh.setCell(row, 5, datum(r->od), tekst);
                sh.setCell(row, 6, datum(r->doDana), tekst);
            }
            // The six amounts take columns 7 to 12, which gives the 13 columns widened below.
            for (size_t i = 0; i < iznosi.size(); ++i)
                sh.setCell(row, 7 + int(i), iznosi[i].toDouble(), broj);
            ++row;
        };
        for (const RedOPD3 &r : redovi)
            red(&r, r.iznosi);
        red(nullptr, zbir(redovi));
        for (int c = 0; c < 13; ++c)
            sh.column(c).optimalWidth = true;
        return kovra::sheet::writeXlsx(sh, imeRadneSveske(putanja), greska);
    }
    const QByteArray bytes = csvOPD3(firmaPib, godina, redovi, greska);
    // A successful build holds at least the Z record, so an empty result can only mean failure,
    // with greska already set.
    if (bytes.isEmpty())
        return false;
    return kovra::core::snimiCeoFajl(putanja, bytes, greska);
}

} // namespace kovra::forms_annual
