/*
 * Edits one worker, existing or new, directly on the current row of the caller's recordset.
 * pripremi must run first: it builds the controls, fills the code lists, ties the boxes to the
 * fields and, for a new worker, adds a row with starting values. Typing and list choices then
 * reach the row through the binder and the handlers here. Upis checks the numbers, writes the row
 * and may carry a corrected JMBG into the IOPPD items; Odustani drops the pending edit. What the
 * clerk touched is kept in m_izmenjeno and m_otkucano, which decide which questions are asked.
 */
#include "FrmRadnik1.h"

#include "FieldBinder.h"
#include "RegistryState.h"
#include "JmbgUPrijavama.h"
#include "WorkerStatus.h"

#include "calc/Sifre.h"
#include "core/CoreState.h"
#include "core/DbUtil.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/Jmbg.h"
#include "core/ListUtil.h"
#include "core/Options.h"
#include "core/ZiroRacun.h"
#include "platform/db/ClerkText.h"
#include "platform/types/Error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>
#include <cmath>

namespace kovra::registry {

namespace sifre = kovra::calc::sifre;

namespace {
// One labelled box of the form. The field name gives the box its object name and, in lower case,
// its key in the maps. The tooltip must not be null, because its first character is read; lista is
// null for a box without a code list.
struct Polje {
    const char *label;
    const char *field;
    const char *tooltip;
    const char *lista;   // the code table of the list beside the box
    int znakova;         // characters the box must show whole
};
// Left column, then right column of the form.
const Polje kLevo[] = {
    {"Radnik:", "Radnik", "", nullptr, 8},
    {"Prezime:", "Prezime", "", nullptr, 24},
    {"Ime:", "Ime", "", nullptr, 20},
    {"Srednje Slovo:", "sr_slovo", "", nullptr, 3},
    {"Ime oca:", "ImeOca", "", nullptr, 20},
    {"Pol:", "Pol", "", nullptr, 3},
    {"JMBG (PID Radnika):", "JMBG", "", nullptr, 15},
    {"Datum Rodjenja:", "DatumRodjenja", "", nullptr, 12},
    {"Koeficijent:", "Koeficijent", "", nullptr, 10},
    {"Datum Zaposlenja:", "DatumZaposlenja", "Datum zaposlenja u ovu firmu", nullptr, 12},
    {"Datuma prestanka radnog odnosa:", "DatumDo", "Datum prestanka radnog odnosa.", nullptr, 12},
    {"Adresa:", "Adresa", "", nullptr, 30},
    {"Mesto:", "Mesto", "", nullptr, 20},
    {"Telefon:", "Telefon", "", nullptr, 16},
};
// A code table must have a key column named like the worker's field: the box RadnoMesto, for
// example, reads table RadnaMesta ordered by its column RadnoMesto.
const Polje kDesno[] = {
    {"Radno Mesto:", "RadnoMesto", "", "RadnaMesta", 6},
    {"Kvalifikacija:", "Kvalifikacija", "", "Kvalifikacije", 6},
    {"Opstina:", "Opstina", "", "Opstine", 5},
    {"Organizaciona Jedinica:", "Rj", "", "Rj", 6},
    {"Nacin Isplate:", "NacinIsplate", "", nullptr, 3},
    {"Banka:", "Banka", "", nullptr, 6},
    {"Partija:", "Partija", "", nullptr, 20},
    {"Tekući račun:", "TekuciRacun", "", nullptr, 22},
    {"Cijena karte:", "CenaKarte", "Cijena karte za dolazak na posao", nullptr, 12},
    {"ID:", "IDRis", "", nullptr, 10},
};
} // namespace

// Sets only the title. The controls are made later in pripremi, which is meant to run once per
// form, as a second run would build another set of them.
FrmRadnik1::FrmRadnik1(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Podaci o radniku"));
}

FrmRadnik1::~FrmRadnik1() = default;

// The signal loops at the end walk over m_boxes, m_checks and m_liste, so a control put into those
// maps after them would stay unconnected.
void FrmRadnik1::napravi()
{
    auto *lay = new QVBoxLayout(this);
    auto *forma = new QHBoxLayout;
    auto *levo = new QGridLayout;
    auto *desno = new QGridLayout;
    forma->addLayout(levo);
    forma->addSpacing(16);
    forma->addLayout(desno, 1);
    lay->addLayout(forma);

    auto dodajBox = [this, desno](QGridLayout *g, int red, const Polje &p) {
        auto *l = new QLabel(QString::fromUtf8(p.label), this);
        auto *e = new QLineEdit(this);
        // "txt" plus the field name keeps the exact spelling of the field, which other methods get
        // back with mid(3). The map key is lower case: RadnoMesto becomes txtRadnoMesto here and
        // radnomesto in m_boxes.
        e->setObjectName(QStringLiteral("txt") + QString::fromUtf8(p.field));
        if (*p.tooltip)
            e->setToolTip(QString::fromUtf8(p.tooltip));
        l->setBuddy(e);
        g->addWidget(l, red, 0);
        // Wide enough for the whole value; short codes keep a short box.
        const int sirina = e->fontMetrics().horizontalAdvance(QString(p.znakova, QLatin1Char('0'))) + 14;
        e->setMinimumWidth(sirina);
        // A box for up to 8 characters gets this width as its maximum too, so Opstina with 5 stays
        // narrow while Prezime with 24 may stretch.
        if (p.znakova <= 8)
            e->setMaximumWidth(sirina);
        // The right side has three grid columns: label, box and code list. A box without a list
        // spans the last two but is aligned left, so it keeps its own width.
        if (p.lista || g != desno)
            g->addWidget(e, red, 1);
        else
            g->addWidget(e, red, 1, 1, 2, Qt::AlignLeft);
        const QString k = QString::fromUtf8(p.field).toLower();
        m_boxes.insert(k, e);
        m_labels.insert(k, l);
        if (p.lista) {
            auto *c = new QComboBox(this);
            c->setObjectName(QStringLiteral("cbo") + QString::fromUtf8(p.field));
            c->setMinimumWidth(220);
            // napuniListe reads the table name back from this property.
            c->setProperty("tabela", QString::fromUtf8(p.lista));
            g->addWidget(c, red, 2);
            m_liste.insert(k, c);
        }
        return e;
    };
    int red = 0;
    for (const auto &p : kLevo)
        dodajBox(levo, red++, p);
    // Earlier service: years, months, days in one row.
    {
        auto *l = new QLabel(QStringLiteral("Prethodni staz GG MM DD:"), this);
        auto *h = new QHBoxLayout;
        const char *f[3] = {"staz_god", "staz_mes", "staz_dan"};
        const char *t[3] = {"Prethodni staz GODINE", "Prethodni staz MESECI", "Prethodni staz DANI"};
        for (int i = 0; i < 3; ++i) {
            auto *e = new QLineEdit(this);
            e->setObjectName(QStringLiteral("txt") + QString::fromLatin1(f[i]));
            e->setToolTip(QString::fromUtf8(t[i]));
            e->setMaxLength(2);
            e->setMaximumWidth(40);
            h->addWidget(e);
            m_boxes.insert(QString::fromLatin1(f[i]), e);
        }
        h->addStretch(1);
        levo->addWidget(l, red, 0);
        levo->addLayout(h, red++, 1);
    }
    red = 0;
    for (const auto &p : kDesno)
        dodajBox(desno, red++, p);
    // Contracted pay: gross and net.
    {
        auto *l = new QLabel(QStringLiteral("Ugovorena Plata:"), this);
        auto *h = new QHBoxLayout;
        auto *lb = new QLabel(QStringLiteral("Bruto:"), this);
        auto *b = new QLineEdit(this);
        b->setObjectName(QStringLiteral("txtPlata"));
        b->setToolTip(QStringLiteral("Ugovorena BRUTO plata koja sluzi kao osnov za obracun. Ako se ne unese ovaj "
                                     "podatak onda se plata izracunava na osnovu koeficijenta radnog mesta."));
        auto *ln = new QLabel(QStringLiteral("Neto:"), this);
        auto *n = new QLineEdit(this);
        n->setObjectName(QStringLiteral("txtNetoPlata"));
        n->setToolTip(QStringLiteral("Ugovorena Neto Plata"));
        h->addWidget(lb);
        h->addWidget(b);
        h->addWidget(ln);
        h->addWidget(n);
        m_boxes.insert(QStringLiteral("plata"), b);
        m_boxes.insert(QStringLiteral("netoplata"), n);
        m_labels.insert(QStringLiteral("netoplata"), ln);
        desno->addWidget(l, red, 0);
        desno->addLayout(h, red++, 1, 1, 2);
    }
    {
        auto *l = new QLabel(QStringLiteral("Status:"), this);
        m_status = new QComboBox(this);
        m_status->setObjectName(QStringLiteral("cboStatus"));
        const QStringList s = statusiEditora();
        // The item data is the status number, equal to the position in the list. pripremi relies
        // on this when it uses a stored status directly as an index.
        for (int i = 0; i < s.size(); ++i)
            m_status->addItem(s[i], i);
        m_status->setCurrentIndex(-1);
        desno->addWidget(l, red, 0);
        desno->addWidget(m_status, red++, 1, 1, 2);
    }
    {
        auto *h = new QHBoxLayout;
        auto *a = new QCheckBox(QStringLiteral("Aktivan:"), this);
        a->setLayoutDirection(Qt::RightToLeft);
        auto *s = new QCheckBox(QStringLiteral("Član Sindikata"), this);
        h->addWidget(a);
        h->addSpacing(20);
        h->addWidget(s);
        h->addStretch(1);
        m_checks.insert(QStringLiteral("aktivan"), a);
        m_checks.insert(QStringLiteral("sindikat"), s);
        desno->addLayout(h, red++, 1, 1, 2);
    }
    desno->setRowStretch(red, 1);

    auto *dugmad = new QHBoxLayout;
    dugmad->addStretch(1);
    m_upis = new QPushButton(QStringLiteral("&Upis"), this);
    m_odustani = new QPushButton(QStringLiteral("&Odustani"), this);
    m_upis->setAutoDefault(false);
    m_odustani->setAutoDefault(false);
    dugmad->addWidget(m_upis);
    dugmad->addWidget(m_odustani);
    lay->addLayout(dugmad);
    connect(m_upis, &QPushButton::clicked, this, &FrmRadnik1::Upis);
    connect(m_odustani, &QPushButton::clicked, this, &FrmRadnik1::Odustani);

    // What the clerk typed or chose (not what the form filled in itself):
    // Esc then asks before it is thrown away.
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        connect(it.value(), &QLineEdit::textEdited, this, [this, kolona = it.key()] {
            m_izmenjeno = true;
            // The checks of JMBG and account look this key up, so a number the clerk has not typed
            // raises no question.
            m_otkucano.insert(kolona);
        });
    for (QCheckBox *c : std::as_const(m_checks))
        connect(c, &QCheckBox::clicked, this, [this] { m_izmenjeno = true; });
    // activated is sent for a choice made by the user, not for setCurrentIndex, so the selections
    // sifraPromenjena makes do not count as changes.
    for (QComboBox *c : std::as_const(m_liste))
        connect(c, qOverload<int>(&QComboBox::activated), this, [this] { m_izmenjeno = true; });
    connect(m_status, qOverload<int>(&QComboBox::activated), this, [this] { m_izmenjeno = true; });

    // Box and list follow each other. Any new text in the box, typed or loaded, selects the
    // matching entry, and an entry chosen by the clerk writes its code into the row.
    for (auto it = m_liste.cbegin(); it != m_liste.cend(); ++it) {
        const QString kolona = it.key();
        connect(m_boxes.value(kolona), &QLineEdit::textChanged, this,
                [this, kolona](const QString &t) { sifraPromenjena(kolona, t); });
        connect(it.value(), qOverload<int>(&QComboBox::activated), this,
                [this, kolona](int i) { upisiSifru(kolona, i); });
    }
    // Status has no box and is not given to the binder, so the chosen number goes straight into
    // the row.
    connect(m_status, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        try {
            if (m_rs && i >= 0)
                m_rs->setValue(QStringLiteral("Status"), kovra::Value(m_status->itemData(i).toInt()));
        } catch (const kovra::Error &) {
        }
    });
}

