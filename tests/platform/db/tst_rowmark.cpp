// The value mark of an embedded file: marks kept in clerks' databases by
// earlier versions of the program must still compare, so the mark of rows
// is taken here from its definition (each value's storage class, then the
// whole number or the real's bits little-endian, or a text's or blob's
// length and bytes; a Blake2b-160 digest per row; the rows' digests in the
// order of their bytes under one Blake2b-256) and must be the program's to the byte.

#include "TestDb.h"
#include "platform/db/RowMark.h"
#include "platform/db/LockWait.h"
#include "platform/db/Transaction.h"
#include "platform/types/Error.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <QtTest>

#include <sodium.h>

#include <algorithm>
#include <memory>
#include <vector>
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

// Runs `naredbe` on the database's connection, or on a second connection
// of its own (another workstation's); a statement refused is stepped over
// where `preskoci` says so.
void izvrsi(TestDb &db, const QStringList &naredbe, bool drugaVeza, bool preskoci)
{
    std::unique_ptr<Connection> druga;
    if (drugaVeza) {
        druga = std::make_unique<Connection>();
        druga->open(db.connectionText());
    }
    for (const QString &n : naredbe) {
        try {
            (druga ? *druga : db.conn()).execute(n);
        } catch (const kovra::Error &) {
            if (!preskoci)
                throw;
        }
    }
}

} // namespace

class TestRowMark : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valueMarkKeepsItsBytes_data();
    void valueMarkKeepsItsBytes();
    // The marks' digest is Blake2b itself: the function's published
    // digests, and those the digest library the marks were first taken
    // with (and Qt's) give for every length around the blocks' bounds.
    void blake2bPublishedDigests_data();
    void blake2bPublishedDigests();
    void blake2bAsTheLibraryGives_data();
    void blake2bAsTheLibraryGives();
    // A mark by value over many rows of every kind of value is the one the
    // library's digest per row gives: marks a database keeps still compare.
    void valueMarkAsTheLibraryGave_data();
    void valueMarkAsTheLibraryGave();
    // Which tables a connection wrote since a state of the file: every way
    // a row changes names its table; what the connection cannot see (another
    // connection's commit, a schema changed) is no answer.
    void tablesWrittenSince_data();
    void tablesWrittenSince();
    void placesAndWritersOnServer_data();
    void placesAndWritersOnServer();
    // Rows whose places alone, or whose writers alone, are as they were:
    // the mark counts both of each row.
    void placeAndWriterEachCount_data();
    void placeAndWriterEachCount();
};

void TestRowMark::valueMarkKeepsItsBytes_data()
{
    QTest::addColumn<QStringList>("bez");
    // The bytes of a fourth row's text (none: no fourth row): its row's
    // bytes are 25 and these with every column, the digest's blocks 128
    // bytes each.
    QTest::addColumn<int>("tekst");
    QTest::newRow("every column") << QStringList{} << 0;
    QTest::newRow("one left out") << QStringList{QStringLiteral("E")} << 0;
    QTest::newRow("a row of one block to the byte") << QStringList{} << 103;
    QTest::newRow("a row one byte beyond a block") << QStringList{} << 104;
    QTest::newRow("a row of many blocks") << QStringList{} << 2975;
    QTest::newRow("a row of many blocks, one left out") << QStringList{QStringLiteral("E")} << 2975;
}

