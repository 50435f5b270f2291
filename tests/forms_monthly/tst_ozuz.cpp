// Form OZ (coefficient groups) and form UZ with the monthly wage recap, on
// both engines, against figures worked out here from the run lines.

#include "PayrollFixture.h"
#include "TestDb.h"

#include "forms_monthly/FormsState.h"
#include "forms_monthly/Obrasci.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QtTest>
#include <optional>

using namespace kovra;
using namespace kovra::test;

namespace {


constexpr int kRun = PayrollFixture::openRun;

// Jobs with their coefficients; workers 0001 and 0002 in R01, 0003 in R02,
// 0004 in R03 (no group has its coefficient). The run's coefficient value is
// 100.
void pripremi(db::Connection &c)
{
    c.execute("INSERT INTO RadnaMesta (RadnoMesto, Naziv, koef_zak) VALUES ('R01', 'Referent', 1.2), "
              "('R02', 'Inženjer', 2.5), ('R03', 'Vozač', 3)");
    c.execute("UPDATE Radnik SET RadnoMesto = 'R01' WHERE Radnik IN ('0001', '0002')");
    c.execute("UPDATE Radnik SET RadnoMesto = 'R02' WHERE Radnik = '0003'");
    c.execute("UPDATE Radnik SET RadnoMesto = 'R03' WHERE Radnik = '0004'");
    c.execute("UPDATE Obracun SET Koeficijent = 1.2 WHERE Radnik = '0001'");
    c.execute("UPDATE Obracun SET Koeficijent = 1.3 WHERE Radnik = '0002'");
    c.execute("UPDATE Obracun SET Koeficijent = 2.5 WHERE Radnik = '0003'");
    c.execute("UPDATE Obracun SET Koeficijent = 3 WHERE Radnik = '0004'");
    c.execute("UPDATE Obracun0 SET Osnovica = 100 WHERE Broj = ?", {kRun});
    c.execute("DELETE FROM Koef");
    c.execute("INSERT INTO Koef (Grupa, koefic) VALUES ('A', 1.2), ('B', 2.5), ('C', NULL), ('D', 4)");
}

Money neto(db::Connection &c, const char *radnik)
{
    return iznos(c.scalar("SELECT Neto FROM Obracun WHERE Broj = ? AND Radnik = ?", {kRun, QString::fromLatin1(radnik)}));
}

QString koef(db::Connection &c)
{
    auto rs = c.query("SELECT Grupa, brrad, izn FROM Koef ORDER BY Grupa");
    QStringList out;
    for (; !rs->eof(); rs->moveNext())
        out << rs->value(0).toString() + "/" + (rs->value(1).isNullOrEmpty() ? "null" : rs->value(1).toString()) + "/" +
                   (rs->value(2).isNullOrEmpty() ? "null" : iznos(rs->value(2)).toPlainString());
    return out.join(' ');
}

} // namespace

