/*
 * Modal dialog for editing the payroll options. Two tables, one of switches and one of
 * percentages, pair an ini key with a pointer to a field of core::Opcije, and building, loading
 * and saving loop over them. The constructor creates the boxes, files them by key in m_cek and
 * m_polja, and then fills them from the options in memory. Saving checks the texts into a copy of
 * those options, writes the keys out and only then replaces the shared options. Leaving by the
 * exit button drops whatever was typed.
 */
#include "FrmOpcijePl.h"

#include "FieldBinder.h"
#include "RegistryState.h"

#include "core/Dialogs.h"
#include "core/Dnevnik.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "platform/types/Money.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <optional>

namespace kovra::registry {

namespace {
// One check box: its ini section and key, caption, tooltip and the flag it edits. The key also
// finds the widget in m_cek, so it must be unique within the table.
struct Prekidac {
    const char *sekcija, *kljuc, *natpis, *savet;
    bool core::Opcije::*opcija;
    // A switch with false here still gets a check box, only hidden, so its option is loaded and
    // saved back unchanged.
    bool vidljiv;
};
// A new row in section OPD1 is saved without further code. A row in any other section also needs
// its own dodaj call in Upis, or its value would change in memory but never reach the settings.
const Prekidac kPrekidaci[] = {
    {"OPD1", "Kumulativ1", "Redni broj &1 obrasca kumulativno", "", &core::Opcije::bKumulativ1, false},
    {"OPD1", "Kumulativ2", "Zarade kumulativno (bruto u OPD1 obrascu)", "", &core::Opcije::bKumulativ2, false},
    {"OPD1", "Kumulativ3", "&Porezi kumulativno", "", &core::Opcije::bKumulativ3, false},
    {"OPD1", "SkalaFiksna", "Skala poreza = Mesec isplate", "", &core::Opcije::bSkalaFiksna, false},
    {"OPD1", "PorezOdbiNovim", "Porez se obustavlja novozaposlenim radnicima", "", &core::Opcije::bPorezOdbiNovim, true},
    {"OPD1", "StvarnoNeto", "Obračunaj neto prema Koeficijentima", "", &core::Opcije::bStvarnoNeto, true},
    {"OPD1", "UkljuciOPDN1", "Uključi OPDN1 u OPD1 obrazac", "", &core::Opcije::bUkljuciOPDN1, true},
    {"IOPPD", "RekapitulacijaIzIOPPDa", "Rekapitulacija iz IOPPD obrasca",
     "Ako je uključeno rekapitulacija  i iznosi za knjiženje se uzimaju iz IOPPD obrasca",
     &core::Opcije::bRekapitulacijaIzIOPPDa, true},
    {"STAZ", "StazNaBruto", "Dodaj staž na ugovoreni Bruto",
     "Ako je ovo ukljuceno onda se na ugovoreni bruto dodaje radni staž u bruto iznosu", &core::Opcije::bStazNaBruto,
     true},
    {"STAZ", "StazDodaj", "Dodaj staž na koeficijente",
     "Ako je ovo ukljuceno onda se kod obračuna prema koeficijentima dodaje staž", &core::Opcije::bStazDodaj, true},
};
// One whole-number percentage. All of them are stored under section PROCENTI, so the row carries
// no section of its own.
struct Procenat {
    const char *kljuc, *natpis;
    int core::Opcije::*opcija;
};
const Procenat kProcenti[] = {
    {"ProcBolDo60", "Bolovanje do 60 dana %", &core::Opcije::iProcBolDo60},
    {"ProcBolOd60", "Bolovanje preko 60 dana %", &core::Opcije::iProcBolOd60},
    {"ProcPraznik", "Rad na praznik %", &core::Opcije::iProcPraznik},
    {"ProcRadNocu", "Noćni rad %", &core::Opcije::iProcRadNocu},
    {"ProcDezurstvo", "Rad Nedeljom %", &core::Opcije::iProcDezurstvo},
    {"ProcPrekovr", "Prekovremeni rad %", &core::Opcije::iProcPrekovr},
    {"ProcPrinudni", "Prinudni odmor %", &core::Opcije::iProcPrinudni},
    {"ProcPlaceno", "Plaćeno odsustvo %", &core::Opcije::iProcPlaceno},
};

// Reads a whole number between both bounds, inclusive, ignoring spaces around it. Empty or
// non-numeric text gives nullopt, just as a number out of range does: with bounds 1 and 12, " 7 "
// gives 7 and "13" gives nullopt.
std::optional<int> ceo(const QString &text, int od, int doBroja)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < od || n > doBroja)
        return std::nullopt;
    return n;
}

