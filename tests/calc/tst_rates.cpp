// The rate load, the employer rates of one municipality code, the statutory
// changes offered by the load, and the line calculation reading employer
// rates from the database. Every case runs on SQLite and PostgreSQL.

#include "CalcTestSupport.h"
#include "PayrollFixture.h"
#include "calc/Engine.h"
#include "core/Dialogs.h"
#include "mainwin/schema/RateChanges.h"
#include "platform/db/Catalog.h"

#include <QtTest>

using namespace kovra::calc;
using namespace kovra::calc::test;
using kovra::Money;
using kovra::Value;
using kovra::db::Connection;
using DbEngine = kovra::test::Engine;
using kovra::test::PayrollFixture;
using CalcEngine = kovra::calc::Engine;
namespace core = kovra::core;

namespace {

struct Row { const char *opstina; const char *doprinos; const char *stopa; };

void setRates(Connection &c, std::initializer_list<Row> rows)
{
    c.execute(QStringLiteral("DELETE FROM Doprinosi"));
    for (const Row &r : rows)
        c.execute(QStringLiteral("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa) VALUES (?, ?, ?)"),
                  {QString::fromLatin1(r.opstina), QString::fromLatin1(r.doprinos), m(r.stopa)});
}

void setScale(Connection &c, const char *o, const char *d, const char *g, const char *s1, const char *s2,
              const char *s3)
{
    c.execute(QStringLiteral("UPDATE PorezGodisnji SET Oslobodjen = ?, DonjaGranica = ?, GornjaGranica = ?, "
                             "Stopa1 = ?, Stopa2 = ?, Stopa3 = ?"),
              {m(o), m(d), m(g), m(s1), m(s2), m(s3)});
}

// The rates of October 2024 before the change: employer pension still charged.
void ratesBeforeOctober2024(Connection &c)
{
    setRates(c, {{"001", "101", "15"}, {"001", "102", "0"}, {"001", "103", "0.5"}, {"001", "201", "5.5"},
                 {"001", "202", "0"}, {"001", "203", "0.5"}, {"001", "204", "0.2"}, {"001", "507", "13"},
                 {"018", "101", "15"}, {"018", "201", "5.5"}, {"018", "507", "15"},
                 {"150", "102", "0"}, {"150", "201", "5.5"}, {"150", "202", "0"}});
}

// Hands the main window's statutory changes to the engine, answering through the dialogs.
void wireChanges(CalcEngine &e, Connection &c, int *asked2022 = nullptr, int *asked2024 = nullptr)
{
    kovra::mainwin::RateChangeHooks hooks;
    hooks.showError = [](const QString &t) { core::msgBox(t, core::Stil::Critical, QStringLiteral("Kovra")); };
    hooks.askYesNo = [](const QString &q) {
        return core::msgBox(q, core::Stil::YesNo | core::Stil::Question) == core::Odgovor::Yes;
    };
    e.setIzmeneStopa(
        [&e, &c, hooks, asked2022] {
            if (asked2022)
                ++*asked2022;
            kovra::mainwin::izmenaStopa2022(c, e.period().year(), hooks);
        },
        [&e, &c, hooks, asked2024] {
            if (asked2024)
                ++*asked2024;
            return kovra::mainwin::izmenaStopa2024(c, e.period().year(), e.period().mesec, hooks);
        });
}

// What the last load said: the engine shows nothing, its caller tells the
// clerk when it failed.
bool ucitano = true;
bool loadFailed() { return !ucitano; }

} // namespace

class TestRates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { core::DialogScript::start(); }
    void cleanup() { core::DialogScript::stop(); }
    void loadsRateSet_data() { kovra::test::addEngineRows(); }
    void loadsRateSet();
    void surtaxCodeRepaired_data() { kovra::test::addEngineRows(); }
    void surtaxCodeRepaired();
    void missingCodes_data() { kovra::test::addEngineRows(); }
    void missingCodes();
    void loadFailures_data() { kovra::test::addEngineRows(); }
    void loadFailures();
    void change2022Offered_data() { kovra::test::addEngineRows(); }
    void change2022Offered();
    void change2024Offered_data() { kovra::test::addEngineRows(); }
    void change2024Offered();
    void employerRatesOfOneCode_data() { kovra::test::addEngineRows(); }
    void employerRatesOfOneCode();
    void lineReadsEmployerRates_data() { kovra::test::addEngineRows(); }
    void lineReadsEmployerRates();
};

