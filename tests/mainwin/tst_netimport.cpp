// Net pay from a spreadsheet and the bulk corrections of a run, on both
// engines: a real .xlsx written here and the Excel 97 workbook kept in
// data/ (made as data/obracun_xls.pl says) are read back, each row's line is fitted
// to its net wherever it stands in the run, rows without a line or with a
// bad net are counted; union dues and travel costs on every line; a closed
// run is refused by both.

#include "Amounts.h"
#include "PayrollFixture.h"
#include "PayrollSetup.h"
#include "TestDb.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "mainwin/Corrections.h"
#include "mainwin/MainWindow.h"
#include "mainwin/NetImport.h"
#include "mainwin/RunLines.h"
#include "mainwin/RunState.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/sheet/Sheet.h"
#include "platform/sheet/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra;
using core::DialogScript;
using kovra::Money;

namespace {

using test::iznos;

Money m(const char *t) { return *Money::parse(QString::fromLatin1(t), QLocale::c()); }

Money linija(db::Connection &c, const char *kolona, const char *radnik, int broj = test::PayrollFixture::openRun)
{
    return iznos(c, QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = ? AND Radnik = ?").arg(QLatin1String(kolona)),
                 {broj, QString::fromLatin1(radnik)});
}

// The operator's sheet: titles, then code and net by row.
bool napisiList(const QString &putanja, const QList<QPair<QVariant, QVariant>> &redovi, QString *greska)
{
    sheet::Sheet s(QStringLiteral("List1"));
    s.setCell(0, 0, QStringLiteral("Radnik"));
    s.setCell(0, 1, QStringLiteral("Neto"));
    s.setCell(0, 2, QStringLiteral("Napomena"));
    for (int i = 0; i < redovi.size(); ++i) {
        s.setCell(i + 1, 0, redovi.at(i).first);
        s.setCell(i + 1, 1, redovi.at(i).second);
        s.setCell(i + 1, 2, QStringLiteral("zanemaruje se"));
    }
    return sheet::writeXlsx(s, putanja, greska);
}

} // namespace

class TstNetImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::pocetakSlucaja(); }
    void cleanup() { test::krajSlucaja(); }
    void codes_data();
    void codes();
    void readsWorkbook();
    void badWorkbooks();
    void fitsLines_data();
    void fitsLines();
    void netBeyondAnyAmount_data() { test::addEngineRows(); }
    void netBeyondAnyAmount();
    void unionDuesAndTravel_data() { test::addEngineRows(); }
    void unionDuesAndTravel();
    void closedRunRefused();
    void minimumWageAsksAndTells_data() { test::addEngineRows(); }
    void minimumWageAsksAndTells();
    void importCommand();
    void titleRowOnly_data() { test::addEngineRows(); }
    void titleRowOnly();
};

void TstNetImport::codes_data()
{
    QTest::addColumn<QString>("celija");
    QTest::addColumn<QString>("sifra");
    QTest::newRow("7") << "7" << "0007";
    QTest::newRow("12") << "12" << "0012";
    QTest::newRow("12345") << "12345" << "2345";
    QTest::newRow("text code") << "0042" << "0042";
    QTest::newRow("empty") << "" << "0000";
}

void TstNetImport::codes()
{
    QFETCH(QString, celija);
    QFETCH(QString, sifra);
    QCOMPARE(mainwin::sifraIzCelije(celija), sifra);
}

void TstNetImport::readsWorkbook()
{
    QString greska;
    if (!sheet::canWriteXlsx(&greska))
        QSKIP(qPrintable(greska));
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("obracun.xlsx"));
    QVERIFY2(napisiList(p, {{7, 512.5}, {QStringLiteral("0003"), QStringLiteral("1.234,50")}}, &greska), qPrintable(greska));
    const auto s = sheet::readXlsxSheet(p, QStringLiteral("list1"));
    QVERIFY2(s.ok, qPrintable(s.error));
    QCOMPARE(s.rows.size(), 3);
    QCOMPARE(s.rows.at(0), QStringList({"Radnik", "Neto", "Napomena"}));
    QCOMPARE(s.rows.at(1).value(0), QStringLiteral("7"));
    QCOMPARE(s.rows.at(1).value(1), QStringLiteral("512.5"));
    QCOMPARE(s.rows.at(2).value(0), QStringLiteral("0003"));
    const auto redovi = mainwin::procitajUvoz(p);
    QCOMPARE(redovi.size(), 2);
    QCOMPARE(redovi.at(0).sifra, QStringLiteral("0007"));
    QCOMPARE(mainwin::netoIzCelije(redovi.at(0).neto), std::optional<Money>(m("512.5")));
    QCOMPARE(redovi.at(1).red, 3);
}

