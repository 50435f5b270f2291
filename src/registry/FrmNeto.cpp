/*
 * Edits one worker's line of a payroll calculation at a time: hours and gross amounts are typed
 * into boxes bound to the recordset, net amounts into unbound boxes that are converted to gross.
 * Prikaz() runs the whole life of the window: otvori() clones the caller's recordset, builds and
 * binds the boxes, and zavrsi() lets go of it all after the modal loop. Leaving a box goes through
 * eventFilter() to napusti(), which stores the value and has the engine rework the line according
 * to the kind of box. Two shared states steer this: m_radi mutes the leaving of boxes while the
 * code itself moves focus or calculates, and m_snimak holds the line as it was when shown, so that
 * Izlaz() can put it back.
 */
#include "FrmNeto.h"

#include "FieldBinder.h"
#include "RegistryState.h"

#include "calc/Engine.h"
#include "calc/Sifre.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/Options.h"
#include "core/UiUtil.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace kovra::registry {

using kovra::Money;
using kovra::Value;
namespace sifre = kovra::calc::sifre;

namespace {

// One line of the hours grid in napravi(). The names in it are recordset columns or net tags and
// end up as object names of the boxes, so a misspelt column makes vezi() hide the box instead of
// binding it.
struct RedSati {
    const char *natpis;
    const char *sati;
    int procenat;          // index into the option percentages, -1 none
    const char *iznos;     // nullptr: no amount box
    const char *neto;      // tag of the row's net box, nullptr none
};

// 0 iProcPrekovr, 1 iProcBolDo60, 2 iProcBolOd60, 3 iProcPraznik, 4 iProcRadNocu, 5 iProcDezurstvo
int opcijaProcenta(int i)
{
    // The index must be 0 to 5, in the order listed above; it is not checked here. Rows without a
    // percentage carry -1, and napravi() tests for that before it calls.
    const core::Opcije &o = core::opcije();
    const int v[] = {o.iProcPrekovr, o.iProcBolDo60, o.iProcBolOd60, o.iProcPraznik, o.iProcRadNocu, o.iProcDezurstvo};
    return v[i];
}

// Base table of the columns that belong to the line itself. izmijenjenOdSnimka() and Izlaz()
// compare and restore just the fields that come from it, leaving joined columns such as those of
// another table alone.
const QString kObracun = QStringLiteral("Obracun");

Money apsolutno(Money m)
{
    return m < Money() ? -m : m;
}

// Within half a unit: the nets are taken as equal.
bool blizu(Money a, Money b)
{
    // The comparison is strict: 1000.00 and 1000.49 count as equal, 1000.00 and 1000.50 do not.
    // ciljniNeto() relies on it to avoid writing a correction for mere rounding.
    return apsolutno(a - b) < Money::fromRaw(Money::Scale / 2);
}

// Goes through a double and two decimals, so the text is for showing. The recordset gets its
// amounts from Money values, not from this string, unless a net box is left again and its text is
// read back.
QString tekstIznosa(Money m)
{
    return Money::defaultLocale().toString(m.toDouble(), 'f', 2);
}

} // namespace

// Sets names and title only; the boxes, the binder and the recordsets come with otvori(), so no
// other method that touches a box may run before it.
FrmNeto::FrmNeto(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmNeto"));
    setWindowTitle(QStringLiteral("Unos obračuna po vrsti sati (NETO ili BRUTO)"));
}

FrmNeto::~FrmNeto() = default;

// Makes a box and registers it in m_polja with its kind, which later decides what napusti() does
// with it. The column serves as the object name too, and vezi() binds by that name. The width is
// given in digits: sirina 5 makes room for five nines plus 12 pixels.
QLineEdit *FrmNeto::novoPolje(Vrsta v, const QString &kolona, int sirina)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(kolona);
    e->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('9')) * sirina + 12);
    e->setAlignment(Qt::AlignRight);
    // The worker-code mode hides the boxes without moving the rest.
    QSizePolicy sp = e->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    e->setSizePolicy(sp);
    m_polja.insert(e, {v, kolona});
    // Net boxes are also kept by tag, because they have no column of their own: the code fills
    // them by hand and prikaziRadnika() resets them.
    if (v == Vrsta::Neto)
        m_neto.insert(kolona, e);
    return e;
}

