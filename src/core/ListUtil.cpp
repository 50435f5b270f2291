/*
 * Fills list and combo boxes from a recordset, searches them, fits grid columns to their texts and
 * keeps a font for each grid in the settings. The small helpers test which kind of box they were
 * given and do nothing for any other widget. Column widths come from one measuring class that
 * passes over texts that cannot be the widest. The font routines share a single current font for
 * all grids, so the order in which grids load theirs decides what a grid without a saved font
 * receives. Filling, column fitting and font applying catch exceptions step by step and go on to
 * the next step.
 */
#include "ListUtil.h"

#include "Dialogs.h"
#include "Settings.h"
#include "platform/datagrid/DataGrid.h"

#include <QComboBox>
#include <QFontDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListWidget>
#include <QStyle>
#include <QTableView>
#include <array>
#include <cmath>

namespace kovra::core {

namespace {

constexpr int AdBoolean = 11;
constexpr int AdVarWChar = 202;
// A cell's margins on both sides and its grid line, beyond its text.
constexpr int MarginaCelije = 12;

DijalogFonta &dijalogFonta()
{
    static DijalogFonta f;
    return f;
}

// The widest of a column's texts in its font, as horizontalAdvance measures
// them, without laying out every one of 10,000 rows: a text's width is at
// most the sum of its characters' own advances (a table per font) and a few
// pixels for rounding and kerning, so only texts whose bound can still reach
// the widest measured so far are laid out. A text with characters that are
// not laid out one by one (surrogate pairs, combining marks, controls) is
// always measured.
class NajsiriTekst {
public:
    explicit NajsiriTekst(const QFont &font) : m_fm(font), m_fmf(font) {}

    void dodaj(const QString &tekst)
    {
        if (tekst.isEmpty())
            return;
        const qreal granica = gornjaGranica(tekst);
        // With 120 pixels measured so far, a text whose characters add up to 100 has the bound 103
        // and is skipped. A bound equal to the widest is still measured, and so is the -1 of a
        // text that has no bound.
        if (granica >= 0 && granica < m_najsire)
            return;
        m_najsire = std::max(m_najsire, m_fm.horizontalAdvance(tekst));
    }
    int sirina() const { return m_najsire; }

private:
    // The bound, or -1 when the text must be measured.
    qreal gornjaGranica(const QString &tekst)
    {
        constexpr qreal Zazor = 3;   // rounding of the sum and of the layout, kerning
        qreal zbir = Zazor;
        for (const QChar ch : tekst) {
            const char16_t u = ch.unicode();
            // Surrogates lie above the table too, so a pair is never added up as two separate
            // characters.
            if (u >= Tablica)
                return -1;
            // Filled as characters turn up: 0 means not looked at yet, -1 that the character
            // forces a full layout, anything else is its advance. The least advance of 0.001 keeps
            // a character of no width from looking unvisited and being measured again each time.
            qreal &a = m_sirineZnakova[u];
            if (a == 0) {
                const QChar::Category k = ch.category();
                if (k == QChar::Mark_NonSpacing || k == QChar::Mark_SpacingCombining || k == QChar::Mark_Enclosing
                    || k == QChar::Other_Control || k == QChar::Other_Format)
                    a = -1;
                else
                    a = std::max<qreal>(m_fmf.horizontalAdvance(ch), 0.001);
            }
            if (a < 0)
                return -1;
            zbir += a;
        }
        return zbir;
    }

