// The recordset's rows over many hundreds of rows, on both engines: every
// value read where it belongs, rows deleted and added in the middle and past
// the end, clones seeing each other's changes, requery to fewer and more
// rows, a recordset opened again on other fields, one row read again, sort
// and filter after deletions, a batch written and cancelled, a batch saved
// to a file and opened again. Each row's values are worked out here from its
// key, never read back from another recordset.

#include "recordset_fixture.h"
#include "platform/db/Transaction.h"

#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

using namespace kovra;
using namespace kovra::db;
using kovra::test::Engine;
using kovra::test::TestDb;

namespace {

const QString AllRows = QStringLiteral("SELECT * FROM RsOsoba ORDER BY Sifra");
constexpr int First = 10;    // the fixture's own five rows are 1 … 5
constexpr int Count = 700;   // several hundred rows of twelve fields

// What row `s` of the generated rows holds.
struct Expected {
    int sifra;
    QString prezime;
    Money iznos;
    int sati;
    QDate datum;
    int aktivan;
    Value napomena;
};

Expected expected(int s)
{
    Expected e;
    e.sifra = s;
    e.prezime = QStringLiteral("P%1").arg((s * 7919) % 1000, 3, 10, QLatin1Char('0'));
    e.iznos = Money::fromRaw(qint64(s) * 12300);
    e.sati = s % 9;
    e.datum = QDate(2024, 1, 1).addDays(s % 30);
    e.aktivan = s % 3 == 0 ? 1 : 0;
    e.napomena = s % 5 == 0 ? Value::null() : Value(QStringLiteral("n%1").arg(s));
    return e;
}

void insertRows(Connection &c, int from, int to)
{
    inTransaction(c, [&] {
        for (int s = from; s < to; ++s) {
            const Expected e = expected(s);
            c.execute(QStringLiteral("INSERT INTO RsOsoba (Sifra, Prezime, Iznos, Sati, Datum, Aktivan, Napomena) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                      {s, e.prezime, e.iznos, e.sati, QDateTime(e.datum, QTime(0, 0)), e.aktivan, e.napomena});
        }
    });
}

std::unique_ptr<TestDb> manyRowsDb(Engine engine)
{
    auto db = rsfix::osobaDb(engine);
    if (db)
        insertRows(db->conn(), First, First + Count);
    return db;
}

using rsfix::goTo;
using rsfix::keyOf;
using rsfix::openRs;

// Does the visible row `p` hold what row `s` was generated with? Empty when it does.
QString differs(Recordset &rs, int p, int s)
{
    const Expected e = expected(s);
    auto at = [&](const char *f) { return rs.valueAt(p, rs.fieldIndex(QString::fromLatin1(f))); };
    QStringList out;
    if (at("Sifra").toInt() != s)
        out << QStringLiteral("Sifra %1").arg(at("Sifra").toString());
    if (at("Prezime").toString() != e.prezime)
        out << QStringLiteral("Prezime %1").arg(at("Prezime").toString());
    if (at("Iznos").toMoney() != e.iznos)
        out << QStringLiteral("Iznos %1").arg(at("Iznos").toString());
    if (at("Sati").toInt() != e.sati)
        out << QStringLiteral("Sati %1").arg(at("Sati").toString());
    if (at("Datum").toDate() != e.datum)
        out << QStringLiteral("Datum %1").arg(at("Datum").toString());
    if (at("Aktivan").toBool() != (e.aktivan != 0))   // a flag: True is -1 as a number
        out << QStringLiteral("Aktivan %1").arg(at("Aktivan").toString());
    if (at("Napomena").isNull() != e.napomena.isNull() || at("Napomena").toString() != e.napomena.toString())
        out << QStringLiteral("Napomena %1").arg(at("Napomena").toString());
    if (!at("Koef").isNull() || !at("Opis").isNull())
        out << QStringLiteral("Koef/Opis not Null");
    return out.isEmpty() ? QString() : QStringLiteral("row %1 (Sifra %2): ").arg(p).arg(s) + out.join(QStringLiteral(", "));
}

// Every visible row from `from` on holds the generated row of its key, the keys being `keys`.
void checkGenerated(Recordset &rs, const QList<int> &keys, int from = 0)
{
    QCOMPARE(rsfix::keys(rs).mid(from), keys);
    for (int p = 0; p < keys.size(); ++p) {
        const QString d = differs(rs, from + p, keys.at(p));
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }
}

// The visible row of key `s`, wherever it now stands, holds what it was generated with.
void checkRowOf(Recordset &rs, int s)
{
    const QString d = differs(rs, rsfix::keys(rs).indexOf(s), s);
    QVERIFY2(d.isEmpty(), qPrintable(d));
}

QList<int> range(int from, int to)
{
    QList<int> out;
    for (int s = from; s < to; ++s)
        out.append(s);
    return out;
}

} // namespace

class TstRecordsetRows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyRowWhereItBelongs_data() { kovra::test::addEngineRows(); }
    void everyRowWhereItBelongs();
    void batchChangesInTheMiddle_data() { kovra::test::addEngineRows(); }
    void batchChangesInTheMiddle();
    void cancelledBatchGivesTheRowsBack_data() { kovra::test::addEngineRows(); }
    void cancelledBatchGivesTheRowsBack();
    void requeryAndOpenAgain_data() { kovra::test::addEngineRows(); }
    void requeryAndOpenAgain();
    void immediateChangesAndOneRowReadAgain_data() { kovra::test::addEngineRows(); }
    void immediateChangesAndOneRowReadAgain();
    void savedBatchOpensAgain_data() { kovra::test::addEngineRows(); }
    void savedBatchOpensAgain();
    void batchWrittenInParts_data() { kovra::test::addEngineRows(); }
    void batchWrittenInParts();
};

void TstRecordsetRows::everyRowWhereItBelongs()
{
    QFETCH(Engine, engine);
    auto db = manyRowsDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    RecordsetPtr rs = openRs(c, AllRows, LockType::ReadOnly);
    QCOMPARE(rs->recordCount(), 5 + Count);
    checkGenerated(*rs, range(First, First + Count), 5);
    // Walking the rows one by one gives the same.
    rs->move(5);
    for (int s = First; s < First + Count; ++s, rs->moveNext())
        QCOMPARE(rs->value(QStringLiteral("Prezime")).toString(), expected(s).prezime);
    QVERIFY(rs->eof());

    // Sorted on two fields: the order worked out from the generated rows.
    QList<int> generated = range(First, First + Count);
    rs->setFilter(QStringLiteral("Sifra >= %1").arg(First));
    rs->setSort(QStringLiteral("Prezime DESC, Sifra"));
    QList<int> sorted = generated;
    std::stable_sort(sorted.begin(), sorted.end(), [](int a, int b) {
        const QString pa = expected(a).prezime, pb = expected(b).prezime;
        return pa != pb ? pa > pb : a < b;
    });
    checkGenerated(*rs, sorted);

    // Filtered on two fields.
    rs->setSort(QString());
    rs->setFilter(QStringLiteral("Aktivan = 1 And Sati >= 4 And Sifra >= %1").arg(First));
    QList<int> matching;
    for (int s : generated)
        if (expected(s).aktivan == 1 && expected(s).sati >= 4)
            matching.append(s);
    checkGenerated(*rs, matching);

    // A bookmark finds its row through another sort and filter.
    rs->clearFilter();
    goTo(*rs, 650);
    const Bookmark b650 = rs->bookmark();
    rs->setSort(QStringLiteral("Iznos DESC"));
    rs->moveFirst();
    rs->setBookmark(b650);
    QCOMPARE(keyOf(*rs), 650);
    // Before it: the fixture's row 1 (1,234.50), then the generated rows
    // from the last down to 651 (the fixture's 100 and 99.99 lie lower).
    QCOMPARE(rs->absolutePosition(), 1 + (First + Count - 1 - 650) + 1);
}

void TstRecordsetRows::batchChangesInTheMiddle()
{
    QFETCH(Engine, engine);
    auto db = manyRowsDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    RecordsetPtr rs = openRs(c, AllRows, LockType::BatchOptimistic);
    RecordsetPtr cl = rs->clone();
    cl->setFilter(QStringLiteral("Sifra >= %1").arg(First));
    goTo(*rs, 600);
    const Bookmark b600 = rs->bookmark();

    // Deleted: the first, rows in the middle, the last.
    const QList<int> deleted{First, 137, 138, 400, First + Count - 1};
    for (int s : deleted) {
        goTo(*rs, s);
        rs->deleteCurrent();
    }
    // Changed in the middle, through the original and through the clone.
    goTo(*rs, 300);
    rs->setValue(QStringLiteral("Prezime"), QStringLiteral("Izmenjen"));
    rs->setValue(QStringLiteral("Iznos"), Money::fromUnits(77));
    rs->update();
    goTo(*cl, 520);
    cl->setValue(QStringLiteral("Napomena"), QStringLiteral("kroz klon"));
    cl->update();
    // Added: two hundred rows past the end.
    const int added = 200;
    for (int s = 2000; s < 2000 + added; ++s) {
        rs->addNew();
        const Expected e = expected(s);
        rs->setValue(QStringLiteral("Sifra"), s);
        rs->setValue(QStringLiteral("Prezime"), e.prezime);
        rs->setValue(QStringLiteral("Iznos"), e.iznos);
        rs->setValue(QStringLiteral("Sati"), e.sati);
        rs->setValue(QStringLiteral("Datum"), QDateTime(e.datum, QTime(0, 0)));
        rs->setValue(QStringLiteral("Aktivan"), e.aktivan);
        rs->setValue(QStringLiteral("Napomena"), e.napomena);
        rs->update();
    }

    QList<int> keysNow = range(First, First + Count);
    for (int s : deleted)
        keysNow.removeOne(s);
    keysNow += range(2000, 2000 + added);
    QCOMPARE(rs->recordCount(), 5 + keysNow.size());
    QCOMPARE(rsfix::keys(*cl), keysNow);   // the clone: without the deleted, with the added
    goTo(*cl, 300);
    QCOMPARE(cl->value(QStringLiteral("Prezime")).toString(), QStringLiteral("Izmenjen"));
    QCOMPARE(cl->originalValue(QStringLiteral("Prezime")).toString(), expected(300).prezime);
    goTo(*rs, 520);
    QCOMPARE(rs->value(QStringLiteral("Napomena")).toString(), QStringLiteral("kroz klon"));
    // The rows around each change hold what they held.
    for (int s : {First + 1, 136, 139, 299, 301, 399, 401, 519, 521, First + Count - 2, 2000, 2199})
        checkRowOf(*rs, s);
    // A bookmark taken before still finds its row.
    rs->setBookmark(b600);
    QCOMPARE(keyOf(*rs), 600);

    // Sorted and filtered after the deletions: the deleted rows are not there.
    rs->setSort(QStringLiteral("Sifra DESC"));
    QList<int> desc = keysNow;
    std::reverse(desc.begin(), desc.end());
    QCOMPARE(rsfix::keys(*rs).mid(0, desc.size()), desc);
    rs->setFilter(QStringLiteral("Sifra >= 136 And Sifra <= 139"));
    QCOMPARE(rsfix::keys(*rs), (QList<int>{139, 136}));
    rs->setFilter(QStringLiteral("Prezime = 'Izmenjen' Or Napomena = 'kroz klon'"));
    QCOMPARE(rsfix::keys(*rs), (QList<int>{520, 300}));

    // Written in one batch: the table holds what the set shows.
    rs->updateBatch();
    QVERIFY(!rs->hasPendingChanges());
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba")).toInt(), qint64(5 + keysNow.size()));
    for (int s : deleted)
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Sifra = ?"), {s}).toInt(), 0LL);
    Money total;
    for (int s : keysNow)
        total += s == 300 ? Money::fromUnits(77) : expected(s).iznos;
    QCOMPARE(c.scalar(QStringLiteral("SELECT SUM(Iznos) FROM RsOsoba WHERE Sifra >= ?"), {First}).toMoney(), total);
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Prezime"), 300).toString(), QStringLiteral("Izmenjen"));
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Napomena"), 520).toString(), QStringLiteral("kroz klon"));

    // Read again: the rows the table holds, the new ones among them.
    rs->setFilter(QStringLiteral("Sifra >= 2000"));
    rs->setSort(QString());
    rs->requery();
    checkGenerated(*rs, range(2000, 2000 + added));
}

void TstRecordsetRows::cancelledBatchGivesTheRowsBack()
{
    QFETCH(Engine, engine);
    auto db = manyRowsDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    RecordsetPtr rs = openRs(c, AllRows, LockType::BatchOptimistic);
    RecordsetPtr cl = rs->clone();
    for (int s : {First, 200, 201, 555}) {
        goTo(*rs, s);
        rs->setValue(QStringLiteral("Prezime"), QStringLiteral("x%1").arg(s));
        rs->setValue(QStringLiteral("Napomena"), Value::null());
        rs->update();
    }
    for (int s : {202, 650}) {
        goTo(*cl, s);
        cl->deleteCurrent();
    }
    for (int s = 3000; s < 3150; ++s) {
        cl->addNew();
        cl->setValue(QStringLiteral("Sifra"), s);
        cl->update();
    }
    QCOMPARE(rs->recordCount(), 5 + Count - 2 + 150);
    rs->cancelBatch();
    QVERIFY(!rs->hasPendingChanges());
    checkGenerated(*rs, range(First, First + Count), 5);
    checkGenerated(*cl, range(First, First + Count), 5);
    // Nothing reached the table.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba")).toInt(), qint64(5 + Count));
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Prezime"), 200).toString(), expected(200).prezime);
}

void TstRecordsetRows::requeryAndOpenAgain()
{
    QFETCH(Engine, engine);
    auto db = manyRowsDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    RecordsetPtr rs = openRs(c, AllRows, LockType::Optimistic);
    RecordsetPtr before = rs->clone();
    goTo(*rs, 400);
    const Bookmark b400 = rs->bookmark();

    // Fewer rows.
    c.execute(QStringLiteral("DELETE FROM RsOsoba WHERE Sifra > 300"));
    rs->requery();
    QCOMPARE(rs->recordCount(), 5 + 300 - First + 1);
    checkGenerated(*rs, range(First, 301), 5);
    QVERIFY_THROWS_EXCEPTION(kovra::Error, rs->setBookmark(b400));
    // The clone shares the rows: it reads them again with the original.
    QCOMPARE(before->recordCount(), rs->recordCount());

    // More rows than at first.
    insertRows(c, 301, 1500);
    rs->requery();
    checkGenerated(*rs, range(First, 1500), 5);

    // Opened again on fewer fields; a clone of the earlier rows keeps them.
    rs->open(QStringLiteral("SELECT Sifra, Prezime FROM RsOsoba WHERE Sifra >= ? ORDER BY Sifra DESC"), &c,
             LockType::Optimistic, {1000});
    QCOMPARE(rs->fieldCount(), 2);
    QCOMPARE(rs->recordCount(), 500);
    for (int p = 0; p < 500; ++p) {
        QCOMPARE(rs->valueAt(p, 0).toInt(), qint64(1499 - p));
        QCOMPARE(rs->valueAt(p, 1).toString(), expected(1499 - p).prezime);
    }
    QCOMPARE(before->recordCount(), 5 + 1500 - First);
    checkGenerated(*before, range(First, 1500), 5);

    // Opened again on more fields, one of them computed.
    rs->open(QStringLiteral("SELECT o.*, o.Iznos * 2 AS Dvostruko FROM RsOsoba o WHERE o.Sifra >= ? ORDER BY o.Sifra"),
             &c, LockType::Optimistic, {First});
    QCOMPARE(rs->fieldCount(), 13);
    checkGenerated(*rs, range(First, 1500));
    const int twice = rs->fieldIndex(QStringLiteral("Dvostruko"));
    for (int p = 0; p < rs->recordCount(); ++p)
        QCOMPARE(rs->valueAt(p, twice).toMoney(), expected(First + p).iznos * qint64(2));
}

void TstRecordsetRows::immediateChangesAndOneRowReadAgain()
{
    QFETCH(Engine, engine);
    auto db = manyRowsDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    RecordsetPtr rs = openRs(c, AllRows, LockType::Optimistic);
    RecordsetPtr cl = rs->clone();

    // A change in a late row written at once, seen by the clone.
    goTo(*rs, 650);
    rs->setValue(QStringLiteral("Prezime"), QStringLiteral("Kasniji"));
    rs->update();
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Prezime"), 650).toString(), QStringLiteral("Kasniji"));
    goTo(*cl, 650);
    QCOMPARE(cl->value(QStringLiteral("Prezime")).toString(), QStringLiteral("Kasniji"));

    // Another workstation changes one row; reading it again changes it alone.
    c.execute(QStringLiteral("UPDATE RsOsoba SET Napomena = ?, Sati = ? WHERE Sifra = ?"), {"spolja", 1, 400});
    goTo(*rs, 400);
    rs->resync();
    QCOMPARE(rs->value(QStringLiteral("Napomena")).toString(), QStringLiteral("spolja"));
    QCOMPARE(rs->value(QStringLiteral("Sati")).toInt(), 1LL);
    for (int s : {399, 401})
        checkRowOf(*rs, s);

    // Added and deleted at once.
    rs->addNew();
    rs->setValue(QStringLiteral("Sifra"), 5000);
    rs->setValue(QStringLiteral("Prezime"), QStringLiteral("Novi"));
    rs->update();
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Prezime"), 5000).toString(), QStringLiteral("Novi"));
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Ime"), 5000).toString(), QStringLiteral("N.N."));
    QCOMPARE(rs->value(QStringLiteral("Ime")).toString(), QStringLiteral("N.N."));
    goTo(*rs, 200);
    rs->deleteCurrent();
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Sifra = 200")).toInt(), 0LL);
    rs->setFilter(QStringLiteral("Sifra >= 199 And Sifra <= 201 Or Sifra = 5000"));
    QCOMPARE(rsfix::keys(*rs), (QList<int>{199, 201, 5000}));
    rs->setSort(QStringLiteral("Sifra DESC"));
    QCOMPARE(rsfix::keys(*rs), (QList<int>{5000, 201, 199}));
    QCOMPARE(cl->recordCount(), 5 + Count);   // the clone: the deleted row gone, the added one shown
    QCOMPARE(rsfix::keys(*cl).last(), 5000);
    QVERIFY(!rsfix::keys(*cl).contains(200));
}

void TstRecordsetRows::savedBatchOpensAgain()
{
    QFETCH(Engine, engine);
    auto db = manyRowsDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    RecordsetPtr rs = openRs(c, AllRows, LockType::BatchOptimistic);
    goTo(*rs, 333);
    rs->setValue(QStringLiteral("Iznos"), Money::fromUnits(5));
    rs->update();
    goTo(*rs, 444);
    rs->deleteCurrent();
    rs->addNew();
    rs->setValue(QStringLiteral("Sifra"), 4000);
    rs->update();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("redovi.xml"));
    rs->save(path);
    RecordsetPtr back = Recordset::openFile(path);
    QVERIFY(back->hasPendingChanges());
    QCOMPARE(rsfix::keys(*back), rsfix::keys(*rs));
    for (int p = 0; p < back->recordCount(); ++p) {
        const int s = int(back->valueAt(p, back->fieldIndex(QStringLiteral("Sifra"))).toInt());
        if (s < First || s == 333 || s == 4000)
            continue;
        const QString d = differs(*back, p, s);
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }
    goTo(*back, 333);
    QCOMPARE(back->value(QStringLiteral("Iznos")).toMoney(), Money::fromUnits(5));
    QCOMPARE(back->originalValue(QStringLiteral("Iznos")).toMoney(), expected(333).iznos);
    // Written through this database: the same changes reach the table.
    back->setActiveConnection(&c);
    back->updateBatch();
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Iznos"), 333).toMoney(), Money::fromUnits(5));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Sifra = 444")).toInt(), 0LL);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Sifra = 4000")).toInt(), 1LL);
}

