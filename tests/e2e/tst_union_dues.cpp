// Union dues over two months, on a database "&Novi" makes: the clerk's
// dues command on the gross, the loan pass, the close. The line's dues are
// the one figure of a member's dues: the payslip and the net-pay orders
// deduct them, the recapitulation shows their sum and the union is paid
// exactly that, once, also where the employer keeps a rate of code "800".

#include "Amounts.h"
#include "PayrollFixture.h"
#include "ProgramStart.h"
#include "RunWindowDriver.h"
#include "TestDb.h"
#include "app/Program.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "loans/ObracunRata.h"
#include "mainwin/MainWindow.h"
#include "mainwin/RunState.h"
#include "mainwin/schema/EmployerMunicipality.h"
#include "payorders/VirmaniObracuna.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"
#include "registry/RegistryState.h"
#include "reports/ReportsState.h"
#include "returns/IoppdFill.h"

#include <QAbstractItemModel>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra;
using core::DialogScript;
using kovra::Money;

namespace {

// Drives the main window through two payroll runs of four workers and follows one amount, the
// union dues, from the run lines to the recapitulation and the payment orders. Each data row
// starts its own program, and its two months share one database, so the second run is made with
// the first already closed. The expected sum is worked out from each line's stored gross, and
// every later output is compared with that sum. Differences are collected and reported at a
// month's end, while a failed precondition ends the row at once.
constexpr int kGodina = 2025;

using test::fondSati;
using test::iznos;
using test::procenat;
using test::Razlike;

// The C locale makes the point the decimal separator on any machine, so amounts here are written
// "12.50", not with the comma an operator types.
Money m(const char *t)
{
    return Money::parse(QString::fromLatin1(t), QLocale::c()).value();
}

// The membership flag serves twice: it is registered with the worker and later decides whether
// dues are expected on his line.
struct Radnik {
    const char *sifra;
    int status;
    const char *plata;
    bool clan;
};

// The test expects exactly four lines in each run, so a worker added here also needs that count
// changed.
const Radnik kRegistar[] = {
    {"0001", 1, "1200", true},    // member, some sick leave
    {"0002", 1, "900", false},    // not a member
    {"0003", 2, "800", true},     // newly employed member
    {"0005", 1, "3000", true},    // member above the progressive limit
};
const QString kBolovanje = QStringLiteral("0001");

QList<test::RadnikZaUpis> registar()
{
    QList<test::RadnikZaUpis> radnici;
    for (const Radnik &r : kRegistar)
        radnici.append({QString::fromLatin1(r.sifra), r.status, m(r.plata), QStringLiteral("001"), QStringLiteral("1"),
                        true, r.clan});
    return radnici;
}

} // namespace

class TstUnionDues : public QObject {
    Q_OBJECT
private:
    // One folder serves all the rows and is deleted with the test object, so files written by one
    // row are still there for the next.
    QTemporaryDir m_data;

private Q_SLOTS:
    // The program's state is global to the process, so each row begins by clearing it; the data
    // folder is set after the reset, not before.
    void init()
    {
        core::resetState();
        core::resetujOpcije();
        registry::resetState();
        reports::resetState();
        mainwin::resetujTekuciObracun();
        core::state().PutanjaPodataka = m_data.path();
        // The loan pass takes the union rate from the settings, so a file left by an earlier row
        // could move the dues away from the expected 1 %.
        QFile::remove(core::fajlPodesavanja());
        core::state().ImePrograma = QStringLiteral("Kovra");
    }
    // Qt Test calls this after every row, also one that failed halfway, so scripted answers do not
    // reach the next row.
    void cleanup()
    {
        DialogScript::stop();
        registry::resetState();
        core::resetState();
        core::resetujOpcije();
    }

    // Both recapitulation modes; a new database (no union code among the
    // rates) and one whose accountant added code "800" at 1 %.
    void twoMonths_data()
    {
        test::addEngineColumn();
        QTest::addColumn<bool>("izIoppda");
        QTest::addColumn<bool>("sifra800");
        // Four rows for each engine; the values follow the column order, first the return flag,
        // then the code 800 flag.
        for (test::Engine e : test::engines()) {
            test::newEngineRow("from the run lines", e) << false << false;
            test::newEngineRow("from the run lines, code 800 rated", e) << false << true;
            test::newEngineRow("from the return", e) << true << false;
            test::newEngineRow("from the return, code 800 rated", e) << true << true;
        }
    }
    void twoMonths();
};

