/*
 * Builds the dialog in which one payroll run is posted to the general ledger, and carries its
 * boxes to the posting code. The constructor sums the run's totals and reads the account settings
 * into m_podaci. NadjiKnjigovodstvo fills the location box from the system database; the
 * constructor does not call it, so it has to run after construction, as in Prikaz, and it runs
 * again when the code or year changes. Posting and preview both start from procitajPolja, which
 * lays the current boxes over m_podaci. Posting then opens the ledger and hands over to Knjizi,
 * whose result stays in m_ishod.
 */
#include "FrmKnjizi.h"
#include "core/Dnevnik.h"
#include "core/Edition.h"

#include "companies/SystemDatabase.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/security/Security.h"
#include "reports/FrmIzvestaji.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kovra::recap {

using namespace kovra::core;

namespace {

const QString Konta = QStringLiteral("Konta");
const QString NemaKnjigovodstva = QStringLiteral("??? Ne postoji knjigovodstvo !!!");

// A setting of [Konta]; a missing one gets its default written.
QString konto(const QString &kljuc, const QString &podrazumevano, bool upisi)
{
    // Trimmed, so a setting holding only spaces counts as missing.
    QString v = IniPodesavanje(QStringLiteral("GET"), Konta, kljuc).trimmed();
    if (v.isEmpty()) {
        v = podrazumevano;
        // With upisi false the default is only returned. The two net accounts are read that way,
        // because knjizi() writes whatever the clerk leaves in their boxes.
        if (upisi)
            IniPodesavanje(QStringLiteral("WRITE"), Konta, kljuc, kovra::Value(v));
    }
    return v;
}

// Tries the patterns in order and takes the first that gives a valid date. An invalid QDate means
// that none fitted, and the callers test for that.
QDate datumIzTeksta(const QString &t)
{
    for (const char *f : {"dd.MM.yyyy", "d.M.yyyy", "dd.MM.yy", "yyyy-MM-dd"}) {
        const QDate d = QDate::fromString(t.trimmed(), QLatin1String(f));
        if (d.isValid())
            return d;
    }
    return {};
}

// The column name is put into the SQL text because a placeholder cannot stand for a column, so it
// must be a literal from this code. Only the run number is bound.
Money zbir(kovra::db::Connection &c, const char *kolona, qint32 broj)
{
    return c.scalar(QStringLiteral("SELECT SUM(%1) FROM Obracun WHERE Broj = ?").arg(QLatin1String(kolona)), {broj})
        .toMoney();
}

} // namespace

