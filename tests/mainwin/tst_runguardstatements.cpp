// The closed-run guard as the program's opening of a database makes it, for
// statements that write many lines at once (a run's fill, its
// recalculation, the recapitulation's rounding): a statement that writes any
// line of a closed run is refused whole, on both engines, one that writes
// only lines of open runs goes through; on the server the guard is checked
// once a statement, and a database whose guard was made a row at a time gets
// the statement's guard when the program opens it.

#include "PayrollFixture.h"
#include "PayrollSetup.h"
#include "TestDb.h"

#include "core/Dialogs.h"
#include "core/ZakljuceniObracun.h"
#include "mainwin/MainWindow.h"
#include "platform/db/ClerkText.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

#include <QApplication>
#include <QRegularExpression>
#include <QtTest>

using namespace kovra;

namespace {

// The lines of one run, as a text to compare before and after.
QString linije(db::Connection &c, int broj)
{
    QStringList out;
    auto rs = c.query(QStringLiteral("SELECT Radnik, Neto, Bruto FROM Obracun WHERE Broj = ? ORDER BY Radnik"), {broj});
    for (; !rs->eof(); rs->moveNext())
        out << rs->value(0).toString() + QLatin1Char('|') + rs->value(1).toString() + QLatin1Char('|')
                   + rs->value(2).toString();
    return out.join(QLatin1Char('\n'));
}

// The guards as the main window's opening of the database leaves them.
void otvori(test::TestDb &db)
{
    test::otvoriPlate(db);
    mainwin::FrmMain w;
    w.ucitaj();
}

} // namespace

class TstRunGuardStatements : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::pocetakSlucaja(); }
    void cleanup() { test::krajSlucaja(); }
    void manyLinesInOneStatement_data();
    void manyLinesInOneStatement();
    void serverGuardOncePerStatement();
    void serverGuardOfEarlierFormMadeAgain();
    void embeddedGuardOfEarlierFormMadeAgain();
};

void TstRunGuardStatements::manyLinesInOneStatement_data()
{
    test::addEngineColumn();
    QTest::addColumn<QString>("izjava");
    QTest::addColumn<bool>("odbijena");
    for (test::Engine e : test::engines()) {
        test::newEngineRow("every run's lines changed", e)
            << QStringLiteral("UPDATE Obracun SET Neto = Neto + 1") << true;
        test::newEngineRow("the open run's lines changed", e)
            << QStringLiteral("UPDATE Obracun SET Neto = Neto + 1 WHERE Broj = 2") << false;
        test::newEngineRow("a worker's lines of both runs deleted", e)
            << QStringLiteral("DELETE FROM Obracun WHERE Radnik = '0001'") << true;
        test::newEngineRow("the open run's line deleted", e)
            << QStringLiteral("DELETE FROM Obracun WHERE Radnik = '0001' AND Broj = 2") << false;
        test::newEngineRow("lines moved into the closed run", e)
            << QStringLiteral("UPDATE Obracun SET Broj = 1 WHERE Broj = 2 AND Radnik = '0005'") << true;
        test::newEngineRow("a line moved out of the closed run", e)
            << QStringLiteral("UPDATE Obracun SET Broj = 2, Radnik = '0008' WHERE Broj = 1 AND Radnik = '0001'") << true;
        test::newEngineRow("new lines of both runs", e)
            << QStringLiteral("INSERT INTO Obracun (Broj, Radnik, Rj, Bruto, Neto) "
                              "SELECT Broj, '0007', '001', 900, 700 FROM Obracun0 WHERE Broj IN (1, 2)")
            << true;
        test::newEngineRow("new line of the open run", e)
            << QStringLiteral("INSERT INTO Obracun (Broj, Radnik, Rj, Bruto, Neto) "
                              "SELECT Broj, '0006', '001', 900, 700 FROM Obracun0 WHERE Broj = 2")
            << false;
    }
}

// Run 1 is closed, run 2 open. A statement over both is refused in the
// clerk's words and leaves both runs' lines as they were; one over the open
// run's lines alone is written.
void TstRunGuardStatements::manyLinesInOneStatement()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, izjava);
    QFETCH(bool, odbijena);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    c.execute(QStringLiteral("INSERT INTO Obracun (Broj, Radnik, Rj, Bruto, Neto) VALUES (2, '0005', '001', 900, 700)"));
    otvori(*db);
    const QString zakljucen = linije(c, test::PayrollFixture::closedRun);
    const QString otvoren = linije(c, test::PayrollFixture::openRun);

    QString stanje, rekao;
    try {
        db::inTransaction(c, [&] { c.execute(izjava); });
    } catch (const db::DbException &e) {
        stanje = e.sqlState();
        rekao = e.description();
    }
    QCOMPARE(linije(c, test::PayrollFixture::closedRun), zakljucen);
    if (odbijena) {
        QCOMPARE(stanje, QString::fromLatin1(db::SqlState::Refused));
        QCOMPARE(rekao, core::ObracunZakljucenDrugde);
        QCOMPARE(linije(c, test::PayrollFixture::openRun), otvoren);
    } else {
        QCOMPARE(stanje, QString());
        QVERIFY(linije(c, test::PayrollFixture::openRun) != otvoren);
    }
    QCOMPARE(c.transactionLevel(), 0);
}

