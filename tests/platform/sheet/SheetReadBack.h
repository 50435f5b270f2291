#pragma once
// Test helper: reads a written .xlsx or .ods back (unzip and parse the XML)
// into plain cells, so tests can check them one by one.

#include <QMap>
#include <QPair>
#include <QString>

namespace kovra::test {

struct ReadCell {
    QString type;        // "s" text, "n" number, "b" boolean, "d" date, "" empty (styled only)
    QString value;       // text, number as written, ISO date (ods) / serial (xlsx)
    QString numFmt;      // xlsx: the format code; ods: "text", "date", "num:<decimals>:<minint>:<grouping 0/1>", ""
    QString align;       // "left", "right", "center", ""
    double fontSize = 0;
    QString fontName;
    bool grey = false;
    bool wrap = false;
};

struct ReadSheet {
    bool ok = false;
    QString error;
    QMap<QPair<int, int>, ReadCell> cells;        // (row, col), 0-based
    QMap<int, double> columnWidths;                // xlsx: characters; ods: cm
    QMap<int, ReadCell> columnStyles;              // the columns' default formats
    int zoom = 100;
    QStringList entries;                           // names inside the package, in order
    bool has(int r, int c) const { return cells.contains({r, c}); }
    ReadCell at(int r, int c) const { return cells.value({r, c}); }
    // "A1" style address.
    ReadCell at(const QString &ref) const;
};

ReadSheet readXlsx(const QString &path);
ReadSheet readOds(const QString &path);

} // namespace kovra::test
