// One month of one employer, the program started as a new user starts it:
// a payroll database as "&Novi" makes it with its own seeded code tables,
// no rates set up by the test, the employer's municipality (Podgorica)
// typed into the employer's window at the first start, the settings the
// start loads (sick pay at 100 %, for the run and the return alike). Seven people in
// two units: two employed workers (one with sick leave, one paid to a
// current account), a newly employed worker with travel costs, a
// non-resident, a worker paid above the progressive limit (a basis-97
// item), a part-time worker (basis 9) and a contract fee entered in the
// return. The run is made in the main window, the return filled, the run
// closed, the payment orders written and the journal posted in both
// editions, with the recapitulation taken from the return and from the run
// lines in turn. From the run lines the return may also be missing (the
// newly employed's travel then has no item in it) or older than the lines,
// and the non-resident has part of his tax paid before.
//
// Every amount is checked against sums the test works out itself from the
// run lines and the return's items: a month's amounts are booked once.

#include "Amounts.h"
#include "Registar.h"
#include "PayrollFixture.h"
#include "ProgramStart.h"
#include "RunWindowDriver.h"
#include "Ledger.h"
#include "TestDb.h"
#include "app/Program.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "forms_monthly/FormsState.h"
#include "mainwin/MainWindow.h"
#include "mainwin/RunState.h"
#include "mainwin/schema/EmployerMunicipality.h"
#include "payorders/VirmaniObracuna.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"
#include "recap/Knjizenje.h"
#include "recap/Rekapitulacija.h"
#include "registry/RegistryState.h"
#include "reports/ReportsState.h"
#include "returns/IoppdFill.h"
#include "returns/ItemRecalc.h"

#include <QAbstractItemModel>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra;
using core::DialogScript;
using kovra::Money;

namespace {

using test::iznos;
using test::procenat;

constexpr int kGodina = 2025;
constexpr int kMesec = 3;

int fondSati() { return test::fondSati(kGodina, kMesec); }

struct Radnik {
    const char *sifra;
    int status;
    const char *plata;
    const char *rj;
    const char *nacin;   // payment method
    int sati;            // weekly hours
    bool aktivan;
};

// Who is paid this month.
const Radnik kRegistar[] = {
    {"0001", 1, "1200", "001", "5", 40, true},   // employed, paid to a current account
    {"0002", 1, "900", "002", "1", 40, true},    // employed, sick leave
    {"0003", 2, "800", "002", "1", 40, true},    // newly employed, travel costs
    {"0004", 3, "1500", "001", "1", 40, true},   // non-resident
    {"0005", 1, "3000", "001", "1", 40, true},   // above the progressive limit
    {"0006", 1, "600", "002", "1", 20, true},    // part-time
    {"0007", 7, "500", "001", "1", 40, false},   // contract fee, not in the run
};
const QString kBolovanje = QStringLiteral("0002");
const QString kPrevoz = QStringLiteral("0003");
const QString kNerezident = QStringLiteral("0004");


// The month's return, as the recapitulation from the run lines finds it.
enum class Povrat { Nema, Popunjen, Stariji };

QList<test::RadnikZaUpis> registar()
{
    QList<test::RadnikZaUpis> radnici;
    for (const Radnik &r : kRegistar)
        radnici.append({QString::fromLatin1(r.sifra), r.status,
                        Money::parse(QString::fromLatin1(r.plata), QLocale::c()).value(), QString::fromLatin1(r.rj),
                        QString::fromLatin1(r.nacin), r.aktivan, false, r.sati});
    return radnici;
}

// The register besides its workers: the employer's data, the second unit,
// the ledger accounts of each code.
void dopuniRegistar(db::Connection &c)
{
    c.execute("UPDATE Firma SET Firma = ?, PIB = ?, Mesto = ?, Opstina = ?, ZiroRacun = ?, Adresa = ?",
              {QStringLiteral("Vranac Ljubović d.o.o."), QStringLiteral("02811223"), QStringLiteral("Podgorica"),
               QStringLiteral("Podgorica"), QStringLiteral("510-0000000000001-37"), QStringLiteral("Njegoševa 3")});
    c.execute("INSERT INTO Rj (Rj, Naziv) VALUES ('002', 'Proizvodnja')");
    test::postaviKontaDoprinosa(c);
}

using Iznosi = QMap<QString, Money>;   // by code

using test::Razlike;

} // namespace

