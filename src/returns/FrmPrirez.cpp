/*
 * Edits one record of the table Prirez, chosen by the year, month and payment of the current run.
 * The constructor registers a box per column in m_polja and m_redosled, and loading and saving
 * both walk that list, so a new box needs no further code there. OtvoriDB finds or adds the
 * record, computes a new one and fills the boxes; typing then sets m_izmijenjen, which UpisPrireza
 * clears. Printing saves first, hides the window and lets the loop in prikazi show it again. A
 * null m_id, left by a failed opening, turns the commands into no-ops.
 */
#include "FrmPrirez.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "core/UiUtil.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/types/Error.h"
#include "reports/FrmIzvestaji.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kovra::returns {

using kovra::Money;
using kovra::Value;
namespace Odgovor = kovra::core::Odgovor;
namespace Stil = kovra::core::Stil;

namespace {

const QString kNaslov = QStringLiteral("Mesečna prijava za obračun PRIREZA");

// Throws instead of returning null, so a closed database reaches the catch blocks of the callers
// as an ordinary error. Calls therefore belong inside a try; ucitaj relies on the one in OtvoriDB.
kovra::db::Connection &conn()
{
    kovra::db::Connection *c = kovra::core::plateConn();
    if (!c)
        throw kovra::Error(0, QStringLiteral("Baza podataka nije otvorena"));
    return *c;
}

// Columns parsed and shown as Money; the others are plain text. The rate "Stopa" is treated like
// the amounts. The single-line window has boxes for the first three only.
const QStringList kIznosi = {"IznosPoreza", "Stopa", "Iznos", "IznosPoreza2", "Iznos2",
                             "IznosPoreza3", "Iznos3", "IznosPoreza4", "Iznos4"};

bool jeIznos(const QString &kolona)
{
    return kIznosi.contains(kolona, Qt::CaseInsensitive);
}

} // namespace

std::function<void(FrmPrirez &)> &FrmPrirez::testSkripta()
{
    static std::function<void(FrmPrirez &)> f;
    return f;
}

std::function<void(const QString &, const QList<QPair<QString, Value>> &)> &FrmPrirez::stampaTest()
{
    static std::function<void(const QString &, const QList<QPair<QString, Value>> &)> f;
    return f;
}

// Creates the box of one column and registers it, which is what makes ucitaj fill it and
// UpisPrireza write it.
QLineEdit *FrmPrirez::dodajPolje(const QString &kolona, bool iznos)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(QStringLiteral("txt") + kolona);
    if (iznos) {
        e->setMaxLength(10);
        e->setAlignment(Qt::AlignRight);
    } else if (const auto *t = kovra::db::SchemaRegistry::global().table(QStringLiteral("Prirez"))) {
        // Text boxes take their length limit from the table's schema, so typing cannot exceed the
        // column. A table or column the registry does not know leaves the box unlimited.
        if (const auto *c = t->column(kolona); c && c->size > 0) {
            e->setMaxLength(c->size);
            // Wide enough to show what the column holds, whole.
            const QMargins m = e->textMargins();
            // The width is measured in zeros and capped at 40: a column of 60 characters gets room
            // for 40, one of 13 for 13.
            e->setMinimumWidth(fontMetrics().horizontalAdvance(QString(std::min(c->size, 40), QLatin1Char('0')))
                               + m.left() + m.right() + 14);
        }
    }
    // textEdited reports typing but not setText, so filling the boxes from the record does not
    // count as an edit.
    connect(e, &QLineEdit::textEdited, this, [this] {
        if (!m_ucitavanje)
            m_izmijenjen = true;
    });
    // The hash gives lookup without regard to case but has no order, so the list keeps the order
    // of the boxes.
    m_polja.insert(kolona.toLower(), e);
    m_redosled.append(kolona);
    return e;
}

