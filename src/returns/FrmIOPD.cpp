#include "FrmIOPD.h"

#include "BasesExchange.h"
#include "FrmIOPPDOsnov.h"
#include "IoppdFill.h"
#include "ItemRecalc.h"
#include "ReturnFile.h"
#include "ReturnItems.h"

#include "calc/Engine.h"
#include "calc/Sifre.h"
#include "core/Dnevnik.h"
#include "core/Jmbg.h"
#include "core/ListUtil.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/Options.h"
#include "core/OutsidePrograms.h"
#include "core/Startup.h"
#include "core/UiUtil.h"
#include "core/ZakljuceniObracun.h"
#include "grid/clsGrid.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/paths/Paths.h"
#include "platform/security/Security.h"
#include "platform/types/Error.h"
#include "reports/FrmIzvestaji.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QRegularExpression>
#include <QScreen>
#include <QGuiApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kovra::returns {

using kovra::Money;
using kovra::Value;
using kovra::core::msgBox;
using kovra::datagrid::DataGrid;
namespace Stil = kovra::core::Stil;
namespace Odgovor = kovra::core::Odgovor;
namespace sifre = kovra::calc::sifre;

namespace {

const QString kNaslov = QStringLiteral("Obrazac IOPPD");

// Grid columns, in order: caption, field, format, and the characters a
// value needs when the usual width would cut it.
struct Kolona { const char *naslov, *polje, *format; int znakova = 0; };
const Kolona kStavke[] = {
    {"Godina", "Godina", ""}, {"Mjesec", "Mjesec", ""}, {"Radnik sifra", "Radnik", ""},
    {"PIB Radnika", "PIB", "", 13}, {"Prezime i Ime", "PrezimeIIme", "", 24}, {"Šifra Osnova", "OsnovID", "", 22},
    {"Od", "PeriodOd", ""}, {"Do", "PeriodDo", ""}, {"Bruto Osnovica", "Bruto", "Fixed"},
    {"Porez", "Porez", "Fixed"}, {"PIO", "PIO", "Fixed"}, {"Zdravstvo", "Zdravstvo", "Fixed"},
    {"Nezaposleni", "Nezaposleni", "Fixed"}, {"Poslodavac Pio", "PPIO", "Fixed"},
    {"Poslodavac Zdravstvo", "PZdravstvo", "Fixed"}, {"Poslodavac Nezaposleni", "PNezaposleni", "Fixed"},
    {"Fond Rada", "PFondRada", "0.00"}, {"Neto", "Neto", "Fixed"}, {"Broj", "Broj", ""},
    {"Status", "Status", ""}, {"Broj prijave", "ZaglavljeID", ""}, {"Datum Isplate", "DatumIsplate", ""},
    {"izvor", "izvor", ""},
};
constexpr int kRadnik = 2, kOd = 6, kDo = 7, kBruto = 8, kNeto = 17, kIzvor = 22;
// Posted to the item grid after a cell is stored: re-read the items, redo the totals.
constexpr int kPorukaOsvezi = 33;

const Kolona kZaglavlja[] = {
    {"Broj prijave", "ZaglavljeID", ""}, {"Izmenjena", "Izmenjena", ""}, {"Godina", "Godina", ""},
    {"Mjesec", "Mjesec", ""}, {"Naziv", "Naziv", "", 24}, {"PIB", "PIB", ""}, {"Telefon", "Telefon", ""},
    {"email", "email", "", 20}, {"Podnosilac PIB", "PodnosilacPIB", ""}, {"Podnosilac Ime", "PodnosilacNaziv", "", 20},
    {"Datum Prijema", "DatumPrijema", ""}, {"Ukupan Broj Zaposlenih", "UkupanBrojZaposlenih", ""},
    {"Broj Zaposlenih Invalida", "BrojZaposlenihInval", "", 16}, {"Stopa", "Stopa", "Fixed"},
    {"Osnovica", "Osnovica", "Fixed"}, {"Iznos za Invalide", "Iznos", "Fixed"},
};

void kolone(DataGrid *g, const Kolona *k, int n)
{
    g->clearColumns();
    for (int i = 0; i < n; ++i) {
        auto *c = g->addColumn(QString::fromUtf8(k[i].naslov), QString::fromLatin1(k[i].polje));
        if (*k[i].format)
            c->setNumberFormat(QString::fromLatin1(k[i].format));
        if (k[i].znakova > 0)
            c->setWidth(g->fontMetrics().horizontalAdvance(QString(k[i].znakova, QLatin1Char('0'))) + 10);
    }
    // Captions such as "Poslodavac Nezaposleni" take two lines.
    g->setHeadLines(2);
    g->holdFields();
}

kovra::db::Connection &conn() { return *kovra::core::plateConn(); }

QPushButton *dugme(QWidget *p, const QString &naslov, const QString &savet)
{
    auto *b = new QPushButton(naslov, p);
    b->setToolTip(savet);
    b->setAutoDefault(false);
    return b;
}

} // namespace

std::function<void(FrmIOPD &)> &FrmIOPD::testSkripta()
{
    static std::function<void(FrmIOPD &)> f;
    return f;
}

std::function<void(QWidget *)> &FrmIOPD::prikaziM4()
{
    static std::function<void(QWidget *)> f;
    return f;
}

