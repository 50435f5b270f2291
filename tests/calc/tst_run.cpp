// Whole-run operations on a payroll database, on SQLite and PostgreSQL:
// one worker into a run, the minimum-wage top-up, and hours to amounts
// reading the run header.

#include "CalcTestSupport.h"
#include "PayrollFixture.h"
#include "calc/Engine.h"
#include "calc/Rounding.h"
#include "core/Dialogs.h"
#include "platform/db/Command.h"
#include "platform/db/Sql.h"

#include <QtTest>

using namespace kovra::calc;
using namespace kovra::calc::test;
using kovra::Money;
using kovra::Value;
using kovra::db::Connection;
using kovra::db::LockType;
using kovra::db::Recordset;
using kovra::db::RecordsetPtr;
using kovra::test::PayrollFixture;
using CalcEngine = kovra::calc::Engine;
namespace core = kovra::core;

namespace {

void octoberRates(Connection &c)
{
    c.execute(QStringLiteral("DELETE FROM Doprinosi"));
    const struct { const char *op, *code, *rate; } rows[] = {
        {"001", "101", "10"}, {"001", "102", "0"}, {"001", "103", "0.5"}, {"001", "201", "0"},
        {"001", "202", "0"},  {"001", "203", "0.5"}, {"001", "507", "13"}, {"150", "102", "0"},
        {"160", "102", "0"},  {"164", "102", "0"}};
    for (const auto &r : rows)
        c.execute(QStringLiteral("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa) VALUES (?, ?, ?)"),
                  {QString::fromLatin1(r.op), QString::fromLatin1(r.code), m(r.rate)});
}

void addHeader(Connection &c, int broj, int year, int month, double fond, double rad, double praznik,
               const char *osnovica, const char *topli, const char *regres)
{
    const QDate from(year, month, 1);
    c.execute(QStringLiteral("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Isplata, Od, %1, Fond, "
                             "Rad, Praznik, Osnovica, TopliObrok, Regres) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?)")
                  .arg(kovra::db::sql::name(QStringLiteral("Do"))),
              {broj, from.toString(QStringLiteral("yyyy")), from.toString(QStringLiteral("MM")),
               from.toString(QStringLiteral("yyyy")), from.toString(QStringLiteral("MM")), from,
               from.addMonths(1).addDays(-1), fond, rad, praznik, m(osnovica), m(topli), m(regres)});
}

struct W {
    const char *code;
    int status;
    Value plata;
    double koef;
    int stazGod;
    QDate zaposlen;
    QDate datumDo;
    bool aktivan;
    bool min800;
};

void addWorker(Connection &c, const W &w)
{
    c.execute(QStringLiteral("INSERT INTO Radnik (Radnik, Prezime, Ime, Koeficijent, Plata, staz_god, staz_mes, "
                             "staz_dan, DatumZaposlenja, DatumDo, Rj, Aktivan, Status, Minimalna800) "
                             "VALUES (?, 'Test', 'Radnik', ?, ?, ?, 0, 0, ?, ?, '001', ?, ?, ?)"),
              {QString::fromLatin1(w.code), w.koef, w.plata, w.stazGod,
               w.zaposlen.isValid() ? Value(w.zaposlen) : Value::null(),
               w.datumDo.isValid() ? Value(w.datumDo) : Value::null(), w.aktivan ? 1 : 0, w.status,
               w.min800 ? 1 : 0});
}

// The caller's set of run lines, as the entry window holds it.
RecordsetPtr openLines(Connection &c, int broj)
{
    auto rs = Recordset::create();
    rs->open(QStringLiteral("SELECT * FROM Obracun WHERE Broj = ? ORDER BY Radnik"), &c, LockType::Optimistic, {broj});
    return rs;
}

// The kinds of set a caller may hold the run's lines in: the plain lines,
// the lines joined with the worker's name (as the main window's grid and the
// hours window hold them), a batch set, and a read-only set.
RecordsetPtr openCallerSet(Connection &c, int broj, const QString &kind)
{
    auto rs = Recordset::create();
    if (kind == QLatin1String("joined")) {
        const QString sql = QStringLiteral("SELECT Obracun.*, Radnik.Prezime AS PrezimeRadnika FROM Obracun LEFT JOIN "
                                           "Radnik ON Obracun.Radnik = Radnik.Radnik WHERE Obracun.Broj = ?");
        rs->setUniqueTable(QStringLiteral("Obracun"));
        rs->setResyncCommand(sql + QStringLiteral(" AND Obracun.Radnik = ?"));
        rs->open(sql + QStringLiteral(" ORDER BY Obracun.Radnik"), &c, LockType::Optimistic, {broj});
        return rs;
    }
    const LockType lock = kind == QLatin1String("batch")       ? LockType::BatchOptimistic
                          : kind == QLatin1String("read-only") ? LockType::ReadOnly
                                                               : LockType::Optimistic;
    rs->open(QStringLiteral("SELECT * FROM Obracun WHERE Broj = ? ORDER BY Radnik"), &c, lock, {broj});
    return rs;
}

Value lineValue(Connection &c, int broj, const char *radnik, const char *column)
{
    return c.scalar(QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = ? AND Radnik = ?").arg(QLatin1String(column)),
                    {broj, QString::fromLatin1(radnik)});
}

int lineCount(Connection &c, int broj)
{
    return int(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Obracun WHERE Broj = ?"), {broj}).toInt());
}

} // namespace

class TestRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { core::DialogScript::start(); }
    void cleanup() { core::DialogScript::stop(); }
    void workerIntoRun_data();
    void workerIntoRun();
    void workerIntoRunKeepsRates_data() { kovra::test::addEngineRows(); }
    void workerIntoRunKeepsRates();
    void workerIntoRunRefusals_data() { kovra::test::addEngineRows(); }
    void workerIntoRunRefusals();
    void minimumWage_data() { kovra::test::addEngineRows(); }
    void minimumWage();
    void minimumWageAllOrNothing_data() { kovra::test::addEngineRows(); }
    void minimumWageAllOrNothing();
    void hoursReadTheRunHeader_data() { kovra::test::addEngineRows(); }
    void hoursReadTheRunHeader();
};