    // Latin with its extensions, Cyrillic: the letters of the workers' data.
    static constexpr char16_t Tablica = 0x0530;
    QFontMetrics m_fm;
    QFontMetricsF m_fmf;
    int m_najsire = 0;
    std::array<qreal, Tablica> m_sirineZnakova{};
};

void dodajStavku(QWidget *lista, const QString &tekst, const QVariant &podatak)
{
    // An item built with the list as its parent adds itself to it. Without a valid key the item's
    // data stays unset, so callers can tell "no key" from a key of 0.
    if (auto *lw = qobject_cast<QListWidget *>(lista)) {
        auto *it = new QListWidgetItem(tekst, lw);
        if (podatak.isValid())
            it->setData(Qt::UserRole, podatak);
    } else if (auto *cb = qobject_cast<QComboBox *>(lista)) {
        cb->addItem(tekst, podatak);
    }
}

void obrisi(QWidget *lista)
{
    if (auto *lw = qobject_cast<QListWidget *>(lista))
        lw->clear();
    else if (auto *cb = qobject_cast<QComboBox *>(lista))
        cb->clear();
}

void bezIzbora(QWidget *lista)
{
    if (auto *lw = qobject_cast<QListWidget *>(lista)) {
        // The current row and the selection are separate states of a list widget, so both are
        // cleared.
        lw->setCurrentRow(-1);
        lw->clearSelection();
    } else if (auto *cb = qobject_cast<QComboBox *>(lista)) {
        cb->setCurrentIndex(-1);
    }
}

// A string is taken as a field name even when it holds digits: "2" looks for a field called 2,
// while the number 2 is a position counted from 0. A position out of range gives -1, which
// PuniListu turns into an error.
int indeksPolja(const kovra::db::Recordset &rs, const QVariant &polje)
{
    if (polje.typeId() == QMetaType::QString)
        return rs.fieldIndex(polje.toString());
    bool ok = false;
    const int i = polje.toInt(&ok);
    return ok && i >= 0 && i < rs.fieldCount() ? i : -1;
}

// A whole number, halves to even.
int ceoBroj(double d) { return int(std::nearbyint(d)); }

// Reads a whole number from the settings. A missing entry is written with the default, so the file
// then shows it; an entry that cannot be converted yields the default but stays in the file as it
// is. The words True and False become -1 and 0, the form TekuciFont::bold uses.
int procitajCeo(const QString &sekcija, const QString &kljuc, int podrazumevano)
{
    const QString t = IniPodesavanje(QStringLiteral("GET"), sekcija, kljuc).trimmed();
    if (t.isEmpty()) {
        IniPodesavanje(QStringLiteral("WRITE"), sekcija, kljuc, podrazumevano);
        return podrazumevano;
    }
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return -1;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return 0;
    try {
        return int(kovra::Value(t).toInt());
    } catch (...) {
        return podrazumevano;
    }
}

// A whole size is written without decimals: 9.0 gives "9", 8.25 gives "8.25".
QString tekstVelicine(double v)
{
    return v == std::floor(v) ? QString::number(qint64(v)) : QString::number(v, 'g', 6);
}

void primeniFont(kovra::datagrid::DataGrid *grid, bool iZaglavlja)
{
    const TekuciFont &t = tekuciFont();
    try {
        QFont f = grid->font();
        f.setFamily(t.ime);
        // A size of 0 or less means none is known, and the grid keeps its own.
        if (t.velicina > 0)
            f.setPointSizeF(t.velicina);
        f.setBold(t.bold != 0);
        grid->setFont(f);
    } catch (...) {
    }
    if (!iZaglavlja)
        return;
    // Headings and footers in size 8.
    try {
        for (int s = 0; s < grid->splitCount(); ++s) {
            QTableView *v = grid->splitView(s);
            if (!v)
                continue;
            QFont h = v->horizontalHeader()->font();
            // Only the size changes: each heading starts from the font it has now. This runs after
            // the grid's own font is set, because a widget's font passes down to its children and
            // the headings must end with size 8.
            h.setPointSize(8);
            v->horizontalHeader()->setFont(h);
        }
        for (QWidget *w : grid->findChildren<QWidget *>()) {
            if (qstrcmp(w->metaObject()->className(), "kovra::datagrid::FooterBar") == 0) {
                QFont h = w->font();
                h.setPointSize(8);
                w->setFont(h);
            }
        }
    } catch (...) {
    }
}

} // namespace

TekuciFont &tekuciFont()
{
    static TekuciFont f;
    return f;
}

void setDijalogFonta(DijalogFonta f) { dijalogFonta() = std::move(f); }

void PuniListu(QWidget *lista, const QString &kljucnoPolje, kovra::db::Recordset *rs, const QStringList &polja)
{
    QVariantList v;
    for (const QString &p : polja)
        v << p;
    PuniListu(lista, kljucnoPolje, rs, v);
}

// Works in three stages, each with its own catch: clear the box and go to the first row, add an
// item per row, then return to the remembered row. A failure while adding therefore still restores
// the recordset and clears the choice.
void PuniListu(QWidget *lista, const QString &kljucnoPolje, kovra::db::Recordset *rs, const QVariantList &polja)
{
    if (!lista || !rs || !rs->isOpen())
        return;
    kovra::db::Bookmark zapamcen = kovra::db::NoBookmark;
    try {
        if (rs->isEmptySet()) {
            obrisi(lista);
            return;
        }
        obrisi(lista);
        // At the end there is no row to bookmark, so the first row is taken and becomes the place
        // returned to afterwards.
        if (rs->eof())
            rs->moveFirst();
        if (!rs->bof() && !rs->eof())
            zapamcen = rs->bookmark();
        rs->moveFirst();
    } catch (...) {
        // Preparing failed: the filling goes on from where the recordset stands.
    }
    try {
        const int kljuc = rs->fieldIndex(kljucnoPolje);
        QList<int> indeksi;
        for (const QVariant &p : polja)
            indeksi << indeksPolja(*rs, p);
        while (!rs->eof()) {
            QString tekst;
            for (int i : indeksi) {
                // An unknown display field stops the filling on the first row, before any item is
                // added, and the box stays empty.
                if (i < 0)
                    throw kovra::Error(kovra::ErrNo::ItemNotFound, QStringLiteral("Item not found in this collection."));
                const kovra::Value v = rs->value(i);
                if (rs->fieldInfo(i).type == AdBoolean)
                    tekst += v.isNullOrEmpty() ? QString() : (v.toBool() ? QStringLiteral(" +") : QStringLiteral(" -"));
                else
                    tekst += v.toString();
                // The values "12" and "Ana" give "12 Ana" once the last blank is cut. A true field
                // after "Ana" shows two blanks before its plus, one from here and one of its own.
                tekst += QLatin1Char(' ');
            }
            tekst.chop(1);
            QVariant podatak;
            if (kljuc >= 0) {
                const kovra::Value k = rs->value(kljuc);
                if (rs->fieldInfo(kljuc).type == AdVarWChar) {
                    // A text key holding 15 becomes the int 15 and one holding 2.5 a double; one
                    // that is not numeric leaves the item without data. The limit of 2e9 keeps the
                    // conversion inside the range of int, and larger whole numbers stay doubles.
                    if (k.isNumeric())
                        podatak = k.toDouble() == std::floor(k.toDouble()) && std::abs(k.toDouble()) < 2e9
                            ? QVariant(int(k.toDouble()))
                            : QVariant(k.toDouble());
                } else {
                    podatak = k.toVariant();
                }
            }
            dodajStavku(lista, tekst, podatak);
            rs->moveNext();
        }
    } catch (...) {
        // The items added so far stay.
    }
    try {
        if (zapamcen != kovra::db::NoBookmark)
            rs->setBookmark(zapamcen);
    } catch (...) {
    }
    // A combo box makes its first item current when it is filled from empty, so the choice has to
    // be cleared after the filling.
    bezIzbora(lista);
}

int NadjiUListi(QWidget *lista, const QString &tekst, int pocetak)
{
    try {
        QStringList stavke;
        if (auto *lw = qobject_cast<QListWidget *>(lista)) {
            for (int i = 0; i < lw->count(); ++i)
                stavke << lw->item(i)->text();
        } else if (auto *cb = qobject_cast<QComboBox *>(lista)) {
            for (int i = 0; i < cb->count(); ++i)
                stavke << cb->itemText(i);
        } else {
            return 0;
        }
        const int n = int(stavke.size());
        if (n == 0)
            return -1;
        // With 5 items and `pocetak` 3 the search visits 4, 0, 1, 2, 3: the starting item comes
        // last and is found again when it is the only match. A start outside the list searches
        // from the top.
        const int prvi = pocetak < 0 || pocetak >= n ? 0 : pocetak + 1;
        for (int k = 0; k < n; ++k) {
            const int i = (prvi + k) % n;
            if (stavke.at(i).startsWith(tekst, Qt::CaseInsensitive))
                return i;
        }
        return -1;
    } catch (...) {
        return 0;
    }
}

void PrilagodiKolone(kovra::datagrid::DataGrid *grid, bool samoSire)
{
    if (!grid || !grid->model())
        return;
    // A caption is measured in the header's own font with the header's
    // margins, a footer's total in the bold the footer draws it in.
    QFont glava = grid->font();
    // The heading font of the first split serves for the columns of all splits.
    if (QTableView *v = grid->splitView(0))
        glava = v->horizontalHeader()->font();
    const QFontMetrics fh(glava);
    const int marginaGlave = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid) + 4;
    QFont podnozje = grid->font();
    podnozje.setBold(true);
    const QFontMetrics fp(podnozje);
    for (int c = 0; c < grid->columnCount(); ++c) {
        try {
            kovra::datagrid::DataGridColumn *kol = grid->column(c);
            QStringList tekstovi;
            tekstovi.reserve(grid->rowCount());
            for (int r = 0; r < grid->rowCount(); ++r)
                tekstovi << grid->cellText(r, c);
            // The width is the largest of three needs. With a header margin of 4, a widest cell of
            // 80 pixels asks for 92 and a caption of 90 asks for 102, so the column gets 102
            // unless its footer needs more. A column of empty cells yields 0 and is raised to the
            // cell margin. An exception leaves this column's width alone and the loop goes on.
            int w = std::max(sirinaKolone(kol, tekstovi), MarginaCelije);
            w = std::max(w, fh.horizontalAdvance(kol->caption()) + marginaGlave);
            if (!kol->footerText().isEmpty())
                w = std::max(w, fp.horizontalAdvance(kol->footerText()) + 10);
            kol->setWidth(samoSire ? std::max(w, kol->width()) : w);
        } catch (...) {
        }
    }
}

