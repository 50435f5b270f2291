// The grid wrapper over a real recordset on both engines: filter and find
// from the filter bar, sort, delete of one or many rows, print orientation,
// HTML export, and the Excel and Calc exports read back cell by cell.

#include "SheetReadBack.h"
#include "TestDb.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/Options.h"
#include "core/CoreState.h"
#include "core/KljucInstalacije.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "platform/security/Security.h"
#include "grid/GridExport.h"
#include "grid/GridState.h"
#include "grid/clsGrid.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/paths/Paths.h"
#include "platform/sheet/Desktop.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using kovra::Value;
using kovra::datagrid::DataGrid;
using kovra::grid::clsGrid;
using kovra::test::Engine;
using kovra::test::TestDb;
namespace core = kovra::core;
namespace security = kovra::security;

namespace {

// Describes GrRadnik twice, once as a TableDef for the schema registry and once as SQL, so the two
// column lists must agree. Only the SQL depends on the engine: amounts, hours and dates are REAL,
// REAL and TEXT on SQLite, but numeric, double precision and timestamp on PostgreSQL. The filter,
// sort, delete and export checks rest on these rows, so a changed value moves expected figures in
// several tests.
void createFixture(kovra::db::Connection &c, Engine e)
{
    kovra::db::TableDef t;
    t.name = QStringLiteral("GrRadnik");
    auto col = [&](const char *n, kovra::db::ColType ty, int size = 0) {
        kovra::db::ColumnDef cd;
        cd.name = QString::fromUtf8(n);
        cd.type = ty;
        cd.size = size;
        t.columns.append(cd);
    };
    col("Sifra", kovra::db::ColType::Text, 4);
    col("Ime", kovra::db::ColType::Text, 30);
    col("Iznos", kovra::db::ColType::Money);
    col("Sati", kovra::db::ColType::Double);
    col("Datum", kovra::db::ColType::Date);
    t.primaryKey = {QStringLiteral("Sifra")};
    kovra::db::SchemaRegistry::global().add(t);
    const bool lite = e == Engine::Sqlite;
    c.execute(QStringLiteral("CREATE TABLE GrRadnik (Sifra VARCHAR(4) NOT NULL PRIMARY KEY, Ime VARCHAR(30), Iznos %1, Sati %2, Datum %3)")
                  .arg(lite ? "REAL" : "numeric(19,4)", lite ? "REAL" : "double precision", lite ? "TEXT" : "timestamp"));
    const QString ins = QStringLiteral("INSERT INTO GrRadnik (Sifra, Ime, Iznos, Sati, Datum) VALUES (?, ?, ?, ?, ?)");
    auto d = [](int y, int m, int dd) { return Value(QDateTime(QDate(y, m, dd), QTime(0, 0))); };
    // Raw money counts ten-thousandths: 12345000 is 1234.50, 999900 is 99.99 and 502500 is 50.25.
    // The rows go in out of code order, so a list in code order shows that sorting took place. The
    // name carries <, & and > for the HTML export, and one date is null.
    c.execute(ins, {"0042", "Petrović <&>", kovra::Money::fromRaw(12345000), 8.5, d(2024, 1, 31)});
    c.execute(ins, {"0007", "Ana", kovra::Money::fromUnits(100), 4.0, d(2024, 2, 15)});
    c.execute(ins, {"0100", "Marko", kovra::Money::fromRaw(999900), 0.0, Value::null()});
    c.execute(ins, {"0015", "Petar", kovra::Money::fromRaw(502500), 6.0, d(2023, 12, 31)});
}

// Holds what a grid test needs, declared in the order of dependence. Members are destroyed in
// reverse, so the grid goes before this reference to its recordset, and both go before the
// database.
struct Fixture {
    std::unique_ptr<TestDb> db;
    kovra::db::RecordsetPtr rs;
    std::unique_ptr<DataGrid> grid;

    // Builds database, recordset and grid in that order, each resting on the one before. It
    // returns false when no database could be had or the window never came up, and the tests then
    // return at once. Tests that need neither keyboard nor focus pass show = false and skip the
    // window.
    bool make(Engine e, bool show = true)
    {
        db = TestDb::create(e);
        if (!db)
            return false;
        createFixture(db->conn(), e);
        rs = kovra::db::Recordset::create();
        // The order by code fixes the row numbers used throughout: 0007 is row 0, 0015 row 1, 0042
        // row 2 and 0100 row 3.
        rs->open(QStringLiteral("SELECT Sifra, Ime, Iznos, Sati, Datum FROM GrRadnik ORDER BY Sifra"), &db->conn());
        grid = std::make_unique<DataGrid>();
        grid->addColumn(QStringLiteral("Sifra"), QStringLiteral("Sifra"));
        grid->addColumn(QStringLiteral("Ime"), QStringLiteral("Ime"))->setWidth(140);
        grid->addColumn(QStringLiteral("Iznos"), QStringLiteral("Iznos"));
        grid->addColumn(QStringLiteral("Sati"), QStringLiteral("Sati"))->setNumberFormat(QStringLiteral("0.00"));
        grid->addColumn(QStringLiteral("Datum"), QStringLiteral("Datum"));
        // Column 5 shows the Sati field a second time but is hidden. The tests use it to see that
        // a hidden column takes no part in filtering and does not reach the HTML or Excel output.
        grid->addColumn(QStringLiteral("Skriveno"), QStringLiteral("Sati"))->setVisible(false);
        grid->setObjectName(QStringLiteral("grdRadnici"));
        kovra::datagrid::bindRecordset(grid.get(), rs);
        if (show) {
            grid->resize(700, 300);
            grid->show();
            // Typing and focus work only on a window that is really on the screen, so wait for it
            // here rather than in each test.
            if (!QTest::qWaitForWindowExposed(grid.get()))
                return false;
        }
        return true;
    }

    // Reads the codes from the grid's cells and not from the recordset, so a comparison also
    // proves that the grid has followed a filter, sort or delete.
    QStringList shownCodes() const
    {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->cellValue(r, 0).toString();
        return out;
    }

    // Types through real key events, so the grid reacts as it does to a user. The old text is
    // selected first and the new text replaces it. Typing an empty string would send no key at
    // all, hence the Delete key for clearing.
    void type(int column, const QString &text)
    {
        QLineEdit *e = grid->filterEditor(column);
        QVERIFY(e);
        e->setFocus();
        e->selectAll();
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Delete);
        else
            QTest::keyClicks(e, text);
    }
};

