// The employer window "Osnovni podaci o poslodavcu - firma": its boxes
// bound to the Firma row, "&Upis" saving and reloading the record,
// "&Odustani" on an empty table, the help of "&Pomoc (F1)" and the F1 key;
// the boxes show a long address, an account and a bank's name whole, and
// the window holds them on a 1366x768 screen.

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
    void boxesShowTheirValuesWhole();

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

void TstEmployer::boxesShowTheirValuesWhole()
{
    auto db = test::PayrollFixture::createBlank(test::Engine::Sqlite);
    QVERIFY(db);
    core::state().plateConn = std::make_unique<db::Connection>();
    core::state().plateConn->open(db->connectionText());
    companies::FrmFirma w;
    QVERIFY(w.OtvoriFirmu());
    // Values as long as a clerk's commonly are (the address 40 characters).
    const QList<QPair<QString, QString>> vrednosti = {
        {QStringLiteral("Adresa"), QStringLiteral("Bulevar Svetog Petra Cetinjskog 130/II-5")},
        {QStringLiteral("ZiroRacun"), QStringLiteral("510-0000000012345-67")},
        {QStringLiteral("ZiroRacun2"), QStringLiteral("535-0000000098765-43")},
        {QStringLiteral("Banka"), QStringLiteral("Crnogorska komercijalna banka")},
        {QStringLiteral("Banka2"), QStringLiteral("Crnogorska komercijalna banka")},
        {QStringLiteral("PIBRadnika"), QStringLiteral("0101980210018")},
        {QStringLiteral("email"), QStringLiteral("racunovodstvo@primorka.me")},
    };
    for (const auto &v : vrednosti) {
        QVERIFY2(w.polje(v.first), qPrintable(v.first));
        w.polje(v.first)->setText(v.second);
    }
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // At the least size its layout allows.
    w.resize(w.minimumSizeHint());
    QCoreApplication::processEvents();
    test::snimak(w, QStringLiteral("frmFirmaDugiPodaci"));
    for (const auto &v : vrednosti) {
        QLineEdit *e = w.polje(v.first);
        // With the cursor after the last character the box scrolls its text
        // when it does not hold it all: the cursor then stands left of where
        // the whole text ends.
        e->setCursorPosition(e->text().size());
        e->setCursorPosition(0);
        e->setCursorPosition(e->text().size());
        const int kraj = e->fontMetrics().horizontalAdvance(e->text());
        QVERIFY2(e->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() >= kraj,
                 qPrintable(QStringLiteral("%1: %2 px shown of %3").arg(v.first).arg(e->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x()).arg(kraj)));
    }
    // The whole window fits a 1366x768 screen.
    QVERIFY2(w.minimumSizeHint().width() <= 1366 && w.minimumSizeHint().height() <= 768,
             qPrintable(QStringLiteral("%1x%2").arg(w.minimumSizeHint().width()).arg(w.minimumSizeHint().height())));
}

QTEST_MAIN(TstEmployer)
#include "tst_employer.moc"
