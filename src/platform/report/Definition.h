#pragma once
// A report as the definition file describes it: page set-up, data, groups and
// sections of fields. All sizes are twips (1/1440 inch). The file format is
// described in docs/report-format.md.
//
// Section indexes: 0 detail, 1 report header, 2 report footer, 3 page header,
// 4 page footer, then group headers and footers in pairs (5 and 6 the first
// group, 7 and 8 the second, ...), then the carried-forward header and footer.

#include "Expression.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace kovra::report {

struct Report;

struct FontSpec {
    QString family = QStringLiteral("Arial");
    double size = 9.0;          // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int charset = 238;          // 238 Central European, 204 Cyrillic (kept for the report window)
};

enum class FieldKind { Text, Line, Box };
enum class PictureMode { Stretch, Zoom, Clip };

struct Field {
    QString name;
    FieldKind kind = FieldKind::Text;
    int left = 0, top = 0, width = 0, height = 0;
    QString text;               // fixed text (when not calculated)
    Expression expr;            // calculated field: its expression
    QString format;
    int align = 0x1 | 0x20;     // Qt::AlignLeft | Qt::AlignTop
    FontSpec font;
    QColor foreColor = Qt::black;
    QColor backColor;           // invalid: transparent
    int border = 0;             // pen width in twips; 0 none (Line: the line's width)
    bool visible = true;
    bool canGrow = false;
    bool wordWrap = true;
    QString picturePath;
    QImage picture;
    PictureMode pictureMode = PictureMode::Zoom;
    QString subreportName;
    std::shared_ptr<Report> subreport;
    QString linkChild;          // subreport rows whose column linkChild equals ...
    Expression linkParent;      // ... this expression of the parent's row
    QString tag;
    Expression visibleIf;       // printed only where this is true (empty: always)
    bool canShrink = false;     // hidden or empty: the space it takes closes up
    // A line wider than the field is printed in smaller letters (down to
    // MinShrunkSize points) rather than broken or cut, as a bank's form allows.
    bool shrinkToFit = false;
    static constexpr double MinShrunkSize = 5.0;
    // Running total of the field's value: NoRunning, RunningAll (the whole
    // report, or one printing of a subreport) or the index of the group at
    // whose start it goes back to zero.
    static constexpr int NoRunning = -2, RunningAll = -1;
    int running = NoRunning;
    int boxes = 0;              // >0: the text spread over this many equal boxes, one character each
    bool boxBorder = true;      // the boxes drawn with a frame

    // Run-time value of the instance being printed (section print may change it).
    kovra::Value value;
    kovra::Value runningTotal;  // the running total so far (running fields, carry sections)

    bool calculated() const { return !expr.isEmpty(); }
    // Makes the field a fixed text (what the report window does with parameters).
    void setText(const QString &t) { text = t; expr = Expression(); }
    // Loads a picture file; false (and no picture) when it cannot be read.
    bool setPictureFile(const QString &path);
};

struct Section {
    int index = -1;
    QString name;
    bool present = false;       // defined in the file
    int height = 0;
    bool visible = true;
    bool breakBefore = false;
    bool breakAfter = false;
    Expression visibleIf;       // printed only where this is true (empty: always)
    bool keepTogether = false;  // one printing (with its subreport) moves to the next page whole when it fits there
    bool keepWithNext = false;  // never ends a page: goes with what follows it
    bool repeat = false;        // group header / subreport's report header: printed again on a continuation page
    std::vector<std::unique_ptr<Field>> fields;
    Field *field(const QString &name) const;   // case-insensitive
};

struct Group {
    QString name;
    Expression expr;
    bool descending = false;
    bool keepTogether = false;  // header, rows and footer on one page when they fit on one
};

struct PageSetup {
    int paperSize = 9;          // 9 A4, 1 Letter, 5 Legal, 8 A3, 11 A5, 256 user defined (width/height)
    int width = 0;              // twips, portrait sense; filled from the paper code unless 256
    int height = 0;
    bool landscape = false;
    int marginLeft = 1134, marginTop = 1134, marginRight = 1134, marginBottom = 1134;
    // Detail in columns: several detail printings side by side (payslips two-up, labels).
    int columns = 1;
    int columnSpacing = 0;      // twips between columns
    bool columnsAcross = false; // false: down the first column, then the next; true: across, then down (labels)
    // Paper dimensions in twips for a paper code (portrait); false for unknown codes.
    static bool paperDimensions(int code, int *w, int *h);
    void applyPaper(int code);  // sets paperSize and, except for 256, width and height
    int pageWidth() const { return landscape ? height : width; }
    int pageHeight() const { return landscape ? width : height; }
};

struct SortKey {
    Expression expr;
    bool descending = false;
};

struct DataSpec {
    QString table;              // a table name (letters, digits, underscore), or
    QString sql;                // a SELECT with :Name placeholders only
    QStringList sqlParams;      // the placeholders in order of appearance (bound by name)
    QList<SortKey> sort;
    bool isEmpty() const { return table.isEmpty() && sql.isEmpty(); }
    // The statement to run, with the placeholders turned into '?'.
    QString statement() const;
};

struct Report {
    QString name;
    QString title;
    QString sourceFile;
    PageSetup page;
    DataSpec data;
    QString backgroundPath;
    QImage background;
    QList<Group> groups;
    std::vector<Section> sections;    // by section index, all of them (absent ones not present)

    Section &section(int index) { return sections.at(size_t(index)); }
    const Section &section(int index) const { return sections.at(size_t(index)); }
    Section *section(const QString &name);       // case-insensitive by section name
    Field *field(const QString &name) const;     // first field of that name in any section
    int sectionCount() const { return int(sections.size()); }
    static int groupHeaderIndex(int group) { return 5 + 2 * group; }
    static int groupFooterIndex(int group) { return 6 + 2 * group; }
    // The carried-forward sections ("Prenos") follow the groups' sections.
    int carryHeaderIndex() const { return 5 + 2 * int(groups.size()); }
    int carryFooterIndex() const { return 6 + 2 * int(groups.size()); }
};

// Reading the definition file. Errors throw ReportError: BadDefinitionFile
// (missing, unreadable, not our XML), NoSuchReport, BadScript (an element,
// attribute or expression the engine does not accept).
class DefinitionFile {
public:
    static QStringList reportNames(const QString &path);
    static std::shared_ptr<Report> load(const QString &path, const QString &reportName);
};

QList<SortKey> parseSortList(const QString &text);   // "Prezime, Ime DESC"

} // namespace kovra::report
