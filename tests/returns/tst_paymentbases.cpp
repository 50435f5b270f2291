// The payment bases: the exchange file written and read back, what a file is
// refused for, and the contribution set a basis books under.

#include "PayrollFixture.h"
#include "TestDb.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/types/Error.h"
#include "platform/paths/Paths.h"
#include "returns/BasesExchange.h"
#include "returns/IoppdFill.h"
#include "returns/PaymentBases.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra;
using namespace kovra::test;

namespace {

QString rows(db::Connection &c, const QString &sql, const db::Params &p = {})
{
    auto rs = c.query(sql, p);
    QStringList out;
    for (; !rs->eof(); rs->moveNext()) {
        QStringList r;
        for (int i = 0; i < rs->fieldCount(); ++i) {
            const Value v = rs->value(i);
            r << (v.isNullOrEmpty() ? QString("null") : v.isNumber() ? v.toMoney().toPlainString() : v.toString().trimmed());
        }
        out << r.join('/');
    }
    return out.join(' ');
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &b)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(b);
}

} // namespace

class TstPaymentBases : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exchangeRoundTrip_data() { addEngineRows(); }
    void exchangeRoundTrip()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        QTemporaryDir dir;
        const QString path = dir.filePath("IOPPDOsnov.xml");
        const QString before = rows(c, "SELECT OsnovID, Opis, Osnovica, Porez, PIO, Nezaposleni, Nezaposleni_posl, "
                                       "FondRada, Prirez FROM IOPPDOsnov ORDER BY OsnovID");
        returns::IzvozIOPPDOsnov(c, path);
        const int n = c.scalar("SELECT COUNT(*) FROM IOPPDOsnov").toInt();

        c.execute("UPDATE IOPPDOsnov SET Porez = 0.2, Opis = 'x', Skaliran = 0 WHERE OsnovID = 1");
        c.execute("DELETE FROM IOPPDOsnov WHERE OsnovID = 65");
        // Without overwriting: the missing basis comes back, basis 1 keeps its change.
        auto a = returns::UvozIOPPDOsnov(c, path, false);
        QCOMPARE(a.dodato, 1);
        QCOMPARE(a.izmenjeno, 0);
        QCOMPARE(rows(c, "SELECT Porez, Opis FROM IOPPDOsnov WHERE OsnovID = 1"), QString("0.2/x"));
        // The user's Import: the file's rates and descriptions; the flag and
        // the booking code stay the table's.
        auto b = returns::UvozIOPPDOsnov(c, path, true);
        QCOMPARE(b.izmenjeno, n);
        QCOMPARE(rows(c, "SELECT OsnovID, Opis, Osnovica, Porez, PIO, Nezaposleni, Nezaposleni_posl, FondRada, Prirez "
                         "FROM IOPPDOsnov ORDER BY OsnovID"),
                 before);
        QCOMPARE(rows(c, "SELECT Skaliran, KontirId FROM IOPPDOsnov WHERE OsnovID IN (1, 65) ORDER BY OsnovID"),
                 QString("0/001 0/null"));
    }

    void refusesFiles_data()
    {
        addEngineColumn();
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        for (Engine e : {Engine::Sqlite, Engine::Postgres}) {
            newEngineRow("entity", e) << "<xml " << "<!DOCTYPE xml [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>\n<xml ";
            newEngineRow("code not a whole number", e) << "OsnovID='2'" << "OsnovID='2.5'";
            newEngineRow("rate not a number", e) << "Porez='0.09'" << "Porez='devet'";
            // A rate is a fraction from 0 to 1: 900 %, -50 % and a number
            // beyond any amount are refused like any bad value.
            newEngineRow("rate 900 %", e) << "Porez='0.09'" << "Porez='9'";
            newEngineRow("rate -50 %", e) << "Porez='0.09'" << "Porez='-0.5'";
            newEngineRow("rate beyond any amount", e) << "Porez='0.09'" << "Porez='1e308'";
        }
    }
    void refusesFiles()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, from);
        QFETCH(QString, to);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        QTemporaryDir dir;
        const QString path = dir.filePath("IOPPDOsnov.xml");
        returns::IzvozIOPPDOsnov(c, path);
        QByteArray x = readAll(path);
        const int at = x.indexOf(from.toUtf8());
        QVERIFY2(at >= 0, x.left(600).constData());
        x.replace(at, from.toUtf8().size(), to.toUtf8());
        writeAll(path, x);
        c.execute("UPDATE IOPPDOsnov SET Porez = 0.2 WHERE OsnovID = 1");
        QVERIFY_THROWS_EXCEPTION(kovra::Error, returns::UvozIOPPDOsnov(c, path, true));
        QCOMPARE(rows(c, "SELECT Porez FROM IOPPDOsnov WHERE OsnovID = 1"), QString("0.2"));
    }

    void descriptionLeftOutStays_data() { addEngineRows(); }
    void descriptionLeftOutStays()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        QTemporaryDir dir;
        const QString path = dir.filePath("IOPPDOsnov.xml");
        const QString opis = rows(c, "SELECT Opis FROM IOPPDOsnov WHERE OsnovID = 1");
        QVERIFY(!opis.isEmpty() && opis != QLatin1String("null"));
        returns::IzvozIOPPDOsnov(c, path);
        QByteArray x = readAll(path);
        // The row of basis 1 without its description (an empty value is left out of the file).
        const QRegularExpression red(QStringLiteral("(<z:row[^>]*OsnovID='1'[^>]*?)\\s+Opis='[^']*'"));
        const QString bez = QString::fromUtf8(x).replace(red, QStringLiteral("\\1"));
        QVERIFY(bez != QString::fromUtf8(x));
        writeAll(path, bez.toUtf8());
        c.execute("UPDATE IOPPDOsnov SET Porez = 0.2 WHERE OsnovID = 1");
        returns::UvozIOPPDOsnov(c, path, true);
        QCOMPARE(rows(c, "SELECT Opis FROM IOPPDOsnov WHERE OsnovID = 1"), opis);
        QCOMPARE(rows(c, "SELECT Porez FROM IOPPDOsnov WHERE OsnovID = 1"), rows(c, "SELECT Porez FROM IOPPDOsnov WHERE OsnovID = 2"));
    }

    // The return's tables and their bases are made in one step: a refused
    // exchange file leaves nothing, and the next fill makes both.
    void tablesAndBasesOneStep_data()
    {
        addEngineColumn();
        QTest::addColumn<QByteArray>("fajl");
        for (Engine e : {Engine::Sqlite, Engine::Postgres}) {
            newEngineRow("truncated", e) << QByteArray("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'><s:Sch");
            newEngineRow("no rows", e) << QByteArray();
        }
    }
    void tablesAndBasesOneStep()
    {
        QFETCH(Engine, engine);
        QFETCH(QByteArray, fajl);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        QTemporaryDir dir;
        paths::setProgramFolderOverride(dir.path());
        const QString path = returns::putanjaRazmeneOsnova();
        QByteArray sadrzaj = fajl;
        if (sadrzaj.isEmpty()) {
            // A well-formed file without a single basis.
            returns::IzvozIOPPDOsnov(c, path);
            const QByteArray x = readAll(path);
            sadrzaj = x.left(x.indexOf("<z:row")) + "</rs:data></xml>";
        }
        writeAll(path, sadrzaj);
        // A database from before the return (views over the tables go with them on the server).
        for (const char *t : {"IOPPD", "IOPDobr", "IOPPDOsnov"})
            c.execute(QStringLiteral("DROP TABLE %1%2").arg(QLatin1String(t),
                                                          engine == Engine::Postgres ? QStringLiteral(" CASCADE") : QString()));
        try {
            returns::pripremiIOPPD(c);
            QFAIL("the refused file was taken");
        } catch (const kovra::Error &e) {
            QVERIFY2(e.description().contains(QStringLiteral("IOPPDOsnov.xml")), qPrintable(e.description()));
        }
        QVERIFY(!db::Catalog(c).hasTable(QStringLiteral("IOPPDOsnov")));
        QVERIFY(!db::Catalog(c).hasTable(QStringLiteral("IOPPD")));
        QFile::remove(path);
        try {
            returns::pripremiIOPPD(c);
        } catch (const kovra::Error &e) {
            QFAIL(qPrintable(e.description()));
        }
        QCOMPARE(rows(c, "SELECT OsnovID FROM IOPPDOsnov ORDER BY OsnovID"), QString("1 2 6 7 8 82 97"));
        paths::setProgramFolderOverride(QString());
    }

    void contributionSet_data() { addEngineRows(); }
    void contributionSet()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("UPDATE IOPPDOsnov SET PIO = 0.15, Zdravstvo = 0.085, Nezaposleni = 0.005, KontirId = NULL "
                  "WHERE OsnovID = 47");
        // The sum of the employee rates under "999" (the seed has no such row: one is added here).
        c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa) VALUES ('001', '999', 0)");
        QVERIFY(returns::PrepisUDoprinose(c, 47));
        // Rates in percent from the basis, the surtax the first municipality's.
        QCOMPARE(rows(c, "SELECT Doprinos, Stopa, Iznos FROM Doprinosi WHERE Opstina = '247' ORDER BY Doprinos"),
                 QString("001/15/0 101/15/0 102/8.5/0 103/0.5/0 201/0/0 202/0/0 203/0/0 507/13/0 999/24/0"));
        QCOMPARE(rows(c, "SELECT KontirId FROM IOPPDOsnov WHERE OsnovID = 47"), QString("247"));
        // A second call keeps the set as it is.
        c.execute("UPDATE IOPPDOsnov SET Porez = 0.2 WHERE OsnovID = 47");
        QVERIFY(returns::PrepisUDoprinose(c, 47));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Doprinosi WHERE Opstina = '247'").toInt(), 9);
        QCOMPARE(rows(c, "SELECT Stopa FROM Doprinosi WHERE Opstina = '247' AND Doprinos = '001'"), QString("15"));
        // A basis that does not exist: nothing.
        QVERIFY(!returns::PrepisUDoprinose(c, 99));
        // No real municipality to copy from: no set and no booking code.
        c.execute("DELETE FROM Doprinosi WHERE Opstina < '100'");
        c.execute("UPDATE IOPPDOsnov SET KontirId = NULL WHERE OsnovID = 65");
        QVERIFY(returns::PrepisUDoprinose(c, 65));
        QCOMPARE(rows(c, "SELECT KontirId FROM IOPPDOsnov WHERE OsnovID = 65"), QString("null"));
    }
};

QTEST_MAIN(TstPaymentBases)
#include "tst_paymentbases.moc"
