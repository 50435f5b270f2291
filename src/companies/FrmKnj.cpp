/*
 * Lets the operator choose a company and a working year, and leaves the result in Knjigovodstvo,
 * godina, KonekcijaGod and OK as well as in the shared state. Prikaz() opens the company list over
 * the system connection; each change of the code box runs traziSifru(), whose result goes through
 * stanjeDugmadi() to load the years, and stanjeGodine() compares the typed year with them. izbor()
 * accepts only when VidiGodinu() confirms the year. The code search, the grid and sifraReda()
 * share one recordset cursor, so whatever moves it also changes which company is chosen.
 */
#include "FrmKnj.h"

#include "NewCompany.h"
#include "NewYear.h"

#include "core/CoreState.h"
#include "core/DbUtil.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/ListUtil.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "core/UiUtil.h"
#include "companies/schema/CompaniesTables.h"

#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/Schema.h"
#include "platform/db/Transaction.h"
#include "platform/types/Error.h"

#include <QApplication>
#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace kovra::companies {

using kovra::Value;
using namespace kovra::core;

namespace {
// Holds the suggested year outside any window, so it can be set before the window exists.
QString &predlozena()
{
    static QString g;
    return g;
}
} // namespace

// The suggestion serves the next successful opening in Prikaz(), which clears it after use; an
// empty one means the current calendar year.
void FrmKnj::predloziGodinu(const QString &godina) { predlozena() = godina; }