// Reads the whole log afresh at each call, so it can be polled until an entry turns up. A log that
// does not exist yet reads as empty.
QString errorLog()
{
    QFile f(kovra::core::fajlGresaka());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Each test builds its own database and grid, ties the grid to a clsGrid wrapper with PoveziGrid
// or VeziAktivniGrid, acts through the wrapper or the keyboard, then checks the grid, the table or
// the exported file. The wrapper, export folder and callbacks live in the global grid state, and
// message boxes go through DialogScript, so init() and cleanup() reset both around every data row.
class TestClsGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void filterFromBar_data();
    void filterFromBar();
    void badNumberIsLoggedAndChangesNothing_data() { kovra::test::addEngineRows(); }
    void badNumberIsLoggedAndChangesNothing();
    void findMode_data() { kovra::test::addEngineRows(); }
    void findMode();
    void filterBarToggles_data() { kovra::test::addEngineRows(); }
    void filterBarToggles();
    void sortByCurrentColumn_data();
    void sortByCurrentColumn();
    void deleteRows_data();
    void deleteRows();
    void printOrientation_data();
    void printOrientation();
    void htmlExport_data() { kovra::test::addEngineRows(); }
    void htmlExport();
    void htmlExportNeverOverADatabase_data() { kovra::test::addEngineRows(); }
    void htmlExportNeverOverADatabase();
    void htmlExportNeverOverProgramFiles_data();
    void htmlExportNeverOverProgramFiles();
    void excelCaptionRules_data();
    void excelCaptionRules();
    void calcCaptionRules_data();
    void calcCaptionRules();
    void excelExportReadBack_data() { kovra::test::addEngineRows(); }
    void excelExportReadBack();
    void excelTotalsVariant_data() { kovra::test::addEngineRows(); }
    void excelTotalsVariant();
    void calcExportReadBack_data() { kovra::test::addEngineRows(); }
    void calcExportReadBack();
    void summaryCellsAlikeOnBothEngines_data();
    void summaryCellsAlikeOnBothEngines();
    void numbersArrivingAsText_data();
    void numbersArrivingAsText();
    void columnFontsInTheSheet_data() { kovra::test::addEngineRows(); }
    void columnFontsInTheSheet();
    void dataErrorMessage();
    void rightButtonPopsUpTheTableMenu();
    void letterheadFromTheEmployerRecord();
    void recordsetOfTheWindow_data() { kovra::test::addEngineRows(); }
    void recordsetOfTheWindow();

private:
    // Serves as the program folder and holds the export folders. It lasts as long as the test
    // object, so files left by one test are still there for the next; tests with fixed file names
    // remove or overwrite them first.
    QTemporaryDir m_dir;
    // Paths the exports asked the desktop to open, in order. It is emptied before each data row,
    // so comparing it with a list of one also proves that the file was opened only once.
    QStringList m_opened;
    // Goes up with each data row and is never reset, giving izvoz1, izvoz2 and so on. The Excel
    // test compares the whole folder listing with one file name, which an export left by an
    // earlier row would upset.
    int m_run = 0;
};

void TestClsGrid::initTestCase()
{
    // Typed amounts and dates here use the decimal comma and day-first order. A fixed default
    // locale keeps the results from following the settings of the machine.
    QLocale::setDefault(QLocale(QStringLiteral("sr_Latn_ME")));
    kovra::paths::setProgramFolderOverride(m_dir.path());
    // Stands in for the desktop: the path is noted and success reported, so no spreadsheet program
    // starts during the run.
    kovra::sheet::setDesktopOpener([this](const QString &p) { m_opened << p; return true; });
}

void TestClsGrid::init()
{
    // The reset has to come first, since the export folder and the employer callback set below are
    // part of the same state.
    kovra::grid::resetState();
    // A folder of its own for each test row.
    kovra::grid::state().folderIzvoza = m_dir.filePath(QStringLiteral("izvoz%1").arg(++m_run));
    // Name, place and address, in that order. The exports write the name in A1 and the other two
    // joined by a comma in A2.
    kovra::grid::state().poslodavac = [] {
        return kovra::grid::Poslodavac{QString::fromUtf8("Kovra d.o.o."), QStringLiteral("Podgorica"), QString::fromUtf8("Njegoševa 1")};
    };
    QDir().mkpath(kovra::grid::state().folderIzvoza);
    m_opened.clear();
    // From here on dialogs are answered by the script and recorded. Tests that count boxes rely on
    // the record starting empty for each data row.
    core::DialogScript::start();
}

void TestClsGrid::cleanup()
{
    // QtTest calls cleanup() even when a check failed and the test returned early. Some tests put
    // callbacks into the grid state that refer to their own local variables, so the state must not
    // outlive the test.
    core::DialogScript::stop();
    kovra::grid::resetState();
}

// Each row gives the column typed into, the text, the filter expression it must turn into, the
// codes left in code order, and whether the bar throws the text away. An empty expression means
// that the text sets no condition.
void TestClsGrid::filterFromBar_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<bool>("emptied");
    const QStringList all{"0007", "0015", "0042", "0100"};
    for (Engine e : kovra::test::engines()) {
        kovra::test::newEngineRow("text begins with", e) << 1 << "Pet" << "[Ime] LIKE 'Pet*'" << QStringList{"0015", "0042"} << false;
        // The bound itself is included: 100 keeps 0007 with exactly 100.00 and 0042 with 1234.50,
        // while 99.99 and 50.25 drop out.
        kovra::test::newEngineRow("amount at least", e) << 2 << "100" << "[Iznos] >= '100'" << QStringList{"0007", "0042"} << false;
        // The comma becomes a point in the expression, and 0100 with exactly 99.99 now comes in as
        // well.
        kovra::test::newEngineRow("decimal comma", e) << 2 << "99,99" << "[Iznos] >= '99.99'" << QStringList{"0007", "0042", "0100"} << false;
        // The apostrophe is doubled inside the quoted text. No name matches, so the expected
        // result is an empty grid, not an error.
        kovra::test::newEngineRow("apostrophe in a name", e) << 1 << "O'Br" << "[Ime] LIKE 'O''Br*'" << QStringList{} << false;
        // The whole text stays one quoted value with its apostrophes doubled. The codes alone
        // would not tell the difference, since read as criteria it would also let all four rows
        // through; the comparison of the expression is what decides.
        kovra::test::newEngineRow("criteria typed into an amount stay a value", e)
            << 2 << "0 Or Sifra = '0042'" << "[Iznos] >= '0 Or Sifra = ''0042'''" << all << false;
        // Leaves only 15.02.2024. The dates 31.01.2024 and 31.12.2023 are earlier, and the row
        // with a null date does not match either.
        kovra::test::newEngineRow("date from", e) << 4 << "01.02.2024" << "[Datum] >= #01.02.2024#" << QStringList{"0007"} << false;
        kovra::test::newEngineRow("not a date: no condition, text kept", e) << 4 << "xx" << "" << all << false;
        kovra::test::newEngineRow("asterisk: no condition, emptied", e) << 1 << "*" << "" << all << true;
        kovra::test::newEngineRow("blanks: no condition, emptied", e) << 1 << "  " << "" << all << true;
    }
}

void TestClsGrid::filterFromBar()
{
    QFETCH(Engine, engine);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, expression);
    QFETCH(QStringList, codes);
    QFETCH(bool, emptied);
    Fixture f;
    if (!f.make(engine))
        return;
    // The codes are compared as a list, so the order is fixed before any filter is set.
    f.rs->setSort(QStringLiteral("Sifra"));
    kovra::grid::PoveziGrid(false, f.grid.get(), f.rs);
    auto w = kovra::grid::state().AktivniGrid;
    QVERIFY(w);
    QVERIFY(f.grid->filterBar());
    // A hidden column's filter text is ignored.
    f.grid->column(5)->setFilterText(QStringLiteral("999"));
    f.type(column, text);
    // The expression must be ready as soon as the keys are sent, so it is compared at once. The
    // rows may follow later through the event loop, so they are polled.
    QCOMPARE(w->FilterStr(), expression);
    QTRY_COMPARE(f.shownCodes(), codes);
    // The recordset's own count must match too, which shows that the filter sits on the recordset
    // and does not merely hide rows in the grid.
    QCOMPARE(f.rs->recordCount(), codes.size());
    // The user goes on typing in the bar.
    QVERIFY(f.grid->filterEditor(column)->hasFocus());
    // Without a condition the recordset must carry no filter at all. What differs is the text in
    // the bar: the unfinished date \"xx\" stays for the user to go on with, while \"*\" and blanks
    // are cleared.
    if (expression.isEmpty()) {
        QVERIFY(f.rs->filter().isEmpty());
        QCOMPARE(f.grid->column(column)->filterText().isEmpty(), emptied);
    } else {
        // Clearing the text removes the filter.
        f.type(column, QString());
        QTRY_COMPARE(f.rs->recordCount(), 4);
    }
}

