// Opening the books on both engines of the system database: the register
// brought up to date, the company list filtered by the user's companies,
// the chooser and its refusals, a company registered with its databases, a
// new business year copied and emptied, the register editor carrying a row
// into the year database, and the connection texts of the path.

#include "PayrollFixture.h"
#include "Pregled.h"
#include "TestDb.h"

#include "companies/Books.h"
#include "companies/FrmBackup.h"
#include "companies/FrmKnj.h"
#include "platform/datagrid/DataGrid.h"
#include "companies/FrmKorisnici.h"
#include "companies/NewCompany.h"
#include "companies/NewYear.h"
#include "companies/SystemDatabase.h"
#include "companies/schema/SystemDatabase.h"
#include "companies/WorkingDatabase.h"
#include "core/CoreState.h"
#include "core/DatabaseChooser.h"
#include "core/DbUtil.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "core/PravoNaBazu.h"
#include "core/ServerDialogs.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "mainwin/MainWindow.h"
#include "mainwin/RunState.h"
#include "calc/Engine.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/Paths.h"
#include "platform/security/SecretStore.h"

#include <QLabel>
#include <QProcess>
#include "platform/security/Security.h"
#include "platform/security/UserStore.h"
#include "reports/FrmIzvestaji.h"
#include "reports/ReportsState.h"
#include "platform/report/PageModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QCryptographicHash>
#include <QRadioButton>
#include <QtTest>
#include <quazip.h>

using namespace kovra;
using core::DialogScript;
using kovra::Value;
namespace Odgovor = core::Odgovor;

namespace {

const QString GET = QStringLiteral("GET");
const QString WRITE = QStringLiteral("WRITE");

class Odgovara : public security::Prompter {
public:
    explicit Odgovara(security::Credentials c) : m_c(std::move(c)) {}
    std::optional<NewAdmin> askFirstAdministrator(const QString &, const QString &, const QString &) override { return {}; }
    std::optional<security::Credentials> askLogin(const QString &, const QString &, const QString &) override { return m_c; }

private:
    security::Credentials m_c;
};

QString lok(const QString &sekcija, const char *kljuc)
{
    return core::LokalniIni(GET, sekcija, QLatin1String(kljuc)).trimmed();
}

} // namespace

class TstBooks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void connectionPattern_data();
    void connectionPattern();
    void registerUpgrade_data() { test::addEngineRows(); }
    void backupAndRestoreOnlyHerCompanies_data() { test::addEngineRows(); }
    void backupAndRestoreOnlyHerCompanies();
    void registerUpgrade();
    void chooserFilteredByUser_data() { test::addEngineRows(); }
    void chooserFilteredByUser();
    void chooserRefusesInactiveYear_data() { test::addEngineRows(); }
    void chooserRefusesInactiveYear();
    void chooserOffersTypedNewYear_data() { test::addEngineRows(); }
    void chooserOffersTypedNewYear();
    void fixedCompany_data() { test::addEngineRows(); }
    void fixedCompany();
    void newCompany_data() { test::addEngineRows(); }
    void newCompany();
    void newCompanyCancelledRegistersNothing_data() { test::addEngineRows(); }
    void newCompanyCancelledRegistersNothing();
    void newCompanyTakenCodeSaysWhy_data();
    void newCompanyTakenCodeSaysWhy();
    void newCompanyFailingCopyLeavesNoRows_data() { test::addEngineRows(); }
    void newCompanyKeepsTypedPayrollDatabase_data() { test::addEngineRows(); }
    void newCompanyKeepsTypedPayrollDatabase();
    void newCompanyFailingCopyLeavesNoRows();
    void newYear_data() { test::addEngineRows(); }
    void newYear();
    void newYearFailureRegistersNothing_data() { test::addEngineRows(); }
    void newYearFailureRegistersNothing();
    void newYearLeftoversNeverReachTheRetry_data() { test::addEngineRows(); }
    void newYearLeftoversNeverReachTheRetry();
    void registerEditor_data() { test::addEngineRows(); }
    void limitedUserReachesOnlyAllowedCompanies_data() { test::addEngineRows(); }
    void limitedUserReachesOnlyAllowedCompanies();
    void savedReportOnlyForItsCompany_data() { test::addEngineRows(); }
    void savedReportOnlyForItsCompany();
    void rightsRefuseEveryDoor_data();
    void rightsRefuseEveryDoor();
    void newYearEmptiesTablesNamedLikeKeywords_data() { test::addEngineRows(); }
    void newYearEmptiesTablesNamedLikeKeywords();
    void newCompanyFailingEmployerRowLeavesNoFile_data() { test::addEngineRows(); }
    void newCompanyFailingEmployerRowLeavesNoFile();
    void registerEditor();
    void openChosenDatabase();
    void loginFailureOpensBooksOnce_data() { test::addEngineRows(); }
    void loginFailureOpensBooksOnce();
    void menuOpensChosenYear();
    void helpers();
    void systemConnectionText();

private:
    bool sistem(test::Engine e);
    void firma(const QString &sifra, const QString &naziv, bool aktivna = true);
    void godina(const QString &sifra, const QString &god, const QString &baza, bool aktivna = true);
    QString godisnjaBaza(const QString &rel, bool saTabelamaPaketa = true);
    void prijavi(const QString &ime, bool f12);
    // Companies A ("TUDJA FIRMA A") and AB ("Njena firma AB") with their
    // 2024 databases, registered; the databases' paths (A's, AB's).
    std::pair<QString, QString> firmeAiAB();
    QString home(const QString &rel) const { return QDir(m_home->path()).filePath(rel); }
    db::Connection &sys() { return m_sys->conn(); }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<test::TestDb> m_sys;
    std::unique_ptr<test::TestDb> m_blank;
    std::shared_ptr<security::UserStore> m_store;
};

void TstBooks::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("KOVRA_HOME", m_home->path().toUtf8());
    core::resetState();
    core::resetujOpcije();
    security::setSecretStore(std::make_shared<security::MemorySecretStore>());
    QDir().mkpath(home(QStringLiteral("vudiri")));
    core::state().PutanjaPodataka = home(QStringLiteral("vudiri"));
    // The blank payroll database of the data folder.
    m_blank = test::PayrollFixture::createBlank(test::Engine::Sqlite);
    QVERIFY(m_blank);
    m_blank->conn().close();
    QVERIFY(QFile::copy(m_blank->filePath(), home(QStringLiteral("vudiri/PlataBlanko.mdb"))));
    DialogScript::start();
}

void TstBooks::cleanup()
{
    DialogScript::stop();
    companies::FrmKnj::testSkripta() = nullptr;
    companies::FrmKorisnici::testSkripta() = nullptr;
    core::sigurnost().SigurnostKorisnici.reset();
    core::sigurnost().SigurnostDnevnik.reset();
    m_store.reset();
    security::setSecretStore(nullptr);
    core::resetState();
    m_sys.reset();
}

