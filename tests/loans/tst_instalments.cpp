// Loans on the database, on both engines: instalments charged over several
// runs with what is paid and what remains, the amount of one instalment at
// its edges, the union dues and insurance of the lines, a repeated pass, a
// deleted or reopened run, closing and archiving, renamed creditor and
// worker codes, the loan's status row, and the payment orders of the
// instalments paying exactly what the run deducted.

#include "PayrollFixture.h"
#include "PaymentOrderSetup.h"
#include "TestDb.h"

#include "core/Dnevnik.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "loans/Krediti.h"
#include "loans/ObracunRata.h"
#include "loans/schema/LoanTableSetup.h"
#include "mainwin/RunCycle.h"
#include "payorders/VirmaniObracuna.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/types/Error.h"
#include "recap/Rekapitulacija.h"
#include "registry/RegistryState.h"

#include <QtTest>

using namespace kovra;
using namespace kovra::loans;
using kovra::test::Engine;
using kovra::test::PayrollFixture;
using kovra::test::TestDb;
using kovra::test::iznos;

namespace {


// Adds a creditor for the loans of a test. The code is given in Latin-1 and the name in UTF-8, so
// names may carry local letters. Stopa is 0 unless given; virmani() passes -1 to have the
// creditor's instalments paid in one sum.
void kreditor(db::Connection &c, const char *sifra, const char *naziv, int stopa = 0)
{
    c.execute(QStringLiteral("INSERT INTO Kreditor (Kreditor, Naziv, Mesto, ZiroRacun, Stopa, Partija) "
                             "VALUES (?, ?, 'Podgorica', '520-441-13', ?, 'PK')"),
              {QString::fromLatin1(sifra), QString::fromUtf8(naziv), Money::fromUnits(stopa)});
}

// Adds an open loan (Zatvoren 0) dated 15 September 2024, the date that stanje() reads back as
// OdDatuma. Tip defaults to "A", the kind that is charged; an empty text stands for a loan with no
// kind. The statement takes the creditor before the worker, the reverse of the arguments here.
void kredit(db::Connection &c, int broj, const char *radnik, const char *iznosKredita, int brojRata, const char *rata,
            const char *tip = "A", const char *kred = "K1")
{
    c.execute(QStringLiteral("INSERT INTO Kredit (Kredit, Kreditor, Radnik, BrojRata, Datum, Iznos, Rata, Tip, Zatvoren) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)"),
              {broj, QString::fromLatin1(kred), QString::fromLatin1(radnik), brojRata, QDate(2024, 9, 15),
               iznos(iznosKredita), iznos(rata), QString::fromLatin1(tip)});
}

// Runs of the year after the fixture's two, lines copied from the open run.
void dodajObracun(db::Connection &c, int broj, const char *godina, const char *mesec)
{
    // The run is made open, and both dates are 5 January 2025 whichever month is asked for. Month
    // and year must agree with what run() returns for the same number, as the pass is given those.
    c.execute(QStringLiteral("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Zakljucen, Datum, DatumIsplate) "
                             "VALUES (?, ?, ?, ?, ?, 0, ?, ?)"),
              {broj, QString::fromLatin1(godina), QString::fromLatin1(mesec), QString::fromLatin1(godina),
               QString::fromLatin1(mesec), QDate(2025, 1, 5), QDate(2025, 1, 5)});
    // Copies the gross and net of the open run but not Obustave, Sindikat or Osiguranje, so that
    // the new run carries over no deductions. Call it before a test changes the nets of the open
    // run, or the changes are copied too.
    c.execute(QStringLiteral("INSERT INTO Obracun (Broj, Radnik, Rj, Status, Bruto, Neto) "
                             "SELECT ?, Radnik, Rj, Status, Bruto, Neto FROM Obracun WHERE Broj = ?"),
              {broj, PayrollFixture::openRun});
}

// Sets the gross of one line, the base from which the union dues are worked out.
void bruto(db::Connection &c, int broj, const char *radnik, const char *iznosBruto)
{
    c.execute(QStringLiteral("UPDATE Obracun SET Bruto = ? WHERE Broj = ? AND Radnik = ?"),
              {iznos(iznosBruto), broj, QString::fromLatin1(radnik)});
}

// Sets the net of one line, the limit for what can be withheld: an instalment is booked only if it
// fits in what is left of the net.
void neto(db::Connection &c, int broj, const char *radnik, const char *iznosNeto)
{
    c.execute(QStringLiteral("UPDATE Obracun SET Neto = ? WHERE Broj = ? AND Radnik = ?"),
              {iznos(iznosNeto), broj, QString::fromLatin1(radnik)});
}

// One row of Rate as the checks compare it. The number in rata counts down, so it tells how many
// instalments are still to come while the loan runs by its plan.
struct Red {
    int rata;
    Money iznos, ostatak;
    int obracun;
    QString mesec;
};

// Reads the instalments of a loan from the highest number to the lowest. As numbers count down,
// the first entry is the earliest one booked and last() is the newest, even when it was booked
// again for an old month.
QList<Red> rate(db::Connection &c, int k)
{
    QList<Red> out;
    auto rs = c.query(QStringLiteral("SELECT Rata, Iznos, Ostatak, Obracun, Mesec FROM Rate WHERE Kredit = ? ORDER BY Rata DESC"), {k});
    for (; !rs->eof(); rs->moveNext())
        out << Red{int(rs->value(0).toInt()), iznos(rs->value(1)), iznos(rs->value(2)), int(rs->value(3).toInt()),
                   rs->value(4).toString()};
    return out;
}

// Reads one amount from a worker's line. A column name cannot be bound as a parameter, so it is
// put into the statement text; pass only literal column names here, while the values stay bound.
Money linija(db::Connection &c, int broj, const char *radnik, const char *kolona)
{
    return iznos(c.scalar(QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = ? AND Radnik = ?").arg(QLatin1String(kolona)),
                          {broj, QString::fromLatin1(radnik)}));
}

// Gives the run with its year and month as ObracunajRate() takes it. Numbers 1 to 4 are known; for
// another number the map gives empty texts, so a test that adds a fifth run must extend the map.
ObracunZaRate run(int broj)
{
    static const QMap<int, QPair<QString, QString>> meseci = {
        {1, {"2024", "10"}}, {2, {"2024", "11"}}, {3, {"2024", "12"}}, {4, {"2025", "01"}}};
    return {broj, meseci.value(broj).first, meseci.value(broj).second};
}

// Shortens the messages of a pass to "kind:worker", in the order they were given. In the tests
// below kind 1 is a worker without a line in the run, 2 a net too small for the instalment, and 3
// union dues larger than what is left. Loans left out as inactive give no message here; they are
// only in izvestaj().
QStringList poruke(const IshodRata &i)
{
    QStringList out;
    for (const auto &p : i.poruke)
        out << QStringLiteral("%1:%2").arg(int(p.vrsta)).arg(p.radnik);
    return out;
}

} // namespace

