// The per-worker entry window driven offscreen on both engines, over the
// main window's own recordset of run lines: hours turned into amounts and
// saved, the total against the fund, a target net reached to the cent, Esc
// putting the worker shown back, PageUp/PageDown wrapping round the run,
// refused texts and the worker-code mode.

#include "PayrollFixture.h"
#include "PayrollSetup.h"
#include "Pregled.h"
#include "RegistryTestSupport.h"
#include "TestDb.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "mainwin/MainWindow.h"
#include "mainwin/RunLines.h"
#include "mainwin/RunState.h"
#include "registry/FieldBinder.h"
#include "registry/FrmNeto.h"
#include "registry/RegistryState.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kovra;
using core::DialogScript;
using kovra::Money;
using registry::FrmNeto;

namespace {

Money m(const char *t) { return test::iznos(t); }
Money linija(db::Connection &c, const char *kolona, const char *radnik) { return test::linijaOtvorenog(c, kolona, radnik); }

struct Okruzenje {
    std::unique_ptr<test::TestDb> db;
    db::RecordsetPtr rs;
};

// The fixture's open run as the main window holds it, standing on `radnik`.
Okruzenje otvori(test::Engine engine, const char *radnik = "0001")
{
    Okruzenje o;
    o.db = test::PayrollFixture::create(engine);
    if (!o.db)
        return o;
    test::otvoriPlateNaOtvorenomObracunu(*o.db);
    o.rs = mainwin::otvoriStavke(o.db->conn(), test::PayrollFixture::openRun);
    o.rs->find(QStringLiteral("Radnik = '%1'").arg(QLatin1String(radnik)));
    return o;
}

void upisi(FrmNeto &f, QLineEdit *box, const QString &tekst)
{
    QVERIFY(box);
    box->setText(tekst);
    QVERIFY(f.napusti(box));
}

} // namespace

class TstHoursEntry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        DialogScript::start();
        core::resetujOpcije();
    }
    void cleanup()
    {
        DialogScript::stop();
        registry::resetState();
        core::resetState();
    }
    void hoursToAmounts_data() { test::addEngineRows(); }
    void hoursToAmounts();
    void totalOnOpen_data() { test::addEngineRows(); }
    void totalOnOpen();
    void targetNet_data();
    void targetNet();
    void escRestoresShownWorker_data();
    void escRestoresShownWorker();
    void pagesWrapRound_data() { test::addEngineRows(); }
    void pagesWrapRound();
    void refusedTexts();
    void workerCodeMode_data() { test::addEngineRows(); }
    void workerCodeMode();
    void fitsSmallScreen();
    void clientEditionRow();
    void mainWindowHoursPath_data() { test::addEngineRows(); }
    void mainWindowHoursPath();
    void conversionHelper();
};

void TstHoursEntry::hoursToAmounts()
{
    QFETCH(test::Engine, engine);
    auto o = otvori(engine);
    if (!o.db)
        return;
    db::Connection &c = o.db->conn();
    FrmNeto f;
    f.otvori(o.rs, nullptr);
    f.show();
    QCOMPARE(f.natpis(QStringLiteral("lblRadnik"))->text(), QStringLiteral("0001"));
    test::snimak(f, QStringLiteral("frmNeto"));
    // Half the fund of regular hours and 8 holiday hours: 1000 × 84/168 and 1000 × 8/168.
    upisi(f, f.polje(QStringLiteral("RedovanRadSati")), QStringLiteral("84"));
    upisi(f, f.polje(QStringLiteral("PraznikSati")), QStringLiteral("8"));
    QCOMPARE(linija(c, "RedovanRadSati", "0001"), m("84"));
    QCOMPARE(linija(c, "RedovanRad", "0001"), m("500"));
    QCOMPARE(linija(c, "Praznik", "0001"), (Money::fromUnits(1000 * 8) .divDouble(168)).round2());
    QCOMPARE(f.txtZbirSati()->text(), Money::defaultLocale().toString(92.0, 'f', 1));
    QVERIFY(!f.txtZbirSati()->styleSheet().contains(QStringLiteral("255,0,0")));
    // The line's gross follows its amounts (no other pay on the line).
    QCOMPARE(linija(c, "Bruto", "0001"), m("500") + (Money::fromUnits(8000).divDouble(168)).round2());
    // Equal to the fund keeps the normal colour; above it turns red.
    upisi(f, f.polje(QStringLiteral("PraznikSati")), QStringLiteral("84"));
    QVERIFY(!f.txtZbirSati()->styleSheet().contains(QStringLiteral("255,0,0")));
    upisi(f, f.polje(QStringLiteral("PraznikSati")), QStringLiteral("85"));
    QVERIFY(f.txtZbirSati()->styleSheet().contains(QStringLiteral("255,0,0")));
    // A blank hours box is 0 and the line is computed again.
    upisi(f, f.polje(QStringLiteral("PraznikSati")), QString());
    QCOMPARE(f.polje(QStringLiteral("PraznikSati"))->text(), QStringLiteral("0"));
    QCOMPARE(linija(c, "Praznik", "0001"), Money());
    QCOMPARE(linija(c, "Bruto", "0001"), m("500"));
    f.zavrsi();
}