class TstOzUz : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        forms_monthly::resetujStanje();
        forms_monthly::obavesti() = [](const QString &t, bool) { m_poruke << t; };
        m_poruke.clear();
    }

    void ozGroups_data() { addEngineRows(); }
    void ozGroups()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        pripremi(c);
        QVERIFY(forms_monthly::PopuniOZ(c, kRun).uspeh());
        // A: two lines, (1.2 + 1.3) × 100; B: one line 2.5 × 100; C has no
        // coefficient and is no group; D matches no job.
        QCOMPARE(koef(c), QString("A/2/250 B/1/250 C/null/null D/0/0"));
        const auto &s = forms_monthly::stanje();
        QCOMPARE(s.cUkupnoOcr, iznos("500"));
        QCOMPARE(s.iUkupnoRadnika, 3);
        QCOMPARE(s.cUkupnoNeto, neto(c, "0001") + neto(c, "0002") + neto(c, "0003"));
        // Lowest and highest net pay take every line of the run, 0004 too.
        QList<Money> n{neto(c, "0001"), neto(c, "0002"), neto(c, "0003"), neto(c, "0004")};
        QCOMPARE(s.cMinNeto, *std::min_element(n.begin(), n.end()));
        QCOMPARE(s.cMaxNeto, *std::max_element(n.begin(), n.end()));

        // A line of a worker without a job is in no group, but its net pay
        // is the run's lowest or highest all the same.
        const Money najvise = *std::max_element(n.begin(), n.end()) + iznos("1000");
        const Money najmanje = *std::min_element(n.begin(), n.end()) - iznos("1");
        c.execute("UPDATE Radnik SET RadnoMesto = NULL WHERE Radnik IN ('0003', '0004')");
        c.execute("UPDATE Obracun SET Neto = ? WHERE Broj = ? AND Radnik = '0004'", {najvise, kRun});
        c.execute("UPDATE Obracun SET Neto = ? WHERE Broj = ? AND Radnik = '0003'", {najmanje, kRun});
        QVERIFY(forms_monthly::PopuniKoef(c, kRun).uspeh());
        QCOMPARE(koef(c), QString("A/2/250 B/0/0 C/null/null D/0/0"));
        QCOMPARE(s.cMinNeto, najmanje);
        QCOMPARE(s.cMaxNeto, najvise);

        // Lines without net pay count nowhere; a run without any gives zeros.
        c.execute("UPDATE Obracun SET Neto = 0 WHERE Broj = ?", {kRun});
        QVERIFY(forms_monthly::PopuniKoef(c, kRun).uspeh());
        QCOMPARE(koef(c), QString("A/0/0 B/0/0 C/null/null D/0/0"));
        QCOMPARE(s.cMinNeto, Money());
        QCOMPARE(s.cMaxNeto, Money());
        QCOMPARE(s.iUkupnoRadnika, 0);
    }

    // The lowest and highest net pay are those of the run's paid lines, of
    // every worker (with a job in a group or not); the groups take only
    // the lines of a job with a coefficient. Each row changes the lines so
    // that taking the wrong ones moves a figure: an unpaid line (its 0
    // would be the lowest), another run's lines above and below this run's,
    // a negative net (the lowest, though not above 0), a line of a group
    // without its own coefficient (in the group's net, not its count), no
    // job with a coefficient at all (no groups, the nets all the same).
    void ozLowestHighestOfThePaidLines_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<int>("slucaj");
        for (Engine e : engines()) {
            newEngineRow("an unpaid line", e) << 0;
            newEngineRow("another run's lines", e) << 1;
            newEngineRow("a negative net", e) << 2;
            newEngineRow("a grouped line without a coefficient", e) << 3;
            newEngineRow("no job with a coefficient", e) << 4;
        }
    }
    void ozLowestHighestOfThePaidLines()
    {
        QFETCH(Engine, engine);
        QFETCH(int, slucaj);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        pripremi(c);
        // The highest net is a worker's without a job.
        c.execute("UPDATE Radnik SET RadnoMesto = NULL WHERE Radnik = '0004'");
        c.execute("UPDATE Obracun SET Neto = ? WHERE Broj = ? AND Radnik = '0004'",
                  {neto(c, "0003") + iznos("700.25"), kRun});
        QString grupe = QStringLiteral("A/2/250 B/1/250 C/null/null D/0/0");
        switch (slucaj) {
        case 0:
            c.execute("UPDATE Obracun SET Neto = 0 WHERE Broj = ? AND Radnik = '0002'", {kRun});
            grupe = QStringLiteral("A/1/120 B/1/250 C/null/null D/0/0");
            break;
        case 1: {
            Money najvise, najmanje;
            bool prvi = true;
            for (const char *r : {"0001", "0002", "0003", "0004"}) {
                const Money n = neto(c, r);
                najvise = prvi ? n : std::max(najvise, n);
                najmanje = prvi ? n : std::min(najmanje, n);
                prvi = false;
            }
            c.execute("UPDATE Obracun SET Neto = ? WHERE Broj = ? AND Radnik = '0001'",
                      {najvise + iznos("5000"), PayrollFixture::closedRun});
            c.execute("UPDATE Obracun SET Neto = ? WHERE Broj = ? AND Radnik = '0002'",
                      {najmanje - iznos("10.50"), PayrollFixture::closedRun});
            break;
        }
        case 2:
            c.execute("UPDATE Obracun SET Neto = -25.5 WHERE Broj = ? AND Radnik = '0003'", {kRun});
            break;
        case 3:
            c.execute("UPDATE Obracun SET Koeficijent = NULL WHERE Broj = ? AND Radnik = '0002'", {kRun});
            grupe = QStringLiteral("A/1/120 B/1/250 C/null/null D/0/0");
            break;
        case 4:
            c.execute("UPDATE RadnaMesta SET koef_zak = NULL");
            grupe = QStringLiteral("A/0/0 B/0/0 C/null/null D/0/0");
            break;
        }
        // Worked out here from the run's lines.
        std::optional<Money> najmanje, najvise;
        Money netoA, netoB;
        for (auto rs = c.query("SELECT Radnik, Neto FROM Obracun WHERE Broj = ?", {kRun}); !rs->eof(); rs->moveNext()) {
            const Money n = iznos(rs->value(1));
            if (n.isZero())
                continue;
            najmanje = najmanje ? std::min(*najmanje, n) : n;
            najvise = najvise ? std::max(*najvise, n) : n;
            const QString r = rs->value(0).toString();
            if (r == "0001" || r == "0002")
                netoA += n;
            else if (r == "0003")
                netoB += n;
        }
        QVERIFY(najmanje && najvise);
        QVERIFY(forms_monthly::PopuniKoef(c, kRun).uspeh());
        const auto &s = forms_monthly::stanje();
        QCOMPARE(s.cMinNeto, *najmanje);
        QCOMPARE(s.cMaxNeto, *najvise);
        QCOMPARE(koef(c), grupe);
        QCOMPARE(s.cUkupnoNeto, slucaj == 4 ? Money() : netoA + netoB);
        QCOMPARE(s.iUkupnoRadnika, slucaj == 4 ? 0 : slucaj == 0 || slucaj == 3 ? 2 : 3);
    }

    // UZ: this month beside the one before; without that month's recap row
    // the last earlier month of its year, else this month itself, each time
    // with its message and without a made-up row.
    void uzComparison_data() { addEngineRows(); }
    void uzComparison()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        pripremi(c);
        auto uz = [&] {
            auto rs = c.query("SELECT AOP1, AOP1p, AOP3, AOP3p, AOP9, AOP9p, AOP10, AOP10p, AOP15, AOP15p, AOP16, AOP16p FROM UZ");
            QStringList out;
            for (int i = 0; i < rs->fieldCount(); ++i)
                out << iznos(rs->value(i)).toPlainString();
            return out.join('/');
        };
        const Money netoUk = neto(c, "0001") + neto(c, "0002") + neto(c, "0003");
        QList<Money> n{neto(c, "0001"), neto(c, "0002"), neto(c, "0003"), neto(c, "0004")};
        const Money mn = *std::min_element(n.begin(), n.end()), mx = *std::max_element(n.begin(), n.end());
        const QString ovaj = QString("500/500/%1/%1/3/3/3/3/%2/%2/%3/%3")
                                 .arg(netoUk.toPlainString(), mn.toPlainString(), mx.toPlainString());

        QVERIFY(forms_monthly::PopuniUZ(c, kRun).uspeh());
        QCOMPARE(uz(), ovaj);
        QCOMPARE(m_poruke.size(), 1);
        QVERIFY(m_poruke.at(0).startsWith("Nemate ni jedan obracun"));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM rekgod").toInt(), 1LL);
        QCOMPARE(iznos(c.scalar("SELECT uiz_ocr FROM rekgod WHERE godina = '2024' AND mesec = '11'")), iznos("500"));
        QCOMPARE(iznos(c.scalar("SELECT minimalac FROM rekgod WHERE godina = '2024' AND mesec = '11'")), iznos("100"));

        // An earlier month of the comparison year stands in for October.
        c.execute("INSERT INTO rekgod (godina, mesec, uiz_ocr, Neto, br_radnika, max, min) "
                  "VALUES ('2024', '08', 410, 2000, 0, 0, 650)");
        QVERIFY(forms_monthly::PopuniUZ(c, kRun).uspeh());
        QCOMPARE(m_poruke.size(), 2);
        QVERIFY(m_poruke.at(1).startsWith("Prethodni obracun nije uradjen"));
        // Each comparison column falls back on its own: 0 workers and 0 max.
        QCOMPARE(uz(), QString("500/410/%1/2000/3/3/3/3/%2/650/%3/%3")
                            .arg(netoUk.toPlainString(), mn.toPlainString(), mx.toPlainString()));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM rekgod").toInt(), 2LL);
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM UZ").toInt(), 1LL);

        // October itself, once it is there; no message.
        c.execute("INSERT INTO rekgod (godina, mesec, uiz_ocr, Neto, br_radnika, max, min) "
                  "VALUES ('2024', '10', 420, 2100, 4, 900, 600)");
        QVERIFY(forms_monthly::PopuniUZ(c, kRun).uspeh());
        QCOMPARE(m_poruke.size(), 2);
        QCOMPARE(uz(), QString("500/420/%1/2100/3/4/3/4/%2/600/%3/900")
                            .arg(netoUk.toPlainString(), mn.toPlainString(), mx.toPlainString()));

        // January compares with December of the year before.
        c.execute("UPDATE Obracun0 SET Godina = '2025', Mesec = '01' WHERE Broj = ?", {kRun});
        c.execute("INSERT INTO rekgod (godina, mesec, uiz_ocr, Neto, br_radnika, max, min) "
                  "VALUES ('2024', '12', 430, 2200, 5, 950, 610)");
        QVERIFY(forms_monthly::PopuniUZ(c, kRun).uspeh());
        QCOMPARE(uz().section('/', 1, 1), QString("430"));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM rekgod WHERE godina = '2025' AND mesec = '01'").toInt(), 1LL);
    }

private:
    static inline QStringList m_poruke;
};

QTEST_MAIN(TstOzUz)
#include "tst_ozuz.moc"