// Each test builds its own database, so tests share no rows; the common state is the log caught in
// m_dnevnik and the global interceptor that fills it. The _data slots of the database tests supply
// the engine column, so such a test runs once for each engine, and a test returns early when no
// database could be created for its row.
class TestInstalments : public QObject {
    Q_OBJECT

    QStringList m_dnevnik;

private slots:
    // Qt Test calls this before every data row, so m_dnevnik holds only the entries of the current
    // row and last() cannot pick up an entry of an earlier one.
    void init()
    {
        m_dnevnik.clear();
        // Log entries are kept as "action: details", the form in which the tests compare them, for
        // example "Zatvaranje kredita: kredit 1".
        core::presretacDnevnika() = [this](const QString &d, const QString &i) { m_dnevnik << d + QLatin1String(": ") + i; };
    }
    // Runs after every data row, also after a failed check, so the next row starts without
    // leftovers.
    void cleanup()
    {
        registry::resetState();
        // The interceptor is global and its lambda holds this object's pointer, so it must be
        // taken out before the object goes.
        core::presretacDnevnika() = nullptr;
    }

    void radnikBezKljuca_data() { test::addEngineRows(); }
    void radnikBezKljuca();
    void stopa_data();
    void stopa();
    void stopaIzPodesavanja();
    void procenat_data();
    void procenat();

    void triMeseca_data() { test::addEngineRows(); }
    void triMeseca();
    void rata_data();
    void rata();
    void dvaKredita_data() { test::addEngineRows(); }
    void dvaKredita();
    void izostavljeni_data() { test::addEngineRows(); }
    void izostavljeni();
    void sindikat_data() { test::addEngineRows(); }
    void sindikat();
    void ponovo_data() { test::addEngineRows(); }
    void ponovo();
    void brisanjeIOtvaranje_data() { test::addEngineRows(); }
    void brisanjeIOtvaranje();
    void zatvaranjeIArhiva_data() { test::addEngineRows(); }
    void zatvaranjeIArhiva();
    void noveSifre_data() { test::addEngineRows(); }
    void noveSifre();
    void stanje_data() { test::addEngineRows(); }
    void stanje();
    void registar_data() { test::addEngineRows(); }
    void registar();
    void virmani_data() { test::addEngineRows(); }
    void virmani();
};

// ---------------------------------------------------------------- union dues rate

// The loan tables of an older database whose worker table has no key: made
// without the relation to it on both engines, so that loans can be entered.
void TestInstalments::radnikBezKljuca()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    // Radnik has neither a primary key nor a unique index here. A foreign key needs one on its
    // target: PostgreSQL refuses to create such a relation, and SQLite, with foreign keys on,
    // refuses later writes to the table that has it.
    c.execute(QStringLiteral("CREATE TABLE Radnik (Radnik VARCHAR(4), Prezime VARCHAR(30))"));
    c.execute(QStringLiteral("INSERT INTO Radnik (Radnik, Prezime) VALUES ('0001', 'Prvi')"));
    // The worker table must already exist at this point, since its missing key is what
    // ensureLoanTables() has to cope with.
    QVERIFY(ensureLoanTables(c));
    // Under a relation to the keyless table this insert would fail on SQLite, so it checks more
    // than that the tables were made.
    kredit(c, 1, "0001", "1200", 12, "100", "A", "001");
    // Run 0 marks an instalment that no payroll run has booked.
    c.execute(QStringLiteral("INSERT INTO Rate (Kredit, Rata, Mesec, Iznos, Ostatak, Obracun) VALUES (1, 1, '202411', 100, 1100, 0)"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Kredit WHERE Radnik = '0001'")).toInt(), 1LL);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Rate WHERE Kredit = 1")).toInt(), 1LL);
    // The relation of the instalments to their loan stays.
    QVERIFY_THROWS_EXCEPTION(kovra::Error, c.execute(QStringLiteral(
        "INSERT INTO Rate (Kredit, Rata, Mesec, Iznos, Ostatak, Obracun) VALUES (99, 1, '202411', 1, 0, 0)")));
}

// Point and comma are both taken as the decimal separator and outer blanks are ignored. Text with
// two separators is refused and not read as a thousands group, so "1.2,5" does not become 12.5 or
// 1.25.
void TestInstalments::stopa_data()
{
    QTest::addColumn<QString>("tekst");
    QTest::addColumn<QString>("stopa");   // empty: refused
    QTest::newRow("point") << "2.5" << "2.5";
    QTest::newRow("comma") << "2,5" << "2.5";
    QTest::newRow("whole") << "1" << "1";
    QTest::newRow("blanks") << " 1,25 " << "1.25";
    QTest::newRow("blank") << "  " << "";
    QTest::newRow("letters") << "dva" << "";
    QTest::newRow("number then letters") << "2x" << "";
    QTest::newRow("two separators") << "1.2,5" << "";
    QTest::newRow("negative") << "-1" << "";
}

// The expected rate is parsed in the C locale, so that "2.5" means the same whatever the locale of
// the machine. Refusal shows as an empty result, not as a rate of zero.
void TestInstalments::stopa()
{
    QFETCH(QString, tekst);
    QFETCH(QString, stopa);
    const auto s = procitajStopuSindikata(tekst);
    if (stopa.isEmpty())
        QVERIFY(!s);
    else
        QCOMPARE(s, Money::parse(stopa, QLocale::c()));
}