FrmIOPD::FrmIOPD(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmIOPD"));
    setWindowTitle(kNaslov);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    const auto &eng = kovra::calc::engine();
    m_glavniObracun = eng.TekuciObracun();
    m_glavnaGodina = eng.GodinaObracuna();
    m_glavniMesec = eng.MesecObracuna();

    auto *lay = new QVBoxLayout(this);
    // The month and its editing commands, then the outputs: one row where
    // the screen is wide enough, else the outputs on a row of their own.
    auto *panel = new QHBoxLayout;
    auto *izlazi = new QHBoxLayout;
    QFont veliki = font();
    veliki.setFamily(QStringLiteral("Tahoma"));
    veliki.setPointSize(12);
    m_godina = new QLineEdit(this);
    m_godina->setMaxLength(4);
    m_godina->setFont(veliki);
    core::SirinaPoSadrzaju(m_godina, QStringLiteral("0000"));
    m_mesec = new QLineEdit(this);
    m_mesec->setMaxLength(2);
    veliki.setBold(true);
    m_mesec->setFont(veliki);
    core::SirinaPoSadrzaju(m_mesec, QStringLiteral("00"));
    panel->addWidget(new QLabel(QStringLiteral("Godina:"), this));
    panel->addWidget(m_godina);
    panel->addWidget(new QLabel(QStringLiteral("Mjesec:"), this));
    panel->addWidget(m_mesec);
    panel->addSpacing(12);
    m_popuni = dugme(this, QStringLiteral("&Popuni"),
                     QStringLiteral("Popuni obrazaca na osnovu podataka iz obračuna (ovim se postojeću podaci brišu)"));
    m_novi = dugme(this, QStringLiteral("&Novi"),
                   QStringLiteral("Novi obrazac IOPPD (ovo radite samo ako još niste napravili obračun za mjesec a "
                                  "treba Vam obrazac)"));
    m_izmene = new QCheckBox(QStringLiteral("Dozvoli izmene"), this);
    m_nova = dugme(this, QStringLiteral("Nova &stavka"), QStringLiteral("Dodaj stavku obrasca za radnika i osnov isplate"));
    m_dodaj = dugme(this, QStringLiteral("&Dodaj"), QStringLiteral("Dodaj Penzinere, kiriju ili honorar"));
    m_dodaj97 = dugme(this, QStringLiteral("Dodaj 97"), QString());
    m_stampa = dugme(this, QStringLiteral("Stampa"), QStringLiteral("Stampa obrasca IOPPD"));
    m_excel = dugme(this, QStringLiteral("&Excel"), QStringLiteral("Snimanje obrasca u Excel"));
    m_snimi = dugme(this, QStringLiteral("&Snimi"),
                    QStringLiteral("Snimanje podataka (za slanje u elektronskom obliku u Poresku Upravu)"));
    m_fajl = dugme(this, QStringLiteral("&Fajl"), QStringLiteral("Snimanje obrasca u CSV fajl ili radnu svesku"));
    m_osnovi = dugme(this, QStringLiteral("Šifre Osnova"), QStringLiteral("Otvori šifarnik osnova isplate"));
    m_izlaz = dugme(this, QStringLiteral("&Izlaz"), QStringLiteral("Zatvori masku i odustani od štampe"));
    m_m4 = dugme(this, QStringLiteral("M4"), QStringLiteral("Pregled i štampa tabela za M4 obrazac - podaci iz IOPPD-a"));
    m_m4->setObjectName(QStringLiteral("cmdM4"));
    m_m4->setVisible(bool(prikaziM4()));
    panel->addWidget(m_popuni);
    panel->addWidget(m_novi);
    panel->addWidget(m_izmene);
    panel->addWidget(m_nova);
    panel->addWidget(m_dodaj);
    panel->addWidget(m_dodaj97);
    for (QPushButton *b : {m_m4, m_stampa, m_excel, m_snimi, m_fajl, m_osnovi, m_izlaz})
        izlazi->addWidget(b);
    auto *vrh = new QBoxLayout(QBoxLayout::LeftToRight);
    vrh->addLayout(panel);
    vrh->addStretch(1);
    vrh->addLayout(izlazi);
    lay->addLayout(vrh);

    m_zagl = new DataGrid(this);
    m_zagl->setObjectName(QStringLiteral("grdZagl"));
    kolone(m_zagl, kZaglavlja, int(std::size(kZaglavlja)));
    m_zagl->column(1)->setCheckBox(true);   // Izmenjena
    m_zagl->setMinimumHeight(150);
    m_zagl->setAllowAddNew(false);
    m_zagl->setAllowDelete(false);
    lay->addWidget(m_zagl, 1);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    kolone(m_grid, kStavke, int(std::size(kStavke)));
    m_grid->setColumnFooters(true);
    m_grid->setMinimumHeight(250);
    lay->addWidget(m_grid, 3);
    DozvoliIzmene(false);
    // Measured as it will be shown: in the style's and font's own sizes.
    ensurePolished();
    const QScreen *ekran = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (ekran && minimumSizeHint().width() > ekran->availableGeometry().width()) {
        vrh->setDirection(QBoxLayout::TopToBottom);
        izlazi->addStretch(1);
        panel->addStretch(1);
    }

    connect(m_popuni, &QPushButton::clicked, this, [this] { Popuni(true); });
    connect(m_novi, &QPushButton::clicked, this, [this] { NoviIOPPD(); });
    connect(m_izmene, &QCheckBox::toggled, this, [this](bool b) { DozvoliIzmene(b); });
    connect(m_nova, &QPushButton::clicked, this, [this] { NovaStavka(); });
    connect(m_dodaj, &QPushButton::clicked, this, [this] { Dodaj(); });
    connect(m_dodaj97, &QPushButton::clicked, this, [this] { Dodaj97(true); });
    connect(m_stampa, &QPushButton::clicked, this, [this] { Stampa(); });
    connect(m_excel, &QPushButton::clicked, this, [this] { Excel(); });
    connect(m_snimi, &QPushButton::clicked, this, [this] { Snimi(); });
    connect(m_fajl, &QPushButton::clicked, this, [this] { IzvozIOPPD(); });
    connect(m_osnovi, &QPushButton::clicked, this, [this] { Osnovi(); });
    connect(m_izlaz, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_m4, &QPushButton::clicked, this, [this] {
        if (prikaziM4())
            prikaziM4()(this);
    });
    // Leaving a box reads the return again only for another year or month:
    // the reading of a month of thousands of items is not repeated for a
    // focus that merely passes through.
    for (QLineEdit *e : {m_godina, m_mesec})
        connect(e, &QLineEdit::editingFinished, this, [this] {
            if (m_godina->text().trimmed() != m_otvorenaGodina || m_mesec->text().trimmed() != m_otvoreniMesec)
                OtvoriIOPPD();
        });
    connect(m_grid, &DataGrid::afterColumnUpdate, this, [this](int k) { posleIzmeneKolone(k); });
    connect(m_grid, &DataGrid::currentRowChanged, this, [this](int) { zakljucajRed(); });
    connect(m_grid, &DataGrid::afterDelete, this, [this] { ZbirKolona(); });
    connect(m_grid, &DataGrid::postEvent, this, [this](int poruka) {
        if (poruka == kPorukaOsvezi && m_rsOPD && m_rsOPD->isOpen())
            osveziStavke(m_osvezi.first, m_osvezi.second, m_osveziBroj);
    });
    connect(m_grid, &DataGrid::headClick, this, [this](int) {
        if (m_rsOPD && m_rsOPD->isOpen())
            osveziStavke(QString(), 0);
    });
}