bool TstBooks::sistem(test::Engine e)
{
    m_sys = test::TestDb::create(e);
    if (!m_sys)
        return false;
    companies::createBlankSystem(sys());
    const QString sek = QStringLiteral("KovraBaza");
    if (e == test::Engine::Sqlite) {
        core::IniPodesavanje(WRITE, sek, QStringLiteral("SisBaza"), Value(m_sys->filePath()));
    } else {
        QString host = qEnvironmentVariable("KOVRA_TEST_PG_HOST");
        if (!qEnvironmentVariableIsEmpty("KOVRA_TEST_PG_PORT"))
            host += QLatin1Char(',') + qEnvironmentVariable("KOVRA_TEST_PG_PORT");
        QString user = qEnvironmentVariable("KOVRA_TEST_PG_USER");
        if (user.isEmpty())
            user = QStringLiteral("kovra");
        core::IniPodesavanje(WRITE, sek, QStringLiteral("SisBaza"), Value(host + QStringLiteral(";Initial Catalog=") + m_sys->databaseName()));
        core::IniPodesavanje(WRITE, sek, QStringLiteral("KonekcijaSql"),
                             Value(QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;User ID=") + user));
    }
    companies::sistemskaKonekcija();
    // The audit trail and the users live in the system database.
    m_store = std::make_shared<security::UserStore>(&sys());
    auto &sig = core::sigurnost();
    sig.SigurnostDnevnik = std::make_unique<security::Audit>();
    sig.SigurnostDnevnik->setStore(m_store);
    sig.SigurnostDnevnik->setUser(QStringLiteral("ana"));
    sig.SigurnostDnevnik->FileName = home(QStringLiteral("kovra.log"));
    return true;
}

void TstBooks::firma(const QString &sifra, const QString &naziv, bool aktivna)
{
    sys().execute(QStringLiteral("INSERT INTO Firma (Sifra, Firma, Mesto, PIB, Aktivno, Konfiguracija) VALUES (?, ?, ?, ?, ?, 'zeb')"),
                  {Value(sifra), Value(naziv), Value(QStringLiteral("Bar")), Value(QStringLiteral("02000001")), Value(aktivna)});
}

void TstBooks::godina(const QString &sifra, const QString &god, const QString &baza, bool aktivna)
{
    sys().execute(QStringLiteral("INSERT INTO Godine (FirmaId, Sifra, Godina, Baza, Aktivno) SELECT Id, Sifra, ?, ?, ? FROM Firma WHERE Sifra = ?"),
                  {Value(god), Value(baza), Value(aktivna), Value(sifra)});
}

// A year database: the blank payroll database plus a few of the suite's
// movement and counter tables.
QString TstBooks::godisnjaBaza(const QString &rel, bool saTabelamaPaketa)
{
    const QString put = home(rel);
    QDir().mkpath(QFileInfo(put).absolutePath());
    if (!QFile::copy(m_blank->filePath(), put))
        return {};
    if (saTabelamaPaketa) {
        db::Connection c;
        c.open(companies::jetKonekcija(put));
        c.execute(QStringLiteral("CREATE TABLE Robno (Broj INTEGER)"));
        c.execute(QStringLiteral("INSERT INTO Robno VALUES (1)"));
        c.execute(QStringLiteral("CREATE TABLE Stanje (Artikal VARCHAR(10), Zalihe DOUBLE, Vrednost DOUBLE, NabavnaVrednost DOUBLE)"));
        c.execute(QStringLiteral("INSERT INTO Stanje VALUES ('A', 5, 10, 8)"));
        c.execute(QStringLiteral("CREATE TABLE Racuni (Broj INTEGER, Datum DATETIME)"));
        c.execute(QStringLiteral("INSERT INTO Racuni VALUES (?, ?)"), {Value(1), Value(QDate(2024, 6, 1))});
        c.execute(QStringLiteral("INSERT INTO Racuni VALUES (?, ?)"), {Value(2), Value(QDate(2025, 1, 3))});
        c.execute(QStringLiteral("INSERT INTO Racuni VALUES (?, ?)"), {Value(3), Value::null()});
        c.execute(QStringLiteral("CREATE TABLE Autoinc (Tabela VARCHAR(20), Brojac INTEGER)"));
        c.execute(QStringLiteral("INSERT INTO Autoinc VALUES ('Artikli', 40), ('Racuni', 7)"));
        c.close();
    }
    return put;
}

std::pair<QString, QString> TstBooks::firmeAiAB()
{
    const QString ab = godisnjaBaza(QStringLiteral("vudiri/2024/AB2024.mdb"), false);
    const QString a = godisnjaBaza(QStringLiteral("vudiri/2024/A2024.mdb"), false);
    firma(QStringLiteral("A"), QStringLiteral("TUDJA FIRMA A"));
    firma(QStringLiteral("AB"), QStringLiteral("Njena firma AB"));
    godina(QStringLiteral("A"), QStringLiteral("2024"), a);
    godina(QStringLiteral("AB"), QStringLiteral("2024"), ab);
    return {a, ab};
}

void TstBooks::prijavi(const QString &ime, bool f12)
{
    const int id = m_store->addUser(ime, QStringLiteral("lozinka-123"), false);
    if (f12)
        m_store->setRight(id, QStringLiteral("F12"), 2);
    auto u = std::make_unique<security::Users>(std::make_shared<Odgovara>(security::Credentials{ime, QStringLiteral("lozinka-123")}));
    u->setConnectString(m_sys->connectionText());
    QVERIFY(u->Login());
    core::sigurnost().SigurnostKorisnici = std::move(u);
}

void TstBooks::connectionPattern_data()
{
    QTest::addColumn<QString>("obrazac");
    QTest::addColumn<QString>("baza");
    QTest::addColumn<QString>("tekst");
    QTest::addColumn<QString>("lozinka");
    QTest::newRow("keywords in other case, bare name")
        << QStringLiteral("Provider=SQLOLEDB.1;user id=ana;PASSWD=a=b;c") << QStringLiteral("plate")
        << QStringLiteral("Provider=SQLOLEDB.1;User ID=ana;Data Source=srv,5432;Initial Catalog=plate") << QStringLiteral("a=b");
    QTest::newRow("server in the name")
        << QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI") << QStringLiteral("db.firma.me;Initial Catalog=ab2024")
        << QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=db.firma.me;Initial Catalog=ab2024") << QString();
    QTest::newRow("unknown keys dropped, values quoted")
        << QStringLiteral("Provider=SQLOLEDB.1;Data Source=evil;User ID=a;b;Extra=1") << QStringLiteral("x;y")
        << QStringLiteral("Provider=SQLOLEDB.1;User ID=a;Data Source=srv,5432;Initial Catalog=\"x;y\"") << QString();
}

void TstBooks::connectionPattern()
{
    QFETCH(QString, obrazac);
    QFETCH(QString, baza);
    QFETCH(QString, tekst);
    QFETCH(QString, lozinka);
    core::serverStanje().SqlServerBaze = QStringLiteral("srv,5432");
    const auto k = companies::serverskaKonekcija(obrazac, baza);
    QCOMPARE(k.tekst, tekst);
    QCOMPARE(k.lozinka, lozinka);
    QVERIFY(!k.tekst.contains(QStringLiteral("PASS"), Qt::CaseInsensitive));
}

void TstBooks::registerUpgrade()
{
    QFETCH(test::Engine, engine);
    m_sys = test::TestDb::create(engine);
    if (!m_sys)
        return;
    // A register of the oldest layout.
    sys().execute(QStringLiteral("CREATE TABLE Firma (Id INTEGER PRIMARY KEY, Sifra VARCHAR(20), Firma VARCHAR(150), Baza VARCHAR(250))"));
    sys().execute(QStringLiteral("CREATE TABLE Godine (Id INTEGER PRIMARY KEY, Sifra VARCHAR(20), Godina CHAR(4), Baza VARCHAR(250))"));
    sys().execute(QStringLiteral("INSERT INTO Firma VALUES (1, 'AB', 'Primer', 'x.mdb')"));
    sys().execute(QStringLiteral("INSERT INTO Godine VALUES (1, 'AB', '2024', 'x.mdb')"));
    companies::azurirajRegistar(sys());
    auto f = sys().query(QStringLiteral("SELECT * FROM Firma"));
    for (const char *k : {"Aktivno", "ZiroRacun1", "Banka3", "Opstina", "Direktor", "PIBRadnika", "email", "Konfiguracija",
                          "Registracija", "DatumRegistracije", "BazaPlate"})
        QVERIFY2(f->fieldIndex(QLatin1String(k)) >= 0, k);
    QVERIFY(f->value(QStringLiteral("Aktivno")).toBool());
    QCOMPARE(f->value(QStringLiteral("Konfiguracija")).toString(), QStringLiteral("zeb"));
    auto g = sys().query(QStringLiteral("SELECT * FROM Godine"));
    QVERIFY(g->value(QStringLiteral("Aktivno")).toBool());
    QVERIFY(g->fieldIndex(QStringLiteral("Konekcija")) >= 0);
    // Up to date: nothing more to do.
    companies::azurirajRegistar(sys());
}

void TstBooks::chooserFilteredByUser()
{
    QFETCH(test::Engine, engine);
    if (!sistem(engine))
        return;
    const QString a1 = godisnjaBaza(QStringLiteral("vudiri/2024/A12024.mdb"));
    firma(QStringLiteral("A1"), QStringLiteral("Alfa"));
    firma(QStringLiteral("B2"), QStringLiteral("Beta"));
    firma(QStringLiteral("C3"), QStringLiteral("Gama"), false);
    godina(QStringLiteral("A1"), QStringLiteral("2024"), a1);
    godina(QStringLiteral("B2"), QStringLiteral("2024"), home(QStringLiteral("vudiri/2024/B22024.mdb")));
    prijavi(QStringLiteral("ana"), false);
    const QString id = QString::number(core::sigurnost().SigurnostKorisnici->IdKorisnika());
    sys().execute(QStringLiteral("INSERT INTO secUsersFirma (UserId, FirmaSifra) VALUES (?, 'A1'), (?, 'C3')"), {Value(id), Value(id)});
    // Another user's row does not restrict ana.
    sys().execute(QStringLiteral("INSERT INTO secUsersFirma (UserId, FirmaSifra) VALUES ('999', 'B2')"));

    QStringList vidljive;
    companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &w) {
        auto l = w.lista();
        for (l->moveFirst(); !l->eof(); l->moveNext())
            vidljive << l->value(QStringLiteral("Sifra")).toString();
        // A code that is not in the list: "Izbor" off, "Novi korisnik" on.
        w.txtKnj()->setText(QStringLiteral("B2"));
        QVERIFY(!w.cmdOk()->isEnabled());
        QVERIFY(w.cmdNovi()->isEnabled());
        // The beginning of a code finds the company; its years are those of the whole code.
        w.txtKnj()->setText(QStringLiteral("A"));
        QVERIFY(w.cmdOk()->isEnabled());
        QCOMPARE(w.lista()->value(QStringLiteral("Sifra")).toString(), QStringLiteral("A1"));
        w.txtKnj()->setText(QStringLiteral("A1"));
        QCOMPARE(w.godine(), QStringList{QStringLiteral("2024")});
        w.txtGodina()->setText(QStringLiteral("2024"));
        test::snimak(w, QStringLiteral("frmKnj"));
        w.cmdOk()->click();
    };
    bool izabrano = false;
    QVERIFY(companies::OtvoriKnj(&izabrano));
    QVERIFY(izabrano);
    QCOMPARE(vidljive, QStringList{QStringLiteral("A1")});     // C3 is archived
    QCOMPARE(core::poslodavac().FirmaNaziv, QStringLiteral("Alfa"));
    QCOMPARE(core::poslodavac().FirmaSifraKnj, QStringLiteral("A1"));
    QCOMPARE(core::poslodavac().RadnaGodina, QStringLiteral("2024"));
    QCOMPARE(core::poslodavac().FirmaNaslov, QStringLiteral("Alfa - Bar A1 / 2024"));
    const QString konf = QStringLiteral("KovraBaza");
    QCOMPARE(lok(konf, "ImeBaze"), a1);
    QCOMPARE(lok(konf, "Knj"), QStringLiteral("A1"));
    QCOMPARE(lok(konf, "Godina"), QStringLiteral("2024"));
    QCOMPARE(lok(konf, "TipKonekcije"), QStringLiteral("JET"));
    QVERIFY(!core::state().sysConn || !core::state().sysConn->isOpen());

    // Without rows of her own every active company is listed.
    sys().execute(QStringLiteral("DELETE FROM secUsersFirma WHERE UserId = ?"), {Value(id)});
    vidljive.clear();
    companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &w) {
        auto l = w.lista();
        for (l->moveFirst(); !l->eof(); l->moveNext())
            vidljive << l->value(QStringLiteral("Sifra")).toString();
        // The preselected code is the one remembered.
        QCOMPARE(w.txtKnj()->text(), QStringLiteral("A1"));
        w.promeniSve();
        QCOMPARE(w.lista()->recordCount(), 3);
        // The flag reads as a yes or a no on every engine, never "true" or "1".
        auto *aktivno = w.grid()->columnByField(QStringLiteral("Aktivno"));
        QVERIFY(aktivno && aktivno->isVisible());
        QStringList flag;
        for (int r = 0; r < w.grid()->rowCount(); ++r)
            flag << w.grid()->cellText(r, aktivno->index());
        QCOMPARE(flag, (QStringList{QStringLiteral("Da"), QStringLiteral("Da"), QStringLiteral("Ne")}));
        w.cmdCancel()->click();
    };
    QVERIFY(companies::OtvoriKnj(&izabrano));
    QVERIFY(!izabrano);
    QCOMPARE(vidljive, (QStringList{QStringLiteral("A1"), QStringLiteral("B2")}));
    QCOMPARE(lok(konf, "Knj"), QStringLiteral("A1"));    // the remembered company again
}

void TstBooks::chooserRefusesInactiveYear()
{
    QFETCH(test::Engine, engine);
    if (!sistem(engine))
        return;
    firma(QStringLiteral("A1"), QStringLiteral("Alfa"));
    sys().execute(QStringLiteral("UPDATE Firma SET Baza = 'vlastita.mdb'"));
    godina(QStringLiteral("A1"), QStringLiteral("2023"), QStringLiteral("stara.mdb"), false);
    companies::FrmKnj w;
    int prolaz = 0;
    companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &f) {
        ++prolaz;
        f.txtKnj()->setText(QStringLiteral("A1"));
        QVERIFY(f.godine().isEmpty());     // the archived year is not listed
        f.txtGodina()->setText(QStringLiteral("2023"));
        DialogScript::answer(Odgovor::OK);
        f.cmdOk()->click();
        QVERIFY(!f.OK);
        QVERIFY(f.cmdGodina()->isEnabled());
        QVERIFY(f.listaPrikazana());
        test::snimak(f, QStringLiteral("frmKnj-lista"));
        QVERIFY(DialogScript::last().prompt.startsWith(QStringLiteral("Godina nije otvorena")));
        QCOMPARE(core::poslodavac().RadnaGodina, QStringLiteral("2023"));
        // 2002 is taken for any company, with the company's own database.
        f.txtGodina()->setText(QStringLiteral("2002"));
        f.cmdOk()->click();
        QVERIFY(f.OK);
        QCOMPARE(core::state().TekucaBaza, QStringLiteral("vlastita.mdb"));
    };
    core::poslodavac().RadnaGodina = QStringLiteral("2020");
    w.Prikaz({QStringLiteral("SELECT * FROM Firma ORDER BY Sifra"), {}}, QString());
    QCOMPARE(prolaz, 1);
    QVERIFY(w.OK);

    // A register without Godine: made and seeded with 2014 once.
    sys().execute(QStringLiteral("DROP TABLE Godine"));
    core::poslodavac().RadnaGodina = QStringLiteral("2020");
    companies::FrmKnj w2;
    companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &f) {
        f.txtKnj()->setText(QStringLiteral("A1"));
        QCOMPARE(f.godine(), QStringList{QStringLiteral("2014")});
        f.cmdCancel()->click();
    };
    w2.Prikaz({QStringLiteral("SELECT * FROM Firma ORDER BY Sifra"), {}}, QStringLiteral("A1"));
    QVERIFY(!w2.OK);
    QCOMPARE(core::poslodavac().RadnaGodina, QStringLiteral("2020"));     // put back
    QCOMPARE(sys().scalar(QStringLiteral("SELECT COUNT(*) FROM Godine")).toInt(), 1);
}

