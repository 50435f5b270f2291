#include "clsGrid.h"

#include "core/ZakljuceniObracun.h"
#include "GridExport.h"
#include "GridState.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/IzvozUFajl.h"
#include "core/Options.h"
#include "core/ZakljuceniObracun.h"
#include "reports/FrmIzvestaji.h"
#include "reports/ReportsState.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/ClerkText.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/paths/Paths.h"
#include "platform/sheet/Desktop.h"
#include "platform/sheet/Sheet.h"
#include "platform/types/Error.h"

#include <QApplication>
#include <QCursor>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QLocale>
#include <QMenu>

namespace kovra::grid {

using kovra::datagrid::DataGrid;
namespace AdoType = kovra::db::AdoType;
namespace Stil = kovra::core::Stil;

namespace {

bool jeBrojcaniTip(int t)
{
    switch (t) {
    case 2: case 3: case 4: case 5: case 6: case 10: case 11: case 14: case 16: case 17: case 18: case 19:
    case 20: case 21: case 64: case 72: case 128: case 131: case 136: case 139: case 204: case 205:
        return true;
    default:
        return false;
    }
}

bool jeDatumskiTip(int t) { return t == 7 || t == 133 || t == 135; }

// A date typed into the filter bar, in the user's forms or the usual ones.
QDate procitajDatum(const QString &text)
{
    const QString t = text.trimmed();
    const QLocale loc;
    for (const QString &f : {loc.dateFormat(QLocale::ShortFormat), loc.dateFormat(QLocale::LongFormat),
                             QStringLiteral("d.M.yyyy"), QStringLiteral("d.M.yy"), QStringLiteral("d/M/yyyy"),
                             QStringLiteral("yyyy-MM-dd")}) {
        const QDate d = QDate::fromString(t, f);
        if (d.isValid())
            return d;
    }
    return {};
}

// The date separator of the user's regional settings.
QString separatorDatuma()
{
    const QString f = QLocale().dateFormat(QLocale::ShortFormat);
    for (const QChar ch : f)
        if (!ch.isLetter())
            return QString(ch);
    return QStringLiteral(".");
}

} // namespace

clsGrid::clsGrid(QObject *parent) : QObject(parent) {}

clsGrid::~clsGrid()
{
    releaseGrid();
}

void clsGrid::releaseGrid()
{
    for (const auto &c : std::as_const(m_conns))
        disconnect(c);
    m_conns.clear();
    if (m_gForma)
        m_gForma->removeEventFilter(this);
    m_gForma = nullptr;
    m_grid = nullptr;
}

// ---------------------------------------------------------------- binding

void clsGrid::setGrdTabela(DataGrid *mGrid)
{
    releaseGrid();
    m_grid = mGrid;
    if (!mGrid)
        return;
    m_conns << connect(mGrid, &DataGrid::filterChange, this, [this](int) { FilterChange(); });
    m_conns << connect(mGrid, &DataGrid::postEvent, this, [this](int n) { PostEvent(n); });
    m_conns << connect(mGrid, &DataGrid::dataError, this, &clsGrid::onDataError);
    m_conns << connect(mGrid, &DataGrid::mouseUp, this,
                       [this](Qt::MouseButton b, Qt::KeyboardModifiers, const QPoint &) { onMouseUp(b); });
    if (m_rs)
        return;
    // The recordset of the grid's window (by the grid's name), else the grid's own.
    QWidget *forma = mGrid->window();
    const QString ime = mGrid->objectName();
    const char *svojstvo = ime == QLatin1String("grdStavke") ? "rs1" : ime == QLatin1String("grid") ? "rs0" : nullptr;
    if (svojstvo && forma) {
        const QVariant v = forma->property(svojstvo);
        if (v.canConvert<kovra::db::RecordsetPtr>() && v.value<kovra::db::RecordsetPtr>()) {
            m_rs = v.value<kovra::db::RecordsetPtr>();
            m_gForma = forma;
            forma->installEventFilter(this);
        }
    }
    if (!m_rs)
        m_rs = kovra::datagrid::boundRecordset(mGrid);
}

bool clsGrid::eventFilter(QObject *obj, QEvent *ev)
{
    // The grid's window closing: let go of the grid, the window closes as usual.
    if (obj == m_gForma && ev->type() == QEvent::Close)
        releaseGrid();
    return QObject::eventFilter(obj, ev);
}

int clsGrid::fieldType(const QString &field) const
{
    if (!m_rs || !m_rs->isOpen())
        return -1;
    const int i = m_rs->fieldIndex(field);
    return i < 0 ? -1 : m_rs->fieldInfo(i).type;
}

// ---------------------------------------------------------------- filter bar

QString clsGrid::FilterStr()
{
    if (m_filter.isEmpty() || m_filter == QLatin1String("0"))
        FormirajFilter();
    return m_filter;
}

QString clsGrid::FormirajFilter()
{
    try {
        if (!m_grid || !m_rs)
            throw kovra::Error(91, QStringLiteral("Nema tabele ili skupa zapisa"));
        QStringList uslovi;
        for (int i = 0; i < m_grid->columnCount(); ++i) {
            const auto *c = m_grid->column(i);
            if (!c->isVisible())
                continue;
            const QString T = c->filterText();
            if (T.trimmed().isEmpty() || T.trimmed() == QLatin1String("*"))
                continue;
            const QString F = c->dataField();
            const int idx = m_rs->fieldIndex(F);
            if (F.isEmpty() || idx < 0)
                throw kovra::Error(kovra::ErrNo::ItemNotFound, QStringLiteral("Polje \"%1\" ne postoji").arg(F));
            const int tip = m_rs->fieldInfo(idx).type;
            // Typed text reaches the criteria only as a quoted literal: the
            // criteria parser then reads it as the column's type or refuses it.
            auto literal = [](QString t) { return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); };
            if (jeBrojcaniTip(tip)) {
                uslovi << QStringLiteral("[%1] >= %2").arg(F, literal(QString(T).trimmed().replace(QLatin1Char(','), QLatin1Char('.'))));
            } else if (jeDatumskiTip(tip)) {
                const QDate d = procitajDatum(T);
                if (d.isValid())
                    uslovi << QStringLiteral("[%1] >= #%2#").arg(F, d.toString(QStringLiteral("dd/MM/yyyy")).replace(QLatin1Char('/'), separatorDatuma()));
            } else {
                uslovi << QStringLiteral("[%1] LIKE %2").arg(F, literal(T + QLatin1Char('*')));
            }
        }
        m_filter = uslovi.join(QStringLiteral(" AND "));
    } catch (const std::exception &) {
        PonistiFilter();
        m_filter = QStringLiteral("0");
    }
    return m_filter;
}

