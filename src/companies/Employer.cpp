/*
 * Loads a company row into the shared employer state and lets the operator edit that row in a
 * dialog. Prikaz builds the form, has OtvoriFirmu fill the boxes from table Firma of the plateConn
 * database, then runs it. The map of boxes, keyed by lower-case column name, ties the form to the
 * recordset: filling and saving both walk it. Edits stay in the boxes until upis copies them to
 * the row, updates the database and passes the same row to UcitajFirmu, which refreshes the state,
 * rebuilds the title and calls the status hook.
 */
#include "Employer.h"

#include "core/CoreState.h"
#include "core/DbUtil.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "core/VelicinaProzora.h"

#include "platform/db/Command.h"
#include "platform/types/Error.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kovra::companies {

using namespace kovra::core;

// Returns a reference to the one stored hook, so a caller installs a handler by assigning to the
// result. It is empty until then, and UcitajFirmu tests it before calling.
std::function<void(const QString &)> &statusPanelFirme()
{
    static std::function<void(const QString &)> f;
    return f;
}

// Copies the recordset's current row into the employer state. The working year must already be
// set, because the title built at the end contains it. A null recordset changes nothing.
void UcitajFirmu(kovra::db::Recordset *rs)
{
    if (!rs)
        return;
    Poslodavac &p = poslodavac();
    CoreState &st = state();
    // A column that cannot be read leaves its target with the value it had, and the false result
    // lets the code below choose a fallback or give up on a group.
    auto citaj = [&](const char *kolona, QString &cilj) {
        try {
            cilj = rs->value(QLatin1String(kolona)).toString();
            return true;
        } catch (...) {
            return false;
        }
    };
    // The default goes in first and is replaced further down only by a non-empty Konfiguracija, so
    // a company without one does not inherit the setting of the company loaded before it.
    st.FirmaKonfiguracija = QStringLiteral("zeb");
    citaj("Firma", p.FirmaNaziv);
    citaj("Ime", p.FirmaIme);
    citaj("Adresa", p.FirmaAdresa);
    citaj("Mesto", p.FirmaMesto);
    citaj("ZiroRacun", p.FirmaZiroRacun);
    citaj("Telefon", p.FirmaTelefon);
    citaj("Slika", p.FirmaSlika);
    citaj("MaticniBroj", p.FirmaMaticniBroj);
    citaj("Fax", p.FirmaFax);
    // MaticniBroj stands in only when PIB cannot be read; a PIB that is readable but empty is kept
    // as it is.
    if (!citaj("PIB", p.FirmaPIB)) {
        citaj("MaticniBroj", p.FirmaPIB);
        if (st.sysConn)
            st.sysConn->errors().clear();
    }
    citaj("SifraPoslovnice", p.FirmaSifraPoslovnice);
    citaj("RegBroj", p.FirmaRegBroj);
    citaj("Sifra", p.FirmaSifraKnj);
    // A row whose Id is absent or null keeps the id already in the state.
    try {
        const auto id = rs->value(QStringLiteral("Id"));
        if (!id.isNull())
            p.FirmaIdKnj = qint32(id.toInt());
    } catch (...) {
    }
    citaj("SifraDelatnosti", p.FirmaSifraDelatnosti);
    try {
        // ZiroRacun1 vouches for the whole group of accounts and banks. If one of the others then
        // fails, the throw leaves the entire block: with Banka3 unreadable, the columns before it
        // are already stored, but Direktor, Konfiguracija and PIBRadnika are not read.
        if (rs->hasField(QStringLiteral("ZiroRacun1"))) {
            for (auto [k, v] : {std::pair{"ZiroRacun1", &p.FirmaZiroRacun1}, {"ZiroRacun2", &p.FirmaZiroRacun2},
                                {"ZiroRacun3", &p.FirmaZiroRacun3}, {"Banka", &p.FirmaBanka}, {"Banka1", &p.FirmaBanka1},
                                {"Banka2", &p.FirmaBanka2}, {"Banka3", &p.FirmaBanka3}})
                if (!citaj(k, *v))
                    throw kovra::Error(ErrNo::ItemNotFound, QLatin1String(k));
        }
        if (rs->hasField(QStringLiteral("Direktor")) && !citaj("Direktor", p.FirmaDirektor))
            throw kovra::Error(ErrNo::ItemNotFound, QStringLiteral("Direktor"));
        if (rs->hasField(QStringLiteral("Konfiguracija"))) {
            const QString k = rs->value(QStringLiteral("Konfiguracija")).toString();
            if (!k.isEmpty())
                st.FirmaKonfiguracija = k;
        }
        if (rs->hasField(QStringLiteral("PIBRadnika")) && !citaj("PIBRadnika", p.FirmaPIBRadnika))
            throw kovra::Error(ErrNo::ItemNotFound, QStringLiteral("PIBRadnika"));
    } catch (...) {
    }
    // The place is added only when known. Name "Primorka", place "Igalo", code "000001" and year
    // "2026" give "Primorka - Igalo 000001 / 2026"; without the place it is "Primorka 000001 /
    // 2026".
    p.FirmaNaslov = p.FirmaNaziv;
    if (!p.FirmaMesto.isEmpty())
        p.FirmaNaslov += QStringLiteral(" - ") + p.FirmaMesto;
    p.FirmaNaslov += QLatin1Char(' ') + p.FirmaSifraKnj + QStringLiteral(" / ") + p.RadnaGodina.left(4);
    if (statusPanelFirme())
        statusPanelFirme()(p.FirmaNaslov);
}

