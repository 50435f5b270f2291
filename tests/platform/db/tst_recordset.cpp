// The client-side recordset on both engines: fields and their types,
// navigation edge cases, sort, find, clones, immediate and batch writes,
// new-row defaults, requery, detaching, events.

#include "DrugoRadnoMjesto.h"
#include "recordset_fixture.h"
#include "platform/db/Command.h"
#include "platform/db/Errors.h"
#include "platform/db/SchemaBuild.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

using namespace kovra;
using namespace kovra::db;
using kovra::test::Engine;
using kovra::test::TestDb;

Q_DECLARE_METATYPE(kovra::db::SearchDirection)

namespace {

// The error number fn throws, or 0 when it throws nothing.
template <typename F> long errorOf(F fn)
{
    try {
        fn();
    } catch (const kovra::Error &e) {
        return e.number();
    }
    return 0;
}

const QString AllRows = QStringLiteral("SELECT * FROM RsOsoba ORDER BY Sifra");
const QString WithComputed = QStringLiteral("SELECT o.*, o.Iznos * 2 AS Dvostruko FROM RsOsoba o ORDER BY o.Sifra");

using rsfix::goTo;
using rsfix::keyOf;
using rsfix::openRs;

} // namespace

class TstRecordset : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void numberBeyondCurrency_data() { kovra::test::addEngineRows(); }
    void numberBeyondCurrency();
    void amountsAndNumbersAsStored_data();
    void amountsAndNumbersAsStored();
    void fields_data() { kovra::test::addEngineRows(); }
    void fields();
    void unregisteredTable_data() { kovra::test::addEngineRows(); }
    void unregisteredTable();
    void keyOfUnregisteredTable_data();
    void keyOfUnregisteredTable();
    void navigation_data();
    void navigation();
    void moveEventsAndBookmarks();
    void sort_data();
    void sort();
    void find_data();
    void find();
    void cloneSharesRowsAndChanges_data() { kovra::test::addEngineRows(); }
    void cloneSharesRowsAndChanges();
    void immediateUpdate_data() { kovra::test::addEngineRows(); }
    void immediateUpdate();
    void updateFailsWhenRowVanished_data() { kovra::test::addEngineRows(); }
    void updateFailsWhenRowVanished();
    void batchAllOrNothing_data() { kovra::test::addEngineRows(); }
    void batchAllOrNothing();
    void cancelBatch_data() { kovra::test::addEngineRows(); }
    void cancelBatch();
    void newRowDefaults_data() { kovra::test::addEngineRows(); }
    void newRowDefaults();
    void newRowsOfDifferentShapes_data() { kovra::test::addEngineRows(); }
    void newRowsOfDifferentShapes();
    void batchValuesAsWritten_data() { kovra::test::addEngineRows(); }
    void batchValuesAsWritten();
    void batchMomentsAndWholeNumbersAsWritten_data() { kovra::test::addEngineRows(); }
    void batchMomentsAndWholeNumbersAsWritten();
    void batchOfNewRowsAllOrNothing_data() { kovra::test::addEngineRows(); }
    void batchKeepsValuesEqualToNoDefault_data() { kovra::test::addEngineRows(); }
    void batchKeepsValuesEqualToNoDefault();
    void batchDefaultsChangedByAnotherWorkstation();
    void batchOfNewRowsAllOrNothing();
    void failingRowFailsTheOpen_data() { kovra::test::addEngineRows(); }
    void failingRowFailsTheOpen();
    void requeryKeepsFilterAndSort_data() { kovra::test::addEngineRows(); }
    void requeryKeepsFilterAndSort();
    void detachAndAttach_data() { kovra::test::addEngineRows(); }
    void detachAndAttach();
    void connectionGone_data();
    void connectionGone();
    void events();
    void readOnlyAndClosing();
};

void TstRecordset::fields()
{
    QFETCH(Engine, engine);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    RecordsetPtr rs = openRs(db->conn(), WithComputed, LockType::Optimistic);
    QCOMPARE(rs->fieldNames(), (QStringList{"Sifra", "Prezime", "Ime", "Iznos", "Sati", "Datum", "Aktivan", "Napomena",
                                            "Koef", "Stopa", "Vrsta", "Opis", "Dvostruko"}));
    const QList<int> types{AdoType::Integer, AdoType::VarWChar, AdoType::VarWChar, AdoType::Currency,
                           AdoType::SmallInt, AdoType::Date, AdoType::Boolean, AdoType::VarWChar,
                           AdoType::Single, AdoType::Double, AdoType::UnsignedTinyInt, AdoType::LongVarWChar};
    for (int i = 0; i < types.size(); ++i) {
        QCOMPARE(rs->fieldInfo(i).type, types[i]);
        QCOMPARE(rs->fieldInfo(i).baseTable, QStringLiteral("RsOsoba"));
        QCOMPARE(rs->fieldInfo(i).baseColumn, rs->fieldInfo(i).name);
        QVERIFY(!rs->fieldInfo(i).readOnly);
    }
    QCOMPARE(rs->fieldInfo(1).definedSize, 40);
    QVERIFY(!rs->fieldInfo(0).nullable);
    const FieldInfo &computed = rs->fieldInfo(12);
    QVERIFY(computed.readOnly);
    QVERIFY(computed.baseTable.isEmpty());
    QVERIFY(computed.type == AdoType::Double || computed.type == AdoType::Currency);
    QCOMPARE(rs->primaryKey(), QStringList{"Sifra"});
    QCOMPARE(rs->fieldIndex(QStringLiteral("iZNOS")), 3);
    QCOMPARE(rs->fieldIndex(QStringLiteral("Nema")), -1);

    // Values: money exact, Null apart from empty text, dates with their time.
    QCOMPARE(rs->recordCount(), 5);
    QCOMPARE(rs->value(QStringLiteral("Iznos")), Value(Money::fromRaw(12345000)));
    QCOMPARE(rs->value(QStringLiteral("Iznos")).kind(), Value::Kind::Money);
    QCOMPARE(rs->value(QStringLiteral("Prezime")).toString(), QStringLiteral("Petrović"));
    QCOMPARE(rs->value(QStringLiteral("Aktivan")).kind(), Value::Kind::Bool);
    QCOMPARE(rs->value(QStringLiteral("Dvostruko")).toMoney(), Money::fromUnits(2469));
    goTo(*rs, 2);
    QVERIFY(rs->value(QStringLiteral("Napomena")).isNull());
    goTo(*rs, 3);
    QVERIFY(rs->value(QStringLiteral("Napomena")).isText());
    QCOMPARE(rs->value(QStringLiteral("Napomena")).toString(), QString());
    QVERIFY(rs->value(QStringLiteral("Datum")).isNull());
    goTo(*rs, 4);
    QCOMPARE(rs->value(QStringLiteral("Datum")).toDateTime(), QDateTime(QDate(2024, 1, 31), QTime(14, 30)));
    QCOMPARE(errorOf([&] { rs->value(QStringLiteral("Nema")); }), ErrNo::ItemNotFound);
    QCOMPARE(errorOf([&] { rs->setValue(QStringLiteral("Dvostruko"), 1); }), 3251L);
}