FrmKnj::FrmKnj(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmKnj"));
    setWindowTitle(QStringLiteral("Izbor korisnika"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    auto *lay = new QVBoxLayout(this);
    // The dialog follows the size its layout asks for, so it grows when the lower part is shown
    // and cannot be resized by hand.
    lay->setSizeConstraint(QLayout::SetFixedSize);

    auto *traka = new QGridLayout;
    auto *lblKnj = new QLabel(QStringLiteral("Knjigovodstvo:"), this);
    m_knj = new QLineEdit(this);
    m_knj->setToolTip(QStringLiteral("Šifra knjigovodstva (komitenta) za koga otvarate bazu podataka"));
    m_knj->setMinimumWidth(fontMetrics().averageCharWidth() * 14);
    lblKnj->setBuddy(m_knj);
    m_uvecaj = new QPushButton(QStringLiteral("*"), this);
    m_uvecaj->setToolTip(QStringLiteral("Prikaži listu korisnika"));
    m_uvecaj->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("**")) * 3);
    auto *lblGod = new QLabel(QStringLiteral("Godina:"), this);
    m_godina = new QLineEdit(this);
    m_godina->setMaxLength(4);
    m_godina->setToolTip(QStringLiteral("Godina u kojoj se radi"));
    m_godina->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("20000")) * 2);
    lblGod->setBuddy(m_godina);
    m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
    m_ok = new QPushButton(QStringLiteral("Izbor"), this);
    m_ok->setDefault(false);
    traka->addWidget(lblKnj, 0, 0);
    traka->addWidget(m_knj, 0, 1);
    traka->addWidget(m_uvecaj, 0, 2);
    traka->addWidget(lblGod, 0, 3);
    traka->addWidget(m_godina, 0, 4);
    traka->addWidget(m_cancel, 0, 5);
    traka->addWidget(m_ok, 0, 6);
    traka->setColumnMinimumWidth(3, fontMetrics().averageCharWidth() * 8);
    lay->addLayout(traka);

    m_donji = new QWidget(this);
    auto *d = new QVBoxLayout(m_donji);
    d->setContentsMargins(0, 0, 0, 0);
    auto *linija = new QFrame(m_donji);
    linija->setFrameShape(QFrame::HLine);
    linija->setFrameShadow(QFrame::Sunken);
    d->addWidget(linija);
    auto *filt = new QHBoxLayout;
    m_filter = new QLineEdit(m_donji);
    m_filter->setToolTip(QStringLiteral("Unesite deo naziva firme za filtriranje korisnika"));
    m_filter->setPlaceholderText(QStringLiteral("Deo naziva firme"));
    m_sve = new QPushButton(QStringLiteral("Sve"), m_donji);
    m_sve->setToolTip(QStringLiteral("Prikaži sve korisnike - aktivne i neaktivne"));
    filt->addWidget(m_filter, 1);
    filt->addWidget(m_sve);
    d->addLayout(filt);
    auto *sredina = new QHBoxLayout;
    m_grid = new kovra::datagrid::DataGrid(m_donji);
    m_grid->setObjectName(QStringLiteral("lista"));
    m_grid->setMinimumSize(fontMetrics().averageCharWidth() * 60, fontMetrics().height() * 14);
    m_lstGodine = new QListWidget(m_donji);
    m_lstGodine->setToolTip(QStringLiteral("Lista otvorenih godina za trenutno aktivnog korisnika"));
    m_lstGodine->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("20000")) * 2 + 20);
    sredina->addWidget(m_grid, 1);
    sredina->addWidget(m_lstGodine);
    d->addLayout(sredina);
    auto *dugmad = new QHBoxLayout;
    m_podaci = new QPushButton(QStringLiteral("&Podaci firme"), m_donji);
    m_podaci->setToolTip(QStringLiteral("Izmena osnovnih podataka za korisnika koji je izabran"));
    m_novi = new QPushButton(QStringLiteral("&Novi korisnik"), m_donji);
    m_novi->setToolTip(QStringLiteral("Kreiraj novog korisnika i novu bazu podataka za tekuću godinu."));
    m_otvoriGodinu = new QPushButton(QStringLiteral("Otvori &Godinu"), m_donji);
    m_otvoriGodinu->setToolTip(QStringLiteral("Kreiraj bazu podataka za novu poslovnu godinu"));
    // Stays off until stanjeGodine() or VidiGodinu() finds that the chosen year has no database.
    m_otvoriGodinu->setEnabled(false);
    m_lblGodina = new QLabel(m_donji);
    m_lblGodina->setObjectName(QStringLiteral("lblGodina"));
    dugmad->addWidget(m_podaci);
    dugmad->addWidget(m_novi);
    dugmad->addStretch();
    dugmad->addWidget(m_lblGodina);
    dugmad->addWidget(m_otvoriGodinu);
    d->addLayout(dugmad);
    // The window starts with the upper row alone; prikaziListu() or a year without a database
    // brings up the rest.
    m_donji->hide();
    lay->addWidget(m_donji);

    // No button becomes the default one as the focus moves, which leaves Enter free for
    // keyPressEvent() to step through the fields.
    for (QPushButton *b : {m_uvecaj, m_cancel, m_ok, m_sve, m_podaci, m_novi, m_otvoriGodinu})
        b->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, &FrmKnj::izbor);
    connect(m_uvecaj, &QPushButton::clicked, this, &FrmKnj::prikaziListu);
    connect(m_sve, &QPushButton::clicked, this, &FrmKnj::promeniSve);
    connect(m_podaci, &QPushButton::clicked, this, &FrmKnj::podaciFirme);
    connect(m_novi, &QPushButton::clicked, this, [this] {
        if (msgBox(QStringLiteral("Otvaranje novog knjigovodstva u tekućoj godini: ") + m_godina->text(),
                   Stil::YesNo | Stil::Question | Stil::DefaultButton2, QStringLiteral("Novi korisnik"))
            == Odgovor::Yes)
            noviKorisnik();
    });
    connect(m_otvoriGodinu, &QPushButton::clicked, this, &FrmKnj::otvoriGodinu);
    connect(m_knj, &QLineEdit::textChanged, this, [this] { traziSifru(); });
    connect(m_godina, &QLineEdit::textChanged, this, [this] { stanjeGodine(); });
    // Upper-casing waits until editing ends, so the caret does not jump while typing. The setText
    // starts the search again, but that ignores case and finds the same row.
    connect(m_knj, &QLineEdit::editingFinished, this, [this] {
        if (!m_knj->text().isEmpty() && m_knj->text() != m_knj->text().toUpper())
            m_knj->setText(m_knj->text().toUpper());
    });
    connect(m_filter, &QLineEdit::textChanged, this, [this] { primeniFilter(); });
    // The year box holds the choice; a click in the list only fills it, and its textChanged then
    // refreshes the button through stanjeGodine().
    connect(m_lstGodine, &QListWidget::itemClicked, this, [this](QListWidgetItem *i) { m_godina->setText(i->text()); });
    connect(m_grid, &kovra::datagrid::DataGrid::currentRowChanged, this, [this](int) {
        // Only the operator's own moves in the grid change the code; the
        // code search moves the list too.
        const QWidget *f = QApplication::focusWidget();
        if (!f || !(f == m_grid || m_grid->isAncestorOf(f)) || m_uKodu || !m_lista || m_lista->eof() || m_lista->bof())
            return;
        m_knj->setText(m_lista->value(QStringLiteral("Sifra")).toString());
    });
    // eventFilter() gets events only from these four widgets, so a key rule for another one needs
    // it added here too.
    for (QWidget *w : {static_cast<QWidget *>(m_knj), static_cast<QWidget *>(m_godina), static_cast<QWidget *>(m_filter),
                       static_cast<QWidget *>(m_grid)})
        w->installEventFilter(this);
}