void TstNetImport::badWorkbooks()
{
    QTemporaryDir dir;
    // Not a workbook at all.
    const QString tekst = dir.filePath(QStringLiteral("obracun.xlsx"));
    QFile f(tekst);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Radnik;Neto\n0001;500\n");
    f.close();
    QVERIFY_THROWS_EXCEPTION(kovra::Error, mainwin::procitajUvoz(tekst));
    QVERIFY(!sheet::readXlsxSheet(tekst, QStringLiteral("List1")).ok);
    // A missing file.
    try {
        mainwin::procitajUvoz(dir.filePath(QStringLiteral("nema.xlsx")));
        QFAIL("no error for a missing file");
    } catch (const kovra::Error &e) {
        QVERIFY(e.description().startsWith(QStringLiteral("Ne postoji fajl ")));
    }
    // A workbook without a sheet named List1.
    QString greska;
    if (!sheet::canWriteXlsx(&greska))
        QSKIP(qPrintable(greska));
    sheet::Sheet s(QStringLiteral("Plate"));
    s.setCell(0, 0, QStringLiteral("Radnik"));
    const QString drugi = dir.filePath(QStringLiteral("drugi.xlsx"));
    QVERIFY(sheet::writeXlsx(s, drugi, &greska));
    const auto r = sheet::readXlsxSheet(drugi, QStringLiteral("List1"));
    QVERIFY(!r.ok);
    QVERIFY(r.error.contains(QStringLiteral("List1")));
}

void TstNetImport::fitsLines_data()
{
    test::addEngineColumn();
    QTest::addColumn<bool>("xls");
    for (test::Engine e : test::engines()) {
        test::newEngineRow("xlsx written here", e) << false;
        test::newEngineRow("xls kept in the data", e) << true;
    }
}

void TstNetImport::fitsLines()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, xls);
    QString greska;
    if (!xls && !sheet::canWriteXlsx(&greska))
        QSKIP(qPrintable(greska));
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlateNaOtvorenomObracunu(*db);
    // The rows of the kept workbook (tests/mainwin/data/obracun_xls.pl):
    // worker 0003 before 0002 (not the order of the run), two workers that
    // are not in the run (12345 is looked up as 2345), and a net that is no
    // number. The .xlsx written here holds the same rows.
    QTemporaryDir dir;
    QString p;
    if (xls) {
        p = dir.filePath(QStringLiteral("obracun.xls"));
        QVERIFY(QFile::copy(QFINDTESTDATA("data/obracun.xls"), p));
    } else {
        p = dir.filePath(QStringLiteral("obracun.xlsx"));
        QVERIFY(napisiList(p,
                           {{1, 900}, {QStringLiteral("0003"), 1300}, {2, QStringLiteral("650.25")}, {9999, 100},
                            {4, QStringLiteral("abc")}, {12345, 250.75}},
                           &greska));
    }
    const Money neto4 = linija(c, "Neto", "0004");
    auto rs = mainwin::otvoriStavke(c, test::PayrollFixture::openRun);
    const auto ishod = db::inTransaction(c, [&] {
        return mainwin::uveziNeto(*rs, calc::engine(), mainwin::procitajUvoz(p), nullptr);
    });
    QVERIFY2(ishod.upisano == 3, qPrintable(ishod.poruka()));
    QCOMPARE(ishod.nepostoje, QStringList({"9999", "2345"}));
    QCOMPARE(ishod.neuspeli.size(), 1);
    QVERIFY(ishod.neuspeli.first().contains(QStringLiteral("0004")));
    QVERIFY(ishod.poruka().contains(QStringLiteral("neuspelo: 1")));
    // Each fitted line gives its net to the cent, the extra gross in Razlika.
    const struct { const char *radnik; const char *neto; } ocekivano[] = {
        {"0001", "900"}, {"0003", "1300"}};
    for (const auto &o : ocekivano) {
        const Money razlika = linija(c, "Neto", o.radnik) - m(o.neto);
        QVERIFY2(razlika <= m("0.01") && razlika >= m("-0.01"), o.radnik);
        QVERIFY2(!linija(c, "Razlika", o.radnik).isZero(), o.radnik);
    }
    // A newly employed worker's line is fitted with the general conversion,
    // so what is left over beyond the last correction stays in the line.
    QVERIFY(!linija(c, "Razlika", "0002").isZero());
    QCOMPARE(linija(c, "Neto", "0004"), neto4);
}