void TestClsGrid::badNumberIsLoggedAndChangesNothing()
{
    QFETCH(Engine, engine);
    Fixture f;
    if (!f.make(engine))
        return;
    // An entry left by an earlier row would satisfy the check of the log below, so the file goes
    // first.
    QFile::remove(kovra::core::fajlGresaka());
    kovra::grid::PoveziGrid(false, f.grid.get(), f.rs);
    // A good filter comes first and leaves 0015 and 0042. Only then can the test see that the bad
    // number neither clears the filter nor empties the grid.
    f.type(1, QStringLiteral("Pet"));
    QTRY_COMPARE(f.rs->recordCount(), 2);
    f.type(2, QStringLiteral("abc"));
    // The entry also marks the moment when the bad text has been dealt with. The row count below
    // would mean nothing if it were read before that.
    QTRY_VERIFY(errorLog().contains(QStringLiteral("clsGrid.PostEvent")));
    QCOMPARE(f.rs->recordCount(), 2);           // the previous filter stays
    QCOMPARE(core::DialogScript::records().size(), 0);   // nothing shown
}

void TestClsGrid::findMode()
{
    QFETCH(Engine, engine);
    Fixture f;
    if (!f.make(engine))
        return;
    // In find mode the bar moves the current record and sets no filter: \"Mar\" goes to Marko,
    // code 0100, with all four rows still there.
    kovra::grid::PoveziGridTrazi(f.grid.get(), f.rs);
    QVERIFY(kovra::grid::state().AktivniGrid->bTrazi());
    f.type(1, QStringLiteral("Mar"));
    QTRY_COMPARE(f.rs->value(QStringLiteral("Sifra")).toString(), QStringLiteral("0100"));
    QCOMPARE(f.rs->recordCount(), 4);           // nothing filtered away
    // The recordset's position is turned into a grid row through its bookmark, so this proves that
    // the highlighted row moved along with the record.
    QTRY_COMPARE(f.grid->currentRow(), f.rs->visibleRow(f.rs->bookmark()));
    // No match: the current record stays.
    QTest::keyClicks(f.grid->filterEditor(1), QStringLiteral("x"));
    // Here nothing is supposed to change, so there is no condition to poll for. The fixed wait
    // gives a delayed search time to run; the text is now \"Marx\", since the key was added to
    // what stood there.
    QTest::qWait(50);
    QCOMPARE(f.rs->value(QStringLiteral("Sifra")).toString(), QStringLiteral("0100"));
    QVERIFY(!f.rs->eof());
}

void TestClsGrid::filterBarToggles()
{
    QFETCH(Engine, engine);
    Fixture f;
    if (!f.make(engine))
        return;
    kovra::grid::PoveziGrid(false, f.grid.get(), f.rs);
    f.type(1, QStringLiteral("Pet"));
    QTRY_COMPARE(f.rs->recordCount(), 2);
    // The same command again on a fresh wrapper switches the bar off; the filter stays.
    kovra::grid::PoveziGrid(false, f.grid.get(), f.rs);
    // PoveziGrid works as a switch: the first call turned the bar on and this one turns it off.
    // The two rows and the expression must survive, so hiding the bar is not a way to clear a
    // filter.
    QVERIFY(!f.grid->filterBar());
    QCOMPARE(f.rs->recordCount(), 2);
    QCOMPARE(kovra::grid::state().AktivniGrid->FilterStr(), QStringLiteral("[Ime] LIKE 'Pet*'"));
}

void TestClsGrid::sortByCurrentColumn_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QStringList>("codes");
    for (Engine e : kovra::test::engines()) {
        // By name the order is Ana, Marko, Petar, Petrović, which differs from the code order that
        // the grid starts with.
        kovra::test::newEngineRow("name ascending", e) << 1 << "ASC" << QStringList{"0007", "0100", "0015", "0042"};
        // The amounts must sort as numbers: 1234.50, 100.00, 99.99, 50.25. Sorted as text, 99.99
        // would come first.
        kovra::test::newEngineRow("amount descending", e) << 2 << "DESC" << QStringList{"0042", "0007", "0100", "0015"};
    }
}

void TestClsGrid::sortByCurrentColumn()
{
    QFETCH(Engine, engine);
    QFETCH(int, column);
    QFETCH(QString, direction);
    QFETCH(QStringList, codes);
    Fixture f;
    if (!f.make(engine))
        return;
    auto w = kovra::grid::VeziAktivniGrid(f.grid.get(), f.rs);
    f.grid->setCurrentColumn(column);
    w->Sort(direction);
    QCOMPARE(f.shownCodes(), codes);
    // An unbound current column: the order stays, no message.
    f.grid->addColumn(QStringLiteral("Racunato"), QString());
    // The fixture's columns are 0 to 5, so the one just added is 6. It has no field name, which
    // leaves nothing to sort by.
    f.grid->setCurrentColumn(6);
    w->Sort(QStringLiteral("ASC"));
    QCOMPARE(f.shownCodes(), codes);
    QCOMPARE(core::DialogScript::records().size(), 0);
}

// An empty selection means that the current row is deleted, after one question. An answer of 0
// queues no reply, which suits the row with two selected records, where no question may come. The
// last column is the number of records left out of four.
void TestClsGrid::deleteRows_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("left");
    for (Engine e : kovra::test::engines()) {
        kovra::test::newEngineRow("one row, yes", e) << QList<int>{} << int(core::Odgovor::Yes) << 1 << 3;
        kovra::test::newEngineRow("one row, no", e) << QList<int>{} << int(core::Odgovor::No) << 1 << 4;
        // Rows 1 and 3 are 0015 and 0100. Once row 1 is gone, 0100 stands at row 2, so a delete
        // that went by the old numbers would miss it; the test checks which two records remain,
        // not only how many.
        kovra::test::newEngineRow("two selected, no question", e) << QList<int>{1, 3} << 0 << 0 << 2;
    }
}

void TestClsGrid::deleteRows()
{
    QFETCH(Engine, engine);
    QFETCH(QList<int>, selected);
    QFETCH(int, answer);
    QFETCH(int, questions);
    QFETCH(int, left);
    Fixture f;
    if (!f.make(engine))
        return;
    f.grid->setAllowDelete(true);
    auto w = kovra::grid::VeziAktivniGrid(f.grid.get(), f.rs);
    // Delete() works only while a grid has the focus, and the focus belongs to the inner view of
    // the first split. It may arrive later, so the next line waits for it.
    f.grid->splitView(0)->setFocus();
    QTRY_VERIFY(f.grid->splitView(0)->hasFocus());
    // Moving the grid's row must move the recordset too, because the delete without a selection
    // takes the current record.
    f.grid->setCurrentRow(3);
    QCOMPARE(f.rs->value(QStringLiteral("Sifra")).toString(), QStringLiteral("0100"));
    if (!selected.isEmpty())
        f.grid->selectRows(selected);
    if (answer)
        core::DialogScript::answer(answer);
    w->Delete();
    QCOMPARE(core::DialogScript::records().size(), questions);
    if (questions)
        QCOMPARE(core::DialogScript::last().prompt, QStringLiteral("Brisanje zapisa iz tabele"));
    // Both sides are counted, the table through SQL and the grid through its rows, so a record
    // that vanished from only one of them is noticed.
    QCOMPARE(f.db->conn().scalar(QStringLiteral("SELECT COUNT(*) FROM GrRadnik")).toInt(), left);
    QCOMPARE(f.grid->rowCount(), left);
    if (left == 3)
        QCOMPARE(f.db->conn().scalar(QStringLiteral("SELECT COUNT(*) FROM GrRadnik WHERE Sifra = '0100'")).toInt(), 0);
    if (left == 2)
        QCOMPARE(f.db->conn().scalar(QStringLiteral("SELECT COUNT(*) FROM GrRadnik WHERE Sifra IN ('0042','0007')")).toInt(), 2);
    // Without the focus in a grid nothing is deleted.
    f.grid->clearFocus();
    // Another window takes the focus before Delete() is called a second time. The count must stay
    // as the first call left it.
    QWidget other;
    other.show();
    other.setFocus();
    QApplication::setActiveWindow(&other);
    w->Delete();
    QCOMPARE(f.grid->rowCount(), left);
}