// A typed year without a book enables "Otvori Godinu" at once and says so
// beside it, the lower part shown, the focus left in the year box; a year
// with a book, or no company found, leaves the button greyed and says nothing.
// A year suggested by the main window is in the year box when it opens.
void TstBooks::chooserOffersTypedNewYear()
{
    QFETCH(test::Engine, engine);
    if (!sistem(engine))
        return;
    firma(QStringLiteral("A1"), QStringLiteral("Alfa"));
    godina(QStringLiteral("A1"), QStringLiteral("2026"), QStringLiteral("a2026.mdb"));
    companies::FrmKnj w;
    int prolaz = 0;
    companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &f) {
        ++prolaz;
        QCOMPARE(f.txtGodina()->text(), QStringLiteral("2027"));
        f.txtKnj()->setText(QStringLiteral("A1"));
        QCOMPARE(f.godine(), QStringList{QStringLiteral("2026")});
        QVERIFY(f.cmdGodina()->isEnabled());
        QVERIFY(f.listaPrikazana());
        QCOMPARE(f.lblGodina()->text(),
                 QStringLiteral("Godina 2027 nema bazu podataka: otvorite je dugmetom „Otvori Godinu“."));
        f.txtGodina()->setText(QStringLiteral("2026"));
        QVERIFY(!f.cmdGodina()->isEnabled());
        QVERIFY(f.lblGodina()->text().isEmpty());
        // Typed digit by digit: only a whole year is looked at.
        f.txtGodina()->setText(QStringLiteral("202"));
        QVERIFY(!f.cmdGodina()->isEnabled());
        f.txtGodina()->setText(QStringLiteral("2028"));
        QVERIFY(f.cmdGodina()->isEnabled());
        QVERIFY(f.lblGodina()->text().startsWith(QStringLiteral("Godina 2028 ")));
        // No company found: nothing to open a year of.
        f.txtKnj()->setText(QStringLiteral("ZZ"));
        QVERIFY(!f.cmdGodina()->isEnabled());
        QVERIFY(f.lblGodina()->text().isEmpty());
        f.txtKnj()->setText(QStringLiteral("A1"));
        f.resize(1366, 768);
        test::snimak(f, QStringLiteral("frmKnj-novaGodina"));
        f.cmdCancel()->click();
    };
    companies::FrmKnj::predloziGodinu(QStringLiteral("2027"));
    w.Prikaz({QStringLiteral("SELECT * FROM Firma ORDER BY Sifra"), {}}, QStringLiteral("A1"));
    QCOMPARE(prolaz, 1);
    // The suggestion is used once: the next showing has the calendar year.
    companies::FrmKnj w2;
    companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &f) {
        QCOMPARE(f.txtGodina()->text(), QString::number(QDate::currentDate().year()));
        f.cmdCancel()->click();
    };
    w2.Prikaz({QStringLiteral("SELECT * FROM Firma ORDER BY Sifra"), {}}, QStringLiteral("A1"));
}

void TstBooks::fixedCompany()
{
    QFETCH(test::Engine, engine);
    if (!sistem(engine))
        return;
    firma(QStringLiteral("A1"), QStringLiteral("Alfa"));
    firma(QStringLiteral("B2"), QStringLiteral("Beta"));
    godina(QStringLiteral("B2"), QStringLiteral("2024"), home(QStringLiteral("vudiri/b.mdb")));
    prijavi(QStringLiteral("vesna"), true);
    core::LokalniIni(WRITE, QStringLiteral("KovraBaza"), QStringLiteral("Knj"), Value(QStringLiteral("B2")));
    core::LokalniIni(WRITE, QStringLiteral("KovraBaza"), QStringLiteral("Godina"), Value(QStringLiteral("2024")));
    bool prikazan = false;
    companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &) { prikazan = true; };
    QVERIFY(companies::OtvoriKnj());
    QVERIFY(!prikazan);                         // no chooser for a bound user
    QCOMPARE(core::poslodavac().FirmaSifraKnj, QStringLiteral("B2"));
    QCOMPARE(core::state().TekucaBaza, home(QStringLiteral("vudiri/b.mdb")));
    // The company remembered last is hers from now on.
    QCOMPARE(lok(QStringLiteral("Kovravesna_Baza"), "KnjFixno"), QStringLiteral("B2"));
}

void TstBooks::newCompany()
{
    QFETCH(test::Engine, engine);
    if (!sistem(engine))
        return;
    firma(QStringLiteral("A1"), QStringLiteral("Alfa"));
    companies::FrmKorisnici::testSkripta() = [](companies::FrmKorisnici &k) {
        QVERIFY(!k.polje(QStringLiteral("Sifra"))->isEnabled());
        k.polje(QStringLiteral("Firma"))->setText(QStringLiteral("Nova  firma   *d.o.o*"));
        k.polje(QStringLiteral("PIB"))->setText(QStringLiteral("02999999"));
        test::snimak(k, QStringLiteral("frmKorisnici-novi"));
        k.cmdUpis()->click();
    };
    companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &w) {
        w.txtKnj()->setText(QStringLiteral("nk"));
        w.txtKnj()->setText(w.txtKnj()->text().toUpper());
        w.txtGodina()->setText(QStringLiteral("2025"));
        QVERIFY(w.cmdNovi()->isEnabled());
        DialogScript::answer(Odgovor::Yes);
        w.cmdNovi()->click();
        QCOMPARE(DialogScript::pending(), 0);
        QVERIFY(w.cmdOk()->isEnabled());
        QCOMPARE(w.godine(), QStringList{QStringLiteral("2025")});
        w.cmdOk()->click();
    };
    bool izabrano = false;
    QVERIFY(companies::OtvoriKnj(&izabrano));
    QVERIFY(izabrano);
    const QString baza = home(QStringLiteral("vudiri/2025/NK2025.mdb"));
    QCOMPARE(core::state().TekucaBaza, baza);
    auto f = sys().query(QStringLiteral("SELECT Firma, Baza, BazaPlate, Aktivno, Konfiguracija FROM Firma WHERE Sifra = 'NK'"));
    QCOMPARE(f->value(0).toString(), QStringLiteral("Nova firma d.o.o"));
    QCOMPARE(f->value(1).toString(), baza);
    QCOMPARE(f->value(2).toString(), baza);
    QVERIFY(f->value(3).toBool());
    QCOMPARE(f->value(4).toString(), QStringLiteral("zeb"));
    QCOMPARE(sys().scalar(QStringLiteral("SELECT Baza FROM Godine WHERE Sifra = 'NK' AND Godina = '2025'")).toString(), baza);
    // The new database is a payroll database whose employer is the company.
    db::Connection c;
    c.open(companies::jetKonekcija(baza));
    QCOMPARE(c.scalar(QStringLiteral("SELECT Firma FROM Firma")).toString(), QStringLiteral("Nova firma d.o.o"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT PIB FROM Firma")).toString(), QStringLiteral("02999999"));
    QVERIFY(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Opstine")).toInt() > 0);
    QVERIFY(m_store->auditEntries().join(QLatin1Char('\n')).contains(QStringLiteral("Nova firma")));
    QVERIFY2(m_store->auditEntries().join(QLatin1Char('\n')).contains(QStringLiteral("firma NK, godina 2025")),
             qPrintable(m_store->auditEntries().join(QLatin1Char('\n'))));
}

// "&Novi korisnik" confirmed, then "Odustani" in "Matični podaci firme":
// nothing of the company stays, neither in the register nor on disk, and
// the same code can be made afterwards.
void TstBooks::newCompanyCancelledRegistersNothing()
{
    QFETCH(test::Engine, engine);
    if (!sistem(engine))
        return;
    firma(QStringLiteral("A1"), QStringLiteral("Alfa"));
    companies::FrmKorisnici::testSkripta() = [](companies::FrmKorisnici &k) {
        k.polje(QStringLiteral("Firma"))->setText(QStringLiteral("Napola"));
        k.cmdOdustani()->click();
    };
    bool novaPonudjena = false;
    companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &w) {
        w.txtKnj()->setText(QStringLiteral("NK"));
        w.txtGodina()->setText(QStringLiteral("2025"));
        DialogScript::answer(Odgovor::Yes);
        w.cmdNovi()->click();
        QCOMPARE(DialogScript::pending(), 0);
        QVERIFY(!w.cmdOk()->isEnabled());
        novaPonudjena = w.cmdNovi()->isEnabled();
        w.cmdCancel()->click();
    };
    companies::OtvoriKnj();
    QVERIFY(novaPonudjena);
    QCOMPARE(sys().scalar(QStringLiteral("SELECT COUNT(*) FROM Firma WHERE Sifra = 'NK' OR Firma = '.'")).toInt(), 0);
    QCOMPARE(sys().scalar(QStringLiteral("SELECT COUNT(*) FROM Godine WHERE Sifra = 'NK'")).toInt(), 0);
    QVERIFY(!QFileInfo::exists(home(QStringLiteral("vudiri/2025/NK2025.mdb"))));
    QCOMPARE(sys().scalar(QStringLiteral("SELECT COUNT(*) FROM Firma")).toInt(), 1);
}

void TstBooks::newCompanyTakenCodeSaysWhy_data()
{
    // The code typed belongs to a company the chooser did not list: one put
    // away as inactive (told so, and where to find it), or one the user may
    // not open (told so, its name kept from her). Nobody is sent to call
    // anyone.
    QTest::addColumn<test::Engine>("engine");
    QTest::addColumn<bool>("ogranicena");
    QTest::addColumn<QString>("kaze");
    for (test::Engine e : test::engines()) {
        test::newEngineRow("inactive company", e) << false << QStringLiteral("označena kao neaktivna");
        test::newEngineRow("company she may not open", e) << true << QStringLiteral("nije među firmama koje smete");
    }
}

void TstBooks::newCompanyTakenCodeSaysWhy()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, ogranicena);
    QFETCH(QString, kaze);
    if (!sistem(engine))
        return;
    firma(QStringLiteral("AB"), QStringLiteral("Njena firma AB"));
    firma(QStringLiteral("TAJNA"), QStringLiteral("Tajna d.o.o."), ogranicena);
    if (ogranicena) {
        prijavi(QStringLiteral("vesna"), false);
        const QString id = QString::number(core::sigurnost().SigurnostKorisnici->IdKorisnika());
        sys().execute(QStringLiteral("INSERT INTO secUsersFirma (UserId, FirmaSifra) VALUES (?, 'AB')"), {Value(id)});
    }
    QString rekao;
    companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &w) {
        w.txtKnj()->setText(QStringLiteral("TAJNA"));
        w.txtGodina()->setText(QStringLiteral("2025"));
        QVERIFY(w.cmdNovi()->isEnabled());
        DialogScript::answer(Odgovor::Yes);
        DialogScript::answer(Odgovor::OK);
        w.cmdNovi()->click();
        QCOMPARE(DialogScript::pending(), 0);
        rekao = DialogScript::last().prompt;
        w.cmdCancel()->click();
    };
    companies::OtvoriKnj();
    QVERIFY2(rekao.contains(kaze), qPrintable(rekao));
    QVERIFY2(!rekao.contains(QStringLiteral("Pozovite")) && !rekao.contains(QStringLiteral("ZEB")), qPrintable(rekao));
    QCOMPARE(rekao.contains(QStringLiteral("Tajna")), !ogranicena);
    QCOMPARE(sys().scalar(QStringLiteral("SELECT COUNT(*) FROM Firma")).toInt(), 2);
}

