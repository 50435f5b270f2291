// The OPD3 filing file byte for byte in Windows-1250 (letters č ć š ž đ one
// byte each, CR LF after every record, amounts with a point and two
// decimals, the closing Z record with the sums worked out by hand), the
// refusal of fields holding a comma, CR or LF (every such row named, no
// file written) and of characters Windows-1250 lacks, an older longer file
// replaced whole, and the workbook read back with its tax numbers as text.

#include "forms_annual/Opd3File.h"
#include "platform/sheet/Sheet.h"
#include "platform/sheet/XlsxReader.h"

#include <QtTest>

using namespace kovra;
using forms_annual::RedOPD3;

namespace {

Money iznos(const char *t) { return *Money::parse(QString::fromLatin1(t), QLocale::c()); }

RedOPD3 red(const QString &ime, const QString &jmbg, const QDate &od, const QDate &doDana,
            std::initializer_list<const char *> iznosi)
{
    RedOPD3 r;
    r.imeIPrezime = ime;
    r.jmbg = jmbg;
    r.od = od;
    r.doDana = doDana;
    size_t i = 0;
    for (const char *t : iznosi)
        r.iznosi[i++] = iznos(t);
    return r;
}

QList<RedOPD3> cetiriReda()
{
    return {red("Đurović Šćepan", "0505995210055", QDate(2025, 3, 1), QDate(2025, 12, 31),
                {"1234.5", "1000", "-12.5", "0", "0.01", "99999.99"}),
            red("Čučković Žaklina", "0101985210011", QDate(2006, 3, 1), QDate(),
                {"0", "0", "0", "0", "0", "0"}),
            red("Kažić Đurđa", "1503990215022", QDate(2025, 1, 1), QDate(2025, 6, 30),
                {"812.25", "812.25", "73.10", "150", "69.04", "4.06"}),
            red("Pešić Ana", "2207980000033", QDate(2025, 7, 1), QDate(2025, 12, 31),
                {"100", "100", "9", "15.5", "8.5", "0.5"})};
}

// The file as the tax administration reads it, written out by hand.
const QByteArray kOcekivano = QByteArray(
    "02000001,2025,D,\xD0urovi\xE6 \x8A\xE6""epan,0505995210055,01.03.2025,31.12.2025,1234.50,1000.00,-12.50,0.00,0.01,99999.99\r\n"
    "02000001,2025,D,\xC8u\xE8kovi\xE6 \x8E""aklina,0101985210011,01.03.2006,,0.00,0.00,0.00,0.00,0.00,0.00\r\n"
    "02000001,2025,D,Ka\x9Ei\xE6 \xD0ur\xF0""a,1503990215022,01.01.2025,30.06.2025,812.25,812.25,73.10,150.00,69.04,4.06\r\n"
    "02000001,2025,D,Pe\x9Ai\xE6 Ana,2207980000033,01.07.2025,31.12.2025,100.00,100.00,9.00,15.50,8.50,0.50\r\n"
    "02000001,2025,Z,,,,,2146.75,1912.25,69.60,165.50,77.55,100004.55,\r\n");

QByteArray procitaj(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

class TstOpd3File : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void bajtPoBajt()
    {
        QString greska;
        QCOMPARE(forms_annual::csvOPD3("02000001", "2025", cetiriReda(), &greska), kOcekivano);
        QVERIFY(greska.isEmpty());
    }

    void jedanRed()
    {
        const QList<RedOPD3> r = {cetiriReda().at(3)};
        QString greska;
        QCOMPARE(forms_annual::csvOPD3("02000001", "2025", r, &greska),
                 QByteArray("02000001,2025,D,Pe\x9Ai\xE6 Ana,2207980000033,01.07.2025,31.12.2025,100.00,100.00,9.00,"
                            "15.50,8.50,0.50\r\n02000001,2025,Z,,,,,100.00,100.00,9.00,15.50,8.50,0.50,\r\n"));
    }

    // The format has no quoting: such fields would shift the fields after
    // them, so the file is refused and every such row named.
    void lomiZapis_data()
    {
        QTest::addColumn<int>("red");
        QTest::addColumn<QString>("ime");
        QTest::addColumn<QString>("jmbg");
        QTest::newRow("zarez u imenu") << 2 << "Čučković, Žaklina" << "0101985210011";
        QTest::newRow("CR u JMBG") << 3 << "Kažić Đurđa" << "1503990215022\r";
        QTest::newRow("LF u imenu") << 1 << "Đurović\nŠćepan" << "0505995210055";
        // A quote, NUL, TAB, VT, FF and the end-of-file mark are refused too.
        QTest::newRow("navodnik na pocetku") << 1 << "\"Đurović Šćepan" << "0505995210055";
        QTest::newRow("NUL u JMBG") << 2 << "Kažić Đurđa" << QString(QStringLiteral("150399021502")) + QChar(0);
        QTest::newRow("TAB u imenu") << 3 << "Kažić\tĐurđa" << "1503990215022";
        QTest::newRow("VT i FF") << 1 << "Kažić\v\fĐurđa" << "1503990215022";
        QTest::newRow("0x1A u imenu") << 2 << "Kažić\x1a Đurđa" << "1503990215022";
    }
    void lomiZapis()
    {
        QFETCH(int, red);
        QFETCH(QString, ime);
        QFETCH(QString, jmbg);
        QList<RedOPD3> r = cetiriReda();
        r[red - 1].imeIPrezime = ime;
        r[red - 1].jmbg = jmbg;
        r[3].imeIPrezime = QStringLiteral("Pešić, Ana");   // a second row with a comma
        QString greska;
        QVERIFY(forms_annual::csvOPD3("02000001", "2025", r, &greska).isEmpty());
        QVERIFY2(greska.contains(QStringLiteral("red %1 (").arg(red)), qPrintable(greska));
        QVERIFY2(greska.contains(QStringLiteral("red 4 (Pešić, Ana)")), qPrintable(greska));
        QCOMPARE(greska.count(QStringLiteral("\nred ")), 2);
        // Nothing is written, and an older file stays as it was.
        const QString path = m_dir.filePath("lomi.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("stari");
        f.close();
        QVERIFY(!forms_annual::snimiOPD3(path, "02000001", "2025", r, &greska));
        QCOMPARE(procitaj(path), QByteArray("stari"));
    }

    void nemaZnaka()
    {
        QList<RedOPD3> r = cetiriReda();
        r[1].imeIPrezime = QStringLiteral("Жуковић Ана");
        QString greska;
        QVERIFY(forms_annual::csvOPD3("02000001", "2025", r, &greska).isEmpty());
        QVERIFY2(greska.contains(QStringLiteral("Red 2 (Жуковић Ана)")), qPrintable(greska));
        QVERIFY(greska.contains(QStringLiteral("Windows-1250")));
    }

    // An older, longer file of the same name leaves nothing behind; a name
    // ending in XLS (capitals) is a text file too.
    void fajl_data()
    {
        QTest::addColumn<QString>("ime");
        QTest::newRow("csv") << "OPD3.csv";
        QTest::newRow("XLS velikim slovima") << "OPD3.XLS";
    }
    void fajl()
    {
        QFETCH(QString, ime);
        const QString path = m_dir.filePath(ime);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4000, 'x'));
        f.close();
        QVERIFY(!forms_annual::jeRadnaSveska(path));
        QString greska;
        QVERIFY2(forms_annual::snimiOPD3(path, "02000001", "2025", cetiriReda(), &greska), qPrintable(greska));
        QCOMPARE(procitaj(path), kOcekivano);
        QCOMPARE(QDir(m_dir.path()).entryList({ime + "*"}, QDir::Files), QStringList{ime});
    }

