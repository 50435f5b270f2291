// The annual M4 table on both engines: a half year of runs and their IOPPD
// returns (a worker hired and one leaving mid-year, sick pay, a worker
// without pension contributions) against sums worked out here from the run
// lines and the IOPPD items; the worker code and name of the latest return;
// months and days of insurance; the names tidied; and a failing build that
// changes nothing.

#include "PayrollFixture.h"
#include "TestDb.h"
#include "YearOfRuns.h"

#include "forms_annual/M4Fill.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/types/Error.h"

#include <QtTest>
#include <map>

using namespace kovra;
using namespace kovra::test;
using forms_annual::TrajanjeM4;

namespace {

Money novac(const Value &v) { return v.isNullOrEmpty() ? Money() : v.toMoney(); }
QString tekst(const Value &v) { return v.isNullOrEmpty() ? QString() : v.toString().trimmed(); }

// One M4 row as the test expects or reads it.
struct Red {
    QString radnik, ime;
    QDate od, doDan;
    int meseci = 0, dana = 0;
    Money bruto, doprinos;
    bool imaNaknade = false;
    Money brutoNaknade, doprinosNaknada;
    bool operator==(const Red &) const = default;
};
QString prikaz(const Red &r)
{
    return QStringLiteral("%1/%2/%3/%4/%5m%6d/%7/%8/%9")
        .arg(r.radnik, r.ime, r.od.toString(Qt::ISODate), r.doDan.toString(Qt::ISODate))
        .arg(r.meseci)
        .arg(r.dana)
        .arg(r.bruto.toPlainString(), r.doprinos.toPlainString(),
             r.imaNaknade ? r.brutoNaknade.toPlainString() + QLatin1Char('+') + r.doprinosNaknada.toPlainString()
                          : QStringLiteral("-"));
}
using Redovi = std::map<QString, Red>;   // by identity number

Redovi procitajM4(db::Connection &c, const QString &godina)
{
    Redovi out;
    auto rs = c.query("SELECT PIB, Radnik, PrezimeIIme, PeriodOd, PeriodDo, Meseci, Dana, Bruto, Doprinos, "
                      "BrutoNaknade, DoprinosNaknada FROM M4 WHERE Godina = ?",
                      {godina});
    for (; !rs->eof(); rs->moveNext()) {
        Red r{tekst(rs->value(1)), tekst(rs->value(2)),
              rs->value(3).isNullOrEmpty() ? QDate() : rs->value(3).toDate(),
              rs->value(4).isNullOrEmpty() ? QDate() : rs->value(4).toDate(),
              int(rs->value(5).toInt()), int(rs->value(6).toInt()), novac(rs->value(7)), novac(rs->value(8)),
              !rs->value(9).isNullOrEmpty(), novac(rs->value(9)), novac(rs->value(10))};
        out[tekst(rs->value(0))] = r;
    }
    return out;
}

void uporedi(const Redovi &dobijeno, const Redovi &ocekivano)
{
    for (const auto &[pib, r] : ocekivano) {
        const auto it = dobijeno.find(pib);
        QVERIFY2(it != dobijeno.end(), qPrintable(QStringLiteral("no M4 row for ") + pib));
        QCOMPARE(prikaz(it->second), prikaz(r));
    }
    QCOMPARE(dobijeno.size(), ocekivano.size());
}

// The insured amounts of the year worked out from the IOPPD items: gross and
// pension contributions of the items with a pension amount, less the
// compensations (bases 6, 7, 8), which are summed apart.
void iznosiIzStavki(db::Connection &c, Redovi &r)
{
    auto rs = c.query("SELECT PIB, OsnovID, Bruto, PIO, PPIO FROM IOPPD WHERE Godina = ?", {godinaTesta()});
    for (; !rs->eof(); rs->moveNext()) {
        const auto it = r.find(tekst(rs->value(0)));
        const int osnov = int(rs->value(1).toInt());
        const Money b = novac(rs->value(2)), d = novac(rs->value(3)) + novac(rs->value(4));
        if (it == r.end())
            continue;
        if (osnov == 6 || osnov == 7 || osnov == 8) {
            it->second.imaNaknade = true;
            it->second.brutoNaknade += b;
            it->second.doprinosNaknada += d;
        } else if (!d.isZero()) {
            it->second.bruto += b;
            it->second.doprinos += d;
        }
    }
}

// Two returns of one year named by their header numbers, the later one
// holding the person under another worker code and name.
void dodajZaglavlje(db::Connection &c, int id, const char *mjesec)
{
    c.execute("INSERT INTO IOPDobr (ZaglavljeID, Mjesec, Godina, Naziv) VALUES (?, ?, '2023', 'Test')",
              {id, QString::fromLatin1(mjesec)});
}
void dodajStavku(db::Connection &c, int zaglavlje, const char *mjesec, const char *radnik, int osnov, const Value &pib,
                 const char *ime, const QDate &od, const Value &doDan, const char *bruto, const char *pio)
{
    c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, PIB, PrezimeIIme, PeriodOd, PeriodDo, "
              "Bruto, PIO, PPIO) VALUES (?, '2023', ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
              {zaglavlje, QString::fromLatin1(mjesec), QString::fromLatin1(radnik), osnov, pib, QString::fromUtf8(ime),
               od, doDan, *Money::parse(QString::fromLatin1(bruto), QLocale::c()),
               *Money::parse(QString::fromLatin1(pio), QLocale::c())});
}

} // namespace