FrmKnjizi::FrmKnjizi(const RekapObracun &obracun, const QDate &datumObracuna, QWidget *parent)
    : QDialog(parent), m_obracun(obracun)
{
    setWindowTitle(QStringLiteral("Knjizenje obracuna u finansijsko knjigovodstvo"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Prikaz keeps the window on the stack, so Qt must not delete it on close.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *v = new QVBoxLayout(this);
    auto *forma = new QFormLayout;
    m_knj = new QLineEdit(QStringLiteral("01"));
    m_knj->setMaxLength(2);
    m_god = new QLineEdit;
    m_god->setMaxLength(2);
    for (QLineEdit *e : {m_knj, m_god})
        e->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    auto *red = new QHBoxLayout;
    red->addWidget(m_knj);
    red->addSpacing(12);
    red->addWidget(new QLabel(QStringLiteral("Godina:")));
    red->addWidget(m_god);
    red->addStretch();
    forma->addRow(QStringLiteral("Sifra knjigovodstva u finansijskom:"), red);
    m_firma = new QLabel;
    QFont f = m_firma->font();
    f.setBold(true);
    m_firma->setFont(f);
    forma->addRow(QString(), m_firma);
    // By index: 0 ledger location, 1 journal number, 2 journal date, 3 net debit account, 4 net
    // credit account, 5 net amount. text1(i) hands them out under the same numbers.
    for (int i = 0; i < 6; ++i)
        m_text1[i] = new QLineEdit;
    m_text1[0]->setText(QStringLiteral("c:\\zeb\\01\\03"));
    m_text1[0]->setToolTip(QStringLiteral(
        "Putanja na kojoj se nalazi finansijsko knjigovodstvo za aktivnu firmu (ili ime Sql servera)"));
    m_text1[0]->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);
    forma->addRow(QStringLiteral("Gde je finansijsko?"), m_text1[0]);
    forma->addRow(QStringLiteral("Datum naloga:"), m_text1[2]);
    forma->addRow(QStringLiteral("Broj naloga:"), m_text1[1]);
    auto *konta = new QHBoxLayout;
    konta->addWidget(new QLabel(QStringLiteral("duguje:")));
    konta->addWidget(m_text1[3]);
    konta->addWidget(new QLabel(QStringLiteral("potrazuje:")));
    konta->addWidget(m_text1[4]);
    forma->addRow(QStringLiteral("Neto se knjizi na konta:"), konta);
    // Display only: the net that gets booked comes from m_podaci, and this box is not read back.
    m_text1[5]->setEnabled(false);
    m_text1[5]->setAlignment(Qt::AlignRight);
    m_text1[5]->setToolTip(QStringLiteral("Unesite iznos NETO zarada za knjiženje"));
    forma->addRow(QStringLiteral("Neto:"), m_text1[5]);
    v->addLayout(forma);

    auto *dugmad = new QHBoxLayout;
    m_prev = new QPushButton(QStringLiteral("&Pregledaj nalog"));
    m_prev->setToolTip(QStringLiteral(
        "Pregled i stampa naloga koji ce biti napravljen, ovo je opcija za korisnike koji nemaju instaliran ZEB "
        "program za finansijsko knjigovodstvo a zele da odstampaju nalog za rucno knjizenje"));
    m_knjizi = new QPushButton(QStringLiteral("&Knjizi"));
    m_izlaz = new QPushButton(QStringLiteral("&Izlaz"));
    for (QPushButton *b : {m_prev, m_knjizi, m_izlaz}) {
        // Without this a focused button would take Enter as a click; now Enter reaches
        // keyPressEvent and moves the focus on.
        b->setAutoDefault(false);
        dugmad->addWidget(b);
    }
    dugmad->insertStretch(1);
    v->addLayout(dugmad);
    connect(m_prev, &QPushButton::clicked, this, &FrmKnjizi::pregledaj);
    // A failed posting leaves the window open with its entries, so the clerk can correct them and
    // try again.
    connect(m_knjizi, &QPushButton::clicked, this, [this] {
        if (knjizi())
            accept();
    });
    connect(m_izlaz, &QPushButton::clicked, this, &QDialog::reject);

    // The run's totals, taken once when the window opens.
    kovra::db::Connection *plate = plateConn();
    if (plate && plate->isOpen()) {
        try {
            // The net is the sum over the run's lines plus the amounts netoIzvanLinija finds
            // outside them. An error here is reported and the window still opens.
            m_podaci.netoObracuna = zbir(*plate, "Neto", obracun.broj) + netoIzvanLinija(*plate, obracun);
            m_podaci.putniObracuna = zbir(*plate, "NetoPutniTroskovi", obracun.broj);
        } catch (const kovra::Error &e) {
            PrijaviGresku(QStringLiteral("frmKnjizi"), e.number(), e.description(), true, false, plate);
        }
    }
    // Set before the journal kind is read, because the default kind depends on it: 32 in the
    // client edition, otherwise 11.
    m_podaci.klijentskoIzdanje = KlijentskoIzdanje();
    m_podaci.vrstaNaloga = konto(QStringLiteral("VrstaNaloga"), m_podaci.klijentskoIzdanje ? QStringLiteral("32")
                                                                                          : QStringLiteral("11"), true);
    m_podaci.kontoTrosakPutni = konto(QStringLiteral("KontoTrosakPutniTr"), QStringLiteral("520051"), true);
    m_podaci.kontoObavezePutni = konto(QStringLiteral("KontoObavezePutniTr"), QStringLiteral("450100"), true);

    m_god->setText(obracun.godina.right(2));
    // A run dated 5 March gets PL0305, six characters, which is the longest number the preview
    // accepts.
    m_text1[1]->setText(QStringLiteral("PL") + datumObracuna.toString(QStringLiteral("MMdd")));
    m_text1[2]->setText(datumObracuna.toString(QStringLiteral("dd.MM.yyyy")));
    // Remembered so that merely leaving the date box does not count as a new date.
    m_poslednjiDatum = m_text1[2]->text();
    m_text1[5]->setText(m_podaci.netoObracuna.format());
    m_text1[3]->setText(konto(QStringLiteral("Neto5"), QStringLiteral("5200"), false));
    m_text1[4]->setText(konto(QStringLiteral("Neto4"), QStringLiteral("4500"), false));

    // Connected only after the boxes got their first texts, so filling them starts no lookup. From
    // here on every change of the text, down to a single keystroke, does.
    connect(m_knj, &QLineEdit::textChanged, this, [this] { NadjiKnjigovodstvo(); });
    connect(m_god, &QLineEdit::textChanged, this, [this] { NadjiKnjigovodstvo(); });
    connect(m_text1[2], &QLineEdit::editingFinished, this, &FrmKnjizi::datumPromenjen);
    setMinimumSize(sizeHint());
}

FrmKnjizi::~FrmKnjizi() = default;

// Returns a reference to a function-local static, so a test assigns its script through the call.
// While it is empty, Prikaz shows the window modally.
std::function<void(FrmKnjizi &)> &FrmKnjizi::testSkripta()
{
    static std::function<void(FrmKnjizi &)> s;
    return s;
}

void FrmKnjizi::Prikaz(const RekapObracun &obracun, const QDate &datumObracuna, QWidget *owner)
{
    FrmKnjizi w(obracun, datumObracuna, owner);
    w.NadjiKnjigovodstvo();
    if (testSkripta()) {
        testSkripta()(w);
        return;
    }
    w.exec();
}

// Return and Enter move to the next box as Tab does and are not passed on, since QDialog would use
// them to press a default button. Other keys, Escape among them, keep their usual effect.
void FrmKnjizi::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

void FrmKnjizi::datumPromenjen()
{
    // A new date gives the journal its number; passing through the box keeps a typed one.
    const QString t = m_text1[2]->text();
    // An emptied number box is filled again even when the date has not changed.
    if (t == m_poslednjiDatum && !m_text1[1]->text().isEmpty())
        return;
    // Remembered before it is parsed. A text that is no date leaves the number as it was.
    m_poslednjiDatum = t;
    const QDate d = datumIzTeksta(t);
    if (!d.isValid())
        return;
    // Outside the client edition the journal kind is the prefix: kind 11 and 5 March give 110305.
    const QString prefiks = m_podaci.klijentskoIzdanje ? QStringLiteral("PL") : m_podaci.vrstaNaloga;
    m_text1[1]->setText(prefiks + d.toString(QStringLiteral("MMdd")));
}

// Prefers the program's shared connection, asked anew on each call, then the one this window
// opened itself. The pointer stays owned by the shared state or by m_sis, so callers must not
// delete it; null means there is no system database to ask.
kovra::db::Connection *FrmKnjizi::sistemska()
{
    if (auto &sys = state().sysConn; sys && sys->isOpen())
        return sys.get();
    if (m_sis)
        return m_sis.get();
    if (m_sisPokusan)
        return nullptr;
    // Set before the attempt, so a failure is reported once and not again with each keystroke in
    // the code and year boxes.
    m_sisPokusan = true;
    auto c = std::make_unique<kovra::db::Connection>();
    try {
        const QString tekst = companies::GetZebSysConnString();
        if (tekst.isEmpty())
            return nullptr;
        const auto info = kovra::db::ConnectionInfo::parse(tekst);
        c->open(info.toText(), QString(), info.password);
    } catch (const kovra::Error &e) {
        PrijaviGresku(QStringLiteral("OtvoriZebSys"), e.number(), e.description(), true, true, c.get());
        return nullptr;
    }
    // Only a connection that did open is kept; after a failure m_sis stays empty.
    m_sis = std::move(c);
    return m_sis.get();
}

bool FrmKnjizi::NadjiKnjigovodstvo()
{
    kovra::db::Connection *sis = sistemska();
    NadjenoKnjigovodstvo n;
    if (sis) {
        try {
            // The qualifier is needed because the member of the same name hides the free function.
            // If it throws, or there is no connection, n stays at "not found" and takes the path
            // below.
            n = recap::NadjiKnjigovodstvo(*sis, m_knj->text(), m_god->text());
        } catch (const kovra::Error &e) {
            PrijaviGresku(QStringLiteral("NadjiKnjigovodstvo"), e.number(), e.description(), true, false, sis);
        }
    }
    if (!n.nadjeno) {
        // A miss changes only the label. The location box keeps its text, so a location typed by
        // hand can still be posted to.
        m_firma->setText(NemaKnjigovodstva);
        return false;
    }
    // Kept for knjizi(), which takes the provider part from here but the location from the box,
    // where the clerk may have edited it.
    m_nadjeno = n;
    m_text1[0]->setText(n.baza);
    m_firma->setText(n.firma);
    return true;
}

// Works on a copy, so podaci() goes on returning the values set by the constructor. The date may
// come back invalid: knjizi() refuses that, while the preview stores it as null.
PodaciNaloga FrmKnjizi::procitajPolja()
{
    PodaciNaloga p = m_podaci;
    p.broj = m_text1[1]->text().trimmed();
    p.datum = datumIzTeksta(m_text1[2]->text());
    p.kontoNetoDuguje = m_text1[3]->text().trimmed();
    p.kontoNetoPotrazuje = m_text1[4]->text().trimmed();
    return p;
}

bool FrmKnjizi::knjizi()
{
    // Saved before any check, so the accounts are offered in the next window even if this posting
    // fails.
    IniPodesavanje(QStringLiteral("WRITE"), Konta, QStringLiteral("Neto5"), kovra::Value(m_text1[3]->text()));
    IniPodesavanje(QStringLiteral("WRITE"), Konta, QStringLiteral("Neto4"), kovra::Value(m_text1[4]->text()));
    const PodaciNaloga p = procitajPolja();
    const QString naslov = QStringLiteral("Obračun nije proknjižen, desila se greška:");
    // Refused here before the ledger is opened or a password is asked for.
    if (!p.datum.isValid()) {
        msgBox(naslov + QStringLiteral("Datum naloga nije ispravan datum."), Stil::Critical);
        return false;
    }
    kovra::db::Connection *plate = plateConn();
    if (!plate || !plate->isOpen()) {
        msgBox(naslov + QStringLiteral("Baza obračuna nije otvorena."), Stil::Critical);
        return false;
    }
    const QString tekst = KonekcijaKnjigovodstva(
        m_text1[0]->text().trimmed(), m_nadjeno.imaKonekciju, m_nadjeno.konekcija,
        LokalniIni(QStringLiteral("GET"), QStringLiteral("PlateBaza"), QStringLiteral("KonekcijaPlateSQL")));
    kovra::db::Connection fin;
    try {
        // Cancelling gives nullopt, which makes OtvoriKnjigovodstvo throw. An empty password
        // confirmed with OK is an answer and is tried as it stands.
        OtvoriKnjigovodstvo(fin, tekst, [this](const QString &bez) -> std::optional<QString> {
            bool ok = false;
            const QString l = QInputDialog::getText(this, QStringLiteral("Finansijsko knjigovodstvo"),
                                                    QStringLiteral("Lozinka za bazu:\n") + bez, QLineEdit::Password,
                                                    QString(), &ok);
            return ok ? std::optional<QString>(l) : std::nullopt;
        });
    } catch (const kovra::Error &e) {
        PrijaviGresku(QStringLiteral("cmdKnjizi"), e.number(), e.description(), true, false, &fin);
        msgBox(naslov + e.description() + QLatin1Char(' ') + QString::number(e.number()), Stil::Critical);
        return false;
    }
    // Needs no try block for kovra::Error, because Knjizi turns it into the text in
    // m_ishod.greska.
    m_ishod = Knjizi(*plate, fin, m_obracun, p);
    // Closed before the messages, so the ledger connection is not held while a box waits for the
    // clerk.
    fin.close();
    if (!m_ishod.proknjizen) {
        PrijaviGresku(QStringLiteral("cmdKnjizi"), 0, m_ishod.greska, true, false);
        msgBox(naslov + m_ishod.greska, Stil::Critical);
        if (!m_ishod.rekapitulacija.uspeh())
            msgBox(m_ishod.rekapitulacija.upozorenje(), Stil::Exclamation);
        return false;
    }
    kovra::core::zapisiUDnevnik(QStringLiteral("Knjiženje obračuna %1 u finansijsko").arg(m_obracun.broj),
                                QStringLiteral("Nalog %1%2").arg(p.broj, m_ishod.zamijenjenStari ? QStringLiteral(" (zamijenjen)") : QString()));
    // Filled only when the server's confirmation was lost and the journal was then found complete.
    if (!m_ishod.napomena.isEmpty())
        msgBox(m_ishod.napomena, Stil::Information);
    if (m_ishod.zamijenjenStari)
        msgBox(QStringLiteral("Nalog izbrisan jer je vec knjizen"), Stil::OKOnly);
    // Warnings of the recapitulation do not undo the posting; the clerk sees them and the window
    // still closes.
    if (!m_ishod.rekapitulacija.uspeh())
        msgBox(m_ishod.rekapitulacija.upozorenje(), Stil::Exclamation);
    msgBox(QStringLiteral("Obračun proknjižen u nalog br.") + p.broj, Stil::Information);
    return true;
}

// Needs no ledger, only the payroll database. It does not run the recapitulation, so the
// contributions shown are those that table Doprinosi holds at this moment.
void FrmKnjizi::pregledaj()
{
    kovra::db::Connection *plate = plateConn();
    if (!plate || !plate->isOpen())
        return;
    const PodaciNaloga p = procitajPolja();
    try {
        // Refills table Nalog, so it has to come before the query that feeds the report.
        PopuniPregledNaloga(*plate, p, m_obracun.mesec);
        auto rs = plate->query(QStringLiteral("SELECT * FROM Nalog ORDER BY ID"));
        auto *izv = new kovra::reports::FrmIzvestaji;
        izv->setEkran(true);
        izv->NaslovDokumenta = QStringLiteral("Nalog za knjiženje br.") + p.broj;
        izv->UslovDokumenta = QStringLiteral("datum naloga: ") + m_text1[2]->text();
        izv->Prikaz(QStringLiteral("Nalog"), rs, {}, state().FajlIzvestaja);
    } catch (const kovra::Error &e) {
        PrijaviGresku(QStringLiteral("cmdPrev"), e.number(), e.description(), true, false, plate);
        msgBox(e.description(), Stil::Exclamation);
    }
}

} // namespace kovra::recap
