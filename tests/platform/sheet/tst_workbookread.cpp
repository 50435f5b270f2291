// Reading a worksheet back from a workbook file: the Excel 97-2003 workbook
// kept in the import tests' data (tests/mainwin/data/obracun.xls, see the
// script beside it) cell by cell, the format chosen by the file's content
// rather than its name, and the clear refusal of files that are no workbook,
// are cut short, too large, or lack the sheet.

#include "platform/sheet/Sheet.h"
#include "platform/sheet/SheetRows.h"
#include "platform/sheet/XlsReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <quazip.h>
#include <quazipfile.h>
#include <QtTest>

using namespace kovra::sheet;

namespace {

// Feeds workbook files to readXlsSheet() and readWorkbookSheet() and compares the rows of strings,
// or the refusal, that come back in a SheetRows. The files come from three places: the kept .xls,
// copied whole or in part by copyPart(); an .xlsx from the program's own writer; and an .xlsx that
// pisiXlsx() puts together from raw parts, so they can be damaged at will. A refusal must have ok
// false, no rows and a given piece of the message, so rewording a message means changing the
// tables here too.
QString keptXls() { return QFINDTESTDATA("../../mainwin/data/obracun.xls"); }

// Copies the first `bytes` bytes, or the whole file when the number is negative: 1500 makes the
// cut workbook, -1 a full copy. Both files close on return, so the copy can be read straight away.
bool copyPart(const QString &from, const QString &to, qint64 bytes)
{
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    return out.write(in.read(bytes < 0 ? in.size() : bytes)) >= 0;
}

// A workbook of one sheet "List1" made here part by part, so that a part
// can be anything; no shared strings part when `tekstovi` is null.
bool pisiXlsx(const QString &path, const QByteArray &list, const QByteArray *tekstovi)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    // The parts must agree with each other: the workbook ties List1 to rId1, and the relationships
    // tie rId1 to worksheets/sheet1.xml, a path counted from xl/. A change to one of these names
    // breaks the way to the sheet.
    QList<QPair<QString, QByteArray>> delovi = {
        {QStringLiteral("xl/workbook.xml"),
         "<workbook xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'><sheets>"
         "<sheet name='List1' sheetId='1' r:id='rId1'/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<Relationships><Relationship Id='rId1' Target='worksheets/sheet1.xml'/></Relationships>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), list}};
    if (tekstovi)
        delovi.append({QStringLiteral("xl/sharedStrings.xml"), *tekstovi});
    for (const auto &[ime, sadrzaj] : delovi) {
        QuaZipFile f(&zip);
        // A short write counts as a failure too, or a test could run on a part cut by accident.
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(ime)) || f.write(sadrzaj) != sadrzaj.size())
            return false;
        // The archive takes one open entry at a time, so this one has to be closed before the next
        // begins.
        f.close();
    }
    // Closing writes the archive's directory, so the error is asked for only afterwards.
    zip.close();
    return zip.getZipError() == 0;
}

} // namespace

class TstWorkbookRead : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keptXlsCells();
    void formatByContent_data();
    void formatByContent();
    void refused_data();
    void refused();
    void xlsxCells_data();
    void xlsxCells();
};

void TstWorkbookRead::keptXlsCells()
{
    QVERIFY(!keptXls().isEmpty());
    // Asked for in small letters, while the other tests use "List1" for the same sheet: the name
    // is matched without regard to case.
    const SheetRows s = readXlsSheet(keptXls(), QStringLiteral("list1"));
    QVERIFY2(s.ok, qPrintable(s.error));
    QCOMPARE(s.rows.size(), 8);
    QCOMPARE(s.rows.at(0), QStringList({"Radnik", "Neto", "Napomena"}));
    // Whole numbers come back without a decimal part, "900" and not "900.0".
    QCOMPARE(s.rows.at(1), QStringList({"1", "900", "prvi"}));
    // A text code keeps its zeros; text in the workbook's Unicode strings.
    QCOMPARE(s.rows.at(2), QStringList({"0003", "1300", QStringLiteral("Čačak, šifra kao tekst")}));
    // value() gives an empty string for a cell that is not there, so a short row fails the
    // comparison instead of stopping the program.
    QCOMPARE(s.rows.at(3).value(1), QStringLiteral("650.25"));
    QCOMPARE(s.rows.at(5).value(1), QStringLiteral("abc"));
    QCOMPARE(s.rows.at(6).mid(0, 2), QStringList({"12345", "250.75"}));
    // The date cell of the last row, the two cells before it empty.
    QCOMPARE(s.rows.at(7), QStringList({"", "", "2024-11-30"}));
    // The other sheet is a sheet of its own.
    const SheetRows p = readXlsSheet(keptXls(), QStringLiteral("Plate"));
    QVERIFY(p.ok);
    QCOMPARE(p.rows.value(1), QStringList({"5", "111"}));
}

