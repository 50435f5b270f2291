// The program's one text order (Montenegrin Latin, case ignored, Cyrillic after Latin).

#include "platform/types/Collation.h"

#include <QtTest>
#include <algorithm>

// Qt Test calls the slot ending in _data first and then runs the slot of the same name once for
// each row it added, so the column names and types here must match the QFETCH lines.
class TestCollation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sortsNames_data()
    {
        // A plain code point comparison fails the first row: it would put the names starting with
        // Č, Ć, Đ, Š and Ž after Zorić.
        QTest::addColumn<QStringList>("shuffled");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("letters with diacritics after their base letter")
            << QStringList{"Šćekić", "Zorić", "Đurović", "Čađenović", "Ćorović", "Cvijović", "Sekulić", "Žarić", "Dragović", "Tomić"}
            << QStringList{"Cvijović", "Čađenović", "Ćorović", "Dragović", "Đurović", "Sekulić", "Šćekić", "Tomić", "Zorić", "Žarić"};
        // Ć (U+0106) has a lower code point than Č (U+010C), so this order cannot come from the
        // code points. Čukić before Ćetković shows that the first letter decides before the vowels
        // are looked at.
        QTest::newRow("Č before Ć") << QStringList{"Ćetković", "Čolić", "Ćorić", "Čukić"}
                                    << QStringList{"Čolić", "Čukić", "Ćetković", "Ćorić"};
        QTest::newRow("Dž a letter between D and Đ") << QStringList{"Đukić", "Džaković", "Dumić", "Dabović"}
                                                     << QStringList{"Dabović", "Dumić", "Džaković", "Đukić"};
        // Compared as two letters, Ljubić would come before Lukić because j precedes u; as one
        // letter, Lj follows every name that starts with a plain L.
        QTest::newRow("Lj and Nj letters of their own") << QStringList{"Ljubić", "Lukić", "Njegoš", "Nurković"}
                                                        << QStringList{"Lukić", "Ljubić", "Nurković", "Njegoš"};
        QTest::newRow("case ignored") << QStringList{"ćorović", "Čađenović", "CVIJOVIĆ", "čolić"}
                                      << QStringList{"CVIJOVIĆ", "Čađenović", "čolić", "ćorović"};
        // Ђ (U+0402) and Џ (U+040F) lie before Д (U+0414) in Unicode, so the Cyrillic names need
        // an alphabet of their own too.
        QTest::newRow("Cyrillic after Latin, in its own order")
            << QStringList{"Шарић", "Ђурић", "Zorić", "Дурић", "Ерић", "Abović", "Џаферовић", "Чолић"}
            << QStringList{"Abović", "Zorić", "Дурић", "Ђурић", "Ерић", "Чолић", "Џаферовић", "Шарић"};
    }
    void sortsNames()
    {
        QFETCH(QStringList, shuffled);
        QFETCH(QStringList, expected);
        // The sort needs a strict "less than", hence the test for below zero. Being stable, it
        // leaves names that compare equal in their input order.
        std::stable_sort(shuffled.begin(), shuffled.end(), [](const QString &a, const QString &b) { return kovra::compareText(a, b) < 0; });
        QCOMPARE(shuffled, expected);
    }

    void orderIsTotal_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        // The result is compared as an exact number, so compareText must return -1, 0 or 1 and not
        // just a value of the right sign.
        QTest::addColumn<int>("expected");
        QTest::newRow("equal") << "Marković" << "Marković" << 0;
        QTest::newRow("case only") << "MARKOVIĆ" << "marković" << 0;
        QTest::newRow("empty first") << "" << "A" << -1;
        QTest::newRow("prefix first") << "Mark" << "Marković" << -1;
        // The second letters, a and o, would give the opposite answer if Ž counted as a mere
        // variant of Z.
        QTest::newRow("Ž after Z") << "Žarić" << "Zorić" << 1;
    }
    void orderIsTotal()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(kovra::compareText(a, b), expected);
        // Swapping the arguments must flip the sign; a sort may misbehave when both orders claim
        // to be "less".
        QCOMPARE(kovra::compareText(b, a), -expected);
    }
};

QTEST_GUILESS_MAIN(TestCollation)
#include "tst_collation.moc"