void TstRecordset::unregisteredTable()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    c.execute(QStringLiteral("CREATE TABLE RsNereg (Id %1 PRIMARY KEY, NazivStavke VARCHAR(20), Kol SMALLINT DEFAULT 5, "
                             "Cena %2 DEFAULT 0)")
                  .arg(engine == Engine::Sqlite ? QStringLiteral("INTEGER") : QStringLiteral("SERIAL"),
                       rsfix::money(engine)));
    c.execute(QStringLiteral("INSERT INTO RsNereg (NazivStavke, Kol, Cena) VALUES (?, ?, ?)"), {"Hleb", 2, Money::fromRaw(9500)});
    RecordsetPtr rs = openRs(c, QStringLiteral("SELECT Id, NazivStavke, Kol, Cena, Kol * 2 AS DuplaKol FROM RsNereg"),
                             LockType::Optimistic);
    // The select list's spelling, not the engine's lower case.
    QCOMPARE(rs->fieldNames(), (QStringList{"Id", "NazivStavke", "Kol", "Cena", "DuplaKol"}));
    QCOMPARE(rs->fieldInfo(1).type, int(AdoType::VarWChar));
    QCOMPARE(rs->fieldInfo(1).definedSize, 20);
    QCOMPARE(rs->fieldInfo(2).type, int(AdoType::SmallInt));
    QCOMPARE(rs->primaryKey(), QStringList{"Id"});
    QVERIFY(rs->fieldInfo(4).readOnly);
    QCOMPARE(rs->value(QStringLiteral("Cena")).toMoney(), Money::fromRaw(9500));

    // A new row takes the table's defaults, and the engine numbers the key.
    rs->addNew();
    QCOMPARE(rs->value(QStringLiteral("Kol")).toInt(), 5LL);
    QVERIFY(rs->value(QStringLiteral("Id")).isNull());
    rs->setValue(QStringLiteral("NazivStavke"), "Mleko");
    rs->update();
    QVERIFY(!rs->value(QStringLiteral("Id")).isNull());
    QCOMPARE(rs->value(QStringLiteral("DuplaKol")).toInt(), 10LL);   // read back
    const Value id = rs->value(QStringLiteral("Id"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT NazivStavke FROM RsNereg WHERE Id = ?"), {id}).toString(),
             QStringLiteral("Mleko"));
    // and it can be changed again through its new key
    rs->setValue(QStringLiteral("Kol"), 7);
    rs->update();
    QCOMPARE(c.scalar(QStringLiteral("SELECT Kol FROM RsNereg WHERE Id = ?"), {id}).toInt(), 7LL);
}

void TstRecordset::keyOfUnregisteredTable_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("generated");
    for (Engine e : kovra::test::engines()) {
        kovra::test::newEngineRow("program's key", e) << false;
        kovra::test::newEngineRow("generated key", e) << true;
    }
}

// A table made by the schema's own statements but read without its
// declaration (a database opened before any registry knows it): a key the
// program numbers itself is written like any column, a generated key is the
// engine's alone.
void TstRecordset::keyOfUnregisteredTable()
{
    QFETCH(Engine, engine);
    QFETCH(bool, generated);
    auto db = TestDb::create(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    using namespace kovra::db::build;
    const TableDef t = table("RsBrojevi", {generated ? autoId("Broj") : col("Broj", ColType::Int32, 0, false),
                                           text("Naziv", 20)},
                             {"Broj"});
    for (const QString &sql : SchemaRegistry::createTableSql(t, engine == Engine::Sqlite ? Kind::Embedded : Kind::Server))
        c.execute(sql);
    RecordsetPtr rs = openRs(c, QStringLiteral("SELECT * FROM RsBrojevi ORDER BY Broj"), LockType::Optimistic);
    QCOMPARE(rs->fieldInfo(0).readOnly, generated);
    rs->addNew();
    if (generated) {
        QCOMPARE(errorOf([&] { rs->setValue(QStringLiteral("Broj"), 7); }), 3251L);
    } else {
        rs->setValue(QStringLiteral("Broj"), 7);
    }
    rs->setValue(QStringLiteral("Naziv"), "prvi");
    rs->update();
    const qint64 broj = generated ? 1 : 7;
    QCOMPARE(rs->value(QStringLiteral("Broj")).toInt(), broj);
    QCOMPARE(c.scalar(QStringLiteral("SELECT Naziv FROM RsBrojevi WHERE Broj = ?"), {broj}).toString(),
             QStringLiteral("prvi"));
}

void TstRecordset::navigation_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("ops");
    QTest::addColumn<bool>("bof");
    QTest::addColumn<bool>("eof");
    QTest::addColumn<int>("key");        // 0: no current row
    QTest::addColumn<int>("position");
    struct Row { const char *name; const char *where; const char *ops; bool bof, eof; int key, pos; };
    // ops: F first, L last, N next, P previous, M<n> move, A<n> absolute position; "!" = must fail with 3021
    const Row rows[] = {
        {"empty set", "Sifra < 0", "", true, true, 0, -1},
        {"empty set first last", "Sifra < 0", "F L", true, true, 0, -1},
        {"empty set next fails", "Sifra < 0", "N! P!", true, true, 0, -1},
        {"opens on first", "", "", false, false, 1, 1},
        {"last", "", "L", false, false, 5, 5},
        {"past the end", "", "L N", false, true, 0, -2},
        {"next at eof fails", "", "L N N!", false, true, 0, -2},
        {"back from eof", "", "L N P", false, false, 5, 5},
        {"before the start", "", "P", true, false, 0, -1},
        {"previous at bof fails", "", "P P!", true, false, 0, -1},
        {"move forward", "", "M2", false, false, 3, 3},
        {"move beyond end", "", "M10", false, true, 0, -2},
        {"move back beyond start", "", "L M-10", true, false, 0, -1},
        {"move 0 stays", "", "N M0", false, false, 2, 2},
        {"absolute position", "", "A4", false, false, 4, 4},
        {"single row", "Sifra = 3", "N", false, true, 0, -2},
        {"single row back", "Sifra = 3", "N P P", true, false, 0, -1},
    };
    for (Engine e : kovra::test::engines())
        for (const Row &r : rows)
            kovra::test::newEngineRow(r.name, e) << QString::fromLatin1(r.where) << QString::fromLatin1(r.ops)
                                                 << r.bof << r.eof << r.key << r.pos;
}

void TstRecordset::navigation()
{
    QFETCH(Engine, engine);
    QFETCH(QString, where);
    QFETCH(QString, ops);
    QFETCH(bool, bof);
    QFETCH(bool, eof);
    QFETCH(int, key);
    QFETCH(int, position);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    const QString sql = QStringLiteral("SELECT * FROM RsOsoba %1 ORDER BY Sifra")
                            .arg(where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where);
    RecordsetPtr rs = db->conn().query(sql);
    for (QString op : ops.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool mustFail = op.endsWith(QLatin1Char('!'));
        if (mustFail)
            op.chop(1);
        const long err = errorOf([&] {
            switch (op.at(0).toLatin1()) {
            case 'F': rs->moveFirst(); break;
            case 'L': rs->moveLast(); break;
            case 'N': rs->moveNext(); break;
            case 'P': rs->movePrevious(); break;
            case 'M': rs->move(op.mid(1).toInt()); break;
            case 'A': rs->setAbsolutePosition(op.mid(1).toInt()); break;
            }
        });
        QCOMPARE(err, mustFail ? ErrNo::NoCurrentRecord : 0L);
    }
    QCOMPARE(rs->bof(), bof);
    QCOMPARE(rs->eof(), eof);
    QCOMPARE(rs->absolutePosition(), position);
    if (key) {
        QCOMPARE(keyOf(*rs), key);
    } else {
        QCOMPARE(errorOf([&] { rs->value(0); }), ErrNo::NoCurrentRecord);
        QCOMPARE(errorOf([&] { rs->bookmark(); }), ErrNo::NoCurrentRecord);
    }
}

void TstRecordset::moveEventsAndBookmarks()
{
    auto db = TestDb::create(Engine::Sqlite);
    rsfix::createOsoba(db->conn(), Engine::Sqlite);
    RecordsetPtr rs = db->conn().query(AllRows);
    QSignalSpy moves(rs.get(), &Recordset::moveComplete);
    rs->move(0);                 // Move 0 re-fires the event
    QCOMPARE(moves.count(), 1);
    rs->moveNext();
    rs->moveLast();
    rs->moveFirst();
    QCOMPARE(moves.count(), 4);
    rs->find(QStringLiteral("Sifra = 4"));
    QCOMPARE(moves.count(), 5);
    const Bookmark b4 = rs->bookmark();

    // Bookmarks survive sort and filter.
    rs->setSort(QStringLiteral("Prezime DESC"));
    QCOMPARE(keyOf(*rs), 4);       // the current row stays current after a sort
    rs->moveFirst();
    rs->setBookmark(b4);
    QCOMPARE(keyOf(*rs), 4);
    QCOMPARE(rs->visibleRow(b4), 0);   // Šćepanović sorts last, so first descending
    rs->setFilter(QStringLiteral("Sifra <> 4"));
    QCOMPARE(rs->visibleRow(b4), -1);
    QCOMPARE(errorOf([&] { rs->setBookmark(b4); }), 3001L);
    rs->clearFilter();
    rs->setBookmark(b4);
    QCOMPARE(keyOf(*rs), 4);
    QCOMPARE(rs->bookmarkAt(rs->visibleRow(b4)), b4);
    // After a requery old bookmarks point nowhere.
    rs->requery();
    QCOMPARE(errorOf([&] { rs->setBookmark(b4); }), 3001L);
}