int sirinaKolone(const kovra::datagrid::DataGridColumn *kolona, const QString &tekst)
{
    // Unlike the list form below, an empty text still gets the margins here.
    return QFontMetrics(kolona->font()).horizontalAdvance(tekst) + MarginaCelije;
}

int sirinaKolone(const kovra::datagrid::DataGridColumn *kolona, const QStringList &tekstovi)
{
    NajsiriTekst najsiri(kolona->font());
    for (const QString &t : tekstovi)
        najsiri.dodaj(t);
    return najsiri.sirina() > 0 ? najsiri.sirina() + MarginaCelije : 0;
}

QList<kovra::db::Bookmark> OznaceniRedovi(kovra::db::Recordset *rs, kovra::datagrid::DataGrid *grid)
{
    QList<kovra::db::Bookmark> out;
    // The rows are visited on a clone, so the caller's recordset keeps its current row. The result
    // follows the order of the grid's selection.
    kovra::db::RecordsetPtr klon = rs->clone();
    for (const QVariant &b : grid->selectedBookmarks()) {
        klon->setBookmark(b.toLongLong());
        out << klon->bookmark();
    }
    klon->close();
    return out;
}

void FontPodesavanja(bool upis, const QString &sekcija)
{
    const QString s = sekcija.isEmpty() ? QStringLiteral("Opsti") : sekcija;
    TekuciFont &t = tekuciFont();
    // Copied before the load below overwrites the shared font. The size handed on is whole, halves
    // going to the even number: 8.5 becomes 8 and 9.5 becomes 10.
    const TekuciFont zapamcen{t.ime, double(ceoBroj(t.velicina)), t.bold};
    const QString Get = QStringLiteral("GET"), Write = QStringLiteral("WRITE");
    if (upis) {
        IniPodesavanje(Write, s, QStringLiteral("FontName"), t.ime);
        IniPodesavanje(Write, s, QStringLiteral("FontSize"), tekstVelicine(t.velicina));
        IniPodesavanje(Write, s, QStringLiteral("FontBold"), t.bold);
        return;
    }
    t.ime = IniPodesavanje(Get, s, QStringLiteral("FontName"));
    // Also taken when no name is saved and none was in use before: size and boldness are then
    // read, or written with their defaults 9 and 0, while the name stays empty, which IzborFonta
    // takes as no font.
    if (!t.ime.isEmpty() || zapamcen.ime.isEmpty()) {
        t.velicina = procitajCeo(s, QStringLiteral("FontSize"), 9);
        t.bold = procitajCeo(s, QStringLiteral("FontBold"), 0);
        return;
    }
    // No font saved for this grid: it takes the font of the grid before it.
    t = zapamcen;
    // The inherited font is saved at once, so from now on this section has its own entry and no
    // longer depends on which grid was loaded before it.
    IniPodesavanje(Write, s, QStringLiteral("FontName"), t.ime);
    IniPodesavanje(Write, s, QStringLiteral("FontSize"), tekstVelicine(t.velicina));
    IniPodesavanje(Write, s, QStringLiteral("FontBold"), t.bold);
}

