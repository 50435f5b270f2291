/*
 * Searches a calling window's header or item recordset by one chosen field. The recordsets come
 * from the window's properties; the radio buttons then switch between header, current items and a
 * separately opened set of all items, and the field list is refilled for the new one. Find and
 * FindNext turn the text into a typed predicate and keep the last one, which Filter then reuses.
 * Header and current items are the caller's own recordsets, so moves, sorts and filters made here
 * apply to them and are not undone when the dialog closes.
 */
#include "FrmTrazenje.h"

#include "FieldBinder.h"
#include "RegistryState.h"

#include "grid/clsGrid.h"
#include "platform/db/Catalog.h"
#include "platform/types/Error.h"
#include "platform/types/Money.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

namespace kovra::registry {

using kovra::db::Criteria;
using kovra::db::RowView;

namespace {
// How a field is compared, which decides how the typed text is parsed. Nista marks a field that
// Kljuc leaves out of the list and kriterijum refuses.
enum class Vrsta { Nista, Tekst, Ceo, Datum, Iznos };

// Maps the recordset's field type number to a kind of comparison. A type added here also needs a
// matching branch in kriterijum, since Kljuc will offer the field as soon as the result is not
// Nista.
Vrsta vrstaPolja(int t)
{
    switch (t) {
    case 202: case 200: case 129: case 130: case 203: case 201: return Vrsta::Tekst;
    case 3: case 2: case 16: case 17: case 20: return Vrsta::Ceo;
    case 7: case 133: case 135: return Vrsta::Datum;
    case 6: return Vrsta::Iznos;
    default: return Vrsta::Nista;
    }
}

// A Like pattern with "*" for any run of characters, letter case ignored.
QRegularExpression uzorak(const QString &p)
{
    QString re;
    // Each piece between the stars is escaped, so a dot or bracket in the text stands for itself.
    // The loop adds one ".*" too many, which the chop removes: "ab*" splits into "ab" and "",
    // gives "ab.*.*" and ends as "ab.*".
    for (const QString &deo : p.split(QLatin1Char('*')))
        re += QRegularExpression::escape(deo) + QStringLiteral(".*");
    re.chop(2);
    // Anchoring makes the pattern cover the whole value; without it "ab*" would also match in the
    // middle of a text.
    return QRegularExpression(QRegularExpression::anchoredPattern(re), QRegularExpression::CaseInsensitiveOption
                                                                             | QRegularExpression::DotMatchesEverythingOption);
}

// Reads an amount with either a comma or a dot as the decimal mark: "12,50" becomes "12.50" and is
// parsed with the C locale, whatever the system's locale is. Empty text gives no value rather than
// zero.
std::optional<kovra::Money> broj(const QString &t)
{
    QString s = t.trimmed();
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    if (s.isEmpty())
        return std::nullopt;
    return kovra::Money::parse(s, QLocale::c());
}

// How an items table is tied to its header: kljuc is the column that holds the document in both
// recordsets, polje the field to preselect in the list.
struct VezaStavki {
    const char *kljuc;
    const char *polje;
};
// Expects the upper-case name that imeTabele returns. A table not listed falls to the last pair,
// BROJ and Sifra.
VezaStavki vezaZa(const QString &tabela)
{
    if (tabela == QLatin1String("PROMET") || tabela == QLatin1String("TPROMET") || tabela == QLatin1String("NALOG"))
        return {"NALOG", "Dokument"};
    if (tabela == QLatin1String("PROMETBR") || tabela == QLatin1String("TPROMETBR") || tabela == QLatin1String("NALOGBR"))
        return {"NALOG", "Nalog"};
    if (tabela == QLatin1String("ROBNOSTAVKE"))
        return {"PROTOKOL", "Sifra"};
    return {"BROJ", "Sifra"};
}
} // namespace

FrmTrazenje::FrmTrazenje(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Trazenje"));
    auto *lay = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    auto *lt = new QLabel(QStringLiteral("&Trazi"), this);
    m_txt = new QLineEdit(this);
    m_txt->setToolTip(QStringLiteral("Unesite tekst koji tražite. Dupli klik za promenu moda (inkrementalno traženje)"));
    lt->setBuddy(m_txt);
    auto *lu = new QLabel(QStringLiteral("&U polju"), this);
    m_cbo = new QComboBox(this);
    lu->setBuddy(m_cbo);
    m_cmdFind = new QPushButton(this);
    m_cmdFind->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_cmdFind->setToolTip(QStringLiteral("Pronadji tekst koji je unet u polje za lociranje u koloni koja je izabrana"));
    m_cmdFind->setEnabled(false);
    m_cmdNext = new QPushButton(QStringLiteral("Traži &Dalje"), this);
    m_cmdNext->setToolTip(QStringLiteral("Traži dalje po istom kriterijumu"));
    m_cmdFilter = new QPushButton(QStringLiteral("&Filter"), this);
    m_cmdFilter->setToolTip(QStringLiteral("Postavi filter za izbor samo stavki koje zadovoljavaju kriterijum traženja. "
                                           "Za uklanjanje filtera kliknite desnim tasterom miša."));
    m_cmdPrvi = new QPushButton(QStringLiteral("<< F8"), this);
    m_cmdPrvi->setToolTip(QStringLiteral("Pozicioniranje na prvi zapis po selektovanom kriterijumu (vrh tabele)"));
    m_cmdZadnji = new QPushButton(QStringLiteral("F9 >>"), this);
    m_cmdZadnji->setToolTip(QStringLiteral("Pozicioniranje na poslednji zapis po selektovanom kriterijumu (dno tabele)"));
    // Push buttons in a dialog are auto-default, so Enter on a focused one would click it. With
    // that off the key reaches keyPressEvent, which moves the focus on.
    for (auto *b : {m_cmdFind, m_cmdNext, m_cmdFilter, m_cmdPrvi, m_cmdZadnji})
        b->setAutoDefault(false);
    // Both stay hidden until a search succeeds; nadjeno shows them.
    m_cmdNext->hide();
    m_cmdFilter->hide();
    g->addWidget(lt, 0, 0);
    g->addWidget(m_txt, 0, 1);
    g->addWidget(m_cmdFind, 0, 2);
    g->addWidget(lu, 1, 0);
    g->addWidget(m_cbo, 1, 1);
    lay->addLayout(g);
    auto *opt = new QHBoxLayout;
    const char *natpisi[3] = {"&Zaglavlje", "&Stavke", "&Stavke sve"};
    const char *saveti[3] = {"Traženje u zaglavlju", "Traženje samo u aktivnim stavkama",
                             "Traženje u svim stavkama dokumenata"};
    auto *grupa = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        m_opt[i] = new QRadioButton(QString::fromUtf8(natpisi[i]), this);
        m_opt[i]->setToolTip(QString::fromUtf8(saveti[i]));
        grupa->addButton(m_opt[i], i);
        opt->addWidget(m_opt[i]);
    }
    m_opt[1]->setChecked(true);
    lay->addLayout(opt);
    auto *dugmad = new QHBoxLayout;
    for (auto *b : {m_cmdPrvi, m_cmdNext, m_cmdFilter, m_cmdZadnji})
        dugmad->addWidget(b);
    lay->addLayout(dugmad);