// Runs after napravi, since it needs the lists and their boxes, and before pripremi matches the
// worker's codes against the entries. A table missing from the database leaves its list empty and
// the code can still be typed.
void FrmRadnik1::napuniListe()
{
    for (auto it = m_liste.cbegin(); it != m_liste.cend(); ++it) {
        QComboBox *c = it.value();
        const QString tabela = c->property("tabela").toString();
        // The box's object name gives the key column: txtOpstina yields Opstina, hence "Select *
        // From Opstine Order by Opstina".
        const QString kljuc = m_boxes.value(it.key())->objectName().mid(3);
        try {
            if (!core::PostojiTabela(tabela))
                continue;
            auto rs = kovra::db::Recordset::create();
            rs->open(QStringLiteral("Select * From %1 Order by %2").arg(tabela, kljuc), core::plateConn(),
                     kovra::db::LockType::ReadOnly);
            core::PuniListu(c, kljuc, rs.get(), QStringList{kljuc, QStringLiteral("Naziv")});
            // A combo box selects its first entry when it is filled; without this a worker with no
            // code would seem to have the first one.
            c->setCurrentIndex(-1);
        } catch (const kovra::Error &) {
            // A code table that cannot be read leaves its list empty.
        }
    }
}

// Proposes a code for a new worker. The usual next code is taken when it fits the width, or when
// the width is unknown (0 or less). An empty result means that every code of that width is taken.
QString FrmRadnik1::sledecaSifraRadnika(int sirina)
{
    try {
        const kovra::Value n = core::plateConn()->scalar(QStringLiteral("SELECT COUNT(*) FROM Radnik"));
        if (n.toInt() > 0) {
            const QString s = core::SledecaSifra(QStringLiteral("Radnik"), QStringLiteral("Radnik"));
            if (sirina <= 0 || s.size() <= sirina)
                return s;
            // Past the last code of the key's width: the lowest code of that
            // width no worker holds; none when every one is taken.
            QSet<QString> zauzete;
            auto rs = core::plateConn()->query(QStringLiteral("SELECT Radnik FROM Radnik"));
            // Trimmed, so that padding from a fixed-width column does not make a taken code look
            // free.
            for (; !rs->eof(); rs->moveNext())
                zauzete.insert(rs->value(0).toString().trimmed());
            // The highest number of that width: 4 gives 10000 - 1 = 9999. From 9 digits on it
            // stays at 999999999, because ten nines do not fit into an int.
            const int kraj = sirina >= 9 ? 999999999 : int(std::pow(10, sirina)) - 1;
            for (int i = 1; i <= kraj; ++i) {
                // Padded with zeros on the left to the full width: with width 4 the search tries
                // 0001, 0002 and so on, and returns the first one not in the set.
                const QString k = QString::number(i).rightJustified(sirina, QLatin1Char('0'));
                if (!zauzete.contains(k))
                    return k;
            }
            return {};
        }
    } catch (const kovra::Error &) {
    }
    // Reached when the table has no workers or could not be read. Width 4 gives 1000; width 1 or
    // less gives just 1.
    return QStringLiteral("1") + QString(qMax(0, sirina - 1), QLatin1Char('0'));
}