void TestRowMark::valueMarkKeepsItsBytes()
{
    QFETCH(QStringList, bez);
    QFETCH(int, tekst);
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
    if (tekst > 0) {
        // Letters and digits over and over, non-ASCII among them.
        QByteArray t;
        const QByteArray dio("Ab\xc5\xa0""9z-");
        while (t.size() + dio.size() <= tekst)
            t += dio;
        t += QByteArray(tekst - t.size(), 'x');
        c.execute(QStringLiteral("INSERT INTO T VALUES (5, 1.5, ?, NULL, NULL)"), {QString::fromUtf8(t)});
        QCOMPARE(c.scalar(QStringLiteral("SELECT length(CAST(C AS BLOB)) FROM T WHERE A = 5")).toInt(), tekst);
        redovi.append({{V::Cijeli, 5}, {V::Realni, 0, 1.5}, {V::Tekst, 0, 0, t}, {V::Nista}, {V::Nista}});
    }
    if (!bez.isEmpty())
        for (auto &red : redovi)
            red.removeLast();

    const QStringList otisci =
        otisciRedova(c, {OznaceniRedovi{.tabela = QStringLiteral("T"), .poVrednosti = true, .bezKolona = bez}});
    QCOMPARE(otisci.size(), 1);
    QCOMPARE(otisci.first(), otisak(redovi));
    // The same digest from the values a caller fetched itself, one by one
    // from its own statement (a reading that makes something else of them
    // too).
    {
        const QStringList kolone = QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                               QStringLiteral("D"), QStringLiteral("E")}
                                       .mid(0, bez.isEmpty() ? 5 : 4);
        sqlitedirect::Cursor cur(c, QStringLiteral("SELECT %1 FROM T").arg(kolone.join(QLatin1Char(','))), {});
        OtisakPoVrednosti poVrednostima;
        std::vector<sqlitedirect::Cursor::Stored> v(size_t(cur.columns()));
        while (cur.next()) {
            for (int i = 0; i < cur.columns(); ++i)
                v[size_t(i)] = cur.stored(i);
            poVrednostima.dodajRed(v.data(), v.size());
        }
        QCOMPARE(poVrednostima.rezultat(), otisak(redovi));
    }

    // A value of the same number in another class is another value.
    c.execute(QStringLiteral("UPDATE T SET A = 1.0 WHERE A = 1"));
    const QStringList poslije =
        otisciRedova(c, {OznaceniRedovi{.tabela = QStringLiteral("T"), .poVrednosti = true, .bezKolona = bez}});
    QVERIFY(poslije.first() != otisci.first());
    redovi[0][0] = {V::Realni, 0, 1.0};
    QCOMPARE(poslije.first(), otisak(redovi));
}