void TstHoursEntry::targetNet_data()
{
    QTest::addColumn<test::Engine>("engine");
    QTest::addColumn<QString>("radnik");
    QTest::addColumn<QString>("cilj");
    for (test::Engine e : test::engines()) {
        test::newEngineRow("employed up", e) << "0001" << "900";
        test::newEngineRow("employed down", e) << "0001" << "612.37";
        test::newEngineRow("non-resident", e) << "0003" << "1400";
    }
}

void TstHoursEntry::targetNet()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, radnik);
    QFETCH(QString, cilj);
    auto o = otvori(engine, qPrintable(radnik));
    if (!o.db)
        return;
    db::Connection &c = o.db->conn();
    FrmNeto f;
    f.otvori(o.rs, nullptr);
    const QByteArray r = radnik.toLatin1();
    // The gross without any difference, as the line computes it.
    upisi(f, f.neto(QStringLiteral("NRazlika")), cilj);
    const Money trazeno = m(qPrintable(cilj));
    const Money neto = linija(c, "Neto", r.constData());
    QVERIFY2((neto - trazeno) <= m("0.01") && (trazeno - neto) <= m("0.01"),
             qPrintable(QStringLiteral("net %1, asked %2").arg(neto.toDouble()).arg(trazeno.toDouble())));
    const Money razlika = linija(c, "Razlika", r.constData());
    QVERIFY(!razlika.isZero());
    // The difference is what the gross grew by: gross = base + Razlika.
    QCOMPARE(linija(c, "Bruto", r.constData()), linija(c, "Osnovica", r.constData()) + razlika);
    // A target within half a unit of the net without a difference keeps none.
    const Money bezRazlike = calc::engine().NetoIzBruta(linija(c, "Osnovica", r.constData())) + m("0.4");
    upisi(f, f.neto(QStringLiteral("NRazlika")), Money::defaultLocale().toString(bezRazlike.toDouble(), 'f', 2));
    QCOMPARE(linija(c, "Razlika", r.constData()), Money());
    QCOMPARE(linija(c, "Bruto", r.constData()), linija(c, "Osnovica", r.constData()));
    // A net of zero changes nothing.
    const Money bruto = linija(c, "Bruto", r.constData());
    upisi(f, f.neto(QStringLiteral("NRazlika")), QStringLiteral("0"));
    QCOMPARE(linija(c, "Bruto", r.constData()), bruto);
    f.zavrsi();
}

void TstHoursEntry::escRestoresShownWorker_data()
{
    test::addEngineColumn();
    QTest::addColumn<int>("odgovor");   // the clerk's answer to "keep them?"
    for (test::Engine e : test::engines()) {
        test::newEngineRow("dropped", e) << int(core::Odgovor::No);
        test::newEngineRow("kept", e) << int(core::Odgovor::Yes);
        test::newEngineRow("stays, then dropped", e) << int(core::Odgovor::Cancel);
    }
}