// A company whose payroll database exists (made at the first start, before
// there was a register) is registered with that database typed in "Baza
// podataka plate": the register and its year name that file, which keeps
// its data; no blank database is made in its place. A file typed there that
// is not one of ours is not taken.
void TstBooks::newCompanyKeepsTypedPayrollDatabase()
{
    QFETCH(test::Engine, engine);
    if (!sistem(engine))
        return;
    // Where a company's databases are is the administrator's to type.
    m_store->addUser(QStringLiteral("sef"), QStringLiteral("lozinka-123"), true);
    auto u = std::make_unique<security::Users>(
        std::make_shared<Odgovara>(security::Credentials{QStringLiteral("sef"), QStringLiteral("lozinka-123")}));
    u->setConnectString(m_sys->connectionText());
    QVERIFY(u->Login());
    QVERIFY(u->isAdministrator());
    core::sigurnost().SigurnostKorisnici = std::move(u);
    const QString knjiga = home(QStringLiteral("knjige/Primer.mdb"));
    const QString tudja = home(QStringLiteral("knjige/Tudja.mdb"));
    QVERIFY(QDir().mkpath(home(QStringLiteral("knjige"))));
    QVERIFY(QFile::copy(m_blank->filePath(), knjiga));
    {
        db::Connection c;
        c.open(companies::jetKonekcija(knjiga));
        c.execute(QStringLiteral("INSERT INTO Rj (Rj, Naziv) VALUES ('009', 'Magacin')"));
        c.close();
        db::Connection t;
        t.createEmbedded(tudja);
        if (!t.isOpen())
            t.open(companies::jetKonekcija(tudja));
        t.execute(QStringLiteral("CREATE TABLE Radnik (Radnik VARCHAR(10))"));
        t.execute(QStringLiteral("CREATE TABLE Obracun0 (Broj INTEGER)"));
        t.execute(QStringLiteral("CREATE TABLE Obracun (Broj INTEGER)"));
        t.close();
    }
    QString upisana;
    companies::FrmKorisnici::testSkripta() = [&](companies::FrmKorisnici &k) {
        k.polje(QStringLiteral("Firma"))->setText(QStringLiteral("Primer d.o.o."));
        k.polje(QStringLiteral("BazaPlate"))->setText(upisana);
        k.cmdUpis()->click();
    };
    companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &w) {
        w.txtGodina()->setText(QStringLiteral("2026"));
        for (const QString &s : {QStringLiteral("PR"), QStringLiteral("TU")}) {
            upisana = s == QLatin1String("PR") ? knjiga : tudja;
            w.txtKnj()->setText(s);
            DialogScript::answer(Odgovor::Yes);
            w.cmdNovi()->click();
        }
        w.cmdCancel()->click();
    };
    companies::OtvoriKnj();
    const auto red = [&](const QString &sifra) {
        auto f = sys().query(QStringLiteral("SELECT f.Baza, f.BazaPlate, g.Baza FROM Firma f JOIN Godine g ON g.Sifra = f.Sifra "
                                            "WHERE f.Sifra = ? AND g.Godina = '2026'"),
                             {Value(sifra)});
        return f->eof() ? QStringList() : QStringList{f->value(0).toString(), f->value(1).toString(), f->value(2).toString()};
    };
    QCOMPARE(red(QStringLiteral("PR")), (QStringList{knjiga, knjiga, knjiga}));
    QVERIFY(!QFileInfo::exists(home(QStringLiteral("vudiri/2026/PR2026.mdb"))));
    db::Connection c;
    c.open(companies::jetKonekcija(knjiga));
    QCOMPARE(c.scalar(QStringLiteral("SELECT Naziv FROM Rj WHERE Rj = '009'")).toString(), QStringLiteral("Magacin"));
    c.close();
    // The foreign file is not the company's book: a blank one is made for it.
    const QString nova = home(QStringLiteral("vudiri/2026/TU2026.mdb"));
    QCOMPARE(red(QStringLiteral("TU")), (QStringList{nova, nova, nova}));
}

void TstBooks::newCompanyFailingCopyLeavesNoRows()
{
    QFETCH(test::Engine, engine);
    if (!sistem(engine))
        return;
    firma(QStringLiteral("A1"), QStringLiteral("Alfa"));
    // A file of that name is never overwritten.
    QDir().mkpath(home(QStringLiteral("vudiri/2025")));
    QFile postoji(home(QStringLiteral("vudiri/2025/NK2025.mdb")));
    QVERIFY(postoji.open(QIODevice::WriteOnly));
    postoji.write("tudji fajl");
    postoji.close();
    companies::FrmKorisnici::testSkripta() = [](companies::FrmKorisnici &k) { k.cmdUpis()->click(); };
    companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &w) {
        w.txtGodina()->setText(QStringLiteral("2025"));
        for (const QString &s : {QStringLiteral("A/B"), QStringLiteral("NK")}) {
            w.txtKnj()->setText(s);
            DialogScript::answer(Odgovor::Yes);
            DialogScript::answer(Odgovor::OK);
            w.cmdNovi()->click();
            QCOMPARE(DialogScript::pending(), 0);
        }
        // An existing code is refused before anything is written.
        w.txtKnj()->setText(QStringLiteral("A1"));
        DialogScript::answer(Odgovor::OK);
        w.noviKorisnik();
        QCOMPARE(DialogScript::last().prompt, QStringLiteral("Šifra knjigovodstva već postoji"));
        w.cmdCancel()->click();
    };
    companies::OtvoriKnj();
    const auto &r = DialogScript::records();
    QVERIFY(std::any_of(r.begin(), r.end(), [](const core::DialogRecord &d) {
        return d.prompt.startsWith(QStringLiteral("Šifra knjigovodstva može da sadrži"));
    }));
    QVERIFY(std::any_of(r.begin(), r.end(), [](const core::DialogRecord &d) {
        return d.prompt.startsWith(QStringLiteral("Baza podataka za novog korisnika nije napravljena"));
    }));
    QCOMPARE(sys().scalar(QStringLiteral("SELECT COUNT(*) FROM Firma")).toInt(), 1);
    QCOMPARE(sys().scalar(QStringLiteral("SELECT COUNT(*) FROM Godine")).toInt(), 0);
    QVERIFY(postoji.open(QIODevice::ReadOnly));
    QCOMPARE(postoji.readAll(), QByteArray("tudji fajl"));
}

void TstBooks::newYear()
{
    QFETCH(test::Engine, engine);
    if (!sistem(engine))
        return;
    const QString stara = godisnjaBaza(QStringLiteral("vudiri/2024/A12024.mdb"));
    const QString starija = godisnjaBaza(QStringLiteral("vudiri/2022/A12022.mdb"), false);
    firma(QStringLiteral("A1"), QStringLiteral("Alfa"));
    godina(QStringLiteral("A1"), QStringLiteral("2022"), starija);
    godina(QStringLiteral("A1"), QStringLiteral("2024"), stara);
    int opstine = 0;
    {
        db::Connection c;
        c.open(companies::jetKonekcija(stara));
        opstine = c.scalar(QStringLiteral("SELECT COUNT(*) FROM Opstine")).toInt();
    }
    QVERIFY(opstine > 0);
    // The file named for its year is proposed under the new year's name.
    const QString nova = home(QStringLiteral("vudiri/2025/A12025.mdb"));
    companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &w) {
        w.txtKnj()->setText(QStringLiteral("A1"));
        w.txtGodina()->setText(QStringLiteral("2025"));
        DialogScript::answer(Odgovor::OK);
        w.cmdOk()->click();
        QVERIFY(w.cmdGodina()->isEnabled());
        DialogScript::answer(Odgovor::Yes);
        DialogScript::text(nova);
        DialogScript::answer(Odgovor::OK);
        w.cmdGodina()->click();
        QCOMPARE(DialogScript::pending(), 0);
        QCOMPARE(w.godine(), (QStringList{QStringLiteral("2025"), QStringLiteral("2024"), QStringLiteral("2022")}));
        w.cmdOk()->click();
        QVERIFY(w.OK);
    };
    QVERIFY(companies::OtvoriKnj());
    // The proposal followed the source folder named after its year.
    const auto &r = DialogScript::records();
    const auto upit = std::find_if(r.begin(), r.end(), [](const core::DialogRecord &d) {
        return d.kind == core::DialogRecord::Kind::InputBox;
    });
    QVERIFY(upit != r.end());
    QCOMPARE(upit->defaultText, nova);
    QCOMPARE(core::state().TekucaBaza, nova);
    db::Connection c;
    c.open(companies::jetKonekcija(nova));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Robno")).toInt(), 0);
    QCOMPARE(c.scalar(QStringLiteral("SELECT Zalihe FROM Stanje")).toDouble(), 0.0);
    auto rac = c.query(QStringLiteral("SELECT Broj FROM Racuni ORDER BY Broj"));
    QList<int> ostali;
    for (; !rac->eof(); rac->moveNext())
        ostali << rac->value(0).toInt();
    QCOMPARE(ostali, (QList<int>{2, 3}));      // the new year's and the undated rows stay
    QCOMPARE(c.scalar(QStringLiteral("SELECT Brojac FROM Autoinc WHERE Tabela = 'Artikli'")).toInt(), 40);
    QCOMPARE(c.scalar(QStringLiteral("SELECT Brojac FROM Autoinc WHERE Tabela = 'Racuni'")).toInt(), 0);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Opstine")).toInt(), opstine);     // code tables kept
    auto g = sys().query(QStringLiteral("SELECT Baza, BazaStara, Aktivno FROM Godine WHERE Sifra = 'A1' AND Godina = '2025'"));
    QCOMPARE(g->value(0).toString(), nova);
    QCOMPARE(g->value(1).toString(), stara);
    QVERIFY(g->value(2).toBool());
    const QString trag = m_store->auditEntries().join(QLatin1Char('\n'));
    QVERIFY2(trag.contains(QStringLiteral("Nova poslovna godina")) && trag.contains(QStringLiteral("Pražnjenje baze")), qPrintable(trag));
    // The source is untouched.
    db::Connection s;
    s.open(companies::jetKonekcija(stara));
    QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM Robno")).toInt(), 1);
}

