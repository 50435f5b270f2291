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
