// The monthly surtax return on both engines: the record of a payment month,
// the code 507 rows, the table made or upgraded, the computation from the
// run lines and from the IOPPD return against figures worked out here, and
// the window's saving, closing question and print parameters.

#include "PayrollFixture.h"
#include "Pregled.h"
#include "TestDb.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "calc/Engine.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "returns/FrmPrirez.h"
#include "returns/Prirez.h"
#include "reports/FrmPrint.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kovra;
using namespace kovra::test;
using returns::VrstaPrireza;

namespace {


// Tax × rate / 100 to the cent, a half to the even cent, worked out on the
// exact decimal digits.
Money naStopu(Money porez, int stopa)
{
    const qint64 x = porez.raw() * stopa;            // in 1/10000 of a cent
    qint64 c = x / 10000, r = x % 10000;
    if (r > 5000 || (r == 5000 && c % 2 != 0))
        ++c;
    return Money::fromRaw(c * 100);
}

core::Poslodavac firma()
{
    core::Poslodavac f;
    f.FirmaNaziv = QStringLiteral("Građevinsko preduzeće „Primorje i Sjever“ društvo sa ograničenom odgovornošću");
    f.FirmaAdresa = QStringLiteral("Bulevar Svetog Petra Cetinjskog 130, ulaz B, sprat 4");
    f.FirmaMesto = QStringLiteral("Podgorica - Stari Aerodrom");
    f.FirmaTelefon = QStringLiteral("+382 20 123 456 / 789");
    f.FirmaPIB = QStringLiteral("02000001");
    f.FirmaRegBroj = QStringLiteral("30/31-01234-5");
    f.FirmaSifraDelatnosti = QStringLiteral("4120");
    f.FirmaDirektor = QStringLiteral("Marija Perović");
    f.FirmaPIBRadnika = QStringLiteral("1203980210012");
    return f;
}

// The tax and the tax paid before of each line paid in the month whose tax
// the orders pay: status 1, the newly employed (2) and the non-residents
// (3); with `samoStatus1` the first alone.
QList<std::pair<Money, Money>> linijeNaloga(db::Connection &c, const QString &g, const QString &mj,
                                            bool samoStatus1 = false)
{
    QList<std::pair<Money, Money>> l;
    auto rs = c.query("SELECT o.Status, o.Porez, o.UplacenPorez FROM Obracun o, Obracun0 h "
                      "WHERE h.Broj = o.Broj AND h.UGodini = ? AND h.UMesecu = ?",
                      {g, mj});
    for (; !rs->eof(); rs->moveNext()) {
        const int s = int(rs->value(0).toInt());
        if (s == 1 || (!samoStatus1 && (s == 2 || s == 3)))
            l.append({iznos(rs->value(1)), iznos(rs->value(2))});
    }
    return l;
}

// The month's tax base of those lines, worked out from the lines.
Money osnovaNaloga(db::Connection &c, const QString &g, const QString &mj, bool samoStatus1 = false)
{
    Money s;
    for (const auto &[porez, uplaceno] : linijeNaloga(c, g, mj, samoStatus1))
        s += porez - uplaceno;
    return s;
}

// The month's surtax of those lines: each line's, to the cent (halves to
// even), its tax's less its tax paid before's (the month has one run, so a
// newly employed worker's relief is of that run alone).
Money prirezNaloga(db::Connection &c, const QString &g, const QString &mj, int stopa)
{
    Money s;
    for (const auto &[porez, uplaceno] : linijeNaloga(c, g, mj))
        s += naStopu(porez, stopa) - naStopu(uplaceno, stopa);
    return s;
}

void jednaStopa(db::Connection &c, int stopa)
{
    c.execute("UPDATE Doprinosi SET Stopa = 0 WHERE Doprinos = '507'");
    c.execute("UPDATE Doprinosi SET Stopa = ? WHERE Doprinos = '507' AND Opstina = "
              "(SELECT MAX(Opstina) FROM Doprinosi WHERE Doprinos = '507')",
              {stopa});
}

} // namespace