void TstBooks::newYearFailureRegistersNothing()
{
    QFETCH(test::Engine, engine);
    if (!sistem(engine))
        return;
    const QString stara = godisnjaBaza(QStringLiteral("vudiri/2024/A12024.mdb"), false);
    {
        // A table that must be emptied but cannot be: the counters table
        // without its columns.
        db::Connection c;
        c.open(companies::jetKonekcija(stara));
        c.execute(QStringLiteral("CREATE TABLE Robno (Broj INTEGER)"));
        c.execute(QStringLiteral("INSERT INTO Robno VALUES (1)"));
        c.execute(QStringLiteral("CREATE TABLE Brojac (Naziv VARCHAR(10))"));
    }
    firma(QStringLiteral("A1"), QStringLiteral("Alfa"));
    godina(QStringLiteral("A1"), QStringLiteral("2024"), stara);
    const QString nova = home(QStringLiteral("vudiri/2025/A12024.mdb"));
    companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &w) {
        w.txtKnj()->setText(QStringLiteral("A1"));
        w.txtGodina()->setText(QStringLiteral("2025"));
        DialogScript::text(nova);
        DialogScript::answer(Odgovor::OK);
        QVERIFY(!companies::NovaGodina(w));
        w.cmdCancel()->click();
    };
    companies::OtvoriKnj();
    QVERIFY(!QFileInfo::exists(nova));
    // Nothing of the new year's database stays beside it: no log a retry
    // would play into its new copy, no mark of the change.
    QCOMPARE(QDir(QFileInfo(nova).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(sys().scalar(QStringLiteral("SELECT COUNT(*) FROM Godine WHERE Godina = '2025'")).toInt(), 0);
    QVERIFY(DialogScript::last().prompt.contains(QStringLiteral("frmKnj.PrazniBazu")));

    // PrazniBazu alone: the failed step rolls back the ones before it.
    const QString kopija = home(QStringLiteral("kopija.mdb"));
    QVERIFY(QFile::copy(stara, kopija));
    db::Connection c;
    c.open(companies::jetKonekcija(kopija));
    QVERIFY_THROWS_EXCEPTION(kovra::Error, companies::PrazniBazu(c, QStringLiteral("2025")));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Robno")).toInt(), 1);
}

void TstBooks::newYearLeftoversNeverReachTheRetry()
{
    // What failed or killed year changes leave beside the new year's
    // database: a log of an earlier try's copy (the old year's rows in it),
    // a whole copy a killed change never registered. The retry starts
    // clean and the start-up removes what no register names.
    QFETCH(test::Engine, engine);
    if (!sistem(engine))
        return;
    const QString stara = godisnjaBaza(QStringLiteral("vudiri/2024/A12024.mdb"));
    firma(QStringLiteral("A1"), QStringLiteral("Alfa"));
    godina(QStringLiteral("A1"), QStringLiteral("2024"), stara);
    auto novaGodina = [&](const QString &god, const QString &nova) {
        bool ok = false;
        companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &w) {
            w.txtKnj()->setText(QStringLiteral("A1"));
            w.txtGodina()->setText(god);
            DialogScript::text(nova);
            DialogScript::answer(Odgovor::OK);
            ok = companies::NovaGodina(w);
            w.cmdCancel()->click();
        };
        companies::OtvoriKnj();
        return ok;
    };
    // The movements left in a year's database, and whether it is sound:
    // the new year keeps only the invoices of its own year and the undated.
    auto stanje = [&](const QString &baza) {
        db::Connection c;
        c.open(companies::jetKonekcija(baza));
        QStringList r{c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                      c.scalar(QStringLiteral("SELECT COUNT(*) FROM Robno")).toString()};
        auto rs = c.query(QStringLiteral("SELECT Broj FROM Racuni ORDER BY Broj"));
        for (; !rs->eof(); rs->moveNext())
            r << rs->value(0).toString();
        return r.join(QLatin1Char(' '));
    };
    const QString cista = QStringLiteral("ok 0 2 3");
    QCOMPARE(stanje(stara), QStringLiteral("ok 1 1 2 3"));

    // 1. The log of an earlier try's copy, with 15 more undated invoices in
    // it, left without its file.
    const QString nova = home(QStringLiteral("vudiri/2025/A12025.mdb"));
    QVERIFY(QDir().mkpath(QFileInfo(nova).absolutePath()));
    {
        QVERIFY(QFile::copy(stara, nova));
        db::Connection c;
        c.open(companies::jetKonekcija(nova));
        for (int i = 0; i < 15; ++i)
            c.execute(QStringLiteral("INSERT INTO Racuni VALUES (?, NULL)"), {Value(100 + i)});
        QVERIFY(QFile::copy(nova + QStringLiteral("-wal"), home(QStringLiteral("ostatak-wal"))));
        c.close();
        QVERIFY(QFile::remove(nova));
        QVERIFY(QFile::rename(home(QStringLiteral("ostatak-wal")), nova + QStringLiteral("-wal")));
    }
    QVERIFY(novaGodina(QStringLiteral("2025"), nova));
    QCOMPARE(stanje(nova), cista);

    // 2. A killed change: its whole copy and its mark, nobody holding it.
    const QString nova26 = home(QStringLiteral("vudiri/2026/A12026.mdb"));
    QVERIFY(QDir().mkpath(QFileInfo(nova26).absolutePath()));
    QVERIFY(QFile::copy(stara, nova26));
    QFile oznaka26(home(QStringLiteral("vudiri/2026/.A12026.mdb.nova-godina")));
    QVERIFY(oznaka26.open(QIODevice::WriteOnly));
    oznaka26.close();
    QVERIFY(novaGodina(QStringLiteral("2026"), nova26));
    // Made from 2025's database: the invoice of 2025 goes too.
    QCOMPARE(stanje(nova26), QStringLiteral("ok 0 3"));
    QVERIFY(!oznaka26.exists());
    QCOMPARE(sys().scalar(QStringLiteral("SELECT COUNT(*) FROM Godine WHERE Sifra = 'A1'")).toInt(), 3);

    // 3. The start-up: an unregistered year's copy with its log and mark
    // goes; a registered year's database stays, its stray mark goes.
    if (engine != test::Engine::Sqlite)
        return;
    const QString nova27 = home(QStringLiteral("vudiri/2027/A12027.mdb"));
    QVERIFY(QDir().mkpath(QFileInfo(nova27).absolutePath()));
    QVERIFY(QFile::copy(stara, nova27));
    for (const QString &f : {nova27 + QStringLiteral("-wal"), home(QStringLiteral("vudiri/2027/.A12027.mdb.nova-godina")),
                             home(QStringLiteral("vudiri/2025/.A12025.mdb.nova-godina"))}) {
        QFile z(f);
        QVERIFY(z.open(QIODevice::WriteOnly));
    }
    const QStringList uradjeno = companies::ocistiPrekinuteGodine(home(QStringLiteral("vudiri")));
    QCOMPARE(uradjeno.size(), 1);
    QVERIFY2(uradjeno.first().contains(QDir::toNativeSeparators(nova27)), qPrintable(uradjeno.first()));
    QCOMPARE(QDir(home(QStringLiteral("vudiri/2027"))).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(QDir(home(QStringLiteral("vudiri/2025"))).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("A12025.mdb")});
    QCOMPARE(stanje(nova), cista);

    // 4. A year another workstation is making right now: its mark held by
    // that process (as the change holds it), the year not yet registered.
    // The start-up leaves it whole; once that process let go without
    // registering it, the next start removes it.
    const QString nova28 = home(QStringLiteral("vudiri/2028/A12028.mdb"));
    const QString oznaka28 = home(QStringLiteral("vudiri/2028/.A12028.mdb.nova-godina"));
    QVERIFY(QDir().mkpath(QFileInfo(nova28).absolutePath()));
    QVERIFY(QFile::copy(stara, nova28));
    {
        QFile z(oznaka28);
        QVERIFY(z.open(QIODevice::WriteOnly));
    }
    QProcess drugo;
    drugo.start(QStringLiteral("flock"), {QStringLiteral("-n"), oznaka28, QStringLiteral("sh"), QStringLiteral("-c"),
                                          QStringLiteral("echo drzim; cat >/dev/null")});
    QVERIFY(drugo.waitForStarted());
    QVERIFY(drugo.waitForReadyRead(30000));
    QCOMPARE(drugo.readLine().trimmed(), QByteArray("drzim"));
    QCOMPARE(companies::ocistiPrekinuteGodine(home(QStringLiteral("vudiri"))), QStringList());
    QVERIFY(QFileInfo::exists(nova28));
    QVERIFY(QFileInfo::exists(oznaka28));
    drugo.closeWriteChannel();
    QVERIFY(drugo.waitForFinished(30000));
    const QStringList poslije = companies::ocistiPrekinuteGodine(home(QStringLiteral("vudiri")));
    QCOMPARE(poslije.size(), 1);
    QVERIFY2(poslije.first().contains(QDir::toNativeSeparators(nova28)), qPrintable(poslije.first()));
    QCOMPARE(QDir(home(QStringLiteral("vudiri/2028"))).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TstBooks::registerEditor()
{
    QFETCH(test::Engine, engine);
    if (!sistem(engine))
        return;
    const QString baza = godisnjaBaza(QStringLiteral("vudiri/2024/A12024.mdb"), false);
    {
        // The year database's Firma of an older layout, with two rows.
        db::Connection c;
        c.open(companies::jetKonekcija(baza));
        c.execute(QStringLiteral("DROP TABLE Firma"));
        c.execute(QStringLiteral("CREATE TABLE Firma (Id INTEGER, Sifra VARCHAR(20), Firma VARCHAR(150), Mesto VARCHAR(30))"));
        c.execute(QStringLiteral("INSERT INTO Firma VALUES (1, 'A1', 'Stara', 'Kotor'), (2, 'A1', 'Druga', 'Budva')"));
    }
    firma(QStringLiteral("A1"), QStringLiteral("Alfa"));
    godina(QStringLiteral("A1"), QStringLiteral("2024"), baza);
    bool prikazan = false;
    companies::FrmKorisnici::testSkripta() = [&](companies::FrmKorisnici &k) {
        prikazan = true;
        QCOMPARE(k.polje(QStringLiteral("Firma"))->text(), QStringLiteral("Alfa"));
        QCOMPARE(k.windowTitle(), QStringLiteral("Matični podaci firme"));
        QVERIFY(k.chkAktivna()->isChecked());
        k.polje(QStringLiteral("Mesto"))->setText(QStringLiteral("Herceg Novi"));
        k.polje(QStringLiteral("Registracija"))->setText(QStringLiteral("4-0001"));
        k.polje(QStringLiteral("DatumRegistracije"))->setText(QStringLiteral("31.01.2020"));
        k.show();
        QVERIFY(QTest::qWaitForWindowExposed(&k));
        test::snimak(k, QStringLiteral("frmKorisnici"));
        k.cmdUpis()->click();
        QCOMPARE(k.result(), int(QDialog::Accepted));
    };
    companies::FrmKorisnici::Prikaz(QStringLiteral("A1"), QStringLiteral("2024"), false);
    QVERIFY(prikazan);
    QCOMPARE(sys().scalar(QStringLiteral("SELECT Mesto FROM Firma WHERE Sifra = 'A1'")).toString(), QStringLiteral("Herceg Novi"));
    QCOMPARE(sys().scalar(QStringLiteral("SELECT DatumRegistracije FROM Firma WHERE Sifra = 'A1'")).toDate(), QDate(2020, 1, 31));
    db::Connection c;
    c.open(companies::jetKonekcija(baza));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Firma")).toInt(), 1);      // made anew
    QCOMPARE(c.scalar(QStringLiteral("SELECT Mesto FROM Firma")).toString(), QStringLiteral("Herceg Novi"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT Registracija FROM Firma")).toString(), QStringLiteral("4-0001"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT PIB FROM Firma")).toString(), QStringLiteral("02000001"));
    c.close();

    // For a company whose databases are still to be made nothing is carried.
    companies::FrmKorisnici::testSkripta() = [&](companies::FrmKorisnici &k) {
        k.polje(QStringLiteral("Mesto"))->setText(QStringLiteral("Tivat"));
        k.cmdUpis()->click();
    };
    companies::FrmKorisnici::Prikaz(QStringLiteral("A1"), QStringLiteral("2024"), true);
    c.open(companies::jetKonekcija(baza));
    QCOMPARE(c.scalar(QStringLiteral("SELECT Mesto FROM Firma")).toString(), QStringLiteral("Herceg Novi"));
    // A code the register does not hold: the window does nothing.
    companies::FrmKorisnici::testSkripta() = [&](companies::FrmKorisnici &k) { k.cmdUpis()->click(); };
    companies::FrmKorisnici::Prikaz(QStringLiteral("ZZ"), QStringLiteral("2024"), false);
    QCOMPARE(sys().scalar(QStringLiteral("SELECT COUNT(*) FROM Firma")).toInt(), 1);
}

void TstBooks::limitedUserReachesOnlyAllowedCompanies()
{
    // Vesna may open company AB only; company A exists beside it. Every
    // place that opens a database holds her to that and says why.
    QFETCH(test::Engine, engine);
    if (!sistem(engine))
        return;
    const auto baze = firmeAiAB();
    const QString a = baze.first, ab = baze.second;
    sys().execute(QStringLiteral("UPDATE Firma SET Baza = ? WHERE Sifra = 'AB'"), {Value(ab)});
    prijavi(QStringLiteral("vesna"), false);
    const QString id = QString::number(core::sigurnost().SigurnostKorisnici->IdKorisnika());
    sys().execute(QStringLiteral("INSERT INTO secUsersFirma (UserId, FirmaSifra) VALUES (?, 'AB')"), {Value(id)});

    // The chooser: she types "A"; the search finds AB, and AB is what opens.
    companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &w) {
        w.txtKnj()->setText(QStringLiteral("A"));
        QVERIFY(w.cmdOk()->isEnabled());
        QCOMPARE(w.sifraReda(), QStringLiteral("AB"));
        w.txtGodina()->setText(QStringLiteral("2024"));
        w.cmdOk()->click();
    };
    bool izabrano = false;
    QVERIFY(companies::OtvoriKnj(&izabrano));
    QVERIFY(izabrano);
    QCOMPARE(core::poslodavac().FirmaSifraKnj, QStringLiteral("AB"));
    QCOMPARE(core::state().TekucaBaza, ab);
    QCOMPARE(lok(QStringLiteral("KovraBaza"), "ImeBaze"), ab);

    // The register editor: the database path is not hers to change.
    companies::FrmKorisnici::testSkripta() = [&](companies::FrmKorisnici &k) {
        QVERIFY(!k.polje(QStringLiteral("Baza"))->isEnabled());
        QVERIFY(!k.polje(QStringLiteral("BazaPlate"))->isEnabled());
        k.polje(QStringLiteral("Baza"))->setText(a);
        k.cmdUpis()->click();
    };
    companies::FrmKorisnici::Prikaz(QStringLiteral("AB"), QStringLiteral("2024"), false);
    QCOMPARE(sys().scalar(QStringLiteral("SELECT Baza FROM Firma WHERE Sifra = 'AB'")).toString(), ab);

    // The working database named by the settings (as an edited register
    // would leave them): refused, with the reason.
    core::LokalniIni(WRITE, QStringLiteral("KovraBaza"), QStringLiteral("ImeBaze"), Value(a));
    DialogScript::start();
    DialogScript::answer(Odgovor::OK);
    QVERIFY(!companies::OpenDatabaseZEB());
    QVERIFY2(DialogScript::last().prompt.contains(QStringLiteral("nema pravo")), qPrintable(DialogScript::last().prompt));
    QVERIFY(!core::plateConn() || !core::plateConn()->isOpen());

    // "Otvori bazu podataka" and start-up's reopening go through one opening:
    // A's file is refused there, AB's opens; the chooser offers only AB's.
    auto &st = core::state();
    st.VrstaBaze = 1;
    for (const QString &baza : {a, ab}) {
        st.TekucaBaza = baza;
        st.PlateConnString = core::PrefiksJet + baza;
        if (baza == a) {
            QVERIFY_THROWS_EXCEPTION(kovra::Error, core::otvoriPlateConn());
            QVERIFY(!core::plateConn() || !core::plateConn()->isOpen());
        } else {
            core::otvoriPlateConn();
            QVERIFY(core::plateConn()->isOpen());
        }
    }
    st.PutanjaPodataka = home(QStringLiteral("vudiri/2024"));
    core::OtvoriPl izbor;
    izbor.PuniListuBaza();
    QStringList ponudjene;
    for (int i = 0; i < izbor.lista()->count(); ++i)
        ponudjene << izbor.lista()->item(i)->text();
    QCOMPARE(ponudjene, QStringList{QStringLiteral("AB2024.mdb")});

    // Every refusal is in the audit trail, with its reason.
    const QStringList trag = m_store->auditEntries();
    const int odbijene = int(std::count_if(trag.begin(), trag.end(), [](const QString &e) {
        return e.contains(QStringLiteral("Otvaranje baze|odbijeno: A2024.mdb"));
    }));
    QVERIFY2(odbijene >= 2, qPrintable(trag.join(QLatin1Char('\n'))));
}