// Builds all widgets and has to run once, before vezi(), which looks the boxes up among the
// children of the dialog. Several boxes are taken out of m_polja again on the way; those take no
// part in the handling of a box being left.
void FrmNeto::napravi()
{
    const bool mav = core::opcije().bMav;
    auto *glavni = new QHBoxLayout(this);
    auto *levo = new QVBoxLayout;
    glavni->addLayout(levo, 1);

    // Header: code and name, coefficient and base, unit, service.
    auto *zag = new QGridLayout;
    // Labels are registered by name so that prikaziRadnika() can fill them and postaviMod() can
    // hide the worker's code.
    auto lbl = [this](const QString &ime) {
        auto *l = new QLabel(this);
        l->setObjectName(ime);
        m_natpisi.insert(ime, l);
        return l;
    };
    QLabel *lblRadnik = lbl(QStringLiteral("lblRadnik"));
    QFont jak = lblRadnik->font();
    jak.setBold(true);
    lblRadnik->setFont(jak);
    m_txtRadnik = new QLineEdit(this);
    m_txtRadnik->setObjectName(QStringLiteral("txtRadnik"));
    m_txtRadnik->setMaxLength(10);
    m_txtRadnik->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("99999999")) + 12);
    m_txtRadnik->hide();
    // Shares the grid cell with lblRadnik. One of the two is visible at a time, and postaviMod()
    // swaps them. Its empty column name marks that it stands for no field.
    m_polja.insert(m_txtRadnik, {Vrsta::Radnik, QString()});
    zag->addWidget(lblRadnik, 0, 0);
    zag->addWidget(m_txtRadnik, 0, 0);
    QLabel *lblIme = lbl(QStringLiteral("lblIme"));
    lblIme->setFont(jak);
    zag->addWidget(lblIme, 0, 1, 1, 3);
    QLabel *koef = lbl(QStringLiteral("lblKoef"));
    koef->setAlignment(Qt::AlignRight);
    zag->addWidget(koef, 0, 4);
    zag->addWidget(new QLabel(QStringLiteral("Rj:"), this), 1, 0);
    zag->addWidget(lbl(QStringLiteral("lblRj")), 1, 1);
    QLabel *osn = lbl(QStringLiteral("lblOsnovica"));
    osn->setAlignment(Qt::AlignRight);
    osn->setToolTip(QStringLiteral("Koeficijent radnika"));
    zag->addWidget(osn, 1, 4);
    zag->addWidget(new QLabel(QStringLiteral("Staž:"), this), 2, 0);
    QLineEdit *stazGod = novoPolje(Vrsta::Iznos, QStringLiteral("StazGodina"), 3);
    stazGod->setReadOnly(true);
    // Out of m_polja, the read-only years of service trigger no calculation when left. vezi()
    // therefore has to name the box explicitly to get it bound.
    m_polja.remove(stazGod);
    QLineEdit *stazPr = novoPolje(Vrsta::Iznos, QStringLiteral("StazProcenat"), 5);
    stazPr->setToolTip(QStringLiteral("Procenat Radnog Staža"));
    QLineEdit *stazIzn = novoPolje(Vrsta::Iznos, QStringLiteral("StazIznos"), 9);
    stazIzn->setToolTip(QStringLiteral("Neto iznos radnog staža"));
    auto *staz = new QHBoxLayout;
    staz->addWidget(stazGod);
    staz->addWidget(stazPr);
    staz->addWidget(stazIzn);
    staz->addStretch();
    for (QLineEdit *b : {stazGod, stazPr, stazIzn})
        b->setMaximumWidth(b->minimumWidth() + 24);
    zag->addLayout(staz, 2, 1, 1, 3);
    zag->setColumnStretch(3, 1);

    // Entry rows: caption, hours, %, net, gross.
    auto *m = new QGridLayout;
    m->setVerticalSpacing(2);
    int red = 0;
    const char *naslovi[] = {"&Sati:", "%", "&Neto:", "&Bruto:"};
    QLabel *zaglavlja[4] = {};
    for (int i = 0; i < 4; ++i) {
        zaglavlja[i] = new QLabel(QString::fromUtf8(naslovi[i]), this);
        zaglavlja[i]->setAlignment(Qt::AlignCenter);
        m->addWidget(zaglavlja[i], red, i + 1);
    }
    ++red;
    // The order of the entries is the order on screen. A row reads: caption, hours column,
    // percentage index, amount column, net tag. For "SatiPrekovremeni" index 0 shows iProcPrekovr
    // beside the hours and the amount goes to "DodatakPrekovremeni"; rows with nullptr for the
    // amount take hours alone. With bMav set, two captions change and one row works on other
    // columns altogether.
    const RedSati redovi[] = {
        {"Redovan Rad:", "RedovanRadSati", -1, "RedovanRad", "NRedovanRad"},
        {mav ? "Produženi rad:" : "Prekovremeni rad:", "SatiPrekovremeni", 0, "DodatakPrekovremeni", nullptr},
        {"Godišnji odmor:", "GodisnjiSati", -1, "Godisnji", nullptr},
        {"Isplaćena preraspodela:", "IsplacenaPreraspodelaSati", -1, "IsplacenaPreraspodela", nullptr},
        {"Plaćeno odsustvo", "PlacenoSati", -1, "Placeno", nullptr},
        {"Državni Praznik:", "PraznikSati", -1, "Praznik", nullptr},
        {"Plaćeno 70%:", "Placeno70Sati", -1, "Placeno70", nullptr},
        {"Bolovanje do 60 dana:", "Bolovanjedo60Sati", 1, "Bolovanjedo60", nullptr},
        {"Bolovanje preko 60 dana:", "Bolovanjeod60Sati", 2, "Bolovanjeod60", nullptr},
        {"Porodiljsko:", "PorodiljeSati", -1, "Porodilje", nullptr},
        {"Službeno putovanje:", "SluzbeniPutSati", -1, "SluzbeniPut", nullptr},
        {"Rad na praznik:", "SatiRadPraznik", 3, "DodatakPraznik", nullptr},
        {"Rad noću:", "SatiRadNocu", 4, "DodatakRadNocu", nullptr},
        {mav ? "Složeni rad:" : "Rad nedeljom:", mav ? "SatiSlozeniRad" : "SatiDezurstvo", 5,
         mav ? "SlozeniRad" : "DodatakDezurstvo", nullptr},
        {"Odobrena preraspodela:", "SatiOdobrenaPreraspodela", -1, nullptr, nullptr},
        {"Rad od kuće:", "RadOdKuceSati", -1, "RadOdKuce", nullptr},
        {"Vanredno odsustvo:", "VanrednoOdsustvoSati", -1, "VanrednoOdsustvo", nullptr},
        {"Suspenzija:", "SuspenzijaSati", -1, "Suspenzija", nullptr},
        {"Neopravdani izostanci:", "NeplaceniSati", -1, nullptr, nullptr},
        {"Van Rada:", "VanRadaSati", -1, nullptr, nullptr},
    };
    for (const RedSati &r : redovi) {
        auto *n = new QLabel(QString::fromUtf8(r.natpis), this);
        // Stored under the hours column, not under a label name, so that vezi() can hide the
        // caption together with a box whose column is absent.
        m_natpisi.insert(QString::fromLatin1(r.sati), n);
        m->addWidget(n, red, 0);
        QLineEdit *s = novoPolje(Vrsta::Sati, QString::fromLatin1(r.sati), 5);
        s->setMaxLength(5);
        m->addWidget(s, red, 1);
        if (r.procenat >= 0) {
            // Shows the percentage from the options as it was when the window was built. It gets
            // no object name and is not in m_polja, which keeps vezi() from binding it and the
            // event filter from handling it.
            auto *p = new QLineEdit(QString::number(opcijaProcenta(r.procenat)), this);
            p->setReadOnly(true);
            p->setMaxLength(3);
            p->setFocusPolicy(Qt::NoFocus);
            p->setAlignment(Qt::AlignRight);
            p->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("9999")) + 12);
            m_proc.insert(QString::fromLatin1(r.sati), p);
            m->addWidget(p, red, 2);
        }
        if (r.neto)
            m->addWidget(novoPolje(Vrsta::Neto, QString::fromLatin1(r.neto), 10), red, 3);
        if (r.iznos)
            m->addWidget(novoPolje(Vrsta::Iznos, QString::fromLatin1(r.iznos), 10), red, 4);
        ++red;
    }

    // The lower block, beside the hours rather than under them (with the
    // worker's header above it): the window stays within the height of a
    // 1366x768 screen.
    auto *donjiBlok = new QGridLayout;
    donjiBlok->setVerticalSpacing(2);
    int dr = 0;
    for (int i : {2, 3}) {
        auto *z = new QLabel(QString::fromUtf8(naslovi[i]).remove(QLatin1Char('&')), this);
        z->setAlignment(Qt::AlignCenter);
        donjiBlok->addWidget(z, dr, i + 1);   // over the net and gross boxes
    }
    ++dr;
    auto *prevozNatpis = new QLabel(QStringLiteral("Prevoz (broj dana):"), this);
    donjiBlok->addWidget(prevozNatpis, dr, 0);
    donjiBlok->addWidget(novoPolje(Vrsta::Prevoz, QStringLiteral("PutniTroskoviDana"), 5), dr, 1);
    donjiBlok->addWidget(new QLabel(QStringLiteral("x"), this), dr, 2, Qt::AlignCenter);
    QLineEdit *cena = novoPolje(Vrsta::Prevoz, QStringLiteral("PutniTroskoviCena"), 8);
    cena->setToolTip(QStringLiteral("Cijena karte"));
    donjiBlok->addWidget(cena, dr, 3);
    auto *provere = new QHBoxLayout;
    m_chkNetoIzn = new QCheckBox(QStringLiteral("Unos neta!"), this);
    m_chkNetoIznCist = new QCheckBox(QStringLiteral("Unos čistog neta"), this);
    provere->addWidget(m_chkNetoIzn);
    provere->addWidget(m_chkNetoIznCist);
    donjiBlok->addLayout(provere, dr, 4, 1, 2);
    ++dr;
    // Caption, net tag, gross column and an optional tooltip of a line in the lower block; savet
    // may be nullptr.
    struct Donji {
        const char *natpis, *neto, *iznos, *savet;
    };
    const Donji donji[] = {
        {"Razlika do min:", "NRazlikaDoMinimalca", "RazlikaDoMinimalca", "Bruto razlika do minimalca"},
        {"&Razlika +/-:", "NRazlika", "Razlika", nullptr},
    };
    // A net amount and its gross on one line.
    auto netoIBruto = [&](const Donji &d) {
        auto *n = new QLabel(QString::fromUtf8(d.natpis), this);
        donjiBlok->addWidget(n, dr, 0);
        // The caption's shortcut leads to the net box, so &Razlika lands in NRazlika and not in
        // the gross box beside it. The buddy pointer is then used to place the same box in the
        // grid.
        n->setBuddy(novoPolje(Vrsta::Neto, QString::fromLatin1(d.neto), 10));
        donjiBlok->addWidget(n->buddy(), dr, 3);
        QLineEdit *b = novoPolje(Vrsta::Iznos, QString::fromLatin1(d.iznos), 10);
        if (d.savet)
            b->setToolTip(QString::fromUtf8(d.savet));
        donjiBlok->addWidget(b, dr, 4);
    };
    for (const Donji &d : donji) {
        netoIBruto(d);
        ++dr;
    }
    donjiBlok->addWidget(new QLabel(QStringLiteral("Stimulacija:"), this), dr, 0);
    // The percentage and the amount of the incentive have kinds of their own, since leaving them
    // also recounts the hours, which an ordinary amount box does not do.
    QLineEdit *ucPr = novoPolje(Vrsta::UcinakPr, QStringLiteral("UcinakPr"), 5);
    ucPr->setToolTip(QStringLiteral("Procenat stimlacije + ili -"));
    donjiBlok->addWidget(ucPr, dr, 1);
    donjiBlok->addWidget(new QLabel(QStringLiteral("%"), this), dr, 2, Qt::AlignCenter);
    donjiBlok->addWidget(novoPolje(Vrsta::Ucinak, QStringLiteral("Ucinak"), 10), dr, 3);
    donjiBlok->addWidget(new QLabel(QStringLiteral("Dodaci"), this), dr, 5);
    ++dr;
    // Belongs on the Stimulacija row, which dr has already passed; hence dr - 1.
    donjiBlok->addWidget(novoPolje(Vrsta::Iznos, QStringLiteral("Dodaci"), 10), dr - 1, 6);
    const Donji donji2[] = {
        {"Tip / Bakšiš:", "NTip", "BrutoTip", nullptr},
        {"Oporezivi &Topli obrok:", "NTopliObrok", "BrutoTopliObrok", nullptr},
        {"Regres:", "NRegres", "BrutoRegres", nullptr},
        {"Upravni odbor:", "NUpravniOdbor", "UpravniOdbor", nullptr},
        {"Prevoz opor.:", "NPrevoz", "BrutoPutniTroskovi", "Bruto iznos oporezivog iznosa prevoza"},
    };
    for (const Donji &d : donji2) {
        netoIBruto(d);
        // The upravni odbor row has free columns to its right, and the total of other receipts is
        // placed there instead of taking a row of its own.
        if (qstrcmp(d.iznos, "UpravniOdbor") == 0) {
            auto *lp = new QLabel(QStringLiteral("Ostala LP"), this);
            lp->setToolTip(QStringLiteral("Ukupan bruto iznos Ostalih Ličnih primanja"));
            donjiBlok->addWidget(lp, dr, 5);
            QLineEdit *nak = novoPolje(Vrsta::Iznos, QStringLiteral("Naknade"), 10);
            nak->setToolTip(lp->toolTip());
            donjiBlok->addWidget(nak, dr, 6);
        }
        ++dr;
    }
    // Totals.
    m_zbirSati = new QLineEdit(Money::defaultLocale().toString(0.0, 'f', 1), this);
    m_zbirSati->setObjectName(QStringLiteral("txtZbirSati"));
    m_zbirSati->setReadOnly(true);
    m_zbirSati->setFocusPolicy(Qt::NoFocus);
    m_zbirSati->setAlignment(Qt::AlignRight);
    m_zbirSati->setToolTip(QStringLiteral("Ukupan zbir unetih sati za ojednog radnika"));
    m_zbirSati->setStyleSheet(QStringLiteral("background-color: rgb(255,224,192);"));
    donjiBlok->addWidget(m_zbirSati, dr, 1);
    for (const char *k : {"Neto", "Bruto"}) {
        QLineEdit *b = novoPolje(Vrsta::Iznos, QString::fromLatin1(k), 10);
        // The totals are computed by the engine, so they must not react to being left. As with
        // StazGodina, vezi() binds them by name, and polje() still finds them through its
        // fallback.
        m_polja.remove(b);
        b->setReadOnly(true);
        b->setFocusPolicy(Qt::NoFocus);
        donjiBlok->addWidget(b, dr, qstrcmp(k, "Neto") == 0 ? 3 : 4);
    }
    // Set this late because polje() and m_neto can return the boxes only after the rows above have
    // registered them.
    zaglavlja[0]->setBuddy(polje(QStringLiteral("RedovanRadSati")));
    zaglavlja[2]->setBuddy(m_neto.value(QStringLiteral("NRedovanRad")));
    zaglavlja[3]->setBuddy(polje(QStringLiteral("RedovanRad")));
    m->setColumnStretch(3, 1);
    m->setColumnStretch(4, 1);
    donjiBlok->setColumnStretch(3, 1);
    donjiBlok->setColumnStretch(4, 1);
    auto *blokovi = new QHBoxLayout;
    blokovi->addLayout(m, 1);
    blokovi->addSpacing(fontMetrics().averageCharWidth() * 3);
    // The worker's header over the lower block and the totals.
    auto *uz = new QVBoxLayout;
    uz->addLayout(zag);
    uz->addSpacing(fontMetrics().height());
    uz->addLayout(donjiBlok);
    uz->addStretch();
    blokovi->addLayout(uz, 1);
    levo->addLayout(blokovi);
    levo->addStretch();

    // Buttons and the conversion frame on the right.
    auto *desno = new QVBoxLayout;
    glavni->addLayout(desno);
    struct Dugme {
        const char *ime, *natpis, *savet;
    };
    const Dugme dugmad[] = {
        {"cmdIzlaz", "Izlaz (esc)", "Izlaz iz maske i poništavanje svih izmena"},
        {"cmdDalje", "&Dalje >", "Upis izmena i prelaz na sledećeg radnika (PAGE DOWN)"},
        {"cmdPrethodni", "< &Prethodni", "Upis izmena i prelaz na prethodnog radnika (PAGE UP)"},
        {"cmdNovi", "+ &Novi", ""},
        {"cmdNetoBruto", "Neto <=> Bruto", "Prikaz pomoćnog okvira za preračun sa neto na bruto iznose"},
    };
    for (const Dugme &d : dugmad) {
        auto *b = new QPushButton(QString::fromUtf8(d.natpis), this);
        b->setObjectName(QLatin1String(d.ime));
        b->setToolTip(QString::fromUtf8(d.savet));
        // QDialog lets Enter press an auto-default button. Here Enter walks through the boxes, so
        // no button may claim it.
        b->setAutoDefault(false);
        m_dugmad.insert(QLatin1String(d.ime), b);
        desno->addWidget(b);
    }
    connect(m_dugmad.value(QStringLiteral("cmdIzlaz")), &QPushButton::clicked, this, &FrmNeto::Izlaz);
    connect(m_dugmad.value(QStringLiteral("cmdDalje")), &QPushButton::clicked, this, &FrmNeto::Dalje);
    connect(m_dugmad.value(QStringLiteral("cmdPrethodni")), &QPushButton::clicked, this, &FrmNeto::Prethodni);
    connect(m_dugmad.value(QStringLiteral("cmdNovi")), &QPushButton::clicked, this, &FrmNeto::Novi);
    m_okvir = new QGroupBox(QStringLiteral("Preračun sa NETA na BRUTO"), this);
    m_okvir->setToolTip(QStringLiteral(
        "Ovo služi kao pomoć nigde se ne upisuje već samo izraćunava iznose iz neta u bruto i obrnuto"));
    auto *ok = new QGridLayout(m_okvir);
    const char *nb[] = {"N&ETO:", "BRUTO:"};
    for (int i = 0; i < 2; ++i) {
        auto *n = new QLabel(QString::fromUtf8(nb[i]), m_okvir);
        m_netoBruto[i] = new QLineEdit(m_okvir);
        m_netoBruto[i]->setObjectName(QStringLiteral("txtNetoBruto%1").arg(i));
        m_netoBruto[i]->setAlignment(Qt::AlignRight);
        m_netoBruto[i]->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("9999999.99")) + 12);
        n->setBuddy(m_netoBruto[i]);
        // The "column" here is just the index, 0 for net and 1 for gross. The kind Konverzija
        // keeps the pair out of binding, so the helper cannot write to the line.
        m_polja.insert(m_netoBruto[i], {Vrsta::Konverzija, QString::number(i)});
        ok->addWidget(n, i, 0);
        ok->addWidget(m_netoBruto[i], i, 1);
    }
    m_chkNeto = new QCheckBox(QStringLiteral("Kumulativno"), m_okvir);
    m_chkNeto->setToolTip(QStringLiteral("Kumulativni obračun"));
    ok->addWidget(m_chkNeto, 2, 0, 1, 2);
    auto *okDugme = new QPushButton(QStringLiteral("Ok"), m_okvir);
    okDugme->setAutoDefault(false);
    ok->addWidget(okDugme, 3, 1);
    m_okvir->hide();
    desno->addWidget(m_okvir);
    desno->addStretch();
    // The frame starts hidden and the same button opens and closes it.
    connect(m_dugmad.value(QStringLiteral("cmdNetoBruto")), &QPushButton::clicked, this,
            [this] { m_okvir->setVisible(!m_okvir->isVisible()); });

    for (auto it = m_polja.cbegin(); it != m_polja.cend(); ++it)
        it.key()->installEventFilter(this);
}

