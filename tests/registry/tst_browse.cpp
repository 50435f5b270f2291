// The browse window over recordsets of a payroll database, both engines:
// the clone with the caller's filter and the caller put on the row last
// shown, the column totals (every row, Null adding nothing, the question
// above 1000 rows), the permissions of a read-only recordset, deleting and
// moving, Esc with a pending change, a failed save reported and never
// taken for saved, and the report window's spreadsheet command.

#include "GridDriver.h"
#include "PayrollFixture.h"
#include "RegistryTestSupport.h"
#include "TestDb.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "registry/FrmBrows.h"
#include "registry/RegistryState.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/types/Money.h"

#include <QAction>
#include <QLineEdit>
#include <QtTest>

using namespace kovra;
using core::DialogScript;

namespace {
// The column lookup is dereferenced unchecked, so the field must be one the recordset selected.
QString footer(registry::FrmBrows &f, const char *field)
{
    return f.grid()->columnByField(QString::fromLatin1(field))->footerText();
}
} // namespace

// The slots ending in _data feed the test of the same name, nearly always with one row per
// database engine. A test builds its own database, makes it the payroll connection, opens a
// recordset on it and hands that to a window through pripremi. Dialog answers are queued
// beforehand, because a question is asked inside the call that raises it.
class TstBrowse : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before every data row, so each engine starts with fresh window state and
    // an empty dialog script.
    void init()
    {
        registry::resetState();
        // Expected texts such as "24.7" need a decimal point whatever locale the machine has.
        Money::setDefaultLocale(QLocale(QLocale::C));
        DialogScript::start();
    }
    // Runs after a failed check as well, so a test that stops halfway leaves no queued answers or
    // connection for the next row.
    void cleanup()
    {
        DialogScript::stop();
        registry::resetState();
        core::resetState();
    }

    void cloneFilterAndTotals_data() { test::addEngineRows(); }
    void cloneFilterAndTotals()
    {
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        // Without a database for this engine the row ends here, before any check.
        if (!db)
            return;
        // Must come before core::plateConn() is used, since the recordsets below are opened on
        // that connection.
        test::postaviPlateKonekciju(*db);
        db->conn().execute("UPDATE Radnik SET CenaKarte = NULL WHERE Radnik = '0004'");
        // Two rows at 12.35 make 24.70, shown as "24.7". The Null set above must neither add to
        // the sum nor turn it into Null.
        db->conn().execute("UPDATE Radnik SET CenaKarte = 12.35 WHERE Radnik IN ('0001', '0002')");
        auto rs = db::Recordset::create();
        rs->open(QStringLiteral("SELECT Radnik, Prezime, Plata, CenaKarte, staz_god FROM Radnik ORDER BY Radnik"),
                 core::plateConn());
        // Leaves out only worker 0004, so a total taken over the filtered rows would fall short of
        // the 3600 expected below.
        rs->setFilter(QStringLiteral("Plata >= 800"));
        // Puts the caller on 0001, which gives the later checks a known place to compare with.
        rs->moveFirst();
        registry::FrmBrows f;
        QVERIFY(f.pripremi(rs, QString()));
        QCOMPARE(f.windowTitle(), QStringLiteral("Tabela"));
        // The caller's filter: three rows; the totals: all four.
        QCOMPARE(f.browse()->recordCount(), 3);
        QCOMPARE(footer(f, "Plata"), QStringLiteral("3600"));
        QCOMPARE(footer(f, "CenaKarte"), QStringLiteral("24.7"));
        // An empty footer, unlike "0", means that the column is not totalled at all.
        QCOMPARE(footer(f, "staz_god"), QString());
        // "*" again: the same figures.
        f.Saberi();
        // A sum that started from the old footer instead of zero would show 7200 here.
        QCOMPARE(footer(f, "Plata"), QStringLiteral("3600"));
        // The window moves its own row; the caller is put on it at the end.
        f.DnoTabele();
        // The last row under the filter is 0003; 0004 would mean that the clone had lost the
        // filter.
        QCOMPARE(f.browse()->value(QStringLiteral("Radnik")).toString(), QStringLiteral("0003"));
        QCOMPARE(rs->value(QStringLiteral("Radnik")).toString(), QStringLiteral("0001"));
        f.resize(800, 300);
        test::snimak(f, QStringLiteral("frmBrows"));
        // Closing is the step that moves the caller's recordset, from 0001 to 0003. The recordset
        // stays open, because it belongs to the caller.
        f.close();
        QCOMPARE(rs->value(QStringLiteral("Radnik")).toString(), QStringLiteral("0003"));
        QVERIFY(rs->isOpen());
    }

    void readOnlyAndEmpty_data() { test::addEngineRows(); }
    void readOnlyAndEmpty()
    {
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        auto rs = db::Recordset::create();
        // No worker has this code, so the window gets an empty set as well as a read-only one.
        rs->open(QStringLiteral("SELECT Radnik, Plata FROM Radnik WHERE Radnik = 'nema'"), core::plateConn(),
                 db::LockType::ReadOnly);
        registry::FrmBrows f;
        QVERIFY(f.pripremi(rs, QStringLiteral("Spisak radnika za banku")));
        QCOMPARE(f.windowTitle(), QStringLiteral("Spisak radnika za banku"));
        QVERIFY(!f.akcija(QStringLiteral("&Unos nove stavke"))->isEnabled());
        QVERIFY(!f.akcija(QStringLiteral("&Brisanje tekućeg reda"))->isEnabled());
        QVERIFY(!f.grid()->allowUpdate());
        // A numeric column without rows totals "0", not an empty text.
        QCOMPARE(footer(f, "Plata"), QStringLiteral("0"));
        // Calling the commands directly gets past the disabled actions. Each must cope by itself
        // with having no current row and no right to write.
        f.VrhTabele();
        f.DnoTabele();
        f.UnosNoveStavke();
        f.BrisanjeTekucegReda();
        QVERIFY(!f.unosNovog());
        QVERIFY(f.browse()->isEmptySet());
    }

    // The entry layout: the new row's fields one under another; the next
    // table command writes the row; Esc answered No drops it.
    void entryLayout_data() { test::addEngineRows(); }
    void entryLayout()
    {
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        auto rs = db::Recordset::create();
        rs->open(QStringLiteral("SELECT Radnik, Prezime, Plata FROM Radnik ORDER BY Radnik"), core::plateConn());
        registry::FrmBrows f;
        QVERIFY(f.pripremi(rs, QStringLiteral("Radnici")));
        // Triggered through the action rather than called, so the link between the menu item and
        // its command is tested too.
        f.akcija(QStringLiteral("&Unos nove stavke"))->trigger();
        QVERIFY(f.unosNovog());
        QVERIFY(f.grid()->isHidden());
        // The cast gives null if the field has no editor or one of another kind; the check below
        // stops the test before such a pointer is used.
        auto *sifra = qobject_cast<QLineEdit *>(f.unosPolje(QStringLiteral("Radnik")));
        auto *prezime = qobject_cast<QLineEdit *>(f.unosPolje(QStringLiteral("Prezime")));
        auto *plata = qobject_cast<QLineEdit *>(f.unosPolje(QStringLiteral("Plata")));
        QVERIFY(sifra && prezime && plata);
        sifra->setText(QStringLiteral("0007"));
        prezime->setText(QStringLiteral("Đukić"));
        plata->setText(QStringLiteral("950.5"));
        f.resize(700, 300);
        test::snimak(f, QStringLiteral("frmBrowsUnos"));
        // One command does two things in order: it saves the pending row, then goes to the top.
        // The layout, the database and the current row are checked separately for that reason.
        f.akcija(QStringLiteral("&Vrh Tabele"))->trigger();
        QVERIFY(!f.unosNovog());
        QVERIFY(!f.grid()->isHidden());
        QCOMPARE(db->conn().scalar("SELECT Prezime FROM Radnik WHERE Radnik = '0007'").toString(), QStringLiteral("Đukić"));
        // Money keeps four decimals in its raw value, so 950.5 is 9505000.
        QCOMPARE(db->conn().scalar("SELECT Plata FROM Radnik WHERE Radnik = '0007'").toMoney(), Money::fromRaw(950'5000));
        QCOMPARE(f.browse()->value(QStringLiteral("Radnik")).toString(), QStringLiteral("0001"));

        // The second entry starts from row 0001, and this time the row is to be dropped.
        f.UnosNoveStavke();
        QVERIFY(f.unosNovog());
        qobject_cast<QLineEdit *>(f.unosPolje(QStringLiteral("Radnik")))->setText(QStringLiteral("0008"));
        DialogScript::answer(core::Odgovor::No);
        QVERIFY(f.Esc());
        QVERIFY(!f.unosNovog());
        // Four workers from the fixture and the saved 0007 make five; 0008 must not be among them.
        QCOMPARE(db->conn().scalar("SELECT COUNT(*) FROM Radnik").toInt(), 5);
        QCOMPARE(f.browse()->recordCount(), 5);
        // Dropping the entry leaves the window on the last row, not on 0001, where the entry
        // began.
        QCOMPARE(f.browse()->value(QStringLiteral("Radnik")).toString(), QStringLiteral("0007"));
    }

    // The rows sit on both sides of the limit: 1000 is summed without a question, 1001 asks first.
    // An answer of 0 means that no question is expected.
    void longTableAsks_data()
    {
        test::addEngineColumn();
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("total");
        for (auto e : test::engines()) {
            test::newEngineRow("1000", e) << 1000 << 0 << QStringLiteral("1000");
            test::newEngineRow("1001 yes", e) << 1001 << int(core::Odgovor::Yes) << QStringLiteral("1001");
            // A refused sum shows "0" rather than an empty footer.
            test::newEngineRow("1001 no", e) << 1001 << int(core::Odgovor::No) << QStringLiteral("0");
        }
    }
    void longTableAsks()
    {
        QFETCH(test::Engine, engine);
        QFETCH(int, rows);
        QFETCH(int, answer);
        QFETCH(QString, total);
        auto db = test::TestDb::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        auto &c = *core::plateConn();
        c.execute(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, Iznos DOUBLE PRECISION)"));
        // One transaction around the inserts saves a commit for each of the thousand rows.
        c.beginTrans();
        // Every amount is 1, so the right total equals the number of rows.
        for (int i = 1; i <= rows; ++i)
            c.execute(QStringLiteral("INSERT INTO T (ID, Iznos) VALUES (?, 1)"), {i});
        c.commitTrans();
        auto rs = db::Recordset::create();
        rs->open(QStringLiteral("SELECT ID, Iznos FROM T"), &c, db::LockType::ReadOnly);
        // Queued before pripremi, which does the summing and so asks the question.
        if (answer)
            DialogScript::answer(answer);
        registry::FrmBrows f;
        QVERIFY(f.pripremi(rs, QString()));
        // Also proves that the table of exactly 1000 rows raised no dialog.
        QCOMPARE(DialogScript::records().size(), answer ? 1 : 0);
        if (answer) {
            QCOMPARE(DialogScript::last().prompt,
                     QStringLiteral("Tabela je dugacka, da li stvarno zelite sumiranje numerickih kolona"));
            QCOMPARE(DialogScript::last().title, QStringLiteral("Sumiranje"));
        }
        QCOMPARE(footer(f, "Iznos"), total);
    }

    void deleteEscAndFailedSave_data() { test::addEngineRows(); }
    void deleteEscAndFailedSave()
    {
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        // An extra worker sorted last, so that the deletion spares the four from the fixture.
        db->conn().execute("INSERT INTO Radnik (Radnik, Prezime) VALUES ('0009', 'Zadnji')");
        auto rs = db::Recordset::create();
        rs->open(QStringLiteral("SELECT * FROM Radnik ORDER BY Radnik"), core::plateConn());
        registry::FrmBrows f;
        QVERIFY(f.pripremi(rs, QStringLiteral("Radnici")));
        // Deleting the last row: the new last row is current.
        f.DnoTabele();
        f.BrisanjeTekucegReda();
        QCOMPARE(db->conn().scalar("SELECT COUNT(*) FROM Radnik WHERE Radnik = '0009'").toInt(), 0);
        QCOMPARE(f.browse()->value(QStringLiteral("Radnik")).toString(), QStringLiteral("0004"));

        // Esc with a pending change answered No: dropped, the window stays.
        f.browse()->setValue(QStringLiteral("Prezime"), QStringLiteral("Promenjeno"));
        DialogScript::answer(core::Odgovor::No);
        // True means that Esc was used up by the pending change and the window stays; with nothing
        // pending it returns false, as at the end of this test.
        QVERIFY(f.Esc());
        QCOMPARE(DialogScript::last().prompt, QStringLiteral("Da li želite upis promena koje ste uneli u tabelu"));
        // Read from the database, since the recordset alone could not show that nothing was
        // written.
        QCOMPARE(db->conn().scalar("SELECT Prezime FROM Radnik WHERE Radnik = '0004'").toString(),
                 QStringLiteral("Radović"));

        // Yes, but the database refuses the row: reported, not taken for saved, open.
        f.browse()->moveFirst();
        // Code 0002 already belongs to another worker, so the save of this row must fail.
        f.browse()->setValue(QStringLiteral("Radnik"), QStringLiteral("0002"));
        // Yes answers the question about saving, OK closes the error message that follows.
        DialogScript::answer(core::Odgovor::Yes);
        DialogScript::answer(core::Odgovor::OK);
        QVERIFY(f.Esc());
        QCOMPARE(DialogScript::last().title, QStringLiteral("Izvestaj o gresci"));
        // The edit is still open after the failure, so the user can correct the row or drop it.
        QCOMPARE(f.browse()->editMode(), db::EditMode::InProgress);
        QCOMPARE(db->conn().scalar("SELECT COUNT(*) FROM Radnik WHERE Radnik = '0001'").toInt(), 1);

        // Closing asks; a failing save asks again; No ends it with nothing written.
        DialogScript::answer(core::Odgovor::Yes);
        DialogScript::answer(core::Odgovor::OK);
        DialogScript::answer(core::Odgovor::No);
        f.close();
        // Nothing left in the queue proves that all three dialogs appeared.
        QCOMPARE(DialogScript::pending(), 0);
        QCOMPARE(db->conn().scalar("SELECT COUNT(*) FROM Radnik").toInt(), 4);

        // Esc with nothing pending closes.
        registry::FrmBrows g;
        QVERIFY(g.pripremi(rs, QString()));
        QVERIFY(!g.Esc());
    }

    void closingOverARefusedNewRow_data() { test::addEngineRows(); }
    void closingOverARefusedNewRow()
    {
        // A worker typed into the browse grid's new row without his code:
        // refused, kept; the window's close asks, naming the table, and "Ne"
        // keeps the window and the row; "Da" closes with nothing written.
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        auto rs = db::Recordset::create();
        rs->open(QStringLiteral("SELECT * FROM Radnik ORDER BY Radnik"), core::plateConn());
        registry::FrmBrows f;
        QVERIFY(f.pripremi(rs, QStringLiteral("Radnici")));
        // The window has to be shown first, because the checks below tell a refused close from a
        // done one by its visibility.
        f.show();
        auto *g = f.findChild<datagrid::DataGrid *>();
        QVERIFY(g);
        const int radnika = db->conn().scalar("SELECT COUNT(*) FROM Radnik").toInt();
        // Row -1 stands for the grid's new-row line. The helper returns the refusal as text, so a
        // non-empty result is the expected one.
        QVERIFY(!test::upisiURed(g, -1, {{QStringLiteral("Prezime"), QStringLiteral("Novaković")}}).isEmpty());
        QCOMPARE(f.browse()->editMode(), db::EditMode::Add);
        const QString pitanje =
            QStringLiteral("Stavka iz novog reda tabele \"Radnici\" još nije upisana. Zatvoriti prozor bez nje?");
        // The refusal may have recorded dialogs of its own, so the close is measured from this
        // count.
        const int od = DialogScript::records().size();
        DialogScript::answer(core::Odgovor::No);
        f.close();
        QCOMPARE(DialogScript::records().size(), od + 1);
        QCOMPARE(DialogScript::last().prompt, pitanje);
        QVERIFY(f.isVisible());
        // The typed name must outlive the refused close, or the user would have to enter it again.
        QCOMPARE(f.browse()->value(QStringLiteral("Prezime")).toString(), QStringLiteral("Novaković"));
        DialogScript::answer(core::Odgovor::Yes);
        f.close();
        QCOMPARE(DialogScript::last().prompt, pitanje);
        QVERIFY(!f.isVisible());
        QCOMPARE(db->conn().scalar("SELECT COUNT(*) FROM Radnik").toInt(), radnika);
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TstBrowse)
#include "tst_browse.moc"