FrmIOPD::~FrmIOPD()
{
    // The boxes lose the focus while the window goes away: no reopening then.
    for (QLineEdit *e : {m_godina, m_mesec})
        e->disconnect(this);
    // The fill may have moved the current run; the main window gets its own back.
    if (!m_vracen)
        kovra::calc::engine().setTekuciObracun(m_glavniObracun, m_glavnaGodina, m_glavniMesec);
}

void FrmIOPD::done(int r)
{
    // Hiding takes the focus from the year or month box, which would read
    // the whole return again for a window about to go away.
    for (QLineEdit *e : {m_godina, m_mesec})
        e->disconnect(this);
    kovra::calc::engine().setTekuciObracun(m_glavniObracun, m_glavnaGodina, m_glavniMesec);
    m_vracen = true;
    QDialog::done(r);
}

bool FrmIOPD::OtvoriIOPPD()
{
    auto *c = kovra::core::plateConn();
    if (!c || !c->isOpen())
        return false;
    if (m_mesec->text() == QLatin1String("00"))
        m_mesec->setText(QStringLiteral("01"));
    try {
        pripremiIOPPD(*c);
    } catch (const kovra::Error &e) {
        kovra::core::PrijaviGresku(QStringLiteral("KreriajIOPPD"), e.number(),
                                   QStringLiteral("Greska kod kreiranja obrasca IOPPD, ") + e.description(), true,
                                   true, c);
    }
    return procitajIOPPD();
}

bool FrmIOPD::procitajIOPPD()
{
    auto *c = kovra::core::plateConn();
    if (!c || !c->isOpen())
        return false;
    const QString g = m_godina->text().trimmed(), m = m_mesec->text().trimmed();
    try {
        auto z = kovra::db::Recordset::create();
        z->open(QStringLiteral("SELECT * FROM IOPDobr WHERE Godina = ? AND Mjesec = ? ORDER BY ZaglavljeID"), c,
                kovra::db::LockType::Optimistic, {g, m});
        auto s = kovra::db::Recordset::create();
        s->open(QStringLiteral("SELECT * FROM IOPPD WHERE Godina = ? AND Mjesec = ? ORDER BY Radnik, OsnovID, PeriodOd"),
                c, kovra::db::LockType::Optimistic, {g, m});
        auto o = kovra::db::Recordset::create();
        o->open(QStringLiteral("SELECT * FROM IOPPDOsnov ORDER BY OsnovID"), c, kovra::db::LockType::Optimistic);
        auto r = kovra::db::Recordset::create();
        r->open(QStringLiteral("SELECT Radnik, RTRIM(Prezime) || ' ' || Ime AS Ime, JMBG FROM Radnik ORDER BY Radnik"),
                c, kovra::db::LockType::ReadOnly);
        m_rsOPDz = z;
        m_rsOPD = s;
        m_rsOsnovi = o;
        m_rsRadnici = r;
        m_otvorenaGodina = g;
        m_otvoreniMesec = m;
    } catch (const kovra::Error &e) {
        msgBox(QStringLiteral("Greška u pristupu podacima za obrazac IOPPD%1 %2").arg(e.number()).arg(e.description()),
               Stil::OKOnly, kNaslov);
        return false;
    }
    kovra::datagrid::bindRecordset(m_zagl, m_rsOPDz);
    kovra::datagrid::bindRecordset(m_grid, m_rsOPD);
    // Items are added through "Nova stavka": a row needs its worker and basis
    // before it can be stored.
    m_grid->setAllowAddNew(false);
    QList<kovra::datagrid::ValueItem> osnovi;
    for (int i = 0; i < m_rsOsnovi->recordCount(); ++i)
        osnovi.append({m_rsOsnovi->valueAt(i, m_rsOsnovi->fieldIndex(QStringLiteral("OsnovID"))).toInt(),
                       QStringLiteral("%1 %2")
                           .arg(m_rsOsnovi->valueAt(i, m_rsOsnovi->fieldIndex(QStringLiteral("OsnovID"))).toInt())
                           .arg(m_rsOsnovi->valueAt(i, m_rsOsnovi->fieldIndex(QStringLiteral("Opis"))).toString())});
    m_grid->column(5)->setValueItems(osnovi);
    // The header's captions ("Ukupan Broj Zaposlenih") and the bases the
    // month's items carry ("97 lična primanja čiji ukupni bruto iznos …")
    // are read whole; a column is never narrowed below what was set.
    kovra::core::PrilagodiKolone(m_zagl, true);
    {
        auto *osnov = m_grid->column(5);
        int sirina = osnov->width();
        for (int r = 0; r < m_grid->rowCount(); ++r)
            sirina = std::max(sirina, kovra::core::sirinaKolone(osnov, m_grid->cellText(r, 5)));
        osnov->setWidth(sirina);
    }
    connect(m_rsOPDz.get(), &kovra::db::Recordset::moveComplete, this, [this] { pratiZaglavlje(); });
    pratiZaglavlje();
    zakljucajRed();
    ZbirKolona();
    return true;
}

