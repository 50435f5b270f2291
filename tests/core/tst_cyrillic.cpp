// Latin-to-Cyrillic transliteration: one pass, digraphs before single
// letters, everything that is not a Latin letter of the alphabet unchanged.
#include "core/Cyrillic.h"

#include <QtTest>

using kovra::core::LatUCir;

// Each data row is one call of LatUCir(), compared with the exact text expected.
class TestCyrillic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void transliterate_data()
    {
        QTest::addColumn<QString>("latin");
        QTest::addColumn<QString>("cyrillic");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("LJUBAV") << QStringLiteral("LJUBAV") << QStringLiteral("ЉУБАВ");
        QTest::newRow("KONJ") << QStringLiteral("KONJ") << QStringLiteral("КОЊ");
        QTest::newRow("Džep") << QStringLiteral("Džep") << QStringLiteral("Џеп");
        QTest::newRow("DŽEP") << QStringLiteral("DŽEP") << QStringLiteral("ЏЕП");
        QTest::newRow("Ljubljana") << QStringLiteral("Ljubljana") << QStringLiteral("Љубљана");
        QTest::newRow("đak") << QStringLiteral("đak") << QStringLiteral("ђак");
        // The pair is converted by its letters alone, even where d ends a prefix and ž starts the
        // stem.
        QTest::newRow("nadživjeti is a digraph") << QStringLiteral("nadživjeti") << QStringLiteral("наџивјети");
        // Only LJ, Lj and lj style pairs join; a small letter before a capital gives two Cyrillic
        // letters.
        QTest::newRow("mixed case pairs are two letters") << QStringLiteral("lJ nJ dŽ") << QStringLiteral("лЈ нЈ дЖ");
        QTest::newRow("Q and brackets untouched") << QStringLiteral("Q q [ ] { } I i R r") << QStringLiteral("Q q [ ] { } И и Р р");
        QTest::newRow("W X Y untouched") << QStringLiteral("WwXxYy") << QStringLiteral("WwXxYy");
        QTest::newRow("digits and punctuation") << QStringLiteral("2024. (3/4) 12,50€") << QStringLiteral("2024. (3/4) 12,50€");
        // In this order D is followed by Đ, L by M and N by O, so no digraph forms and each letter
        // is tested singly.
        QTest::newRow("all letters") << QStringLiteral("ABVGDĐEŽZIJKLMNOPRSTĆUFHCČŠ abvgdđežzijklmnoprstćufhcčš")
                                     << QStringLiteral("АБВГДЂЕЖЗИЈКЛМНОПРСТЋУФХЦЧШ абвгдђежзијклмнопрстћуфхцчш");
        // C followed by the combining caron U+030C must count as Č.
        QTest::newRow("decomposed caron") << QStringLiteral("C\u030Cac\u030Cak") << QStringLiteral("Чачак");
        QTest::newRow("decomposed in a digraph") << QStringLiteral("DZ\u030CEP") << QStringLiteral("ЏЕП");
        // Normalizing the whole text would merge e with its accent and replace U+212B, so this row
        // rules that out.
        QTest::newRow("other combining marks kept") << QStringLiteral("e\u0301 \u212B") << QStringLiteral("е\u0301 \u212B");
        QTest::newRow("cyrillic stays") << QStringLiteral("Подгорица") << QStringLiteral("Подгорица");
    }
    void transliterate()
    {
        QFETCH(QString, latin);
        QFETCH(QString, cyrillic);
        QCOMPARE(LatUCir(latin), cyrillic);
    }
};

// Only strings are handled, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestCyrillic)
#include "tst_cyrillic.moc"