// Hours typed for the shown worker are in his line and its net the moment
// their box is left: "Izlaz (esc)" asks whether to keep them. Kept, they
// stay as computed; not kept, the worker goes back to what he was when
// shown; cancelled, the window stays with what was typed. A worker left
// with PageDown before keeps his change without a question.
void TstHoursEntry::escRestoresShownWorker()
{
    QFETCH(test::Engine, engine);
    QFETCH(int, odgovor);
    auto o = otvori(engine);
    if (!o.db)
        return;
    db::Connection &c = o.db->conn();
    const Money bruto1 = linija(c, "Bruto", "0001"), bruto2 = linija(c, "Bruto", "0002");
    const Money neto2 = linija(c, "Neto", "0002");
    Money netoUnet;
    int pitanja = 0;
    test::skriptaModalno([&](QDialog &d) {
        auto &f = static_cast<FrmNeto &>(d);
        // Worker 0001 changed and left with PageDown: that stays.
        upisi(f, f.polje(QStringLiteral("RedovanRadSati")), QStringLiteral("84"));
        QTest::keyClick(f.polje(QStringLiteral("RedovanRadSati")), Qt::Key_PageDown);
        QCOMPARE(f.natpis(QStringLiteral("lblRadnik"))->text(), QStringLiteral("0002"));
        // Worker 0002 changed in hours and in an amount, then Esc.
        upisi(f, f.polje(QStringLiteral("RedovanRadSati")), QStringLiteral("100"));
        upisi(f, f.polje(QStringLiteral("BrutoRegres")), QStringLiteral("50"));
        QVERIFY(linija(c, "Bruto", "0002") != bruto2);
        netoUnet = linija(c, "Neto", "0002");
        DialogScript::start();
        DialogScript::answer(odgovor);
        if (odgovor == core::Odgovor::Cancel)
            DialogScript::answer(core::Odgovor::No);
        QSignalSpy gotov(&f, &QDialog::finished);
        QTest::keyClick(&f, Qt::Key_Escape);
        if (odgovor == core::Odgovor::Cancel) {
            // The window stays, with what was typed.
            QCOMPARE(gotov.count(), 0);
            QCOMPARE(f.polje(QStringLiteral("RedovanRadSati"))->text(), QStringLiteral("100"));
            QCOMPARE(linija(c, "Neto", "0002"), netoUnet);
            QTest::keyClick(&f, Qt::Key_Escape);
        }
        QCOMPARE(gotov.count(), 1);
        QVERIFY(!f.isVisible());
        for (int i = 0; i < DialogScript::records().size(); ++i) {
            const QString p = DialogScript::records().at(i).prompt;
            QVERIFY2(p.contains(QStringLiteral("0002")) && p.contains(QStringLiteral("zadržim")), qPrintable(p));
            ++pitanja;
        }
    });
    FrmNeto::Prikaz(o.rs, nullptr);
    QCOMPARE(pitanja, odgovor == core::Odgovor::Cancel ? 2 : 1);
    if (odgovor == core::Odgovor::Yes) {
        QCOMPARE(linija(c, "RedovanRadSati", "0002"), m("100"));
        QCOMPARE(linija(c, "BrutoRegres", "0002"), m("50"));
        QVERIFY(linija(c, "Neto", "0002") != neto2);
    } else {
        QCOMPARE(linija(c, "Bruto", "0002"), bruto2);
        QCOMPARE(linija(c, "Neto", "0002"), neto2);
        QCOMPARE(linija(c, "RedovanRadSati", "0002"), m("168"));
        QCOMPARE(linija(c, "BrutoRegres", "0002"), Money());
    }
    QCOMPARE(linija(c, "RedovanRad", "0001"), m("500"));
    QVERIFY(linija(c, "Bruto", "0001") != bruto1);
    // The caller's lines stand on the worker shown last.
    QCOMPARE(o.rs->value(QStringLiteral("Radnik")).toString(), QStringLiteral("0002"));
}

// The total of the hours box is the line's hours as soon as a worker is
// shown, before anything is typed: on opening and after a move.
void TstHoursEntry::totalOnOpen()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    // Every hours column of the open run's lines emptied, then a full month
    // of 176 hours for 0001 (160 regular, 16 holiday) and 100 for 0002.
    const auto kolone = c.query(QStringLiteral("SELECT * FROM Obracun WHERE Broj = -1"));
    for (int i = 0; i < kolone->fieldCount(); ++i) {
        const QString k = kolone->fieldInfo(i).name;
        if (k.endsWith(QLatin1String("Sati"), Qt::CaseInsensitive) || k.compare(QLatin1String("SatiSlozeniRad"), Qt::CaseInsensitive) == 0
            || k.compare(QLatin1String("SatiDezurstvo"), Qt::CaseInsensitive) == 0)
            c.execute(QStringLiteral("UPDATE Obracun SET %1 = 0 WHERE Broj = ?").arg(k), {test::PayrollFixture::openRun});
    }
    c.execute("UPDATE Obracun SET RedovanRadSati = 160, PraznikSati = 16, Fond = 176 WHERE Broj = ? AND Radnik = '0001'",
              {test::PayrollFixture::openRun});
    c.execute("UPDATE Obracun SET RedovanRadSati = 100, Fond = 176 WHERE Broj = ? AND Radnik = '0002'",
              {test::PayrollFixture::openRun});
    test::otvoriPlateNaOtvorenomObracunu(*db);
    auto rs = mainwin::otvoriStavke(c, test::PayrollFixture::openRun);
    rs->find(QStringLiteral("Radnik = '0001'"));
    FrmNeto f;
    f.otvori(rs, nullptr);
    const QLocale l = Money::defaultLocale();
    QCOMPARE(f.natpis(QStringLiteral("lblRadnik"))->text(), QStringLiteral("0001"));
    QCOMPARE(f.txtZbirSati()->text(), l.toString(176.0, 'f', 1));
    QVERIFY(!f.txtZbirSati()->styleSheet().contains(QStringLiteral("255,0,0")));
    f.Dalje();
    QCOMPARE(f.natpis(QStringLiteral("lblRadnik"))->text(), QStringLiteral("0002"));
    QCOMPARE(f.txtZbirSati()->text(), l.toString(100.0, 'f', 1));
    // Opening changed nothing on the lines.
    QCOMPARE(linija(c, "RedovanRadSati", "0001"), m("160"));
}