// Prikaz() unbinds and closes on its normal way out; this covers its early return after an error.
// The grid is released before the recordset it shows is closed.
FrmKnj::~FrmKnj()
{
    vezi(false);
    kovra::db::closeRecordset(m_lista);
}

std::function<void(FrmKnj &)> &FrmKnj::testSkripta()
{
    static std::function<void(FrmKnj &)> s;
    return s;
}

// isHidden() is what decides: once show() was called on the lower part this is true even if the
// dialog itself is not on screen, as when a test script drives it.
bool FrmKnj::listaPrikazana() const { return m_donji->isVisible() || !m_donji->isHidden(); }

void FrmKnj::vezi(bool da)
{
    kovra::datagrid::bindRecordset(m_grid, da ? m_lista : nullptr);
    if (da)
        sakrijKolone();
}

// Only the code and the name are shown, and the active flag when inactive companies are listed
// too. Hidden columns stay in the recordset; izbor() reads Baza from there.
void FrmKnj::sakrijKolone()
{
    for (int i = 0; i < m_grid->columnCount(); ++i) {
        auto *c = m_grid->column(i);
        const QString f = c->dataField();
        const bool vidljiva = f.compare(QLatin1String("Sifra"), Qt::CaseInsensitive) == 0
                              || f.compare(QLatin1String("Firma"), Qt::CaseInsensitive) == 0
                              || (!m_samoAktivni && f.compare(QLatin1String("Aktivno"), Qt::CaseInsensitive) == 0);
        c->setVisible(vidljiva);
        if (f.compare(QLatin1String("Firma"), Qt::CaseInsensitive) == 0)
            c->setWidth(fontMetrics().averageCharWidth() * 42);
    }
}

// Runs the stored query afresh and tries to stand on the given code. It throws when the system
// connection cannot be had, so callers have to catch kovra::Error.
void FrmKnj::ponovoOtvoriListu(const QString &sifra)
{
    vezi(false);
    kovra::db::closeRecordset(m_lista);
    OtvoriSistemskuKonekciju();
    if (!state().sysConn)
        throw kovra::Error(kovra::ErrNo::ObjectClosed, QStringLiteral("Sistemska baza podataka nije otvorena."));
    m_lista = kovra::db::Recordset::create();
    m_lista->open(m_upit.sql, state().sysConn.get(), kovra::db::LockType::Optimistic, m_upit.parametri);
    // The filter goes on before the search below, because it decides which rows the cursor can
    // reach.
    primeniFilter();
    if (!sifra.isEmpty() && !m_lista->isEmptySet()) {
        m_lista->moveFirst();
        // This compares the whole code and its case, unlike the prefix search of traziSifru(). A
        // code not found leaves the cursor past the end, so it is put back on the first row.
        while (!m_lista->eof() && m_lista->value(QStringLiteral("Sifra")).toString() != sifra)
            m_lista->moveNext();
        if (m_lista->eof())
            m_lista->moveFirst();
    }
    vezi(true);
    // The code box finds its row in the new list (or none).
    traziSifru();
}

