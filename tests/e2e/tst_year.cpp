// A whole business year of one employer, on both engines, started as a new
// user starts the program: an empty home, the start-up main runs (the first
// administrator and the login in their dialogs, the chooser's "&Novi"; on
// PostgreSQL an empty server database and the server list's "&Novi"), the
// employer's window at the first start. The register is typed through the
// program's windows: the units, the bank's account, the creditors and the
// ledger accounts in the code tables of "Maticni podaci", forty workers of
// every status in two municipalities (surtax 15 % and 13 %) and two units,
// paid by gross, by coefficient and by net, through "F3 Radnici" > "&Novi"
// (a joiner in March, a leaver in September), two loans in "&7. Krediti";
// on the embedded database the company and its year are registered through
// "Izbor firme i godine" ("&Novi korisnik", "Matični podaci firme"), which
// makes the year's ledger the postings go to.
// Every month the main window makes the run (header typed in, lines
// filled), hours are entered in the grid, a correction is made, June has a
// second payout; the loan register's "Obračunaj rate" deducts the
// instalments and union dues, "&4. Obrazac IOPPD" fills the return, the run
// is closed, "&2. Virmani" writes the orders, "&9. Prirez na porez" works
// out the surtax return; then the recapitulation, the monthly forms and the
// journal posting are checked. At the end of the year "Obrazac M4 (iz
// IOPPD-a)" and "&8. Obrazac OPD3" are filled through their "&Popuni".
//
// Nothing of the program is wired here: the windows are driven as shown
// (tests/support/ModalDriver.h), message boxes answered by DialogScript;
// the stand-ins are said where they are set (they observe or answer).
//
// Every month the outputs are checked against each other to the cent; a
// difference names the month, the two outputs and both amounts. The report
// items of the menus are printed to PDF over the year, and an embedded
// database is backed up and restored through "&Snimanje podataka", then
// opened through "Otvori bazu podataka" at the end.

#include "Amounts.h"
#include "DateColumns.h"
#include "GridDriver.h"
#include "LoanWindowDriver.h"
#include "ModalDriver.h"
#include "ProgramStart.h"
#include "Pregled.h"
#include "Ledger.h"
#include "TestDb.h"
#include "WorkerWindowDriver.h"
#include "app/Program.h"

#include "calc/Engine.h"
#include "companies/Backup.h"
#include "companies/FrmBackup.h"
#include "companies/FrmKnj.h"
#include "companies/FrmKorisnici.h"
#include "companies/Employer.h"
#include "core/DatabaseChooser.h"
#include "loans/FrmKrediti.h"
#include "registry/FrmRadnici.h"
#include "registry/FrmSifarnik.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "forms_monthly/FormsState.h"
#include "forms_monthly/FrmObrazac.h"
#include "forms_monthly/Obrasci.h"
#include "loans/ObracunRata.h"
#include "loans/schema/LoanTableSetup.h"
#include "mainwin/MainWindow.h"
#include "RunWindowDriver.h"
#include "mainwin/ReportsMenu.h"
#include "mainwin/RunState.h"
#include "payorders/VirmaniObracuna.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/db/EmbeddedFile.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"
#include "recap/FrmKnjizi.h"
#include "recap/Knjizenje.h"
#include "recap/RecapState.h"
#include "recap/Rekapitulacija.h"
#include "registry/ParameterDialogs.h"
#include "registry/RegistryState.h"
#include "reports/FrmIzvestaji.h"
#include "reports/ReportsState.h"
#include "ZakljucenjeMjeseca.h"
#include "returns/IoppdFill.h"
#include "returns/Prirez.h"
#include "forms_annual/FrmOPD23.h"
#include "forms_annual/M4Fill.h"
#include "forms_annual/Opd23.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QDir>
#include <QPushButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra;
using core::DialogScript;
using kovra::Money;

namespace {

using test::iznos;
using test::procenat;

constexpr int kGodina = 2025;

Money m(const char *t) { return *Money::parse(QString::fromLatin1(t), QLocale::c()); }

QString dvaMesta(int mesec) { return QStringLiteral("%1").arg(mesec, 2, 10, QLatin1Char('0')); }

// Working days of a month, Monday to Friday, times eight hours.
int fondSati(int mesec) { return test::fondSati(kGodina, mesec); }

// The register. Statuses 0 to 7; odd workers live in Podgorica (surtax
// 15 %), even ones in Nikšić (13 %); units alternate. How the pay is given:
// a gross ("Plata"), a coefficient of the run's base (no "Plata"), or a net
// ("NetoPlata").
struct Radnik {
    QString sifra;
    int status = 1;
    Money plata, netoPlata;
    double koeficijent = 1;
    int stazGod = 0;
    bool sindikat = false;
    bool aktivan = true;
};

QList<Radnik> registar()
{
    QList<Radnik> l;
    // Status per worker 1..40 (status 0: a worker kept in the register
    // without pay, one inactive worker).
    const int statusi[40] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                             1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 7, 0, 1};
    for (int i = 1; i <= 40; ++i) {
        Radnik r;
        r.sifra = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        r.status = statusi[i - 1];
        if (i % 5 == 0 && (r.status == 1 || r.status == 3)) {
            r.koeficijent = 4.0 + (i % 7) * 0.35;   // of the run's base
        } else if (i % 9 == 0 && r.status == 1) {
            r.netoPlata = Money::fromUnits(650 + 15 * i);
        } else {
            r.plata = Money::fromUnits(520 + 37 * i) + Money::fromRaw((i * 1237) % 10000 / 100 * 100);
        }
        r.stazGod = i % 4 == 0 ? 0 : 3 + i % 17;
        r.sindikat = i % 3 == 0;
        r.aktivan = i != 40;   // 40: inactive all year
        l << r;
    }
    return l;
}

const QString kJoiner = QStringLiteral("0041");   // joins 1 March
const QString kLeaver = QStringLiteral("0007");   // leaves 30 September
const QString kSick = QStringLiteral("0003");     // sick leave in February and October
const QString kMaternity = QStringLiteral("0012");   // maternity from May to August