// Ties the boxes to the cloned recordset. Needs m_rs set and napravi() done.
void FrmNeto::vezi()
{
    m_binder = new FieldBinder(this);
    m_binder->setRecordset(m_rs);
    const QList<QLineEdit *> kutije = findChildren<QLineEdit *>();
    for (QLineEdit *e : kutije) {
        const auto it = m_polja.constFind(e);
        // Two ways to qualify: a registered box is bound unless it is a net, conversion or
        // worker-code box, and an unregistered one is bound if it is one of the three read-only
        // boxes napravi() took out of the map. Everything else, such as the percentages, is
        // skipped.
        const bool vezan = it == m_polja.cend() ? (e->objectName() == QLatin1String("StazGodina")
                                                   || e->objectName() == QLatin1String("Neto")
                                                   || e->objectName() == QLatin1String("Bruto"))
                                                : (it->vrsta != Vrsta::Neto && it->vrsta != Vrsta::Konverzija
                                                   && it->vrsta != Vrsta::Radnik);
        if (!vezan)
            continue;
        // A box whose column this database lacks is not offered.
        if (!m_binder->bind(e, e->objectName())) {
            // The caption and the percentage are hidden along with it. postaviMod() later
            // remembers this hidden state, so the box does not reappear after a new worker is
            // added.
            e->setEnabled(false);
            e->hide();
            if (QLabel *n = m_natpisi.value(e->objectName()))
                n->hide();
            if (QLineEdit *p = m_proc.value(e->objectName()))
                p->hide();
        }
    }
    // Our handling of a box runs before the binder's own writing, so it is
    // installed again to come first.
    for (auto it = m_polja.cbegin(); it != m_polja.cend(); ++it) {
        it.key()->removeEventFilter(this);
        it.key()->installEventFilter(this);
    }
}