// Covers the whole life of the choice: open the list, fill the boxes, run the window, close
// everything. Callers read OK and the result members afterwards.
void FrmKnj::Prikaz(const UpitFirmi &upit, const QString &sifra)
{
    m_upit = upit;
    // Kept because izbor() sets the working year before it knows whether that year has a database;
    // a cancelled window has to put the old values back.
    m_staraSifra = poslodavac().FirmaSifraKnj;
    m_staraGodina = poslodavac().RadnaGodina;
    Knjigovodstvo = sifra;
    godina = poslodavac().RadnaGodina;
    m_samoAktivni = true;
    try {
        ponovoOtvoriListu(sifra);
    } catch (const kovra::Error &e) {
        PrijaviGresku(QStringLiteral("frmKnj.Prikaz"), e.number(), e.description(), true, true);
        return;
    }
    // The code box: the preselected code, else the first active company.
    if (const auto *col = m_lista->fieldIndex(QStringLiteral("Sifra")) >= 0
                              ? &m_lista->fieldInfo(m_lista->fieldIndex(QStringLiteral("Sifra")))
                              : nullptr;
        col && col->definedSize > 0)
        m_knj->setMaxLength(col->definedSize);
    // The cursor still stands where ponovoOtvoriListu() left it, so with no code given the first
    // row of the filtered list supplies one.
    QString pocetna = sifra;
    if (pocetna.isEmpty() && !m_lista->isEmptySet() && !m_lista->eof())
        pocetna = m_lista->value(QStringLiteral("Sifra")).toString();
    m_knj->setText(pocetna);
    traziSifru();
    // Set after the code search, so the years of the company are already loaded when textChanged
    // makes stanjeGodine() compare this one with them.
    m_godina->setText(predlozena().isEmpty() ? QString::number(QDate::currentDate().year()) : predlozena());
    predlozena().clear();
    if (testSkripta()) {
        testSkripta()(*this);
    } else {
        adjustSize();
        exec();
    }
    // The order matters: the grid lets go of the list, the list is closed, and only then the
    // connection it was opened on.
    vezi(false);
    kovra::db::closeRecordset(m_lista);
    ZatvoriKonekciju(state().sysConn);
    if (!OK) {
        poslodavac().FirmaSifraKnj = m_staraSifra;
        poslodavac().RadnaGodina = m_staraGodina;
    }
}

// A code that matches no row is a candidate for a new company, so "Novi korisnik" is on exactly
// when the other two buttons are off.
void FrmKnj::stanjeDugmadi(bool nadjena)
{
    // Must be set before PrikazGodina(), since sifraReda() returns nothing while it is false.
    m_nadjena = nadjena;
    m_ok->setEnabled(nadjena);
    m_podaci->setEnabled(nadjena);
    m_novi->setEnabled(!nadjena);
    if (nadjena) {
        PrikazGodina();
    } else {
        // Both go together: m_godine is what stanjeGodine() checks, the list is what the operator
        // sees.
        m_lstGodine->clear();
        m_godine.clear();
    }
    stanjeGodine();
}

// A year of the company without a database is said at once, and the button
// that makes one is on: the clerk need not press "Izbor" to find it.
void FrmKnj::stanjeGodine()
{
    const QString g = m_godina->text().trimmed();
    // Four digits are required so that a half-typed year raises no message. With 2013 and 2014
    // open, "201" and "2014" leave the button off and "2015" turns it on. "2002" is exempt because
    // VidiGodinu() accepts it without a lookup.
    static const QRegularExpression cetiriCifre(QStringLiteral("^[0-9]{4}$"));
    const bool bezBaze = m_nadjena && cetiriCifre.match(g).hasMatch() && g != QLatin1String("2002")
                         && !m_godine.contains(g);
    m_otvoriGodinu->setEnabled(bezBaze);
    m_lblGodina->setText(bezBaze ? QStringLiteral("Godina %1 nema bazu podataka: otvorite je dugmetom „Otvori Godinu“.").arg(g)
                                 : QString());
    // The button is in the lower part: shown with it, the focus left where it is.
    if (bezBaze && m_donji->isHidden()) {
        m_donji->show();
        adjustSize();
    }
}