void TestRowMark::blake2bPublishedDigests_data()
{
    QTest::addColumn<QByteArray>("ulaz");
    QTest::addColumn<QByteArray>("digest");
    const QByteArray lisica("The quick brown fox jumps over the lazy dog");
    QTest::newRow("abc, 512 bits") << QByteArray("abc")
                                   << QByteArray("ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
                                                 "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
    QTest::newRow("empty, 512 bits") << QByteArray()
                                     << QByteArray("786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
                                                   "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce");
    QTest::newRow("fox, 512 bits") << lisica
                                   << QByteArray("a8add4bdddfd93e4877d2746e62817b116364a1fa7bc148d95090bc7333b3673"
                                                 "f82401cf7aa2e4cb1ecd90296e3f14cb5413f8ed77be73045b13914cdcd6a918");
    QTest::newRow("empty, 160 bits") << QByteArray() << QByteArray("3345524abf6bbe1809449224b5972c41790b6cf2");
    QTest::newRow("abc, 160 bits") << QByteArray("abc") << QByteArray("384264f676f39536840523f284921cdc68b6846b");
    QTest::newRow("fox, 160 bits") << lisica << QByteArray("3c523ed102ab45a37d54f5610d5a983162fde84f");
    QTest::newRow("empty, 256 bits") << QByteArray()
                                     << QByteArray("0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8");
    QTest::newRow("abc, 256 bits") << QByteArray("abc")
                                   << QByteArray("bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319");
    QTest::newRow("fox, 256 bits") << lisica
                                   << QByteArray("01718cec35cd3d796dd00020e0bfecb473ad23457d063b75eff29c0ffa2e58a9");
}

void TestRowMark::blake2bPublishedDigests()
{
    QFETCH(QByteArray, ulaz);
    QFETCH(QByteArray, digest);
    QByteArray d(digest.size() / 2, '\0');
    blake2b(d.data(), size_t(d.size()), std::string_view(ulaz.constData(), size_t(ulaz.size())));
    QCOMPARE(d.toHex(), digest);
}

void TestRowMark::blake2bAsTheLibraryGives_data()
{
    QTest::addColumn<int>("duzina");
    for (int d : {1, 20, 32, 48, 64})
        QTest::newRow(qPrintable(QStringLiteral("%1 bytes").arg(d))) << d;
}

void TestRowMark::blake2bAsTheLibraryGives()
{
    QFETCH(int, duzina);
    QVERIFY(sodium_init() >= 0);
    // Bytes of every value, in no pattern a block's bound would hide.
    QByteArray sve(1100, '\0');
    quint32 x = 2463534242u;
    for (char &b : sve) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = char(x >> 24);
    }
    // Every length up to past eight blocks: empty, within one block, each
    // block's bound and a byte either side of it.
    for (int n = 0; n <= sve.size(); ++n) {
        const std::string_view ulaz(sve.constData(), size_t(n));
        QByteArray nas(duzina, '\0'), biblioteka(duzina, '\0');
        blake2b(nas.data(), size_t(duzina), ulaz);
        QCOMPARE(crypto_generichash_blake2b(reinterpret_cast<unsigned char *>(biblioteka.data()), size_t(duzina),
                                            reinterpret_cast<const unsigned char *>(ulaz.data()), ulaz.size(), nullptr, 0),
                 0);
        if (nas != biblioteka)
            QFAIL(qPrintable(QStringLiteral("%1 bytes of input: %2, the library %3")
                                 .arg(n)
                                 .arg(QString::fromLatin1(nas.toHex()), QString::fromLatin1(biblioteka.toHex()))));
        if (duzina == 20 || duzina == 32 || duzina == 48 || duzina == 64) {
            const auto qt = duzina == 20   ? QCryptographicHash::Blake2b_160
                            : duzina == 32 ? QCryptographicHash::Blake2b_256
                            : duzina == 48 ? QCryptographicHash::Blake2b_384
                                           : QCryptographicHash::Blake2b_512;
            QCOMPARE(nas, QCryptographicHash::hash(QByteArrayView(ulaz.data(), qsizetype(n)), qt));
        }
    }
}

void TestRowMark::valueMarkAsTheLibraryGave_data()
{
    QTest::addColumn<int>("redova");
    QTest::addColumn<int>("sirina");
    QTest::newRow("one row") << 1 << 1;
    QTest::newRow("rows within one block") << 50 << 1;
    QTest::newRow("rows of many blocks") << 300 << 40;
    QTest::newRow("thousands of rows") << 4000 << 3;
}

