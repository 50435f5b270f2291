// The keys of the rows the month writes in bulk to their header, on a
// database as the program makes it, on both engines: the return items' to
// their header and basis, the run lines' to their run. A row naming a
// missing header or basis is refused (in the engine's words), a header's
// delete takes its rows, a basis or header in use is neither deleted nor
// renumbered. On the server a second workstation (a second process of this
// test, started with --drugo-mjesto) deleting a header while a fill's rows
// are being written waits for them and takes them with it; a fill writing
// rows of a header being deleted waits for the delete and is refused.

#include "DrugoRadnoMjesto.h"
#include "PayrollFixture.h"
#include "TestDb.h"

#include "app/Program.h"
#include "mainwin/schema/AllTables.h"
#include "mainwin/schema/SchemaUpgrade.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/PgCopy.h"
#include "platform/db/Schema.h"
#include "platform/db/StatementKey.h"
#include "platform/db/Transaction.h"
#include "platform/types/Error.h"
#include "returns/schema/IoppdTableSetup.h"

#include <QElapsedTimer>
#include <QUuid>
#include <QThread>
#include <QtTest>

using namespace kovra;
using namespace kovra::test;

namespace {

// An item of header `h`, basis `osnov`, worker `radnik`.
const char *const Stavka = "INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Broj) "
                           "VALUES (?, '2026', '11', ?, ?, 100, 1)";

qint64 broj(db::Connection &c, const QString &sql, const QList<Value> &p = {})
{
    return c.scalar(sql, p).toInt();
}

// The description of the error `fn` ends in; empty when it ends well.
QString odbijeno(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const kovra::Error &e) {
        return e.description().isEmpty() ? QStringLiteral("(bez opisa)") : e.description();
    }
    return {};
}

// A login of its own on `db`'s database, which may read and write the
// rows `prava` grant and owns nothing; dropped with the object.
class Prijava {
public:
    Prijava(const TestDb &db, const QStringList &prava)
        : m_ime(QStringLiteral("kt_sluzb_") + QUuid::createUuid().toString(QUuid::Id128).left(12))
    {
        m_admin.open(pgAdminConnectionText());
        m_admin.execute(QStringLiteral("CREATE ROLE %1 LOGIN").arg(m_ime));
        db::Connection vlasnik;
        vlasnik.open(db.connectionText());
        for (const QString &p : prava)
            vlasnik.execute(p.arg(m_ime));
        m_veza = db.connectionText().replace(QLatin1String("User ID=kovra"), QStringLiteral("User ID=") + m_ime);
    }
    ~Prijava()
    {
        m_admin.tolerant([&] {
            m_admin.execute(QStringLiteral("DROP OWNED BY %1").arg(m_ime));
            m_admin.execute(QStringLiteral("DROP ROLE %1").arg(m_ime));
        });
    }
    const QString &veza() const { return m_veza; }

private:
    QString m_ime, m_veza;
    db::Connection m_admin;
};

qint32 zaglavlje(db::Connection &c)
{
    c.execute("INSERT INTO IOPDobr (Godina, Mjesec, Broj) VALUES ('2026', '11', 1)");
    return qint32(broj(c, "SELECT MAX(ZaglavljeID) FROM IOPDobr"));
}

// A run of November 2026, open.
qint32 obracun(db::Connection &c)
{
    const qint32 b = qint32(broj(c, "SELECT COALESCE(MAX(Broj), 0) + 1 FROM Obracun0"));
    c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec, Isplata) VALUES (?, '2026', '11', 1)", {b});
    return b;
}

// A line of run `b` for worker `radnik`.
const char *const Linija = "INSERT INTO Obracun (Broj, Radnik) VALUES (?, ?)";

// A key of rows the month writes in bulk, to their header.
struct Kljuc {
    const char *ime;                  // of the test rows, and for the other workstation
    const char *tabela, *kolona;      // the rows'
    const char *glavna, *kljuc;       // the header's
    qint32 (*novo)(db::Connection &); // a new header
    const char *punjenje;             // three rows of header ?, in one statement as the fill writes them
};