void TstBooks::rightsRefuseEveryDoor_data()
{
    QTest::addColumn<test::Engine>("engine");
    QTest::addColumn<QString>("slucaj");
    for (test::Engine e : test::engines()) {
        // Her rights cannot be read (the table of her companies is damaged):
        // nothing opens, not even her own company.
        test::newEngineRow("rights unreadable", e) << QStringLiteral("neprocitana");
        // The users live in a store of their own, apart from the company
        // register; her company is listed in the store only, so the chooser
        // shows every company and only the check at opening holds her.
        test::newEngineRow("store apart, rights in the store", e) << QStringLiteral("skladiste");
        // The same, her company listed in the register only.
        test::newEngineRow("store apart, rights in the register", e) << QStringLiteral("registar");
    }
}

void TstBooks::rightsRefuseEveryDoor()
{
    // Vesna may open company AB only; company A is beside it. She tries A
    // through every door that opens a database; her own company opens only
    // where her rights could be read.
    QFETCH(test::Engine, engine);
    QFETCH(QString, slucaj);
    if (!sistem(engine))
        return;
    const bool citljiva = slucaj != QLatin1String("neprocitana");
    const auto baze = firmeAiAB();
    const QString a = baze.first, ab = baze.second;
    sys().execute(QStringLiteral("UPDATE Firma SET Baza = ? WHERE Sifra = 'AB'"), {Value(ab)});

    std::unique_ptr<test::TestDb> odvojena;
    std::unique_ptr<security::UserStore> skladiste;
    // Her login holds the separate store open: released before it is dropped.
    struct Odjava {
        ~Odjava() { core::sigurnost().SigurnostKorisnici.reset(); }
    } odjava;
    if (citljiva) {
        odvojena = test::TestDb::create(engine);
        QVERIFY(odvojena);
        companies::createBlankSystem(odvojena->conn());
        skladiste = std::make_unique<security::UserStore>(&odvojena->conn());
    } else {
        skladiste = std::make_unique<security::UserStore>(&sys());
    }
    const int idVesne = skladiste->addUser(QStringLiteral("vesna"), QStringLiteral("lozinka-123"), false);
    {
        auto u = std::make_unique<security::Users>(
            std::make_shared<Odgovara>(security::Credentials{QStringLiteral("vesna"), QStringLiteral("lozinka-123")}));
        u->setConnectString(citljiva ? odvojena->connectionText() : m_sys->connectionText());
        QVERIFY(u->Login());
        core::sigurnost().SigurnostKorisnici = std::move(u);
    }
    db::Connection &prava = slucaj == QLatin1String("skladiste") ? odvojena->conn() : sys();
    prava.execute(QStringLiteral("INSERT INTO secUsersFirma (UserId, FirmaSifra) VALUES (?, 'AB')"),
                  {Value(QString::number(idVesne))});
    if (!citljiva)
        sys().execute(QStringLiteral("ALTER TABLE secUsersFirma RENAME COLUMN FirmaSifra TO FirmaSifraStara"));

    // The chooser: she types "A" (company A where the list shows it) and the year.
    QString prikazana;
    companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &w) {
        w.txtKnj()->setText(QStringLiteral("A"));
        prikazana = w.sifraReda();
        w.txtGodina()->setText(QStringLiteral("2024"));
        if (w.cmdOk()->isEnabled())
            w.cmdOk()->click();
        else
            w.cmdCancel()->click();
    };
    DialogScript::start();
    DialogScript::answer(Odgovor::OK, 2);
    const bool otvorena = companies::OtvoriKnj();
    const QString sifra = otvorena ? core::poslodavac().FirmaSifraKnj : QString();
    QVERIFY2(sifra != QLatin1String("A"), qPrintable(core::state().TekucaBaza));
    if (slucaj == QLatin1String("registar")) {
        QCOMPARE(prikazana, QStringLiteral("AB"));   // the list shows her company only
        QCOMPARE(sifra, QStringLiteral("AB"));
    } else {
        QVERIFY(!otvorena);
        QVERIFY(!DialogScript::records().isEmpty());
        if (citljiva) {
            QCOMPARE(prikazana, QStringLiteral("A"));
            QVERIFY2(DialogScript::last().prompt.contains(QStringLiteral("nema pravo")), qPrintable(DialogScript::last().prompt));
        }
    }

    // A company bound to her (right F12) and remembered as A.
    skladiste->setRight(idVesne, QStringLiteral("F12"), 2);
    core::LokalniIni(WRITE, QStringLiteral("Kovravesna_Baza"), QStringLiteral("KnjFixno"), Value(QStringLiteral("A")));
    DialogScript::start();
    DialogScript::answer(Odgovor::OK, 2);
    const bool fiksna = companies::OtvoriKnj();
    QVERIFY(!fiksna || core::poslodavac().FirmaSifraKnj != QLatin1String("A"));
    QCOMPARE(fiksna, slucaj == QLatin1String("registar"));

    // The working database named by the settings.
    core::LokalniIni(WRITE, QStringLiteral("KovraBaza"), QStringLiteral("ImeBaze"), Value(a));
    DialogScript::start();
    DialogScript::answer(Odgovor::OK, 2);
    QVERIFY(!companies::OpenDatabaseZEB());
    QVERIFY(!core::plateConn() || !core::plateConn()->isOpen());

    // "Otvori bazu podataka" and start-up's reopening: A's file never, AB's
    // where her rights could be read.
    auto &st = core::state();
    st.VrstaBaze = 1;
    for (const QString &baza : {a, ab}) {
        st.TekucaBaza = baza;
        st.PlateConnString = core::PrefiksJet + baza;
        if (baza == a || !citljiva) {
            QVERIFY_THROWS_EXCEPTION(kovra::Error, core::otvoriPlateConn());
            QVERIFY(!core::plateConn() || !core::plateConn()->isOpen());
        } else {
            try {
                core::otvoriPlateConn();
            } catch (const kovra::Error &e) {
                QFAIL(qPrintable(QStringLiteral("her own company refused: ") + e.description()));
            }
            QVERIFY(core::plateConn()->isOpen());
        }
    }
    core::ZatvoriKonekciju(st.plateConn);

    // The chooser of files offers what she may open.
    st.PutanjaPodataka = home(QStringLiteral("vudiri/2024"));
    core::OtvoriPl izbor;
    izbor.PuniListuBaza();
    QStringList ponudjene;
    for (int i = 0; i < izbor.lista()->count(); ++i)
        ponudjene << izbor.lista()->item(i)->text();
    QCOMPARE(ponudjene, citljiva ? QStringList{QStringLiteral("AB2024.mdb")} : QStringList());
}

void TstBooks::newYearEmptiesTablesNamedLikeKeywords()
{
    // A year database whose counters table is named like a keyword of the
    // engine: emptied like any other.
    QFETCH(test::Engine, engine);
    auto db = test::TestDb::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    const QString tabela = engine == test::Engine::Sqlite ? QStringLiteral("\"Autoincrement\"") : QStringLiteral("Autoincrement");
    c.execute(QStringLiteral("CREATE TABLE %1 (Protokol INTEGER, KalkMp INTEGER, Kalk INTEGER, Ulaz INTEGER, "
                             "Izlaz INTEGER, Racun INTEGER, RacunMp INTEGER)").arg(tabela));
    c.execute(QStringLiteral("INSERT INTO %1 VALUES (5, 6, 7, 8, 9, 10, 11)").arg(tabela));
    c.execute(QStringLiteral("CREATE TABLE Robno (Broj INTEGER)"));
    c.execute(QStringLiteral("INSERT INTO Robno VALUES (1)"));
    companies::PrazniBazu(c, QStringLiteral("2025"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT Protokol + KalkMp + Kalk + Ulaz + Izlaz + Racun + RacunMp FROM %1").arg(tabela))
                 .toInt(),
             0);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Robno")).toInt(), 0);
}

void TstBooks::newCompanyFailingEmployerRowLeavesNoFile()
{
    // The blank payroll database refuses the employer row: the new company
    // leaves neither register rows nor its copied file, and can be made
    // again once the blank is mended.
    QFETCH(test::Engine, engine);
    if (!sistem(engine))
        return;
    const QString blanko = home(QStringLiteral("vudiri/PlataBlanko.mdb"));
    const QString ispravan = home(QStringLiteral("ispravan-blanko.mdb"));
    QVERIFY(QFile::copy(blanko, ispravan));
    {
        db::Connection c;
        c.open(companies::jetKonekcija(blanko));
        c.execute(QStringLiteral("CREATE TRIGGER odbij_unos BEFORE INSERT ON Firma BEGIN SELECT RAISE(ABORT, 'odbijeno'); END"));
        c.execute(QStringLiteral("CREATE TRIGGER odbij_izmenu BEFORE UPDATE ON Firma BEGIN SELECT RAISE(ABORT, 'odbijeno'); END"));
    }
    const QString nova = home(QStringLiteral("vudiri/2025/NK2025.mdb"));
    companies::FrmKorisnici::testSkripta() = [](companies::FrmKorisnici &k) { k.cmdUpis()->click(); };
    auto napravi = [&] {
        companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &w) {
            w.txtGodina()->setText(QStringLiteral("2025"));
            w.txtKnj()->setText(QStringLiteral("NK"));
            DialogScript::answer(Odgovor::Yes);
            DialogScript::answer(Odgovor::OK, 2);
            w.cmdNovi()->click();
            w.cmdCancel()->click();
        };
        companies::OtvoriKnj();
    };
    napravi();
    QVERIFY(!QFileInfo::exists(nova));
    QCOMPARE(sys().scalar(QStringLiteral("SELECT COUNT(*) FROM Firma WHERE Sifra = 'NK'")).toInt(), 0);
    QVERIFY(QFile::remove(blanko));
    QVERIFY(QFile::copy(ispravan, blanko));
    DialogScript::start();
    napravi();
    QVERIFY(QFileInfo::exists(nova));
    QCOMPARE(sys().scalar(QStringLiteral("SELECT COUNT(*) FROM Firma WHERE Sifra = 'NK'")).toInt(), 1);
}