// Stands on the first row whose code begins with the typed text, ignoring case: "a" with rows "AB"
// and "AC" stops at "AB". The cursor stays there, and that row is the chosen company. An empty box
// returns early and leaves the buttons and the cursor alone.
void FrmKnj::traziSifru()
{
    QString t = m_knj->text();
    if (t.isEmpty() || !m_lista || !m_lista->isOpen())
        return;
    t.remove(QLatin1Char('\''));
    bool nadjena = false;
    // Moving the cursor may move the grid's current row as well; the flag keeps that handler from
    // writing the passing codes into the box.
    m_uKodu = true;
    if (!m_lista->isEmptySet()) {
        m_lista->moveFirst();
        for (; !m_lista->eof(); m_lista->moveNext())
            if (m_lista->value(QStringLiteral("Sifra")).toString().startsWith(t, Qt::CaseInsensitive)) {
                nadjena = true;
                break;
            }
    }
    m_uKodu = false;
    stanjeDugmadi(nadjena);
}

void FrmKnj::primeniFilter()
{
    if (!m_lista || !m_lista->isOpen())
        return;
    QString t = m_filter->text();
    t.remove(QLatin1Char('\''));
    // Copied to a local because the predicate captures by value and can outlive this call inside
    // the recordset.
    const bool samoAktivni = m_samoAktivni;
    // A predicate, so that nothing typed is read as a criterion.
    m_lista->setFilter(kovra::db::Criteria::fromPredicate([t, samoAktivni](const kovra::db::RowView &r) {
        // A missing flag counts as active; only an explicit false hides the company. citajGodine()
        // treats years the same way.
        if (samoAktivni) {
            const Value a = r.value(QStringLiteral("Aktivno"));
            if (!a.isNull() && !a.toBool())
                return false;
        }
        return t.isEmpty() || r.value(QStringLiteral("Firma")).toString().contains(t, Qt::CaseInsensitive);
    }));
    // With no filter text the search is left to the callers: ponovoOtvoriListu() and promeniSve()
    // both run it themselves.
    if (t.isEmpty())
        return;
    // Said directly, because traziSifru() returns early on an empty code box and would leave the
    // buttons on for a list without rows.
    if (m_lista->isEmptySet())
        stanjeDugmadi(false);
    else
        traziSifru();
}

// The caption holds the state: it names what the next press will show. Pressed at "Sve", the
// inactive companies join the list and the caption turns to "Aktivni"; the next press reverses
// both.
void FrmKnj::promeniSve()
{
    m_filter->clear();
    m_samoAktivni = m_sve->text() != QLatin1String("Sve");
    m_sve->setText(m_samoAktivni ? QStringLiteral("Sve") : QStringLiteral("Aktivni"));
    // Clearing a filled filter box has already applied the filter, but with the old flag, so it is
    // applied again with the new one.
    primeniFilter();
    sakrijKolone();
    traziSifru();
}

void FrmKnj::prikaziListu()
{
    // Once the lower part is shown, another "*" neither resizes the window nor takes the focus.
    if (!m_donji->isHidden())
        return;
    m_donji->show();
    adjustSize();
    m_filter->setFocus();
}

