/*
 * Edits one company's register row in the system database and carries it into table Firma of that
 * company's year database. Prikaz builds the window, otvori opens the row on the window's own
 * connection and fills the boxes, and upis writes back the boxes whose text changed. otvori must
 * succeed before upis, which relies on its check that each box has a column. The table polja
 * drives the form: a row there gives both the box and the column it is bound to. The copy helpers
 * are free functions, and KreirajFirmu also reads, and may change, the shared employer record.
 */
#include "FrmKorisnici.h"

#include "Books.h"
#include "Employer.h"
#include "schema/CompaniesTables.h"

#include "core/CoreState.h"
#include "core/Startup.h"
#include "core/DbUtil.h"
#include "core/Dialogs.h"
#include "core/Options.h"

#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Schema.h"
#include "platform/db/Transaction.h"
#include "platform/types/Error.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kovra::companies {

using kovra::Value;
using namespace kovra::core;

namespace {

// One line of the form. In lower case, kolona and banka are the keys of m_boxes, and otvori fails
// when the register's table Firma lacks such a column.
struct Polje {
    const char *labela;
    const char *kolona;
    const char *banka;   // the bank box beside an account
};
// The order is the layout: the constructor starts a new column after 13 rows, so these 26 entries
// fill two columns and DatumRegistracije (index 13) heads the second.
const Polje polja[] = {
    {"Firma:", "Firma", nullptr},
    {"Ime ili dodatni opis:", "Ime", nullptr},
    {"Mesto:", "Mesto", nullptr},
    {"Opština:", "Opstina", nullptr},
    {"Adresa:", "Adresa", nullptr},
    {"Šifra poslovnice PU:", "SifraPoslovnice", nullptr},
    {"Telefon:", "Telefon", nullptr},
    {"Fax:", "Fax", nullptr},
    {"Žiro Racun /banka:", "ZiroRacun", "Banka"},
    {"Žiro Racun2 /banka:", "ZiroRacun1", "Banka1"},
    {"Žiro Racun3 /banka:", "ZiroRacun2", "Banka2"},
    {"Žiro Racun4 /banka:", "ZiroRacun3", "Banka3"},
    {"Reg.Broj Privr.sud:", "Registracija", nullptr},
    {"Datum registracije", "DatumRegistracije", nullptr},
    {"PDV Reg. broj:", "RegBroj", nullptr},
    {"PIB:", "PIB", nullptr},
    {"Sifra delatnosti:", "SifraDelatnosti", nullptr},
    {"Maticni broj:", "MaticniBroj", nullptr},
    {"Ovlašćeni radnik:", "Direktor", nullptr},
    {"PIB radnika:", "PIBRadnika", nullptr},
    {"e-mail:", "email", nullptr},
    {"Baza podataka:", "Baza", nullptr},
    {"Baza podataka plate:", "BazaPlate", nullptr},
    {"Slika:", "Slika", nullptr},
    {"Šifra knjigovodstva:", "Sifra", nullptr},
    {"Konfiguracija:", "Konfiguracija", nullptr},
};

// Text of a value as a box shows it. upis formats the stored value the same way before comparing,
// so an untouched date is not taken for a change.
QString tekstVrednosti(const Value &v, int tip)
{
    if (v.isNullOrEmpty())
        return {};
    if (JeDatumskiTip(tip))
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    return v.toString();
}

} // namespace

// Characters go first because removing one can bring blanks together: "A * B" becomes "A  B" and
// then "A B". Each pass halves a run of blanks: four become two, then one, but five become three,
// then two. The ends are not trimmed.
QString ocistiNazivFirme(const QString &naziv)
{
    QString t = naziv;
    for (QChar c : {QLatin1Char('\''), QLatin1Char('?'), QLatin1Char('*'), QLatin1Char('<'), QLatin1Char('>')})
        t.remove(c);
    for (int prolaz = 0; prolaz < 2; ++prolaz)
        t.replace(QLatin1String("  "), QLatin1String(" "));
    return t;
}

