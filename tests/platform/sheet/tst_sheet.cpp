// Writing .xlsx and .ods: the files are read back (unzip and parse) and
// checked cell by cell; a failed write leaves nothing under the user's name.

#include "SheetReadBack.h"
#include "platform/sheet/Desktop.h"
#include "platform/sheet/Sheet.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>
#include <quazip.h>
#include <quazipfile.h>

using namespace kovra::sheet;
using kovra::test::ReadSheet;

namespace {

// Runs one fixed sheet from sample() through both writers and compares what the test reader
// returns with literals, so a changed cell in sample() needs the matching checks changed too.
// writeAndRead() folds a failed write into the reader's result, which lets a test look at `ok`
// alone and still print the writer's message. The same `kind` string picks writer, reader and file
// extension. The last slots turn to handing a file to the desktop; there the opener and PATH
// belong to the whole process, so a slot that changes them puts them back at its end.
CellStyle style(const QString &fmt, HAlign a, const QString &font = {}, double size = 0, bool grey = false,
                bool wrap = false)
{
    CellStyle c;
    c.numberFormat = fmt;
    c.align = a;
    c.fontName = font;
    c.fontSize = size;
    c.greyFill = grey;
    c.wrap = wrap;
    return c;
}

// Positions here are 0-based, while the checks mostly use sheet addresses: setCell(5, 1) is read
// back as B6.
Sheet sample()
{
    Sheet s;
    const int header = s.addStyle(style("", HAlign::Right, "Arial", 9, true, true));
    const int title = s.addStyle(style("", HAlign::General, "", 18));
    const int code = s.addStyle(style("@", HAlign::Left, "Arial", 9));
    const int amount = s.addStyle(style("0.00", HAlign::Right, "Arial", 9));
    const int date = s.addStyle(style("dd.mm.yyyy", HAlign::Right));
    // Quotes, & and angle brackets would break the XML if written raw, so this text proves the
    // escaping as well as the letters outside ASCII.
    s.setCell(0, 0, QString::fromUtf8("Firma \"Š&Đ\" <d.o.o.>"));
    s.setCell(3, 0, QStringLiteral("Naslov"), title);
    s.setCell(4, 0, QStringLiteral("Šifra"), header);
    s.setCell(4, 1, QStringLiteral("Iznos"), header);
    s.setCell(4, 2, QStringLiteral("Datum"), header);
    // No style is given with this cell or its neighbours in the row. The format checked at A6, B6
    // and C6 can only come from the column styles, which are set further down, after the cells.
    s.setCell(5, 0, QStringLiteral("0042"));
    s.setCell(5, 1, 1234.5);
    s.setCell(5, 2, QDate(2024, 1, 31));
    s.setCell(6, 0, QString::fromUtf8("ćirilica: Ђорђе"));
    s.setCell(6, 1, -0.01);
    // An invalid QVariant stands for a cell without a value in a column that has a style.
    s.setCell(6, 2, QVariant());
    s.column(0).style = code;
    s.column(0).width = 12.5;
    s.column(1).style = amount;
    s.column(1).optimalWidth = true;
    s.column(2).style = date;
    s.setZoom(90);
    return s;
}

// On a failed write the result keeps its default ok = false and takes the writer's message; the
// path is then not read at all.
ReadSheet writeAndRead(const QString &kind, const Sheet &s, const QString &path)
{
    QString err;
    const bool ok = kind == "xlsx" ? writeXlsx(s, path, &err) : writeOds(s, path, &err);
    if (!ok) {
        ReadSheet r;
        r.error = err;
        return r;
    }
    return kind == "xlsx" ? kovra::test::readXlsx(path) : kovra::test::readOds(path);
}

} // namespace

class TestSheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cellsReadBack_data();
    void cellsReadBack();
    void odsPackageLayout();
    void failedWriteLeavesNoFile_data();
    void failedWriteLeavesNoFile();
    void desktopOpenerIsReplaceable();
    void desktopHandler_data();
    void desktopHandler();
};

void TestSheet::cellsReadBack_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("xlsx") << "xlsx";
    QTest::newRow("ods") << "ods";
}