void TstRecordset::sort_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QList<int>>("expected");
    struct Row { const char *name; const char *sort; QList<int> keys; };
    const Row rows[] = {
        {"money asc, null first", "Iznos ASC", {5, 3, 4, 2, 1}},
        {"money desc, null last", "Iznos DESC", {1, 2, 4, 3, 5}},
        {"two keys", "Sati DESC, Prezime", {1, 5, 3, 2, 4}},
        {"text in our collation", "Prezime", {3, 5, 2, 1, 4}},
        {"date desc with time and null", "Datum DESC", {2, 4, 1, 5, 3}},
        {"yes/no then key desc", "[Aktivan], Sifra DESC", {4, 3, 1, 5, 2}},
        {"empty clears", "", {1, 2, 3, 4, 5}},
    };
    for (Engine e : kovra::test::engines())
        for (const Row &r : rows)
            kovra::test::newEngineRow(r.name, e) << QString::fromLatin1(r.sort) << r.keys;
}

void TstRecordset::sort()
{
    QFETCH(Engine, engine);
    QFETCH(QString, sort);
    QFETCH(QList<int>, expected);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    RecordsetPtr rs = db->conn().query(AllRows);
    rs->setSort(QStringLiteral("Sifra DESC"));
    rs->setSort(sort);
    QCOMPARE(rsfix::keys(*rs), expected);
    QCOMPARE(rs->sort(), sort);
    // Sort and filter together; the filter keeps the sort order.
    rs->setFilter(QStringLiteral("Sifra <> 3"));
    QList<int> withoutThree = expected;
    withoutThree.removeAll(3);
    QCOMPARE(rsfix::keys(*rs), withoutThree);
    QCOMPARE(errorOf([&] { rs->setSort(QStringLiteral("Nema ASC")); }), ErrNo::ItemNotFound);
    QCOMPARE(rs->sort(), sort);
}

void TstRecordset::find_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("from");       // 0: before the first row
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<int>("skip");
    QTest::addColumn<SearchDirection>("dir");
    QTest::addColumn<int>("expected");   // 0: not found
    struct Row { const char *name; int from; const char *crit; int skip; SearchDirection dir; int expected; };
    const auto F = SearchDirection::Forward, B = SearchDirection::Backward;
    const Row rows[] = {
        {"forward from bof", 0, "Prezime Like 'P*'", 0, F, 1},
        {"forward includes current", 2, "Prezime Like 'P*'", 0, F, 2},
        {"forward skip current", 1, "Prezime Like 'P*'", 1, F, 2},
        {"forward no match to eof", 3, "Prezime Like 'P*'", 0, F, 0},
        {"backward", 5, "Prezime Like 'P*'", 0, B, 2},
        {"backward skip", 2, "Prezime Like 'P*'", 1, B, 1},
        {"backward no match to bof", 1, "Prezime Like 'P*'", 1, B, 0},
        {"money criterion", 0, "Iznos > 100", 0, F, 1},
        {"date criterion", 0, "Datum = #2023-12-31#", 0, F, 5},
        {"nothing anywhere", 0, "Prezime = 'Nema'", 0, F, 0},
    };
    for (Engine e : kovra::test::engines())
        for (const Row &r : rows)
            kovra::test::newEngineRow(r.name, e) << r.from << QString::fromUtf8(r.crit) << r.skip << r.dir << r.expected;
}

void TstRecordset::find()
{
    QFETCH(Engine, engine);
    QFETCH(int, from);
    QFETCH(QString, criteria);
    QFETCH(int, skip);
    QFETCH(SearchDirection, dir);
    QFETCH(int, expected);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    RecordsetPtr rs = db->conn().query(AllRows);
    if (from)
        goTo(*rs, from);
    else
        rs->movePrevious();
    const bool found = rs->find(criteria, skip, dir);
    QCOMPARE(found, expected != 0);
    if (expected) {
        QCOMPARE(keyOf(*rs), expected);
    } else if (dir == SearchDirection::Forward) {
        QVERIFY(rs->eof());
    } else {
        QVERIFY(rs->bof());
    }
    // From a start bookmark, whatever the current row.
    rs->moveLast();
    QVERIFY(rs->find(QStringLiteral("Sifra >= 2"), 0, SearchDirection::Forward, rs->bookmarkAt(0)));
    QCOMPARE(keyOf(*rs), 2);
}

void TstRecordset::cloneSharesRowsAndChanges()
{
    QFETCH(Engine, engine);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    RecordsetPtr rs = openRs(c, AllRows, LockType::BatchOptimistic);
    RecordsetPtr cl = rs->clone();
    QCOMPARE(cl->recordCount(), 5);
    QCOMPARE(cl->lockType(), LockType::BatchOptimistic);
    // Own filter, own position.
    cl->setFilter(QStringLiteral("Aktivan = 1"));
    QCOMPARE(rsfix::keys(*cl), (QList<int>{1, 3, 4}));
    QCOMPARE(rs->recordCount(), 5);
    cl->moveLast();
    QCOMPARE(keyOf(*cl), 4);
    QCOMPARE(keyOf(*rs), 1);
    // Bookmarks of one are valid in the other.
    rs->moveLast();
    const Bookmark b5 = rs->bookmark();
    cl->clearFilter();
    cl->setBookmark(b5);
    QCOMPARE(keyOf(*cl), 5);

    // A change through the clone is a change of the original's rows.
    goTo(*cl, 4);
    cl->setValue(QStringLiteral("Iznos"), Money::fromUnits(5));
    cl->update();
    goTo(*rs, 4);
    QCOMPARE(rs->value(QStringLiteral("Iznos")).toMoney(), Money::fromUnits(5));
    QVERIFY(rs->hasPendingChanges());
    // A deletion in the original disappears from the clone.
    goTo(*rs, 3);
    rs->deleteCurrent();
    QCOMPARE(rs->recordCount(), 4);
    QCOMPARE(cl->recordCount(), 4);
    QCOMPARE(cl->visibleRow(rs->bookmarkAt(0)), 0);
    // A row added through the clone shows in the original.
    cl->addNew();
    cl->setValue(QStringLiteral("Sifra"), 6);
    cl->setValue(QStringLiteral("Prezime"), "Nova");
    cl->update();
    QCOMPARE(rs->recordCount(), 5);
    QVERIFY(rs->find(QStringLiteral("Prezime = 'Nova'"), 0, SearchDirection::Forward, rs->bookmarkAt(0)));
    // One UpdateBatch writes what both changed.
    cl->updateBatch();
    QVERIFY(!rs->hasPendingChanges());
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Iznos"), 4).toMoney(), Money::fromUnits(5));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Sifra = 3")).toInt(), 0LL);
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Prezime"), 6).toString(), QStringLiteral("Nova"));
    // Closing the clone leaves the original open.
    RecordsetPtr keep = cl;
    closeRecordset(cl);
    QVERIFY(!cl);
    QVERIFY(!keep->isOpen());
    QVERIFY(rs->isOpen());
    QCOMPARE(rs->recordCount(), 5);
}