namespace {
// One label and box of the form. The column name becomes the box's object name and, in lower case,
// its key in the map; a null savet means no tooltip.
struct Polje {
    const char *labela;
    const char *kolona;
    const char *savet;
    const char *uzorak;   // a long value the field commonly holds: the box shows it whole
};
// The order fixes the grid position, nine entries to a block. ZiroRacun and ZiroRacun2 must stay
// at indexes 5 and 6, because the bank boxes are placed in those rows by number.
const Polje polja[] = {
    {"Sifra:", "Sifra", nullptr, "000000"},
    {"Sifra poslovnice PU:", "SifraPoslovnice",
     "Šifra poslovnice DJP - direkcije javnih prihoda kojoj se dostavljaju podaci o obračunima", "000000"},
    {"Mesto:", "Mesto", nullptr, "Herceg Novi - Igalo"},
    {"Opština:", "Opstina", nullptr, "000"},
    {"Adresa:", "Adresa", nullptr, "Bulevar Svetog Petra Cetinjskog 130/II-5"},
    {"Ziro Racun:", "ZiroRacun", nullptr, "510-0000000012345-67"},
    {"Ziro Racun 2:", "ZiroRacun2", nullptr, "510-0000000012345-67"},
    {"Ovlašćeni radnik:", "Direktor", nullptr, "Mileva Radovanović-Šćekić"},
    {"PIB ovl. radnika:", "PIBRadnika", nullptr, "0000000000000"},
    {"Telefon:", "Telefon", nullptr, "+382 (0)20 000-000"},
    {"Fax:", "Fax", nullptr, "+382 (0)20 000-000"},
    {"PIB (poreski broj):", "PIB", nullptr, "0000000000000"},
    {"Maticni broj:", "MaticniBroj", nullptr, "0000000000000"},
    {"Registracioni broj:", "RegBroj", nullptr, "5-0000000/000"},
    {"Sifra delatnosti:", "SifraDelatnosti", nullptr, "00.00"},
    {"e-mail adresa:", "email", nullptr, "racunovodstvo@primorka.co.me"},
    {"Baza podataka:", "Baza", nullptr, "…/vudiri/Primorka_2026.mdb"},
};
// A bank's name beside its account.
const char *const kUzorakBanke = "Crnogorska komercijalna banka";
} // namespace