void TstWorkbookRead::formatByContent_data()
{
    QTest::addColumn<bool>("xls");
    QTest::addColumn<QString>("name");
    QTest::newRow("xls named .xls") << true << "obracun.xls";
    QTest::newRow("xls named .xlsx") << true << "obracun.xlsx";
    QTest::newRow("xlsx named .xls") << false << "obracun.xls";
    QTest::newRow("xlsx without extension") << false << "obracun";
}

void TstWorkbookRead::formatByContent()
{
    QFETCH(bool, xls);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString p = dir.filePath(name);
    if (xls) {
        QVERIFY(copyPart(keptXls(), p, -1));
    } else {
        QString e;
        // Where .xlsx cannot be written the row is skipped with the reason, not failed, as reading
        // is what is tested here.
        if (!canWriteXlsx(&e))
            QSKIP(qPrintable(e));
        Sheet sh(QStringLiteral("List1"));
        sh.setCell(0, 0, QStringLiteral("Radnik"));
        sh.setCell(0, 1, QStringLiteral("Neto"));
        sh.setCell(1, 0, 1);
        sh.setCell(1, 1, 900);
        QVERIFY2(writeXlsx(sh, p, &e), qPrintable(e));
    }
    const SheetRows s = readWorkbookSheet(p, QStringLiteral("List1"));
    QVERIFY2(s.ok, qPrintable(s.error));
    // Only two columns are compared, because the kept workbook has a third one, Napomena, and the
    // sheet written above does not.
    QCOMPARE(s.rows.value(0).mid(0, 2), QStringList({"Radnik", "Neto"}));
    QCOMPARE(s.rows.value(1).mid(0, 2), QStringList({"1", "900"}));
}

void TstWorkbookRead::refused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("says");
    QTest::newRow("missing file") << "missing" << "List1" << "Ne postoji fajl";
    QTest::newRow("empty file") << "empty" << "List1" << "nije Excel radna sveska";
    QTest::newRow("text file") << "text" << "List1" << "nije Excel radna sveska";
    // The first 1500 bytes still hold the signature, so the file is taken for an .xls and refused
    // by that reader, with the 97-2003 message. Files without a known beginning get the general
    // one.
    QTest::newRow("cut short") << "cut" << "List1" << "nije Excel 97-2003 radna sveska";
    QTest::newRow("only the signature") << "signature" << "List1" << "nije Excel 97-2003 radna sveska";
    QTest::newRow("no such sheet") << "kept" << "List2" << "ne postoji list List2";
    QTest::newRow("too large") << "large" << "List1" << "prevelik";
}

void TstWorkbookRead::refused()
{
    QFETCH(QString, kind);
    QFETCH(QString, sheet);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("obracun.xls"));
    const QByteArray signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // For "missing" this is never opened, so no file appears; for "cut" and "kept" copyPart()
    // writes the file through its own handle.
    QFile f(p);
    if (kind == QLatin1String("empty")) {
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("text")) {
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Radnik;Neto\n0001;500\n");
    } else if (kind == QLatin1String("cut")) {
        QVERIFY(copyPart(keptXls(), p, 1500));
    } else if (kind == QLatin1String("signature")) {
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Eight bytes of signature and 504 zeros make 512 bytes.
        f.write(signature + QByteArray(504, '\0'));
    } else if (kind == QLatin1String("kept")) {
        QVERIFY(copyPart(keptXls(), p, -1));
    } else if (kind == QLatin1String("large")) {
        // A sparse file: the size is refused before anything is read.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(signature);
        QVERIFY(f.resize(40ll * 1024 * 1024));
    }
    // Closing flushes what was written, so it has to come before the read.
    f.close();
    const SheetRows s = readWorkbookSheet(p, sheet);
    QVERIFY(!s.ok);
    QVERIFY(s.rows.isEmpty());
    QVERIFY2(s.error.contains(says), qPrintable(s.error));
}