void FrmIOPD::pratiZaglavlje()
{
    if (!m_rsOPDz || !m_rsOPDz->isOpen() || m_rsOPDz->bof() || m_rsOPDz->eof()) {
        m_tekuceZaglavlje = 0;
        return;
    }
    const Value z = m_rsOPDz->value(QStringLiteral("ZaglavljeID"));
    if (!z.isNullOrEmpty())
        m_tekuceZaglavlje = qint32(z.toInt());
}

qint32 FrmIOPD::obracunPrikazanog() const
{
    const QString g = m_godina->text().trimmed(), m = m_mesec->text().trimmed();
    auto &c = conn();
    // The run the shown header was filled from.
    const Value z = c.scalar("SELECT o.Broj FROM IOPDobr z INNER JOIN Obracun0 o ON o.Broj = z.Broj "
                             "WHERE z.ZaglavljeID = ?",
                             {m_tekuceZaglavlje});
    if (!z.isNullOrEmpty())
        return qint32(z.toInt());
    // A header of its own ("&Novi"): the month's run, when it has one only.
    QList<qint32> brojevi;
    for (auto rs = c.query("SELECT Broj FROM Obracun0 WHERE Godina = ? AND Mesec = ? ORDER BY Broj", {g, m});
         !rs->eof(); rs->moveNext())
        brojevi << qint32(rs->value(0).toInt());
    if (brojevi.size() == 1)
        return brojevi.first();
    throw kovra::Error(3021, brojevi.isEmpty()
                                 ? QStringLiteral("Za %1/%2 nema obračuna: osnov 97 se obračunava iz obračuna "
                                                  "mjeseca.").arg(m, g)
                                 : QStringLiteral("Zaglavlje %1 za %2/%3 nije popunjeno iz obračuna, a mjesec ima "
                                                  "više obračuna: popunite obrazac iz obračuna.")
                                       .arg(m_tekuceZaglavlje).arg(m, g));
}

void FrmIOPD::Prikaz(QWidget *owner)
{
    FrmIOPD w(owner ? owner : kovra::core::roditeljDijaloga());
    const auto &eng = kovra::calc::engine();
    w.m_godina->setText(eng.GodinaObracuna());
    w.m_mesec->setText(eng.MesecObracuna().rightJustified(2, QLatin1Char('0')));
    if (!w.OtvoriIOPPD()) {
        msgBox(QStringLiteral("Nije moguće otvoriti IOPPD obrazac"), Stil::Exclamation, kNaslov);
        return;
    }
    // The return is offered a fill when it is empty, or when an open run's
    // gross and the return's differ.
    Money bruto, brutoObrasca;
    try {
        auto &c = conn();
        const qint32 n = eng.TekuciObracun();
        w.m_obracunOtvaranja = n;
        bruto = c.scalar("SELECT SUM(Bruto) FROM Obracun WHERE Broj = ?", {n}).toMoney();
        const Value z = c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {n});
        w.m_zakljucen = !z.isNullOrEmpty() && z.toBool();
        brutoObrasca = c.scalar("SELECT SUM(Bruto) FROM IOPPD WHERE Broj = ? AND OsnovID NOT IN (?, ?, ?)",
                                {n, sifre::OsnovKrizniPorez, sifre::OsnovZbirnogPoreza, sifre::OsnovHonorar})
                           .toMoney();
    } catch (const kovra::Error &) {
    }
    const Money razlika = bruto > brutoObrasca ? bruto - brutoObrasca : brutoObrasca - bruto;
    // An empty month is offered the fill even when its run is closed.
    if ((razlika > Money::fromRaw(1000) && !w.m_zakljucen) || w.m_rsOPD->recordCount() == 0)
        w.popuni(true);
    for (QPushButton *b : {w.m_popuni, w.m_dodaj, w.m_dodaj97})
        b->setEnabled(!w.m_zakljucen);
    if (testSkripta()) {
        testSkripta()(w);
        return;
    }
    // Maximised when exec() shows it: a window already shown before exec()
    // is not made modal, and the main window would stay usable behind it.
    w.setWindowState(w.windowState() | Qt::WindowMaximized);
    w.exec();
}

void FrmIOPD::Popuni(bool pitaj)
{
    if (!m_zakljucen)
        popuni(pitaj);
}

void FrmIOPD::popuni(bool pitaj)
{
    if (pitaj &&
        msgBox(QStringLiteral("Popunjavanje podataka se vrši na osnovu obračuna. Ako ste prethodno modifikovali neke "
                              "podatke u IOPPD obrascu svi će biti poništeni i ponovo prepisani iz obračuna.\r\n"
                              "Da li želite popunjavanje obrasca"),
               Stil::YesNo | Stil::Question, kNaslov) != Odgovor::Yes)
        return;
    const QString g = m_godina->text().trimmed(), m = m_mesec->text().trimmed();
    // The return lists each person once by identity number.
    if (kovra::core::odbijIstiJmbg(conn(),
                                   QStringLiteral("SELECT DISTINCT r.JMBG, r.Radnik, r.Prezime, r.Ime FROM Obracun0 h "
                                                  "INNER JOIN Obracun o ON o.Broj = h.Broj INNER JOIN Radnik r ON "
                                                  "r.Radnik = o.Radnik WHERE h.Godina = ? AND h.Mesec = ?"),
                                   {g, m}, QStringLiteral("Obrazac IOPPD"), kNaslov, QStringLiteral("PopuniIOPPD")))
        return;
    kovra::datagrid::bindRecordset(m_grid, nullptr);
    kovra::db::closeRecordset(m_rsOPD);
    // A fill that went through (committed with the preparation of the
    // return's tables it began with) leaves them prepared for the reading
    // that follows; one that did not may have stopped in that preparation,
    // which the full opening then reports.
    bool popunjen = false;
    try {
        auto &eng = kovra::calc::engine();
        IshodPopune ishod;
        akoNijeZakljucenDrugde(
            [&] { ishod = PopuniIOPPD(conn(), g, m, false, eng.TekuciObracun(), pravilaPrograma()); }, true);
        popunjen = true;
        eng.setTekuciObracun(ishod.obracun, g, m);
        m_tekuceZaglavlje = ishod.zaglavlje;
        if (!ishod.upozorenje.isEmpty())
            kovra::core::UpisiGresku(ishod.upozorenje);
        kovra::core::zapisiUDnevnik(QStringLiteral("IOPPD popunjen iz obračuna"),
                                    QStringLiteral("%1/%2, obračun %3").arg(m, g).arg(ishod.obracun));
    } catch (const PopunaOdbijena &e) {
        // A month without a run is no fault of the program.
        msgBox(e.description(), Stil::Exclamation, kNaslov);
    } catch (const kovra::Error &e) {
        // The run closed at another workstation is said in the clerk's words alone.
        const bool zakljucenDrugde = e.description() == kovra::core::ObracunZakljucenDrugde;
        kovra::core::PrijaviGresku(QStringLiteral("PopuniIOPPD"), e.number(),
                                   zakljucenDrugde ? e.description() : tekstNeuspelePopune(e.description()), true, true,
                                   kovra::core::plateConn());
    }
    if (popunjen)
        procitajIOPPD();
    else
        OtvoriIOPPD();
}

