#pragma once
// Plain table documents without a report definition: a title, an optional
// description, a table with a header row repeated on every page and an
// optional footer row, the page header text and "Strana n" at the right of
// the page footer. Grids and recordsets are printed this way.

#include "PageModel.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kovra::report {

struct TableColumn {
    QString caption;
    int width = 1440;            // twips
    int align = 0x1;             // Qt horizontal alignment bits
    bool noWrap = false;         // "~": the column does not wrap its text
    bool bodyCell = false;       // text cells of a recordset table (kept for callers; drawn alike)
};

struct TableSpec {
    QList<TableColumn> columns;
    QList<QStringList> rows;
    QStringList footer;          // empty: no footer row
    int headerLines = 1;
    int footerLines = 1;
    double headerHeightFactor = 0;   // >0: header height = factor x text height (instead of lines + 0.5)
    enum class Fit { WhenWider, Always } fit = Fit::WhenWider;
    int maxRowHeight = 0;        // >0: body rows are cut to this height (twips)
};

struct TablePageSetup {
    QString title;
    QString description;
    QString pageHeader;          // printed at the top of every page
    QString footerPattern = QStringLiteral("Strana %d");
    FontSpec bodyFont{QStringLiteral("Tahoma"), 9};
    FontSpec headerFooterFont{QStringLiteral("Arial Narrow"), 8};
    FontSpec titleFont{QStringLiteral("Tahoma"), 12, true};
    FontSpec descriptionFont{QStringLiteral("Tahoma"), 8};
    FontSpec blankLineFont{QStringLiteral("Tahoma"), 9};
    QColor gridColor = QColor(190, 190, 190);
    bool landscape = false;
    int paperSize = 9;
    int marginLeft = 1134, marginRight = 1134, marginTop = 850, marginBottom = 1120;
    QString author;
};

// Lays the table out (column widths scaled to fit the printable width). `progress` (rows
// done) may return false to stop; the document then holds what was laid out.
Document buildTableDocument(const TablePageSetup &page, const TableSpec &table,
                            const std::function<bool(int rows)> &progress = {});

// The widths after fitting, for tests and callers that show them.
QList<int> fittedWidths(const TableSpec &table, int printableWidth);

} // namespace kovra::report