FrmFirma::FrmFirma(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFirma"));
    setWindowTitle(QStringLiteral("Osnovni podaci o poslodavcu - firma"));
    auto *lay = new QVBoxLayout(this);
    auto *vrh = new QHBoxLayout;
    auto *firma = new QLineEdit(this);
    QFont f = firma->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    firma->setFont(f);
    // The name box is made outside the table for its larger font, but joins the same map, so it is
    // filled and saved with the rest.
    m_boxes.insert(QStringLiteral("firma"), firma);
    vrh->addWidget(new QLabel(QStringLiteral("Firma:"), this));
    vrh->addWidget(firma, 1);
    m_sifra = new QLabel(this);
    QFont fs = m_sifra->font();
    fs.setBold(true);
    m_sifra->setFont(fs);
    vrh->addWidget(m_sifra);
    lay->addLayout(vrh);
    auto *grid = new QGridLayout;
    int red = 0;
    for (const Polje &p : polja) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(p.kolona));
        if (p.savet)
            e->setToolTip(QString::fromUtf8(p.savet));
        m_boxes.insert(QString::fromLatin1(p.kolona).toLower(), e);
        // Two columns of boxes; the first has the bank boxes beside its accounts.
        const int kol = (red / 9) * 3;
        e->setMinimumWidth(sirinaZaTekst(e, QString::fromUtf8(p.uzorak)));
        // Entry 8 (PIBRadnika) lands in row 8, columns 0 and 1; entry 10 (Fax) in row 1, columns 3
        // and 4. Column 2 is left for the banks.
        grid->addWidget(new QLabel(QString::fromUtf8(p.labela), this), red % 9, kol);
        grid->addWidget(e, red % 9, kol + 1);
        ++red;
    }
    // The bank boxes stand beside their accounts.
    auto *banka = new QLineEdit(this);
    banka->setToolTip(QStringLiteral("Naziv Banke"));
    banka->setMinimumWidth(sirinaZaTekst(banka, QString::fromUtf8(kUzorakBanke)));
    m_boxes.insert(QStringLiteral("banka"), banka);
    auto *banka2 = new QLineEdit(this);
    banka2->setToolTip(QStringLiteral("Naziv banke"));
    banka2->setMinimumWidth(sirinaZaTekst(banka2, QString::fromUtf8(kUzorakBanke)));
    m_boxes.insert(QStringLiteral("banka2"), banka2);
    grid->addWidget(banka, 5, 2);
    grid->addWidget(banka2, 6, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    grid->setColumnMinimumWidth(3, fontMetrics().averageCharWidth() * 2);
    lay->addLayout(grid);
    auto *dugmad = new QHBoxLayout;
    m_upis = new QPushButton(QStringLiteral("&Upis"), this);
    m_upis->setToolTip(QStringLiteral("Zapamti izmene"));
    m_odustani = new QPushButton(QStringLiteral("&Odustani"), this);
    m_odustani->setToolTip(QStringLiteral("Ponisti izmene i zatvori formu"));
    m_pomoc = new QPushButton(QStringLiteral("&Pomoc (F1)"), this);
    m_pomoc->setToolTip(QStringLiteral("Prikaz pomoci za popunjavanje forme"));
    // Enter on a focused auto-default button clicks it. With that off, Enter on the help button
    // moves the focus on instead, while Upis and Odustani still react to it.
    m_pomoc->setAutoDefault(false);
    dugmad->addWidget(m_pomoc);
    dugmad->addStretch();
    dugmad->addWidget(m_upis);
    dugmad->addWidget(m_odustani);
    lay->addLayout(dugmad);
    connect(m_upis, &QPushButton::clicked, this, &FrmFirma::upis);
    connect(m_odustani, &QPushButton::clicked, this, &FrmFirma::odustani);
    connect(m_pomoc, &QPushButton::clicked, this, &FrmFirma::pomoc);
}

const QString &FrmFirma::tekstPomoci()
{
    static const QString t = QStringLiteral(
        "Podaci o poslodavcu štampaju se u zaglavlju svih izveštaja, obrazaca i virmana.\n\n"
        "Firma, Adresa, Mesto, Opština: naziv i sedište poslodavca, kako su upisani u registar.\n"
        "PIB (poreski broj), Maticni broj, Registracioni broj (PDV), Sifra delatnosti: iz rešenja o registraciji.\n"
        "Sifra poslovnice PU: šifra poslovnice Poreske uprave kojoj se dostavljaju podaci o obračunima.\n"
        "Ziro Racun i Ziro Racun 2: računi poslodavca, a pored njih naziv banke.\n"
        "Ovlašćeni radnik i PIB ovl. radnika: lice koje potpisuje obrasce i njegov matični broj (13 cifara).\n"
        "Telefon, Fax, e-mail adresa: za kontakt na obrascima.\n\n"
        "Enter prelazi na sledeće polje, PageDown na dugme Upis. Upis pamti izmene, Odustani (Esc) ih poništava.");
    return t;
}

void FrmFirma::pomoc()
{
    msgBox(tekstPomoci(), Stil::OKOnly | Stil::Information, QStringLiteral("Pomoć - ") + windowTitle());
}

// Covers the ways out that bypass closeEvent, such as a scripted run that never shows the window.
FrmFirma::~FrmFirma()
{
    kovra::db::closeRecordset(m_rs);
}

