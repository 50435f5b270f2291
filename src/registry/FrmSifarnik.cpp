/*
 * Shows one table in an editable grid with a search box and a button for a new row: either the
 * contribution rates joined with their names, or a table the caller names. Each opener assigns
 * rs0, has povezi tie the grid and the search to it, sets captions and widths, and stores the
 * title that done uses in its question. Openers turn a kovra::Error into false, and the static
 * functions then drop the window unshown. The rates window stays open on its own and deletes
 * itself, while a named table is shown from a local object that lives only for the call.
 */
#include "FrmSifarnik.h"

#include "NavigatorBar.h"
#include "RateAudit.h"
#include "RegistryState.h"
#include "SearchColumn.h"

#include "core/CoreState.h"
#include "core/DbUtil.h"
#include "core/ListUtil.h"
#include "grid/GridState.h"
#include "grid/NoviRed.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/Catalog.h"
#include "platform/types/Error.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace kovra::registry {

namespace {
// The columns keep their own names, so that every edited value goes back to
// its column of Doprinosi; the grid shows them under the captions below.
const QString kDoprinosiSelect = QStringLiteral(
    "SELECT Doprinosi.Opstina, Doprinosi.Doprinos, DoprinosiSifre.Naziv, Doprinosi.Stopa, Doprinosi.ziro_rac, "
    "Doprinosi.VOP, Doprinosi.bOsnovica, Doprinosi.Iznos, Doprinosi.k2, Doprinosi.k4, "
    "DoprinosiSifre.Doprinos as \"sDoprinos\" "
    " FROM Doprinosi LEFT JOIN DoprinosiSifre ON Doprinosi.Doprinos = DoprinosiSifre.Doprinos");
// Column first, caption second. Both are plain ASCII because otvoriDoprinose converts them with
// fromLatin1; a caption with a letter such as "š" would need fromUtf8, as natpisiTabele does.
const char *const kDoprinosiNatpisi[][2] = {{"Opstina", "Grupa"},         {"ziro_rac", "ZiroRacun"},
                                            {"bOsnovica", "Osnovica"},    {"k2", "Konto Obaveza"},
                                            {"k4", "Konto Troska"}};

// Columns whose names say little to a clerk, under what they hold; the
// others keep their names as captions. The search label that the window
// opens with still names the column itself.
struct NatpisKolone {
    // Compared without regard to case, while natpis is UTF-8 text.
    const char *tabela;
    const char *kolona;
    const char *natpis;
};
const NatpisKolone kNatpisiTabela[] = {
    {"RadnaMesta", "RadnoMesto", "Radno mesto"},
    {"RadnaMesta", "koef_zak", "Koeficijent (grupa za obrazac OZ)"},
    {"PorezGodisnji", "Oslobodjen", "Neoporezivi iznos"},
    {"PorezGodisnji", "OslobodjenClan", "Neoporezivo po članu porodice"},
    {"PorezGodisnji", "DonjaGranica", "Donja granica"},
    {"PorezGodisnji", "GornjaGranica", "Gornja granica"},
    {"PorezGodisnji", "Stopa1", "Stopa do donje granice"},
    {"PorezGodisnji", "Stopa2", "Stopa od donje do gornje granice"},
    {"PorezGodisnji", "Stopa3", "Stopa iznad gornje granice"},
    {"Koef", "koefic", "Koeficijent"},
    {"Koef", "brrad", "Broj radnika"},
    {"Koef", "izn", "Iznos (koeficijent x osnovica)"},
    {"Banke", "ZiroRacun", "Žiro račun"},
    {"Kreditor", "KontaktOsoba", "Kontakt osoba"},
    {"Kreditor", "ZiroRacun", "Žiro račun"},
    {"Rj", "Rj", "Poslovna jedinica"},
};

void natpisiTabele(kovra::datagrid::DataGrid *grid, const QString &tabela)
{
    // The scan does not stop at the first hit because a table can have several entries: "Kreditor"
    // matches two and "PorezGodisnji" seven. A table without an entry leaves the grid unchanged.
    for (const NatpisKolone &n : kNatpisiTabela)
        if (tabela.compare(QLatin1String(n.tabela), Qt::CaseInsensitive) == 0)
            if (auto *c = grid->columnByField(QString::fromLatin1(n.kolona)))
                c->setCaption(QString::fromUtf8(n.natpis));
}

// The catalog's own spelling of a table name, or empty when there is none:
// only such a name ever reaches a statement.
QString tabelaIzKataloga(const QString &ime)
{
    // Letters, digits and underscores only, not starting with a digit, so a name with a space, dot
    // or quote is turned away before the catalog is read.
    static const QRegularExpression ispravno(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!ispravno.match(ime).hasMatch() || !core::plateConn())
        return {};
    const QStringList tabele = kovra::db::Catalog(*core::plateConn()).tables();
    // Case is ignored but the catalog's spelling is returned: "banke" comes back as "Banke" if the
    // catalog has it so.
    for (const QString &t : tabele)
        if (t.compare(ime, Qt::CaseInsensitive) == 0)
            return t;
    return {};
}
} // namespace