// The same setting is written three times, each write replacing the last, so the order of the
// steps matters. It needs no database and therefore has no engine rows.
void TestInstalments::stopaIzPodesavanja()
{
    core::IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Sindikat"), QStringLiteral("Stopa"), Value(QStringLiteral("2,5")));
    QCOMPARE(stopaSindikataIzPodesavanja(), iznos("2.5"));
    core::IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Sindikat"), QStringLiteral("Stopa"), Value(QStringLiteral("pet")));
    // Text that is not a number raises an error and does not fall back to the default; only a
    // blank setting does that.
    QVERIFY_THROWS_EXCEPTION(kovra::Error, stopaSindikataIzPodesavanja());
    // A missing value is 1 % and is written back.
    core::IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Sindikat"), QStringLiteral("Stopa"), Value(QStringLiteral(" ")));
    QCOMPARE(stopaSindikataIzPodesavanja(), Money::fromUnits(1));
    // The "1" comes from the read just above, which stored the default in place of the blank.
    QCOMPARE(core::IniPodesavanje(QStringLiteral("GET"), QStringLiteral("Sindikat"), QStringLiteral("Stopa")), QStringLiteral("1"));
}

void TestInstalments::procenat_data()
{
    QTest::addColumn<QString>("osnova");
    QTest::addColumn<QString>("procenat");
    QTest::addColumn<QString>("iznos");
    QTest::newRow("plain") << "868.00" << "1" << "8.68";
    QTest::newRow("half down to even") << "12.50" << "1" << "0.12";
    QTest::newRow("half up to even") << "13.50" << "1" << "0.14";
    QTest::newRow("above half") << "12.51" << "1" << "0.13";
    // Shows that the percentage is used in full: were 1.125 % first cut to the fraction 0.0112,
    // the result would be 11.20.
    QTest::newRow("fraction of a percent") << "1000.00" << "1.125" << "11.25";
    QTest::newRow("tiny remainder is not a half") << "100.0001" << "0.5" << "0.50";
    QTest::newRow("zero") << "0" << "2.5" << "0.00";
}

void TestInstalments::procenat()
{
    QFETCH(QString, osnova);
    QFETCH(QString, procenat);
    QFETCH(QString, iznos);
    // The parsed value is taken without a check, so every text in the data rows must be a valid
    // number with a decimal point.
    const auto p = [](const QString &s) { return *Money::parse(s, QLocale::c()); };
    QCOMPARE(procenatIznosa(p(osnova), p(procenat)), p(iznos));
}

// ---------------------------------------------------------------- instalments

void TestInstalments::triMeseca()
{
    QFETCH(Engine, engine);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    kreditor(c, "K1", "Banka");
    // Three instalments of 333.33 make only 999.99. The last one has to take up the missing cent,
    // or 0.01 would stay as a debt.
    kredit(c, 1, "0001", "1000", 3, "333.33");
    // Runs 3 and 4 are added to the two of the fixture; the fourth comes after the last instalment
    // and shows that a paid loan stops.
    dodajObracun(c, 3, "2024", "12");
    dodajObracun(c, 4, "2025", "01");

    const char *ocekivano[] = {"333.33", "333.33", "333.34"};
    Money placeno;
    for (int broj = 1; broj <= 3; ++broj) {
        // Runs are charged in order of time, as each pass works out the rest from the instalments
        // booked so far.
        const IshodRata i = ObracunajRate(c, run(broj), Money::fromUnits(1), Money());
        QVERIFY2(i.poruke.isEmpty(), qPrintable(poruke(i).join(',')));
        // The field rata of the result is the number of instalments booked by the pass, not an
        // amount.
        QCOMPARE(i.rata, 1);
        placeno += iznos(ocekivano[broj - 1]);
        QCOMPARE(linija(c, broj, "0001", "Obustave"), iznos(ocekivano[broj - 1]));
        QCOMPARE(linija(c, broj, "0002", "Obustave"), Money());
        // The last argument chooses between current and archived instalments; false counts the
        // current ones.
        QCOMPARE(placenoKredita(c, 1, false), placeno);
    }
    const QList<Red> r = rate(c, 1);
    QCOMPARE(r.size(), 3);
    const char *ostatak[] = {"666.67", "333.34", "0"};
    // The month is stored as two digits of the month followed by the year, so October 2024 is
    // "102024". Such texts do not sort by time.
    const char *mesec[] = {"102024", "112024", "122024"};
    for (int i = 0; i < 3; ++i) {
        // The first instalment of a loan with BrojRata 3 has the number 2 and the last has 0.
        QCOMPARE(r[i].rata, 2 - i);
        QCOMPARE(r[i].iznos, iznos(ocekivano[i]));
        QCOMPARE(r[i].ostatak, iznos(ostatak[i]));
        QCOMPARE(r[i].obracun, i + 1);
        QCOMPARE(r[i].mesec, QString::fromLatin1(mesec[i]));
    }
    QCOMPARE(placeno, iznos("1000"));

    // Paid off: the fourth month charges nothing and says nothing.
    const IshodRata cetvrti = ObracunajRate(c, run(4), Money::fromUnits(1), Money());
    QCOMPARE(cetvrti.rata, 0);
    QVERIFY(cetvrti.poruke.isEmpty());
    QCOMPARE(linija(c, 4, "0001", "Obustave"), Money());
    QCOMPARE(rate(c, 1).size(), 3);
    // The fourth pass still writes its log entry, with a count of zero, although it booked
    // nothing.
    QVERIFY(m_dnevnik.last().startsWith(QStringLiteral("Obračun rata kredita: obračun 4 (01.2025): 0 rata")));
}

void TestInstalments::rata_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("iznosKredita");
    QTest::addColumn<QString>("redovna");
    QTest::addColumn<QString>("placenoRanije");   // one earlier instalment, numbered 4 of 5
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("netoLinije");
    QTest::addColumn<QString>("naplaceno");        // empty: no row
    QTest::addColumn<int>("poruka");               // 0 none
    // The order of the fields must match the columns declared above, since the values are streamed
    // in that order.
    struct R { const char *ime, *iznos, *rata, *ranije, *tip, *neto, *naplaceno; int poruka; };
    const R redovi[] = {
        {"regular", "1000", "333.33", "0", "A", "868", "333.33", 0},
        {"rest within 1.00 of the instalment", "1000", "333.33", "666.00", "A", "868", "334.00", 0},
        {"difference of exactly 1.00 keeps the instalment", "1000", "333.33", "665.67", "A", "868", "333.33", 0},
        {"rest smaller than the instalment", "1000", "333.33", "900", "A", "868", "100.00", 0},
        {"net pay exactly covers it", "1000", "333.33", "0", "A", "333.33", "333.33", 0},
        {"net pay a cent short", "1000", "333.33", "0", "A", "333.32", "", 2},
        {"no instalment amount: zero row", "1000", "0", "0", "A", "868", "0.00", 0},
        {"inactive kind", "1000", "333.33", "0", "B", "868", "", 0},
        {"no kind", "1000", "333.33", "0", "", "868", "", 0},
        {"kind in small letters", "1000", "333.33", "0", "a", "868", "", 0},
    };
    // The rows are made here and not by addEngineRows(), because every case has to be crossed with
    // both engines. The engine goes into the row name to keep the names distinct.
    for (Engine e : {Engine::Sqlite, Engine::Postgres})
        for (const R &r : redovi)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(e == Engine::Sqlite ? "sqlite" : "pg", r.ime)))
                << e << r.iznos << r.rata << r.ranije << r.tip << r.neto << r.naplaceno << r.poruka;
}

