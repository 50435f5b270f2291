/*
 * Turns a data grid into a spreadsheet sheet, in an Excel layout with variants or in a Calc
 * layout, and makes up the path for the exported file. Both layouts work in two passes: the first
 * settles a style and a way of converting values for each column, from its caption and grid format
 * and, for Excel, the type of its field; the second writes the cells by those decisions. The
 * caption rules are tried in order and the first match wins, so moving a rule can change the
 * format of a column.
 */
#include "GridExport.h"

#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/NumberFormat.h"
#include "platform/db/Command.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace kovra::grid {

using kovra::datagrid::DataGrid;
using kovra::sheet::CellStyle;
using kovra::sheet::HAlign;
using kovra::sheet::Sheet;
namespace AdoType = kovra::db::AdoType;

namespace {

bool isNum(const QVariant &v) { return kovra::datagrid::isNumericVariant(v); }

// Texts as a spreadsheet cell would hold them: line breaks kept, nothing else touched.
QVariant asText(const DataGrid *g, int row, int col, const QVariant &raw)
{
    if (!raw.isValid() || raw.isNull())
        return {};
    if (raw.typeId() == QMetaType::QString)
        return raw;
    // Anything that is not a text yet goes out as the grid displays it, with the column's own
    // formatting.
    return g->cellText(row, col);
}

QString fontName(const QFont &f)
{
    // The old grids' default face has no match here; the exports always used Arial for it.
    if (f.family().compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Arial");
    // The face the grid really shows: a generic family such as Qt's default
    // "Sans Serif" names no font a spreadsheet program could find.
    const QString shown = QFontInfo(f).family();
    static const QStringList generic{QStringLiteral("Sans Serif"), QStringLiteral("sans-serif"),
                                     QStringLiteral("Sans"), QStringLiteral("Serif"), QStringLiteral("serif"),
                                     QStringLiteral("Monospace"), QStringLiteral("monospace")};
    if (shown.isEmpty() || generic.contains(shown, Qt::CaseInsensitive))
        return QStringLiteral("Arial");
    return shown;
}

// A number that arrived as text in a number column becomes a number; any
// other value is left as it is.
QVariant numberFromText(const QVariant &val)
{
    double d = 0;
    if (val.typeId() == QMetaType::QString && kovra::datagrid::parseUserNumber(val.toString(), &d))
        return d;
    return val;
}

double fontSize(const QFont &f)
{
    // A font sized in pixels reports a point size of -1; QFontInfo then gives the size really
    // used.
    return f.pointSizeF() > 0 ? f.pointSizeF() : QFontInfo(f).pointSizeF();
}

// Grid widths are pixels; the old exports worked in twips (15 to a pixel).
double twips(int px) { return px * 15.0; }

QString columnLetters(int k)
{
    // k counts from 0. Letters have no zero digit, hence the n - 1 in both steps: 25 gives Z, 26
    // gives AA, and 27 starts with n = 28, takes B, goes on with n = 1 and takes A, giving AB.
    QString s;
    int n = k + 1;
    while (n > 0) {
        const int r = (n - 1) % 26;
        s.prepend(QChar('A' + r));
        n = (n - 1) / 26;
    }
    return s;
}

} // namespace

// What a cell gets: an amount computed in floating point (a sum of the
// embedded engine) without its noise, 68.18 and not 68.18000000000001; the
// program's amounts have no more than four decimals, so fifteen digits keep
// every real one.
QVariant cistaVrijednost(const QVariant &val)
{
    if (val.typeId() == QMetaType::Double || val.typeId() == QMetaType::Float) {
        const double d = val.toDouble();
        if (std::isfinite(d))
            return QString::number(d, 'g', 15).toDouble();
    }
    return val;
}

bool celobrojniTip(int tip)
{
    return tip == AdoType::Integer || tip == AdoType::SmallInt || tip == AdoType::TinyInt
           || tip == AdoType::UnsignedTinyInt || tip == AdoType::BigInt;
}

// Captions are tested before the grid's format, and that before the word IZNOS: a caption "Iznos"
// with grid format "#,##0.00" keeps the thousands separator, while without a grid format it gets
// "0.00".
PraviloFormata excelPraviloNatpisa(const QString &natpis, const QString &formatGrida, ExcelVarijanta v)
{
    PraviloFormata p;
    const QString u = natpis.toUpper();
    auto set = [&](const QString &f, HAlign a) {
        p.pogodak = true;
        p.format = f;
        p.poravnanje = a;
        return p;
    };
    // Must stay ahead of the "JM" prefix test below, which would also match and give plain text.
    // Thirteen zeros show a shorter number with its leading zeros: 12345 as 0000000012345.
    if (u == QLatin1String("JMBG"))
        return set(QString(13, QLatin1Char('0')), HAlign::Left);
    QStringList rule2{QStringLiteral("ARTIKAL"), QStringLiteral("SIFRA"), QStringLiteral("OBJEKAT"), QStringLiteral("INVBROJ")};
    if (v == ExcelVarijanta::Staro)
        rule2 << QStringLiteral("SIFRA OSNOVA");
    // The prefix tests compare the caption as written.
    if (rule2.contains(u) || natpis.startsWith(QLatin1String("NAZIV")) || natpis.startsWith(QLatin1String("JM")))
        return set(QStringLiteral("@"), HAlign::Left);
    // The "0" format shows all the digits of a long code, where a general format would switch to
    // an exponent.
    if (u == QLatin1String("BARKOD"))
        return set(QStringLiteral("0"), HAlign::Left);
    const QString fourth = v == ExcelVarijanta::St ? QStringLiteral("PARTIJA") : QStringLiteral("RADNIK");
    if (u == QLatin1String("PARTNER") || u == QLatin1String("KONTO") || u == QLatin1String("ANALITIKA") || u == fourth)
        return set(QStringLiteral("@"), HAlign::Left);
    if (u == QLatin1String("ID")) {
        // A match without a format: it ends the search, so an ID column does not pick up decimals
        // from the grid's format further down.
        p.pogodak = true;
        p.bezFormata = true;
        return p;
    }
    QStringList rule6{QStringLiteral("0.00"), QStringLiteral("#,##0.00"), QStringLiteral("Fixed")};
    if (v != ExcelVarijanta::St)
        rule6 << QStringLiteral("0.000") << QStringLiteral("#,##0.000") << QStringLiteral("0.0");
    // "Fixed" is a format name and not a digit pattern, so it is written out as two decimals.
    if (rule6.contains(formatGrida))
        return set(formatGrida == QLatin1String("Fixed") ? QStringLiteral("0.00") : formatGrida, HAlign::Right);
    if (u.contains(QLatin1String("IZNOS")))
        return set(QStringLiteral("0.00"), HAlign::Right);
    return p;
}

PraviloFormata calcPraviloNatpisa(const QString &natpis, const QString &formatGrida, int sirinaSifrePartnera)
{
    PraviloFormata p;
    const QString u = natpis.toUpper();
    auto set = [&](const QString &f, HAlign a) {
        p.pogodak = true;
        p.format = f;
        p.poravnanje = a;
        return p;
    };
    if (u == QLatin1String("JMBG"))
        return set(QString(13, QLatin1Char('0')), HAlign::Left);
    if (u == QLatin1String("ARTIKAL") || u == QLatin1String("SIFRA") || u == QLatin1String("OBJEKAT")
        || u == QLatin1String("INVBROJ") || natpis.startsWith(QLatin1String("NAZIV")) || natpis.startsWith(QLatin1String("JM")))
        return set(QString(), HAlign::Left);
    if (u == QLatin1String("BARKOD"))
        return set(QString(13, QLatin1Char('0')), HAlign::Left);
    if (u == QLatin1String("KONTO"))
        return set(QStringLiteral("@"), HAlign::General);
    // Codes are padded to the given width: with 6, code 123 shows as 000123. A width of zero or
    // less still gives one digit, never an empty format.
    if (u == QLatin1String("PARTNER") || u == QLatin1String("ANALITIKA"))
        return set(QString(qMax(1, sirinaSifrePartnera), QLatin1Char('0')), HAlign::Left);
    if (u == QLatin1String("ID")) {
        p.pogodak = true;
        p.bezFormata = true;
        return p;
    }
    if (formatGrida == QLatin1String("0.00") || formatGrida == QLatin1String("#,##0.00") || formatGrida == QLatin1String("Fixed"))
        return set(QStringLiteral("0.00"), HAlign::Right);
    // calcList reads "General" as a mark for a number column and writes no number format for it.
    if (u.contains(QLatin1String("IZNOS")))
        return set(QStringLiteral("General"), HAlign::Right);
    if (u.contains(QLatin1String("DATUM")) || u.contains(QLatin1String("VALUTA")))
        return set(QStringLiteral("dd.mm.yyyy"), HAlign::Right);
    return p;
}

// Captions stand in row 4 and data from row 5, counted from 0; the totals formula relies on these
// positions. Columns are placed by their order in the export list, so the sheet has no gaps.
Sheet excelList(const IzvozUlaz &ulaz, ExcelVarijanta v)
{
    Sheet s;
    DataGrid *g = ulaz.grid;
    // Without a field-type lookup each type below is -1: the St variant then treats every column
    // as text, and the others neither convert texts to numbers nor add totals.
    const bool imaRs = bool(ulaz.tipPolja);
    const int plain = s.addStyle(CellStyle{});
    s.setCell(0, 0, ulaz.firma.naziv, plain);
    s.setCell(1, 0, ulaz.firma.mesto + QLatin1Char(',') + ulaz.firma.adresa, plain);
    if (!ulaz.naslov.isEmpty()) {
        CellStyle t;
        t.fontSize = 18;
        s.setCell(3, 0, ulaz.naslov, s.addStyle(t));
    }
    const QList<int> cols = g->exportColumns();
    const int n = g->rowCount();
    struct Kolona {
        int gridCol;
        QString format;
        HAlign align = HAlign::General;
        // tekst sends values through asText; proba then tries to read texts as numbers and, in the
        // PL variant, gives the column a total. Both may be set.
        bool tekst = false;
        bool proba = false;
        int stil = -1;
    };
    QList<Kolona> kolone;
    for (int k = 0; k < cols.size(); ++k) {
        const kovra::datagrid::DataGridColumn *c = g->column(cols[k]);
        Kolona kol;
        kol.gridCol = cols[k];
        const PraviloFormata p = excelPraviloNatpisa(c->caption(), c->numberFormat(), v);
        if (p.pogodak && !p.bezFormata) {
            kol.format = p.format;
            kol.align = p.poravnanje;
        }
        // Field-type rules, when the column shows a field of the bound recordset.
        const int tip = imaRs && !c->dataField().isEmpty() ? ulaz.tipPolja(c->dataField()) : -1;
        if (v == ExcelVarijanta::St) {
            // This variant marks wide-text fields and every column whose field it cannot look up.
            kol.tekst = tip == AdoType::VarWChar || tip < 0;
        } else if (tip >= 0) {
            if (tip == AdoType::VarWChar || (v == ExcelVarijanta::Staro && tip == AdoType::VarChar))
                kol.tekst = true;
            const bool novac = tip == AdoType::Currency || (v == ExcelVarijanta::Staro && tip == AdoType::Decimal);
            // Replaces what the caption rule chose, but only where the grid column has no format
            // of its own.
            if (novac && c->numberFormat().isEmpty()) {
                kol.format = QStringLiteral("0.00");
                kol.align = HAlign::Right;
            }
        }
        // A count is a whole number, whatever decimals the grid shows it with.
        if (celobrojniTip(tip) && !kol.format.isEmpty() && kol.format != QLatin1String("@")
            && kol.format.contains(QLatin1Char('.')))
            kol.format = kol.format.contains(QLatin1Char(',')) ? QStringLiteral("#,##0") : QStringLiteral("0");
        if (kol.format == QLatin1String("@"))
            kol.tekst = true;
        // Has to follow the whole-number step above, as it looks at the final format: for an
        // integer field "#,##0.00" has become "#,##0" and still counts by its comma, while "0.00"
        // has become "0" and does not.
        kol.proba = v != ExcelVarijanta::St && imaRs
                    && (kol.format.contains(QLatin1Char('.')) || kol.format.contains(QLatin1Char(',')));
        CellStyle st;
        st.numberFormat = kol.format;
        st.align = kol.align;
        const QFont f = c->font();
        st.fontName = fontName(f);
        st.fontSize = fontSize(f);
        kol.stil = s.addStyle(st);
        CellStyle head = st;
        head.greyFill = true;
        head.wrap = true;
        s.setCell(4, k, c->caption(), s.addStyle(head));
        kovra::sheet::Column &sc = s.column(k);
        sc.style = kol.stil;
        // The width is kept to two decimals: 80 pixels are 1200 twips, and 1200 / 110 gives 10.91.
        sc.width = qRound(twips(c->width()) / 110.0 * 100.0) / 100.0;
        kolone << kol;
    }
    for (int r = 0; r < n; ++r) {
        for (int k = 0; k < kolone.size(); ++k) {
            const Kolona &kol = kolone[k];
            const kovra::datagrid::DataGridColumn *c = g->column(kol.gridCol);
            // A column with value items exports the text shown in the grid, not the stored value
            // behind it.
            QVariant val = c->valueItems().isEmpty() ? g->cellValue(r, kol.gridCol) : QVariant(g->cellText(r, kol.gridCol));
            if (kol.tekst)
                val = asText(g, r, kol.gridCol, val);
            // Numbers that arrive as text become numbers in a number column,
            // also where the field itself is text.
            if (kol.proba)
                val = numberFromText(val);
            s.setCell(5 + r, k, cistaVrijednost(val));
        }
    }
    if (v == ExcelVarijanta::PL) {
        // A totals row under the data of every probed column.
        for (int k = 0; k < kolone.size(); ++k) {
            if (!kolone[k].proba)
                continue;
            double sum = 0;
            for (int r = 0; r < n; ++r)
                if (const auto *cell = s.cell(5 + r, k); cell && isNum(cell->value))
                    sum += cell->value.toDouble();
            // The formula counts rows from 1: with three data rows, column C gets =SUM(C6:C8) in
            // row 9. The sum worked out above goes in as the formula's value and skips cells that
            // are not numbers, as SUM does.
            const QString L = columnLetters(k);
            s.setFormula(5 + n, k, QStringLiteral("=SUM(%1%2:%1%3)").arg(L).arg(6).arg(n + 5),
                         cistaVrijednost(sum).toDouble());
        }
    }
    s.setZoom(90);
    return s;
}

// Unlike excelList, this uses no field types, writes captions in row 5 and data from row 6, and
// places each column by its grid index. Both passes must use that same index.
Sheet calcList(const IzvozUlaz &ulaz)
{
    Sheet s;
    DataGrid *g = ulaz.grid;
    const int plain = s.addStyle(CellStyle{});
    s.setCell(0, 0, ulaz.firma.naziv, plain);
    s.setCell(1, 0, ulaz.firma.mesto + QLatin1Char(',') + ulaz.firma.adresa, plain);
    if (!ulaz.naslov.isEmpty())
        s.setCell(3, 0, ulaz.naslov, plain);
    const QList<int> cols = g->exportColumns();
    const int n = g->rowCount();
    QHash<int, int> stilKolone;
    QSet<int> brojKolone;   // number columns: a number arriving as text becomes a number
    for (int I : cols) {
        const kovra::datagrid::DataGridColumn *c = g->column(I);
        // Captions and data sit under the grid column's own index, hidden columns leaving a gap.
        s.setCell(5, I, c->caption(), plain);
        const PraviloFormata p = calcPraviloNatpisa(c->caption(), c->numberFormat(), ulaz.sirinaSifrePartnera);
        int st = -1;
        if (p.pogodak && !p.bezFormata && (!p.format.isEmpty() || p.poravnanje != HAlign::General)) {
            CellStyle cs;
            // The sheet gets an empty format for "General"; the number-column test below still
            // reads p.format, so these columns have their texts converted all the same.
            cs.numberFormat = p.format == QLatin1String("General") ? QString() : p.format;
            cs.align = p.poravnanje;
            st = s.addStyle(cs);
        }
        stilKolone.insert(I, st);
        if (p.pogodak && !p.bezFormata && (p.format == QLatin1String("0.00") || p.format == QLatin1String("General")))
            brojKolone.insert(I);
        kovra::sheet::Column &sc = s.column(I);
        sc.style = st;
        if (I == 0) {
            // The grid's width in twips times 1.4 gives the sheet's width in hundredths of a millimetre.
            const double cm = twips(c->width()) * 1.4 / 1000.0;
            // For 100 pixels: 1500 twips, 2.1 cm, a width of about 11.05.
            sc.width = cm / 0.19;
        } else {
            sc.optimalWidth = true;
            int chars = c->caption().size();
            // Only the first 2000 rows are measured, which bounds the work on a long grid. A
            // longest text of 10 characters gives a width of 12, and nothing goes above 60.
            for (int r = 0; r < n && r < 2000; ++r)
                chars = qMax(chars, int(g->cellText(r, I).size()));
            sc.width = qMin(60, chars + 2);
        }
    }
    for (int r = 0; r < n; ++r) {
        for (int I : cols) {
            const kovra::datagrid::DataGridColumn *c = g->column(I);
            QVariant val = c->valueItems().isEmpty() ? g->cellValue(r, I) : QVariant(g->cellText(r, I));
            const int st = stilKolone.value(I, -1);
            // Among the Calc rules only KONTO gives "@", so account codes stay texts and keep
            // their leading zeros.
            if (st >= 0 && s.style(st).numberFormat == QLatin1String("@"))
                val = asText(g, r, I, val);
            else if (brojKolone.contains(I))
                val = numberFromText(val);
            s.setCell(6 + r, I, cistaVrijednost(val));
        }
    }
    return s;
}

QString putanjaIzvoza(const QString &folder, const QString &naslov, const QString &ekstenzija)
{
    QString base = naslov.trimmed();
    // Letters of any alphabet, digits, spaces, underscores, dots and hyphens stay; the rest turns
    // into underscores, so "Promet 01/02" becomes "Promet 01_02" and a slash cannot point to
    // another folder.
    static const QRegularExpression bad(QStringLiteral("[^\\p{L}\\p{N} _.-]"));
    base.replace(bad, QStringLiteral("_"));
    base = base.simplified().left(60);
    if (base.isEmpty())
        base = QStringLiteral("Tabela");
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QDir dir(folder);
    QString path = dir.filePath(QStringLiteral("%1_%2.%3").arg(base, stamp, ekstenzija));
    // The stamp goes down to seconds, so a second export of the same title within one second gets
    // _2, the next _3. No file is created here: the caller has to write it before asking for
    // another path.
    for (int i = 2; QFileInfo::exists(path); ++i)
        path = dir.filePath(QStringLiteral("%1_%2_%3.%4").arg(base, stamp).arg(i).arg(ekstenzija));
    return path;
}

} // namespace kovra::grid