const Kljuc Kljucevi[] = {
    {"items", "IOPPD", "ZaglavljeID", "IOPDobr", "ZaglavljeID", zaglavlje,
     "INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Broj) SELECT ?, '2026', '11', Radnik, 1, "
     "100, 1 FROM (SELECT '0001' AS Radnik UNION ALL SELECT '0002' UNION ALL SELECT '0003') r"},
    {"run lines", "Obracun", "Broj", "Obracun0", "Broj", obracun,
     "INSERT INTO Obracun (Broj, Radnik) SELECT ?, Radnik FROM (SELECT '0001' AS Radnik UNION ALL SELECT '0002' "
     "UNION ALL SELECT '0003') r"},
};

const Kljuc &kljuc(const QString &ime)
{
    for (const Kljuc &k : Kljucevi)
        if (ime == QLatin1String(k.ime))
            return k;
    qFatal("no such key");
}

// The tables the program makes, as a new database has them.
const db::TableDef &tabela(const char *ime)
{
    static const db::SchemaRegistry reg = [] {
        db::SchemaRegistry r;
        mainwin::registerAllTables(r);
        return r;
    }();
    return *reg.table(QString::fromLatin1(ime));
}

// An older database: the keys of the tables written in bulk are
// constraints.
std::unique_ptr<TestDb> starija()
{
    return PayrollFixture::createFromSchema(Engine::Postgres, [](PayrollFixture::TableList &l) {
        for (const Kljuc &k : Kljucevi)
            for (auto &fk : PayrollFixture::table(l, k.tabela).foreignKeys)
                fk.checkedPerStatement = false;
    });
}

// The server's refusal of a row naming header `h` that is not there.
QString nemaGlavnog(const Kljuc &k, qint64 h)
{
    return QStringLiteral("Key (%1)=(%2) is not present in table \"%3\".")
        .arg(QString::fromLatin1(k.kolona).toLower(), QString::number(h), QString::fromLatin1(k.glavna).toLower());
}