void TstRecordset::immediateUpdate()
{
    QFETCH(Engine, engine);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    RecordsetPtr rs = openRs(c, WithComputed, LockType::Optimistic);
    goTo(*rs, 2);
    QCOMPARE(rs->editMode(), EditMode::None);
    rs->setValue(QStringLiteral("Iznos"), Money::fromRaw(1505000));
    QCOMPARE(rs->editMode(), EditMode::InProgress);
    QCOMPARE(rs->originalValue(QStringLiteral("Iznos")).toMoney(), Money::fromUnits(100));
    rs->update();
    QCOMPARE(rs->editMode(), EditMode::None);
    QVERIFY(!rs->hasPendingChanges());
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Iznos"), 2).toMoney(), Money::fromRaw(1505000));
    // Read back: the computed column shows the new amount.
    QCOMPARE(rs->value(QStringLiteral("Dvostruko")).toMoney(), Money::fromUnits(301));
    // Exactly that row changed.
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Iznos"), 1).toMoney(), Money::fromRaw(12345000));
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Iznos"), 3).toMoney(), Money());

    // Moving off an edited row saves it.
    goTo(*rs, 3);
    rs->setValue(QStringLiteral("Prezime"), "Jovanović-Ilić");
    rs->moveNext();
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Prezime"), 3).toString(), QStringLiteral("Jovanović-Ilić"));

    // Insert, then delete, each straight to the table.
    rs->addNew();
    QCOMPARE(rs->editMode(), EditMode::Add);
    rs->setValue(QStringLiteral("Sifra"), 6);
    rs->setValue(QStringLiteral("Iznos"), Money::fromUnits(10));
    rs->update();
    QCOMPARE(rs->recordCount(), 6);
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Ime"), 6).toString(), QStringLiteral("N.N."));
    QCOMPARE(rs->value(QStringLiteral("Dvostruko")).toMoney(), Money::fromUnits(20));
    goTo(*rs, 3);
    rs->deleteCurrent();
    QCOMPARE(rs->editMode(), EditMode::Delete);
    QCOMPARE(errorOf([&] { rs->value(0); }), ErrNo::NoCurrentRecord);
    QVERIFY(!rs->eof());
    rs->moveNext();              // the row after the deleted one
    QCOMPARE(keyOf(*rs), 4);
    QCOMPARE(rs->recordCount(), 5);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba")).toInt(), 5LL);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Sifra = 3")).toInt(), 0LL);

    // A set without the key columns cannot write.
    RecordsetPtr noKey = openRs(c, QStringLiteral("SELECT Prezime, Iznos FROM RsOsoba"), LockType::Optimistic);
    noKey->setValue(QStringLiteral("Iznos"), 1);
    QCOMPARE(errorOf([&] { noKey->update(); }), 3251L);
    noKey->cancelUpdate();
}

void TstRecordset::updateFailsWhenRowVanished()
{
    QFETCH(Engine, engine);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    RecordsetPtr rs = openRs(c, AllRows, LockType::Optimistic);
    goTo(*rs, 2);
    c.execute(QStringLiteral("DELETE FROM RsOsoba WHERE Sifra = 2"));
    rs->setValue(QStringLiteral("Iznos"), 7);
    bool thrown = false;
    try {
        rs->update();
    } catch (const DbException &e) {
        thrown = true;
        QCOMPARE(e.number(), -2147217864L);
        QVERIFY(!c.errors().isEmpty());
    }
    QVERIFY(thrown);
    // The edit stays, so the user can correct or cancel it.
    QCOMPARE(rs->editMode(), EditMode::InProgress);
    QCOMPARE(rs->value(QStringLiteral("Iznos")).toMoney(), Money::fromUnits(7));
    rs->cancelUpdate();
    QCOMPARE(rs->value(QStringLiteral("Iznos")).toMoney(), Money::fromUnits(100));
    QVERIFY(errorOf([&] { rs->resync(); }) != 0);
    QVERIFY(errorOf([&] { rs->deleteCurrent(); }) != 0);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba")).toInt(), 4LL);

    // In a batch, one vanished row stops the whole batch.
    RecordsetPtr batch = openRs(c, AllRows, LockType::BatchOptimistic);
    goTo(*batch, 1);
    batch->setValue(QStringLiteral("Iznos"), 1);
    goTo(*batch, 3);
    batch->setValue(QStringLiteral("Iznos"), 3);
    batch->update();
    c.execute(QStringLiteral("DELETE FROM RsOsoba WHERE Sifra = 3"));
    QCOMPARE(errorOf([&] { batch->updateBatch(); }), -2147217864L);
    QVERIFY(batch->hasPendingChanges());
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Iznos"), 1).toMoney(), Money::fromRaw(12345000));
    QCOMPARE(c.transactionLevel(), 0);
}

void TstRecordset::batchAllOrNothing()
{
    QFETCH(Engine, engine);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    RecordsetPtr rs = openRs(c, AllRows, LockType::BatchOptimistic);
    goTo(*rs, 1);
    rs->setValue(QStringLiteral("Iznos"), Money::fromUnits(1));
    rs->update();
    goTo(*rs, 2);
    rs->setValue(QStringLiteral("Sati"), -1);          // violates the table's check
    goTo(*rs, 3);                                     // (moving saves the edit into the batch)
    rs->setValue(QStringLiteral("Iznos"), Money::fromUnits(3));
    rs->addNew();
    rs->setValue(QStringLiteral("Sifra"), 6);
    rs->setValue(QStringLiteral("Prezime"), "Nova");
    rs->update();
    goTo(*rs, 5);
    rs->deleteCurrent();
    // Nothing reached the table yet.
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Iznos"), 1).toMoney(), Money::fromRaw(12345000));

    bool thrown = false;
    try {
        rs->updateBatch();
    } catch (const DbException &) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(c.transactionLevel(), 0);
    // All or nothing: the first row's change was rolled back with the rest.
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Iznos"), 1).toMoney(), Money::fromRaw(12345000));
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Iznos"), 3).toMoney(), Money());
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba")).toInt(), 5LL);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Sifra = 6")).toInt(), 0LL);
    // and every change is still pending.
    QVERIFY(rs->hasPendingChanges());
    QCOMPARE(rs->recordCount(), 5);
    goTo(*rs, 1);
    QCOMPARE(rs->value(QStringLiteral("Iznos")).toMoney(), Money::fromUnits(1));

    // Correct the bad row and write again.
    goTo(*rs, 2);
    rs->setValue(QStringLiteral("Sati"), 1);
    rs->updateBatch();
    QVERIFY(!rs->hasPendingChanges());
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Iznos"), 1).toMoney(), Money::fromUnits(1));
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Sati"), 2).toInt(), 1LL);
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Iznos"), 3).toMoney(), Money::fromUnits(3));
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Prezime"), 6).toString(), QStringLiteral("Nova"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Sifra = 5")).toInt(), 0LL);
    QCOMPARE(rs->recordCount(), 5);
    // The written rows are plain rows again: a second batch changes only what changes.
    goTo(*rs, 6);
    rs->setValue(QStringLiteral("Ime"), "Ivana");
    rs->updateBatch();
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Ime"), 6).toString(), QStringLiteral("Ivana"));
}

void TstRecordset::cancelBatch()
{
    QFETCH(Engine, engine);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    RecordsetPtr rs = openRs(c, AllRows, LockType::BatchOptimistic);
    goTo(*rs, 1);
    rs->setValue(QStringLiteral("Prezime"), "Izmenjen");
    rs->update();
    goTo(*rs, 2);
    rs->deleteCurrent();
    rs->addNew();
    rs->setValue(QStringLiteral("Sifra"), 9);
    rs->update();
    QCOMPARE(rs->recordCount(), 5);
    QVERIFY(rs->hasPendingChanges());
    rs->cancelBatch();
    QVERIFY(!rs->hasPendingChanges());
    QCOMPARE(rsfix::keys(*rs), (QList<int>{1, 2, 3, 4, 5}));
    goTo(*rs, 1);
    QCOMPARE(rs->value(QStringLiteral("Prezime")).toString(), QStringLiteral("Petrović"));
    rs->updateBatch();   // nothing left to write
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba")).toInt(), 5LL);
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Prezime"), 1).toString(), QStringLiteral("Petrović"));
    // CancelUpdate of a new row drops it and returns to where AddNew was called.
    goTo(*rs, 4);
    rs->addNew();
    QCOMPARE(rs->recordCount(), 6);
    rs->cancelUpdate();
    QCOMPARE(rs->recordCount(), 5);
    QCOMPARE(keyOf(*rs), 4);
}

void TstRecordset::newRowDefaults()
{
    QFETCH(Engine, engine);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    RecordsetPtr rs = openRs(c, AllRows, LockType::BatchOptimistic);
    rs->addNew();
    QCOMPARE(rs->value(QStringLiteral("Iznos")).kind(), Value::Kind::Money);
    QCOMPARE(rs->value(QStringLiteral("Iznos")).toMoney(), Money());
    QCOMPARE(rs->value(QStringLiteral("Sati")), Value(0));
    QCOMPARE(rs->value(QStringLiteral("Vrsta")), Value(0));
    QCOMPARE(rs->value(QStringLiteral("Ime")).toString(), QStringLiteral("N.N."));
    for (const char *nullField : {"Prezime", "Datum", "Napomena", "Koef", "Stopa", "Opis", "Sifra"})
        QVERIFY2(rs->value(QString::fromLatin1(nullField)).isNull(), nullField);
    rs->setValue(QStringLiteral("Sifra"), 7);
    rs->updateBatch();
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Iznos"), 7).toMoney(), Money());
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Sati"), 7).toInt(), 0LL);
    QVERIFY(rsfix::dbValue(c, QStringLiteral("Prezime"), 7).isNull());

    // A detached set built from field definitions starts its new rows the same way.
    RecordsetPtr det = Recordset::createDetached({rsfix::field("Iznos", AdoType::Currency, 8),
                                                  rsfix::field("Broj", AdoType::SmallInt, 2),
                                                  rsfix::field("Naziv", AdoType::VarWChar, 20)});
    QVERIFY(det->isEmptySet());
    det->addNew();
    QCOMPARE(det->value(0).toMoney(), Money());
    QCOMPARE(det->value(1), Value(0));
    QVERIFY(det->value(2).isNull());
    det->update();
    QCOMPARE(det->recordCount(), 1);
    QVERIFY(det->hasPendingChanges());
}