void TestRowMark::valueMarkAsTheLibraryGave()
{
    QFETCH(int, redova);
    QFETCH(int, sirina);
    QVERIFY(sodium_init() >= 0);
    auto db = TestDb::create(Engine::Sqlite);
    if (!db)
        return;
    Connection &c = db->conn();
    // No declared types: each value keeps the class it was written with.
    c.execute(QStringLiteral("CREATE TABLE T (A, B, C, D, E, F)"));
    using V = Vrijednost;
    QList<QList<V>> redovi;
    inTransaction(c, [&] {
        for (int i = 0; i < redova; ++i) {
            // Every kind of value in every column over the rows: null, whole
            // numbers (negative and past 2^53), reals (negative zero among
            // them), texts (empty, non-ASCII, some blocks long) and blobs
            // (empty, with zero bytes).
            QList<V> red;
            Params p;
            QStringList mjesta;
            for (int k = 0; k < 6; ++k) {
                switch ((i + k) % 7) {
                case 0:
                    red.append(V{V::Nista});
                    mjesta << QStringLiteral("NULL");
                    break;
                case 1: {
                    const qint64 n = (i % 2 ? -1 : 1) * (qint64(i) * 7919 + k) + (i % 5 == 0 ? (1LL << 53) + 1 : 0);
                    red.append(V{V::Cijeli, n});
                    mjesta << QString::number(n);
                    break;
                }
                case 2: {
                    if (i % 9 == 0) {
                        red.append(V{V::Realni, 0, -0.0});
                        mjesta << QStringLiteral("-0.0");
                    } else {
                        const double r = (i - 17) / 8.0 + k * 0.1;
                        red.append(V{V::Realni, 0, r});
                        mjesta << QStringLiteral("?");
                        p << kovra::Value(r);
                    }
                    break;
                }
                case 3: {
                    QByteArray t;
                    for (int j = 0; j < (i * 13 + k) % (60 * sirina); ++j)
                        t += j % 11 == 0 ? QByteArray("\xc5\xa1") : QByteArray(1, char('a' + (i + j) % 26));
                    red.append(V{V::Tekst, 0, 0, t});
                    // (An empty text is bound as null: written as it is.)
                    if (t.isEmpty()) {
                        mjesta << QStringLiteral("''");
                    } else {
                        mjesta << QStringLiteral("?");
                        p << kovra::Value(QString::fromUtf8(t));
                    }
                    break;
                }
                case 4: {
                    QByteArray b(i % 4 == 0 ? 0 : (i * 7 + k) % (50 * sirina), '\0');
                    for (int j = 0; j < b.size(); ++j)
                        b[j] = char((i * 31 + j * 17) & 0xff);
                    red.append(V{V::Blob, 0, 0, b});
                    mjesta << QStringLiteral("x'%1'").arg(QString::fromLatin1(b.toHex()));
                    break;
                }
                case 5:
                    red.append(V{V::Tekst, 0, 0, QByteArray("")});
                    mjesta << QStringLiteral("''");
                    break;
                default:
                    red.append(V{V::Blob, 0, 0, QByteArray()});
                    mjesta << QStringLiteral("x''");
                }
            }
            c.execute(QStringLiteral("INSERT INTO T VALUES (%1)").arg(mjesta.join(QStringLiteral(", "))), p);
            redovi.append(red);
        }
    });
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), redova);
    // The old mark: the library's Blake2b-160 of each row's bytes, the
    // digests in byte order under its Blake2b-256.
    std::vector<std::array<unsigned char, 20>> digesti;
    for (const auto &red : redovi) {
        const QByteArray b = zapis(red);
        std::array<unsigned char, 20> d;
        crypto_generichash_blake2b(d.data(), d.size(), reinterpret_cast<const unsigned char *>(b.constData()),
                                   size_t(b.size()), nullptr, 0);
        digesti.push_back(d);
    }
    std::sort(digesti.begin(), digesti.end(), [](const auto &a, const auto &b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](unsigned char x, unsigned char y) { return char(x) < char(y); });
    });
    std::array<unsigned char, 32> ukupno;
    crypto_generichash_blake2b(ukupno.data(), ukupno.size(),
                               digesti.empty() ? nullptr : digesti.front().data(), digesti.size() * 20, nullptr, 0);
    const QString staro =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(ukupno.data()), int(ukupno.size())).toHex());

    const QStringList otisci = otisciRedova(c, {OznaceniRedovi{.tabela = QStringLiteral("T"), .poVrednosti = true}});
    QCOMPARE(otisci.size(), 1);
    QCOMPARE(otisci.first(), staro);
    QCOMPARE(otisci.first(), otisak(redovi));
}