// An amount or a number as the operator types it (decimal comma).
QString kucaj(Money a) { return QString::number(double(a.raw()) / double(Money::Scale), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')); }
QString kucaj(double d) { return QString::number(d, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')); }
QString datum(const QDate &d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }

// Twelve digits and their control digit: an identity number the worker
// window takes without asking.
QString jmbg(const QString &dvanaest)
{
    int zbir = 0;
    for (int i = 0; i < 6; ++i)
        zbir += (7 - i) * (dvanaest.at(i).digitValue() + dvanaest.at(i + 6).digitValue());
    const int k = 11 - zbir % 11;
    return dvanaest + QString::number(k > 9 ? 0 : k);
}

// A worker as typed into the worker window.
test::UnosRadnika unosRadnika(const Radnik &r, const QDate &zaposlen, const QDate &prestanak = {})
{
    const int n = r.sifra.toInt();
    test::UnosRadnika u;
    auto &p = u.polja;
    p[QStringLiteral("Radnik")] = r.sifra;
    p[QStringLiteral("Prezime")] = QStringLiteral("Prezime%1").arg(n);
    p[QStringLiteral("Ime")] = QStringLiteral("Ime%1").arg(n);
    p[QStringLiteral("JMBG")] = jmbg(QStringLiteral("0101985210%1").arg(n, 2, 10, QLatin1Char('0')));
    p[QStringLiteral("DatumRodjenja")] = datum(QDate(1985, 1 + n % 12, 1));
    p[QStringLiteral("Koeficijent")] = kucaj(r.koeficijent);
    p[QStringLiteral("Plata")] = kucaj(r.plata);
    p[QStringLiteral("NetoPlata")] = kucaj(r.netoPlata);
    p[QStringLiteral("staz_god")] = QString::number(r.stazGod);
    p[QStringLiteral("staz_mes")] = QStringLiteral("0");
    p[QStringLiteral("staz_dan")] = QStringLiteral("0");
    p[QStringLiteral("DatumZaposlenja")] = datum(zaposlen);
    if (prestanak.isValid())
        p[QStringLiteral("DatumDo")] = datum(prestanak);
    p[QStringLiteral("Opstina")] = n % 2 ? QStringLiteral("018") : QStringLiteral("013");
    p[QStringLiteral("Rj")] = n % 3 ? QStringLiteral("001") : QStringLiteral("002");
    p[QStringLiteral("NacinIsplate")] = QStringLiteral("1");
    p[QStringLiteral("Banka")] = QStringLiteral("510");
    p[QStringLiteral("Partija")] = QStringLiteral("510-%1-00").arg(n, 13, 10, QLatin1Char('0'));
    p[QStringLiteral("CenaKarte")] = QStringLiteral("0");
    u.status = r.status;
    u.aktivan = r.aktivan;
    u.sindikat = r.sindikat;
    return u;
}

const QString kFirma = QStringLiteral("Primorka Đurašević d.o.o.");

// Types into a header box and leaves it, as the operator does.
bool upisi(mainwin::FrmMain &w, int polje, const QString &tekst) { return test::upisiUZaglavlje(w, polje, tekst); }
using test::redRadnika;

// Types hours into a cell of the run-line grid (columns as the grid shows
// them: 5 regular, 8 sick leave up to 60 days, 10 maternity).
bool sati(mainwin::FrmMain &w, const QString &radnik, int kolona, double vrednost)
{
    const int r = redRadnika(w, radnik);
    if (r < 0)
        return false;
    w.grid()->setCurrentRow(r);
    auto *model = w.grid()->gridModel();
    if (!model->setData(model->index(r, kolona), vrednost, Qt::EditRole))
        return false;
    QCoreApplication::processEvents();
    return true;
}

// One difference between two outputs.
struct Razlika {
    QString mesec, par;
    Money a, b;
    QString tekst() const
    {
        return QStringLiteral("%1: %2: %3 <> %4").arg(mesec, par, a.format(), b.format());
    }
};

// The payment orders of a run, by kind of order (the order texts' start).
struct Nalozi {
    Money neto, rate, sindikat, novozaposleni;
    QMap<QString, Money> poNazivu;   // taxes and contributions: by the code's name
};

Nalozi citajNaloge(db::Connection &c, const QString &mesec)
{
    Nalozi n;
    // The payee is printed on two lines of the order (Naz1, Naz2).
    auto rs = c.query(QStringLiteral("SELECT Naz1, opis1, Iznos, Naz2 FROM Virman"));
    for (; !rs->eof(); rs->moveNext()) {
        const QString naziv = (rs->value(0).toString() + QLatin1Char(' ') + rs->value(3).toString()).simplified();
        const QString opis = rs->value(1).toString();
        const Money izn = rs->value(2).toMoney();
        if (opis.startsWith(QLatin1String("neto za")))
            n.neto += izn;
        else if (opis.startsWith(QLatin1String("rata za")))
            n.rate += izn;
        else if (opis.startsWith(QLatin1String("sindikalna")))
            n.sindikat += izn;
        else if (naziv == QLatin1String("POREZI I DOPRINOSI ZA NOVOZAPOSLENE"))
            n.novozaposleni += izn;
        else if (opis.startsWith(QStringLiteral("obracun za ") + mesec))
            n.poNazivu[naziv] += izn;
        else
            n.poNazivu[QStringLiteral("? ") + opis] += izn;
    }
    return n;
}

// Each tax and contribution: its code, its column in the IOPPD items and
// in the OPD1 row.
struct Dazbina {
    const char *sifra, *ioppd, *opd1;
};
const Dazbina kDazbine[] = {
    {"001", "Porez", "Porez"},           {"101", "PIO", "PIO"},
    {"102", "Zdravstvo", "Zdravstvo"},   {"103", "Nezaposleni", "Nezaposleni"},
    {"201", "PPIO", "PIO1"},             {"202", "PZdravstvo", "Zdravstvo1"},
    {"203", "PNezaposleni", "Nezaposleni1"}, {"204", "PFondRada", "FondRada"},
    {"507", "Prirez", "Prirez"},
};

using Iznosi = QMap<QString, Money>;   // by code

// The recapitulation by code (every municipality and pseudo-municipality).
Iznosi rekapPoSifri(db::Connection &c)
{
    Iznosi r;
    auto rs = c.query("SELECT Doprinos, SUM(Iznos) FROM Doprinosi GROUP BY Doprinos");
    for (; !rs->eof(); rs->moveNext())
        if (!rs->value(1).isNullOrEmpty())
            r[rs->value(0).toString()] = rs->value(1).toMoney();
    return r;
}

// An item's tax or surtax as the return is filed: nothing on a scaled
// basis other than 97 for a worker who has a basis-97 item.
QString kaoPredat(const char *kolona)
{
    return QStringLiteral("SUM(CASE WHEN i.OsnovID <> 97 AND b.Skaliran <> 0 AND i.Radnik IN (SELECT q.Radnik FROM "
                          "IOPPD q WHERE q.ZaglavljeID = i.ZaglavljeID AND q.OsnovID = 97) THEN 0 ELSE i.%1 END)")
        .arg(QLatin1String(kolona));
}

// The IOPPD items a run wrote, by code.
Iznosi ioppdPoSifri(db::Connection &c, int broj)
{
    Iznosi r;
    for (const Dazbina &d : kDazbine) {
        const bool porez = qstrcmp(d.ioppd, "Porez") == 0 || qstrcmp(d.ioppd, "Prirez") == 0;
        r[QString::fromLatin1(d.sifra)] =
            iznos(c, QStringLiteral("SELECT %1 FROM IOPPD i JOIN IOPPDOsnov b ON b.OsnovID = i.OsnovID WHERE i.Broj = ?")
                         .arg(porez ? kaoPredat(d.ioppd) : QStringLiteral("SUM(i.%1)").arg(QLatin1String(d.ioppd))),
                  {broj});
    }
    r[QStringLiteral("506")] =
        iznos(c, "SELECT SUM(h.Iznos) FROM IOPDobr h WHERE h.ZaglavljeID = (SELECT ZaglavljeID FROM Obracun0 WHERE Broj = ?)",
              {broj});
    return r;
}

// 10 % of the tax of each item as filed, rounded per item.
Money ioppdPrirez(db::Connection &c, int broj, Money stopa)
{
    Money s;
    auto rs = c.query(QStringLiteral("SELECT i.Porez, i.OsnovID, b.Skaliran, (SELECT COUNT(*) FROM IOPPD q WHERE "
                                     "q.ZaglavljeID = i.ZaglavljeID AND q.Radnik = i.Radnik AND q.OsnovID = 97), "
                                     "o.Porez FROM IOPPD i JOIN IOPPDOsnov b ON b.OsnovID = i.OsnovID "
                                     "JOIN Obracun o ON o.Broj = i.Broj AND o.Radnik = i.Radnik WHERE i.Broj = ?"),
                      {broj});
    for (; !rs->eof(); rs->moveNext()) {
        const int osnov = int(rs->value(1).toInt());
        const bool ima97 = rs->value(3).toInt() > 0;
        if (osnov != 97 && rs->value(2).toInt() != 0 && ima97)
            continue;
        // Every item's surtax follows the tax it declares: the newly
        // employed's basis-42 item, its tax cleared by the relief, carries none.
        s += procenat(rs->value(0).toMoney(), stopa);
    }
    return s;
}

// The surtax a run pays worked out again: each worker's, rounded on his
// items as filed (the rate on each item's tax), less the surtax of the tax
// his line records as paid before; the newly employed's items state no tax
// and pay none.
Money prirezPoRadniku(db::Connection &c, int broj, Money stopa)
{
    Money s;
    auto rs = c.query(QStringLiteral("SELECT i.Porez, i.OsnovID, b.Skaliran, (SELECT COUNT(*) FROM IOPPD q WHERE "
                                     "q.ZaglavljeID = i.ZaglavljeID AND q.Radnik = i.Radnik AND q.OsnovID = 97), "
                                     "COALESCE(i.Status, 0) FROM IOPPD i JOIN IOPPDOsnov b ON b.OsnovID = i.OsnovID "
                                     "WHERE i.Broj = ?"),
                      {broj});
    for (; !rs->eof(); rs->moveNext()) {
        const int osnov = int(rs->value(1).toInt());
        if (osnov != 97 && rs->value(2).toInt() != 0 && rs->value(3).toInt() > 0)
            continue;
        if (rs->value(4).toInt() != 2)
            s += procenat(rs->value(0).isNullOrEmpty() ? Money() : rs->value(0).toMoney(), stopa);
    }
    auto up = c.query("SELECT COALESCE(UplacenPorez, 0) FROM Obracun WHERE Broj = ? AND COALESCE(Status, 0) <> 2", {broj});
    for (; !up->eof(); up->moveNext())
        s -= procenat(up->value(0).toMoney(), stopa);
    return s;
}

// The run lines' own amounts, by code: the tax and the employer's
// contributions of every line but the newly employed's, the employee's
// contributions of every line.
Iznosi linijePoSifri(db::Connection &c, int broj)
{
    auto zbir = [&](const char *kolona, bool bezNovih) {
        return iznos(c, QStringLiteral("SELECT SUM(%1) FROM Obracun WHERE Broj = ?%2")
                            .arg(QLatin1String(kolona), bezNovih ? QStringLiteral(" AND Status <> 2") : QString()),
                     {broj});
    };
    Iznosi r;
    r[QStringLiteral("001")] = zbir("Porez", true);
    r[QStringLiteral("101")] = zbir("PIOIznos", false);
    r[QStringLiteral("102")] = zbir("ZdravstvoIznos", false);
    r[QStringLiteral("103")] = zbir("NezaposleniIznos", false);
    r[QStringLiteral("201")] = zbir("PIO_posl_Izn", true);
    r[QStringLiteral("202")] = zbir("Zdravstvo_posl_izn", true);
    r[QStringLiteral("203")] = zbir("Nezaposleni_posl_izn", true);
    // The labour fund is not on the lines: the return charges it on each
    // line's gross at the rate of code 204.
    const Money stopa204 = iznos(c, "SELECT MAX(Stopa) FROM Doprinosi WHERE Doprinos = '204' AND Opstina < '100'");
    Money fond;
    auto rs = c.query("SELECT Bruto FROM Obracun WHERE Broj = ? AND Status <> 2 AND Bruto <> 0", {broj});
    for (; !rs->eof(); rs->moveNext())
        fond += procenat(rs->value(0).toMoney(), stopa204);
    r[QStringLiteral("204")] = fond;
    return r;
}

// The OPD1 form as its window shows it (the row it filled and put in its
// grid), by code.
Iznosi opd1UProzoru(forms_monthly::FrmObrazac &f)
{
    Iznosi r;
    const db::RecordsetPtr rs = f.recordset();
    if (!rs || !rs->isOpen() || rs->eof())
        return r;
    auto polje = [&](const QString &k) {
        const Value v = rs->value(k);
        return v.isNullOrEmpty() ? Money() : v.toMoney();
    };
    for (const Dazbina &d : kDazbine)
        r[QString::fromLatin1(d.sifra)] = polje(QLatin1String(d.opd1));
    r[QStringLiteral("506")] = polje(QStringLiteral("FondInvalidi"));
    // Beside the codes: the head counts, the sick and maternity pay and
    // the wages, as the window shows them.
    for (const char *k : {"BrRadnika", "BrRadnika2", "Naknade", "Zarade"})
        r[QLatin1String(k)] = polje(QLatin1String(k));
    return r;
}

} // namespace

class TstYear : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_data;
    QStringList m_poruke;
    QList<Razlika> m_razlike;
    QStringList m_periodi;   // IOPPD items whose period is not in their run's month
    QList<mainwin::PozivIzvestaja> m_pozivi;

    void uporedi(const QString &mesec, const QString &par, Money a, Money b)
    {
        if (a != b)
            m_razlike << Razlika{mesec, par, a, b};
    }

private Q_SLOTS:
    void init()
    {
        // What is printed goes to PDF below, through the reports' own call
        // recorder.
        test::posmatrajZakljucenje(m_poruke);
        m_razlike.clear();
        m_periodi.clear();
        m_unos.clear();
    }
    void cleanup()
    {
        mainwin::snimacIzvestaja() = nullptr;
        test::zavrsiZakljucenje();
    }

    void year_data() { test::addEngineRows(); }
    void year();

private:
    QStringList m_unos;   // what the windows refused while the register was typed

    // What the register holds beside the workers, typed through the code
    // tables of "Maticni podaci": the units, the bank's account, the ledger
    // accounts of the codes and the creditors.
    void napuniSifarnike(mainwin::FrmMain &w, test::ModalDriver &v);
    // Two loans, typed in the loan register ("&7. Krediti" > "&Novi"; the
    // register opens once there is a run), each made one to charge by the
    // "A" in its "Tip" cell.
    void upisiKredite(loans::FrmKrediti *f);
    // The workers typed through "F3 Radnici" > "&Novi", one window each.
    void upisiRadnike(mainwin::FrmMain &w, test::ModalDriver &v, const QList<test::UnosRadnika> &radnici);
    // Every report of the main window's printing items, for the run on the
    // window, printed to PDF; their texts by report name.
    QMap<QString, QString> izvestajiMenija(mainwin::FrmMain &w, test::ModalDriver &v);
    // The database's contents in a few figures, to compare a restored copy.
    static QStringList otisak(db::Connection &c);
};

void TstYear::napuniSifarnike(mainwin::FrmMain &w, test::ModalDriver &v)
{
    // A code table: rows typed into its grid, then another row made current
    // (which saves the last one), then the window closed.
    auto tabela = [this](QList<QPair<int, QList<QPair<QString, QString>>>> redovi) {
        return [this, redovi](QWidget *p) {
            auto *f = qobject_cast<registry::FrmSifarnik *>(p);
            for (const auto &r : redovi) {
                const QString g = test::upisiURed(f->grid(), r.first, r.second);
                if (!g.isEmpty())
                    m_unos << f->windowTitle() + QStringLiteral(": ") + g;
            }
            f->grid()->setCurrentRow(0);
            f->reject();
        };
    };
    using Red = QList<QPair<QString, QString>>;
    auto p = [](const char *k, const QString &t) { return QPair<QString, QString>(QLatin1String(k), t); };
    v.kad(QStringLiteral("FrmSifarnik"),
          tabela({{-1, Red{p("Rj", QStringLiteral("001")), p("Naziv", QStringLiteral("Uprava"))}},
                  {-1, Red{p("Rj", QStringLiteral("002")), p("Naziv", QStringLiteral("Proizvodnja"))}}}));
    w.meni(QStringLiteral("Sifarnik poslovnih jedinica"))->trigger();
    // The bank of the workers' accounts: its own account.
    v.kad(QStringLiteral("FrmSifarnik"), [this](QWidget *pw) {
        auto *f = qobject_cast<registry::FrmSifarnik *>(pw);
        int red = -1;
        for (int r = 0; r < f->rs0->recordCount(); ++r)
            if (f->rs0->valueAt(r, f->rs0->fieldIndex(QStringLiteral("Banka"))).toString() == QLatin1String("510"))
                red = r;
        if (red < 0)
            m_unos << QStringLiteral("no bank 510");
        else if (const QString g = test::upisiURed(f->grid(), red, {{QStringLiteral("ZiroRacun"), QStringLiteral("510-1-37")}});
                 !g.isEmpty())
            m_unos << QStringLiteral("Banke: ") + g;
        f->grid()->setCurrentRow(red == 0 ? 1 : 0);
        f->reject();
    });
    w.meni(QStringLiteral("&Banke"))->trigger();
    v.kad(QStringLiteral("FrmSifarnik"),
          tabela({{-1, Red{p("Kreditor", QStringLiteral("K1")), p("Naziv", QStringLiteral("Štedionica Lovćen")),
                           p("Mesto", QStringLiteral("Podgorica")), p("ZiroRacun", QStringLiteral("520-441-13")),
                           p("Stopa", QStringLiteral("0")), p("Partija", QStringLiteral("PK1"))}},
                  {-1, Red{p("Kreditor", QStringLiteral("K2")), p("Naziv", QStringLiteral("Banka Tara")),
                           p("Mesto", QStringLiteral("Nikšić")), p("ZiroRacun", QStringLiteral("530-2001-24")),
                           p("Stopa", QStringLiteral("0")), p("Partija", QStringLiteral("PK2"))}}}));
    w.meni(QStringLiteral("&Kreditori"))->trigger();

    // The ledger accounts of each code, as the accountant types them before
    // the first posting (the seed leaves most of them empty): the
    // contributions window is not modal; it is found among the windows.
    w.meni(QStringLiteral("&3. Doprinosi"))->trigger();
    registry::FrmSifarnik *d = nullptr;
    for (QWidget *t : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<registry::FrmSifarnik *>(t); f && f->isVisible())
            d = f;
    QVERIFY(d);
    const int fk2 = d->rs0->fieldIndex(QStringLiteral("k2")), fk4 = d->rs0->fieldIndex(QStringLiteral("k4")),
              fd = d->rs0->fieldIndex(QStringLiteral("Doprinos"));
    const int redova = d->rs0->recordCount();
    for (int r = 0; r < redova; ++r) {
        if (!d->rs0->valueAt(r, fk2).isNullOrEmpty() && !d->rs0->valueAt(r, fk4).isNullOrEmpty())
            continue;
        const QString k = d->rs0->valueAt(r, fd).toString();
        const QString g = test::upisiURed(d->grid(), r, {{QStringLiteral("k2"), QStringLiteral("45") + k},
                                                         {QStringLiteral("k4"), QStringLiteral("52") + k}});
        if (!g.isEmpty())
            m_unos << QStringLiteral("Doprinosi: ") + g;
    }
    d->grid()->setCurrentRow(0);
    d->close();
}

void TstYear::upisiKredite(loans::FrmKrediti *f)
{
    // A loan paid off within the year (the last instalment is the
    // remainder) and one that runs on; the instalment is typed after the
    // number of instalments, which proposes one.
    const QStringList krediti[] = {
        {QStringLiteral("0002"), QStringLiteral("1000,00"), QStringLiteral("8"), QStringLiteral("130,00"),
         datum(QDate(kGodina - 1, 12, 15)), QStringLiteral("K1"), QStringLiteral("11-22")},
        {QStringLiteral("0015"), QStringLiteral("3600,00"), QStringLiteral("24"), QStringLiteral("150,25"),
         datum(QDate(kGodina - 1, 12, 20)), QStringLiteral("K2"), QStringLiteral("33-44")}};
    for (const QStringList &k : test::upisiKredite(f, {std::begin(krediti), std::end(krediti)}))
        m_unos << QStringLiteral("loan of %1 refused").arg(k[0]);
    // A new loan is charged once "A" is typed in its "Tip" cell of the grid.
    const int redova = f->rsKredit()->recordCount();
    for (int r = 0; r < redova; ++r)
        if (const QString g = test::upisiURed(f->grdKrediti(), r, {{QStringLiteral("Tip"), QStringLiteral("A")}});
            !g.isEmpty())
            m_unos << QStringLiteral("loan grid: ") + g;
    f->grdKrediti()->setCurrentRow(0);
}

void TstYear::upisiRadnike(mainwin::FrmMain &w, test::ModalDriver &v, const QList<test::UnosRadnika> &radnici)
{
    const int n = int(radnici.size());
    v.kad(QStringLiteral("FrmRadnici"), [n](QWidget *p) {
        auto *l = qobject_cast<registry::FrmRadnici *>(p);
        for (int i = 0; i < n; ++i)
            l->dugme(QStringLiteral("cmdNovi"))->click();
        l->dugme(QStringLiteral("cmdIzlaz"))->click();
    });
    for (const test::UnosRadnika &u : radnici)
        v.kad(QStringLiteral("FrmRadnik1"), [this, u](QWidget *p) {
            const QString g = test::upisiURadnika(p, u);
            if (!g.isEmpty())
                m_unos << g;
        });
    w.dugme(QStringLiteral("cmdRadnik"))->click();
}

void TstYear::year()
{
    QFETCH(test::Engine, engine);
    // The start, as main makes it: the first administrator, the login, the
    // chooser's "&Novi" (on the server: the server list's "&Novi" and an
    // empty database, made as the administrator of the server makes it),
    // the employer's data; then the main window.
    test::PokretanjePrograma program;
    if (!program.pokreni(engine, kFirma, QStringLiteral("Podgorica"), QStringLiteral("02765432"),
                         QStringLiteral("Bulevar Svetog Petra Cetinjskog 7"), QStringLiteral("Primorka"))) {
        QVERIFY2(program.greska().isEmpty(), qPrintable(program.greska()));
        return;
    }
    test::ModalDriver v;
    mainwin::FrmMain &w = *app::glavnaForma();
    QVERIFY(core::plateConn() && core::plateConn()->isOpen());
    db::Connection &c = *core::plateConn();
    QCOMPARE(c.scalar("SELECT Firma FROM Firma").toString(), kFirma);
    QCOMPARE(core::poslodavac().FirmaNaziv, kFirma);

    // The register: units, bank account, ledger accounts, creditors; the
    // workers through their window; the loans.
    DialogScript::start();
    napuniSifarnike(w, v);
    QVERIFY2(m_unos.isEmpty(), qPrintable(m_unos.join(QLatin1Char('\n'))));
    QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(), qPrintable(v.neocekivani().join(QLatin1String(", "))));
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Rj").toInt(), 2LL);
    QCOMPARE(c.scalar("SELECT ZiroRacun FROM Banke WHERE Banka = '510'").toString(), QStringLiteral("510-1-37"));
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Kreditor WHERE Kreditor IN ('K1', 'K2') AND ZiroRacun IS NOT NULL").toInt(), 2LL);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Doprinosi WHERE k2 IS NULL OR k4 IS NULL").toInt(), 0LL);
    {
        QList<test::UnosRadnika> radnici;
        for (const Radnik &r : registar())
            radnici << unosRadnika(r, QDate(2015 + r.sifra.toInt() % 9, 2, 1),
                                   r.sifra == kLeaver ? QDate(kGodina, 9, 30) : QDate());
        DialogScript::start();
        upisiRadnike(w, v, radnici);
        QVERIFY2(m_unos.isEmpty(), qPrintable(m_unos.join(QLatin1Char('\n'))));
        QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(),
                 qPrintable(v.vidjeni().join(QLatin1String(", ")) + QLatin1String(" / ") + v.neocekivani().join(QLatin1String(", "))));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Radnik").toInt(), 40LL);
    }

    // The general ledger the months are posted into: another program's
    // database, of which the posting writes only the journal tables.
    // Embedded: the accounting package's blank year database lies in the
    // data folder (its installation leaves it there; the test makes it), and
    // the company is registered through "Sistem" > "Izbor firme i godine":
    // the list ("*"), the code and year typed, "&Novi korisnik", the
    // register data typed into "Matični podaci firme" and "Upis". The year's
    // database made from the blank one is the ledger, which the posting
    // window then finds by the company's code. On the server the ledger is
    // a server database of its own, which no register names (the register
    // of a server installation lives in the server's system database, made
    // by its administrator), so the posting window is told where it is.
    std::unique_ptr<test::TestDb> fin;
    db::Connection knjigaGodine;
    db::Connection *glavnaKnjiga = nullptr;
    const QString sifraKnj = QStringLiteral("01");
    QString lokacijaKnjige;
    if (engine == test::Engine::Sqlite) {
        const QString podaci = core::state().PutanjaPodataka;
        db::createEmbeddedFileOnce(podaci, QStringLiteral("BazaBlanko.mdb"), QStringLiteral("Prazna baza knjigovodstva"),
                                   [](db::Connection &k) { test::napraviGlavnuKnjigu(k); });
        QStringList registar;
        DialogScript::start();
        DialogScript::answer(core::Odgovor::Yes);   // "Otvaranje novog knjigovodstva u tekućoj godini"
        DialogScript::answer(core::Odgovor::No);    // a payroll database for it: there is one already
        v.kad(QStringLiteral("FrmKnj"), [&](QWidget *p) {
            auto *f = qobject_cast<companies::FrmKnj *>(p);
            f->cmdUvecaj()->click();
            f->txtKnj()->setText(sifraKnj);
            f->txtGodina()->setText(QString::number(kGodina));
            if (!f->cmdNovi()->isEnabled())
                registar << QStringLiteral("\"&Novi korisnik\" is not offered");
            f->cmdNovi()->click();
            if (f->godine() != QStringList{QString::number(kGodina)})
                registar << QStringLiteral("years of the new company: ") + f->godine().join(QLatin1Char(' '));
            // The working database stays the payroll database: the chooser is left.
            f->cmdCancel()->click();
        });
        v.kad(QStringLiteral("FrmKorisnici"), [&](QWidget *p) {
            auto *f = qobject_cast<companies::FrmKorisnici *>(p);
            const QList<QPair<const char *, QString>> polja = {
                {"Firma", kFirma},
                {"PIB", QStringLiteral("02765432")},
                {"Mesto", QStringLiteral("Podgorica")},
                {"Opstina", QStringLiteral("Podgorica")},
                {"Adresa", QStringLiteral("Bulevar Svetog Petra Cetinjskog 7")},
                {"ZiroRacun", QStringLiteral("510-0000000000001-37")},
                {"Direktor", QStringLiteral("Vesna Đurašević")}};
            for (const auto &pp : polja) {
                QLineEdit *e = f->polje(QLatin1String(pp.first));
                if (!e) {
                    registar << QStringLiteral("no box ") + QLatin1String(pp.first);
                    continue;
                }
                e->setFocus();
                e->selectAll();
                e->insert(pp.second);
                Q_EMIT e->editingFinished();
            }
            lokacijaKnjige = f->polje(QStringLiteral("Baza"))->text();
            f->cmdUpis()->click();
        });
        w.meni(QStringLiteral("Izbor firme i &godine"))->trigger();
        for (const auto &r : DialogScript::records())
            registar << r.title + QStringLiteral(": ") + r.prompt;
        QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(),
                 qPrintable(v.neocekivani().join(QLatin1String(", ")) + QLatin1String(" / ") + registar.join(QLatin1String(" / "))));
        QVERIFY2(QFileInfo(lokacijaKnjige).isFile(), qPrintable(lokacijaKnjige + QLatin1String(" / ") + registar.join(QLatin1String(" / "))));
        // The payroll database is still the one the months are made in.
        QVERIFY(core::plateConn() && core::plateConn()->isOpen());
        QCOMPARE(core::plateConn()->scalar("SELECT Firma FROM Firma").toString(), kFirma);
        QCOMPARE(core::poslodavac().FirmaNaziv, kFirma);
        knjigaGodine.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + lokacijaKnjige);
        QCOMPARE(knjigaGodine.scalar("SELECT COUNT(*) FROM tpromet").toInt(), 0LL);
        glavnaKnjiga = &knjigaGodine;
    } else {
        fin = test::TestDb::create(engine);
        QVERIFY(fin);
        test::napraviGlavnuKnjigu(fin->conn());
        glavnaKnjiga = &fin->conn();
    }

    DialogScript::start();
    DialogScript::answer(core::Odgovor::No, 5);   // statutory rate changes, when offered

    QMap<QString, Iznosi> mesecIsplate;   // recapitulation sums by payment month
    QMap<QString, Iznosi> mesecObracuna;  // the recapitulation of each month's run
    QElapsedTimer sat;
    sat.start();
    for (int mesec = 1; mesec <= 12; ++mesec) {
        const QString mm = dvaMesta(mesec), gg = QString::number(kGodina);
        if (mesec == 3) {
            Radnik r;
            r.sifra = kJoiner;
            r.plata = m("1234.56");
            r.stazGod = 0;
            r.sindikat = true;
            DialogScript::start();
            upisiRadnike(w, v, {unosRadnika(r, QDate(kGodina, 3, 1))});
            QVERIFY2(m_unos.isEmpty(), qPrintable(m_unos.join(QLatin1Char('\n'))));
            QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(), qPrintable(v.neocekivani().join(QLatin1String(", "))));
            QCOMPARE(c.scalar("SELECT COUNT(*) FROM Radnik").toInt(), 41LL);
        }
        // May's run is paid in June, beside June's own: two payouts in one month.
        const QString placeno = mesec == 5 ? dvaMesta(6) : mm;
        const int isplata = 1;
        {
            DialogScript::start();
            // First press: the header; typed: year, month and its period, fund and hours, base.
            w.dugme(QStringLiteral("cmdNovi"))->click();
            QVERIFY(test::upisiMesecIPeriod(w, gg, mm));
            QVERIFY(upisi(w, 8, QString::number(fondSati(mesec))));
            QVERIFY(upisi(w, 9, QString::number(fondSati(mesec))));
            QVERIFY(upisi(w, 4, QStringLiteral("250")));
            QVERIFY(test::upisiMesecIsplate(w, gg, placeno));
            w.dugme(QStringLiteral("cmdNovi"))->click();
            const int broj = w.broj;
            QCOMPARE(c.scalar("SELECT Mesec FROM Obracun0 WHERE Broj = ?", {broj}).toString(), mm);
            const int linija = int(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {broj}).toInt());
            QVERIFY2(linija >= 36, qPrintable(QStringLiteral("%1: %2 lines").arg(mm).arg(linija)));

            // Hours: sick leave, maternity, a day less for one worker.
            const int fond = fondSati(mesec);
            if (isplata == 1) {
                if (mesec == 2 || mesec == 10) {
                    QVERIFY(sati(w, kSick, 8, 40));
                    QVERIFY(sati(w, kSick, 5, fond - 40));
                }
                if (mesec >= 5 && mesec <= 8) {
                    QVERIFY(sati(w, kMaternity, 10, fond));
                    QVERIFY(sati(w, kMaternity, 5, 0));
                }
                QVERIFY(sati(w, QStringLiteral("0004"), 5, fond - 8));
                // The window works the hours out into the lines' pay.
                if (mesec == 2 || mesec == 10)
                    QVERIFY2(iznos(c, "SELECT BolovanjeDo60 FROM Obracun WHERE Broj = ? AND Radnik = ?", {broj, kSick})
                                 > Money(),
                             qPrintable(mm));
                if (mesec >= 5 && mesec <= 8)
                    QVERIFY2(iznos(c, "SELECT Porodilje FROM Obracun WHERE Broj = ? AND Radnik = ?", {broj, kMaternity})
                                 > Money(),
                             qPrintable(mm));
                // The correction: holiday pay for every worker in June.
                if (mesec == 6) {
                    DialogScript::text(QStringLiteral("150"));
                    DialogScript::answer(core::Odgovor::OK);
                    w.meni(QStringLiteral("&4. Dopiši regres"))->trigger();
                }
            }
            // Instalments, union dues and insurance of the run: the loan
            // register's "Obračunaj rate" (the union rate of the settings, 1 %
            // when none is set); the menu reads the run again afterwards.
            DialogScript::start();
            DialogScript::answer(core::Odgovor::OK, 4);
            v.kad(QStringLiteral("FrmKrediti"), [this, mesec](QWidget *p) {
                auto *f = qobject_cast<loans::FrmKrediti *>(p);
                if (mesec == 1)
                    upisiKredite(f);
                f->dugme(QStringLiteral("cmdObracunaj"))->click();
                f->dugme(QStringLiteral("cmdIzlaz"))->click();
            });
            w.meni(QStringLiteral("&7. Krediti"))->trigger();
            QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(), qPrintable(mm + v.neocekivani().join(QLatin1String(", "))));
            if (mesec == 1) {
                QVERIFY2(m_unos.isEmpty(), qPrintable(m_unos.join(QLatin1Char('\n'))));
                QCOMPARE(c.scalar("SELECT COUNT(*) FROM Kredit WHERE Tip = 'A'").toInt(), 2LL);
                QCOMPARE(c.scalar("SELECT Rata FROM Kredit WHERE Radnik = '0015'").toMoney(), m("150.25"));
                QCOMPARE(c.scalar("SELECT Rata FROM Kredit WHERE Radnik = '0002'").toMoney(), m("130"));
            }
            {
                QStringList vidjeno;
                for (const auto &r : DialogScript::records())
                    vidjeno << r.prompt;
                // The pass ends with its message, followed by what it booked.
                const bool zavrsena = std::any_of(vidjeno.cbegin(), vidjeno.cend(), [](const QString &p) {
                    return p.startsWith(QStringLiteral("Završena obrada kredita"));
                });
                QVERIFY2(zavrsena,
                         qPrintable(mm + QStringLiteral(": ") + vidjeno.join(QLatin1String(" / "))));
            }
            // The month's IOPPD return: "&4. Obrazac IOPPD" offers to fill the
            // empty return from the run.
            DialogScript::start();
            DialogScript::answer(core::Odgovor::Yes);
            v.kad(QStringLiteral("FrmIOPD"), [](QWidget *p) { qobject_cast<QDialog *>(p)->reject(); });
            w.meni(QStringLiteral("&4. Obrazac IOPPD"))->trigger();
            QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(), qPrintable(mm + v.neocekivani().join(QLatin1String(", "))));
            QVERIFY2(DialogScript::records().size() >= 1
                         && DialogScript::records().first().prompt.contains(QStringLiteral("Da li želite popunjavanje")),
                     qPrintable(mm));
            // Each item's period lies within the run's month, whatever day
            // the run was made on.
            {
                const QDate prvi(kGodina, mesec, 1), poslednji = prvi.addMonths(1).addDays(-1);
                auto rs = c.query("SELECT Radnik, OsnovID, PeriodOd, PeriodDo FROM IOPPD WHERE Broj = ?", {broj});
                int stavki = 0;
                for (; !rs->eof(); rs->moveNext()) {
                    ++stavki;
                    const QDate od = rs->value(2).toDate(), doo = rs->value(3).toDate();
                    if (!od.isValid() || !doo.isValid() || od < prvi || doo > poslednji || od > doo)
                        m_periodi << QStringLiteral("%1: worker %2, basis %3: %4 - %5")
                                         .arg(mm, rs->value(0).toString(), rs->value(1).toString(),
                                              od.toString(Qt::ISODate), doo.toString(Qt::ISODate));
                }
                QVERIFY2(stavki > 0, qPrintable(mm));
            }

            // Close.
            w.dugme(QStringLiteral("cmdZakljuci"))->click();
            QCOMPARE(c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {broj}).toInt(), 1LL);

            // Payment orders of the run.
            // "&2. Virmani": the run's orders written anew, then the orders
            // window (not modal), closed again.
            DialogScript::start();
            DialogScript::answer(core::Odgovor::Yes);   // "Upis obračuna u virmane"
            DialogScript::answer(core::Odgovor::OK);    // what the writer warns of
            w.meni(QStringLiteral("&2. Virmani"))->trigger();
            QStringList upozorenja;
            for (const auto &r : DialogScript::records())
                if (r.title == QLatin1String("Virmani"))
                    upozorenja << r.prompt;
            for (QWidget *t : QApplication::topLevelWidgets())
                if (test::ModalDriver::vrsta(t) == QLatin1String("FrmVirman") && t->isVisible())
                    t->close();
            QVERIFY2(c.scalar("SELECT COUNT(*) FROM Virman").toInt() > 0, qPrintable(mm));
            const Nalozi n = citajNaloge(c, mm);
            const QString oznaka = mm;

            // Net orders = the lines' net less deductions.
            uporedi(oznaka, QStringLiteral("net orders / lines' net less deductions"), n.neto,
                    iznos(c, "SELECT SUM(Neto - COALESCE(Sindikat, 0) - COALESCE(Obustave, 0) - COALESCE(Osiguranje, 0)) "
                             "FROM Obracun WHERE Broj = ?",
                          {broj}));
            // Loan orders = instalments deducted = instalments of the run.
            uporedi(oznaka, QStringLiteral("loan orders / instalments deducted"), n.rate,
                    iznos(c, "SELECT SUM(Obustave) FROM Obracun WHERE Broj = ?", {broj}));
            uporedi(oznaka, QStringLiteral("loan orders / instalments of the run"), n.rate,
                    iznos(c, "SELECT SUM(Iznos) FROM Rate WHERE Obracun = ?", {broj}));

            // Union dues: three orders of 30, 50 and 20 % of the run's dues,
            // together exactly the dues withheld (the largest share takes the
            // rounding cent).
            {
                const Money dues = iznos(c, "SELECT SUM(Sindikat) FROM Obracun WHERE Broj = ?", {broj});
                uporedi(oznaka, QStringLiteral("union orders / the lines' dues"), n.sindikat, dues);
            }
            // The writer warns of nothing but one account failing the check
            // (the seed's old surtax account) and of the tax and contribution
            // orders without a payment code, which the seed does not give.
            for (const QString &u : std::as_const(upozorenja))
                for (const QString &deo : u.split(QStringLiteral("\n\n"))) {
                    const QStringList redovi = deo.split(QLatin1Char('\n'));
                    if (redovi.first().startsWith(QStringLiteral("Nalozi poreza i doprinosa bez šifre plaćanja")))
                        continue;
                    QVERIFY2(redovi.first().startsWith(QStringLiteral("Sledeći računi nisu ispravni")), qPrintable(mm + u));
                    for (const QString &r : redovi.mid(1))
                        QVERIFY2(r.startsWith(QLatin1String("55700-840-9-8009:")), qPrintable(mm + QStringLiteral(": ") + r));
                }

            // Tax and contributions: orders = recapitulation.
            QMap<QString, Money> rekap;
            {
                auto rs = c.query("SELECT s.Naziv, d.Opstina, d.Doprinos, d.Iznos FROM Doprinosi d "
                                  "LEFT JOIN DoprinosiSifre s ON s.Doprinos = d.Doprinos WHERE d.Iznos <> 0");
                Money novo;
                for (; !rs->eof(); rs->moveNext()) {
                    if (rs->value(1).toString() == QLatin1String("170") && rs->value(2).toString() <= QLatin1String("103"))
                        novo += rs->value(3).toMoney();
                    else
                        rekap[rs->value(0).toString().simplified()] += rs->value(3).toMoney();
                }
                uporedi(oznaka, QStringLiteral("orders of the newly employed / recapitulation 170"), n.novozaposleni,
                        novo);
            }
            if (qEnvironmentVariableIsSet("E2E_DUMP")) {
                auto d = c.query("SELECT OsnovID, Status, COUNT(*), SUM(Bruto), SUM(Porez), SUM(Prirez), SUM(PIO), SUM(PPIO) FROM IOPPD WHERE Broj = ? GROUP BY OsnovID, Status ORDER BY OsnovID, Status", {broj});
                for (; !d->eof(); d->moveNext()) {
                    QStringList r;
                    for (int i = 0; i < 8; ++i) r << d->value(i).toString();
                    qInfo().noquote() << "  IOPPD" << r.join(QLatin1Char(' '));
                }
                auto l = c.query("SELECT Status, COUNT(*), SUM(Bruto), SUM(Porez), SUM(PIOIznos), SUM(Neto) FROM Obracun WHERE Broj = ? GROUP BY Status ORDER BY Status", {broj});
                for (; !l->eof(); l->moveNext()) {
                    QStringList r;
                    for (int i = 0; i < 6; ++i) r << l->value(i).toString();
                    qInfo().noquote() << "  lines" << r.join(QLatin1Char(' '));
                }
                auto fr = c.query("SELECT o.Radnik, o.Bruto, (SELECT SUM(i.PFondRada) FROM IOPPD i WHERE i.Broj = o.Broj AND i.Radnik = o.Radnik), (SELECT COUNT(*) FROM IOPPD i WHERE i.Broj = o.Broj AND i.Radnik = o.Radnik) FROM Obracun o WHERE o.Broj = ? AND o.Status <> 2 ORDER BY o.Radnik", {broj});
                for (; !fr->eof(); fr->moveNext()) {
                    const Money want = procenat(fr->value(1).toMoney(), Money::fromRaw(2000));
                    const Money got = fr->value(2).isNullOrEmpty() ? Money() : fr->value(2).toMoney();
                    if (want != got)
                        qInfo().noquote() << "  fund" << fr->value(0).toString() << fr->value(1).toString() << want.format() << got.format() << fr->value(3).toString();
                }
                auto dd = c.query("SELECT Opstina, Doprinos, Stopa, bOsnovica, Iznos FROM Doprinosi WHERE Iznos <> 0 ORDER BY Opstina, Doprinos");
                for (; !dd->eof(); dd->moveNext()) {
                    QStringList r;
                    for (int i = 0; i < 5; ++i) r << dd->value(i).toString();
                    qInfo().noquote() << "  recap" << r.join(QLatin1Char(' '));
                }
            }
            // The recapitulation against the run lines, code by code. The
            // newly employed (status 2) are reported on basis 42, which
            // carries no tax and no employer contributions.
            const Iznosi rek = rekapPoSifri(c);
            const Iznosi lin = linijePoSifri(c, broj);
            for (const char *k : {"001", "101", "102", "103", "201", "202", "203", "204"})
                uporedi(oznaka, QStringLiteral("recapitulation / run lines: %1").arg(QLatin1String(k)),
                        rek.value(QLatin1String(k)), lin.value(QLatin1String(k)));
            // The recapitulation against the IOPPD items as filed: a worker
            // with a basis-97 item carries his whole tax and surtax on it.
            const Iznosi iop = ioppdPoSifri(c, broj);
            for (const QString &k : iop.keys())
                if (k != QLatin1String("507"))
                    uporedi(oznaka, QStringLiteral("recapitulation / IOPPD items: ") + k, rek.value(k), iop.value(k));
            // Surtax: the items carry the employer's municipality's rate of
            // their tax (15 % in Podgorica, as the run takes it); the
            // recapitulation, and so the orders, the rate of code 507 of the
            // municipality each basis books under.
            QCOMPARE(calc::engine().stope().StopaPrireza, Money::fromUnits(15));
            uporedi(oznaka, QStringLiteral("IOPPD items' surtax / the municipality's rate of each item's tax"),
                    iop.value("507"), ioppdPrirez(c, broj, Money::fromUnits(15)));
            uporedi(oznaka, QStringLiteral("recapitulation 507 / each worker's surtax"), rek.value("507"),
                    prirezPoRadniku(c, broj, Money::fromUnits(15)));
            for (auto it = rek.cbegin(); it != rek.cend(); ++it)
                mesecIsplate[placeno][it.key()] += it.value();
            mesecObracuna[mm] = rek;
            QStringList nazivi = rekap.keys() + n.poNazivu.keys();
            nazivi.removeDuplicates();
            for (const QString &naz : nazivi)
                uporedi(oznaka, QStringLiteral("orders / recapitulation: ") + naz, n.poNazivu.value(naz),
                        rekap.value(naz));
            qInfo().noquote() << oznaka << "run" << broj << "orders" << c.scalar("SELECT COUNT(*) FROM Virman").toInt()
                              << "net" << n.neto.format() << "loans" << n.rate.format() << "union"
                              << n.sindikat.format() << "warn:" << upozorenja.join(QLatin1Char(' ')).left(200);
            for (auto it = rekap.cbegin(); it != rekap.cend(); ++it)
                qInfo().noquote() << "   " << it.key() << it.value().format();

            // The journal balances. "Knjizi obracun u &finansijsko": the
            // ledger found by "Sifra knjigovodstva" and the year in the
            // register (embedded), or typed into "Gde je finansijsko?" (on the
            // server its host, database and user, as an operator types them
            // when no register names it), the order's date and number typed,
            // "Knjizi" and its messages answered.
            const QString nalog = QStringLiteral("PL%1%2").arg(mm).arg(isplata);
            const QDate datumNaloga = QDate(kGodina, mesec, 1).addMonths(1).addDays(-1);
            {
                QString gde;
                if (fin) {
                    const QString t = fin->connectionText();
                    gde = t.mid(t.indexOf(QLatin1String("Data Source=")) + 12);
                }
                QStringList knjizenje;
                v.kad(QStringLiteral("FrmKnjizi"), [&](QWidget *pw) {
                    auto *f = qobject_cast<recap::FrmKnjizi *>(pw);
                    if (gde.isEmpty()) {
                        // The company's code and the run's year: the window
                        // finds the ledger in the register.
                        for (QLineEdit *e : {f->txtKnj(), f->txtGod()})
                            e->clear();
                        f->txtKnj()->insert(sifraKnj);
                        f->txtGod()->insert(gg.right(2));
                        if (f->text1(0)->text() != lokacijaKnjige || f->lblFirma()->text() != kFirma)
                            m_unos << mm + QStringLiteral(": the register's ledger: ") + f->text1(0)->text()
                                          + QStringLiteral(", ") + f->lblFirma()->text();
                    } else {
                        f->text1(0)->setText(gde);
                    }
                    f->text1(2)->setText(datumNaloga.toString(QStringLiteral("dd.MM.yyyy")));
                    Q_EMIT f->text1(2)->editingFinished();
                    f->text1(1)->setText(nalog);
                    f->text1(3)->setText(QStringLiteral("5200"));
                    f->text1(4)->setText(QStringLiteral("4500"));
                    DialogScript::start();
                    DialogScript::answer(core::Odgovor::OK, 3);
                    f->cmdKnjizi()->click();
                    for (const auto &r : DialogScript::records())
                        knjizenje << r.prompt;
                    if (f->isVisible())
                        f->reject();
                });
                w.meni(QStringLiteral("Knjizi obracun u &finansijsko"))->trigger();
                QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(),
                         qPrintable(mm + v.neocekivani().join(QLatin1String(", "))));
                QVERIFY2(knjizenje.contains(QStringLiteral("Obračun proknjižen u nalog br.") + nalog),
                         qPrintable(mm + QStringLiteral(": ") + knjizenje.join(QLatin1String(" / "))));
                DialogScript::start();
                DialogScript::answer(core::Odgovor::No, 5);
            }
            QVERIFY2(m_unos.isEmpty(), qPrintable(m_unos.join(QLatin1Char('\n'))));
            QVERIFY2(glavnaKnjiga->scalar("SELECT COUNT(*) FROM tpromet WHERE Nalog = ?", {nalog}).toInt() > 0, qPrintable(mm));
            uporedi(oznaka, QStringLiteral("journal debit / credit"),
                    iznos(*glavnaKnjiga, "SELECT SUM(duguje) FROM tpromet WHERE Nalog = ?", {nalog}),
                    iznos(*glavnaKnjiga, "SELECT SUM(potrazuje) FROM tpromet WHERE Nalog = ?", {nalog}));
        }
        qInfo() << "month" << mesec << sat.elapsed() << "ms";
        if (mesec != 5) {
            // The surtax return of the payment month, from the IOPPD returns
            // as filed of the runs paid in it (June: May's and June's): the
            // tax of those runs as recapitulated, the surtax at the first
            // municipality's rate of 507 (one rate for the return), each
            // payment basis rounded on its own.
            // "&9. Prirez na porez": the window of the run's payment month,
            // worked out again with its "&Obračun", then left with "Izlaz".
            DialogScript::start();
            v.kad(QStringLiteral("FrmPrirez"), [](QWidget *p) {
                for (QPushButton *b : p->findChildren<QPushButton *>())
                    if (b->text() == QStringLiteral("&Obračun"))
                        b->click();
                for (QPushButton *b : p->findChildren<QPushButton *>())
                    if (b->text() == QLatin1String("Izlaz"))
                        b->click();
            });
            w.meni(QStringLiteral("&9. Prirez na porez"))->trigger();
            QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(), qPrintable(mm + v.neocekivani().join(QLatin1String(", "))));
            for (const auto &r : DialogScript::records())
                QVERIFY2(false, qPrintable(mm + QStringLiteral(": surtax window: ") + r.prompt));
            const Value idPrireza = c.scalar("SELECT MIN(ID) FROM Prirez WHERE Godina = ? AND Mesec = ?", {gg, mm});
            QVERIFY2(!idPrireza.isNullOrEmpty(), qPrintable(mm));
            auto pr = c.query("SELECT IznosPoreza, IznosPoreza2, IznosPoreza3, IznosPoreza4, Iznos, Iznos2, Iznos3, "
                              "Iznos4, Stopa FROM Prirez WHERE ID = ?",
                              {idPrireza});
            QVERIFY(!pr->eof());
            Money porezPrireza, prirezPrireza;
            for (int i = 0; i < 4; ++i) {
                porezPrireza += pr->value(i).isNullOrEmpty() ? Money() : pr->value(i).toMoney();
                prirezPrireza += pr->value(4 + i).isNullOrEmpty() ? Money() : pr->value(4 + i).toMoney();
            }
            const Money stopa = pr->value(8).toMoney();
            // The one real municipality holding rates: the employer's, typed
            // at the first start (the pseudo-municipalities' codes are 150 and up).
            QCOMPARE(stopa, iznos(c, "SELECT MAX(Stopa) FROM Doprinosi WHERE Doprinos = '507' AND Opstina < '100'"));
            // The return's single rate is the one the recapitulation booked
            // the month's surtax at (the seeded table carries the rate under
            // the municipality the surtax is booked for, not under 001).
            QCOMPARE(stopa, iznos(c, "SELECT MIN(Stopa) FROM Doprinosi WHERE Doprinos = '507' AND Iznos <> 0"));
            QCOMPARE(stopa, iznos(c, "SELECT MAX(Stopa) FROM Doprinosi WHERE Doprinos = '507' AND Iznos <> 0"));
            uporedi(mm, QStringLiteral("surtax return tax / recapitulated tax of the runs paid in the month"),
                    porezPrireza, mesecIsplate[mm].value("001"));
            // Each worker's surtax of the runs paid in the month, as the
            // orders paid it.
            Money poRadnicima;
            auto po = c.query(QStringLiteral("SELECT Broj FROM Obracun0 WHERE UGodini = ? AND UMesecu = ?"), {gg, mm});
            for (; !po->eof(); po->moveNext())
                poRadnicima += prirezPoRadniku(c, int(po->value(0).toInt()), stopa);
            uporedi(mm, QStringLiteral("surtax return surtax / each worker's surtax"), prirezPrireza, poRadnicima);

            // The OPD1 row of the payment month, once its last run is closed:
            // its tax and the employee's contributions are those of the lines
            // of statuses 1 and 3 paid in the month (tax less tax paid before),
            // the employer's side that of the recapitulation, its surtax the
            // surtax rate of the settings on its tax.
            // "&5. Obrazac OPD1": the window fills the payment month's form
            // and shows it; its figures are read from the rows it shows,
            // then "&Stampa" prints it (to PDF) and closes it.
            Iznosi o;
            QString pdfOpd1;
            v.kad(QStringLiteral("FrmObrazac"), [&](QWidget *p) {
                auto *f = qobject_cast<forms_monthly::FrmObrazac *>(p);
                o = opd1UProzoru(*f);
                QPushButton *stampa = nullptr;
                for (QPushButton *b : f->findChildren<QPushButton *>())
                    if (b->text() == QLatin1String("&Stampa"))
                        stampa = b;
                if (!stampa || f->windowTitle() != QLatin1String("Obrazac OPD1")
                    || f->recordset()->value(QStringLiteral("Godina")).toString() != gg
                    || f->recordset()->value(QStringLiteral("Mesec")).toString() != mm) {
                    m_unos << mm + QStringLiteral(": OPD1 window of another month or without its print button");
                    f->reject();
                    return;
                }
                pdfOpd1 = test::stampaUPdf(QDir(m_data.path()).filePath(QStringLiteral("OPD1-%1.pdf").arg(mm)),
                                           [stampa] { stampa->click(); });
            });
            DialogScript::start();
            w.meni(QStringLiteral("&5. Obrazac OPD1"))->trigger();
            QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(), qPrintable(mm + v.neocekivani().join(QLatin1String(", "))));
            QVERIFY2(m_unos.isEmpty(), qPrintable(m_unos.join(QLatin1Char('\n'))));
            QVERIFY2(!o.isEmpty(), qPrintable(mm));
            {
                const QString tekst = QFile::exists(pdfOpd1) ? test::pdfText(pdfOpd1) : QString();
                QVERIFY2(tekst.contains(QStringLiteral("Primorka Đurašević")) || tekst.contains(QStringLiteral("02765432")),
                         qPrintable(mm + QStringLiteral(": OPD1 print: ") + tekst.left(300)));
            }
            DialogScript::start();
            DialogScript::answer(core::Odgovor::No, 5);
            auto linije = [&](const char *izraz) {
                return iznos(c, QStringLiteral("SELECT SUM(%1) FROM Obracun o JOIN Obracun0 h ON h.Broj = o.Broj "
                                               "WHERE h.UGodini = ? AND h.UMesecu = ? AND o.Status IN (1, 3)")
                                    .arg(QLatin1String(izraz)),
                             {gg, mm});
            };
            const Money porez = linije("o.Porez - COALESCE(o.UplacenPorez, 0)");
            uporedi(mm, QStringLiteral("OPD1 / lines of statuses 1 and 3: tax"), o.value("001"), porez);
            uporedi(mm, QStringLiteral("OPD1 / lines of statuses 1 and 3: 101"), o.value("101"), linije("o.PIOIznos"));
            uporedi(mm, QStringLiteral("OPD1 / lines of statuses 1 and 3: 103"), o.value("103"),
                    linije("o.NezaposleniIznos"));
            // Sick and maternity pay, and the wages without them and the
            // allowances, are those of the same lines.
            const Money naknade = linije("COALESCE(o.BolovanjeDo60, 0) + COALESCE(o.BolovanjeOd60, 0) + COALESCE(o.Porodilje, 0)");
            uporedi(mm, QStringLiteral("OPD1 / lines of statuses 1 and 3: sick and maternity pay"), o.value("Naknade"),
                    naknade);
            uporedi(mm, QStringLiteral("OPD1 / lines of statuses 1 and 3: wages"), o.value("Zarade"),
                    linije("o.Bruto") - naknade
                        - linije("COALESCE(o.BrutoRegres, 0) + COALESCE(o.BrutoTopliObrok, 0) + COALESCE(o.BrutoPutniTroskovi, 0)"));
            // Head counts: the workers of statuses 1 and 3 of each payout
            // of the month, their average (one decimal, half to even) and
            // the largest.
            {
                qint64 ukupno = 0, najvise = 0, isplate = 0;
                auto rs = c.query("SELECT COUNT(*) FROM Obracun o JOIN Obracun0 h ON h.Broj = o.Broj WHERE h.UGodini = ? "
                                  "AND h.UMesecu = ? AND o.Status IN (1, 3) GROUP BY o.Broj",
                                  {gg, mm});
                for (; !rs->eof(); rs->moveNext()) {
                    const qint64 br = rs->value(0).toInt();
                    ukupno += br;
                    najvise = std::max(najvise, br);
                    ++isplate;
                }
                QVERIFY2(isplate == (mesec == 6 ? 2 : 1), qPrintable(mm));
                qint64 desetine = ukupno * 10 / isplate;
                const qint64 ostatak = ukupno * 10 % isplate;
                if (2 * ostatak > isplate || (2 * ostatak == isplate && desetine % 2 != 0))
                    ++desetine;
                uporedi(mm, QStringLiteral("OPD1 average head count / payouts' workers of statuses 1 and 3"),
                        o.value("BrRadnika"), Money::fromRaw(desetine * (Money::Scale / 10)));
                uporedi(mm, QStringLiteral("OPD1 largest head count / largest payout's workers of statuses 1 and 3"),
                        o.value("BrRadnika2"), Money::fromUnits(najvise));
            }
            for (const char *k : {"201", "202", "203", "204", "506"})
                uporedi(mm, QStringLiteral("OPD1 / recapitulations of the runs paid: %1").arg(QLatin1String(k)),
                        o.value(QLatin1String(k)), mesecIsplate[mm].value(QLatin1String(k)));
            // The surtax as the orders pay it: each line's, rounded on the
            // line (a later payout of the month: the month's so far less
            // the earlier payouts'), less that of the tax paid before.
            {
                const Money stopa = calc::engine().stope().StopaPrireza;
                Money prirez;
                auto rs = c.query("SELECT o.Porez, COALESCE(o.PorezPre, 0), COALESCE(o.UplacenPorez, 0) FROM Obracun o "
                                  "JOIN Obracun0 h ON h.Broj = o.Broj WHERE h.UGodini = ? AND h.UMesecu = ? AND "
                                  "o.Status IN (1, 3)",
                                  {gg, mm});
                for (; !rs->eof(); rs->moveNext())
                    prirez += test::prirezIsplate(rs->value(0).toMoney(), rs->value(1).toMoney(), stopa)
                              - procenat(rs->value(2).toMoney(), stopa);
                uporedi(mm, QStringLiteral("OPD1 surtax / the lines' surtax"), o.value("507"), prirez);
            }
        }
    }
    // The year's M4: the gross and pension contributions of the twelve
    // months' returns (items with a pension contribution), the sick-leave
    // and maternity compensations (bases 6, 7, 8) shown apart from the pay;
    // together the contributions are those the months' recapitulations
    // booked (101 and 201).
    {
        const QString g = QString::number(kGodina);
        // "Obrazac M4 (iz IOPPD-a)": the window (not modal), its year typed,
        // "&Popuni" pressed and its question answered, then "&Izlaz".
        DialogScript::start();
        DialogScript::answer(core::Odgovor::Yes);
        w.meni(QStringLiteral("Obrazac M4 (iz IOPPD-a)"))->trigger();
        QWidget *m4 = nullptr;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->objectName() == QLatin1String("frmM4Ioppd") && t->isVisible())
                m4 = t;
        QVERIFY(m4);
        m4->findChild<QLineEdit *>(QStringLiteral("txtGodina"))->setText(g);
        m4->findChild<QPushButton *>(QStringLiteral("cmdPopuni"))->click();
        for (const auto &r : DialogScript::records())
            QVERIFY2(r.prompt.startsWith(QStringLiteral("Popunjavanje podataka za M4")), qPrintable(r.prompt));
        m4->close();
        QVERIFY(c.scalar("SELECT COUNT(*) FROM M4 WHERE Godina = ?", {g}).toInt() >= 36);
        Money pio;
        for (const Iznosi &r : std::as_const(mesecObracuna))
            pio += r.value("101") + r.value("201");
        uporedi(QStringLiteral("year"), QStringLiteral("M4 contributions / months' recapitulations 101 + 201"),
                iznos(c, "SELECT SUM(Doprinos) + SUM(DoprinosNaknada) FROM M4 WHERE Godina = ?", {g}), pio);
        const QString stavke = QStringLiteral("FROM IOPPD WHERE Godina = ? AND (PIO <> 0 OR PPIO <> 0) AND OsnovID ");
        uporedi(QStringLiteral("year"), QStringLiteral("M4 gross / months' IOPPD pay items"),
                iznos(c, "SELECT SUM(Bruto) FROM M4 WHERE Godina = ?", {g}),
                iznos(c, "SELECT SUM(Bruto) " + stavke + "NOT IN (6, 7, 8)", {g}));
        uporedi(QStringLiteral("year"), QStringLiteral("M4 compensations / months' IOPPD items of bases 6, 7, 8"),
                iznos(c, "SELECT SUM(BrutoNaknade) FROM M4 WHERE Godina = ?", {g}),
                iznos(c, "SELECT SUM(Bruto) " + stavke + "IN (6, 7, 8)", {g}));
        // The leaver's insured period ends on his last day.
        QCOMPARE(c.scalar("SELECT PeriodDo FROM M4 WHERE Godina = ? AND Radnik = ?", {g, kLeaver})
                     .toDate(),
                 QDate(kGodina, 9, 30));
    }

    // The year's OPD2/OPD3 table: its totals are the sums of the twelve
    // months' run lines (every closed run paid in the year, every status):
    // gross, tax less tax paid before, the employee's and the employer's
    // pension contributions, net.
    {
        const QString g = QString::number(kGodina);
        // "&8. Obrazac OPD3": its year typed, "&Popuni" pressed and its
        // question answered, then "&Izlaz".
        DialogScript::start();
        DialogScript::answer(core::Odgovor::Yes);
        v.kad(QStringLiteral("FrmOPD23"), [g](QWidget *p) {
            auto *f = qobject_cast<forms_annual::FrmOPD23 *>(p);
            f->txtGodina()->setText(g);
            f->dugme(QStringLiteral("cmdPopuni"))->click();
            f->dugme(QStringLiteral("cmdIzlaz"))->click();
        });
        w.meni(QStringLiteral("&8. Obrazac OPD3"))->trigger();
        QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(), qPrintable(v.neocekivani().join(QLatin1String(", "))));
        for (const auto &r : DialogScript::records())
            QVERIFY2(r.prompt.startsWith(QStringLiteral("Popunjavanje podataka OPD2 i OPD3")), qPrintable(r.prompt));
        QVERIFY(c.scalar("SELECT COUNT(*) FROM OPD23 WHERE Godina = ?", {g}).toInt() > 0);
        Money bruto, porez, pio, ppio, neto;
        for (int mesec = 1; mesec <= 12; ++mesec) {
            const db::Params p{g, dvaMesta(mesec)};
            const QString iz = QStringLiteral(" FROM Obracun o JOIN Obracun0 h ON h.Broj = o.Broj WHERE h.UGodini = ? "
                                              "AND h.UMesecu = ? AND h.Zakljucen <> 0");
            bruto += iznos(c, "SELECT SUM(o.Bruto)" + iz, p);
            porez += iznos(c, "SELECT SUM(o.Porez - COALESCE(o.UplacenPorez, 0))" + iz, p);
            pio += iznos(c, "SELECT SUM(o.PIOIznos)" + iz, p);
            ppio += iznos(c, "SELECT SUM(o.PIO_posl_Izn)" + iz, p);
            neto += iznos(c, "SELECT SUM(o.Neto)" + iz, p);
        }
        auto zbir = [&](const char *k) {
            return iznos(c, QStringLiteral("SELECT SUM(%1) FROM OPD23 WHERE Godina = ?").arg(QLatin1String(k)), {g});
        };
        uporedi(QStringLiteral("year"), QStringLiteral("OPD2/OPD3 gross / months' lines"), zbir("Bruto"), bruto);
        uporedi(QStringLiteral("year"), QStringLiteral("OPD2/OPD3 tax / months' lines"), zbir("UPorez"), porez);
        uporedi(QStringLiteral("year"), QStringLiteral("OPD2/OPD3 employee's pension / months' lines"), zbir("RadnikPIO"), pio);
        uporedi(QStringLiteral("year"), QStringLiteral("OPD2/OPD3 employer's pension / months' lines"), zbir("PPIO"), ppio);
        uporedi(QStringLiteral("year"), QStringLiteral("OPD2/OPD3 net / months' lines"), zbir("Neto"), neto);
    }

    // Every report of the menus, for December's run: printed, with the
    // employer's name and the period on it.
    {
        QElapsedTimer t;
        t.start();
        const QMap<QString, QString> izv = izvestajiMenija(w, v);
        qInfo() << izv.size() << "reports in" << t.elapsed() << "ms";
        QVERIFY2(m_unos.isEmpty() && v.neocekivani().isEmpty(),
                 qPrintable(m_unos.join(QLatin1Char(' ')) + v.neocekivani().join(QLatin1String(", "))));
        QVERIFY(izv.size() >= 20);
        QStringList losi;
        // No travel costs were paid this year: those lists have no rows.
        const QStringList bezRedova = {QStringLiteral("SpisakBankePrevoz"), QStringLiteral("SpisakPrevoz"),
                                       QStringLiteral("SpisakPrevozPorez")};
        for (auto it = izv.cbegin(); it != izv.cend(); ++it) {
            if (bezRedova.contains(it.key())) {
                if (!it.value().isEmpty())
                    losi << it.key() + QStringLiteral(": rows without travel costs");
                continue;
            }
            if (it.value().isEmpty())
                losi << it.key() + QStringLiteral(": no PDF");
            else if (!it.value().contains(QStringLiteral("Primorka Đurašević")))
                losi << it.key() + QStringLiteral(": no employer in ") + it.value().left(300);
            // The tax statement per taxpayer names no period in its layout.
            else if (it.key() != QLatin1String("IPPO1") && !it.value().contains(QStringLiteral("decembar 2025"))
                     && !it.value().contains(QStringLiteral("12.2025")))
                losi << it.key() + QStringLiteral(": no period in ") + it.value().left(300);
        }
        QVERIFY2(losi.isEmpty(), qPrintable(losi.join(QLatin1Char('\n'))));
    }

    // Every date the year wrote reads back as a date, on either engine.
    {
        const QStringList losi = test::nisuDatumi(c);
        QVERIFY2(losi.isEmpty(), qPrintable(losi.mid(0, 40).join(QLatin1Char('\n'))));
    }
    // A backup of the embedded database, brought back into another folder
    // and opened as the working database: the same year. (A server
    // database is backed up by the server's own tools.)
    if (engine == test::Engine::Sqlite) {
        const QStringList pre = otisak(c);
        const int redova12 = int(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = 12").toInt());
        const QString fajl = QDir(core::state().PutanjaPodataka).filePath(QStringLiteral("Primorka.mdb"));
        QVERIFY2(QFileInfo::exists(fajl), qPrintable(fajl));
        QTemporaryDir drugi, vraceno;
        // "Sistem" > "&Snimanje podataka": the window's first choice (another
        // folder) with the folder typed, packed, "&Snimi" (its message
        // answered); then the window again, "&Vrati iz arhive" with the
        // archive and the folder chosen in their dialogs, every question
        // answered, and "Odustani".
        QString arhiva;
        QStringList poruke;
        v.kad(QStringLiteral("FrmBackup"), [&](QWidget *p) {
            auto *f = qobject_cast<companies::FrmBackup *>(p);
            f->opcija(1)->click();
            f->txtFolder()->setText(drugi.path());
            f->chkPakuj()->setChecked(true);
            DialogScript::start();
            DialogScript::answer(core::Odgovor::OK);
            f->cmdSnimi()->click();
            for (const auto &r : DialogScript::records())
                poruke << QStringLiteral("Snimi: ") + r.prompt;
            if (f->isVisible())
                f->reject();
        });
        w.meni(QStringLiteral("&Snimanje podataka"))->trigger();
        QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(), qPrintable(v.neocekivani().join(QLatin1String(", "))));
        for (const QFileInfo &fi : QDir(drugi.path()).entryInfoList({QStringLiteral("*.zip")}, QDir::Files))
            arhiva = fi.absoluteFilePath();
        QVERIFY2(!arhiva.isEmpty(), qPrintable(poruke.join(QLatin1String(" / "))));
        bool vraceneBaze = false;
        v.kad(QStringLiteral("FrmBackup"), [&](QWidget *p) {
            auto *f = qobject_cast<companies::FrmBackup *>(p);
            DialogScript::start();
            DialogScript::text(arhiva);           // "Arhiva koja se vraća"
            DialogScript::text(vraceno.path());   // "Folder u koji se vraćaju baze podataka"
            DialogScript::answer(core::Odgovor::OK, 3);
            f->cmdVrati()->click();
            for (const auto &r : DialogScript::records()) {
                poruke << QStringLiteral("Vrati: ") + r.title + QStringLiteral(": ") + r.prompt;
                if (r.title == QStringLiteral("Vraćanje iz arhive"))
                    vraceneBaze = true;
            }
            f->cmdOdustani()->click();
        });
        w.meni(QStringLiteral("&Snimanje podataka"))->trigger();
        QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(), qPrintable(v.neocekivani().join(QLatin1String(", "))));
        QVERIFY2(vraceneBaze, qPrintable(poruke.join(QLatin1String(" / "))));
        // The administrator's backup carries the system database beside the
        // company's copy; the company's copy is the one opened below.
        const QFileInfoList vracene = QDir(vraceno.path()).entryInfoList({QStringLiteral("*_Kopija.mdb")}, QDir::Files);
        QVERIFY2(vracene.size() == 1, qPrintable(poruke.join(QLatin1String(" / "))));
        // The restored copy becomes the working database as the user opens
        // any other: "Sistem" > "Otvori bazu podataka", the chooser's
        // "Explorer" and the file chosen in its dialog; the main window then
        // takes its runs from it.
        const QString vracena = vracene.first().absoluteFilePath();
        DialogScript::start();
        DialogScript::text(vracena);                  // "Selektuj bazu podataka za obracun plata"
        DialogScript::answer(core::Odgovor::No, 5);   // statutory rate changes, when offered
        v.kad(QStringLiteral("OtvoriPl"), [](QWidget *d) { qobject_cast<core::OtvoriPl *>(d)->klikDugmeta(2); });
        w.meni(QStringLiteral("Otvori bazu podataka"))->trigger();
        QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(), qPrintable(v.neocekivani().join(QLatin1String(", "))));
        QVERIFY(core::plateConn() && core::plateConn()->isOpen());
        QCOMPARE(QFileInfo(core::state().TekucaBaza).canonicalFilePath(), QFileInfo(vracena).canonicalFilePath());
        QCOMPARE(otisak(*core::plateConn()), pre);
        QCOMPARE(w.broj, 12);
        QCOMPARE(w.rsStavke->recordCount(), redova12);
    }

    for (const QString &p : m_poruke)
        qInfo().noquote() << "message:" << p;
    {
        QFile f(core::fajlGresaka());
        if (f.open(QIODevice::ReadOnly))
            qInfo().noquote() << "error log:" << QString::fromUtf8(f.readAll()).left(4000);
    }
    QStringList opis;
    for (const Razlika &r : m_razlike)
        opis << r.tekst();
    QVERIFY2(m_razlike.isEmpty(), qPrintable(opis.join(QLatin1Char('\n'))));
    QVERIFY2(m_periodi.isEmpty(), qPrintable(m_periodi.mid(0, 40).join(QLatin1Char('\n'))));
}

