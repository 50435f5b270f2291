/*
 * Fills a monthly form for the current run, shows the result for correction and prints it. otvori
 * maps the form code to a fill, a query and a grid layout: one record turned into a list of
 * captions and values, or ordinary rows for OZ. The payment year and month read from the run's
 * header must be set before the OPD queries, which use them as the key. Stampa stores the pending
 * edit, picks the report and its data and hands both to the report window. Leaving any other way
 * discards the edit, since done cancels it and closes the recordset.
 */
#include "FrmObrazac.h"

#include "FrmOPD1ev.h"
#include "Obrasci.h"
#include "ObrasciPomoc.h"
#include "schema/FormTableSetup.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RowAsListModel.h"
#include "platform/db/Connection.h"
#include "platform/db/RecordsetModel.h"
#include "platform/types/Error.h"
#include "reports/FrmIzvestaji.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kovra::forms_monthly {

namespace Stil = kovra::core::Stil;
using kovra::datagrid::DataGrid;
using kovra::datagrid::RowAsListModel;
using kovra::db::Connection;

namespace {

// Throws instead of returning null; the uses in otvori and Stampa lie inside their try blocks,
// which report the error.
Connection &conn()
{
    Connection *c = kovra::core::plateConn();
    if (!c)
        throw kovra::Error(0, QStringLiteral("Baza podataka nije otvorena"));
    return *c;
}

// The columns each form shows, in order; the captions where the form names
// a column otherwise.
const QStringList kOpd1 = {"Godina", "Mesec", "OvlasteniRadnik", "PIBRadnika", "PeriodOd", "PeriodDo", "Bruto",
                           "Zarade", "Naknade", "OstalaLP", "BrRadnika", "BrRadnika2", "Porez", "PIO", "Zdravstvo",
                           "Nezaposleni", "PIO1", "Zdravstvo1", "Nezaposleni1", "Naknada1", "Prirez", "FondRada",
                           "FondInvalidi"};
// Compared with kOpd1 this list adds the cumulative and earlier periods and taxes, such as
// PeriodOdUK and PorezPre, and leaves out the head counts, Prirez and the two funds.
const QStringList kOpd1Stari = {"Godina", "Mesec", "OvlasteniRadnik", "PIBRadnika", "PeriodOd", "PeriodDo",
                                "PeriodOdUK", "PeriodDoUK", "PeriodOdPre", "PeriodDoPre", "Bruto", "Zarade",
                                "Naknade", "Dodaci", "OstalaLP", "PorezUK", "PorezPre", "PorezZaUplatu", "PIO",
                                "Zdravstvo", "Nezaposleni", "PIO1", "Zdravstvo1", "Nezaposleni1", "Naknada1"};
// The short list serves the code OPDN1. The code OPD1N reads the same table with kOpd1, so the
// table OPDN1 needs those columns too.
const QStringList kOpdn1Kratki = {"Godina", "Mesec", "OvlasteniRadnik", "PIBRadnika", "PeriodOd", "PeriodDo",
                                  "Bruto", "Zarade", "Naknade", "PIO", "Zdravstvo", "Nezaposleni"};
// Each box as the printed form names its row.
const QHash<QString, QString> kNatpisi = {
    {"Godina", "Godina"},
    {"Mesec", "Mjesec"},
    {"OvlasteniRadnik", "Ovlašćeno lice - ime i prezime"},
    {"PIBRadnika", "Ovlašćeno lice - JMB / PIB"},
    {"PeriodOd", "Period od"},
    {"PeriodDo", "Period do"},
    {"PeriodOdUK", "Period ukupno od"},
    {"PeriodDoUK", "Period ukupno do"},
    {"PeriodOdPre", "Period prethodno od"},
    {"PeriodDoPre", "Period prethodno do"},
    {"Bruto", "Bruto lična primanja - ukupno"},
    {"Zarade", "Zarade"},
    {"Naknade", "Naknade zarada (bolovanje, porodiljsko odsustvo)"},
    {"Dodaci", "Dodaci"},
    {"OstalaLP", "Ostala lična primanja (regres, topli obrok, prevoz)"},
    {"BrRadnika", "Prosječan broj zaposlenih"},
    {"BrRadnika2", "Najveći broj zaposlenih u mjesecu"},
    {"Porez", "Porez na dohodak fizičkih lica"},
    {"PorezUK", "Porez - ukupno od početka kumulacije"},
    {"PorezPre", "Porez plaćen pri ranijim isplatama"},
    {"PorezPlacen", "Porez plaćen"},
    {"PorezZaUplatu", "Porez za uplatu"},
    {"Prirez", "Prirez porezu na dohodak"},
    {"PIO", "Doprinos za PIO - na teret zaposlenog"},
    {"Zdravstvo", "Doprinos za zdravstveno osiguranje - na teret zaposlenog"},
    {"Nezaposleni", "Doprinos za osiguranje od nezaposlenosti - na teret zaposlenog"},
    {"PIO1", "Doprinos za PIO - na teret poslodavca"},
    {"Zdravstvo1", "Doprinos za zdravstveno osiguranje - na teret poslodavca"},
    {"Nezaposleni1", "Doprinos za osiguranje od nezaposlenosti - na teret poslodavca"},
    {"Naknada1", "Prirez po rekapitulaciji obračuna"},
    {"FondRada", "Doprinos Fondu rada"},
    {"FondInvalidi", "Posebni doprinos za zapošljavanje lica sa invaliditetom"},
};

// Column and table names come from the constants of this code and are put into the text; year and
// month stay placeholders, to be bound in that order.
QString upit(const QStringList &kolone, const QString &tabela)
{
    // The key columns come along so that a changed cell can be saved.
    return QStringLiteral("SELECT %1 FROM %2 WHERE Godina = ? AND Mesec = ?").arg(kolone.join(QStringLiteral(", ")), tabela);
}

// The reports take a rate as a whole number: 9.00 becomes "9".
QString stopa(kovra::Money m)
{
    return QString::number(m.toDouble(), 'f', 0);
}

} // namespace