// An .xlsx sheet: empty cells far to the right take no room, too many cells
// and a damaged table of texts are refused with a message.
void TstWorkbookRead::xlsxCells_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("tekstovi");   // "-": no such part
    QTest::addColumn<QString>("says");           // empty: read
    // The second text is split into two runs, "Ne" and "to", which the reader must join into
    // "Neto".
    const QByteArray sst = "<sst><si><t>Radnik</t></si><si><r><t>Ne</t></r><r><t>to</t></r></si></sst>";
    // The first row points at texts 0 and 1 of the table. The sheet is left open here so that rows
    // can be added; each user appends the closing tags.
    const QByteArray glava = "<worksheet><sheetData><row r='1'><c r='A1' t='s'><v>0</v></c><c r='B1' t='s'><v>1</v></c></row>";
    QByteArray prazne = glava, pune = glava;
    for (int r = 2; r <= 20000; ++r) {
        const QByteArray n = QByteArray::number(r);
        // XFD is column 16384, and its cell has a style but no value. Filling each row up to it
        // would make 19999 × 16384 cells, over 327 million.
        prazne += "<row r='" + n + "'><c r='A" + n + "'><v>" + n + "</v></c><c r='XFD" + n + "' s='1'/></row>";
        // Here XFD holds a value, so a row really is 16384 cells wide; 123 such rows already pass
        // two million, and 2999 are made.
        if (r <= 3000)
            pune += "<row r='" + n + "'><c r='A" + n + "'><v>" + n + "</v></c><c r='XFD" + n + "'><v>1</v></c></row>";
    }
    prazne += "</sheetData></worksheet>";
    pune += "</sheetData></worksheet>";
    QTest::newRow("formatted cells far right") << prazne << sst << QString();
    QTest::newRow("values far right") << pune << sst << QStringLiteral("ima više od 2000000 ćelija");
    // Forty bytes end just after "Ne<", in the middle of a tag, so the table is no longer
    // well-formed XML.
    QTest::newRow("texts cut short") << glava + "</sheetData></worksheet>" << sst.left(40)
                                     << QStringLiteral("Tekstovi fajla");
    // Text 7 is asked for, while the table holds only 0 and 1. The copy is needed because
    // replace() changes the array it is called on.
    QTest::newRow("text beyond the table") << QByteArray(glava).replace("<v>1</v>", "<v>7</v>") + "</sheetData></worksheet>"
                                           << sst << QStringLiteral("upućuje na tekst koji ne postoji");
    QTest::newRow("text cell without texts") << glava + "</sheetData></worksheet>" << QByteArray("-")
                                             << QStringLiteral("upućuje na tekst koji ne postoji");
}

void TstWorkbookRead::xlsxCells()
{
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, tekstovi);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("obracun.xlsx"));
    // The "-" of the data table becomes a null pointer here, which leaves the texts part out of
    // the package.
    QVERIFY(pisiXlsx(p, list, tekstovi == "-" ? nullptr : &tekstovi));
    const SheetRows s = readWorkbookSheet(p, QStringLiteral("List1"));
    if (!says.isEmpty()) {
        QVERIFY(!s.ok);
        QVERIFY(s.rows.isEmpty());
        QVERIFY2(s.error.contains(says), qPrintable(s.error));
        return;
    }
    QVERIFY2(s.ok, qPrintable(s.error));
    QCOMPARE(s.rows.size(), 20000);
    QCOMPARE(s.rows.at(0), QStringList({"Radnik", "Neto"}));
    // Counts the cells really kept: two in the first row and one in each of the other 19999, 20001
    // in all. Padding even one row up to its styled cell would change the sum.
    qint64 celija = 0;
    for (const QStringList &r : s.rows)
        celija += r.size();
    QCOMPARE(celija, 2 + 19999);
    QCOMPARE(s.rows.at(19999), QStringList({"20000"}));
}

QTEST_MAIN(TstWorkbookRead)
#include "tst_workbookread.moc"