void FrmIOPD::akoNijeZakljucenDrugde(const std::function<void()> &fn, bool praznoSme)
{
    auto &c = conn();
    try {
        // The fill (the only step that may find the return empty) reads on
        // one snapshot, so that it leaves the mark by which the close knows
        // the return unchanged (`IoppdOtisak.h`).
        kovra::db::inTransaction(c, [&] {
            if (!m_zakljucen && m_obracunOtvaranja != 0) {
                const bool prazno =
                    praznoSme && (!kovra::db::Catalog(c).hasTable(QStringLiteral("IOPPD"))
                                  || c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Godina = ? AND Mjesec = ?",
                                              {m_godina->text().trimmed(), m_mesec->text().trimmed()})
                                             .toInt() == 0);
                if (!prazno)
                    kovra::core::odbijAkoJeZakljucen(c, m_obracunOtvaranja);
            }
            fn();
        }, praznoSme);
    } catch (const kovra::Error &e) {
        // From now on the window knows the run closed, as if opened after the close.
        if (e.description() == kovra::core::ObracunZakljucenDrugde) {
            m_zakljucen = true;
            for (QPushButton *b : {m_popuni, m_dodaj, m_dodaj97})
                b->setEnabled(false);
        }
        throw;
    }
}

void FrmIOPD::NoviIOPPD()
{
    kovra::core::izvrsiUzPrijavu(QStringLiteral("cmdNoviIOPPD"), [&] {
        try {
            auto &c = conn();
            kovra::db::inTransaction(c, [&] {
                // Every value is bound as itself: a date goes to the engine
                // as a date (a cast in the statement would store a number on
                // SQLite).
                auto f = c.query("SELECT PIB, Firma, Telefon, email, PIBRadnika, Direktor FROM Firma ORDER BY Firma "
                                 "LIMIT 1");
                if (f->eof())
                    throw kovra::Error(3021, QStringLiteral(": nema podataka o firmi."));
                c.execute("INSERT INTO IOPDobr (Godina, Mjesec, PIB, Naziv, Telefon, email, DatumPrijema, PodnosilacPIB, "
                          "PodnosilacNaziv, Broj) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, -2)",
                          {m_godina->text().trimmed(), m_mesec->text().trimmed(), f->value(0), f->value(1),
                           f->value(2), f->value(3), QDate::currentDate(), f->value(4), f->value(5)});
                m_tekuceZaglavlje = qint32(c.scalar("SELECT MAX(ZaglavljeID) FROM IOPDobr").toInt());
            });
        } catch (const kovra::Error &e) {
            throw kovra::Error(e.number(), QStringLiteral("Greška kod otvaranja obrasca") + e.description());
        }
        const qint32 novo = m_tekuceZaglavlje;
        OtvoriIOPPD();
        // The new header becomes the current one.
        for (int i = 0; i < m_rsOPDz->recordCount(); ++i)
            if (m_rsOPDz->valueAt(i, m_rsOPDz->fieldIndex(QStringLiteral("ZaglavljeID"))).toInt() == novo)
                m_zagl->setCurrentRow(i);
        m_tekuceZaglavlje = novo;
    });
}

void FrmIOPD::DozvoliIzmene(bool da)
{
    m_izmeneDozvoljene = da;
    if (m_izmene->isChecked() != da)
        m_izmene->setChecked(da);
    m_grid->setAllowUpdate(da);
    m_grid->setAllowDelete(da);
    m_grid->setAllowAddNew(false);
    m_nova->setEnabled(da);
    zakljucajRed();
    if (da)
        m_grid->setFocus();
}

// Items written from the payroll keep their amounts unless the setting lets
// them change: only their period can be corrected.
//
// The lock is decided on the grid's row being shown, read from the grid
// itself: the grid announces a new row before the recordset has followed it,
// so the recordset's position may still be the row left.
void FrmIOPD::zakljucajRed()
{
    bool izObracuna = false;
    const int red = m_grid->currentRow();
    if (m_rsOPD && m_rsOPD->isOpen() && red >= 0 && red < m_grid->rowCount())
        izObracuna = m_grid->cellValue(red, kIzvor).toString() == QLatin1String("obracun");
    const bool zakljucaj = izObracuna && !kovra::core::opcije().bIoppdDozvoliIzmene;
    for (int i = 0; i < m_grid->columnCount(); ++i)
        m_grid->column(i)->setLocked(zakljucaj && i != kOd && i != kDo);
}