// Works on the current rows of both recordsets and only sets values; saving is left to the caller.
// Columns of cilj that izvor lacks keep what they have.
void prepisiRed(const kovra::db::Recordset &izvor, kovra::db::Recordset &cilj, bool odDruge, bool seciSifru)
{
    const QStringList imena = cilj.fieldNames();
    for (int i = 0; i < izvor.fieldCount(); ++i) {
        const QString ime = izvor.fieldInfo(i).name;
        const int j = imena.indexOf(ime);   // exactly the same name
        if (j < 0 || (odDruge && j == 0) || cilj.fieldInfo(j).readOnly)
            continue;
        Value v = izvor.value(i);
        // The cut needs a declared width: with width 5, 1234567 is stored as 12345. A null code
        // stays null.
        if (seciSifru && ime.toUpper() == QLatin1String("SIFRA") && cilj.fieldInfo(j).definedSize > 0 && !v.isNull())
            v = Value(v.toString().left(cilj.fieldInfo(j).definedSize));
        cilj.setValue(j, v);
    }
}

// The company is expected in the first row by Id, so that row is overwritten and later rows are
// left alone.
void upisiRedFirme(kovra::db::Connection &conn, const kovra::db::Recordset &red, bool odDruge, bool seciSifru)
{
    auto rs = kovra::db::Recordset::create();
    rs->open(QStringLiteral("SELECT * FROM Firma ORDER BY Id"), &conn, kovra::db::LockType::Optimistic);
    if (rs->isEmptySet())
        rs->addNew();
    else
        rs->moveFirst();
    prepisiRed(red, *rs, odDruge, seciSifru);
    if (rs->editMode() != kovra::db::EditMode::None)
        rs->update();
    rs->close();
}

void KreirajFirmu(kovra::db::Connection &conn)
{
    kovra::db::SchemaRegistry reg;
    registerCompaniesTables(reg);
    kovra::db::inTransaction(conn, [&] {
        if (!PostojiTabela(QStringLiteral("Firma"), &conn))
            for (const QString &sql : kovra::db::SchemaRegistry::createTableSql(*reg.table(QStringLiteral("Firma")), conn.kind()))
                conn.execute(sql);
        Poslodavac &p = poslodavac();
        // This changes the shared employer record, and does so before the count, so the 1 stays
        // there even when the table already has rows.
        if (p.FirmaIdKnj == 0)
            p.FirmaIdKnj = 1;
        if (conn.scalar(QStringLiteral("SELECT COUNT(*) FROM Firma")).toInt() > 0)
            return;
        auto t = [](const QString &s) { return s.isEmpty() ? Value::null() : Value(s); };
        // Values are bound by position: the 25 arguments must keep the order of the column list.
        // Empty texts of the employer record go in as null.
        conn.execute(QStringLiteral("INSERT INTO Firma (Id, Sifra, Firma, Ime, Mesto, Adresa, ZiroRacun, Telefon, Slika, "
                                    "MaticniBroj, RegBroj, SifraDelatnosti, Fax, PIB, SifraPoslovnice, ZiroRacun1, ZiroRacun2, "
                                    "ZiroRacun3, Banka, Banka1, Banka2, Banka3, Direktor, PIBRadnika, Aktivno) VALUES "
                                    "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {Value(p.FirmaIdKnj), t(p.FirmaSifraKnj), t(p.FirmaNaziv), t(p.FirmaIme), t(p.FirmaMesto),
                      t(p.FirmaAdresa), t(p.FirmaZiroRacun), t(p.FirmaTelefon), t(p.FirmaSlika), t(p.FirmaMaticniBroj),
                      t(p.FirmaRegBroj), t(p.FirmaSifraDelatnosti), t(p.FirmaFax), t(p.FirmaPIB), t(p.FirmaSifraPoslovnice),
                      t(p.FirmaZiroRacun1), t(p.FirmaZiroRacun2), t(p.FirmaZiroRacun3), t(p.FirmaBanka), t(p.FirmaBanka1),
                      t(p.FirmaBanka2), t(p.FirmaBanka3), t(p.FirmaDirektor), t(p.FirmaPIBRadnika), Value(true)});
    });
}