FrmPrirez::FrmPrirez(VrstaPrireza vrsta, QWidget *parent) : QDialog(parent), m_vrsta(vrsta)
{
    setObjectName(vrsta == VrstaPrireza::JednaLinija ? QStringLiteral("frmPrirezSt") : QStringLiteral("frmPrirez"));
    setWindowTitle(kNaslov);
    auto *glavni = new QHBoxLayout(this);
    auto *lijevo = new QVBoxLayout;
    glavni->addLayout(lijevo, 1);

    auto *firma = new QGridLayout;
    // Puts the label in column c and its box in c + 1, spanning raspon columns: the company name,
    // with 0 and 5, fills columns 1 to 5. The pair is returned for callers that need the widgets.
    auto red = [&](int r, int c, const QString &natpis, const QString &kolona, int raspon = 1) {
        auto *l = new QLabel(natpis, this);
        QLineEdit *e = dodajPolje(kolona, false);
        l->setBuddy(e);
        firma->addWidget(l, r, c);
        firma->addWidget(e, r, c + 1, 1, raspon);
        return std::pair{l, e};
    };
    red(0, 0, QStringLiteral("Naziv firme:"), QStringLiteral("Firma"), 5);
    red(1, 0, QStringLiteral("PIB:"), QStringLiteral("PIB"));
    auto [lPdv, ePdv] = red(1, 2, QStringLiteral("PDV broj:"), QStringLiteral("RegBroj"));
    // Hidden, but still registered and enabled: the value of RegBroj is loaded and written back
    // unchanged with the others.
    lPdv->hide();
    ePdv->hide();
    red(1, 4, QStringLiteral("Šifra delatnosti"), QStringLiteral("SifraDelatnosti"));
    red(2, 0, QStringLiteral("Ulica i broj:"), QStringLiteral("Adresa"));
    red(2, 2, QStringLiteral("Grad"), QStringLiteral("Mesto"));
    red(2, 4, QStringLiteral("Telefon"), QStringLiteral("Telefon"));
    red(3, 0, QStringLiteral("Ovlašćeno lice:"), QStringLiteral("OvlRadnik"));
    red(3, 2, QStringLiteral("PIB:"), QStringLiteral("PIBRadnika"));
    red(3, 4, QStringLiteral("Telefon"), QStringLiteral("TelRadnika"));
    red(4, 0, QStringLiteral("Adresa:"), QStringLiteral("AdresaRadnika"), 3);
    // These boxes only edit the columns of the record. The computation takes its month from
    // m_godina and m_mesec, which OtvoriDB read from the run.
    if (vrsta == VrstaPrireza::CetiriLinije) {
        red(5, 0, QStringLiteral("Godina"), QStringLiteral("Godina"));
        red(5, 2, QStringLiteral("Mesec"), QStringLiteral("Mesec"));
    }
    firma->setColumnStretch(1, 2);
    firma->setColumnStretch(3, 1);
    firma->setColumnStretch(5, 1);
    lijevo->addLayout(firma);
    auto *crta = new QFrame(this);
    crta->setFrameShape(QFrame::HLine);
    lijevo->addWidget(crta);

    auto *linije = new QGridLayout;
    QFont jaki = font();
    jaki.setBold(true);
    if (vrsta == VrstaPrireza::CetiriLinije) {
        int k = 1;
        for (const char *n : {"Iznos Poreza", "Stopa%", "Iznos prireza"}) {
            auto *l = new QLabel(QString::fromUtf8(n), this);
            l->setAlignment(Qt::AlignCenter);
            l->setFont(jaki);
            linije->addWidget(l, 0, k++);
        }
        const QStringList natpisi = {QStringLiteral("Porez na prihode od ličnih primanja"),
                                     QStringLiteral("Porez na dohodak od sam.delatnosti"),
                                     QStringLiteral("Porez na prihode od imovine "),
                                     QStringLiteral("Porez na prihode od kapitala")};
        for (int i = 0; i < 4; ++i) {
            // The first line has no number in its column names: i = 0 gives IznosPoreza and Iznos,
            // i = 1 gives IznosPoreza2 and Iznos2. Grid row 0 holds the headings, hence i + 1.
            const QString s = i == 0 ? QString() : QString::number(i + 1);
            linije->addWidget(new QLabel(natpisi.at(i), this), i + 1, 0);
            linije->addWidget(dodajPolje(QStringLiteral("IznosPoreza") + s, true), i + 1, 1);
            // There is one rate box for the four lines, placed in the first.
            if (i == 0)
                linije->addWidget(dodajPolje(QStringLiteral("Stopa"), true), 1, 2);
            linije->addWidget(dodajPolje(QStringLiteral("Iznos") + s, true), i + 1, 3);
        }
        auto *lo = new QLabel(QStringLiteral("Ime Obrasca"), this);
        // Not made by dodajPolje, because it names a report and not a column: it is never saved
        // and typing in it does not mark the record as changed. In the single-line window the
        // pointer stays null.
        m_obrazac = new QLineEdit(this);
        m_obrazac->setObjectName(QStringLiteral("txtObrazac"));
        lo->setBuddy(m_obrazac);
        linije->addWidget(lo, 5, 0);
        linije->addWidget(m_obrazac, 5, 1);
    } else {
        const QList<std::pair<QString, QString>> l = {
            {QStringLiteral("Iznos poreza na lična primanja:"), QStringLiteral("IznosPoreza")},
            {QStringLiteral("Opštinska stopa prireza %:"), QStringLiteral("Stopa")},
            {QStringLiteral("Iznos prireza za uplatu:"), QStringLiteral("Iznos")}};
        for (int i = 0; i < l.size(); ++i) {
            auto *lab = new QLabel(l.at(i).first, this);
            QLineEdit *e = dodajPolje(l.at(i).second, true);
            e->setFont(jaki);
            // The surtax to pay, last of the three, stands out in larger type: a 10 point font
            // becomes 13.
            if (i == 2) {
                QFont veci = jaki;
                veci.setPointSizeF(jaki.pointSizeF() * 1.3);
                e->setFont(veci);
            }
            linije->addWidget(lab, i, 0);
            linije->addWidget(e, i, 1);
        }
    }
    linije->setColumnStretch(0, 2);
    lijevo->addLayout(linije);
    lijevo->addStretch(1);

    auto *desno = new QVBoxLayout;
    auto *stampa = new QPushButton(QStringLiteral("Štam&pa"), this);
    stampa->setToolTip(QStringLiteral("Štampa obrasca PR PDV-2"));
    auto *upis = new QPushButton(QStringLiteral("&Upis"), this);
    upis->setToolTip(QStringLiteral("Snimi podatke u evidenciju obračuna"));
    auto *obracun = new QPushButton(QStringLiteral("&Obračun"), this);
    obracun->setToolTip(QStringLiteral("Ponovo obračunak prirez"));
    m_izlaz = new QPushButton(QStringLiteral("Izlaz"), this);
    m_izlaz->setToolTip(QStringLiteral("Izlaz iz forme"));
    for (QPushButton *b : {stampa, upis, obracun, m_izlaz}) {
        // Enter moves between the boxes in keyPressEvent, so no button may take it as the default.
        b->setAutoDefault(false);
        desno->addWidget(b);
    }
    desno->addStretch(1);
    glavni->addLayout(desno);
    connect(stampa, &QPushButton::clicked, this, &FrmPrirez::StampaPrireza);
    connect(upis, &QPushButton::clicked, this, &FrmPrirez::UpisPrireza);
    connect(obracun, &QPushButton::clicked, this, &FrmPrirez::ObracunajPrirez);
    connect(m_izlaz, &QPushButton::clicked, this, [this] { close(); });
}