void clsGrid::PonistiFilter()
{
    if (!m_grid)
        return;
    for (int i = 0; i < m_grid->columnCount(); ++i)
        m_grid->column(i)->setFilterText(QString());
    m_filter.clear();
    m_grid->postMessage(PorukaBezFiltera);
}

void clsGrid::FilterChange()
{
    if (!m_rs)
        return;
    try {
        if (!m_rs->isOpen())
            m_rs->open(m_rs->source(), m_rs->activeConnection());
        FormirajFilter();
        if (!m_filter.isEmpty() && m_filter != QLatin1String("0")) {
            if (m_grid)
                m_grid->postMessage(PorukaFilter);
        } else if (m_filter.isEmpty() && m_grid) {
            // No column gives a condition: the filter goes. Texts that only
            // hold blanks or "*" are emptied; a date still being typed
            // ("01.0") stays in its cell, or it could never be finished.
            for (int i = 0; i < m_grid->columnCount(); ++i) {
                auto *c = m_grid->column(i);
                const QString t = c->filterText().trimmed();
                if (t.isEmpty() || t == QLatin1String("*"))
                    c->setFilterText(QString());
            }
            m_grid->postMessage(PorukaBezFiltera);
        } else {
            PonistiFilter();
        }
    } catch (const kovra::Error &e) {
        if (e.number() == 3001) {
            kovra::core::msgBox(QStringLiteral("Greska kod filtriranja: vrednost koju ste uneli nije istog tipa kao kolona u kojoj se filter postavlja "),
                                Stil::Information);
        } else if (e.number() != kovra::ErrNo::ItemNotFound) {
            kovra::core::msgBox(QStringLiteral("Greska kod filtriranja clsGrid:\n") + e.description(), Stil::Information);
        }
        PonistiFilter();
    } catch (const std::exception &e) {
        kovra::core::msgBox(QStringLiteral("Greska kod filtriranja clsGrid:\n") + QString::fromUtf8(e.what()), Stil::Information);
        PonistiFilter();
    }
}