// The order matters: the recordset is cloned and placed first, then the boxes are built, then
// bound, and only then is the worker shown, since prikaziRadnika() writes into labels that
// napravi() makes. vrsteSati may be null; m_vrste then stays null and is handed to the engine so.
void FrmNeto::otvori(kovra::db::RecordsetPtr rsP, kovra::db::Recordset *vrsteSati)
{
    m_rsP = std::move(rsP);
    if (vrsteSati)
        m_vrste = vrsteSati->clone();
    m_rs = m_rsP->clone();
    // A clone has its own position, so it is brought to the caller's row. Off any row there is no
    // bookmark to take.
    if (!m_rsP->bof() && !m_rsP->eof())
        m_rs->setBookmark(m_rsP->bookmark());
    napravi();
    vezi();
    try {
        // A failure here must not stop the window from opening; database errors have already been
        // reported inside.
        prikaziRadnika();
    } catch (...) {
    }
    adjustSize();
    if (QScreen *s = screen()) {
        const QRect r = s->availableGeometry();
        // Against the right edge of the screen, once adjustSize() has given the real width. With
        // 1366 pixels available and a window of 1000 it starts 366 from the left; a window wider
        // than the screen starts at the left edge instead of at a negative position.
        move(r.left() + std::max(0, r.width() - width()), r.top());
    }
    if (QLineEdit *s = polje(QStringLiteral("RedovanRadSati")))
        s->setFocus();
}

// Counterpart of otvori(), run after the window has closed. The caller's recordset is put on the
// last row shown while the clone is still open, then an unfinished edit is dropped, and only after
// that is the clone released.
void FrmNeto::zavrsi()
{
    try {
        if (m_rs && m_rs->isOpen() && !m_rs->bof() && !m_rs->eof())
            m_rsP->setBookmark(m_rs->bookmark());
    } catch (const kovra::Error &) {
    }
    if (m_rs && m_rs->isOpen() && m_rs->editMode() != kovra::db::EditMode::None) {
        try {
            m_rs->cancelUpdate();
        } catch (const kovra::Error &) {
        }
    }
    // The binder is detached before the recordset goes, so that it is not left tied to it while
    // the dialog is being destroyed.
    if (m_binder)
        m_binder->setRecordset(nullptr);
    m_rs.reset();
    m_vrste.reset();
}

// The dialog lives on the stack for the length of the call. zavrsi() must follow the modal loop,
// because it needs the position the user ended on.
void FrmNeto::Prikaz(kovra::db::RecordsetPtr rsP, kovra::db::Recordset *vrsteSati, QWidget *parent)
{
    FrmNeto f(parent);
    f.otvori(std::move(rsP), vrsteSati);
    pokaziModalno(f);
    f.zavrsi();
}

// Finds a box by its column, ignoring case. Net boxes are passed over in the loop, and what is not
// in m_polja, such as StazGodina, Neto and Bruto, is found by object name, where case does count.
// Returns nullptr if neither search succeeds.
QLineEdit *FrmNeto::polje(const QString &kolona) const
{
    for (auto it = m_polja.cbegin(); it != m_polja.cend(); ++it)
        if (it->vrsta != Vrsta::Neto && it->kolona.compare(kolona, Qt::CaseInsensitive) == 0)
            return it.key();
    return findChild<QLineEdit *>(kolona);
}

QLineEdit *FrmNeto::neto(const QString &tag) const
{
    return m_neto.value(tag);
}

// Keyed by the hours column of the row, for instance "SatiRadNocu", not by the name of the option.
QLineEdit *FrmNeto::procenat(const QString &kolona) const
{
    return m_proc.value(kolona);
}

QPushButton *FrmNeto::dugme(const QString &ime) const
{
    return m_dugmad.value(ime);
}

QLabel *FrmNeto::natpis(const QString &ime) const
{
    return m_natpisi.value(ime);
}

