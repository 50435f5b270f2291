#pragma once
// One worksheet as the program writes it: cells with typed values (texts stay
// texts, so a code "0042" keeps its zeros; numbers and dates stay numbers and
// dates), cell styles (number format, alignment, font, fill, wrap) and column
// widths with a default style per column. Written as .xlsx or .ods.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

namespace kovra::sheet {

enum class HAlign { General, Left, Center, Right };

struct CellStyle {
    // "" general, "@" text, a number pattern ("0.00", "#,##0.00", "000000",
    // "0000000000000"...), or a date pattern ("dd.mm.yyyy").
    QString numberFormat;
    HAlign align = HAlign::General;
    QString fontName;          // empty: the sheet's default font
    double fontSize = 0;       // 0: default size
    bool bold = false;
    bool greyFill = false;     // the light grey of header rows
    bool wrap = false;
    bool operator==(const CellStyle &o) const = default;
};

struct Cell {
    QVariant value;            // invalid/null: an empty cell (its style still applies)
    int style = -1;            // -1: the column's style
    QString formula;           // "=SUM(B6:B9)" in the A1 form; value is then the cached result
};

struct Column {
    double width = 0;          // in characters of the default font; 0: default width
    bool optimalWidth = false; // fit to the contents
    int style = -1;            // the default style of the column's cells; -1 none
};

class Sheet {
public:
    explicit Sheet(const QString &name = QStringLiteral("List1")) : m_name(name) {}

    QString name() const { return m_name; }
    void setName(const QString &n) { m_name = n; }

    // Styles are kept once; equal styles give the same index.
    int addStyle(const CellStyle &s);
    const CellStyle &style(int index) const { return m_styles.at(index); }
    int styleCount() const { return int(m_styles.size()); }

    void setCell(int row, int col, const QVariant &value, int style = -1);
    void setCellStyle(int row, int col, int style);
    void setFormula(int row, int col, const QString &formula, const QVariant &result, int style = -1);
    const Cell *cell(int row, int col) const;
    // The style a cell shows with: its own, else its column's; -1 none.
    int effectiveStyle(int row, int col) const;

    Column &column(int col);
    const Column *columnAt(int col) const;
    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const;

    int zoom() const { return m_zoom; }
    void setZoom(int percent) { m_zoom = percent; }

private:
    QString m_name;
    QVector<CellStyle> m_styles;
    QVector<QVector<Cell>> m_rows;
    QVector<Column> m_columns;
    int m_zoom = 100;
};

// Write the sheet as an .xlsx workbook / an .ods document. The file is
// written under a temporary name in the target folder and moved into place
// only when complete, so a failure never leaves a half file under `path`.
bool writeXlsx(const Sheet &sheet, const QString &path, QString *error = nullptr);
// Whether .xlsx files can be written here (the writer library is present).
bool canWriteXlsx(QString *error = nullptr);
bool writeOds(const Sheet &sheet, const QString &path, QString *error = nullptr);

} // namespace kovra::sheet
