// The OPD2/OPD3 window over a year of runs, on both engines: the buttons of
// each form, the build after its question (and nothing on "No"), the table
// built at once when missing, the footers against the sums of the stored
// lines, a change of year, the form each print chooses with the rows it
// hands over (a worker range for OPD2), the filing file, the road to the
// worker's contributions; the contributions window itself (the runs paid in
// the year, totals, the employer's amounts worked out again in one
// transaction, nothing for an empty list); and the four reports printed to
// PDF. KOVRA_SHOTS keeps the pictures and PDFs.

#include "app/Program.h"
#include "OpdGodina.h"
#include "PayrollFixture.h"
#include "Pregled.h"
#include "TestDb.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Dnevnik.h"
#include "core/Options.h"
#include "forms_annual/FrmDoprRadnik.h"
#include "forms_annual/FrmOPD23.h"
#include "forms_annual/Opd23.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "grid/GridState.h"
#include "platform/paths/Paths.h"
#include "platform/sheet/Desktop.h"
#include "platform/sheet/SheetRows.h"
#include "registry/ParameterDialogs.h"
#include "registry/RegistryState.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

using namespace kovra;
using namespace kovra::test;
using forms_annual::FrmDoprRadnik;
using forms_annual::FrmOPD23;

namespace {

struct Stampa {
    QString izvestaj;
    db::RecordsetPtr redovi;
};

// The sums of the expected rows, in the order of the window's amount columns.
QList<Money> sume(const QMap<QString, opd::Red> &o)
{
    QList<Money> s;
    for (int k = 0; k < 14; ++k) {
        Money z;
        for (const auto &r : o)
            if (r.iznosi[size_t(k)])
                z += *r.iznosi[size_t(k)];
        s << z;
    }
    return s;
}

// gross × rate ÷ 100 to the cent, halves to the even cent, in whole numbers.
Money poslodavac(Money bruto, Money stopa)
{
    const qint64 n = bruto.raw() * stopa.raw();        // in 10^-8 of a euro, times 100
    const qint64 d = qint64(100) * 1000000;            // to cents
    qint64 q = n / d, r = n % d;
    if (2 * r > d || (2 * r == d && (q % 2) != 0))
        ++q;
    return Money::fromRaw(q * 100);
}

} // namespace

class TstOpd23Window : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_data;
    std::unique_ptr<TestDb> m_db;
    QList<Stampa> m_stampe;
    std::function<void(QDialog &)> m_dijalog;   // drives the modal windows the one under test opens

    db::Connection &c() { return *core::plateConn(); }

    bool otvori(Engine e)
    {
        m_db = PayrollFixture::create(e);
        if (!m_db)
            return false;
        opd::dodajGodinu(m_db->conn());
        postaviPlateKonekciju(*m_db);
        core::state().PutanjaPodataka = m_data.path();
        core::state().FajlIzvestaja = QStringLiteral("DevavUVA.xml");
        core::poslodavac().FirmaNaziv = QStringLiteral("Test d.o.o.");
        core::poslodavac().FirmaPIB = QStringLiteral("02000001");
        core::poslodavac().FirmaAdresa = QStringLiteral("Njegoševa 12");
        core::poslodavac().FirmaMesto = QStringLiteral("Podgorica");
        core::poslodavac().FirmaSifraDelatnosti = QStringLiteral("4120");
        return true;
    }

    // A window opened for the form; the year box shows last year, 2025 here
    // only when the clock says 2026, so the tests set the year they mean.
    void naGodinu(FrmOPD23 &w, const QString &g)
    {
        w.txtGodina()->setText(g);
        w.promenaGodine();
    }

    QStringList poruke() const
    {
        QStringList p;
        for (const auto &r : core::DialogScript::records())
            p << r.prompt;
        return p;
    }

