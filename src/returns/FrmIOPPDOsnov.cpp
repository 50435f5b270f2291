/*
 * Shows the payment bases in a grid and lets the clerk edit, exchange and link them. The grid
 * works on m_rs, a clone of the caller's recordset, and starts locked until the check box calls
 * DozvoliIzmene. Import and KreirajDoprinose write through the connection, not through m_rs, so
 * both end in ponovoOtvori, which reads the rows again and sets the button for the current one.
 * Prikaz checks the recordset before it builds the window, and closing passes through done, which
 * can keep the window open.
 */
#include "FrmIOPPDOsnov.h"

#include "BasesExchange.h"
#include "PaymentBases.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Dnevnik.h"
#include "core/ErrorReport.h"
#include "core/Startup.h"
#include "grid/NoviRed.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/Connection.h"
#include "platform/security/Security.h"
#include "platform/types/Error.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kovra::returns {

using kovra::core::msgBox;
namespace Stil = kovra::core::Stil;
namespace Odgovor = kovra::core::Odgovor;

namespace {

// An empty format means that the column gets no number format. Captions hold UTF-8 letters, while
// the field names are plain ASCII.
struct Kolona { const char *naslov, *polje, *format; };
// The order here is the order of the grid columns, and the constructor addresses one of them by
// its position.
const Kolona kKolone[] = {
    {"Šifra Osnova", "OsnovID", "000"}, {"Knjiženje", "KontirId", ""}, {"Opis", "Opis", ""},
    {"Osnovica", "Osnovica", "0.0000"}, {"Porez", "Porez", "0.0000"}, {"PIO", "PIO", "0.0000"},
    {"Zdravstvo", "Zdravstvo", "0.0000"}, {"Nezaposleni", "Nezaposleni", "0.0000"},
    {"Poslodavac Pio", "PIO_posl", "0.0000"}, {"Poslodavac Zdravstvo", "Zdravstvo_posl", "0.0000"},
    {"Poslodavac Nezaposleni", "Nezaposleni_posl", "0.0000"}, {"Fond Rada", "FondRada", "0.0000"},
    {"Prirez", "Prirez", "0.0000"}, {"Skaliran", "Skaliran", ""},
};

} // namespace

std::function<void(FrmIOPPDOsnov &)> &FrmIOPPDOsnov::testSkripta()
{
    static std::function<void(FrmIOPPDOsnov &)> f;
    return f;
}