// The steps depend on each other: the controls come first, then the list entries, then the binding
// to the fields, then the new row's values, and last the matching of codes to entries.
void FrmRadnik1::pripremi(kovra::db::RecordsetPtr rs0, bool bpNovi)
{
    m_rs = std::move(rs0);
    m_novi = bpNovi;
    napravi();
    napuniListe();
    m_binder = new FieldBinder(this);
    m_binder->setRecordset(m_rs);
    const bool imaNeto = core::PostojiPolje(m_rs, QStringLiteral("NetoPlata"));
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        const QString f = it.value()->objectName().mid(3);
        // A box whose field the table lacks is hidden together with its label, if it has one in
        // m_labels. The number checks later skip hidden boxes.
        if ((!imaNeto && it.key() == QLatin1String("netoplata")) || !m_binder->bind(it.value(), f)) {
            it.value()->hide();
            if (auto *l = m_labels.value(it.key()))
                l->hide();
        }
    }
    m_binder->bind(m_checks.value(QStringLiteral("aktivan")), QStringLiteral("Aktivan"));
    m_binder->bind(m_checks.value(QStringLiteral("sindikat")), QStringLiteral("Sindikat"));
    if (m_rs->hasField(QStringLiteral("Radnik"))) {
        // The defined size of the key field is the width sledecaSifraRadnika has to keep to.
        const int d = m_rs->fieldInfo(m_rs->fieldIndex(QStringLiteral("Radnik"))).definedSize;
        if (d > 0)
            m_sirina = d;
    }
    try {
        if (m_novi) {
            // From the table, not from the rows shown: the list may show only
            // the active workers while inactive ones hold the low codes.
            const QString sifra = sledecaSifraRadnika(m_sirina);
            // The form opens even without a free code; the code box is then empty.
            if (sifra.isEmpty())
                core::msgBox(QStringLiteral("Sve šifre radnika (%1 cifre) su zauzete: novi radnik nema slobodnu šifru.")
                                 .arg(m_sirina),
                             core::Stil::OKOnly | core::Stil::Exclamation);
            m_rs->addNew();
            const QList<QPair<const char *, kovra::Value>> pocetne = {
                {"Radnik", sifra}, {"Aktivan", true}, {"NacinIsplate", QStringLiteral("1")}, {"Status", int(sifre::Zaposlen)},
                {"staz_god", 0}, {"staz_mes", 0}, {"staz_dan", 0}, {"RadnoMesto", QStringLiteral("002")},
                {"Kvalifikacija", QStringLiteral("SSS")}, {"Opstina", opstinaPoslodavca()},
                {"Plata", kovra::Money()}, {"Koeficijent", 1.0}, {"BrojClanova", 0},
                {"JMBG", QStringLiteral("0000000000000")}, {"Ime", QString()}, {"Prezime", QString()}};
            // Starting values for fields an older database lacks are skipped.
            for (const auto &p : pocetne)
                if (m_rs->hasField(QString::fromLatin1(p.first)))
                    m_rs->setValue(QString::fromLatin1(p.first), p.second);
            // Selecting the entry from code does not send activated, so nothing is written here;
            // the row got its status from the starting values above.
            m_status->setCurrentIndex(sifre::Zaposlen);
        } else {
            const long long s = m_rs->value(QStringLiteral("Status")).toInt();
            // A stored status outside the known range shows no entry. The row keeps its value
            // until the clerk chooses another.
            m_status->setCurrentIndex(s >= sifre::Neaktivan && s <= sifre::Honorar ? int(s) : -1);
        }
    } catch (const kovra::Error &) {
    }
    m_binder->osvezi();
    // The code boxes show their list entries.
    for (auto it = m_liste.cbegin(); it != m_liste.cend(); ++it)
        sifraPromenjena(it.key(), m_boxes.value(it.key())->text());
}