// Makes the table of years and gives each company that has a code its first row. Errors are
// reported here and not passed on, so the caller goes on to its own query.
void FrmKnj::KreirajGodine()
{
    auto &sys = state().sysConn;
    try {
        if (!sys)
            throw kovra::Error(kovra::ErrNo::ObjectClosed, QStringLiteral("Sistemska baza podataka nije otvorena."));
        sys->errors().clear();
        kovra::db::SchemaRegistry reg;
        registerSystemTables(reg);
        // Table and rows belong in one transaction: citajGodine() comes here only while the table
        // is missing, so one left empty by a failed insert would not be filled later.
        kovra::db::inTransaction(*sys, [&] {
            for (const QString &sql : kovra::db::SchemaRegistry::createTableSql(*reg.table(QStringLiteral("Godine")), sys->kind()))
                sys->execute(sql);
            // The year is fixed at '2014' and the database is the one in Firma. The active flag is
            // bound as a value, which avoids writing a boolean literal that differs between
            // database kinds.
            sys->execute(QStringLiteral("INSERT INTO Godine (FirmaId, Sifra, Godina, Baza, Aktivno) "
                                        "SELECT Id, Sifra, '2014', Baza, ? FROM Firma WHERE Sifra IS NOT NULL"),
                         {Value(true)});
        });
    } catch (const kovra::Error &e) {
        PrijaviGresku(QStringLiteral("frmKnj.KreirajGodine"), e.number(), e.description(), true, false);
    }
}

namespace {
// The active years of a company, in the given order; a missing table is
// made once and read again.
QStringList citajGodine(FrmKnj &w, const QString &sifra, bool opadajuce, QHash<QString, QPair<QString, QString>> *baze)
{
    OtvoriSistemskuKonekciju();
    auto &sys = state().sysConn;
    if (!sys)
        throw kovra::Error(kovra::ErrNo::ObjectClosed, QStringLiteral("Sistemska baza podataka nije otvorena."));
    if (!PostojiTabela(QStringLiteral("Godine"), sys.get()))
        w.KreirajGodine();
    // Only the fixed word for the order is joined into the text; the code goes in as a parameter.
    auto rs = sys->query(QStringLiteral("SELECT Godina, Baza, Konekcija, Aktivno FROM Godine WHERE Sifra = ? ORDER BY Godina ")
                             + (opadajuce ? QStringLiteral("DESC") : QStringLiteral("ASC")),
                         {Value(sifra)});
    QStringList out;
    for (; !rs->eof(); rs->moveNext()) {
        const Value a = rs->value(3);
        if (!a.isNull() && !a.toBool())
            continue;
        // Trimmed because the years are later compared with the trimmed text of the year box,
        // where padding from the column would spoil the match.
        const QString g = rs->value(0).toString().trimmed();
        out << g;
        // Maps the year to its database and connection. If a year occurs twice, the later row
        // replaces the earlier one here, while the list keeps both.
        if (baze)
            baze->insert(g, {rs->value(1).toString(), rs->value(2).toString()});
    }
    return out;
}
} // namespace

// The single source for the chosen company's code. It is empty unless the last search succeeded
// and the cursor stands on a row, so the recordset is not read past its ends.
QString FrmKnj::sifraReda() const
{
    if (!m_nadjena || m_knj->text().isEmpty() || !m_lista || !m_lista->isOpen() || m_lista->isEmptySet() || m_lista->eof() || m_lista->bof())
        return {};
    return m_lista->value(QStringLiteral("Sifra")).toString();
}

void FrmKnj::PrikazGodina()
{
    try {
        // Newest year first; the result is kept in m_godine so that typing a year needs no further
        // query.
        m_godine = citajGodine(*this, sifraReda(), true, nullptr);
        m_lstGodine->clear();
        m_lstGodine->addItems(m_godine);
        // No year is marked in the list, since the year box alone carries the choice.
        m_lstGodine->setCurrentRow(-1);
        stanjeGodine();
    } catch (const kovra::Error &e) {
        PrijaviGresku(QStringLiteral("frmKnj.PrikazGodina"), e.number(), e.description(), true, true);
    }
}