void TstBooks::openChosenDatabase()
{
    // The working database named by the settings the books left.
    QVERIFY(sistem(test::Engine::Sqlite));
    const QString baza = godisnjaBaza(QStringLiteral("vudiri/2024/A12024.mdb"), false);
    {
        db::Connection c;
        c.open(companies::jetKonekcija(baza));
        c.execute(QStringLiteral("DROP TABLE Firma"));
    }
    const QString konf = QStringLiteral("KovraBaza");
    core::LokalniIni(WRITE, konf, QStringLiteral("ImeBaze"), Value(baza));
    core::LokalniIni(WRITE, konf, QStringLiteral("Konekcija"), Value(QStringLiteral("Provider=SQLOLEDB.1;")));
    core::LokalniIni(WRITE, konf, QStringLiteral("TipKonekcije"), Value(QStringLiteral("JET")));
    core::poslodavac().FirmaNaziv = QStringLiteral("Alfa");
    core::poslodavac().FirmaSifraKnj = QStringLiteral("A1");
    QVERIFY(companies::OpenDatabaseZEB());
    QVERIFY(core::plateConn() && core::plateConn()->isOpen());
    QCOMPARE(core::state().VrstaBaze, 1);
    // A server pattern for a file: the file's pattern is written back.
    QVERIFY(lok(konf, "Konekcija").contains(QStringLiteral("Microsoft.Jet"), Qt::CaseInsensitive));
    // The missing Firma was made from the employer record.
    QCOMPARE(core::plateConn()->scalar(QStringLiteral("SELECT Firma FROM Firma")).toString(), QStringLiteral("Alfa"));
    QCOMPARE(core::plateConn()->scalar(QStringLiteral("SELECT Id FROM Firma")).toInt(), 1);
    // The system database is refused, then a cancelled dialog gives up.
    ini::removeKey(core::lokalniFajl(), konf, QStringLiteral("ImeBaze"));
    core::state().VrstaBaze = 1;
    DialogScript::text(home(QStringLiteral("vudiri/ZEBSys.mdb")));
    DialogScript::answer(Odgovor::OK);
    DialogScript::cancel();
    QVERIFY(!companies::OpenDatabaseZEB());
    QCOMPARE(DialogScript::records().at(1).prompt,
             QStringLiteral("Selektovali ste sistemsku bazu podataka, ova baza nemože služiti za rad u programu"));
}