void TestInstalments::rata()
{
    QFETCH(Engine, engine);
    QFETCH(QString, iznosKredita);
    QFETCH(QString, redovna);
    QFETCH(QString, placenoRanije);
    QFETCH(QString, tip);
    QFETCH(QString, netoLinije);
    QFETCH(QString, naplaceno);
    QFETCH(int, poruka);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    kreditor(c, "K1", "Banka");
    // The helpers take plain character pointers. Named arrays keep the bytes alive, as the loan
    // amount is used again after the insert.
    const QByteArray iz = iznosKredita.toLatin1(), ra = redovna.toLatin1(), ti = tip.toLatin1(), ne = netoLinije.toLatin1();
    kredit(c, 7, "0002", iz.constData(), 5, ra.constData(), ti.constData());
    const Money ranije = iznos(placenoRanije.toLatin1().constData());
    // The earlier instalment is booked under run 0, so it lowers the debt without being taken for
    // one of the run under test. Zero means that there was none, and then no row is made.
    if (!ranije.isZero())
        c.execute(QStringLiteral("INSERT INTO Rate (Kredit, Rata, Mesec, Iznos, Ostatak, Obracun) VALUES (7, 4, '092024', ?, ?, 0)"),
                  {ranije, iznos(iz.constData()) - ranije});
    neto(c, 2, "0002", ne.constData());

    // Dues and insurance are zero, so that the instalment alone decides what is withheld and which
    // message appears.
    const IshodRata i = ObracunajRate(c, run(2), Money(), Money());
    const QList<Red> r = rate(c, 7);
    // Keeps only what this pass booked, leaving out the instalment from before.
    const QList<Red> ovaj = [&] {
        QList<Red> o;
        for (const Red &x : r)
            if (x.obracun == 2)
                o << x;
        return o;
    }();
    if (naplaceno.isEmpty()) {
        QVERIFY(ovaj.isEmpty());
        QCOMPARE(linija(c, 2, "0002", "Obustave"), Money());
    } else {
        QCOMPARE(ovaj.size(), 1);
        const Money n = iznos(naplaceno.toLatin1().constData());
        QCOMPARE(ovaj[0].iznos, n);
        // A new instalment takes the number below the lowest one present: 3 after the earlier 4,
        // or 4 for the first of five.
        QCOMPARE(ovaj[0].rata, ranije.isZero() ? 4 : 3);
        // The rest is written after this instalment is taken off: 1000 - 666.00 - 334.00 is 0, and
        // 1000 - 665.67 - 333.33 is 1.00.
        QCOMPARE(ovaj[0].ostatak, iznos(iz.constData()) - ranije - n);
        QCOMPARE(linija(c, 2, "0002", "Obustave"), n);
    }
    QCOMPARE(poruke(i), poruka ? QStringList{QStringLiteral("%1:0002").arg(poruka)} : QStringList());
}

void TestInstalments::dvaKredita()
{
    QFETCH(Engine, engine);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    kreditor(c, "K1", "Banka");
    // Worker 0001 nets 500: the older loan (300) is charged, the second (250)
    // no longer fits; worker 0009 has no line in the run.
    kredit(c, 11, "0001", "3000", 10, "300");
    // After the 300 only 200 of the net remains, so the limit is what earlier loans of the worker
    // have left and not the full net.
    kredit(c, 12, "0001", "2500", 10, "250");
    kredit(c, 13, "0003", "1200", 12, "100");
    c.execute(QStringLiteral("INSERT INTO Radnik (Radnik, Prezime, Ime) VALUES ('0009', 'Bez', 'Obracuna')"));
    kredit(c, 14, "0009", "500", 5, "100");
    neto(c, 2, "0001", "500");
    const IshodRata i = ObracunajRate(c, run(2), Money(), Money());
    // Messages follow the loans, 12 and then 14, so worker 0001 with kind 2 comes before worker
    // 0009 with kind 1.
    QCOMPARE(poruke(i), (QStringList{"2:0001", "1:0009"}));
    QCOMPARE(i.rata, 2);
    // Loan 11 with 300 and loan 13 with 100; the skipped loans add nothing to the total.
    QCOMPARE(i.ukupno, iznos("400"));
    QCOMPARE(rate(c, 11).size(), 1);
    QCOMPARE(rate(c, 12).size(), 0);
    QCOMPARE(rate(c, 14).size(), 0);
    QCOMPARE(linija(c, 2, "0001", "Obustave"), iznos("300"));
    QCOMPARE(linija(c, 2, "0003", "Obustave"), iznos("100"));
    // The run deducts exactly what its instalments charge.
    QCOMPARE(iznos(c.scalar(QStringLiteral("SELECT SUM(Obustave) FROM Obracun WHERE Broj = 2"))),
             iznos(c.scalar(QStringLiteral("SELECT SUM(Iznos) FROM Rate WHERE Obracun = 2"))));
    // The two sums compared above would also agree if both were wrong alike, so the total is fixed
    // to 400 as well.
    QCOMPARE(iznos(c.scalar(QStringLiteral("SELECT SUM(Obustave) FROM Obracun WHERE Broj = 2"))), iznos("400"));
    // The other run is left alone.
    QCOMPARE(iznos(c.scalar(QStringLiteral("SELECT SUM(Obustave) FROM Obracun WHERE Broj = 1"))), Money());
}