void FrmIOPD::osveziStavke(const QString &radnik, int osnov, qint32 broj)
{
    kovra::core::izvrsiUzPrijavu(QStringLiteral("grid_PostEvent"), [&] {
        m_rsOPD->requery();
        const int fr = m_rsOPD->fieldIndex(QStringLiteral("Radnik")), fo = m_rsOPD->fieldIndex(QStringLiteral("OsnovID")),
                  fz = m_rsOPD->fieldIndex(QStringLiteral("ZaglavljeID")), fb = m_rsOPD->fieldIndex(QStringLiteral("Broj"));
        // A worker has an item of the basis from each payout of the month:
        // the one of the same run.
        auto brojReda = [&](int i) {
            const Value b = m_rsOPD->valueAt(i, fb);
            return b.isNullOrEmpty() ? qint32(-1) : qint32(b.toInt());
        };
        for (int i = 0; !radnik.isEmpty() && i < m_rsOPD->recordCount(); ++i)
            if (m_rsOPD->valueAt(i, fr).toString().trimmed() == radnik && m_rsOPD->valueAt(i, fo).toInt() == osnov &&
                m_rsOPD->valueAt(i, fz).toInt() == m_tekuceZaglavlje && brojReda(i) == broj) {
                m_grid->setCurrentRow(i);
                break;
            }
    });
    zakljucajRed();
    ZbirKolona();
}

// After a cell of a stored item has changed: the worker's code brings his
// identity number and name, the gross or the net recalculates the item; any
// change then re-reads the items and redoes the footer totals once the grid
// has finished storing the cell (the re-reading must not happen inside it).
void FrmIOPD::posleIzmeneKolone(int kolona)
{
    if (!m_rsOPD || m_rsOPD->bof() || m_rsOPD->eof())
        return;
    const KljucStavke k{qint32(m_rsOPD->value(QStringLiteral("ZaglavljeID")).toInt()),
                        m_rsOPD->value(QStringLiteral("Radnik")).toString().trimmed(),
                        int(m_rsOPD->value(QStringLiteral("OsnovID")).toInt()),
                        m_rsOPD->value(QStringLiteral("Broj")).isNullOrEmpty()
                            ? -1
                            : qint32(m_rsOPD->value(QStringLiteral("Broj")).toInt())};
    m_osvezi = {k.radnik, k.osnov};
    m_osveziBroj = k.broj;
    m_grid->postMessage(kPorukaOsvezi);
    // A new basis-97 item takes the period of the shown month's run.
    qint32 obracun = kovra::calc::engine().TekuciObracun();
    try {
        obracun = obracunPrikazanog();
    } catch (const kovra::Error &) {
    }
    const auto ctx = kontekstPrograma(m_godina->text().trimmed(), obracun);
    if (kolona == kRadnik) {
        // A numeric code is looked up as four digits; the row takes the
        // worker's identity number and name.
        bool broj = false;
        const int sifra = k.radnik.toInt(&broj);
        if (!broj)
            return;
        const QString kod = QStringLiteral("%1").arg(sifra, 4, 10, QLatin1Char('0'));
        kovra::core::izvrsiUzPrijavu(QStringLiteral("grid_AfterColUpdate"), [&] {
            auto rs = conn().query("SELECT JMBG, RTRIM(Prezime) || ' ' || Ime FROM Radnik WHERE Radnik = ?", {kod});
            if (rs->eof())
                return;
            m_rsOPD->setValue(QStringLiteral("Radnik"), kod);
            m_rsOPD->setValue(QStringLiteral("PIB"), rs->value(0).isNull() ? Value(QString()) : rs->value(0));
            m_rsOPD->setValue(QStringLiteral("PrezimeIIme"), rs->value(1));
            m_rsOPD->update();
            m_osvezi.first = kod;
        });
        return;
    }
    if (kolona == kBruto) {
        kovra::core::izvrsiUzPrijavu(QStringLiteral("PreracunajStavku"), [&] { PreracunajStavku(conn(), k, ctx); });
    } else if (kolona == kNeto) {
        kovra::core::izvrsiUzPrijavu(QStringLiteral("BrutoIzNetaStavke"), [&] {
            const auto b = BrutoIzNetaStavke(conn(), k, m_rsOPD->value(QStringLiteral("Neto")).toMoney(), ctx);
            if (!b)
                return;
            // The worker's item of this run only: each payout of the month
            // has its own item of the basis.
            conn().execute("UPDATE IOPPD SET Bruto = ? WHERE ZaglavljeID = ? AND Radnik = ? AND OsnovID = ? AND "
                           "COALESCE(Broj, -1) = ?",
                           {*b, k.zaglavlje, k.radnik, k.osnov, k.broj});
            PreracunajStavku(conn(), k, ctx);
        });
    }
}