void TstRecordset::newRowsOfDifferentShapes()
{
    // One batch of new rows whose written columns change from row to row and
    // back: each row goes in with its own columns, and a column left Null
    // that has a default comes back with it.
    QFETCH(Engine, engine);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    struct Row {
        int sifra;
        const char *prezime;    // nullptr: left Null
        const char *ime;        // nullptr: left Null, so the default comes
        int sati;               // -1: left Null
    };
    const Row rows[] = {{11, "Prvi", "Ana", 1},  {12, nullptr, nullptr, -1}, {13, "Treći", nullptr, 3},
                        {14, "Četvrti", "Iva", 4}, {15, nullptr, nullptr, -1}, {16, "Šesti", "Eva", -1},
                        {17, "Sedmi", "Ema", 7}};
    RecordsetPtr rs = openRs(c, AllRows, LockType::BatchOptimistic);
    for (const Row &r : rows) {
        rs->addNew();
        rs->setValue(QStringLiteral("Sifra"), r.sifra);
        rs->setValue(QStringLiteral("Prezime"), r.prezime ? Value(QString::fromUtf8(r.prezime)) : Value::null());
        rs->setValue(QStringLiteral("Ime"), r.ime ? Value(QString::fromUtf8(r.ime)) : Value::null());
        rs->setValue(QStringLiteral("Sati"), r.sati < 0 ? Value::null() : Value(r.sati));
        rs->update();
    }
    rs->updateBatch();
    QVERIFY(!rs->hasPendingChanges());
    for (const Row &r : rows) {
        const QString row = QString::number(r.sifra);
        const QString ime = r.ime ? QString::fromUtf8(r.ime) : QStringLiteral("N.N.");
        QCOMPARE(rsfix::dbValue(c, QStringLiteral("Prezime"), r.sifra).toString(),
                 r.prezime ? QString::fromUtf8(r.prezime) : QString());
        QVERIFY2(rsfix::dbValue(c, QStringLiteral("Prezime"), r.sifra).isNull() == !r.prezime, qPrintable(row));
        QCOMPARE(rsfix::dbValue(c, QStringLiteral("Ime"), r.sifra).toString(), ime);
        QVERIFY2(rsfix::dbValue(c, QStringLiteral("Sati"), r.sifra).isNull() == (r.sati < 0), qPrintable(row));
        if (r.sati >= 0)
            QCOMPARE(rsfix::dbValue(c, QStringLiteral("Sati"), r.sifra).toInt(), (long long)r.sati);
        goTo(*rs, r.sifra);
        QCOMPARE(rs->value(QStringLiteral("Ime")).toString(), ime);   // the default, as the set now holds it
    }
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba")).toInt(), 12LL);
}

void TstRecordset::batchValuesAsWritten()
{
    // Many new rows of one shape, then the same fields changed in all of
    // them: the batch's bulk paths must store every kind of value exactly as
    // a single statement does (texts with the characters a bulk text format
    // escapes, amounts to the fourth decimal, dates with a time, doubles,
    // whole numbers given as doubles).
    QFETCH(Engine, engine);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    const QStringList texts = {QStringLiteral("tab\there"), QStringLiteral("two\nlines"), QStringLiteral("back\\slash \\N"),
                               QStringLiteral("cr\r\nlf"), QStringLiteral("Ђорђе Šćepanović 'quoted' \"d\""),
                               QStringLiteral("\\."), QStringLiteral(" ")};
    const QList<Money> amounts = {Money::fromRaw(12345678), Money::fromRaw(-5), Money(), Money::fromUnits(1000000),
                                  Money::fromRaw(1), Money::fromRaw(-999999999), Money::fromRaw(10000)};
    const QList<double> doubles = {0.1, 1e-7, 123456789.125, -2.5, 0.0, 1.0 / 3.0, 6.02e23};
    const int n = 70;
    auto text = [&](int i) { return texts.at(i % texts.size()) + QString::number(i); };
    auto amount = [&](int i) { return amounts.at(i % amounts.size()); };
    auto when = [](int i) { return QDateTime(QDate(2024, 1 + i % 12, 1 + i % 28), QTime(i % 24, i % 60, i % 60)); };
    RecordsetPtr rs = openRs(c, AllRows, LockType::BatchOptimistic);
    for (int i = 0; i < n; ++i) {
        rs->addNew();
        rs->setValue(QStringLiteral("Sifra"), 100 + i);
        rs->setValue(QStringLiteral("Prezime"), text(i));
        rs->setValue(QStringLiteral("Ime"), QStringLiteral("I"));
        rs->setValue(QStringLiteral("Iznos"), amount(i));
        rs->setValue(QStringLiteral("Sati"), double(i % 9));   // a whole number held as a double
        rs->setValue(QStringLiteral("Datum"), when(i));
        rs->setValue(QStringLiteral("Stopa"), doubles.at(i % doubles.size()));
        rs->setValue(QStringLiteral("Opis"), text(i + 3));
        rs->update();
    }
    rs->updateBatch();
    auto check = [&](int shift) {
        for (int i = 0; i < n; ++i) {
            const int k = 100 + i;
            const QString row = QString::number(k);
            QCOMPARE(rsfix::dbValue(c, QStringLiteral("Prezime"), k).toString(), text(i + shift));
            QCOMPARE(rsfix::dbValue(c, QStringLiteral("Opis"), k).toString(), text(i + 3));
            QCOMPARE(rsfix::dbValue(c, QStringLiteral("Iznos"), k).toMoney(), amount(i + shift));
            QCOMPARE(rsfix::dbValue(c, QStringLiteral("Sati"), k).toInt(), (long long)(i % 9));
            QCOMPARE(rsfix::dbValue(c, QStringLiteral("Datum"), k).toDateTime(), when(i + shift));
            QCOMPARE(rsfix::dbValue(c, QStringLiteral("Stopa"), k).toDouble(), doubles.at(i % doubles.size()));
            QVERIFY2(rsfix::dbValue(c, QStringLiteral("Napomena"), k).isNull(), qPrintable(row));
            if (engine == Engine::Sqlite)   // each value as the engine's own kind, as a single statement stores it
                QCOMPARE(c.scalar(QStringLiteral("SELECT typeof(Iznos) || typeof(Sati) || typeof(Datum) || typeof(Stopa) "
                                                 "|| typeof(Napomena) FROM RsOsoba WHERE Sifra = ?"), {k}).toString(),
                         QStringLiteral("realintegertextrealnull"));
        }
    };
    check(0);
    // The same fields changed in every row.
    for (int i = 0; i < n; ++i) {
        goTo(*rs, 100 + i);
        rs->setValue(QStringLiteral("Prezime"), text(i + 1));
        rs->setValue(QStringLiteral("Iznos"), amount(i + 1));
        rs->setValue(QStringLiteral("Datum"), when(i + 1));
        rs->update();
    }
    rs->updateBatch();
    check(1);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba")).toInt(), 5LL + n);
}