    void neMozeDaSnimi()
    {
        QString greska;
        QVERIFY(!forms_annual::snimiOPD3(m_dir.filePath("nema/fascikle/OPD3.csv"), "02000001", "2025", cetiriReda(),
                                         &greska));
        QVERIFY2(greska.contains("nije snimljen"), qPrintable(greska));
    }

    // The workbook: tax numbers and JMBG stay text (leading zeros kept),
    // the amounts are numbers; an ".xls" name is written as ".xlsx".
    void radnaSveska_data()
    {
        QTest::addColumn<QString>("ime");
        QTest::addColumn<QString>("snimljen");
        QTest::newRow("xlsx") << "OPD3.xlsx" << "OPD3.xlsx";
        QTest::newRow("xls") << "OPD3-2025.xls" << "OPD3-2025.xlsx";
    }
    void radnaSveska()
    {
        QFETCH(QString, ime);
        QFETCH(QString, snimljen);
        QString greska;
        if (!sheet::canWriteXlsx(&greska))
            QSKIP(qPrintable(greska));
        const QString path = m_dir.filePath(ime);
        QVERIFY(forms_annual::jeRadnaSveska(path));
        QCOMPARE(forms_annual::imeRadneSveske(path), m_dir.filePath(snimljen));
        QVERIFY2(forms_annual::snimiOPD3(path, "02000001", "2025", cetiriReda(), &greska), qPrintable(greska));
        const auto sh = sheet::readXlsxSheet(m_dir.filePath(snimljen), "List1");
        QVERIFY2(sh.ok, qPrintable(sh.error));
        QCOMPARE(sh.rows.size(), 5);
        QCOMPARE(sh.rows.at(0).mid(0, 7), (QStringList{"02000001", "2025", "D", "Đurović Šćepan", "0505995210055",
                                                       "01.03.2025", "31.12.2025"}));
        QCOMPARE(sh.rows.at(1).at(4), QStringLiteral("0101985210011"));
        QCOMPARE(sh.rows.at(1).at(6), QString());
        auto broj = [](const QString &s) { return *Money::parse(s, QLocale::c()); };
        QCOMPARE(broj(sh.rows.at(0).at(7)), iznos("1234.50"));
        QCOMPARE(broj(sh.rows.at(0).at(9)), iznos("-12.50"));
        QCOMPARE(sh.rows.at(4).mid(0, 3), (QStringList{"02000001", "2025", "Z"}));
        const char *sume[] = {"2146.75", "1912.25", "69.60", "165.50", "77.55", "100004.55"};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(broj(sh.rows.at(4).at(7 + i)), iznos(sume[i]));
    }
};

QTEST_GUILESS_MAIN(TstOpd3File)
#include "tst_opd3file.moc"