void FrmIOPD::NovaStavka()
{
    if (m_tekuceZaglavlje <= 0) {
        msgBox(QStringLiteral("Nema zaglavlja obrasca za ovaj mjesec: napravite ga dugmetom \"Novi\" ili popunite "
                              "obrazac iz obračuna."),
               Stil::Exclamation, kNaslov);
        return;
    }
    QDialog d(this);
    d.setWindowTitle(QStringLiteral("Nova stavka"));
    auto *f = new QFormLayout(&d);
    auto *radnik = new QComboBox(&d);
    auto *osnov = new QComboBox(&d);
    for (int i = 0; i < m_rsRadnici->recordCount(); ++i)
        radnik->addItem(m_rsRadnici->valueAt(i, 0).toString().trimmed() + QStringLiteral("  ") +
                            m_rsRadnici->valueAt(i, 1).toString(),
                        m_rsRadnici->valueAt(i, 0).toString().trimmed());
    const int fo = m_rsOsnovi->fieldIndex(QStringLiteral("OsnovID")), fp = m_rsOsnovi->fieldIndex(QStringLiteral("Opis"));
    for (int i = 0; i < m_rsOsnovi->recordCount(); ++i)
        osnov->addItem(QStringLiteral("%1  %2").arg(m_rsOsnovi->valueAt(i, fo).toInt()).arg(m_rsOsnovi->valueAt(i, fp).toString()),
                       int(m_rsOsnovi->valueAt(i, fo).toInt()));
    f->addRow(QStringLiteral("Radnik:"), radnik);
    f->addRow(QStringLiteral("Šifra osnova:"), osnov);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    f->addRow(bb);
    connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    if (d.exec() != QDialog::Accepted || radnik->currentIndex() < 0 || osnov->currentIndex() < 0)
        return;
    const QString r = radnik->currentData().toString();
    const int o = osnov->currentData().toInt();
    // The new item takes the header's month, the period of the item the
    // cursor stood on (else the whole month), today as payment date.
    QDate od, doDan;
    if (m_rsOPD && !m_rsOPD->bof() && !m_rsOPD->eof() && !m_rsOPD->value(QStringLiteral("PeriodOd")).isNullOrEmpty()) {
        od = m_rsOPD->value(QStringLiteral("PeriodOd")).toDate();
        doDan = m_rsOPD->value(QStringLiteral("PeriodDo")).toDate();
    } else {
        od = QDate(m_godina->text().toInt(), m_mesec->text().toInt(), 1);
        doDan = od.addMonths(1).addDays(-1);
    }
    const bool ok = kovra::core::izvrsiUzPrijavu(QStringLiteral("NovaStavka"), [&] {
        auto &c = conn();
        auto z = c.query("SELECT Godina, Mjesec FROM IOPDobr WHERE ZaglavljeID = ?", {m_tekuceZaglavlje});
        // Items typed by hand: one per worker and basis (each run's items
        // are the run's own).
        if (c.scalar("SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND Radnik = ? AND OsnovID = ? AND Broj IS NULL",
                     {m_tekuceZaglavlje, r, o})
                .toInt() > 0)
            throw kovra::Error(3022, QStringLiteral("Radnik %1 već ima stavku osnova %2 u ovom zaglavlju.").arg(r).arg(o));
        c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, PIB, PrezimeIIme, PeriodOd, "
                  "PeriodDo, DatumIsplate, Status, izvor, KontirId) "
                  "SELECT ?, ?, ?, r.Radnik, ?, r.JMBG, RTRIM(r.Prezime) || ' ' || r.Ime, ?, ?, ?, ?, 'unos', "
                  "(SELECT KontirId FROM IOPPDOsnov WHERE OsnovID = ?) FROM Radnik r WHERE r.Radnik = ?",
                  {m_tekuceZaglavlje, z->value(0), z->value(1), o, od, doDan, QDate::currentDate(), sifre::Zaposlen,
                   o, r});
    });
    if (ok)
        osveziStavke(r, o);
}

void FrmIOPD::Dodaj()
{
    if (m_zakljucen)
        return;
    const auto ctx = kontekstPrograma(m_godina->text().trimmed(), kovra::calc::engine().TekuciObracun());
    kovra::core::izvrsiUzPrijavu(QStringLiteral("cmdDodaj"), [&] {
        akoNijeZakljucenDrugde([&] {
            DodajOstalePrimaoce(conn(), m_tekuceZaglavlje, m_godina->text().trimmed(), m_mesec->text().trimmed(), ctx);
            DodajBeneficirane(conn(), m_tekuceZaglavlje, m_godina->text().trimmed(), m_mesec->text().trimmed(), ctx);
        });
    });
    osveziStavke(QString(), 0);
}

void FrmIOPD::Dodaj97(bool pitaj)
{
    if (m_zakljucen)
        return;
    if (pitaj && msgBox(QStringLiteral("Popunjavanje podataka za zbirni porez na osnov 97.\r\nDa li želite popunjavanje "
                                       "obrasca"),
                        Stil::YesNo | Stil::Question, kNaslov) != Odgovor::Yes)
        return;
    // The items of the month shown take the period and number of that
    // month's run, not of the run the main window stands on.
    if (kovra::core::izvrsiUzPrijavu(QStringLiteral("btnDodaj97"), [&] {
            akoNijeZakljucenDrugde(
                [&] { ObnoviOsnov97(conn(), m_tekuceZaglavlje, obracunPrikazanog(), pravilaPrograma()); });
        }))
        kovra::core::zapisiUDnevnik(QStringLiteral("IOPPD osnov 97 ponovo obračunat"), QString::number(m_tekuceZaglavlje));
    OtvoriIOPPD();
}

void FrmIOPD::ZbirKolona()
{
    if (!m_rsOPD || !m_rsOPD->isOpen() || m_grid->isEditing())
        return;
    // The tax once, by the rule of the file for sending; an empty list shows
    // zeros rather than the totals of the month shown before.
    const QList<RedIzvoza> redovi = redoviIzvoza(*m_rsOPD, skaliraniOsnovi());
    std::array<Money, 10> zbir{};
    const int fn = m_rsOPD->fieldIndex(QStringLiteral("Neto"));
    for (int i = 0; i < redovi.size(); ++i) {
        const int osnov = redovi[i].osnov;
        // A basis-97 item repeats gross reported under the other bases.
        for (size_t k = 0; k < redovi[i].iznosi.size(); ++k)
            if (osnov != sifre::OsnovZbirnogPoreza || k != 0)
                zbir[k] += redovi[i].iznosi[k];
        if (osnov != sifre::OsnovZbirnogPoreza && osnov != sifre::OsnovKrizniPorez)
            zbir[9] += m_rsOPD->valueAt(i, fn).toMoney();
    }
    for (int k = 0; k < 10; ++k)
        m_grid->column(kBruto + k)->setFooterText(zbir[size_t(k)].formatLocale(2, true));
}

QSet<int> FrmIOPD::skaliraniOsnovi() const
{
    QSet<int> skalirani;
    if (m_rsOsnovi && m_rsOsnovi->isOpen()) {
        const int fo = m_rsOsnovi->fieldIndex(QStringLiteral("OsnovID")),
                  fs = m_rsOsnovi->fieldIndex(QStringLiteral("Skaliran"));
        for (int i = 0; i < m_rsOsnovi->recordCount(); ++i)
            if (!m_rsOsnovi->valueAt(i, fs).isNullOrEmpty() && m_rsOsnovi->valueAt(i, fs).toBool())
                skalirani.insert(int(m_rsOsnovi->valueAt(i, fo).toInt()));
    }
    return skalirani;
}

