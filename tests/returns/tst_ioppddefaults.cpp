// The basis-97 items a fill writes on a server by bulk copy, whatever
// defaults the return's table holds: a fixed field the copy leaves to the
// server must be one whose default, as the catalog holds it when the items
// are written, gives the very value the item carries. Another workstation
// (an upgrade, an administrator) may change a default between two fills of
// this process.

#include "DrugoRadnoMjesto.h"
#include "PayrollFixture.h"
#include "PopunaTestSupport.h"
#include "TestDb.h"

#include "platform/db/Connection.h"
#include "returns/IoppdFill.h"
#include "returns/ReturnItems.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

using namespace kovra;
using namespace kovra::test;

namespace {

// The fixed fields of the run's basis-97 items, one line per worker: the
// source, an employed worker's status, no tax kept apart, no contributions.
QString fiksnaPolja97(db::Connection &c, int broj)
{
    auto rs = c.query("SELECT Radnik, izvor, Status, PorezObr, PIO, Zdravstvo, Nezaposleni, PPIO, PZdravstvo, "
                      "PNezaposleni, PFondRada FROM IOPPD WHERE Broj = ? AND OsnovID = 97 ORDER BY Radnik",
                      {broj});
    QStringList redovi;
    for (; !rs->eof(); rs->moveNext()) {
        QStringList r;
        for (int i = 0; i < rs->fieldCount(); ++i) {
            const Value v = rs->value(i);
            r << (v.isNullOrEmpty() ? QStringLiteral("null")
                  : v.isNumber()    ? v.toMoney().toPlainString()
                                    : v.toString().trimmed());
        }
        redovi << r.join('/');
    }
    return redovi.join(' ');
}

// Workers 0001 (1000.00 scaled gross) and 0003 (1500.00) are over the
// 700.00 limit in both runs of the sample payroll: each has a basis-97 item.
const QString kOcekivano = QStringLiteral("0001/obracun/1/0/0/0/0/0/0/0/0 0003/obracun/1/0/0/0/0/0/0/0/0");

} // namespace

class TstIoppdDefaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fixedFieldsWhateverTheDefaults_data()
    {
        addEngineColumn();
        QTest::addColumn<QString>("kolona");
        QTest::addColumn<QString>("podrazumijevana");
        // Only a server's fill writes the items by bulk copy; an embedded
        // file's statements name every column.
        newEngineRow("PIO 5", Engine::Postgres) << QString("PIO") << QString("5");
        newEngineRow("PFondRada 0.5", Engine::Postgres) << QString("PFondRada") << QString("0.5");
        newEngineRow("PorezObr 7", Engine::Postgres) << QString("PorezObr") << QString("7");
        newEngineRow("izvor rucno", Engine::Postgres) << QString("izvor") << QString("'rucno'");
        newEngineRow("Status 3", Engine::Postgres) << QString("Status") << QString("3");
    }
    void fixedFieldsWhateverTheDefaults()
    {
        QFETCH(QString, kolona);
        QFETCH(QString, podrazumijevana);
        auto db = PayrollFixture::create(Engine::Postgres);
        if (!db)
            return;
        auto &c = db->conn();
        const auto p = pravilaPodgorice();
        // A first fill in this process, the table's defaults as the program made them.
        returns::PopuniIOPPD(c, "2024", "10", false, PayrollFixture::closedRun, p);
        QCOMPARE(fiksnaPolja97(c, PayrollFixture::closedRun), kOcekivano);

        // Another workstation gives one of the fixed fields another default.
        QProcess drugo;
        QVERIFY(pokreniDrugoMjesto(drugo,
                                   {db->connectionText(), QStringLiteral("ALTER TABLE IOPPD ALTER COLUMN %1 SET DEFAULT %2")
                                                              .arg(kolona, podrazumijevana)},
                                   "gotovo"));
        zavrsiDrugoMjesto(drugo);
        QCOMPARE(drugo.exitCode(), 0);

        // The next month's fill in this process: its items carry the same
        // fixed fields, not the new default.
        returns::PopuniIOPPD(c, "2024", "11", false, PayrollFixture::openRun, p);
        QCOMPARE(fiksnaPolja97(c, PayrollFixture::openRun), kOcekivano);
        // (The earlier month's items are as they were.)
        QCOMPARE(fiksnaPolja97(c, PayrollFixture::closedRun), kOcekivano);
        // The new default was in force while the items were written.
        QVERIFY(prviRed(c, QStringLiteral("SELECT column_default FROM information_schema.columns WHERE "
                                      "table_name = 'ioppd' AND column_name = lower(?)"),
                    {kolona})
                    .contains(QString(podrazumijevana).remove(u'\'')));
    }
};

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--drugo-mjesto") == 0) {
        QCoreApplication app(argc, argv);
        return test::mijenjaNaredbama(QString::fromLocal8Bit(argv[2]), QString::fromUtf8(argv[3]));
    }
    QApplication app(argc, argv);
    TstIoppdDefaults t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_ioppddefaults.moc"