    // idClicked comes from a user's click, not from setChecked, so the preselected button above
    // starts no search setup and pripremi has to call izaberi itself.
    connect(grupa, &QButtonGroup::idClicked, this, &FrmTrazenje::izaberi);
    connect(m_cmdFind, &QPushButton::clicked, this, &FrmTrazenje::Find);
    connect(m_cmdNext, &QPushButton::clicked, this, &FrmTrazenje::FindNext);
    connect(m_cmdFilter, &QPushButton::clicked, this, &FrmTrazenje::Filter);
    connect(m_cmdPrvi, &QPushButton::clicked, this, &FrmTrazenje::Prvi);
    connect(m_cmdZadnji, &QPushButton::clicked, this, &FrmTrazenje::Zadnji);
    // In incremental mode each change of the text searches at once; in button mode it only enables
    // or disables the buttons, because an empty text has nothing to look for.
    connect(m_txt, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (m_inkrementalno) {
            if (!t.isEmpty())
                FindNext();
        } else {
            m_cmdFind->setEnabled(!t.isEmpty());
            m_cmdNext->setEnabled(!t.isEmpty());
        }
    });
    m_txt->installEventFilter(this);
    m_cmdFilter->installEventFilter(this);
}

// Reads a recordset property of the calling window by name. A window that is gone, a property that
// does not exist or one of another type all give null.
kovra::db::RecordsetPtr FrmTrazenje::procitaj(const char *ime) const
{
    if (!m_forma)
        return nullptr;
    const QVariant v = m_forma->property(ime);
    return v.canConvert<kovra::db::RecordsetPtr>() ? v.value<kovra::db::RecordsetPtr>() : nullptr;
}