// Finds the employer's municipality among the entries of the code list. With the entry "018
// Podgorica", both "018" and "podgorica" give 018. A blank employer's field, an empty list or no
// match gives the code for an unknown municipality.
QString FrmRadnik1::opstinaPoslodavca() const
{
    // The employer's record holds the municipality's code or its name; the
    // list beside the box shows both ("018 Podgorica").
    const QString opstina = core::poslodavac().FirmaOpstina.trimmed();
    if (QComboBox *c = m_liste.value(QStringLiteral("opstina")); c && !opstina.isEmpty()) {
        for (int i = 0; i < c->count(); ++i) {
            const QString stavka = c->itemText(i);
            const QString sifra = stavka.section(QLatin1Char(' '), 0, 0);
            // Everything after the first space is the name, so names of several words are compared
            // whole.
            const QString naziv = stavka.section(QLatin1Char(' '), 1).trimmed();
            if (sifra == opstina || naziv.compare(opstina, Qt::CaseInsensitive) == 0)
                return sifra;
        }
    }
    return QString(sifre::NepoznataOpstina);
}

// Asks about each typed number that fails its check. A refusal puts the cursor back into that box
// and stops the save; an accepted number is saved as it is. The search for a second worker with
// the same JMBG comes last.
bool FrmRadnik1::potvrdiKontrolneBrojeve()
{
    struct Provera {
        const char *kolona;
        bool (*ispravan)(const QString &);
        const char *poruka;
    };
    static const Provera provere[] = {
        {"jmbg", core::ispravanJmbg,
         "JMBG \"%1\" nije ispravan: kontrolna cifra ne odgovara ostalim ciframa (ili nema 13 cifara).\n\n"
         "Da li ipak upisujete radnika sa ovim JMBG-om?"},
        {"tekuciracun", core::ispravanRacun,
         "Tekući račun \"%1\" nije ispravan: kontrolni broj ne odgovara računu (ili račun nema oblik "
         "banka-račun-kontrolni broj).\n\nDa li ipak upisujete radnika sa ovim računom?"},
    };
    for (const Provera &p : provere) {
        QLineEdit *e = m_boxes.value(QString::fromLatin1(p.kolona));
        // Only what was typed now: a stored number the clerk did not touch is not asked about again.
        if (!e || e->isHidden() || !m_otkucano.contains(QString::fromLatin1(p.kolona))
            || e->text().trimmed().isEmpty() || p.ispravan(e->text()))
            continue;
        // The second button, No, is the default, so an absent-minded Enter does not accept a wrong
        // number.
        if (core::msgBox(QString::fromUtf8(p.poruka).arg(e->text().trimmed()),
                         core::Stil::YesNo | core::Stil::Exclamation | core::Stil::DefaultButton2)
            != core::Odgovor::Yes) {
            e->setFocus();
            e->selectAll();
            return false;
        }
    }
    return potvrdiJedinstvenJmbg();
}

