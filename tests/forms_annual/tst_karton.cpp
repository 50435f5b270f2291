// Worker cards on both engines: the copy of every run into the cards
// against sums worked out here line by line (two runs in one month, a
// December run paid in January, a header without lines, a correction by
// hand overwritten, a card of a month no longer in the runs kept, a second
// copy changing nothing), the three views with their totals, and the
// upgrade of an older card table.

#include "PayrollFixture.h"
#include "TestDb.h"
#include "YearOfRuns.h"

#include "forms_annual/Karton.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Sql.h"

#include <QtTest>
#include <map>

using namespace kovra;
using namespace kovra::test;

namespace {

Money novac(const Value &v) { return v.isNullOrEmpty() ? Money() : v.toMoney(); }
QString tekst(const Value &v) { return v.isNullOrEmpty() ? QString() : v.toString().trimmed(); }

struct Karta {
    Money sati, neto, bruto, bolSati, bol;
};
QString prikaz(const Karta &k)
{
    return QStringList{k.sati.round2().toPlainString(), k.neto.toPlainString(), k.bruto.toPlainString(),
                       k.bolSati.round2().toPlainString(), k.bol.toPlainString()}
        .join('/');
}
using Karte = std::map<QString, Karta>;   // "worker|year|month"

// The cards the runs give, added up here line by line.
Karte ocekivaneKarte(db::Connection &c)
{
    Karte out;
    auto rs = c.query("SELECT z.Godina, z.Mesec, o.Radnik, o.RedovanRadSati, o.PraznikSati, o.GodisnjiSati, o.Neto, "
                      "o.Bruto, o.BolovanjeDo60Sati, o.BolovanjeOd60Sati, o.PorodiljeSati, o.BolovanjeDo60, "
                      "o.BolovanjeOd60, o.Porodilje FROM Obracun o INNER JOIN Obracun0 z ON z.Broj = o.Broj");
    for (; !rs->eof(); rs->moveNext()) {
        Karta &k = out[tekst(rs->value(2)) + '|' + tekst(rs->value(0)) + '|' + tekst(rs->value(1))];
        auto m = [&](int i) { return novac(rs->value(i)); };
        k.sati += m(3) + m(4) + m(5);
        k.neto += m(6);
        k.bruto += m(7);
        k.bolSati += m(8) + m(9) + m(10);
        k.bol += m(11) + m(12) + m(13);
    }
    return out;
}

Karte procitajKarte(db::Connection &c, int *redova = nullptr)
{
    Karte out;
    auto rs = c.query("SELECT Radnik, god, mes, Sati, Iznos, Bruto, BolovanjeSati, Bolovanje FROM Karton");
    int n = 0;
    for (; !rs->eof(); rs->moveNext(), ++n)
        out[tekst(rs->value(0)) + '|' + tekst(rs->value(1)) + '|' + tekst(rs->value(2))] =
            Karta{novac(rs->value(3)), novac(rs->value(4)), novac(rs->value(5)), novac(rs->value(6)),
                  novac(rs->value(7))};
    if (redova)
        *redova = n;
    return out;
}

void uporedi(const Karte &dobijeno, const Karte &ocekivano)
{
    for (const auto &[k, v] : ocekivano) {
        const auto it = dobijeno.find(k);
        QVERIFY2(it != dobijeno.end(), qPrintable("no card " + k));
        QCOMPARE(prikaz(it->second), prikaz(v));
    }
}

void dodajZaglavlje(db::Connection &c, int broj, const QString &godina, const QString &mesec, const QDate &isplata)
{
    c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Isplata, Datum, DatumIsplate, Od, " +
                  db::sql::name("Do") +
                  ", Fond, Rad, Praznik, Osnovica, Minimalac, TopliObrok, Regres, Zakljucen, BrutoOsnov, ZaglavljeID, "
                  "KrizniPorez, Akontacija) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, 168, 168, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0)",
              {broj, godina, mesec, isplata.toString("yyyy"), isplata.toString("MM"), isplata, isplata,
               QDate(godina.toInt(), mesec.toInt(), 1), QDate(godina.toInt(), mesec.toInt(), 1).addMonths(1).addDays(-1)});
}