// Falls back to the base table of the first field when the recordset names no unique table. The
// upper case matters, as the callers compare with upper-case literals.
QString FrmTrazenje::imeTabele(const kovra::db::RecordsetPtr &rs) const
{
    if (!rs)
        return {};
    QString t = rs->uniqueTable();
    if (t.isEmpty() && rs->fieldCount() > 0)
        t = rs->fieldInfo(0).baseTable;
    return t.toUpper();
}

// Switches the search to another recordset. The old criterion is dropped because it names a field
// of the previous one, and the filter in force now is remembered so that Filter and UkloniFilter
// can put it back.
void FrmTrazenje::setRecordset(kovra::db::RecordsetPtr rs)
{
    m_rs = std::move(rs);
    m_imaKriterijum = false;
    // A filter that reads "0" counts as no filter; it must not be set again later as if it were a
    // condition.
    if (m_rs)
        m_pocetniFilter = m_rs->filter() == QLatin1String("0") ? QString() : m_rs->filter();
}

bool FrmTrazenje::pripremi(QWidget *fpForma)
{
    if (!fpForma)
        return false;
    m_forma = fpForma;
    m_rs0 = procitaj("rs0");
    m_rs1 = procitaj("rs1");
    // Items are preferred, in line with the preselected "&Stavke"; a window with no items
    // recordset is searched by its header.
    auto rs = m_rs1 ? m_rs1 : m_rs0;
    if (!rs)
        return false;
    setRecordset(rs);
    const QString t = imeTabele(rs);
    QString kljuc = QStringLiteral("Artikal");
    if (t == QLatin1String("PROMET") || t == QLatin1String("TPROMET") || t == QLatin1String("NALOG"))
        kljuc = QStringLiteral("Dokument");
    else if (t == QLatin1String("PROMETBR") || t == QLatin1String("TPROMETBR") || t == QLatin1String("NALOGBR"))
        kljuc = QStringLiteral("Nalog");
    // These tables are searched by the header alone, so the choice is hidden and option 0 is
    // applied directly.
    if (t == QLatin1String("URA") || t == QLatin1String("IRA") || t == QLatin1String("TRGKNJIGA")) {
        for (auto *o : m_opt)
            o->hide();
        m_opt[0]->setChecked(true);
        izaberi(0);
        return true;
    }
    Kljuc(kljuc);
    return true;
}

// Blocks until the dialog closes. When the window offers no recordset, nothing is shown.
void FrmTrazenje::Prikaz(QWidget *fpForma)
{
    FrmTrazenje f(fpForma);
    if (!f.pripremi(fpForma))
        return;
    f.adjustSize();
    pokaziModalno(f);
}

