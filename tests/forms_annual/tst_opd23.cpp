// The annual OPD2/OPD3 table built from a year of runs on both engines: the
// rows against the sums worked out from the stored lines (closed runs as
// paid, the calculation year's runs for UBruto and UPio, a joiner, a
// leaver, an advance paid before its period, a worker with only an open
// run, a line whose worker left the register), the same rows on a second
// build with the other years untouched, the table made when missing, a
// failed build that changes nothing, the year refused unless it has four
// digits, the totals, and the older table given its later columns.

#include "core/Dnevnik.h"
#include "app/Program.h"
#include "OpdGodina.h"
#include "PayrollFixture.h"
#include "TestDb.h"

#include "forms_annual/Opd23.h"
#include "forms_annual/Opd3File.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "registry/RegistryState.h"

#include <QtTest>

using namespace kovra;
using namespace kovra::test;
using forms_annual::PopuniOPD23;

namespace {

using Redovi = QMap<QString, opd::Red>;

// The stored rows of a year, in the form of the expected ones.
Redovi procitaj(db::Connection &c, const QString &godina)
{
    Redovi out;
    const auto rs = c.query("SELECT * FROM OPD23 WHERE Godina = ?", {godina});
    const QStringList &iznosi = forms_annual::iznosiOPD23();
    for (int i = 0; i < rs->recordCount(); ++i) {
        auto v = [&](const QString &k) { return rs->valueAt(i, rs->fieldIndex(k)); };
        opd::Red r;
        r.radnik = v("Radnik").toString().trimmed();
        r.ime = v("ImeiPrezime").isNullOrEmpty() ? QString() : v("ImeiPrezime").toString();
        r.jmbg = v("JMBG").isNullOrEmpty() ? QString() : v("JMBG").toString();
        r.od = v("PeriodOd").isNullOrEmpty() ? QDate() : v("PeriodOd").toDate();
        r.doDana = v("PeriodDo").isNullOrEmpty() ? QDate() : v("PeriodDo").toDate();
        for (int k = 0; k < iznosi.size(); ++k)
            r.iznosi[size_t(k)] = opd::opt(v(iznosi.at(k)));
        out.insert(r.radnik, r);
    }
    return out;
}

QString tekst(const opd::Opt &o) { return o ? o->toPlainString() : QStringLiteral("(prazno)"); }

void uporedi(const Redovi &stvarni, const Redovi &ocekivani)
{
    QCOMPARE(stvarni.keys(), ocekivani.keys());
    for (auto it = ocekivani.begin(); it != ocekivani.end(); ++it) {
        const opd::Red &s = stvarni[it.key()], &o = it.value();
        const QByteArray ko = "radnik '" + it.key().toUtf8() + "'";
        QVERIFY2(s.ime == o.ime, ko + ": " + s.ime.toUtf8());
        QVERIFY2(s.jmbg == o.jmbg, ko.constData());
        QVERIFY2(s.od == o.od, (ko + " od " + s.od.toString().toUtf8()).constData());
        QVERIFY2(s.doDana == o.doDana, (ko + " do " + s.doDana.toString().toUtf8()).constData());
        for (size_t k = 0; k < o.iznosi.size(); ++k)
            QVERIFY2(s.iznosi[k] == o.iznosi[k],
                     (ko + " " + forms_annual::iznosiOPD23().at(int(k)).toUtf8() + ": " + tekst(s.iznosi[k]).toUtf8()
                      + " umjesto " + tekst(o.iznosi[k]).toUtf8())
                         .constData());
    }
}

std::unique_ptr<TestDb> godina(Engine e)
{
    auto db = PayrollFixture::create(e);
    if (db)
        opd::dodajGodinu(db->conn());
    return db;
}

} // namespace