// A loan typed without "A" is not charged, and the pass says so: how many
// instalments it booked and every loan it left out with the reason; each
// loan keeps its remaining debt as its amount less what was charged.
void TestInstalments::izostavljeni()
{
    QFETCH(Engine, engine);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    kreditor(c, "K1", "Banka");
    // As a new row of the register leaves it: no type at all.
    c.execute(QStringLiteral("INSERT INTO Kredit (Kredit, Kreditor, Radnik, BrojRata, Datum, Iznos, Rata, Zatvoren) "
                             "VALUES (3, 'K1', '0001', 12, ?, 600, 50, 0)"),
              {QDate(2024, 10, 1)});

    const IshodRata prvi = ObracunajRate(c, run(2), Money(), Money());
    QCOMPARE(prvi.rata, 0);
    QCOMPARE(prvi.izvestaj(), QStringLiteral("Završena obrada kredita\n\nNije obračunata nijedna rata.\n\n"
                                             "Izostavljeni krediti (1):\n"
                                             "Kredit 3 (Petrović): nije aktivan — upišite A u kolonu Tip"));
    // The log writes amounts with a decimal point, while the report shown to the user has a comma,
    // as in "50,00" below.
    QVERIFY(m_dnevnik.last().endsWith(QStringLiteral(": 0 rata, ukupno 0.00, izostavljeno kredita 1")));
    // The remaining debt is written to the loan itself even when the pass leaves the loan out.
    QCOMPARE(iznos(c.scalar(QStringLiteral("SELECT Ostatak FROM Kredit WHERE Kredit = 3"))), iznos("600"));

    // Typed "A" it is charged; others are left out for their reasons, a
    // closed loan is not mentioned.
    c.execute(QStringLiteral("UPDATE Kredit SET Tip = 'A' WHERE Kredit = 3"));
    // An empty kind is treated like the missing one of loan 3 above: the loan is inactive and is
    // reported.
    kredit(c, 4, "0002", "300", 3, "100", "");
    c.execute(QStringLiteral("INSERT INTO Radnik (Radnik, Prezime, Ime) VALUES ('0009', 'Bez', 'Obracuna')"));
    kredit(c, 5, "0009", "500", 5, "100");
    kredit(c, 6, "0003", "90000", 2, "45000");
    // This loan is both without a kind and closed. Being closed decides, so it is absent from the
    // report and is not listed as inactive.
    kredit(c, 7, "0004", "100", 1, "100", "");
    c.execute(QStringLiteral("UPDATE Kredit SET Zatvoren = 1 WHERE Kredit = 7"));
    // The same run is passed over a second time; loan 3 is now charged in it because its kind was
    // changed in between.
    const IshodRata drugi = ObracunajRate(c, run(2), Money(), Money());
    QCOMPARE(drugi.rata, 1);
    QCOMPARE(drugi.ukupno, iznos("50"));
    QCOMPARE(drugi.izvestaj(),
             QStringLiteral("Završena obrada kredita\n\nObračunato rata: 1, ukupno 50,00.\n\n"
                            "Izostavljeni krediti (3):\n"
                            "Kredit 4 (Vuković): nije aktivan — upišite A u kolonu Tip\n"
                            "Kredit 5 (Bez): radnik 0009 nema obračun, rata je preskočena\n"
                            "Kredit 6 (Novak): neto plata radnika 0003 je manja od rate, rata je preskočena"));
    // The remaining debts: 600 - 50 for the loan charged, the whole amount
    // for the others.
    const char *ostatak[][2] = {{"3", "550"}, {"4", "300"}, {"5", "500"}, {"6", "90000"}};
    // Loan 3 gets 600 - 50 = 550. The others show that an omitted loan has its whole amount as the
    // rest and not an empty value.
    for (const auto &o : ostatak)
        QCOMPARE(iznos(c.scalar(QStringLiteral("SELECT Ostatak FROM Kredit WHERE Kredit = ?"), {QString::fromLatin1(o[0]).toInt()})),
                 iznos(o[1]));
    QCOMPARE(rate(c, 3).size(), 1);
    QCOMPARE(rate(c, 4).size(), 0);
}

void TestInstalments::sindikat()
{
    QFETCH(Engine, engine);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    kreditor(c, "K1", "Banka");
    // 0001 member, gross 1000.00, net 868.00; 0002 member, gross 600.00,
    // with a loan leaving 5.00; 0003 not a member; 0004 member with no net
    // pay; 0008 a line without a worker. The dues are a share of the gross,
    // as the dues command of the run window gives them.
    c.execute(QStringLiteral("UPDATE Radnik SET Sindikat = 1 WHERE Radnik IN ('0001', '0002', '0004')"));
    neto(c, 2, "0001", "868");
    neto(c, 2, "0002", "405");
    neto(c, 2, "0004", "0");
    bruto(c, 2, "0001", "1000");
    bruto(c, 2, "0002", "600");
    kredit(c, 21, "0002", "4000", 10, "400");
    // Marks every line with values that the pass would not give by itself, so that a line left
    // untouched (3 and 7) can be told from one set to zero.
    c.execute(QStringLiteral("UPDATE Obracun SET Sindikat = 3, Osiguranje = 7 WHERE Broj = 2"));
    // Worker 0008 has no row in Radnik, so membership cannot be found for this line.
    c.execute(QStringLiteral("INSERT INTO Obracun (Broj, Radnik, Neto, Sindikat, Osiguranje) VALUES (2, '0008', 100, 3, 7)"));

    // 2.5 % of 1000.00 is 25.00 (of the net 868.00 it would be 21.70); of
    // 600.00 it is 15.00, more than the 5.00 left.
    const IshodRata i = ObracunajRate(c, run(2), iznos("2.5"), iznos("4.5"));
    QCOMPARE(poruke(i), QStringList{"3:0002"});
    QCOMPARE(linija(c, 2, "0001", "Sindikat"), iznos("25.00"));
    QCOMPARE(linija(c, 2, "0001", "Osiguranje"), iznos("4.5"));
    // Dues that do not fit are not taken in part, and the insurance is cleared along with them.
    QCOMPARE(linija(c, 2, "0002", "Sindikat"), Money());
    QCOMPARE(linija(c, 2, "0002", "Osiguranje"), Money());
    // The loan is served first: its 400 stays withheld and the dues must fit in the remaining
    // 5.00.
    QCOMPARE(linija(c, 2, "0002", "Obustave"), iznos("400"));
    QCOMPARE(linija(c, 2, "0003", "Sindikat"), Money());
    QCOMPARE(linija(c, 2, "0003", "Osiguranje"), Money());
    QCOMPARE(linija(c, 2, "0004", "Sindikat"), iznos("3"));          // no net pay: untouched
    QCOMPARE(linija(c, 2, "0004", "Osiguranje"), iznos("7"));
    QCOMPARE(linija(c, 2, "0008", "Sindikat"), Money());         // unknown worker: dues off,
    QCOMPARE(linija(c, 2, "0008", "Osiguranje"), iznos("7"));        // insurance kept

    // Dues exactly equal to what is left are deducted: 5.00 left of 405.00 - 400.00.
    neto(c, 2, "0002", "405");
    bruto(c, 2, "0002", "406.60");
    // The pass over the same run replaces the instalment of 400 booked before. Were it added to,
    // 0002 would have no 5.00 left for the dues.
    const IshodRata j = ObracunajRate(c, run(2), iznos("1.234567"), iznos("4.5"));
    QVERIFY(j.poruke.isEmpty());
    // The rate is held to four decimals of a fraction, 0.0123:
    // 406.60 x 0.0123 = 5.00118 -> 5.00 (at 1.2346 % it would be 5.02, more
    // than is left).
    QCOMPARE(linija(c, 2, "0002", "Sindikat"), iznos("5.00"));
    QCOMPARE(linija(c, 2, "0002", "Osiguranje"), iznos("4.5"));

    // Membership is read when the pass runs.
    c.execute(QStringLiteral("UPDATE Radnik SET Sindikat = 0 WHERE Radnik = '0001'"));
    ObracunajRate(c, run(2), iznos("2.5"), iznos("4.5"));
    // The dues and insurance written by the pass before are cleared once the worker is no longer a
    // member.
    QCOMPARE(linija(c, 2, "0001", "Sindikat"), Money());
    QCOMPARE(linija(c, 2, "0001", "Osiguranje"), Money());
}