void TstHoursEntry::pagesWrapRound()
{
    QFETCH(test::Engine, engine);
    auto o = otvori(engine);
    if (!o.db)
        return;
    FrmNeto f;
    f.otvori(o.rs, nullptr);
    f.show();
    auto radnik = [&] { return f.natpis(QStringLiteral("lblRadnik"))->text(); };
    QLineEdit *sati = f.polje(QStringLiteral("RedovanRadSati"));
    QTest::keyClick(sati, Qt::Key_PageUp);
    QCOMPARE(radnik(), QStringLiteral("0004"));
    QCOMPARE(o.rs->value(QStringLiteral("Radnik")).toString(), QStringLiteral("0004"));
    QTest::keyClick(sati, Qt::Key_PageDown);
    QCOMPARE(radnik(), QStringLiteral("0001"));
    f.dugme(QStringLiteral("cmdDalje"))->click();
    f.dugme(QStringLiteral("cmdDalje"))->click();
    QCOMPARE(radnik(), QStringLiteral("0003"));
    f.dugme(QStringLiteral("cmdPrethodni"))->click();
    QCOMPARE(radnik(), QStringLiteral("0002"));
    QCOMPARE(f.linija()->value(QStringLiteral("Radnik")).toString(), QStringLiteral("0002"));
    // With "Unos neta!" the focus lands in the target net after a move.
    f.chkNetoIzn()->setChecked(true);
    f.activateWindow();
    f.Dalje();
    QCOMPARE(radnik(), QStringLiteral("0003"));
    QCOMPARE(f.neto(QStringLiteral("NRazlika"))->text(), QStringLiteral("0"));
    // A run of one line stays on it both ways.
    f.zavrsi();
    o.db->conn().execute("DELETE FROM Obracun WHERE Broj = ? AND Radnik <> '0002'", {test::PayrollFixture::openRun});
    auto jedan = mainwin::otvoriStavke(o.db->conn(), test::PayrollFixture::openRun);
    FrmNeto g;
    g.otvori(jedan, nullptr);
    g.Dalje();
    QCOMPARE(g.natpis(QStringLiteral("lblRadnik"))->text(), QStringLiteral("0002"));
    g.Prethodni();
    QCOMPARE(g.natpis(QStringLiteral("lblRadnik"))->text(), QStringLiteral("0002"));
    g.zavrsi();
}

void TstHoursEntry::refusedTexts()
{
    auto o = otvori(test::Engine::Sqlite);
    db::Connection &c = o.db->conn();
    FrmNeto f;
    f.otvori(o.rs, nullptr);
    f.show();
    const Money bruto = linija(c, "Bruto", "0001");
    // Letters in an hours, an amount and a net box: refused, nothing computed.
    for (QLineEdit *box : {f.polje(QStringLiteral("RedovanRadSati")), f.polje(QStringLiteral("BrutoRegres")),
                           f.neto(QStringLiteral("NRazlika"))}) {
        box->setText(QStringLiteral("12a"));
        QVERIFY(!f.napusti(box));
        QCoreApplication::processEvents();
    }
    QCOMPARE(linija(c, "Bruto", "0001"), bruto);
    QCOMPARE(linija(c, "RedovanRadSati", "0001"), m("168"));
    // A blank amount box becomes 0 and computes nothing.
    QLineEdit *regres = f.polje(QStringLiteral("BrutoRegres"));
    regres->setText(QString());
    QVERIFY(f.napusti(regres));
    QVERIFY(registry::FieldBinder::iznos(regres->text()).value_or(m("1")).isZero());
    QCOMPARE(linija(c, "Bruto", "0001"), bruto);
    // A non-zero amount is computed and saved with the next move; its net shows.
    upisi(f, regres, QStringLiteral("100"));
    QVERIFY(f.neto(QStringLiteral("NRegres"))->text() != QStringLiteral("0"));
    QCOMPARE(linija(c, "BrutoRegres", "0001"), Money());
    f.Dalje();
    QCOMPARE(linija(c, "BrutoRegres", "0001"), m("100"));
    QCOMPARE(linija(c, "Bruto", "0001"), bruto + m("100"));
    f.zavrsi();
}

