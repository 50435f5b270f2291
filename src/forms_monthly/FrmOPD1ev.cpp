/*
 * Shows the stored OPD1 rows in a grid whose edits go back through an optimistic recordset. Prikaz
 * builds the window, loads it with otvori and runs it modally. There are two ways out: Izlaz
 * stores the pending edit, and a close event drops it; both go through zatvori, which also closes
 * the recordset.
 */
#include "FrmOPD1ev.h"
#include "FrmObrazac.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/ListUtil.h"
#include "grid/clsGrid.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/Connection.h"
#include "platform/types/Error.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kovra::forms_monthly {

// When set, the function gets the loaded window in place of the modal loop, so a test can drive it
// without an operator.
std::function<void(FrmOPD1ev &)> &FrmOPD1ev::testSkripta()
{
    static std::function<void(FrmOPD1ev &)> f;
    return f;
}

FrmOPD1ev::FrmOPD1ev(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOPD1ev"));
    setWindowTitle(QStringLiteral("Evidencija prethodnih obracuna - OPD1 obrazac"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *lay = new QVBoxLayout(this);
    m_grid = new kovra::datagrid::DataGrid(this);
    m_grid->setObjectName(QStringLiteral("gridOPD"));
    m_grid->setAllowAddNew(false);
    m_grid->setAllowDelete(false);
    lay->addWidget(m_grid, 1);
    auto *dugmad = new QHBoxLayout;
    auto *excel = new QPushButton(QStringLiteral("&Excel"), this);
    excel->setToolTip(QStringLiteral("Snimanje podataka (za slanje u elektronskom obliku u DJP)"));
    auto *izlaz = new QPushButton(QStringLiteral("&Izlaz"), this);
    dugmad->addStretch(1);
    dugmad->addWidget(excel);
    dugmad->addWidget(izlaz);
    lay->addLayout(dugmad);
    connect(excel, &QPushButton::clicked, this, &FrmOPD1ev::Excel);
    connect(izlaz, &QPushButton::clicked, this, &FrmOPD1ev::Izlaz);
    setMinimumSize(560, 400);
}

FrmOPD1ev::~FrmOPD1ev() = default;

void FrmOPD1ev::Prikaz(QWidget *owner)
{
    // The window lives on the stack: when otvori fails it is destroyed without having been shown,
    // after otvori has given its message.
    FrmOPD1ev w(owner ? owner : kovra::core::roditeljDijaloga());
    if (!w.otvori())
        return;
    if (testSkripta()) {
        testSkripta()(w);
        return;
    }
    w.exec();
}

bool FrmOPD1ev::otvori()
{
    try {
        kovra::db::Connection *c = kovra::core::plateConn();
        // Thrown into the catch below, so a missing database is logged and shown like a failed
        // query.
        if (!c)
            throw kovra::Error(0, QStringLiteral("Baza podataka nije otvorena"));
        m_rs = kovra::db::Recordset::create();
        m_rs->open(QStringLiteral("SELECT Godina, Mesec, BrRadnika, Bruto, Porez, PorezPlacen FROM OPD1 "
                                  "ORDER BY Godina, Mesec"),
                   c, kovra::db::LockType::Optimistic);
        // Binding comes before the captions, because the loop below works on the columns of the
        // bound grid.
        kovra::datagrid::bindRecordset(m_grid, m_rs);
        // Each column as the printed form names its row.
        const QHash<QString, QString> &natpisi = FrmObrazac::natpisiOPD1();
        for (int i = 0; i < m_grid->columnCount(); ++i) {
            auto *k = m_grid->column(i);
            // Field names are compared without regard to case, so a plain hash lookup would not
            // do. PorezPlacen gets "Porez plaćen"; a field without an entry keeps the caption it
            // had.
            for (auto it = natpisi.cbegin(); it != natpisi.cend(); ++it)
                if (k->dataField().compare(it.key(), Qt::CaseInsensitive) == 0)
                    k->setCaption(it.value());
        }
        m_grid->holdFields();
        kovra::core::PrilagodiKolone(m_grid);
    } catch (const kovra::Error &e) {
        kovra::core::PrijaviGresku(QStringLiteral("frmOPD1ev.Prikaz"), e.number(), e.description(), true, false);
        kovra::core::Poruka(QStringLiteral("Evidencija OPD1 obrazaca nije dostupna: ") + e.description(),
                            kovra::core::Stil::Exclamation);
        return false;
    }
    return true;
}

void FrmOPD1ev::Excel()
{
    if (!m_rs || !m_rs->isOpen())
        return;
    // The helper works on the same recordset and grid as the window, and is released through the
    // event loop once the export returns.
    auto *g = new kovra::grid::clsGrid(this);
    g->setRsGrid(m_rs);
    g->setGrdTabela(m_grid);
    g->ExportUExcel(QStringLiteral("Evidencija obračuna za radnika "));
    g->deleteLater();
}

// Settles the pending edit and closes the recordset. A further call finds the recordset closed and
// leaves it alone.
void FrmOPD1ev::zatvori(bool sacuvaj)
{
    try {
        // An edit still open in a cell is committed on "&Izlaz" only.
        if (sacuvaj && m_grid->isEditing())
            m_grid->setEditActive(false);
        if (m_rs && m_rs->isOpen()) {
            // The edit is stored or cancelled before close, and only when the recordset stands on
            // a row. With sacuvaj a changed Bruto is written to OPD1; without it the stored value
            // stays.
            if (!m_rs->bof() && !m_rs->eof() && m_rs->editMode() != kovra::db::EditMode::None) {
                if (sacuvaj)
                    m_rs->update();
                else
                    m_rs->cancelUpdate();
            }
            m_rs->close();
        }
    } catch (const kovra::Error &e) {
        kovra::core::PrijaviGresku(QStringLiteral("frmOPD1ev"), e.number(), e.description(), true, true);
    }
}

void FrmOPD1ev::Izlaz()
{
    zatvori(true);
    accept();
}

void FrmOPD1ev::closeEvent(QCloseEvent *e)
{
    // Closing the window by its frame is taken as giving up the edit, unlike the Izlaz button.
    zatvori(false);
    QDialog::closeEvent(e);
}

} // namespace kovra::forms_monthly