// Returns true when there is nothing to object to or the clerk insists, false when the save has to
// stop. An empty or untouched JMBG is not looked up.
bool FrmRadnik1::potvrdiJedinstvenJmbg()
{
    QLineEdit *e = m_boxes.value(QStringLiteral("jmbg"));
    if (!e || e->isHidden() || !m_otkucano.contains(QStringLiteral("jmbg")) || e->text().trimmed().isEmpty() || !m_rs)
        return true;
    // The row's own connection comes first, so the search runs in the database the worker will be
    // saved to.
    kovra::db::Connection *c = m_rs->activeConnection() ? m_rs->activeConnection() : core::plateConn();
    if (!c)
        return true;
    const QString jmbg = e->text().trimmed();
    // The worker's own code is left out of the search, otherwise his saved row would count as a
    // second holder of the number.
    const QString ovaj = m_rs->value(QStringLiteral("Radnik")).toString().trimmed();
    QStringList drugi;
    try {
        for (auto rs = c->query(QStringLiteral("SELECT Radnik, Prezime, Ime FROM Radnik WHERE JMBG = ? AND Radnik <> ? "
                                               "ORDER BY Radnik"),
                                {jmbg, ovaj});
             !rs->eof(); rs->moveNext())
            drugi << (rs->value(0).toString().trimmed() + QLatin1Char(' ') + rs->value(1).toString().trimmed()
                      + QLatin1Char(' ') + rs->value(2).toString().trimmed())
                         .trimmed();
    } catch (const kovra::Error &) {
        return true;   // the save itself reports a database that cannot be read
    }
    if (drugi.isEmpty())
        return true;
    // M4 and the annual forms add up by identity number: two workers with
    // one number become one person there.
    if (core::msgBox(QStringLiteral("JMBG \"%1\" već ima radnik %2.\n\nJedna osoba ima jedan JMBG: dva radnika sa "
                                    "istim JMBG-om M4 i obrasci OPD2/OPD3 vode kao jednu osobu i sabiraju im zarade.\n\n"
                                    "Da li ipak upisujete radnika sa ovim JMBG-om?")
                         .arg(jmbg, drugi.join(QStringLiteral(", "))),
                     core::Stil::YesNo | core::Stil::Exclamation | core::Stil::DefaultButton2)
        == core::Odgovor::Yes)
        return true;
    e->setFocus();
    e->selectAll();
    return false;
}