// The window, every row shown and the conversion frame open, fits a
// 1366x768 screen with room for the window's title and a panel; it is laid
// out, never of a fixed size, and keeps every box at least as wide as its
// text needs.
void TstHoursEntry::fitsSmallScreen()
{
    auto o = otvori(test::Engine::Sqlite);
    if (!o.db)
        return;
    FrmNeto f;
    f.otvori(o.rs, nullptr);
    f.dugme(QStringLiteral("cmdNetoBruto"))->click();
    f.show();
    f.adjustSize();
    const QSize s = f.frameGeometry().size();
    QVERIFY2(s.width() <= 1366 && s.height() <= 768 - 40, qPrintable(QStringLiteral("%1x%2").arg(s.width()).arg(s.height())));
    QVERIFY(f.layout());
    QVERIFY(f.minimumSize() != f.maximumSize());
    for (QLineEdit *e : f.findChildren<QLineEdit *>())
        if (e->isVisible())
            QVERIFY2(e->width() >= e->minimumSizeHint().width(), qPrintable(e->objectName()));
    f.zavrsi();
}

void TstHoursEntry::workerCodeMode()
{
    QFETCH(test::Engine, engine);
    auto o = otvori(engine);
    if (!o.db)
        return;
    db::Connection &c = o.db->conn();
    c.execute("DELETE FROM Obracun WHERE Broj = ? AND Radnik = '0003'", {test::PayrollFixture::openRun});
    o.rs = mainwin::otvoriStavke(c, test::PayrollFixture::openRun);
    FrmNeto f;
    f.otvori(o.rs, nullptr);
    f.show();
    f.Novi();
    QVERIFY(f.uModuRadnika());
    QVERIFY(f.txtRadnik()->isVisible());
    QVERIFY(!f.polje(QStringLiteral("RedovanRadSati"))->isVisible());
    QVERIFY(!f.dugme(QStringLiteral("cmdDalje"))->isEnabled());
    QCOMPARE(f.dugme(QStringLiteral("cmdNovi"))->text(), QStringLiteral("Odustani (esc)"));
    test::snimak(f, QStringLiteral("frmNeto-novi"));
    // A blank code keeps the mode without a message; an unknown one is told
    // by the window (an information box) from the engine's outcome.
    QVERIFY(!f.napusti(f.txtRadnik()));
    QCOMPARE(DialogScript::records().size(), 0);
    f.txtRadnik()->setText(QStringLiteral("9999"));
    DialogScript::answer(core::Odgovor::OK);
    QVERIFY(!f.napusti(f.txtRadnik()));
    QVERIFY(f.uModuRadnika());
    QVERIFY(DialogScript::last().prompt.contains(QStringLiteral("Ne postoji radnik 9999")));
    QCOMPARE(DialogScript::last().icon, 4);
    QCOMPARE(DialogScript::records().size(), 1);
    // Esc leaves the mode without adding anyone.
    QTest::keyClick(&f, Qt::Key_Escape);
    QVERIFY(!f.uModuRadnika());
    QVERIFY(f.isVisible());
    QVERIFY(f.polje(QStringLiteral("RedovanRadSati"))->isVisible());
    QCOMPARE(f.dugme(QStringLiteral("cmdNovi"))->text(), QStringLiteral("+ &Novi"));
    // A code that exists adds the worker and shows him.
    f.Novi();
    f.txtRadnik()->setText(QStringLiteral("0003"));
    QVERIFY(f.napusti(f.txtRadnik()));
    QVERIFY(!f.uModuRadnika());
    QCOMPARE(f.natpis(QStringLiteral("lblRadnik"))->text(), QStringLiteral("0003"));
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ? AND Radnik = '0003'",
                      {test::PayrollFixture::openRun}).toInt(), 1);
    QVERIFY(f.dugme(QStringLiteral("cmdDalje"))->isEnabled());
    f.zavrsi();
}