// Brings the unbound parts of the window in line with the current row: labels, net boxes, the sum
// of hours and the snapshot. Has to be called after each change of row, as pomeri() and
// postaviMod() do.
void FrmNeto::prikaziRadnika()
{
    try {
        if (!m_rs->bof() && !m_rs->eof()) {
            auto tekst = [this](const char *k) {
                const Value v = m_rs->value(QString::fromLatin1(k));
                return v.isNullOrEmpty() ? QString() : v.toString();
            };
            // An empty number shows as 0; otherwise the field's type decides the format, through
            // FieldBinder.
            auto broj = [this](const char *k) {
                const Value v = m_rs->value(QString::fromLatin1(k));
                return v.isNullOrEmpty() ? QStringLiteral("0") : FieldBinder::prikaz(v, m_rs->fieldInfo(m_rs->fieldIndex(QString::fromLatin1(k))).type);
            };
            m_natpisi.value(QStringLiteral("lblRadnik"))->setText(tekst("Radnik"));
            m_natpisi.value(QStringLiteral("lblIme"))->setText(tekst("Ime"));
            m_natpisi.value(QStringLiteral("lblKoef"))->setText(broj("Koeficijent"));
            m_natpisi.value(QStringLiteral("lblOsnovica"))->setText(broj("Osnovica"));
            m_natpisi.value(QStringLiteral("lblRj"))->setText(tekst("Rj"));
            // Moves the caller's recordset along with the clone, so both stand on the worker on
            // screen.
            m_rsP->setBookmark(m_rs->bookmark());
        }
        // Nothing binds these boxes, so without the reset the nets typed for the previous worker
        // would stay beside the new one.
        for (QLineEdit *n : std::as_const(m_neto))
            n->setText(QStringLiteral("0"));
        // The worker's hours as the line holds them, before anything is typed.
        prikaziZbirSati(calc::engine().UkupnoSati(*m_rs));
        // Holds the value of each field by index and is the base for detecting and undoing
        // changes. Off a row it stays empty; its size then differs from the field count, which
        // izmijenjenOdSnimka() and Izlaz() take as nothing to compare or restore.
        m_snimak.clear();
        if (!m_rs->bof() && !m_rs->eof())
            for (int i = 0; i < m_rs->fieldCount(); ++i)
                m_snimak << m_rs->value(i);
    } catch (const kovra::Error &e) {
        core::PrijaviGresku(QStringLiteral("frmNeto.Dalje"), e.number(), e.description(), true, true);
    }
}

// ---- the boxes