// A second pass over the latest run must give the same rows with the same numbers: the run's own
// instalment is replaced, and the number below the remaining ones is the one it had.
void TestInstalments::ponovo()
{
    QFETCH(Engine, engine);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    kreditor(c, "K1", "Banka");
    kredit(c, 1, "0001", "1000", 3, "333.33");
    kredit(c, 2, "0002", "600", 6, "100");
    ObracunajRate(c, run(1), Money(), Money());
    ObracunajRate(c, run(2), Money(), Money());
    // Takes Rate and the deductions of every run as text, in a fixed order, so that two states can
    // be compared as lists. It covers run 1 too, which the repeated pass must leave alone.
    const auto snimak = [&] {
        QStringList s;
        auto rs = c.query(QStringLiteral("SELECT Kredit, Rata, Mesec, Iznos, Ostatak, Obracun FROM Rate ORDER BY Kredit, Rata"));
        for (; !rs->eof(); rs->moveNext())
            s << QStringLiteral("%1|%2|%3|%4|%5|%6").arg(rs->value(0).toInt()).arg(rs->value(1).toInt())
                     .arg(rs->value(2).toString(), iznos(rs->value(3)).format(), iznos(rs->value(4)).format())
                     .arg(rs->value(5).toInt());
        auto l = c.query(QStringLiteral("SELECT Broj, Radnik, Obustave FROM Obracun ORDER BY Broj, Radnik"));
        for (; !l->eof(); l->moveNext())
            s << QStringLiteral("%1|%2|%3").arg(l->value(0).toInt()).arg(l->value(1).toString(), iznos(l->value(2)).format());
        return s;
    };
    const QStringList prvi = snimak();
    ObracunajRate(c, run(2), Money(), Money());
    QCOMPARE(snimak(), prvi);
    // The second of three instalments has the number 1 and leaves 1000 - 666.66 = 333.34.
    QVERIFY(prvi.contains(QStringLiteral("1|1|112024|333.33|333.34|2")));
    // With six instalments planned the numbers start at 5, so November has 4, and 600 - 200 leaves
    // 400.
    QVERIFY(prvi.contains(QStringLiteral("2|4|112024|100.00|400.00|2")));
}

void TestInstalments::brisanjeIOtvaranje()
{
    QFETCH(Engine, engine);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    kreditor(c, "K1", "Banka");
    kredit(c, 1, "0001", "1000", 3, "333.33");
    dodajObracun(c, 3, "2024", "12");
    // All three months are charged, so the loan is fully paid before any run is deleted or
    // reopened.
    for (int broj = 1; broj <= 3; ++broj)
        ObracunajRate(c, run(broj), Money(), Money());
    QCOMPARE(placenoKredita(c, 1, false), iznos("1000"));

    // Deleting the December run gives its instalment back to the loan: a new
    // December run charges it again, with the same number.
    QVERIFY(mainwin::BrisiObracun(c, 3));
    QCOMPARE(rate(c, 1).size(), 2);
    QCOMPARE(placenoKredita(c, 1, false), iznos("666.66"));
    // The run number 3 is free again after the deletion and is used anew, with its lines copied
    // afresh.
    dodajObracun(c, 3, "2024", "12");
    ObracunajRate(c, run(3), Money(), Money());
    QCOMPARE(rate(c, 1).size(), 3);
    // Number 0 is free again, since the lowest one left after the deletion is 1.
    QCOMPARE(rate(c, 1).last().rata, 0);
    QCOMPARE(rate(c, 1).last().iznos, iznos("333.34"));

    // The closed October run reopened and charged again keeps its instalment.
    QCOMPARE(mainwin::OtvoriZakljuceni(c, 1), mainwin::StanjeZakljucka::Otvoren);
    ObracunajRate(c, run(1), Money(), Money());
    const QList<Red> r = rate(c, 1);
    QCOMPARE(r.size(), 3);
    // The rows are ordered by number and not by month, so the October instalment now stands last.
    QCOMPARE(r.last().obracun, 1);
    // November and December hold 333.33 + 333.34 = 666.67, which leaves 333.33 for October, equal
    // to the regular instalment.
    QCOMPARE(r.last().iznos, iznos("333.33"));
    QCOMPARE(r.last().ostatak, Money());
    QCOMPARE(linija(c, 1, "0001", "Obustave"), iznos("333.33"));
    QCOMPARE(placenoKredita(c, 1, false), iznos("1000"));
    // Numbers are never repeated: the re-charged October instalment takes the
    // number below the lowest one.
    QCOMPARE(r.last().rata, -1);
}