// Opens the row for editing and fills the boxes. A closed connection takes the same route as a
// database error: one message and false.
bool FrmFirma::OtvoriFirmu()
{
    try {
        auto *conn = plateConn();
        if (!conn || !conn->isOpen())
            throw kovra::Error(ErrNo::ObjectClosed, QStringLiteral("Baza podataka nije otvorena."));
        m_rs = kovra::db::Recordset::create();
        m_rs->open(QStringLiteral("SELECT * FROM Firma"), conn, kovra::db::LockType::Optimistic);
        // An empty table gets a row with a blank name, since upis writes only to an existing
        // current row.
        if (m_rs->isEmptySet()) {
            m_rs->addNew();
            m_rs->setValue(QStringLiteral("Firma"), kovra::Value(QStringLiteral(" ")));
            m_rs->update();
        }
        for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) {
            const int i = m_rs->fieldIndex(it.key());
            // A database without this column gets a disabled box, and upis skips the same key.
            if (i < 0) {
                it.value()->setEnabled(false);
                continue;
            }
            const auto &fi = m_rs->fieldInfo(i);
            // Typing is limited to the column's size, so a text column defined as 50 accepts at
            // most 50 characters.
            if (fi.type == kovra::db::AdoType::VarWChar && fi.definedSize > 0)
                it.value()->setMaxLength(fi.definedSize);
            it.value()->setText(m_rs->value(i).toString());
        }
        // This label shows the code as stored when the form opened; typing in the Sifra box does
        // not change it.
        if (m_rs->hasField(QStringLiteral("Sifra")))
            m_sifra->setText(m_rs->value(QStringLiteral("Sifra")).toString());
        return true;
    } catch (...) {
        msgBox(QStringLiteral("Greska kod otvaranja maticnih podataka firme"), Stil::OKOnly);
        return false;
    }
}

void FrmFirma::upis()
{
    try {
        if (m_rs && !m_rs->eof() && !m_rs->bof()) {
            for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) {
                const int i = m_rs->fieldIndex(it.key());
                if (i < 0)
                    continue;
                const QString novo = it.value()->text();
                // Only boxes that differ from the row are set, so an unchanged form causes no
                // update. A cleared box is stored as null, not as an empty text.
                if (novo != m_rs->value(i).toString())
                    m_rs->setValue(i, novo.isEmpty() ? kovra::Value::null() : kovra::Value(novo));
            }
            if (m_rs->editMode() != kovra::db::EditMode::None)
                m_rs->update();
        }
    } catch (const kovra::Error &e) {
        // The database refused the row: the edits stay so they can be corrected.
        msgBox(QStringLiteral("Nepravilan upis podataka firme, ") + QString::number(e.number()) + QLatin1Char(' ')
               + e.description());
        // Returning here keeps the dialog open and the employer state untouched by the refused
        // values.
        return;
    }
    // The state is reloaded only after the update succeeded, so the title and the status panel
    // follow what was saved.
    UcitajFirmu(m_rs.get());
    m_saved = true;
    accept();
}

void FrmFirma::odustani()
{
    // An edit can be pending here after a refused update in upis. It is cancelled before leaving,
    // and a failure to cancel does not keep the dialog open.
    try {
        if (m_rs && m_rs->editMode() != kovra::db::EditMode::None)
            m_rs->cancelUpdate();
    } catch (...) {
    }
    reject();
}

void FrmFirma::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        pomoc();
        return;
    }
    if (e->key() == Qt::Key_PageDown) {
        m_upis->setFocus();
        return;
    }
    // QDialog would answer Enter by clicking its default button, which could end the form after
    // the first field. Moving the focus lets the operator go through the boxes with Enter alone.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

void FrmFirma::closeEvent(QCloseEvent *e)
{
    // Closing the window does not pass through odustani, so the recordset is released here; text
    // still in the boxes is dropped.
    kovra::db::closeRecordset(m_rs);
    QDialog::closeEvent(e);
}

// When a script is set, Prikaz hands it the filled dialog and returns without entering the modal
// loop. The reference is assigned to in the same way as the status hook.
std::function<void(FrmFirma &)> &FrmFirma::testSkripta()
{
    static std::function<void(FrmFirma &)> s;
    return s;
}

void FrmFirma::Prikaz(QWidget *owner)
{
    FrmFirma w(owner ? owner : roditeljDijaloga());
    // The constructor leaves the boxes empty, so the row must be loaded before the script or the
    // operator gets the form.
    w.OtvoriFirmu();
    if (testSkripta()) {
        testSkripta()(w);
        return;
    }
    w.exec();
}

} // namespace kovra::companies
