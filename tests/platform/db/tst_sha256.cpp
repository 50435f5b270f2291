// The marks of a run's rows hash their bytes in many pieces of every
// length: the digest must be SHA-256 of all the bytes in their order, as
// QCryptographicHash gives it (marks stored by earlier versions were made
// with it), whatever the pieces.

#include "platform/db/Sha256.h"

#include <QCryptographicHash>
#include <QtTest>

using kovra::db::Sha256;

namespace {

// Bytes of every value, not a repeating block: a piece that went in twice
// or out of order changes the digest.
QByteArray bajtovi(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (int i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x & 0xff);
    }
    return b;
}

} // namespace

class TstSha256 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameDigestAsQt_data()
    {
        QTest::addColumn<int>("duzina");
        QTest::addColumn<QList<int>>("komadi");   // lengths of the pieces, taken in turn
        QTest::newRow("nothing") << 0 << QList<int>{1};
        QTest::newRow("one byte") << 1 << QList<int>{1};
        // Around the 64-byte block and the 56 bytes that leave room for the length.
        QTest::newRow("55 in one") << 55 << QList<int>{55};
        QTest::newRow("56 in one") << 56 << QList<int>{56};
        QTest::newRow("63 in one") << 63 << QList<int>{63};
        QTest::newRow("64 in one") << 64 << QList<int>{64};
        QTest::newRow("65 in one") << 65 << QList<int>{65};
        QTest::newRow("119 byte by byte") << 119 << QList<int>{1};
        QTest::newRow("128 as 63 and 65") << 128 << QList<int>{63, 65};
        QTest::newRow("empty pieces between") << 200 << QList<int>{0, 7, 0, 64};
        // Rows of a run's lines: a few hundred bytes each, then a separator.
        QTest::newRow("3 MB in rows") << 3'000'017 << QList<int>{311, 1, 287, 1, 4093};
    }
    void sameDigestAsQt()
    {
        QFETCH(int, duzina);
        QFETCH(QList<int>, komadi);
        const QByteArray b = bajtovi(duzina);
        Sha256 h;
        int od = 0;
        for (int k = 0; od < duzina; k = (k + 1) % int(komadi.size())) {
            const int n = std::min(komadi.at(k), duzina - od);
            h.addData(QByteArrayView(b).sliced(od, n));
            od += n;
        }
        const QByteArray d = h.result();
        QCOMPARE(d.size(), 32);
        QCOMPARE(d.toHex(), QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
    }

    // Other bytes give another digest (the digest is of the bytes, not of
    // their length or pieces).
    void otherBytesOtherDigest()
    {
        QByteArray b = bajtovi(1000);
        Sha256 a;
        a.addData(b);
        b[999] = char(b[999] ^ 1);
        Sha256 c;
        c.addData(b);
        QVERIFY(a.result() != c.result());
    }
};

QTEST_MAIN(TstSha256)
#include "tst_sha256.moc"