void TestClsGrid::printOrientation_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("orientation");
    QTest::newRow("seven columns: portrait") << 7 << 0;
    QTest::newRow("eight columns: landscape") << 8 << 1;
}

void TestClsGrid::printOrientation()
{
    QFETCH(int, columns);
    QFETCH(int, orientation);
    DataGrid g;
    // Visible columns are the even ones, 0, 2, 4 and 6, so there are four of them both with seven
    // columns and with eight. Only the count that includes the hidden ones can tell the two cases
    // apart.
    for (int i = 0; i < columns; ++i)
        g.addColumn(QStringLiteral("K%1").arg(i), QStringLiteral("K%1").arg(i))->setVisible(i % 2 == 0);   // hidden ones count
    QList<int> got;
    QString title;
    bool onScreen = false;
    // Takes the place of real printing and notes what it is handed. It refers to the local
    // variables above, so it is good only until this test ends.
    kovra::grid::state().stampaTabele = [&](DataGrid *t, const QString &n, bool e, int o, const QString &) {
        QCOMPARE(t, &g);
        title = n;
        onScreen = e;
        got << o;
    };
    auto w = kovra::grid::VeziAktivniGrid(&g);
    w->Stampa(QStringLiteral("Spisak"));
    // Comparing with a list of one value also proves that the table was sent to print exactly
    // once.
    QCOMPARE(got, QList<int>{orientation});
    QCOMPARE(title, QStringLiteral("Spisak"));
    QVERIFY(onScreen);
}

