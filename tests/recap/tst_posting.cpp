// Posting a run as a journal into a real second database (the general
// ledger) on both engines: both editions, the balance check, replacing a
// journal, a failed posting that leaves the old journal as it was, the
// ledger lookup through the system database and the journal preview.

#include "PayrollFixture.h"
#include "RecapTestData.h"
#include "Ledger.h"
#include "PrekidVeze.h"
#include "TestDb.h"

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/security/SecretStore.h"
#include "recap/Knjigovodstvo.h"
#include "recap/Knjizenje.h"
#include "recap/RecapState.h"

#include <QRegularExpression>
#include <QtTest>

using namespace kovra;
using namespace kovra::test;
using namespace kovra::recap;

namespace {

constexpr int kRun = PayrollFixture::openRun;

RekapOpcije izObracuna()
{
    RekapOpcije o;
    o.izIoppda = false;
    return o;
}

RekapObracun run() { return {kRun, QStringLiteral("2024"), QStringLiteral("11")}; }

PodaciNaloga podaci(bool klijent)
{
    PodaciNaloga p;
    p.broj = QStringLiteral("PL1130");
    p.datum = QDate(2024, 11, 30);
    p.kontoNetoDuguje = QStringLiteral("5200");
    p.kontoNetoPotrazuje = QStringLiteral("4500");
    p.vrstaNaloga = klijent ? QStringLiteral("32") : QStringLiteral("11");
    p.kontoTrosakPutni = QStringLiteral("520051");
    p.kontoObavezePutni = QStringLiteral("450100");
    p.netoObracuna = m("4190");      // 700 + 1500 + 640 + 1100 + 250
    p.putniObracuna = m("40");
    p.klijentskoIzdanje = klijent;
    return p;
}

Money zbir(db::Connection &c, const char *kolona)
{
    return c.scalar(QStringLiteral("SELECT SUM(%1) FROM tpromet WHERE Nalog = 'PL1130'").arg(kolona)).toMoney();
}

// An old journal of the same number, two lines.
void stariNalog(db::Connection &fin)
{
    fin.execute("INSERT INTO tPrometBr (Nalog, DatumNaloga, Vrsta) VALUES ('PL1130', ?, 99)", {QDate(2024, 11, 1)});
    fin.execute("INSERT INTO tpromet (Nalog, RedBroj, konto, duguje, potrazuje) VALUES ('PL1130', 1, '1', 5, 0)");
    fin.execute("INSERT INTO tpromet (Nalog, RedBroj, konto, duguje, potrazuje) VALUES ('PL1130', 2, '2', 0, 5)");
}

struct Baze {
    std::unique_ptr<TestDb> plate, fin;
};

Baze pripremi(Engine e)
{
    Baze b;
    b.plate = PayrollFixture::create(e);
    if (!b.plate)
        return {};
    b.fin = TestDb::create(e);
    if (!b.fin)
        return {};
    dvijeOpstine(b.plate->conn());
    // The run lines carry no municipality: the employer's alone has rates.
    samoOpstina(b.plate->conn(), "018");
    upisiLinije(b.plate->conn(), kRun);
    test::napraviGlavnuKnjigu(b.fin->conn());
    return b;
}

} // namespace