const QHash<QString, QString> &FrmObrazac::natpisiOPD1() { return kNatpisi; }

// A function set here receives the opened window in place of exec, so the form can be driven
// without a modal loop.
std::function<void(FrmObrazac &)> &FrmObrazac::testSkripta()
{
    static std::function<void(FrmObrazac &)> f;
    return f;
}

FrmObrazac::FrmObrazac(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmObrazac"));
    setWindowTitle(QStringLiteral("Obrazac "));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *lay = new QHBoxLayout(this);
    m_grid = new DataGrid(this);
    m_grid->setCaption(QStringLiteral("Podaci za obrazac"));
    m_grid->setAllowAddNew(false);
    m_grid->setAllowDelete(false);
    m_grid->setAllowUpdate(true);
    lay->addWidget(m_grid, 1);

    auto *panel = new QVBoxLayout;
    auto *stampa = new QPushButton(QStringLiteral("&Stampa"), this);
    stampa->setToolTip(QStringLiteral("Stampa obrasca "));
    auto *blanko = new QPushButton(QStringLiteral("Stampa &Blanko"), this);
    blanko->setToolTip(QStringLiteral("Stampa nepopunjenog obrasca"));
    m_okreni = new QCheckBox(QStringLiteral("Okreni"), this);
    m_okreni->setToolTip(QStringLiteral("Štampaj obrazac po širini papira (Landscape)"));
    // Shown only for the older OPD1 layout, the one case in which Stampa reads it.
    m_okreni->hide();
    auto *izlaz = new QPushButton(QStringLiteral("&Izlaz"), this);
    izlaz->setToolTip(QStringLiteral("Zatvori masku i odustani od štampe"));
    m_porezi = new QPushButton(QStringLiteral("&Porezi"), this);
    m_porezi->setToolTip(QStringLiteral("Evidencija prethodno placenog poreza za OPD1 obrazac"));
    // otvori shows the button for the OPD1 and OPD1-N forms; OZ and UZ leave it hidden.
    m_porezi->hide();
    for (QWidget *w : {static_cast<QWidget *>(stampa), static_cast<QWidget *>(blanko), static_cast<QWidget *>(m_okreni)})
        panel->addWidget(w);
    panel->addStretch(1);
    panel->addWidget(m_porezi);
    panel->addWidget(izlaz);
    lay->addLayout(panel);

    connect(stampa, &QPushButton::clicked, this, [this] { Stampa(false); });
    connect(blanko, &QPushButton::clicked, this, [this] { Stampa(true); });
    connect(izlaz, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(m_porezi, &QPushButton::clicked, this, &FrmObrazac::Porezi);
    setMinimumSize(640, 480);
}

FrmObrazac::~FrmObrazac() = default;

void FrmObrazac::Prikaz(const QString &kod, QWidget *owner)
{
    FrmObrazac w(owner ? owner : kovra::core::roditeljDijaloga());
    // A form that failed to open has already told the operator why, so the window ends here
    // unseen.
    if (!w.otvori(kod))
        return;
    if (testSkripta()) {
        testSkripta()(w);
        return;
    }
    w.exec();
}

bool FrmObrazac::otvoriUpit(const QString &sql)
{
    m_rs = kovra::db::Recordset::create();
    // Both members must have been set from the run's header; they fill Godina and Mesec in the
    // order of the placeholders. Failure comes as an exception, so the result is true whenever the
    // call returns.
    m_rs->open(sql, &conn(), kovra::db::LockType::Optimistic, {m_godinaIsplate, m_mesecIsplate});
    return true;
}

// Chains recordset, table model and list model, so that each field of the record becomes a grid
// line with its caption and value. Edits travel back along the same chain to the recordset.
void FrmObrazac::poveziTransponovano()
{
    m_model = new kovra::db::RecordsetModel(this);
    m_model->setRecordset(m_rs);
    m_lista = new RowAsListModel(this);
    // Only record 0 is shown, so the query must put the wanted record first.
    m_lista->setSource(m_model, 0);
    m_lista->setCaptions(kNatpisi);
    m_grid->clearColumns();
    auto *polje = m_grid->addColumn(QStringLiteral("Polje"), RowAsListModel::fieldHeader());
    // The captions are not data; only the value column may be edited.
    polje->setLocked(true);
    // The form's longest row caption whole.
    int sirina = 200;
    // The widest caption plus 24 pixels, but never under 200: a caption of 300 pixels gives a
    // column of 324.
    for (const QString &n : kNatpisi)
        sirina = qMax(sirina, m_grid->fontMetrics().horizontalAdvance(n) + 24);
    polje->setWidth(sirina);
    auto *vrijednost = m_grid->addColumn(QStringLiteral("Vrednost"), RowAsListModel::valueHeader());
    vrijednost->setWidth(220);
    vrijednost->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The two columns are held before the model is set, so that they stay in place when it is
    // attached.
    m_grid->holdFields();
    m_grid->setModel(m_lista);
}

// Lays the records out as ordinary rows. The model is set first, because the loop aligns the
// columns the grid has after that.
void FrmObrazac::poveziPoRedovima()
{
    m_model = new kovra::db::RecordsetModel(this);
    m_model->setRecordset(m_rs);
    m_grid->setModel(m_model);
    for (int i = 0; i < m_grid->columnCount(); ++i)
        m_grid->column(i)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Returns false only after a message. Within each form the fill runs before the query, so the grid
// opens on the freshly computed values.
bool FrmObrazac::otvori(const QString &kodObrasca)
{
    m_kod = kodObrasca;
    m_stari = false;
    // OPD1st is not a form of its own: it becomes OPD1 with m_stari set, and the later branches
    // test only those two.
    if (m_kod == QLatin1String("OPD1st")) {
        m_kod = QStringLiteral("OPD1");
        m_stari = true;
        m_okreni->show();
    }
    auto greska = [&] {
        kovra::core::Poruka(QStringLiteral("Nemoguce otvaranje tabele za stampu obrasca ") + m_kod, Stil::Critical);
        return false;
    };
    // A fill with failed steps gives a warning but does not stop the form; the operator sees and
    // can correct what was filled.
    auto upozori = [&](const IshodObrasca &ishod, const QString &obrazac) {
        if (!ishod.uspeh())
            kovra::core::Poruka(ishod.upozorenje(obrazac), Stil::Exclamation);
    };
    try {
        auto &c = conn();
        m_broj = kovra::calc::engine().TekuciObracun();
        const detail::Zaglavlje z = detail::ucitajZaglavlje(c, m_broj);
        // The rows are keyed by the period of payment, which need not be the month the run was
        // calculated for.
        m_godinaIsplate = z.uGodini;
        m_mesecIsplate = z.uMesecu;
        if (m_kod == QLatin1String("OPD1")) {
            // This inner try keeps a failed upgrade away from the outer catch, which would refuse
            // the whole form.
            try {
                upgradeOpd1(c);
            } catch (const kovra::Error &) {
                // An older table that cannot take the columns shows what it has.
            }
            // The two layouts share the table OPD1 but have separate fills; the same flag picks
            // the matching column list below.
            upozori(m_stari ? PopuniOPD1Stari(c, m_broj) : PopuniOPD1(c, m_broj), QStringLiteral("OPD1"));
            otvoriUpit(upit(m_stari ? kOpd1Stari : kOpd1, QStringLiteral("OPD1")));
            poveziTransponovano();
            setWindowTitle(QStringLiteral("Obrazac OPD1"));
            m_porezi->show();
        } else if (m_kod == QLatin1String("OPDN1") || m_kod == QLatin1String("OPD1N")) {
            // The table has to be there before the fill writes to it.
            ensureOpdn1(c);
            upozori(PopuniOPDN1(c, m_broj, false), QStringLiteral("OPD1-N"));
            otvoriUpit(upit(m_kod == QLatin1String("OPDN1") ? kOpdn1Kratki : kOpd1, QStringLiteral("OPDN1")));
            poveziTransponovano();
            setWindowTitle(m_kod == QLatin1String("OPDN1") ? QStringLiteral("Obrazac OPDN1") : QStringLiteral("Obrazac OPD1-N"));
            m_porezi->show();
        } else if (m_kod == QLatin1String("OZ")) {
            // OZ cannot be computed without groups. An empty Koef gets one blank row for the
            // operator to complete, and the form does not open; on the next try the count is 1 and
            // the fill goes ahead.
            if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM Koef")).toInt() == 0) {
                c.execute(QStringLiteral("INSERT INTO Koef (Grupa) VALUES (NULL)"));
                kovra::core::Poruka(QStringLiteral("Nemate definisane koeficijente za obracun po kvalifikacijama. Udjite u "
                                                   "maticne podatke pa izaberite stavku koeficijenti i upisite potrebne "
                                                   "podatke"),
                                    Stil::Information);
                return false;
            }
            upozori(PopuniOZ(c, m_broj), QStringLiteral("OZ"));
            m_rs = kovra::db::Recordset::create();
            // ID is read along with the shown columns and then hidden, as it is of no use to the
            // operator.
            m_rs->open(QStringLiteral("SELECT Grupa, koefic, brrad, izn, ID FROM Koef ORDER BY Grupa"), &c,
                       kovra::db::LockType::Optimistic);
            poveziPoRedovima();
            if (auto *id = m_grid->columnByField(QStringLiteral("ID")))
                id->setVisible(false);
            setWindowTitle(QStringLiteral("Obrazac OZ"));
        } else if (m_kod == QLatin1String("UZ")) {
            setWindowTitle(QStringLiteral("Obrazac UZ"));
            upozori(PopuniUZ(c, m_broj), QStringLiteral("UZ"));
            m_rs = kovra::db::Recordset::create();
            // The list layout shows only the first record, so with this order it is the one with
            // the lowest ID.
            m_rs->open(QStringLiteral("SELECT * FROM UZ ORDER BY ID"), &c, kovra::db::LockType::Optimistic);
            poveziTransponovano();
        }
    } catch (const kovra::Error &e) {
        kovra::core::PrijaviGresku(QStringLiteral("frmObrazac.Prikaz"), e.number(), e.description(), true, false);
        return greska();
    }
    return true;
}

// The editor is closed first, so that text still being typed becomes part of the row's pending
// edit and is stored with it. Throws when the row cannot be stored.
void FrmObrazac::sacuvajIzmjenu()
{
    if (m_grid->isEditing())
        m_grid->setEditActive(false);
    if (m_rs && m_rs->isOpen() && !m_rs->bof() && !m_rs->eof() && m_rs->editMode() != kovra::db::EditMode::None)
        m_rs->update();
}

// Prints the form, or its empty version when blanko is true. The report name doubles as the
// success flag: it stays empty when preparing the data failed.
void FrmObrazac::Stampa(bool blanko)
{
    try {
        // The edit must be in the table before ponovo reads it again, or the print would show the
        // old values. If it cannot be stored, printing is given up and the window stays open for a
        // correction.
        sacuvajIzmjenu();
    } catch (const kovra::Error &e) {
        kovra::core::PrijaviGresku(QStringLiteral("frmObrazac.Stampa"), e.number(), e.description(), true, true);
        return;
    }
    // The report window belongs to this window's parent, because this one lives on the stack of
    // Prikaz and would take a child down with it.
    QWidget *vlasnik = parentWidget();
    auto *izv = new kovra::reports::FrmIzvestaji(vlasnik);
    hide();
    // A filled OZ or UZ prints from the window's own recordset; the filled OPD forms replace it
    // through ponovo.
    kovra::db::RecordsetPtr podaci = m_rs;
    QString ime;
    const auto &stope = kovra::calc::engine().stope();
    auto stopePoreza = [&] {
        izv->ParametarDodaj(QStringLiteral("cStopa1"), stopa(stope.PorezStopa1));
        izv->ParametarDodaj(QStringLiteral("cStopa2"), stopa(stope.PorezStopa2));
        izv->ParametarDodaj(QStringLiteral("cStopa3"), stopa(stope.PorezStopa3));
    };
    // Reads the whole record again, since the window's query holds just the columns it shows. Both
    // tables share the key, so only the name changes.
    auto ponovo = [&](const QString &tabela) {
        podaci = kovra::db::Recordset::create();
        podaci->open(QStringLiteral("SELECT * FROM %1 WHERE Godina = ? AND Mesec = ?").arg(tabela), &conn(),
                     kovra::db::LockType::ReadOnly, {m_godinaIsplate, m_mesecIsplate});
    };
    try {
        const auto &eng = kovra::calc::engine();
        // This text takes month and year from the engine, not the payment period that keys the
        // rows; only OZ and UZ pass it on.
        const QString uslov = QStringLiteral("za mjesec: %1   %2 godine").arg(eng.MesecObracuna(), eng.GodinaObracuna());
        if (m_kod == QLatin1String("OPD1")) {
            if (blanko) {
                ime = QStringLiteral("OPD1-2010bl");
            } else {
                ponovo(QStringLiteral("OPD1"));
                // The older layout names the rates of its groups too.
                stopePoreza();
                // The current layout has one report; the older one has two, and the Okreni box
                // picks the landscape OPD1NoviL over OPD1.
                ime = !m_stari ? QStringLiteral("OPD1-2010")
                               : (m_okreni->isChecked() ? QStringLiteral("OPD1NoviL") : QStringLiteral("OPD1"));
            }
        } else if (m_kod == QLatin1String("OPDN1")) {
            if (blanko) {
                ime = QStringLiteral("OPDN1bl");
            } else {
                ponovo(QStringLiteral("OPDN1"));
                ime = QStringLiteral("OPDN1");
            }
        } else if (m_kod == QLatin1String("OPD1N")) {
            // Set before the blank test, so the empty OPD1-N carries the rates as well, unlike the
            // empty OPD1.
            stopePoreza();
            if (blanko) {
                ime = QStringLiteral("OPD1-Nbl");
            } else {
                ponovo(QStringLiteral("OPDN1"));
                ime = QStringLiteral("OPD1-N");
            }
        } else if (m_kod == QLatin1String("OZ") || m_kod == QLatin1String("UZ")) {
            izv->UslovDokumenta = uslov;
            if (m_kod == QLatin1String("OZ")) {
                const auto rs = conn().query(QStringLiteral("SELECT Minimalac, Osnovica FROM Obracun0 WHERE Broj = ?"),
                                             {int(m_broj)});
                // Without a row for the run both parameters are left out and the report is still
                // shown.
                if (!rs->eof()) {
                    izv->ParametarDodaj(QStringLiteral("ocrOKU"), rs->value("Minimalac"));
                    izv->ParametarDodaj(QStringLiteral("ocrPOSL"), rs->value("Osnovica"));
                }
            }
            // The report name follows the code: OZ filled, OZbl blank.
            ime = m_kod + (blanko ? QStringLiteral("bl") : QString());
            if (blanko)
                podaci.reset();
        }
    } catch (const kovra::Error &e) {
        kovra::core::PrijaviGresku(QStringLiteral("frmObrazac.Stampa"), e.number(), e.description(), true, true);
        // An empty name makes the code below release the report window instead of showing it, and
        // drops a name chosen before the error.
        ime.clear();
    }
    m_poslednjiIzvestaj = ime;
    if (!ime.isEmpty())
        izv->Prikaz(ime, podaci, {}, kovra::core::state().FajlIzvestaja, false, false, 0);
    else
        izv->deleteLater();
    // Runs after a failed preparation too: the window was hidden above, so it must be closed here
    // in either case.
    done(QDialog::Accepted);
}

void FrmObrazac::Porezi()
{
    FrmOPD1ev::Prikaz(this);
}

// QDialog sends accept and reject through done, so overriding it settles the recordset for both.
// Stampa has stored its edit by then; for other exits the edit still pending is dropped.
void FrmObrazac::done(int r)
{
    try {
        // The cell editor is closed first, so its text joins the pending edit and is cancelled
        // with it.
        if (m_grid->isEditing())
            m_grid->setEditActive(false);
        if (m_rs && m_rs->isOpen()) {
            if (!m_rs->bof() && !m_rs->eof() && m_rs->editMode() != kovra::db::EditMode::None)
                m_rs->cancelUpdate();
            // The edit has to be settled before the close. An error here is swallowed, so that the
            // dialog still ends through the base call below.
            m_rs->close();
        }
    } catch (const kovra::Error &) {
    }
    QDialog::done(r);
}

} // namespace kovra::forms_monthly