QMap<QString, QString> TstYear::izvestajiMenija(mainwin::FrmMain &w, test::ModalDriver &v)
{
    QList<mainwin::PozivIzvestaja> pozivi;
    mainwin::snimacIzvestaja() = [&](const mainwin::PozivIzvestaja &p) { pozivi << p; };
    // The payslips' worker range: everyone.
    v.uvek(QStringLiteral("FrmOdDoRadnik"), [](QWidget *d) {
        auto *o = qobject_cast<registry::FrmOdDoRadnik *>(d);
        o->txtOd()->setText(QStringLiteral("0000"));
        o->txtDo()->setText(QStringLiteral("9999"));
        o->uRedu();
    });
    for (const QString &izdanje : {QStringLiteral("Kovra"), QStringLiteral("DavodEda")}) {
        core::state().ImePrograma = izdanje;
        for (int i = 0; i <= 15; ++i) {
            if (i == 11)
                continue;   // the bank export is a browse window, not a report
            QAction *a = w.findChild<QAction *>(QStringLiteral("mnuSpis%1").arg(i));
            if (!a) {
                m_unos << QStringLiteral("no list item %1").arg(i);
                continue;
            }
            DialogScript::start();
            DialogScript::answer(core::Odgovor::Yes);   // the payroll list by unit
            a->trigger();
            if (i == 0) {
                DialogScript::answer(core::Odgovor::No);   // and the plain one
                a->trigger();
            }
        }
        w.meni(QStringLiteral("IPPO obrazac"))->trigger();
        w.meni(QStringLiteral("Obračun poreza/ putni troškovi"))->trigger();
        w.dugme(QStringLiteral("cmdStampa"))->click();
    }
    core::state().ImePrograma = QStringLiteral("Kovra");
    mainwin::snimacIzvestaja() = nullptr;
    QMap<QString, QString> out;
    for (const auto &p : pozivi) {
        if (out.contains(p.izvestaj))
            continue;
        const QString path = test::izvestajUPdf(
            m_data.path(), p.izvestaj, [&](reports::FrmIzvestaji &f) { mainwin::pripremiProzor(f, p); }, p.rs, {},
            core::state().FajlIzvestaja);
        if (!QFile::exists(path))
            for (const auto &r : DialogScript::records())
                qWarning().noquote() << p.izvestaj << "box:" << r.prompt;
        DialogScript::start();
        out.insert(p.izvestaj, QFile::exists(path) ? test::pdfText(path).simplified() : QString());
    }
    return out;
}

QStringList TstYear::otisak(db::Connection &c)
{
    QStringList o;
    for (const char *sql : {"SELECT COUNT(*) FROM Obracun0", "SELECT COUNT(*) FROM Obracun", "SELECT SUM(Neto) FROM Obracun",
                            "SELECT SUM(Porez) FROM Obracun", "SELECT COUNT(*) FROM IOPPD", "SELECT SUM(Porez) FROM IOPPD",
                            "SELECT COUNT(*) FROM OPD1", "SELECT SUM(Porez) FROM OPD1", "SELECT SUM(Iznos) FROM Rate",
                            "SELECT COUNT(*) FROM Virman", "SELECT SUM(Iznos) FROM Virman"}) {
        const Value v = c.scalar(QString::fromLatin1(sql));
        o << (v.isNullOrEmpty() ? QStringLiteral("-") : v.isNumber() ? v.toMoney().format() : v.toString());
    }
    return o;
}

QTEST_MAIN(TstYear)
#include "tst_year.moc"