void TestSheet::cellsReadBack()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const ReadSheet r = writeAndRead(kind, sample(), dir.filePath("t." + kind));
    QVERIFY2(r.ok, qPrintable(r.error));
    const bool x = kind == "xlsx";
    QCOMPARE(r.at("A1").type, QString("s"));
    QCOMPARE(r.at("A1").value, QString::fromUtf8("Firma \"Š&Đ\" <d.o.o.>"));
    QCOMPARE(r.at("A4").value, QString("Naslov"));
    QCOMPARE(r.at("A4").fontSize, 18.0);
    // Header: grey, wrapped, right-aligned.
    QVERIFY(r.at("B5").grey);
    QVERIFY(r.at("B5").wrap);
    QCOMPARE(r.at("B5").align, QString("right"));
    QCOMPARE(r.at("B5").value, QString("Iznos"));
    // A code keeps its zeros: a text cell in a text column.
    QCOMPARE(r.at("A6").type, QString("s"));
    QCOMPARE(r.at("A6").value, QString("0042"));
    QCOMPARE(r.at("A6").numFmt, x ? QString("@") : QString("text"));
    QCOMPARE(r.at("A6").align, QString("left"));
    // An amount is a number with two decimals, right-aligned.
    QCOMPARE(r.at("B6").type, QString("n"));
    // Compared as a number, because the text form in the file may differ between the formats.
    QCOMPARE(r.at("B6").value.toDouble(), 1234.5);
    // The reader spells an ods format as decimals, least integer digits and grouping: "0.00"
    // becomes num:2:1:0.
    QCOMPARE(r.at("B6").numFmt, x ? QString("0.00") : QString("num:2:1:0"));
    QCOMPARE(r.at("B6").align, QString("right"));
    QCOMPARE(r.at("B7").value.toDouble(), -0.01);
    // Dates stay dates.
    if (x) {
        QCOMPARE(r.at("C6").type, QString("n"));
        // 1 January 2024 is serial day 45292, and thirty days later gives 45322.
        QCOMPARE(r.at("C6").value.toDouble(), 45322.0);      // 31.01.2024 as a serial day
        QCOMPARE(r.at("C6").numFmt, QString("dd.mm.yyyy"));
    } else {
        QCOMPARE(r.at("C6").type, QString("d"));
        QCOMPARE(r.at("C6").value, QString("2024-01-31"));
        QCOMPARE(r.at("C6").numFmt, QString("date"));
    }
    QCOMPARE(r.at("A7").value, QString::fromUtf8("ćirilica: Ђорђе"));
    // Either outcome is accepted: no cell at all, or a cell that carries only a style.
    QVERIFY(!r.has(6, 2) || r.at(6, 2).type.isEmpty());
    // Columns: widths and default formats.
    if (x) {
        // Excel keeps the width with its cell padding added.
        QVERIFY(r.columnWidths.value(0) >= 12.5 && r.columnWidths.value(0) < 14);
        QCOMPARE(r.columnStyles.value(1).numFmt, QString("0.00"));
        QCOMPARE(r.zoom, 90);
    } else {
        // Here the width is in centimetres at 0.19 per character: 12.5 characters give 2.375 cm.
        QVERIFY(qAbs(r.columnWidths.value(0) - 12.5 * 0.19) < 0.01);
        QCOMPARE(r.columnStyles.value(1).numFmt, QString("num:2:1:0"));
    }
    // Nothing but the file itself is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"t." + kind});
    // Wages of named people: the owner's only, whatever the umask.
    QCOMPARE(QFileInfo(dir.filePath("t." + kind)).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner);
}

void TestSheet::odsPackageLayout()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.ods");
    QVERIFY(writeOds(sample(), path));
    QuaZip zip(path);
    QVERIFY(zip.open(QuaZip::mdUnzip));
    // Entries come in the order they were stored, so the next check demands that mimetype is the
    // very first entry, not merely present.
    QVERIFY(zip.goToFirstFile());
    QCOMPARE(zip.getCurrentFileName(), QString("mimetype"));
    QuaZipFileInfo64 info;
    QVERIFY(zip.getCurrentFileInfo(&info));
    QCOMPARE(int(info.method), 0);                          // stored, not compressed
    // Opens the entry the archive currently stands on, which is still mimetype.
    QuaZipFile f(&zip);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("application/vnd.oasis.opendocument.spreadsheet"));
    f.close();
    const QStringList names = zip.getFileNameList();
    for (const char *n : {"META-INF/manifest.xml", "content.xml", "styles.xml"})
        QVERIFY2(names.contains(n), n);
}

void TestSheet::failedWriteLeavesNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("xlsx") << "xlsx";
    QTest::newRow("ods") << "ods";
}