void FrmIOPD::Stampa()
{
    if (m_rsOPD && m_rsOPD->isOpen() && !m_rsOPD->bof() && !m_rsOPD->eof() &&
        m_rsOPD->editMode() != kovra::db::EditMode::None)
        kovra::core::izvrsiUzPrijavu(QStringLiteral("cmdStampa"), [&] { m_rsOPD->update(); });
    const QString filter = QStringLiteral("ZaglavljeID = %1").arg(m_tekuceZaglavlje);
    const QString fajl = kovra::core::state().FajlIzvestaja;
    QWidget *vlasnik = parentWidget();
    hide();
    auto *zaglavlje = new kovra::reports::FrmIzvestaji(vlasnik);
    zaglavlje->setOrientation(0);
    zaglavlje->Prikaz(QStringLiteral("IOPPD0"), {}, filter, fajl, false, true, 0);
    auto *stavke = new kovra::reports::FrmIzvestaji(vlasnik);
    stavke->setOrientation(1);
    stavke->bSubreport = true;
    stavke->Prikaz(QStringLiteral("IOPPD"), {}, filter, fajl, false, false, 0);
    done(QDialog::Accepted);
}

void FrmIOPD::Excel()
{
    if (!m_rsOPD || !m_rsOPD->isOpen())
        return;
    auto *g = new kovra::grid::clsGrid(this);
    g->setRsGrid(m_rsOPD);
    g->setGrdTabela(m_grid);
    g->ExportUExcel(QStringLiteral("IOPPD obrazac za ") + m_godina->text() + QLatin1Char(' ') + m_mesec->text());
    g->deleteLater();
}

void FrmIOPD::Snimi()
{
    const QString poruka = QStringLiteral("Ne postoji modul za snimanje obrasca IOPPD u xml fajl (Kovra.IOPPD u folderu programa)");
    try {
        const QDir folder(kovra::paths::programFolder());
        QString program;
        for (const char *ime : {"Kovra.IOPPD.exe", "Kovra.IOPPD"})
            if (kovra::core::jeIzvrsniFajl(folder.filePath(QString::fromLatin1(ime))))
                program = folder.filePath(QString::fromLatin1(ime));
        // The header and the connection text without a password: never a login.
        auto predaja = [&] {
            if (!m_rsOPD || !m_rsOPD->isOpen() || m_rsOPD->bof() || m_rsOPD->eof())
                throw kovra::Error(3021, poruka);
            return QString::number(m_rsOPD->value(QStringLiteral("ZaglavljeID")).toInt()) +
                   kovra::core::state().PlateConnString;
        };
        if (!program.isEmpty()) {
            kovra::core::PokreniFajl(program, folder.path(), 1, {predaja()});
            return;
        }
        ObnoviOsnov97(conn(), m_tekuceZaglavlje, obracunPrikazanog(), pravilaPrograma());
        OtvoriIOPPD();
        if (m_rsOPD && m_rsOPD->recordCount() > 0)
            m_rsOPD->moveFirst();
        kovra::core::PosaljiIOPPD(predaja());
    } catch (const kovra::Error &) {
        msgBox(poruka, Stil::Critical, kNaslov);
    }
}

void FrmIOPD::IzvozIOPPD()
{
    if (!m_rsOPD || !m_rsOPD->isOpen() || m_rsOPD->recordCount() == 0) {
        msgBox(QStringLiteral("Nemate podataka za snimanje"), Stil::OKOnly, kNaslov);
        return;
    }
    const QString g = m_godina->text().trimmed(), m = m_mesec->text().trimmed();
    if (kovra::core::odbijIstiJmbg(conn(),
                                   QStringLiteral("SELECT DISTINCT PIB, Radnik, PrezimeIIme, '' FROM IOPPD "
                                                  "WHERE ZaglavljeID = ?"),
                                   {m_tekuceZaglavlje}, QStringLiteral("Fajl IOPPD obrasca"), kNaslov,
                                   QStringLiteral("IzvozIOPPD")))
        return;
    // In the data folder, named by the month and the employer; a name
    // ending in a dot ("d.o.o.") must not leave "..csv".
    const QString folder = kovra::core::folderZaSnimanje();
    QString firma = kovra::core::poslodavac().FirmaNaziv;
    firma.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral(" "));
    firma = firma.simplified();
    while (firma.endsWith(QLatin1Char('.')) || firma.endsWith(QLatin1Char(' ')))
        firma.chop(1);
    const QString ime = firma.isEmpty() ? QStringLiteral("IOPPD - %1-%2.csv").arg(g, m)
                                        : QStringLiteral("IOPPD - %1-%2 - %3.csv").arg(g, m, firma);
    const QString predlog = QDir(folder).filePath(ime);
    const QString put = kovra::core::saveFileName(kNaslov, folder,
                                                  QStringLiteral("Text fajl (*.csv);;Excel fajl (*.xlsx)"), predlog);
    if (put.isEmpty())
        return;
    QString greska;
    if (!snimiIzvozIOPPD(put, kovra::core::poslodavac().FirmaPIB, g, m, redoviIzvoza(*m_rsOPD, skaliraniOsnovi()), &greska)) {
        msgBox(greska, Stil::Critical, kNaslov);
        return;
    }
    msgBox(QStringLiteral("Podaci za IOPPD obrazac snimljeni u fajl ") + put, Stil::Information, kNaslov);
}

void FrmIOPD::Osnovi()
{
    if (!m_rsOsnovi || !m_rsOsnovi->isOpen()) {
        msgBox(QStringLiteral("Šifarnik osnova isplate nije otvoren."), Stil::Exclamation, kNaslov);
        return;
    }
    FrmIOPPDOsnov::Prikaz(m_rsOsnovi, this);
    OtvoriIOPPD();
}

void FrmIOPD::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (!m_grid->isAncestorOf(focusWidget()) && !m_zagl->isAncestorOf(focusWidget())) {
            focusNextChild();
            return;
        }
    }
    if (e->key() == Qt::Key_Escape) {
        if (m_grid->isEditing()) {
            QDialog::keyPressEvent(e);
            return;
        }
        if (!m_rsOPD) {
            reject();
            return;
        }
        m_izlaz->setFocus();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace kovra::returns