// The other workstation: "brisi" deletes header `h` of key `k` (one
// statement, as a window's delete) and says "gotovo"; "brisiDrzi" deletes
// it in a transaction, says "drzim" and commits after a second and a half.
int drugoMjesto(const QString &radnja, const QString &veza, const QString &h, const Kljuc &k)
{
    try {
        db::Connection c;
        c.open(veza);
        const QString brisanje = QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(k.glavna, k.kljuc);
        if (radnja == QLatin1String("brisi")) {
            std::printf("pocinjem\n");
            std::fflush(stdout);
            c.execute(brisanje, {h.toInt()});
            return javiGotovo();
        }
        c.beginTrans();
        c.execute(brisanje, {h.toInt()});
        std::printf("drzim\n");
        std::fflush(stdout);
        QThread::msleep(1500);
        c.commitTrans();
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

} // namespace

class TstIoppdKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { kovra::app::sastaviProgram(); }

    // An item naming a header or basis that is not there: refused, the
    // whole statement with it, in the engine's words.
    void missingHeaderOrBasis_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<bool>("osnov");
        QTest::addColumn<bool>("izmjena");
        for (Engine e : {Engine::Sqlite, Engine::Postgres}) {
            const char *m = e == Engine::Sqlite ? "sqlite" : "postgres";
            QTest::addRow("%s/header new", m) << e << false << false;
            QTest::addRow("%s/basis new", m) << e << true << false;
            QTest::addRow("%s/header changed", m) << e << false << true;
            QTest::addRow("%s/basis changed", m) << e << true << true;
        }
    }
    void missingHeaderOrBasis()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, osnov);
        QFETCH(bool, izmjena);
        auto db = PayrollFixture::createBlank(engine);
        if (!db)
            return;
        auto &c = db->conn();
        const qint32 h = zaglavlje(c);
        const qint32 nemaH = h + 1000;
        const int nemaOsnova = 4321;
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM IOPPDOsnov WHERE OsnovID = ?", {nemaOsnova}), 0);
        c.execute(Stavka, {h, QString("0001"), 1});
        QString opis;
        if (izmjena) {
            opis = odbijeno([&] {
                c.execute(osnov ? "UPDATE IOPPD SET OsnovID = ? WHERE Radnik = '0001'"
                                : "UPDATE IOPPD SET ZaglavljeID = ? WHERE Radnik = '0001'",
                          {osnov ? nemaOsnova : nemaH});
            });
        } else {
            // Several rows in one statement, one of them wrong.
            opis = odbijeno([&] {
                c.execute(QStringLiteral("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Broj) "
                                         "SELECT ?, '2026', '11', Radnik, CASE WHEN Radnik = '0003' THEN ? ELSE 1 END, "
                                         "100, 2 FROM (SELECT '0002' AS Radnik UNION ALL SELECT '0003' UNION ALL "
                                         "SELECT '0004') r"),
                          {osnov ? h : nemaH, osnov ? nemaOsnova : 1});
            });
        }
        QVERIFY2(!opis.isEmpty(), "the item was taken");
        const QString ocekivan =
            engine == Engine::Sqlite
                ? QStringLiteral("FOREIGN KEY constraint failed")
                : QStringLiteral("insert or update on table \"ioppd\" violates foreign key constraint \"%1\"")
                      .arg(osnov ? "ioppd_osnovid_fkey" : "ioppd_zaglavljeid_fkey");
        QVERIFY2(opis.contains(ocekivan), qPrintable(opis));
        if (engine == Engine::Postgres) {
            const QString kljuc = osnov ? QStringLiteral("Key (osnovid)=(%1) is not present in table \"ioppdosnov\".")
                                                .arg(nemaOsnova)
                                          : QStringLiteral("Key (zaglavljeid)=(%1) is not present in table \"iopdobr\".")
                                                .arg(nemaH);
            QVERIFY2(opis.contains(kljuc), qPrintable(opis));
        }
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM IOPPD"), 1);
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND OsnovID = 1", {h}), 1);
        // A right key still goes in, and a change to another basis that is there.
        c.execute(Stavka, {h, QString("0002"), 1});
        c.execute("UPDATE IOPPD SET OsnovID = 2 WHERE Radnik = '0002'");
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM IOPPD WHERE OsnovID = 2"), 1);
    }

    // The fill's basis-97 items go into the server's table with COPY: a
    // row naming a missing basis or header is refused there as well, and
    // none of the rows stays.
    void copiedItems_data()
    {
        QTest::addColumn<bool>("osnov");
        QTest::newRow("basis") << true;
        QTest::newRow("header") << false;
    }
    void copiedItems()
    {
        QFETCH(bool, osnov);
        auto db = PayrollFixture::createBlank(Engine::Postgres);
        if (!db)
            return;
        auto &c = db->conn();
        const qint32 h = zaglavlje(c);
        const QByteArray dobar = QByteArray::number(h) + "\t2026\t11\t0001\t1\n";
        const QByteArray los = osnov ? QByteArray::number(h) + "\t2026\t11\t0002\t4321\n"
                                     : QByteArray::number(h + 1000) + "\t2026\t11\t0002\t1\n";
        const QString kopija = QStringLiteral("COPY IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID) FROM STDIN");
        const QString opis = odbijeno([&] {
            db::inTransaction(c, [&] { db::pgcopy::copyIn(c, db::pgcopy::handle(c), kopija, dobar + los); });
        });
        QVERIFY2(opis.contains(osnov ? QLatin1String("Key (osnovid)=(4321) is not present in table \"ioppdosnov\".")
                                     : QLatin1String("is not present in table \"iopdobr\".")),
                 qPrintable(opis));
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM IOPPD"), 0);
        db::inTransaction(c, [&] { db::pgcopy::copyIn(c, db::pgcopy::handle(c), kopija, dobar); });
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ?", {h}), 1);
    }

    // A run line naming a run that is not there, written in one statement
    // with right ones, moved to it, or copied in: refused, the whole
    // statement with it, in the engine's words.
    void runLineWithoutItsRun_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("nacin");
        for (Engine e : {Engine::Sqlite, Engine::Postgres}) {
            const char *m = e == Engine::Sqlite ? "sqlite" : "postgres";
            QTest::addRow("%s/new", m) << e << QStringLiteral("novi");
            QTest::addRow("%s/changed", m) << e << QStringLiteral("izmjena");
        }
        QTest::addRow("postgres/copied") << Engine::Postgres << QStringLiteral("kopija");
    }
    void runLineWithoutItsRun()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, nacin);
        auto db = PayrollFixture::createBlank(engine);
        if (!db)
            return;
        auto &c = db->conn();
        const qint32 b = obracun(c);
        const qint32 nema = b + 1000;
        c.execute(Linija, {b, QString("0001")});
        QString opis;
        if (nacin == QLatin1String("izmjena")) {
            opis = odbijeno([&] { c.execute("UPDATE Obracun SET Broj = ? WHERE Radnik = '0001'", {nema}); });
        } else if (nacin == QLatin1String("novi")) {
            opis = odbijeno([&] {
                c.execute(QStringLiteral("INSERT INTO Obracun (Broj, Radnik) SELECT ? + CASE WHEN Radnik = '0003' "
                                         "THEN 1000 ELSE 0 END, Radnik FROM (SELECT '0002' AS Radnik UNION ALL "
                                         "SELECT '0003' UNION ALL SELECT '0004') r"),
                          {b});
            });
        } else {
            const QString kopija = QStringLiteral("COPY Obracun (Broj, Radnik) FROM STDIN");
            const QByteArray dobar = QByteArray::number(b) + "\t0002\n";
            opis = odbijeno([&] {
                db::inTransaction(c, [&] {
                    db::pgcopy::copyIn(c, db::pgcopy::handle(c), kopija, dobar + QByteArray::number(nema) + "\t0003\n");
                });
            });
            QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun"), 1);
            db::inTransaction(c, [&] { db::pgcopy::copyIn(c, db::pgcopy::handle(c), kopija, dobar); });
            QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {b}), 2);
            c.execute("DELETE FROM Obracun WHERE Radnik = '0002'");
        }
        QVERIFY2(!opis.isEmpty(), "the line was taken");
        if (engine == Engine::Sqlite) {
            QVERIFY2(opis.contains(QLatin1String("FOREIGN KEY constraint failed")), qPrintable(opis));
        } else {
            QVERIFY2(opis.contains(QLatin1String(
                         "insert or update on table \"obracun\" violates foreign key constraint \"obracun_broj_fkey\"")),
                     qPrintable(opis));
            QVERIFY2(opis.contains(nemaGlavnog(kljuc("run lines"), nema)), qPrintable(opis));
        }
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun"), 1);
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = ? AND Radnik = '0001'", {b}), 1);
        // A line of a run that is there still goes in, and moves to another such run.
        const qint32 b2 = obracun(c);
        c.execute(Linija, {b, QString("0002")});
        c.execute("UPDATE Obracun SET Broj = ? WHERE Radnik = '0002'", {b2});
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {b2}), 1);
    }

    // A run's delete takes its lines and no other run's; a run with lines
    // keeps its number; one without lines may take another.
    void runDeletedWithItsLines_data() { addEngineRows(); }
    void runDeletedWithItsLines()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::createBlank(engine);
        if (!db)
            return;
        auto &c = db->conn();
        const qint32 b1 = obracun(c);
        const qint32 b2 = obracun(c);
        const qint32 b3 = obracun(c);
        c.execute(QString::fromLatin1(kljuc("run lines").punjenje), {b1});
        c.execute(Linija, {b2, QString("0001")});
        QVERIFY(!odbijeno([&] { c.execute("UPDATE Obracun0 SET Broj = ? WHERE Broj = ?", {b1 + 1000, b1}); })
                     .isEmpty());
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {b1}), 3);
        c.execute("UPDATE Obracun0 SET Broj = ? WHERE Broj = ?", {b3 + 1000, b3});
        c.execute("DELETE FROM Obracun0 WHERE Broj = ?", {b1});
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {b1}), 0);
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {b2}), 1);
        // A new run under the deleted one's number finds no lines of it.
        c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec, Isplata) VALUES (?, '2026', '12', 1)", {b1});
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {b1}), 0);
        if (engine == Engine::Postgres) {
            QVERIFY(!odbijeno([&] { c.execute("TRUNCATE Obracun0"); }).isEmpty());
            QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun0 WHERE Broj = ?", {b2}), 1);
        }
        c.execute("DELETE FROM Obracun0");
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun"), 0);
    }

    // A header's delete takes its items; a basis in use stays, and keeps its
    // number; a basis no item names goes.
    void deletesOfHeaderAndBasis_data() { addEngineRows(); }
    void deletesOfHeaderAndBasis()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::createBlank(engine);
        if (!db)
            return;
        auto &c = db->conn();
        const qint32 h1 = zaglavlje(c);
        const qint32 h2 = zaglavlje(c);
        c.execute("INSERT INTO IOPPDOsnov (OsnovID, Opis) VALUES (4321, 'proba')");
        c.execute("INSERT INTO IOPPDOsnov (OsnovID, Opis) VALUES (4322, 'neupotrebljen')");
        c.execute(Stavka, {h1, QString("0001"), 4321});
        c.execute(Stavka, {h1, QString("0002"), 1});
        c.execute(Stavka, {h2, QString("0001"), 1});

        QString opis = odbijeno([&] { c.execute("DELETE FROM IOPPDOsnov WHERE OsnovID = 4321"); });
        QVERIFY2(!opis.isEmpty(), "a basis in use was deleted");
        if (engine == Engine::Postgres)
            QVERIFY2(opis.contains(QLatin1String("update or delete on table \"ioppdosnov\" violates foreign key "
                                                 "constraint \"ioppd_osnovid_fkey\" on table \"ioppd\"")),
                     qPrintable(opis));
        opis = odbijeno([&] { c.execute("UPDATE IOPPDOsnov SET OsnovID = 4323 WHERE OsnovID = 4321"); });
        QVERIFY2(!opis.isEmpty(), "a basis in use was renumbered");
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM IOPPDOsnov WHERE OsnovID = 4321"), 1);
        // Not in use: its number changes, and it goes.
        c.execute("UPDATE IOPPDOsnov SET OsnovID = 4324 WHERE OsnovID = 4322");
        c.execute("DELETE FROM IOPPDOsnov WHERE OsnovID = 4324");
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM IOPPDOsnov WHERE OsnovID IN (4322, 4324)"), 0);
        // A header in use keeps its number.
        opis = odbijeno([&] { c.execute("UPDATE IOPDobr SET ZaglavljeID = ? WHERE ZaglavljeID = ?", {h2 + 1000, h2}); });
        QVERIFY2(!opis.isEmpty(), "a header in use was renumbered");

        c.execute("DELETE FROM IOPDobr WHERE ZaglavljeID = ?", {h1});
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ?", {h1}), 0);
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ?", {h2}), 1);
        // The basis the deleted items named goes now.
        c.execute("DELETE FROM IOPPDOsnov WHERE OsnovID = 4321");
        if (engine == Engine::Postgres) {
            // Nor is the header table emptied under items.
            QVERIFY(!odbijeno([&] { c.execute("TRUNCATE IOPDobr"); }).isEmpty());
            QCOMPARE(broj(c, "SELECT COUNT(*) FROM IOPDobr WHERE ZaglavljeID = ?", {h2}), 1);
            c.execute("TRUNCATE IOPDobr, IOPPD");
            QCOMPARE(broj(c, "SELECT COUNT(*) FROM IOPDobr"), 0);
        }
    }

    // A database whose items' and run lines' keys are constraints (made by
    // an earlier version) gets, when it is opened, the keys as a new
    // database has them; a second opening changes nothing.
    void olderKeysUpgraded()
    {
        auto stara = starija();
        if (!stara)
            return;
        auto nova = PayrollFixture::createBlank(Engine::Postgres);
        auto &c = stara->conn();
        const QString ogranicenja = "SELECT string_agg(conname, ',' ORDER BY conname) FROM pg_constraint "
                                    "WHERE conrelid IN ('ioppd'::regclass, 'obracun'::regclass) AND contype = 'f'";
        // The keys' triggers (the closed runs' guards on the lines are made
        // by the upgrade, not by a new database).
        const QString okidaci = "SELECT string_agg(t.tgname || ':' || c.relname || ':' || t.tgtype, ',' ORDER BY t.tgname) "
                                "FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                "WHERE NOT t.tgisinternal AND c.relname IN ('ioppd', 'iopdobr', 'ioppdosnov', 'obracun', "
                                "'obracun0') AND t.tgname LIKE '%!_kljuc!_%' ESCAPE '!'";
        QCOMPARE(c.scalar(ogranicenja).toString(), QString("ioppd_osnovid_fkey,ioppd_zaglavljeid_fkey,obracun_broj_fkey"));
        QVERIFY(c.scalar(okidaci).isNullOrEmpty());
        c.execute("INSERT INTO IOPPDOsnov (OsnovID, Opis) VALUES (1, 'Zarada')");
        const qint32 h = zaglavlje(c);
        c.execute(Stavka, {h, QString("0001"), 1});
        const qint32 b = obracun(c);
        c.execute(Linija, {b, QString("0001")});
        mainwin::SchemaUpgrade(c, {[](const QString &) { return false; }, {}}).run();
        QVERIFY(c.scalar(ogranicenja).isNullOrEmpty());
        QCOMPARE(c.scalar(okidaci).toString(), nova->conn().scalar(okidaci).toString());
        QCOMPARE(c.scalar(okidaci).toString().count(QLatin1Char(',')), 14);
        QVERIFY(!returns::keysOfItemsPerStatement(c));
        QVERIFY(!db::keysPerStatement(c, tabela("Obracun")));
        // The rows stay, and the keys hold.
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ?", {h}), 1);
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {b}), 1);
        QVERIFY(!odbijeno([&] { c.execute(Stavka, {h + 1000, QString("0002"), 1}); }).isEmpty());
        QVERIFY(odbijeno([&] { c.execute(Linija, {b + 1000, QString("0002")}); }).contains(nemaGlavnog(kljuc("run lines"), b + 1000)));
        c.execute("DELETE FROM IOPDobr WHERE ZaglavljeID = ?", {h});
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM IOPPD"), 0);
        c.execute("DELETE FROM Obracun0 WHERE Broj = ?", {b});
        QCOMPARE(broj(c, "SELECT COUNT(*) FROM Obracun"), 0);
    }

    // A clerk's login that may write the items and read the headers and
    // bases, and delete a header, but not lock them nor delete items:
    // the keys are checked and cascaded as the tables' owner, as the
    // constraints were.
    void clerksLogin()
    {
        auto db = PayrollFixture::createBlank(Engine::Postgres);
        if (!db)
            return;
        const qint32 h = zaglavlje(db->conn());
        Prijava p(*db, {"GRANT SELECT, INSERT ON IOPPD TO %1", "GRANT SELECT, DELETE ON IOPDobr TO %1",
                        "GRANT SELECT ON IOPPDOsnov TO %1"});
        db::Connection c;
        c.open(p.veza());
        c.execute(Stavka, {h, QString("0001"), 1});
        const QString opis = odbijeno([&] { c.execute(Stavka, {h, QString("0002"), 4321}); });
        QVERIFY2(opis.contains(QLatin1String("Key (osnovid)=(4321) is not present in table \"ioppdosnov\".")),
                 qPrintable(opis));
        c.execute("DELETE FROM IOPDobr WHERE ZaglavljeID = ?", {h});
        QCOMPARE(broj(db->conn(), "SELECT COUNT(*) FROM IOPPD"), 0);
        c.close();
    }

    // An older database opened with a login that may not change the items'
    // or the run lines' table keeps its constraints, and the opening is not
    // held up.
    void olderKeysKeptForAClerksLogin()
    {
        auto stara = starija();
        if (!stara)
            return;
        Prijava p(*stara, {"GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1"});
        db::Connection c;
        c.open(p.veza());
        QVERIFY(!returns::keysOfItemsPerStatement(c));
        QVERIFY(!db::keysPerStatement(c, tabela("Obracun")));
        QVERIFY(c.errors().isEmpty());
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM pg_constraint WHERE conrelid = 'ioppd'::regclass AND contype = 'f'").toInt(),
                 2);
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM pg_constraint WHERE conrelid = 'obracun'::regclass AND contype = 'f'").toInt(),
                 1);
        c.close();
    }

    // Another workstation deletes the header while this one's fill has
    // written rows of it and not yet committed: the delete waits for the
    // fill, then takes the rows with the header (none is left without it).
    void headerDeletedDuringTheFill_data()
    {
        QTest::addColumn<QString>("kljuc");
        QTest::addColumn<bool>("snimak");
        for (const Kljuc &k : Kljucevi) {
            QTest::addRow("%s/snapshot", k.ime) << QString::fromLatin1(k.ime) << true;
            QTest::addRow("%s/read committed", k.ime) << QString::fromLatin1(k.ime) << false;
        }
    }
    void headerDeletedDuringTheFill()
    {
        QFETCH(QString, kljuc);
        QFETCH(bool, snimak);
        const Kljuc &k = ::kljuc(kljuc);
        auto db = PayrollFixture::createBlank(Engine::Postgres);
        if (!db)
            return;
        auto &c = db->conn();
        const qint32 h = k.novo(c);
        QProcess drugo;
        c.beginTrans(snimak);
        c.execute(QString::fromLatin1(k.punjenje), {h});
        QVERIFY(pokreniDrugoMjesto(drugo, {QStringLiteral("brisi"), db->connectionText(), QString::number(h), kljuc},
                                   "pocinjem"));
        // The delete waits for the fill.
        QVERIFY(!drugo.waitForFinished(1500));
        QCOMPARE(drugo.state(), QProcess::Running);
        c.commitTrans();
        QVERIFY(drugo.waitForFinished(30000));
        QCOMPARE(drugo.readLine().trimmed(), QByteArray("gotovo"));
        QCOMPARE(drugo.exitCode(), 0);
        QCOMPARE(broj(c, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(k.glavna, k.kljuc), {h}), 0);
        QCOMPARE(broj(c, QStringLiteral("SELECT COUNT(*) FROM %1").arg(k.tabela)), 0);
    }

    // The header is being deleted at another workstation when the fill
    // writes its rows: the fill waits for the delete, then is refused,
    // and nothing of it stays.
    void fillWhileHeaderDeleted_data() { headerDeletedDuringTheFill_data(); }
    void fillWhileHeaderDeleted()
    {
        QFETCH(QString, kljuc);
        QFETCH(bool, snimak);
        const Kljuc &k = ::kljuc(kljuc);
        auto db = PayrollFixture::createBlank(Engine::Postgres);
        if (!db)
            return;
        auto &c = db->conn();
        const qint32 h = k.novo(c);
        QProcess drugo;
        QVERIFY(pokreniDrugoMjesto(drugo, {QStringLiteral("brisiDrzi"), db->connectionText(), QString::number(h), kljuc},
                                   "drzim"));
        QElapsedTimer t;
        t.start();
        const QString opis = odbijeno([&] {
            db::inTransaction(c, [&] { c.execute(QString::fromLatin1(k.punjenje), {h}); }, snimak);
        });
        QVERIFY2(t.elapsed() >= 1000, "the fill did not wait for the delete");
        QVERIFY2(!opis.isEmpty(), "the fill wrote items of a deleted header");
        // Read committed: the header is not there; a snapshot: it went
        // since the snapshot was taken, which the clerk is told as another
        // workstation's work in the way.
        QVERIFY2(opis.contains(snimak ? QStringLiteral("Baza podataka je zauzeta na drugom radnom mjestu")
                                      : nemaGlavnog(k, h)),
                 qPrintable(opis));
        QVERIFY(drugo.waitForFinished(30000));
        QCOMPARE(drugo.exitCode(), 0);
        QCOMPARE(broj(c, QStringLiteral("SELECT COUNT(*) FROM %1").arg(k.tabela)), 0);
        QCOMPARE(broj(c, QStringLiteral("SELECT COUNT(*) FROM %1").arg(k.glavna)), 0);
    }
};

int main(int argc, char **argv)
{
    if (argc >= 6 && qstrcmp(argv[1], "--drugo-mjesto") == 0) {
        QCoreApplication app(argc, argv);
        return drugoMjesto(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QString::fromLocal8Bit(argv[4]), kljuc(QString::fromLocal8Bit(argv[5])));
    }
    QCoreApplication app(argc, argv);
    TstIoppdKeys t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_ioppdkeys.moc"