FrmPrirez::~FrmPrirez() = default;

// Common to both public entries. When OtvoriDB fails the window still opens, with its column boxes
// disabled.
void FrmPrirez::prikazi(VrstaPrireza vrsta, QWidget *owner)
{
    FrmPrirez w(vrsta, owner ? owner : kovra::core::roditeljDijaloga());
    w.OtvoriDB();
    if (auto *o = w.txtObrazac()) {
        // The report name is only proposed, from the employer's municipality and the one in the
        // settings; the clerk can type another before printing.
        const QString posebna = kovra::core::IniPodesavanje(QStringLiteral("GET"), QStringLiteral("IOPPD"),
                                                            QStringLiteral("OpstinaPosebnogPrireza"), QString());
        o->setText(predlogIzvestaja(kovra::core::poslodavac().FirmaOpstina, posebna));
    }
    if (FrmPrirez::testSkripta()) {
        FrmPrirez::testSkripta()(w);
        return;
    }
    // Printing hides the window, which ends its modal show; once the report
    // is done the window comes back, modal again, with its record and edits.
    do {
        // Cleared before each show, so only a print made during this show brings the window back;
        // an ordinary close ends the loop.
        w.m_ponovo = false;
        w.m_modalno = true;
        w.exec();
        w.m_modalno = false;
    } while (w.m_ponovo);
}

