// The .xls reading process and the answer it writes: sheets go through the
// frames and back unchanged; anything else a process may write is refused
// with a message; a reading process that crashes, fails, hangs or writes
// garbage gives a refused file and leaves the reading program able to read
// the next file.

#include "platform/sheet/SheetFrames.h"
#include "platform/sheet/SheetRows.h"
#include "platform/sheet/XlsReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra::sheet;

namespace {

QString keptXls() { return QFINDTESTDATA("../../mainwin/data/obracun.xls"); }

// One frame written out by hand, as the format describes it.
QByteArray fr(char tag, const QByteArray &payload = {})
{
    QByteArray f(1, tag);
    const quint32 n = quint32(payload.size());
    f.append(char(n >> 24)).append(char((n >> 16) & 0xFF)).append(char((n >> 8) & 0xFF)).append(char(n & 0xFF));
    return f + payload;
}

const QByteArray magic("KXLS1\n");

const QString path = QStringLiteral("/tmp/plate.xls");

} // namespace

class TstXlsProcess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { xlsReadProcess() = XlsReadProcess(); }
    void roundTrip_data();
    void roundTrip();
    void malformed_data();
    void malformed();
    void everyCutIsRefused();
    void readingProcess_data();
    void readingProcess();
    void sameAnswerEveryTime();
};

void TstXlsProcess::roundTrip_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::newRow("empty sheet") << true << QString() << QList<QStringList>();
    QTest::newRow("rows, an empty row between") << true << QString()
                                                << QList<QStringList>{{"Radnik", "Neto"}, {}, {"0001", "650.25", ""}};
    QTest::newRow("letters and an empty first cell")
        << true << QString() << QList<QStringList>{{"", QStringLiteral("Čačak, Đurđevac, Šćepanović")}};
    QTest::newRow("a byte order mark is text") << true << QString()
                                               << QList<QStringList>{{QString(QChar(0xFEFF)) + QStringLiteral("x")}};
    QTest::newRow("refused") << false << QStringLiteral("U fajlu x ne postoji list Plate") << QList<QStringList>();
}

void TstXlsProcess::roundTrip()
{
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QList<QStringList>, rows);
    SheetRows s;
    s.ok = ok;
    s.error = error;
    s.rows = rows;
    const SheetRows back = unframeSheet(frameSheet(s), path);
    QCOMPARE(back.ok, ok);
    QCOMPARE(back.error, error);
    QCOMPARE(back.rows, rows);
    // The frames as the format gives them, byte for byte.
    QByteArray expected = magic;
    if (!ok) {
        expected += fr('E', error.toUtf8());
    } else {
        for (const QStringList &r : rows) {
            expected += fr('R');
            for (const QString &c : r)
                expected += fr('C', c.toUtf8());
        }
        expected += fr('K');
    }
    QCOMPARE(frameSheet(s), expected);
}

void TstXlsProcess::malformed_data()
{
    QTest::addColumn<QByteArray>("frames");
    const QByteArray row = fr('R') + fr('C', "1");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("another format") << QByteArray("KXLS2\n") + row + fr('K');
    QTest::newRow("no last frame") << magic + row;
    QTest::newRow("a cell before any row") << magic + fr('C', "1") + fr('K');
    QTest::newRow("a row with a payload") << magic + fr('R', "x") + fr('K');
    QTest::newRow("bytes after the last frame") << magic + row + fr('K') + "x";
    QTest::newRow("a frame after the last frame") << magic + row + fr('K') + fr('R');
    QTest::newRow("the end with a payload") << magic + row + fr('K', "x");
    QTest::newRow("a message after rows") << magic + row + fr('E', "greška");
    QTest::newRow("an empty message") << magic + fr('E', "  ");
    QTest::newRow("bytes after a message") << magic + fr('E', "greška") + "x";
    QTest::newRow("unknown tag") << magic + row + fr('X') + fr('K');
    QTest::newRow("length past the end") << magic + QByteArray("C\x00\x00\x01\x00", 5) + "abc";
    QTest::newRow("largest length") << magic + fr('R') + QByteArray("C\xFF\xFF\xFF\xFF", 5) + "abc";
    QTest::newRow("header of a frame cut") << magic + row + QByteArray("K\x00\x00", 3);
    QTest::newRow("a cell over 128 KB") << magic + fr('R') + fr('C', QByteArray(128 * 1024 + 1, 'a')) + fr('K');
    QTest::newRow("a cell not in UTF-8") << magic + fr('R') + fr('C', "\xFF\xFEx") + fr('K');
    QTest::newRow("a message not in UTF-8") << magic + fr('E', "gre\xC5ka");
    QTest::newRow("a message over 4 KB") << magic + fr('E', QByteArray(4 * 1024 + 1, 'a'));
    QByteArray wide = magic + fr('R');
    for (int i = 0; i < 257; ++i)
        wide += fr('C', "1");
    QTest::newRow("257 columns") << wide + fr('K');
    QByteArray tall = magic;
    for (int i = 0; i < 65537; ++i)
        tall += fr('R');
    QTest::newRow("65,537 rows") << tall + fr('K');
}

void TstXlsProcess::malformed()
{
    QFETCH(QByteArray, frames);
    const SheetRows s = unframeSheet(frames, path);
    QVERIFY(!s.ok);
    QVERIFY(s.rows.isEmpty());
    QVERIFY2(s.error.startsWith(QStringLiteral("Fajl /tmp/plate.xls se ne može pročitati")), qPrintable(s.error));
}