void clsGrid::PostEvent(int n)
{
    if (!m_grid)
        return;
    const int kolona = m_grid->currentColumn();
    m_grid->holdFields();
    if (n != PorukaFilter && n != PorukaBezFiltera)
        return;   // the owning window's messages
    try {
        if (!m_rs)
            return;
        if (n == PorukaFilter) {
            if (!m_filter.isEmpty() && m_filter != QLatin1String("0")) {
                if (m_bTrazi) {
                    const bool naZapisu = !m_rs->bof() && !m_rs->eof();
                    const kovra::db::Bookmark zapamcen = naZapisu ? m_rs->bookmark() : kovra::db::NoBookmark;
                    const kovra::db::Criteria uslov = kovra::db::Criteria::parse(m_filter);
                    m_rs->moveFirst();
                    const bool nadjen = !m_rs->eof() && m_rs->find(uslov, 0, kovra::db::SearchDirection::Forward);
                    if (!nadjen) {
                        if (zapamcen != kovra::db::NoBookmark)
                            m_rs->setBookmark(zapamcen);
                    }
                } else {
                    m_rs->setFilter(m_filter);
                }
            }
        } else if (!m_rs->filter().isEmpty()) {
            m_rs->clearFilter();
        }
        m_grid->setCurrentColumn(kolona);
        m_grid->setEditActive(true);
    } catch (const kovra::Error &e) {
        kovra::core::PrijaviGresku(QStringLiteral("clsGrid.PostEvent"), e.number(), e.description(), true, false);
    } catch (const std::exception &e) {
        kovra::core::PrijaviGresku(QStringLiteral("clsGrid.PostEvent"), 0, QString::fromUtf8(e.what()), true, false);
    }
}

void clsGrid::FilterBar()
{
    if (!m_grid)
        return;
    const bool ukljuci = !m_grid->filterBar();
    m_grid->setFilterBar(ukljuci);
    if (!ukljuci)
        return;
    // The article column shows its codes as typed, not in a number format.
    for (int i = 0; i < m_grid->columnCount(); ++i) {
        auto *c = m_grid->column(i);
        if (c->isVisible() && c->caption() == QLatin1String("Artikal"))
            c->setNumberFormat(QString());
    }
}

// ---------------------------------------------------------------- commands

void clsGrid::MoveFirst()
{
    if (m_grid)
        m_grid->moveFirst();
}

void clsGrid::MoveLast()
{
    if (m_grid)
        m_grid->moveLast();
}

void clsGrid::Sort(const QString &sAscDesc)
{
    if (!m_grid || !m_rs)
        return;
    const QString stari = m_rs->sort();
    try {
        const auto *c = m_grid->column(m_grid->currentColumn());
        if (!c)
            return;
        m_rs->setSort(c->dataField() + QLatin1Char(' ') + sAscDesc);
    } catch (const std::exception &) {
        // The recordset keeps its previous order.
        try {
            m_rs->setSort(stari);
        } catch (const std::exception &) {
        }
    }
}

void clsGrid::Delete()
{
    try {
        if (!m_grid || !m_rs)
            return;
        // Only from a focused grid.
        bool fokus = false;
        for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (qobject_cast<DataGrid *>(w))
                fokus = true;
        if (!fokus)
            return;
        // A window with a record navigator allows it only in its edit mode (2).
        if (QWidget *forma = m_grid->window()) {
            if (QObject *nav = forma->findChild<QObject *>(QStringLiteral("Navigator"))) {
                const QVariant mode = nav->property("FormMode");
                if (mode.isValid() && mode.toInt() != 2)
                    return;
            }
        }
        if (!m_grid->allowDelete())
            return;
        const QVariantList oznaceni = m_grid->selectedBookmarks();
        if (oznaceni.size() > 1) {
            // The selected rows go together, without a question.
            QList<kovra::db::Bookmark> marks;
            for (const QVariant &b : oznaceni)
                marks << b.value<kovra::db::Bookmark>();
            for (kovra::db::Bookmark b : std::as_const(marks)) {
                m_rs->setBookmark(b);
                m_rs->deleteCurrent();
            }
            m_grid->clearSelectedRows();
            return;
        }
        if (m_rs->bof() || m_rs->eof())
            return;   // no current record: nothing to ask about
        if (kovra::core::msgBox(QStringLiteral("Brisanje zapisa iz tabele"), Stil::YesNo | Stil::Question)
            == kovra::core::Odgovor::Yes) {
            m_grid->setFocus();
            m_rs->deleteCurrent();
        }
    } catch (const kovra::Error &e) {
        // Changed at another workstation since it was read: said as a
        // refused save is (the row now shows it); anything else ends
        // without a message.
        if (kovra::db::isRowChanged(e))
            onDataError(int(e.number()), e.description(), nullptr);
    } catch (const std::exception &) {
        // Ends without a message.
    }
}

