// The recordset's row memory: every value where it was put across blocks of
// every size, from sets narrower than a value a block to sets wider than a
// whole first block; rows let go of and appended again hold nothing of the
// rows before them; a store moved keeps its rows; and the memory of a large
// set let go of stays with the program and takes the next such set instead
// of memory touched for the first time. Each value is worked out here from
// its row and column.

#include "platform/db/RecordsetPrivate.h"

#include <QFile>
#include <QtTest>

#include <memory>
#include <unistd.h>

using namespace kovra;
using namespace kovra::db;

namespace {

// What row r, column i holds: a number, an amount or a text, by column.
Value expected(size_t r, int i)
{
    switch (i % 3) {
    case 0:
        return Value(qint64(r) * 1000 + i);
    case 1:
        return Value(Money::fromRaw(qint64(r) * 7 + i));
    default:
        return Value(QStringLiteral("r%1c%2").arg(r).arg(i));
    }
}

void fill(RowStore &s, size_t rows, int tag)
{
    for (size_t r = 0; r < rows; ++r) {
        Value *v = s.append(r % 5 == 0 ? RowStatus::New : RowStatus::Unchanged);
        for (int i = 0; i < s.width(); ++i)
            v[i] = expected(r * size_t(tag), i);
    }
}

// The first row whose values differ from what fill() put there, or -1.
qint64 firstWrong(const RowStore &s, size_t rows, int tag)
{
    if (s.size() != rows)
        return -2;
    for (size_t r = 0; r < rows; ++r) {
        if (s.state(r).status != (r % 5 == 0 ? RowStatus::New : RowStatus::Unchanged) || s[r].v.size() != s.width())
            return qint64(r);
        for (int i = 0; i < s.width(); ++i)
            if (s.at(r, i) != expected(r * size_t(tag), i) || s.at(r, i).kind() != expected(r * size_t(tag), i).kind())
                return qint64(r);
    }
    return -1;
}

// The program's memory in use, in bytes.
qint64 resident()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> p = f.readAll().split(' ');
    return p.size() > 1 ? p.at(1).toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

class TstRowStore : public QObject {
    Q_OBJECT
private slots:
    // First: nothing else of this program has let go of a large set yet.
    void largeSetLetGoOfTakesTheNext();
    void valuesWhereTheyBelong_data();
    void valuesWhereTheyBelong();
};

void TstRowStore::largeSetLetGoOfTakesTheNext()
{
    // 20,000 rows of 111 values: about 70 MB, the size of a large run's lines.
    constexpr int Width = 111;
    constexpr size_t Rows = 20000;
    const qint64 before = resident();
    if (before < 0)
        QSKIP("the memory in use cannot be read here");
    auto a = std::make_unique<RowStore>(Width);
    fill(*a, Rows, 1);
    QCOMPARE(firstWrong(*a, Rows, 1), qint64(-1));
    const qint64 filled = resident() - before;
    QVERIFY2(filled > qint64(Rows) * Width * qint64(sizeof(Value)) / 2, qPrintable(QString::number(filled)));
    a.reset();
    // Kept, not given back to the system.
    const qint64 kept = resident() - before;
    QVERIFY2(kept > filled * 8 / 10, qPrintable(QStringLiteral("%1 of %2").arg(kept).arg(filled)));
    // The next set of that size lies in it: no more memory than before.
    RowStore b(Width);
    fill(b, Rows, 3);
    QCOMPARE(firstWrong(b, Rows, 3), qint64(-1));
    const qint64 again = resident() - before;
    QVERIFY2(again < filled * 12 / 10, qPrintable(QStringLiteral("%1 after %2").arg(again).arg(filled)));
}

void TstRowStore::valuesWhereTheyBelong_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("again");   // rows appended after the first ones were let go of
    QTest::newRow("one value a row, many blocks") << 1 << 70000 << 5000;
    QTest::newRow("twelve values, three blocks") << 12 << 700 << 701;
    QTest::newRow("a line's width, large blocks") << 111 << 3000 << 10;
    QTest::newRow("a row of a whole first block") << 2048 << 300 << 299;
    QTest::newRow("a row wider than a first block") << 3000 << 100 << 150;
    QTest::newRow("one row") << 40 << 1 << 1;
    QTest::newRow("no row") << 40 << 0 << 3;
}

void TstRowStore::valuesWhereTheyBelong()
{
    QFETCH(int, width);
    QFETCH(int, rows);
    QFETCH(int, again);
    RowStore s(width);
    fill(s, size_t(rows), 1);
    QCOMPARE(firstWrong(s, size_t(rows), 1), qint64(-1));
    // Let go of and appended again: a row where an old one lay holds only
    // what is put in it now, every other value Empty, its state new.
    s.clear();
    QCOMPARE(s.size(), size_t(0));
    for (int r = 0; r < again; ++r) {
        Value *v = s.append(RowStatus::Modified);
        v[0] = expected(size_t(r) * 11, 0);
    }
    QCOMPARE(s.size(), size_t(again));
    for (int r = 0; r < again; ++r) {
        QCOMPARE(s.at(size_t(r), 0), expected(size_t(r) * 11, 0));
        QCOMPARE(s.state(size_t(r)).status, RowStatus::Modified);
        QVERIFY(s.state(size_t(r)).changed.isEmpty());
        QVERIFY(!s.state(size_t(r)).gone);
        for (int i = 1; i < width; ++i)
            QVERIFY2(s.at(size_t(r), i).isEmpty(), qPrintable(QStringLiteral("row %1 column %2").arg(r).arg(i)));
    }
    // A whole row appended as a list, then the store moved: the rows go with it.
    QList<Value> row;
    for (int i = 0; i < width; ++i)
        row << expected(999983, i);
    s.append(row, RowStatus::New);
    RowStore t(std::move(s));
    QCOMPARE(s.size(), size_t(0));
    QCOMPARE(t.size(), size_t(again) + 1);
    for (int i = 0; i < width; ++i)
        QCOMPARE(t.at(size_t(again), i), expected(999983, i));
    // Emptied for another width: no row left, and rows of the new width fill as the first did.
    t.setWidth(width + 1);
    QCOMPARE(t.size(), size_t(0));
    fill(t, size_t(rows), 2);
    QCOMPARE(firstWrong(t, size_t(rows), 2), qint64(-1));
}

QTEST_GUILESS_MAIN(TstRowStore)
#include "tst_rowstore.moc"