// Goes through three states in turn: a folder that does not exist, an older file in a read-only
// folder, and the same folder made writable again.
void TestSheet::failedWriteLeavesNoFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString err;
    const QString missing = dir.filePath("nema/t." + kind);
    const bool ok = kind == "xlsx" ? writeXlsx(sample(), missing, &err) : writeOds(sample(), missing, &err);
    QVERIFY(!ok);
    QVERIFY(!err.isEmpty());
    QVERIFY(!QFile::exists(missing));
    // An older file under the name stays whole when the new one cannot be
    // written, and is replaced whole when it can.
    const QString path = dir.filePath("t." + kind);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("older");
    old.close();
    // Without write permission on the folder no file can be created or renamed in it, yet the old
    // file itself stays writable. A writer that wrote straight over it would succeed here and lose
    // "older".
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const bool ro = kind == "xlsx" ? writeXlsx(sample(), path) : writeOds(sample(), path);
    // Restored before the checks, because a failing QVERIFY leaves the slot at once and the
    // temporary folder could then not be emptied.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (::geteuid() != 0) {          // root writes into read-only folders anyway
        QVERIFY(!ro);
        QFile check(path);
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), QByteArray("older"));
    }
    QVERIFY(kind == "xlsx" ? writeXlsx(sample(), path) : writeOds(sample(), path));
    const ReadSheet r = kind == "xlsx" ? kovra::test::readXlsx(path) : kovra::test::readOds(path);
    QVERIFY(r.ok);
    QCOMPARE(r.at("A6").value, QString("0042"));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be
    // noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"t." + kind});
}

void TestSheet::desktopOpenerIsReplaceable()
{
    QStringList opened;
    // The lambda holds `opened` by reference, so it must not stay installed after this slot
    // returns.
    setDesktopOpener([&](const QString &p) { opened << p; return true; });
    QVERIFY(openWithDesktop("/tmp/x.xlsx"));
    QCOMPARE(opened, QStringList{"/tmp/x.xlsx"});
    setDesktopOpener([](const QString &) { return false; });
    QVERIFY(!openWithDesktop("/tmp/x.xlsx"));
    setDesktopOpener({});
}

void TestSheet::desktopHandler_data()
{
    // What the desktop's own tools answer: "none" = not installed.
    QTest::addColumn<QString>("xdgMime");    // the default program xdg-mime names
    QTest::addColumn<bool>("xdgOpen");
    QTest::addColumn<bool>("handler");
    QTest::newRow("a program is registered") << "libreoffice-calc.desktop" << true << true;
    QTest::newRow("nothing registered: the opener is not even started") << "" << true << false;
    QTest::newRow("no xdg-mime, an opener exists") << "none" << true << true;
    QTest::newRow("neither tool") << "none" << false << false;
}

// Puts small shell scripts named like the desktop tools into a folder at the front of PATH, so the
// answers come from the row's data and not from the programs registered on the machine.
void TestSheet::desktopHandler()
{
    QFETCH(QString, xdgMime);
    QFETCH(bool, xdgOpen);
    QFETCH(bool, handler);
    QTemporaryDir bin;
    auto tool = [&](const QString &name, const QByteArray &body) {
        QFile f(bin.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        // Without the execute bit the script would not be found as a program through PATH.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // An empty name gives a tool that succeeds but prints nothing, which is different from "none",
    // where no script is made.
    if (xdgMime != "none")
        tool("xdg-mime", xdgMime.isEmpty() ? QByteArray("exit 0\n") : "echo " + xdgMime.toUtf8() + "\n");
    // The script writes its argument to a file beside itself, xdg-open.opened, which shows later
    // whether it was started.
    if (xdgOpen)
        tool("xdg-open", "echo \"$1\" > \"$0.opened\"\n");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":/usr/bin:/bin");
    QTemporaryDir dir;
    const QString file = dir.filePath("t.ods");
    QVERIFY(writeOds(sample(), file));
    const bool has = hasDesktopHandler(file);
    const bool opened = openWithDesktop(file);
    // Put back before the results are compared, since a failing comparison ends the slot.
    qputenv("PATH", path);
    QCOMPARE(has, handler);
    // Without a handler the caller is told, so it can say where the file is.
    if (!handler)
        QVERIFY(!opened);
    // With nothing registered, a false result is not enough: the missing marker file shows that
    // xdg-open was not run.
    if (xdgMime.isEmpty())
        QVERIFY(!QFile::exists(bin.filePath("xdg-open.opened")));
}

QTEST_MAIN(TestSheet)
#include "tst_sheet.moc"