void TestRun::workerIntoRun_data()
{
    kovra::test::addEngineColumn();
    QTest::addColumn<QString>("callerSet");
    for (kovra::test::Engine e : kovra::test::engines())
        for (const char *k : {"plain", "joined", "batch", "read-only"})
            kovra::test::newEngineRow(k, e) << QString::fromLatin1(k);
}

void TestRun::workerIntoRun()
{
    QFETCH(kovra::test::Engine, engine);
    QFETCH(QString, callerSet);
    auto db = PayrollFixture::createBlank(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    octoberRates(c);
    addHeader(c, 7, 2024, 11, 168, 160, 8, "600", "40", "0");
    const QDate hired(2020, 3, 1);
    addWorker(c, {"0001", 1, Value::null(), 1.5, 2, hired, {}, true, false});     // coefficient, no salary
    addWorker(c, {"0002", 1, Value(m("1000")), 1, 2, hired, {}, true, false});     // salary as gross
    addWorker(c, {"0003", 5, Value(m("0")), 1, 2, hired, {}, true, false});        // pensioner, salary 0
    addWorker(c, {"0004", 1, Value(m("1000")), 1, 2, hired, QDate(2024, 10, 15), true, false});   // left
    addWorker(c, {"0005", 4, Value(m("1000")), 1, 0, hired, {}, true, false});     // not employed
    addWorker(c, {"0006", 2, Value(m("0")), 1.2, 0, {}, {}, true, false});         // new, coefficient

    EngineOptions o;
    o.bStazObracunaj = true;
    o.bStazDodaj = true;
    CalcEngine e;
    e.setOptions(o);
    e.setConnection(&c);
    e.setTekuciObracun(7, QStringLiteral("2024"), QStringLiteral("11"));
    // The caller's set stands on a line of the run.
    addWorker(c, {"0000", 1, Value(m("500")), 1, 0, hired, {}, true, false});
    c.execute(QStringLiteral("INSERT INTO Obracun (Broj, Radnik) VALUES (7, '0000')"));
    auto lines = openCallerSet(c, 7, callerSet);
    QVERIFY(!lines->eof());
    // Another writer changes the line the set already holds: a set that
    // takes the new lines itself is not read again, a read-only one is.
    c.execute(QStringLiteral("UPDATE Obracun SET Obustave = 5 WHERE Broj = 7 AND Radnik = '0000'"));

    for (const char *code : {"0001", "0002", "0003", "0004", "0005", "0006"}) {
        QVERIFY2(e.UpisRadnikaUObracun(QString::fromLatin1(code), *lines).upisan(), code);
        QCOMPARE(lines->value(QStringLiteral("Radnik")).toString(), QString::fromLatin1(code));
        if (callerSet == QLatin1String("joined"))
            QCOMPARE(lines->value(QStringLiteral("PrezimeRadnika")).toString(), QStringLiteral("Test"));
    }
    QCOMPARE(lineCount(c, 7), 7);
    QCOMPARE(lines->recordCount(), 7);
    QVERIFY(!lines->hasPendingChanges());
    QVERIFY(core::DialogScript::records().isEmpty());
    lines->moveFirst();
    QCOMPARE(lines->value(QStringLiteral("Radnik")).toString(), QStringLiteral("0000"));
    const Value obustave = lines->value(QStringLiteral("Obustave"));
    QCOMPARE(obustave.isNullOrEmpty() ? Money() : obustave.toMoney(),
             callerSet == QLatin1String("read-only") ? m("5") : Money());
    // What the set holds of a new line is what was stored.
    lines->moveLast();
    QCOMPARE(lines->value(QStringLiteral("Radnik")).toString(), QStringLiteral("0006"));
    QCOMPARE(lines->value(QStringLiteral("Bruto")).toMoney(), lineValue(c, 7, "0006", "Bruto").toMoney());
    QCOMPARE(lines->value(QStringLiteral("Neto")).toMoney(), lineValue(c, 7, "0006", "Neto").toMoney());
    auto v = [&](const char *r, const char *col) { return lineValue(c, 7, r, col).toMoney(); };
    // The hot meal of 40.00 net as gross: 10 % pension and 0.5 % unemployment
    // of the employee, no tax under 700: 44.69 - 4.47 - 0.22 = 40.00.
    const Money bto = m("44.69");
    QCOMPARE(e.BrutoIzNeta(m("40")), bto);

    // Coefficient: net 600 × 1.5 = 900.00 is the starting gross's net; the
    // line then holds the hours' share of that gross, the hot meal and seniority.
    const Money start = e.BrutoIzNeta(m("900"));
    QCOMPARE(v("0001", "Osnovica"), start);
    QCOMPARE(v("0001", "RedovanRad"), (start * m("0.9524")).round2());
    QCOMPARE(v("0001", "Praznik"), (start * m("0.0476")).round2());
    // 2 years earlier + 4 years 8 months: 80 months, 6.7 years, 3.35 %.
    QCOMPARE(v("0001", "StazGodina"), m("6.7"));
    QCOMPARE(v("0001", "StazProcenat"), m("3.35"));
    QCOMPARE(v("0001", "StazIznos"), round2(start.toDouble() * 0.0335));
    QCOMPARE(v("0001", "BrutoTopliObrok"), bto);
    QCOMPARE(v("0001", "Bruto"), v("0001", "RedovanRad") + v("0001", "Praznik") + bto + v("0001", "StazIznos"));
    QCOMPARE(v("0001", "Neto"), e.NetoIzBruta(v("0001", "Bruto")));
    QCOMPARE(v("0001", "PIO"), m("10"));
    QCOMPARE(lineValue(c, 7, "0001", "Isplata").toInt(), 1LL);

    // Salary as gross.
    QCOMPARE(v("0002", "Osnovica"), m("1000"));
    QCOMPARE(v("0002", "RedovanRad"), m("952.4"));
    QCOMPARE(v("0002", "Praznik"), m("47.6"));
    QCOMPARE(v("0002", "StazIznos"), m("33.5"));

    // Pensioner with salary 0: no pay and no seniority.
    QCOMPARE(v("0003", "Osnovica"), m("0"));
    QCOMPARE(v("0003", "StazGodina"), m("0"));
    QCOMPARE(v("0003", "Bruto"), bto);

    // Left before the period: no pay, all fund hours outside work, rates set.
    QCOMPARE(lineValue(c, 7, "0004", "Status").toInt(), 0LL);
    QCOMPARE(lineValue(c, 7, "0004", "VanRadaSati").toDouble(), 168.0);
    QCOMPARE(lineValue(c, 7, "0004", "RedovanRadSati").toDouble(), 0.0);
    QCOMPARE(v("0004", "RedovanRad"), m("0"));
    QCOMPARE(v("0004", "PIO"), m("10"));
    QCOMPARE(v("0004", "TopliObrok"), m("40"));
    // The line calculation then pays the run's hot meal on it, as on every line.
    QCOMPARE(v("0004", "Bruto"), bto);
    QCOMPARE(v("0004", "PIOIznos"), m("4.47"));   // 10 % of 44.69 = 4.469

    // Not employed: no contribution rates or amounts.
    QCOMPARE(v("0005", "PIO"), m("0"));
    QCOMPARE(v("0005", "PIOIznos"), m("0"));
    QCOMPARE(v("0005", "Nezaposleni"), m("0"));

    // Newly employed, salary 0: coefficient path through BrutoIzNetaKoeficijent.
    QCOMPARE(v("0006", "Osnovica"), e.BrutoIzNetaKoeficijent(m("720")));
}

void TestRun::workerIntoRunRefusals()
{
    QFETCH(kovra::test::Engine, engine);
    auto db = PayrollFixture::createBlank(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    octoberRates(c);
    addHeader(c, 3, 2024, 11, 168, 168, 0, "600", "0", "0");
    addWorker(c, {"0001", 1, Value(m("1000")), 1, 0, QDate(2020, 1, 1), {}, true, false});
    CalcEngine e;
    e.setConnection(&c);
    e.setTekuciObracun(3, QStringLiteral("2024"), QStringLiteral("11"));
    c.execute(QStringLiteral("INSERT INTO Obracun (Broj, Radnik) VALUES (3, '0000')"));
    auto lines = openLines(c, 3);
    QVERIFY(e.UpisRadnikaUObracun(QStringLiteral("0001"), *lines).upisan());

    // The engine tells nothing itself: the outcome holds what the window shows.
    core::DialogScript::start();
    const IshodUpisaRadnika nema = e.UpisRadnikaUObracun(QStringLiteral("9999"), *lines);
    QVERIFY(nema.stanje == IshodUpisaRadnika::Stanje::NemaRadnika);
    QCOMPARE(nema.tekst, QStringLiteral("Ne postoji radnik 9999"));
    QVERIFY(!nema.stopeNeucitane);
    QVERIFY(core::DialogScript::records().isEmpty());

    // Already in the run: the key refuses the line, nothing is written.
    core::DialogScript::start();
    const Money before = lineValue(c, 3, "0001", "Bruto").toMoney();
    const IshodUpisaRadnika dvaput = e.UpisRadnikaUObracun(QStringLiteral("0001"), *lines);
    QVERIFY(dvaput.stanje == IshodUpisaRadnika::Stanje::Greska);
    QVERIFY(dvaput.tekst.startsWith(QStringLiteral("Greska kod upisa radnika u obracun ")));
    QVERIFY(core::DialogScript::records().isEmpty());
    QCOMPARE(lineCount(c, 3), 2);
    QCOMPARE(lineValue(c, 3, "0001", "Bruto").toMoney(), before);
    // The caller's set keeps no line that was refused, and no edit in progress.
    QCOMPARE(lines->recordCount(), 2);
    QVERIFY(lines->editMode() == kovra::db::EditMode::None);
    QVERIFY(!lines->hasPendingChanges());
}

// The one-worker entry keeps the rates it loaded for the run; the code-table
// editor's notice of changed rates makes the next entry read them again.
void TestRun::workerIntoRunKeepsRates()
{
    QFETCH(kovra::test::Engine, engine);
    auto db = PayrollFixture::createBlank(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    octoberRates(c);
    addHeader(c, 3, 2024, 11, 168, 168, 0, "600", "0", "0");
    for (const char *code : {"0001", "0002", "0003"})
        addWorker(c, {code, 1, Value(m("1000")), 1, 0, QDate(2020, 1, 1), {}, true, false});
    CalcEngine e;
    e.setConnection(&c);
    e.setTekuciObracun(3, QStringLiteral("2024"), QStringLiteral("11"));
    c.execute(QStringLiteral("INSERT INTO Obracun (Broj, Radnik) VALUES (3, '0000')"));
    auto lines = openLines(c, 3);
    QVERIFY(e.UpisRadnikaUObracun(QStringLiteral("0001"), *lines).upisan());
    c.execute(QStringLiteral("UPDATE Doprinosi SET Stopa = 11 WHERE Opstina = '001' AND Doprinos = '101'"));
    QVERIFY(e.UpisRadnikaUObracun(QStringLiteral("0002"), *lines).upisan());
    e.zaboraviStopePoslodavca();
    QVERIFY(e.UpisRadnikaUObracun(QStringLiteral("0003"), *lines).upisan());
    QCOMPARE(lineValue(c, 3, "0001", "PIO").toMoney(), m("10"));
    QCOMPARE(lineValue(c, 3, "0002", "PIO").toMoney(), m("10"));
    QCOMPARE(lineValue(c, 3, "0003", "PIO").toMoney(), m("11"));
    // A salary of 1000 as gross for a full month: 11 % of it.
    QCOMPARE(lineValue(c, 3, "0003", "Bruto").toMoney(), m("1000"));
    QCOMPARE(lineValue(c, 3, "0003", "PIOIznos").toMoney(), m("110"));
    // Another run's period: the rates are read for it.
    c.execute(QStringLiteral("UPDATE Doprinosi SET Stopa = 12 WHERE Opstina = '001' AND Doprinos = '101'"));
    addHeader(c, 4, 2024, 12, 168, 168, 0, "600", "0", "0");
    e.setTekuciObracun(4, QStringLiteral("2024"), QStringLiteral("12"));
    c.execute(QStringLiteral("INSERT INTO Obracun (Broj, Radnik) VALUES (4, '0000')"));
    auto dec = openLines(c, 4);
    QVERIFY(e.UpisRadnikaUObracun(QStringLiteral("0001"), *dec).upisan());
    QCOMPARE(lineValue(c, 4, "0001", "PIO").toMoney(), m("12"));
}

void TestRun::minimumWage()
{
    QFETCH(kovra::test::Engine, engine);
    auto db = PayrollFixture::createBlank(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    octoberRates(c);
    addHeader(c, 10, 2024, 10, 176, 176, 0, "0", "0", "0");
    addHeader(c, 9, 2024, 9, 168, 168, 0, "0", "0", "0");
    addWorker(c, {"0001", 1, Value(m("500")), 1, 0, QDate(2020, 1, 1), {}, true, false});
    addWorker(c, {"0002", 1, Value(m("800")), 1, 0, QDate(2020, 1, 1), {}, true, true});
    addWorker(c, {"0003", 3, Value(m("300")), 1, 0, QDate(2020, 1, 1), {}, true, false});
    addWorker(c, {"0004", 1, Value(m("400")), 1, 0, QDate(2020, 1, 1), {}, false, false});
    addWorker(c, {"0005", 1, Value(m("900")), 1, 0, QDate(2020, 1, 1), {}, true, false});
    addWorker(c, {"0006", 1, Value(m("500")), 1, 0, QDate(2020, 1, 1), {}, true, false});

    EngineOptions o;
    o.iProcBolDo60 = 70;
    CalcEngine e;
    e.setOptions(o);
    e.setConnection(&c);
    e.setTekuciObracun(10, QStringLiteral("2024"), QStringLiteral("10"));
    e.UcitajStope();
    // Lines: counted pay in RedovanRad (and sick pay for 0006), computed by the engine.
    auto lines = openLines(c, 10);
    const struct { const char *code; const char *pay; double sati; const char *sick; double sickHours; const char *earlier; } rows[] = {
        {"0001", "500", 176, "0", 0, "0"},      // full time, base minimum 670.39
        {"0002", "800", 176, "0", 0, "0"},      // the higher minimum 915.53
        {"0003", "300", 88, "0", 0, "0"},       // half time: minimum 335.195
        {"0004", "400", 176, "0", 0, "0"},      // not active
        {"0005", "700", 176, "0", 0, "12"},     // above the minimum: the earlier top-up stays
        {"0006", "400", 176, "100", 16, "0"},   // sick leave at 70 %
    };
    for (const auto &r : rows) {
        lines->addNew();
        for (int i = 0; i < lines->fieldCount(); ++i)
            if (lines->fieldInfo(i).type == kovra::db::AdoType::Currency)
                lines->setValue(i, Value(0));
        lines->setValue(QStringLiteral("Broj"), 10);
        lines->setValue(QStringLiteral("Radnik"), QString::fromLatin1(r.code));
        lines->setValue(QStringLiteral("Status"), 1);
        lines->setValue(QStringLiteral("Koeficijent"), 1.0);
        lines->setValue(QStringLiteral("Fond"), 176.0);
        lines->setValue(QStringLiteral("SatiSvi"), r.sati);
        lines->setValue(QStringLiteral("RedovanRad"), m(r.pay));
        lines->setValue(QStringLiteral("BolovanjeDo60"), m(r.sick));
        lines->setValue(QStringLiteral("BolovanjeDo60Sati"), r.sickHours);
        lines->setValue(QStringLiteral("RazlikaDoMinimalca"), m(r.earlier));
        lines->setValue(QStringLiteral("PIO"), m("10"));
        lines->setValue(QStringLiteral("Nezaposleni"), m("0.5"));
        lines->update();
        QVERIFY(e.ObracunajRadnika(lines.get(), true));
    }
    auto razlika = [&](const char *r) { return lineValue(c, 10, r, "RazlikaDoMinimalca").toMoney(); };
    const Money before4 = lineValue(c, 10, "0004", "Bruto").toMoney();

    QCOMPARE(razlika("0001"), m("0"));

    for (int pass = 0; pass < 2; ++pass) {   // twice: the same top-ups again
        core::DialogScript::start();
        QVERIFY(e.UpisRazlikeDoMinimalca().zavrsena);
        // The window asks and tells; the engine neither.
        QVERIFY(core::DialogScript::records().isEmpty());
        QCOMPARE(razlika("0001"), m("170.39"));
        QCOMPARE(lineValue(c, 10, "0001", "Bruto").toMoney(), m("670.39"));
        QCOMPARE(lineValue(c, 10, "0001", "Neto").toMoney(), m("600"));
        QCOMPARE(razlika("0002"), m("115.53"));
        QCOMPARE(razlika("0003"), m("35.195"));
        QCOMPARE(razlika("0004"), m("0"));
        QCOMPARE(lineValue(c, 10, "0004", "Bruto").toMoney(), before4);
        QCOMPARE(razlika("0005"), m("12"));
        // H = 670.39 / 176 = 3.8090; 160 h + 16 h at 70 %: 609.44 + 42.6608 = 652.10.
        QCOMPARE(razlika("0006"), m("152.1"));
    }

    // September 2024: the old minimum for everyone, Minimalna800 ignored.
    c.execute(QStringLiteral("UPDATE Obracun SET Broj = 9 WHERE Broj = 10 AND Radnik = '0002'"));
    e.setTekuciObracun(9, QStringLiteral("2024"), QStringLiteral("09"));
    core::DialogScript::start();
    QVERIFY(e.UpisRazlikeDoMinimalca().zavrsena);
    QCOMPARE(lineValue(c, 9, "0002", "RazlikaDoMinimalca").toMoney(), m("115.53"));   // 800 ≥ 532.54: untouched
    c.execute(QStringLiteral("UPDATE Obracun SET RedovanRad = 500 WHERE Broj = 9"));
    core::DialogScript::start();
    QVERIFY(e.UpisRazlikeDoMinimalca().zavrsena);
    QCOMPARE(lineValue(c, 9, "0002", "RazlikaDoMinimalca").toMoney(), m("32.54"));
}

void TestRun::minimumWageAllOrNothing()
{
    QFETCH(kovra::test::Engine, engine);
    auto db = PayrollFixture::createBlank(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    octoberRates(c);
    addHeader(c, 10, 2024, 10, 176, 176, 0, "0", "0", "0");
    addWorker(c, {"0001", 1, Value(m("500")), 1, 0, QDate(2020, 1, 1), {}, true, false});
    addWorker(c, {"0002", 1, Value(m("500")), 1, 0, QDate(2020, 1, 1), {}, true, false});
    CalcEngine e;
    e.setConnection(&c);
    e.setTekuciObracun(10, QStringLiteral("2024"), QStringLiteral("10"));
    e.UcitajStope();
    for (const char *code : {"0001", "0002"})
        c.execute(QStringLiteral("INSERT INTO Obracun (Broj, Radnik, Status, Fond, SatiSvi, RedovanRad, Bruto, PIO) "
                                 "VALUES (10, ?, 1, 176, 176, 500, 500, 10)"),
                  {QString::fromLatin1(code)});
    // The second line cannot be worked out (no fund hours value).
    c.execute(QStringLiteral("UPDATE Obracun SET SatiSvi = NULL WHERE Radnik = '0002'"));
    const IshodObrade ishod = e.UpisRazlikeDoMinimalca();
    QCOMPARE(lineValue(c, 10, "0001", "RazlikaDoMinimalca").toMoney(), m("0"));
    QCOMPARE(lineValue(c, 10, "0001", "Bruto").toMoney(), m("500"));
    // The failure comes back for the window's error report, not its closing message.
    QVERIFY(!ishod.zavrsena);
    QVERIFY(!ishod.opis.isEmpty());
    QVERIFY(core::DialogScript::records().isEmpty());
}

void TestRun::hoursReadTheRunHeader()
{
    QFETCH(kovra::test::Engine, engine);
    auto db = PayrollFixture::createBlank(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    octoberRates(c);
    addHeader(c, 5, 2024, 11, 168, 168, 0, "0", "80", "0");
    CalcEngine e;
    e.setConnection(&c);
    e.setTekuciObracun(5, QStringLiteral("2024"), QStringLiteral("11"));
    e.UcitajStope();
    c.execute(QStringLiteral("INSERT INTO Obracun (Broj, Radnik, Status, Fond, Osnovica, RedovanRadSati, PIO, "
                             "Nezaposleni) VALUES (5, '0001', 1, 168, 1680, 168, 10, 0.5)"));
    auto lines = Recordset::create();
    lines->open(QStringLiteral("SELECT * FROM Obracun WHERE Broj = 5"), &c, LockType::Optimistic);
    QCOMPARE(e.PreracunajSate(lines.get()), 168.0f);
    QCOMPARE(lineValue(c, 5, "0001", "BrutoTopliObrok").toMoney(), m("80"));
    QCOMPARE(lineValue(c, 5, "0001", "RedovanRad").toMoney(), m("1680"));
    QCOMPARE(lineValue(c, 5, "0001", "Neto").toMoney(), e.NetoIzBruta(m("1760")));

    // A line whose run has no header: the meal of 63.00.
    auto loose = detachedLines();
    addLine(*loose, e.stope(), 1, {{"Broj", 99}, {"Fond", 168.0}, {"Osnovica", m("1680")}, {"RedovanRadSati", 168.0}});
    e.PreracunajSate(loose.get());
    QCOMPARE(loose->value(QStringLiteral("BrutoTopliObrok")).toMoney(), m("63"));
}

QTEST_MAIN(TestRun)
#include "tst_run.moc"