void TstRecordset::batchMomentsAndWholeNumbersAsWritten()
{
    // A batch of new rows large enough for the server's bulk path: every
    // part of a moment in its own place (no two parts alike), years at the
    // ends of four digits and before them, keys below zero and of every
    // length, read back as a single statement reads them.
    QFETCH(Engine, engine);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    const QList<QDateTime> moments = {
        QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)), QDateTime(QDate(1999, 1, 2), QTime(3, 4, 5)),
        QDateTime(QDate(2031, 10, 9), QTime(8, 7, 6)),     QDateTime(QDate(1000, 1, 1), QTime(0, 0, 0)),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)), QDateTime(QDate(999, 6, 15), QTime(12, 34, 56)),
        QDateTime(QDate(2024, 2, 29), QTime(19, 8, 47)),
    };
    const int n = 70;
    auto key = [](int i) {
        int ten = 1;
        for (int k = 0; k < i % 9; ++k)
            ten *= 10;
        return (i % 2 ? -1 : 1) * (ten + 100 + i);   // beside the fixture's rows
    };
    RecordsetPtr rs = openRs(c, AllRows, LockType::BatchOptimistic);
    QSet<int> keys;
    for (int i = 0; i < n; ++i) {
        keys.insert(key(i));
        rs->addNew();
        rs->setValue(QStringLiteral("Sifra"), key(i));
        rs->setValue(QStringLiteral("Prezime"), QStringLiteral("P") + QString::number(i));
        rs->setValue(QStringLiteral("Datum"), moments.at(i % moments.size()));
        rs->update();
    }
    QCOMPARE(keys.size(), n);
    rs->updateBatch();
    for (int i = 0; i < n; ++i) {
        const int k = key(i);
        QCOMPARE(rsfix::dbValue(c, QStringLiteral("Datum"), k).toDateTime(), moments.at(i % moments.size()));
        QCOMPARE(rsfix::dbValue(c, QStringLiteral("Prezime"), k).toString(), QStringLiteral("P") + QString::number(i));
    }
}

void TstRecordset::batchOfNewRowsAllOrNothing()
{
    // A bad row in the middle of many new rows of one shape: nothing is
    // written, the connection is usable at once, and the mended batch goes in whole.
    QFETCH(Engine, engine);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    RecordsetPtr rs = openRs(c, AllRows, LockType::BatchOptimistic);
    for (int i = 0; i < 40; ++i) {
        rs->addNew();
        rs->setValue(QStringLiteral("Sifra"), 200 + i);
        rs->setValue(QStringLiteral("Prezime"), QStringLiteral("Novi %1").arg(i));
        rs->setValue(QStringLiteral("Sati"), i == 25 ? -1 : i);   // the table's check refuses -1
        rs->update();
    }
    bool thrown = false;
    try {
        rs->updateBatch();
    } catch (const DbException &) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(c.transactionLevel(), 0);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba")).toInt(), 5LL);
    QVERIFY(rs->hasPendingChanges());
    goTo(*rs, 225);
    rs->setValue(QStringLiteral("Sati"), 25);
    rs->updateBatch();
    QVERIFY(!rs->hasPendingChanges());
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba")).toInt(), 45LL);
    QCOMPARE(c.scalar(QStringLiteral("SELECT SUM(Sati) FROM RsOsoba WHERE Sifra >= 200")).toInt(), 780LL);
}

void TstRecordset::batchKeepsValuesEqualToNoDefault()
{
    // Many new rows whose columns hold the same value on every row: what
    // each row is given is what is stored, whatever the column's default
    // in the database (another value, none at all, one changed after the
    // set was opened, a zero of another scale), and a column that
    // does hold its default on every row stores it too.
    QFETCH(Engine, engine);
    auto db = kovra::test::TestDb::create(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    const bool server = engine == Engine::Postgres;
    const QString m = rsfix::money(engine), d = rsfix::dbl(engine);
    c.execute(QStringLiteral("CREATE TABLE RsPodraz (Id INTEGER NOT NULL PRIMARY KEY, Nula %1 DEFAULT 0, "
                             "Pet %1 DEFAULT 5, Bez %1, Kasni %1 DEFAULT %4, Jedan %1 DEFAULT 0, "
                             "Udio %2 DEFAULT 0.25, Skala %3 DEFAULT 0.00, Ime VARCHAR(10) DEFAULT 'N.N.', "
                             "Drugo VARCHAR(10) DEFAULT %5)")
                  .arg(m, d, server ? QStringLiteral("numeric") : QStringLiteral("REAL"),
                       server ? QStringLiteral("0") : QStringLiteral("3"),
                       server ? QStringLiteral("'N.N.'") : QStringLiteral("'X'")));
    RecordsetPtr rs = openRs(c, QStringLiteral("SELECT * FROM RsPodraz ORDER BY Id"), LockType::BatchOptimistic);
    if (server) {   // changed by someone else after the set learned the table (the embedded engine cannot)
        c.execute(QStringLiteral("ALTER TABLE RsPodraz ALTER COLUMN Kasni SET DEFAULT 3"));
        c.execute(QStringLiteral("ALTER TABLE RsPodraz ALTER COLUMN Drugo SET DEFAULT 'X'"));
    }
    const int n = 80;
    for (int i = 0; i < n; ++i) {
        rs->addNew();
        rs->setValue(QStringLiteral("Id"), i + 1);
        for (const char *col : {"Nula", "Pet", "Bez", "Kasni"})
            rs->setValue(QString::fromLatin1(col), Money());
        rs->setValue(QStringLiteral("Jedan"), i == n - 1 ? Money::fromUnits(7) : Money());
        rs->setValue(QStringLiteral("Udio"), 0.25);
        rs->setValue(QStringLiteral("Skala"), Money());
        rs->setValue(QStringLiteral("Ime"), QStringLiteral("N.N."));
        rs->setValue(QStringLiteral("Drugo"), QStringLiteral("N.N."));
        rs->update();
    }
    rs->updateBatch();
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsPodraz WHERE Nula = 0 AND Pet = 0 AND Bez = 0 "
                                     "AND Kasni = 0 AND Skala = 0 AND Udio = 0.25 AND Ime = 'N.N.' AND Drugo = 'N.N.'")).toInt(),
             qint64(n));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsPodraz WHERE Jedan = 0")).toInt(), qint64(n - 1));
    QCOMPARE(c.scalar(QStringLiteral("SELECT Jedan FROM RsPodraz WHERE Id = ?"), {n}).toMoney(), Money::fromUnits(7));
    if (server) {
        // The zero as written, without the scale of the default's.
        QCOMPARE(c.scalar(QStringLiteral("SELECT MIN(CAST(Skala AS text)) || ' ' || MAX(CAST(Skala AS text)) "
                                         "FROM RsPodraz")).toString(),
                 QStringLiteral("0 0"));
    }
}

// A server: the table's defaults, which decide the columns a batch leaves
// out, are asked before each batch (on the session's kept statement, once
// prepared), so a default another workstation changed between two batches
// of this one never takes the place of what the rows hold.
void TstRecordset::batchDefaultsChangedByAnotherWorkstation()
{
    auto db = kovra::test::TestDb::create(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    c.execute(QStringLiteral("CREATE TABLE RsDrugiPodraz (Id INTEGER NOT NULL PRIMARY KEY, Kasni NUMERIC(18, 2) "
                             "DEFAULT 0, Ime VARCHAR(10) DEFAULT 'N.N.')"));
    const int n = 80;
    const auto batch = [&](int from) {
        RecordsetPtr rs = openRs(c, QStringLiteral("SELECT * FROM RsDrugiPodraz ORDER BY Id"), LockType::BatchOptimistic);
        for (int i = 0; i < n; ++i) {
            rs->addNew();
            rs->setValue(QStringLiteral("Id"), from + i);
            rs->setValue(QStringLiteral("Kasni"), Money());
            rs->setValue(QStringLiteral("Ime"), QStringLiteral("N.N."));
            rs->update();
        }
        rs->updateBatch();
    };
    batch(1);
    QProcess drugo;
    // The other workstation changes both defaults.
    QVERIFY(kovra::test::pokreniDrugoMjesto(drugo, {db->connectionText(),
                                                    QStringLiteral("ALTER TABLE RsDrugiPodraz ALTER COLUMN Kasni SET "
                                                                   "DEFAULT 3; ALTER TABLE RsDrugiPodraz ALTER COLUMN "
                                                                   "Ime SET DEFAULT 'X'")},
                                            "gotovo"));
    kovra::test::zavrsiDrugoMjesto(drugo);
    QCOMPARE(drugo.exitCode(), 0);
    batch(1001);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsDrugiPodraz WHERE Kasni = 0 AND Ime = 'N.N.'")).toInt(),
             qint64(2 * n));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements WHERE name LIKE 'kovra_kept_%' "
                                     "AND statement LIKE '%pg_attrdef%'")).toInt(),
             qint64(1));
}