void FrmTrazenje::Kljuc(const QString &sKljuc)
{
    const bool moze = m_rs && m_rs->isOpen();
    // Without an open recordset the whole dialog is disabled, not just the list.
    setEnabled(moze);
    if (!moze)
        return;
    m_cbo->clear();
    // The field's index in the recordset is stored with the entry, because skipped fields shift
    // the rows: if field 1 has an unsupported type, row 1 of the list holds field 2. Find and
    // FindNext must therefore use currentData, not currentIndex.
    for (int i = 0; i < m_rs->fieldCount(); ++i)
        if (vrstaPolja(m_rs->fieldInfo(i).type) != Vrsta::Nista)
            m_cbo->addItem(m_rs->fieldInfo(i).name, i);
    if (m_cbo->count() == 0)
        return;
    // An empty or unknown name gives -1, and the first field is selected instead.
    const int i = sKljuc.isEmpty() ? -1 : m_cbo->findText(sKljuc, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_cbo->setCurrentIndex(i >= 0 ? i : 0);
}

void FrmTrazenje::izaberi(int opcija)
{
    // A name in m_tabelaStavki is what tells Find and FindNext to follow a hit into the caller's
    // recordsets, so it is emptied first and set again only for option 2.
    m_tabelaStavki.clear();
    try {
        if (opcija == 0) {
            setRecordset(m_rs0);
            const QString t = imeTabele(m_rs0);
            Kljuc(t == QLatin1String("PROMET") || t == QLatin1String("TPROMET") || t == QLatin1String("NALOG")
                      ? QStringLiteral("Nalog")
                      : QStringLiteral("Dokument"));
        } else if (opcija == 1) {
            setRecordset(m_rs1);
            const QString t = imeTabele(m_rs1);
            const VezaStavki v = vezaZa(t);
            Kljuc(t == QLatin1String("ROBNOSTAVKE") || QLatin1String(v.kljuc) == QLatin1String("BROJ")
                      ? QStringLiteral("Artikal")
                      : QString::fromLatin1(v.polje));
        } else if (m_rs1 && m_rs1->activeConnection()) {
            const QString t = imeTabele(m_rs1);
            // The items table is opened by the catalog's name only.
            QString ime;
            // The recordset's own table name is upper-cased and serves for comparison only; the
            // statement gets the spelling the catalog returns.
            for (const QString &x : kovra::db::Catalog(*m_rs1->activeConnection()).tables())
                if (x.toUpper() == t)
                    ime = x;
            if (ime.isEmpty())
                return;
            auto rs = kovra::db::Recordset::create();
            rs->open(QStringLiteral("SELECT * FROM ") + ime, m_rs1->activeConnection(), kovra::db::LockType::ReadOnly);
            // Set only after the open has succeeded. If it throws, the previous recordset stays in
            // use and no hit is followed into the header.
            m_tabelaStavki = t;
            const VezaStavki v = vezaZa(t);
            m_vezniKljuc = QString::fromLatin1(v.kljuc);
            setRecordset(rs);
            Kljuc(QString::fromLatin1(v.polje));
        }
    } catch (const kovra::Error &) {
    }
}

// Leaves *out untouched when it returns false. The predicates read the field by name, so the same
// criterion also works on another recordset with that column, as nadjiStavkuSvih needs. Rows with
// a null or empty field do not match.
bool FrmTrazenje::kriterijum(const kovra::db::FieldInfo &polje, const QString &t, bool dalje, Criteria *out)
{
    const QString ime = polje.name;
    switch (vrstaPolja(polje.type)) {
    case Vrsta::Tekst: {
        // Text without a star is a prefix search: "ab" becomes "ab*". A leading star alone means
        // "contains": "*ab" becomes "*ab*". Other patterns stay as typed, so "a*b" must end in b.
        QString p = t;
        if (!t.contains(QLatin1Char('*')))
            p = t + QLatin1Char('*');
        else if (t.startsWith(QLatin1Char('*')) && !t.endsWith(QLatin1Char('*')))
            p = t + QLatin1Char('*');
        const QRegularExpression re = uzorak(p);
        *out = Criteria::fromPredicate([ime, re](const RowView &r) {
            const kovra::Value v = r.value(ime);
            return !v.isNullOrEmpty() && re.match(v.toString()).hasMatch();
        });
        return true;
    }
    case Vrsta::Datum: {
        kovra::Value d;
        if (t.trimmed().isEmpty() || !FieldBinder::procitaj(t, 7, &d))
            return false;
        const QDate dan = d.toDate();
        *out = Criteria::fromPredicate([ime, dan, dalje](const RowView &r) {
            const kovra::Value v = r.value(ime);
            if (v.isNullOrEmpty())
                return false;
            // Find wants the exact day, while FindNext also accepts later ones: after 5 March it
            // can go on to 7 March when no further row has the 5th.
            return dalje ? v.toDate() >= dan : v.toDate() == dan;
        });
        return true;
    }
    case Vrsta::Ceo: {
        bool ok = false;
        // The whole text must be a number; "12a" is refused rather than read as 12.
        const qlonglong n = t.trimmed().toLongLong(&ok);
        if (!ok)
            return false;
        *out = Criteria::fromPredicate([ime, n](const RowView &r) {
            const kovra::Value v = r.value(ime);
            return !v.isNullOrEmpty() && v.toInt() == n;
        });
        return true;
    }
    case Vrsta::Iznos: {
        const auto m = broj(t);
        if (!m)
            return false;
        const kovra::Money iznos = *m;
        *out = Criteria::fromPredicate([ime, iznos](const RowView &r) {
            const kovra::Value v = r.value(ime);
            return !v.isNullOrEmpty() && v.toMoney() == iznos;
        });
        return true;
    }
    case Vrsta::Nista:
        break;
    }
    return false;
}

// After a hit the focus goes to the next-match button, so the search can be repeated from there.
// After a miss the text is selected, ready to be typed over.
void FrmTrazenje::nadjeno(bool da)
{
    m_cmdNext->setVisible(da);
    m_cmdFilter->setVisible(da);
    if (da) {
        m_cmdNext->setFocus();
    } else {
        m_txt->setFocus();
        m_txt->selectAll();
    }
}

// Expects m_rs to stand on the item found, since the document's key is read from that row. With
// odPocetka false it first tries the next match among the items already loaded and changes the
// document only if there is none.
bool FrmTrazenje::nadjiStavkuSvih(const Criteria &k, bool odPocetka)
{
    // The item found among all documents: its document in the header, then
    // the item among the calling window's items.
    if (!m_rs0 || !m_rs1 || m_vezniKljuc.isEmpty())
        return false;
    const kovra::Value vrednost = m_rs->value(m_vezniKljuc);
    const QString kljuc = m_vezniKljuc;
    const auto zaglavlje = Criteria::fromPredicate([kljuc, vrednost](const RowView &r) {
        return r.value(kljuc) == vrednost;
    });
    if (odPocetka || !m_rs1->find(k, 1)) {
        if (m_rs0->isEmptySet() || !m_rs0->find(zaglavlje, 0, kovra::db::SearchDirection::Forward, m_rs0->bookmarkAt(0)))
            return false;
        if (m_rs1->isEmptySet())
            return false;
        // Comes right after the header has moved, so it counts on m_rs1 holding the new document's
        // items by this point.
        return m_rs1->find(k, 0, kovra::db::SearchDirection::Forward, m_rs1->bookmarkAt(0));
    }
    return true;
}

void FrmTrazenje::Find()
{
    if (!m_rs || !m_rs->isOpen()) {
        setEnabled(false);
        return;
    }
    const QString t = m_txt->text();
    m_poslednjiTekst = t;
    if (t.isEmpty())
        return;
    try {
        // Taken before the sort and the search, so that a miss can return to the row the user was
        // on. Before the first or after the last row there is no current row to mark.
        const kovra::db::Bookmark bio = m_rs->bof() || m_rs->eof() ? kovra::db::NoBookmark : m_rs->bookmark();
        if (m_cbo->currentIndex() < 0)
            Kljuc();
        const auto &polje = m_rs->fieldInfo(m_cbo->currentData().toInt());
        // Sorting by the searched field puts the matches in order for FindNext. A field that
        // cannot be sorted is searched in the present order.
        try {
            m_rs->setSort(polje.name + QStringLiteral(" ASC"));
        } catch (const kovra::Error &) {
        }
        Criteria k;
        if (!kriterijum(polje, t, false, &k)) {
            nadjeno(false);
            return;
        }
        m_kriterijum = k;
        m_imaKriterijum = true;
        // The search starts at the first row with nothing skipped, so that row can be a hit too.
        bool ima = !m_rs->isEmptySet() && m_rs->find(k, 0, kovra::db::SearchDirection::Forward, m_rs->bookmarkAt(0));
        if (!ima) {
            if (bio != kovra::db::NoBookmark)
                m_rs->setBookmark(bio);
            else if (!m_rs->isEmptySet())
                m_rs->moveFirst();
        } else if (!m_tabelaStavki.isEmpty()) {
            nadjiStavkuSvih(k, true);
        }
        nadjeno(ima);
    } catch (const kovra::Error &) {
    }
}

// Continues from the current row, skipping it so that the same hit is not returned again; with no
// current row it starts from the top. A hit leaves the buttons and the focus alone, which lets
// typing go on in incremental mode.
void FrmTrazenje::FindNext()
{
    if (!m_rs || !m_rs->isOpen()) {
        setEnabled(false);
        return;
    }
    const QString t = m_txt->text();
    if (t.isEmpty())
        return;
    try {
        const kovra::db::Bookmark bio = m_rs->bof() || m_rs->eof() ? kovra::db::NoBookmark : m_rs->bookmark();
        if (m_cbo->currentIndex() < 0)
            Kljuc();
        const auto &polje = m_rs->fieldInfo(m_cbo->currentData().toInt());
        Criteria k;
        bool ima = false;
        if (kriterijum(polje, t, true, &k)) {
            m_kriterijum = k;
            m_imaKriterijum = true;
            if (!m_rs->isEmptySet()) {
                if (bio == kovra::db::NoBookmark)
                    ima = m_rs->find(k, 0, kovra::db::SearchDirection::Forward, m_rs->bookmarkAt(0));
                else
                    ima = m_rs->find(k, 1);
            }
        }
        if (!ima) {
            if (bio != kovra::db::NoBookmark)
                m_rs->setBookmark(bio);
            else if (!m_rs->isEmptySet())
                m_rs->moveFirst();
            nadjeno(false);
            return;
        }
        if (!m_tabelaStavki.isEmpty())
            nadjiStavkuSvih(k, false);
    } catch (const kovra::Error &) {
    }
}

void FrmTrazenje::Filter()
{
    if (!m_rs || !m_rs->isOpen())
        return;
    const QString t = m_txt->text();
    // Puts back the filter the recordset had when it was handed over, or none if it had none.
    auto ukloni = [this] {
        try {
            m_rs->clearFilter();
            if (!m_pocetniFilter.isEmpty())
                m_rs->setFilter(m_pocetniFilter);
        } catch (const kovra::Error &) {
            if (auto *c = m_rs->activeConnection())
                c->errors().clear();
        }
    };
    if (t.isEmpty()) {
        ukloni();
        return;
    }
    // The text may have changed since the last Find, so the criterion is built anew by searching
    // first, which also moves the current row.
    if (!m_imaKriterijum || t != m_poslednjiTekst)
        Find();
    if (!m_imaKriterijum)
        return;
    try {
        m_rs->clearFilter();
        m_rs->setFilter(m_kriterijum);
    } catch (const kovra::Error &) {
        try {
            m_rs->clearFilter();
        } catch (const kovra::Error &) {
        }
    }
}

void FrmTrazenje::UkloniFilter(Qt::KeyboardModifiers mod)
{
    if (!m_rs)
        return;
    try {
        m_rs->clearFilter();
        if (!m_pocetniFilter.isEmpty() && !(mod & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
            m_rs->setFilter(m_pocetniFilter);
    } catch (const kovra::Error &) {
        if (auto *c = m_rs->activeConnection())
            c->errors().clear();
    }
}

void FrmTrazenje::Prvi()
{
    try {
        if (m_rs && !m_rs->isEmptySet())
            m_rs->moveFirst();
    } catch (const kovra::Error &) {
    }
}

void FrmTrazenje::Zadnji()
{
    try {
        if (m_rs && !m_rs->isEmptySet())
            m_rs->moveLast();
    } catch (const kovra::Error &) {
    }
}

void FrmTrazenje::promeniMod()
{
    m_inkrementalno = !m_inkrementalno;
    m_cmdFind->setVisible(!m_inkrementalno);
    m_cmdFilter->setVisible(!m_inkrementalno);
}

// The double click is consumed, so the text box does not select a word. The right-button release
// is passed on after showing the filter button, which makes removing a filter possible even before
// a hit.
bool FrmTrazenje::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_txt && e->type() == QEvent::MouseButtonDblClick) {
        promeniMod();
        return true;
    }
    if (o == m_txt && e->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(e)->button() == Qt::RightButton)
        m_cmdFilter->show();
    if (o == m_cmdFilter && e->type() == QEvent::MouseButtonPress) {
        auto *m = static_cast<QMouseEvent *>(e);
        if (m->button() == Qt::RightButton) {
            UkloniFilter(m->modifiers());
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Enter moves to the next control instead of reaching QDialog, which would press a default button.
// Esc still goes to QDialog and closes the window.
void FrmTrazenje::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_F8: Prvi(); return;
    case Qt::Key_F9: Zadnji(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: focusNextChild(); return;
    default: QDialog::keyPressEvent(e);
    }
}

} // namespace kovra::registry
