// The order window driven as the operator would, on both engines: opening
// (a lone zero order goes), marking, new orders with and without copying,
// the print page's options, the dot-matrix print and the e-banking export
// through the window, the three form reports rendered to PDF, and the main
// window's command that regenerates the orders. With KOVRA_SHOTS set, the
// PDFs and pictures of the window are kept there.

#include "PayrollFixture.h"
#include "Pregled.h"
#include "TestDb.h"

#include "calc/Engine.h"
#include "recap/PrikazRekapitulacije.h"
#include "recap/Rekapitulacija.h"
#include "returns/IoppdFill.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "grid/GridState.h"
#include "grid/clsGrid.h"
#include "payorders/FrmVirman.h"
#include "payorders/MeniVirmani.h"
#include "payorders/PayordersState.h"
#include "payorders/StampaEpson.h"
#include "payorders/UpisVirmana.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/paths/Paths.h"
#include "reports/FrmIzvestaji.h"
#include "reports/FrmPrint.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

using namespace kovra;
using namespace kovra::payorders;
using kovra::test::Engine;
using kovra::test::PayrollFixture;
using kovra::test::TestDb;
using kovra::test::iznos;

namespace {


int strana(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    if (!p.waitForFinished(30000))
        return -1;
    const QString t = QString::fromUtf8(p.readAllStandardOutput());
    const auto mm = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(t);
    return mm.hasMatch() ? mm.captured(1).toInt() : -1;
}

// The first page's size in points, as pdfinfo reports it.
QSizeF velicinaStrane(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    if (!p.waitForFinished(30000))
        return {};
    const QString t = QString::fromUtf8(p.readAllStandardOutput());
    const auto mm = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(t);
    return mm.hasMatch() ? QSizeF(mm.captured(1).toDouble(), mm.captured(2).toDouble()) : QSizeF();
}

// Orders written by the one writer: amounts 100.00, 250.50, ... and the
// dates; the third has no date.
void upisiNaloge(db::Connection &c, int broj)
{
    PisacVirmana pisac(c);
    for (int i = 1; i <= broj; ++i) {
        Nalog n;
        n.datum = i == 3 ? Value(QString()) : Value(QDate(2024, 12, i));
        n.iznos = Money::fromDouble(100.0 * i + (i % 2 ? 0 : 50.5));
        n.ziro = i % 2 ? QStringLiteral("520-0000000000441-13") : QStringLiteral("820-0000000000111-16");
        n.placanja = QStringLiteral("151");
        n.naziv = QStringLiteral("Primalac %1 – Đurđević & sin").arg(i);
        n.mestoP = QStringLiteral("Nikšić");
        n.opis = QStringLiteral("neto za 11.2024") + QString(20, QLatin1Char(' ')) + QStringLiteral("za radnike po spisku");
        n.poziv1 = QStringLiteral("18");
        n.poziv2 = QStringLiteral("11.2024-%1").arg(i);
        n.gPoziv1 = QStringLiteral("97");
        n.gPoziv2 = QStringLiteral("02000001-001");
        pisac.UpisVirmana(n);
    }
}

int brojOk(db::Connection &c)
{
    return int(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Virman WHERE ok <> 0")).toInt());
}

} // namespace

class TstVirman : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_data;
    std::unique_ptr<TestDb> m_db;

    bool otvori(Engine e)
    {
        m_db = PayrollFixture::create(e);
        if (!m_db)
            return false;
        test::postaviPlateKonekciju(*m_db, test::StanjeJezgra::Zadrzi);
        return true;
    }