class TstM4Fill : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void trajanje_data()
    {
        QTest::addColumn<QDate>("od");
        QTest::addColumn<QDate>("doDan");
        QTest::addColumn<int>("meseci");
        QTest::addColumn<int>("dana");
        // Expected figures counted on the calendar: whole months from the
        // first day to the same day of a later month, the rest in days.
        QTest::newRow("whole year") << QDate(2023, 1, 1) << QDate(2023, 12, 31) << 12 << 0;
        QTest::newRow("whole leap year") << QDate(2024, 1, 1) << QDate(2024, 12, 31) << 12 << 0;
        QTest::newRow("fourth quarter") << QDate(2026, 10, 1) << QDate(2026, 12, 31) << 3 << 0;
        QTest::newRow("second half") << QDate(2023, 7, 1) << QDate(2023, 12, 31) << 6 << 0;
        QTest::newRow("from 15 March: April-December and 17 days of March")
            << QDate(2023, 3, 15) << QDate(2023, 12, 31) << 9 << 17;
        QTest::newRow("from 1 April") << QDate(2023, 4, 1) << QDate(2023, 12, 31) << 9 << 0;
        QTest::newRow("to 30 December: one day short of a year")
            << QDate(2023, 1, 1) << QDate(2023, 12, 30) << 11 << 30;
        QTest::newRow("first quarter") << QDate(2023, 1, 1) << QDate(2023, 3, 31) << 3 << 0;
        QTest::newRow("January") << QDate(2023, 1, 1) << QDate(2023, 1, 31) << 1 << 0;
        QTest::newRow("1 to 30 January") << QDate(2023, 1, 1) << QDate(2023, 1, 30) << 0 << 30;
        QTest::newRow("February") << QDate(2023, 2, 1) << QDate(2023, 2, 28) << 1 << 0;
        QTest::newRow("February of a leap year") << QDate(2024, 2, 1) << QDate(2024, 2, 29) << 1 << 0;
        QTest::newRow("1 to 28 February of a leap year") << QDate(2024, 2, 1) << QDate(2024, 2, 28) << 0 << 28;
        QTest::newRow("15 January to 14 February") << QDate(2023, 1, 15) << QDate(2023, 2, 14) << 1 << 0;
        QTest::newRow("15 January to 28 February") << QDate(2023, 1, 15) << QDate(2023, 2, 28) << 1 << 14;
        QTest::newRow("31 January to 28 February: February and one day")
            << QDate(2023, 1, 31) << QDate(2023, 2, 28) << 1 << 1;
        QTest::newRow("31 January to 30 April") << QDate(2023, 1, 31) << QDate(2023, 4, 30) << 3 << 1;
        QTest::newRow("30 April to 31 May: to 29 May and two days") << QDate(2023, 4, 30) << QDate(2023, 5, 31) << 1 << 2;
        QTest::newRow("1 to 15 June") << QDate(2023, 6, 1) << QDate(2023, 6, 15) << 0 << 15;
        QTest::newRow("one day") << QDate(2023, 6, 1) << QDate(2023, 6, 1) << 0 << 1;
        QTest::newRow("no start: whole year") << QDate() << QDate(2023, 6, 15) << 12 << 0;
        QTest::newRow("starts the day after") << QDate(2024, 1, 1) << QDate(2023, 12, 31) << 0 << 0;
    }
    void trajanje()
    {
        QFETCH(QDate, od);
        QFETCH(QDate, doDan);
        QFETCH(int, meseci);
        QFETCH(int, dana);
        const TrajanjeM4 t = forms_annual::trajanjeOsiguranja(od, doDan);
        QCOMPARE(t.meseci, meseci);
        QCOMPARE(t.dana, dana);
    }

    // Half a year of runs: the rows agree with the run lines and the items.
    void godinaIzObracuna_data() { addEngineRows(); }
    void godinaIzObracuna()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        dodajGodinuObracuna(c, true);
        // A row of another year stays as it is.
        c.execute("INSERT INTO M4 (Godina, Radnik, PIB, Meseci, Dana, Bruto) VALUES ('2024', '0001', 'x', 7, 1, 5)");

        const auto ishod = forms_annual::PopuniM4(c, godinaTesta());
        QCOMPARE(ishod.redova, 4);
        QVERIFY(ishod.upozorenja.isEmpty());

        // Who is insured when, from the register and the runs: 0004 pays no
        // pension contributions and has no row. 0003 leaves on 20 April
        // (January to March and 20 days of April); 0005 joins on 10 March
        // (10 March to 9 June, then 10 to 30 June: 21 days).
        Redovi ocekivano;
        ocekivano["0101985210011"] = {"0001", "Petrović Marko", QDate(2025, 1, 1), QDate(2025, 6, 30), 6, 0};
        ocekivano["1503990215022"] = {"0002", "Vuković Ana", QDate(2025, 1, 1), QDate(2025, 6, 30), 6, 0};
        ocekivano["2207980000033"] = {"0003", "Novak Jan", QDate(2025, 1, 1), QDate(2025, 4, 20), 3, 20};
        ocekivano[jmbgNovog()] = {"0005", "Marić Jelena", QDate(2025, 3, 10), QDate(2025, 6, 30), 3, 21};
        iznosiIzStavki(c, ocekivano);
        uporedi(procitajM4(c, godinaTesta()), ocekivano);

        // The gross and the contributions of the year's run lines are all
        // there, the compensations apart: only 0001 had sick leave.
        for (const auto &[pib, r] : ocekivano) {
            QCOMPARE((r.bruto + r.brutoNaknade).toPlainString(), zbirLinija(c, "Bruto", r.radnik).toPlainString());
            QCOMPARE((r.doprinos + r.doprinosNaknada).toPlainString(),
                     (zbirLinija(c, "PIOIznos", r.radnik) + zbirLinija(c, "PIO_posl_Izn", r.radnik)).toPlainString());
            QCOMPARE(r.imaNaknade, r.radnik == QLatin1String("0001"));
        }
        QVERIFY(ocekivano["0101985210011"].brutoNaknade > Money());
        // Six months of the same line: the row is six times the month.
        QCOMPARE(ocekivano["1503990215022"].bruto.toPlainString(), QStringLiteral("4800"));

        // Another year is untouched; a second build gives the same rows.
        QCOMPARE(c.scalar("SELECT Meseci FROM M4 WHERE Godina = '2024'").toInt(), 7);
        forms_annual::PopuniM4(c, godinaTesta());
        uporedi(procitajM4(c, godinaTesta()), ocekivano);
    }

    // The worker code and name come from the person's item in the return
    // with the highest header number, whatever the month or the order the
    // items were written in; items without an identity number are one person.
    void poslednjeZaglavlje_data() { addEngineRows(); }
    void poslednjeZaglavlje()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        dodajZaglavlje(c, 20, "01");
        dodajZaglavlje(c, 10, "02");
        const Value pib(QStringLiteral("1111111111111"));
        dodajStavku(c, 10, "02", "0100", 1, pib, "Staro Ime", QDate(2023, 2, 1), QDate(2023, 2, 28), "500", "50");
        dodajStavku(c, 20, "01", "0200", 1, pib, "Novo Ime", QDate(2023, 1, 1), QDate(2023, 1, 31), "600", "60");
        // The same header twice for the person: the first basis decides.
        dodajStavku(c, 20, "01", "0201", 6, pib, "Drugo Ime", QDate(2023, 1, 10), QDate(2023, 1, 20), "100", "10");
        dodajStavku(c, 10, "02", "0300", 1, Value::null(), "Bez Pib", QDate(2023, 2, 1), QDate(2023, 2, 28), "300", "30");
        dodajStavku(c, 20, "01", "0301", 1, Value::null(), "Bez Pib Novi", QDate(2023, 1, 1), QDate(2023, 1, 31), "200",
                    "20");

        forms_annual::PopuniM4(c, QStringLiteral("2023"));
        Redovi ocekivano;
        // 1 January to 28 February: January and February, no day over.
        ocekivano["1111111111111"] = {"0200", "Novo Ime", QDate(2023, 1, 1), QDate(2023, 2, 28), 2, 0,
                                      Money::fromUnits(1100), Money::fromUnits(110), true, Money::fromUnits(100),
                                      Money::fromUnits(10)};
        ocekivano[""] = {"0301", "Bez Pib Novi", QDate(2023, 1, 1), QDate(2023, 2, 28), 2, 0,
                         Money::fromUnits(500), Money::fromUnits(50)};
        uporedi(procitajM4(c, QStringLiteral("2023")), ocekivano);
    }

    // Periods without an end, periods after the year, compensations without
    // pension amounts.
    void rubniPeriodi_data() { addEngineRows(); }
    void rubniPeriodi()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        dodajZaglavlje(c, 1, "12");
        // No end: counted, and shown, to 31 December (1 July: 184 days).
        dodajStavku(c, 1, "12", "0001", 1, Value("A"), "Bez Kraja", QDate(2023, 7, 1), Value::null(), "700", "70");
        // Starts in the next year: ends with the year, no months, no days.
        dodajStavku(c, 1, "12", "0002", 1, Value("B"), "Kasni", QDate(2024, 1, 1), Value(QDate(2024, 1, 31)), "400",
                    "40");
        // Sick pay without pension amounts still counts as a compensation;
        // the gross then goes below zero.
        dodajStavku(c, 1, "12", "0003", 1, Value("C"), "Naknada", QDate(2023, 12, 1), Value(QDate(2023, 12, 31)), "100",
                    "10");
        dodajStavku(c, 1, "12", "0003", 6, Value("C"), "Naknada", QDate(2023, 12, 1), Value(QDate(2023, 12, 31)), "250",
                    "0");

        const auto ishod = forms_annual::PopuniM4(c, QStringLiteral("2023"));
        QCOMPARE(ishod.upozorenja.size(), 1);
        QVERIFY(ishod.upozorenja.first().contains(QStringLiteral("0001")));
        Redovi ocekivano;
        // July to December: six whole months.
        ocekivano["A"] = {"0001", "Bez Kraja", QDate(2023, 7, 1), QDate(2023, 12, 31), 6, 0, Money::fromUnits(700),
                          Money::fromUnits(70)};
        ocekivano["B"] = {"0002", "Kasni", QDate(2024, 1, 1), QDate(2023, 12, 31), 0, 0, Money::fromUnits(400),
                          Money::fromUnits(40)};
        ocekivano["C"] = {"0003", "Naknada", QDate(2023, 12, 1), QDate(2023, 12, 31), 1, 0, Money::fromUnits(-150),
                          Money::fromUnits(10), true, Money::fromUnits(250), Money()};
        uporedi(procitajM4(c, QStringLiteral("2023")), ocekivano);
    }

    // Doubled blanks in the returns' names and trailing blanks in the register.
    void imena_data() { addEngineRows(); }
    void imena()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        dodajZaglavlje(c, 1, "01");
        dodajStavku(c, 1, "01", "0001", 1, Value("A"), "Petrović  Marko", QDate(2023, 1, 1), Value(QDate(2023, 1, 31)),
                    "1", "1");
        dodajStavku(c, 1, "01", "0002", 1, Value("B"), "Vuković   Ana", QDate(2023, 1, 1), Value(QDate(2023, 1, 31)), "1",
                    "1");
        c.execute("UPDATE Radnik SET Prezime = '  Petrović ', Ime = ' Marko' WHERE Radnik = '0001'");
        forms_annual::PopuniM4(c, QStringLiteral("2023"));
        QCOMPARE(tekst(c.scalar("SELECT PrezimeIIme FROM M4 WHERE Radnik = '0001'")), QStringLiteral("Petrović Marko"));
        QCOMPARE(c.scalar("SELECT PrezimeIIme FROM IOPPD WHERE Radnik = '0002'").toString(),
                 QStringLiteral("Vuković  Ana"));
        QCOMPARE(c.scalar("SELECT Prezime FROM Radnik WHERE Radnik = '0001'").toString(), QStringLiteral("Petrović"));
        QCOMPARE(c.scalar("SELECT Ime FROM Radnik WHERE Radnik = '0001'").toString(), QStringLiteral(" Marko"));
    }

    // A build that fails changes nothing: the year's rows and every name
    // stay as they were.
    void neuspehNistaNeMenja_data() { addEngineRows(); }
    void neuspehNistaNeMenja()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        dodajZaglavlje(c, 1, "01");
        dodajStavku(c, 1, "01", "0001", 1, Value("A"), "Prvi  Radnik", QDate(2023, 1, 1), Value(QDate(2023, 1, 31)),
                    "100", "10");
        forms_annual::PopuniM4(c, QStringLiteral("2023"));
        c.execute("UPDATE IOPPD SET PrezimeIIme = 'Prvi  Radnik'");
        c.execute("UPDATE Radnik SET Prezime = 'Petrović ' WHERE Radnik = '0001'");
        // A second person under the same worker code breaks the key.
        dodajStavku(c, 1, "01", "0001", 6, Value("B"), "Drugi", QDate(2023, 1, 1), Value(QDate(2023, 1, 31)), "50", "5");
        QVERIFY_THROWS_EXCEPTION(kovra::Error, forms_annual::PopuniM4(c, QStringLiteral("2023")));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM M4 WHERE Godina = '2023'").toInt(), 1);
        QCOMPARE(novac(c.scalar("SELECT Bruto FROM M4 WHERE Godina = '2023'")).toPlainString(), QStringLiteral("100"));
        QCOMPARE(c.scalar("SELECT PrezimeIIme FROM IOPPD WHERE OsnovID = 1").toString(), QStringLiteral("Prvi  Radnik"));
        QCOMPARE(c.scalar("SELECT Prezime FROM Radnik WHERE Radnik = '0001'").toString(), QStringLiteral("Petrović "));

        // A year that is not four digits is refused before anything happens.
        for (const char *g : {"23", "2O23", "20234", ""})
            QVERIFY_THROWS_EXCEPTION(kovra::Error, forms_annual::PopuniM4(c, QString::fromLatin1(g)));
        QCOMPARE(c.scalar("SELECT Prezime FROM Radnik WHERE Radnik = '0001'").toString(), QStringLiteral("Petrović "));
    }
};

QTEST_GUILESS_MAIN(TstM4Fill)
#include "tst_m4fill.moc"