void TestClsGrid::htmlExport()
{
    QFETCH(Engine, engine);
    Fixture f;
    if (!f.make(engine, false))
        return;
    auto w = kovra::grid::VeziAktivniGrid(f.grid.get(), f.rs);
    const QString path = m_dir.filePath(QStringLiteral("Tabela.htm"));
    QFile::remove(path);
    // First round: the clerk cancels the question about the name, and no file may appear. The
    // second round gives a real path to the same wrapper.
    core::DialogScript::cancel();
    w->ExportUHtml();
    QVERIFY(!QFile::exists(path));
    core::DialogScript::text(path);
    w->ExportUHtml();
    QCOMPARE(core::DialogScript::last().prompt, QStringLiteral("Ime Html datoteke u koju se exportuje tabela"));
    QCOMPARE(core::DialogScript::last().defaultText, QStringLiteral("c:\\Tabela.htm"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QVERIFY(html.contains(QStringLiteral("<td>Petrović &lt;&amp;&gt;</td>")));
    QVERIFY(html.contains(QStringLiteral("<td>0042</td>")));
    // The hidden column's caption serves as its mark: if it is nowhere in the page, the column was
    // left out.
    QVERIFY(!html.contains(QStringLiteral("Skriveno")));
}

void TestClsGrid::htmlExportNeverOverADatabase()
{
    // The typed name of the HTML export is refused when it is a database
    // (the open payroll file, or any file of the embedded engine whatever
    // its name) and replaces an existing file only when the clerk says so.
    QFETCH(Engine, engine);
    Fixture f;
    if (!f.make(engine, false))
        return;
    auto w = kovra::grid::VeziAktivniGrid(f.grid.get(), f.rs);
    // Gives the file's bytes, or none when it cannot be read. Two failed reads would compare as
    // equal, so the checks below first make sure that the content from before is really there.
    const auto bajtovi = [](const QString &put) {
        QFile file(put);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QStringList baze;
    {
        // The extension .bak says nothing of a database, so the refusal has to come from the
        // content of the file.
        const QString kopija = m_dir.filePath(QStringLiteral("kopija.bak"));
        QFile::remove(kopija);
        kovra::db::Connection c;
        c.createEmbedded(kopija);
        // SQLite writes its file header with the first change, so a table is created to make sure
        // the signature is on disk. The connection is then closed before the export is pointed at
        // the file.
        c.execute(QStringLiteral("CREATE TABLE Radnik (Radnik TEXT)"));
        c.close();
        baze << kopija;
    }
    // Only the embedded engine keeps the payroll in a file that could be typed as a name; on
    // PostgreSQL the copy alone is tried.
    if (engine == Engine::Sqlite)
        baze << f.db->filePath();
    for (const QString &baza : baze) {
        const QByteArray pre = bajtovi(baza);
        QVERIFY(pre.startsWith("SQLite format 3"));
        // Each round starts a fresh script, so an unused answer or an old prompt cannot pass for
        // this round's.
        core::DialogScript::start();
        core::DialogScript::text(baza);
        core::DialogScript::answer(core::Odgovor::OK);
        w->ExportUHtml();
        QVERIFY2(core::DialogScript::last().prompt.contains(QStringLiteral("je baza podataka")),
                 qPrintable(core::DialogScript::last().prompt));
        QCOMPARE(bajtovi(baza), pre);
    }
    const QString path = m_dir.filePath(QStringLiteral("Postojeca.htm"));
    // With No the old content must stay byte for byte; with Yes it must give way to the exported
    // table.
    for (const int odgovor : {int(core::Odgovor::No), int(core::Odgovor::Yes)}) {
        {
            // The inner block closes the file before the export runs, so STARO is really on disk.
            // Truncating also puts the old content back for the second round.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("STARO");
        }
        core::DialogScript::start();
        core::DialogScript::text(path);
        core::DialogScript::answer(odgovor);
        w->ExportUHtml();
        QVERIFY2(core::DialogScript::last().prompt.contains(QStringLiteral("već postoji")),
                 qPrintable(core::DialogScript::last().prompt));
        if (odgovor == core::Odgovor::No)
            QCOMPARE(bajtovi(path), QByteArray("STARO"));
        else
            QVERIFY(QString::fromUtf8(bajtovi(path)).contains(QStringLiteral("<td>0042</td>")));
    }
}

void TestClsGrid::htmlExportNeverOverProgramFiles_data()
{
    // The program's own files, each typed as the export's name: refused
    // whatever the clerk answers, their bytes as they were.
    QTest::addColumn<QString>("koji");
    QTest::newRow("error log") << QStringLiteral("greske");
    QTest::newRow("local settings with the installation key") << QStringLiteral("lokalni");
    QTest::newRow("data folder settings") << QStringLiteral("podesavanja");
    QTest::newRow("audit log") << QStringLiteral("dnevnik");
    QTest::newRow("the user's configuration folder") << QStringLiteral("konfiguracija");
}

void TestClsGrid::htmlExportNeverOverProgramFiles()
{
    QFETCH(QString, koji);
    Fixture f;
    if (!f.make(Engine::Sqlite, false))
        return;
    auto w = kovra::grid::VeziAktivniGrid(f.grid.get(), f.rs);
    // Set before the file names below are asked for, so that the data folder is the temporary one
    // while they are worked out.
    core::state().PutanjaPodataka = m_dir.path();
    // The key is made and kept as at a first start.
    QDir().mkpath(QFileInfo(core::lokalniFajl()).absolutePath());
    QCOMPARE(core::pripremiKljucInstalacije(), QString());
    QVERIFY(!core::kljucInstalacije().isEmpty());
    auto trag = std::make_unique<security::Audit>();
    trag->FileName = m_dir.filePath(QStringLiteral("Kovra-trag.txt"));
    // The audit object now belongs to the security state and trag is empty, which is why its file
    // name is read back through the state further down.
    core::sigurnost().SigurnostDnevnik = std::move(trag);
    QString put;
    if (koji == QLatin1String("greske"))
        put = core::fajlGresaka();
    else if (koji == QLatin1String("lokalni"))
        put = core::lokalniFajl();
    else if (koji == QLatin1String("podesavanja"))
        put = core::fajlPodesavanja();
    else if (koji == QLatin1String("dnevnik"))
        put = core::sigurnost().SigurnostDnevnik->FileName;
    else {
        // The test's own configuration folder, never the user's.
        QStandardPaths::setTestModeEnabled(true);
        // Test mode moves Qt's standard locations for the whole process, so it has to be on before
        // the path is asked for, and is switched off again at the end of the test.
        put = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath(QStringLiteral("kljuc"));
    }
    QDir().mkpath(QFileInfo(put).absolutePath());
    // Only a missing file is made up here. One that the program has already written, such as
    // settings holding the key, keeps its real content and is compared as it is.
    if (!QFileInfo::exists(put)) {
        QFile file(put);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Sigurnost]\n");
    }
    const auto bajtovi = [](const QString &p) {
        QFile file(p);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray pre = bajtovi(put);
    QVERIFY(!pre.isEmpty());
    core::DialogScript::start();
    core::DialogScript::text(put);
    // Yes is queued on purpose. If the export merely asked whether to replace the file, this
    // answer would let it, and the comparison of the bytes would fail.
    core::DialogScript::answer(core::Odgovor::Yes);
    w->ExportUHtml();
    QVERIFY2(core::DialogScript::last().prompt.contains(QStringLiteral("fajl samog programa")),
             qPrintable(core::DialogScript::last().prompt));
    QCOMPARE(bajtovi(put), pre);
    core::DialogScript::stop();
    core::sigurnost().SigurnostDnevnik.reset();
    if (koji == QLatin1String("konfiguracija")) {
        QFile::remove(put);
        QStandardPaths::setTestModeEnabled(false);
    }
}

// Each row gives a caption and the column's grid format, then what the Excel rule must make of
// them. The matched flag is needed besides format and alignment: \"Id\" is recognised and sets
// nothing, while \"Opis\" is not recognised, and both end with an empty format and general
// alignment.
void TestClsGrid::excelCaptionRules_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("gridFormat");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("align");
    const int L = int(kovra::sheet::HAlign::Left), R = int(kovra::sheet::HAlign::Right), G = int(kovra::sheet::HAlign::General);
    // The caption wins over the grid format here: 0.00 is given, yet the rule answers with
    // thirteen zeros and left alignment. For amounts it is the other way round, as the IZNOS rows
    // below show.
    QTest::newRow("JMBG in any case") << "jmBG" << "0.00" << true << "0000000000000" << L;
    QTest::newRow("longer caption beginning with JM") << "JMB radnika" << "" << true << "@" << L;
    QTest::newRow("NAZIV in capitals") << "NAZIV firme" << "" << true << "@" << L;
    // This rule looks at the case of the letters, unlike those for JMBG and sifra: NAZIV matches
    // and Naziv does not.
    QTest::newRow("Naziv as written is no match") << "Naziv" << "" << false << "" << G;
    QTest::newRow("sifra in small letters") << "sifra" << "" << true << "@" << L;
    QTest::newRow("barcode") << "Barkod" << "" << true << "0" << L;
    QTest::newRow("worker code") << "Radnik" << "0.00" << true << "@" << L;
    QTest::newRow("ID sets nothing") << "Id" << "#,##0.00" << true << "" << G;
    QTest::newRow("Fixed becomes 0.00") << "Bruto" << "Fixed" << true << "0.00" << R;
    QTest::newRow("three decimals kept") << "Koef" << "#,##0.000" << true << "#,##0.000" << R;
    QTest::newRow("grid format wins over IZNOS") << "Iznos poreza" << "#,##0.00" << true << "#,##0.00" << R;
    QTest::newRow("IZNOS without a format") << "Ukupan iznos" << "" << true << "0.00" << R;
    QTest::newRow("nothing") << "Opis" << "" << false << "" << G;
}

void TestClsGrid::excelCaptionRules()
{
    QFETCH(QString, caption);
    QFETCH(QString, gridFormat);
    QFETCH(bool, matched);
    QFETCH(QString, format);
    QFETCH(int, align);
    const auto p = kovra::grid::excelPraviloNatpisa(caption, gridFormat, kovra::grid::ExcelVarijanta::Osnovna);
    QCOMPARE(p.pogodak, matched);
    QCOMPARE(p.format, format);
    QCOMPARE(int(p.poravnanje), align);
}

// The Calc rules differ from the Excel ones for the same captions. \"sifra\" sets only the
// alignment, \"Konto\" only the format, and an amount column with #,##0.00 comes out as 0.00,
// where Excel keeps the grid's format.
void TestClsGrid::calcCaptionRules_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("gridFormat");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("align");
    const int L = int(kovra::sheet::HAlign::Left), R = int(kovra::sheet::HAlign::Right), G = int(kovra::sheet::HAlign::General);
    QTest::newRow("JMBG") << "JMBG" << "" << "0000000000000" << L;
    QTest::newRow("Naziv as written is no match") << "Naziv" << "" << "" << G;
    QTest::newRow("sifra: left, format unchanged") << "sifra" << "" << "" << L;
    QTest::newRow("konto: text") << "Konto" << "" << "@" << G;
    QTest::newRow("partner: six zeros") << "Partner" << "" << "000000" << L;
    QTest::newRow("ID: nothing") << "ID" << "0.00" << "" << G;
    QTest::newRow("IZNOS with grid format: two decimals") << "IZNOS" << "#,##0.00" << "0.00" << R;
    QTest::newRow("IZNOS: number") << "Iznos" << "" << "General" << R;
    QTest::newRow("date") << "Datum isplate" << "" << "dd.mm.yyyy" << R;
}

void TestClsGrid::calcCaptionRules()
{
    QFETCH(QString, caption);
    QFETCH(QString, gridFormat);
    QFETCH(QString, format);
    QFETCH(int, align);
    // The last argument is the width of the partner code, and the Partner row expects as many
    // zeros: 6 gives 000000.
    const auto p = kovra::grid::calcPraviloNatpisa(caption, gridFormat, 6);
    QCOMPARE(p.format, format);
    QCOMPARE(int(p.poravnanje), align);
}

void TestClsGrid::excelExportReadBack()
{
    QFETCH(Engine, engine);
    Fixture f;
    if (!f.make(engine, false))
        return;
    f.grid->setCaption(QStringLiteral("Radnici"));
    auto w = kovra::grid::VeziAktivniGrid(f.grid.get(), f.rs);
    // No title is passed, so the grid's caption takes its place, both in A4 and at the start of
    // the file name.
    const QString path = w->ExportUExcel(QString());
    QVERIFY(!path.isEmpty());
    QCOMPARE(m_opened, QStringList{path});
    QVERIFY(path.endsWith(QStringLiteral(".xlsx")));
    QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("Radnici_")));
    const auto r = kovra::test::readXlsx(path);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.at("A1").value, QStringLiteral("Kovra d.o.o."));
    QCOMPARE(r.at("A2").value, QStringLiteral("Podgorica,Njegoševa 1"));
    QVERIFY(!r.has(2, 0) || r.at("A3").type.isEmpty());
    QCOMPARE(r.at("A4").value, QStringLiteral("Radnici"));      // the grid's caption as title
    QCOMPARE(r.at("A4").fontSize, 18.0);
    // Captions in row 5, grey and wrapped; the hidden column takes no sheet column.
    const QStringList caps{"Sifra", "Ime", "Iznos", "Sati", "Datum"};
    // Cells can be read by name or by row and column counted from 0, so at(4, k) is sheet row 5
    // and at(4, 0) is A5.
    for (int k = 0; k < caps.size(); ++k) {
        QCOMPARE(r.at(4, k).value, caps[k]);
        QVERIFY(r.at(4, k).grey);
        QVERIFY(r.at(4, k).wrap);
    }
    QVERIFY(!r.has(4, 5));
    // Row 6 on: the rows as the grid holds them (ordered by code).
    QCOMPARE(r.at("A6").type, QStringLiteral("s"));
    // Data starts in row 6, so the grid's rows 0 to 3 are sheet rows 6 to 9 and 0042 stands in row
    // 8. The code must be a text cell, or its leading zeros would be lost.
    QCOMPARE(r.at("A6").value, QStringLiteral("0007"));
    QCOMPARE(r.at("A6").numFmt, QStringLiteral("@"));
    QCOMPARE(r.at("A8").value, QStringLiteral("0042"));
    QCOMPARE(r.at("B8").value, QStringLiteral("Petrović <&>"));
    // A money field without a grid format: 0.00, right, a number.
    QCOMPARE(r.at("C8").type, QStringLiteral("n"));
    QCOMPARE(r.at("C8").value.toDouble(), 1234.5);
    QCOMPARE(r.at("C8").numFmt, QStringLiteral("0.00"));
    QCOMPARE(r.at("C8").align, QStringLiteral("right"));
    QCOMPARE(r.at("D8").value.toDouble(), 8.5);
    QCOMPARE(r.at("D8").numFmt, QStringLiteral("0.00"));
    QCOMPARE(r.at("E8").type, QStringLiteral("n"));
    // A date is stored as a day number. 31.12.2023 is 45291, so 31 days later gives 45322.
    QCOMPARE(r.at("E8").value.toDouble(), 45322.0);             // 31.01.2024
    QVERIFY(!r.has(9, 0));
    QCOMPARE(r.zoom, 90);
    // Only the workbook is left in the folder.
    QCOMPARE(QDir(kovra::grid::state().folderIzvoza).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
    QCOMPARE(kovra::grid::state().SirinaSifrePartnera, 6);
}