// On the server the lines' and hours' guards fire once a statement (a
// check per row cost a run's fill several times the fill); a database
// guarded a row at a time before, as earlier versions of the program left
// it, gets those guards on its next opening, and still refuses a closed
// run's line.
void TstRunGuardStatements::serverGuardOncePerStatement()
{
    auto db = test::PayrollFixture::create(test::Engine::Postgres);
    if (!db)
        return;
    db::Connection &c = db->conn();
    auto oblik = [&](const char *ime) {
        return c.scalar(QStringLiteral("SELECT MIN(action_orientation) FROM information_schema.triggers "
                                       "WHERE event_object_schema = current_schema() AND trigger_name = ?"),
                        {QString::fromLatin1(ime)})
            .toString();
    };
    otvori(*db);
    for (const char *ime : {"obracun_zakljucen", "obracun_zakljucen_unos", "obracun_zakljucen_brisanje",
                            "sati_zakljucen", "sati_zakljucen_unos", "sati_zakljucen_brisanje"})
        QCOMPARE(oblik(ime), QStringLiteral("STATEMENT"));
    // The instalments' guard names its columns: the server checks it a row at a time.
    QCOMPARE(oblik("rate_zakljucen"), QStringLiteral("ROW"));

    // The guard of a row at a time, as it was made before.
    db::inTransaction(c, [&] {
        for (const char *ime : {"obracun_zakljucen", "obracun_zakljucen_unos", "obracun_zakljucen_brisanje"})
            c.execute(QStringLiteral("DROP TRIGGER %1 ON Obracun").arg(QString::fromLatin1(ime)));
        c.execute(QStringLiteral("CREATE TRIGGER obracun_zakljucen BEFORE UPDATE OR DELETE ON Obracun FOR EACH ROW "
                                 "EXECUTE FUNCTION kovra_zakljucen_obracun('broj')"));
        c.execute(QStringLiteral("CREATE TRIGGER obracun_zakljucen_unos BEFORE INSERT ON Obracun FOR EACH ROW "
                                 "EXECUTE FUNCTION kovra_zakljucen_obracun('broj')"));
    });
    c.forgetPrepared();
    QCOMPARE(oblik("obracun_zakljucen"), QStringLiteral("ROW"));
    otvori(*db);
    for (const char *ime : {"obracun_zakljucen", "obracun_zakljucen_unos", "obracun_zakljucen_brisanje"})
        QCOMPARE(oblik(ime), QStringLiteral("STATEMENT"));
    QString rekao;
    try {
        db::inTransaction(c, [&] { c.execute(QStringLiteral("UPDATE Obracun SET Neto = Neto + 1 WHERE Broj = 1")); });
    } catch (const db::DbException &e) {
        rekao = e.description();
    }
    QCOMPARE(rekao, core::ObracunZakljucenDrugde);
}

// A statement's guard made before it took the runs' numbers apart (it read
// the statement's rows themselves under the header's lock, every column of
// each copied for the lock's recheck) is made again, as a new database has
// it, when the program opens the database; until then it still refuses.
void TstRunGuardStatements::serverGuardOfEarlierFormMadeAgain()
{
    auto db = test::PayrollFixture::create(test::Engine::Postgres);
    if (!db)
        return;
    db::Connection &c = db->conn();
    const auto tekst = [&] {
        return c.scalar(QStringLiteral("SELECT p.prosrc FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n "
                                       "ON n.oid = p.pronamespace WHERE n.nspname = current_schema() "
                                       "AND p.proname = 'kovra_zakljucen_izjava'"))
            .toString();
    };
    otvori(*db);
    const QString kakvaJeste = tekst();
    QVERIFY(!kakvaJeste.isEmpty());
    QString ranija = kakvaJeste;
    ranija.replace(QStringLiteral("SELECT DISTINCT n.%I"), QStringLiteral("SELECT n.%I"))
        .replace(QStringLiteral("SELECT DISTINCT s.%I"), QStringLiteral("SELECT s.%I"));
    QVERIFY(ranija != kakvaJeste);
    db::inTransaction(c, [&] {
        c.execute(QStringLiteral("CREATE OR REPLACE FUNCTION kovra_zakljucen_izjava() RETURNS trigger "
                                 "LANGUAGE plpgsql AS $g$") + ranija + QStringLiteral("$g$"));
    });
    c.forgetPrepared();
    QCOMPARE(tekst(), ranija);
    const QString prije = linije(c, test::PayrollFixture::closedRun);
    QString rekao;
    try {
        db::inTransaction(c, [&] { c.execute(QStringLiteral("UPDATE Obracun SET Neto = Neto + 1 WHERE Broj = ?"), {test::PayrollFixture::closedRun}); });
    } catch (const db::DbException &e) {
        rekao = e.description();
    }
    QCOMPARE(rekao, core::ObracunZakljucenDrugde);
    QCOMPARE(linije(c, test::PayrollFixture::closedRun), prije);
    otvori(*db);
    QCOMPARE(tekst(), kakvaJeste);
}