// A net cell beyond any amount refuses its own row; the other rows are written.
void TstNetImport::netBeyondAnyAmount()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlateNaOtvorenomObracunu(*db);
    const Money neto4 = linija(c, "Neto", "0004");
    auto rs = mainwin::otvoriStavke(c, test::PayrollFixture::openRun);
    const QList<mainwin::RedUvoza> redovi = {{2, QStringLiteral("0004"), QStringLiteral("1E+20")},
                                             {3, QStringLiteral("0001"), QStringLiteral("900")}};
    const auto ishod = db::inTransaction(c, [&] { return mainwin::uveziNeto(*rs, calc::engine(), redovi, nullptr); });
    QCOMPARE(ishod.upisano, 1);
    QCOMPARE(ishod.neuspeli.size(), 1);
    QVERIFY(ishod.neuspeli.first().contains(QStringLiteral("0004")));
    QCOMPARE(linija(c, "Neto", "0004"), neto4);
    const Money razlika = linija(c, "Neto", "0001") - m("900");
    QVERIFY(razlika <= m("0.01") && razlika >= m("-0.01"));
}

void TstNetImport::unionDuesAndTravel()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlateNaOtvorenomObracunu(*db);
    c.execute("UPDATE Radnik SET Sindikat = 1 WHERE Radnik IN ('0001', '0004')");
    c.execute("UPDATE Obracun SET Sindikat = 7 WHERE Broj = 2 AND Radnik = '0002'");   // no longer a member
    // Worker 0004's net less other deductions is below the dues.
    const Money neto4 = linija(c, "Neto", "0004");
    c.execute("UPDATE Obracun SET Obustave = ? WHERE Broj = 2 AND Radnik = '0004'", {neto4 - m("1")});
    auto rs = mainwin::otvoriStavke(c, test::PayrollFixture::openRun);
    const QStringList bez = db::inTransaction(c, [&] {
        return mainwin::ObracunSindikata(*rs, c, m("1.5"), 168);
    });
    QCOMPARE(bez, QStringList({"0004"}));
    QCOMPARE(linija(c, "Sindikat", "0001"), (linija(c, "Bruto", "0001") * m("0.015")).round2());
    QCOMPARE(linija(c, "Sindikat", "0002"), Money());
    QCOMPARE(linija(c, "Sindikat", "0004"), Money());
    // With no fund no line is touched.
    c.execute("UPDATE Obracun SET Sindikat = 3 WHERE Broj = 2");
    rs = mainwin::otvoriStavke(c, test::PayrollFixture::openRun);
    mainwin::ObracunSindikata(*rs, c, m("1.5"), 0);
    QCOMPARE(iznos(c, "SELECT SUM(Sindikat) FROM Obracun WHERE Broj = 2"), m("12"));

    // Travel: 10 days at 1.50 a journey, 20 exempt; a line without days is cleared.
    c.execute("UPDATE Obracun SET PutniTroskoviDana = 10, PutniTroskoviCena = 1.5 WHERE Broj = 2 AND Radnik = '0001'");
    c.execute("UPDATE Obracun SET PutniTroskoviDana = 0, PutniTroskovi0 = 5, NetoPutniTroskovi = 5 "
              "WHERE Broj = 2 AND Radnik = '0002'");
    rs = mainwin::otvoriStavke(c, test::PayrollFixture::openRun);
    db::inTransaction(c, [&] { mainwin::PreracunajPutneTroskove(*rs, calc::engine(), m("20"), nullptr); });
    QCOMPARE(linija(c, "PutniTroskovi0", "0001"), m("20"));
    QCOMPARE(linija(c, "PutniTroskovi0", "0002"), Money());
    QCOMPARE(linija(c, "NetoPutniTroskovi", "0002"), Money());
}

void TstNetImport::closedRunRefused()
{
    auto db = test::PayrollFixture::create(test::Engine::Sqlite);
    db::Connection &c = db->conn();
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    w.cmdMove(0);
    QCOMPARE(w.broj, test::PayrollFixture::closedRun);
    const Money prije = iznos(c, "SELECT SUM(Neto) + SUM(Sindikat) FROM Obracun WHERE Broj = 1");
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK, 3);
    w.ImportIzExcela();
    QCOMPARE(DialogScript::last().prompt, QStringLiteral("Ne može se importovati u zaključen obračun"));
    w.Korekcija(4);
    QCOMPARE(DialogScript::last().prompt, QStringLiteral("Ne može se upisati korekcija u zaključen obračun"));
    w.RazlikaDoMinimalca();
    QCOMPARE(DialogScript::last().prompt, QStringLiteral("Ne može se upisati korekcija u zaključen obračun"));
    QCOMPARE(iznos(c, "SELECT SUM(Neto) + SUM(Sindikat) FROM Obracun WHERE Broj = 1"), prije);
    QVERIFY(w.meni(QStringLiteral("Import Obračuna iz Excela"))->isEnabled());
}

