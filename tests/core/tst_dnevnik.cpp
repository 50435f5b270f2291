// The program's one audit writer: every entry names the company and year of
// the open payroll database (or those the caller names), on both engines;
// an entry neither the trail nor the audit log took goes to the error log.
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Dnevnik.h"
#include "core/ErrorReport.h"
#include "core/Options.h"
#include "core/Startup.h"
#include "platform/paths/Paths.h"
#include "platform/security/Security.h"
#include "platform/security/UserStore.h"
#include "TestDb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra::core;
using kovra::test::Engine;
using kovra::test::TestDb;

namespace {
QString procitaj(const QString &put)
{
    QFile f(put);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

class TestDnevnik : public QObject {
    Q_OBJECT
    QTemporaryDir m_program;
    QTemporaryDir m_data;

private Q_SLOTS:
    void initTestCase() { kovra::paths::setProgramFolderOverride(m_program.path()); }
    void cleanupTestCase() { kovra::paths::setProgramFolderOverride({}); }
    void init()
    {
        resetState();
        resetujOpcije();
        state().PutanjaPodataka = m_data.path();
        QFile::remove(fajlGresaka());
        DialogScript::start();
    }
    void cleanup()
    {
        sigurnost().SigurnostDnevnik.reset();
        DialogScript::stop();
        resetState();
    }

    void firmaIGodina_data()
    {
        kovra::test::addEngineColumn();
        QTest::addColumn<bool>("otvorena");   // a payroll database is open
        QTest::addColumn<QString>("sifra");   // given by the caller
        QTest::addColumn<QString>("godina");
        QTest::addColumn<QString>("rezultat");
        for (Engine e : kovra::test::engines()) {
            kovra::test::newEngineRow("open company", e) << true << QString() << QString()
                                                           << QStringLiteral("firma NK, godina 2025: obračun 4");
            kovra::test::newEngineRow("another company named", e)
                << true << QStringLiteral("PR") << QStringLiteral("2026") << QStringLiteral("firma PR, godina 2026: obračun 4");
            kovra::test::newEngineRow("nothing open, company named", e)
                << false << QStringLiteral("PR") << QStringLiteral("2026") << QStringLiteral("firma PR, godina 2026: obračun 4");
            // The chooser's last company is no open database: the login's
            // and the user store's entries name none.
            kovra::test::newEngineRow("nothing open", e) << false << QString() << QString() << QStringLiteral("obračun 4");
            // Opened through the database chooser: no book year, and an
            // employer record without its code yet. The database names it.
            kovra::test::newEngineRow("open database without code or year", e)
                << true << QStringLiteral("-") << QString() << QStringLiteral("baza /podaci/probna.mdb: obračun 4");
        }
    }
    void firmaIGodina()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, otvorena);
        QFETCH(QString, sifra);
        QFETCH(QString, godina);
        QFETCH(QString, rezultat);
        auto db = TestDb::create(engine);
        if (!db)
            return;
        auto store = std::make_shared<kovra::security::UserStore>(&db->conn());
        store->ensureTables();
        auto &d = sigurnost().SigurnostDnevnik;
        d = std::make_unique<kovra::security::Audit>();
        d->FileHeader = QStringLiteral("kovra");
        d->FileName = m_data.filePath(QStringLiteral("kovra.log"));
        d->setStore(store);
        d->setUser(QStringLiteral("operater"));
        const bool bezSifre = sifra == QStringLiteral("-");
        if (bezSifre)
            sifra.clear();
        poslodavac().FirmaSifraKnj = bezSifre ? QString() : QStringLiteral("NK");
        poslodavac().RadnaGodina = bezSifre ? QString() : QStringLiteral("2025 ");
        state().TekucaBaza = QStringLiteral("/podaci/probna.mdb");
        if (otvorena) {
            state().plateConn = std::make_unique<kovra::db::Connection>();
            state().plateConn->open(db->connectionText());
        }
        zapisiUDnevnik(QStringLiteral("Brisanje obracuna"), QStringLiteral("obračun 4"), sifra, godina);
        QCOMPARE(store->auditEntries().last(), QStringLiteral("operater|Brisanje obracuna|") + rezultat);
        QVERIFY(procitaj(d->FileName).contains(QStringLiteral("operater\tBrisanje obracuna\t") + rezultat));
        // Written: nothing for the error log.
        QVERIFY(!QFile::exists(fajlGresaka()));
    }

    // Neither the trail nor the audit log takes the entry: it is not lost,
    // and the caller (whose work has committed) is not stopped.
    void nijeUpisanoIdeUDnevnikGresaka()
    {
        auto &d = sigurnost().SigurnostDnevnik;
        d = std::make_unique<kovra::security::Audit>();
        d->FileName = m_data.filePath(QStringLiteral("nema/folder/kovra.log"));
        zapisiUDnevnik(QStringLiteral("Brisanje obracuna"), QStringLiteral("obračun 4"), QStringLiteral("NK"),
                       QStringLiteral("2025"));
        const QString greske = procitaj(fajlGresaka());
        QVERIFY2(greske.contains(QStringLiteral("Brisanje obracuna")), qPrintable(greske));
        QVERIFY(greske.contains(QStringLiteral("firma NK, godina 2025: obračun 4")));
    }

    // Tests and the composition root may take the entries themselves.
    void presretanje()
    {
        QStringList upisi;
        presretacDnevnika() = [&](const QString &dogadjaj, const QString &tekst) { upisi << dogadjaj + QLatin1Char('|') + tekst; };
        zapisiUDnevnik(QStringLiteral("Prepis kredita u arhivu"), QStringLiteral("kredit 2"), QStringLiteral("NK"),
                       QStringLiteral("2025"));
        QCOMPARE(upisi, QStringList{QStringLiteral("Prepis kredita u arhivu|firma NK, godina 2025: kredit 2")});
        presretacDnevnika() = nullptr;
    }
};

QTEST_MAIN(TestDnevnik)
#include "tst_dnevnik.moc"