void IzborFonta(kovra::datagrid::DataGrid *grid, bool izaberi)
{
    if (!grid)
        return;
    // The section is named after the grid's object name, so grids with the same object name share
    // one saved font.
    const QString sekcija = QStringLiteral("Font ") + grid->objectName();
    TekuciFont &t = tekuciFont();
    if (izaberi) {
        const QFont pocetni = grid->font();
        std::optional<QFont> izbor;
        if (dijalogFonta()) {
            izbor = dijalogFonta()(pocetni);
        } else {
            bool ok = false;
            const QFont f = QFontDialog::getFont(&ok, pocetni, roditeljDijaloga());
            if (ok)
                izbor = f;
        }
        // Closing the dialog without a choice keeps the grid's font.
        const QFont f = izbor.value_or(pocetni);
        // Runs after a cancelled dialog as well, so the grid's present font becomes the shared one
        // and is saved.
        t.ime = f.family();
        t.velicina = f.pointSizeF() > 0 ? f.pointSizeF() : f.pointSize();
        t.bold = f.bold() ? -1 : 0;
        primeniFont(grid, false);
        FontPodesavanja(true, sekcija);
        return;
    }
    FontPodesavanja(false, sekcija);
    if (t.ime.isEmpty())
        return;
    // Only this path sets headings and footers to size 8; picking a font above leaves their size
    // to the grid.
    primeniFont(grid, true);
}

} // namespace kovra::core