class TstOpd23 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { kovra::app::sastaviProgram(); }

    void godinaRuna_data() { addEngineRows(); }
    void godinaRuna()
    {
        QFETCH(Engine, engine);
        auto db = godina(engine);
        if (!db)
            return;
        auto &c = db->conn();
        QStringList dnevnik;
        core::presretacDnevnika() = [&](const QString &d, const QString &i) { dnevnik << d + ": " + i; };
        bool kreiraj = false;
        for (const char *g : {"2024", "2025", "2026"}) {
            const auto ishod = PopuniOPD23(c, QString::fromLatin1(g), kreiraj);
            QVERIFY2(ishod.uspeh, qPrintable(ishod.poruka));
            uporedi(procitaj(c, QString::fromLatin1(g)), opd::ocekivaniRedovi(c, QString::fromLatin1(g)));
        }
        QVERIFY(!kreiraj);
        core::presretacDnevnika() = nullptr;
        // Each build replaced a year's rows: an entry in the audit trail.
        QCOMPARE(dnevnik.size(), 3);
        QCOMPARE(dnevnik.at(1), QStringLiteral("Popunjavanje OPD2/OPD3: godina 2025, %1 redova")
                                    .arg(opd::ocekivaniRedovi(c, "2025").size()));
        const Redovi g25 = procitaj(c, "2025");
        // Worked out by hand from the generator: "0005" joins in March,
        // "0003" leaves after April, "0006" has only the advance for
        // January 2026 paid in December, "0007" only the open July run.
        QCOMPARE(g25["0005"].od, QDate(2025, 3, 1));
        QCOMPARE(g25["0005"].ime, QStringLiteral("Đurović Šćepan"));
        QCOMPARE(g25["0003"].od, QDate(2024, 12, 1));
        QCOMPARE(g25["0003"].doDana, QDate(2025, 4, 30));
        QCOMPARE(g25["0006"].od, QDate(2026, 1, 1));
        QCOMPARE(g25["0006"].doDana, QDate(2025, 12, 31));
        QCOMPARE(g25["0007"].iznosi[3], opd::Opt(Money()));   // nothing paid
        // 0007 is the fifth line of run 17: 812.25 + 7 × 37.50 + 5 × 101.37.
        QCOMPARE(g25["0007"].iznosi[0], opd::Opt(opd::centi(81225 + 3750 * 7 + 10137 * 5)));
        // "0003" was calculated in 2025 in runs 11 to 14 only (run 10 is December 2024).
        Money bruto3;
        for (int broj = 11; broj <= 14; ++broj)
            bruto3 += opd::centi(81225 + 3750 * (broj - 10) + 10137 * 4);
        QCOMPARE(g25["0003"].iznosi[0], opd::Opt(bruto3));
        // The line of a worker no longer in the register: a row without code, name or JMBG.
        QVERIFY(g25.contains(QString()));
        QVERIFY(g25[QString()].ime.isEmpty());
        // The work table stays until the next build.
        QVERIFY(db::Catalog(c).hasTable("OPDtmp"));

        // Building again gives the same rows and leaves the other years alone.
        c.execute("UPDATE OPD23 SET Bruto = 1 WHERE Godina = '2024'");
        const Redovi g24 = procitaj(c, "2024");
        QVERIFY(PopuniOPD23(c, "2025", kreiraj).uspeh);
        QVERIFY(PopuniOPD23(c, "2025", kreiraj).uspeh);
        uporedi(procitaj(c, "2025"), opd::ocekivaniRedovi(c, "2025"));
        uporedi(procitaj(c, "2024"), g24);
    }

    void bezRuna_data() { addEngineRows(); }
    void bezRuna()
    {
        QFETCH(Engine, engine);
        auto db = godina(engine);
        if (!db)
            return;
        bool kreiraj = false;
        const auto ishod = PopuniOPD23(db->conn(), "2019", kreiraj);
        QVERIFY2(ishod.uspeh, qPrintable(ishod.poruka));
        QCOMPARE(db->conn().scalar("SELECT COUNT(*) FROM OPD23 WHERE Godina = '2019'").toInt(), 0);
        QVERIFY(forms_annual::zbirOPD23(db->conn(), "2019").isEmpty());
    }

    // A missing table is recognised on either engine and made from the
    // program's definition; the create flag holds until the build commits.
    void nemaTabele_data() { addEngineRows(); }
    void nemaTabele()
    {
        QFETCH(Engine, engine);
        auto db = godina(engine);
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("DROP TABLE OPD23");
        c.execute("CREATE TABLE OPDtmp (Ostatak INTEGER)");   // a leftover of a failed build
        bool kreiraj = false;
        const auto ishod = PopuniOPD23(c, "2025", kreiraj);
        QVERIFY2(ishod.uspeh, qPrintable(ishod.poruka));
        QVERIFY(!kreiraj);
        uporedi(procitaj(c, "2025"), opd::ocekivaniRedovi(c, "2025"));
    }

    // A build that fails after the year's rows were deleted leaves them as
    // they were; the second pass runs inside the same transaction.
    void neuspeh_data() { addEngineRows(); }
    void neuspeh()
    {
        QFETCH(Engine, engine);
        auto db = godina(engine);
        if (!db)
            return;
        auto &c = db->conn();
        bool kreiraj = false;
        QVERIFY(PopuniOPD23(c, "2025", kreiraj).uspeh);
        c.execute("UPDATE OPD23 SET Neto = 7 WHERE Godina = '2025'");
        const Redovi prije = procitaj(c, "2025");
        // An older table without the later columns cannot take the copy.
        c.execute("ALTER TABLE OPD23 DROP COLUMN UPio");
        const auto ishod = PopuniOPD23(c, "2025", kreiraj);
        QVERIFY(!ishod.uspeh);
        QVERIFY2(ishod.poruka.startsWith("Prepis podataka nije uspeo, desila se greska "), qPrintable(ishod.poruka));
        QVERIFY(!kreiraj);
        QCOMPARE(c.transactionLevel(), 0);
        const Redovi posle = procitaj(c, "2025");
        QCOMPARE(posle.keys(), prije.keys());
        for (const auto &r : posle)
            QCOMPARE(r.iznosi[2], opd::Opt(Money::fromUnits(7)));
        // The window's upgrade gives the column back (empty in the old rows).
        QVERIFY(forms_annual::dopuniKoloneOPD23(c));
        QVERIFY(!forms_annual::dopuniKoloneOPD23(c));
        QVERIFY(PopuniOPD23(c, "2025", kreiraj).uspeh);
        uporedi(procitaj(c, "2025"), opd::ocekivaniRedovi(c, "2025"));
    }

    void godinaCetiriCifre_data()
    {
        QTest::addColumn<QString>("godina");
        QTest::addColumn<bool>("ispravna");
        QTest::newRow("2025") << "2025" << true;
        QTest::newRow("dvije cifre") << "25" << false;
        QTest::newRow("pet cifara") << "20255" << false;
        QTest::newRow("slovo") << "20x5" << false;
        QTest::newRow("razmak") << " 2025" << false;
        QTest::newRow("prazno") << "" << false;
        QTest::newRow("navodnik") << "2025'" << false;
    }
    void godinaCetiriCifre()
    {
        QFETCH(QString, godina);
        QFETCH(bool, ispravna);
        QCOMPARE(forms_annual::ispravnaGodina(godina), ispravna);
        if (ispravna)
            return;
        auto db = PayrollFixture::create(Engine::Sqlite);
        bool kreiraj = false;
        const auto ishod = PopuniOPD23(db->conn(), godina, kreiraj);
        QVERIFY(!ishod.uspeh);
        QVERIFY(ishod.poruka.contains(QStringLiteral("četiri cifre")));
        QVERIFY(!db::Catalog(db->conn()).hasTable("OPDtmp"));
    }

    // The totals of the window's footers are the sums of the year's rows.
    void zbir_data() { addEngineRows(); }
    void zbir()
    {
        QFETCH(Engine, engine);
        auto db = godina(engine);
        if (!db)
            return;
        auto &c = db->conn();
        bool kreiraj = false;
        QVERIFY(PopuniOPD23(c, "2025", kreiraj).uspeh);
        const QList<Money> sume = forms_annual::zbirOPD23(c, "2025");
        QCOMPARE(sume.size(), 14);
        const Redovi o = opd::ocekivaniRedovi(c, "2025");
        for (int k = 0; k < 14; ++k) {
            Money s;
            for (const auto &r : o)
                if (r.iznosi[size_t(k)])
                    s += *r.iznosi[size_t(k)];
            QCOMPARE(sume.at(k), s);
        }
    }

    // The rows as the filing file takes them: an empty amount is 0.
    void redoviFajla_data() { addEngineRows(); }
    void redoviFajla()
    {
        QFETCH(Engine, engine);
        auto db = godina(engine);
        if (!db)
            return;
        auto &c = db->conn();
        bool kreiraj = false;
        QVERIFY(PopuniOPD23(c, "2025", kreiraj).uspeh);
        c.execute("UPDATE OPD23 SET UPorez = NULL WHERE Godina = '2025' AND Radnik = '0001'");
        const auto rs = c.query("SELECT * FROM OPD23 WHERE Godina = '2025' ORDER BY Radnik");
        const auto redovi = forms_annual::redoviOPD3(*rs);
        const Redovi o = opd::ocekivaniRedovi(c, "2025");
        QCOMPARE(redovi.size(), o.size());
        // Ordered by worker code: the row without a code comes first.
        QCOMPARE(redovi.at(1).jmbg, QStringLiteral("0101985210011"));
        QCOMPARE(redovi.at(1).iznosi[2], Money());
        QCOMPARE(redovi.at(1).iznosi[1], *o["0001"].iznosi[3]);
        QCOMPARE(redovi.at(1).od, QDate(2024, 12, 1));
        QString greska;
        const QByteArray csv = forms_annual::csvOPD3("02000001", "2025", redovi, &greska);
        QVERIFY2(!csv.isEmpty(), qPrintable(greska));
        const QList<QByteArray> linije = csv.split('\n');
        QVERIFY(linije.at(1).startsWith("02000001,2025,D,Petrovi\xe6 Marko,0101985210011,01.12.2024,"));
        QCOMPARE(linije.at(1).split(',').at(9), QByteArray("0.00"));
    }
};

QTEST_GUILESS_MAIN(TstOpd23)
#include "tst_opd23.moc"