// Uses its own connection, chosen by the Sifra in red and the year, so the transaction below
// covers the year's database and not the register.
void PrenosFirmeUBazu(const kovra::db::Recordset &red, const QString &godina)
{
    const QString sifra = red.value(QStringLiteral("Sifra")).toString();
    const Konekcija k = KonekcijaGodine(sifra, godina);
    if (k.prazna())
        return;
    kovra::db::Connection c;
    c.open(k.tekst, QString(), k.lozinka);
    kovra::db::inTransaction(c, [&] {
        bool nova = !PostojiTabela(QStringLiteral("Firma"), &c);
        if (!nova) {
            // The condition is never true, so no row comes back, but the empty result still
            // carries the table's columns to look for Registracija in.
            auto proba = c.query(QStringLiteral("SELECT * FROM Firma WHERE 1 = 0"));
            if (!PostojiPolje(proba, QStringLiteral("Registracija"))) {
                // An older layout: made anew, with the copy, in one unit of work.
                c.execute(QStringLiteral("DROP TABLE Firma"));
                nova = true;
            }
        }
        if (nova)
            KreirajFirmu(c);
        // After KreirajFirmu the table can hold a row made from the employer record; it is found
        // here as the first row and overwritten with the register's values. With odDruge false the
        // first column is copied too.
        upisiRedFirme(c, red, false, false);
    });
}

