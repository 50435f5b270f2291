/*
 * Builds the RsOsoba table with five known rows on SQLite or PostgreSQL and gives recordset tests
 * short ways to read it. osobaDb makes the database and has createOsoba register the column
 * definitions, create the table and fill it; a test then opens a recordset on its connection with
 * openRs. keys, keyOf and goTo work on that recordset, while dbValue asks the database itself, so
 * a test can compare what the recordset shows with what was stored.
 */
#pragma once
// Small tables for the recordset tests, created with SQL on either engine,
// and the registry entry that gives their columns canonical spelling.

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "TestDb.h"

#include <QStringList>
#include <QtTest>

namespace rsfix {

using kovra::Value;
using kovra::db::ColType;
using kovra::test::Engine;

// SQLite's REAL is a binary double, while numeric(19,4) is exact to four decimals.
inline QString money(Engine e) { return e == Engine::Sqlite ? QStringLiteral("REAL") : QStringLiteral("numeric(19,4)"); }
inline QString date(Engine e) { return e == Engine::Sqlite ? QStringLiteral("TEXT") : QStringLiteral("timestamp"); }
inline QString dbl(Engine e) { return e == Engine::Sqlite ? QStringLiteral("REAL") : QStringLiteral("double precision"); }
// SQLite's REAL takes 8 bytes and PostgreSQL's real 4, so only the latter rounds to single
// precision in the table.
inline QString sgl(Engine e) { return e == Engine::Sqlite ? QStringLiteral("REAL") : QStringLiteral("real"); }

// Table RsOsoba: registered, so PostgreSQL's lower-case names never show.
inline void registerOsoba()
{
    // Names, order and the N.N. default repeat the CREATE TABLE in createOsoba; a column changed
    // in one has to be changed in the other.
    kovra::db::TableDef t;
    t.name = QStringLiteral("RsOsoba");
    // Captures t by reference and appends to it, so the calls below set the column order.
    auto col = [&](const char *n, ColType ty, int size = 0, bool nullable = true, Value def = {}) {
        kovra::db::ColumnDef c;
        c.name = QString::fromUtf8(n);
        c.type = ty;
        c.size = size;
        c.nullable = nullable;
        c.defaultValue = def;
        t.columns.append(c);
    };
    col("Sifra", ColType::Int32, 0, false);
    col("Prezime", ColType::Text, 40);
    col("Ime", ColType::Text, 30, true, Value("N.N."));
    col("Iznos", ColType::Money);
    col("Sati", ColType::Int16);
    col("Datum", ColType::Date);
    col("Aktivan", ColType::Flag);
    col("Napomena", ColType::Text, 100);
    col("Koef", ColType::Single);
    col("Stopa", ColType::Double);
    col("Vrsta", ColType::Byte);
    col("Opis", ColType::Memo);
    t.primaryKey = {QStringLiteral("Sifra")};
    // The registry is global to the process, and nothing here takes the entry out again when a
    // test's database goes.
    kovra::db::SchemaRegistry::global().add(t);
}

inline void createOsoba(kovra::db::Connection &c, Engine e)
{
    registerOsoba();
    // The CHECK on Sati makes the database refuse a negative number, which the registered
    // definition does not mention. The markers are filled in order: money, date, single, double.
    c.execute(QStringLiteral("CREATE TABLE RsOsoba (Sifra INTEGER NOT NULL PRIMARY KEY, Prezime VARCHAR(40), "
                             "Ime VARCHAR(30) DEFAULT 'N.N.', Iznos %1, Sati SMALLINT CHECK (Sati >= 0), Datum %2, "
                             "Aktivan SMALLINT, Napomena VARCHAR(100), Koef %3, Stopa %4, Vrsta SMALLINT, Opis TEXT)")
                  .arg(money(e), date(e), sgl(e), dbl(e)));
    // Koef, Stopa, Vrsta and Opis are not listed and have no default, so they are null in all five
    // rows.
    const QString ins = QStringLiteral("INSERT INTO RsOsoba (Sifra, Prezime, Ime, Iznos, Sati, Datum, Aktivan, Napomena) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    const Value null = Value::null();
    const QDateTime jan31(QDate(2024, 1, 31), QTime(0, 0));
    c.execute(ins, {1, "Petrović", "Marko", kovra::Money::fromRaw(12345000), 8, jan31, 1, "a"});
    // Napomena is null here but an empty text in row 3, and both rows have Sati 4, so a sort on
    // Sati alone leaves them tied.
    c.execute(ins, {2, "Petković", "Ana", kovra::Money::fromUnits(100), 4, QDateTime(QDate(2024, 2, 15), QTime(0, 0)), 0, null});
    c.execute(ins, {3, "Jovanović", "Petar", kovra::Money::fromUnits(0), 4, null, 1, ""});
    // Same day as row 1 but at 14:30, so the two dates differ when the time counts. The raw amount
    // 999900 is 99.99.
    c.execute(ins, {4, "Šćepanović", "Đorđe", kovra::Money::fromRaw(999900), 2, QDateTime(QDate(2024, 1, 31), QTime(14, 30)), 1, "x y"});
    c.execute(ins, {5, "Marković", "Nikola", null, 6, QDateTime(QDate(2023, 12, 31), QTime(0, 0)), 0, "Napomena"});
}

// A fresh database on the engine holding the RsOsoba table and its rows;
// nullptr when the engine is not available (the test is then skipped or failed).
inline std::unique_ptr<kovra::test::TestDb> osobaDb(Engine e)
{
    // A null result is passed on as it is, so the caller checks it before using conn().
    auto db = kovra::test::TestDb::create(e);
    if (db)
        createOsoba(db->conn(), e);
    return db;
}

inline kovra::db::FieldInfo field(const char *name, int type, int size, bool nullable = true)
{
    kovra::db::FieldInfo f;
    f.name = QString::fromUtf8(name);
    f.type = type;
    f.definedSize = size;
    f.nullable = nullable;
    return f;
}

// Keys (Sifra) of the visible rows in order.
inline QList<int> keys(kovra::db::Recordset &rs, const QString &field = QStringLiteral("Sifra"))
{
    // Reads by row index and calls no move, so the test's current row is not part of the result.
    // Another integer field can be named instead of Sifra.
    QList<int> out;
    const int f = rs.fieldIndex(field);
    for (int i = 0; i < rs.recordCount(); ++i)
        out.append(int(rs.valueAt(i, f).toInt()));
    return out;
}

inline Value dbValue(kovra::db::Connection &c, const QString &column, int sifra)
{
    // A placeholder cannot stand for a column name, so the column is joined into the SQL text and
    // only the key is bound.
    return c.scalar(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM RsOsoba WHERE Sifra = ?"), {sifra});
}

inline kovra::db::RecordsetPtr openRs(kovra::db::Connection &c, const QString &sql, kovra::db::LockType lock)
{
    kovra::db::RecordsetPtr rs = kovra::db::Recordset::create();
    rs->open(sql, &c, lock);
    return rs;
}

// Needs a current record, so it is not for use at eof.
inline int keyOf(kovra::db::Recordset &rs) { return int(rs.value(QStringLiteral("Sifra")).toInt()); }

// Makes the row of this key current, searching from the first visible row.
inline void goTo(kovra::db::Recordset &rs, int sifra)
{
    // On failure QVERIFY2 records it and returns from goTo alone; the calling test runs on unless
    // it checks QTest::currentTestFailed().
    QVERIFY2(rs.find(QStringLiteral("Sifra = %1").arg(sifra), 0, kovra::db::SearchDirection::Forward, rs.bookmarkAt(0)),
             qPrintable(QStringLiteral("Sifra %1").arg(sifra)));
}

} // namespace rsfix