void TestRowMark::tablesWrittenSince_data()
{
    QTest::addColumn<QStringList>("naredbe");
    QTest::addColumn<bool>("drugaVeza");   // the statements run on a second connection
    QTest::addColumn<bool>("poznato");
    QTest::addColumn<QStringList>("pisane");
    QTest::newRow("nothing written") << QStringList{} << false << true << QStringList{};
    QTest::newRow("read only") << QStringList{QStringLiteral("SELECT * FROM A")} << false << true << QStringList{};
    QTest::newRow("a row added") << QStringList{QStringLiteral("INSERT INTO A VALUES (9, 'z')")} << false << true
                                 << QStringList{QStringLiteral("a")};
    QTest::newRow("a row written as it was")
        << QStringList{QStringLiteral("UPDATE B SET V = V WHERE K = 1")} << false << true << QStringList{QStringLiteral("b")};
    QTest::newRow("a row deleted") << QStringList{QStringLiteral("DELETE FROM A WHERE K = 1")} << false << true
                                   << QStringList{QStringLiteral("a")};
    QTest::newRow("a table emptied whole") << QStringList{QStringLiteral("DELETE FROM B")} << false << true
                                           << QStringList{QStringLiteral("b")};
    QTest::newRow("a row replaced") << QStringList{QStringLiteral("INSERT OR REPLACE INTO A VALUES (1, 'n')")} << false
                                    << true << QStringList{QStringLiteral("a")};
    QTest::newRow("a row changed by a trigger")
        << QStringList{QStringLiteral("CREATE TRIGGER t AFTER INSERT ON A BEGIN UPDATE B SET V = 'x'; END"),
                       QStringLiteral("INSERT INTO A VALUES (8, 'y')")}
        << false << false << QStringList{};
    QTest::newRow("a table without row numbers")
        << QStringList{QStringLiteral("UPDATE W SET V = 'q' WHERE K = 'a'")} << false << true << QStringList{QStringLiteral("w")};
    QTest::newRow("written and rolled back")
        << QStringList{QStringLiteral("BEGIN"), QStringLiteral("UPDATE A SET V = 'r'"), QStringLiteral("ROLLBACK")} << false
        << true << QStringList{QStringLiteral("a")};
    QTest::newRow("a statement that failed half-way")
        << QStringList{QStringLiteral("INSERT INTO A SELECT K + 10, V FROM B UNION ALL SELECT 1, 'd'")} << false << true << QStringList{QStringLiteral("a")};
    QTest::newRow("a table made") << QStringList{QStringLiteral("CREATE TABLE N (K)")} << false << false << QStringList{};
    QTest::newRow("another connection's commit") << QStringList{QStringLiteral("UPDATE B SET V = 'o'")} << true << false
                                                 << QStringList{};
}

void TestRowMark::tablesWrittenSince()
{
    QFETCH(QStringList, naredbe);
    QFETCH(bool, drugaVeza);
    QFETCH(bool, poznato);
    QFETCH(QStringList, pisane);
    auto db = TestDb::create(Engine::Sqlite);
    if (!db)
        return;
    Connection &c = db->conn();
    c.execute(QStringLiteral("CREATE TABLE A (K INTEGER PRIMARY KEY, V TEXT)"));
    c.execute(QStringLiteral("CREATE TABLE B (K INTEGER, V TEXT)"));
    c.execute(QStringLiteral("CREATE TABLE W (K TEXT PRIMARY KEY, V TEXT) WITHOUT ROWID"));
    c.execute(QStringLiteral("INSERT INTO A VALUES (1, 'a'), (2, 'b')"));
    c.execute(QStringLiteral("INSERT INTO B VALUES (1, 'a'), (2, 'b')"));
    c.execute(QStringLiteral("INSERT INTO W VALUES ('a', 'a')"));
    // (The trigger's row: made before the state, so the schema stands.)
    if (QTest::currentDataTag() == QLatin1String("a row changed by a trigger")) {
        c.execute(naredbe.takeFirst());
        poznato = true;
        pisane = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    }
    const std::optional<StanjeFajla> od = stanjeFajla(c);
    QVERIFY(od);
    QVERIFY(od->pracenje != 0);
    // (The half-way statement: refused by the key, its rows undone.)
    izvrsi(*db, naredbe, drugaVeza, true);
    const std::optional<QSet<QString>> sad = tabelePisaneOd(c, od.value());
    QCOMPARE(bool(sad), poznato);
    if (sad) {
        QStringList dobijene = sad->values();
        dobijene.sort();
        QCOMPARE(dobijene, pisane);
    }
}