void TestClsGrid::excelTotalsVariant()
{
    QFETCH(Engine, engine);
    Fixture f;
    if (!f.make(engine, false))
        return;
    auto w = kovra::grid::VeziAktivniGrid(f.grid.get(), f.rs);
    const auto r = kovra::test::readXlsx(w->ExportUExcelPL(QStringLiteral("Zbir")));
    QVERIFY(r.ok);
    // Four records fill rows 6 to 9, so the totals row is row 10. The figure below is compared as
    // text, because a comparison as double could let a long tail of digits pass.
    QCOMPARE(r.at("C10").type, QStringLiteral("f"));            // =SUM(C6:C9) under the data
    // The sum as the cells' figures give it, 1484.74, with no floating-point noise.
    QCOMPARE(r.at("C10").value, QStringLiteral("1484.74"));
    QVERIFY(!r.has(9, 1));                                      // no total under names
}

void TestClsGrid::calcExportReadBack()
{
    QFETCH(Engine, engine);
    Fixture f;
    if (!f.make(engine, false))
        return;
    // A hidden column between visible ones keeps its gap.
    f.grid->column(3)->setVisible(false);
    f.grid->column(2)->setCaption(QStringLiteral("Iznos"));
    // The grid asks for thousands separators here, to see which format an IZNOS column gets in
    // Calc, where the rule for the caption has its own.
    f.grid->column(2)->setNumberFormat(QStringLiteral("#,##0.00"));
    auto w = kovra::grid::VeziAktivniGrid(f.grid.get(), f.rs);
    const QString path = w->ExportUooCalc(QStringLiteral("Obračun"));
    QVERIFY(path.endsWith(QStringLiteral(".ods")));
    QCOMPARE(m_opened, QStringList{path});
    const auto r = kovra::test::readOds(path);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.at("A1").value, QStringLiteral("Kovra d.o.o."));
    QCOMPARE(r.at("A2").value, QStringLiteral("Podgorica,Njegoševa 1"));
    QCOMPARE(r.at("A4").value, QStringLiteral("Obračun"));
    // Calc sheets sit one row lower than the Excel ones: captions are at index 5, row 6, and data
    // starts at index 6. Record 0042, the third, is therefore at index 8.
    QCOMPARE(r.at(5, 0).value, QStringLiteral("Sifra"));
    QCOMPARE(r.at(5, 2).value, QStringLiteral("Iznos"));
    QVERIFY(!r.has(5, 3) || r.at(5, 3).type.isEmpty());         // the hidden column's place
    QCOMPARE(r.at(5, 4).value, QStringLiteral("Datum"));
    QCOMPARE(r.at(8, 0).type, QStringLiteral("s"));
    QCOMPARE(r.at(8, 0).value, QStringLiteral("0042"));
    QCOMPARE(r.at(8, 0).align, QStringLiteral("left"));          // "Sifra": left
    QCOMPARE(r.at(8, 2).type, QStringLiteral("n"));
    QCOMPARE(r.at(8, 2).value.toDouble(), 1234.5);
    QCOMPARE(r.at(8, 2).numFmt, QStringLiteral("num:2:1:0"));
    QCOMPARE(r.at(8, 2).align, QStringLiteral("right"));
    // In an ODS file the date is a cell type of its own with an ISO value, not a day number as in
    // the Excel test.
    QCOMPARE(r.at(8, 4).type, QStringLiteral("d"));
    QCOMPARE(r.at(8, 4).value, QStringLiteral("2024-01-31"));
    QVERIFY(!r.has(8, 3) || r.at(8, 3).type.isEmpty());
}

// A summary as the annual forms' windows show one (a count, the first of the
// dates, a sum worked out by the engine): the same cells from either engine.
void TestClsGrid::summaryCellsAlikeOnBothEngines_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("ods");
    for (bool ods : {false, true}) {
        QTest::newRow(ods ? "sqlite ods" : "sqlite xlsx") << Engine::Sqlite << ods;
        QTest::newRow(ods ? "postgres ods" : "postgres xlsx") << Engine::Postgres << ods;
    }
}