bool FrmNeto::eventFilter(QObject *o, QEvent *e)
{
    // Handles three events of the registered boxes: losing focus stores and calculates, gaining it
    // marks the text, and keys move between boxes or workers. Other objects and events go on to
    // QDialog.
    auto *box = qobject_cast<QLineEdit *>(o);
    if (box && m_polja.contains(box)) {
        // While m_radi is set the focus is being moved by the code, and the box must not be
        // processed a second time.
        if (e->type() == QEvent::FocusOut && !m_radi) {
            const auto *f = static_cast<QFocusEvent *>(e);
            // A window of our own (a message) taking the focus is not leaving.
            if (f->reason() != Qt::ActiveWindowFocusReason && f->reason() != Qt::PopupFocusReason && isVisible())
                napusti(box);
        } else if (e->type() == QEvent::FocusIn) {
            if (m_polja.value(box).vrsta != Vrsta::Radnik)
                core::OznaciTekst(box, false);
        } else if (e->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent *>(e)->key();
            // The box is processed before the row changes, so its value goes to the worker it was
            // typed for, and a refused value keeps the window on that worker. The key is consumed
            // either way. While a new worker's code is being entered, paging is off.
            if (!m_modRadnika && (k == Qt::Key_PageDown || k == Qt::Key_PageUp)) {
                if (napusti(box))
                    k == Qt::Key_PageDown ? Dalje() : Prethodni();
                return true;
            }
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                // Moving the focus is enough: the FocusOut it causes runs napusti().
                focusNextChild();
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

// Marks the box and brings the focus back to it. An empty zasto gives no tooltip.
void FrmNeto::odbij(QLineEdit *box, const QString &zasto)
{
    QPointer<QLineEdit> b = box;
    box->setStyleSheet(QStringLiteral("background-color: rgb(255,220,220);"));
    // Deferred to the event loop because a box is usually refused in the middle of its FocusOut,
    // when the focus is still on its way elsewhere and would override an immediate setFocus(). The
    // box may be gone by then, hence the guarded pointer.
    QTimer::singleShot(0, box, [b, zasto] {
        if (!b)
            return;
        b->setFocus(Qt::OtherFocusReason);
        b->selectAll();
        if (b->isVisible() && !zasto.isEmpty())
            QToolTip::showText(b->mapToGlobal(QPoint(0, b->height())), zasto, b);
    });
}

// Processes a box being left: true when it may be left, false when it was refused and the focus is
// coming back. Paging depends on the result; on a plain loss of focus it is ignored, since odbij()
// does the returning.
bool FrmNeto::napusti(QLineEdit *box)
{
    const auto it = m_polja.constFind(box);
    if (it == m_polja.cend() || m_radi || !m_rs)
        return true;
    const Polje p = *it;
    // These two kinds come before the check of the current row, as they work without one: a worker
    // can be added to an empty recordset, and the conversion helper touches no field.
    if (p.vrsta == Vrsta::Radnik)
        return radnikNapusten();
    if (p.vrsta == Vrsta::Konverzija)
        return konverzijaNapustena(box);
    if (!m_rs->isOpen() || m_rs->bof() || m_rs->eof())
        return true;
    // Calculation and messages can move the focus and call this method again. The local object
    // clears the flag on each way out, exceptions included.
    m_radi = true;
    struct Kraj {
        bool &r;
        ~Kraj() { r = false; }
    } kraj{m_radi};
    // A blank box is 0.
    const bool prazno = box->text().trimmed().isEmpty();
    // Whether the box was blank is remembered separately, because from here on its text reads 0
    // and a blank could not be told from a typed zero.
    if (prazno)
        box->setText(QStringLiteral("0"));
    if (p.vrsta == Vrsta::Neto) {
        const auto v = FieldBinder::iznos(box->text());
        if (!v) {
            odbij(box, QStringLiteral("Unesite broj."));
            return false;
        }
        box->setStyleSheet(QString());
        // A blank or zero net starts no conversion, so the gross beside it keeps its value. To
        // clear an amount, the 0 goes into the gross box.
        if (prazno || v->isZero())
            return true;
        try {
            netoNapusten(p.kolona, *v);
        } catch (const std::exception &) {
            // The net boxes end silently on a failure.
        }
        return true;
    }
    // The value must be in the recordset before any of the steps below, since the engine reads the
    // line and not the boxes.
    if (!m_binder->upisi(box))
        return false;
    try {
        switch (p.vrsta) {
        case Vrsta::Sati:
            satiNapusteno();
            break;
        case Vrsta::Iznos:
            // A blanked amount is stored as 0 without recalculating the line; a typed 0 does go on
            // to iznosNapusten().
            if (!prazno)
                iznosNapusten(box, p.kolona);
            break;
        case Vrsta::Prevoz:
            prevozNapusten();
            break;
        case Vrsta::UcinakPr:
            // A percentage other than zero reworks the whole line first; the hours are recounted
            // in both cases, and last.
            if (!iznos("UcinakPr").isZero())
                obracunaj(false);
            calc::engine().PreracunajSate(m_rs.get(), m_vrste.get());
            break;
        case Vrsta::Ucinak:
            calc::engine().PreracunajSate(m_rs.get(), m_vrste.get());
            break;
        default:
            break;
        }
    } catch (const std::exception &) {
        // A failed computation leaves the line as the engine left it.
    }
    return true;
}

// The one call through which this window has a line calculated, so that the same recordset and the
// same kinds of hours are used throughout. The flag snimi is passed on unchanged.
void FrmNeto::obracunaj(bool snimi)
{
    calc::engine().ObracunajRadnika(m_rs.get(), snimi, m_vrste.get());
}

// Reads from the line, not from a box, so after obracunaj() it gives the freshly calculated
// amount.
Money FrmNeto::iznos(const char *kolona) const
{
    const Value v = m_rs->value(QString::fromLatin1(kolona));
    return amountOrZero(v);
}

// Writes into the line without calculating; the caller follows with obracunaj() once all its
// inputs are set.
void FrmNeto::postavi(const char *kolona, Money m)
{
    m_rs->setValue(QString::fromLatin1(kolona), Value(m));
}

// Returns true when the hours exceed the fund. napusti() does not use that: too many hours are
// shown in red but not refused.
bool FrmNeto::satiNapusteno()
{
    return prikaziZbirSati(calc::engine().PreracunajSate(m_rs.get(), m_vrste.get()));
}

// Shows the sum and compares it with the worker's Fond. With a fund of 176, a sum of 184 turns the
// box red and returns true, while exactly 176 keeps the normal colour. Without a current row or a
// fund there is no limit to exceed.
bool FrmNeto::prikaziZbirSati(float ukupno)
{
    m_zbirSati->setText(Money::defaultLocale().toString(double(ukupno), 'f', 1));
    const Value fond = m_rs->bof() || m_rs->eof() ? Value() : m_rs->value(QStringLiteral("Fond"));
    const bool preko = !fond.isNullOrEmpty() && double(ukupno) > fond.toDouble();
    m_zbirSati->setStyleSheet(preko ? QStringLiteral("background-color: rgb(255,0,0);")
                                    : QStringLiteral("background-color: rgb(255,224,192);"));
    return preko;
}

// After a gross amount is typed, recalculates the line and refreshes the net box that goes with
// it. The value is taken from the recordset, where napusti() has just stored it.
void FrmNeto::iznosNapusten(QLineEdit *box, const QString &kolona)
{
    const Value v = m_rs->value(kolona);
    const Money m = amountOrZero(v);
    calc::Engine &e = calc::engine();
    Q_UNUSED(box);
    // A zero takes a path of its own: the line is calculated with snimi set, and just the two
    // difference columns get their net refreshed before the return.
    if (m.isZero()) {
        obracunaj(true);
        if (kolona == QLatin1String("Razlika"))
            m_neto.value(QStringLiteral("NRazlika"))->setText(tekstIznosa(e.NetoIzBruta(m, iznos("Bruto"))));
        else if (kolona == QLatin1String("RazlikaDoMinimalca"))
            m_neto.value(QStringLiteral("NRazlikaDoMinimalca"))->setText(tekstIznosa(e.NetoIzBruta(m, iznos("Bruto"))));
        return;
    }
    // Must precede the conversions below, because they read Bruto and need it to include the new
    // amount.
    obracunaj(false);
    struct Par {
        const char *kolona, *tag;
    };
    // Gross column and the tag of its net box. These are extras on top of the pay, so their net is
    // worked out with the line's whole gross as the second argument. A column not listed here
    // changes no net box at this point.
    static const Par parovi[] = {{"BrutoTopliObrok", "NTopliObrok"},
                                 {"BrutoRegres", "NRegres"},
                                 {"UpravniOdbor", "NUpravniOdbor"},
                                 {"BrutoTip", "NTip"}};
    // Regular pay is converted on its own, without the rest of the line.
    if (kolona == QLatin1String("RedovanRad")) {
        m_neto.value(QStringLiteral("NRedovanRad"))->setText(tekstIznosa(e.NetoIzBruta(m)));
        return;
    }
    for (const Par &p : parovi)
        if (kolona == QLatin1String(p.kolona))
            m_neto.value(QLatin1String(p.tag))->setText(tekstIznosa(e.NetoIzBruta(m, iznos("Bruto"))));
}

// The opposite direction to iznosNapusten(): turns a typed net into the gross column that belongs
// to the tag and recalculates. For "NTip" the result goes to BrutoTip. napusti() passes in amounts
// other than zero and swallows any exception thrown from here.
void FrmNeto::netoNapusten(const QString &tag, Money vrednost)
{
    calc::Engine &e = calc::engine();
    if (tag == QLatin1String("NRedovanRad")) {
        postavi("RedovanRad", e.BrutoIzNeta(vrednost));
        obracunaj(false);
    } else if (tag == QLatin1String("NUpravniOdbor")) {
        // This and the target net below need the line calculated without the amount first, so they
        // have methods of their own.
        upravniOdbor(vrednost);
    } else if (tag == QLatin1String("NRazlika")) {
        ciljniNeto(vrednost);
    } else if (tag == QLatin1String("NRazlikaDoMinimalca")) {
        obracunaj(false);
    } else {
        static const struct {
            const char *tag, *kolona;
        } bruto[] = {{"NTopliObrok", "BrutoTopliObrok"},
                     {"NTip", "BrutoTip"},
                     {"NRegres", "BrutoRegres"},
                     {"NPrevoz", "BrutoPutniTroskovi"}};
        for (const auto &b : bruto)
            if (tag == QLatin1String(b.tag)) {
                // Neto is read here before the new gross is stored, so it is the line's net as of
                // the last calculation.
                postavi(b.kolona, e.BrutoIzNeta(vrednost, iznos("Neto")));
                obracunaj(false);
            }
    }
}

// Takes the amount typed in NRazlika as the net the whole line should reach, not as a difference,
// and finds the gross Razlika that leads there. It calculates the line without the difference and
// transport, then with the ticket price back, and writes a correction if the net is still off. The
// intermediate steps are real writes to the line, so their order must be kept.
void FrmNeto::ciljniNeto(Money cilj)
{
    calc::Engine &e = calc::engine();
    // Kept aside because the price is zeroed for the first calculation and has to be put back for
    // the second.
    const Money cena = iznos("PutniTroskoviCena");
    postavi("Razlika", Money());
    postavi("BrutoPutniTroskovi", Money());
    postavi("PutniTroskoviCena", Money());
    obracunaj(true);
    // Gross without transport and without an earlier difference; the correction below is measured
    // from it. Leaving the old Razlika in would count it twice.
    const Money osnovniBruto = iznos("Bruto");
    postavi("PutniTroskoviCena", cena);
    obracunaj(true);
    const Money sadasnji = e.NetoIzBruta(iznos("Bruto"));
    // Days times two rides times the ticket price: 22 days at 100 give 22 x 2 x 100 = 4400.
    const Money prevoz = iznos("PutniTroskoviDana") * Money::fromUnits(2) * iznos("PutniTroskoviCena");
    // With "Unos čistog neta" ticked, transport is added to the target for the comparison: 50000
    // becomes 54400 with the transport above. Razlika itself is computed from cilj.
    const Money uporedni = m_chkNetoIznCist->isChecked() ? cilj + prevoz : cilj;
    // Already at the target within half a unit, so Razlika stays at the zero written above.
    if (blizu(uporedni, sadasnji))
        return;
    // If the target's gross were 70000 and the basic gross 60000, Razlika would be 70000 - 60000 -
    // 0.01 = 9999.99. It comes out negative when the target lies below the basic pay.
    postavi("Razlika", (e.BrutoIzNeta(cilj) - osnovniBruto - Money::fromRaw(Money::Scale / 100)).round2());
    if (!prevoz.isZero())
        postavi("NetoPutniTroskovi", prevoz);
    obracunaj(true);
}

// Finds the gross of a board fee from its net. The fee is converted with regard to everything paid
// to the worker, so the rest of the line has to be known first.
void FrmNeto::upravniOdbor(Money netoNaknade)
{
    calc::Engine &e = calc::engine();
    // Clears an earlier fee and recalculates, so that the Neto read next holds the pay without any
    // fee.
    postavi("UpravniOdbor", Money());
    obracunaj(true);
    const Money bezNaknade = iznos("Neto");
    if (blizu(netoNaknade, bezNaknade))
        return;
    // Total net paid, the fee included: a fee of 10000 beside a pay of 50000 gives 60000, which
    // the conversion takes as its second argument.
    const Money isplaceno = netoNaknade + bezNaknade;
    const Value status = m_rs->value(QStringLiteral("Status"));
    // An empty status counts as resident. Non-residents have a separate conversion in the engine.
    const bool nerezident = !status.isNullOrEmpty() && status.toInt() == sifre::Nerezident;
    postavi("UpravniOdbor", nerezident ? e.BrutoIzNetaNaknada(netoNaknade, isplaceno)
                                       : e.BrutoIzNeta(netoNaknade, isplaceno));
    obracunaj(true);
}

// Serves both the days and the price box, since the product needs both: 21 days at 110.50 give 21
// x 2 x 110.50 = 4641.00 net. The gross goes to BrutoPutniTroskovi, the same column NPrevoz
// writes, so whichever box is left last decides it.
void FrmNeto::prevozNapusten()
{
    const Money neto = (iznos("PutniTroskoviDana") * Money::fromUnits(2) * iznos("PutniTroskoviCena")).round2();
    postavi("NetoPutniTroskovi", neto);
    postavi("BrutoPutniTroskovi", calc::engine().BrutoIzNeta(neto));
    obracunaj(false);
}

// Converts whichever box of the helper was left and writes the result into the other. Setting that
// text starts no conversion back, as one runs on leaving a box, not on a change of text. It
// returns true on each path, so the focus is never held here.
bool FrmNeto::konverzijaNapustena(QLineEdit *box)
{
    const auto v = FieldBinder::iznos(box->text());
    if (!v)
        return true;   // the helper converts numbers only; nothing is written anywhere
    calc::Engine &e = calc::engine();
    if (box == m_netoBruto[1]) {
        m_netoBruto[0]->setText(tekstIznosa(e.NetoIzBruta(*v)));
    } else {
        // "Kumulativno": the gross of a later payout of the month that nets
        // the amount on its own line, as the calculation makes it: its own
        // contributions, the scale on the month's gross (`KumulativPre` of
        // the earlier payouts and this) less the tax they withheld.
        if (m_chkNeto->isChecked() && m_rs && !m_rs->bof() && !m_rs->eof() &&
            !(iznos("KumulativPre").isZero() && iznos("PorezPre").isZero()))
            m_netoBruto[1]->setText(
                tekstIznosa(e.BrutoKasnijeIsplate(*v, iznos("KumulativPre"), iznos("PorezPre"))));
        else
            m_netoBruto[1]->setText(tekstIznosa(e.BrutoIzNeta(*v)));
    }
    return true;
}

// ---- moving, cancelling, adding

void FrmNeto::Upis()
{
    // Saves the edit in progress, if there is one. A database error is reported and not passed on,
    // so the caller continues after it.
    try {
        if (m_rs && !m_rs->bof() && !m_rs->eof() && m_rs->editMode() != kovra::db::EditMode::None)
            m_rs->update();
    } catch (const kovra::Error &e) {
        core::PrijaviGresku(QStringLiteral("frmNeto.Upis"), e.number(), e.description(), true, true);
    }
}

// Saves, moves one worker on or back and shows him. The movement wraps: with three workers, going
// on from the third runs past the end and lands on the first, and going back from the first lands
// on the third.
void FrmNeto::pomeri(bool napred)
{
    Upis();
    try {
        if (m_rs->isEmptySet())
            return;
        if (napred) {
            // Off any row there is nothing to step from, so it starts at the first row, or at the
            // last when going back.
            if (m_rs->bof() || m_rs->eof())
                m_rs->moveFirst();
            else
                m_rs->moveNext();
            if (m_rs->eof())
                m_rs->moveFirst();
        } else {
            if (m_rs->bof() || m_rs->eof())
                m_rs->moveLast();
            else
                m_rs->movePrevious();
            if (m_rs->bof())
                m_rs->moveLast();
        }
    } catch (const kovra::Error &e) {
        core::PrijaviGresku(QStringLiteral("frmNeto.Dalje"), e.number(), e.description(), true, true);
        // After a failed move the labels and the snapshot are left as they were.
        return;
    }
    // Takes a new snapshot as well. From here on Izlaz() can restore just the worker now shown;
    // those passed earlier keep what was saved.
    prikaziRadnika();
    fokusPosle();
}

// With either net option ticked the clerk works from target nets, so the focus goes to NRazlika,
// otherwise to the hours of regular work.
void FrmNeto::fokusPosle()
{
    QLineEdit *cilj = (m_chkNetoIznCist->isChecked() || m_chkNetoIzn->isChecked())
                          ? m_neto.value(QStringLiteral("NRazlika"))
                          : polje(QStringLiteral("RedovanRadSati"));
    if (cilj && cilj->isEnabled()) {
        // The row has already changed. Without the flag, the box losing focus would be processed
        // against the new worker's line.
        m_radi = true;
        cilj->setFocus(Qt::OtherFocusReason);
        m_radi = false;
    }
}

void FrmNeto::Dalje()
{
    pomeri(true);
}

void FrmNeto::Prethodni()
{
    pomeri(false);
}

// Compares the row with the snapshot, field by field, in the writable columns of the line's own
// table. Off a row, or when the snapshot does not match the field count, it answers false and
// Izlaz() asks nothing.
bool FrmNeto::izmijenjenOdSnimka() const
{
    if (!m_rs || !m_rs->isOpen() || m_rs->bof() || m_rs->eof() || m_snimak.size() != m_rs->fieldCount())
        return false;
    for (int i = 0; i < m_rs->fieldCount(); ++i) {
        const kovra::db::FieldInfo &fi = m_rs->fieldInfo(i);
        if (!fi.readOnly && fi.baseTable.compare(kObracun, Qt::CaseInsensitive) == 0 && !(m_rs->value(i) == m_snimak.at(i)))
            return true;
    }
    return false;
}

void FrmNeto::Izlaz()
{
    // What was typed for the worker shown has already been worked into his
    // line (its net, its gross): it goes only when the clerk says so.
    int odgovor = core::Odgovor::No;
    if (izmijenjenOdSnimka()) {
        odgovor = core::msgBox(
            QStringLiteral("Sati i iznosi upisani za radnika %1 već su obračunati u njegovu liniju (neto %2).\n\n"
                           "Da li da ih zadržim? \"Ne\" vraća liniju kakva je bila kada je radnik prikazan.")
                .arg(m_rs->value(QStringLiteral("Radnik")).toString().trimmed(), tekstIznosa(iznos("Neto"))),
            core::Stil::YesNoCancel | core::Stil::Question, windowTitle());
        // Cancel, or any answer other than yes and no, returns before anything is touched.
        if (odgovor != core::Odgovor::Yes && odgovor != core::Odgovor::No)
            return;   // the window stays, with what was typed
    }
    try {
        if (m_rs && m_rs->isOpen() && !m_rs->bof() && !m_rs->eof()) {
            // Drops what is still in the open edit. It does not undo values the calculation has
            // already stored, so the loop below sets those back from the snapshot.
            if (m_rs->editMode() != kovra::db::EditMode::None && odgovor != core::Odgovor::Yes)
                m_rs->cancelUpdate();
            if (odgovor != core::Odgovor::Yes && m_snimak.size() == m_rs->fieldCount()) {
                for (int i = 0; i < m_rs->fieldCount(); ++i) {
                    const kovra::db::FieldInfo &fi = m_rs->fieldInfo(i);
                    if (fi.readOnly || fi.baseTable.compare(kObracun, Qt::CaseInsensitive) != 0)
                        continue;
                    // Writing only the fields that differ keeps an unchanged line from going into
                    // edit and being saved for nothing.
                    if (!(m_rs->value(i) == m_snimak.at(i)))
                        m_rs->setValue(i, m_snimak.at(i));
                }
            }
            // Serves both answers: after a yes it saves what was typed, after a no the restored
            // values. Changes held for a batch are then sent on.
            if (m_rs->editMode() != kovra::db::EditMode::None)
                m_rs->update();
            if (m_rs->hasPendingChanges())
                m_rs->updateBatch();
        }
    } catch (const kovra::Error &e) {
        core::PrijaviGresku(QStringLiteral("frmNeto.Upis"), e.number(), e.description(), true, true);
    }
    // Tells reject() that the closing is decided; it would otherwise lead back here. The window
    // closes even if the saving above failed and was reported.
    m_zatvaranje = true;
    hide();
    done(QDialog::Rejected);
}

// Esc means different things: during entry of a new worker's code it just ends that mode, during
// closing it lets QDialog finish, and otherwise it goes through Izlaz() with its question.
void FrmNeto::reject()
{
    if (m_modRadnika) {
        postaviMod(false);
        return;
    }
    if (m_zatvaranje) {
        QDialog::reject();
        return;
    }
    Izlaz();
}

// Drops an unfinished edit and closes without asking. The flag has to be set before
// QDialog::closeEvent(), which calls reject() on a visible dialog and would otherwise end up in
// Izlaz().
void FrmNeto::closeEvent(QCloseEvent *e)
{
    // The close box restores nothing: what was saved stays saved.
    m_zatvaranje = true;
    if (m_rs && m_rs->isOpen() && m_rs->editMode() != kovra::db::EditMode::None) {
        try {
            m_rs->cancelUpdate();
        } catch (const kovra::Error &) {
        }
    }
    QDialog::closeEvent(e);
}

// One button for both directions: it starts the entry of a worker's code and, while that is on,
// cancels it.
void FrmNeto::Novi()
{
    postaviMod(!m_modRadnika);
}

// Switches between the normal boxes and the lone box for a new worker's code. The conversion
// helper is left out of the hiding.
void FrmNeto::postaviMod(bool radnik)
{
    // A repeated call must do nothing: entering the mode twice would record all the boxes as
    // hidden and they would not come back.
    if (radnik == m_modRadnika)
        return;
    // Hiding the focused box moves the focus, and that must not count as leaving it.
    m_radi = true;
    QList<QWidget *> ulazi;
    for (auto it = m_polja.cbegin(); it != m_polja.cend(); ++it)
        if (it->vrsta != Vrsta::Radnik && it->vrsta != Vrsta::Konverzija)
            ulazi << it.key();
    QPushButton *novi = m_dugmad.value(QStringLiteral("cmdNovi"));
    if (radnik) {
        m_vidljivost.clear();
        for (QWidget *w : ulazi) {
            // Records whether the box itself is hidden, regardless of the window's own state, so
            // that boxes vezi() hid for a missing column stay hidden afterwards.
            m_vidljivost.insert(w, w->isVisibleTo(this));
            w->hide();
        }
        // cmdNovi stays enabled, as it now serves to cancel.
        for (const char *n : {"cmdIzlaz", "cmdDalje", "cmdPrethodni", "cmdNetoBruto"})
            m_dugmad.value(QLatin1String(n))->setEnabled(false);
        novi->setText(QStringLiteral("Odustani (esc)"));
        m_natpisi.value(QStringLiteral("lblRadnik"))->hide();
        m_txtRadnik->clear();
        m_txtRadnik->show();
        m_modRadnika = true;
        m_txtRadnik->setFocus(Qt::OtherFocusReason);
    } else {
        m_modRadnika = false;
        for (QWidget *w : ulazi)
            w->setVisible(m_vidljivost.value(w, true));
        // Shows the row m_rs stands on now, which after an accepted code need not be the one shown
        // before, and takes a fresh snapshot of it.
        prikaziRadnika();
        for (const char *n : {"cmdIzlaz", "cmdDalje", "cmdPrethodni", "cmdNetoBruto"})
            m_dugmad.value(QLatin1String(n))->setEnabled(true);
        m_txtRadnik->setMaxLength(10);
    m_txtRadnik->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("99999999")) + 12);
    m_txtRadnik->hide();
        m_natpisi.value(QStringLiteral("lblRadnik"))->show();
        novi->setText(QStringLiteral("+ &Novi"));
        if (QLineEdit *s = polje(QStringLiteral("RedovanRadSati")))
            s->setFocus(Qt::OtherFocusReason);
    }
    m_radi = false;
}

// Hands the typed code to the engine and ends the mode if the worker was entered. Outside the mode
// the box is simply left.
bool FrmNeto::radnikNapusten()
{
    if (!m_modRadnika)
        return true;
    // An empty code counts as not entered: no message appears and the focus returns to the box, so
    // the mode is left by Esc or the cancel button.
    const QString sifra = m_txtRadnik->text().trimmed();
    bool upisan = false;
    if (!sifra.isEmpty()) {
        // The messages below take the focus from the code box, which must not start a second entry
        // of the same code.
        m_radi = true;
        try {
            const calc::IshodUpisaRadnika ishod = calc::engine().UpisRadnikaUObracun(sifra, *m_rs);
            // Shown whatever the outcome, so a successful entry can bring this message too.
            if (ishod.stopeNeucitane)
                core::msgBox(calc::tekstNeucitanihStopa(), core::Stil::OKOnly);
            switch (ishod.stanje) {
            case calc::IshodUpisaRadnika::Stanje::Upisan:
                break;
            case calc::IshodUpisaRadnika::Stanje::NemaRadnika:
                core::msgBox(ishod.tekst, core::Stil::OKOnly | core::Stil::Information);
                break;
            case calc::IshodUpisaRadnika::Stanje::Odbijen:
                core::msgBox(ishod.tekst, core::Stil::OKOnly | core::Stil::Exclamation);
                break;
            case calc::IshodUpisaRadnika::Stanje::Greska:
                core::msgBox(ishod.tekst, core::Stil::OKOnly);
                break;
            }
            // An exception from the engine ends the same way as a refusal, with the clerk back in
            // the code box.
            upisan = ishod.upisan();
        } catch (const std::exception &) {
            upisan = false;
        }
        m_radi = false;
    }
    if (!upisan) {
        // No reason is passed because the engine's message has already been shown. The colour is
        // taken off again at once, leaving just the return of the focus.
        odbij(m_txtRadnik, QString());
        m_txtRadnik->setStyleSheet(QString());
        return false;
    }
    postaviMod(false);
    return true;
}

} // namespace kovra::registry
