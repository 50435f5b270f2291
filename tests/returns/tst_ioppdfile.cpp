// The return's file for sending, byte for byte: D records, the Z record with
// the sums, quoting only where a field needs it, Windows-1250, CR LF.

#include "PayrollFixture.h"
#include "returns/ReturnFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra;
using returns::RedIzvoza;
using kovra::test::iznos;

namespace {


// Two rows shared by the cases below: a plain one, and one that needs quoting, rounding and a
// negative amount. A new list is built on each call, so a case may alter its copy without touching
// the others.
QList<RedIzvoza> rows()
{
    RedIzvoza a;
    a.pib = "0101985210011";
    a.prezimeIIme = QString::fromUtf8("Petrović Marko");
    a.osnov = 1;
    a.od = QDate(2024, 10, 1);
    a.doDan = QDate(2024, 10, 31);
    a.iznosi = {iznos("865.28"), iznos("23.38"), iznos("86.61"), iznos("0"), iznos("4.33"), iznos("0"), iznos("0"), iznos("4.33"), iznos("1.73")};
    RedIzvoza b;
    b.pib = "2207980000033";
    b.prezimeIIme = QString::fromUtf8("Novak, \"Jan\" Šćekić");
    b.osnov = 47;
    b.od = QDate(2024, 10, 1);
    b.doDan = QDate(2024, 10, 31);
    // Chosen for formatting: -12.5 is padded to -12.50, and 0.005 has to come out as 0.01. Added
    // to the first row they give 865.28 - 12.50 = 852.78 and 86.61 + 0.005 = 86.615, written
    // 86.62.
    b.iznosi = {iznos("-12.5"), iznos("1000"), iznos("0.005"), iznos("0"), iznos("0"), iznos("0"), iznos("0"), iznos("0"), iznos("0")};
    return {a, b};
}

} // namespace

class TstIoppdFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void csvBytes()
    {
        QString err;
        const QByteArray got = returns::csvIOPPD("02000001", "2024", "10", rows(), &err);
        // The bytes are Windows-1250: \xe6 is ć and \x8a is Š. The e after \xe6 is spelled \x65
        // because a hex escape takes in every hex digit that follows, so a plain e would become
        // part of it. The Z record leaves five fields empty (tax number to end date), which keeps
        // the sums in the same columns as the D records' amounts.
        const QByteArray want =
            "02000001,2024,10,D,0101985210011,Petrovi\xe6 Marko,1,01.10.2024,31.10.2024,865.28,23.38,86.61,0.00,4.33,"
            "0.00,0.00,4.33,1.73\r\n"
            "02000001,2024,10,D,2207980000033,\"Novak, \"\"Jan\"\" \x8a\xe6\x65ki\xe6\",47,01.10.2024,31.10.2024,"
            "-12.50,1000.00,0.01,0.00,0.00,0.00,0.00,0.00,0.00\r\n"
            "02000001,2024,10,Z,,,,,,852.78,1023.38,86.62,0.00,4.33,0.00,0.00,4.33,1.73\r\n";
        // Checked before the bytes, so a refusal is reported with its reason and not as a
        // mismatch.
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QCOMPARE(got, want);
    }

    void emptyReturnHasOnlyTheClosingLine()
    {
        QString err;
        QCOMPARE(returns::csvIOPPD("02000001", "2024", "10", {}, &err),
                 QByteArray("02000001,2024,10,Z,,,,,,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00\r\n"));
    }

    void characterOutsideTheCodePage()
    {
        auto r = rows();
        // Neither the Cyrillic letters nor the Chinese one exist in Windows-1250. The first row
        // stays valid, so the empty result also shows that no partial output is returned.
        r[1].prezimeIIme = QString::fromUtf8("Иван 字");
        QString err;
        QVERIFY(returns::csvIOPPD("02000001", "2024", "10", r, &err).isEmpty());
        // Rows are counted from 1 in the message: index 1 is "Red 2".
        QVERIFY2(err.contains("Red 2"), qPrintable(err));
        // Nothing is written, and an older file of that name stays whole.
        QTemporaryDir dir;
        const QString path = dir.filePath("IOPPD.csv");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older");
        old.close();
        QVERIFY(!returns::snimiIzvozIOPPD(path, "02000001", "2024", "10", r, &err));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("older"));
    }

    // A control character has no form in the file: the row is named and
    // nothing is written.
    void controlCharacterRefused_data()
    {
        QTest::addColumn<QString>("ime");
        QTest::newRow("NUL") << QString(QStringLiteral("Novak")) + QChar(0) + QStringLiteral("Jan");
        QTest::newRow("TAB") << QStringLiteral("Novak\tJan");
        QTest::newRow("VT") << QStringLiteral("Novak\vJan");
        QTest::newRow("FF") << QStringLiteral("Novak\fJan");
        QTest::newRow("0x1A") << QStringLiteral("Novak\x1aJan");
    }
    void controlCharacterRefused()
    {
        QFETCH(QString, ime);
        auto r = rows();
        r[1].prezimeIIme = ime;
        QString err;
        QVERIFY(returns::csvIOPPD("02000001", "2024", "10", r, &err).isEmpty());
        // The match stops right before the control character, leaving open how the message shows
        // it.
        QVERIFY2(err.contains("Red 2 obrasca (Novak"), qPrintable(err));
    }

    // A name ending in capital .XLSX is a workbook like one in small letters.
    void workbookWhateverTheCase()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("IOPPD.XLSX");
        QString err;
        QVERIFY2(returns::snimiIzvozIOPPD(path, "02000001", "2024", "10", rows(), &err), qPrintable(err));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A workbook is a ZIP archive, which starts with "PK"; the text form would start with the
        // tax number, "02".
        QVERIFY(f.read(2) == QByteArray("PK"));
    }

    void writesFileWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("IOPPD - 2024-10.csv");
        QString err;
        QVERIFY2(returns::snimiIzvozIOPPD(path, "02000001", "2024", "10", rows(), &err), qPrintable(err));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compares only with the builder's own output; the bytes themselves are pinned by
        // csvBytes.
        QCOMPARE(f.readAll(), returns::csvIOPPD("02000001", "2024", "10", rows(), &err));
        // A shorter return under the same name leaves only its own lines.
        QVERIFY(returns::snimiIzvozIOPPD(path, "02000001", "2024", "10", {}, &err));
        f.close();
        // Reopened to read from the start, since the first readAll left the position at the end.
        QVERIFY(f.open(QIODevice::ReadOnly));
        // An empty return is the Z record alone, so any line left from the earlier three would
        // raise the count above 1.
        QCOMPARE(f.readAll().count('\n'), 1);
    }
};

QTEST_MAIN(TstIoppdFile)
#include "tst_ioppdfile.moc"