void FrmRadnik1::Prikaz(kovra::db::RecordsetPtr rs0, bool bpNovi)
{
    pripremi(std::move(rs0), bpNovi);
    // The size has to be settled before the form can be centred on the part of the screen free of
    // taskbars.
    adjustSize();
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    pokaziModalno(*this);
}

// Selects the list entry for the code in the box. Text that matches no entry clears the selection
// and stays in the box.
void FrmRadnik1::sifraPromenjena(const QString &kolona, const QString &tekst)
{
    QComboBox *c = m_liste.value(kolona);
    // While upisiSifru writes the row, the box may be refreshed and report a change. The flag
    // stops that from leading back into this method.
    if (!c || m_piseSifru)
        return;
    try {
        if (tekst.isEmpty()) {
            c->setCurrentIndex(-1);
            return;
        }
        int i = -1;
        QString trazeno = tekst;
        while (trazeno.endsWith(QLatin1Char(' ')))
            trazeno.chop(1);
        // Exactly one space ends the searched text, so that whole codes are compared: "018 " finds
        // "018 Podgorica", while "01 " does not. Without it a half-typed code would already pick
        // an entry.
        trazeno += QLatin1Char(' ');
        for (int k = 0; k < c->count(); ++k)
            if (c->itemText(k).startsWith(trazeno, Qt::CaseInsensitive)) {
                i = k;
                break;
            }
        c->setCurrentIndex(i);
        // A match is written at once, in the spelling of the list, since the comparison ignores
        // upper and lower case.
        if (i >= 0)
            upisiSifru(kolona, i);
    } catch (...) {
        c->setCurrentIndex(-1);
    }
}