// The minimum-wage top-up of the open run: the window asks first (No leaves
// the run as it is) and tells the engine's outcome, "Završena obrada".
void TstNetImport::minimumWageAsksAndTells()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    c.execute(QStringLiteral("UPDATE Obracun SET RazlikaDoMinimalca = 0, RedovanRad = 100, Bruto = 100 WHERE Broj = ?"),
              {test::PayrollFixture::openRun});
    QCOMPARE(w.broj, test::PayrollFixture::openRun);
    auto razlika = [&] {
        return iznos(c, "SELECT SUM(RazlikaDoMinimalca) FROM Obracun WHERE Broj = 2");
    };
    DialogScript::start();
    DialogScript::answer(core::Odgovor::No);
    w.RazlikaDoMinimalca();
    QCOMPARE(DialogScript::records().size(), 1);
    QCOMPARE(DialogScript::last().prompt, QStringLiteral("Upis razlike do minimalca u obračun"));
    QCOMPARE(DialogScript::last().style, core::Stil::YesNo | core::Stil::Question);
    QCOMPARE(razlika(), Money());

    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    DialogScript::answer(core::Odgovor::OK);
    w.RazlikaDoMinimalca();
    QCOMPARE(DialogScript::records().size(), 2);
    QCOMPARE(DialogScript::last().prompt, QStringLiteral("Završena obrada"));
    QCOMPARE(DialogScript::last().icon, 4);
    QVERIFY(razlika() > Money());
}

// The menu command on the open run: the question, the missing file, then the
// kept Excel 97 workbook at its fixed place and the closing counts.
void TstNetImport::importCommand()
{
    auto db = test::PayrollFixture::create(test::Engine::Sqlite);
    db::Connection &c = db->conn();
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    QCOMPARE(w.broj, test::PayrollFixture::openRun);
    const QString fajl = mainwin::putanjaUvoza();
    QVERIFY(fajl.endsWith(QStringLiteral("obracun.xls")));
    QFile::remove(fajl);
    const Money neto1 = linija(c, "Neto", "0001");

    DialogScript::start();
    DialogScript::answer(core::Odgovor::No);
    w.ImportIzExcela();
    QCOMPARE(DialogScript::records().size(), 1);
    QVERIFY(DialogScript::last().prompt.contains(QStringLiteral("Excel97")));
    // The question names the file where this program looks for it.
    QVERIFY(DialogScript::last().prompt.contains(QDir::toNativeSeparators(fajl)));

    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    DialogScript::answer(core::Odgovor::OK);
    w.ImportIzExcela();
    QCOMPARE(DialogScript::last().prompt, QStringLiteral("Ne postoji fajl ") + QDir::toNativeSeparators(fajl));
    QCOMPARE(linija(c, "Neto", "0001"), neto1);

    QDir().mkpath(QFileInfo(fajl).absolutePath());
    QVERIFY(QFile::copy(QFINDTESTDATA("data/obracun.xls"), fajl));
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    DialogScript::answer(core::Odgovor::OK);
    w.ImportIzExcela();
    const QString kraj = DialogScript::last().prompt;
    QVERIFY2(kraj.contains(QStringLiteral("Upisano radnika: 3")), qPrintable(kraj));
    QVERIFY2(kraj.contains(QStringLiteral("nema ih u obračunu: 2")), qPrintable(kraj));
    const Money razlika = linija(c, "Neto", "0001") - m("900");
    QVERIFY(razlika <= m("0.01") && razlika >= m("-0.01"));
    // The grid shows the run again, with the fitted line.
    QVERIFY(w.rsStavke && w.rsStavke->isOpen());
    QCOMPARE(w.rsStavke->recordCount(), int(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = 2").toInt()));
    QFile::remove(fajl);
}

// A sheet with only its title row: the import is done, with nothing to
// write, and says so; no line changes.
void TstNetImport::titleRowOnly()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    const QString xls = mainwin::putanjaUvoza();
    QFile::remove(xls);
    const QString fajl = QFileInfo(xls).absolutePath() + QStringLiteral("/obracun.xlsx");
    QDir().mkpath(QFileInfo(fajl).absolutePath());
    QString greska;
    QVERIFY2(napisiList(fajl, {}, &greska), qPrintable(greska));
    QCOMPARE(mainwin::putanjaUvoza(), fajl);
    const Money neto1 = linija(c, "Neto", "0001");
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    DialogScript::answer(core::Odgovor::OK);
    w.ImportIzExcela();
    QCOMPARE(DialogScript::records().size(), 2);
    QVERIFY2(DialogScript::last().prompt.startsWith(QStringLiteral("Uspešno obavljen import.")),
             qPrintable(DialogScript::last().prompt));
    QCOMPARE(linija(c, "Neto", "0001"), neto1);
    QFile::remove(fajl);
}

QTEST_MAIN(TstNetImport)
#include "tst_netimport.moc"