// The written form of a flag. Upis compares it as text with the stored value, so changing the
// spelling would make untouched switches show up as changes.
QString bool2(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
} // namespace

// Builds the widgets from the tables and then loads them. The load must come last, because it
// dereferences the box of each key without checking that it exists.
FrmOpcijePl::FrmOpcijePl(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Opcije programa za plate"));
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
                   & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
    auto *lay = new QVBoxLayout(this);
    auto napraviCek = [this](const Prekidac &p) {
        auto *c = new QCheckBox(QString::fromUtf8(p.natpis), this);
        c->setToolTip(QString::fromUtf8(p.savet));
        m_cek.insert(QString::fromLatin1(p.kljuc), c);
        if (!p.vidljiv)
            c->hide();
        return c;
    };
    // Creates a text box and registers it under its key, which ucitaj and Upis use to find it
    // again. The width is 14 pixels per character but at least 60: three characters would give 42
    // and so get 60, eight give 112. Length 0 leaves both text and width unlimited.
    auto napraviPolje = [this](const char *kljuc, int duzina, const QString &savet = {}) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("txt") + QString::fromLatin1(kljuc));
        if (duzina > 0) {
            e->setMaxLength(duzina);
            e->setMaximumWidth(qMax(60, duzina * 14));
        }
        e->setToolTip(savet);
        m_polja.insert(QString::fromLatin1(kljuc), e);
        return e;
    };
    // StvarnoNeto is picked out by its key to stand above the OPD1 group; the loop further down
    // skips the same key, so that its box is not created twice.
    for (const auto &p : kPrekidaci)
        if (QLatin1String(p.kljuc) == QLatin1String("StvarnoNeto"))
            lay->addWidget(napraviCek(p));

    auto *opd = new QGroupBox(QStringLiteral("Opcije obrasca OPD1"), this);
    auto *ol = new QVBoxLayout(opd);
    for (const auto &p : kPrekidaci)
        if (QLatin1String(p.kljuc) != QLatin1String("StvarnoNeto"))
            ol->addWidget(napraviCek(p));
    auto *forma = new QFormLayout;
    auto *godMes = new QHBoxLayout;
    godMes->addWidget(napraviPolje("OdGodina", 4));
    godMes->addWidget(new QLabel(QStringLiteral("mjesec:"), this));
    godMes->addWidget(napraviPolje("OdMesec", 2));
    godMes->addStretch(1);
    forma->addRow(QStringLiteral("Kumuliranje počinje od godine:"), godMes);
    forma->addRow(QStringLiteral("Bruto Limit za Krizni Porez:"),
                  napraviPolje("OsnovicaBrutoKrizni", 6,
                               QStringLiteral("Bruto iznos limita preko kog se računa krizni porez. Ako je 0 onda se "
                                              "radi bez kriznog poreza")));
    forma->addRow(QStringLiteral("Prosečna Bruto zarada (osnovica za Invalide):"), napraviPolje("ProsecanBrutoPrGod", 6));
    forma->addRow(QStringLiteral("Minimalna bruto zarada:"), napraviPolje("Minimalac", 8));
    forma->addRow(QStringLiteral("Minimalna Ruvove zev 2:"), napraviPolje("MinimalacEvropa2", 8));
    forma->addRow(QStringLiteral("Minimalna Ruvove zev 2 Visa:"), napraviPolje("MinimalacEvropa2Visa", 8));
    ol->addLayout(forma);
    lay->addWidget(opd);

    auto *proc = new QGroupBox(QStringLiteral("Procenti za obracun dodataka i naknada"), this);
    auto *pl = new QGridLayout(proc);
    int i = 0;
    for (const auto &p : kProcenti) {
        // Two label and box pairs to a row: index 3 lands in row 1, with the label in column 2 and
        // the box in column 3.
        pl->addWidget(new QLabel(QString::fromUtf8(p.natpis), this), i / 2, (i % 2) * 2);
        pl->addWidget(napraviPolje(p.kljuc, 3), i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    // After eight percentages i is 8, so this pair opens row 4. That row is free only while the
    // table has an even number of entries; with nine, the ninth would already occupy these cells.
    pl->addWidget(new QLabel(QStringLiteral("Iznos osiguranja"), this), i / 2, 0);
    pl->addWidget(napraviPolje("Osiguranje", 0), i / 2, 1);
    lay->addWidget(proc);

    auto *dugmad = new QHBoxLayout;
    dugmad->addStretch(1);
    m_upis = new QPushButton(QStringLiteral("&Upis"), this);
    // Enter in a text box therefore saves. The exit button gives up autoDefault so that it does
    // not take over this role when it gets the focus.
    m_upis->setDefault(true);
    auto *izlaz = new QPushButton(QStringLiteral("&Izlaz"), this);
    izlaz->setAutoDefault(false);
    dugmad->addWidget(m_upis);
    dugmad->addWidget(izlaz);
    lay->addLayout(dugmad);
    connect(m_upis, &QPushButton::clicked, this, &FrmOpcijePl::Upis);
    connect(izlaz, &QPushButton::clicked, this, &FrmOpcijePl::Izlaz);
    ucitaj();
}

void FrmOpcijePl::Prikaz(QWidget *parent)
{
    // The dialog lives only for this call, so each opening starts from the current options and not
    // from text left behind earlier.
    FrmOpcijePl f(parent);
    f.adjustSize();
    pokaziModalno(f);
}

// Fills the boxes from the options in memory, not from the settings file. Amounts are formatted
// with the Money locale.
void FrmOpcijePl::ucitaj()
{
    const core::Opcije &o = core::opcije();
    for (const auto &p : kPrekidaci)
        m_cek.value(QString::fromLatin1(p.kljuc))->setChecked(o.*p.opcija);
    for (const auto &p : kProcenti)
        m_polja.value(QString::fromLatin1(p.kljuc))->setText(QString::number(o.*p.opcija));
    const QLocale loc = kovra::Money::defaultLocale();
    m_polja.value(QStringLiteral("Osiguranje"))->setText(core::tekstIznosa(o.cOsiguranje));
    m_polja.value(QStringLiteral("OdGodina"))->setText(o.sOdGodina);
    m_polja.value(QStringLiteral("OdMesec"))->setText(o.sOdMesec);
    m_polja.value(QStringLiteral("Minimalac"))->setText(loc.toString(o.cMinimalac.toDouble(), 'f', 3));
    m_polja.value(QStringLiteral("MinimalacEvropa2"))->setText(loc.toString(o.cMinimalacEvropa2.toDouble(), 'f', 3));
    m_polja.value(QStringLiteral("MinimalacEvropa2Visa"))
        ->setText(loc.toString(o.cMinimalacEvropa2Visa.toDouble(), 'f', 3));
    m_polja.value(QStringLiteral("ProsecanBrutoPrGod"))->setText(loc.toString(o.cProsecanBrutoPrGod.toDouble(), 'f', 0));
    m_polja.value(QStringLiteral("OsnovicaBrutoKrizni"))
        ->setText(loc.toString(o.cOsnovicaBrutoKrizni.toDouble(), 'f', 0));
}

// Returns true once everything is stored and the dialog is closed, false when a box was refused
// and the dialog stays open. Only the first refused box is reported.
bool FrmOpcijePl::Upis()
{
    // Every box is checked before anything is taken, so that a refused box
    // leaves the options and the file as they were.
    auto odbij = [this](const QString &kljuc, const QString &zasto) {
        QLineEdit *e = m_polja.value(kljuc);
        e->setFocus(Qt::OtherFocusReason);
        e->selectAll();
        // The hint needs a place on the screen, so it is skipped when Upis runs without the window
        // being shown.
        if (e->isVisible())
            QToolTip::showText(e->mapToGlobal(QPoint(0, e->height())), zasto, e);
        return false;
    };
    // Starting from a full copy keeps the options that have no box here when the whole structure
    // is assigned back at the end.
    core::Opcije n = core::opcije();
    const auto godina = ceo(m_polja.value(QStringLiteral("OdGodina"))->text(), 1900, 9999);
    if (!godina)
        return odbij(QStringLiteral("OdGodina"), QStringLiteral("Unesite godinu (četiri cifre)."));
    const auto mesec = ceo(m_polja.value(QStringLiteral("OdMesec"))->text(), 1, 12);
    if (!mesec)
        return odbij(QStringLiteral("OdMesec"), QStringLiteral("Unesite mjesec od 1 do 12."));
    for (const auto &p : kProcenti) {
        const auto v = ceo(m_polja.value(QString::fromLatin1(p.kljuc))->text(), 0, 999);
        if (!v)
            return odbij(QString::fromLatin1(p.kljuc), QStringLiteral("Unesite procenat (ceo broj od 0 do 999)."));
        n.*p.opcija = *v;
    }
    struct Iznos {
        const char *kljuc;
        kovra::Money core::Opcije::*opcija;
    };
    const Iznos iznosi[] = {{"Osiguranje", &core::Opcije::cOsiguranje},
                            {"ProsecanBrutoPrGod", &core::Opcije::cProsecanBrutoPrGod},
                            {"OsnovicaBrutoKrizni", &core::Opcije::cOsnovicaBrutoKrizni},
                            {"Minimalac", &core::Opcije::cMinimalac},
                            {"MinimalacEvropa2", &core::Opcije::cMinimalacEvropa2},
                            {"MinimalacEvropa2Visa", &core::Opcije::cMinimalacEvropa2Visa}};
    for (const auto &z : iznosi) {
        const auto v = FieldBinder::iznos(m_polja.value(QString::fromLatin1(z.kljuc))->text());
        // Unreadable and negative amounts are refused, while zero passes; for OsnovicaBrutoKrizni
        // zero is the way to work without that tax.
        if (!v || *v < kovra::Money())
            return odbij(QString::fromLatin1(z.kljuc), QStringLiteral("Unesite iznos."));
        n.*z.opcija = *v;
    }
    // This option has no box of its own. It follows Minimalac, and both are written below under
    // separate keys with the same value.
    n.cMinimalnaZarada = n.cMinimalac;
    for (const auto &p : kPrekidaci)
        n.*p.opcija = m_cek.value(QString::fromLatin1(p.kljuc))->checkState() != Qt::Unchecked;
    n.sOdGodina = QString::number(*godina);
    // Months are compared as text ("02" with "11"): always two digits.
    n.sOdMesec = QStringLiteral("%1").arg(*mesec, 2, 10, QLatin1Char('0'));

    // The keys in their order, with the written forms.
    QList<std::tuple<QString, QString, QString>> kljucevi;
    auto dodaj = [&](const char *s, const char *k, const QString &v) {
        kljucevi << std::make_tuple(QString::fromLatin1(s), QString::fromLatin1(k), v);
    };
    for (const auto &p : kPrekidaci)
        if (QLatin1String(p.sekcija) == QLatin1String("OPD1"))
            dodaj(p.sekcija, p.kljuc, bool2(n.*p.opcija));
    dodaj("IOPPD", "RekapitulacijaIzIOPPDa", bool2(n.bRekapitulacijaIzIOPPDa));
    dodaj("STAZ", "StazNaBruto", bool2(n.bStazNaBruto));
    dodaj("STAZ", "StazDodaj", bool2(n.bStazDodaj));
    dodaj("OPD1", "OdGodina", n.sOdGodina);
    dodaj("OPD1", "OdMesec", n.sOdMesec);
    for (const auto &p : kProcenti)
        dodaj("PROCENTI", p.kljuc, QString::number(n.*p.opcija));
    dodaj("PROCENTI", "Osiguranje", core::tekstIznosa(n.cOsiguranje));
    dodaj("PROCENTI", "ProsecanBrutoPrGod", core::tekstIznosa(n.cProsecanBrutoPrGod));
    dodaj("Krizni", "OsnovicaBrutoKrizni", core::tekstIznosa(n.cOsnovicaBrutoKrizni));
    dodaj("Minimalac", "MinimalnaZarada", core::tekstIznosa(n.cMinimalnaZarada));
    dodaj("Minimalac", "Minimalac", core::tekstIznosa(n.cMinimalac));
    dodaj("Minimalac", "MinimalacEvropa2", core::tekstIznosa(n.cMinimalacEvropa2));
    dodaj("Minimalac", "MinimalacEvropa2Visa", core::tekstIznosa(n.cMinimalacEvropa2Visa));

    QStringList promene;
    for (const auto &[s, k, v] : kljucevi) {
        // The old value has to be read before the write below, otherwise no change would ever be
        // found. The write itself happens for unchanged keys too.
        const QString staro = core::IniPodesavanje(QStringLiteral("GET"), s, k);
        if (staro != v)
            promene << QStringLiteral("[%1] %2: %3 -> %4").arg(s, k, staro, v);
        core::IniPodesavanje(QStringLiteral("WRITE"), s, k, kovra::Value(v));
    }
    // Replaced before the callback runs, so that whatever it calls already finds the new options.
    // The callback is optional.
    core::opcije() = n;
    if (auto &f = core::podesavanjaServisi().opcijeUcitane)
        f();
    // One log entry per save, listing only the keys whose text differs, for example "[OPD1]
    // OdMesec: 02 -> 11". A save without changes logs nothing.
    if (!promene.isEmpty())
        kovra::core::zapisiUDnevnik(QStringLiteral("Izmena opcija programa"), promene.join(QStringLiteral("; ")));
    done(QDialog::Accepted);
    return true;
}

// Nothing needs undoing here, because typed values stay in the boxes until Upis takes them.
void FrmOpcijePl::Izlaz()
{
    done(QDialog::Rejected);
}

} // namespace kovra::registry
