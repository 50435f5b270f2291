// The employer window "Osnovni podaci o poslodavcu - firma": its boxes
// bound to the Firma row, "&Upis" saving and reloading the record,
// "&Odustani" on an empty table, the help of "&Pomoc (F1)" and the F1 key.

#include "PayrollFixture.h"
#include "Pregled.h"
#include "TestDb.h"

#include "companies/Employer.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "platform/db/Connection.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra;
using core::DialogScript;
namespace Odgovor = core::Odgovor;

class TstEmployer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void saveAndReload_data() { test::addEngineRows(); }
    void saveAndReload();
    void cancelOnEmptyTable_data() { test::addEngineRows(); }
    void cancelOnEmptyTable();
    void help();

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

void TstEmployer::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("KOVRA_HOME", m_home->path().toUtf8());
    core::resetState();
    core::resetujOpcije();
    DialogScript::start();
}

void TstEmployer::cleanup()
{
    DialogScript::stop();
    companies::FrmFirma::testSkripta() = nullptr;
    core::resetState();
}

void TstEmployer::saveAndReload()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::createBlank(engine);
    if (!db)
        return;
    core::state().plateConn = std::make_unique<db::Connection>();
    core::state().plateConn->open(db->connectionText());
    core::poslodavac().RadnaGodina = QStringLiteral("2025");
    bool prikazan = false;
    companies::FrmFirma::testSkripta() = [&](companies::FrmFirma &w) {
        prikazan = true;
        QCOMPARE(w.polje(QStringLiteral("Firma"))->text(), QStringLiteral("Naziv firme"));
        // A box is limited to its column's width.
        QCOMPARE(w.polje(QStringLiteral("PIB"))->maxLength(), 13);
        w.polje(QStringLiteral("Firma"))->setText(QStringLiteral("Primer d.o.o."));
        w.polje(QStringLiteral("Mesto"))->setText(QStringLiteral("Bar"));
        w.polje(QStringLiteral("Sifra"))->setText(QStringLiteral("01"));
        w.cmdUpis()->click();
        QCOMPARE(w.result(), int(QDialog::Accepted));
    };
    companies::FrmFirma::Prikaz();
    QVERIFY(prikazan);
    QCOMPARE(db->conn().scalar(QStringLiteral("SELECT Firma FROM Firma")).toString(), QStringLiteral("Primer d.o.o."));
    QCOMPARE(core::poslodavac().FirmaNaziv, QStringLiteral("Primer d.o.o."));
    QCOMPARE(core::poslodavac().FirmaNaslov, QStringLiteral("Primer d.o.o. - Bar 01 / 2025"));
    QVERIFY(DialogScript::records().isEmpty());
}

void TstEmployer::cancelOnEmptyTable()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::createBlank(engine);
    if (!db)
        return;
    db->conn().execute(QStringLiteral("DELETE FROM Firma"));
    core::state().plateConn = std::make_unique<db::Connection>();
    core::state().plateConn->open(db->connectionText());
    companies::FrmFirma::testSkripta() = [&](companies::FrmFirma &w) {
        w.polje(QStringLiteral("Firma"))->setText(QStringLiteral("Ne pamti se"));
        w.cmdOdustani()->click();
        QCOMPARE(w.result(), int(QDialog::Rejected));
    };
    companies::FrmFirma::Prikaz();
    QCOMPARE(db->conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Firma")).toInt(), 1);
    QCOMPARE(db->conn().scalar(QStringLiteral("SELECT Firma FROM Firma")).toString(), QStringLiteral(" "));
}

void TstEmployer::help()
{
    auto db = test::PayrollFixture::createBlank(test::Engine::Sqlite);
    QVERIFY(db);
    core::state().plateConn = std::make_unique<db::Connection>();
    core::state().plateConn->open(db->connectionText());
    companies::FrmFirma w;
    QVERIFY(w.OtvoriFirmu());
    QCOMPARE(w.cmdPomoc()->text(), QStringLiteral("&Pomoc (F1)"));
    QCOMPARE(w.cmdPomoc()->toolTip(), QStringLiteral("Prikaz pomoci za popunjavanje forme"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    test::snimak(w, QStringLiteral("frmFirma"));
    // The button and the F1 key show the same help; the window stays.
    DialogScript::answer(Odgovor::OK, 2);
    w.cmdPomoc()->click();
    w.polje(QStringLiteral("Mesto"))->setFocus();
    QTest::keyClick(&w, Qt::Key_F1);
    QCOMPARE(DialogScript::records().size(), 2);
    for (const auto &r : DialogScript::records()) {
        QCOMPARE(r.prompt, companies::FrmFirma::tekstPomoci());
        QCOMPARE(r.style & 0xF0, core::Stil::Information);
    }
    QVERIFY(companies::FrmFirma::tekstPomoci().contains(QStringLiteral("Sifra poslovnice PU")));
    QVERIFY(w.isVisible());
}

QTEST_MAIN(TstEmployer)
#include "tst_employer.moc"