class TstMonthNewdb : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_data;
    QStringList m_poruke;

private Q_SLOTS:
    void init()
    {
        core::resetState();
        core::resetujOpcije();
        registry::resetState();
        reports::resetState();
        mainwin::resetujTekuciObracun();
        core::state().PutanjaPodataka = m_data.path();
        QFile::remove(core::fajlPodesavanja());
        core::state().ImePrograma = QStringLiteral("Kovra");
        m_poruke.clear();
    }
    void cleanup()
    {
        DialogScript::stop();
        registry::resetState();
        core::resetState();
        core::resetujOpcije();
    }

    // Both recapitulation modes on both engines; from the run lines also
    // with no return at all and with a return filled before the newly
    // employed's travel costs changed.
    void month_data()
    {
        test::addEngineColumn();
        QTest::addColumn<bool>("izIoppda");
        QTest::addColumn<int>("povrat");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("recapitulation from the return", e) << true << int(Povrat::Popunjen);
            test::newEngineRow("recapitulation from the run lines", e) << false << int(Povrat::Popunjen);
            test::newEngineRow("from the run lines, no return", e) << false << int(Povrat::Nema);
            test::newEngineRow("from the run lines, return older than the lines", e) << false << int(Povrat::Stariji);
        }
    }
    void month();
};