FrmIOPPDOsnov::FrmIOPPDOsnov(kovra::db::RecordsetPtr osnovi, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmIOPPDOsnov"));
    setWindowTitle(QStringLiteral("Osnovi za obračun"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *lay = new QVBoxLayout(this);
    auto *panel = new QHBoxLayout;
    m_izmene = new QCheckBox(QStringLiteral("Dozvoli izmene"), this);
    auto *izvoz = new QPushButton(QStringLiteral("Export"), this);
    auto *uvoz = new QPushButton(QStringLiteral("Import"), this);
    m_kreiraj = new QPushButton(QStringLiteral("Kreiraj Doprinose"), this);
    m_kreiraj->setToolTip(QStringLiteral("Kreiraj vezu u tabeli Doprinosa za izabranu šifru osnova"));
    auto *izlaz = new QPushButton(QStringLiteral("&Izlaz"), this);
    izlaz->setToolTip(QStringLiteral("Zatvori masku i odustani od štampe"));
    // Buttons in a QDialog are auto-default, so without this Enter could press one of them while
    // the clerk works in the grid.
    for (QPushButton *b : {izvoz, uvoz, m_kreiraj, izlaz})
        b->setAutoDefault(false);
    panel->addWidget(m_izmene);
    panel->addWidget(izvoz);
    panel->addWidget(uvoz);
    panel->addWidget(m_kreiraj);
    panel->addStretch(1);
    panel->addWidget(izlaz);
    lay->addLayout(panel);
    m_grid = new kovra::datagrid::DataGrid(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    for (const Kolona &k : kKolone) {
        auto *c = m_grid->addColumn(QString::fromUtf8(k.naslov), QString::fromLatin1(k.polje));
        if (*k.format)
            c->setNumberFormat(QString::fromLatin1(k.format));
    }
    // Counted from 0, entry 13 of kKolone is "Skaliran", shown as a check box. A column inserted
    // before it in the table shifts this index.
    m_grid->column(13)->setCheckBox(true);
    m_grid->holdFields();
    m_grid->setMinimumSize(900, 400);
    lay->addWidget(m_grid, 1);

    connect(m_izmene, &QCheckBox::toggled, this, [this](bool b) { DozvoliIzmene(b); });
    connect(izvoz, &QPushButton::clicked, this, [this] { Export(); });
    connect(uvoz, &QPushButton::clicked, this, [this] { Import(); });
    connect(m_kreiraj, &QPushButton::clicked, this, [this] { KreirajDoprinose(); });
    connect(izlaz, &QPushButton::clicked, this, [this] { reject(); });

    // Without an open recordset the window is built but stays unbound, with m_rs null; pratiRed
    // and KreirajDoprinose test for that.
    if (!osnovi || !osnovi->isOpen())
        return;
    m_rs = osnovi->clone();
    // From 2022 the bases whose gross counts toward the progressive tax are
    // marked once per database (the first basis tells whether it was done).
    kovra::core::izvrsiUzPrijavu(QStringLiteral("frmIOPPDOsnov.Prikaz"), [&] {
        // The year is that of the payroll engine, not the calendar: 2021 skips the step, 2022 runs
        // it. An empty table is skipped as well, because there is no first row to ask.
        if (kovra::calc::engine().GodinaObracuna().toInt() > 2021 && m_rs->recordCount() > 0) {
            m_rs->moveFirst();
            const kovra::Value s = m_rs->value(QStringLiteral("Skaliran"));
            // Only an explicit false starts the update; NULL in the first row leaves the table as
            // it is. The update marks basis 38 but not 39 or 40, then 41 and 81 singly.
            if (!s.isNull() && !s.toBool()) {
                kovra::core::plateConn()->execute(
                    "UPDATE IOPPDOsnov SET Skaliran = 1 WHERE OsnovID < 39 OR OsnovID = 41 OR OsnovID = 81");
                // The update went past the recordset, so the rows are read again before the grid
                // is bound to them.
                m_rs->requery();
            }
        }
    });
    kovra::datagrid::bindRecordset(m_grid, m_rs);
    connect(m_rs.get(), &kovra::db::Recordset::moveComplete, this, [this] { pratiRed(); });
    DozvoliIzmene(false);
    // The first row was reached before moveComplete was connected, so the button is set by hand
    // once.
    pratiRed();
}

void FrmIOPPDOsnov::Prikaz(kovra::db::RecordsetPtr osnovi, QWidget *owner)
{
    if (!osnovi || !osnovi->isOpen()) {
        msgBox(QStringLiteral("Šifarnik osnova isplate nije otvoren."), Stil::Exclamation);
        return;
    }
    // A test script gets the finished window without it being shown; otherwise exec() blocks here
    // until the window closes.
    FrmIOPPDOsnov w(osnovi, owner ? owner : kovra::core::roditeljDijaloga());
    if (testSkripta()) {
        testSkripta()(w);
        return;
    }
    // Maximised when exec() shows it: a window already shown before exec()
    // is not made modal, and the main window would stay usable behind it.
    w.setWindowState(w.windowState() | Qt::WindowMaximized);
    w.exec();
}

void FrmIOPPDOsnov::done(int r)
{
    // A refusal returns before QDialog::done, so the window stays open and exec() keeps running.
    if (!grid::zatvoritiBezNovogReda(this, grid::pitanjeNovogReda(windowTitle())))
        return;
    QDialog::done(r);
}

// Updating, adding and deleting are switched together, so the grid is either fully editable or
// read-only. The constructor calls this directly with false.
void FrmIOPPDOsnov::DozvoliIzmene(bool da)
{
    m_grid->setAllowUpdate(da);
    m_grid->setAllowAddNew(da);
    m_grid->setAllowDelete(da);
    if (da)
        m_grid->setFocus();
}

void FrmIOPPDOsnov::pratiRed()
{
    if (!m_rs || m_rs->bof() || m_rs->eof())
        return;
    // Only a basis with a blank KontirId can be given a link; spaces alone count as blank. Without
    // a current row the button keeps its last state.
    m_kreiraj->setEnabled(m_rs->value(QStringLiteral("KontirId")).toString().trimmed().isEmpty());
}

void FrmIOPPDOsnov::ponovoOtvori()
{
    kovra::core::izvrsiUzPrijavu(QStringLiteral("frmIOPPDOsnov"), [&] { m_rs->requery(); });
    pratiRed();
}

void FrmIOPPDOsnov::Export()
{
    const QString put = putanjaRazmeneOsnova();
    // An existing file is replaced only after Yes; any other answer leaves it untouched. When
    // there is no file, nothing is asked.
    if (QFileInfo::exists(put) &&
        msgBox(QStringLiteral("Postoji tabela IOPPDOsnov.xml da li želite da je prepišete sa novom"),
               Stil::YesNo | Stil::Question, QStringLiteral("Izvoz Šifarnika osnova isplate")) != Odgovor::Yes)
        return;
    kovra::core::izvrsiUzPrijavu(QStringLiteral("IzvozIOPPDOsnov"), [&] { IzvozIOPPDOsnov(*kovra::core::plateConn(), put); });
}

void FrmIOPPDOsnov::Import()
{
    const QString put = putanjaRazmeneOsnova();
    kovra::core::izvrsiUzPrijavu(QStringLiteral("UvozIOPPDOsnov"), [&] {
        auto &c = *kovra::core::plateConn();
        QString ishod;
        // The exchange file decides the source: when it exists its bases are merged and the counts
        // of added and changed ones are logged, otherwise the default bases are seeded. An
        // exception in either branch skips the log entry below.
        if (QFileInfo::exists(put)) {
            const IshodUvoza u = UvozIOPPDOsnov(c, put, true);
            ishod = QStringLiteral("dodato %1, izmenjeno %2").arg(u.dodato).arg(u.izmenjeno);
        } else {
            seedDefaultBases(c, prvaOpstinaDoprinosa(c));
            ishod = QStringLiteral("podrazumevani osnovi");
        }
        // The rates of the bases change: the trail keeps who did it.
        kovra::core::zapisiUDnevnik(QStringLiteral("Uvoz šifarnika osnova isplate"), ishod);
    });
    ponovoOtvori();
}

void FrmIOPPDOsnov::KreirajDoprinose()
{
    if (!m_rs || m_rs->bof() || m_rs->eof())
        return;
    if (msgBox(QStringLiteral("Formiranje veze u tabeli doprinosa za rekapitulaciju i virmane"),
               Stil::YesNo | Stil::Question, QStringLiteral("Ioppd")) != Odgovor::Yes)
        return;
    // The basis is taken from the current row before anything is written, because the requery at
    // the end may move the position.
    const int id = int(m_rs->value(QStringLiteral("OsnovID")).toInt());
    kovra::core::izvrsiUzPrijavu(QStringLiteral("PrepisUDoprinose"), [&] {
        auto &c = *kovra::core::plateConn();
        // Basis 1 only receives the fixed code '003' and ends without a message; every other basis
        // goes through PrepisUDoprinose.
        if (id == 1) {
            c.execute("UPDATE IOPPDOsnov SET KontirId = '003' WHERE OsnovID = 1");
        } else {
            PrepisUDoprinose(c, id);
            msgBox(QStringLiteral("Završeno "), Stil::Information);
        }
    });
    ponovoOtvori();
}

} // namespace kovra::returns