void TstRecordset::requeryKeepsFilterAndSort()
{
    QFETCH(Engine, engine);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    RecordsetPtr rs = openRs(c, AllRows, LockType::Optimistic);
    rs->setFilter(QStringLiteral("Aktivan = 1"));
    rs->setSort(QStringLiteral("Sifra DESC"));
    QCOMPARE(rsfix::keys(*rs), (QList<int>{4, 3, 1}));
    c.execute(QStringLiteral("INSERT INTO RsOsoba (Sifra, Prezime, Aktivan) VALUES (?, ?, ?)"), {8, "Kasni", 1});
    c.execute(QStringLiteral("UPDATE RsOsoba SET Prezime = ? WHERE Sifra = ?"), {"Promenjen", 1});
    rs->requery();
    QCOMPARE(rsfix::keys(*rs), (QList<int>{8, 4, 3, 1}));
    QCOMPARE(rs->filter(), QStringLiteral("Aktivan = 1"));
    QCOMPARE(keyOf(*rs), 8);
    goTo(*rs, 1);
    QCOMPARE(rs->value(QStringLiteral("Prezime")).toString(), QStringLiteral("Promenjen"));
    // Resync reads one row again.
    c.execute(QStringLiteral("UPDATE RsOsoba SET Prezime = ? WHERE Sifra = ?"), {"Opet", 1});
    rs->resync();
    QCOMPARE(rs->value(QStringLiteral("Prezime")).toString(), QStringLiteral("Opet"));
}

void TstRecordset::detachAndAttach()
{
    QFETCH(Engine, engine);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    // A whole-table copy kept detached between uses, searched in memory,
    // attached only to write through it.
    RecordsetPtr rs = openRs(c, AllRows, LockType::Optimistic);
    rs->setActiveConnection(nullptr);
    QVERIFY(!rs->activeConnection());
    rs->setFilter(QStringLiteral("Aktivan = 1 and Prezime Like 'J%'"));
    QVERIFY(rs->find(QStringLiteral("Ime = 'Petar'"), 0, SearchDirection::Forward, rs->bookmarkAt(0)));
    rs->setValue(QStringLiteral("Napomena"), "van veze");
    rs->update();                                   // kept: there is nowhere to write
    rs->addNew();
    rs->setValue(QStringLiteral("Sifra"), 10);
    rs->update();
    QVERIFY(rs->hasPendingChanges());
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Napomena"), 3).toString(), QString());
    QVERIFY(errorOf([&] { rs->requery(); }) != 0);
    QVERIFY(errorOf([&] { rs->updateBatch(); }) != 0);
    rs->setActiveConnection(&c);
    rs->updateBatch();
    QVERIFY(!rs->hasPendingChanges());
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Napomena"), 3).toString(), QStringLiteral("van veze"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Sifra = 10")).toInt(), 1LL);
    rs->setActiveConnection(nullptr);
    rs->clearFilter();
    goTo(*rs, 4);
    rs->setValue(QStringLiteral("Prezime"), "Dok nije bilo veze");
    rs->update();
    // Attached again in immediate mode, a change is written at once, with
    // what was changed on that row while detached.
    rs->setActiveConnection(&c);
    goTo(*rs, 1);
    rs->setValue(QStringLiteral("Napomena"), "odmah");
    rs->update();
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Napomena"), 1).toString(), QStringLiteral("odmah"));
    goTo(*rs, 4);
    rs->setValue(QStringLiteral("Napomena"), "posle");
    rs->update();
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Prezime"), 4).toString(), QStringLiteral("Dok nije bilo veze"));
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Napomena"), 4).toString(), QStringLiteral("posle"));
    QVERIFY(!rs->hasPendingChanges());
}

void TstRecordset::connectionGone_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("how");
    for (const char *how : {"destroyed", "closed", "reopened"})
        for (Engine e : kovra::test::engines())
            QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(QString::fromLatin1(how), kovra::test::engineName(e))))
                << e << QString::fromLatin1(how);
}

// Another database opened in the program replaces the connection under
// recordsets that are still open: they keep their rows, and whatever would
// reach the database fails with a clear error instead of touching a
// connection that is gone or that now is another opening.
void TstRecordset::connectionGone()
{
    QFETCH(Engine, engine);
    QFETCH(QString, how);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    auto own = std::make_unique<Connection>();
    own->open(db->connectionText());
    RecordsetPtr rs = openRs(*own, AllRows, LockType::Optimistic);
    RecordsetPtr batch = openRs(*own, AllRows, LockType::BatchOptimistic);
    goTo(*batch, 2);
    batch->setValue(QStringLiteral("Napomena"), "u paketu");
    batch->update();
    if (how == QLatin1String("destroyed"))
        own.reset();
    else if (how == QLatin1String("closed"))
        own->close();
    else
        own->open(db->connectionText());
    QVERIFY(!rs->activeConnection());
    QVERIFY(!batch->activeConnection());
    // The rows read stay readable.
    goTo(*rs, 1);
    QCOMPARE(rs->value(QStringLiteral("Prezime")).toString(), QStringLiteral("Petrović"));
    auto gone = [](const std::function<void()> &fn) {
        try {
            fn();
        } catch (const kovra::Error &e) {
            return e.number() == ErrNo::ObjectClosed && e.description().contains(QStringLiteral("zatvorena"));
        }
        return false;
    };
    QVERIFY(gone([&] {
        rs->setValue(QStringLiteral("Napomena"), "posle");
        rs->update();
    }));
    rs->cancelUpdate();
    QVERIFY(gone([&] { rs->requery(); }));
    QVERIFY(gone([&] { rs->resync(); }));
    QVERIFY(gone([&] { batch->updateBatch(); }));
    QVERIFY(gone([&] {
        rs->addNew();
        rs->setValue(QStringLiteral("Sifra"), 11);
        rs->update();
    }));
    rs->cancelUpdate();
    // Nothing reached the database.
    Connection &c = db->conn();
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Napomena"), 1).toString(), QStringLiteral("a"));
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Napomena"), 2).toString(), QString());
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba")).toInt(), 5LL);
}

void TstRecordset::events()
{
    qRegisterMetaType<kovra::db::ChangeReason>();
    auto db = TestDb::create(Engine::Sqlite);
    Connection &c = db->conn();
    rsfix::createOsoba(c, Engine::Sqlite);
    RecordsetPtr rs = openRs(c, AllRows, LockType::Optimistic);
    QList<ChangeReason> before, after;
    QList<int> deleting;
    bool refuse = false;
    connect(rs.get(), &Recordset::willChangeRecord, this, [&](ChangeReason r, bool *cancel) {
        before.append(r);
        // Handlers see the row as it is before the change.
        if (r == ChangeReason::Delete)
            deleting.append(int(rs->value(QStringLiteral("Sifra")).toInt()));
        if (refuse)
            *cancel = true;
    });
    connect(rs.get(), &Recordset::recordChangeComplete, this, [&](ChangeReason r) { after.append(r); });
    QSignalSpy fieldSpy(rs.get(), &Recordset::fieldChanged);

    goTo(*rs, 1);
    rs->setValue(QStringLiteral("Iznos"), 5);
    rs->update();
    rs->addNew();
    rs->setValue(QStringLiteral("Sifra"), 6);
    rs->update();
    goTo(*rs, 2);
    rs->deleteCurrent();
    // (values set on a new row are part of adding it: no separate first change)
    QCOMPARE(before, (QList<ChangeReason>{ChangeReason::FirstChange, ChangeReason::Update, ChangeReason::AddNew,
                                          ChangeReason::AddNew, ChangeReason::Delete}));
    QCOMPARE(after, (QList<ChangeReason>{ChangeReason::Update, ChangeReason::AddNew, ChangeReason::Delete}));
    QCOMPARE(deleting, QList<int>{2});
    QCOMPARE(fieldSpy.count(), 2);
    QCOMPARE(fieldSpy.at(0).at(0).toInt(), rs->fieldIndex(QStringLiteral("Iznos")));

    // A handler that refuses stops the change.
    refuse = true;
    goTo(*rs, 3);
    QCOMPARE(errorOf([&] { rs->deleteCurrent(); }), 3712L);
    QCOMPARE(errorOf([&] { rs->setValue(QStringLiteral("Iznos"), 9); }), 3712L);
    QCOMPARE(rs->editMode(), EditMode::None);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Sifra = 3")).toInt(), 1LL);
    QCOMPARE(rs->value(QStringLiteral("Iznos")).toMoney(), Money());
}

