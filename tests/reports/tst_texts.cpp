// The employer texts written into reports, and the Cyrillic transliteration.

#include "core/Cyrillic.h"
#include "reports/Memorandum.h"

#include <QtTest>

using namespace kovra::reports;
using kovra::core::Poslodavac;
// The data table stores its cells as QVariant values, so the struct must be known as a metatype
// before addColumn() and QFETCH use it.
Q_DECLARE_METATYPE(kovra::core::Poslodavac)

class TestTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addressLine_data()
    {
        QTest::addColumn<Poslodavac>("f");
        QTest::addColumn<QString>("expected");
        Poslodavac a;
        a.FirmaAdresa = QStringLiteral("Njegoševa 1");
        a.FirmaTelefon = QStringLiteral("020 123");
        a.FirmaPIB = QStringLiteral("02012345");
        QTest::newRow("address, phone, PIB") << a << QStringLiteral("Njegoševa 1, Telefon: 020 123, PIB: 02012345");
        Poslodavac b;
        b.FirmaSifraDelatnosti = QStringLiteral("6201");
        // The trailing blank belongs to the expected text: the result is compared whole, so
        // trimming it in tekstAdrese() would fail this row.
        QTest::newRow("activity code keeps its blank") << b << QStringLiteral("šifra delatnosti: 6201 ");
        Poslodavac c = a;
        c.FirmaRegBroj = QStringLiteral("30/31-01234-5");
        c.FirmaFax = QStringLiteral("020 124");
        c.FirmaMaticniBroj = QStringLiteral("0123");
        // The comma and blank before the VAT number stay in front of the \r\n, and PIB still comes
        // last, after the VAT number.
        QTest::newRow("VAT number on a new line")
            << c << QStringLiteral("Njegoševa 1, Telefon: 020 123, Fax: 020 124, matični broj: 0123, \r\nPDV reg. broj: 30/31-01234-5, PIB: 02012345");
        QTest::newRow("nothing") << Poslodavac() << QString();
    }
    void addressLine()
    {
        QFETCH(Poslodavac, f);
        QFETCH(QString, expected);
        QCOMPARE(tekstAdrese(f), expected);
    }

    // The accounts filled in are the unnumbered one, 1 and 3. The gap at 2 must leave no empty
    // line between the second and third entries.
    void bankAccounts()
    {
        Poslodavac f;
        f.FirmaZiroRacun = QStringLiteral("510-1");
        f.FirmaBanka = QStringLiteral("CKB");
        f.FirmaZiroRacun1 = QStringLiteral("530-2");
        f.FirmaBanka1 = QStringLiteral("NLB");
        f.FirmaZiroRacun3 = QStringLiteral("535-3");
        f.FirmaBanka3 = QStringLiteral("Prva");
        QCOMPARE(tekstZiroRacuna(f, {}), QStringLiteral("510-1 - CKB\n530-2 - NLB\n535-3 - Prva"));
        // An account passed by the caller takes the place of the company's own list and gets a
        // heading, which the list does not have.
        QCOMPARE(tekstZiroRacuna(f, QStringLiteral("555-9")), QStringLiteral("Žiro račun:\n555-9"));
    }

    void passwordNeverInConnectionText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << "Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=Plate" << "Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=Plate";
        QTest::newRow("password") << "Provider=SQLOLEDB.1;Password=tajna;User ID=sa" << "Provider=SQLOLEDB.1;User ID=sa";
        // With nothing after the password, the semicolon in front of it remains, so "DSN=x;" is
        // expected and not "DSN=x".
        QTest::newRow("pwd at end") << "DSN=x;PWD=tajna" << "DSN=x;";
        // Blanks around the equals sign and inside the value must not stop the match; the
        // semicolon that ends the entry goes with it.
        QTest::newRow("first") << "Password = a b;Data Source=s" << "Data Source=s";
    }
    void passwordNeverInConnectionText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(bezLozinke(text), expected);
    }

    void cyrillic_data()
    {
        QTest::addColumn<QString>("latin");
        QTest::addColumn<QString>("cyrillic");
        // Lj, Nj and Dž must be tried before single letters, otherwise "Lj" would come out as two
        // letters, Лј, in place of Љ.
        QTest::newRow("digraphs first") << QStringLiteral("Ljubljana Njegoš Džemal") << QStringLiteral("Љубљана Његош Џемал");
        QTest::newRow("upper digraphs") << QStringLiteral("LJILJANA NJIVA DŽEP") << QStringLiteral("ЉИЉАНА ЊИВА ЏЕП");
        // Here d ends the prefix "nad" and ž starts the stem, yet the pair still becomes џ: the
        // conversion goes by letters and knows no word parts.
        QTest::newRow("across a boundary") << QStringLiteral("nadživjeti") << QStringLiteral("наџивјети");
        // A small letter followed by a capital is not taken as a digraph.
        QTest::newRow("mixed forms are two letters") << QStringLiteral("lJ nJ") << QStringLiteral("лЈ нЈ");
        QTest::newRow("special letters") << QStringLiteral("Đurđa Ćaćić Čačak Šišmiš Žarko") << QStringLiteral("Ђурђа Ћаћић Чачак Шишмиш Жарко");
        QTest::newRow("untouched") << QStringLiteral("Wx Yy Qq 12,50 € -/") << QStringLiteral("Wx Yy Qq 12,50 € -/");
        // Z followed by the combining caron U+030C is two code points, and must give the same Ж as
        // the single character Ž.
        QTest::newRow("decomposed") << QStringLiteral("Z\u030Carko") << QStringLiteral("Жарко");
        QTest::newRow("already cyrillic") << QStringLiteral("Подгорица") << QStringLiteral("Подгорица");
    }
    void cyrillic()
    {
        QFETCH(QString, latin);
        QFETCH(QString, cyrillic);
        QCOMPARE(kovra::core::LatUCir(latin), cyrillic);
    }
};

// Only strings are handled here, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestTexts)
#include "tst_texts.moc"
