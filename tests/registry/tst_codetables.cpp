// The code-table windows on a payroll database, both engines: the
// contribution rates (joined names, writes to Doprinosi only, a new row
// read again), the generic editor on tables by name (only catalog names),
// the tax scale, the two hours windows with the run-line column list;
// every rate change writes an audit entry and is seen by the engine at once.

#include "PayrollFixture.h"
#include "RegistryTestSupport.h"
#include "TestDb.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Dnevnik.h"
#include "mainwin/MainWindow.h"
#include "registry/FrmSati.h"
#include "registry/FrmSifarnik.h"
#include "registry/NavigatorBar.h"
#include "registry/RateAudit.h"
#include "registry/RegistryState.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QHeaderView>
#include <QTableView>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace kovra;
using core::DialogScript;

// Each test opens a window on a fresh payroll database, changes rows through its recordset rs0 and
// then compares three places: the table, the rates held by the calculation engine, and m_dnevnik.
// That list collects the audit entries as "title|text" through a hook set in init, so the tests
// need no real log.
class TstCodeTables : public QObject {
    Q_OBJECT
    QStringList m_dnevnik;

private Q_SLOTS:
    // Clears the entries of the previous data row, since several tests count them exactly.
    void init()
    {
        registry::resetState();
        m_dnevnik.clear();
        // The hook captures this test object, so cleanup has to remove it again.
        core::presretacDnevnika() = [this](const QString &d, const QString &i) { m_dnevnik << d + QLatin1Char('|') + i; };
        DialogScript::start();
    }
    void cleanup()
    {
        DialogScript::stop();
        registry::resetState();
        core::presretacDnevnika() = nullptr;
        // The engine is shared by all tests, while each database lives only as long as its test
        // function. The engine must let go of the connection before the next row.
        calc::engine().setConnection(nullptr);
        core::resetState();
    }

