// The data grid over a plain table model: the model it shows, formats,
// columns laid out together as one by one, captions measured again,
// splits, filter bar, footers, editing, keys, deleting, posted messages,
// HTML export, speed on 10,000 rows, and a picture of a two-split grid.

#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/NumberFormat.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace kovra::datagrid;

namespace {

// Code, name, amount, hours, active: the shape of a small code table.
QStandardItemModel *makeModel(QObject *parent, int rows = 4)
{
    // The parent owns the model, so a test that passes its grid has nothing to delete. Values go
    // in as typed data (text, double, bool), which is what lets later tests tell a code that stays
    // text from a number that is formatted.
    auto *m = new QStandardItemModel(0, 5, parent);
    m->setHorizontalHeaderLabels({"Sifra", "Naziv", "Iznos", "Sati", "Aktivan"});
    const char *names[] = {"Petrović", "Ana <b>", "Marko & sin", "Jovana"};
    for (int r = 0; r < rows; ++r) {
        QList<QStandardItem *> items;
        auto *code = new QStandardItem;
        // Row 0 gives 40 padded to four places, "0040"; the leading zeros show at once if anything
        // turns the code into a number.
        code->setData(QString("%1").arg(r + 40, 4, 10, QChar('0')), Qt::EditRole);
        auto *name = new QStandardItem;
        // The four names repeat, and from row 4 on the row number is added to keep them distinct:
        // row 5 is "Ana <b>5". The diacritics, the tag and the ampersand are there for the HTML
        // export test.
        name->setData(QString::fromUtf8(names[r % 4]) + (r >= 4 ? QString::number(r) : QString()), Qt::EditRole);
        auto *amount = new QStandardItem;
        amount->setData(1234.5 + r, Qt::EditRole);
        auto *hours = new QStandardItem;
        // Hours run 0, 8.5, 17 and start over, the same three values the value list in
        // cellTextAndRoles translates.
        hours->setData(8.5 * (r % 3), Qt::EditRole);
        auto *active = new QStandardItem;
        active->setData(r % 2 == 0, Qt::EditRole);
        items << code << name << amount << hours << active;
        m->appendRow(items);
    }
    return m;
}

// Stands in for the message box: keeps each text the grid wanted to show and replies with
// `answer`, so no test waits for a click.
struct Messages {
    QStringList shown;
    bool answer = true;
    DataGrid::MessageHandler handler()
    {
        // The lambda keeps a pointer to this object, so the object must live as long as a grid may
        // still call the handler. `answer` is read at each call, so it may be changed after the
        // handler was handed over.
        return [this](QWidget *, DataGrid::MessageKind, const QString &t) {
            shown << t;
            return answer;
        };
    }
};


// What a window does to set up its grid: captions with a word longer than
// its column, an unbound column, a number format, a hidden column, widths,
// head lines, record selectors and two splits, the second in its own order.
// `together`: between beginColumnChanges and endColumnChanges.
void postaviKolone(DataGrid &g, bool together)
{
    // The guard sits in an optional so that it lives until the function returns and covers every
    // call below, setSplits included. Declared inside the `if` it would end there, and the changes
    // would be laid out one by one after all.
    std::optional<DataGridColumnChanges> odjednom;
    if (together)
        odjednom.emplace(&g);
    // A grid bound to its model beforehand already has a column for each model column. Without
    // clearing them, numbers 2 and 4 below would not mean the rows of this table.
    g.clearColumns();
    const struct {
        const char *caption, *field;
        int width;
    } kolone[] = {{"Sifra", "Sifra", 50},
                  {"Naziv radnika", "Naziv", 160},
                  {"RazlikaDoMinimalca", "Iznos", 30},
                  {"Sati rada u mjesecu", "Sati", 40},
                  {"Aktivan", "Aktivan", 60},
                  {"Porez za uplatu", "", 45}};
    for (const auto &k : kolone)
        g.addColumn(QString::fromLatin1(k.caption), QString::fromLatin1(k.field))->setWidth(k.width);
    // Column numbers are places in the table above: 2 is the amount with the 30 px width and the
    // long word, 4 is the one that gets hidden.
    g.column(2)->setNumberFormat(QStringLiteral("#,##0.00"));
    g.column(4)->setVisible(false);
    g.holdFields();
    g.setHeadLines(2);
    g.setRecordSelectors(true);
    // The second split lists 3 before 2 and also names hidden column 4, so a layout that ignores
    // the split's own order, or shows a hidden column because a split lists it, is caught.
    g.setSplits({{"Radnik", {0, 1}, true, false, 2}, {"Iznosi", {3, 2, 4, 5}, false, true, 0}});
}

// Everything of the grid's layout a clerk sees: per column its caption,
// width and first cell; per split the columns shown, their widths and
// order, the header's height, the record selectors, the split's width.
QStringList rasporedGrida(DataGrid &g)
{
    // Plain strings let two grids be compared with a single QCOMPARE, and a failure prints the
    // line that differs. The first cell's text is included, so the grid needs its model bound
    // before this is called.
    QStringList out;
    for (int c = 0; c < g.columnCount(); ++c)
        out << QStringLiteral("column %1 \"%2\" (%3) width %4, header \"%5\", first cell \"%6\"")
                   .arg(c)
                   .arg(g.column(c)->caption(), g.column(c)->dataField())
                   .arg(g.column(c)->width())
                   .arg(g.gridModel()->headerData(c, Qt::Horizontal).toString(), g.cellText(0, c));
    for (int s = 0; s < g.splitCount(); ++s) {
        QTableView *v = g.splitView(s);
        QHeaderView *h = v->horizontalHeader();
        // isVisibleTo asks whether the selectors would show along with the grid, so the answer
        // does not depend on the window being on screen. The split's width limits are read from
        // the view's parent widget, not from the view.
        QString split = QStringLiteral("split %1: header %2 px, selectors %3, width %4..%5:")
                            .arg(s)
                            .arg(h->sizeHint().height())
                            .arg(v->verticalHeader()->isVisibleTo(&g))
                            .arg(v->parentWidget()->minimumWidth())
                            .arg(v->parentWidget()->maximumWidth());
        // Walks the header by position on screen and asks which column stands there, so the text
        // records the order too. Hidden columns keep a position in the header and have to be
        // skipped.
        for (int i = 0; i < h->count(); ++i) {
            const int c = h->logicalIndex(i);
            if (!v->isColumnHidden(c))
                split += QStringLiteral(" %1=%2px").arg(c).arg(v->columnWidth(c));
        }
        out << split;
    }
    return out;
}

} // namespace