void TstRecordset::readOnlyAndClosing()
{
    auto db = TestDb::create(Engine::Sqlite);
    Connection &c = db->conn();
    rsfix::createOsoba(c, Engine::Sqlite);
    RecordsetPtr ro = c.query(AllRows);
    QCOMPARE(ro->lockType(), LockType::ReadOnly);
    QCOMPARE(errorOf([&] { ro->setValue(QStringLiteral("Iznos"), 1); }), 3251L);
    QCOMPARE(errorOf([&] { ro->addNew(); }), 3251L);
    QCOMPARE(errorOf([&] { ro->deleteCurrent(); }), 3251L);
    // Type and range of assigned values are checked at once.
    RecordsetPtr rs = openRs(c, AllRows, LockType::Optimistic);
    QCOMPARE(errorOf([&] { rs->setValue(QStringLiteral("Iznos"), "nije broj"); }), ErrNo::TypeMismatch);
    QCOMPARE(errorOf([&] { rs->setValue(QStringLiteral("Sati"), 70000); }), ErrNo::Overflow);
    rs->setValue(QStringLiteral("Iznos"), "12,5");      // a number text in the user's form
    QCOMPARE(rs->value(QStringLiteral("Iznos")), Value(Money::fromRaw(125000)));
    // Closing through the shared routine drops the unsaved edit.
    closeRecordset(rs);
    QVERIFY(!rs);
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Iznos"), 1).toMoney(), Money::fromRaw(12345000));
    RecordsetPtr none;
    closeRecordset(none);
    ro->close();
    QVERIFY(!ro->isOpen());
    QVERIFY(ro->bof() && ro->eof());
    QCOMPARE(errorOf([&] { ro->value(0); }), ErrNo::ObjectClosed);
}

// A decimal beyond the currency's range is read as the number it is; only
// taking it as an amount fails, with the program's own error.
void TstRecordset::numberBeyondCurrency()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db)
        return;
    RecordsetPtr rs = db->conn().query(QStringLiteral("SELECT CAST(1e30 AS NUMERIC) AS a, CAST(12.5 AS NUMERIC) AS b"));
    QVERIFY(rs->value(0).isNumber());
    QCOMPARE(rs->value(0).toDouble(), 1e30);
    QCOMPARE(rs->value(1).toMoney(), Money::fromRaw(125000));
    QCOMPARE(errorOf([&] { rs->value(0).toMoney(); }), ErrNo::Overflow);
}

// Amounts, whole numbers and flags read back exactly as stored, whatever
// route the engine's values take into the set (on PostgreSQL plain amounts
// and whole numbers are read from the server's result, the rest through
// Qt's driver): every form of amount the server writes, at the edges of
// the fast reading and past them.
void TstRecordset::amountsAndNumbersAsStored_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("iznos");     // the amount as SQL writes it
    QTest::addColumn<qint64>("raw");        // its ten-thousandths
    QTest::addColumn<int>("sati");
    QTest::addColumn<bool>("aktivan");
    struct Red {
        const char *ime, *iznos;
        qint64 raw;
        int sati;
        bool aktivan;
        bool samoServer;   // beyond what the embedded engine's REAL keeps exactly
    };
    const Red redovi[] = {
        {"cents", "1234.56", 12345600, 8, true, false},
        {"whole", "100", 1000000, 0, false, false},
        {"zero", "0", 0, 32767, true, false},
        {"smallest negative", "-0.0001", -1, 1, false, false},
        {"negative with four decimals", "-1234.5678", -12345678, 12, true, false},
        {"fourteen whole digits", "-98765432101234.5678", -987654321012345678LL, 3, true, true},
        {"fifteen whole digits", "123456789012345.6789", 1234567890123456789LL, 4, false, true},
    };
    for (const Engine e : {Engine::Sqlite, Engine::Postgres})
        for (const Red &r : redovi)
            if (e == Engine::Postgres || !r.samoServer)
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(kovra::test::engineName(e), QLatin1String(r.ime))))
                    << e << QString::fromLatin1(r.iznos) << r.raw << r.sati << r.aktivan;
}

void TstRecordset::amountsAndNumbersAsStored()
{
    QFETCH(Engine, engine);
    QFETCH(QString, iznos);
    QFETCH(qint64, raw);
    QFETCH(int, sati);
    QFETCH(bool, aktivan);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    c.execute(QStringLiteral("UPDATE RsOsoba SET Iznos = %1, Sati = %2, Aktivan = %3 WHERE Sifra = 2")
                  .arg(iznos).arg(sati).arg(aktivan ? 1 : 0));
    RecordsetPtr rs = openRs(c, QStringLiteral("SELECT Sifra, Iznos, Sati, Aktivan, Iznos / 8 AS Osmina FROM RsOsoba "
                                               "ORDER BY Sifra"), LockType::ReadOnly);
    goTo(*rs, 2);
    const Value v = rs->value(QStringLiteral("Iznos"));
    QCOMPARE(int(v.kind()), int(Value::Kind::Money));
    QCOMPARE(v.toMoney().raw(), raw);
    QCOMPARE(rs->value(QStringLiteral("Sati")).toInt(), qint64(sati));
    QCOMPARE(int(rs->value(QStringLiteral("Aktivan")).kind()), int(Value::Kind::Bool));
    QCOMPARE(rs->value(QStringLiteral("Aktivan")).toBool(), aktivan);
    // An eighth has more decimals than an amount keeps: the server's decimal
    // is taken as an amount rounded half to even, the embedded engine's REAL
    // stays the number it is.
    const Value osmina = rs->value(QStringLiteral("Osmina"));
    if (engine == Engine::Postgres) {
        qint64 q = raw / 8;
        const qint64 ostatak = std::abs(raw % 8);
        if (ostatak > 4 || (ostatak == 4 && q % 2 != 0))
            q += raw < 0 ? -1 : 1;
        QCOMPARE(osmina.toMoney().raw(), q);
    } else {
        QCOMPARE(osmina.toDouble(), double(raw) / 80000.0);
    }
    // The row left empty reads as empty.
    goTo(*rs, 5);
    QVERIFY(rs->value(QStringLiteral("Iznos")).isNull());
    QVERIFY(rs->value(QStringLiteral("Osmina")).isNull());
}

// A query the engine fails on half-way through its rows must fail the open
// (and a requery): a set holding only the rows before the failure would be
// taken for the whole table.
void TstRecordset::failingRowFailsTheOpen()
{
    QFETCH(Engine, engine);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    // The third row's expression fails (SQLite: abs() of the smallest integer
    // overflows; PostgreSQL: a division by zero); the rows before it are fine.
    const QString failing = engine == Engine::Sqlite
        ? QStringLiteral("SELECT Sifra, CASE WHEN Sifra = ? THEN abs(-9223372036854775808) ELSE 1 END AS x "
                         "FROM RsOsoba ORDER BY Sifra")
        : QStringLiteral("SELECT Sifra, 1 / (Sifra - ?) AS x FROM RsOsoba ORDER BY Sifra");
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Sifra < 3")).toInt(), 2LL);
    RecordsetPtr rs = Recordset::create();
    bool thrown = false;
    try {
        rs->open(failing, &c, LockType::ReadOnly, {3});
    } catch (const DbException &) {
        thrown = true;
    }
    QVERIFY2(thrown, qPrintable(QStringLiteral("opened with %1 rows").arg(rs->isOpen() ? rs->recordCount() : -1)));
    QVERIFY(!rs->isOpen());
    // The same query past every row opens whole, and its requery fails as the open did.
    rs->open(failing, &c, LockType::ReadOnly, {99});
    QCOMPARE(rs->recordCount(), 5);
    QCOMPARE(errorOf([&] { c.execute(QStringLiteral("UPDATE RsOsoba SET Sifra = 99 WHERE Sifra = 5")); rs->requery(); }) != 0,
             true);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 4 && qstrcmp(argv[1], "--drugo-mjesto") == 0)
        return kovra::test::mijenjaNaredbama(QString::fromLocal8Bit(argv[2]), QString::fromUtf8(argv[3]));
    TstRecordset t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_recordset.moc"