void FrmPrirez::Prikaz(QWidget *owner)
{
    prikazi(VrstaPrireza::CetiriLinije, owner);
}

void FrmPrirez::PrikazJednaLinija(QWidget *owner)
{
    prikazi(VrstaPrireza::JednaLinija, owner);
}

// Goes from the current run to its year and month, then to the record, then to the boxes. Any
// kovra::Error on the way ends in the outer catch.
bool FrmPrirez::OtvoriDB()
{
    try {
        auto &c = conn();
        const qint32 broj = kovra::calc::engine().TekuciObracun();
        auto z = c.query(QStringLiteral("SELECT UGodini, UMesecu, Isplata FROM Obracun0 WHERE Broj = ?"), {int(broj)});
        if (z->eof())
            throw kovra::Error(0, QStringLiteral("Ne postoji obračun %1").arg(broj));
        m_godina = z->value("UGodini").toString();
        m_mesec = z->value("UMesecu").toString();
        pripremiPrirez(c);
        const ZapisMeseca zapis = zapisMeseca(c, m_godina, m_mesec, z->value("Isplata"), kovra::core::poslodavac(), m_vrsta);
        m_id = zapis.id;
        // Only a record just added is computed. An existing one keeps its stored amounts until the
        // clerk asks for a new computation.
        if (zapis.dodat) {
            // Caught separately, so that a failed computation is reported but the new record still
            // opens for typing.
            try {
                // The member function of the same name hides the free one, hence the namespace in
                // front.
                returns::ObracunajPrirez(c, m_id, m_godina, m_mesec, kovra::core::opcije().bRekapitulacijaIzIOPPDa, m_vrsta);
            } catch (const kovra::Error &e) {
                kovra::core::PrijaviGresku(QStringLiteral("ObracunajPrirez"), e.number(), e.description(), true, false, &c);
            }
        }
        ucitaj();
    } catch (const kovra::Error &e) {
        kovra::core::PrijaviGresku(QStringLiteral("Prirez.OtvoriDB"), e.number(), e.description(), true, true,
                                   kovra::core::plateConn());
        for (QLineEdit *e2 : std::as_const(m_polja))
            e2->setEnabled(false);
        // Saving, computing, printing and the question on closing all test this ID first, so after
        // a failure none of them touches the database.
        m_id = Value();
        return false;
    }
    return true;
}