void clsGrid::onDataError(int code, const QString &opis, int *odgovor)
{
    // A line of a run closed at another workstation: the window has told
    // the clerk so in words; a second box with a bare number would only
    // make it look like the clerk typed something wrong.
    if (opis == kovra::core::ObracunZakljucenDrugde)
        return;
    // The window has said it in its own words already (and answered for the grid).
    if (odgovor && *odgovor == 0)
        return;
    // The engine failed (the server went away, the disk is full...), or
    // another workstation changed the row since it was read (the row now
    // shows its values): no fault of what was typed. Said once in the
    // clerk's words, as every window says it; the engine's own text goes to
    // the error log.
    if (kovra::db::failureOfClerkText(opis) != kovra::db::Failure::Other || opis == kovra::db::rowChangedText()) {
        const kovra::db::Connection *c = m_rs ? m_rs->activeConnection() : nullptr;
        kovra::core::PrijaviGresku(QStringLiteral("Tabela.Upis"), code, opis, true, true, c ? c : kovra::core::plateConn());
        if (odgovor)
            *odgovor = 0;
        return;
    }
    // What the clerk typed was refused: the grid's own words or the
    // database's rule in the clerk's words say what is wrong and what to do;
    // the engine's own text goes to the error log. The grid then shows no
    // box of its own with that text.
    const kovra::db::Connection *c = m_rs ? m_rs->activeConnection() : nullptr;
    QString zasto = opis.trimmed();
    if (c && kovra::db::isEngineText(opis, c->errors())) {
        kovra::core::PrijaviGresku(QStringLiteral("Tabela.Upis"), code, opis, true, false, c);
        zasto = QStringLiteral("Baza podataka nije prihvatila ove podatke: provjerite upisane vrijednosti.");
    }
    // The program's own words with the error's number right after them;
    // what is wrong follows on its own lines.
    QString tekst = QStringLiteral("Greška u podacima unetim u tabelu") + QString::number(code);
    if (!zasto.isEmpty())
        tekst += QStringLiteral("\n\n") + zasto;
    kovra::core::msgBox(tekst, Stil::Information);
    if (odgovor)
        *odgovor = 0;
}

void clsGrid::onMouseUp(Qt::MouseButton button)
{
    if (button == Qt::LeftButton || !m_grid)
        return;
    QMenu *meni = state().meniTabela ? state().meniTabela() : nullptr;
    if (meni) {
        meni->popup(QCursor::pos());
        return;
    }
    auto *own = napraviMeniTabela(m_grid->window());
    own->setAttribute(Qt::WA_DeleteOnClose);
    own->popup(QCursor::pos());
}

// ---------------------------------------------------------------- print and export

void clsGrid::Stampa(const QString &sNaslov)
{
    if (!m_grid)
        return;
    gStampaGrida(m_grid, sNaslov, true, m_grid->columnCount() > 7 ? 1 : 0, QString());
}

void clsGrid::gStampaGrida(DataGrid *Tabela, const QString &Naslov, bool Ekran, int Orjentacija,
                           const QString &sOpisDokumenta)
{
    try {
        if (state().stampaTabele) {
            state().stampaTabele(Tabela, Naslov, Ekran, Orjentacija, sOpisDokumenta);
            return;
        }
        // A new report window prints the table; it releases itself when it closes.
        auto *prozor = new kovra::reports::FrmIzvestaji();
        prozor->PrintTable(Tabela, Naslov, Ekran, Orjentacija, sOpisDokumenta);
    } catch (const std::exception &) {
        // Printing ends without a message.
    }
}

void clsGrid::ExportUHtml()
{
    if (!m_grid)
        return;
    const QString ime = kovra::core::inputBox(QStringLiteral("Ime Html datoteke u koju se exportuje tabela"),
                                              QStringLiteral("Export tabele u html datoteku za slanje na web stranicu"),
                                              QStringLiteral("c:\\Tabela.htm"));
    if (ime.trimmed().isEmpty())
        return;
    const QString put = kovra::core::putanjaIzvoznogFajla(ime);
    if (!kovra::core::smeDaUpiseIzvoz(put, QStringLiteral("Export tabele u html datoteku")))
        return;
    m_grid->exportToHtml(put);
}

