// Binding the shared grid wrapper: a new wrapper on every binding, the
// grid's own recordset when none is given, no grid gives an unbound wrapper.
#include "grid/GridState.h"
#include "grid/clsGrid.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/Command.h"
#include "platform/db/Recordset.h"

#include <QtTest>

using namespace kovra;

// Each test binds through the grid functions and reads the outcome back from the shared
// grid::state(), so the tests depend on that state being reset between them.
class TestGridBinding : public QObject {
    Q_OBJECT
    static db::RecordsetPtr rows()
    {
        db::FieldInfo f;
        f.name = QStringLiteral("Ime");
        f.type = db::AdoType::VarWChar;
        f.definedSize = 20;
        auto rs = db::Recordset::createDetached({f});
        rs->addNew();
        rs->setValue(0, Value(QStringLiteral("Ana")));
        rs->update();
        rs->moveFirst();
        return rs;
    }

private Q_SLOTS:
    // Qt Test calls this before each data row as well as each test function, so both binding
    // variants start without the other's wrapper.
    void init() { grid::resetState(); }

    void noGridLeavesUnboundWrapper()
    {
        grid::PoveziGrid(false, nullptr);
        // QVERIFY returns from the test on failure, so the dereferences below run only when a
        // wrapper exists.
        QVERIFY(grid::state().AktivniGrid);
        QVERIFY(!grid::state().AktivniGrid->grdTabela());
        QVERIFY(!grid::state().AktivniGrid->rsGrid());
    }

    void newWrapperEveryBinding_data()
    {
        QTest::addColumn<bool>("passRecordset");
        QTest::newRow("recordset given") << true;
        QTest::newRow("grid's own recordset") << false;
    }
    void newWrapperEveryBinding()
    {
        QFETCH(bool, passRecordset);
        auto rs = rows();
        datagrid::DataGrid g;
        // Must precede PoveziGrid: in the row that passes nullptr, the grid is the only source
        // from which the wrapper can get rs.
        datagrid::bindRecordset(&g, rs);
        grid::PoveziGrid(false, &g, passRecordset ? rs : nullptr);
        // Held weakly because a shared_ptr here would keep the first wrapper alive and make the
        // expired() check fail.
        std::weak_ptr<grid::clsGrid> first = grid::state().AktivniGrid;
        QVERIFY(g.filterBar());
        QCOMPARE(grid::state().AktivniGrid->rsGrid(), rs);
        QVERIFY(!grid::state().AktivniGrid->bTrazi());
        // Rebinding through the search variant must flip bTrazi() from false to true.
        QCOMPARE(grid::PoveziGridTrazi(&g, passRecordset ? rs : nullptr), short(0));
        QVERIFY(first.expired());                     // the previous wrapper is released
        QVERIFY(grid::state().AktivniGrid->bTrazi());
        QVERIFY(!g.filterBar());                       // the same grid twice: shown, then hidden
        QCOMPARE(grid::state().AktivniGrid->grdTabela(), &g);
    }
};

QTEST_MAIN(TestGridBinding)
#include "tst_gridbinding.moc"