// Reads the years again instead of relying on m_godine and, when the year is found, sets the
// database and connection to open. A missing year changes neither and turns on the button that
// creates it.
bool FrmKnj::VidiGodinu()
{
    // This year is accepted without a lookup, so TekucaBaza stays as izbor() took it from the
    // company's row.
    if (m_godina->text() == QLatin1String("2002"))
        return true;
    try {
        QHash<QString, QPair<QString, QString>> baze;
        citajGodine(*this, sifraReda(), false, &baze);
        const auto it = baze.constFind(m_godina->text().trimmed());
        if (it == baze.constEnd()) {
            m_otvoriGodinu->setEnabled(true);
            return false;
        }
        state().TekucaBaza = it->first;
        KonekcijaGod = it->second;
        return true;
    } catch (const kovra::Error &e) {
        PrijaviGresku(QStringLiteral("frmKnj:VidiGodinu"), e.number(), e.description(), true, true);
        return false;
    }
}

void FrmKnj::izbor()
{
    // The company is the row the code box found, never the typed text: a
    // prefix ("A") finds a row ("AB"), and that row is what is opened.
    const QString sifra = sifraReda();
    if (sifra.isEmpty())
        return;
    if (m_knj->text() != sifra)
        m_knj->setText(sifra);
    // Done before the check because the message below quotes RadnaGodina; Prikaz() puts the old
    // year back if the window ends without OK.
    postaviRadnuGodinu(m_godina->text());
    // The company's own database comes first as the starting value, and VidiGodinu() then replaces
    // it with the one of the year. The other way round the year's database would be lost.
    state().TekucaBaza = m_lista->value(QStringLiteral("Baza")).toString();
    if (VidiGodinu()) {
        m_otvoriGodinu->setEnabled(false);
        Knjigovodstvo = sifra;
        godina = m_godina->text();
        OK = true;
        accept();
        return;
    }
    msgBox(QStringLiteral("Godina nije otvorena, pritisnite dugme Otvori Godinu za kreiranje nove Baze podataka za godinu ")
               + poslodavac().RadnaGodina,
           Stil::Critical | Stil::OKOnly);
    // The lower part must be shown before the focus can go to its button, which VidiGodinu()
    // enabled when it did not find the year.
    prikaziListu();
    m_otvoriGodinu->setFocus();
}

// The confirmation is asked in the button's click handler, so a direct call starts the creation
// without a question.
void FrmKnj::noviKorisnik()
{
    NoviKorisnik(*this);
}

void FrmKnj::podaciFirme()
{
    IzmenaPodatakaFirme(*this);
}

void FrmKnj::otvoriGodinu()
{
    OtvoriGodinu(*this);
}

// Enter steps to the next field and does not close the dialog; other keys, Escape among them, keep
// the behaviour of QDialog.
void FrmKnj::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool FrmKnj::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::FocusIn && (o == m_knj || o == m_godina)) {
        // Queued because the mouse press that brings the focus is handled after this event and
        // would clear a selection made at once.
        QMetaObject::invokeMethod(static_cast<QLineEdit *>(o), &QLineEdit::selectAll, Qt::QueuedConnection);
    } else if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // The key works like the button with the same caption and is swallowed, so the star does
        // not get into the code.
        if (o == m_knj && k->text() == QLatin1String("*")) {
            prikaziListu();
            return true;
        }
        // Down goes a year forward and Up a year back: from 2014, Down gives 2015 and Up gives
        // 2013. Text that is not a number stays as it is, but the key is swallowed all the same.
        if (o == m_godina && (k->key() == Qt::Key_Down || k->key() == Qt::Key_Up)) {
            bool broj = false;
            const int g = m_godina->text().toInt(&broj);
            if (broj)
                m_godina->setText(QString::number(g + (k->key() == Qt::Key_Down ? 1 : -1)));
            return true;
        }
        if (o == m_filter && k->key() == Qt::Key_Down) {
            m_grid->setFocus();
            return true;
        }
        // Enter in the list leads straight to "Izbor"; without this it could reach keyPressEvent()
        // and move to whichever widget comes next.
        if (o == m_grid && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            m_ok->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

} // namespace kovra::companies
