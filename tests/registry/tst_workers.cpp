// The worker list and the worker editor on a payroll database, both
// engines: opening all or the active workers, the incremental search and
// the search column, the next code, adding, editing, deactivating and
// cancelling workers through the editor, the code lists, refused numbers,
// a failed save, the navigator bar, printing, the main window's menu, and
// the list's identity numbers read whole behind the open worker form.

#include "GridDriver.h"
#include "ModalDriver.h"
#include "PayrollFixture.h"
#include "RegistryTestSupport.h"
#include "TestDb.h"
#include "WorkerWindowDriver.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "mainwin/MainWindow.h"
#include "registry/FieldBinder.h"
#include "registry/FrmRadnici.h"
#include "registry/FrmRadnik1.h"
#include "registry/NavigatorBar.h"
#include "registry/RegistryState.h"
#include "registry/SearchColumn.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace kovra;
using core::DialogScript;

namespace {
QString sifraTekuceg(const registry::FrmRadnici &f)
{
    return f.rs0->value(QStringLiteral("Radnik")).toString();
}

// The control digit of an identity number's first twelve digits, as the
// register of citizens gives it.
QChar kontrolnaCifra(const QString &dvanaest)
{
    const int tezine[12] = {7, 6, 5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
    int zbir = 0;
    for (int i = 0; i < 12; ++i)
        zbir += tezine[i] * dvanaest.at(i).digitValue();
    const int k = 11 - zbir % 11;
    return QChar(u'0' + (k > 9 ? 0 : k));
}

// Does an 18-digit account leave 1 when divided by 97?
bool mod97(const QString &cifre)
{
    int r = 0;
    for (QChar c : cifre)
        r = (r * 10 + c.digitValue()) % 97;
    return r == 1;
}

// The questions the dialog script answered since `od`.
QStringList pitanjaOd(int od)
{
    QStringList out;
    for (int i = od; i < DialogScript::records().size(); ++i)
        out << DialogScript::records().at(i).prompt;
    return out;
}
} // namespace

class TstWorkers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        registry::resetState();
        DialogScript::start();
    }
    void cleanup()
    {
        DialogScript::stop();
        registry::resetState();
        core::resetState();
    }

    void listAndSearch_data() { test::addEngineRows(); }
    void listAndSearch()
    {
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        db->conn().execute("UPDATE Radnik SET Aktivan = 0 WHERE Radnik = '0002'");
        registry::FrmRadnici f;
        QCOMPARE(f.windowTitle(), QStringLiteral("Podaci o radnicima"));
        QCOMPARE(f.rs0->recordCount(), 4);
        QCOMPARE(sifraTekuceg(f), QStringLiteral("0001"));
        QCOMPARE(f.grid()->column(0)->caption(), QStringLiteral("Aktivan"));
        QCOMPARE(f.grid()->column(2)->caption(), QStringLiteral("Status"));
        QCOMPARE(f.grid()->cellText(2, 2), QStringLiteral("3 - Nerezident"));
        QCOMPARE(f.navigator()->tekst(), QStringLiteral("Radnici   1 / 4"));
        f.resize(1100, 400);
        test::snimak(f, QStringLiteral("frmRadnici"));

        // Surname by its beginning, letter case ignored; no match stays.
        f.txtTrazi()->setText(QStringLiteral("ra"));
        QCOMPARE(sifraTekuceg(f), QStringLiteral("0004"));
        f.txtTrazi()->setText(QStringLiteral("x"));
        QCOMPARE(sifraTekuceg(f), QStringLiteral("0004"));
        QCOMPARE(f.navigator()->tekst(), QStringLiteral("Radnici   4 / 4"));
        f.txtTrazi()->clear();

        // A header click changes the search column and the label.
        Q_EMIT f.grid()->headClick(8);
        QCOMPARE(f.lblTrazi()->text(), QStringLiteral("Trazi JMBG"));
        f.txtTrazi()->setText(QStringLiteral("1503"));
        QCOMPARE(sifraTekuceg(f), QStringLiteral("0002"));

        // Only the active ones; the search is back on the surname.
        f.chkAktivni()->click();
        QCOMPARE(f.rs0->recordCount(), 3);
        QCOMPARE(f.lblTrazi()->text(), QStringLiteral("Trazi Prezime"));
        QCOMPARE(f.pretraga()->field(), QStringLiteral("Prezime"));

        // The navigator moves the list.
        f.navigator()->dugme(3)->click();
        QCOMPARE(sifraTekuceg(f), QStringLiteral("0004"));
        f.navigator()->dugme(1)->click();
        QCOMPARE(sifraTekuceg(f), QStringLiteral("0003"));
        f.navigator()->dugme(0)->click();
        QCOMPARE(sifraTekuceg(f), QStringLiteral("0001"));
    }

    // Letters of the Montenegrin alphabet and an apostrophe are matched as typed.
    void searchLettersAndApostrophe_data() { test::addEngineRows(); }
    void searchLettersAndApostrophe()
    {
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        db->conn().execute("INSERT INTO Radnik (Radnik, Prezime, Ime) VALUES ('0005', ?, 'Đorđe')",
                           {QStringLiteral("O'Brajen")});
        db->conn().execute("INSERT INTO Radnik (Radnik, Prezime, Ime) VALUES ('0006', ?, 'Šćepan')",
                           {QStringLiteral("Žižić")});
        registry::FrmRadnici f;
        f.txtTrazi()->setText(QStringLiteral("o'b"));
        QCOMPARE(sifraTekuceg(f), QStringLiteral("0005"));
        f.txtTrazi()->setText(QStringLiteral("žiž"));
        QCOMPARE(sifraTekuceg(f), QStringLiteral("0006"));
        QCOMPARE(db->conn().scalar("SELECT COUNT(*) FROM Radnik").toInt(), 6);
    }

    void nextCode_data()
    {
        test::addEngineColumn();
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("allInactive");
        QTest::addColumn<QString>("expected");
        for (auto e : test::engines()) {
            test::newEngineRow("empty", e) << QStringList{} << false << QStringLiteral("1000");
            test::newEngineRow("0999", e) << QStringList{"0999", "0005"} << false << QStringLiteral("1000");
            test::newEngineRow("0042", e) << QStringList{"0042"} << false << QStringLiteral("0043");
            // The list shows no worker, the table has some: the table decides.
            test::newEngineRow("noneActive", e) << QStringList{"1000", "1001"} << true << QStringLiteral("1002");
            // Past the widest code: the lowest code of the key's width that is free.
            test::newEngineRow("9999", e) << QStringList{"9999", "0001", "0002", "0004"} << false << QStringLiteral("0003");
        }
    }
    void nextCode()
    {
        QFETCH(test::Engine, engine);
        QFETCH(QStringList, codes);
        QFETCH(bool, allInactive);
        QFETCH(QString, expected);
        auto db = test::PayrollFixture::createBlank(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        for (const QString &c : codes)
            db->conn().execute("INSERT INTO Radnik (Radnik, Prezime, Aktivan) VALUES (?, 'X', ?)",
                               {c, allInactive ? 0 : 1});
        QString predlog;
        test::skriptaModalno([&](QDialog &d) {
            auto *e = qobject_cast<registry::FrmRadnik1 *>(&d);
            QVERIFY(e);
            predlog = e->polje(QStringLiteral("Radnik"))->text();
            QVERIFY(e->Upis());
        });
        registry::FrmRadnici f;
        if (allInactive)
            f.chkAktivni()->click();
        QCOMPARE(f.rs0->recordCount(), allInactive ? 0 : int(codes.size()));
        f.Novi();
        QCOMPARE(predlog, expected);
        QCOMPARE(db->conn().scalar("SELECT COUNT(*) FROM Radnik WHERE Radnik = ?", {expected}).toInt(), 1);
        QCOMPARE(sifraTekuceg(f), expected);
    }

    void addEditDeactivate_data() { test::addEngineRows(); }
    void addEditDeactivate()
    {
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        db->conn().execute("INSERT INTO Kvalifikacije (Kvalifikacija, Naziv) VALUES ('SSS', 'Srednja')");
        db->conn().execute("INSERT INTO Kvalifikacije (Kvalifikacija, Naziv) VALUES ('VSS', 'Visoka')");
        db->conn().execute("INSERT INTO RadnaMesta (RadnoMesto, Naziv) VALUES ('002', 'Referent')");
        db->conn().execute("INSERT INTO RadnaMesta (RadnoMesto, Naziv) VALUES ('003', 'Vozač')");
        registry::FrmRadnici f;

        // A new worker with the defaults, typed names, a pay with a decimal comma.
        test::skriptaModalno([&](QDialog &d) {
            auto *e = qobject_cast<registry::FrmRadnik1 *>(&d);
            QCOMPARE(e->polje(QStringLiteral("Radnik"))->text(), QStringLiteral("0005"));
            QCOMPARE(e->cboStatus()->currentText(), QStringLiteral("1 - Zaposleni"));
            QCOMPARE(e->polje(QStringLiteral("JMBG"))->text(), QStringLiteral("0000000000000"));
            QVERIFY(e->cek(QStringLiteral("Aktivan"))->isChecked());
            // The job "002" is shown in its list; "00" would show none.
            QCOMPARE(e->lista(QStringLiteral("RadnoMesto"))->currentText(), QStringLiteral("002 Referent"));
            e->polje(QStringLiteral("RadnoMesto"))->setText(QStringLiteral("00"));
            QCOMPARE(e->lista(QStringLiteral("RadnoMesto"))->currentIndex(), -1);
            e->polje(QStringLiteral("RadnoMesto"))->setText(QStringLiteral("003"));
            QCOMPARE(e->lista(QStringLiteral("RadnoMesto"))->currentText(), QStringLiteral("003 Vozač"));
            // Typing "vss" picks "VSS" and the column receives it.
            e->polje(QStringLiteral("Kvalifikacija"))->setText(QStringLiteral("vss"));
            QCOMPARE(e->lista(QStringLiteral("Kvalifikacija"))->currentText(), QStringLiteral("VSS Visoka"));
            test::snimak(d, QStringLiteral("frmRadnik1"));
            QCOMPARE(e->polje(QStringLiteral("Kvalifikacija"))->text(), QStringLiteral("VSS"));
            e->polje(QStringLiteral("Prezime"))->setText(QStringLiteral("Šćekić"));
            e->polje(QStringLiteral("Ime"))->setText(QStringLiteral("Đurđa"));
            e->polje(QStringLiteral("Plata"))->setText(QStringLiteral("1234,56"));
            e->polje(QStringLiteral("DatumZaposlenja"))->setText(QStringLiteral("1.3.2024"));
            e->cboStatus()->setCurrentIndex(5);
            Q_EMIT e->cboStatus()->activated(5);
            test::snimak(*e, QStringLiteral("frmRadnik1"));
            QVERIFY(e->Upis());
        });
        f.Novi();
        auto rs = db->conn().query("SELECT Prezime, Ime, Plata, Status, RadnoMesto, Kvalifikacija, Opstina, "
                                   "Aktivan, Koeficijent, DatumZaposlenja, NacinIsplate FROM Radnik WHERE Radnik = '0005'");
        QVERIFY(!rs->eof());
        auto v = [&](const char *k) { return rs->value(QString::fromLatin1(k)); };
        QCOMPARE(v("Prezime").toString(), QStringLiteral("Šćekić"));
        QCOMPARE(v("Ime").toString(), QStringLiteral("Đurđa"));
        QCOMPARE(v("Plata").toMoney(), kovra::Money::fromRaw(1234'5600));
        QCOMPARE(v("Status").toInt(), 5);
        QCOMPARE(v("RadnoMesto").toString(), QStringLiteral("003"));
        QCOMPARE(v("Kvalifikacija").toString(), QStringLiteral("VSS"));
        QCOMPARE(v("Opstina").toString(), QStringLiteral("000"));
        QVERIFY(v("Aktivan").toBool());
        QCOMPARE(v("Koeficijent").toDouble(), 1.0);
        QCOMPARE(v("DatumZaposlenja").toDate(), QDate(2024, 3, 1));
        QCOMPARE(v("NacinIsplate").toString(), QStringLiteral("1"));
        QCOMPARE(sifraTekuceg(f), QStringLiteral("0005"));

        // Editing the second worker: deactivated, end date, a refused number first.
        f.rs0->moveFirst();
        f.rs0->moveNext();
        test::skriptaModalno([&](QDialog &d) {
            auto *e = qobject_cast<registry::FrmRadnik1 *>(&d);
            QCOMPARE(e->polje(QStringLiteral("Prezime"))->text(), QStringLiteral("Vuković"));
            QCOMPARE(e->cboStatus()->currentIndex(), 2);
            e->polje(QStringLiteral("Koeficijent"))->setText(QStringLiteral("abc"));
            QVERIFY(!e->Upis());
            QVERIFY(!e->binder()->greska().isEmpty());
            QCOMPARE(db->conn().scalar("SELECT Koeficijent FROM Radnik WHERE Radnik = '0002'").toDouble(), 1.0);
            e->polje(QStringLiteral("Koeficijent"))->setText(QStringLiteral("1,25"));
            e->polje(QStringLiteral("DatumDo"))->setText(QStringLiteral("31.12.2024"));
            e->cek(QStringLiteral("Aktivan"))->click();
            QVERIFY(e->Upis());
        });
        f.Modifikuj();
        QCOMPARE(db->conn().scalar("SELECT Koeficijent FROM Radnik WHERE Radnik = '0002'").toDouble(), 1.25);
        QVERIFY(!db->conn().scalar("SELECT Aktivan FROM Radnik WHERE Radnik = '0002'").toBool());
        QCOMPARE(db->conn().scalar("SELECT DatumDo FROM Radnik WHERE Radnik = '0002'").toDate(), QDate(2024, 12, 31));
        QCOMPARE(sifraTekuceg(f), QStringLiteral("0002"));
        // The active list no longer shows it.
        f.chkAktivni()->click();
        QCOMPARE(f.rs0->recordCount(), 4);
    }

    void workerTypedIntoTheListWithoutItsCode_data() { test::addEngineRows(); }
    void workerTypedIntoTheListWithoutItsCode()
    {
        // A new worker typed straight into the list's grid, the code left
        // out: one message saying in words which column must be filled (the
        // error number apart from the words, nothing of the engine's text),
        // the row kept as typed, the grid brought back to it when the clerk
        // leaves it; the code typed in then saves it. A code another worker
        // has is refused in words too, the row kept again.
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        registry::FrmRadnici f;
        f.show();
        auto *g = f.findChild<datagrid::DataGrid *>(QStringLiteral("grdRadnici"));
        QVERIFY(g);
        const int radnika = f.rs0->recordCount();
        auto tekstCelije = [g](int red, const char *polje) {
            return g->cellText(red, test::kolonaPolja(g, QString::fromLatin1(polje)));
        };
        auto provjeriPoruku = [](const QStringList &poruke, const QString &kolona, const QString &sta) {
            QCOMPARE(poruke.size(), 1);
            const QString &p = poruke.first();
            QVERIFY2(p.startsWith(QStringLiteral("Greška u podacima unetim u tabelu6160\n\n")), qPrintable(p));
            QVERIFY2(p.contains(QStringLiteral("Kolona \"%1\"").arg(kolona)) || p.contains(QStringLiteral("kolone \"%1\"").arg(kolona)),
                     qPrintable(p));
            QVERIFY2(p.contains(sta), qPrintable(p));
            for (const char *motor : {"constraint", "null value", "NOT NULL", "duplicate", "UNIQUE", "redak", "Radnik.Radnik"})
                QVERIFY2(!p.contains(QLatin1String(motor)), qPrintable(p));
        };

        int od = DialogScript::records().size();
        QVERIFY(!test::upisiURed(g, -1, {{QStringLiteral("Prezime"), QStringLiteral("Perović")}}).isEmpty());
        provjeriPoruku(pitanjaOd(od), QStringLiteral("Radnik"), QStringLiteral("mora biti popunjena"));
        const int red = radnika;   // the new row, after the stored ones
        QCOMPARE(f.rs0->recordCount(), radnika + 1);
        QCOMPARE(tekstCelije(red, "Prezime"), QStringLiteral("Perović"));
        QCOMPARE(db->conn().scalar("SELECT COUNT(*) FROM Radnik").toInt(), radnika);

        // The name typed into its cell's editor as the clerk does, the cell
        // then left: refused again for the code, the name kept, and the keyboard
        // back in the grid after the message.
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        g->setCurrentRow(red);
        g->setCurrentColumn(test::kolonaPolja(g, QStringLiteral("Ime")));
        g->setEditActive(true);
        QTRY_VERIFY(g->isEditing());
        auto *urednik = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY2(urednik && g->isAncestorOf(urednik), urednik ? qPrintable(urednik->objectName()) : "none");
        od = DialogScript::records().size();
        urednik->selectAll();
        QTest::keyClicks(urednik, QStringLiteral("Mila"));
        g->setEditActive(false);   // the cell left
        provjeriPoruku(pitanjaOd(od), QStringLiteral("Radnik"), QStringLiteral("mora biti popunjena"));
        QCOMPARE(tekstCelije(red, "Ime"), QStringLiteral("Mila"));
        QTRY_VERIFY2(g->isAncestorOf(QApplication::focusWidget()),
                     qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("none")));

        // Leaving the row: said again, and the grid goes back to it.
        od = DialogScript::records().size();
        g->setCurrentRow(0);
        QTRY_COMPARE(g->currentRow(), red);
        provjeriPoruku(pitanjaOd(od), QStringLiteral("Radnik"), QStringLiteral("mora biti popunjena"));
        QCOMPARE(tekstCelije(red, "Prezime"), QStringLiteral("Perović"));

        // Closing the window asks first; "Ne" keeps it open with the row.
        od = DialogScript::records().size();
        DialogScript::answer(core::Odgovor::No);
        f.Izlaz();
        QCOMPARE(pitanjaOd(od).size(), 1);
        QVERIFY2(pitanjaOd(od).first().contains(QStringLiteral("još nije upisan")), qPrintable(pitanjaOd(od).first()));
        QVERIFY(f.isVisible());
        QCOMPARE(tekstCelije(red, "Prezime"), QStringLiteral("Perović"));

        // A code another worker has: refused in words, the row still there.
        const QString zauzeta = db->conn().scalar("SELECT MIN(Radnik) FROM Radnik").toString();
        od = DialogScript::records().size();
        QVERIFY(!test::upisiURed(g, red, {{QStringLiteral("Radnik"), zauzeta}}).isEmpty());
        provjeriPoruku(pitanjaOd(od), QStringLiteral("Radnik"), QStringLiteral("već postoji u drugom redu"));
        QCOMPARE(tekstCelije(red, "Prezime"), QStringLiteral("Perović"));

        // The code typed in: the worker is saved as typed, without a message.
        od = DialogScript::records().size();
        QCOMPARE(test::upisiURed(g, red, {{QStringLiteral("Radnik"), QStringLiteral("0777")}}), QString());
        QVERIFY2(pitanjaOd(od).isEmpty(), qPrintable(pitanjaOd(od).join(QLatin1Char('|'))));
        QCOMPARE(db->conn().scalar("SELECT Prezime FROM Radnik WHERE Radnik = '0777'").toString(), QStringLiteral("Perović"));
        QCOMPARE(db->conn().scalar("SELECT COUNT(*) FROM Radnik").toInt(), radnika + 1);
        g->setCurrentRow(0);
        QCOMPARE(f.rs0->value(QStringLiteral("Radnik")).toString(), db->conn().scalar("SELECT MIN(Radnik) FROM Radnik").toString());

        // A new row dropped before it was written goes without a trace.
        od = DialogScript::records().size();
        QVERIFY(!test::upisiURed(g, -1, {{QStringLiteral("Ime"), QStringLiteral("Mila")}}).isEmpty());
        QCOMPARE(pitanjaOd(od).size(), 1);
        DialogScript::answer(core::Odgovor::Yes);
        g->deleteRows();
        QCOMPARE(f.rs0->recordCount(), radnika + 1);
        QCOMPARE(db->conn().scalar("SELECT COUNT(*) FROM Radnik").toInt(), radnika + 1);
        // Nothing left unwritten: the window closes without a question.
        od = DialogScript::records().size();
        f.Izlaz();
        QVERIFY2(pitanjaOd(od).isEmpty(), qPrintable(pitanjaOd(od).join(QLatin1Char('|'))));
        QVERIFY(!f.isVisible());
    }

    void newWorkersTypedInARow_data() { test::addEngineRows(); }
    void newWorkersTypedInARow()
    {
        // Three new workers typed one after the other through "&Novi" of the
        // shown list, each box typed into and left, each saved with "&Upis"
        // while the focus stays in the box last typed into (as its key, Alt+U,
        // leaves it). The window closes at once, the box still holding the
        // application's focus, and the half destroyed box loses it: nothing
        // may be written from it, or the worker the list stands on loses that
        // column and the next "Novi" saves it so (seen as forty workers typed
        // in a row: every one but the first lost its seniority days, and the
        // run refused them).
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        test::ModalDriver v;
        v.kad(QStringLiteral("FrmRadnici"), [](QWidget *p) {
            auto *l = qobject_cast<registry::FrmRadnici *>(p);
            for (int i = 0; i < 3; ++i)
                l->dugme(QStringLiteral("cmdNovi"))->click();
            l->dugme(QStringLiteral("cmdIzlaz"))->click();
        });
        QStringList greske;
        for (int i = 1; i <= 3; ++i) {
            test::UnosRadnika u;
            u.polja[QStringLiteral("Radnik")] = QStringLiteral("01%1").arg(i, 2, 10, QLatin1Char('0'));
            u.polja[QStringLiteral("Prezime")] = QStringLiteral("Knežević");
            u.polja[QStringLiteral("Ime")] = QStringLiteral("Ana");
            u.polja[QStringLiteral("Plata")] = QStringLiteral("1000,00");
            u.polja[QStringLiteral("staz_god")] = QString::number(i);
            u.polja[QStringLiteral("staz_mes")] = QStringLiteral("2");
            u.polja[QStringLiteral("staz_dan")] = QStringLiteral("7");
            v.kad(QStringLiteral("FrmRadnik1"), [&greske, u](QWidget *p) {
                const QString g = test::upisiURadnika(p, u);
                if (!g.isEmpty())
                    greske << g;
            });
        }
        registry::FrmRadnici::Prikaz(nullptr);
        QVERIFY2(greske.isEmpty(), qPrintable(greske.join(QLatin1Char(' '))));
        QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(), qPrintable(v.vidjeni().join(QLatin1Char(' '))));
        auto rs = db->conn().query("SELECT Radnik, Prezime, staz_god, staz_mes, staz_dan, RadnoMesto, Kvalifikacija, "
                                   "Opstina FROM Radnik WHERE Radnik LIKE '01%' ORDER BY Radnik");
        int n = 0;
        for (; !rs->eof(); rs->moveNext(), ++n) {
            const QString s = rs->value(0).toString();
            QCOMPARE(rs->value(1).toString(), QStringLiteral("Knežević"));
            QCOMPARE(rs->value(2).toString(), QString::number(n + 1));
            QCOMPARE(rs->value(3).toString(), QStringLiteral("2"));
            QVERIFY2(!rs->value(4).isNull(), qPrintable(s + QStringLiteral(": staz_dan emptied")));
            QCOMPARE(rs->value(4).toString(), QStringLiteral("7"));
            // The proposed codes, left as proposed.
            QCOMPARE(rs->value(5).toString(), QStringLiteral("002"));
            QCOMPARE(rs->value(6).toString(), QStringLiteral("SSS"));
            QCOMPARE(rs->value(7).toString(), QStringLiteral("000"));
        }
        QCOMPARE(n, 3);
    }

    // The list behind the worker form shows the new worker's proposed
    // identity number and the surname being typed whole while the form is
    // open, also where no worker has a number yet or the list shows nobody.
    void newWorkerWholeWhileFormOpen_data()
    {
        QTest::addColumn<test::Engine>("engine");
        QTest::addColumn<QString>("priprema");
        QTest::addColumn<bool>("samoAktivni");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("workers with numbers", e) << QString() << false;
            test::newEngineRow("no worker has a number", e) << QStringLiteral("UPDATE Radnik SET JMBG = NULL") << false;
            test::newEngineRow("only the active, none", e)
                << QStringLiteral("UPDATE Radnik SET JMBG = NULL, Aktivan = 0") << true;
        }
    }
    void newWorkerWholeWhileFormOpen()
    {
        QFETCH(test::Engine, engine);
        QFETCH(QString, priprema);
        QFETCH(bool, samoAktivni);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        if (!priprema.isEmpty())
            db->conn().execute(priprema);
        test::ModalDriver v;
        registry::FrmRadnici *lista = nullptr;
        v.kad(QStringLiteral("FrmRadnici"), [&lista, samoAktivni](QWidget *p) {
            lista = qobject_cast<registry::FrmRadnici *>(p);
            if (lista->chkAktivni()->isChecked() != samoAktivni)
                lista->chkAktivni()->click();
            lista->dugme(QStringLiteral("cmdNovi"))->click();
            lista->dugme(QStringLiteral("cmdIzlaz"))->click();
        });
        QStringList cut;
        int novih = 0;
        v.kad(QStringLiteral("FrmRadnik1"), [&](QWidget *p) {
            auto *e = qobject_cast<registry::FrmRadnik1 *>(p);
            // A long surname typed: the list behind shows it as it is typed.
            QLineEdit *prezime = e->polje(QStringLiteral("Prezime"));
            prezime->insert(QStringLiteral("Radovanović-Šćekić"));
            // The clerk goes on to the next box: the box gives up the focus.
            QFocusEvent izlaz(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(prezime, &izlaz);
            datagrid::DataGrid *g = lista->grid();
            QTableView *pogled = g->splitView(0);
            // The room a cell gives its text: the style's margin on each side and the grid line.
            const int okvir = 2 * (pogled->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, pogled) + 1) + 1;
            for (const char *polje : {"JMBG", "Prezime"}) {
                const datagrid::DataGridColumn *k = g->columnByField(QString::fromLatin1(polje));
                const QFontMetrics fm(k->font());
                for (int r = 0; r < g->rowCount(); ++r) {
                    const QString t = g->cellText(r, k->index());
                    novih += t == QLatin1String("0000000000000") || t == QStringLiteral("Radovanović-Šćekić");
                    if (fm.elidedText(t, Qt::ElideRight, k->width() - okvir) != t)
                        cut << QStringLiteral("%1: %2 px").arg(t).arg(k->width());
                }
            }
            e->Odustani();
        });
        registry::FrmRadnici::Prikaz(nullptr);
        QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(), qPrintable(v.vidjeni().join(QLatin1Char(' '))));
        QCOMPARE(novih, 2);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String("; "))));
    }

    // A new worker is in the employer's municipality; Esc asks before it
    // throws away what was typed; a wrong identity number or account is
    // questioned, and the clerk may keep it.
    void workerFormAsks_data() { test::addEngineRows(); }
    void workerFormAsks()
    {
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        QVERIFY(core::UcitajPodesavanja());
        QCOMPARE(db->conn().scalar("SELECT Opstina FROM Firma").toString(), QStringLiteral("Podgorica"));
        const QString podgorica = db->conn().scalar("SELECT Opstina FROM Opstine WHERE Naziv = 'Podgorica'").toString();
        QVERIFY(!podgorica.isEmpty() && podgorica != QLatin1String("000"));
        auto rs = db::Recordset::create();
        rs->open(QStringLiteral("Select * from Radnik Order By Radnik.Radnik"), &db->conn(), db::LockType::Optimistic);

        // Nothing typed: Esc closes without a question.
        {
            registry::FrmRadnik1 e;
            e.pripremi(rs, true);
            QCOMPARE(e.polje(QStringLiteral("Opstina"))->text(), podgorica);
            const int od = DialogScript::records().size();
            QTest::keyClick(&e, Qt::Key_Escape);
            QVERIFY(pitanjaOd(od).isEmpty());
            QCOMPARE(e.result(), int(QDialog::Rejected));
            QCOMPARE(rs->editMode(), db::EditMode::None);
        }
        // Typed: Esc asks; "Ne" keeps the form and what was typed, "Da" lets it go.
        {
            registry::FrmRadnik1 e;
            e.pripremi(rs, true);
            QTest::keyClicks(e.polje(QStringLiteral("Prezime")), QStringLiteral("Markovic"));
            const int od = DialogScript::records().size();
            DialogScript::answer(core::Odgovor::No);
            QTest::keyClick(&e, Qt::Key_Escape);
            QCOMPARE(pitanjaOd(od).size(), 1);
            QVERIFY(pitanjaOd(od).first().contains(QLatin1String("nisu upisani")));
            QCOMPARE(rs->editMode(), db::EditMode::Add);
            QCOMPARE(e.polje(QStringLiteral("Prezime"))->text(), QStringLiteral("Markovic"));
            DialogScript::answer(core::Odgovor::Yes);
            QTest::keyClick(&e, Qt::Key_Escape);
            QCOMPARE(pitanjaOd(od).size(), 2);
            QCOMPARE(rs->editMode(), db::EditMode::None);
        }
        const QString dvanaest = QStringLiteral("010198521001");
        const QString dobar = dvanaest + kontrolnaCifra(dvanaest);
        const QString los = dvanaest + QChar(u'0' + (kontrolnaCifra(dvanaest).digitValue() + 1) % 10);
        // Bank 510, account 1, and the control number that makes the whole leave 1 mod 97.
        QString racunDobar;
        for (int k = 0; k < 100 && racunDobar.isEmpty(); ++k) {
            const QString r = QStringLiteral("5100000000000001%1").arg(k, 2, 10, QLatin1Char('0'));
            if (mod97(r))
                racunDobar = r;
        }
        QString racunLos = racunDobar;
        racunLos[17] = QChar(u'0' + (racunDobar.at(17).digitValue() + 1) % 10);
        QVERIFY(mod97(racunDobar) && !mod97(racunLos));
        // A second wrong number, so that no case but the one meant to meets a number already given.
        const QString los2 = dvanaest + QChar(u'0' + (kontrolnaCifra(dvanaest).digitValue() + 2) % 10);
        struct Slucaj {
            QString jmbg, racun;
            int pitanja;            // questions expected
            int odgovor;            // the answer to each
            bool upisan;
            bool isti = false;      // the number is another worker's: the last question names him
        };
        const Slucaj slucajevi[] = {
            {dobar, racunDobar, 0, 0, true},
            {los, racunDobar, 1, core::Odgovor::No, false},
            {los, racunDobar, 1, core::Odgovor::Yes, true},
            {dobar, racunLos, 1, core::Odgovor::No, false},
            {los2, racunLos, 2, core::Odgovor::Yes, true},
            // One person, one number: the worker who has it is named.
            {dobar, racunDobar, 1, core::Odgovor::No, false, true},
            {dobar, racunDobar, 1, core::Odgovor::Yes, true, true},
        };
        QString prvi;   // the code of the first worker, who has the good number
        int n = 10;
        for (const Slucaj &sl : slucajevi) {
            registry::FrmRadnik1 e;
            e.pripremi(rs, true);
            const QString sifra = e.polje(QStringLiteral("Radnik"))->text();
            QTest::keyClicks(e.polje(QStringLiteral("Prezime")), QStringLiteral("Radnik%1").arg(++n));
            e.polje(QStringLiteral("JMBG"))->selectAll();
            QTest::keyClicks(e.polje(QStringLiteral("JMBG")), sl.jmbg);
            QTest::keyClicks(e.polje(QStringLiteral("TekuciRacun")), sl.racun);
            const int od = DialogScript::records().size();
            if (sl.pitanja)
                DialogScript::answer(sl.odgovor, sl.pitanja);
            const bool upisan = e.Upis();
            const QString opis = QStringLiteral("%1 %2: %3").arg(sl.jmbg, sl.racun, pitanjaOd(od).join(QLatin1String(" | ")));
            QVERIFY2(upisan == sl.upisan, qPrintable(opis));
            QVERIFY2(pitanjaOd(od).size() == sl.pitanja, qPrintable(opis));
            if (sl.jmbg == los || sl.jmbg == los2)
                QVERIFY2(pitanjaOd(od).first().contains(sl.jmbg), qPrintable(opis));
            if (sl.isti)
                QVERIFY2(pitanjaOd(od).last().contains(QStringLiteral("već ima radnik %1 Radnik11").arg(prvi)),
                         qPrintable(opis));
            if (prvi.isEmpty())
                prvi = sifra;
            if (sl.racun == racunLos)
                QVERIFY2(pitanjaOd(od).last().contains(racunLos), qPrintable(opis));
            if (upisan) {
                QCOMPARE(db->conn().scalar("SELECT JMBG FROM Radnik WHERE Radnik = ?", {sifra}).toString(), sl.jmbg);
                QCOMPARE(db->conn().scalar("SELECT Opstina FROM Radnik WHERE Radnik = ?", {sifra}).toString(), podgorica);
            } else {
                QCOMPARE(db->conn().scalar("SELECT COUNT(*) FROM Radnik WHERE Radnik = ?", {sifra}).toInt(), 0);
                e.Odustani();
            }
        }
    }

    void cancelAndFailedSave_data() { test::addEngineRows(); }
    void cancelAndFailedSave()
    {
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        registry::FrmRadnici f;
        // Cancelling a new worker leaves no row; the list stands on its last row.
        test::skriptaModalno([&](QDialog &d) {
            auto *e = qobject_cast<registry::FrmRadnik1 *>(&d);
            e->polje(QStringLiteral("Prezime"))->setText(QStringLiteral("Privremeni"));
            e->Odustani();
        });
        f.Novi();
        QCOMPARE(f.rs0->recordCount(), 4);
        QCOMPARE(db->conn().scalar("SELECT COUNT(*) FROM Radnik").toInt(), 4);
        QCOMPARE(sifraTekuceg(f), QStringLiteral("0004"));

        // A code already taken: the message, the editor stays open, nothing saved.
        bool otvoren = false;
        test::skriptaModalno([&](QDialog &d) {
            auto *e = qobject_cast<registry::FrmRadnik1 *>(&d);
            e->polje(QStringLiteral("Radnik"))->setText(QStringLiteral("0001"));
            DialogScript::answer(core::Odgovor::OK);
            QVERIFY(!e->Upis());
            otvoren = e->result() != QDialog::Accepted;
            QVERIFY(DialogScript::last().prompt.startsWith(QStringLiteral("Greska kod upisa podataka o radniku ")));
            e->Odustani();
        });
        f.Novi();
        QVERIFY(otvoren);
        QCOMPARE(db->conn().scalar("SELECT COUNT(*) FROM Radnik").toInt(), 4);
        QCOMPARE(db->conn().scalar("SELECT Prezime FROM Radnik WHERE Radnik = '0001'").toString(),
                 QStringLiteral("Petrović"));
    }

    void unusualRows_data() { test::addEngineRows(); }
    void unusualRows()
    {
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        db->conn().execute("UPDATE Radnik SET Status = 9 WHERE Radnik = '0001'");
        // A recordset without NetoPlata: the box is hidden, the rest works.
        auto rs = db::Recordset::create();
        rs->open(QStringLiteral("SELECT Radnik, Prezime, Ime, Status, Plata FROM Radnik ORDER BY Radnik"),
                 core::plateConn());
        registry::FrmRadnik1 e;
        e.pripremi(rs, false);
        QVERIFY(e.polje(QStringLiteral("NetoPlata"))->isHidden());
        QVERIFY(!e.polje(QStringLiteral("Prezime"))->isHidden());
        QCOMPARE(e.cboStatus()->currentIndex(), -1);
        e.polje(QStringLiteral("Prezime"))->setText(QStringLiteral("Petrović-Ivanović"));
        QVERIFY(e.Upis());
        QCOMPARE(db->conn().scalar("SELECT Status FROM Radnik WHERE Radnik = '0001'").toInt(), 9);
        QCOMPARE(db->conn().scalar("SELECT Prezime FROM Radnik WHERE Radnik = '0001'").toString(),
                 QStringLiteral("Petrović-Ivanović"));
    }

    void print_data() { test::addEngineRows(); }
    void print()
    {
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        QString ime;
        int redova = -1;
        registry::state().izvestaj = [&](const QString &i, db::RecordsetPtr r) {
            ime = i;
            redova = r->recordCount();
        };
        registry::FrmRadnici f;
        f.chkAktivni()->click();
        f.dugme(QStringLiteral("cmdStampa"))->click();
        QCOMPARE(ime, QStringLiteral("Radnik"));
        QCOMPARE(redova, 4);
    }

    void mainMenu()
    {
        mainwin::FrmMain m;
        QVERIFY(m.meni(QStringLiteral("&1. Radnici"))->isEnabled());
        QVERIFY(m.dugme(QStringLiteral("cmdRadnik"))->isEnabled());
    }
};

QTEST_MAIN(TstWorkers)
#include "tst_workers.moc"