void TestInstalments::zatvaranjeIArhiva()
{
    QFETCH(Engine, engine);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    kreditor(c, "K1", "Banka");
    kredit(c, 1, "0001", "600", 2, "300");
    kredit(c, 2, "0002", "600", 2, "300");
    // Two passes of 300 book two instalments for each loan, so both have rows that archiving could
    // move.
    ObracunajRate(c, run(1), Money(), Money());
    ObracunajRate(c, run(2), Money(), Money());

    // An open loan is not archived.
    QVERIFY(!ArhivirajKredit(c, 1));
    // The call switches the loan between open and closed and returns the new state, true for
    // closed. It is therefore not harmless to repeat: a second call opens the loan again.
    QVERIFY(zatvoriIliOtvoriKredit(c, 1));
    QVERIFY(m_dnevnik.contains(QStringLiteral("Zatvaranje kredita: kredit 1")));
    // A closed loan is not charged.
    dodajObracun(c, 3, "2024", "12");
    // A further loan of the same worker shows that the pass did reach the worker, while loan 1
    // kept its two instalments.
    kredit(c, 3, "0001", "100", 1, "100");
    ObracunajRate(c, run(3), Money(), Money());
    QCOMPARE(rate(c, 1).size(), 2);
    QCOMPARE(rate(c, 3).size(), 1);

    QVERIFY(ArhivirajKredit(c, 1));
    QVERIFY(m_dnevnik.contains(QStringLiteral("Prepis kredita u arhivu: kredit 1")));
    QCOMPARE(c.scalar(QStringLiteral("SELECT Arhiva FROM Kredit WHERE Kredit = 1")).toInt(), 1);
    // Archiving marks the loan and its instalments together; nothing is deleted. The next check
    // makes sure that the instalments of other loans keep their mark at 0.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Rate WHERE Kredit = 1 AND Arhiva = 1")).toInt(), 2);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Rate WHERE Kredit <> 1 AND Arhiva <> 0")).toInt(), 0);
    QVERIFY(!ArhivirajKredit(c, 1));   // already there
    // With true only archived instalments are summed, so loan 2, which is paid but not archived,
    // gives zero.
    QCOMPARE(placenoKredita(c, 1, true), iznos("600"));
    QCOMPARE(placenoKredita(c, 2, true), Money());

    // Lists loan numbers in the order of the register. The first field of the filter selects
    // either current or archived loans, and the empty creditor and worker set no limit.
    const auto kodovi = [&](bool arhiva) {
        QList<int> k;
        auto rs = otvoriKredite(c, {arhiva, {}, {}});
        for (; !rs->eof(); rs->moveNext())
            k << int(rs->value(QStringLiteral("Kredit")).toInt());
        return k;
    };
    // The worker comes before the loan number in the order, so loan 3 of worker 0001 precedes loan
    // 2 of worker 0002.
    QCOMPARE(kodovi(false), (QList<int>{3, 2}));
    QCOMPARE(kodovi(true), QList<int>{1});

    // Reopening: the loan is open again (and charged by the next pass).
    QVERIFY(zatvoriIliOtvoriKredit(c, 2));
    QVERIFY(!zatvoriIliOtvoriKredit(c, 2));
    QVERIFY(m_dnevnik.contains(QStringLiteral("Otvaranje kredita: kredit 2")));
    // An unknown loan number raises an error, so it cannot be mistaken for a loan that was just
    // opened.
    QVERIFY_THROWS_EXCEPTION(kovra::Error, zatvoriIliOtvoriKredit(c, 99));
}