class TstPosting : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The whole-company journal: net pay on its two accounts, each
    // contribution debited on its expense account and credited on its
    // liability account, without units.
    void otherEdition_data() { addEngineRows(); }
    void otherEdition()
    {
        QFETCH(Engine, engine);
        Baze b = pripremi(engine);
        if (!b.fin)
            return;
        auto &fin = b.fin->conn();
        const IshodKnjizenja ishod = Knjizi(b.plate->conn(), fin, run(), podaci(false), izObracuna());
        QVERIFY2(ishod.proknjizen, qPrintable(ishod.greska));
        QVERIFY(!ishod.zamijenjenStari);
        QCOMPARE(rows(fin, "SELECT Nalog, Vrsta FROM tPrometBr"), QString("PL1130/11.00"));
        QCOMPARE(fin.scalar("SELECT DatumNaloga FROM tPrometBr").toDate(), QDate(2024, 11, 30));
        QCOMPARE(rows(fin, "SELECT RedBroj, konto, COALESCE(rj, ''), opis, duguje, potrazuje, dokument, promena, "
                           "protokol FROM tpromet WHERE RedBroj <= 2 ORDER BY RedBroj"),
                 QString("1.00/5200//Obračun/4190.00/0.00/Neto Plata 11/11.00/1110000011.00 "
                         "2.00/4500//Obračun/0.00/4190.00/Neto Plata 11/11.00/1110000011.00"));
        // Tax of Podgorica: 230 less the sick-leave shares 71, once.
        QCOMPARE(rows(fin, "SELECT opis, duguje, COALESCE(rj, '') FROM tpromet WHERE konto = '52001' AND duguje = 159"),
                 QString("Porez/159.00/"));
        // Credits of the tax of the municipality, 150, 160, 164, 172 and 180 (170 owes none).
        QCOMPARE(rows(fin, "SELECT COUNT(*) FROM tpromet WHERE konto = '45001' AND rj = '000'"), QString("6.00"));
        // Net 4190 and the contributions worked out by hand, on both sides:
        // Podgorica 462.85 (pension 250, unemployment 12.50 + 12.50, labour
        // fund 5, tax 159, surtax 23.85; a handful of workers owes no
        // disabled-persons fund on the return's scale), sick
        // leave 16.85 + 67.50 + 85.48, newly employed 84 + 39.50,
        // non-residents 303.90 (each with 13 % surtax on its tax).
        QCOMPARE(zbir(fin, "duguje"), m("5250.08"));
        QCOMPARE(zbir(fin, "potrazuje"), m("5250.08"));
        QCOMPARE(fin.scalar("SELECT COUNT(*) FROM tpromet WHERE duguje = 0 AND potrazuje = 0").toInt(), 0LL);
        QCOMPARE(fin.scalar("SELECT MIN(datum) FROM tpromet").toDate(), QDate(2024, 11, 30));
    }

    // The client edition posts by unit; the units' net pay and travel costs
    // with the run's difference (a pensioner outside the units) balance the
    // credit lines.
    void clientEdition_data() { addEngineRows(); }
    void clientEdition()
    {
        QFETCH(Engine, engine);
        Baze b = pripremi(engine);
        if (!b.fin)
            return;
        auto &plate = b.plate->conn();
        auto &fin = b.fin->conn();
        // The run as it stands: sick leave, maternity, tax paid before, every
        // status, the disabled-persons fund of the employer; the surtax of
        // every code at Podgorica's rate, as the employer's data set it.
        plate.execute("UPDATE Doprinosi SET Stopa = 15 WHERE Doprinos = '507'");
        const IshodKnjizenja ishod = Knjizi(plate, fin, run(), podaci(true), izObracuna());
        QVERIFY2(ishod.proknjizen, qPrintable(ishod.greska));
        QCOMPARE(rows(fin, "SELECT Vrsta FROM tPrometBr"), QString("32.00"));
        // Unit 0'2 (the apostrophe is a value like any other): net 2140 less travel 40, travel 40.
        QCOMPARE(rows(fin, "SELECT konto, duguje FROM tpromet WHERE rj = ? AND opis IN ('Neto', 'Putni Troskovi ') "
                           "ORDER BY RedBroj",
                      {QString("0'2")}),
                 QString("5200/2100.00 520051/40.00"));
        // Net pay once: the lines' net less their travel costs, credited once
        // and debited by unit (with the run's difference outside the units).
        const Money neto = plate.scalar("SELECT SUM(Neto) - SUM(COALESCE(NetoPutniTroskovi, 0)) FROM Obracun "
                                        "WHERE Broj = ?", {kRun}).toMoney();
        QCOMPARE(fin.scalar("SELECT SUM(potrazuje) FROM tpromet WHERE opis LIKE 'Neto%'").toMoney(), neto);
        QCOMPARE(fin.scalar("SELECT SUM(duguje) FROM tpromet WHERE opis LIKE 'Neto%'").toMoney(), neto);
        // The disabled-persons fund as the whole-company journal has it: a
        // handful of workers owes none on the return's scale.
        QCOMPARE(fin.scalar("SELECT SUM(potrazuje) FROM tpromet WHERE konto = '45506'").toMoney(), Money());
        QCOMPARE(zbir(fin, "duguje"), zbir(fin, "potrazuje"));
        QCOMPARE(fin.scalar("SELECT SUM(duguje) FROM tpromet WHERE rj = '001' AND opis = 'Porez'").toMoney(), m("200"));
    }

    // The network to the ledger's server fails while it commits the
    // journal: the clerk is told what the ledger holds, read again (posted
    // whole, or not posted), or that it is not known yet; never that
    // nothing was written when it was.
    void commitAnswerLost_data()
    {
        QTest::addColumn<int>("rez");
        QTest::addColumn<bool>("serverOstaje");
        QTest::addColumn<bool>("upisan");
        QTest::addColumn<QString>("poruka");
        QTest::newRow("answer lost, committed")
            << int(PrekidVeze::Rez::PoslijeOdgovora) << true << true << QStringLiteral("nalog je proknjižen cio");
        QTest::newRow("commit never reached the server")
            << int(PrekidVeze::Rez::PrijeServera) << true << false << QStringLiteral("nalog nije proknjižen");
        QTest::newRow("answer lost, server not reached again")
            << int(PrekidVeze::Rez::PoslijeOdgovora) << false << true
            << QStringLiteral("nije poznato da li je nalog proknjižen");
    }
    void commitAnswerLost()
    {
        QFETCH(int, rez);
        QFETCH(bool, serverOstaje);
        QFETCH(bool, upisan);
        QFETCH(QString, poruka);
        Baze b = pripremi(Engine::Postgres);
        if (!b.fin)
            return;
        PrekidVeze mreza(qEnvironmentVariableIntValue("KOVRA_TEST_PG_PORT"));
        QVERIFY(mreza.port() > 0);
        QString kroz = b.fin->connectionText();
        kroz.replace(QRegularExpression(QStringLiteral("Data Source=[^;]*")),
                     QStringLiteral("Data Source=127.0.0.1,%1").arg(mreza.port()));
        db::Connection fin;
        fin.open(kroz);
        mreza.naSljedecemCommitu(PrekidVeze::Rez(rez), !serverOstaje);
        const IshodKnjizenja ishod = Knjizi(b.plate->conn(), fin, run(), podaci(false), izObracuna());
        QVERIFY(mreza.presjecena());
        const QString rekao = ishod.proknjizen ? ishod.napomena : ishod.greska;
        QVERIFY2(rekao.startsWith(QStringLiteral("Veza sa serverom baze finansijskog knjigovodstva je prekinuta dok je "
                                                 "server potvrđivao knjiženje naloga PL1130.")),
                 qPrintable(rekao));
        QVERIFY2(rekao.contains(poruka), qPrintable(rekao));
        QCOMPARE(ishod.proknjizen, upisan && serverOstaje);
        // What the ledger holds, read on a session of its own.
        auto &knjiga = b.fin->conn();
        QCOMPARE(knjiga.scalar("SELECT COUNT(*) FROM tpromet").toInt(), upisan ? ishod.stavke.size() : 0);
        QCOMPARE(knjiga.scalar("SELECT COUNT(*) FROM tPrometBr").toInt(), upisan ? 1 : 0);
        if (upisan)
            QCOMPARE(zbir(knjiga, "duguje"), m("5250.08"));
        QCOMPARE(fin.transactionLevel(), 0);
    }

    // Replacing a journal of the same number: the old lines go, the new ones
    // start at 1; a header left without lines stays as it was.
    void replacesJournal_data() { addEngineRows(); }
    void replacesJournal()
    {
        QFETCH(Engine, engine);
        Baze b = pripremi(engine);
        if (!b.fin)
            return;
        auto &fin = b.fin->conn();
        stariNalog(fin);
        IshodKnjizenja ishod = Knjizi(b.plate->conn(), fin, run(), podaci(false), izObracuna());
        QVERIFY2(ishod.proknjizen, qPrintable(ishod.greska));
        QVERIFY(ishod.zamijenjenStari);
        QCOMPARE(rows(fin, "SELECT Vrsta FROM tPrometBr"), QString("11.00"));
        QCOMPARE(fin.scalar("SELECT MIN(RedBroj) FROM tpromet").toInt(), 1LL);
        QCOMPARE(zbir(fin, "duguje"), m("5250.08"));
        fin.execute("DELETE FROM tpromet");
        fin.execute("UPDATE tPrometBr SET Vrsta = 99");
        ishod = Knjizi(b.plate->conn(), fin, run(), podaci(false), izObracuna());
        QVERIFY(ishod.proknjizen);
        QVERIFY(!ishod.zamijenjenStari);
        QCOMPARE(rows(fin, "SELECT Vrsta FROM tPrometBr"), QString("99.00"));
    }

    // A posting refused on the way leaves the old journal whole: a line
    // without an account (a contribution without its expense or liability
    // account, named in the message), or a
    // client-edition journal whose per-unit amounts do not meet the
    // whole-company credits (sick leave with a surtax rate other than the
    // municipality's here), which
    // is refused with its totals before anything is written.
    void refusedPostingKeepsOldJournal_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<bool>("klijent");
        QTest::addColumn<QString>("priprema");
        QTest::addColumn<bool>("neuravnotezen");
        QTest::addColumn<QString>("poruka");
        for (Engine e : engines()) {
            newEngineRow("no expense account", e)
                << false << "UPDATE Doprinosi SET k4 = NULL WHERE Opstina = '018' AND Doprinos = '103'" << false
                << "018/103 (k4)";
            newEngineRow("no liability account", e)
                << false << "UPDATE Doprinosi SET k2 = '' WHERE Opstina = '018' AND Doprinos = '103'" << false
                << "018/103 (k2)";
            newEngineRow("unbalanced", e) << true << "" << true << "";
        }
    }
    void refusedPostingKeepsOldJournal()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, klijent);
        QFETCH(QString, priprema);
        QFETCH(bool, neuravnotezen);
        QFETCH(QString, poruka);
        Baze b = pripremi(engine);
        if (!b.fin)
            return;
        auto &fin = b.fin->conn();
        stariNalog(fin);
        if (!priprema.isEmpty())
            b.plate->conn().execute(priprema);
        const IshodKnjizenja ishod = Knjizi(b.plate->conn(), fin, run(), podaci(klijent), izObracuna());
        QVERIFY(!ishod.proknjizen);
        QVERIFY(!ishod.greska.isEmpty());
        QVERIFY2(ishod.greska.contains(poruka), qPrintable(ishod.greska));
        if (neuravnotezen) {
            const Ravnoteza r = ravnoteza(ishod.stavke);
            QVERIFY(r.duguje != r.potrazuje);
            QVERIFY2(ishod.greska.contains("Duguje: " + r.duguje.format("#,##0.00")) &&
                         ishod.greska.contains("Potražuje: " + r.potrazuje.format("#,##0.00")),
                     qPrintable(ishod.greska));
        }
        QCOMPARE(rows(fin, "SELECT RedBroj, konto, duguje, potrazuje FROM tpromet ORDER BY RedBroj"),
                 QString("1.00/1/5.00/0.00 2.00/2/0.00/5.00"));
        QCOMPARE(rows(fin, "SELECT Vrsta FROM tPrometBr"), QString("99.00"));
    }

    // Numbering: a line of zero uses up its number; the run's differences
    // are booked to the cent.
    void journalLines()
    {
        PodaciNaloga p = podaci(true);
        p.netoObracuna = m("100.02");
        p.putniObracuna = m("30");
        const QList<IzvorNaloga> izvor = {
            {"010", "018", "000", {}, m("30"), m("30"), {}, {}},     // travel equals net: B1 is 0
            {"010", "018", "101", m("10"), {}, {}, "4510", "5210"},
        };
        const QList<IzvorNaloga> dopr = {{{}, "018", "101", m("10"), {}, {}, "4510", "5210"}};
        const auto l = sastaviNalog(p, "03", izvor, dopr, m("30"), m("30"));
        QStringList t;
        for (const auto &s : l)
            t << QString("%1 %2 %3 %4 %5").arg(s.redBroj).arg(s.konto, s.rj, s.duguje.format(), s.potrazuje.format());
        QCOMPARE(t.join(" | "), QString("2 520051 010 30.00 0.00 | 3 5210 010 10.00 0.00 | 4 4500  0.00 70.02 | "
                                        "5 450100  0.00 30.00 | 6 4510 000 0.00 10.00 | 7 5200 100 70.02 0.00"));
        QVERIFY(ravnoteza(l).uRavnotezi());
        QCOMPARE(l.first().dokument, QString("LD 03"));
        p.vrstaNaloga = "x";
        QCOMPARE(p.vrsta(), 11);
    }

    void ledgerConnectionText_data()
    {
        QTest::addColumn<QString>("lokacija");
        QTest::addColumn<bool>("imaKonekciju");
        QTest::addColumn<QString>("konekcijaFin");
        QTest::addColumn<QString>("lokalna");
        QTest::addColumn<QString>("tekst");
        const QString ugr = "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;";
        QTest::newRow("built-in") << "SRV1;Initial Catalog=Fin24" << false << "" << ""
                                  << ugr + "Data Source=SRV1;Initial Catalog=Fin24";
        QTest::newRow("any case") << "SRV1;initial catalog=Fin24" << true << "" << ""
                                  << ugr + "Data Source=SRV1;initial catalog=Fin24";
        QTest::newRow("company prefix") << "SRV1;Initial Catalog=Fin24" << true << "Provider=X;" << "Provider=Y;Data Source="
                                        << "Provider=X;Data Source=SRV1;Initial Catalog=Fin24";
        QTest::newRow("local prefix") << "SRV1;Initial Catalog=Fin24" << false << "Provider=X;" << "Provider=Y;Data Source="
                                      << "Provider=Y;Data Source=SRV1;Initial Catalog=Fin24";
        QTest::newRow("file") << "c:\\zeb\\01\\03" << true << "Provider=X;" << ""
                              << "PROVIDER=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;Data Source=c:\\zeb\\01\\03";
    }
    void ledgerConnectionText()
    {
        QFETCH(QString, lokacija);
        QFETCH(bool, imaKonekciju);
        QFETCH(QString, konekcijaFin);
        QFETCH(QString, lokalna);
        QFETCH(QString, tekst);
        QCOMPARE(KonekcijaKnjigovodstva(lokacija, imaKonekciju, konekcijaFin, lokalna), tekst);
    }

    // The ledger found through the system database's register, opened from
    // the location it names, and posted into; a password typed with the
    // location goes to the protected store, not into the text.
    void lookupAndPostThroughRegister_data() { addEngineRows(); }
    void lookupAndPostThroughRegister()
    {
        QFETCH(Engine, engine);
        Baze b = pripremi(engine);
        if (!b.fin)
            return;
        auto sis = TestDb::create(engine);
        if (!sis)
            return;
        auto &reg = db::SchemaRegistry::global();
        for (const char *t : {"Firma", "Godine"})
            for (const QString &s : db::SchemaRegistry::createTableSql(*reg.table(t), sis->conn().kind()))
                sis->conn().execute(s);
        const QString lokacija = engine == Engine::Sqlite
                                     ? b.fin->filePath()
                                     : b.fin->connectionText().section("Data Source=", 1);
        sis->conn().execute("INSERT INTO Firma (Sifra, Firma) VALUES ('01', 'Test d.o.o.')");
        sis->conn().execute("INSERT INTO Godine (Sifra, Godina, Baza) VALUES ('01', '2024', ?)", {lokacija});
        QCOMPARE(NadjiKnjigovodstvo(sis->conn(), "01", "23").nadjeno, false);
        const NadjenoKnjigovodstvo n = NadjiKnjigovodstvo(sis->conn(), "01", "24");
        QVERIFY(n.nadjeno);
        QVERIFY(n.imaKonekciju);
        QCOMPARE(n.firma, QString("Test d.o.o."));
        QCOMPARE(n.baza, lokacija);

        auto store = std::make_shared<security::MemorySecretStore>();
        security::setSecretStore(store);
        db::Connection fin;
        OtvoriKnjigovodstvo(fin, KonekcijaKnjigovodstva(n.baza, n.imaKonekciju, n.konekcija, {}));
        QVERIFY(!fin.connectionString().contains("Password", Qt::CaseInsensitive));
        const IshodKnjizenja ishod = Knjizi(b.plate->conn(), fin, run(), podaci(false), izObracuna());
        QVERIFY2(ishod.proknjizen, qPrintable(ishod.greska));
        QCOMPARE(zbir(b.fin->conn(), "duguje"), m("5250.08"));
        fin.close();
        if (engine == Engine::Postgres) {
            db::Connection druga;
            OtvoriKnjigovodstvo(druga, KonekcijaKnjigovodstva(n.baza + ";Password=tajna", false, {}, {}));
            QCOMPARE(store->count(), 1);
            QVERIFY(!druga.connectionString().contains("tajna"));
        }
        security::setSecretStore(nullptr);
    }

    // The preview: the net lines and every contribution twice, in the
    // payroll database's table Nalog; a number too long for it is refused.
    void preview_data() { addEngineRows(); }
    void preview()
    {
        QFETCH(Engine, engine);
        auto plate = PayrollFixture::create(engine);
        if (!plate)
            return;
        auto &c = plate->conn();
        dvijeOpstine(c);
        c.execute("UPDATE Doprinosi SET Iznos = 0");
        c.execute("UPDATE Doprinosi SET Iznos = 12.5 WHERE Opstina = '018' AND Doprinos = '203'");
        c.execute("UPDATE Doprinosi SET Iznos = 250 WHERE Opstina = '018' AND Doprinos = '101'");
        PodaciNaloga p = podaci(false);
        for (int i = 0; i < 2; ++i)   // the second preview shows only its own rows
            PopuniPregledNaloga(c, p, "11");
        auto naziv = [&](const char *d) {
            return c.scalar("SELECT Naziv FROM DoprinosiSifre WHERE Doprinos = ?", {QString(d)}).toString().trimmed();
        };
        QCOMPARE(rows(c, "SELECT Nalog, Konto, Dokument, Opis, Duguje, Potrazuje FROM Nalog ORDER BY ID"),
                 QString("PL1130/5200/Plata 11/Neto plate/4190.00/0.00 PL1130/4500/Plata 11/Neto plate/0.00/4190.00 "
                         "PL1130/52101/Plata 11/%1/250.00/0.00 PL1130/52203/Plata 11/%2/12.50/0.00 "
                         "PL1130/45101/Plata 11/%1/0.00/250.00 PL1130/45203/Plata 11/%2/0.00/12.50")
                     .arg(naziv("101"), naziv("203")));
        p.broj = "PL11301";
        QVERIFY_THROWS_EXCEPTION(kovra::Error, PopuniPregledNaloga(c, p, "11"));
    }
};

QTEST_MAIN(TstPosting)
#include "tst_posting.moc"