void FrmPrirez::ucitaj()
{
    auto rs = conn().query(QStringLiteral("SELECT * FROM Prirez WHERE ID = ?"), {m_id});
    m_ucitavanje = true;
    for (const QString &k : std::as_const(m_redosled)) {
        QLineEdit *e = m_polja.value(k.toLower());
        // A box without a record or without its column in the table is disabled. UpisPrireza skips
        // disabled boxes, so its UPDATE never names a column that does not exist.
        if (rs->eof() || !rs->hasField(k)) {
            e->setEnabled(false);
            e->setReadOnly(true);
            e->clear();
            continue;
        }
        const Value v = rs->value(k);
        // NULL and empty both show as an empty box; a zero amount is still shown as a number.
        e->setText(v.isNullOrEmpty() ? QString() : jeIznos(k) ? v.toMoney().formatLocale(2, false) : v.toString());
    }
    m_ucitavanje = false;
    // The boxes now equal the record, so nothing is pending.
    m_izmijenjen = false;
}

// True means that nothing is left to save, which includes having nothing to write. False keeps
// m_izmijenjen set, and StampaPrireza stops on it.
bool FrmPrirez::UpisPrireza()
{
    if (m_id.isNullOrEmpty() || !m_izmijenjen)
        return true;
    QStringList dodjele;
    kovra::db::Params p;
    for (const QString &k : std::as_const(m_redosled)) {
        QLineEdit *e = m_polja.value(k.toLower());
        if (!e->isEnabled())
            continue;
        const QString t = e->text().trimmed();
        Value v;
        if (jeIznos(k)) {
            // An emptied amount is stored as NULL, not as zero. An emptied text box is stored as
            // an empty string, and text is written untrimmed.
            if (t.isEmpty()) {
                v = Value::null();
            } else {
                const auto m = Money::parse(t);
                // The check runs before any SQL, so one unreadable amount leaves the whole record
                // unwritten and puts the focus on the faulty box.
                if (!m) {
                    kovra::core::Poruka(QStringLiteral("\"%1\" nije iznos").arg(t), Stil::Exclamation, kNaslov);
                    e->setFocus();
                    return false;
                }
                v = *m;
            }
        } else {
            v = e->text();
        }
        // Builds the list "Firma = ?, PIB = ?" and so on. Values are appended in the same order,
        // because the placeholders are matched by position.
        dodjele << k + QStringLiteral(" = ?");
        p << v;
    }
    try {
        // The ID is appended last, to match the final placeholder in the WHERE clause.
        conn().execute(QStringLiteral("UPDATE Prirez SET %1 WHERE ID = ?").arg(dodjele.join(QStringLiteral(", "))),
                       p << m_id);
    } catch (const kovra::Error &e) {
        kovra::core::PrijaviGresku(QStringLiteral("UpisPrireza"), e.number(), e.description(), true, true,
                                   kovra::core::plateConn());
        return false;
    }
    m_izmijenjen = false;
    return true;
}

void FrmPrirez::ObracunajPrirez()
{
    if (m_id.isNullOrEmpty())
        return;
    try {
        // A false result leaves the boxes as they are. On success the amounts are read back from
        // the record and replace whatever stood in the amount boxes.
        if (returns::ObracunajPrirez(conn(), m_id, m_godina, m_mesec, kovra::core::opcije().bRekapitulacijaIzIOPPDa,
                                     m_vrsta)) {
            // The amounts are written; other boxes keep what was typed.
            auto rs = conn().query(QStringLiteral("SELECT * FROM Prirez WHERE ID = ?"), {m_id});
            m_ucitavanje = true;
            for (const QString &k : kIznosi)
                if (QLineEdit *e = m_polja.value(k.toLower()); e && !rs->eof() && rs->hasField(k)) {
                    const Value v = rs->value(k);
                    e->setText(v.isNullOrEmpty() ? QString() : v.toMoney().formatLocale(2, false));
                }
            // m_izmijenjen is left alone: text typed in the other boxes before the computation
            // still waits to be saved.
            m_ucitavanje = false;
        }
    } catch (const kovra::Error &e) {
        kovra::core::PrijaviGresku(QStringLiteral("ObracunajPrirez"), e.number(), e.description(), true, true,
                                   kovra::core::plateConn());
    }
}

