/*
 * Edits one of two tables of hour kinds in a grid bound straight to an updatable recordset; the
 * Vrsta given at construction selects the table, its captions and its pair of name columns. The
 * two static Prikazi functions build the window, run otvori and show it without waiting for it to
 * close. otvori fills rs0 and m_obracun, which the later checks read. The column names of Obracun
 * are fetched once per opening and then serve the hours drop-down, the warning at opening and the
 * refusal to save a row. Closing passes through done, which can keep the window open.
 */
#include "FrmSati.h"

#include "RegistryState.h"

#include "core/CoreState.h"
#include "core/DbUtil.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/ListUtil.h"
#include "grid/GridState.h"
#include "grid/NoviRed.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/types/Error.h"

#include <QVBoxLayout>

namespace kovra::registry {

FrmSati::FrmSati(Vrsta vrsta, QWidget *parent) : QDialog(parent), m_vrsta(vrsta)
{
    setWindowTitle(QStringLiteral("Šifarnik sati"));
    auto *lay = new QVBoxLayout(this);
    m_grid = new kovra::datagrid::DataGrid(this);
    m_grid->setObjectName(vrsta == Vrsta::VrsteSati ? QStringLiteral("grdVrsteSati") : QStringLiteral("grdVrSati"));
    m_grid->setAllowAddNew(true);
    m_grid->setAllowUpdate(true);
    m_grid->setAllowDelete(false);
    lay->addWidget(m_grid, 1);
    // The lambda reads rs0 when focus arrives, not now, so it picks up the recordset that otvori
    // assigns later.
    connect(m_grid, &kovra::datagrid::DataGrid::gridFocusIn, this, [this] { grid::VeziAktivniGrid(m_grid, rs0); });
}

FrmSati::~FrmSati()
{
    // Unbinds while the recordset is still held: rs0 is released right after this body, but the
    // grid is a child widget and is deleted only later, by the QWidget base.
    kovra::datagrid::bindRecordset(m_grid, nullptr);
}

void FrmSati::done(int r)
{
    const QString tabela =
        m_vrsta == Vrsta::VrsteSati ? QStringLiteral("Vrste sati") : QStringLiteral("Vrste sati za uvoz");
    // QDialog routes Esc, the close box and accept through here, so returning without the base
    // call leaves the window open.
    if (!grid::zatvoritiBezNovogReda(this, grid::pitanjeNovogReda(tabela)))
        return;
    QDialog::done(r);
}

QStringList FrmSati::koloneObracuna()
{
    auto rs = kovra::db::Recordset::create();
    // Only the field names of the result are used; no row is read.
    rs->open(QStringLiteral("Select * from Obracun where broj = -1"), core::plateConn(), kovra::db::LockType::ReadOnly);
    return rs->fieldNames();
}

// Two passes make the order: {"SatiA", "RedovniSati", "Iznos", "NocniSati"} gives RedovniSati,
// NocniSati, SatiA. The match is case-sensitive.
QStringList FrmSati::kolonaSati(const QStringList &kolone)
{
    QStringList out;
    for (const QString &k : kolone)
        if (k.endsWith(QLatin1String("Sati")))
            out << k;
    for (const QString &k : kolone)
        if (k.startsWith(QLatin1String("Sati")))
            out << k;
    return out;
}

// The hours field must stay first: otvori attaches the drop-down to first(). Both fields are
// checked against the Obracun names.
QStringList FrmSati::poljaKolona() const
{
    return m_vrsta == Vrsta::VrsteSati ? QStringList{QStringLiteral("KolonaSati"), QStringLiteral("KolonaBruto")}
                                       : QStringList{QStringLiteral("Sati"), QStringLiteral("Bruto")};
}

QStringList FrmSati::nepoznateKolone() const
{
    QStringList out;
    if (!rs0 || !rs0->isOpen())
        return out;
    for (int r = 0; r < rs0->recordCount(); ++r)
        for (const QString &p : poljaKolona()) {
            // A field the table lacks is skipped, not reported.
            const int f = rs0->fieldIndex(p);
            if (f < 0)
                continue;
            const QString ime = rs0->valueAt(r, f).toString().trimmed();
            // Blank means no column chosen and is accepted. Case is ignored against Obracun, so
            // "nocnisati" passes for "NocniSati", but the list of unknown names compares exactly,
            // so two spellings of one unknown name both appear.
            if (!ime.isEmpty() && !m_obracun.contains(ime, Qt::CaseInsensitive) && !out.contains(ime))
                out << ime;
        }
    return out;
}

void FrmSati::otvori()
{
    const bool vrste = m_vrsta == Vrsta::VrsteSati;
    auto rs = kovra::db::Recordset::create();
    rs->open(vrste ? QStringLiteral("Select * from VrsteSati Order By Sifra")
                   : QStringLiteral("Select * from VrSati Order By VP"),
             core::plateConn(), kovra::db::LockType::Optimistic);
    // Must be filled before the drop-down, the save check and nepoznateKolone use it: with an
    // empty list every non-blank name would count as unknown. Both queries have succeeded before
    // rs0 is replaced, so a failure up to here leaves rs0 as it was.
    m_obracun = koloneObracuna();
    rs0 = rs;
    kovra::datagrid::bindRecordset(m_grid, rs0);

    struct Natpis {
        const char *polje;
        const char *natpis;
    };
    const QList<Natpis> natpisi = vrste
        ? QList<Natpis>{{"Sifra", "Šifra"}, {"Naziv", "Naziv"}, {"Procenat", "Procenat"}, {"Aktivan", "Aktivan"},
                        {"KolonaSati", "Kolona Sati"}, {"KolonaBruto", "Kolona Bruto"}, {"Staz", "Staz (0 ili 1)"},
                        {"Stimulans", "Stimulans"}, {"OsnovId", "Osnov za IOPPD"}}
        : QList<Natpis>{{"Vp", "Vp"}, {"Opis", "Opis"}, {"Procenat", "Procenat"}, {"Broj", "Broj"},
                        {"Aktivan", "Aktivan"}, {"Sati", "Sati"}, {"Bruto", "Bruto"}};
    for (const auto &n : natpisi)
        if (auto *c = m_grid->columnByField(QString::fromUtf8(n.polje)))
            c->setCaption(QString::fromUtf8(n.natpis));
    if (auto *c = m_grid->columnByField(QStringLiteral("Aktivan")))
        c->setCheckBox(true);
    if (auto *c = m_grid->columnByField(poljaKolona().first())) {
        QList<kovra::datagrid::ValueItem> items;
        for (const QString &k : kolonaSati(m_obracun))
            items << kovra::datagrid::ValueItem{k, k};
        c->setValueItems(items);
    }
    // The stored values are the numbers 0 and 1; the texts are only what the list shows.
    if (vrste)
        for (const char *p : {"Staz", "Stimulans"})
            if (auto *c = m_grid->columnByField(QString::fromLatin1(p)))
                c->setValueItems({{0, QStringLiteral("0")}, {1, QStringLiteral("1")}});

    // A row naming a column the run lines do not have is not saved.
    connect(rs0.get(), &kovra::db::Recordset::willChangeRecord, this, [this](kovra::db::ChangeReason r, bool *cancel) {
        // Only saving an edited or a new row is checked; other changes pass untouched.
        if (r != kovra::db::ChangeReason::Update && r != kovra::db::ChangeReason::AddNew)
            return;
        try {
            if (rs0->bof() || rs0->eof())
                return;
            for (const QString &p : poljaKolona()) {
                if (!rs0->hasField(p))
                    continue;
                const QString ime = rs0->value(p).toString().trimmed();
                // The flag is only ever set, never cleared, so one unknown name blocks the row
                // even when the other name is good.
                if (!ime.isEmpty() && !m_obracun.contains(ime, Qt::CaseInsensitive))
                    *cancel = true;
            }
        } catch (const kovra::Error &) {
        }
    });
    grid::VeziAktivniGrid(m_grid, rs0);
    core::PrilagodiKolone(m_grid);
    // Only a notice: the window opens all the same and the rows stay as they are, but an edit to
    // such a row is not saved until the name is corrected or blanked.
    const QStringList nepoznate = nepoznateKolone();
    if (!nepoznate.isEmpty())
        core::Poruka(QStringLiteral("Ove kolone ne postoje u tabeli obračuna i neće se koristiti:\n")
                         + nepoznate.join(QStringLiteral(", ")),
                     core::Stil::OKOnly | core::Stil::Exclamation);
}

// The window deletes itself on closing, so the returned pointer must not be used after that.
FrmSati *FrmSati::PrikaziVrsteSati(QWidget *parent)
{
    if (!core::PostojiTabela(QStringLiteral("VrsteSati"))) {
        core::Poruka(QStringLiteral("Ne postoji definicija tabele šifarnika sati"), core::Stil::OKOnly,
                     QStringLiteral("Kovra"));
        return nullptr;
    }
    auto *f = new FrmSati(Vrsta::VrsteSati, parent);
    f->setAttribute(Qt::WA_DeleteOnClose);
    try {
        f->otvori();
    } catch (const kovra::Error &e) {
        // The window was never shown, so no close will trigger WA_DeleteOnClose and it has to be
        // freed by hand.
        delete f;
        core::PrijaviGresku(QStringLiteral("frmVrsteSati"), e.number(),
                            QStringLiteral("Greška kod otvaranja šifarnika sati"), true, true);
        return nullptr;
    }
    f->resize(f->sizeHint().expandedTo(QSize(900, 420)));
    f->show();
    return f;
}

FrmSati *FrmSati::PrikaziVrSati(QWidget *parent)
{
    auto *f = new FrmSati(Vrsta::VrSati, parent);
    f->setAttribute(Qt::WA_DeleteOnClose);
    try {
        f->otvori();
    } catch (...) {
        // Frees the unshown window whatever was thrown, then passes the same exception on to the
        // caller.
        delete f;
        throw;
    }
    f->resize(f->sizeHint().expandedTo(QSize(800, 420)));
    f->show();
    return f;
}

} // namespace kovra::registry