void TestInstalments::noveSifre()
{
    QFETCH(Engine, engine);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    kreditor(c, "K1", "Banka");
    kredit(c, 1, "0001", "600", 2, "300");
    kredit(c, 2, "0002", "600", 2, "300");
    // The loans are not updated by the test: the relation has to carry a new code over to them,
    // for creditors here and for workers below.
    c.execute(QStringLiteral("UPDATE Kreditor SET Kreditor = 'K9' WHERE Kreditor = 'K1'"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Kredit WHERE Kreditor = 'K9'")).toInt(), 2);
    c.execute(QStringLiteral("UPDATE Radnik SET Radnik = '0101' WHERE Radnik = '0001'"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT Radnik FROM Kredit WHERE Kredit = 1")).toString(), QStringLiteral("0101"));
    // A creditor or worker that still has loans is not deleted.
    QVERIFY_THROWS_EXCEPTION(kovra::Error, c.execute(QStringLiteral("DELETE FROM Kreditor WHERE Kreditor = 'K9'")));
    QVERIFY_THROWS_EXCEPTION(kovra::Error, c.execute(QStringLiteral("DELETE FROM Radnik WHERE Radnik = '0002'")));
    // Deleting a loan deletes its instalments.
    ObracunajRate(c, run(2), Money(), Money());
    // Makes sure there is an instalment to delete; otherwise the count of zero below would prove
    // nothing.
    QCOMPARE(rate(c, 2).size(), 1);
    c.execute(QStringLiteral("DELETE FROM Kredit WHERE Kredit = 2"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Rate WHERE Kredit = 2")).toInt(), 0);
}

void TestInstalments::stanje()
{
    QFETCH(Engine, engine);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    kreditor(c, "K1", "Banka Test");
    kredit(c, 1, "0001", "1000", 3, "333.33");
    kredit(c, 2, "0002", "500", 5, "100");
    ObracunajRate(c, run(1), Money(), Money());
    ObracunajRate(c, run(2), Money(), Money());

    auto s = stanjeKredita(c, 1);
    QVERIFY(!s->eof());
    QCOMPARE(s->value(QStringLiteral("NazivKreditora")).toString(), QStringLiteral("Banka Test"));
    QCOMPARE(s->value(QStringLiteral("PrezimeIme")).toString(), QStringLiteral("Petrović Marko"));
    // The start date is the one that kredit() gives to every loan.
    QCOMPARE(s->value(QStringLiteral("OdDatuma")).toDate(), QDate(2024, 9, 15));
    QCOMPARE(iznos(s->value(QStringLiteral("IznosKredita"))), iznos("1000"));
    QCOMPARE(s->value(QStringLiteral("BrojRata")).toInt(), 3);
    QCOMPARE(iznos(s->value(QStringLiteral("IznosRate"))), iznos("333.33"));
    QCOMPARE(iznos(s->value(QStringLiteral("Placeno"))), iznos("666.66"));
    QCOMPARE(iznos(s->value(QStringLiteral("OstatakDuga"))), iznos("333.34"));
    // Two of the three planned instalments are booked, which leaves one.
    QCOMPARE(s->value(QStringLiteral("PreostaloRata")).toInt(), 1);

    // A loan without instalments: paid, rest and instalments left are empty.
    c.execute(QStringLiteral("DELETE FROM Rate WHERE Kredit = 2"));
    // The loan still has its row in the result although it has no instalments; only the amounts
    // derived from them are empty, not zero.
    s = stanjeKredita(c, 2);
    QVERIFY(!s->eof());
    QVERIFY(s->value(QStringLiteral("Placeno")).isNullOrEmpty());
    QVERIFY(s->value(QStringLiteral("OstatakDuga")).isNullOrEmpty());
    QVERIFY(s->value(QStringLiteral("PreostaloRata")).isNullOrEmpty());
    QCOMPARE(s->value(QStringLiteral("PrezimeIme")).toString(), QStringLiteral("Vuković Ana"));
    // No such loan: no row.
    QVERIFY(stanjeKredita(c, 99)->eof());
}

void TestInstalments::registar()
{
    QFETCH(Engine, engine);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    kreditor(c, "K1", "Banka");
    kreditor(c, "K'2", "Sindikat");
    // The loans are entered as 5, 3, 4, so that the order seen below comes from the query and not
    // from the order of entry.
    kredit(c, 5, "0002", "600", 2, "300");
    kredit(c, 3, "0001", "600", 2, "300", "A", "K'2");
    kredit(c, 4, "0001", "600", 2, "300");
    // The next number is one above the highest, 5, and not above 4, which was entered last.
    QCOMPARE(SledeciKredit(c), 6);
    // Lists "loan worker surname" for a filter of archive flag, creditor and worker. When both
    // codes are given the creditor decides: K'2 with worker 0002 lists loan 3, which belongs to
    // worker 0001.
    const auto lista = [&](const FilterKredita &f) {
        QStringList k;
        auto rs = otvoriKredite(c, f);
        for (; !rs->eof(); rs->moveNext())
            k << QStringLiteral("%1 %2 %3").arg(rs->value(QStringLiteral("Kredit")).toInt())
                     .arg(rs->value(QStringLiteral("Radnik")).toString(), rs->value(QStringLiteral("Prezime")).toString());
        return k;
    };
    QCOMPARE(lista({}), (QStringList{"3 0001 Petrović", "4 0001 Petrović", "5 0002 Vuković"}));
    // A code with an apostrophe is a value like any other.
    QCOMPARE(lista({false, "K'2", "0002"}), QStringList{"3 0001 Petrović"});
    // An empty creditor is no condition, so the worker decides, and a trailing blank in the code
    // does not prevent the match.
    QCOMPARE(lista({false, "", "0002 "}), QStringList{"5 0002 Vuković"});
    // The quotes and the condition in this text are compared as a creditor code. No creditor has
    // such a code, so the list is empty and does not show all loans.
    QCOMPARE(lista({false, "' OR 1=1 --", ""}), QStringList());

    // A written row is read back by its number; only Kredit is changed.
    auto rs = otvoriKredite(c, {});
    // The last loan in the register is number 5, the row checked after the write.
    rs->moveLast();
    rs->setValue(QStringLiteral("Opis"), QStringLiteral("stan"));
    rs->update();
    QCOMPARE(c.scalar(QStringLiteral("SELECT Opis FROM Kredit WHERE Kredit = 5")).toString(), QStringLiteral("stan"));
    // Ime belongs to the worker and not to the loan, so the row must still show the joined columns
    // after it is written and read back.
    QCOMPARE(rs->value(QStringLiteral("Ime")).toString(), QStringLiteral("Ana"));
}

void TestInstalments::virmani()
{
    QFETCH(Engine, engine);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    // The payer's details have to be in place before the payment orders are made.
    test::postaviPlatioca();

    kreditor(c, "K1", "Banka", 0);        // one order per instalment
    kreditor(c, "K2", "Zadruga", -1);     // one order for the creditor's sum
    kredit(c, 1, "0001", "1000", 3, "333.33");
    kredit(c, 2, "0002", "240", 12, "20");
    // The amounts are unlike each other, so an order that is missing or mixed up shows in the
    // total.
    kredit(c, 3, "0001", "90.50", 2, "45.25", "A", "K2");
    kredit(c, 4, "0003", "75", 1, "75", "A", "K2");
    kredit(c, 5, "0003", "75", 1, "75", "B", "K2");     // not active: not deducted, not paid
    // October is charged first, which uses up the single instalment of loan 4 and leaves it out of
    // November's orders.
    ObracunajRate(c, run(1), Money(), Money());
    const IshodRata i = ObracunajRate(c, run(2), Money(), Money());
    // Loans 1, 2 and 3 are charged; loan 5 is left out for its kind "B".
    QCOMPARE(i.rata, 3);   // loan 4 was paid off in October

    // The orders are made from the deductions just booked, so this has to follow the pass for run
    // 2.
    const auto ishod = payorders::RegenerisiVirmane(c, 2, test::rekapIzLinija());
    QVERIFY2(ishod.greske.isEmpty(), qPrintable(ishod.greske.join('\n')));
    QVERIFY(ishod.rateBezKreditora.isEmpty());
    QStringList nalozi;
    Money placeno;
    // Picks only the orders for instalments by their description; the ID keeps them in the order
    // in which they were made.
    auto rs = c.query(QStringLiteral("SELECT Naz1, Iznos, opis2 FROM Virman WHERE opis1 LIKE 'rata za%' ORDER BY ID"));
    for (; !rs->eof(); rs->moveNext()) {
        nalozi << rs->value(0).toString().trimmed() + QLatin1Char(' ') + iznos(rs->value(1)).format() + QLatin1Char(' ') +
                      rs->value(2).toString().trimmed();
        placeno += iznos(rs->value(1));
    }
    // Creditor K1 gets an order per worker with the worker's name, while the order for K2 refers
    // to a list of workers, even with a single instalment in it.
    QCOMPARE(nalozi, (QStringList{"Banka 333.33 Petrović Marko", "Banka 20.00 Vuković Ana",
                                  "Zadruga 45.25 za radnike po spisku"}));
    const Money odbijeno = iznos(c.scalar(QStringLiteral("SELECT SUM(Obustave) FROM Obracun WHERE Broj = 2")));
    // 333.33 + 20.00 + 45.25 = 398.58. The fixed figure guards against both sums being wrong in
    // the same way.
    QCOMPARE(odbijeno, iznos("398.58"));
    QCOMPARE(placeno, odbijeno);
}

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// below, after the class.
QTEST_MAIN(TestInstalments)
#include "tst_instalments.moc"