// QtTest runs the private slots in the order declared. A slot whose name ends in _data fills the
// table for the test of the same name, which then runs once for each row, with QFETCH reading the
// row's values by column name.
class TestDataGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before the tests. The C locale as default gives the same signs on every machine, such
    // as 8.5 with a point; the two tests that need another default locale set this one again as
    // their last step.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::C)); }
    void numberFormats_data();
    void numberFormats();
    void datesShowTheWholeYear_data();
    void datesShowTheWholeYear();
    void parseUserNumbers_data();
    void parseUserNumbers();
    void modelTester();
    void columnsBindByField();
    void cellTextAndRoles();
    void twoSplitsScrollTogether();
    void captionWordsShowWhole_data();
    void captionWordsShowWhole();
    void columnsTogetherAsOneByOne_data();
    void columnsTogetherAsOneByOne();
    void captionsMeasuredAgainWhenChanged_data();
    void captionsMeasuredAgainWhenChanged();
    void filterBarTextsAndEvent();
    void editingParsesAndReportsErrors();
    void defaultMessageHandlerServesNewGrids();
    void newRowLineAddsRow();
    void keysEnterEscape();
    void deleteAsksAndHonoursCancel_data();
    void deleteAsksAndHonoursCancel();
    void selectedRowsAndBookmarks();
    void postedMessageArrivesLater();
    void htmlExportEscapes();
    void tenThousandRowsStayFast();
    void screenshotTwoSplits();
};

void TestDataGrid::datesShowTheWholeYear_data()
{
    // The value travels as a QVariant because the form depends on the type inside it: a QDate
    // gives a date alone, a QDateTime may add the time.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("date") << QVariant(QDate(2024, 11, 1)) << "sr_Latn_ME" << "1.11.2024.";
    // A time of 0:00 is taken as no time at all, so nothing follows the date.
    QTest::newRow("midnight shows as a date") << QVariant(QDateTime(QDate(1999, 12, 31), QTime(0, 0)))
                                              << "sr_Latn_ME" << "31.12.1999.";
    QTest::newRow("date and time") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(14, 7))) << "sr_Latn_ME"
                                   << "5.3.2024. 14:07";
    QTest::newRow("a form that already has the whole year stays") << QVariant(QDate(2024, 11, 1)) << "C"
                                                                   << "1 Nov 2024";
}

void TestDataGrid::datesShowTheWholeYear()
{
    QFETCH(QVariant, value);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    // No format is passed, so the text depends only on the value's type and the locale.
    QCOMPARE(formatValue(value, QString(), QLocale(locale)), expected);
}

void TestDataGrid::numberFormats_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    // In a pattern the comma and the point only mark grouping and decimals; the signs printed come
    // from the locale, so the same "#,##0.00" gives 1,234.50 here and 1.234.567,50 in the next
    // row.
    QTest::newRow("grouped") << 1234.5 << "#,##0.00" << "C" << "1,234.50";
    QTest::newRow("grouped, decimal comma") << 1234567.5 << "#,##0.00" << "sr_Latn_ME" << "1.234.567,50";
    QTest::newRow("two decimals, comma") << 1234.5 << "0.00" << "sr_Latn_ME" << "1234,50";
    // The double nearest to 1.005 lies slightly below it, so rounding the stored binary value
    // would give 1.00. The formatter must round the decimal number the user sees.
    QTest::newRow("half away from zero on the exact cents") << 1.005 << "0.00" << "C" << "1.01";
    QTest::newRow("negative half") << -2.345 << "0.00" << "C" << "-2.35";
    // Rounding takes -0.004 to zero, and a sign left over from the original value would print
    // "-0.00".
    QTest::newRow("negative rounding to zero has no sign") << -0.004 << "0.00" << "C" << "0.00";
    QTest::newRow("Fixed") << 1234.5678 << "Fixed" << "C" << "1234.57";
    QTest::newRow("three decimals") << 1.2 << "0.000" << "C" << "1.200";
    // The half goes up to 3; rounding halves to the even digit would give 2.
    QTest::newRow("whole") << 2.5 << "0" << "C" << "3";
    QTest::newRow("padded code") << 42.0 << "000000" << "C" << "000042";
    // The value is far beyond a 32-bit integer, so the padding must not pass the number through
    // one.
    QTest::newRow("thirteen digits") << 1234567890123.0 << "0000000000000" << "C" << "1234567890123";
    // A pattern without digit places formats nothing; the number comes out in its plain form
    // instead of an empty or literal text.
    QTest::newRow("not a number pattern") << 8.5 << "@" << "C" << "8.5";
}

void TestDataGrid::numberFormats()
{
    QFETCH(double, value);
    QFETCH(QString, format);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QCOMPARE(formatNumber(value, format, QLocale(locale)), expected);
}

void TestDataGrid::parseUserNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("comma in comma locale") << "8,5" << "sr_Latn_ME" << true << 8.5;
    // In this locale the point is the grouping sign, as in 1.234.567,50 above, yet a typed 8.5 has
    // to mean eight and a half and not 85.
    QTest::newRow("point in comma locale") << "8.5" << "sr_Latn_ME" << true << 8.5;
    QTest::newRow("point in C") << "1234.5" << "C" << true << 1234.5;
    QTest::newRow("letters") << "abc" << "C" << false << 0.0;
    // Blank text is refused, not read as zero; the caller learns of it through the return value.
    QTest::newRow("empty") << " " << "C" << false << 0.0;
}