void TstBooks::loginFailureOpensBooksOnce()
{
    // The working database is a server database that cannot be logged into
    // (it is not there): the first failure of a run opens the books and asks
    // for a new start; the second goes straight to its message and asks for
    // the database again. Rows: where the system database lives.
    QFETCH(test::Engine, engine);
    if (qEnvironmentVariableIsEmpty("KOVRA_TEST_PG_HOST"))
        QSKIP("the working database is a server database");
    if (!sistem(engine))
        return;
    const QString a1 = godisnjaBaza(QStringLiteral("vudiri/2024/A12024.mdb"), false);
    firma(QStringLiteral("A1"), QStringLiteral("Alfa"));
    godina(QStringLiteral("A1"), QStringLiteral("2024"), a1);
    companies::knjigeOtvoreneZbogGreske() = false;
    QString host = qEnvironmentVariable("KOVRA_TEST_PG_HOST");
    if (!qEnvironmentVariableIsEmpty("KOVRA_TEST_PG_PORT"))
        host += QLatin1Char(',') + qEnvironmentVariable("KOVRA_TEST_PG_PORT");
    const QString user = qEnvironmentVariableIsEmpty("KOVRA_TEST_PG_USER") ? QStringLiteral("kovra")
                                                                          : qEnvironmentVariable("KOVRA_TEST_PG_USER");
    const QString konf = QStringLiteral("KovraBaza");
    const QString nema = host + QStringLiteral(";Initial Catalog=nema_te_baze");
    auto radnaBaza = [&] {
        core::LokalniIni(WRITE, konf, QStringLiteral("ImeBaze"), Value(nema));
        core::LokalniIni(WRITE, konf, QStringLiteral("Konekcija"),
                         Value(QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;User ID=") + user));
        core::LokalniIni(WRITE, konf, QStringLiteral("TipKonekcije"), Value(QStringLiteral("SQL")));
    };
    radnaBaza();
    int knjige = 0;
    companies::FrmKnj::testSkripta() = [&](companies::FrmKnj &k) {
        ++knjige;
        k.txtKnj()->setText(QStringLiteral("A1"));
        k.txtGodina()->setText(QStringLiteral("2024"));
        k.cmdOk()->click();
    };
    // The server login dialog of "ask again" is closed by the user.
    QStringList prijave;
    QTimer zatvarac;
    zatvarac.setInterval(20);
    QObject::connect(&zatvarac, &QTimer::timeout, [&] {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(t); d && d->isVisible()) {
                prijave << d->windowTitle();
                d->reject();
            }
    });
    zatvarac.start();
    auto kutija = [](const QString &pocetak) {
        int n = 0;
        for (const auto &r : DialogScript::records())
            n += r.prompt.startsWith(pocetak) ? 1 : 0;
        return n;
    };
    const QString ponovo = QStringLiteral("Baza podataka nije pravilno otvorena. Ponovo pokrenite program pa ako i dalje "
                                          "imate problem proverite internet konekciju");
    const QString server = QStringLiteral("Baza podataka nije pravilno otvorena ili niste konektovani na SQLServer");

    QVERIFY(!companies::OpenDatabaseZEB());
    QCOMPARE(knjige, 1);
    QCOMPARE(kutija(ponovo), 1);
    QCOMPARE(kutija(server), 0);
    QVERIFY(companies::knjigeOtvoreneZbogGreske());
    // The chosen year's database for the next start.
    QVERIFY2(core::state().PlateConnString.contains(QStringLiteral("A12024.mdb")), qPrintable(core::state().PlateConnString));
    QVERIFY(prijave.isEmpty());

    // The same failure again in this run: no books, the message, the login
    // dialog to choose the database again (closed: nothing opened).
    radnaBaza();
    QVERIFY(!companies::OpenDatabaseZEB());
    zatvarac.stop();
    QCOMPARE(knjige, 1);
    QCOMPARE(kutija(ponovo), 1);
    QCOMPARE(kutija(server), 1);
    QCOMPARE(prijave.size(), 1);

    // Both failed openings are in the audit trail.
    const QStringList trag = m_store->auditEntries();
    const int neuspele = int(std::count_if(trag.begin(), trag.end(), [](const QString &e) {
        return e.contains(QStringLiteral("Otvaranje baze|")) && e.contains(QStringLiteral("neuspelo: "));
    }));
    QVERIFY2(neuspele == 2, qPrintable(trag.join(QLatin1Char('\n'))));
}

void TstBooks::menuOpensChosenYear()
{
    // From the main window's menu: the chooser, then the chosen year's
    // database in place of the one open before; a cancel keeps that one.
    QVERIFY(sistem(test::Engine::Sqlite));
    auto primer = test::PayrollFixture::create(test::Engine::Sqlite);
    QVERIFY(primer);
    primer->conn().close();
    const QString a1 = home(QStringLiteral("vudiri/2024/A12024.mdb"));
    QDir().mkpath(home(QStringLiteral("vudiri/2024")));
    QVERIFY(QFile::copy(primer->filePath(), a1));
    firma(QStringLiteral("A1"), QStringLiteral("Alfa"));
    godina(QStringLiteral("A1"), QStringLiteral("2024"), a1);
    const QString stara = home(QStringLiteral("vudiri/stara.mdb"));
    QVERIFY(QFile::copy(primer->filePath(), stara));
    auto &st = core::state();
    st.TekucaBaza = stara;
    st.VrstaBaze = 1;
    st.PlateConnString = core::PrefiksJet + stara;
    core::otvoriPlateConn();
    calc::engine().setConnection(nullptr);
    DialogScript::answer(Odgovor::No, 5);
    mainwin::FrmMain w;
    w.ucitaj();
    QAction *meni = w.meni(QStringLiteral("Izbor firme i &godine"));
    QVERIFY(meni && meni->isEnabled());

    companies::FrmKnj::testSkripta() = [](companies::FrmKnj &k) { k.cmdCancel()->click(); };
    meni->trigger();
    QCOMPARE(st.TekucaBaza, stara);
    QVERIFY(core::plateConn()->isOpen());

    companies::FrmKnj::testSkripta() = [](companies::FrmKnj &k) {
        k.txtKnj()->setText(QStringLiteral("A1"));
        k.txtGodina()->setText(QStringLiteral("2024"));
        k.cmdOk()->click();
    };
    DialogScript::answer(Odgovor::No, 5);
    meni->trigger();
    QCOMPARE(st.TekucaBaza, a1);
    QVERIFY(core::plateConn() && core::plateConn()->isOpen());
    QCOMPARE(core::plateConn()->scalar(QStringLiteral("SELECT COUNT(*) FROM Obracun0")).toInt(), 2);
    QCOMPARE(w.broj, 2);                  // the runs of the chosen database
    QCOMPARE(lok(QStringLiteral("PlateBaza"), "ImeBazePlata"), a1);
    QVERIFY(w.windowTitle().contains(a1.left(40)));
}

void TstBooks::helpers()
{
    QCOMPARE(companies::predlogBazeGodine(QStringLiteral("/d/Knj/2013/ab2013.mdb"), QStringLiteral("2013"), QStringLiteral("2014")),
             QStringLiteral("/d/Knj/2014/ab2014.mdb"));
    QCOMPARE(companies::predlogBazeGodine(QStringLiteral("/d/Knj/2013/ab2012.mdb"), QStringLiteral("2013"), QStringLiteral("2014")),
             QStringLiteral("/d/Knj/2014/ab2012.mdb"));
    QCOMPARE(companies::predlogBazeGodine(QStringLiteral("/d/Knj/ab.mdb"), QStringLiteral("2013"), QStringLiteral("2014")),
             QStringLiteral("/d/Knj/2014/ab.mdb"));
    QCOMPARE(companies::predlogImenaPlata(QStringLiteral("AB"), QStringLiteral("Primer d.o.o.")), QStringLiteral("AB_Primer doo"));
    QCOMPARE(companies::ocistiNazivFirme(QStringLiteral("A     B  *C*")), QStringLiteral("A  B C"));
    QVERIFY(companies::jeIspravnaSifra(QStringLiteral("AB-1_2")));
    QVERIFY(!companies::jeIspravnaSifra(QStringLiteral("ab")));
    QVERIFY(!companies::jeIspravnaSifra(QStringLiteral("../X")));
    QVERIFY(companies::jeIspravnoImeBaze(QStringLiteral("AB_Primer doo")));
    QVERIFY(!companies::jeIspravnoImeBaze(QStringLiteral("../x")));
    QVERIFY(companies::uFolderu(QStringLiteral("/a/b/c.mdb"), QStringLiteral("/a/b")));
    QVERIFY(!companies::uFolderu(QStringLiteral("/a/b/../c.mdb"), QStringLiteral("/a/b")));
    QCOMPARE(companies::radnaGodina(QStringLiteral("24")), QStringLiteral("24  "));
    QCOMPARE(companies::radnaGodina(QStringLiteral("202456")), QStringLiteral("2024"));
    // A password in a stored connection never reaches the settings file.
    companies::zapisiKonekciju(QStringLiteral("X"), QStringLiteral("Konekcija"),
                               QStringLiteral("Provider=SQLOLEDB.1;User ID=a;Password=tajna;"));
    QVERIFY(!lok(QStringLiteral("X"), "Konekcija").contains(QStringLiteral("tajna")));
    const auto k = companies::procitajKonekciju(QStringLiteral("X"), QStringLiteral("Konekcija"));
    QCOMPARE(k.lozinka, QStringLiteral("tajna"));
}

void TstBooks::systemConnectionText()
{
    // "N": nothing asked, nothing opened.
    core::LokalniIni(WRITE, QStringLiteral("Zeb ProBaza"), QStringLiteral("SisBaza"), Value(QStringLiteral("N")));
    QVERIFY(companies::GetZebSysConnString().isEmpty());
    QVERIFY(DialogScript::records().isEmpty());
    // Server payroll, nothing stored: an answer beginning with "n" stores "N".
    ini::removeKey(core::lokalniFajl(), QStringLiteral("Zeb ProBaza"), QStringLiteral("SisBaza"));
    core::state().VrstaBaze = 3;
    DialogScript::answer(Odgovor::Yes);
    DialogScript::text(QStringLiteral("nema"));
    QVERIFY(companies::GetZebSysConnString().isEmpty());
    QCOMPARE(lok(QStringLiteral("Zeb ProBaza"), "SisBaza"), QStringLiteral("N"));
    // A typed text that does not open is not stored; one that opens is,
    // without its password.
    ini::removeKey(core::lokalniFajl(), QStringLiteral("Zeb ProBaza"), QStringLiteral("SisBaza"));
    DialogScript::answer(Odgovor::Yes);
    DialogScript::text(QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data source=") + home(QStringLiteral("nema/ZEBSys.mdb")));
    DialogScript::answer(Odgovor::OK);
    QVERIFY(companies::GetZebSysConnString().isEmpty());
    QCOMPARE(DialogScript::pending(), 0);
    QVERIFY(lok(QStringLiteral("Zeb ProBaza"), "SisBaza").isEmpty());
    const QString fajl = companies::ensureSystemDatabase(home(QStringLiteral("vudiri")));
    DialogScript::answer(Odgovor::Yes);
    DialogScript::text(QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data source=") + fajl + QStringLiteral(";Password=x1"));
    const QString t = companies::GetZebSysConnString();
    QVERIFY(t.contains(fajl));
    QVERIFY(!lok(QStringLiteral("Zeb ProBaza"), "SisBaza").contains(QStringLiteral("x1")));
    QVERIFY(lok(QStringLiteral("Zeb ProBaza"), "SisBaza").contains(fajl));
    // A stored server entry written "user id=" keeps its stored prefix.
    core::state().TekucaBaza = QStringLiteral("srv,5432;Initial Catalog=plate;user id=ana");
    const QString sacuvan = QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=");
    core::LokalniIni(WRITE, QStringLiteral("PlateBaza"), QStringLiteral("KonekcijaPlate"), Value(sacuvan));
    QCOMPARE(core::konekcijaPocetka(), sacuvan + core::state().TekucaBaza);
    core::state().TekucaBaza = QStringLiteral("srv,5432;Initial Catalog=plate;User ID=ana");
    QCOMPARE(core::konekcijaPocetka(), core::PrefiksSqlLogin + core::state().TekucaBaza);
}

void TstBooks::backupAndRestoreOnlyHerCompanies()
{
    // Vesna may open company AB only; company A's database lies beside AB's.
    // Through the backup window's own routines: "Sve baze podataka" writes
    // only AB's database into the folder she chose, A's database typed in is
    // refused, a file named like A's is not restored over it, and each
    // backup and restore is in the audit trail.
    QFETCH(test::Engine, engine);
    if (!sistem(engine))
        return;
    const auto baze = firmeAiAB();
    const QString a = baze.first, ab = baze.second;
    prijavi(QStringLiteral("vesna"), false);
    const QString id = QString::number(core::sigurnost().SigurnostKorisnici->IdKorisnika());
    sys().execute(QStringLiteral("INSERT INTO secUsersFirma (UserId, FirmaSifra) VALUES (?, 'AB')"), {Value(id)});
    auto &st = core::state();
    st.TekucaBaza = ab;
    st.VrstaBaze = 1;
    auto otisak = [](const QString &f) {
        QFile x(f);
        return x.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(x.readAll(), QCryptographicHash::Sha256) : QByteArray();
    };
    const QByteArray aPre = otisak(a);

    {
        companies::FrmBackup w;
        w.chkSve()->setChecked(true);
        w.opcija(1)->setChecked(true);
        w.txtFolder()->setText(home(QStringLiteral("njen")));
        DialogScript::start();
        DialogScript::answer(Odgovor::OK);
        w.cmdSnimi()->click();
        const QString poruka = DialogScript::last().prompt;
        QuaZip zip(home(QStringLiteral("njen/Arh_") + QDate::currentDate().toString(QStringLiteral("dd-MM")) + QStringLiteral(".zip")));
        QVERIFY2(zip.open(QuaZip::mdUnzip), qPrintable(poruka));
        QCOMPARE(zip.getFileNameList(), QStringList{QStringLiteral("AB2024.mdb")});
        QVERIFY2(poruka.contains(QStringLiteral("Nisu snimljene")) && poruka.contains(QStringLiteral("A2024.mdb")), qPrintable(poruka));
    }
    {
        companies::FrmBackup w;
        w.txtBaza()->setText(a);
        w.opcija(1)->setChecked(true);
        w.txtFolder()->setText(home(QStringLiteral("njen2")));
        DialogScript::start();
        DialogScript::answer(Odgovor::OK);
        w.cmdSnimi()->click();
        QVERIFY2(DialogScript::last().prompt.contains(QStringLiteral("nema pravo")), qPrintable(DialogScript::last().prompt));
        QVERIFY(QDir(home(QStringLiteral("njen2"))).entryList(QDir::Files).isEmpty());
    }
    {
        QDir().mkpath(home(QStringLiteral("njena")));
        QVERIFY(QFile::copy(ab, home(QStringLiteral("njena/A2024.mdb"))));
        companies::FrmBackup w;
        DialogScript::start();
        DialogScript::text(home(QStringLiteral("njena/A2024.mdb")));
        DialogScript::text(home(QStringLiteral("vudiri/2024")));
        DialogScript::answer(Odgovor::Yes);
        DialogScript::answer(Odgovor::OK);
        w.cmdVrati()->click();
        QCOMPARE(otisak(a), aPre);
        QStringList rekao;
        for (const auto &r : DialogScript::records())
            rekao << r.prompt;
        QVERIFY2(rekao.last().contains(QStringLiteral("A2024.mdb (Korisnik vesna nema pravo")), qPrintable(rekao.join(QLatin1String(" / "))));
    }
    const QString trag = m_store->auditEntries().join(QLatin1Char('\n'));
    QVERIFY2(trag.contains(QStringLiteral("Snimanje podataka")) && trag.contains(QStringLiteral("Vraćanje iz arhive")), qPrintable(trag));
}

void TstBooks::savedReportOnlyForItsCompany()
{
    // A report saved from company A's database is opened again ("Otvaranje
    // izveštaja") only by a user who may open A: Vesna (AB only) is refused
    // A's, one in no company's folder and one of A's folder whose file names
    // AB's database, with the reason; AB's opens.
    QFETCH(test::Engine, engine);
    if (!sistem(engine))
        return;
    const auto baze = firmeAiAB();
    const QString a = baze.first, ab = baze.second;
    reports::FrmIzvestaji::setModalRunner([](reports::FrmIzvestaji &w) { w.close(); });

    // Saved, as the window saves it, by someone who may open each: a table
    // of the company's payroll on screen, then "Snimanje izveštaja".
    QStandardItemModel model(3, 1);
    model.setHeaderData(0, Qt::Horizontal, QStringLiteral("Radnik"));
    for (int r = 0; r < 3; ++r)
        model.setItem(r, 0, new QStandardItem(QStringLiteral("Radnik %1").arg(r + 1)));
    kovra::datagrid::DataGrid grid;
    grid.setModel(&model);
    const auto sacuvaj = [&](const QString &baza, const QString &ime) {
        core::state().TekucaBaza = baza;
        auto *w = new reports::FrmIzvestaji;
        w->PrintTable(&grid, QStringLiteral("Spisak ") + ime, true, 0, QString());
        const QString put = QDir(reports::izvozniFolder()).filePath(ime);
        DialogScript::text(put);
        w->mnuPrint(7);
        w->close();
        w->deleteLater();
        return put + QStringLiteral(".vsp");
    };
    const QString fajlA = sacuvaj(a, QStringLiteral("firmaA")), fajlAB = sacuvaj(ab, QStringLiteral("firmaAB")),
                  bezBaze = sacuvaj(QString(), QStringLiteral("bezBaze"));
    for (const QString &f : {fajlA, fajlAB, bezBaze})
        QVERIFY2(QFileInfo::exists(f), qPrintable(f));
    // Each company's exports lie in a folder of its own.
    QVERIFY(QFileInfo(fajlA).absolutePath() != QFileInfo(fajlAB).absolutePath());
    // A's report with the source it names edited to AB's database: the file
    // says what it likes, the folder that holds it is A's.
    const QString prepravljen = QFileInfo(fajlA).absolutePath() + QStringLiteral("/prepravljen.vsp");
    {
        report::Document d;
        QVERIFY(d.loadFile(fajlA));
        d.source = core::imeBazeBezLozinke(ab);
        QVERIFY(d.saveFile(prepravljen));
    }

    prijavi(QStringLiteral("vesna"), false);
    const QString id = QString::number(core::sigurnost().SigurnostKorisnici->IdKorisnika());
    sys().execute(QStringLiteral("INSERT INTO secUsersFirma (UserId, FirmaSifra) VALUES (?, 'AB')"), {Value(id)});
    core::state().TekucaBaza = ab;
    for (const auto &[fajl, otvara] : {std::pair{fajlA, false}, {fajlAB, true}, {bezBaze, false}, {prepravljen, false}}) {
        DialogScript::start();
        QPointer<reports::FrmIzvestaji> w = new reports::FrmIzvestaji;
        DialogScript::text(fajl);
        w->mnuPrint(8);
        if (otvara) {
            QVERIFY2(w->dokument().pageCount() > 0 && w->dokument().pageText(0).contains(QStringLiteral("Radnik 3")),
                     qPrintable(fajl));
        } else {
            QCOMPARE(w->dokument().pageCount(), 0);
            QVERIFY2(DialogScript::last().prompt.contains(QStringLiteral("nema pravo")),
                     qPrintable(DialogScript::last().prompt));
        }
        w->close();
        delete w;
    }
}

QTEST_MAIN(TstBooks)
#include "tst_books.moc"