void TstXlsProcess::everyCutIsRefused()
{
    // The largest sheet the limits allow still goes through: the limits are
    // the format's own, not less.
    QByteArray full = magic;
    for (int i = 0; i < 65536; ++i)
        full += fr('R');
    for (int i = 0; i < 256; ++i)
        full += fr('C', QByteArray(i == 0 ? 128 * 1024 : 1, 'a'));
    full += fr('K');
    const SheetRows big = unframeSheet(full, path);
    QVERIFY(big.ok);
    QCOMPARE(big.rows.size(), 65536);
    QCOMPARE(big.rows.last().size(), 256);
    QCOMPARE(big.rows.last().first().size(), 128 * 1024);

    // A process stopped while writing leaves a cut answer: refused at every length.
    SheetRows s;
    s.ok = true;
    s.rows = {{"Radnik", "Neto"}, {"0001", QStringLiteral("Čačak")}};
    const QByteArray f = frameSheet(s);
    for (int n = 0; n < f.size(); ++n)
        QVERIFY2(!unframeSheet(f.left(n), path).ok, qPrintable(QString::number(n)));
    QVERIFY(unframeSheet(f, path).ok);
}

void TstXlsProcess::readingProcess_data()
{
    // A reading program stood in by a shell script: what it does, and what
    // the read gives (rows as "a|b;c", or the start of the message).
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");
    const QString cannot = QStringLiteral("se ne može pročitati");
    QTest::newRow("crashes") << "kill -SEGV $$" << 30000 << false << cannot;
    QTest::newRow("aborts after half an answer") << "printf 'KXLS1\\nR\\000\\000\\000\\000'; kill -ABRT $$" << 30000
                                                 << false << cannot;
    QTest::newRow("fails") << "exit 3" << 30000 << false << cannot;
    QTest::newRow("a good answer, then fails") << "printf 'KXLS1\\nK\\000\\000\\000\\000'; exit 1" << 30000 << false
                                               << cannot;
    QTest::newRow("writes garbage") << "head -c 100000 /dev/urandom" << 30000 << false << cannot;
    QTest::newRow("writes nothing") << "exit 0" << 30000 << false << cannot;
    QTest::newRow("hangs") << "exec sleep 30" << 500 << false << QStringLiteral("čitanje je trajalo predugo");
    QTest::newRow("writes without end") << "exec cat /dev/zero" << 60000 << false << cannot;
    // The arguments arrive as given, one each, whatever they hold.
    QTest::newRow("the sheet name as one argument")
        << "n=$(printf %s \"$2\" | wc -c); printf \"KXLS1\\nR\\000\\000\\000\\000C\\000\\000\\000\\\\$(printf %03o \"$n\")%s"
           "K\\000\\000\\000\\000\" \"$2\"; [ $# -eq 2 ] && [ -f \"$1\" ]"
        << 30000 << true << QStringLiteral("List 1; $(rm -rf x) `y` 'z'");
    QTest::newRow("a refusal passes on") << "printf 'KXLS1\\nE\\000\\000\\000\\016Nema lista ABC'" << 30000 << false
                                         << QStringLiteral("Nema lista ABC");
}

void TstXlsProcess::readingProcess()
{
    QFETCH(QString, script);
    QFETCH(int, timeoutMs);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("reader"));
    {
        QFile f(program);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\n" + script + "\n").toUtf8());
    }
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // A file name with a space and a quote is one argument too.
    const QString file = dir.filePath(QStringLiteral("plate za 'novembar'.xls"));
    QVERIFY(QFile::copy(keptXls(), file));
    xlsReadProcess().program = program;
    xlsReadProcess().timeoutMs = timeoutMs;
    const QString sheet = QStringLiteral("List 1; $(rm -rf x) `y` 'z'");
    const SheetRows s = readXlsSheet(file, sheet);
    QCOMPARE(s.ok, ok);
    if (ok) {
        QCOMPARE(s.rows, QList<QStringList>({{expected}}));
    } else {
        QVERIFY(s.rows.isEmpty());
        QVERIFY2(s.error.contains(expected), qPrintable(s.error));
    }
    // The reading program is whole: the real reading process reads the kept workbook.
    xlsReadProcess() = XlsReadProcess();
    const SheetRows again = readXlsSheet(keptXls(), QStringLiteral("List1"));
    QVERIFY2(again.ok, qPrintable(again.error));
    QCOMPARE(again.rows.value(1), QStringList({"1", "900", "prvi"}));
}

// A workbook whose eight text cells each say they hold thousands of UTF-16
// characters (4148 to 30000) while their records hold two ("ab"): the
// reading library converts what lies past the record, which is other memory
// of the reading process, and under the address sanitizer it reads past its
// own allocation. Whether that memory converts depends on where things lie,
// so with address-space randomisation one read in three gave another answer
// (rows, or a refusal). The reading process must answer the same every time.
void TstXlsProcess::sameAnswerEveryTime()
{
    const QString file = QFINDTESTDATA("../../../fuzz/crashers/sheet/text-cells-longer-than-their-record.xls");
    QVERIFY(!file.isEmpty());
    const SheetRows first = readXlsSheet(file, QStringLiteral("List1"));
    QCOMPARE(first.ok, first.error.isEmpty());
    for (int i = 0; i < 12; ++i) {
        const SheetRows s = readXlsSheet(file, QStringLiteral("List1"));
        QCOMPARE(s.ok, first.ok);
        QCOMPARE(s.error, first.error);
        QCOMPARE(s.rows, first.rows);
    }
}

QTEST_MAIN(TstXlsProcess)
#include "tst_xlsprocess.moc"