void TestRates::loadsRateSet()
{
    QFETCH(kovra::test::Engine, engine);
    auto db = PayrollFixture::createBlank(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    // Two municipalities with different rates: the highest code below 100 wins,
    // on every engine; the surtax comes from the first.
    setRates(c, {{"018", "101", "16"}, {"001", "101", "15"}, {"001", "102", "8.5"}, {"001", "103", "0.5"},
                 {"001", "201", "5.5"}, {"018", "201", "6"}, {"001", "202", "3.8"}, {"001", "203", "0.5"},
                 {"001", "204", "0.2"}, {"018", "507", "15"}, {"001", "507", "13"}, {"150", "102", "6"},
                 {"160", "102", "7"}, {"164", "102", "8"}, {"170", "102", "9"}, {"099", "102", "1.5"}});
    setScale(c, "8400", "12000", "24000", "9", "6", "0");
    CalcEngine e;
    e.setConnection(&c);
    e.setTekuciObracun(1, QStringLiteral("2021"), QStringLiteral("06"));
    ucitano = e.UcitajStope();
    QVERIFY(!loadFailed());
    const RateSet &r = e.stope();
    QCOMPARE(r.StopaDoprinosa101, m("16"));
    QCOMPARE(r.StopaDoprinosa102, m("1.5"));
    QCOMPARE(r.StopaDoprinosa103, m("0.5"));
    QCOMPARE(r.ZbirStopaRadnika, m("18"));
    QCOMPARE(r.StopaDoprinosa201, m("6"));
    QCOMPARE(r.StopaDoprinosa202, m("3.8"));
    QCOMPARE(r.StopaDoprinosa204, m("0.2"));
    QCOMPARE(r.StopaPrireza, m("13"));
    QCOMPARE(r.StopaZdravstva150, m("6"));
    QCOMPARE(r.StopaZdravstva160, m("7"));
    QCOMPARE(r.StopaZdravstva164, m("8"));
    // Before 2022 the annual scale is divided by 12.
    QCOMPARE(r.PorezOslobodjen, m("700"));
    QCOMPARE(r.PorezDonjaGranica, m("1000"));
    QCOMPARE(r.PorezGornjaGranica, m("2000"));
    QCOMPARE(r.PorezStopa2, m("6"));
    // The bracket table is built for the loaded contribution sum (crisis variant).
    QCOMPARE(e.razredi().Faktor1, m("0.73"));
    QCOMPARE(e.razredi().Faktor2, m("0.67"));

    // From 2022 the scale is monthly, rounded to cents, halves to even; not 700: the change is offered.
    setScale(c, "1000.125", "1000.13", "2000", "0", "9", "15");
    e.setTekuciObracun(1, QStringLiteral("2023"), QStringLiteral("01"));
    ucitano = e.UcitajStope();
    QCOMPARE(e.stope().PorezOslobodjen, m("1000.12"));
}

void TestRates::surtaxCodeRepaired()
{
    QFETCH(kovra::test::Engine, engine);
    auto db = PayrollFixture::createBlank(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    setRates(c, {{"001", "101", "15"}, {"018", "002", "15"}, {"001", "002", "12"}});
    c.execute(QStringLiteral("DELETE FROM DoprinosiSifre WHERE Doprinos = '507'"));
    c.execute(QStringLiteral("INSERT INTO DoprinosiSifre (Doprinos, Naziv) VALUES ('002', 'Prirez')"));
    CalcEngine e;
    e.setConnection(&c);
    e.setTekuciObracun(1, QStringLiteral("2023"), QStringLiteral("01"));
    ucitano = e.UcitajStope();
    QVERIFY(!loadFailed());
    QCOMPARE(e.stope().StopaPrireza, m("12"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Doprinosi WHERE Doprinos = '507'")).toInt(), 2);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Doprinosi WHERE Doprinos = '002'")).toInt(), 0);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM DoprinosiSifre WHERE Doprinos = '507'")).toInt(), 1);

    // Neither code: 13 %.
    setRates(c, {{"001", "101", "15"}});
    ucitano = e.UcitajStope();
    QCOMPARE(e.stope().StopaPrireza, m("13"));
}

void TestRates::missingCodes()
{
    QFETCH(kovra::test::Engine, engine);
    auto db = PayrollFixture::createBlank(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    setRates(c, {{"001", "101", "15"}, {"001", "103", "0.5"}, {"164", "102", "8"}});
    CalcEngine e;
    e.setConnection(&c);
    e.setTekuciObracun(1, QStringLiteral("2023"), QStringLiteral("01"));
    ucitano = e.UcitajStope();
    QCOMPARE(e.stope().StopaZdravstva164, m("8"));
    // Without a 103 row the previous load's rate stays (and is summed);
    // without the 164 row its health rate is 0.
    setRates(c, {{"001", "101", "10"}});
    ucitano = e.UcitajStope();
    QCOMPARE(e.stope().StopaDoprinosa101, m("10"));
    QCOMPARE(e.stope().StopaDoprinosa103, m("0.5"));
    QCOMPARE(e.stope().ZbirStopaRadnika, m("10.5"));
    QCOMPARE(e.stope().StopaZdravstva164, m("0"));
}

void TestRates::loadFailures()
{
    QFETCH(kovra::test::Engine, engine);
    auto db = PayrollFixture::createBlank(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    setRates(c, {{"001", "101", "10"}, {"001", "103", "0.5"}});
    CalcEngine e;
    e.setConnection(&c);
    e.setTekuciObracun(1, QStringLiteral("2023"), QStringLiteral("01"));
    ucitano = e.UcitajStope();
    const RazrediNetoBruto before = e.razredi();
    QCOMPARE(before.Faktor0, m("0.895"));

    // An empty tax scale: the message; the contribution rates of this load
    // are in place, the scale and the bracket table keep their values.
    setRates(c, {{"001", "101", "15"}, {"001", "103", "0.5"}});
    c.execute(QStringLiteral("DELETE FROM PorezGodisnji"));
    core::DialogScript::start();
    ucitano = e.UcitajStope();
    QVERIFY(loadFailed());
    QVERIFY(core::DialogScript::records().isEmpty());
    QCOMPARE(e.stope().StopaDoprinosa101, m("15"));
    QCOMPARE(e.stope().PorezOslobodjen, m("700"));
    QCOMPARE(e.razredi().Faktor0, m("0.895"));

    // No current run yet: rates loaded, then the message.
    setScale(c, "700", "700.01", "1000", "0", "9", "15");
    c.execute(QStringLiteral("INSERT INTO PorezGodisnji (Oslobodjen, OslobodjenClan, DonjaGranica, GornjaGranica, "
                             "Stopa1, Stopa2, Stopa3) VALUES (700, 0, 700.01, 1000, 0, 9, 15)"));
    setRates(c, {{"001", "101", "12"}});
    e.setTekuciObracun(0, QString(), QString());
    core::DialogScript::start();
    ucitano = e.UcitajStope();
    QVERIFY(loadFailed());
    QCOMPARE(e.stope().StopaDoprinosa101, m("12"));
}

void TestRates::change2022Offered()
{
    QFETCH(kovra::test::Engine, engine);
    auto db = PayrollFixture::createBlank(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    setRates(c, {{"001", "101", "15"}, {"001", "102", "8.5"}, {"001", "103", "0.5"}});
    setScale(c, "8400", "12000", "24000", "9", "6", "0");   // the old annual scale
    CalcEngine e;
    e.setConnection(&c);
    int asked = 0;
    wireChanges(e, c, &asked);
    e.setTekuciObracun(1, QStringLiteral("2022"), QStringLiteral("01"));

    // Declined: asked once in this load, the scale as read.
    core::DialogScript::answer(core::Odgovor::No);
    ucitano = e.UcitajStope();
    QCOMPARE(asked, 1);
    QCOMPARE(e.stope().PorezOslobodjen, m("8400"));
    QVERIFY(!loadFailed());

    // Accepted: the scale of 2022 and health at 0, loaded again.
    core::DialogScript::start();
    core::DialogScript::answer(core::Odgovor::Yes);
    ucitano = e.UcitajStope();
    QCOMPARE(asked, 2);
    QCOMPARE(e.stope().PorezOslobodjen, m("700"));
    QCOMPARE(e.stope().PorezDonjaGranica, m("700.01"));
    QCOMPARE(e.stope().StopaDoprinosa102, m("0"));
    QCOMPARE(e.stope().ZbirStopaRadnika, m("15.5"));
    QCOMPARE(e.razredi().NetoGranica3, m("817.99"));
    QCOMPARE(core::DialogScript::pending(), 0);
}

void TestRates::change2024Offered()
{
    QFETCH(kovra::test::Engine, engine);
    auto db = PayrollFixture::createBlank(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    ratesBeforeOctober2024(c);
    CalcEngine e;
    e.setConnection(&c);
    int asked = 0;
    wireChanges(e, c, nullptr, &asked);

    // September 2024: not offered.
    e.setTekuciObracun(1, QStringLiteral("2024"), QStringLiteral("09"));
    ucitano = e.UcitajStope();
    QCOMPARE(asked, 0);
    QCOMPARE(e.stope().StopaDoprinosa201, m("5.5"));

    // October 2024, declined: the old rates.
    e.setTekuciObracun(1, QStringLiteral("2024"), QStringLiteral("10"));
    core::DialogScript::answer(core::Odgovor::No);
    ucitano = e.UcitajStope();
    QCOMPARE(asked, 1);
    QCOMPARE(e.stope().StopaDoprinosa201, m("5.5"));
    QCOMPARE(e.stope().StopaDoprinosa101, m("15"));

    // A run of 2025, accepted: loaded again with the rates the change wrote; not asked twice.
    e.setTekuciObracun(1, QStringLiteral("2025"), QStringLiteral("03"));
    core::DialogScript::answer(core::Odgovor::Yes);
    ucitano = e.UcitajStope();
    QCOMPARE(asked, 2);
    QCOMPARE(e.stope().StopaDoprinosa201, m("0"));
    QCOMPARE(e.stope().StopaDoprinosa101, m("10"));
    QCOMPARE(e.stope().ZbirStopaRadnika, m("10.5"));
    QCOMPARE(e.razredi().Faktor0, m("0.895"));
    QVERIFY(kovra::db::Catalog(c).hasTable(QStringLiteral("DoprinosiStari")));
    QVERIFY(!loadFailed());
}

void TestRates::employerRatesOfOneCode()
{
    QFETCH(kovra::test::Engine, engine);
    auto db = PayrollFixture::createBlank(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    setRates(c, {{"150", "201", "4"}, {"150", "202", "1"}, {"150", "203", "0.7"}, {"150", "102", "9"},
                 {"160", "201", "3"}, {"160", "203", "2"}, {"160", "204", "5"}});
    CalcEngine e;
    e.setConnection(&c);
    const StopePoslodavca a = e.UcitajStopePoslodavca(QStringLiteral("150"));
    QCOMPARE(a.s201, m("4"));
    QCOMPARE(a.s202, m("1"));
    QCOMPARE(a.s203, m("0.7"));
    // No 202 row: 0, not the previous call's 1.
    const StopePoslodavca b = e.UcitajStopePoslodavca(QStringLiteral("160"));
    QCOMPARE(b.s201, m("3"));
    QCOMPARE(b.s202, m("0"));
    QCOMPARE(b.s203, m("2"));
    const StopePoslodavca none = e.UcitajStopePoslodavca(QStringLiteral("999"));
    QCOMPARE(none.s201, m("0"));
    QCOMPARE(none.s203, m("0"));
}

void TestRates::lineReadsEmployerRates()
{
    QFETCH(kovra::test::Engine, engine);
    auto db = PayrollFixture::createBlank(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    // "170" carries employer rates for newly employed workers; "150" only a pension rate.
    setRates(c, {{"001", "101", "10"}, {"001", "103", "0.5"}, {"001", "203", "0.5"},
                 {"170", "201", "0.1"}, {"170", "202", "0.2"}, {"170", "203", "0.3"},
                 {"150", "201", "4"}, {"160", "201", "3"}, {"160", "202", "2"}, {"160", "203", "7"}});
    CalcEngine e;
    e.setConnection(&c);
    e.setTekuciObracun(1, QStringLiteral("2024"), QStringLiteral("11"));
    ucitano = e.UcitajStope();
    auto rs = detachedLines();
    addLine(*rs, e.stope(), 2, {{"RedovanRad", m("1000")}, {"BolovanjeDo60", m("200")}});
    QVERIFY(e.ObracunajRadnika(rs.get(), true));
    QCOMPARE(rs->value(QStringLiteral("PIO_posl")).toMoney(), m("0.1"));
    QCOMPARE(rs->value(QStringLiteral("Nezaposleni_posl")).toMoney(), m("0.3"));
    // Wage: no employer amount; sick pay: "150" pension 4 %, health 0 (no row), unemployment at the general 0.5 %.
    QCOMPARE(rs->value(QStringLiteral("PIO_posl_Izn")).toMoney(), m("8"));
    QCOMPARE(rs->value(QStringLiteral("Zdravstvo_posl_izn")).toMoney(), m("0"));
    QCOMPARE(rs->value(QStringLiteral("Nezaposleni_posl_izn")).toMoney(), m("1"));

    // Sick pay over 60 days on an employed worker: "160" pension and health, the general unemployment rate.
    addLine(*rs, e.stope(), 1, {{"RedovanRad", m("1000")}, {"BolovanjeOd60", m("100")}});
    QVERIFY(e.ObracunajRadnika(rs.get(), true));
    QCOMPARE(rs->value(QStringLiteral("PIO_posl_Izn")).toMoney(), m("3"));
    QCOMPARE(rs->value(QStringLiteral("Zdravstvo_posl_izn")).toMoney(), m("2"));
    QCOMPARE(rs->value(QStringLiteral("Nezaposleni_posl_izn")).toMoney(), m("5.5"));
}

QTEST_MAIN(TestRates)
#include "tst_rates.moc"