namespace {
// A new row of key `s` holding what it is generated with.
void addGenerated(Recordset &rs, int s)
{
    const Expected e = expected(s);
    rs.addNew();
    rs.setValue(QStringLiteral("Sifra"), s);
    rs.setValue(QStringLiteral("Prezime"), e.prezime);
    rs.setValue(QStringLiteral("Iznos"), e.iznos);
    rs.setValue(QStringLiteral("Sati"), e.sati);
    rs.setValue(QStringLiteral("Datum"), QDateTime(e.datum, QTime(0, 0)));
    rs.setValue(QStringLiteral("Aktivan"), e.aktivan);
    rs.setValue(QStringLiteral("Napomena"), e.napomena);
    rs.update();
}
} // namespace

// Many rows written part by part inside one transaction of the caller's:
// each part reaches the table and leaves the set empty, its rows' room
// taken by the next part's; a rollback of that transaction takes every part
// back; outside a transaction nothing is written and every change stays.
void TstRecordsetRows::batchWrittenInParts()
{
    QFETCH(Engine, engine);
    auto db = manyRowsDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    RecordsetPtr rs = openRs(c, AllRows, LockType::BatchOptimistic);
    RecordsetPtr cl = rs->clone();
    goTo(*rs, 600);
    const Bookmark b600 = rs->bookmark();
    goTo(*rs, 300);
    rs->setValue(QStringLiteral("Prezime"), QStringLiteral("Izmenjen"));
    rs->update();
    goTo(*rs, 137);
    rs->deleteCurrent();
    addGenerated(*rs, 5000);

    // Alone, a part would stand whatever became of the rest.
    QVERIFY_THROWS_EXCEPTION(kovra::Error, rs->updateBatchPart());
    QVERIFY(rs->hasPendingChanges());
    QCOMPARE(rs->recordCount(), 5 + Count);
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Prezime"), 300).toString(), expected(300).prezime);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba")).toInt(), qint64(5 + Count));

    // The first part carries the change, the deletion and the row added;
    // the later ones new rows, every other one with only its key set (the
    // rest as a new row starts), and in each part a row added and cancelled
    // (its room taken by a row of the next part).
    const int last = 5600;
    inTransaction(c, [&] {
        rs->updateBatchPart();
        QVERIFY(rs->isEmptySet());
        QVERIFY(cl->isEmptySet());
        QVERIFY(!rs->hasPendingChanges());
        QVERIFY_THROWS_EXCEPTION(kovra::Error, rs->setBookmark(b600));
        for (int s = 5001; s < last; ++s) {
            if (s % 100 == 10 + s / 100 % 7 * 10) {   // at another place in each part
                rs->addNew();
                rs->setValue(QStringLiteral("Sifra"), 9999);
                rs->cancelUpdate();
            }
            if (s % 2 == 0) {
                addGenerated(*rs, s);
            } else {
                rs->addNew();
                rs->setValue(QStringLiteral("Sifra"), s);
                rs->update();
            }
            if (s % 100 == 0) {
                QCOMPARE(rs->recordCount(), 100);
                rs->updateBatchPart();
                QCOMPARE(rs->recordCount(), 0);
            }
        }
        rs->updateBatchPart();
    });
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Prezime"), 300).toString(), QStringLiteral("Izmenjen"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Sifra = 137 OR Sifra = 9999")).toInt(), 0LL);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba")).toInt(), qint64(5 + Count - 1 + last - 5000));
    RecordsetPtr back = openRs(c, QStringLiteral("SELECT * FROM RsOsoba WHERE Sifra >= 5000 ORDER BY Sifra"),
                               LockType::ReadOnly);
    QCOMPARE(back->recordCount(), last - 5000);
    for (int p = 0; p < back->recordCount(); ++p) {
        const int s = 5000 + p;
        auto at = [&](const char *f) { return back->valueAt(p, back->fieldIndex(QString::fromLatin1(f))); };
        QCOMPARE(at("Sifra").toInt(), qint64(s));
        if (s % 2 == 0) {
            const QString d = differs(*back, p, s);
            QVERIFY2(d.isEmpty(), qPrintable(d));
            continue;
        }
        QVERIFY2(at("Prezime").isNull() && at("Napomena").isNull() && at("Datum").isNull(),
                 qPrintable(QStringLiteral("Sifra %1 holds another row's values").arg(s)));
        QCOMPARE(at("Ime").toString(), QStringLiteral("N.N."));
        QCOMPARE(at("Iznos").toMoney(), Money());
    }

    // Parts written in a transaction that then rolls back: none of them stay.
    QVERIFY_THROWS_EXCEPTION(kovra::Error, inTransaction(c, [&] {
                                 for (int s = 6000; s < 6250; ++s) {
                                     addGenerated(*rs, s);
                                     if (s % 100 == 99)
                                         rs->updateBatchPart();
                                 }
                                 throw kovra::Error(kovra::ErrNo::DatabaseError, QStringLiteral("stop"));
                             }));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Sifra >= 6000")).toInt(), 0LL);
    QCOMPARE(rs->recordCount(), 50);   // the part not yet written stays pending
    rs->cancelBatch();
    QVERIFY(!rs->hasPendingChanges());
    QVERIFY(rs->isEmptySet());
}

QTEST_GUILESS_MAIN(TstRecordsetRows)
#include "tst_recordset_rows.moc"