void TstUnionDues::twoMonths()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, izIoppda);
    QFETCH(bool, sifra800);
    test::PokretanjePrograma program;
    // A Qt Test macro returns only from the function it stands in, so a start that reports false
    // has to be left here explicitly.
    if (!program.pokreniMjesec(engine, registar()))
        return;
    db::Connection &c = *core::plateConn();
    {
        const auto o = mainwin::postaviOpstinuPoslodavca(c, QStringLiteral("Podgorica"));
        QVERIFY2(o.poruka.isEmpty(), qPrintable(o.poruka));
    }
    if (sifra800) {
        // Codes are compared as text, so "018" qualifies and "150" does not. With no match MIN
        // gives null, which becomes an empty string and fails the next check.
        const QString opstina =
            c.scalar("SELECT MIN(Opstina) FROM Doprinosi WHERE Opstina < '100' AND Stopa <> 0").toString();
        QVERIFY(!opstina.isEmpty());
        c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa, Osnovica, bOsnovica, Iznos, ziro_rac) "
                  "VALUES (?, '800', 1, 'NETO', 0, 0, '520-441-13')",
                  {opstina});
    }
    core::opcije().bRekapitulacijaIzIOPPDa = izIoppda;

    DialogScript::start();
    DialogScript::answer(core::Odgovor::No, 5);   // statutory rate changes, when offered
    mainwin::FrmMain &w = *program.glavna();
    const QString gg = QString::number(kGodina);
    // Cut to 35 characters like the payees read from the orders below, so both sides compare
    // equal. An empty name would match orders with a blank payee, hence the check.
    const QString sindikatNaziv =
        c.scalar("SELECT Naziv FROM DoprinosiSifre WHERE Doprinos = '800'").toString().trimmed().left(35);
    QVERIFY(!sindikatNaziv.isEmpty());

    for (const int mesec : {3, 4}) {
        const QString mm = QStringLiteral("%1").arg(mesec, 2, 10, QLatin1Char('0'));
        const int fond = fondSati(kGodina, mesec);
        DialogScript::start();
        DialogScript::answer(core::Odgovor::No, 5);
        // Called twice: the first call gives a header to type into, the second makes the run and
        // its lines, so the run number is read only after the second.
        w.NoviObracun();
        QVERIFY(test::upisiMesecIPeriod(w, gg, mm));
        QVERIFY(test::upisiUZaglavlje(w, 8, QString::number(fond)));
        QVERIFY(test::upisiUZaglavlje(w, 9, QString::number(fond)));
        QVERIFY(test::upisiUZaglavlje(w, 4, QStringLiteral("250")));
        QVERIFY(test::upisiUZaglavlje(w, 15, gg));
        QVERIFY(test::upisiUZaglavlje(w, 14, mm));
        w.NoviObracun();
        const int broj = w.broj;
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {broj}).toInt(), 4LL);
        // The two entries together keep the month's full hours: March 2025 has 21 weekdays, 168
        // hours, so 40 are sick leave and 128 regular.
        QVERIFY(test::upisiUGrid(w, kBolovanje, QStringLiteral("Bolovanjedo60Sati"), 40));
        QVERIFY(test::upisiUGrid(w, kBolovanje, QStringLiteral("RedovanRadSati"), fond - 40));
        w.rs0->requery();
        w.rs0->moveLast();

        // The first month the clerk works the dues out at 1 % of the gross;
        // the next month only the loan pass runs.
        if (mesec == 3) {
            DialogScript::start();
            DialogScript::text(QStringLiteral("1"));
            DialogScript::answer(core::Odgovor::OK, 3);
            w.Korekcija(4);
        }
        // Runs in both months. In March it passes over dues the clerk has already booked, so
        // adding to them instead of keeping 1 % would show in the line check.
        const auto rate = loans::ObracunajRate(c, {broj, gg, mm}, loans::stopaSindikataIzPodesavanja(),
                                               core::opcije().cOsiguranje);
        QVERIFY(rate.poruke.isEmpty());

        // Filled after the dues are on the lines and before the close, and only in the mode that
        // recapitulates from the return.
        if (izIoppda) {
            const auto popuna = returns::PopuniIOPPD(c, gg, mm, false, broj, returns::pravilaPrograma());
            QVERIFY(popuna.zaglavlje > 0);
        }
        DialogScript::start();
        DialogScript::answer(core::Odgovor::No, 5);
        w.ZakljuciObracun();
        QCOMPARE(c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {broj}).toInt(), 1LL);

        Razlike r;
        const QString u = QStringLiteral("month %1: ").arg(mesec);
        // Each member's dues: 1 % of the line's gross, to the cent.
        Money zbir;
        {
            QHash<QString, bool> clan;
            for (const Radnik &x : kRegistar)
                clan.insert(QString::fromLatin1(x.sifra), x.clan);
            auto rs = c.query("SELECT Radnik, Bruto, Sindikat FROM Obracun WHERE Broj = ? ORDER BY Radnik", {broj});
            for (; !rs->eof(); rs->moveNext()) {
                const QString radnik = rs->value(0).toString().trimmed();
                // Rounded per line before adding: two lines of 100.40 give 1.00 each, 2.00
                // together, while 1 % of 200.80 would be 2.01. A worker not in the register counts
                // as no member.
                const Money ocek = clan.value(radnik) ? procenat(rs->value(1).toMoney(), Money::fromUnits(1)) : Money();
                // A zero gross would make zero dues look right.
                QVERIFY(rs->value(1).toMoney() > Money());
                r.uporedi(u + QStringLiteral("dues of line ") + radnik,
                          rs->value(2).isNullOrEmpty() ? Money() : rs->value(2).toMoney(), ocek);
                zbir += ocek;
            }
        }
        QVERIFY(zbir > Money());
        // The query names no run, so it has to be read while the table holds this month's
        // recapitulation alone.
        r.uporedi(u + QStringLiteral("recapitulation's union dues"), iznos(c, "SELECT SUM(Sindikat) FROM Rekap"), zbir);

        // The orders: the union's orders pay the lines' dues in the three
        // shares; nothing else pays union dues.
        const auto virmani = payorders::RegenerisiVirmane(c, broj);
        QVERIFY2(virmani.greske.isEmpty(), qPrintable(virmani.upozorenje()));
        // Compared again because writing the orders must leave the recapitulated dues unchanged.
        r.uporedi(u + QStringLiteral("recapitulation's union dues after the orders"),
                  iznos(c, "SELECT SUM(Sindikat) FROM Rekap"), zbir);
        Money clanarina, drugo;
        QHash<QString, Money> poSindikatu;
        {
            auto rs = c.query("SELECT Naz1, opis1, Iznos FROM Virman");
            for (; !rs->eof(); rs->moveNext()) {
                const QString primalac = rs->value(0).toString().trimmed().left(35);
                // The order's text decides first; only an order without the dues text is then
                // matched by payee, so no amount is counted in both sums.
                if (rs->value(1).toString().startsWith(QStringLiteral("sindikalna članarina"))) {
                    clanarina += rs->value(2).toMoney();
                    poSindikatu[primalac] += rs->value(2).toMoney();
                } else if (primalac == sindikatNaziv) {
                    drugo += rs->value(2).toMoney();
                }
            }
        }
        // The three unions' shares: 30 and 20 % to the cent, the largest
        // (50 %) the rest, so that the orders pay exactly what was withheld.
        auto udeo = [&](const char *procenatUdela) { return procenat(zbir, m(procenatUdela)); };
        r.uporedi(u + QStringLiteral("union orders"), clanarina, zbir);
        // A union without an order yields zero from the map and so appears as a difference.
        r.uporedi(u + QStringLiteral("union order 30 %"), poSindikatu.value(QStringLiteral("Sindikat turizma i ugost.")),
                  udeo("30"));
        r.uporedi(u + QStringLiteral("union order 20 %"), poSindikatu.value(QStringLiteral("REPUBLIČKI SINDIKAT")),
                  udeo("20"));
        r.uporedi(u + QStringLiteral("union order 50 %"), poSindikatu.value(QStringLiteral("SINDIKALNA ORG.")),
                  zbir - udeo("30") - udeo("20"));
        r.uporedi(u + QStringLiteral("union dues paid as a contribution"), drugo, Money());
        // Fails with all of the month's differences in one message; after a failure in March,
        // April is not run.
        QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QStringLiteral("\n"))));
    }
}

QTEST_MAIN(TstUnionDues)
#include "tst_union_dues.moc"