    // The window's print command to a PDF, through the report window's print dialog.
    QString uPdf(FrmVirman &w, const QString &ime)
    {
        return test::stampaUPdf(QDir(m_data.path()).filePath(ime + QStringLiteral(".pdf")), [&] { w.Stampa(); });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::copy(QStringLiteral(KOVRA_REPORTS_XML), m_data.filePath(QStringLiteral("DevavUVA.xml"))));
        Money::setDefaultLocale(QLocale(QLocale::German, QLocale::Germany));
        QLocale::setDefault(Money::defaultLocale());
    }

    void init()
    {
        core::resetState();
        core::resetujOpcije();
        core::opcije().bRekapitulacijaIzIOPPDa = false;
        core::opcije().bMelivantProp = false;
        core::state().PutanjaPodataka = m_data.path();
        core::state().FajlIzvestaja = QStringLiteral("DevavUVA.xml");
        core::state().ImePrograma = QStringLiteral("Kovra");
        QFile::remove(core::fajlPodesavanja());
        auto &f = core::poslodavac();
        f.FirmaNaziv = QStringLiteral("Građevinsko preduzeće Test d.o.o. Podgorica, ogranak Nikšić");
        f.FirmaZiroRacun = QStringLiteral("510-0000000000001-37");
        f.FirmaMesto = QStringLiteral("Podgorica");
        f.FirmaPIB = QStringLiteral("02000001");
        f.FirmaSifraPoslovnice = QStringLiteral("001");
        payordersServisi().pitajValutu = [] { return std::optional<QString>(QStringLiteral("EUR")); };
        payordersServisi().imaEpsonStampac = [](int) { return false; };
        kovra::paths::setProgramFolderOverride(m_data.path());
    }

    void cleanup()
    {
        core::DialogScript::stop();
        grid::state().AktivniGrid.reset();
        core::resetState();
        payordersServisi() = {};
        kovra::paths::setProgramFolderOverride({});
        m_db.reset();
    }

    // A lone order of no amount goes when the window opens; an empty list
    // shows that nothing is marked and offers only "Jedan virman".
    void otvaranje_data() { test::addEngineRows(); }
    void otvaranje()
    {
        QFETCH(Engine, engine);
        if (!otvori(engine))
            return;
        auto &c = m_db->conn();
        c.execute(QStringLiteral("INSERT INTO Virman (naz1, Iznos, ok) VALUES ('prazan', 0, 1)"));
        {
            FrmVirman w;
            QVERIFY(w.ucitan());
            QVERIFY(w.lista()->isEmptySet());
            QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Virman")).toInt(), 0);
            QVERIFY(grid::state().AktivniGrid && grid::state().AktivniGrid->grdTabela() == w.grid());
            w.tabovi()->setCurrentIndex(FrmVirman::TabStampa);
            QCOMPARE(w.lblSelekt()->text(), QStringLiteral("nema obeleženih virmana"));
            QVERIFY(w.optStampa(0)->isChecked());
            QVERIFY(!w.optStampa(1)->isEnabled());
            // The first visit writes Epson 0 and leaves the buttons; the next hides them.
            QCOMPARE(core::IniPodesavanje("GET", "Virman", "Epson"), QStringLiteral("0"));
            QVERIFY(!w.cmdEpson()->isHidden());
            w.tabovi()->setCurrentIndex(FrmVirman::TabTabela);
            w.tabovi()->setCurrentIndex(FrmVirman::TabStampa);
            QVERIFY(w.cmdEpson()->isHidden());
            w.close();
        }
        QVERIFY(!grid::state().AktivniGrid);
        // Two orders of no amount stay.
        c.execute(QStringLiteral("INSERT INTO Virman (naz1, Iznos, ok) VALUES ('a', 0, 1)"));
        c.execute(QStringLiteral("INSERT INTO Virman (naz1, Iznos, ok) VALUES ('b', 0, 1)"));
        FrmVirman w2;
        QCOMPARE(w2.lista()->recordCount(), 2);
    }

    // The modeless window is left from the keyboard (Esc, wherever the focus
    // is in it) and by its own button.
    void zatvaranje_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<int>("kako");   // 0 Esc in the list, 1 Esc in a detail box, 2 "Zatvori"
        for (Engine e : test::engines())
            for (int k = 0; k < 3; ++k)
                QTest::newRow(qPrintable(test::engineName(e) + QStringLiteral("/%1").arg(k))) << e << k;
    }
    void zatvaranje()
    {
        QFETCH(Engine, engine);
        QFETCH(int, kako);
        if (!otvori(engine))
            return;
        upisiNaloge(m_db->conn(), 2);
        QPointer<FrmVirman> w = FrmVirman::Prikaz(nullptr);
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(!w->cmdZatvori()->isHidden());
        if (kako == 2) {
            QTest::mouseClick(w->cmdZatvori(), Qt::LeftButton);
        } else {
            QWidget *fokus = w->grid();
            if (kako == 1) {
                w->tabovi()->setCurrentIndex(FrmVirman::TabDetalji);
                fokus = w->tabovi()->currentWidget()->findChild<QLineEdit *>();
                QVERIFY(fokus);
            }
            QTest::keyClick(fokus, Qt::Key_Escape);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(!w);
        QCOMPARE(m_db->conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Virman")).toInt(), 2);
    }

    // Marking walks down the list; new orders with and without copying.
    // Each column of the list is at least as wide as its caption and as the
    // widest value the orders hold there (a creditor's name runs to 35
    // characters): nothing of an order is cut in the list.
    void koloneDrzeSadrzaj_data() { test::addEngineRows(); }
    void koloneDrzeSadrzaj()
    {
        QFETCH(Engine, engine);
        if (!otvori(engine))
            return;
        auto &c = m_db->conn();
        upisiNaloge(c, 3);
        c.execute(QStringLiteral("UPDATE Virman SET naz1 = 'POREZI I DOPRINOSI ZA NOVOZAPOSLENE', "
                                 "opis1 = 'obracun za 11.2024 - doprinos PIO' WHERE ID = (SELECT MIN(ID) FROM Virman)"));
        FrmVirman w;
        QVERIFY(w.ucitan());
        w.show();
        QTest::qWait(20);
        auto *g = w.grid();
        const QFontMetrics fm(g->font());
        for (int k = 0; k < g->columnCount(); ++k) {
            const auto *kol = g->column(k);
            if (!kol->isVisible())
                continue;
            int treba = fm.horizontalAdvance(kol->caption());
            for (int r = 0; r < g->rowCount(); ++r)
                treba = std::max(treba, fm.horizontalAdvance(g->cellText(r, k)));
            QVERIFY2(kol->width() >= treba, qPrintable(QStringLiteral("%1: %2 < %3").arg(kol->caption()).arg(kol->width()).arg(treba)));
        }
        test::snimak(w, QStringLiteral("frmVirman-otvoren"));
    }

    void izmene_data() { test::addEngineRows(); }
    void izmene()
    {
        QFETCH(Engine, engine);
        if (!otvori(engine))
            return;
        auto &c = m_db->conn();
        upisiNaloge(c, 3);
        FrmVirman w;
        QVERIFY(w.ucitan());
        QCOMPARE(w.grid()->columnCount(), 12);
        QCOMPARE(w.grid()->column(0)->caption(), QStringLiteral("Za štampu"));
        QVERIFY(w.grid()->column(0)->isCheckBox());
        QCOMPARE(brojOk(c), 3);
        w.Selekt();
        QCOMPARE(brojOk(c), 2);
        QCOMPARE(w.lista()->absolutePosition(), 2);
        w.Selekt();
        w.Selekt();
        QCOMPARE(brojOk(c), 0);
        QCOMPARE(w.lista()->absolutePosition(), 3);   // the last order stays current
        w.Selekt();
        QCOMPARE(brojOk(c), 1);
        QCOMPARE(w.lista()->absolutePosition(), 3);
        w.tabovi()->setCurrentIndex(FrmVirman::TabStampa);
        QCOMPARE(w.lblSelekt()->text(), QStringLiteral("obeleženo 1 virmana - ukupan iznos: 300,00"));

        // Without copying: the payer from the employer, the name cut to its column.
        w.lista()->moveFirst();
        w.NoviVirman();
        QCOMPARE(w.mod(), 0);
        QVERIFY(!w.cmdSelekt()->isEnabled());
        w.txtVirman(14)->setText(QStringLiteral("12,34"));
        w.txtVirman(10)->setText(QStringLiteral("520-0000000000441-13"));
        w.Upisi();
        QCOMPARE(w.mod(), 1);
        auto rs = c.query(QStringLiteral("SELECT vfirma, zr, sediste, ok, dat_up, Iznos, Ziro FROM Virman ORDER BY ID DESC"));
        QCOMPARE(rs->value(0).toString(), core::poslodavac().FirmaNaziv.left(35).trimmed());
        QCOMPARE(rs->value(1).toString(), QStringLiteral("510-0000000000001-37"));
        QCOMPARE(rs->value(2).toString(), QStringLiteral("Podgorica"));
        QVERIFY(rs->value(3).toBool());
        QVERIFY(rs->value(4).isNullOrEmpty());
        QCOMPARE(rs->value(5).toMoney(), iznos("12.34"));
        QCOMPARE(rs->value(6).toString(), QStringLiteral("520-0000000000441-13"));

        // Copying: everything of the current order but ID, mark, date and amount.
        w.lista()->moveFirst();
        w.chkKopiraj()->setChecked(true);
        w.NoviVirman();
        w.Upisi();
        rs = c.query(QStringLiteral("SELECT naz1, opis1, s_poziv2, ok, dat_up, Iznos, ID FROM Virman ORDER BY ID DESC"));
        auto prvi = c.query(QStringLiteral("SELECT naz1, opis1, s_poziv2, ID FROM Virman ORDER BY ID"));
        QCOMPARE(rs->value(0).toString(), prvi->value(0).toString());
        QCOMPARE(rs->value(1).toString(), prvi->value(1).toString());
        QCOMPARE(rs->value(2).toString(), prvi->value(2).toString());
        QVERIFY(rs->value(3).toBool());
        QVERIFY(rs->value(4).isNullOrEmpty());
        QVERIFY(rs->value(5).toMoney().isZero());
        QVERIFY(rs->value(6).toInt() != prvi->value(3).toInt());
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Virman")).toInt(), 5);
    }

    // The paper options come back on the next visit as they were stored;
    // the dot-matrix print through the window writes the marked orders.
    void opcije_data() { test::addEngineRows(); }
    void opcije()
    {
        QFETCH(Engine, engine);
        if (!otvori(engine))
            return;
        upisiNaloge(m_db->conn(), 2);
        for (int v = 0; v < 4; ++v) {
            FrmVirman w;
            w.tabovi()->setCurrentIndex(FrmVirman::TabStampa);
            w.optVelicina(v)->click();
            w.cboLpt()->setCurrentIndex(2);   // the file
            core::DialogScript::start();
            core::DialogScript::enter(3);     // paper prompts, closing message
            w.StampaNaEpson();
            // The closing message names the file written, not a printer.
            QCOMPARE(core::DialogScript::last().prompt,
                     QStringLiteral("Virmani su upisani u fajl %1").arg(QDir::toNativeSeparators(fajlVirmana())));
            core::DialogScript::stop();
            QCOMPARE(core::IniPodesavanje("GET", "Virman", "Velicina"), QString::number(v));
            FrmVirman w2;
            w2.tabovi()->setCurrentIndex(FrmVirman::TabStampa);
            QVERIFY(w2.optVelicina(v)->isChecked());
            QCOMPARE(w2.optPapir(1)->isChecked(), v == 2 || !w.optPapir(0)->isChecked());
            QVERIFY(!w2.cmdEpson()->isHidden());   // shown after a direct print
            QCOMPARE(w2.cboLpt()->currentIndex(), 2);
        }
        QFile f(fajlVirmana());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray sve = f.readAll();
        QVERIFY(sve.contains("=100,00="));
        QVERIFY(sve.contains("=250,50="));
        QVERIFY(sve.contains(QByteArray("Primalac 1 \x96 \xD0ur\xF0" "evi\xE6")));

        // Layout boxes: a box that is no whole number saves nothing.
        FrmVirman w;
        w.boxRasporeda(QStringLiteral("Red31"))->setText(QStringLiteral("7"));
        w.boxRasporeda(QStringLiteral("RedIzn"))->setText(QStringLiteral("pet"));
        core::DialogScript::start();
        core::DialogScript::enter();
        w.ZapamtiPodesavanje();
        core::DialogScript::stop();
        QCOMPARE(core::IniPodesavanje("GET", "Virman", "Red31"), QString());
        QCOMPARE(w.raspored().red31, qint16(4));
        w.boxRasporeda(QStringLiteral("RedIzn"))->setText(QStringLiteral("60"));
        w.chkEject()->setChecked(true);
        w.ZapamtiPodesavanje();
        QCOMPARE(core::IniPodesavanje("GET", "Virman", "Red31"), QStringLiteral("7"));
        QCOMPARE(core::IniPodesavanje("GET", "Virman", "Eject"), QStringLiteral("1"));
        w.VratiNaOsnovno();
        QCOMPARE(w.raspored().red31, qint16(4));
        QCOMPARE(w.boxRasporeda(QStringLiteral("Red31"))->text(), QStringLiteral("4"));
        QCOMPARE(core::IniPodesavanje("GET", "Virman", "Red31"), QStringLiteral("7"));
    }

    // The e-banking file through the window: a warning for the order
    // without a date, the path with one ".xml", the marked orders only.
    void izvoz_data() { test::addEngineRows(); }
    void izvoz()
    {
        QFETCH(Engine, engine);
        if (!otvori(engine))
            return;
        auto &c = m_db->conn();
        upisiNaloge(c, 4);
        c.execute(QStringLiteral("UPDATE Virman SET ok = 0 WHERE Iznos > 200 AND Iznos < 300"));
        QFile t(m_data.filePath(QStringLiteral("pmtorderrq.tmpl")));
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("<?xml version=\"1.0\"?><pmtorderrq><pmtorder><companyinfo><name/><city/></companyinfo>"
                "<trnamt/><dtdue/><urgency>ACH</urgency></pmtorder></pmtorderrq>");
        t.close();
        FrmVirman w;
        w.lista()->moveLast();
        const QString put = m_data.filePath(QStringLiteral("Nalozi 15.03"));
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::Yes);    // export the order without a date
        core::DialogScript::text(put);
        core::DialogScript::answer(core::Odgovor::Cancel); // do not start the client
        w.IzvozNaloga();
        const auto zapisi = core::DialogScript::records();
        core::DialogScript::stop();
        QCOMPARE(zapisi.size(), 3);
        QVERIFY(zapisi.at(0).prompt.contains(QStringLiteral("1 od 3")));
        QCOMPARE(zapisi.at(1).prompt, QStringLiteral("Unesite tačnu pitanju fajla za izvoz naloga"));
        QVERIFY(zapisi.at(2).prompt.startsWith(QStringLiteral("Završen izvoz naloga. Izvezeno 3 naloga.")));
        QCOMPARE(w.lista()->absolutePosition(), 1);
        QFile f(put + QStringLiteral(".xml"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QXmlStreamReader r(f.readAll());
        QStringList iznosi;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == QLatin1String("trnamt"))
                iznosi << r.readElementText();
        }
        QVERIFY(!r.hasError());
        QCOMPARE(iznosi, (QStringList{"100.00", "300.00", "450.50"}));

        // Declining the warning writes nothing.
        QFile::remove(put + QStringLiteral(".xml"));
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::No);
        w.IzvozNaloga();
        core::DialogScript::stop();
        QVERIFY(!QFile::exists(put + QStringLiteral(".xml")));
    }

    // Orders whose account fails the check stop the export each time it is
    // asked for, named; a path typed the Windows way is written under the
    // data root; a missing bank client is named with its file.
    void izvozRacuniIPutanja_data() { test::addEngineRows(); }
    void izvozRacuniIPutanja()
    {
        QFETCH(Engine, engine);
        if (!otvori(engine))
            return;
        auto &c = m_db->conn();
        upisiNaloge(c, 2);
        // A seeded surtax account of the old layout and a bank without an account.
        c.execute(QStringLiteral("UPDATE Virman SET Ziro = '55700-840-9-8009', Naz1 = 'Prirez Podgorica', dat_up = ? "
                                 "WHERE Iznos < 200"),
                  {QDate(2024, 12, 5)});
        c.execute(QStringLiteral("UPDATE Virman SET Ziro = '', Naz1 = 'Erste banka' WHERE Iznos > 200"));
        const qint64 prirez = c.scalar(QStringLiteral("SELECT ID FROM Virman WHERE Iznos < 200")).toInt();
        const qint64 banka = c.scalar(QStringLiteral("SELECT ID FROM Virman WHERE Iznos > 200")).toInt();
        QFile t(m_data.filePath(QStringLiteral("pmtorderrq.tmpl")));
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("<?xml version=\"1.0\"?><pmtorderrq><pmtorder><payeeaccountinfo><acctid/></payeeaccountinfo>"
                "<trnamt/></pmtorder></pmtorderrq>");
        t.close();
        const QString root = kovra::paths::root();
        QVERIFY(QDir(root).mkpath(QStringLiteral("Izvoz")));
        const QString upisano = QStringLiteral("C:\\Izvoz\\Nalozi 15.03");
        const QString fajl = root + QStringLiteral("/Izvoz/Nalozi 15.03.xml");
        QFile::remove(fajl);   // the file of the other engine's row
        FrmVirman w;
        for (int put = 0; put < 2; ++put) {
            core::DialogScript::start();
            core::DialogScript::text(upisano);
            core::DialogScript::answer(core::Odgovor::OK);
            w.IzvozNaloga();
            const auto zapisi = core::DialogScript::records();
            core::DialogScript::stop();
            QCOMPARE(zapisi.size(), 2);
            const QString p = zapisi.at(1).prompt;
            QVERIFY2(p.contains(QStringLiteral("Nalog %1 (Prirez Podgorica, 100,00): račun primaoca \"55700-840-9-8009\" "
                                               "nije u obliku 3-13-2").arg(prirez)),
                     qPrintable(p));
            QVERIFY2(p.contains(QStringLiteral("Nalog %1 (Erste banka, 250,50): račun primaoca nije upisan").arg(banka)),
                     qPrintable(p));
            QVERIFY(p.endsWith(QStringLiteral("Nalozi nisu izvezeni.")));
            QVERIFY(!QFile::exists(fajl));
        }
        QVERIFY(QDir::current().entryList({QStringLiteral("C:*")}).isEmpty());

        // Mended accounts: the file lies where the typed path maps; the bank's
        // program is not there and its file is named.
        c.execute(QStringLiteral("UPDATE Virman SET Ziro = '520-441-13'"));
        FrmVirman ispravljen;
        core::DialogScript::start();
        core::DialogScript::text(upisano);
        core::DialogScript::answer(core::Odgovor::OK);
        core::DialogScript::answer(core::Odgovor::OK);
        ispravljen.IzvozNaloga();
        const auto zapisi = core::DialogScript::records();
        core::DialogScript::stop();
        QVERIFY2(zapisi.size() == 3, qPrintable(zapisi.isEmpty() ? QString() : zapisi.last().prompt));
        QVERIFY2(zapisi.at(1).prompt.endsWith(QStringLiteral("Fajl: ") + QDir::toNativeSeparators(fajl)),
                 qPrintable(zapisi.at(1).prompt));
        QVERIFY(QFile::exists(fajl));
        QVERIFY2(zapisi.at(2).prompt.startsWith(QStringLiteral("Program banke nije pronađen: ") +
                                                QDir::toNativeSeparators(m_data.filePath(QStringLiteral("fxClient.exe")))),
                 qPrintable(zapisi.at(2).prompt));
        QFile f(fajl);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().count("<acctid>520-0000000000441-13</acctid>"), 2);
    }

    // The three form layouts on their papers, as PDF: one form a sheet,
    // three a sheet, two a sheet.
    void obrasci_data()
    {
        QTest::addColumn<bool>("pojedinacni");
        QTest::addColumn<int>("velicina");
        QTest::addColumn<QString>("ime");
        QTest::addColumn<int>("strana");
        // Page sizes in points (1/72 inch): form size 8 x 4 inches; A4 is
        // 210 x 297 mm = 595.28 x 841.89; the tabulator page is 8 inches wide.
        QTest::addColumn<QSizeF>("stranica");
        QTest::newRow("Virmani") << true << 0 << QStringLiteral("Virmani") << 4 << QSizeF(576, 288);
        QTest::newRow("Virmani1 A4") << false << 3 << QStringLiteral("Virmani1") << 2
                                     << QSizeF(210 / 25.4 * 72, 297 / 25.4 * 72);
        QTest::newRow("Virmani1 tabulir") << false << 1 << QStringLiteral("Virmani1-tabulir") << 2 << QSizeF(576, 0);
        QTest::newRow("VirmaniLaser") << false << 2 << QStringLiteral("VirmaniLaser") << 2
                                      << QSizeF(210 / 25.4 * 72, 297 / 25.4 * 72);
    }
    void obrasci()
    {
        QFETCH(bool, pojedinacni);
        QFETCH(int, velicina);
        QFETCH(QString, ime);
        QFETCH(int, strana);
        QFETCH(QSizeF, stranica);
        if (!otvori(Engine::Sqlite))
            return;
        upisiNaloge(m_db->conn(), 4);
        // The payer's second line (its branch and seat, 60 characters) is
        // wider than its field: printed whole at a smaller size, never cut.
        m_db->conn().execute(QStringLiteral("UPDATE Virman SET vFirma1 = 'Građevinsko preduzeće Test d.o.o.', "
                                            "sediste = 'Podgorica, ogranak Nikšić'"));
        FrmVirman w;
        w.tabovi()->setCurrentIndex(FrmVirman::TabStampa);
        w.optVelicina(velicina)->click();
        w.optPapir(pojedinacni ? 0 : 1)->click();
        const QString pdf = uPdf(w, ime);
        QVERIFY(QFile::exists(pdf));
        QCOMPARE(::strana(pdf), strana);
        const QSizeF naStrani = ::velicinaStrane(pdf);
        QCOMPARE(qRound(naStrani.width()), qRound(stranica.width()));
        if (stranica.height() > 0)
            QCOMPARE(qRound(naStrani.height()), qRound(stranica.height()));
        const QString tekst = test::pdfText(pdf);
        const QString prosto = QString(tekst).simplified();
        QVERIFY2(prosto.contains(QStringLiteral("Građevinsko preduzeće Test d.o.o., Podgorica, ogranak Nikšić")),
                 qPrintable(tekst));
        QVERIFY(!tekst.contains(QChar(0x2026)));   // no line cut short
        test::sacuvajZaPregled(pdf);
        QVERIFY2(tekst.contains(QStringLiteral("NALOG ZA PRENOS")), qPrintable(tekst));
        QVERIFY(tekst.contains(QStringLiteral("450,50")));
        QVERIFY(tekst.contains(QStringLiteral("Primalac 4 – Đurđević & sin")));
        QVERIFY(tekst.contains(QStringLiteral("( broj računa poverioca )")));
        QVERIFY(tekst.contains(QStringLiteral("520-0000000000441-13")));
        // "Jedan virman": the current order only.
        w.lista()->moveLast();
        w.optStampa(0)->click();
        const QString jedan = uPdf(w, ime + QStringLiteral("-jedan"));
        QCOMPARE(::strana(jedan), 1);
        QVERIFY(test::pdfText(jedan).contains(QStringLiteral("450,50")));
        QVERIFY(!test::pdfText(jedan).contains(QStringLiteral("100,00")));
    }

    // The tape of the marked orders, painted on a PDF.
    void traka()
    {
        if (!otvori(Engine::Sqlite))
            return;
        upisiNaloge(m_db->conn(), 3);
        const QString pdf = m_data.filePath(QStringLiteral("traka.pdf"));
        payordersServisi().uredjajTrake = [pdf] { return std::make_unique<QPdfWriter>(pdf); };
        FrmVirman w;
        w.lista()->moveLast();
        w.Traka();
        QCOMPARE(w.lista()->absolutePosition(), 3);
        const QString t = test::pdfText(pdf);
        QVERIFY2(t.contains(QStringLiteral("650,50")), qPrintable(t));
        QVERIFY(t.contains(QStringLiteral("======================")));
        test::sacuvajZaPregled(pdf);
    }

    // The main window's command: yes regenerates the orders of the run and
    // opens the window; no opens it on the orders as they are.
    void meni_data() { test::addEngineRows(); }
    void meni()
    {
        QFETCH(Engine, engine);
        if (!otvori(engine))
            return;
        auto &c = m_db->conn();
        c.execute(QStringLiteral("UPDATE Doprinosi SET ziro_rac = '520-0000000000441-13'"));
        c.execute(QStringLiteral("INSERT INTO Virman (naz1, Iznos, ok) VALUES ('stari', 5, 1)"));
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::No);
        QPointer<FrmVirman> w = VirmaniIzMenija(nullptr, PayrollFixture::closedRun);
        QVERIFY(w);
        QCOMPARE(w->lista()->recordCount(), 1);
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::Yes);
        core::DialogScript::enter();   // the warning, when there is one
        QPointer<FrmVirman> w2 = VirmaniIzMenija(nullptr, PayrollFixture::closedRun);
        core::DialogScript::stop();
        QVERIFY(w2);
        QVERIFY(w2->isVisible());
        const int n = int(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Virman")).toInt());
        QVERIFY(n > 1);
        QCOMPARE(w2->lista()->recordCount(), n);
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Virman WHERE naz1 = 'stari'")).toInt(), 0);
        QVERIFY(!VirmaniIzMenija(nullptr, 0));

        // Pictures of the four pages.
        w2->resize(1150, 620);
        w2->tabovi()->setCurrentIndex(FrmVirman::TabTabela);
        test::snimak(*w2, QStringLiteral("frmVirman-tabela"));
        for (auto [tab, ime] : {std::pair{FrmVirman::TabDetalji, "frmVirman-detalji"},
                                std::pair{FrmVirman::TabStampa, "frmVirman-stampa"},
                                std::pair{FrmVirman::TabPodesavanje, "frmVirman-podesavanje"}}) {
            w2->tabovi()->setCurrentIndex(tab);
            test::snimak(*w2, QString::fromLatin1(ime));
        }
        delete w;
        delete w2;
    }

    // Orders kept from an earlier making say which run they are of and
    // when they were made, and warn when that run changed after them or
    // is open; a recapitulation taken from the return warns when the lines
    // changed after the return was filled.
    void zastarjeli_data() { test::addEngineRows(); }
    void zastarjeli()
    {
        QFETCH(Engine, engine);
        if (!otvori(engine))
            return;
        auto &c = m_db->conn();
        c.execute(QStringLiteral("UPDATE Doprinosi SET ziro_rac = '520-0000000000441-13'"));
        const int otvoren = PayrollFixture::openRun, zakljucen = PayrollFixture::closedRun;
        const auto napravi = [&](int broj, bool da) -> QPointer<FrmVirman> {
            core::DialogScript::start();
            core::DialogScript::answer(da ? core::Odgovor::Yes : core::Odgovor::No);
            core::DialogScript::enter(3);   // the warning, when there is one
            QPointer<FrmVirman> w = VirmaniIzMenija(nullptr, broj);
            core::DialogScript::stop();
            return w;
        };
        const auto zbir = [&] { return c.scalar(QStringLiteral("SELECT SUM(Iznos) FROM Virman")).toString(); };
        // Made from the closed run: named, no warning.
        QPointer<FrmVirman> w = napravi(zakljucen, true);
        QVERIFY(w);
        QString t = w->lblIzvor()->text();
        QVERIFY2(w->lblIzvor()->isVisibleTo(w) && t.startsWith(QStringLiteral("Virmani obračuna %1 (").arg(zakljucen)),
                 qPrintable(t));
        QVERIFY2(t.contains(QStringLiteral(", napravljeni %1").arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy.")))),
                 qPrintable(t));
        QVERIFY2(!t.contains(QStringLiteral("izmijenjen")) && !t.contains(QStringLiteral("nije zaključen")), qPrintable(t));
        delete w;
        // Reopened since: shown with "Ne", warned.
        c.execute(QStringLiteral("UPDATE Obracun0 SET Zakljucen = 0 WHERE Broj = ?"), {zakljucen});
        w = napravi(zakljucen, false);
        t = w->lblIzvor()->text();
        QVERIFY2(t.contains(QStringLiteral("Obračun nije zaključen")), qPrintable(t));
        QVERIFY2(!t.contains(QStringLiteral("izmijenjen")), qPrintable(t));
        delete w;
        c.execute(QStringLiteral("UPDATE Obracun0 SET Zakljucen = 1 WHERE Broj = ?"), {zakljucen});

        // Made from the open run, then a line corrected; "Ne" keeps the old
        // orders and says they no longer match.
        w = napravi(otvoren, true);
        t = w->lblIzvor()->text();
        QVERIFY2(t.startsWith(QStringLiteral("Virmani obračuna %1 (").arg(otvoren)), qPrintable(t));
        QVERIFY2(t.contains(QStringLiteral("Obračun nije zaključen")), qPrintable(t));
        QVERIFY2(!t.contains(QStringLiteral("izmijenjen")), qPrintable(t));
        delete w;
        const QString prije = zbir();
        c.execute(QStringLiteral("UPDATE Obracun SET Porez = Porez - 2.14 WHERE Broj = ? AND Radnik = '0001'"), {otvoren});
        w = napravi(otvoren, false);
        t = w->lblIzvor()->text();
        QVERIFY2(t.contains(QStringLiteral("Obračun je izmijenjen poslije pravljenja virmana")), qPrintable(t));
        QCOMPARE(zbir(), prije);
        delete w;
        // Made again: they match.
        w = napravi(otvoren, true);
        t = w->lblIzvor()->text();
        QVERIFY2(!t.contains(QStringLiteral("izmijenjen")), qPrintable(t));
        QVERIFY(zbir() != prije);
        delete w;
        // Another run's orders made since: these are that run's.
        w = napravi(zakljucen, true);
        QVERIFY2(w->lblIzvor()->text().startsWith(QStringLiteral("Virmani obračuna %1 (").arg(zakljucen)),
                 qPrintable(w->lblIzvor()->text()));
        delete w;
    }

    // The recapitulation taken from the return (the default mode) follows
    // the return; the lines edited after the return was filled, it says
    // that the return is older than the lines, until the return is filled
    // again.
    void rekapitulacijaIzStarogObrasca_data() { test::addEngineRows(); }
    void rekapitulacijaIzStarogObrasca()
    {
        QFETCH(Engine, engine);
        if (!otvori(engine))
            return;
        auto &c = m_db->conn();
        core::opcije().bRekapitulacijaIzIOPPDa = true;
        const int broj = PayrollFixture::openRun;
        calc::engine().setTekuciObracun(broj, QStringLiteral("2024"), QStringLiteral("11"));
        calc::engine().UcitajStope();
        const recap::RekapObracun o{broj, QStringLiteral("2024"), QStringLiteral("11")};
        QVERIFY(recap::rezimIoppd(o, recap::RekapOpcije::izPodesavanja()));
        const auto popuni = [&] {
            returns::PopuniIOPPD(c, QStringLiteral("2024"), QStringLiteral("11"), false, broj, returns::pravilaPrograma());
        };
        // What the recapitulation window said.
        const auto rekapitulacija = [&] {
            core::DialogScript::start();
            core::DialogScript::enter(3);
            recap::PrikaziRekapitulaciju(o);
            QStringList rekao;
            for (const auto &r : core::DialogScript::records())
                rekao << r.prompt;
            core::DialogScript::stop();
            for (QWidget *p : QApplication::topLevelWidgets())
                if (qobject_cast<reports::FrmIzvestaji *>(p))
                    p->deleteLater();
            QCoreApplication::processEvents();
            return rekao.join(QLatin1Char('\n'));
        };
        const QString starije = QStringLiteral("mijenjane poslije popune obrasca IOPPD");
        popuni();
        QString t = rekapitulacija();
        QVERIFY2(!t.contains(starije), qPrintable(t));
        c.execute(QStringLiteral("UPDATE Obracun SET Porez = Porez - 2.14 WHERE Broj = ? AND Radnik = '0001'"), {broj});
        t = rekapitulacija();
        QVERIFY2(t.contains(QStringLiteral("Stavke obračuna %1 su ").arg(broj) + starije), qPrintable(t));
        popuni();
        t = rekapitulacija();
        QVERIFY2(!t.contains(starije), qPrintable(t));
    }
};

QTEST_MAIN(TstVirman)
#include "tst_virman.moc"
