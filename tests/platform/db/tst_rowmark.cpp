// The value mark of an embedded file: marks kept in clerks' databases by
// earlier versions of the program must still compare, so the mark of rows
// is taken here from its definition (each value's storage class, then the
// whole number or the real's bits little-endian, or a text's or blob's
// length and bytes; a Blake2b-160 digest per row; the rows' digests in the
// order of their bytes under one Blake2b-256) and must be the program's to the byte.

#include "TestDb.h"
#include "platform/db/RowMark.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cstring>

using namespace kovra;
using namespace kovra::db;
using kovra::test::Engine;
using kovra::test::TestDb;

namespace {

// One value as the mark writes it.
struct Vrijednost {
    enum Vrsta : char { Cijeli = 1, Realni = 2, Tekst = 3, Blob = 4, Nista = 5 } vrsta;
    qint64 cijeli = 0;
    double realni = 0;
    QByteArray bajtovi;
};

QByteArray zapis(const QList<Vrijednost> &red)
{
    QByteArray b;
    for (const Vrijednost &v : red) {
        b.append(char(v.vrsta));
        switch (v.vrsta) {
        case Vrijednost::Cijeli: {
            char le[8];
            qToLittleEndian(v.cijeli, le);
            b.append(le, 8);
            break;
        }
        case Vrijednost::Realni: {
            quint64 bitovi;
            std::memcpy(&bitovi, &v.realni, 8);
            char le[8];
            qToLittleEndian(bitovi, le);
            b.append(le, 8);
            break;
        }
        case Vrijednost::Tekst:
        case Vrijednost::Blob: {
            char le[4];
            qToLittleEndian(quint32(v.bajtovi.size()), le);
            b.append(le, 4);
            b.append(v.bajtovi);
            break;
        }
        case Vrijednost::Nista:
            break;
        }
    }
    return b;
}

QString otisak(const QList<QList<Vrijednost>> &redovi)
{
    QList<QByteArray> digesti;
    for (const auto &red : redovi)
        digesti << QCryptographicHash::hash(zapis(red), QCryptographicHash::Blake2b_160);
    // In the order the program has always kept them in: byte by byte, as
    // the platform's `char` compares.
    std::sort(digesti.begin(), digesti.end(), [](const QByteArray &a, const QByteArray &b) {
        return std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                                            [](char x, char y) { return x < y; });
    });
    QCryptographicHash h(QCryptographicHash::Blake2b_256);
    for (const QByteArray &d : digesti)
        h.addData(d);
    return QString::fromLatin1(h.result().toHex());
}

} // namespace

class TestRowMark : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valueMarkKeepsItsBytes_data();
    void valueMarkKeepsItsBytes();
};

void TestRowMark::valueMarkKeepsItsBytes_data()
{
    QTest::addColumn<QStringList>("bez");
    QTest::newRow("every column") << QStringList{};
    QTest::newRow("one left out") << QStringList{QStringLiteral("E")};
}

void TestRowMark::valueMarkKeepsItsBytes()
{
    QFETCH(QStringList, bez);
    auto db = TestDb::create(Engine::Sqlite);
    if (!db)
        return;
    Connection &c = db->conn();
    // No declared types: each value keeps the class it was written with.
    c.execute(QStringLiteral("CREATE TABLE T (A, B, C, D, E)"));
    c.execute(QStringLiteral("INSERT INTO T VALUES (1, 2.5, 'Šđ', x'00ff', NULL)"));
    c.execute(QStringLiteral("INSERT INTO T VALUES (-7, -0.0, '', x'', 3.0)"));
    c.execute(QStringLiteral("INSERT INTO T VALUES (9007199254740993, 0.1, 'a''b', NULL, 'x')"));

    using V = Vrijednost;
    QList<QList<V>> redovi{
        {{V::Cijeli, 1}, {V::Realni, 0, 2.5}, {V::Tekst, 0, 0, QStringLiteral("Šđ").toUtf8()},
         {V::Blob, 0, 0, QByteArray("\x00\xff", 2)}, {V::Nista}},
        {{V::Cijeli, -7}, {V::Realni, 0, -0.0}, {V::Tekst, 0, 0, QByteArray("")}, {V::Blob, 0, 0, QByteArray()},
         {V::Realni, 0, 3.0}},
        {{V::Cijeli, 9007199254740993LL}, {V::Realni, 0, 0.1}, {V::Tekst, 0, 0, QByteArray("a'b")}, {V::Nista},
         {V::Tekst, 0, 0, QByteArray("x")}},
    };
    if (!bez.isEmpty())
        for (auto &red : redovi)
            red.removeLast();

    const QStringList otisci =
        otisciRedova(c, {OznaceniRedovi{.tabela = QStringLiteral("T"), .poVrednosti = true, .bezKolona = bez}});
    QCOMPARE(otisci.size(), 1);
    QCOMPARE(otisci.first(), otisak(redovi));

    // A value of the same number in another class is another value.
    c.execute(QStringLiteral("UPDATE T SET A = 1.0 WHERE A = 1"));
    const QStringList poslije =
        otisciRedova(c, {OznaceniRedovi{.tabela = QStringLiteral("T"), .poVrednosti = true, .bezKolona = bez}});
    QVERIFY(poslije.first() != otisci.first());
    redovi[0][0] = {V::Realni, 0, 1.0};
    QCOMPARE(poslije.first(), otisak(redovi));
}

QTEST_GUILESS_MAIN(TestRowMark)
#include "tst_rowmark.moc"