// An embedded file's guard made when it looked up the row's runs as a list
// ("Broj IN (OLD.Broj, NEW.Broj)") still refuses until the program opens the
// file, which then makes it as a new database has it; the guard made again
// refuses the same writes.
void TstRunGuardStatements::embeddedGuardOfEarlierFormMadeAgain()
{
    auto db = test::PayrollFixture::create(test::Engine::Sqlite);
    if (!db)
        return;
    db::Connection &c = db->conn();
    const auto tekstovi = [&] {
        QStringList out;
        auto rs = c.query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' "
                                         "AND name LIKE '%Zakljucen%' ORDER BY name"));
        for (; !rs->eof(); rs->moveNext())
            out << rs->value(0).toString() + QLatin1Char('|') + rs->value(1).toString();
        return out;
    };
    otvori(*db);
    const QStringList kakviJesu = tekstovi();
    QCOMPARE(kakviJesu.size(), 8);
    for (const QString &t : kakviJesu)
        QVERIFY2(!t.contains(QStringLiteral(" IN (")), qPrintable(t));

    // The earlier form: the same guards with the row's runs listed.
    db::inTransaction(c, [&] {
        auto rs = c.query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' "
                                         "AND name LIKE '%Zakljucen%'"));
        QList<QPair<QString, QString>> stari;
        for (; !rs->eof(); rs->moveNext()) {
            QString sql = rs->value(1).toString();
            static const QRegularExpression oba(QStringLiteral("\\(EXISTS \\(([^()]*) = OLD\\.(\\w+)\\) OR EXISTS \\([^()]*\\)\\)"));
            static const QRegularExpression jedan(QStringLiteral("EXISTS \\(([^()]*) = (OLD|NEW)\\.(\\w+)\\)"));
            QRegularExpressionMatch m = oba.match(sql);
            if (m.hasMatch())
                sql.replace(m.capturedStart(), m.capturedLength(),
                            QStringLiteral("EXISTS (%1 IN (OLD.%2, NEW.%2))").arg(m.captured(1), m.captured(2)));
            else if ((m = jedan.match(sql)).hasMatch())
                sql.replace(m.capturedStart(), m.capturedLength(),
                            QStringLiteral("EXISTS (%1 IN (%2.%3))").arg(m.captured(1), m.captured(2), m.captured(3)));
            QVERIFY2(sql.contains(QStringLiteral(" IN (")), qPrintable(sql));
            stari.append({rs->value(0).toString(), sql});
        }
        rs.reset();
        for (const auto &t : std::as_const(stari)) {
            c.execute(QStringLiteral("DROP TRIGGER ") + t.first);
            c.execute(t.second);
        }
    });
    c.forgetPrepared();
    QVERIFY(tekstovi() != kakviJesu);

    const auto odbijeno = [&](const QString &izjava) {
        const QString prije = linije(c, test::PayrollFixture::closedRun);
        QString rekao;
        try {
            db::inTransaction(c, [&] { c.execute(izjava); });
        } catch (const db::DbException &e) {
            rekao = e.description();
        }
        return rekao == core::ObracunZakljucenDrugde && linije(c, test::PayrollFixture::closedRun) == prije;
    };
    const QStringList izjave = {
        QStringLiteral("UPDATE Obracun SET Broj = 2, Radnik = '0008' WHERE Broj = 1 AND Radnik = '0001'"),
        QStringLiteral("INSERT INTO Obracun (Broj, Radnik, Rj, Bruto, Neto) VALUES (1, '0007', '001', 900, 700)"),
        QStringLiteral("DELETE FROM Obracun WHERE Broj = 1"),
    };
    for (const QString &i : izjave)
        QVERIFY2(odbijeno(i), qPrintable(i));
    otvori(*db);
    QCOMPARE(tekstovi(), kakviJesu);
    for (const QString &i : izjave)
        QVERIFY2(odbijeno(i), qPrintable(i));
}

QTEST_MAIN(TstRunGuardStatements)
#include "tst_runguardstatements.moc"