FrmSifarnik::FrmSifarnik(QWidget *parent) : QDialog(parent)
{
    auto *lay = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    m_lblTrazi = new QLabel(QStringLiteral("Trazi"), this);
    m_txtTrazi = new QLineEdit(this);
    m_txtTrazi->setMinimumWidth(160);
    m_cmdNovi = new QPushButton(QStringLiteral("+ Novi"), this);
    // Push buttons in a QDialog are auto-default, so an Enter that the grid passes on could press
    // one of them. Switched off here and for "Izlaz".
    m_cmdNovi->setAutoDefault(false);
    bar->addWidget(m_lblTrazi);
    bar->addWidget(m_txtTrazi);
    bar->addWidget(m_cmdNovi);
    bar->addStretch(1);
    // A way out that is seen: the rates open maximised, over the whole screen.
    auto *izlaz = new QPushButton(QStringLiteral("Izlaz"), this);
    izlaz->setObjectName(QStringLiteral("cmdIzlaz"));
    izlaz->setAutoDefault(false);
    izlaz->setToolTip(QStringLiteral("Zatvaranje prozora (Esc)"));
    // reject leads to done, so this button asks about an unsaved new row just as Esc does.
    connect(izlaz, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(izlaz);
    lay->addLayout(bar);
    m_grid = new kovra::datagrid::DataGrid(this);
    m_grid->setObjectName(QStringLiteral("grdTabela"));
    m_grid->setAllowAddNew(true);
    m_grid->setAllowUpdate(true);
    m_grid->setAllowDelete(true);
    lay->addWidget(m_grid, 1);
    m_nav = new NavigatorBar(QString(), this);
    // Stays hidden in the rates window; otvoriTabelu gives it a recordset and shows it.
    m_nav->hide();
    lay->addWidget(m_nav);
    // The search gets a function instead of the recordset because rs0 is still null here and is
    // assigned only by the openers.
    m_pretraga = new SearchColumn(m_lblTrazi, m_txtTrazi, m_grid, [this] { return rs0; }, this);
    connect(m_cmdNovi, &QPushButton::clicked, this, &FrmSifarnik::Novi);
    connect(m_grid, &kovra::datagrid::DataGrid::gridFocusIn, this, [this] { grid::VeziAktivniGrid(m_grid, rs0); });
}

FrmSifarnik::~FrmSifarnik()
{
    // The grid, a child widget, is deleted after the rs0 member is released, so it is unbound
    // while the recordset is still held.
    kovra::datagrid::bindRecordset(m_grid, nullptr);
}

// Needs rs0 already assigned. The search label takes the column's caption as it stands at this
// moment, so captions set before the call show in the label and captions set after it do not.
void FrmSifarnik::povezi(const QString &prvaKolona)
{
    kovra::datagrid::bindRecordset(m_grid, rs0);
    auto *c = m_grid->columnByField(prvaKolona);
    m_pretraga->setColumn(prvaKolona, c ? c->caption() : prvaKolona);
    grid::VeziAktivniGrid(m_grid, rs0);
}

bool FrmSifarnik::otvoriDoprinose()
{
    try {
        auto rs = kovra::db::Recordset::create();
        // The select joins two tables, so Doprinosi is named as the one being edited. The resync
        // command is the same select narrowed to a single row by its key, with Opstina as the
        // first parameter and Doprinos as the second; changing the select's columns changes both
        // together.
        rs->setUniqueTable(QStringLiteral("Doprinosi"));
        rs->setResyncCommand(kDoprinosiSelect
                             + QStringLiteral(" where Doprinosi.Opstina = ? and Doprinosi.Doprinos = ?"));
        rs->open(kDoprinosiSelect + QStringLiteral(" ORDER BY Doprinosi.Opstina, Doprinosi.Doprinos "),
                 core::plateConn(), kovra::db::LockType::Optimistic);
        rs0 = rs;
        kovra::datagrid::bindRecordset(m_grid, rs0);
        // Done before povezi, so the search label reads "Grupa" and not "Opstina".
        for (const auto &n : kDoprinosiNatpisi)
            if (auto *c = m_grid->columnByField(QString::fromLatin1(n[0])))
                c->setCaption(QString::fromLatin1(n[1]));
        m_grid->holdFields();
        povezi(QStringLiteral("Opstina"));
        // The code from the joined table, which repeats Doprinos for a matched row and is empty
        // where the LEFT JOIN finds no name.
        if (auto *c = m_grid->columnByField(QStringLiteral("sDoprinos")))
            c->setVisible(false);
        // The name belongs to DoprinosiSifre, not to the table edited here, so it can only be
        // read.
        if (auto *c = m_grid->columnByField(QStringLiteral("Naziv")))
            c->setLocked(true);
        // Fitted before the window first takes its size from the grid.
        core::PrilagodiKolone(m_grid);
        m_audit = new RateAudit(rs0, QStringLiteral("Izmena stopa doprinosa"),
                                {QStringLiteral("Opstina"), QStringLiteral("Doprinos")}, {QStringLiteral("Stopa")}, this);
        // Set only for the rates, so only that window refits its columns in resizeEvent.
        m_prilagodi = true;
        setWindowTitle(QStringLiteral("Stope doprinosa i uplatni racuni"));
        m_tabela = QStringLiteral("Stope doprinosa");
        return true;
    } catch (const kovra::Error &) {
        return false;
    }
}

// Returns false for a name the catalog lacks, a result without columns or a database error; the
// caller is told nothing more.
bool FrmSifarnik::otvoriTabelu(const QString &pTabela, const QString &pNaslov)
{
    try {
        const QString tabela = tabelaIzKataloga(pTabela);
        if (tabela.isEmpty())
            return false;
        auto rs = kovra::db::Recordset::create();
        // Only Kreditor is asked for in a fixed order; rows of the other tables come as the
        // database returns them. The statement uses the catalog's spelling, not the caller's.
        const QString sql = pTabela == QLatin1String("Kreditor")
            ? QStringLiteral("Select * from Kreditor Order By Kreditor")
            : QStringLiteral("Select * from ") + tabela;
        rs->open(sql, core::plateConn(), kovra::db::LockType::Optimistic);
        // The first field becomes the search column below, so there must be at least one.
        if (rs->fieldCount() == 0)
            return false;
        rs0 = rs;
        // Comes before natpisiTabele on purpose: the label then shows the column's own name, and
        // swapping the calls would put the caption there.
        povezi(rs0->fieldInfo(0).name);
        natpisiTabele(m_grid, tabela);
        m_grid->holdFields();
        m_nav->setRecordset(rs0);
        m_nav->setCaption(pNaslov);
        m_nav->show();
        core::PrilagodiKolone(m_grid);
        // An account column holds a whole account, also before one is typed
        // ("510-0000000012345-67", not "510-00…").
        for (int i = 0; i < m_grid->columnCount(); ++i) {
            auto *k = m_grid->column(i);
            // "ZiroRacun" may be any part of the field name, but "Partija" must be the whole of
            // it. The width only grows: if the sample needs 150, a column fitted to 60 becomes 150
            // and one fitted to 200 stays 200.
            if (k->dataField().contains(QLatin1String("ZiroRacun"), Qt::CaseInsensitive)
                || k->dataField().compare(QLatin1String("Partija"), Qt::CaseInsensitive) == 0)
                k->setWidth(std::max(k->width(), core::sirinaKolone(k, QStringLiteral("000-0000000000000-00"))));
        }
        // Of the tables opened this way only the tax scale gets an audit, with the row identified
        // by the recordset's primary key.
        if (tabela.compare(QLatin1String("PorezGodisnji"), Qt::CaseInsensitive) == 0)
            m_audit = new RateAudit(rs0, QStringLiteral("Izmena skale poreza"), rs0->primaryKey(), {}, this);
        setWindowTitle(QStringLiteral("Maticni podaci ") + pNaslov);
        m_tabela = pNaslov;
        return true;
    } catch (const kovra::Error &) {
        return false;
    }
}

// Returns null when the data cannot be opened. Otherwise the window owns its own lifetime and the
// pointer is good only until it closes.
FrmSifarnik *FrmSifarnik::PrikaziDoprinose(QWidget *parent)
{
    auto *f = new FrmSifarnik(parent);
    f->setAttribute(Qt::WA_DeleteOnClose);
    if (!f->otvoriDoprinose()) {
        delete f;
        return nullptr;
    }
    // Changing window flags hides a visible widget, so this has to come before showing.
    f->setWindowFlags(f->windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    f->setModal(false);
    f->showMaximized();
    return f;
}

void FrmSifarnik::PrikaziTabelu(const QString &pTabela, const QString &pNaslov, QWidget *parent)
{
    FrmSifarnik f(parent);
    if (!f.otvoriTabelu(pTabela, pNaslov))
        return;
    f.resize(f.sizeHint().expandedTo(QSize(700, 450)));
    // f is destroyed when this function returns, so the window must be finished by the time this
    // call comes back.
    pokaziModalno(f);
}

void FrmSifarnik::Novi()
{
    if (!rs0)
        return;
    m_grid->moveLast();
    // Rows count from 0, so rowCount() is the place just after the last one, where a new row is
    // typed: with 5 rows, 0 to 4, the grid goes to 5.
    m_grid->setCurrentRow(m_grid->rowCount());
    int prva = 0;
    // Hidden columns are passed over so that typing starts in one the clerk can see.
    while (prva < m_grid->columnCount() && !m_grid->column(prva)->isVisible())
        ++prva;
    m_grid->setCurrentColumn(prva);
    m_grid->setFocus();
}

void FrmSifarnik::done(int r)
{
    // When the clerk does not agree to lose the new row, the base call is skipped and the window
    // stays open.
    if (!grid::zatvoritiBezNovogReda(this, grid::pitanjeNovogReda(m_tabela)))
        return;
    QDialog::done(r);
}

void FrmSifarnik::keyPressEvent(QKeyEvent *e)
{
    // Enter outside the grid moves on to the next control, for example from the search box to "+
    // Novi". Inside the grid it goes on to QDialog, as do other keys, among them Esc, which closes
    // through done.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !m_grid->isAncestorOf(focusWidget())) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

void FrmSifarnik::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // A minimised window has no useful width to fit the columns to, so they keep their widths
    // until it is restored.
    if (m_prilagodi && !isMinimized())
        core::PrilagodiKolone(m_grid);
}

} // namespace kovra::registry
