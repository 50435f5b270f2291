// The find window over the recordsets a calling window offers, both
// engines: text by beginning, by containing and as typed (an apostrophe and
// Montenegrin letters matched literally), dates found on the day and found
// next on or after it, whole numbers and amounts with a decimal comma, a
// text that does not fit the type treated as not found, the filter and the
// caller's initial filter put back.

#include "PayrollFixture.h"
#include "RegistryTestSupport.h"
#include "TestDb.h"

#include "core/CoreState.h"
#include "grid/clsGrid.h"
#include "registry/FrmTrazenje.h"
#include "registry/RegistryState.h"
#include "platform/db/Connection.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kovra;

namespace {
QString radnik(const db::RecordsetPtr &rs)
{
    return rs->value(QStringLiteral("Radnik")).toString();
}
} // namespace

class TstFind : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    db::RecordsetPtr m_rs;
    QWidget m_forma;

    bool priprema(test::Engine engine)
    {
        m_db = test::PayrollFixture::create(engine);
        if (!m_db)
            return false;
        test::postaviPlateKonekciju(*m_db);
        auto &c = m_db->conn();
        c.execute("INSERT INTO Radnik (Radnik, Prezime, Plata, DatumZaposlenja, staz_god) VALUES ('0005', ?, 800.5, ?, 7)",
                  {QStringLiteral("O'Brajen"), QDate(2023, 6, 1)});
        c.execute("INSERT INTO Radnik (Radnik, Prezime, Plata, DatumZaposlenja, staz_god) VALUES ('0006', ?, 0, ?, 3)",
                  {QStringLiteral("Žižić"), QDate(2019, 1, 1)});
        c.execute("UPDATE Radnik SET DatumZaposlenja = ? WHERE Radnik = '0002'", {QDate(2021, 5, 10)});
        c.execute("UPDATE Radnik SET DatumZaposlenja = ? WHERE Radnik = '0003'", {QDate(2022, 1, 1)});
        m_rs = db::Recordset::create();
        m_rs->open(QStringLiteral("SELECT * FROM Radnik ORDER BY Radnik"), core::plateConn());
        m_forma.setProperty("rs1", QVariant::fromValue(m_rs));
        return true;
    }
    void polje(registry::FrmTrazenje &f, const char *ime)
    {
        f.Kljuc(QString::fromLatin1(ime));
        QCOMPARE(f.cboFind()->currentText(), QString::fromLatin1(ime));
    }

private Q_SLOTS:
    void init() { registry::resetState(); }
    void cleanup()
    {
        m_rs.reset();
        m_db.reset();
        core::resetState();
    }

    void text_data() { test::addEngineRows(); }
    void text()
    {
        QFETCH(test::Engine, engine);
        if (!priprema(engine))
            return;
        registry::FrmTrazenje f;
        QVERIFY(f.pripremi(&m_forma));
        QCOMPARE(f.windowTitle(), QStringLiteral("Trazenje"));
        // No "Artikal" here: the first field offered is chosen.
        QCOMPARE(f.cboFind()->currentText(), QStringLiteral("Radnik"));
        QVERIFY(f.cboFind()->findText(QStringLiteral("Koeficijent")) < 0);   // single: not offered
        polje(f, "Prezime");
        struct Slucaj {
            const char *tekst, *radnik;
        };
        for (const Slucaj &s : {Slucaj{"pe", "0001"}, Slucaj{"o'b", "0005"}, Slucaj{"*ak", "0003"},
                                Slucaj{"R*ć", "0004"}, Slucaj{"žiž", "0006"}}) {
            f.txtFind()->setText(QString::fromUtf8(s.tekst));
            f.Find();
            QVERIFY2(f.cmdFindNext()->isVisibleTo(&f), s.tekst);
            QCOMPARE(radnik(m_rs), QString::fromLatin1(s.radnik));
        }
        // No match: back where it stood, the buttons hidden.
        f.txtFind()->setText(QStringLiteral("x'y"));
        f.Find();
        QCOMPARE(radnik(m_rs), QStringLiteral("0006"));
        QVERIFY(!f.cmdFindNext()->isVisibleTo(&f));
        QCOMPARE(m_db->conn().scalar("SELECT COUNT(*) FROM Radnik").toInt(), 6);
        f.adjustSize();
        test::snimak(f, QStringLiteral("frmTrazenje"));
    }

    void datesNumbersAmounts_data() { test::addEngineRows(); }
    void datesNumbersAmounts()
    {
        QFETCH(test::Engine, engine);
        if (!priprema(engine))
            return;
        registry::FrmTrazenje f;
        QVERIFY(f.pripremi(&m_forma));
        polje(f, "DatumZaposlenja");
        f.txtFind()->setText(QStringLiteral("10.5.2021"));
        f.Find();
        QCOMPARE(radnik(m_rs), QStringLiteral("0002"));
        // Find next: on or after the day, from the row after the current one.
        f.FindNext();
        QCOMPARE(radnik(m_rs), QStringLiteral("0003"));
        f.txtFind()->setText(QStringLiteral("11.5.2021"));
        f.Find();   // only that day: none, the row stays
        QCOMPARE(radnik(m_rs), QStringLiteral("0003"));
        f.txtFind()->setText(QStringLiteral("nije datum"));
        f.Find();
        QCOMPARE(radnik(m_rs), QStringLiteral("0003"));

        polje(f, "staz_god");
        f.txtFind()->setText(QStringLiteral("7"));
        f.Find();
        QCOMPARE(radnik(m_rs), QStringLiteral("0005"));
        f.txtFind()->setText(QStringLiteral("sedam"));
        f.Find();
        QCOMPARE(radnik(m_rs), QStringLiteral("0005"));

        polje(f, "Plata");
        f.txtFind()->setText(QStringLiteral("800,5"));
        f.Find();
        QCOMPARE(radnik(m_rs), QStringLiteral("0005"));
        f.txtFind()->setText(QStringLiteral("1500,00"));
        f.FindNext();
        QCOMPARE(radnik(m_rs), QStringLiteral("0003"));
    }

    void filter_data() { test::addEngineRows(); }
    void filter()
    {
        QFETCH(test::Engine, engine);
        if (!priprema(engine))
            return;
        m_rs->setFilter(QStringLiteral("Plata >= 800"));
        QCOMPARE(m_rs->recordCount(), 4);
        registry::FrmTrazenje f;
        QVERIFY(f.pripremi(&m_forma));
        polje(f, "Prezime");
        f.txtFind()->setText(QStringLiteral("*ović"));
        f.Filter();
        // The criterion alone: Petrović, Vuković, Radović.
        QCOMPARE(m_rs->recordCount(), 3);
        f.UkloniFilter();
        QCOMPARE(m_rs->recordCount(), 4);
        f.UkloniFilter(Qt::ShiftModifier);
        QCOMPARE(m_rs->recordCount(), 6);
        // Incremental mode: each change searches on from the next row.
        f.promeniMod();
        QVERIFY(f.inkrementalno());
        QVERIFY(!f.cmdFind()->isVisibleTo(&f));
        m_rs->setSort(QString());
        m_rs->moveFirst();
        f.txtFind()->setText(QStringLiteral("P"));
        QCOMPARE(radnik(m_rs), QStringLiteral("0001"));
        f.txtFind()->setText(QStringLiteral("*"));
        QCOMPARE(radnik(m_rs), QStringLiteral("0002"));
    }
};

QTEST_MAIN(TstFind)
#include "tst_find.moc"