void TstMonthNewdb::month()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, izIoppda);
    QFETCH(int, povrat);
    const Povrat stanjePovrata = Povrat(povrat);
    // The program started as a new user starts it, on a database "&Novi" makes.
    test::PokretanjePrograma program;
    if (!program.pokreniMjesec(engine, registar(), dopuniRegistar))
        return;
    db::Connection &c = *core::plateConn();
    // The employer's data name Podgorica: the rates follow, as the employer
    // window does on saving them.
    {
        const auto o = mainwin::postaviOpstinuPoslodavca(c, QStringLiteral("Podgorica"));
        QVERIFY2(o.poruka.isEmpty(), qPrintable(o.poruka));
    }
    core::opcije().bRekapitulacijaIzIOPPDa = izIoppda;
    core::opcije().iOsnovIdStatus9 = 9;   // part-time workers on basis 9
    forms_monthly::obavesti() = [this](const QString &t, bool) { m_poruke << t; };

    auto fin = test::TestDb::create(engine);
    QVERIFY(fin);
    test::napraviGlavnuKnjigu(fin->conn());

    DialogScript::start();
    DialogScript::answer(core::Odgovor::No, 5);   // statutory rate changes, when offered
    mainwin::FrmMain &w = *program.glavna();

    const QString gg = QString::number(kGodina), mm = QStringLiteral("%1").arg(kMesec, 2, 10, QLatin1Char('0'));
    const int fond = fondSati();
    DialogScript::start();
    w.NoviObracun();
    QVERIFY(test::upisiMesecIPeriod(w, gg, mm));
    QVERIFY(test::upisiUZaglavlje(w, 8, QString::number(fond)));
    QVERIFY(test::upisiUZaglavlje(w, 9, QString::number(fond)));
    QVERIFY(test::upisiUZaglavlje(w, 4, QStringLiteral("250")));
    QVERIFY(test::upisiMesecIsplate(w, gg, mm));
    w.NoviObracun();
    const int broj = w.broj;
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {broj}).toInt(), 6LL);
    // Hours and travel as the operator types them in the grid: 40 hours of
    // sick leave, the newly employed worker's gross travel costs.
    QVERIFY(test::upisiUGrid(w, kBolovanje, QStringLiteral("Bolovanjedo60Sati"), 40));
    QVERIFY(test::upisiUGrid(w, kBolovanje, QStringLiteral("RedovanRadSati"), fond - 40));
    QVERIFY(test::upisiUGrid(w, kPrevoz, QStringLiteral("BrutoPutniTroskovi"), 40));
    // Part of the non-resident's tax was paid before this run: whichever
    // the recapitulation reads, it is not ordered or booked again.
    QVERIFY(test::upisiUGrid(w, kNerezident, QStringLiteral("UplacenPorez"), 50));
    w.rs0->requery();
    w.rs0->moveLast();
    QVERIFY(iznos(c, "SELECT BolovanjeDo60 FROM Obracun WHERE Broj = ? AND Radnik = ?", {broj, kBolovanje}) > Money());
    QVERIFY(iznos(c, "SELECT NetoPutniTroskovi FROM Obracun WHERE Broj = ? AND Radnik = ?", {broj, kPrevoz}) > Money());
    QCOMPARE(iznos(c, "SELECT UplacenPorez FROM Obracun WHERE Broj = ? AND Radnik = ?", {broj, kNerezident}),
             Money::fromUnits(50));

    // The month's return: filled from the run, then "Dodaj" adds the
    // contract fee of the register's other recipients.
    qint32 zaglavlje = 0;
    if (stanjePovrata != Povrat::Nema) {
        const auto popuna = returns::PopuniIOPPD(c, gg, mm, false, broj, returns::pravilaPrograma());
        zaglavlje = popuna.zaglavlje;
        QVERIFY(zaglavlje > 0);
        QCOMPARE(returns::DodajOstalePrimaoce(c, zaglavlje, gg, mm, returns::kontekstPrograma(gg, broj)), 1);
        QVERIFY2(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ? AND OsnovID = 97 AND Radnik = '0005'", {broj})
                         .toInt() == 1,
                 "the worker above the limit has a basis-97 item");
        QVERIFY2(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ? AND OsnovID = 9", {broj}).toInt() == 1,
                 "the part-time worker is on basis 9");
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND OsnovID = 47", {zaglavlje}).toInt(),
                 1LL);
        // The sick pay has its item: the return takes sick leave at the
        // percentage the run paid it at, as the start loaded it.
        QCOMPARE(returns::pravilaPrograma().procBolDo60, 100);
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ? AND Radnik = ? AND OsnovID = 6 AND Bruto > 0",
                          {broj, kBolovanje})
                     .toInt(),
                 1LL);
    }
    if (stanjePovrata == Povrat::Stariji) {
        // The travel costs corrected after the return was filled; the
        // return is not filled again.
        QVERIFY(test::upisiUGrid(w, kPrevoz, QStringLiteral("BrutoPutniTroskovi"), 70));
        QVERIFY2(iznos(c, "SELECT SUM(Bruto) FROM IOPPD WHERE Broj = ? AND OsnovID = 11", {broj}) !=
                     iznos(c, "SELECT BrutoPutniTroskovi FROM Obracun WHERE Broj = ? AND Radnik = ?", {broj, kPrevoz}),
                 "the return's travel item is older than the line");
    }
    if (stanjePovrata == Povrat::Nema)
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD").toInt(), 0LL);

    // Close: the recapitulation and the monthly forms.
    w.ZakljuciObracun();
    QCOMPARE(c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {broj}).toInt(), 1LL);

    // What the test works out itself. The lines: tax withheld (less the
    // relief of the newly employed), the employee's and the employer's
    // contributions; the contract fee's item of the return, which is not a
    // run line, counts only where the recapitulation reads the return.
    auto linije = [&](const QString &izraz, const QString &uslov = {}) {
        return iznos(c, QStringLiteral("SELECT SUM(%1) FROM Obracun WHERE Broj = ?%2")
                            .arg(izraz, uslov.isEmpty() ? QString() : QStringLiteral(" AND ") + uslov),
                     {broj});
    };
    auto honorar = [&](const char *kolona) {
        if (!izIoppda)
            return Money();
        return iznos(c, QStringLiteral("SELECT SUM(%1) FROM IOPPD WHERE ZaglavljeID = ? AND OsnovID = 47")
                            .arg(QLatin1String(kolona)),
                     {zaglavlje});
    };
    Iznosi ocekivano;
    ocekivano["001"] = linije("Porez - COALESCE(UplacenPorez, 0)") + honorar("Porez");
    ocekivano["101"] = linije("PIOIznos") + honorar("PIO");
    ocekivano["102"] = linije("ZdravstvoIznos") + honorar("Zdravstvo");
    ocekivano["103"] = linije("NezaposleniIznos") + honorar("Nezaposleni");
    ocekivano["201"] = linije("PIO_posl_Izn") + honorar("PPIO");
    ocekivano["202"] = linije("Zdravstvo_posl_izn") + honorar("PZdravstvo");
    ocekivano["203"] = linije("Nezaposleni_posl_izn") + honorar("PNezaposleni");
    const Money bruto = linije("Bruto") + honorar("Bruto");
    const Money neto = linije("Neto") + honorar("Neto");

    Razlike r;
    // The return declares the non-resident's tax of the month whole: what he
    // paid before is taken off only what is ordered and booked. (A basis-97
    // item carries the worker's whole tax; his other items repeat it.)
    if (zaglavlje > 0)
        r.uporedi(QStringLiteral("the non-resident's tax in the return"),
                  iznos(c, "SELECT SUM(Porez) FROM IOPPD i WHERE Broj = ? AND Radnik = ? AND (OsnovID = 97 OR NOT "
                           "EXISTS (SELECT 1 FROM IOPPD q WHERE q.Broj = i.Broj AND q.Radnik = i.Radnik AND "
                           "q.OsnovID = 97))",
                        {broj, kNerezident}),
                  iznos(c, "SELECT Porez - COALESCE(Porez2, 0) FROM Obracun WHERE Broj = ? AND Radnik = ?",
                        {broj, kNerezident}));
    // The recapitulation by code, every municipality and pseudo-municipality.
    Iznosi rekap;
    {
        auto rs = c.query("SELECT Doprinos, SUM(Iznos) FROM Doprinosi GROUP BY Doprinos");
        for (; !rs->eof(); rs->moveNext())
            if (!rs->value(1).isNullOrEmpty())
                rekap[rs->value(0).toString()] = rs->value(1).toMoney();
    }
    for (auto it = ocekivano.cbegin(); it != ocekivano.cend(); ++it)
        r.uporedi(QStringLiteral("recapitulation ") + it.key(), rekap.value(it.key()), it.value());
    // Surtax: each worker's, rounded on his line (his tax's less his tax
    // paid before's), at the employer's municipality's rate, which every
    // code of a new database carries; the fee's on its item. The surtax of
    // basis-97 tax is the municipality's, booked and paid under its row.
    {
        const Money stopa = iznos(c, "SELECT Stopa FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '507'");
        QCOMPARE(iznos(c, "SELECT MIN(Stopa) FROM Doprinosi WHERE Doprinos = '507'"), stopa);
        QCOMPARE(iznos(c, "SELECT MAX(Stopa) FROM Doprinosi WHERE Doprinos = '507'"), stopa);
        Money prirez = procenat(honorar("Porez"), stopa);
        auto rs = c.query("SELECT Porez, COALESCE(UplacenPorez, 0) FROM Obracun WHERE Broj = ?", {broj});
        for (; !rs->eof(); rs->moveNext())
            prirez += procenat(rs->value(0).toMoney(), stopa) - procenat(rs->value(1).toMoney(), stopa);
        r.uporedi(QStringLiteral("surtax"), iznos(c, "SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '507'"), prirez);
        r.uporedi(QStringLiteral("surtax under the basis-97 set"),
                  iznos(c, "SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '507' AND Opstina > '200'"), Money());
        // Tax booked without a surtax row of its code.
        r.uporedi(QStringLiteral("tax under codes without a surtax rate"),
                  iznos(c, "SELECT SUM(p.Iznos) FROM Doprinosi p WHERE p.Doprinos = '001' AND NOT EXISTS (SELECT 1 "
                           "FROM Doprinosi s WHERE s.Opstina = p.Opstina AND s.Doprinos = '507')"),
                  Money());
    }
    // The summary table.
    r.uporedi(QStringLiteral("Rekap gross"), iznos(c, "SELECT SUM(Bruto) FROM Rekap"), bruto);
    r.uporedi(QStringLiteral("Rekap net"), iznos(c, "SELECT SUM(Neto) FROM Rekap"), neto);
    r.uporedi(QStringLiteral("Rekap tax"), iznos(c, "SELECT SUM(Porez) FROM Rekap"), ocekivano["001"]);

    // The payment orders: each tax and contribution order's total is the
    // code's amount worked out above; net pay is the lines' net less
    // deductions (travel included, once).
    const auto virmani = payorders::RegenerisiVirmane(c, broj);
    QVERIFY2(virmani.greske.isEmpty() && virmani.rekapitulacija.isEmpty(), qPrintable(virmani.upozorenje()));
    {
        // Orders are told apart by their payee; codes paid to one payee
        // (the unemployment fund of the employee and of the employer) add up.
        QMap<QString, QString> naziv;   // code -> payee
        {
            auto s = c.query("SELECT DISTINCT Doprinos, Naziv FROM DoprinosiSifre");
            for (; !s->eof(); s->moveNext())
                naziv[s->value(0).toString()] = s->value(1).toString().simplified();
        }
        Iznosi nalozi;   // by payee
        Money netoNalozi;
        // The payee is printed on two lines of the order (Naz1, Naz2).
        auto rs = c.query("SELECT n.Naz1, n.opis1, n.Iznos, n.Naz2 FROM Virman n");
        for (; !rs->eof(); rs->moveNext()) {
            const QString primalac =
                (rs->value(0).toString() + QLatin1Char(' ') + rs->value(3).toString()).simplified();
            const QString opis = rs->value(1).toString();
            const Money izn = rs->value(2).toMoney();
            if (opis.startsWith(QLatin1String("neto za")))
                netoNalozi += izn;
            else
                nalozi[primalac] += izn;
        }
        // The newly employed's employee contributions on their pay (their
        // gross less travel and sick pay, at their rates, rounded once per
        // code) are paid on one order of their own; those on their travel
        // costs, which the relief does not cover, with everyone's.
        Iznosi nal = ocekivano;
        Money noviDoprinosi;
        {
            auto n = c.query("SELECT SUM(Bruto - COALESCE(BrutoPutniTroskovi, 0) - COALESCE(BolovanjeDo60, 0) - "
                             "COALESCE(BolovanjeOd60, 0) - COALESCE(Porodilje, 0)), MAX(PIO), MAX(Zdravstvo), "
                             "MAX(Nezaposleni) FROM Obracun WHERE Broj = ? AND Status = 2",
                             {broj});
            const Money naPlatu = n->value(0).isNullOrEmpty() ? Money() : n->value(0).toMoney();
            const char *kodovi[] = {"101", "102", "103"};
            for (int i = 0; i < 3; ++i) {
                const Money d = n->value(1 + i).isNullOrEmpty() ? Money() : procenat(naPlatu, n->value(1 + i).toMoney());
                noviDoprinosi += d;
                nal[QLatin1String(kodovi[i])] -= d;
            }
        }
        nal["507"] = rekap.value("507");
        nal["204"] = rekap.value("204");
        nal["506"] = rekap.value("506");
        Iznosi poPrimaocu;
        for (auto it = nal.cbegin(); it != nal.cend(); ++it)
            poPrimaocu[naziv.value(it.key(), it.key())] += it.value();
        poPrimaocu[QStringLiteral("POREZI I DOPRINOSI ZA NOVOZAPOSLENE")] += noviDoprinosi;
        for (auto it = poPrimaocu.cbegin(); it != poPrimaocu.cend(); ++it)
            r.uporedi(QStringLiteral("orders to ") + it.key(), nalozi.value(it.key()), it.value());
        for (auto it = nalozi.cbegin(); it != nalozi.cend(); ++it)
            if (!poPrimaocu.contains(it.key()))
                r.uporedi(QStringLiteral("orders to an unexpected payee ") + it.key(), it.value(), Money());
        r.uporedi(QStringLiteral("net orders"), netoNalozi,
                  linije("Neto - COALESCE(Sindikat, 0) - COALESCE(Obustave, 0) - COALESCE(Osiguranje, 0)"));
    }
    // The labour fund: the rate of code 204 on each line's gross (of the
    // newly employed on their travel costs only, as their other employer's
    // contributions; a contract fee carries none).
    Money fond204;
    {
        const Money stopa204 = iznos(c, "SELECT MAX(Stopa) FROM Doprinosi WHERE Doprinos = '204' AND Opstina < '100'");
        auto rs = c.query("SELECT CASE WHEN Status = 2 THEN COALESCE(BrutoPutniTroskovi, 0) ELSE Bruto END "
                          "FROM Obracun WHERE Broj = ?",
                          {broj});
        for (; !rs->eof(); rs->moveNext())
            fond204 += procenat(rs->value(0).toMoney(), stopa204);
        r.uporedi(QStringLiteral("recapitulation 204"), rekap.value("204"), fond204);
    }

    // OPD1 of the payment month: the employer's lines are the lines of the
    // employed and the non-residents times the employer's rates, as the
    // lines hold them; the tax the lines withhold.
    {
        const QString uslov = QStringLiteral("Status IN (1, 3)");
        auto opd1 = [&](const char *kolona) {
            return iznos(c, QStringLiteral("SELECT %1 FROM OPD1 WHERE Godina = ? AND Mesec = ?").arg(QLatin1String(kolona)),
                         {gg, mm});
        };
        r.uporedi(QStringLiteral("OPD1 tax"), opd1("Porez"), linije("Porez - COALESCE(UplacenPorez, 0)", uslov));
        r.uporedi(QStringLiteral("OPD1 101"), opd1("PIO"), linije("PIOIznos", uslov));
        r.uporedi(QStringLiteral("OPD1 201"), opd1("PIO1"), ocekivano["201"]);
        r.uporedi(QStringLiteral("OPD1 202"), opd1("Zdravstvo1"), ocekivano["202"]);
        r.uporedi(QStringLiteral("OPD1 203"), opd1("Nezaposleni1"), ocekivano["203"]);
        r.uporedi(QStringLiteral("OPD1 204"), opd1("FondRada"), fond204);
        // Head counts: the workers of the one payout, whatever their tax
        // rates; the sick pay of the lines (the sick worker's is not zero).
        const Money radnika = Money::fromUnits(
            c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ? AND Status IN (1, 3)", {broj}).toInt());
        r.uporedi(QStringLiteral("OPD1 average head count"), opd1("BrRadnika"), radnika);
        r.uporedi(QStringLiteral("OPD1 largest head count"), opd1("BrRadnika2"), radnika);
        const Money naknade =
            linije("COALESCE(BolovanjeDo60, 0) + COALESCE(BolovanjeOd60, 0) + COALESCE(Porodilje, 0)", uslov);
        QVERIFY(naknade > Money());
        r.uporedi(QStringLiteral("OPD1 sick and maternity pay"), opd1("Naknade"), naknade);
        r.uporedi(QStringLiteral("OPD1 sick pay up to 60 days"), opd1("BolovanjDo60"), linije("BolovanjeDo60", uslov));
        r.uporedi(QStringLiteral("OPD1 wages"), opd1("Zarade"),
                  linije("Bruto", uslov) - naknade
                      - linije("COALESCE(BrutoRegres, 0) + COALESCE(BrutoTopliObrok, 0) + COALESCE(BrutoPutniTroskovi, 0)",
                               uslov));
    }

    // The journal in both editions: balanced, net pay credited once.
    for (const bool klijent : {false, true}) {
        recap::PodaciNaloga p;
        p.broj = klijent ? QStringLiteral("PLK") : QStringLiteral("PL");
        p.datum = QDate(kGodina, kMesec, 31);
        p.kontoNetoDuguje = QStringLiteral("5200");
        p.kontoNetoPotrazuje = QStringLiteral("4500");
        p.vrstaNaloga = QStringLiteral("11");
        p.kontoTrosakPutni = QStringLiteral("520051");
        p.kontoObavezePutni = QStringLiteral("450100");
        p.netoObracuna = linije("Neto");
        p.putniObracuna = linije("COALESCE(NetoPutniTroskovi, 0)");
        p.klijentskoIzdanje = klijent;
        const auto k = recap::Knjizi(c, fin->conn(), {broj, gg, mm}, p);
        const QString izd = klijent ? QStringLiteral("client edition ") : QStringLiteral("journal ");
        if (!k.proknjizen) {
            r.l << izd + QStringLiteral("refused: ") + k.greska;
            continue;
        }
        auto zbir = [&](const char *kolona, const QString &konto) {
            return iznos(fin->conn(), QStringLiteral("SELECT SUM(%1) FROM tpromet WHERE Nalog = ?%2")
                                          .arg(QLatin1String(kolona),
                                               konto.isEmpty() ? QString() : QStringLiteral(" AND konto = ?")),
                         konto.isEmpty() ? db::Params{p.broj} : db::Params{p.broj, konto});
        };
        r.uporedi(izd + QStringLiteral("debit / credit"), zbir("duguje", {}), zbir("potrazuje", {}));
        // The net the lines pay, travel costs included, once: the client
        // edition books the travel costs on accounts of their own.
        r.uporedi(izd + QStringLiteral("net credited"),
                  zbir("potrazuje", p.kontoNetoPotrazuje) + zbir("potrazuje", p.kontoObavezePutni), linije("Neto"));
        r.uporedi(izd + QStringLiteral("net debited"),
                  zbir("duguje", p.kontoNetoDuguje) + zbir("duguje", p.kontoTrosakPutni), linije("Neto"));
    }

    // The recapitulation by unit the client edition posted from: each unit's
    // net, travel costs and tax are its lines' (the contract fee, not a run
    // line, is unit "000"), and every contribution is booked once over the
    // units.
    {
        auto poJedinici = [&](const QString &sql, const db::Params &p, int kolona) {
            Iznosi m;
            auto rs = c.query(sql, p);
            for (; !rs->eof(); rs->moveNext())
                if (!rs->value(kolona).isNullOrEmpty())
                    m[rs->value(0).toString().trimmed()] += rs->value(kolona).toMoney();
            return m;
        };
        const QString izLinija = QStringLiteral(
            "SELECT Rj, SUM(Neto), SUM(COALESCE(NetoPutniTroskovi, 0)), SUM(Porez - COALESCE(UplacenPorez, 0)) "
            "FROM Obracun WHERE Broj = ? GROUP BY Rj");
        const QString izRj = QStringLiteral(
            "SELECT RJ, SUM(CASE WHEN Doprinos = '000' THEN Neto ELSE 0 END), "
            "SUM(CASE WHEN Doprinos = '000' THEN Isplaceno ELSE 0 END), "
            "SUM(CASE WHEN Doprinos = '001' THEN Iznos ELSE 0 END) FROM DoprinosiRJ GROUP BY RJ");
        const char *const sta[] = {"net", "travel costs", "tax"};
        const char *const honorarKolona[] = {"Neto", nullptr, "Porez"};
        for (int i = 0; i < 3; ++i) {
            Iznosi ocek = poJedinici(izLinija, {broj}, i + 1);
            if (honorarKolona[i])
                ocek[QStringLiteral("000")] += honorar(honorarKolona[i]);
            const Iznosi dob = poJedinici(izRj, {}, i + 1);
            QStringList jedinice = ocek.keys() + dob.keys();
            jedinice.removeDuplicates();
            for (const QString &j : jedinice)
                r.uporedi(QStringLiteral("unit %1 %2").arg(j, QLatin1String(sta[i])), dob.value(j), ocek.value(j));
        }
        Iznosi poKodu = ocekivano;
        poKodu.remove(QStringLiteral("001"));
        poKodu["204"] = fond204;
        for (auto it = poKodu.cbegin(); it != poKodu.cend(); ++it)
            r.uporedi(QStringLiteral("by unit ") + it.key(),
                      iznos(c, "SELECT SUM(Iznos) FROM DoprinosiRJ WHERE Doprinos = ?", {it.key()}), it.value());
    }

    for (const QString &p : m_poruke)
        qInfo().noquote() << "message:" << p;
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstMonthNewdb)
#include "tst_month_newdb.moc"