namespace {

Poslodavac firma()
{
    if (state().poslodavac)
        return state().poslodavac();
    const kovra::core::Poslodavac &p = kovra::core::poslodavac();
    return Poslodavac{p.FirmaNaziv, p.FirmaMesto, p.FirmaAdresa};
}

QString folderIzvoza()
{
    QString f = state().folderIzvoza;
    if (f.isEmpty())
        return kovra::reports::izvozniFolder();   // the company's own
    QDir().mkpath(f);
    return f;
}

void otvori(const QString &path)
{
    if (!kovra::sheet::openWithDesktop(path))
        kovra::core::msgBox(QStringLiteral("Tabela je snimljena u fajl %1, ali nema programa koji ga otvara.")
                                .arg(QDir::toNativeSeparators(path)),
                            Stil::Information);
}

} // namespace

QString clsGrid::excelExport(const QString &sNaslov, int variant)
{
    if (!m_grid)
        return {};
    const auto v = ExcelVarijanta(variant);
    QString razlog;
    if (!kovra::sheet::canWriteXlsx(&razlog)) {
        // No spreadsheet writer for workbooks here: the Calc export takes over.
        if (v == ExcelVarijanta::St)
            return {};
        return ExportUooCalc(sNaslov);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString path;
    try {
        const IzvozUlaz ulaz = ulazIzvoza(sNaslov);
        const kovra::sheet::Sheet list = excelList(ulaz, v);
        path = putanjaIzvoza(folderIzvoza(), ulaz.naslov, QStringLiteral("xlsx"));
        QString greska;
        if (!kovra::sheet::writeXlsx(list, path, &greska)) {
            QApplication::restoreOverrideCursor();
            if (v != ExcelVarijanta::St)
                kovra::core::PrijaviGresku(QStringLiteral("ExportUExcel"), 0,
                                           QStringLiteral("Nije moguće otvoriti novi excel dokument sistem vraća grešku: ") + greska,
                                           true, true);
            return {};
        }
    } catch (const std::exception &) {
        QApplication::restoreOverrideCursor();
        return {};
    }
    QApplication::restoreOverrideCursor();
    otvori(path);
    return path;
}

IzvozUlaz clsGrid::ulazIzvoza(const QString &sNaslov)
{
    if (state().SirinaSifrePartnera == 0)
        state().SirinaSifrePartnera = 6;
    IzvozUlaz ulaz;
    ulaz.grid = m_grid;
    if (m_rs && m_rs->isOpen())
        ulaz.tipPolja = [this](const QString &f) { return fieldType(f); };
    ulaz.firma = firma();
    ulaz.naslov = sNaslov.isEmpty() ? m_grid->caption() : sNaslov;
    ulaz.sirinaSifrePartnera = state().SirinaSifrePartnera;
    return ulaz;
}

QString clsGrid::ExportUExcel(const QString &sNaslov) { return excelExport(sNaslov, int(ExcelVarijanta::Osnovna)); }
QString clsGrid::ExportUExcelPL(const QString &sNaslov) { return excelExport(sNaslov, int(ExcelVarijanta::PL)); }
QString clsGrid::ExportUExcelSt(const QString &sNaslov) { return excelExport(sNaslov, int(ExcelVarijanta::St)); }
QString clsGrid::ExportUExcelStaro(const QString &sNaslov) { return excelExport(sNaslov, int(ExcelVarijanta::Staro)); }

QString clsGrid::ExportUooCalc(const QString &sNaslov)
{
    if (!m_grid)
        return {};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const IzvozUlaz ulaz = ulazIzvoza(sNaslov);
    const QString path = putanjaIzvoza(folderIzvoza(), ulaz.naslov, QStringLiteral("ods"));
    QString greska;
    const bool ok = kovra::sheet::writeOds(calcList(ulaz), path, &greska);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        kovra::core::msgBox(QStringLiteral("Nije moguće napraviti tabelu za OpenOffice Calc: ") + greska, Stil::Critical);
        return {};
    }
    otvori(path);
    return path;
}

} // namespace kovra::grid