// On a server the rows count by place and writer: a mark taken again
// after statements (on this connection or another one) differs for each
// entry whose rows were written (the same values among them), added,
// deleted or moved out of it, or whose table gained a column, and stands
// for one nobody wrote.
void TestRowMark::placesAndWritersOnServer_data()
{
    QTest::addColumn<QStringList>("naredbe");
    QTest::addColumn<bool>("drugaVeza");
    QTest::addColumn<QList<bool>>("promijenjeni");   // every row of A, A's rows under 3, B
    QTest::newRow("nothing written") << QStringList{} << false << QList<bool>{false, false, false};
    QTest::newRow("read only") << QStringList{QStringLiteral("SELECT * FROM A")} << false
                               << QList<bool>{false, false, false};
    QTest::newRow("a row written as it was") << QStringList{QStringLiteral("UPDATE A SET V = V WHERE K = 1")} << false
                                             << QList<bool>{true, true, false};
    QTest::newRow("another workstation writes a row as it was")
        << QStringList{QStringLiteral("UPDATE A SET V = V WHERE K = 4")} << true << QList<bool>{true, false, false};
    QTest::newRow("a row added") << QStringList{QStringLiteral("INSERT INTO A VALUES (9, 'z')")} << false
                                 << QList<bool>{true, false, false};
    QTest::newRow("a row deleted") << QStringList{QStringLiteral("DELETE FROM A WHERE K = 2")} << false
                                   << QList<bool>{true, true, false};
    QTest::newRow("a row moved out of the entry")
        << QStringList{QStringLiteral("UPDATE A SET K = 7 WHERE K = 1")} << false << QList<bool>{true, true, false};
    QTest::newRow("two rows' values swapped")
        << QStringList{QStringLiteral("UPDATE A SET V = CASE K WHEN 1 THEN 'b' ELSE 'a' END WHERE K IN (1, 2)"),
                       QStringLiteral("UPDATE A SET V = CASE K WHEN 1 THEN 'a' ELSE 'b' END WHERE K IN (1, 2)")}
        << false << QList<bool>{true, true, false};
    QTest::newRow("another table written") << QStringList{QStringLiteral("UPDATE B SET V = 'o'")} << false
                                           << QList<bool>{false, false, true};
    QTest::newRow("a column added with a default")
        << QStringList{QStringLiteral("ALTER TABLE A ADD COLUMN N INTEGER DEFAULT 5")} << false
        << QList<bool>{true, true, false};
}

