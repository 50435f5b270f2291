#include "GridState.h"
#include "clsGrid.h"

#include "platform/datagrid/DataGrid.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>

namespace kovra::grid {

GridState &state()
{
    static GridState s;
    return s;
}

void resetState()
{
    state() = GridState{};
}

void PoveziGrid(bool bTrazi, kovra::datagrid::DataGrid *grid, std::shared_ptr<kovra::db::Recordset> rs)
{
    GridState &st = state();
    st.AktivniGrid.reset();
    try {
        auto w = std::make_shared<clsGrid>();
        st.AktivniGrid = w;
        if (rs)
            w->setRsGrid(rs);
        if (!grid)
            return;            // the wrapper stays unbound
        w->setGrdTabela(grid);
        w->setBTrazi(bTrazi);
        w->FilterBar();
    } catch (...) {
        // Binding failed: no wrapper, no message.
        st.AktivniGrid.reset();
    }
}

short PoveziGridTrazi(kovra::datagrid::DataGrid *grid, std::shared_ptr<kovra::db::Recordset> rs)
{
    PoveziGrid(true, grid, std::move(rs));
    return 0;
}

std::shared_ptr<clsGrid> VeziAktivniGrid(kovra::datagrid::DataGrid *grid, std::shared_ptr<kovra::db::Recordset> rs)
{
    auto w = std::make_shared<clsGrid>();
    if (rs)
        w->setRsGrid(std::move(rs));
    w->setGrdTabela(grid);
    state().AktivniGrid = w;
    return w;
}

namespace {

// The grid that has the keyboard focus in the active window, or nullptr.
kovra::datagrid::DataGrid *fokusiraniGrid()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto *g = qobject_cast<kovra::datagrid::DataGrid *>(w))
            return g;
    return nullptr;
}

// The grid the menu items act on: the focused one; with the focus elsewhere
// (a header box, a button, as on a fresh start) the grid already bound in
// the menu's own window, so the commands never fall silent there.
kovra::datagrid::DataGrid *gridZaMeni(const QWidget *meni)
{
    if (kovra::datagrid::DataGrid *g = fokusiraniGrid())
        return g;
    const auto &a = state().AktivniGrid;
    kovra::datagrid::DataGrid *vezan = a ? a->grdTabela() : nullptr;
    if (vezan && meni && vezan->window() == meni->window())
        return vezan;
    return nullptr;
}

// The wrapper of that grid; without a wrapper one is made for it.
std::shared_ptr<clsGrid> wrapperZaMeni(const QWidget *meni)
{
    kovra::datagrid::DataGrid *g = gridZaMeni(meni);
    if (!g)
        return nullptr;
    if (!state().AktivniGrid)
        VeziAktivniGrid(g);
    return state().AktivniGrid;
}

} // namespace

QMenu *napraviMeniTabela(QWidget *parent)
{
    auto *m = new QMenu(QObject::tr("Tabela"), parent);
    const QPointer<QWidget> p(parent);
    m->addAction(QStringLiteral("Excel"), m, [p] {
        if (auto w = wrapperZaMeni(p))
            w->ExportUExcel(QString());
    });
    QAction *f = m->addAction(QStringLiteral("Filter"), m, [p] {
        if (auto *g = gridZaMeni(p); g && wrapperZaMeni(p))
            PoveziGrid(false, g);
    });
    f->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    QAction *t = m->addAction(QStringLiteral("Traži"), m, [p] {
        if (auto *g = gridZaMeni(p); g && wrapperZaMeni(p))
            PoveziGrid(true, g);
    });
    t->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    m->addSeparator();
    m->addAction(QStringLiteral("Sortiraj"), m, [p] {
        if (auto w = wrapperZaMeni(p))
            w->Sort(QStringLiteral("ASC"));
    });
    m->addAction(QStringLiteral("Sortiraj unazad"), m, [p] {
        if (auto w = wrapperZaMeni(p))
            w->Sort(QStringLiteral("DESC"));
    });
    return m;
}

} // namespace kovra::grid