// Writes the code of a list entry, the part before the first space, into the row. Reached both
// from a choice in the list and from typing a code the list knows.
void FrmRadnik1::upisiSifru(const QString &kolona, int indeks)
{
    QComboBox *c = m_liste.value(kolona);
    if (!c || indeks < 0 || !m_rs || m_rs->bof() || m_rs->eof())
        return;
    QString sifra = c->itemText(indeks).section(QLatin1Char(' '), 0, 0);
    while (sifra.endsWith(QLatin1Char(' ')))
        sifra.chop(1);
    QLineEdit *box = m_boxes.value(kolona);
    const QString polje = box->objectName().mid(3);
    try {
        // pripremi comes through here for every list when a worker is opened; with this test a
        // code that already agrees is not written again and the row is not touched.
        if (m_rs->value(polje).toString() == sifra && box->text() == sifra)
            return;
        m_piseSifru = true;
        // Writing the field can replace the text of the box and move the cursor, so its place is
        // put back, but no further than the new text reaches.
        const int pos = box->cursorPosition();
        m_rs->setValue(polje, sifra);
        box->setCursorPosition(qMin(pos, box->text().size()));
    } catch (const kovra::Error &) {
    }
    // Stands after the catch so that a refused write does not leave the flag set and the lists
    // deaf to typing.
    m_piseSifru = false;
}

// Decides whether a corrected JMBG should also go into the worker's IOPPD items. No value means
// nothing is to be carried over: a new worker, an untouched or unchanged number, no items with the
// old one, or the clerk's refusal.
std::optional<FrmRadnik1::PrenosJmbga> FrmRadnik1::pitajZaPrijave()
{
    QLineEdit *e = m_boxes.value(QStringLiteral("jmbg"));
    if (m_novi || !e || e->isHidden() || !m_otkucano.contains(QStringLiteral("jmbg")) || !m_rs)
        return std::nullopt;
    kovra::db::Connection *c = m_rs->activeConnection() ? m_rs->activeConnection() : core::plateConn();
    if (!c)
        return std::nullopt;
    PrenosJmbga p;
    p.radnik = m_rs->value(QStringLiteral("Radnik")).toString().trimmed();
    p.novi = e->text().trimmed();
    PrijaveSaJmbgom prijave;
    try {
        // The old number comes from the table, because the row may already hold the typed one.
        // This method must therefore run before the save.
        const kovra::Value stari = c->scalar(QStringLiteral("SELECT JMBG FROM Radnik WHERE Radnik = ?"), {p.radnik});
        p.stari = stari.isNullOrEmpty() ? QString() : stari.toString().trimmed();
        if (p.stari.isEmpty() || p.novi.isEmpty() || p.stari == p.novi)
            return std::nullopt;
        prijave = prijaveSaJmbgom(*c, p.radnik, p.stari);
    } catch (const kovra::Error &) {
        return std::nullopt;   // the save itself reports a database that cannot be read
    }
    if (prijave.stavki == 0)
        return std::nullopt;
    // M4, OPD2/OPD3 and the return's file name the person by the items'
    // number: corrected only here, the year would stay under the old one.
    if (core::msgBox(QStringLiteral("Radnik %1 ima stari JMBG \"%2\" u stavkama IOPPD obrazaca %3 (stavki: %4).\n\n"
                                    "M4, obrasci OPD2/OPD3 i fajl IOPPD obrasca uzimaju JMBG iz tih stavki. Da li "
                                    "upisujete novi JMBG \"%5\" i u te stavke?")
                         .arg(p.radnik, p.stari, prijave.obrasci.join(QStringLiteral(", ")))
                         .arg(prijave.stavki)
                         .arg(p.novi),
                     core::Stil::YesNo | core::Stil::Question)
        != core::Odgovor::Yes)
        return std::nullopt;
    return p;
}