void TestRowMark::placesAndWritersOnServer()
{
    QFETCH(QStringList, naredbe);
    QFETCH(bool, drugaVeza);
    QFETCH(QList<bool>, promijenjeni);
    auto db = TestDb::create(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    c.execute(QStringLiteral("CREATE TABLE A (K INTEGER PRIMARY KEY, V VARCHAR(10))"));
    c.execute(QStringLiteral("CREATE TABLE B (K INTEGER, V VARCHAR(10))"));
    c.execute(QStringLiteral("INSERT INTO A VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')"));
    c.execute(QStringLiteral("INSERT INTO B VALUES (1, 'a'), (2, 'b')"));
    const QList<OznaceniRedovi> redovi{{QStringLiteral("A")},
                                       {QStringLiteral("A"), QStringLiteral("K < ?"), {3}},
                                       {QStringLiteral("B")}};
    const QStringList prije = otisciRedova(c, redovi);
    QCOMPARE(prije.size(), redovi.size());
    izvrsi(*db, naredbe, drugaVeza, false);
    const QStringList poslije = otisciRedova(c, redovi);
    QCOMPARE(poslije.size(), redovi.size());
    for (int i = 0; i < redovi.size(); ++i)
        QVERIFY2((poslije.at(i) != prije.at(i)) == promijenjeni.at(i), qPrintable(QString::number(i)));
    // Taken again with nothing written since, each entry stands.
    QCOMPARE(otisciRedova(c, redovi), poslije);
}

void TestRowMark::placeAndWriterEachCount_data()
{
    // The statements after the first mark; all of it (the rows made too)
    // in one unit of writes of one transaction where `transakcija` says so.
    QTest::addColumn<QStringList>("naredbe");
    QTest::addColumn<bool>("transakcija");
    // What the statements leave as it was, as lists in any order: the
    // rows' places, their writers (the case is about a mark that reads one
    // of them alone).
    QTest::addColumn<bool>("istaMjesta");
    QTest::addColumn<bool>("istiPisci");
    // A place freed by maintenance and taken by the next row written: the
    // same places, another writer.
    QTest::newRow("a row deleted and one of the same values written in its freed place")
        << QStringList{QStringLiteral("DELETE FROM A WHERE K = 4"), QStringLiteral("VACUUM A"),
                       QStringLiteral("INSERT INTO A VALUES (4, 'd')")}
        << false << true << false;
    QTest::newRow("the table emptied and written again with the same rows")
        << QStringList{QStringLiteral("TRUNCATE A"),
                       QStringLiteral("INSERT INTO A VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')")}
        << false << true << false;
    // Rows written by the unit of writes that wrote the others: the same
    // writers, other places.
    QTest::newRow("a row deleted and another added by the unit of writes that wrote them")
        << QStringList{QStringLiteral("DELETE FROM A WHERE K = 2"), QStringLiteral("INSERT INTO A VALUES (9, 'z')")}
        << true << false << true;
    QTest::newRow("a row written as it was by the unit of writes that wrote it")
        << QStringList{QStringLiteral("UPDATE A SET V = V WHERE K = 1")} << true << false << true;
}

void TestRowMark::placeAndWriterEachCount()
{
    QFETCH(QStringList, naredbe);
    QFETCH(bool, transakcija);
    QFETCH(bool, istaMjesta);
    QFETCH(bool, istiPisci);
    auto db = TestDb::create(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    const QList<OznaceniRedovi> redovi{{QStringLiteral("A")}};
    auto mjesta = [&] {
        return c.scalar(QStringLiteral("SELECT string_agg(ctid::text, ',' ORDER BY ctid) FROM A")).toString();
    };
    auto pisci = [&] {
        return c.scalar(QStringLiteral("SELECT string_agg(xmin::text, ',' ORDER BY xmin::text) FROM A")).toString();
    };
    auto slucaj = [&] {
        c.execute(QStringLiteral("CREATE TABLE A (K INTEGER PRIMARY KEY, V VARCHAR(10))"));
        c.execute(QStringLiteral("INSERT INTO A VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')"));
        const QStringList prije = otisciRedova(c, redovi);
        QCOMPARE(prije.size(), 1);
        const QString mjestaPrije = mjesta(), pisciPrije = pisci();
        izvrsi(*db, naredbe, false, false);
        // The case is the one named: the server left as it was what it says.
        QCOMPARE(mjesta() == mjestaPrije, istaMjesta);
        QCOMPARE(pisci() == pisciPrije, istiPisci);
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM A")).toInt(), 4);
        const QStringList poslije = otisciRedova(c, redovi);
        QCOMPARE(poslije.size(), 1);
        QVERIFY(poslije.first() != prije.first());
        QCOMPARE(otisciRedova(c, redovi), poslije);
    };
    // In a transaction, one unit of writes and readings (as a batch of a
    // recordset's writes is): every row written in it has one writer.
    if (transakcija)
        inTransaction(c, [&] { waitingOnLocks(c, false, slucaj); });
    else
        slucaj();
}

QTEST_GUILESS_MAIN(TestRowMark)
#include "tst_rowmark.moc"