class TstPrirez : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first record takes the employer record and the run's payout, cut
    // to the columns; a later month carries the authorised person's address.
    void recordOfMonth_data() { addEngineRows(); }
    void recordOfMonth()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        returns::pripremiPrirez(c);
        c.execute("DELETE FROM Prirez");
        const auto z = returns::zapisMeseca(c, "2024", "11", Value(1), firma(), VrstaPrireza::CetiriLinije);
        QVERIFY(z.dodat);
        auto rs = c.query("SELECT * FROM Prirez WHERE ID = ?", {z.id});
        QCOMPARE(rs->value("Firma").toString(), firma().FirmaNaziv.left(50));
        QCOMPARE(rs->value("Adresa").toString(), firma().FirmaAdresa.left(35));
        QCOMPARE(rs->value("Mesto").toString(), firma().FirmaMesto.left(15));
        QCOMPARE(rs->value("Telefon").toString(), firma().FirmaTelefon.left(15));
        QCOMPARE(rs->value("Isplata").toString(), QString("1"));
        QVERIFY(rs->value("RegBroj").isNullOrEmpty());
        QCOMPARE(rs->value("OvlRadnik").toString(), QString("Marija Perović"));
        QCOMPARE(rs->value("TelRadnika").toString(), firma().FirmaTelefon.left(15));
        c.execute("UPDATE Prirez SET AdresaRadnika = 'Njegoševa 5'");

        // Found, not added again.
        QVERIFY(!returns::zapisMeseca(c, "2024", "11", Value(1), firma(), VrstaPrireza::CetiriLinije).dodat);
        const auto d = returns::zapisMeseca(c, "2024", "12", Value(2), firma(), VrstaPrireza::CetiriLinije);
        QVERIFY(d.dodat);
        rs = c.query("SELECT * FROM Prirez WHERE ID = ?", {d.id});
        QCOMPARE(rs->value("AdresaRadnika").toString(), QString("Njegoševa 5"));
        QCOMPARE(rs->value("RegBroj").toString(), QString("30/31-01234-5"));
        QVERIFY(rs->value("Isplata").isNullOrEmpty());
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Prirez").toInt(), 2LL);

        // The older single-line record copies the latest earlier month of the year.
        c.execute("UPDATE Prirez SET Firma = 'Ručno ispravljeno' WHERE Mesec = '11'");
        c.execute("DELETE FROM Prirez WHERE Mesec = '12'");
        const auto s = returns::zapisMeseca(c, "2024", "12", Value(2), firma(), VrstaPrireza::JednaLinija);
        rs = c.query("SELECT Firma, AdresaRadnika FROM Prirez WHERE ID = ?", {s.id});
        QCOMPARE(rs->value("Firma").toString(), QString("Ručno ispravljeno"));
        QCOMPARE(rs->value("AdresaRadnika").toString(), QString("Njegoševa 5"));
    }

    // Code 002 becomes 507; code 507 rows are added where missing only; the
    // table is made when missing, on both engines.
    void tablesAndCodes_data() { addEngineRows(); }
    void tablesAndCodes()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::createFromSchema(engine, [](PayrollFixture::TableList &l) {
            PayrollFixture::dropTable(l, "Prirez");
        });
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("INSERT INTO DoprinosiSifre (Doprinos, Naziv) VALUES ('001', 'Porez'), ('002', 'Prirez')");
        c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa) VALUES ('001', '001', 9), ('018', '001', 9), "
                  "('013', '001', 9), ('001', '002', 15)");
        returns::pripremiPrirez(c);
        QVERIFY(db::Catalog(c).hasTable("Prirez"));
        QVERIFY(db::Catalog(c).hasColumn("Prirez", "Iznos4"));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM DoprinosiSifre WHERE Doprinos = '002'").toInt(), 0LL);
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM DoprinosiSifre WHERE Doprinos = '507'").toInt(), 1LL);
        // 001 came over from 002 with its rate; 013 and 018 were added at 13.
        auto rs = c.query("SELECT Opstina, Stopa FROM Doprinosi WHERE Doprinos = '507' ORDER BY Opstina");
        QStringList r;
        for (; !rs->eof(); rs->moveNext())
            r << rs->value(0).toString() + "/" + iznos(rs->value(1)).toPlainString();
        QCOMPARE(r.join(' '), QString("001/15 013/13 018/13"));
        returns::DodajDoprinos507(c);
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Doprinosi WHERE Doprinos = '507'").toInt(), 3LL);
    }

    // An older table without lines 2 to 4 gains them, zero in every row.
    void olderTableUpgraded_data() { addEngineRows(); }
    void olderTableUpgraded()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::createFromSchema(engine, [](PayrollFixture::TableList &l) {
            PayrollFixture::dropColumns(l, "Prirez", {"IznosPoreza2", "Iznos2", "IznosPoreza3", "Iznos3", "IznosPoreza4", "Iznos4"});
        });
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("INSERT INTO Prirez (Godina, Mesec, IznosPoreza) VALUES ('2024', '05', 10)");
        returns::pripremiPrirez(c);
        QCOMPARE(iznos(c.scalar("SELECT Iznos3 FROM Prirez")), Money());
        QVERIFY(!c.scalar("SELECT Iznos4 FROM Prirez").isNullOrEmpty());
    }

    // Run mode: the lines paid in the month whose tax the orders pay (the
    // newly employed's and the non-residents' with status 1), each line's
    // surtax to the cent (as the return's items and the recapitulation round
    // it); lines 2 to 4 keep their values; halves go to the even cent.
    void runMode_data() { addEngineRows(); }
    void runMode()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        returns::pripremiPrirez(c);
        jednaStopa(c, 15);
        c.execute("UPDATE Obracun SET UplacenPorez = 2.5 WHERE Broj = 2 AND Radnik = '0001'");
        const auto z = returns::zapisMeseca(c, "2024", "12", Value(1), firma(), VrstaPrireza::CetiriLinije);
        c.execute("UPDATE Prirez SET IznosPoreza2 = 7, Iznos2 = 1 WHERE ID = ?", {z.id});
        QVERIFY(returns::ObracunajPrirez(c, z.id, "2024", "12", false, VrstaPrireza::CetiriLinije));
        const Money osnova = osnovaNaloga(c, "2024", "12");
        // Status 1: 27 less 2.50 paid before; the others' tax beside it.
        QCOMPARE(osnovaNaloga(c, "2024", "12", true), iznos("24.5"));
        QVERIFY(osnova > iznos("24.5"));
        auto rs = c.query("SELECT IznosPoreza, Stopa, Iznos, IznosPoreza2, Iznos2 FROM Prirez WHERE ID = ?", {z.id});
        QCOMPARE(iznos(rs->value(0)), osnova);
        QCOMPARE(iznos(rs->value(1)), iznos("15"));
        QCOMPARE(iznos(rs->value(2)), prirezNaloga(c, "2024", "12", 15));
        QCOMPARE(iznos(rs->value(3)), iznos("7"));
        QCOMPARE(iznos(rs->value(4)), iznos("1"));

        // 12.50 at 13 %: the line's 15 gives 1.95, the 2.50 paid before
        // 0.325, which goes to 0.32.
        jednaStopa(c, 13);
        c.execute("UPDATE Obracun SET Porez = 15, UplacenPorez = 2.5 WHERE Broj = 2 AND Radnik = '0001'");
        QVERIFY(returns::ObracunajPrirez(c, z.id, "2024", "12", false, VrstaPrireza::CetiriLinije));
        QCOMPARE(naStopu(iznos("2.5"), 13), iznos("0.32"));
        QCOMPARE(iznos(c.scalar("SELECT Iznos FROM Prirez WHERE ID = ?", {z.id})), prirezNaloga(c, "2024", "12", 13));
        // No rate of code 507: 13.
        c.execute("UPDATE Doprinosi SET Stopa = 0 WHERE Doprinos = '507'");
        c.execute("UPDATE Obracun SET Porez = 1000, UplacenPorez = 0 WHERE Broj = 2 AND Radnik = '0001'");
        QVERIFY(returns::ObracunajPrirez(c, z.id, "2024", "12", false, VrstaPrireza::CetiriLinije));
        QCOMPARE(iznos(c.scalar("SELECT Iznos FROM Prirez WHERE ID = ?", {z.id})), prirezNaloga(c, "2024", "12", 13));
        QVERIFY(prirezNaloga(c, "2024", "12", 13) >= iznos("130"));
        // The single-line return counts status 3 too.
        QVERIFY(returns::ObracunajPrirez(c, z.id, "2024", "12", false, VrstaPrireza::JednaLinija));
        QCOMPARE(iznos(c.scalar("SELECT IznosPoreza FROM Prirez WHERE ID = ?", {z.id})), iznos("1102"));

        // A month without such lines: nothing computed, nothing changed.
        c.execute("UPDATE Obracun SET Status = 4 WHERE Broj = 2 AND Status IN (1, 2, 3)");
        QVERIFY(!returns::ObracunajPrirez(c, z.id, "2024", "12", false, VrstaPrireza::CetiriLinije));
        QVERIFY(!returns::ObracunajPrirez(c, z.id, "2024", "12", true, VrstaPrireza::CetiriLinije));
        QCOMPARE(iznos(c.scalar("SELECT IznosPoreza FROM Prirez WHERE ID = ?", {z.id})), iznos("1102"));
    }

    // IOPPD mode: the month's items with surtax, by basis into four lines,
    // each item's surtax as it carries it (each worker's to the cent).
    void ioppdMode_data() { addEngineRows(); }
    void ioppdMode()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        returns::pripremiPrirez(c);
        jednaStopa(c, 13);
        for (int o : {1, 63, 64, 65, 66})
            if (c.scalar("SELECT COUNT(*) FROM IOPPDOsnov WHERE OsnovID = ?", {o}).toInt() == 0)
                c.execute("INSERT INTO IOPPDOsnov (OsnovID, Opis) VALUES (?, 'test')", {o});
        // The return of November's run, which was paid in December; a return
        // of December, whose run is not paid in December, counts nowhere.
        c.execute("INSERT INTO IOPDobr (Godina, Mjesec) VALUES ('2024', '12')");
        const Value drugi = c.scalar("SELECT MAX(ZaglavljeID) FROM IOPDobr");
        c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Porez, Prirez) "
                  "VALUES (?, '2024', '12', '0001', 1, 999, 99)",
                  {drugi});
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun0 WHERE Godina = '2024' AND Mesec = '11' AND UGodini = '2024' "
                          "AND UMesecu = '12'").toInt(), 1);
        c.execute("INSERT INTO IOPDobr (Godina, Mjesec) VALUES ('2024', '11')");
        const Value h = c.scalar("SELECT MAX(ZaglavljeID) FROM IOPDobr");
        struct S { const char *radnik; int osnov; const char *porez, *prirez; };
        // Each item's surtax as the fill writes it, 13 % of its tax (one item without).
        const S stavke[] = {{"0001", 1, "100.10", "13.01"}, {"0002", 1, "50", "0"},   {"0001", 63, "0.05", "0.01"},
                            {"0001", 64, "0.05", "0.01"}, {"0001", 65, "33.33", "4.33"}, {"0001", 66, "12.5", "1.62"}};
        for (const S &s : stavke)
            c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Porez, Prirez) "
                      "VALUES (?, '2024', '11', ?, ?, ?, ?)",
                      {h, QString::fromLatin1(s.radnik), s.osnov, iznos(s.porez), iznos(s.prirez)});
        const auto z = returns::zapisMeseca(c, "2024", "12", Value(1), firma(), VrstaPrireza::CetiriLinije);
        QVERIFY(returns::ObracunajPrirez(c, z.id, "2024", "12", true, VrstaPrireza::CetiriLinije));
        auto rs = c.query("SELECT IznosPoreza, Iznos, IznosPoreza2, Iznos2, IznosPoreza3, Iznos3, IznosPoreza4, Iznos4, Stopa "
                          "FROM Prirez WHERE ID = ?",
                          {z.id});
        QCOMPARE(iznos(rs->value(0)), iznos("100.10"));          // basis 1 without the item that has no surtax
        QCOMPARE(iznos(rs->value(1)), naStopu(iznos("100.10"), 13));
        QCOMPARE(iznos(rs->value(2)), iznos("0.10"));
        QCOMPARE(iznos(rs->value(3)), iznos("0.02"));            // 0.01 for each basis, not 0.01 of the sum
        QCOMPARE(iznos(rs->value(4)), iznos("33.33"));
        QCOMPARE(iznos(rs->value(5)), naStopu(iznos("33.33"), 13));
        QCOMPARE(iznos(rs->value(6)), iznos("12.5"));
        QCOMPARE(iznos(rs->value(7)), iznos("1.62"));
        QCOMPARE(iznos(rs->value(8)), iznos("13"));

        // Worker 0003 above the limit: his basis-97 item carries the whole
        // tax; his scaled regular-pay item's tax is not taken again.
        c.execute("UPDATE IOPPDOsnov SET Skaliran = 1 WHERE OsnovID = 1");
        if (c.scalar("SELECT COUNT(*) FROM IOPPDOsnov WHERE OsnovID = 97").toInt() == 0)
            c.execute("INSERT INTO IOPPDOsnov (OsnovID, Opis) VALUES (97, 'test')");
        c.execute("UPDATE IOPPDOsnov SET Skaliran = 0 WHERE OsnovID = 97");
        for (const S &s : {S{"0003", 1, "102", "13.26"}, S{"0003", 97, "102", "13.26"}})
            c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Porez, Prirez) "
                      "VALUES (?, '2024', '11', ?, ?, ?, ?)",
                      {h, QString::fromLatin1(s.radnik), s.osnov, iznos(s.porez), iznos(s.prirez)});
        QVERIFY(returns::ObracunajPrirez(c, z.id, "2024", "12", true, VrstaPrireza::CetiriLinije));
        QCOMPARE(iznos(c.scalar("SELECT IznosPoreza FROM Prirez WHERE ID = ?", {z.id})), iznos("202.10"));
        QCOMPARE(iznos(c.scalar("SELECT Iznos FROM Prirez WHERE ID = ?", {z.id})),
                 naStopu(iznos("100.10"), 13) + naStopu(iznos("102"), 13));
    }

    void reportProposal()
    {
        QCOMPARE(returns::predlogIzvestaja("Podgorica", ""), QString("PRIREZ"));
        QCOMPARE(returns::predlogIzvestaja("PODGORICA - Glavni grad", "podg"), QString("PRIREZOP"));
        QCOMPARE(returns::predlogIzvestaja("Bar", "Podgorica"), QString("PRIREZ"));
    }

    // The window: a new month's record is computed at once; a typed change
    // is written by "&Upis"; closing after typing asks, No leaves the table;
    // printing "PRIREZOP" passes the five parameters.
    void window()
    {
        auto db = PayrollFixture::create(Engine::Sqlite);
        QVERIFY(db);
        core::resetState();
        core::resetujOpcije();
        core::opcije().bRekapitulacijaIzIOPPDa = false;
        core::poslodavac() = firma();
        core::poslodavac().FirmaOpstina = QStringLiteral("Podgorica");
        core::poslodavac().FirmaBanka = QStringLiteral("CKB");
        core::state().plateConn = std::make_unique<db::Connection>();
        core::state().plateConn->open(db->connectionText());
        calc::engine().setTekuciObracun(PayrollFixture::openRun, "2024", "11");
        auto &c = *core::plateConn();
        jednaStopa(c, 15);
        bool prosao = false;
        QString izvestaj;
        QStringList parametri;
        returns::FrmPrirez::stampaTest() = [&](const QString &ime, const QList<QPair<QString, Value>> &p) {
            izvestaj = ime;
            for (const auto &x : p)
                parametri << x.first + "=" + x.second.toString();
        };
        returns::FrmPrirez::testSkripta() = [&](returns::FrmPrirez &w) {
            prosao = true;
            QCOMPARE(w.windowTitle(), QString("Mesečna prijava za obračun PRIREZA"));
            test::snimak(w, QStringLiteral("frmPrirez"));
            QCOMPARE(w.txtObrazac()->text(), QString("PRIREZ"));
            QCOMPARE(w.polje("Godina")->text(), QString("2024"));
            QCOMPARE(w.polje("Mesec")->text(), QString("12"));
            QCOMPARE(*Money::parse(w.polje("IznosPoreza")->text()), osnovaNaloga(c, "2024", "12"));
            QCOMPARE(*Money::parse(w.polje("Iznos")->text()), prirezNaloga(c, "2024", "12", 15));
            QCOMPARE(w.polje("Godina")->maxLength(), 4);
            QCOMPARE(w.polje("Iznos")->maxLength(), 10);
            QTest::keyClicks(w.polje("AdresaRadnika"), "Njegoseva 5");
            QVERIFY(w.izmijenjen());
            QVERIFY(w.UpisPrireza());
            QCOMPARE(c.scalar("SELECT AdresaRadnika FROM Prirez WHERE ID = ?", {w.idZapisa()}).toString(),
                     QString("Njegoseva 5"));
            w.txtObrazac()->setText("PRIREZOP");
            w.StampaPrireza();
            QTest::keyClicks(w.polje("OvlRadnik"), "X");
            core::DialogScript::start();
            core::DialogScript::answer(core::Odgovor::No);
            w.close();
            QCOMPARE(core::DialogScript::last().prompt, QString("Snimi izmene"));
            QCOMPARE(core::DialogScript::last().title, QString("Obrazac PRIREZ"));
            core::DialogScript::stop();
            QCOMPARE(c.scalar("SELECT OvlRadnik FROM Prirez WHERE ID = ?", {w.idZapisa()}).toString(),
                     QString("Marija Perović"));
        };
        returns::FrmPrirez::Prikaz();
        returns::FrmPrirez::testSkripta() = nullptr;
        returns::FrmPrirez::stampaTest() = nullptr;
        QVERIFY(prosao);
        QCOMPARE(izvestaj, QString("PRIREZOP"));
        QCOMPARE(parametri.join(';'), QString("PBanka=CKB;PBanka2=;PZiroRacun=;PZiroRacun2=;Opstina=Podgorica"));
        core::resetState();
    }

    // Printing hides the window while the report runs; afterwards the window
    // is back, modal, with its record: the user is not dropped into the
    // main window.
    void printShowsTheWindowAgain_data() { addEngineRows(); }
    void printShowsTheWindowAgain()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        QTemporaryDir podaci;
        QVERIFY(QFile::copy(QStringLiteral(KOVRA_REPORTS_XML), podaci.filePath(QStringLiteral("DevavUVA.xml"))));
        core::resetState();
        core::resetujOpcije();
        core::opcije().bRekapitulacijaIzIOPPDa = false;
        core::poslodavac() = firma();
        core::poslodavac().FirmaOpstina = QStringLiteral("Podgorica");
        core::state().PutanjaPodataka = podaci.path();
        core::state().FajlIzvestaja = QStringLiteral("DevavUVA.xml");
        core::state().plateConn = std::make_unique<db::Connection>();
        core::state().plateConn->open(db->connectionText());
        calc::engine().setTekuciObracun(PayrollFixture::openRun, "2024", "11");
        auto &c = *core::plateConn();
        jednaStopa(c, 15);
        // The surtax of the month, worked out here from the lines.
        const Money prirez = prirezNaloga(c, "2024", "12", 15);
        QVERIFY(prirez > Money());
        const QString pdf = podaci.filePath(QStringLiteral("PRIREZ.pdf"));
        QPointer<returns::FrmPrirez> prozor;
        bool ponovo = false, modalno = false, odstampano = false;
        QTimer::singleShot(0, [&] {
            prozor = qobject_cast<returns::FrmPrirez *>(QApplication::activeModalWidget());
            if (!prozor)
                return;
            stampaUPdf(pdf, [&] {
                prozor->StampaPrireza();
                odstampano = true;
            });
            // Checked once the print command is over and events flow again.
            QTimer::singleShot(0, [&] {
                ponovo = prozor && prozor->isVisible();
                modalno = prozor && QApplication::activeModalWidget() == prozor;
                if (prozor)
                    prozor->close();
            });
        });
        returns::FrmPrirez::Prikaz();
        QTest::qWait(50);
        QVERIFY(odstampano);
        QVERIFY(ponovo);
        QVERIFY(modalno);
        QVERIFY(!prozor);   // closed for good once the user leaves it
        const QString t = pdfText(pdf);
        if (!t.isEmpty())
            QVERIFY2(t.contains(prirez.formatLocale(2, true)), qPrintable(t));
        core::resetState();
    }
};

QTEST_MAIN(TstPrirez)
#include "tst_prirez.moc"