// Runs beyond the half year: a second March run for 0001 with sick leave and
// holiday hours, a December 2024 run paid in January 2025, and a July header
// without lines.
void dodajPosebneObracune(db::Connection &c)
{
    dodajZaglavlje(c, 300, "2025", "03", QDate(2025, 3, 20));
    c.execute("INSERT INTO Obracun (Broj, Radnik, Bruto, Neto, RedovanRadSati, PraznikSati, GodisnjiSati, "
              "BolovanjeDo60Sati, BolovanjeOd60Sati, PorodiljeSati, BolovanjeDo60, BolovanjeOd60, Porodilje) "
              "VALUES (300, '0001', 250.5, 180.25, 10, 8, 16, 24, 4, 0, 120.75, 30, 0)");
    dodajZaglavlje(c, 301, "2024", "12", QDate(2025, 1, 5));
    c.execute("INSERT INTO Obracun (Broj, Radnik, Bruto, Neto, RedovanRadSati, PorodiljeSati, Porodilje) "
              "VALUES (301, '0002', 800, 600, 100, 60, 450.5)");
    dodajZaglavlje(c, 302, "2025", "07", QDate(2025, 8, 5));
}

} // namespace

class TstKarton : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void prepis_data() { addEngineRows(); }
    void prepis()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        dodajGodinuObracuna(c, false);
        dodajPosebneObracune(c);
        // A correction by hand of a month the runs hold, and a card of a
        // month they no longer hold.
        c.execute("INSERT INTO Karton (Radnik, god, mes, br_ispl, Sif_sati, Sati, Iznos, Bruto, BolovanjeSati, "
                  "Bolovanje) VALUES ('0002', '2025', '01', '1', '001', 1, 1, 1, 1, 1)");
        c.execute("INSERT INTO Karton (Radnik, god, mes, br_ispl, Sif_sati, Sati, Iznos, Bruto, BolovanjeSati, "
                  "Bolovanje) VALUES ('0009', '2023', '05', '1', '001', 7, 70, 90, 0, 0)");

        const Karte ocekivano = ocekivaneKarte(c);
        const int upisano = forms_annual::PrepisUKarton(c);
        QCOMPARE(upisano, int(ocekivano.size()));
        int redova = 0;
        Karte dobijeno = procitajKarte(c, &redova);
        uporedi(dobijeno, ocekivano);
        QCOMPARE(redova, upisano + 1);   // the kept card of 2023
        QCOMPARE(prikaz(dobijeno["0009|2023|05"]), QStringLiteral("7/70/90/0/0"));

        // Two March runs of 0001 add up: the half year's copy of October's
        // line and the extra run.
        const Karta &mart = dobijeno["0001|2025|03"];
        QCOMPARE(mart.bolSati.round2().toPlainString(), QStringLiteral("28"));
        QCOMPARE(mart.bol.toPlainString(), QStringLiteral("150.75"));
        QCOMPARE(mart.bruto.toPlainString(), QStringLiteral("1250.5"));
        // The December run paid in January stays in December of its year.
        QVERIFY(dobijeno.count("0002|2024|12"));
        QCOMPARE(prikaz(dobijeno["0002|2024|12"]), QStringLiteral("100/600/800/60/450.5"));
        // The card row carries the fixed payment number and kind of hours.
        QCOMPARE(tekst(c.scalar("SELECT br_ispl FROM Karton WHERE Radnik = '0005' AND mes = '03'")), QStringLiteral("1"));
        QCOMPARE(tekst(c.scalar("SELECT Sif_sati FROM Karton WHERE Radnik = '0005' AND mes = '03'")),
                 QStringLiteral("001"));

        // A second copy changes nothing.
        QCOMPARE(forms_annual::PrepisUKarton(c), upisano);
        int opet = 0;
        uporedi(procitajKarte(c, &opet), ocekivano);
        QCOMPARE(opet, redova);
    }

    void prikazi_data() { addEngineRows(); }
    void prikazi()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        dodajGodinuObracuna(c, false);
        forms_annual::PrepisUKarton(c);
        // A card whose worker is no longer in the register.
        c.execute("INSERT INTO Karton (Radnik, god, mes, br_ispl, Sif_sati, Sati, Iznos, Bruto, BolovanjeSati, "
                  "Bolovanje) VALUES ('0099', '2025', '02', '1', '001', 5, 50, 60, 0, 0)");
        const Karte karte = ocekivaneKarte(c);

        auto svi = forms_annual::otvoriKartone(c, godinaTesta());
        // 0001, 0002, 0004 six months, 0003 four, 0005 four, and the stray card.
        QCOMPARE(svi->recordCount(), 6 + 6 + 6 + 4 + 4 + 1);
        QCOMPARE(svi->fieldNames(), QStringList({"Radnik", "Prezime", "Ime", "Mesec", "Sati", "Neto", "Bruto",
                                                 "BolovanjeSati", "BolovanjeBruto"}));
        svi->moveFirst();
        QCOMPARE(tekst(svi->value("Radnik")), QStringLiteral("0001"));
        QCOMPARE(tekst(svi->value("Prezime")), QStringLiteral("Petrović"));
        QCOMPARE(tekst(svi->value("Mesec")), QStringLiteral("01"));
        svi->moveLast();
        QVERIFY(svi->value("Radnik").isNullOrEmpty());
        QVERIFY(svi->value("Prezime").isNullOrEmpty());

        // The year's totals per worker, the stray card in a row of its own.
        auto m4 = forms_annual::otvoriM4Kartona(c, godinaTesta());
        QCOMPARE(m4->recordCount(), 6);
        Money ukupnoBruto;
        for (m4->moveFirst(); !m4->eof(); m4->moveNext()) {
            const QString r = tekst(m4->value("Radnik"));
            Money bruto;
            for (const auto &[k, v] : karte)
                if (k.startsWith(r + "|2025|") && !r.isEmpty())
                    bruto += v.bruto;
            if (r.isEmpty())
                bruto = Money::fromUnits(60);
            QCOMPARE(novac(m4->value("Bruto")).round2().toPlainString(), bruto.toPlainString());
            ukupnoBruto += bruto;
        }

        // One worker's card: by month, and editable.
        auto jedan = forms_annual::otvoriKartonRadnika(c, godinaTesta(), "0005");
        QCOMPARE(jedan->recordCount(), 4);
        QCOMPARE(tekst(jedan->value("Mesec")), QStringLiteral("03"));
        QCOMPARE(tekst(jedan->value("Godina")), QStringLiteral("2025"));
        jedan->setValue("Neto", Money::fromUnits(777));
        jedan->update();
        QCOMPARE(novac(c.scalar("SELECT Iznos FROM Karton WHERE Radnik = '0005' AND mes = '03'")).toPlainString(),
                 QStringLiteral("777"));
        jedan->addNew();
        jedan->setValue("Radnik", "0005");
        jedan->setValue("Godina", "2025");
        jedan->setValue("Mesec", "12");
        jedan->setValue("Bruto", Money::fromUnits(10));
        jedan->update();
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Karton WHERE Radnik = '0005' AND god = '2025'").toInt(), 5);

        // Totals: the year, and one worker.
        const auto z = forms_annual::zbiroviKartona(c, godinaTesta());
        QVERIFY(!z.prazno);
        QCOMPARE(z.bruto.toPlainString(), (ukupnoBruto + Money::fromUnits(10)).toPlainString());
        const auto z5 = forms_annual::zbiroviKartona(c, godinaTesta(), "0005");
        QCOMPARE(z5.bruto.toPlainString(), QStringLiteral("4010"));
        QVERIFY(forms_annual::zbiroviKartona(c, "1999").prazno);
        // A worker code that tries to widen the condition finds nothing.
        QCOMPARE(forms_annual::otvoriKartonRadnika(c, godinaTesta(), "0001' OR '1'='1")->recordCount(), 0);
    }

    // An older card table: no sick-leave columns, no key of its own, the
    // worker column named id.
    void dopuna_data() { addEngineRows(); }
    void dopuna()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::createFromSchema(engine, [](PayrollFixture::TableList &l) {
            PayrollFixture::dropColumns(l, "Karton", {"BolovanjeSati", "Bolovanje", "ID"});
            auto &t = PayrollFixture::table(l, "Karton");
            t.primaryKey.clear();
            t.indexes.clear();
            for (auto &col : t.columns)
                if (col.name == QLatin1String("Radnik"))
                    col.name = QStringLiteral("id");
        });
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("INSERT INTO Karton (id, god, mes, Sati, Iznos, Bruto) VALUES ('0001', '2020', '01', 160, 500, 700)");
        QVERIFY(!forms_annual::kartonDopunjen(c));
        QVERIFY(forms_annual::DopuniKarton(c));
        QVERIFY(forms_annual::kartonDopunjen(c));
        QCOMPARE(tekst(c.scalar("SELECT Radnik FROM Karton WHERE god = '2020'")), QStringLiteral("0001"));
        QCOMPARE(novac(c.scalar("SELECT Bolovanje FROM Karton WHERE god = '2020'")).toPlainString(), QStringLiteral("0"));
        QCOMPARE(novac(c.scalar("SELECT BolovanjeSati FROM Karton WHERE god = '2020'")).toPlainString(),
                 QStringLiteral("0"));
        // The copy works on the upgraded table: a run of February 2020 with
        // two lines gives two card rows with their figures, and the card of
        // January stays beside them.
        c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Isplata, Zakljucen) "
                  "VALUES (1, '2020', '02', '2020', '03', 1, 1)");
        c.execute("INSERT INTO Obracun (Broj, Radnik, RedovanRadSati, Neto, Bruto) VALUES (1, '0001', 168, 600, 800)");
        c.execute("INSERT INTO Obracun (Broj, Radnik, RedovanRadSati, Neto, Bruto) VALUES (1, '0002', 160, 650.5, 900)");
        QCOMPARE(forms_annual::PrepisUKarton(c), 2);
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Karton").toInt(), 3);
        QCOMPARE(novac(c.scalar("SELECT Iznos FROM Karton WHERE Radnik = '0002' AND god = '2020' AND mes = '02'"))
                     .toPlainString(),
                 QStringLiteral("650.5"));
        QCOMPARE(novac(c.scalar("SELECT Bruto FROM Karton WHERE Radnik = '0001' AND god = '2020' AND mes = '02'"))
                     .toPlainString(),
                 QStringLiteral("800"));
        QCOMPARE(novac(c.scalar("SELECT Iznos FROM Karton WHERE god = '2020' AND mes = '01'")).toPlainString(),
                 QStringLiteral("500"));
    }

    // A table that is up to date keeps its key `ID`: the probe for the old
    // worker column ignores case and must not take the key for it.
    void dopunaNeDiraKljuc_data() { addEngineRows(); }
    void dopunaNeDiraKljuc()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::createBlank(engine);
        if (!db)
            return;
        auto &c = db->conn();
        QVERIFY(forms_annual::kartonDopunjen(c));
        QVERIFY(forms_annual::DopuniKarton(c));
        const db::Catalog cat(c);
        QVERIFY(cat.hasColumn("Karton", "ID"));
        QVERIFY(cat.hasColumn("Karton", "Radnik"));
        c.execute("INSERT INTO Karton (Radnik, god, mes) VALUES ('0001', '2020', '01')");
        QVERIFY(c.scalar("SELECT ID FROM Karton").toInt() > 0);
    }
};

QTEST_GUILESS_MAIN(TstKarton)
#include "tst_karton.moc"