FrmKorisnici::FrmKorisnici(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmKorisnici"));
    setWindowTitle(QStringLiteral("Matični podaci firme"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *lay = new QVBoxLayout(this);
    auto *vrh = new QHBoxLayout;
    vrh->addStretch();
    m_sifra = new QLabel(this);
    QFont fs = m_sifra->font();
    fs.setBold(true);
    fs.setPointSizeF(fs.pointSizeF() * 1.3);
    m_sifra->setFont(fs);
    vrh->addWidget(m_sifra);
    lay->addLayout(vrh);
    auto *okvir = new QGroupBox(QStringLiteral("Osnovni podaci  o firmi"), this);
    auto *g = new QGridLayout(okvir);
    // A form column takes four grid columns: label, box, bank box and a gap. Entry 8 (ZiroRacun)
    // lands in row 8 at column 0, entry 14 (RegBroj) in row 1 at column 4.
    const int poKoloni = 13;
    const int sirina = fontMetrics().averageCharWidth();
    int red = 0;
    for (const Polje &p : polja) {
        const int r = red % poKoloni, k = (red / poKoloni) * 4;
        auto *e = new QLineEdit(okvir);
        e->setObjectName(QLatin1String(p.kolona));
        // A box alone is as wide as an account with its bank beside it, so
        // that both columns line up and a database path shows its length.
        e->setMinimumWidth(sirina * (p.banka ? 16 : 29));
        m_boxes.insert(QString::fromLatin1(p.kolona).toLower(), e);
        auto *l = new QLabel(QString::fromUtf8(p.labela), okvir);
        l->setBuddy(e);
        g->addWidget(l, r, k);
        if (p.banka) {
            auto *b = new QLineEdit(okvir);
            b->setObjectName(QLatin1String(p.banka));
            b->setMinimumWidth(sirina * 12);
            m_boxes.insert(QString::fromLatin1(p.banka).toLower(), b);
            g->addWidget(e, r, k + 1);
            g->addWidget(b, r, k + 2);
        } else {
            g->addWidget(e, r, k + 1, 1, 2);
        }
        ++red;
    }
    // The code identifies the row being edited, so it is shown but cannot be changed.
    m_boxes.value(QStringLiteral("sifra"))->setEnabled(false);
    // Ten characters hold either form that upis accepts: 05.03.2020 or 2020-03-05.
    m_boxes.value(QStringLiteral("datumregistracije"))->setMaxLength(10);
    m_aktivna = new QCheckBox(QStringLiteral("Aktivna Firma"), okvir);
    g->addWidget(m_aktivna, poKoloni, 5, 1, 2);
    g->setColumnMinimumWidth(3, sirina * 3);
    lay->addWidget(okvir);
    auto *dugmad = new QHBoxLayout;
    dugmad->addStretch();
    m_upis = new QPushButton(QStringLiteral("Upis"), this);
    m_odustani = new QPushButton(QStringLiteral("Odustani"), this);
    // Enter must not press a button, because keyPressEvent uses it to move to the next box.
    m_upis->setAutoDefault(false);
    m_odustani->setAutoDefault(false);
    dugmad->addWidget(m_upis);
    dugmad->addWidget(m_odustani);
    lay->addLayout(dugmad);
    connect(m_upis, &QPushButton::clicked, this, &FrmKorisnici::upis);
    connect(m_odustani, &QPushButton::clicked, this, &FrmKorisnici::odustani);
    QLineEdit *firma = m_boxes.value(QStringLiteral("firma"));
    connect(firma, &QLineEdit::editingFinished, this, [firma] {
        const QString c = ocistiNazivFirme(firma->text());
        if (c != firma->text())
            firma->setText(c);
    });
}

// The recordset was opened on m_conn, so it is closed first.
FrmKorisnici::~FrmKorisnici()
{
    ZatvoriRs(m_rs);
    ZatvoriKonekciju(m_conn);
}

std::function<void(FrmKorisnici &)> &FrmKorisnici::testSkripta()
{
    static std::function<void(FrmKorisnici &)> s;
    return s;
}

// A code without a row still gives true: the boxes are empty and upis then has nothing to save. A
// kovra::Error ends in false, and Prikaz then shows no window.
bool FrmKorisnici::otvori(const QString &sifra, const QString &godina, bool novaBaza)
{
    m_godina = godina.trimmed().isEmpty() ? poslodavac().RadnaGodina : godina;
    m_novaBaza = novaBaza;
    try {
        if (state().SysConnString.isEmpty())
            throw kovra::Error(kovra::ErrNo::ObjectClosed, QStringLiteral("Sistemska baza podataka nije otvorena."));
        m_conn = std::make_unique<kovra::db::Connection>();
        m_conn->open(state().SysConnString, QString(), lozinkaSistema(state().SysConnString));
        m_rs = kovra::db::Recordset::create();
        m_rs->open(QStringLiteral("SELECT * FROM Firma WHERE Sifra = ?"), m_conn.get(), kovra::db::LockType::Optimistic,
                   {Value(sifra)});
        for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) {
            const int i = m_rs->fieldIndex(it.key());
            // Stopping here on a missing column is what lets upis use fieldIndex without checking
            // the result.
            if (i < 0)
                throw kovra::Error(kovra::ErrNo::ItemNotFound, it.key());
            const auto &fi = m_rs->fieldInfo(i);
            if (JeTekstualniTip(fi.type) && fi.definedSize > 0)
                it.value()->setMaxLength(fi.definedSize);
            it.value()->setText(m_rs->isEmptySet() ? QString() : tekstVrednosti(m_rs->value(i), fi.type));
        }
        // Where a company's databases are is an administrator's matter: a
        // path edited here is what the books open next.
        auto *u = sigurnost().SigurnostKorisnici.get();
        const bool administrator = u && u->isAdministrator();
        for (const char *k : {"baza", "bazaplate"})
            m_boxes.value(QLatin1String(k))->setEnabled(administrator);
        if (!m_rs->isEmptySet()) {
            const Value a = m_rs->value(QStringLiteral("Aktivno"));
            // A null Aktivno counts as active, here and in upis.
            m_aktivna->setChecked(a.isNull() || a.toBool());
            m_sifra->setText(m_rs->value(QStringLiteral("Sifra")).toString());
        }
        return true;
    } catch (const kovra::Error &) {
        return false;
    }
}

void FrmKorisnici::upis()
{
    if (!m_rs || m_rs->isEmptySet()) {
        accept();
        return;
    }
    try {
        for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) {
            const int i = m_rs->fieldIndex(it.key());
            const auto &fi = m_rs->fieldInfo(i);
            // Disabled boxes are not written: Sifra for everyone, and the two database columns for
            // a user who is not an administrator.
            if (fi.readOnly || !it.value()->isEnabled())
                continue;
            const QString staro = tekstVrednosti(m_rs->value(i), fi.type);
            QString novo = it.value()->text();
            // Cleaned here too, since upis can run before the box has lost the focus. A stored
            // name that needs cleaning is rewritten even if nobody edited it.
            if (it.key() == QLatin1String("firma"))
                novo = ocistiNazivFirme(novo);
            // Skipping equal texts keeps an edit from starting, so the editMode test below can
            // tell whether there is anything to save.
            if (novo == staro)
                continue;
            Value v = novo.trimmed().isEmpty() ? Value::null() : Value(novo);
            if (JeDatumskiTip(fi.type) && !novo.trimmed().isEmpty()) {
                QDate d = QDate::fromString(novo.trimmed(), QStringLiteral("dd.MM.yyyy"));
                if (!d.isValid())
                    d = QDate::fromString(novo.trimmed(), Qt::ISODate);
                if (!d.isValid()) {
                    msgBox(QStringLiteral("Datum registracije nije ispravan: ") + novo, Stil::Exclamation);
                    it.value()->setFocus();
                    // Columns set before the bad date stay pending in the recordset, and hash
                    // order decides which those are. The next Upis goes on from them; Odustani
                    // cancels them.
                    return;
                }
                v = Value(d);
            }
            m_rs->setValue(i, v);
        }
        const Value a = m_rs->value(QStringLiteral("Aktivno"));
        const bool bilaAktivna = a.isNull() || a.toBool();
        // Written only when the meaning changes, so a null that stands for active is not turned
        // into true by a save of other data.
        if (bilaAktivna != m_aktivna->isChecked())
            m_rs->setValue(QStringLiteral("Aktivno"), Value(m_aktivna->isChecked()));
        if (m_rs->editMode() != kovra::db::EditMode::None) {
            m_rs->update();
            if (!m_novaBaza)
                PrenosFirmeUBazu(*m_rs, m_godina);
        }
    } catch (const kovra::Error &e) {
        // The window stays open so that the data can be corrected or the save repeated.
        msgBox(QStringLiteral("Podaci firme nisu upisani: ") + QString::number(e.number()) + QLatin1Char(' ') + e.description(),
               Stil::Exclamation);
        return;
    }
    accept();
}

// An error while dropping the pending edit is swallowed so that the window closes in any case.
void FrmKorisnici::odustani()
{
    try {
        if (m_rs && m_rs->editMode() != kovra::db::EditMode::None)
            m_rs->cancelUpdate();
    } catch (...) {
    }
    reject();
}

void FrmKorisnici::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

// False covers both a row that could not be opened and Odustani. A test script runs in place of
// exec, so it must itself reach accept, for example through upis, for the result to be true.
bool FrmKorisnici::Prikaz(const QString &sifra, const QString &godina, bool novaBaza, QWidget *owner)
{
    FrmKorisnici w(owner ? owner : roditeljDijaloga());
    if (!w.otvori(sifra, godina, novaBaza))
        return false;
    if (testSkripta())
        testSkripta()(w);
    else
        w.exec();
    return w.result() == QDialog::Accepted;
}

} // namespace kovra::companies