    void contributionRates_data() { test::addEngineRows(); }
    void contributionRates()
    {
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        calc::engine().setTekuciObracun(test::PayrollFixture::openRun, QStringLiteral("2024"), QStringLiteral("11"));
        // Loads the rates once before any edit. Later checks can then tell whether a change in the
        // window reached the engine without another load from the test.
        calc::engine().UcitajStope();
        // No dialog means that the rates of the run were found and loaded.
        QCOMPARE(DialogScript::records().size(), 0);
        registry::FrmSifarnik f;
        QVERIFY(f.otvoriDoprinose());
        QCOMPARE(f.windowTitle(), QStringLiteral("Stope doprinosa i uplatni racuni"));
        QCOMPARE(f.lblTrazi()->text(), QStringLiteral("Trazi Grupa"));
        // The code from the joined name table is in the recordset but is kept out of the user's
        // sight.
        QVERIFY(!f.grid()->columnByField(QStringLiteral("sDoprinos"))->isVisible());
        QVERIFY(f.grid()->columnByCaption(QStringLiteral("Konto Obaveza")));
        const int n = f.rs0->recordCount();
        // Equal counts show that joining the names neither drops a rate nor lists one twice.
        QCOMPARE(n, db->conn().scalar("SELECT COUNT(*) FROM Doprinosi").toInt());

        // Opened from the menu it fills the screen, and its "Izlaz" is there to see and closes it.
        {
            // The guarded pointer turns null when the window is deleted, which is how the end of
            // the block sees that it is gone.
            QPointer<registry::FrmSifarnik> w = registry::FrmSifarnik::PrikaziDoprinose();
            QVERIFY(w);
            QVERIFY(QTest::qWaitForWindowExposed(w));
            auto *izlaz = w->findChild<QPushButton *>(QStringLiteral("cmdIzlaz"));
            QVERIFY(izlaz && izlaz->isVisible());
            QCOMPARE(izlaz->text(), QStringLiteral("Izlaz"));
            // The button's corner is mapped to window coordinates, so the check fails if even a
            // part of the button lies outside the window.
            QVERIFY(w->rect().contains(QRect(izlaz->mapTo(w.data(), QPoint()), izlaz->size())));
            izlaz->click();
            // No event loop runs here, so the deferred deletion after closing has to be delivered
            // by hand.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!w);
        }

        // Search "1": the first group beginning with "1".
        f.txtTrazi()->setText(QStringLiteral("1"));
        QVERIFY(f.rs0->value(QStringLiteral("Opstina")).toString().startsWith(QLatin1Char('1')));
        // Codes are text, so the range from '1' up to but not including '2' covers every code
        // beginning with 1, and MIN gives the first of them in text order.
        const QString prva = db->conn()
                                 .scalar("SELECT MIN(Opstina) FROM Doprinosi WHERE Opstina >= '1' AND Opstina < '2'")
                                 .toString();
        QCOMPARE(f.rs0->value(QStringLiteral("Opstina")).toString(), prva);

        // The employee health rate of every real municipality to 7.5 %.
        const int fStopa = f.rs0->fieldIndex(QStringLiteral("Stopa"));
        const int fDop = f.rs0->fieldIndex(QStringLiteral("Doprinos"));
        const int fGrupa = f.rs0->fieldIndex(QStringLiteral("Opstina"));
        int promenjeno = 0;
        // The comparison with "100" is by text: "099" passes, "100" and "101" do not.
        for (int r = 0; r < f.rs0->recordCount(); ++r)
            if (f.rs0->valueAt(r, fDop).toString() == QLatin1String("102")
                && f.rs0->valueAt(r, fGrupa).toString() < QLatin1String("100")) {
                // The raw value 75000 is 7.5 with four decimals. No update() follows, so
                // setValueAt must write the row by itself.
                f.rs0->setValueAt(r, fStopa, Money::fromRaw(7'5000));
                ++promenjeno;
            }
        // Without this the comparisons below would also pass if no row had matched.
        QVERIFY(promenjeno > 0);
        QCOMPARE(db->conn().scalar("SELECT COUNT(*) FROM Doprinosi WHERE Doprinos = '102' AND Opstina < '100' "
                                   "AND Stopa = 7.5").toInt(), promenjeno);
        // The test has not called UcitajStope again; the new rate got here through the save alone.
        QCOMPARE(calc::engine().stope().StopaDoprinosa102, Money::fromRaw(7'5000));
        // One entry for each changed row: neither a single one for the whole loop nor a second one
        // for the same save.
        QCOMPARE(m_dnevnik.size(), promenjeno);
        QVERIFY(m_dnevnik.first().startsWith(QStringLiteral("Izmena stopa doprinosa|")));
        QVERIFY(m_dnevnik.first().contains(QStringLiteral("Stopa")));
        QVERIFY(m_dnevnik.first().contains(QStringLiteral("-> 7.5")));

        // A new row with an existing code: saved to Doprinosi, its name read again.
        f.rs0->addNew();
        f.rs0->setValue(QStringLiteral("Opstina"), QStringLiteral("099"));
        f.rs0->setValue(QStringLiteral("Doprinos"), QStringLiteral("101"));
        f.rs0->setValue(QStringLiteral("Stopa"), Money::fromUnits(3));
        f.rs0->update();
        QCOMPARE(f.rs0->value(QStringLiteral("Naziv")).toString(), QStringLiteral("Doprinos za PIO na teret zaposlenog"));
        QCOMPARE(db->conn().scalar("SELECT Stopa FROM Doprinosi WHERE Opstina = '099' AND Doprinos = '101'").toMoney(),
                 Money::fromUnits(3));
        QVERIFY(m_dnevnik.last().contains(QStringLiteral("novi red")));
        // Deleting it: an entry too.
        f.rs0->deleteCurrent();
        QCOMPARE(db->conn().scalar("SELECT COUNT(*) FROM Doprinosi WHERE Opstina = '099'").toInt(), 0);
        QVERIFY(m_dnevnik.last().contains(QStringLiteral("brisanje reda")));
        f.resize(1000, 400);
        test::snimak(f, QStringLiteral("frmDopr"));
    }

    // Where no window manager makes it larger, the rates window opens as
    // wide as its columns (the screen allowing), each column at least as wide
    // as its caption: not a corner showing three of them.
    void contributionRatesShowTheirColumns_data() { test::addEngineRows(); }
    // Uses the blank database and sets no size by hand, because the width the window picks for
    // itself is under test.
    void contributionRatesShowTheirColumns()
    {
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::createBlank(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        registry::FrmSifarnik f;
        QVERIFY(f.otvoriDoprinose());
        f.show();
        // Gives the event loop time to lay out the window before widths are measured.
        QTest::qWait(20);
        auto *v = f.grid()->splitView(0);
        QVERIFY(v);
        int kolone = 0, vidljivih = 0;
        for (int i = 0; i < f.grid()->columnCount(); ++i) {
            const auto *c = f.grid()->column(i);
            if (!c->isVisible())
                continue;
            ++vidljivih;
            kolone += c->width();
            // A caption wider than its column would be cut off in the header.
            QVERIFY2(c->width() >= v->horizontalHeader()->fontMetrics().horizontalAdvance(c->caption()),
                     qPrintable(c->caption()));
        }
        // Keeps the width checks from passing on a window that hides most of its columns.
        QVERIFY(vidljivih >= 9);
        // Two thirds of the free screen width is the most the window is expected to need. On a
        // screen of 1500 that is 1000: columns of 900 with the 60 allowance come to 960 and must
        // all fit, while columns of 950 come to 1010, so the window must be at least 980 wide.
        const int ekran = f.screen()->availableGeometry().width() * 2 / 3;
        if (kolone + 60 <= ekran)
            QVERIFY2(v->horizontalHeader()->length() <= v->viewport()->width(),
                     qPrintable(QStringLiteral("%1 > %2").arg(v->horizontalHeader()->length()).arg(v->viewport()->width())));
        else
            QVERIFY2(f.width() >= ekran - 20, qPrintable(QStringLiteral("%1 < %2").arg(f.width()).arg(ekran)));
        test::snimak(f, QStringLiteral("frmDopr-otvoren"));
    }

    void tableByName_data() { test::addEngineRows(); }
    void tableByName()
    {
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        {
            // Each window has its own block, so it is destroyed before the next one opens.
            registry::FrmSifarnik f;
            QVERIFY(f.otvoriTabelu(QStringLiteral("opstine"), QStringLiteral("Sifarnik opstina")));
            QCOMPARE(f.windowTitle(), QStringLiteral("Maticni podaci Sifarnik opstina"));
            QCOMPARE(f.lblTrazi()->text(), QStringLiteral("Trazi Opstina"));
            QVERIFY(f.navigator()->tekst().startsWith(QStringLiteral("Sifarnik opstina")));
            // The search works on the column named in the label, here Opstina.
            f.txtTrazi()->setText(QStringLiteral("01"));
            QVERIFY(f.rs0->value(QStringLiteral("Opstina")).toString().startsWith(QStringLiteral("01")));
            // A header click: the search column follows.
            Q_EMIT f.grid()->headClick(1);
            QCOMPARE(f.lblTrazi()->text(), QStringLiteral("Trazi Naziv"));
            f.resize(600, 400);
            test::snimak(f, QStringLiteral("frmTabele"));
        }
        {
            // "+ Novi" on an empty table: the first cell of the new-row line.
            registry::FrmSifarnik f;
            QVERIFY(f.otvoriTabelu(QStringLiteral("Kvalifikacije"), QStringLiteral("Kvalifikacije")));
            // The table must be empty, since only then is the new-row line row 0, as expected
            // below.
            QCOMPARE(f.rs0->recordCount(), 0);
            f.Novi();
            QCOMPARE(f.grid()->currentRow(), 0);
            QCOMPARE(f.grid()->currentColumn(), 0);
        }
        // Names that are no table of the catalog open nothing and change nothing.
        for (const char *ime : {"NemaTakve", "Radnik; DELETE FROM Radnik", "Radnik--"}) {
            registry::FrmSifarnik f;
            QVERIFY(!f.otvoriTabelu(QString::fromUtf8(ime), QStringLiteral("x")));
        }
        // The menu's way in must stay silent too: it opens nothing and shows no message, as the
        // next check proves.
        registry::FrmSifarnik::PrikaziTabelu(QStringLiteral("NemaTakve"), QStringLiteral("x"));
        QCOMPARE(DialogScript::records().size(), 0);
        // All four workers are still there, so the statement inside the second name was not run.
        QCOMPARE(db->conn().scalar("SELECT COUNT(*) FROM Radnik").toInt(), 4);
    }

    void taxScale_data() { test::addEngineRows(); }
    void taxScale()
    {
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        calc::engine().setTekuciObracun(test::PayrollFixture::openRun, QStringLiteral("2024"), QStringLiteral("11"));
        calc::engine().UcitajStope();
        QCOMPARE(DialogScript::records().size(), 0);
        // Kept as a value before the edit, so the new rate can be derived from it whatever the
        // fixture holds.
        const Money stara = calc::engine().stope().PorezStopa1;
        registry::FrmSifarnik f;
        QVERIFY(f.otvoriTabelu(QStringLiteral("PorezGodisnji"), QStringLiteral("Skala poreza na godisnjem nivou")));
        // Changes are tracked for this table, which the audit entry and the engine's reload below
        // depend on.
        QVERIFY(f.pracenje());
        // The edit goes to the last row because that is where the engine's first rate is expected
        // to come from.
        f.rs0->moveLast();
        // Adding one to the old rate makes sure that the value really changes.
        const Money nova = stara + Money::fromUnits(1);
        f.rs0->setValue(QStringLiteral("Stopa1"), nova);
        f.rs0->update();
        QCOMPARE(calc::engine().stope().PorezStopa1, nova);
        // One save of one field gives exactly one entry.
        QCOMPARE(m_dnevnik.size(), 1);
        QVERIFY(m_dnevnik.first().startsWith(QStringLiteral("Izmena skale poreza|")));
        QVERIFY(m_dnevnik.first().contains(QStringLiteral("Stopa1")));
    }

    // Needs no database, as kolonaSati works on a plain list of names. Names ending in "Sati" come
    // first, then those beginning with it, each group in table order. "SatiDodatniSati" fits both
    // and is listed twice. "Nocnisati" is left out because the match respects case, and Broj and
    // Neto fit neither group.
    void hoursColumnList()
    {
        const QStringList kolone = {"Broj", "RedovanRadSati", "SatiRadNocu", "BolovanjeDo60Sati", "Neto",
                                    "SatiPrekovremeni", "Nocnisati", "SatiDodatniSati"};
        QCOMPARE(registry::FrmSati::kolonaSati(kolone),
                 (QStringList{"RedovanRadSati", "BolovanjeDo60Sati", "SatiDodatniSati", "SatiRadNocu",
                              "SatiPrekovremeni", "SatiDodatniSati"}));
    }

    void hoursWindows_data() { test::addEngineRows(); }
    void hoursWindows()
    {
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        // Spoils one row on purpose, so that opening the window has an unknown column to report.
        db->conn().execute("UPDATE VrsteSati SET KolonaBruto = 'NemaKolone' WHERE Sifra = "
                           "(SELECT MIN(Sifra) FROM VrsteSati)");
        // Queued before otvori(), which checks the names and shows the message.
        DialogScript::answer(core::Odgovor::OK);
        registry::FrmSati f(registry::FrmSati::Vrsta::VrsteSati);
        f.otvori();
        QCOMPARE(f.windowTitle(), QStringLiteral("Šifarnik sati"));
        // The unknown name is listed once.
        QCOMPARE(DialogScript::records().size(), 1);
        QVERIFY(DialogScript::last().prompt.endsWith(QStringLiteral("NemaKolone")));
        auto *kol = f.grid()->columnByField(QStringLiteral("KolonaSati"));
        QCOMPARE(kol->caption(), QStringLiteral("Kolona Sati"));
        // Collects what the drop-down offers, to compare it with the naming rule of kolonaSati.
        QStringList ponuda;
        for (const auto &v : kol->valueItems())
            ponuda << v.display;
        QVERIFY(ponuda.contains(QStringLiteral("RedovanRadSati")));
        for (const QString &p : ponuda)
            QVERIFY(p.endsWith(QLatin1String("Sati")) || p.startsWith(QLatin1String("Sati")));
        // Rows of this table may be changed here but not deleted.
        QVERIFY(!f.grid()->allowDelete());
        // A row naming an unknown column is not saved; a known one is.
        f.rs0->moveFirst();
        const QString sifra = f.rs0->value(QStringLiteral("Sifra")).toString();
        f.rs0->setValue(QStringLiteral("KolonaSati"), QStringLiteral("Radnik; DROP TABLE Obracun"));
        // The value is refused by the save, not when it is set, so code that writes these rows
        // must expect update() to throw.
        QVERIFY_THROWS_EXCEPTION(kovra::Error, f.rs0->update());
        // The refused value is still pending; without this the next update() would fail on it
        // again.
        f.rs0->cancelUpdate();
        f.rs0->setValue(QStringLiteral("KolonaBruto"), QStringLiteral("Bruto"));
        f.rs0->update();
        // Read back by the code remembered above, so the check does not depend on where the window
        // now stands.
        QCOMPARE(db->conn().scalar("SELECT KolonaBruto FROM VrsteSati WHERE Sifra = ?", {sifra}).toString(),
                 QStringLiteral("Bruto"));
        f.resize(900, 300);
        test::snimak(f, QStringLiteral("frmVrsteSati"));

        // The second kind of window uses the same class with another table, and its column Sati
        // gets its own list of choices.
        registry::FrmSati g(registry::FrmSati::Vrsta::VrSati);
        g.otvori();
        QCOMPARE(g.grid()->columnByField(QStringLiteral("Sati"))->caption(), QStringLiteral("Sati"));
        QVERIFY(!g.grid()->columnByField(QStringLiteral("Sati"))->valueItems().isEmpty());
    }

    void missingHoursTables_data() { test::addEngineRows(); }
    void missingHoursTables()
    {
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        db->conn().execute("DROP TABLE VrsteSati");
        // With both tables gone, the two windows can be compared in how they report the same lack.
        db->conn().execute("DROP TABLE VrSati");
        DialogScript::answer(core::Odgovor::OK);
        // This window deals with the missing table itself: it shows a message and returns nothing
        // to the caller.
        QVERIFY(!registry::FrmSati::PrikaziVrsteSati());
        QCOMPARE(DialogScript::last().prompt, QStringLiteral("Ne postoji definicija tabele šifarnika sati"));
        QCOMPARE(DialogScript::last().title, QStringLiteral("Kovra"));
        // frmVrSati hands its failure to the menu, which shows it with its number.
        QVERIFY_THROWS_EXCEPTION(kovra::Error, registry::FrmSati::PrikaziVrSati());
        mainwin::FrmMain m;
        // Starts the script afresh, so the message from the first window is not counted below.
        DialogScript::start();
        DialogScript::answer(core::Odgovor::OK);
        // The same failure now passes through the menu action, which must turn the exception into
        // one message instead of letting it out.
        m.meni(QStringLiteral("&Sati"))->trigger();
        QCOMPARE(DialogScript::records().size(), 1);
        QVERIFY(DialogScript::last().prompt.startsWith(QStringLiteral("Greska br. ")));
    }

    // Runs without any database, so it checks only that the items exist under these exact captions
    // and are enabled.
    void menuItems()
    {
        mainwin::FrmMain m;
        // The list is in UTF-8 because of the letter Š; a failed check prints the caption
        // concerned.
        for (const char *n : {"&2. Radna mesta", "&3. Doprinosi", "&4. Skala poreza", "&5. Opstine",
                              "&6. Koeficijenti po strukama", "&7. Kvalifikacije", "&8. Vrste doprinosa", "&Banke",
                              "&Kreditori", "&Sati", "Šifarnik sati", "Sifarnik poslovnih jedinica",
                              "&Opcije programa ..."})
            QVERIFY2(m.meni(QString::fromUtf8(n))->isEnabled(), n);
    }
};

QTEST_MAIN(TstCodeTables)
#include "tst_codetables.moc"