// Saves and closes the form, or returns false and leaves it open. The questions come first, while
// nothing has been written; then the boxes go into the row, the row into the table, and last the
// new JMBG into the IOPPD items.
bool FrmRadnik1::Upis()
{
    if (!potvrdiKontrolneBrojeve())
        return false;
    const std::optional<PrenosJmbga> prenos = pitajZaPrijave();
    if (!m_binder->upisiSve())
        return false;
    try {
        // A row that is not being edited needs no update; the form then simply closes as accepted.
        if (m_rs->editMode() != kovra::db::EditMode::None)
            m_rs->update();
        m_rs->setBookmark(m_rs->bookmark());
    } catch (const kovra::Error &e) {
        // Another workstation changed the worker meanwhile: the form now
        // shows the worker as saved there.
        if (kovra::db::isRowChanged(e)) {
            core::msgBox(e.description(), core::Stil::OKOnly | core::Stil::Exclamation);
            // The clerk's entries are gone from the form, so Esc must not ask about them and the
            // number checks start afresh.
            m_izmenjeno = false;
            m_otkucano.clear();
            return false;
        }
        core::Poruka(QStringLiteral("Greska kod upisa podataka o radniku ") + QString::number(e.number())
                         + QLatin1Char('\n') + e.description(),
                     core::Stil::OKOnly);
        return false;
    }
    // Comes after the worker's own save, so a refused save leaves the items with the number they
    // had.
    if (prenos) {
        kovra::db::Connection *c = m_rs->activeConnection() ? m_rs->activeConnection() : core::plateConn();
        core::izvrsiUzPrijavu(QStringLiteral("IspravkaJmbga"),
                              [&] { prenesiJmbgUPrijave(*c, prenos->radnik, prenos->stari, prenos->novi); });
    }
    done(QDialog::Accepted);
    return true;
}

// Drops the edit without asking. Each step has its own try block, so that an error in one, on a
// lost connection for example, does not keep the next ones from running or the form from closing.
void FrmRadnik1::Odustani()
{
    try {
        // For a new worker this also takes back the row pripremi added.
        if (m_rs && m_rs->editMode() != kovra::db::EditMode::None)
            m_rs->cancelUpdate();
    } catch (...) {
    }
    try {
        if (auto *c = core::plateConn())
            c->errors().clear();
    } catch (...) {
    }
    try {
        if (m_rs && m_rs->lockType() == kovra::db::LockType::BatchOptimistic)
            m_rs->cancelBatch();
    } catch (...) {
    }
    // Calls the base class directly; the override in this class would come back to Odustani.
    QDialog::reject();
}

// A new worker's form closed with nothing but the starting values raises no question, because
// those do not set m_izmenjeno. The Odustani button does not pass through here and so does not
// ask.
void FrmRadnik1::reject()
{
    // Esc or the window's close: what the clerk typed is not thrown away unasked.
    if (m_izmenjeno
        && core::msgBox(QStringLiteral("Uneti podaci o radniku nisu upisani. Da li odustajete od njih?"),
                        core::Stil::YesNo | core::Stil::Question | core::Stil::DefaultButton2)
               != core::Odgovor::Yes)
        return;
    Odustani();
}

void FrmRadnik1::keyPressEvent(QKeyEvent *e)
{
    // Page Down jumps to the Upis button from any box that lets the key through; the next Enter
    // then saves.
    if (e->key() == Qt::Key_PageDown) {
        m_upis->setFocus();
        return;
    }
    // Enter walks from control to control and acts only on a focused button. Both buttons have
    // auto-default off, so this is where Enter presses them.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (focusWidget() == m_upis)
            Upis();
        else if (focusWidget() == m_odustani)
            Odustani();
        else
            focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace kovra::registry