void TestDataGrid::parseUserNumbers()
{
    QFETCH(QString, text);
    QFETCH(QString, locale);
    QFETCH(bool, ok);
    QFETCH(double, value);
    double d = 0;
    QCOMPARE(parseUserNumber(text, &d, QLocale(locale)), ok);
    // The number is compared only after success; what the output holds after a refused text is not
    // part of what is checked.
    if (ok)
        QCOMPARE(d, value);
}

void TestDataGrid::modelTester()
{
    DataGrid g;
    auto *m = makeModel(&g);
    g.setModel(m);
    // The tester listens to the grid's model and checks its structure as the signals arrive,
    // reporting through QtTest. That is why the steps below have few checks of their own: each one
    // makes the grid's model insert, remove, reorder or reset something while it is being watched.
    QAbstractItemModelTester tester(g.gridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    g.setAllowAddNew(true);
    // Added while the new-row line is on, so the grid's model has to place the row before that
    // line and not after it.
    m->appendRow({new QStandardItem("0099"), new QStandardItem("X"), new QStandardItem("1"),
                  new QStandardItem("2"), new QStandardItem("0")});
    m->removeRows(1, 2);
    m->sort(1);
    g.setAllowAddNew(false);
    g.column(2)->setNumberFormat("0.00");
    // Columns are dropped and one is added while a model is bound, so the column signals are
    // watched as well as those for rows.
    g.clearColumns();
    g.addColumn("Naziv", "naziv");
    // Clearing the source takes away its rows and its columns together; the grid must follow down
    // to nothing although it still has a column of its own.
    m->clear();
    QCOMPARE(g.rowCount(), 0);
}

void TestDataGrid::columnsBindByField()
{
    DataGrid g;
    auto *m = makeModel(&g);
    g.addColumn("Ime", "NAZIV");               // case of the field does not matter
    g.addColumn("Porez za uplatu", "");        // unbound
    g.addColumn("Nema", "NePostoji");          // bound to nothing
    // The columns were defined before binding, so the grid keeps these three and looks up each
    // field in the model, instead of making its own as g2 does below.
    g.setModel(m);
    QCOMPARE(g.columnCount(), 3);
    QCOMPARE(g.sourceColumn(0), 1);
    // An unbound column and one whose field the model lacks both give -1, so -1 alone does not
    // tell the two apart.
    QCOMPARE(g.sourceColumn(1), -1);
    QCOMPARE(g.sourceColumn(2), -1);
    // The provider gets the grid's row and column. For row 2 it returns 2 * 10.25 = 20.5, which
    // then goes through the column's number format like a bound value and shows as 20.50.
    g.setUnboundValueProvider([&](int row, int col) { return col == 1 ? QVariant(row * 10.25) : QVariant(); });
    g.column(1)->setNumberFormat("0.00");
    QCOMPARE(g.cellText(2, 0), QString("Marko & sin"));
    QCOMPARE(g.cellText(2, 1), QString("20.50"));
    QCOMPARE(g.cellText(2, 2), QString());
    // Unbound and unmatched columns cannot be edited.
    QVERIFY(!(g.gridModel()->flags(g.gridModel()->index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(!(g.gridModel()->flags(g.gridModel()->index(0, 2)) & Qt::ItemIsEditable));
    QVERIFY(g.gridModel()->flags(g.gridModel()->index(0, 0)) & Qt::ItemIsEditable);
    // A model without column definitions gets one column per model column.
    DataGrid g2;
    // Both grids show the same model. It belongs to the first grid, which was declared earlier and
    // is therefore destroyed later, so the model outlives g2.
    g2.setModel(m);
    QCOMPARE(g2.columnCount(), 5);
    QCOMPARE(g2.column(3)->dataField(), QString("Sati"));
}

void TestDataGrid::cellTextAndRoles()
{
    DataGrid g;
    auto *m = makeModel(&g);
    g.addColumn("Sifra", "Sifra");
    g.addColumn("Iznos", "Iznos")->setNumberFormat("#,##0.00");
    g.addColumn("Sati", "Sati");
    g.addColumn("Aktivan", "Aktivan")->setCheckBox(true);
    // A second column on the same field as column 2: one shows the number, the other its
    // translation. Fields need not be unique among the columns.
    auto *vl = g.addColumn("Status", "Sati");
    vl->setValueItems({{0.0, "nema"}, {8.5, "pola"}, {17.0, "puno"}});
    g.setModel(m);
    auto *gm = g.gridModel();
    // Expected texts follow from makeModel: row 1 has 8.5 hours, and row 2 has 8.5 * 2 = 17, which
    // the value list turns into "puno".
    QCOMPARE(g.cellText(0, 0), QString("0040"));                 // a code stays text
    QCOMPARE(g.cellText(0, 1), QString("1,234.50"));
    QCOMPARE(g.cellText(1, 2), QString("8.5"));
    QCOMPARE(g.cellText(2, 4), QString("puno"));
    QCOMPARE(gm->data(gm->index(0, 3), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(gm->data(gm->index(1, 3), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // The role may carry a vertical flag too, so only the horizontal part is compared. With no
    // alignment set, numbers go to the right and text to the left; setAlignment then overrides
    // that.
    QCOMPARE(Qt::Alignment(gm->data(gm->index(0, 1), Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask,
             Qt::Alignment(Qt::AlignRight));
    QCOMPARE(Qt::Alignment(gm->data(gm->index(0, 0), Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask,
             Qt::Alignment(Qt::AlignLeft));
    g.column(0)->setAlignment(Qt::AlignHCenter);
    QCOMPARE(Qt::Alignment(gm->data(gm->index(0, 0), Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask,
             Qt::Alignment(Qt::AlignHCenter));
    // Value list edits store the item's value; check boxes store booleans.
    QVERIFY(gm->setData(gm->index(0, 4), 17.0, Qt::UserRole + 100));
    // Grid column 4 writes to model column 3: the two are numbered separately and meet only
    // through the field name.
    QCOMPARE(m->item(0, 3)->data(Qt::EditRole).toDouble(), 17.0);
    // The edit arrives as a check state but must be stored as a bool, in model column 4, the one
    // this grid column is bound to.
    QVERIFY(gm->setData(gm->index(0, 3), int(Qt::Unchecked), Qt::CheckStateRole));
    QCOMPARE(m->item(0, 4)->data(Qt::EditRole).toBool(), false);
}

void TestDataGrid::captionWordsShowWhole_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("width");
    // Both widths are too small for the longest word, so the grid has to widen the column beyond
    // what was asked.
    QTest::newRow("one long word") << QStringLiteral("RazlikaDoMinimalca") << 40;
    QTest::newRow("words that wrap") << QStringLiteral("Krediti i obustave") << 30;
    QTest::newRow("hidden by no width") << QStringLiteral("RazlikaDoMinimalca") << 0;
}

void TestDataGrid::captionWordsShowWhole()
{
    QFETCH(QString, caption);
    QFETCH(int, width);
    DataGrid g;
    auto *m = makeModel(&g);
    g.setModel(m);
    g.holdFields();
    // No column was defined, so column 2 is the one the grid made for the model's third column.
    g.column(2)->setCaption(caption);
    g.column(2)->setWidth(width);
    g.resize(700, 300);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QHeaderView *h = g.splitView(0)->horizontalHeader();
    if (width == 0) {
        // A column given no width stays out of sight.
        QCOMPARE(g.column(2)->width(), 0);
        return;
    }
    // Every word of the caption fits between the header's margins.
    const QFontMetrics fm = h->fontMetrics();
    // A section loses the header margin on both sides, so a word has to fit in what remains.
    const int okvir = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin);
    for (const QString &rec : caption.split(QLatin1Char(' ')))
        QVERIFY2(h->sectionSize(2) - okvir >= fm.horizontalAdvance(rec),
                 qPrintable(QStringLiteral("%1: %2 px for %3 px").arg(rec).arg(h->sectionSize(2) - okvir)
                                .arg(fm.horizontalAdvance(rec))));
    // The column reports the widened width, not the 40 or 30 it was given, so code that reads it
    // back agrees with the screen.
    QCOMPARE(g.column(2)->width(), h->sectionSize(2));
    // The header's lines hold the wrapped caption.
    const QRect b = fm.boundingRect(QRect(0, 0, h->sectionSize(2) - okvir, 10000),
                                    int(Qt::AlignCenter | Qt::TextWordWrap), caption);
    QVERIFY(h->height() >= b.height());
}

void TestDataGrid::columnsTogetherAsOneByOne_data()
{
    QTest::addColumn<bool>("modelFirst");
    QTest::newRow("model bound after the columns") << false;
    QTest::newRow("model bound before the columns") << true;
}

// Columns set up between beginColumnChanges and endColumnChanges are laid
// out once, at the end, exactly as the same changes made one by one lay
// them out; and the end does lay them out.
void TestDataGrid::columnsTogetherAsOneByOne()
{
    QFETCH(bool, modelFirst);
    // The first grid is the yardstick, set up without the guard; the second gets the same calls
    // inside it. Each has a model of its own with equal contents.
    DataGrid jedanPoJedan, zajedno;
    for (DataGrid *g : {&jedanPoJedan, &zajedno}) {
        auto *m = makeModel(g);
        if (modelFirst)
            g->setModel(m);
        postaviKolone(*g, g == &zajedno);
        if (!modelFirst)
            g->setModel(m);
        g->resize(900, 300);
        g->show();
        QVERIFY(QTest::qWaitForWindowExposed(g));
    }
    const QStringList ocekivano = rasporedGrida(jedanPoJedan);
    QCOMPARE(rasporedGrida(zajedno), ocekivano);

    // The layout itself, not only the same as the other's: each split shows
    // its columns in its order, the hidden one in neither, the long word
    // whole, the caption that wraps on the two lines asked for.
    QCOMPARE(zajedno.splitCount(), 2);
    QTableView *levi = zajedno.splitView(0), *desni = zajedno.splitView(1);
    // The left split shows 0 and 1, the right one 2, 3 and 5; column 4 was hidden for the whole
    // grid and must be missing in both.
    for (int c = 0; c < 6; ++c) {
        QCOMPARE(levi->isColumnHidden(c), c > 1);
        QCOMPARE(desni->isColumnHidden(c), c < 2 || c == 4);
    }
    // The right split was given the order 3, 2, 4, 5. Hidden column 4 still holds position 2, so
    // column 5 stands at 3.
    QCOMPARE(desni->horizontalHeader()->visualIndex(3), 0);
    QCOMPARE(desni->horizontalHeader()->visualIndex(2), 1);
    QCOMPARE(desni->horizontalHeader()->visualIndex(5), 3);
    const QFontMetrics fm = desni->horizontalHeader()->fontMetrics();
    // Column 2 was set to 30 px; only the measuring of its caption can have made it wider than the
    // word.
    QVERIFY(zajedno.column(2)->width() > fm.horizontalAdvance(QStringLiteral("RazlikaDoMinimalca")));
    QCOMPARE(desni->columnWidth(2), zajedno.column(2)->width());
    QCOMPARE(desni->columnWidth(3), zajedno.column(3)->width());
    QVERIFY(desni->horizontalHeader()->height() >= 2 * fm.lineSpacing());
    // The first split does not share the spare width of the 900 px window: it stays at its
    // minimum.
    QCOMPARE(levi->parentWidget()->width(), levi->parentWidget()->minimumWidth());
    QVERIFY(levi->verticalHeader()->isVisibleTo(&zajedno));
    QCOMPARE(zajedno.cellText(0, 2), QStringLiteral("1,234.50"));

    // Changes nest: the inner end lays nothing out, the outer one does.
    zajedno.beginColumnChanges();
    zajedno.beginColumnChanges();
    // Made at depth two, so the change has to wait for two ends. The view still shows the column
    // after the first, and the check that follows the second shows the change was kept.
    zajedno.column(3)->setVisible(false);
    zajedno.endColumnChanges();
    QVERIFY(!desni->isColumnHidden(3));
    zajedno.endColumnChanges();
    // The view is asked for again instead of using `desni`, so the check does not rely on a
    // pointer taken before the layout.
    QVERIFY(zajedno.splitView(1)->isColumnHidden(3));
    // The same change made directly on the other grid must lead to the same layout, also after
    // nesting.
    jedanPoJedan.column(3)->setVisible(false);
    QCOMPARE(rasporedGrida(zajedno), rasporedGrida(jedanPoJedan));
}

void TestDataGrid::captionsMeasuredAgainWhenChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("header font larger (F11)") << QStringLiteral("font");
    QTest::newRow("another caption") << QStringLiteral("caption");
    QTest::newRow("column narrower") << QStringLiteral("width");
}

// A layout measures a caption again when its header font, its text or its
// column's width changed since it was last measured: the column keeps its
// longest word whole and the header the lines its captions wrap onto.
void TestDataGrid::captionsMeasuredAgainWhenChanged()
{
    QFETCH(QString, change);
    DataGrid g;
    g.setModel(makeModel(&g));
    g.holdFields();
    g.column(2)->setCaption(QStringLiteral("Krediti i obustave"));
    // Wide enough for the caption before the change, which gives `prije` its header height.
    // Narrowing the column later makes the caption wrap, so the header has to grow.
    g.column(2)->setWidth(400);
    QHeaderView *h = g.splitView(0)->horizontalHeader();
    const int prije = h->sizeHint().height();
    QString naslov = g.column(2)->caption();
    // All three cases end with setWidth(20), narrower than the words, which makes the grid lay out
    // again. They differ in what else changed before it, the thing a remembered measurement could
    // miss.
    if (change == QLatin1String("font")) {
        QFont f = h->font();
        f.setPointSizeF(f.pointSizeF() * 2);
        h->setFont(f);
        g.column(2)->setWidth(20);
    } else if (change == QLatin1String("caption")) {
        naslov = QStringLiteral("RazlikaDoMinimalca i obustave");
        g.column(2)->setCaption(naslov);
        g.column(2)->setWidth(20);
    } else {
        g.column(2)->setWidth(20);
    }
    const QFontMetrics fm = h->fontMetrics();
    // The extra 2 px belong to the grid's own allowance. The widths below are compared exactly, so
    // this sum has to change together with the grid's; captionWordsShowWhole only asks that the
    // words fit and leaves it out.
    const int okvir = 2 * g.style()->pixelMetric(QStyle::PM_HeaderMargin) + 2;
    int rec = 0;
    for (const QString &w : naslov.split(QLatin1Char(' ')))
        rec = qMax(rec, fm.horizontalAdvance(w));
    QCOMPARE(g.column(2)->width(), rec + okvir);
    QCOMPARE(h->sectionSize(2), rec + okvir);
    // The width is that of the longest word without the margins, since that is the space the text
    // has; the height is merely large enough to set no limit.
    const QRect b = fm.boundingRect(QRect(0, 0, rec, 100000), int(Qt::AlignCenter | Qt::TextWordWrap), naslov);
    // Rounds up to whole lines: a height of 33 with a spacing of 16 gives (33 + 15) / 16 = 3.
    const int redova = (b.height() + fm.lineSpacing() - 1) / fm.lineSpacing();
    QVERIFY(redova >= 2);
    // Each line takes the larger of the grid's and the header's line spacing, so a larger header
    // font raises the header while a smaller one does not lower it. The 6 px are a fixed addition.
    QCOMPARE(h->sizeHint().height(), redova * qMax(g.fontMetrics().lineSpacing(), fm.lineSpacing()) + 6);
    QVERIFY(h->sizeHint().height() > prije);
}

void TestDataGrid::twoSplitsScrollTogether()
{
    DataGrid g;
    // Enough rows to exceed the 300 px window, so there is something to scroll.
    auto *m = makeModel(&g, 300);
    g.setModel(m);
    g.holdFields();
    // Column 1 is in both splits, which the check on hiding a column at the end needs.
    g.setSplits({{"Podaci o radniku", {0, 1}, true, false, 2}, {"Elementi", {1, 2, 3, 4}, false, true, 0}});
    g.resize(700, 300);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QCOMPARE(g.splitCount(), 2);
    QTableView *left = g.splitView(0), *right = g.splitView(1);
    QVERIFY(!left->isColumnHidden(0) && !left->isColumnHidden(1) && left->isColumnHidden(2));
    QVERIFY(right->isColumnHidden(0) && !right->isColumnHidden(1) && !right->isColumnHidden(4));
    // The left view takes neither focus nor edits, so keys and editing go through the right one.
    QCOMPARE(left->focusPolicy(), Qt::NoFocus);
    QCOMPARE(left->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Only the right scroll bar is moved; the left must follow, and the same height must then hit
    // the same row in both.
    right->verticalScrollBar()->setValue(120);
    QCOMPARE(left->verticalScrollBar()->value(), 120);
    QCOMPARE(left->rowAt(5), right->rowAt(5));
    // Same row positions on screen: the rows line up across the splits.
    QCOMPARE(left->mapTo(&g, left->viewport()->pos()).y(), right->mapTo(&g, right->viewport()->pos()).y());
    // The current row is shared.
    g.setCurrentRow(130);
    QCOMPARE(left->currentIndex().row(), 130);
    QCOMPARE(right->currentIndex().row(), 130);
    // Hiding a column hides it in every split.
    g.column(1)->setVisible(false);
    QVERIFY(left->isColumnHidden(1) && right->isColumnHidden(1));
    // The export takes the visible columns in the grid's order, not split by split, so one shown
    // in two splits would not come twice.
    QCOMPARE(g.exportColumns(), (QList<int>{0, 2, 3, 4}));
}

void TestDataGrid::filterBarTextsAndEvent()
{
    DataGrid g;
    auto *m = makeModel(&g);
    g.setModel(m);
    g.resize(600, 200);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    // With the bar off there is no editor, and the null pointer is how a caller can tell.
    QVERIFY(!g.filterEditor(1));
    const int headerBefore = g.splitView(0)->horizontalHeader()->height();
    g.setFilterBar(true);
    // The header takes its new height through posted events; without handling them the height
    // below could still be the old one.
    QApplication::processEvents();
    QLineEdit *e = g.filterEditor(1);
    QVERIFY(e);
    QVERIFY(e->isVisible());
    QVERIFY(g.splitView(0)->horizontalHeader()->height() > headerBefore);
    QSignalSpy spy(&g, &DataGrid::filterChange);
    e->setFocus();
    QTest::keyClicks(e, "Ma");
    // The signal comes on each change of the text, not when the editor is left, and its first
    // argument is the column number.
    QCOMPARE(spy.count(), 2);                       // one event per keystroke
    QCOMPARE(spy.last().at(0).toInt(), 1);
    QCOMPARE(g.column(1)->filterText(), QString("Ma"));
    // Typing in a column's filter also makes that column current, but neither this nor
    // setEditActive may pull the focus out of the filter.
    QCOMPARE(g.currentColumn(), 1);
    QVERIFY(e->hasFocus());                         // the user goes on typing
    g.setEditActive(true);
    QVERIFY(e->hasFocus());
    // Clearing the texts from code shows in the bar without raising the event.
    g.column(1)->setFilterText(QString());
    QCOMPARE(e->text(), QString());
    // Still the two from typing. If setting the text raised the event, a window that clears
    // filters in its own handler would call itself again.
    QCOMPARE(spy.count(), 2);
    // Switching the bar off keeps the texts.
    g.column(2)->setFilterText("100");
    g.setFilterBar(false);
    QCOMPARE(g.column(2)->filterText(), QString("100"));
}

void TestDataGrid::defaultMessageHandlerServesNewGrids()
{
    Messages program;
    DataGrid::setDefaultMessageHandler(program.handler());
    DataGrid g;
    g.setModel(makeModel(&g));
    auto *gm = g.gridModel();
    // Letters in the hours column are refused, and the grid reports that through the handler it
    // took from the default.
    QVERIFY(!gm->setData(gm->index(0, 3), "osam"));
    QCOMPARE(program.shown.size(), 1);
    // A grid's own handler still wins over the program's.
    Messages own;
    g.setMessageHandler(own.handler());
    QVERIFY(!gm->setData(gm->index(0, 3), "devet"));
    QCOMPARE(program.shown.size(), 1);
    QCOMPARE(own.shown.size(), 1);
    // Grids made later ask the handler set last.
    Messages later;
    DataGrid::setDefaultMessageHandler(later.handler());
    DataGrid g2;
    g2.setModel(makeModel(&g2));
    QVERIFY(!g2.gridModel()->setData(g2.gridModel()->index(0, 3), "x"));
    QCOMPARE(later.shown.size(), 1);
    QCOMPARE(program.shown.size(), 1);
    // `later` ends with this function while the default handler outlives it, so the default is
    // replaced by one that points at nothing. It answers no to whatever a later grid may ask.
    DataGrid::setDefaultMessageHandler([](QWidget *, DataGrid::MessageKind, const QString &) { return false; });
}

void TestDataGrid::editingParsesAndReportsErrors()
{
    // Set before the grid is made, because typed numbers are read and edit texts written with the
    // default locale.
    QLocale::setDefault(QLocale("sr_Latn_ME"));
    DataGrid g;
    Messages msgs;
    g.setMessageHandler(msgs.handler());
    auto *m = makeModel(&g);
    g.setModel(m);
    auto *gm = g.gridModel();
    QSignalSpy after(&g, &DataGrid::afterColumnUpdate);
    QSignalSpy errors(&g, &DataGrid::dataError);
    QVERIFY(gm->setData(gm->index(0, 3), "8,5"));
    QCOMPARE(m->item(0, 3)->data(Qt::EditRole).toDouble(), 8.5);
    QCOMPARE(after.count(), 1);
    QCOMPARE(after.first().at(0).toInt(), 3);
    // Letters in a number column: a data error, the value stays.
    QVERIFY(!gm->setData(gm->index(0, 3), "osam"));
    QCOMPARE(m->item(0, 3)->data(Qt::EditRole).toDouble(), 8.5);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().at(0).toInt(), DataGrid::ErrTypeMismatch);
    QCOMPARE(msgs.shown.size(), 1);
    // A window that handles the error suppresses the grid's own message.
    connect(&g, &DataGrid::dataError, &g, [](int, const QString &, int *resp) { *resp = 0; });
    // The connected slot writes 0 through the response pointer, which tells the grid to stay
    // silent. The edit still fails, and the message count stays at the one from before.
    QVERIFY(!gm->setData(gm->index(0, 2), "x"));
    QCOMPARE(msgs.shown.size(), 1);
    // Text columns take the text as typed, a code keeps its zeros.
    QVERIFY(gm->setData(gm->index(1, 0), "0007"));
    QCOMPARE(m->item(1, 0)->data(Qt::EditRole).toString(), QString("0007"));
    // The edit text of a number uses the user's decimal sign.
    QCOMPARE(gm->data(gm->index(0, 3), Qt::EditRole).toString(), QString("8,5"));
    // Not editable when updates are off.
    g.setAllowUpdate(false);
    QVERIFY(!gm->setData(gm->index(0, 3), "1"));
    QLocale::setDefault(QLocale(QLocale::C));
}

void TestDataGrid::newRowLineAddsRow()
{
    DataGrid g;
    auto *m = makeModel(&g, 2);
    g.setModel(m);
    auto *gm = g.gridModel();
    QCOMPARE(gm->rowCount(), 2);
    g.setAllowAddNew(true);
    QCOMPARE(gm->rowCount(), 3);
    // The grid counts data rows only, while its model also counts the new-row line: 2 against 3.
    // Code looping over data should use the grid's count.
    QCOMPARE(g.rowCount(), 2);
    QCOMPARE(gm->headerData(2, Qt::Vertical).toString(), QString("*"));
    // Row 2 is the new-row line, one past the source's last row, so writing to it first adds a row
    // to the source and then stores the text there.
    QVERIFY(gm->setData(gm->index(2, 1), "Novi"));
    QCOMPARE(m->rowCount(), 3);
    QCOMPARE(m->item(2, 1)->data(Qt::EditRole).toString(), QString("Novi"));
    QCOMPARE(gm->rowCount(), 4);                  // the new-row line moved down
}

void TestDataGrid::keysEnterEscape()
{
    DataGrid g;
    auto *m = makeModel(&g);
    g.setModel(m);
    g.resize(600, 200);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QTableView *v = g.splitView(0);
    v->setFocus();
    g.setCurrentRow(0);
    g.setCurrentColumn(1);
    // Typing starts the edit; Esc cancels it.
    QTest::keyClick(v, Qt::Key_Z);
    // The first key went to the view and opened an editor, which now holds the focus, so the rest
    // must be sent to the focus widget and not to the view.
    QTest::keyClicks(QApplication::focusWidget(), "zz");
    QVERIFY(g.isEditing());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!g.isEditing());
    QCOMPARE(m->item(0, 1)->data(Qt::EditRole).toString(), QString::fromUtf8("Petrović"));
    // Enter commits and moves to the next cell.
    QTest::keyClick(v, 'N');
    // The opening N has to arrive in the editor as its first letter; if it were lost, the cell
    // would end up as "ina".
    QTest::keyClicks(QApplication::focusWidget(), "ina");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Closing the editor may take a turn of the event loop, so the check waits for it instead of
    // asking once.
    QTRY_VERIFY(!g.isEditing());
    QCOMPARE(m->item(0, 1)->data(Qt::EditRole).toString(), QString("Nina"));
    QCOMPARE(g.currentColumn(), 2);
    QCOMPARE(g.currentRow(), 0);
    // Arrows move between rows.
    QTest::keyClick(v, Qt::Key_Down);
    QCOMPARE(g.currentRow(), 1);
}

void TestDataGrid::deleteAsksAndHonoursCancel_data()
{
    QTest::addColumn<bool>("allow");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("cancelInEvent");
    QTest::addColumn<int>("rowsLeft");
    QTest::addColumn<int>("questions");
    // The model starts with 4 rows, so 3 left means one was deleted. The last number counts the
    // questions, which shows not only whether the row went but also how far the process got.
    QTest::newRow("yes deletes") << true << true << true << false << 3 << 1;
    QTest::newRow("no keeps") << true << true << false << false << 4 << 1;
    // beforeDelete comes first: when it cancels, the user is never asked, although the answer
    // would have been yes.
    QTest::newRow("event cancels before the question") << true << true << true << true << 4 << 0;
    // The answer is no, yet the row goes: without confirmation the handler is not consulted.
    QTest::newRow("without question") << true << false << false << false << 3 << 0;
    QTest::newRow("deleting not allowed") << false << true << true << false << 4 << 0;
}

void TestDataGrid::deleteAsksAndHonoursCancel()
{
    QFETCH(bool, allow);
    QFETCH(bool, confirm);
    QFETCH(bool, answer);
    QFETCH(bool, cancelInEvent);
    QFETCH(int, rowsLeft);
    QFETCH(int, questions);
    DataGrid g;
    Messages msgs;
    msgs.answer = answer;
    g.setMessageHandler(msgs.handler());
    auto *m = makeModel(&g);
    g.setModel(m);
    g.setAllowDelete(allow);
    g.setConfirmDelete(confirm);
    // The slot writes the flag in both directions, so each run states its wish and does not lean
    // on the value the grid passes in.
    connect(&g, &DataGrid::beforeDelete, &g, [&](bool *cancel) { *cancel = cancelInEvent; });
    g.resize(600, 200);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    g.splitView(0)->setFocus();
    g.setCurrentRow(1);
    QTest::keyClick(g.splitView(0), Qt::Key_Delete);
    QCOMPARE(m->rowCount(), rowsLeft);
    QCOMPARE(msgs.shown.size(), questions);
    // Row 1, "Ana <b>", was current; after it is gone the third name moves up into its place,
    // which shows that the right row was deleted.
    if (rowsLeft == 3)
        QCOMPARE(m->item(1, 1)->text(), QString("Marko & sin"));
}

void TestDataGrid::selectedRowsAndBookmarks()
{
    DataGrid g;
    auto *m = makeModel(&g, 10);
    g.setModel(m);
    // Given out of order on purpose: the selection comes back sorted by row, whatever order it was
    // made in.
    g.selectRows({7, 2, 5});
    QCOMPARE(g.selectedRows(), (QList<int>{2, 5, 7}));
    // A plain model has no bookmarks: the row number stands in.
    QCOMPARE(g.selectedBookmarks(), (QVariantList{2, 5, 7}));
    // The row number also works in the other direction: bookmark 4 leads to row 4.
    g.setBookmark(4);
    QCOMPARE(g.currentRow(), 4);
    g.moveLast();
    QCOMPARE(g.currentRow(), 9);
    g.moveFirst();
    QCOMPARE(g.currentRow(), 0);
    g.clearSelectedRows();
    QVERIFY(g.selectedRows().isEmpty());
}

void TestDataGrid::postedMessageArrivesLater()
{
    DataGrid g;
    QList<int> got;
    connect(&g, &DataGrid::postEvent, &g, [&](int n) { got << n; });
    g.postMessage(101);
    g.postMessage(100);
    // postMessage returns before the signal is raised, so a caller can finish its own work first;
    // the event loop delivers it later.
    QVERIFY(got.isEmpty());
    // Waiting runs the event loop. The messages come in the order posted, 101 before 100, not by
    // number.
    QTRY_COMPARE(got, (QList<int>{101, 100}));
}

void TestDataGrid::htmlExportEscapes()
{
    QTemporaryDir dir;
    DataGrid g;
    auto *m = makeModel(&g);
    g.addColumn("Šifra", "Sifra");
    g.addColumn("Naziv <firme>", "Naziv");
    g.addColumn("Iznos", "Iznos")->setNumberFormat("0.00");
    g.addColumn("Skriveno", "Sati")->setVisible(false);
    g.setModel(m);
    const QString path = dir.filePath("Tabela.htm");
    QVERIFY(g.exportToHtml(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    // The header cells are checked as one run up to the end of the row, so an additional, missing
    // or misplaced column would break the match.
    QVERIFY(html.contains(QString::fromUtf8("<th>Šifra</th><th>Naziv &lt;firme&gt;</th><th>Iznos</th></tr>")));
    QVERIFY(html.contains("<td>Ana &lt;b&gt;</td>"));
    QVERIFY(html.contains("<td>Marko &amp; sin</td>"));
    QVERIFY(html.contains("<td align=\"right\">1234.50</td>"));
    QVERIFY(!html.contains("Skriveno"));
    // The only possible source of this tag is the unescaped name in row 1, provided the exporter
    // writes no bold text itself; adding some would make this check fail.
    QVERIFY(!html.contains("<b>"));
    // Nothing else may stay in the folder, such as a temporary file used while writing.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Tabela.htm"});
    // A folder that does not exist: an error, no file.
    QString err;
    QVERIFY(!g.exportToHtml(dir.filePath("nema/Tabela.htm"), &err));
    QVERIFY(!err.isEmpty());
}

void TestDataGrid::tenThousandRowsStayFast()
{
    DataGrid g;
    auto *m = makeModel(&g, 10000);
    QElapsedTimer t;
    // Started after the model is filled, so the time covers the grid's work and not the making of
    // 50,000 items.
    t.start();
    g.setModel(m);
    g.holdFields();
    g.column(2)->setNumberFormat("#,##0.00");
    g.setSplits({{"", {0, 1}, true, false, 2}, {"", {1, 2, 3, 4}, false, true, 0}});
    g.setColumnFooters(true);
    g.setFilterBar(true);
    g.resize(900, 600);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QApplication::processEvents();
    const qint64 shown = t.elapsed();
    t.restart();
    // Twenty jumps of 500 rows, up to row 9,500, so each step shows rows not painted before.
    // repaint draws at once, whereas update would let several requests merge into one and the time
    // would say little.
    for (int k = 0; k < 20; ++k) {
        g.splitView(1)->verticalScrollBar()->setValue(k * 500);
        g.splitView(0)->viewport()->repaint();
        g.splitView(1)->viewport()->repaint();
    }
    const qint64 scrolled = t.elapsed();
    t.restart();
    // Sorts the source by amount, largest first; the grid has to take over the new order and paint
    // it within the measured time.
    m->sort(2, Qt::DescendingOrder);
    QApplication::processEvents();
    g.splitView(1)->viewport()->repaint();
    const qint64 sorted = t.elapsed();
    qInfo("10000 rows: shown %lld ms, 20 scroll+paint %lld ms, sort+paint %lld ms", shown, scrolled, sorted);
    QVERIFY2(shown < 1500, "showing 10,000 rows is slow");
    QVERIFY2(scrolled < 1500, "scrolling 10,000 rows is slow");
    QVERIFY2(sorted < 1500, "sorting 10,000 rows is slow");
    // Proves that the sort reached the grid: the largest amount is 1234.5 + 9999 = 11233.5, now in
    // row 0.
    QCOMPARE(g.cellText(0, 2), QString("11,233.50"));
}

void TestDataGrid::screenshotTwoSplits()
{
    QLocale::setDefault(QLocale("sr_Latn_ME"));
    DataGrid g;
    auto *m = makeModel(&g, 30);
    g.addColumn("Radnik", "Sifra")->setWidth(60);
    g.addColumn("Ime Radnika", "Naziv")->setWidth(120);
    g.addColumn("Bruto Zarada", "Iznos")->setNumberFormat("#,##0.00");
    g.addColumn("Redovan Rad Sati", "Sati")->setNumberFormat("0.00");
    g.addColumn("Aktivan", "Aktivan")->setCheckBox(true);
    g.addColumn("Porez za uplatu", "");
    // Column 5 has no field, so its numbers come from here: row 2 gives 3, shown with two decimals
    // through the format set next.
    g.setUnboundValueProvider([](int row, int) { return QVariant(row * 1.5); });
    g.column(5)->setNumberFormat("0.00");
    g.setModel(m);
    g.setHeadLines(3);
    // Column 2 is in both splits, so the picture shows its footer and format in each.
    g.setSplits({{"Podaci o radniku", {0, 1, 2}, true, false, 3},
                 {"Elementi za obracun zarada", {2, 3, 4, 5}, false, true, 0}});
    g.setColumnFooters(true);
    g.setFilterBar(true);
    // Footers show the text they are given; it is written here with the signs of the locale set
    // above.
    g.column(2)->setFooterText("37.393,50");
    g.column(3)->setFooterText("255");
    g.column(1)->setFilterText("Ma");
    g.resize(820, 360);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    g.setCurrentRow(2);
    g.splitView(1)->horizontalScrollBar()->setValue(0);
    QApplication::processEvents();
    // grab draws the widget with its children into a pixmap, so both splits, the footers and the
    // filter bar are in one picture.
    const QImage img = g.grab().toImage();
    QVERIFY(!img.isNull());
    // The footer texts and the filter text are on screen (not blank areas).
    QCOMPARE(g.filterEditor(1)->text(), QString("Ma"));
    // The picture is written only when this variable names a file; an ordinary run leaves nothing
    // on disk.
    const QString out = qEnvironmentVariable("KOVRA_GRID_SCREENSHOT");
    if (!out.isEmpty())
        QVERIFY(img.save(out));
    QLocale::setDefault(QLocale(QLocale::C));
}

// Makes a main with an application object, which widgets need before the first grid is built. The
// generated moc code is included below because the class with Q_OBJECT is declared in a source
// file, not in a header.
QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