private Q_SLOTS:
    void initTestCase()
    {
        kovra::app::sastaviProgram();
        QVERIFY(QFile::copy(QStringLiteral(KOVRA_REPORTS_XML), m_data.filePath(QStringLiteral("DevavUVA.xml"))));
        kovra::paths::setProgramFolderOverride(m_data.path());
    }

    void init()
    {
        m_stampe.clear();
        registry::state().izvestaj = [this](const QString &ime, db::RecordsetPtr rs) { m_stampe << Stampa{ime, rs}; };
        registry::state().modalno = [this](QDialog &d) {
            if (m_dijalog)
                m_dijalog(d);
        };
        m_dijalog = nullptr;
        core::DialogScript::start();
    }

    void cleanup()
    {
        core::DialogScript::stop();
        registry::resetState();
        core::presretacDnevnika() = nullptr;
        m_dijalog = nullptr;
        core::resetState();
        m_db.reset();
    }

    void dugmad_data()
    {
        QTest::addColumn<QString>("obrazac");
        QTest::addColumn<QStringList>("vidljiva");
        QTest::addColumn<QStringList>("skrivena");
        QTest::newRow("OPD2") << "OPD2" << QStringList{"cmdStampa0", "cmdStampa3", "cmdPopuni", "cmdDopr", "cmdIzlaz"}
                              << QStringList{"cmdStampa1", "cmdStampa2"};
        QTest::newRow("OPD3") << "OPD3"
                              << QStringList{"cmdStampa1", "cmdStampa2", "cmdStampa3", "cmdPopuni", "cmdDopr", "cmdIzlaz"}
                              << QStringList{"cmdStampa0"};
    }
    void dugmad()
    {
        QFETCH(QString, obrazac);
        QFETCH(QStringList, vidljiva);
        QFETCH(QStringList, skrivena);
        QVERIFY(otvori(Engine::Sqlite));
        FrmOPD23 w;
        w.otvori(obrazac);
        QCOMPARE(w.windowTitle(), "Obrazac " + obrazac);
        QCOMPARE(w.txtGodina()->text(), QString::number(QDate::currentDate().year() - 1));
        {
            // In a company's book the year box starts at the book's year.
            core::poslodavac().RadnaGodina = QStringLiteral("2027");
            FrmOPD23 k;
            k.otvori(obrazac);
            core::poslodavac().RadnaGodina.clear();
            QCOMPARE(k.txtGodina()->text(), QStringLiteral("2027"));
        }
        for (const QString &b : vidljiva)
            QVERIFY2(!w.dugme(b)->isHidden(), qPrintable(b));
        for (const QString &b : skrivena)
            QVERIFY2(w.dugme(b)->isHidden(), qPrintable(b));
    }

    void popuni_data() { addEngineRows(); }
    void popuni()
    {
        QFETCH(Engine, engine);
        if (!otvori(engine))
            return;
        FrmOPD23 w;
        w.otvori(QStringLiteral("OPD3"));
        naGodinu(w, "2025");
        QCOMPARE(w.grid()->rowCount(), 0);
        // "No" leaves the table as it is.
        core::DialogScript::answer(core::Odgovor::No);
        w.Popuni();
        QCOMPARE(core::DialogScript::last().title, QStringLiteral("Obrasci OPD2 - OPD3"));
        QVERIFY(core::DialogScript::last().prompt.endsWith("Da li želite kumuliranje po ovim pravilima"));
        QCOMPARE(w.grid()->rowCount(), 0);
        core::DialogScript::answer(core::Odgovor::Yes);
        w.Popuni();
        const auto ocekivano = opd::ocekivaniRedovi(c(), "2025");
        QCOMPARE(w.grid()->rowCount(), ocekivano.size());
        const QList<Money> s = sume(ocekivano);
        for (int k = 6; k < 20; ++k)
            QCOMPARE(w.grid()->column(k)->footerText(), s.at(k - 6).formatLocale(2, true));
        QCOMPARE(w.grid()->column(9)->caption(), QStringLiteral("Isplacen Bruto"));
        snimak(w, "frmOPD23-" + engineName(engine));

        // An edited amount is stored when the row is left, and its footer follows.
        auto *m = w.grid()->gridModel();
        QVERIFY(m->setData(m->index(1, 9), QStringLiteral("1000")));
        w.grid()->setCurrentRow(2);
        const Money bruto1 = *ocekivano.value(w.grid()->cellText(1, 1)).iznosi[3];
        QCOMPARE(w.grid()->column(9)->footerText(), (s.at(3) - bruto1 + Money::fromUnits(1000)).formatLocale(2, true));

        // Another year: its rows and its totals; a year that is not four digits is refused.
        naGodinu(w, "2024");
        QCOMPARE(w.grid()->rowCount(), 0);
        QCOMPARE(w.grid()->column(6)->footerText(), QString());
        const int poruka = core::DialogScript::records().size();
        core::DialogScript::answer(core::Odgovor::OK);
        naGodinu(w, "24");
        QCOMPARE(core::DialogScript::records().size(), poruka + 1);
        QCOMPARE(w.txtGodina()->text(), QStringLiteral("2024"));
    }

    // Two workers with one identity number would be one row of the forms:
    // neither the table nor the filing file is made, and both are named.
    void istiJmbgOdbija_data() { addEngineRows(); }
    void istiJmbgOdbija()
    {
        QFETCH(Engine, engine);
        if (!otvori(engine))
            return;
        bool kreiraj = false;
        QVERIFY(forms_annual::PopuniOPD23(c(), "2025", kreiraj).uspeh);
        const int redova = c().scalar("SELECT COUNT(*) FROM OPD23 WHERE Godina = '2025'").toInt();
        QStringList radnici;
        for (auto rs = c().query("SELECT Radnik FROM OPD23 WHERE Godina = '2025' AND Radnik <> '' ORDER BY Radnik");
             !rs->eof(); rs->moveNext())
            radnici << rs->value(0).toString().trimmed();
        QVERIFY(radnici.size() >= 2);
        const QString jmbg = c().scalar("SELECT JMBG FROM Radnik WHERE Radnik = ?", {radnici.at(0)}).toString();
        c().execute("UPDATE Radnik SET JMBG = ? WHERE Radnik = ?", {jmbg, radnici.at(1)});
        FrmOPD23 w;
        w.otvori(QStringLiteral("OPD3"));
        naGodinu(w, "2025");
        core::DialogScript::answer(core::Odgovor::Yes);
        core::DialogScript::answer(core::Odgovor::OK);
        w.Popuni();
        QString poruka = core::DialogScript::last().prompt;
        QVERIFY2(poruka.startsWith(QStringLiteral("Obrasci OPD2 i OPD3: nije moguće napraviti")), qPrintable(poruka));
        QVERIFY2(poruka.contains(jmbg + QStringLiteral(": ") + radnici.at(0) + QLatin1Char(' ')), qPrintable(poruka));
        QVERIFY2(poruka.contains(QStringLiteral(", ") + radnici.at(1) + QLatin1Char(' ')), qPrintable(poruka));
        QCOMPARE(c().scalar("SELECT COUNT(*) FROM OPD23 WHERE Godina = '2025'").toInt(), redova);
        // The table made before, the number now twice in it: no filing file.
        c().execute("UPDATE OPD23 SET JMBG = ? WHERE Godina = '2025' AND Radnik = ?", {jmbg, radnici.at(1)});
        naGodinu(w, "2025");
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::Yes);
        core::DialogScript::answer(core::Odgovor::OK);
        w.SnimiOPD3();
        poruka = core::DialogScript::last().prompt;
        QVERIFY2(poruka.startsWith(QStringLiteral("Fajl OPD3 obrasca: nije moguće napraviti")), qPrintable(poruka));
        for (const auto &r : core::DialogScript::records())
            QVERIFY(r.kind != core::DialogRecord::Kind::SaveFile);
    }

    // Without the table the window builds the year at once, asking nothing.
    void nemaTabele_data() { addEngineRows(); }
    void nemaTabele()
    {
        QFETCH(Engine, engine);
        if (!otvori(engine))
            return;
        c().execute("DROP TABLE OPD23");
        FrmOPD23 w;
        w.txtGodina()->setText("2025");
        const int prije = core::DialogScript::records().size();
        // otvori() sets last year into the box first; the build follows the box.
        w.otvori(QStringLiteral("OPD3"));
        QCOMPARE(core::DialogScript::records().size(), prije);
        QVERIFY(!w.kreiraj());
        QVERIFY(db::Catalog(c()).hasTable("OPD23"));
        naGodinu(w, "2025");
        core::DialogScript::answer(core::Odgovor::Yes);
        w.Popuni();
        QCOMPARE(w.grid()->rowCount(), opd::ocekivaniRedovi(c(), "2025").size());
    }

    void stampaOPD3_data()
    {
        QTest::addColumn<QString>("godina");
        QTest::addColumn<int>("odgovor");
        QTest::addColumn<QString>("izvestaj");
        QTest::newRow("2025") << "2025" << 0 << "OPD3 2007";
        QTest::newRow("2006") << "2006" << 0 << "OPD3 2007";
        QTest::newRow("2005 Zbirni") << "2005" << int(core::Odgovor::Yes) << "OPD3";
        QTest::newRow("2005 Radnik") << "2005" << int(core::Odgovor::No) << "OPD31";
        QTest::newRow("2005 Odustani") << "2005" << int(core::Odgovor::Cancel) << "";
    }
    void stampaOPD3()
    {
        QFETCH(QString, godina);
        QFETCH(int, odgovor);
        QFETCH(QString, izvestaj);
        QVERIFY(otvori(Engine::Sqlite));
        bool kreiraj = false;
        QVERIFY(forms_annual::PopuniOPD23(c(), "2025", kreiraj).uspeh);
        if (godina != "2025") {
            // The same rows as an earlier year.
            c().execute("UPDATE OPD23 SET Godina = ? WHERE Godina = '2025'", {godina});
        }
        const int redova = c().scalar("SELECT COUNT(*) FROM OPD23 WHERE Godina = ?", {godina}).toInt();
        QVERIFY(redova > 0);
        FrmOPD23 w;
        w.otvori(QStringLiteral("OPD3"));
        naGodinu(w, godina);
        if (odgovor)
            core::DialogScript::answer(odgovor);
        w.Stampa(1);
        if (odgovor) {
            const auto p = core::DialogScript::last();
            QCOMPARE(p.title, QStringLiteral("Opd3 obrazac"));
            QCOMPARE(p.buttons.mid(0, 2), (QStringList{"Zbirni", "Radnik"}));
        }
        QVERIFY(!w.isVisible());
        if (izvestaj.isEmpty()) {
            QVERIFY(m_stampe.isEmpty());
            return;
        }
        QCOMPARE(m_stampe.size(), 1);
        QCOMPARE(m_stampe.at(0).izvestaj, izvestaj);
        QCOMPARE(m_stampe.at(0).redovi->recordCount(), redova);
    }

    void stampaOPD2_data()
    {
        QTest::addColumn<QString>("od");
        QTest::addColumn<QString>("doR");
        QTest::addColumn<QStringList>("radnici");
        QTest::newRow("svi") << "0000" << "9999" << QStringList{"0001", "0002", "0003", "0004", "0005", "0006", "0007"};
        QTest::newRow("jedan") << "0005" << "0005" << QStringList{"0005"};
        QTest::newRow("opseg") << "0002" << "0004" << QStringList{"0002", "0003", "0004"};
        // A quote in a code is a value like any other, never part of the statement.
        QTest::newRow("navodnik") << "0001' OR '1'='1" << "0001' OR '1'='1" << QStringList{};
    }
    void stampaOPD2()
    {
        QFETCH(QString, od);
        QFETCH(QString, doR);
        QFETCH(QStringList, radnici);
        QVERIFY(otvori(Engine::Sqlite));
        bool kreiraj = false;
        QVERIFY(forms_annual::PopuniOPD23(c(), "2025", kreiraj).uspeh);
        FrmOPD23 w;
        w.otvori(QStringLiteral("OPD2"));
        naGodinu(w, "2025");
        w.grid()->setCurrentRow(3);
        m_dijalog = [&](QDialog &d) {
            auto *f = qobject_cast<registry::FrmDialog *>(&d);
            QVERIFY(f);
            QCOMPARE(f->windowTitle(), QStringLiteral("Štampa OPD2 obrasca za radnike"));
            QCOMPARE(f->txt(0)->text(), w.grid()->cellText(3, 1));
            QCOMPARE(f->txt(1)->text(), QStringLiteral("9999"));
            f->txt(0)->setMaxLength(40);
            f->txt(1)->setMaxLength(40);
            f->txt(0)->setText(od);
            f->txt(1)->setText(doR);
            f->ok();
        };
        w.Stampa(0);
        QCOMPARE(m_stampe.size(), 1);
        QCOMPARE(m_stampe.at(0).izvestaj, QStringLiteral("OPD2"));
        const auto rs = m_stampe.at(0).redovi;
        QStringList dobijeni;
        for (int i = 0; i < rs->recordCount(); ++i)
            dobijeni << rs->valueAt(i, rs->fieldIndex("Radnik")).toString();
        QCOMPARE(dobijeni, radnici);
        if (radnici == QStringList{"0005"})
            QCOMPARE(rs->valueAt(0, rs->fieldIndex("Adresa")).toString(), QStringLiteral("Bulevar Svetog Petra Cetinjskog 5"));
    }

    void stampaOPD2Odustani()
    {
        QVERIFY(otvori(Engine::Sqlite));
        FrmOPD23 w;
        w.otvori(QStringLiteral("OPD2"));
        m_dijalog = [](QDialog &d) { qobject_cast<registry::FrmDialog *>(&d)->izlaz(); };
        w.Stampa(0);
        QVERIFY(m_stampe.isEmpty());
    }

    // The filing file from the window: the D records of the year's rows and
    // the Z record with the sums of the stored lines.
    void snimi_data() { addEngineRows(); }
    void snimi()
    {
        QFETCH(Engine, engine);
        if (!otvori(engine))
            return;
        bool kreiraj = false;
        QVERIFY(forms_annual::PopuniOPD23(c(), "2025", kreiraj).uspeh);
        FrmOPD23 w;
        w.otvori(QStringLiteral("OPD3"));
        naGodinu(w, "2019");
        core::DialogScript::answer(core::Odgovor::OK);
        w.SnimiOPD3();
        QCOMPARE(core::DialogScript::last().prompt, QStringLiteral("Nemate podataka za snimanje"));
        naGodinu(w, "2025");
        const QString path = m_data.filePath("OPD3-" + engineName(engine) + ".csv");
        // The year has lines of a worker missing from the register: saved anyway.
        core::DialogScript::answer(core::Odgovor::Yes);
        core::DialogScript::text(path);
        core::DialogScript::answer(core::Odgovor::OK);
        // The company's data folder apart from the program's.
        QTemporaryDir podaci;
        const QString bili = core::state().PutanjaPodataka;
        core::state().PutanjaPodataka = podaci.path();
        w.SnimiOPD3();
        core::state().PutanjaPodataka = bili;
        QCOMPARE(core::DialogScript::last().prompt, "Podaci za OPD3 obrazac snimljeni u fajl " + path);
        // The file dialog started in the company's data folder, with the name proposed there.
        for (const auto &r : core::DialogScript::records())
            if (r.kind == core::DialogRecord::Kind::SaveFile) {
                QCOMPARE(QFileInfo(r.defaultText).absoluteFilePath(), QFileInfo(podaci.path()).absoluteFilePath());
                QCOMPARE(QFileInfo(r.prompt).absolutePath(), QFileInfo(r.defaultText).absoluteFilePath());
                QCOMPARE(QFileInfo(r.prompt).fileName(), QStringLiteral("OPD3.csv"));
            }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> zapisi = f.readAll().split('\n');
        const auto o = opd::ocekivaniRedovi(c(), "2025");
        QCOMPARE(zapisi.size(), o.size() + 2);   // D records, the Z record, nothing after the last CR LF
        QVERIFY(zapisi.last().isEmpty());
        const QList<QByteArray> z = zapisi.at(o.size()).trimmed().split(',');
        QCOMPARE(z.mid(0, 3), (QList<QByteArray>{"02000001", "2025", "Z"}));
        const QList<Money> s = sume(o);
        // UBruto, Bruto, UPorez, PIO, Zdravstvo, Nezaposleni.
        const int kolone[] = {0, 3, 4, 5, 6, 7};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(z.at(7 + i), s.at(kolone[i]).format("0.00").toLatin1());
    }

    // Lines of a worker no longer in the register gather in a row without a
    // name and a JMBG: the operator is told which row before a file is
    // chosen, and may stop there.
    void snimiBezRadnika_data()
    {
        addEngineColumn();
        QTest::addColumn<bool>("ipak");
        for (Engine e : engines()) {
            newEngineRow("stops", e) << false;
            newEngineRow("saves anyway", e) << true;
        }
    }
    void snimiBezRadnika()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, ipak);
        if (!otvori(engine))
            return;
        // Worker 0002's lines stay; he is taken out of the register. His
        // lines join those of the year's worker who was never in it.
        c().execute("DELETE FROM Radnik WHERE Radnik = '0002'");
        const Money bruto = iznos(c().scalar("SELECT SUM(o.Bruto) FROM Obracun o JOIN Obracun0 h ON h.Broj = o.Broj "
                                             "WHERE h.UGodini = '2025' AND o.Radnik NOT IN (SELECT Radnik FROM Radnik)"));
        QVERIFY(bruto > Money());
        bool kreiraj = false;
        QVERIFY(forms_annual::PopuniOPD23(c(), "2025", kreiraj).uspeh);
        FrmOPD23 w;
        w.otvori(QStringLiteral("OPD3"));
        naGodinu(w, "2025");
        const QString path = m_data.filePath("OPD3-bez-" + engineName(engine) + ".csv");
        QFile::remove(path);
        core::DialogScript::start();
        core::DialogScript::answer(ipak ? core::Odgovor::Yes : core::Odgovor::No);
        core::DialogScript::text(path);
        core::DialogScript::answer(core::Odgovor::OK);
        w.SnimiOPD3();
        const QString pitanje = core::DialogScript::records().value(0).prompt;
        QVERIFY2(pitanje.contains(QStringLiteral("nemaju ime ni JMBG")), qPrintable(pitanje));
        // The row is named by its place and its gross.
        int red = 0;
        for (int i = 0; i < w.recordset()->recordCount(); ++i)
            if (w.recordset()->valueAt(i, w.recordset()->fieldIndex(QStringLiteral("JMBG"))).isNullOrEmpty())
                red = i + 1;
        QVERIFY(red > 0);
        QVERIFY2(pitanje.contains(QStringLiteral("red %1: bruto %2").arg(red).arg(bruto.format(QStringLiteral("0.00")))),
                 qPrintable(pitanje));
        QCOMPARE(QFile::exists(path), ipak);
    }

    void doprinosiIzProzora()
    {
        QVERIFY(otvori(Engine::Sqlite));
        bool kreiraj = false;
        QVERIFY(forms_annual::PopuniOPD23(c(), "2025", kreiraj).uspeh);
        FrmOPD23 w;
        w.otvori(QStringLiteral("OPD3"));
        naGodinu(w, "2025");
        w.grid()->setCurrentRow(2);
        const QString radnik = w.grid()->cellText(2, 1);
        QString viden;
        int redova = -1;
        m_dijalog = [&](QDialog &d) {
            auto *f = qobject_cast<FrmDoprRadnik *>(&d);
            QVERIFY(f);
            viden = f->txtRadnik()->text() + "/" + f->txtGodina()->text();
            redova = f->grid()->rowCount();
        };
        w.Doprinosi();
        QCOMPARE(viden, radnik + "/2025");
        QCOMPARE(redova, c().scalar("SELECT COUNT(*) FROM Obracun o INNER JOIN Obracun0 h ON h.Broj = o.Broj "
                                    "WHERE h.UGodini = '2025' AND o.Radnik = ?",
                                    {radnik})
                             .toInt());
    }

    // One worker's runs paid in the year, the totals, the name.
    void doprRadnik_data() { addEngineRows(); }
    void doprRadnik()
    {
        QFETCH(Engine, engine);
        if (!otvori(engine))
            return;
        FrmDoprRadnik w;
        w.txtRadnik()->setText("0001");
        w.txtGodina()->setText("2025");
        w.PrikaziMesece();
        QCOMPARE(w.lblRadnik()->text(), QStringLiteral("Petrović Marko"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Pregled Doprinosa za radnika po mesecima"));
        // Runs 10 to 17 are paid in 2025; December 2024 comes first.
        QCOMPARE(w.grid()->rowCount(), 8);
        QCOMPARE(w.grid()->cellText(0, 0), QStringLiteral("12"));
        QCOMPARE(w.grid()->cellText(1, 0), QStringLiteral("01"));
        QCOMPARE(w.grid()->cellText(0, 14), QStringLiteral("2025"));
        Money bruto, pio;
        for (int broj = 10; broj <= 17; ++broj) {
            const Money b = opd::centi(81225 + 3750 * (broj - 10) + 10137);
            bruto += b;
            pio += opd::udio(b, 1000);
        }
        // Totals as amounts are shown everywhere: two decimals, thousands
        // grouped; the rates' total in the rates' form.
        QCOMPARE(w.grid()->column(1)->footerText(), bruto.formatLocale(2, true));
        QCOMPARE(w.grid()->column(3)->footerText(), pio.formatLocale(2, true));
        QVERIFY2(bruto >= Money::fromUnits(1000), "the gross total shows the thousands separator");
        QVERIFY(w.grid()->column(1)->footerText().contains(QLocale().groupSeparator()));
        QCOMPARE(w.grid()->column(2)->footerText(), QStringLiteral("80") + QLocale().decimalPoint() + "00");   // eight times 10 %
        // The cells alike: every amount with two decimals, the rates in their form.
        const QString g = QRegularExpression::escape(QLocale().groupSeparator());
        const QString d = QRegularExpression::escape(QLocale().decimalPoint());
        const QRegularExpression kaoIznos(QStringLiteral("^-?\\d{1,3}(") + g + QStringLiteral("\\d{3})*") + d + QStringLiteral("\\d\\d$"));
        const QRegularExpression kaoStopa(QStringLiteral("^\\d+") + d + QStringLiteral("\\d\\d(\\d\\d)?$"));
        for (int r = 0; r < w.grid()->rowCount(); ++r) {
            for (int k : {1, 3, 5, 7, 9, 11, 13}) {
                const QString t = w.grid()->cellText(r, k);
                QVERIFY2(t.isEmpty() || kaoIznos.match(t).hasMatch(),
                         qPrintable(QStringLiteral("%1/%2: %3").arg(r).arg(k).arg(t)));
            }
            for (int k : {2, 4, 6, 8, 10, 12}) {
                const QString t = w.grid()->cellText(r, k);
                QVERIFY2(t.isEmpty() || kaoStopa.match(t).hasMatch(),
                         qPrintable(QStringLiteral("%1/%2: %3").arg(r).arg(k).arg(t)));
            }
        }
        QVERIFY(w.cmdIzracunaj()->isHidden());
        snimak(w, "frmDoprRadnik-" + engineName(engine));

        // An unknown worker: "???" and an empty list whose totals are 0.
        w.txtRadnik()->setText("9999");
        QCOMPARE(w.lblRadnik()->text(), QStringLiteral("???"));
        w.PrikaziMesece();
        QCOMPARE(w.grid()->rowCount(), 0);
        for (int k = 1; k <= 13; ++k)
            QCOMPARE(w.grid()->column(k)->footerText(), QStringLiteral("0") + QLocale().decimalPoint() + "00");
        // Nothing to work out: nothing happens, nothing is asked.
        const int poruka = core::DialogScript::records().size();
        w.zbir();
        QCOMPARE(core::DialogScript::records().size(), poruka);
    }

    // "Izračunaj": the employer's amounts from each line's gross and stored
    // rates, to the even cent; a line without a rate stops it and nothing is
    // written.
    void izracunaj_data() { addEngineRows(); }
    void izracunaj()
    {
        QFETCH(Engine, engine);
        if (!otvori(engine))
            return;
        c().execute("UPDATE Obracun SET Bruto = 1000, PIO_posl = 5.5 WHERE Broj = 11 AND Radnik = '0002'");
        c().execute("UPDATE Obracun SET Bruto = 12.5, Zdravstvo_posl = 1, PIO_posl = 1.5 WHERE Broj = 12 AND Radnik = '0002'");
        c().execute("UPDATE Obracun SET Pio_posl_Izn = 0, Zdravstvo_posl_Izn = 0, Nezaposleni_posl_Izn = 0 WHERE Radnik = '0002'");
        FrmDoprRadnik w;
        w.txtRadnik()->setText("0002");
        w.txtGodina()->setText("2025");
        w.PrikaziMesece();
        // The button shows on a click on the free area of the top panel.
        auto *panel = w.findChild<QWidget *>("Picture1");
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(panel->width() - 5, 5));
        QVERIFY(!w.cmdIzracunaj()->isHidden());

        // A line without its unemployment rate: an error shown, nothing written.
        c().execute("UPDATE Obracun SET Nezaposleni_posl = NULL WHERE Broj = 13 AND Radnik = '0002'");
        w.PrikaziMesece();
        const int prije = core::DialogScript::records().size();
        core::DialogScript::answer(core::Odgovor::OK);
        w.cmdIzracunaj()->click();
        QCOMPARE(core::DialogScript::records().size(), prije + 1);
        QCOMPARE(core::DialogScript::last().title, QStringLiteral("Izvestaj o gresci"));
        QVERIFY(core::DialogScript::last().prompt.contains("Obračun 13"));
        QCOMPARE(c().scalar("SELECT COUNT(*) FROM Obracun WHERE Radnik = '0002' AND PIO_posl_Izn <> 0").toInt(), 0);

        c().execute("UPDATE Obracun SET Nezaposleni_posl = 0.5 WHERE Broj = 13 AND Radnik = '0002'");
        w.PrikaziMesece();
        QStringList dnevnik;
        core::presretacDnevnika() = [&](const QString &d, const QString &i) { dnevnik << d + ": " + i; };
        w.cmdIzracunaj()->click();
        QCOMPARE(dnevnik, QStringList{"Preračun doprinosa poslodavca: radnik 0002, obračuni 10, 11, 12, 13, 14, 15, 16, 17"});
        QCOMPARE(core::DialogScript::records().size(), prije + 1);
        auto iznos = [&](int broj, const char *kolona) {
            return c().scalar(QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = ? AND Radnik = '0002'").arg(kolona),
                              {broj}).toMoney();
        };
        QCOMPARE(iznos(11, "PIO_posl_Izn"), Money::fromUnits(55));
        QCOMPARE(iznos(12, "Zdravstvo_posl_Izn"), Money::fromRaw(1200));   // 0.125 to the even cent
        QCOMPARE(iznos(12, "PIO_posl_Izn"), Money::fromRaw(1900));         // 0.1875
        // Every line of the list, from its own gross and rates.
        const auto rs = c().query("SELECT o.Broj, o.Bruto, o.PIO_posl, o.Zdravstvo_posl, o.Nezaposleni_posl, "
                                  "o.PIO_posl_Izn, o.Zdravstvo_posl_Izn, o.Nezaposleni_posl_Izn FROM Obracun o "
                                  "INNER JOIN Obracun0 h ON h.Broj = o.Broj WHERE h.UGodini = '2025' AND o.Radnik = '0002'");
        QCOMPARE(rs->recordCount(), 8);
        for (int i = 0; i < rs->recordCount(); ++i)
            for (int k = 0; k < 3; ++k)
                QCOMPARE(rs->valueAt(i, 5 + k).toMoney(),
                         poslodavac(rs->valueAt(i, 1).toMoney(), rs->valueAt(i, 2 + k).toMoney()));
        // Lines paid in other years are not touched.
        QCOMPARE(c().scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = 18 AND Radnik = '0002' AND PIO_posl_Izn = 0").toInt(), 1);
        QCOMPARE(w.grid()->cellText(1, 9).isEmpty(), false);
    }

    // "&Excel": the grid's rows in a workbook under the title "OPD3".
    void excel()
    {
        QVERIFY(otvori(Engine::Sqlite));
        bool kreiraj = false;
        QVERIFY(forms_annual::PopuniOPD23(c(), "2025", kreiraj).uspeh);
        QStringList otvoreni;
        sheet::setDesktopOpener([&](const QString &p) { otvoreni << p; return true; });
        grid::state().folderIzvoza = m_data.filePath("izvoz");
        QDir().mkpath(grid::state().folderIzvoza);
        FrmOPD23 w;
        w.otvori(QStringLiteral("OPD3"));
        naGodinu(w, "2025");
        w.Excel();
        sheet::setDesktopOpener({});
        QCOMPARE(otvoreni.size(), 1);
        const auto sh = sheet::readWorkbookSheet(otvoreni.first(), "List1");
        QString sve;
        for (const QStringList &r : sh.rows)
            sve += r.join('|') + '\n';
        QVERIFY2(sve.contains("OPD3"), qPrintable(sve));
        QVERIFY(sve.contains("Đurović Šćepan"));
        QVERIFY(sve.contains("0505995210055"));
    }

    // Esc with an edit pending in the row undoes it and keeps the window open.
    void esc()
    {
        QVERIFY(otvori(Engine::Sqlite));
        bool kreiraj = false;
        QVERIFY(forms_annual::PopuniOPD23(c(), "2025", kreiraj).uspeh);
        FrmOPD23 w;
        w.otvori(QStringLiteral("OPD3"));
        naGodinu(w, "2025");
        w.show();
        w.recordset()->moveFirst();
        w.recordset()->setValue("Neto", Money::fromUnits(5));
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.isVisible());
        QCOMPARE(w.recordset()->editMode(), db::EditMode::None);
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    // The four forms printed to PDF from the year's rows.
    void izvestaji_data()
    {
        QTest::addColumn<QString>("izvestaj");
        QTest::newRow("OPD2") << "OPD2";
        QTest::newRow("OPD3 2007") << "OPD3 2007";
        QTest::newRow("OPD3") << "OPD3";
        QTest::newRow("OPD31") << "OPD31";
    }
    void izvestaji()
    {
        QFETCH(QString, izvestaj);
        QVERIFY(otvori(Engine::Sqlite));
        bool kreiraj = false;
        QVERIFY(forms_annual::PopuniOPD23(c(), "2025", kreiraj).uspeh);
        auto rs = db::Recordset::create();
        rs->open("SELECT o.*, r.Adresa FROM OPD23 o LEFT JOIN Radnik r ON r.Radnik = o.Radnik WHERE o.Godina = '2025' "
                 "ORDER BY o.Radnik",
                 &c(), db::LockType::ReadOnly);
        const int redova = rs->recordCount();
        const QString pdf = izvestajUPdf(m_data.path(), izvestaj, {}, rs);
        QVERIFY2(QFile::exists(pdf), qPrintable(pdf));
        const QString t = pdfText(pdf);
        QVERIFY2(t.contains("Đurović Šćepan"), qPrintable(t));
        QVERIFY(t.contains("Test d.o.o."));
        QVERIFY(t.contains("OPD-" + izvestaj.mid(3, 1)));
        if (izvestaj == "OPD2") {
            QCOMPARE(t.count('\f'), redova);   // a page per worker
            QVERIFY(t.contains("Bulevar Svetog Petra Cetinjskog 5"));
        } else {
            QVERIFY(t.contains("UKUPNO"));
            QVERIFY(t.contains(QStringLiteral("Broj zaposlenih u prijavi: %1").arg(redova)));
        }
    }
};

QTEST_MAIN(TstOpd23Window)
#include "tst_opd23window.moc"