void FrmPrirez::StampaPrireza()
{
    // The report reads the record from the database and not the boxes, so pending edits must be
    // saved first; a failed save cancels the print.
    if (m_id.isNullOrEmpty() || !UpisPrireza())
        return;
    const QString ime = m_obrazac ? m_obrazac->text() : QStringLiteral("PRIREZ");
    const auto &f = kovra::core::poslodavac();
    QList<QPair<QString, Value>> parametri;
    // Only this report gets the banks and accounts, and the name must match exactly, capitals
    // included. The assignment replaces the list, so the municipality is appended after it.
    if (ime == QLatin1String("PRIREZOP"))
        parametri = {{QStringLiteral("PBanka"), f.FirmaBanka},
                     {QStringLiteral("PBanka2"), f.FirmaBanka2},
                     {QStringLiteral("PZiroRacun"), f.FirmaZiroRacun},
                     {QStringLiteral("PZiroRacun2"), f.FirmaZiroRacun2}};
    parametri.append({QStringLiteral("Opstina"), f.FirmaOpstina});
    if (stampaTest()) {
        stampaTest()(ime, parametri);
        return;
    }
    kovra::db::RecordsetPtr rs;
    try {
        rs = kovra::db::Recordset::create();
        // Opened before the window is hidden, so an error leaves the window on the screen.
        rs->open(QStringLiteral("SELECT * FROM Prirez WHERE ID = ?"), &conn(), kovra::db::LockType::ReadOnly, {m_id});
    } catch (const kovra::Error &e) {
        kovra::core::PrijaviGresku(QStringLiteral("StampaPrireza"), e.number(), e.description(), true, true);
        return;
    }
    // Hiding ends exec() without passing through closeEvent or done, so the question about unsaved
    // changes is still due at the real close.
    hide();
    // The parent is this window's own parent, since this window is hidden while the report is up.
    auto *izv = new kovra::reports::FrmIzvestaji(parentWidget());
    for (const auto &[n, v] : parametri)
        izv->ParametarDodaj(n, v);
    izv->Prikaz(ime, rs, {}, kovra::core::state().FajlIzvestaja, false, true, 0);
    // Under prikazi only the flag is set, because a plain show() would bring the window back
    // without its modal loop. A window opened in another way is simply shown.
    if (m_modalno)
        m_ponovo = true;   // shown again by the loop of its modal show
    else
        show();
}

bool FrmPrirez::pitajZaIzmjene()
{
    if (!m_izmijenjen || m_id.isNullOrEmpty())
        return true;
    const int odg = kovra::core::msgBox(QStringLiteral("Snimi izmene"), Stil::YesNo | Stil::Question,
                                        QStringLiteral("Obrazac PRIREZ"));
    // Yes hands over the result of the save. Any other answer drops the pending mark, while the
    // boxes keep their text.
    if (odg == Odgovor::Yes)
        return UpisPrireza();
    m_izmijenjen = false;
    return true;
}

void FrmPrirez::keyPressEvent(QKeyEvent *e)
{
    // Enter acts like Tab and goes to the next box.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    // QDialog would close on Escape; here it only moves the focus to the exit button, and a second
    // step is needed to leave.
    if (e->key() == Qt::Key_Escape) {
        m_izlaz->setFocus();
        return;
    }
    QDialog::keyPressEvent(e);
}

void FrmPrirez::closeEvent(QCloseEvent *e)
{
    if (!m_pitano) {
        // Set before the question: QDialog::closeEvent goes on through reject() to done, which
        // would otherwise ask again.
        m_pitano = true;
        pitajZaIzmjene();
    }
    QDialog::closeEvent(e);
}

void FrmPrirez::done(int r)
{
    // Covers the ways out that do not start with closeEvent, such as a direct reject(). The shared
    // flag keeps it to one question per window.
    if (!m_pitano) {
        m_pitano = true;
        pitajZaIzmjene();
    }
    QDialog::done(r);
}

} // namespace kovra::returns