void TstHoursEntry::clientEditionRow()
{
    auto o = otvori(test::Engine::Sqlite);
    db::Connection &c = o.db->conn();
    core::opcije().bMav = true;
    core::opcije().iProcDezurstvo = 40;
    FrmNeto f;
    f.otvori(o.rs, nullptr);
    QCOMPARE(f.natpis(QStringLiteral("SatiSlozeniRad"))->text(), QStringLiteral("Složeni rad:"));
    QCOMPARE(f.natpis(QStringLiteral("SatiPrekovremeni"))->text(), QStringLiteral("Produženi rad:"));
    QVERIFY(!f.polje(QStringLiteral("SatiDezurstvo")) || !f.polje(QStringLiteral("SatiDezurstvo"))->isVisibleTo(&f));
    QCOMPARE(f.procenat(QStringLiteral("SatiSlozeniRad"))->text(), QStringLiteral("40"));
    upisi(f, f.polje(QStringLiteral("SatiSlozeniRad")), QStringLiteral("10"));
    QCOMPARE(linija(c, "SatiSlozeniRad", "0001"), m("10"));
    QCOMPARE(linija(c, "SatiDezurstvo", "0001"), Money());
    f.zavrsi();
}

void TstHoursEntry::conversionHelper()
{
    auto o = otvori(test::Engine::Sqlite);
    db::Connection &c = o.db->conn();
    FrmNeto f;
    f.otvori(o.rs, nullptr);
    f.show();
    f.dugme(QStringLiteral("cmdNetoBruto"))->click();
    QVERIFY(f.okvirNetoBruto()->isVisible());
    const Money bruto = linija(c, "Bruto", "0001");
    // 700 net with nothing paid: the gross goes back to the same net.
    upisi(f, f.txtNetoBruto(0), QStringLiteral("700"));
    const Money b = *registry::FieldBinder::iznos(f.txtNetoBruto(1)->text());
    QVERIFY(b > m("700"));
    const Money natrag = calc::engine().NetoIzBruta(b).round2();
    QVERIFY(natrag - m("700") <= m("0.01") && m("700") - natrag <= m("0.01"));
    upisi(f, f.txtNetoBruto(1), QStringLiteral("1000"));
    QCOMPARE(f.txtNetoBruto(0)->text(), Money::defaultLocale().toString(calc::engine().NetoIzBruta(m("1000")).toDouble(), 'f', 2));
    QCOMPARE(linija(c, "Bruto", "0001"), bruto);
    f.zavrsi();
}

void TstHoursEntry::mainWindowHoursPath()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::postaviPlateKonekciju(*db);
    mainwin::resetujTekuciObracun();
    DialogScript::answer(core::Odgovor::No, 5);
    mainwin::FrmMain w;
    w.ucitaj();
    QPushButton *sati = w.dugme(QStringLiteral("cmdMove2"));
    QVERIFY(sati->isEnabled());
    QVERIFY(w.meni(QStringLiteral("&6. Obračun preko sati"))->isEnabled());
    QVERIFY(w.rsStavke->find(QStringLiteral("Radnik = '0002'")));
    int otvoren = 0;
    test::skriptaModalno([&](QDialog &d) {
        auto &f = static_cast<FrmNeto &>(d);
        ++otvoren;
        QCOMPARE(f.natpis(QStringLiteral("lblRadnik"))->text(), QStringLiteral("0002"));
        upisi(f, f.polje(QStringLiteral("RedovanRadSati")), QStringLiteral("84"));
        f.Dalje();
        f.Dalje();
        QCOMPARE(f.natpis(QStringLiteral("lblRadnik"))->text(), QStringLiteral("0004"));
        f.close();
    });
    sati->click();
    QCOMPARE(otvoren, 1);
    // The grid is read again and stands on the worker it was opened on.
    QCOMPARE(w.rsStavke->value(QStringLiteral("Radnik")).toString(), QStringLiteral("0002"));
    QCOMPARE(w.rsStavke->value(QStringLiteral("RedovanRad")).toMoney(), m("400"));
    QCOMPARE(linija(c, "RedovanRad", "0002"), m("400"));
    // The menu item opens the same window.
    w.meni(QStringLiteral("&6. Obračun preko sati"))->trigger();
    QCOMPARE(otvoren, 2);
}

QTEST_MAIN(TstHoursEntry)
#include "tst_hoursentry.moc"