void TestClsGrid::summaryCellsAlikeOnBothEngines()
{
    QFETCH(Engine, engine);
    QFETCH(bool, ods);
    Fixture f;
    if (!f.make(engine, false))
        return;
    // 12.34 + 55.84 + 10.01 in binary floating point is 78.19000000000001.
    auto rs = kovra::db::Recordset::create();
    // Computed columns are where the engines differ. SQLite adds the literals in binary floating
    // point and gives no declared type for MIN(Datum), which comes from a text column; PostgreSQL
    // adds exact numerics and returns a timestamp. The export has to even this out.
    rs->open(QStringLiteral("SELECT COUNT(*) AS Broj, MIN(Datum) AS Datum, 12.34 + 55.84 + 10.01 AS Zbir FROM GrRadnik"),
             &f.db->conn(), kovra::db::LockType::ReadOnly);
    DataGrid g;
    // The format Fixed would normally mean two decimals. On a count the sheet must still show a
    // whole number, 4 and not 4.00.
    g.addColumn(QStringLiteral("Broj"), QStringLiteral("Broj"))->setNumberFormat(QStringLiteral("Fixed"));
    g.addColumn(QStringLiteral("Datum"), QStringLiteral("Datum"));
    g.addColumn(QStringLiteral("Zbir"), QStringLiteral("Zbir"))->setNumberFormat(QStringLiteral("#,##0.00"));
    kovra::datagrid::bindRecordset(&g, rs);
    auto w = kovra::grid::VeziAktivniGrid(&g, rs);
    if (ods) {
        const auto r = kovra::test::readOds(w->ExportUooCalc(QStringLiteral("Zbir")));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.at(6, 0).type, QStringLiteral("n"));
        QCOMPARE(r.at(6, 0).value, QStringLiteral("4"));
        QCOMPARE(r.at(6, 1).type, QStringLiteral("d"));
        QCOMPARE(r.at(6, 1).value, QStringLiteral("2023-12-31"));
        QCOMPARE(r.at(6, 2).type, QStringLiteral("n"));
        QCOMPARE(r.at(6, 2).value, QStringLiteral("78.19"));
    } else {
        const auto r = kovra::test::readXlsx(w->ExportUExcel(QStringLiteral("Zbir")));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.at("A6").type, QStringLiteral("n"));
        QCOMPARE(r.at("A6").value, QStringLiteral("4"));
        QCOMPARE(r.at("A6").numFmt, QStringLiteral("0"));            // a count: a whole number
        QCOMPARE(r.at("B6").type, QStringLiteral("n"));
        QCOMPARE(r.at("B6").value.toDouble(), 45291.0);              // 31.12.2023, a date cell
        // The exact date pattern is left open, but it must contain a year. Without a date format
        // the cell would show the bare number 45291.
        QVERIFY2(!r.at("B6").numFmt.isEmpty() && r.at("B6").numFmt.contains(QLatin1Char('y'), Qt::CaseInsensitive),
                 qPrintable(r.at("B6").numFmt));
        QCOMPARE(r.at("C6").type, QStringLiteral("n"));
        QCOMPARE(r.at("C6").value, QStringLiteral("78.19"));
    }
}

void TestClsGrid::numbersArrivingAsText_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("kind");
    // The three kinds are the three export calls: ExportUExcel, ExportUExcelPL with its totals
    // row, and ExportUooCalc.
    for (const char *k : {"xlsx", "xlsx totals", "ods"}) {
        QTest::newRow(qPrintable(QStringLiteral("sqlite %1").arg(QLatin1String(k))))
            << Engine::Sqlite << QString::fromLatin1(k);
        QTest::newRow(qPrintable(QStringLiteral("postgres %1").arg(QLatin1String(k))))
            << Engine::Postgres << QString::fromLatin1(k);
    }
}

void TestClsGrid::numbersArrivingAsText()
{
    QFETCH(Engine, engine);
    QFETCH(QString, kind);
    auto db = TestDb::create(engine);
    if (!db)
        return;
    // Amounts kept in a text field, as imported tables hold them.
    kovra::db::TableDef t;
    t.name = QStringLiteral("GrTekst");
    for (const char *n : {"Sifra", "IznosTekst"}) {
        kovra::db::ColumnDef cd;
        cd.name = QString::fromLatin1(n);
        cd.type = kovra::db::ColType::Text;
        cd.size = 20;
        t.columns.append(cd);
    }
    t.primaryKey = {QStringLiteral("Sifra")};
    kovra::db::SchemaRegistry::global().add(t);
    auto &c = db->conn();
    c.execute(QStringLiteral("CREATE TABLE GrTekst (Sifra VARCHAR(20) NOT NULL PRIMARY KEY, IznosTekst VARCHAR(20))"));
    const QString ins = QStringLiteral("INSERT INTO GrTekst (Sifra, IznosTekst) VALUES (?, ?)");
    // The four values cover a decimal comma, a plain whole number, words that are no number, and
    // digits with leading zeros that could be either a code or a number.
    c.execute(ins, {"0001", "1234,50"});
    c.execute(ins, {"0002", "100"});
    c.execute(ins, {"0003", "nije broj"});
    c.execute(ins, {"0004", "0042"});
    auto rs = kovra::db::Recordset::create();
    rs->open(QStringLiteral("SELECT Sifra, IznosTekst FROM GrTekst ORDER BY Sifra"), &c);
    DataGrid grid;
    grid.addColumn(QStringLiteral("Sifra"), QStringLiteral("Sifra"));
    // The same text field is shown twice. This column has a number format, so its text is to
    // become numbers; Oznaka below has none, so \"0042\" must stay text there. The column decides,
    // not the value.
    grid.addColumn(QStringLiteral("Iznos"), QStringLiteral("IznosTekst"))->setNumberFormat(QStringLiteral("0.00"));
    grid.addColumn(QStringLiteral("Oznaka"), QStringLiteral("IznosTekst"));
    kovra::datagrid::bindRecordset(&grid, rs);
    auto w = kovra::grid::VeziAktivniGrid(&grid, rs);

    if (kind == QLatin1String("ods")) {
        const auto r = kovra::test::readOds(w->ExportUooCalc(QString()));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.at(6, 1).type, QStringLiteral("n"));
        QCOMPARE(r.at(6, 1).value.toDouble(), 1234.5);
        QCOMPARE(r.at(7, 1).type, QStringLiteral("n"));
        QCOMPARE(r.at(7, 1).value.toDouble(), 100.0);
        QCOMPARE(r.at(8, 1).type, QStringLiteral("s"));       // not a number: stays text
        QCOMPARE(r.at(8, 1).value, QStringLiteral("nije broj"));
        // Codes keep their leading zeros in the code column and in a plain text column.
        QCOMPARE(r.at(9, 0).value, QStringLiteral("0004"));
        QCOMPARE(r.at(9, 1).type, QStringLiteral("n"));        // a number column: "0042" is 42
        QCOMPARE(r.at(9, 1).value.toDouble(), 42.0);
        QCOMPARE(r.at(9, 2).type, QStringLiteral("s"));
        QCOMPARE(r.at(9, 2).value, QStringLiteral("0042"));
        return;
    }
    const bool totals = kind == QLatin1String("xlsx totals");
    // Both Excel variants must give the same data cells, so they share the checks below and part
    // only at row 10.
    const auto r = kovra::test::readXlsx(totals ? w->ExportUExcelPL(QString()) : w->ExportUExcel(QString()));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.at("B6").type, QStringLiteral("n"));
    QCOMPARE(r.at("B6").value.toDouble(), 1234.5);
    QCOMPARE(r.at("B6").numFmt, QStringLiteral("0.00"));
    QCOMPARE(r.at("B7").type, QStringLiteral("n"));
    QCOMPARE(r.at("B7").value.toDouble(), 100.0);
    QCOMPARE(r.at("B8").type, QStringLiteral("s"));
    QCOMPARE(r.at("B8").value, QStringLiteral("nije broj"));
    QCOMPARE(r.at("B9").type, QStringLiteral("n"));           // a number column: "0042" is 42
    QCOMPARE(r.at("B9").value.toDouble(), 42.0);
    QCOMPARE(r.at("A9").type, QStringLiteral("s"));
    QCOMPARE(r.at("A9").value, QStringLiteral("0004"));
    QCOMPARE(r.at("C9").type, QStringLiteral("s"));
    QCOMPARE(r.at("C9").value, QStringLiteral("0042"));
    if (totals) {
        // The totals row counts the amounts that arrived as text.
        QCOMPARE(r.at("B10").type, QStringLiteral("f"));
        // 1234.50, 100 and 42 make 1376.50. The cell \"nije broj\" stayed text and adds nothing.
        QCOMPARE(r.at("B10").value.toDouble(), 1234.5 + 100 + 42);
    } else {
        QVERIFY(!r.has(9, 1));
    }
}

