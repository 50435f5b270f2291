// The main window's run commands and the editing of the run header and its
// lines: new run, close or reopen, delete, totals, the header boxes and the
// recalculation of an edited line.

#include "MainWindow.h"

#include "Corrections.h"
#include "HeaderFields.h"
#include "NetImport.h"
#include "NewRun.h"
#include "RunCycle.h"
#include "RunLines.h"
#include "RunState.h"
#include "Totals.h"

#include "calc/Engine.h"
#include "companies/FrmKnj.h"
#include "loans/ObracunRata.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/ListUtil.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "core/StopeObracuna.h"
#include "core/UiUtil.h"
#include "grid/GridState.h"
#include "grid/clsGrid.h"

#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/Catalog.h"
#include "platform/db/ClerkText.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/types/Error.h"
#include "platform/types/Amounts.h"

#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

namespace kovra::mainwin {

using kovra::Money;
using kovra::Value;
using namespace kovra::core;

namespace {

QString tekstGreske(const std::exception &e)
{
    if (const auto *k = dynamic_cast<const kovra::Error *>(&e))
        return k->description();
    return QString::fromLocal8Bit(e.what());
}

// A step that failed while the work goes on without it: the error log
// says what failed, under `procedura`; the clerk is not stopped.
void uDnevnikGresaka(const QString &procedura, const std::exception &e)
{
    const auto *k = dynamic_cast<const kovra::Error *>(&e);
    PrijaviGresku(QStringLiteral("frmMain.") + procedura, k ? k->number() : 0, tekstGreske(e), true, false,
                  plateConn());
}

// A text a header box refused, with why; the box shows the stored value again.
void porukaOdbijenog(const QString &upisano, const QString &zasto)
{
    msgBox(QStringLiteral("\"%1\" nije upisano: %2").arg(upisano, zasto), Stil::OKOnly | Stil::Exclamation);
}

// The run was closed or reopened at another workstation since this window
// read it: found by the close or reopen itself, or a write of the run's
// lines refused by the database's guard of closed runs.
bool promijenjenDrugdje(const kovra::Error &e)
{
    if (e.number() == ObracunPromijenjenDrugdje)
        return true;
    const auto *d = dynamic_cast<const kovra::db::DbException *>(&e);
    return d && kovra::db::failureOf(d->dbError()) == kovra::db::Failure::Refused;
}

// The header read again from the database and the current run shown as it
// stands there (its lines, and the grid closed to edits when it is closed).
void ponovoUcitajObracun(const kovra::db::RecordsetPtr &rs0)
{
    try {
        if (!rs0 || !rs0->isOpen() || rs0->eof() || rs0->bof())
            return;
        if (rs0->editMode() != kovra::db::EditMode::None)
            rs0->cancelUpdate();
        rs0->resync();
        rs0->move(0);
    } catch (const std::exception &e) {
        // The window keeps what it shows and the next move reads again;
        // the error log says why this reading failed.
        uDnevnikGresaka(QStringLiteral("PonovoUcitajObracun"), e);
    }
}

// A key that types into a cell (or opens it for typing), not one that moves.
bool jeUnosUCeliju(int key, Qt::KeyboardModifiers mod)
{
    if (mod & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    return key == Qt::Key_F2 || key == Qt::Key_Backspace || (key >= Qt::Key_Space && key <= Qt::Key_ydiaeresis);
}

const char *const NatpisNovi = "&Novi obracun";
const char *const SavetNovi = "Napravi novi obracun za sve radnike";

kovra::db::Connection &konekcija()
{
    return kovra::core::otvorenaPlate();
}

struct CekajKursor {
    CekajKursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CekajKursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

void FrmMain::pripremiGrid()
{
    m_grid->setAllowAddNew(false);
    m_grid->setAllowDelete(true);
    m_grid->setConfirmDelete(false);
    m_grid->setAllowUpdate(false);
    m_grid->setColumnFooters(true);
    postaviKoloneStavki(m_grid);
    m_grid->setUnboundValueProvider([this](int red, int kolona) -> QVariant {
        if (kolona != KolonaPorezZaUplatu || !rsStavke || !rsStavke->isOpen())
            return {};
        const int p = rsStavke->fieldIndex(QStringLiteral("Porez"));
        const int u = rsStavke->fieldIndex(QStringLiteral("UplacenPorez"));
        if (p < 0 || u < 0 || red < 0 || red >= rsStavke->recordCount())
            return {};
        const auto v = porezZaUplatu(rsStavke->valueAt(red, p), rsStavke->valueAt(red, u));
        return v ? QVariant(v->toDouble()) : QVariant();
    });
    connect(m_grid, &kovra::datagrid::DataGrid::gridFocusIn, this, [this] {
        m_status->setText(!m_notaOdbijanja.isEmpty()
                              ? m_notaOdbijanja
                              : QStringLiteral("Unos / izmena sati ili drugih podataka pojedinacno po radnicima"));
    });
    connect(m_grid, &kovra::datagrid::DataGrid::afterColumnUpdate, this, [this](int kolona) {
        const auto *c = m_grid->column(kolona);
        if (c && jeKolonaSati(c->dataField()))
            m_grid->postMessage(2);
        m_grid->postMessage(1);
    });
    connect(m_grid, &kovra::datagrid::DataGrid::postEvent, this, &FrmMain::obradiPoruku);
    connect(m_grid, &kovra::datagrid::DataGrid::currentRowChanged, this, [this] { zapamtiMjesto(); });
    connect(m_grid, &kovra::datagrid::DataGrid::currentColumnChanged, this, [this] { zapamtiMjesto(); });
    connect(m_grid, &kovra::datagrid::DataGrid::dataError, this, [this](int kod, const QString &opis, int *odgovor) {
        if (opis == kovra::core::ObracunZakljucenDrugde) {
            // The database refused a line of a run another workstation has
            // closed: said once, then the run is shown closed (after the
            // grid has left the write it is in), on the worker and column
            // the edit was refused in.
            const MjestoUGridu odbijeno = mjestoUGridu(m_grid);
            msgBox(opis, Stil::OKOnly | Stil::Exclamation);
            *odgovor = 0;
            QMetaObject::invokeMethod(
                this,
                [this, odbijeno] {
                    // Back on the refused cell, wherever the grid's Enter moved on to.
                    if (!odbijeno.radnik.isEmpty())
                        m_mjesto = odbijeno;
                    ponovoUcitajObracun(rs0);
                    oznaciOdbijeno(odbijeno);
                },
                Qt::QueuedConnection);
            return;
        }
        if (kod == 0) {
            msgBox(QStringLiteral("Greška u unosu podataka u tabelu. Verovatno ste duplirali šifru radnika"), Stil::OKOnly);
            *odgovor = 0;
        } else if (kod == kovra::datagrid::DataGrid::ErrTypeMismatch) {
            msgBox(QStringLiteral("Greška u unosu podataka u tabelu. Morate uneti odgovarajuci tip podataka ili 0 ako "
                                  "unosite cifre."),
                   Stil::OKOnly);
            *odgovor = 0;
        }
    });
    connect(m_grid, &kovra::datagrid::DataGrid::beforeDelete, this, [this](bool *odustani) {
        if (obracunZakljucen()) {
            msgBox(QStringLiteral("Ne može se brisati iz zaključenog obračuna"), Stil::OKOnly | Stil::Critical);
            *odustani = true;
        }
    });
    connect(m_grid, &kovra::datagrid::DataGrid::headClick, this, [this](int) { Sumiranje(); });
    connect(m_grid, &kovra::datagrid::DataGrid::keyDown, this,
            [this](int key, Qt::KeyboardModifiers mod, bool *obradjeno) {
                if (key == Qt::Key_F11) {
                    *obradjeno = true;
                    IzborFonta(m_grid, true);
                    prilagodiKoloniImena(m_grid, rsStavke.get());   // the names in the font chosen
                    return;
                }
                if (!m_grid->allowUpdate() && obracunZakljucen() && jeUnosUCeliju(key, mod)) {
                    *obradjeno = true;
                    unosUZakljucenom();
                }
            });
}

bool FrmMain::zaglavljeNaRedu() const
{
    return rs0 && rs0->isOpen() && !rs0->eof() && !rs0->bof();
}

// Typing into a run the window shows closed is never dropped without a
// word: the run is read again; reopened at another workstation since, the
// window shows it open and the clerk types the change again; still closed,
// the clerk is told that nothing is taken.
void FrmMain::unosUZakljucenom()
{
    const MjestoUGridu odbijeno = mjestoUGridu(m_grid);
    kovra::core::izvrsiUzPrijavu(QStringLiteral("frmMain.UnosUZakljucenom"), [&] {
        if (stanjeZakljucka(konekcija(), broj) == StanjeZakljucka::Zakljucen) {
            msgBox(ZakljucenBezIzmjena, Stil::OKOnly | Stil::Exclamation);
            oznaciOdbijeno(odbijeno);
            return;
        }
        // Read again on the same worker and column: typed again as told,
        // the change lands on his line.
        ponovoUcitajObracun(rs0);
        msgBox(OtvorenDrugdjeUnesiPonovo, Stil::OKOnly | Stil::Information);
        oznaciOdbijeno(odbijeno);
    });
}

bool FrmMain::obracunZakljucen() const
{
    if (!zaglavljeNaRedu())
        return false;
    const Value z = rs0->value(QStringLiteral("Zakljucen"));
    return !z.isNullOrEmpty() && z.toBool();
}

void FrmMain::postaviNatpisNovi(const QString &natpis, const QString &savet)
{
    QPushButton *b = m_buttons.value(QStringLiteral("cmdNovi"));
    b->setText(natpis);
    b->setToolTip(savet);
}

void FrmMain::greska(const std::exception &e)
{
    long broj = 0;
    QString tekst = QString::fromLocal8Bit(e.what());
    if (const auto *k = dynamic_cast<const kovra::Error *>(&e)) {
        broj = k->number();
        tekst = k->description();
    }
    // A failure of the engine (the server gone, the disk full) is said in the
    // clerk's words alone, the engine's own text in the error log.
    if (kovra::db::failureOfClerkText(tekst) != kovra::db::Failure::Other) {
        PrijaviGresku(QStringLiteral("frmMain"), broj, tekst, true, true, plateConn());
        return;
    }
    msgBox(QStringLiteral("Greska br. %1\n%2").arg(broj).arg(tekst), Stil::OKOnly);
}

void FrmMain::onWillChangeRecord(int razlog)
{
    using kovra::db::ChangeReason;
    const auto r = ChangeReason(razlog);
    switch (r) {
    case ChangeReason::Update:
        postaviNatpisNovi(QLatin1String(NatpisNovi), QLatin1String(SavetNovi));
        break;
    case ChangeReason::AddNew:
    case ChangeReason::FirstChange:
    case ChangeReason::UndoUpdate:
    case ChangeReason::UndoAddNew:
    case ChangeReason::UndoDelete: {
        // A change of the header row: the button saves it, and Tab from
        // the last header box reaches it.
        postaviNatpisNovi(QStringLiteral("&Upis izmena"), QStringLiteral("Upis izmena podataka o obracunu"));
        QWidget::setTabOrder(m_txtObr.value(PoljeBrojaIsplate), m_buttons.value(QStringLiteral("cmdNovi")));
        break;
    }
    default:
        // A deletion, and the re-reading of the headers, leave the button as it is.
        break;
    }
}

bool FrmMain::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::FocusIn) {
        if (auto *w = qobject_cast<QWidget *>(o)) {
            if (m_porukaOdbijanja)
                m_porukaOdbijanja = false;
            else if (const int polje = m_txtObr.key(qobject_cast<QLineEdit *>(o), -1);
                     polje == PoljeGodineIsplate || polje == PoljeMesecaIsplate)
                // Read here, never typed: the clerk is told where it comes from.
                m_status->setText(w->toolTip()
                                  + QStringLiteral(": ne upisuje se, slijedi datum isplate (pitanje pri upisu zaglavlja)."));
            else if (o == m_buttons.value(QStringLiteral("cmdNovi")) || polje >= 0)
                m_status->setText(w->toolTip());
            if (auto *box = qobject_cast<QLineEdit *>(o))
                QTimer::singleShot(0, box, [box] { box->selectAll(); });
        }
    } else if (e->type() == QEvent::FocusOut) {
        auto *box = qobject_cast<QLineEdit *>(o);
        const int i = box ? m_txtObr.key(box, -1) : -1;
        const QString upisano = box ? box->text() : QString();
        if (i >= 0 && !m_zatvara && box->isModified() && !potvrdiPolje(i)) {
            // The box the focus went to has put its tool tip over the message;
            // the message box waits until the focus has settled.
            const QString poruka = m_status->text();
            QTimer::singleShot(0, box, [this, box, poruka, upisano] {
                m_porukaOdbijanja = !box->hasFocus();
                box->setFocus();
                m_status->setText(poruka);
                porukaOdbijenog(upisano, poruka);
                box->selectAll();
            });
        }
    }
    return QMainWindow::eventFilter(o, e);
}

bool FrmMain::potvrdiPolje(int indeks)
{
    QLineEdit *box = m_txtObr.value(indeks);
    const QString kolona = m_kolone.value(indeks);
    if (!box || !zaglavljeNaRedu() || !rs0->hasField(kolona))
        return true;
    if (indeks == PoljeBroja) {
        // The run number is the program's: whatever reached the box goes.
        box->setText(tekstPolja(rs0->value(kolona)));
        box->setModified(false);
        return true;
    }
    // The date boxes are dates whatever type the column reports (an embedded
    // database keeps dates as text).
    const int tip = jePoljeDatuma(indeks) ? int(kovra::db::AdoType::Date)
                                                   : rs0->fieldInfo(rs0->fieldIndex(kolona)).type;
    const auto v = vrednostPolja(box->text(), tip);
    if (!v) {
        if (jePoljeDatuma(indeks)) {
            // Refused, and the stored date shown again: the box never shows
            // a date the header does not hold. The caller tells the clerk.
            m_status->setText(porukaFormatDatuma());
            box->setText(tekstPolja(rs0->value(kolona)));
            box->setModified(false);
            return false;
        }
        m_status->setText(QStringLiteral("Neispravan unos: ") + box->text());
        box->setText(tekstPolja(rs0->value(kolona)));
        box->setModified(false);
        return true;
    }
    // What the box and the steps after it set, put back when a step fails.
    QList<std::pair<QString, Value>> prije;
    try {
        for (const QString &k : {kolona, QStringLiteral("Od"), QStringLiteral("Do"), QStringLiteral("Fond"),
                                 QStringLiteral("Rad"), QStringLiteral("UGodini"), QStringLiteral("UMesecu"),
                                 QStringLiteral("Isplata")})
            if (rs0->hasField(k))
                prije.append({k, rs0->value(k)});
        const bool promijenjeno = tekstPolja(rs0->value(kolona)) != tekstPolja(*v);
        if (promijenjeno)
            rs0->setValue(kolona, *v);
        box->setModified(false);
        // The period follows the month typed into a new header, and so does
        // its fund (with the working hours when they were the whole fund).
        const bool noviMjesec = (indeks == PoljeGodine || indeks == PoljeMeseca) && promijenjeno
                                && rs0->editMode() == kovra::db::EditMode::Add;
        if ((indeks == PoljeMeseca && rs0->value(QStringLiteral("Od")).isNullOrEmpty()) || noviMjesec) {
            const QString g = rs0->value(QStringLiteral("Godina")).toString();
            const QString m = rs0->value(QStringLiteral("Mesec")).toString();
            const QDate od = prviDanMeseca(g, m);
            if (od.isValid()) {
                rs0->setValue(QStringLiteral("Od"), od);
                rs0->setValue(QStringLiteral("Do"), poslednjiDanMeseca(g, m));
                if (noviMjesec) {
                    const Value fond = rs0->value(QStringLiteral("Fond"));
                    const Value rad = rs0->value(QStringLiteral("Rad"));
                    const int novi = fondSatiMeseca(g, m);
                    if (rad.isNullOrEmpty() || (!fond.isNullOrEmpty() && rad.toDouble() == fond.toDouble()))
                        rs0->setValue(QStringLiteral("Rad"), novi);
                    rs0->setValue(QStringLiteral("Fond"), novi);
                }
            }
        }
        if (indeks == PoljeDatuma && rs0->editMode() == kovra::db::EditMode::Add && !rs0->value(kolona).isNullOrEmpty())
            postaviMesecIsplateNovog();
        prikaziZaglavlje();
    } catch (const std::exception &e) {
        // A step that failed (the payouts of the month not read) takes
        // nothing of the text: refused as one that does not fit, the box
        // showing what the header held, and the caller tells the clerk why.
        m_status->setText(QStringLiteral("Greška pri upisu u zaglavlje: %1").arg(tekstGreske(e)));
        try {
            for (const auto &[k, staro] : std::as_const(prije))
                if (tekstPolja(rs0->value(k)) != tekstPolja(staro))
                    rs0->setValue(k, staro);
            box->setText(tekstPolja(rs0->value(kolona)));
            prikaziZaglavlje();
        } catch (const std::exception &e2) {
            // The clerk is told of the first failure; this one is logged.
            uDnevnikGresaka(QStringLiteral("PotvrdiPolje"), e2);
        }
        box->setModified(false);
        return false;
    }
    return true;
}

void FrmMain::postaviMesecIsplate(const MesecIsplate &m)
{
    rs0->setValue(QStringLiteral("UGodini"), m.godina);
    rs0->setValue(QStringLiteral("UMesecu"), m.mesec);
    if (rs0->hasField(QStringLiteral("Isplata")))
        rs0->setValue(QStringLiteral("Isplata"), redniBrojIsplate(konekcija(), m.godina, m.mesec));
}

void FrmMain::postaviMesecIsplateNovog()
{
    postaviMesecIsplate(mesecIsplateNovog(rs0->value(m_kolone.value(PoljeDatuma)).toDate(), opcije().bKumulativ3,
                                          rs0->value(QStringLiteral("Godina")).toString(),
                                          rs0->value(QStringLiteral("Mesec")).toString()));
}

kovra::db::Recordset *FrmMain::OtvoriVrsteSati()
{
    try {
        if (m_rsVrsteSati && m_rsVrsteSati->isOpen())
            return m_rsVrsteSati.get();
        if (m_vrsteSatiProcitane)
            return nullptr;
        kovra::db::closeRecordset(m_rsVrsteSati);
        m_vrsteSatiProcitane = true;
        m_rsVrsteSati = kovra::mainwin::otvoriVrsteSati(konekcija());
        return m_rsVrsteSati.get();
    } catch (const std::exception &e) {
        // The engine computes without the kinds of hours, as with a
        // database that has none; the error log says why they are missing.
        uDnevnikGresaka(QStringLiteral("OtvoriVrsteSati"), e);
        return nullptr;
    }
}

void FrmMain::obradiPoruku(int poruka)
{
    if (!rsStavke || !rsStavke->isOpen() || rsStavke->eof() || rsStavke->bof())
        return;
    try {
        if (poruka == 1) {
            kovra::calc::Engine &e = kovra::calc::engine();
            if (e.ObracunajRadnika(rsStavke.get(), true, OtvoriVrsteSati()))
                e.UskladiUgovoreniNeto(*rsStavke, OtvoriVrsteSati());
        } else if (poruka == 2)
            kovra::calc::engine().PreracunajSate(rsStavke.get(), OtvoriVrsteSati());
    } catch (const std::exception &e) {
        // What was saved stays; the clerk who typed it is told that the
        // line was not computed again.
        greska(e);
    }
}

void FrmMain::PripremiNoviObracun()
{
    try {
        const auto v = vrednostiNovogZaglavlja(konekcija(), QDate::currentDate(), opcije().bKumulativ3);
        rs0->addNew();
        for (auto it = v.cbegin(); it != v.cend(); ++it)
            if (rs0->hasField(it.key()))
                rs0->setValue(it.key(), it.value());
        prikaziZaglavlje();
        m_txtObr.value(PoljeGodine)->setFocus();
        postaviNatpisNovi(QStringLiteral("&Upis obracuna"),
                          QStringLiteral("Upis obracuna i izracunavanje plata za sve radnike, za prekid unosa pritisnite ESC"));
        m_status->setText(QStringLiteral("Unos podataka za novi obracun i izracunavanje plata. ESC da bi prekinuli unos."));
    } catch (const std::exception &e) {
        greska(e);
    }
}

// A run of a year after the open book's belongs in that year's book: the
// clerk is asked before the header is prepared here, and on Yes the chooser
// opens with that year in its box. True when the chooser was opened.
bool FrmMain::ponudiNovuGodinu()
{
    const auto v = vrednostiNovogZaglavlja(konekcija(), QDate::currentDate(), opcije().bKumulativ3);
    const QString godina = v.value(QStringLiteral("Godina")).toString(), mesec = v.value(QStringLiteral("Mesec")).toString();
    const QString knjiga = poslodavac().RadnaGodina.trimmed();
    bool okK = false, okG = false;
    const int k = knjiga.toInt(&okK), g = godina.trimmed().toInt(&okG);
    if (!okK || !okG || g <= k)
        return false;
    if (msgBox(QStringLiteral("Novi obračun je za %1/%2, a otvorena je knjiga za godinu %3.\n"
                              "Obračun za %2. godinu vodi se u knjizi te godine. Otvoriti prvo godinu %2 "
                              "(Sistem › Izbor firme i godine › Otvori Godinu)?")
                   .arg(mesec.trimmed(), godina.trimmed(), knjiga),
               Stil::YesNo | Stil::Question, QStringLiteral("Nova poslovna godina"))
        != Odgovor::Yes)
        return false;
    kovra::companies::FrmKnj::predloziGodinu(godina.trimmed());
    // After this command has returned: the chooser replaces the open database.
    if (QAction *a = m_menuItems.value(QStringLiteral("Izbor firme i &godine")))
        QMetaObject::invokeMethod(a, &QAction::trigger, Qt::QueuedConnection);
    return true;
}

void FrmMain::NoviObracun()
{
    try {
        if (!rs0 || !rs0->isOpen())
            return;
        // Every box with typed text is taken first, as leaving it would: the
        // one being typed in, and one the clerk left with a text it refused
        // (the button's click came before the focus went back to it). A
        // header is never saved while a box shows what is not saved.
        for (auto it = m_txtObr.cbegin(); it != m_txtObr.cend(); ++it) {
            QLineEdit *box = it.value();
            const QString upisano = box->text();
            if (!box->isModified() || potvrdiPolje(it.key()))
                continue;
            box->setFocus();
            box->selectAll();
            porukaOdbijenog(upisano, m_status->text());
            return;
        }
        if (rs0->editMode() == kovra::db::EditMode::None) {
            if (!rs0->isEmptySet() && rs0->eof())
                rs0->moveLast();
            if (ponudiNovuGodinu())
                return;
            PripremiNoviObracun();
            OmoguciKomande(false);
            return;
        }
        if (!potvrdiMesecIsplate())
            return;
        // Box 7 of a stored run is in its lines already: a change is carried
        // into them only when the clerk says so.
        const QString k7 = m_kolone.value(PoljeStavke7);
        const bool izmena7 = rs0->editMode() != kovra::db::EditMode::Add && rs0->hasField(k7)
                             && kovra::amountOrZero(rs0->value(k7)) != kovra::amountOrZero(rs0->originalValue(k7));
        const Money staro7 = izmena7 ? kovra::amountOrZero(rs0->originalValue(k7)) : Money();
        const Money novo7 = izmena7 ? kovra::amountOrZero(rs0->value(k7)) : Money();
        rs0->update();
        postaviNatpisNovi(QLatin1String(NatpisNovi), QLatin1String(SavetNovi));
        rs0->setBookmark(rs0->bookmark());
        if (izmena7 && rsStavke && rsStavke->isOpen() && !rsStavke->isEmptySet() && !obracunZakljucen())
            preracunajStavku7(staro7, novo7);
        if (rsStavke && rsStavke->isOpen() && rsStavke->isEmptySet()) {
            // The "Kopiraj" box does not change the fill.
            PunjenjeOpcije o = opcijePunjenja(OtvoriVrsteSati());
            kovra::datagrid::bindRecordset(m_grid, nullptr);
            m_grid->hide();
            // Progress, and a way to stop: a stop before the lines are
            // committed leaves the run without any line.
            QProgressDialog napredak(QStringLiteral("Upis radnika u obračun %1 ...").arg(broj), QStringLiteral("Prekini"),
                                     0, 0, this);
            napredak.setWindowTitle(QStringLiteral("Novi obračun"));
            napredak.setWindowModality(Qt::WindowModal);
            napredak.setMinimumDuration(400);
            napredak.setAutoReset(false);
            napredak.setAutoClose(false);
            o.napredak = [&napredak](int uradjeno, int ukupno) {
                napredak.setMaximum(ukupno);
                napredak.setValue(uradjeno);
                // Until the dialog shows, the window stays painted without
                // taking the operator's input.
                if (!napredak.isVisible())
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                return !napredak.wasCanceled();
            };
            o.upis = [&napredak] {
                napredak.setLabelText(QStringLiteral("Upis u bazu podataka ..."));
                napredak.setCancelButton(nullptr);
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            };
            try {
                CekajKursor c;
                const int n = kovra::mainwin::NapuniObracun(konekcija(), kovra::calc::engine(), broj, o);
                m_status->setText(QStringLiteral("Upisano radnika u obracun: %1").arg(n));
            } catch (const std::exception &e) {
                long br = 0;
                QString t = QString::fromLocal8Bit(e.what());
                if (const auto *k = dynamic_cast<const kovra::Error *>(&e)) {
                    br = k->number();
                    t = k->description();
                }
                napredak.close();
                if (br == PrekidPunjenja) {
                    m_status->setText(QStringLiteral("Upis radnika je prekinut"));
                    msgBox(QStringLiteral("Upis radnika u obračun je prekinut i ni jedan radnik nije upisan. Zaglavlje "
                                          "obračuna je snimljeno: radnici se upisuju kada izmenite neki podatak "
                                          "zaglavlja i pritisnete \"Upis izmena\"."),
                           Stil::OKOnly | Stil::Information);
                } else {
                    msgBox(QStringLiteral("Greska kod upisa radnika u obracun %1 %2").arg(br).arg(t), Stil::OKOnly);
                }
            }
            m_grid->show();
            OtvoriStavkeObracuna();
        }
        OmoguciKomande(true);
    } catch (const std::exception &e) {
        greska(e);
    }
}

void FrmMain::preracunajStavku7(Money staro, Money novo)
{
    QString natpis = m_lbl.value(PoljeStavke7)->text().trimmed();
    if (natpis.endsWith(QLatin1Char(':')))
        natpis.chop(1);
    if (msgBox(QStringLiteral("%1 je promenjena sa %2 na %3, a linije ovog obračuna su obračunate sa %2.\n\n"
                              "Da li da se linije obračuna preračunaju sa novim iznosom?")
                   .arg(natpis, staro.formatLocale(2), novo.formatLocale(2)),
               Stil::YesNo | Stil::Question, natpis)
        != Odgovor::Yes) {
        msgBox(QStringLiteral("Linije obračuna nisu menjane: %1 %2 važi za linije koje se od sada obračunaju "
                              "(novi radnici, sati upisani u grid).")
                   .arg(natpis, novo.formatLocale(2)),
               Stil::Information, natpis);
        return;
    }
    // From 2011 the box is a gross part of every line, before a net one.
    const QString kolona = bBrutoOsnov ? QStringLiteral("BrutoTopliObrok") : QStringLiteral("TopliObrok");
    izmijeniStavke([&] { UpisStavke7(*rsStavke, kovra::calc::engine(), kolona, staro, novo, OtvoriVrsteSati()); });
}

bool FrmMain::potvrdiMesecIsplate()
{
    const QString kGodina = QStringLiteral("UGodini"), kMesec = QStringLiteral("UMesecu"),
                  kDatum = QStringLiteral("DatumIsplate");
    if (!rs0->hasField(kGodina) || !rs0->hasField(kMesec) || !rs0->hasField(kDatum))
        return true;
    // A stored header is asked about again only when one of its dates changed.
    auto izmenjen = [&](const QString &k) {
        return rs0->hasField(k) && tekstPolja(rs0->value(k)) != tekstPolja(rs0->originalValue(k));
    };
    if (rs0->editMode() != kovra::db::EditMode::Add && !izmenjen(kDatum) && !izmenjen(QStringLiteral("Datum")))
        return true;
    const QString ug = rs0->value(kGodina).toString().trimmed(), um = rs0->value(kMesec).toString().trimmed();
    const QString godinaRuna = rs0->value(QStringLiteral("Godina")).toString().trimmed(),
                  mesecRuna = rs0->value(QStringLiteral("Mesec")).toString().trimmed();
    const int godinaObracuna = godinaRuna.toInt();
    // A payment month in a year before the run's own would file the run in
    // a year that may be closed already (a January run dated in December):
    // the run's own month is offered in its place, and is the default.
    const bool ranijaGodina = !godinaRuna.isEmpty() && ug.toInt() < godinaObracuna;
    const MesecIsplate drugi = ranijaGodina ? MesecIsplate{godinaRuna, mesecRuna} : MesecIsplate{ug, um};
    auto poDatumu = drugiMesecIsplate(rs0->value(kDatum), ug, um);
    const bool datumURanijojGodini = poDatumu && poDatumu->godina.toInt() < godinaObracuna;
    if (!poDatumu && ranijaGodina)
        poDatumu = MesecIsplate{ug, um};
    if (!poDatumu)
        return true;
    auto postavi = [&](const MesecIsplate &m) {
        postaviMesecIsplate(m);
        prikaziZaglavlje();
    };
    if (ranijaGodina && poDatumu->godina == drugi.godina && poDatumu->mesec == drugi.mesec) {
        // The date is in the run's own month: nothing to choose.
        postavi(drugi);
        return true;
    }
    const QString mesecDatuma = poDatumu->mesec + QLatin1Char('/') + poDatumu->godina;
    const QString mesecObracuna = drugi.mesec + QLatin1Char('/') + drugi.godina;
    const QString uvod =
        poDatumu->godina == ug && poDatumu->mesec == um
            ? QStringLiteral("Datum isplate %1 je u mjesecu %2, u godini prije godine obračuna %3 za %4/%5.\n")
                  .arg(tekstPolja(rs0->value(kDatum)), mesecDatuma, tekstPolja(rs0->value(QStringLiteral("Broj"))),
                       mesecRuna, godinaRuna)
            : QStringLiteral("Datum isplate %1 je u mjesecu %2, a obračun %3 za %4/%5 bi se vodio kao isplata u mjesecu %6.\n")
                  .arg(tekstPolja(rs0->value(kDatum)), mesecDatuma, tekstPolja(rs0->value(QStringLiteral("Broj"))),
                       mesecRuna, godinaRuna, mesecObracuna);
    const int odgovor = Poruka(uvod + QStringLiteral("Od mjeseca isplate zavise obrazac OPD1 i prijava prireza za taj "
                                                    "mjesec.\n\nU kom mjesecu se obračun isplaćuje?"),
                               Stil::YesNoCancel | Stil::Question
                                   | ((ranijaGodina || datumURanijojGodini) ? Stil::DefaultButton2 : 0),
                               QStringLiteral("Mjesec isplate"),
                               mesecDatuma + QLatin1Char(';') + mesecObracuna + QStringLiteral(";Nazad na unos"));
    if (odgovor == Odgovor::Yes) {
        postavi(*poDatumu);
        return true;
    }
    if (odgovor == Odgovor::No && (drugi.godina != ug || drugi.mesec != um)) {
        postavi(drugi);
        return true;
    }
    if (odgovor == Odgovor::No)
        return true;
    // Back to the boxes, the header still unsaved.
    if (QLineEdit *b = m_txtObr.value(PoljeDatumaIsplate))
        b->setFocus();
    m_status->setText(QStringLiteral("Ispravite datum isplate ili izaberite mjesec isplate pri upisu."));
    return false;
}

void FrmMain::ponistiIzmenuZaglavlja()
{
    try {
        if (rs0 && rs0->isOpen() && rs0->editMode() != kovra::db::EditMode::None) {
            rs0->cancelUpdate();
            postaviNatpisNovi(QLatin1String(NatpisNovi), QLatin1String(SavetNovi));
            if (!rs0->isEmptySet()) {
                if (rs0->eof() || rs0->bof())
                    rs0->moveLast();
                else
                    rs0->move(0);
            } else {
                prikaziZaglavlje();
            }
        }
    } catch (const std::exception &e) {
        greska(e);
    }
    OmoguciKomande(zaglavljeNaRedu());
}

void FrmMain::ZakljuciObracun()
{
    if (!zaglavljeNaRedu())
        return;
    // Reopening undoes what the close booked: asked first.
    if (obracunZakljucen() &&
        msgBox(QStringLiteral("Obračun %1 je zaključen. Otvoriti ga za izmene?").arg(broj),
               Stil::YesNo | Stil::Question | Stil::DefaultButton2, QStringLiteral("Kovra")) != Odgovor::Yes)
        return;
    try {
        // A run whose lines are on rates changed since is computed again
        // first, or stays open.
        if (!obracunZakljucen() && kovra::core::stopeIzmenjene(konekcija(), broj) && !ponudiPreracun()) {
            msgBox(kovra::core::odbijenoZbogStopa(broj), Stil::OKOnly | Stil::Exclamation, QStringLiteral("Kovra"));
            return;
        }
        if (rs0->editMode() != kovra::db::EditMode::None)
            rs0->update();
        QStringList bezClanarine;
        {
            CekajKursor c;
            // What the window shows decides: a run changed at another
            // workstation since is refused by either, nothing done.
            if (obracunZakljucen())
                OtvoriZakljuceni(konekcija(), broj);
            else
                kovra::mainwin::ZakljuciObracun(konekcija(), broj, &bezClanarine);
        }
        // Members whose net pay does not cover their dues: the close charged
        // them none, as the instalment pass would not.
        for (const QString &r : std::as_const(bezClanarine))
            msgBox(kovra::loans::PorukaRate{kovra::loans::PorukaRate::NemaZaSindikat, r}.tekst(),
                   Stil::OKOnly | Stil::Exclamation);
        // Written: the window only shows it now. A link lost right after
        // the commit's answer fails the first reading, and the next one
        // connects again.
        postaviNatpisNovi(QLatin1String(NatpisNovi), QLatin1String(SavetNovi));
        try {
            rs0->resync();
            rs0->move(0);
        } catch (const kovra::Error &) {
            ponovoUcitajObracun(rs0);
        }
    } catch (const kovra::Error &e) {
        if (e.number() == KasnijiObracunZakljucen) {
            // A closed later payout of the month: said in words, nothing changed.
            msgBox(e.description(), Stil::OKOnly | Stil::Exclamation);
            return;
        }
        if (!promijenjenDrugdje(e) && !kovra::db::isCommitUnknown(e)) {
            greska(e);
            return;
        }
        // Changed at another workstation, or the server went away before
        // it answered the commit: said in words, and the run shown as it
        // now stands.
        msgBox(e.description(), Stil::OKOnly | Stil::Exclamation);
        ponovoUcitajObracun(rs0);
    } catch (const std::exception &e) {
        greska(e);
    }
}

void FrmMain::BrisiObracun()
{
    if (!zaglavljeNaRedu())
        return;
    if (obracunZakljucen()) {
        msgBox(QStringLiteral("Obračun je zaključen i nije ga moguće brisati"), Stil::OKOnly | Stil::Critical);
        return;
    }
    if (msgBox(QStringLiteral("Brisanje obracuna"), Stil::YesNo | Stil::Question | Stil::DefaultButton2,
               QStringLiteral("Kovra"))
        != Odgovor::Yes)
        return;
    try {
        if (rs0->editMode() != kovra::db::EditMode::None)
            rs0->cancelUpdate();
        const qint32 b = broj;
        kovra::datagrid::bindRecordset(m_grid, nullptr);
        kovra::db::closeRecordset(rsStavke);
        kovra::mainwin::BrisiObracun(konekcija(), b);
    } catch (const kovra::Error &e) {
        if (e.number() == KasnijiObracunZakljucen)
            msgBox(e.description(), Stil::OKOnly | Stil::Exclamation);
        else
            greska(e);
    } catch (const std::exception &e) {
        greska(e);
    }
    // The last run as the database now has it.
    idiNaObracun(Korak::Poslednji);
}

void FrmMain::ObrisiZbirove()
{
    for (int i = 0; i < m_grid->columnCount(); ++i)
        m_grid->column(i)->setFooterText(QString());
}

void FrmMain::Sumiranje()
{
    if (!rsStavke || !rsStavke->isOpen() || rsStavke->isEmptySet())
        return;
    CekajKursor c;
    QList<int> koloneGrida, polja;
    bool imaNumerickih = false;
    for (int i = 0; i < m_grid->columnCount(); ++i) {
        auto *k = m_grid->column(i);
        if (k->dataField().isEmpty()) {
            k->setFooterText(QString());
            continue;
        }
        const int f = rsStavke->fieldIndex(k->dataField());
        if (f >= 0 && jeZbirnaKolona(rsStavke->fieldInfo(f).type)) {
            k->setFooterText(QStringLiteral("0"));
            koloneGrida << i;
            polja << f;
            imaNumerickih = true;
        }
    }
    if (!imaNumerickih)
        return;
    if (rsStavke->recordCount() > 1000) {
        QApplication::restoreOverrideCursor();
        const int odg = Poruka(QStringLiteral("Tabela je dugacka, da li stvarno zelite sumiranje numerickih kolona"),
                               Stil::YesNo | Stil::Question, QStringLiteral("Sumiranje"));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (odg != Odgovor::Yes)
            return;
    }
    const QList<Money> zbir = saberiPolja(*rsStavke, polja);
    for (int i = 0; i < koloneGrida.size(); ++i)
        m_grid->column(koloneGrida.at(i))->setFooterText(tekstZbira(zbir.at(i)));
    m_grid->column(KolonaPorezZaUplatu)->setFooterText(tekstZbira(zbirPorezaZaUplatu(*rsStavke)));
    // The reports that depend on the run, filled for the next look at
    // them: the totals stand without them, so a step that fails stops
    // neither the other nor the clerk, and the error log says what failed.
    const ObracunKuke &k = kukeObracuna();
    const TekuciObracunStanje &t = tekuciObracun();
    const ObracunRef ref{t.TekuciObracun, t.GodinaObracuna, t.MesecObracuna};
    try {
        if (k.popuniRekapitulaciju)
            k.popuniRekapitulaciju(konekcija(), ref);
    } catch (const std::exception &e) {
        uDnevnikGresaka(QStringLiteral("Sumiranje.Rekapitulacija"), e);
    }
    try {
        if (k.popuniKoef)
            k.popuniKoef(konekcija(), ref);
    } catch (const std::exception &e) {
        uDnevnikGresaka(QStringLiteral("Sumiranje.Koeficijenti"), e);
    }
}

namespace {

// An amount typed into an input box, in the user's regional form (or with a
// decimal point); nullopt for an empty or cancelled box or a non-number.
std::optional<Money> unetIznos(const QString &t)
{
    if (t.trimmed().isEmpty())
        return std::nullopt;
    if (auto m = Money::parse(t.trimmed()))
        return m;
    return Money::parse(t.trimmed(), QLocale::c());
}

} // namespace

void FrmMain::ImportIzExcela()
{
    if (!zaglavljeNaRedu()) {
        msgBox(QStringLiteral("Odaberite obračun za import"), Stil::OKOnly | Stil::Critical);
        return;
    }
    if (obracunZakljucen()) {
        msgBox(QStringLiteral("Ne može se importovati u zaključen obračun"), Stil::OKOnly | Stil::Critical);
        return;
    }
    const QString putanja = putanjaUvoza();
    if (msgBox(QStringLiteral("Excel fajl mora biti u formatu Excel97 a podatci o obračunu se moraju nalaziti u listu "
                              "koji se zove List1. Fajl snimite kao %1 (folder podataka, vidi README). Da li želite import")
                   .arg(QDir::toNativeSeparators(putanja)),
               Stil::YesNo | Stil::Question, QStringLiteral("Import neto plata iz Excela"))
        != Odgovor::Yes)
        return;
    if (!QFileInfo::exists(putanja)) {
        msgBox(QStringLiteral("Ne postoji fajl %1").arg(QDir::toNativeSeparators(putanja)), Stil::OKOnly | Stil::Exclamation);
        return;
    }
    QList<RedUvoza> redovi;
    try {
        redovi = procitajUvoz(putanja);
    } catch (const std::exception &e) {
        msgBox(QStringLiteral("Greška kod importa sati ") + tekstGreske(e), Stil::OKOnly | Stil::Critical);
        return;
    }
    IshodUvoza ishod;
    const bool uradjeno = izmijeniStavke(
        [&] { ishod = uveziNeto(*rsStavke, kovra::calc::engine(), redovi, OtvoriVrsteSati()); }, Transakcija::Jedna,
        [](const std::exception &e) {
            msgBox(QStringLiteral("Greška kod importa sati ") + tekstGreske(e), Stil::OKOnly | Stil::Critical);
        });
    // A sheet with nothing under its titles is an import done too, and says so.
    if (uradjeno)
        msgBox(ishod.poruka(), Stil::OKOnly | Stil::Information);
}

bool FrmMain::izmijeniStavke(const std::function<void()> &rad, Transakcija t,
                             const std::function<void(const std::exception &)> &javi)
{
    bool uradjeno = false;
    kovra::datagrid::bindRecordset(m_grid, nullptr);
    try {
        CekajKursor c;
        if (t == Transakcija::Jedna)
            kovra::db::inTransaction(konekcija(), rad);
        else
            rad();
        uradjeno = true;
    } catch (const std::exception &e) {
        if (javi)
            javi(e);
        else
            greska(e);
    }
    // The run is shown anew from the database, whatever happened, unless
    // the action brought the lines shown up to date itself.
    if (std::exchange(m_stavkePrikazane, false) && uradjeno && rsStavke && rsStavke->isOpen()) {
        ObrisiZbirove();
        kovra::datagrid::bindRecordset(m_grid, rsStavke);
        vratiNaMjesto(m_grid, m_mjesto);
    } else {
        procitajObracunPonovo();
    }
    return uradjeno;
}

void FrmMain::Korekcija(int indeks)
{
    if (!zaglavljeNaRedu())
        return;
    if (obracunZakljucen()) {
        msgBox(QStringLiteral("Ne može se upisati korekcija u zaključen obračun"), Stil::OKOnly | Stil::Critical);
        return;
    }
    switch (indeks) {
    case KorekcijaRegresa:
        upisiRegres();
        break;
    case KorekcijaSindikata:
        obracunajSindikat();
        break;
    case KorekcijaPutnihTroskova:
        preracunajPutneTroskove();
        break;
    default:
        break;
    }
}

void FrmMain::upisiRegres()
{
    const std::optional<Money> iznos =
        unetIznos(inputBox(QStringLiteral("Upis oporezivog regresa za sve radnike. Unesite BRUTO IZNOS regresa?"),
                           QStringLiteral("Korekcija Obračuna"), QStringLiteral("0")));
    if (!iznos || iznos->isZero())
        return;
    if (izmijeniStavke([&] {
            kovra::calc::Engine &e = kovra::calc::engine();
            UpisRegresa(*rsStavke, e, *iznos, OtvoriVrsteSati());
        }))
        msgBox(QStringLiteral("Korekcija završena"), Stil::OKOnly | Stil::Information);
}

void FrmMain::obracunajSindikat()
{
    const std::optional<Money> iznos = unetIznos(inputBox(QStringLiteral("Unesite procenat za sindikat (na BRUTO)"),
                                                          QStringLiteral("Obračun sindikalne članarine"),
                                                          QStringLiteral("1")));
    if (!iznos || *iznos <= Money())
        return;
    QStringList bezNeta;
    if (!izmijeniStavke([&] {
            const double fond = rs0->value(QStringLiteral("Fond")).isNullOrEmpty()
                                    ? 0.0
                                    : rs0->value(QStringLiteral("Fond")).toDouble();
            bezNeta = ObracunSindikata(*rsStavke, konekcija(), *iznos, fond);
        }))
        return;
    for (const QString &r : std::as_const(bezNeta))
        msgBox(QStringLiteral("Radnik ") + r + QStringLiteral(" nema dovoljan Neto iznos plate da mu se odbije sindikat"),
               Stil::OKOnly | Stil::Critical);
    // The instalment pass sets the dues again each time it runs: it takes
    // the percentage typed here, so both give the same dues.
    IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Sindikat"), QStringLiteral("Stopa"),
                   Value(QString::number(iznos->toDouble(), 'g', 12)));
    msgBox(QStringLiteral("Obračun sindikata završen završen"), Stil::OKOnly | Stil::Information);
}

void FrmMain::preracunajPutneTroskove()
{
    Opcije &o = opcije();
    const std::optional<Money> iznos =
        unetIznos(inputBox(QStringLiteral("Unesite iznos putnih troškova na koje se ne plaćaju porez i doprinosi"),
                           QStringLiteral("Obračun putnih troškova"), tekstIznosa(o.cPutniTroskoviOslobodjeni)));
    if (!iznos || *iznos <= Money())
        return;
    if (*iznos != o.cPutniTroskoviOslobodjeni) {
        LokalniIni(QStringLiteral("WRITE"), QStringLiteral("Opsti"), QStringLiteral("PutniTroskoviOslobodjeni"),
                   tekstIznosa(*iznos));
        o.cPutniTroskoviOslobodjeni = *iznos;
    }
    if (izmijeniStavke([&] {
            kovra::calc::Engine &e = kovra::calc::engine();
            PreracunajPutneTroskove(*rsStavke, e, *iznos, OtvoriVrsteSati());
        }))
        msgBox(QStringLiteral("Korekcija završena"), Stil::OKOnly | Stil::Information);
}

bool FrmMain::ponudiPreracun()
{
    if (!zaglavljeNaRedu() || obracunZakljucen() || !rsStavke)
        return false;
    kovra::db::Connection &conn = konekcija();
    try {
        if (!kovra::core::stopeIzmenjene(conn, broj))
            return true;
    } catch (const std::exception &e) {
        greska(e);
        return false;
    }
    if (msgBox(kovra::core::PitanjeIzmeneStopa, Stil::YesNo | Stil::Question, QStringLiteral("Kovra")) != Odgovor::Yes)
        return false;
    // The lines are computed first and written in a batch of their own
    // (PreracunajSveLinije), so the rows stay held only while written.
    return izmijeniStavke(
        [&] {
            kovra::calc::Engine &e = kovra::calc::engine();
            // The lines shown are what the file holds when the write begins
            // (under its write lock) if nothing wrote a line or a worker
            // since they were read, on this connection or any other: then
            // the columns written, and those the lines' statement works out
            // of them, read in the write's transaction, bring them up to
            // date without the run read again. Otherwise (another
            // workstation's save, a line saved from this window) they are.
            // On a server each line's and worker's version tells which lines
            // are still as shown, with the lines locked from that proof,
            // taken just before the write, to the commit; only the others
            // are read again, after it. (The columns written are read in the
            // transaction: the write's rows carry its savepoint's version,
            // which nothing read after the commit would tell from another's.)
            bool kaoProcitane = false;
            kovra::db::RecordsetPtr upisano;
            std::optional<kovra::db::StanjeFajla> posleUpisa;
            std::optional<QSet<QString>> izmijenjene;
            UUpisuPreracuna uUpisu;
            uUpisu.prije = [&] {
                kaoProcitane = false;
                upisano.reset();
                izmijenjene.reset();
                if (!rsStavke || rsStavke.get() != m_stavkeOdSkupa)
                    return;
                if (conn.kind() == kovra::db::Kind::Server) {
                    // Nothing locked for a set that could not take the values.
                    if (rsStavke->hasPendingChanges() || rsStavke->editMode() != kovra::db::EditMode::None)
                        return;
                    izmijenjene = zakljucajIzmijenjeneStavke(conn, broj, *rsStavke);
                    kaoProcitane = izmijenjene.has_value();
                    return;
                }
                if (!m_stavkeOd)
                    return;
                const std::optional<QSet<QString>> pisane = kovra::db::tabelePisaneOd(conn, *m_stavkeOd);
                kaoProcitane = pisane && !pisane->contains(QStringLiteral("obracun"))
                               && !pisane->contains(QStringLiteral("radnik"));
            };
            uUpisu.posle = [&](const QStringList &kolone) {
                if (!kaoProcitane)
                    return;
                upisano = otvoriKoloneStavki(conn, broj, kolone);
                posleUpisa = kovra::db::stanjeFajla(conn);
            };
            PreracunajSveLinije(conn, broj, e, OtvoriVrsteSati(), posleIzracunaPreracuna, &uUpisu);
            if (upisano && uzmiProcitaneKolone(*rsStavke, *upisano)
                && (!izmijenjene || osvjeziRadnike(*rsStavke, *izmijenjene))) {
                m_stavkeOd = posleUpisa;
                m_stavkePrikazane = true;
            } else {
                // Every amount shown is now an old one: the lines are let go
                // of before they are read again, so that the new ones lie in
                // the memory the old ones held instead of memory touched for
                // the first time (a third of the read of a large run). A
                // recompute that failed keeps them shown; a read that fails
                // after this one went through shows none rather than amounts
                // no longer in the database.
                kovra::db::closeRecordset(rsStavke);
            }
            zapisiUDnevnik(QStringLiteral("Preracun obracuna"),
                           QStringLiteral("Obracun %1 preracunat posle izmene stopa").arg(broj));
        },
        Transakcija::USvakomKoraku);
}

void FrmMain::RazlikaDoMinimalca()
{
    if (!zaglavljeNaRedu())
        return;
    if (obracunZakljucen()) {
        msgBox(QStringLiteral("Ne može se upisati korekcija u zaključen obračun"), Stil::OKOnly | Stil::Critical);
        return;
    }
    if (msgBox(QStringLiteral("Upis razlike do minimalca u obračun"), Stil::YesNo | Stil::Question) == Odgovor::Yes) {
        const kovra::calc::IshodObrade ishod = kovra::calc::engine().UpisRazlikeDoMinimalca(OtvoriVrsteSati());
        if (ishod.zavrsena)
            msgBox(QStringLiteral("Završena obrada"), Stil::OKOnly | Stil::Information);
        else
            kovra::core::PrijaviGresku(QStringLiteral("UpisRazlikeDoMinimalca"), ishod.broj, ishod.opis, true, true,
                                       kovra::calc::engine().connection());
    }
    procitajObracunPonovo();
}

} // namespace kovra::mainwin