void TestClsGrid::columnFontsInTheSheet()
{
    QFETCH(Engine, engine);
    Fixture f;
    if (!f.make(engine, false))
        return;
    // Starts from the grid's font and changes only family and size, then sets it on the Ime column
    // alone. Column A keeps the grid's font, so A6 and B6 show the two cases side by side.
    QFont old = f.grid->font();
    old.setFamily(QStringLiteral("MS Sans Serif"));
    old.setPointSize(9);
    f.grid->column(1)->setFont(old);
    auto w = kovra::grid::VeziAktivniGrid(f.grid.get(), f.rs);
    const auto r = kovra::test::readXlsx(w->ExportUExcel(QString()));
    QVERIFY2(r.ok, qPrintable(r.error));
    // The old grids' face is written as Arial.
    QCOMPARE(r.at("B6").fontName, QStringLiteral("Arial"));
    QCOMPARE(r.at("B6").fontSize, 9.0);
    // The grid's own font is written as the face it shows, never a generic family.
    const QString shown = r.at("A6").fontName;
    QVERIFY(!shown.isEmpty());
    QVERIFY2(shown.compare(QLatin1String("Sans Serif"), Qt::CaseInsensitive) != 0, qPrintable(shown));
    // A QFont holds the family asked for, which may be a generic name; QFontInfo tells which face
    // is really in use, and that is the name expected in the sheet.
    const QString family = QFontInfo(f.grid->font()).family();
    QVERIFY2(shown == family || shown == QLatin1String("Arial"), qPrintable(shown + QLatin1Char('/') + family));
}

void TestClsGrid::dataErrorMessage()
{
    DataGrid g;
    // Catches the grid's own messages, so that none opens a real box. The wrapper's message goes
    // through DialogScript and is counted there.
    g.setMessageHandler([](QWidget *, DataGrid::MessageKind, const QString &) { return true; });
    auto w = kovra::grid::VeziAktivniGrid(&g);
    // Starts at 1, so that the 0 checked below can only have been set by the wrapper. It tells the
    // grid to show no box itself.
    int response = 1;
    Q_EMIT g.dataError(6156, QStringLiteral("Vrednost \"x\" nije broj."), &response);
    // The number apart from the words, then what is wrong in words; the
    // grid shows no second box of its own.
    QCOMPARE(core::DialogScript::last().prompt,
             QStringLiteral("Greška u podacima unetim u tabelu6156\n\nVrednost \"x\" nije broj."));
    QCOMPARE(response, 0);
    // A window that has said it in its own words answered 0 first: no second box.
    const int boxes = core::DialogScript::records().size();
    // The response still holds 0 from the first signal, just as if another handler had already
    // reported this error.
    Q_EMIT g.dataError(6156, QStringLiteral("Vrednost \"y\" nije broj."), &response);
    QCOMPARE(core::DialogScript::records().size(), boxes);
}

void TestClsGrid::recordsetOfTheWindow()
{
    QFETCH(Engine, engine);
    Fixture f;
    if (!f.make(engine, false))
        return;
    // A grid named "grid" takes its window's rs0; closing the window lets the grid go.
    QWidget forma;
    // The new grid is bound to nothing, so the recordset found by the wrapper can only have come
    // from this property of the window.
    forma.setProperty("rs0", QVariant::fromValue(f.rs));
    DataGrid *g = new DataGrid(&forma);
    g->setObjectName(QStringLiteral("grid"));
    forma.show();
    auto w = kovra::grid::VeziAktivniGrid(g);
    QCOMPARE(w->rsGrid(), f.rs);
    QCOMPARE(w->grdTabela(), g);
    // Closing only hides this window; it and its grid still exist until the test ends. The wrapper
    // must therefore let go on the close itself and not wait for the grid to be destroyed.
    forma.close();
    QVERIFY(!w->grdTabela());
    // A grid with another name takes the recordset it is bound to.
    auto w2 = kovra::grid::VeziAktivniGrid(f.grid.get());
    // This grid is named grdRadnici, so the window's rs0 is not looked for. The call also replaces
    // the active wrapper, though the first one is still held here.
    QCOMPARE(w2->rsGrid(), f.rs);
    QCOMPARE(kovra::grid::state().AktivniGrid, w2);
}

void TestClsGrid::rightButtonPopsUpTheTableMenu()
{
    DataGrid g;
    QMenu menu;
    menu.addAction(QStringLiteral("Excel"));
    kovra::grid::state().meniTabela = [&] { return &menu; };
    auto w = kovra::grid::VeziAktivniGrid(&g);
    // The signals are sent by hand, with no window needed. The left button comes first and must
    // leave the menu closed.
    Q_EMIT g.mouseUp(Qt::LeftButton, Qt::NoModifier, QPoint());
    QVERIFY(!menu.isVisible());
    Q_EMIT g.mouseUp(Qt::RightButton, Qt::NoModifier, QPoint());
    QTRY_VERIFY(menu.isVisible());
    // The first menu has to be gone, because the second one is looked up below as the
    // application's active popup.
    menu.hide();
    // Without the main window's menu the wrapper offers its own.
    kovra::grid::state().meniTabela = nullptr;
    g.show();
    Q_EMIT g.mouseUp(Qt::MiddleButton, Qt::NoModifier, QPoint());
    QMenu *own = nullptr;
    // The wrapper's own menu is reached only through the application's active popup. It may open
    // after the signal returns, so the lookup is repeated until it is there.
    QTRY_VERIFY((own = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    QStringList items;
    for (QAction *a : own->actions())
        if (!a->isSeparator())
            items << a->text();
    QCOMPARE(items, (QStringList{"Excel", "Filter", QString::fromUtf8("Traži"), "Sortiraj", "Sortiraj unazad"}));
    own->close();
}

void TestClsGrid::letterheadFromTheEmployerRecord()
{
    // init() set a callback with another employer. Without it the export must fall back on the
    // employer record of the core, which is filled in below.
    kovra::grid::state().poslodavac = nullptr;
    // This is a reference to the program's shared record, so a copy is kept. It is put back before
    // the first check, since a failed check returns at once and would leave the changed employer
    // to later tests.
    core::Poslodavac &p = core::poslodavac();
    const core::Poslodavac saved = p;
    p.FirmaNaziv = QStringLiteral("Jadran a.d.");
    p.FirmaMesto = QStringLiteral("Bar");
    p.FirmaAdresa = QStringLiteral("Obala 2");
    DataGrid g;
    g.addColumn(QStringLiteral("Opis"), QStringLiteral("Opis"));
    auto w = kovra::grid::VeziAktivniGrid(&g);
    const auto r = kovra::test::readOds(w->ExportUooCalc(QString()));
    p = saved;
    QVERIFY(r.ok);
    QCOMPARE(r.at("A1").value, QStringLiteral("Jadran a.d."));
    QCOMPARE(r.at("A2").value, QStringLiteral("Bar,Obala 2"));
    QVERIFY(!r.has(3, 0));                  // no title, no caption: A4 stays empty
    // The grid has no recordset and so no rows, yet the caption row is written, in the same place
    // as in a full export.
    QCOMPARE(r.at(5, 0).value, QStringLiteral("Opis"));
}

QTEST_MAIN(TestClsGrid)
#include "tst_clsgrid.moc"
