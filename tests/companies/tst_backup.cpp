// The backup of the embedded payroll database: a copy made while the
// program's connection stays open, the archives of each destination, a
// backup brought back into a fresh folder and opened with the same rows,
// failures that write nothing, and the window "Arhiviranje podataka".
// Where another workstation is the point, a second process (this test
// program started in its child mode) holds the database.

#include "PayrollFixture.h"
#include "app/Program.h"
#include "Pregled.h"
#include "TestDb.h"

#include "companies/Backup.h"
#include "companies/FrmBackup.h"
#include "companies/SystemDatabase.h"
#include "companies/schema/SystemDatabase.h"
#include "core/Compaction.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "core/OutsidePrograms.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/paths/Paths.h"
#include "platform/security/Security.h"
#include "platform/security/UserStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QApplication>
#include <QtTest>
#include <iostream>
#include <quazip.h>
#include <quazipfile.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace kovra;
using companies::IshodBackupa;
using companies::OdredisteBackupa;
using companies::ZahtevBackupa;
using core::DialogScript;
namespace Odgovor = core::Odgovor;

namespace {

const QString Jet = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=");

// Row count of every table, and the sums of the run lines' money columns:
// what must come back unchanged from a backup.
QMap<QString, QString> otisak(const QString &fajl)
{
    db::Connection c;
    c.open(Jet + fajl);
    QMap<QString, QString> out;
    auto rs = c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    QStringList tabele;
    for (; !rs->eof(); rs->moveNext())
        tabele << rs->value(0).toString();
    for (const QString &t : tabele)
        out.insert(t, c.scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(t)).toString());
    out.insert(QStringLiteral("#Bruto"), c.scalar(QStringLiteral("SELECT SUM(Bruto) FROM Obracun")).toString());
    out.insert(QStringLiteral("#Neto"), c.scalar(QStringLiteral("SELECT SUM(Neto) FROM Obracun")).toString());
    c.close();
    return out;
}

QString integritet(const QString &fajl)
{
    db::Connection c;
    c.open(Jet + fajl);
    return c.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
}

QStringList ulazi(const QString &arhiva)
{
    QuaZip z(arhiva);
    if (!z.open(QuaZip::mdUnzip))
        return {};
    QStringList l = z.getFileNameList();
    l.sort();
    return l;
}

QByteArray otisakFajla(const QString &fajl)
{
    QFile f(fajl);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

QString ime(const QString &fajl)
{
    db::Connection c;
    c.open(Jet + fajl);
    return c.scalar(QStringLiteral("SELECT Ime FROM Radnik WHERE Radnik = '0001'")).toString();
}

void postaviIme(const QString &fajl, const QString &novo)
{
    db::Connection c;
    c.open(Jet + fajl);
    c.execute(QStringLiteral("UPDATE Radnik SET Ime = ? WHERE Radnik = '0001'"), {Value(novo)});
    c.close();
}

// "Sve baze podataka" of the day, into the archive folder only.
ZahtevBackupa sveBaze(const QString &baza, const QDate &datum)
{
    ZahtevBackupa z;
    z.baza = baza;
    z.sveBaze = true;
    z.datum = datum;
    return z;
}

QStringList skriveni(const QString &folder)
{
    return QDir(folder).entryList(QStringList{QStringLiteral(".*")}, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The second workstation: this program started again in its child mode,
// holding a database open as the program holds it, and writing on command.
class DrugoMesto {
public:
    bool pokreni(const QStringList &argumenti)
    {
        m_p.setProgram(QCoreApplication::applicationFilePath());
        m_p.setArguments(argumenti);
        m_p.setProcessChannelMode(QProcess::SeparateChannels);
        m_p.start();
        return m_p.waitForStarted() && odgovor() == QLatin1String("spreman");
    }
    // A command; its answer ("ok", or "greska <text>").
    QString nalog(const QString &n)
    {
        m_p.write(n.toUtf8() + '\n');
        m_p.waitForBytesWritten();
        return odgovor();
    }
    QString odgovor()
    {
        QElapsedTimer t;
        t.start();
        while (!m_p.canReadLine() && t.elapsed() < 60000 && m_p.state() == QProcess::Running)
            m_p.waitForReadyRead(100);
        const QString r = QString::fromUtf8(m_p.readLine()).trimmed();
        if (r.isEmpty())
            qWarning("drugo mesto: %s", m_p.readAllStandardError().constData());
        return r;
    }
    QProcess &proces() { return m_p; }
    ~DrugoMesto()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished();
        }
    }

private:
    QProcess m_p;
};

// The child modes. "--drzi <file>": the database opened as the program
// opens it; then per line of input "pocni" (a transaction), "upisi <name>"
// (the first worker's name), "potvrdi" (commit), "kraj". "--vrati <archive>
// <folder>": a restore answering Yes to every question.
int drugoMesto(const QStringList &a)
{
    if (a.value(1) == QLatin1String("--vrati")) {
        std::cout << "spreman" << std::endl;
        companies::VratiIzArhive(a.value(2), a.value(3), QString(), [](const QString &) { return true; });
        return 0;
    }
    db::Connection c;
    c.open(Jet + a.value(2));
    std::cout << "spreman" << std::endl;
    std::string red;
    while (std::getline(std::cin, red)) {
        const QString n = QString::fromStdString(red).trimmed();
        try {
            if (n == QLatin1String("kraj"))
                break;
            if (n == QLatin1String("pocni"))
                c.beginTrans();
            else if (n == QLatin1String("potvrdi"))
                c.commitTrans();
            else if (n.startsWith(QLatin1String("upisi ")))
                c.execute(QStringLiteral("UPDATE Radnik SET Ime = ? WHERE Radnik = '0001'"), {Value(n.mid(6))});
            std::cout << "ok" << std::endl;
        } catch (const std::exception &e) {
            std::cout << "greska " << e.what() << std::endl;
        }
    }
    c.close();
    std::cout << "ok" << std::endl;
    return 0;
}

} // namespace

class TstBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void backupAndRestore_data();
    void backupAndRestore();
    void copyWhileWriting();
    void dayArchiveReplacedAndNames();
    void allDatabases();
    void failuresWriteNothing_data();
    void failuresWriteNothing();
    void restoreNeverReplacesWithoutAsking();
    void restoreRefusesDamagedArchive();
    void restoreLeavesEveryOpenDatabase_data();
    void restoreLeavesEveryOpenDatabase();
    void restoreDropsCompanionsOfReplacedFile();
    void restoreRefusesBeforeWriting_data();
    void restoreRefusesBeforeWriting();
    void window();
    void entryOpensWindowOnlyForEmbedded();
    void restoreNeverOverAnotherWorkstation_data();
    void restoreNeverOverAnotherWorkstation();
    void killedRestoreLeavesDatabaseWhole();
    void failedZipKeepsEarlierArchive();
    void damagedFileNeverArchived();
    void restoringTheOpenCompany_data();
    void restoringTheOpenCompany();
    void archivesNeverReplacedByLess();
    void allDatabasesOfEveryCompany();
    void killedBackupsPackingCleanedAtStart();
    void fullDiskSaidAsSuch();

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_usb;
    std::unique_ptr<test::TestDb> m_db;
    QString m_baza;
    QString home(const QString &rel) const { return QDir(m_home->path()).filePath(rel); }
};

void TstBackup::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_usb = std::make_unique<QTemporaryDir>();
    qputenv("KOVRA_HOME", m_home->path().toUtf8());
    core::resetState();
    paths::setRemovableVolumesOverride({});
    DialogScript::start();
    m_db = test::PayrollFixture::create(test::Engine::Sqlite);
    QVERIFY(m_db);
    // The payroll database in the data folder, open as the program has it.
    QDir().mkpath(home(QStringLiteral("vudiri")));
    m_baza = home(QStringLiteral("vudiri/Moja Firma.mdb"));
    m_db->conn().close();
    QVERIFY(QFile::copy(m_db->filePath(), m_baza));
    auto &st = core::state();
    st.PutanjaPodataka = home(QStringLiteral("vudiri"));
    st.TekucaBaza = m_baza;
    st.VrstaBaze = 1;
    st.plateConn = std::make_unique<db::Connection>();
    st.plateConn->open(Jet + m_baza);
}

void TstBackup::cleanup()
{
    DialogScript::stop();
    companies::FrmBackup::testSkripta() = nullptr;
    core::kompresijaServisi() = core::KompresijaServisi();
    // A main window made again (restoring the open company) goes with the
    // test, never past the application object.
    if (core::startServisi().oslobodiGlavnu)
        core::startServisi().oslobodiGlavnu();
    core::startServisi() = core::StartServisi();
    paths::clearRemovableVolumesOverride();
    core::resetState();
    m_db.reset();
}

void TstBackup::backupAndRestore_data()
{
    QTest::addColumn<int>("odrediste");
    QTest::addColumn<bool>("pakuj");
    QTest::addColumn<QString>("rezultat");   // the destination's file, relative to home ("usb:" on the drive)
    QTest::newRow("system drive, zip") << 2 << true << QStringLiteral("Arh_MojaFirma.zip");
    QTest::newRow("other folder, zip") << 1 << true << QStringLiteral("drugi/Arh_MojaFirma.zip");
    QTest::newRow("removable, zip") << 3 << true << QStringLiteral("usb:Arh_MojaFirma.zip");
    QTest::newRow("other folder, copy") << 1 << false << QStringLiteral("drugi/Arh_MojaFirma.mdb");
    QTest::newRow("removable, copy") << 3 << false << QStringLiteral("usb:Arh_MojaFirma.mdb");
}

void TstBackup::backupAndRestore()
{
    QFETCH(int, odrediste);
    QFETCH(bool, pakuj);
    QFETCH(QString, rezultat);
    paths::setRemovableVolumesOverride({m_usb->path()});
    const auto pre = otisak(m_baza);
    QVERIFY(pre.value(QStringLiteral("Obracun")).toInt() > 0);

    ZahtevBackupa z;
    z.baza = m_baza;
    z.pakuj = pakuj;
    z.odrediste = OdredisteBackupa(odrediste);
    z.folder = odrediste == 1 ? home(QStringLiteral("drugi")) : odrediste == 3 ? QStringLiteral("E:") : QString();
    z.datum = QDate(2025, 3, 5);
    const IshodBackupa ishod = companies::SnimiPodatke(z);
    QVERIFY2(ishod.ok, qPrintable(ishod.poruka));
    QVERIFY(core::plateConn()->isOpen());       // the program kept its connection

    // The copy in the archive folder, and the day archive when packing.
    const QString kopija = home(QStringLiteral("Arhiva/Moja Firma_Kopija.mdb"));
    QCOMPARE(otisak(kopija), pre);
    const QString dnevna = home(QStringLiteral("Arhiva/arhiv05-03.zip"));
    QCOMPARE(QFileInfo::exists(dnevna), pakuj);
    const QString cilj = rezultat.startsWith(QLatin1String("usb:")) ? QDir(m_usb->path()).filePath(rezultat.mid(4))
                                                                      : home(rezultat);
    QVERIFY2(QFileInfo::exists(cilj), qPrintable(cilj));
    QVERIFY(ishod.fajlovi.contains(cilj));
    QVERIFY(ishod.poruka.contains(cilj));
    if (pakuj)
        QCOMPARE(ulazi(cilj), QStringList{QStringLiteral("Moja Firma_Kopija.mdb")});
    QCOMPARE(QFile(cilj).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    // Brought back into a fresh folder, opened: the same rows.
    const QString nov = home(QStringLiteral("vraceno"));
    const IshodBackupa v = companies::VratiIzArhive(cilj, nov, m_baza, {});
    QVERIFY2(v.ok, qPrintable(v.poruka));
    QCOMPARE(v.fajlovi.size(), 1);
    QCOMPARE(otisak(v.fajlovi.first()), pre);
}

void TstBackup::copyWhileWriting()
{
    // A change committed before the backup is in the copy; one still
    // pending in an open transaction is not, and does not stop the copy.
    auto &c = *core::plateConn();
    c.execute(QStringLiteral("UPDATE Radnik SET Ime = 'Prije' WHERE Radnik = '0001'"));
    c.beginTrans();
    c.execute(QStringLiteral("UPDATE Radnik SET Ime = 'Poslije' WHERE Radnik = '0001'"));
    ZahtevBackupa z;
    z.baza = m_baza;
    z.pakuj = false;
    const IshodBackupa ishod = companies::SnimiPodatke(z);
    c.rollbackTrans();
    QVERIFY2(ishod.ok, qPrintable(ishod.poruka));
    db::Connection k;
    k.open(Jet + home(QStringLiteral("Arhiva/Moja Firma_Kopija.mdb")));
    QCOMPARE(k.scalar(QStringLiteral("SELECT Ime FROM Radnik WHERE Radnik = '0001'")).toString(), QStringLiteral("Prije"));
}

void TstBackup::dayArchiveReplacedAndNames()
{
    ZahtevBackupa z;
    z.baza = m_baza;
    z.datum = QDate(2025, 3, 5);
    // A day archive of the same day that is not this user's backup (another
    // database in it) stays as it was: the backup gets a name of its own,
    // and the same backup made again replaces only that one.
    QDir().mkpath(home(QStringLiteral("Arhiva")));
    QVERIFY(core::Zipuj(home(QStringLiteral("Arhiva/arhiv05-03.zip")), m_baza));
    const QByteArray tudja = otisakFajla(home(QStringLiteral("Arhiva/arhiv05-03.zip")));
    const IshodBackupa prva = companies::SnimiPodatke(z);
    QVERIFY(prva.ok);
    QVERIFY(companies::SnimiPodatke(z).ok);
    QCOMPARE(otisakFajla(home(QStringLiteral("Arhiva/arhiv05-03.zip"))), tudja);
    const QStringList dnevne = QDir(home(QStringLiteral("Arhiva"))).entryList({QStringLiteral("arhiv05-03-*.zip")});
    QCOMPARE(dnevne.size(), 1);
    QVERIFY2(prva.poruka.contains(dnevne.first()), qPrintable(prva.poruka));
    QCOMPARE(ulazi(home(QStringLiteral("Arhiva/")) + dnevne.first()), QStringList{QStringLiteral("Moja Firma_Kopija.mdb")});
    QCOMPARE(companies::osnovnoImeArhive(m_baza), QStringLiteral("MojaFirma"));
    QVERIFY(QFileInfo::exists(home(QStringLiteral("Arh_MojaFirma.zip"))));
    // A configured archive folder takes the place of the default one.
    core::IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Opsti"), QStringLiteral("FolderArhive"),
                         Value(home(QStringLiteral("moja arhiva"))));
    QCOMPARE(companies::folderArhive(), home(QStringLiteral("moja arhiva")));
    QVERIFY(companies::SnimiPodatke(z).ok);
    QVERIFY(QFileInfo::exists(home(QStringLiteral("moja arhiva/Moja Firma_Kopija.mdb"))));
}

void TstBackup::allDatabases()
{
    QVERIFY(QFile::copy(m_db->filePath(), home(QStringLiteral("vudiri/Druga.mdb"))));
    QFile tekst(home(QStringLiteral("vudiri/beleska.txt")));
    QVERIFY(tekst.open(QIODevice::WriteOnly));
    tekst.close();
    paths::setRemovableVolumesOverride({m_usb->path()});
    ZahtevBackupa z;
    z.baza = m_baza;
    z.sveBaze = true;
    z.odrediste = OdredisteBackupa::PrenosniDisk;
    z.folder = QStringLiteral("E:");
    z.datum = QDate(2025, 12, 31);
    const IshodBackupa ishod = companies::SnimiPodatke(z);
    QVERIFY2(ishod.ok, qPrintable(ishod.poruka));
    const QStringList obe{QStringLiteral("Druga.mdb"), QStringLiteral("Moja Firma.mdb")};
    QCOMPARE(ulazi(home(QStringLiteral("Arhiva/arhiv31-12.zip"))), obe);
    QCOMPARE(ulazi(QDir(m_usb->path()).filePath(QStringLiteral("Arh_31-12.zip"))), obe);

    // Both come back into a fresh folder.
    const IshodBackupa v = companies::VratiIzArhive(QDir(m_usb->path()).filePath(QStringLiteral("Arh_31-12.zip")),
                                                    home(QStringLiteral("novo")), m_baza, {});
    QVERIFY2(v.ok, qPrintable(v.poruka));
    QCOMPARE(v.fajlovi.size(), 2);
    QCOMPARE(otisak(home(QStringLiteral("novo/Moja Firma.mdb"))), otisak(m_baza));
}

void TstBackup::failuresWriteNothing_data()
{
    QTest::addColumn<QString>("baza");
    QTest::addColumn<QString>("poruka");
    QTest::newRow("missing file") << QStringLiteral("vudiri/nema.mdb") << QStringLiteral("Kopiranje podataka nije ispravno");
    QTest::newRow("not a database") << QStringLiteral("vudiri/tekst.mdb") << QStringLiteral("Kopiranje podataka nije ispravno");
    QTest::newRow("no name") << QString() << QStringLiteral("Kopiranje podataka nije ispravno");
}

void TstBackup::failuresWriteNothing()
{
    QFETCH(QString, baza);
    QFETCH(QString, poruka);
    QFile t(home(QStringLiteral("vudiri/tekst.mdb")));
    QVERIFY(t.open(QIODevice::WriteOnly));
    t.write("ovo nije baza podataka, samo tekst koji lici na nju ........................................");
    t.close();
    ZahtevBackupa z;
    z.baza = baza.isEmpty() ? QString() : home(baza);
    const IshodBackupa ishod = companies::SnimiPodatke(z);
    QVERIFY(!ishod.ok);
    QVERIFY2(ishod.poruka.startsWith(poruka), qPrintable(ishod.poruka));
    const QStringList ostalo = QDir(home(QStringLiteral("Arhiva"))).entryList(QDir::Files | QDir::Hidden);
    QVERIFY2(ostalo.isEmpty(), qPrintable(ostalo.join(QLatin1Char(','))));
    QVERIFY(!QFileInfo::exists(home(QStringLiteral("Arh_tekst.zip"))));

    // An unreachable destination is reported, not taken for success.
    ZahtevBackupa d;
    d.baza = m_baza;
    d.odrediste = OdredisteBackupa::PrenosniDisk;
    d.folder = QString();
    QVERIFY(!companies::SnimiPodatke(d).ok);
}

void TstBackup::restoreNeverReplacesWithoutAsking()
{
    ZahtevBackupa z;
    z.baza = m_baza;
    z.odrediste = OdredisteBackupa::DrugiFolder;
    z.folder = home(QStringLiteral("drugi"));
    QVERIFY(companies::SnimiPodatke(z).ok);
    const QString arhiva = home(QStringLiteral("drugi/Arh_MojaFirma.zip"));
    // The entry's name already exists in the target: asked, and "No" keeps it.
    const QString postojeci = home(QStringLiteral("vudiri/Moja Firma_Kopija.mdb"));
    QFile f(postojeci);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("stari");
    f.close();
    QStringList pitani;
    IshodBackupa v = companies::VratiIzArhive(arhiva, home(QStringLiteral("vudiri")), m_baza, [&](const QString &p) {
        pitani << p;
        return false;
    });
    QVERIFY(!v.ok);
    QCOMPARE(pitani, QStringList{postojeci});
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("stari"));
    f.close();
    // "Yes" replaces it with the archive's database.
    v = companies::VratiIzArhive(arhiva, home(QStringLiteral("vudiri")), m_baza, [](const QString &) { return true; });
    QVERIFY2(v.ok, qPrintable(v.poruka));
    QCOMPARE(otisak(postojeci), otisak(m_baza));
    // The open database itself is never replaced, not even when asked.
    const QString kopija = home(QStringLiteral("Arhiva/Moja Firma_Kopija.mdb"));
    QDir().mkpath(home(QStringLiteral("x")));
    QVERIFY(QFile::copy(kopija, home(QStringLiteral("x/Moja Firma.mdb"))));
    core::plateConn()->execute(QStringLiteral("UPDATE Radnik SET Ime = 'Otvorena' WHERE Radnik = '0001'"));
    v = companies::VratiIzArhive(home(QStringLiteral("x/Moja Firma.mdb")), home(QStringLiteral("vudiri")), m_baza,
                                 [](const QString &) { return true; });
    QVERIFY(!v.ok);
    QVERIFY(v.poruka.contains(QStringLiteral("otvorena baza")));
    QCOMPARE(core::plateConn()->scalar(QStringLiteral("SELECT Ime FROM Radnik WHERE Radnik = '0001'")).toString(),
             QStringLiteral("Otvorena"));
    QVERIFY(QDir(home(QStringLiteral("vudiri"))).entryList(QStringList{QStringLiteral(".*")}, QDir::Files | QDir::Hidden).isEmpty());
}

void TstBackup::restoreRefusesDamagedArchive()
{
    // A zip whose database is not a database, and an entry that names a
    // folder of its own: nothing is written.
    const QString arhiva = home(QStringLiteral("losa.zip"));
    {
        QFile lose(home(QStringLiteral("Losa.mdb")));
        QVERIFY(lose.open(QIODevice::WriteOnly));
        lose.write(QByteArray(4096, 'x'));
    }
    QVERIFY(core::Zipuj(arhiva, home(QStringLiteral("Losa.mdb"))));
    const IshodBackupa v = companies::VratiIzArhive(arhiva, home(QStringLiteral("cilj")), m_baza, {});
    QVERIFY(!v.ok);
    QVERIFY2(v.poruka.contains(QStringLiteral("nije ispravna")), qPrintable(v.poruka));
    QVERIFY(QDir(home(QStringLiteral("cilj"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TstBackup::restoreLeavesEveryOpenDatabase_data()
{
    QTest::addColumn<bool>("drugoIme");   // the data folder reached through a symlink
    QTest::newRow("data folder") << false;
    QTest::newRow("data folder through a second name") << true;
}

void TstBackup::restoreLeavesEveryOpenDatabase()
{
    // The user store keeps the system database open for the whole run, and
    // the payroll database is open too: a backup of every database brought
    // back into the data folder, answering "Yes" to every question, must
    // leave both as they are, by whatever name the folder is reached.
    QFETCH(bool, drugoIme);
    auto &st = core::state();
    const QString sis = companies::GetZebSysConnString();
    QVERIFY(sis.contains(QStringLiteral("ZEBSys.mdb")));
    auto &sig = core::sigurnost();
    sig.SigurnostKorisnici = std::make_unique<security::Users>(nullptr);
    sig.SigurnostKorisnici->setConnectString(sis);
    sig.SigurnostDnevnik = std::make_unique<security::Audit>();
    sig.SigurnostDnevnik->setStore(sig.SigurnostKorisnici->store());
    sig.SigurnostDnevnik->setUser(QStringLiteral("ana"));
    for (int i = 0; i < 20; ++i)
        QVERIFY(sig.SigurnostDnevnik->WriteLog(QStringLiteral("Unos"), QString::number(i)));

    const IshodBackupa b = companies::SnimiPodatke(sveBaze(m_baza, QDate(2025, 6, 1)));
    QVERIFY2(b.ok, qPrintable(b.poruka));
    const QString arhiva = home(QStringLiteral("Arhiva/arhiv01-06.zip"));
    QCOMPARE(ulazi(arhiva), (QStringList{QStringLiteral("Moja Firma.mdb"), QStringLiteral("ZEBSys.mdb")}));

    QString folder = st.PutanjaPodataka;
    if (drugoIme) {
        folder = home(QStringLiteral("preko"));
        QVERIFY(QFile::link(st.PutanjaPodataka, folder));
    }
    companies::FrmBackup w;
    DialogScript::start();
    DialogScript::text(arhiva);
    DialogScript::text(folder);
    DialogScript::answer(Odgovor::Yes, 2);
    w.cmdVrati()->click();
    const QString poruka = DialogScript::records().last().prompt;
    QVERIFY2(poruka.contains(QStringLiteral("ZEBSys.mdb (otvorena baza se ne zamenjuje)")), qPrintable(poruka));
    QVERIFY2(poruka.contains(QStringLiteral("Moja Firma.mdb (otvorena baza se ne zamenjuje)")), qPrintable(poruka));

    // Both keep working on their own files, whole.
    core::plateConn()->execute(QStringLiteral("UPDATE Radnik SET Ime = 'Posle' WHERE Radnik = '0001'"));
    QVERIFY(sig.SigurnostDnevnik->WriteLog(QStringLiteral("Unos"), QStringLiteral("posle")));
    const QStringList trag = sig.SigurnostKorisnici->store()->auditEntries();
    QVERIFY2(trag.size() >= 22, qPrintable(trag.join(QLatin1Char('\n'))));
    // The restore has its entry, with what was refused and why.
    QVERIFY2(std::any_of(trag.begin(), trag.end(),
                         [](const QString &e) {
                             return e.contains(QStringLiteral("Vraćanje iz arhive"))
                                    && e.contains(QStringLiteral("otvorena baza"));
                         }),
             qPrintable(trag.join(QLatin1Char('\n'))));
    sig.SigurnostDnevnik.reset();
    sig.SigurnostKorisnici.reset();
    core::plateConn()->close();
    const QString zebsys = QDir(st.PutanjaPodataka).filePath(QStringLiteral("ZEBSys.mdb"));
    QCOMPARE(integritet(zebsys), QStringLiteral("ok"));
    QCOMPARE(integritet(m_baza), QStringLiteral("ok"));
    db::Connection k;
    k.open(Jet + m_baza);
    QCOMPARE(k.scalar(QStringLiteral("SELECT Ime FROM Radnik WHERE Radnik = '0001'")).toString(), QStringLiteral("Posle"));
    k.close();
    auto opet = security::UserStore::open(sis);
    QVERIFY(opet->auditEntries().size() >= 22);
}

void TstBackup::restoreDropsCompanionsOfReplacedFile()
{
    // A database of the folder, not open here, whose writer died and left
    // its log beside it: the restored file takes the name alone, and the
    // old log is never played onto it.
    ZahtevBackupa z;
    z.baza = m_baza;
    z.odrediste = OdredisteBackupa::DrugiFolder;
    z.folder = home(QStringLiteral("drugi"));
    QVERIFY(companies::SnimiPodatke(z).ok);
    const QString arhiva = home(QStringLiteral("drugi/Arh_MojaFirma.zip"));
    const QString cilj = home(QStringLiteral("vudiri/Moja Firma_Kopija.mdb"));
    QVERIFY(QFile::copy(home(QStringLiteral("Arhiva/Moja Firma_Kopija.mdb")), cilj));
    const QString log = home(QStringLiteral("zapamceni-log"));
    {
        db::Connection c;
        c.open(Jet + cilj);
        c.execute(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        c.execute(QStringLiteral("UPDATE Radnik SET Ime = 'Iz loga' WHERE Radnik = '0001'"));
        c.execute(QStringLiteral("CREATE TABLE Tudja (x INTEGER)"));
        QVERIFY(QFile::copy(cilj + QStringLiteral("-wal"), log));
        c.close();
    }
    QVERIFY(!QFileInfo::exists(cilj + QStringLiteral("-wal")));
    QVERIFY(QFile::copy(log, cilj + QStringLiteral("-wal")));

    const IshodBackupa v = companies::VratiIzArhive(arhiva, home(QStringLiteral("vudiri")), m_baza,
                                                    [](const QString &) { return true; });
    QVERIFY2(v.ok, qPrintable(v.poruka));
    QCOMPARE(v.fajlovi, QStringList{cilj});
    QVERIFY(!QFileInfo::exists(cilj + QStringLiteral("-wal")));
    QCOMPARE(otisak(cilj), otisak(home(QStringLiteral("Arhiva/Moja Firma_Kopija.mdb"))));
    db::Connection k;
    k.open(Jet + cilj);
    QCOMPARE(k.scalar(QStringLiteral("SELECT Ime FROM Radnik WHERE Radnik = '0001'")).toString(),
             core::plateConn()->scalar(QStringLiteral("SELECT Ime FROM Radnik WHERE Radnik = '0001'")).toString());
    k.close();
    // Nothing of the old file stays behind.
    QVERIFY(QDir(home(QStringLiteral("vudiri"))).entryList(QStringList{QStringLiteral(".*")}, QDir::Files | QDir::Hidden).isEmpty());
}

void TstBackup::restoreRefusesBeforeWriting_data()
{
    QTest::addColumn<QString>("vrsta");
    QTest::addColumn<QString>("poruka");
    // 100 MB of zeros packed into a few hundred kilobytes.
    QTest::newRow("expands beyond the limit") << QStringLiteral("bomba") << QStringLiteral("dozvoljenih 64 MB");
    // A whole SQLite file of another program.
    // Three empty tables with the names of a payroll database's own.
    QTest::newRow("tables named like ours") << QStringLiteral("imena")
                                            << QStringLiteral("nije baza podataka ovog programa");
    QTest::newRow("another program's database") << QStringLiteral("tudja")
                                                 << QStringLiteral("nije baza podataka ovog programa");
}

void TstBackup::restoreRefusesBeforeWriting()
{
    QFETCH(QString, vrsta);
    QFETCH(QString, poruka);
    const QString arhiva = home(QStringLiteral("Arh_Moja Firma.zip"));
    if (vrsta == QLatin1String("bomba")) {
        QuaZip zip(arhiva);
        QVERIFY(zip.open(QuaZip::mdCreate));
        QuaZipFile out(&zip);
        QVERIFY(out.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("Moja Firma.mdb"))));
        const QByteArray nule(1 << 20, '\0');
        for (int i = 0; i < 100; ++i)
            QCOMPARE(out.write(nule), qint64(nule.size()));
        out.close();
        zip.close();
        QVERIFY(QFileInfo(arhiva).size() < 1024 * 1024);
    } else {
        const QString tudja = home(QStringLiteral("tudje/Moja Firma.mdb"));
        QDir().mkpath(home(QStringLiteral("tudje")));
        db::Connection c;
        c.createEmbedded(tudja);
        if (vrsta == QLatin1String("imena")) {
            for (const char *t : {"Radnik", "Obracun0", "Obracun"})
                c.execute(QStringLiteral("CREATE TABLE %1 (x INTEGER)").arg(QLatin1String(t)));
        } else {
            c.execute(QStringLiteral("CREATE TABLE Rad (x INTEGER)"));
            c.execute(QStringLiteral("CREATE TABLE Radnik (y TEXT)"));
        }
        c.close();
        QVERIFY(core::Zipuj(arhiva, tudja));
    }
    const auto pre = otisak(m_baza);
    core::plateConn()->close();
    const QString cilj = home(QStringLiteral("vudiri"));
    const IshodBackupa v = companies::VratiIzArhive(arhiva, cilj, QString(), [](const QString &) { return true; });
    QVERIFY(!v.ok);
    QVERIFY2(v.poruka.contains(poruka), qPrintable(v.poruka));
    QCOMPARE(otisak(m_baza), pre);
    QCOMPARE(QDir(cilj).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Moja Firma.mdb")});
}

void TstBackup::window()
{
    // Without a removable drive: option 2, the drive list disabled.
    {
        companies::FrmBackup w;
        QVERIFY(w.opcija(2)->isChecked());
        QVERIFY(!w.lstDiskovi()->isEnabled());
        QVERIFY(w.chkPakuj()->isChecked());
        QVERIFY(!w.chkSve()->isChecked());
        QCOMPARE(w.txtBaza()->text(), QDir::toNativeSeparators(m_baza));
        QCOMPARE(w.windowTitle(), QStringLiteral("Arhiviranje podataka"));
        w.opcija(1)->setChecked(true);
        QVERIFY(w.txtFolder()->isEnabled());
        QVERIFY(!w.lstDiskovi()->isEnabled());
    }
    // With one: it is chosen, option 3 with it.
    paths::setRemovableVolumesOverride({m_usb->path()});
    companies::FrmBackup w;
    QVERIFY(w.opcija(3)->isChecked());
    QVERIFY(w.lstDiskovi()->isEnabled());
    QCOMPARE(w.lstDiskovi()->currentData().toString(), QStringLiteral("E:"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    test::snimak(w, QStringLiteral("frmBackup"));
    // The buttons and captions are whole.
    for (QPushButton *b : {w.cmdSnimi(), w.cmdVrati(), w.cmdOdustani()})
        QVERIFY(b->width() >= b->sizeHint().width());

    // "Snimi" reports what was written and closes.
    DialogScript::answer(Odgovor::OK);
    w.cmdSnimi()->click();
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY(DialogScript::last().prompt.contains(QStringLiteral("Arh_MojaFirma.zip")));
    QVERIFY(QFileInfo::exists(QDir(m_usb->path()).filePath(QStringLiteral("Arh_MojaFirma.zip"))));

    // "Vrati iz arhive": the archive, the folder, the outcome, the audit entry.
    auto &sig = core::sigurnost();
    auto store = std::make_shared<security::UserStore>(core::plateConn());
    store->ensureTables();
    sig.SigurnostDnevnik = std::make_unique<security::Audit>();
    sig.SigurnostDnevnik->setStore(store);
    sig.SigurnostDnevnik->FileName = home(QStringLiteral("kovra.log"));
    sig.SigurnostDnevnik->setUser(QStringLiteral("ana"));
    core::poslodavac().FirmaSifraKnj = QStringLiteral("AB");
    core::poslodavac().RadnaGodina = QStringLiteral("2025");
    companies::FrmBackup w2;
    DialogScript::start();
    DialogScript::text(QDir(m_usb->path()).filePath(QStringLiteral("Arh_MojaFirma.zip")));
    DialogScript::text(home(QStringLiteral("vraceno")));
    DialogScript::answer(Odgovor::OK);
    // The open company's backup, though in another folder: offered for the
    // open database's place; "No" leaves it where it came back.
    DialogScript::answer(Odgovor::No);
    DialogScript::answer(Odgovor::OK);
    w2.cmdVrati()->click();
    QCOMPARE(DialogScript::pending(), 0);
    const auto &kutije = DialogScript::records();
    QVERIFY(kutije.size() >= 3);
    const QString ishodVracanja = kutije.at(kutije.size() - 3).prompt;
    QVERIFY2(ishodVracanja.startsWith(QStringLiteral("Vraćene baze podataka:")), qPrintable(ishodVracanja));
    QVERIFY2(DialogScript::last().prompt.contains(QStringLiteral("nije promenjena"))
                 && DialogScript::last().prompt.contains(QDir::toNativeSeparators(home(QStringLiteral("vraceno/Moja Firma_Kopija.mdb")))),
             qPrintable(DialogScript::last().prompt));
    QCOMPARE(otisak(home(QStringLiteral("vraceno/Moja Firma_Kopija.mdb"))).value(QStringLiteral("Radnik")),
             otisak(m_baza).value(QStringLiteral("Radnik")));
    QFile log(home(QStringLiteral("kovra.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString zapis = QString::fromUtf8(log.readAll());
    QVERIFY2(zapis.contains(QStringLiteral("Vraćanje iz arhive")) && zapis.contains(QStringLiteral("firma AB, godina 2025")),
             qPrintable(zapis));
    sig.SigurnostDnevnik.reset();
}

void TstBackup::entryOpensWindowOnlyForEmbedded()
{
    // The menu entry opens the window over an embedded database; cancelling
    // it leaves the payroll connection and the security objects as they were.
    auto &sig = core::sigurnost();
    sig.SigurnostKorisnici = std::make_unique<security::Users>(nullptr);
    int prikazan = 0;
    app::sastaviProgram();
    companies::FrmBackup::testSkripta() = [&](companies::FrmBackup &w) {
        ++prikazan;
        w.cmdOdustani()->click();
    };
    core::BackupBaze();
    QCOMPARE(prikazan, 1);
    QVERIFY(core::plateConn() && core::plateConn()->isOpen());
    QVERIFY(sig.SigurnostKorisnici);
    // ODBC: nothing.
    core::state().VrstaBaze = 2;
    core::BackupBaze();
    QCOMPARE(prikazan, 1);
    QVERIFY(DialogScript::records().isEmpty());
    sig.SigurnostKorisnici.reset();
}

void TstBackup::restoreNeverOverAnotherWorkstation_data()
{
    QTest::addColumn<bool>("uTransakciji");   // the other workstation is inside its own transaction
    QTest::newRow("open, idle") << false;
    QTest::newRow("inside a transaction") << true;
}

void TstBackup::restoreNeverOverAnotherWorkstation()
{
    // Another workstation has "Druga.mdb" open and goes on working: a
    // restore over it is refused with the word that it is in use, and every
    // write that workstation was told succeeded is in the file afterwards.
    // Once it has closed the file, the restore replaces it, and the old
    // content is kept first as a visible copy.
    QFETCH(bool, uTransakciji);
    const QString druga = home(QStringLiteral("vudiri/Druga.mdb"));
    const QString arhiva = home(QStringLiteral("x/Druga.mdb"));
    QDir().mkpath(home(QStringLiteral("x")));
    QVERIFY(QFile::copy(m_baza, druga));
    QVERIFY(QFile::copy(m_baza, arhiva));
    postaviIme(arhiva, QStringLiteral("Iz arhive"));

    DrugoMesto b;
    QVERIFY(b.pokreni({QStringLiteral("--drzi"), druga}));
    if (uTransakciji)
        QCOMPARE(b.nalog(QStringLiteral("pocni")), QStringLiteral("ok"));
    QCOMPARE(b.nalog(QStringLiteral("upisi Prva")), QStringLiteral("ok"));
    IshodBackupa v = companies::VratiIzArhive(arhiva, home(QStringLiteral("vudiri")), m_baza, [](const QString &) { return true; });
    QVERIFY2(!v.ok, qPrintable(v.poruka));
    QVERIFY2(v.poruka.contains(QStringLiteral("Druga.mdb (Baza podataka")) && v.poruka.contains(QStringLiteral("je u upotrebi")),
             qPrintable(v.poruka));
    QVERIFY(v.kopije.isEmpty());
    if (uTransakciji)
        QCOMPARE(b.nalog(QStringLiteral("potvrdi")), QStringLiteral("ok"));
    QCOMPARE(b.nalog(QStringLiteral("upisi Druga")), QStringLiteral("ok"));
    QCOMPARE(b.nalog(QStringLiteral("kraj")), QStringLiteral("ok"));
    QVERIFY(b.proces().waitForFinished());
    QCOMPARE(ime(druga), QStringLiteral("Druga"));
    QCOMPARE(skriveni(home(QStringLiteral("vudiri"))), QStringList());
    QCOMPARE(QDir(home(QStringLiteral("vudiri"))).entryList({QStringLiteral("*_pre_vracanja_*")}), QStringList());

    // Nobody has it open now: replaced, the old kept as a copy beside it.
    v = companies::VratiIzArhive(arhiva, home(QStringLiteral("vudiri")), m_baza, [](const QString &) { return true; });
    QVERIFY2(v.ok, qPrintable(v.poruka));
    QCOMPARE(ime(druga), QStringLiteral("Iz arhive"));
    QCOMPARE(v.kopije.size(), 1);
    QVERIFY(QFileInfo(v.kopije.first()).fileName().startsWith(QStringLiteral("Druga_pre_vracanja_")));
    QCOMPARE(ime(v.kopije.first()), QStringLiteral("Druga"));
    QCOMPARE(integritet(druga), QStringLiteral("ok"));
    QVERIFY(v.poruka.contains(v.kopije.first()));
    QCOMPARE(skriveni(home(QStringLiteral("vudiri"))), QStringList());
}

void TstBackup::killedRestoreLeavesDatabaseWhole()
{
    // A restore killed at random moments: the database's name always holds
    // a whole database, old or new, and what the killed restore left behind
    // is gone after the clean-up the next start runs.
    const QString folder = home(QStringLiteral("vudiri"));
    const QString druga = QDir(folder).filePath(QStringLiteral("Druga.mdb"));
    const QString arhiva = home(QStringLiteral("x/Druga.mdb"));
    QDir().mkpath(home(QStringLiteral("x")));
    QVERIFY(QFile::copy(m_baza, druga));
    QVERIFY(QFile::copy(m_baza, arhiva));
    postaviIme(druga, QStringLiteral("Stara"));
    postaviIme(arhiva, QStringLiteral("Nova"));
    // Bigger than one write, so that a kill can land inside it.
    {
        db::Connection c;
        c.open(Jet + arhiva);
        c.execute(QStringLiteral("CREATE TABLE Balast (x BLOB)"));
        for (int i = 0; i < 64; ++i)
            c.execute(QStringLiteral("INSERT INTO Balast VALUES (randomblob(65536))"));
        c.close();
    }
    const QStringList argumenti{QStringLiteral("--vrati"), arhiva, folder};
    qint64 trajanje = 0;
    {
        DrugoMesto p;
        QVERIFY(p.pokreni(argumenti));
        QElapsedTimer t;
        t.start();
        QVERIFY(p.proces().waitForFinished(120000));
        trajanje = t.elapsed();
        QCOMPARE(ime(druga), QStringLiteral("Nova"));
    }
    int novih = 0, starih = 0;
    for (int pokusaj = 0; pokusaj < 12; ++pokusaj) {
        for (const QString &k : QDir(folder).entryList({QStringLiteral("*_pre_vracanja_*")}))
            QVERIFY(QFile::remove(QDir(folder).filePath(k)));
        postaviIme(druga, QStringLiteral("Stara"));
        DrugoMesto p;
        QVERIFY(p.pokreni(argumenti));
        const int kasnije = int(QRandomGenerator::global()->bounded(qMax<qint64>(1, trajanje)));
        if (!p.proces().waitForFinished(kasnije)) {
            p.proces().kill();
            QVERIFY(p.proces().waitForFinished());
        }
        companies::ocistiPrekinutaVracanja({folder});
        QVERIFY2(QFileInfo::exists(druga), qPrintable(QStringLiteral("killed after %1 ms: no database").arg(kasnije)));
        QCOMPARE(integritet(druga), QStringLiteral("ok"));
        const QString n = ime(druga);
        QVERIFY2(n == QLatin1String("Stara") || n == QLatin1String("Nova"), qPrintable(n));
        (n == QLatin1String("Nova") ? novih : starih) += 1;
        QCOMPARE(skriveni(folder), QStringList());
    }
    qInfo("restore of %lld ms killed 12 times: %d old, %d new", trajanje, starih, novih);
}

void TstBackup::failedZipKeepsEarlierArchive()
{
    // The day archive is made again by each backup of the day: while the
    // new one is not whole, the earlier one stays (here the configured zip
    // program fails half-way).
    ZahtevBackupa z;
    z.baza = m_baza;
    z.datum = QDate(2025, 3, 5);
    QVERIFY(companies::SnimiPodatke(z).ok);
    const QString dnevna = home(QStringLiteral("Arhiva/arhiv05-03.zip"));
    const QByteArray pre = otisakFajla(dnevna);
    QVERIFY(!pre.isEmpty());
    core::LokalniIni(QStringLiteral("WRITE"), QStringLiteral("Opsti"), QStringLiteral("ZipProgram"), Value(QStringLiteral("/bin/false")));
    DialogScript::start();
    DialogScript::answer(Odgovor::OK, 3);
    const IshodBackupa ishod = companies::SnimiPodatke(z);
    QVERIFY(!ishod.ok);
    QCOMPARE(otisakFajla(dnevna), pre);
    QCOMPARE(ulazi(dnevna), QStringList{QStringLiteral("Moja Firma_Kopija.mdb")});
    QCOMPARE(skriveni(home(QStringLiteral("Arhiva"))), QStringList());
}

void TstBackup::damagedFileNeverArchived()
{
    // An index page written back from an older version of the file: the
    // quick check at opening passes it, the full check does not. The backup
    // refuses it, and the last good archive and copy stay as they were.
    ZahtevBackupa z;
    z.baza = m_baza;
    z.datum = QDate(2025, 3, 5);
    QVERIFY(companies::SnimiPodatke(z).ok);
    const QString dnevna = home(QStringLiteral("Arhiva/arhiv05-03.zip"));
    const QString kopija = home(QStringLiteral("Arhiva/Moja Firma_Kopija.mdb"));
    const QByteArray arhivaPre = otisakFajla(dnevna), kopijaPre = otisakFajla(kopija);

    core::plateConn()->close();
    int strana = 0;
    qint64 pomeraj = 0;
    {
        db::Connection c;
        c.open(Jet + m_baza);
        strana = c.scalar(QStringLiteral("PRAGMA page_size")).toInt();
        const int koren = c.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Radnik' "
                                                  "ORDER BY name LIMIT 1")).toInt();
        QVERIFY(koren > 1);
        pomeraj = qint64(koren - 1) * strana;
        c.close();
    }
    QByteArray staraStrana;
    {
        QFile f(m_baza);
        QVERIFY(f.open(QIODevice::ReadOnly) && f.seek(pomeraj));
        staraStrana = f.read(strana);
    }
    {
        db::Connection c;
        c.open(Jet + m_baza);
        c.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        c.execute(QStringLiteral("DELETE FROM Radnik WHERE Radnik = '0004'"));
        c.close();
    }
    {
        QFile f(m_baza);
        QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(pomeraj));
        QCOMPARE(f.write(staraStrana), qint64(strana));
    }
    {
        db::Connection c;
        c.open(Jet + m_baza);
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA quick_check(1)")).toString(), QStringLiteral("ok"));
        QVERIFY(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok"));
    }
    const IshodBackupa ishod = companies::SnimiPodatke(z);
    QVERIFY(!ishod.ok);
    QVERIFY2(ishod.poruka.contains(QStringLiteral("je oštećena")), qPrintable(ishod.poruka));
    QCOMPARE(otisakFajla(dnevna), arhivaPre);
    QCOMPARE(otisakFajla(kopija), kopijaPre);
    QCOMPARE(skriveni(home(QStringLiteral("Arhiva"))), QStringList());
}

void TstBackup::restoringTheOpenCompany_data()
{
    QTest::addColumn<bool>("drugoMesto");   // another workstation has the company's database open
    QTest::addColumn<QString>("uFolder");   // where the clerk has it brought back
    QTest::newRow("nobody else on it") << false << QStringLiteral("vudiri");
    QTest::newRow("open at another workstation") << true << QStringLiteral("vudiri");
    // The folder of another year: still the open database's backup.
    QTest::newRow("into another year's folder") << false << QStringLiteral("2026");
    QTest::newRow("into another year's folder, open at another workstation") << true << QStringLiteral("2026");
}

void TstBackup::restoringTheOpenCompany()
{
    // "Vrati iz arhive" of the company one works on, into its own folder:
    // the backup comes back beside it, the program offers to put it in the
    // open database's place, closes it, replaces it, opens it again and
    // says so; when another workstation has it, it says where the restored
    // data are and how to open them, and goes on with the old database.
    QFETCH(bool, drugoMesto);
    QFETCH(QString, uFolder);
    QVERIFY(QDir().mkpath(home(uFolder)));
    auto &st = core::state();
    st.PlateConnString = Jet + m_baza;
    ZahtevBackupa z;
    z.baza = m_baza;
    z.odrediste = OdredisteBackupa::DrugiFolder;
    z.folder = home(QStringLiteral("drugi"));
    QVERIFY(companies::SnimiPodatke(z).ok);
    const QString uArhivi = ime(m_baza);
    core::plateConn()->execute(QStringLiteral("UPDATE Radnik SET Ime = 'Posle arhive' WHERE Radnik = '0001'"));
    DrugoMesto b;
    if (drugoMesto)
        QVERIFY(b.pokreni({QStringLiteral("--drzi"), m_baza}));

    companies::FrmBackup w;
    DialogScript::start();
    DialogScript::text(home(QStringLiteral("drugi/Arh_MojaFirma.zip")));
    DialogScript::text(home(uFolder));
    DialogScript::answer(Odgovor::OK);    // what came back
    DialogScript::answer(Odgovor::Yes);   // put it in the open database's place
    DialogScript::answer(Odgovor::OK);    // how it ended
    w.cmdVrati()->click();
    QTRY_COMPARE(DialogScript::pending(), 0);
    const QString poruka = DialogScript::last().prompt;
    QVERIFY(core::plateConn() && core::plateConn()->isOpen());
    // The old content is kept beside the database it was, whatever folder
    // the backup came back into.
    const QStringList kopije = QDir(home(QStringLiteral("vudiri"))).entryList({QStringLiteral("Moja Firma_pre_vracanja_*")});
    if (uFolder != QLatin1String("vudiri"))
        QVERIFY(QDir(home(uFolder)).entryList({QStringLiteral("*_pre_vracanja_*")}).isEmpty());
    const QString kopijaArhive = home(uFolder + QStringLiteral("/Moja Firma_Kopija.mdb"));
    if (!drugoMesto) {
        QVERIFY2(poruka.contains(QStringLiteral("je vraćena iz arhive i ponovo otvorena")), qPrintable(poruka));
        QCOMPARE(core::plateConn()->scalar(QStringLiteral("SELECT Ime FROM Radnik WHERE Radnik = '0001'")).toString(), uArhivi);
        QCOMPARE(kopije.size(), 1);
        QVERIFY(poruka.contains(kopije.first()));
        QCOMPARE(ime(home(QStringLiteral("vudiri/")) + kopije.first()), QStringLiteral("Posle arhive"));
        QVERIFY(!QFileInfo::exists(kopijaArhive));
    } else {
        QVERIFY2(poruka.contains(QStringLiteral("nije zamenjena")) && poruka.contains(QStringLiteral("je u upotrebi"))
                     && poruka.contains(QDir::toNativeSeparators(kopijaArhive)) && poruka.contains(QStringLiteral("(F12)")),
                 qPrintable(poruka));
        QCOMPARE(core::plateConn()->scalar(QStringLiteral("SELECT Ime FROM Radnik WHERE Radnik = '0001'")).toString(),
                 QStringLiteral("Posle arhive"));
        QVERIFY(kopije.isEmpty());
        QCOMPARE(ime(kopijaArhive), uArhivi);
        QCOMPARE(b.nalog(QStringLiteral("upisi Drugo mesto")), QStringLiteral("ok"));
        QCOMPARE(b.nalog(QStringLiteral("kraj")), QStringLiteral("ok"));
        QCOMPARE(core::plateConn()->scalar(QStringLiteral("SELECT Ime FROM Radnik WHERE Radnik = '0001'")).toString(),
                 QStringLiteral("Drugo mesto"));
    }
}

void TstBackup::archivesNeverReplacedByLess()
{
    // One archive of the day per user and set of databases: a later backup
    // with fewer databases, or another user's, never takes the place of an
    // archive that holds more (the system database in the administrator's).
    QVERIFY(QFile::copy(m_db->filePath(), home(QStringLiteral("vudiri/Druga.mdb"))));
    auto &st = core::state();
    auto snimi = [&](const QString &korisnik, bool sve) {
        st.ImeKorisnika = korisnik;
        ZahtevBackupa z = sveBaze(m_baza, QDate(2025, 3, 5));
        z.sveBaze = sve;
        const IshodBackupa i = companies::SnimiPodatke(z);
        return i.ok ? i.fajlovi.filter(QStringLiteral("arhiv05-03")).value(0) : i.poruka;
    };
    const QString dnevna = home(QStringLiteral("Arhiva/arhiv05-03.zip"));
    const QStringList obe{QStringLiteral("Druga.mdb"), QStringLiteral("Moja Firma.mdb")};
    QCOMPARE(snimi(QStringLiteral("ana"), true), dnevna);
    QCOMPARE(ulazi(dnevna), obe);
    const QByteArray puna = otisakFajla(dnevna);
    // Hers, with one database: beside it.
    const QString jedna = snimi(QStringLiteral("ana"), false);
    QVERIFY2(jedna != dnevna && jedna.startsWith(home(QStringLiteral("Arhiva/arhiv05-03-"))), qPrintable(jedna));
    QCOMPARE(ulazi(jedna), QStringList{QStringLiteral("Moja Firma_Kopija.mdb")});
    // Another user's, with the same databases: beside it too.
    const QString markova = snimi(QStringLiteral("marko"), true);
    QVERIFY2(markova != dnevna && markova != jedna, qPrintable(markova));
    QCOMPARE(ulazi(markova), obe);
    QCOMPARE(otisakFajla(dnevna), puna);
    // Her own full backup again: in the place of her earlier one.
    QCOMPARE(snimi(QStringLiteral("ana"), true), dnevna);
    QCOMPARE(ulazi(dnevna), obe);
    QCOMPARE(QDir(home(QStringLiteral("Arhiva"))).entryList({QStringLiteral("arhiv*.zip")}).size(), 3);
}

void TstBackup::allDatabasesOfEveryCompany()
{
    // "Sve baze podataka": every year's database of every company the
    // register names, in whatever folder; a second database of one name
    // under its folder's name; the program's kept copies (the old content
    // of a restore, a repaired file's damaged original) left out.
    auto registar = test::TestDb::create(test::Engine::Sqlite);
    QVERIFY(registar);
    companies::createBlankSystem(registar->conn());
    const QString druga26 = home(QStringLiteral("2026/DRUGA2026.mdb")), istoIme = home(QStringLiteral("2026/Druga.mdb"));
    QVERIFY(QDir().mkpath(home(QStringLiteral("2026"))));
    for (const QString &f : {druga26, istoIme, home(QStringLiteral("vudiri/Druga.mdb"))})
        QVERIFY(QFile::copy(m_db->filePath(), f));
    auto &r = registar->conn();
    r.execute(QStringLiteral("INSERT INTO Firma (Sifra, Firma, Aktivno, Konfiguracija) VALUES ('D2', 'Druga', ?, 'zeb')"), {Value(true)});
    for (const QString &b : {druga26, istoIme})
        r.execute(QStringLiteral("INSERT INTO Godine (FirmaId, Sifra, Godina, Baza, Aktivno) SELECT Id, Sifra, '2026', ?, ? "
                                 "FROM Firma WHERE Sifra = 'D2'"),
                  {Value(b), Value(true)});
    core::state().SysConnString = Jet + registar->filePath();
    // Kept copies, one of them not a database the engine can read.
    QVERIFY(QFile::copy(m_db->filePath(), home(QStringLiteral("vudiri/Moja Firma_pre_vracanja_20250301-101010.mdb"))));
    QFile ostecena(home(QStringLiteral("vudiri/Moja Firma_pre_vracanja_20250302-101010.mdb")));
    QVERIFY(ostecena.open(QIODevice::WriteOnly));
    ostecena.write(QByteArray("nije baza ").repeated(100));
    ostecena.close();
    QVERIFY(QFile::copy(m_db->filePath(), home(QStringLiteral("vudiri/Moja Firma.mdb.ostecena-20250301-101010"))));
    const ZahtevBackupa z = sveBaze(m_baza, QDate(2025, 12, 31));
    const IshodBackupa ishod = companies::SnimiPodatke(z);
    QVERIFY2(ishod.ok, qPrintable(ishod.poruka));
    QCOMPARE(ulazi(home(QStringLiteral("Arhiva/arhiv31-12.zip"))),
             (QStringList{QStringLiteral("2026_Druga.mdb"), QStringLiteral("DRUGA2026.mdb"), QStringLiteral("Druga.mdb"),
                          QStringLiteral("Moja Firma.mdb")}));
    QCOMPARE(otisak(home(QStringLiteral("Arhiva/DRUGA2026.mdb"))), otisak(druga26));

    // A database that cannot be copied: the message names it.
    QFile losa(home(QStringLiteral("2026/Druga.mdb")));
    QVERIFY(losa.open(QIODevice::WriteOnly | QIODevice::Truncate));
    losa.write(QByteArray("nije baza ").repeated(100));
    losa.close();
    const IshodBackupa neuspeh = companies::SnimiPodatke(z);
    QVERIFY(!neuspeh.ok);
    QVERIFY2(neuspeh.poruka.contains(QDir::toNativeSeparators(istoIme)), qPrintable(neuspeh.poruka));
}

void TstBackup::killedBackupsPackingCleanedAtStart()
{
    // A backup killed while packing leaves the packer's hidden temporary of
    // the archive's temporary: the next start removes it, never one another
    // running backup still holds.
    const QString arhiva = home(QStringLiteral("Arhiva"));
    QVERIFY(QDir().mkpath(arhiva));
    const QStringList ostaci{QStringLiteral("..arhiv05-03.zip.0a1b2c3d.4e5f6a7b"), QStringLiteral(".arhiv05-03.zip.0a1b2c3d"),
                             QStringLiteral("..Arh_MojaFirma.zip.11223344.55667788")};
    for (const QString &o : ostaci) {
        QFile f(QDir(arhiva).filePath(o));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("PK\x03\x04 pola arhive");
    }
    const QString drzan = QDir(arhiva).filePath(QStringLiteral("..arhiv06-03.zip.99887766.55443322"));
    const int fd = ::open(QFile::encodeName(drzan).constData(), O_RDWR | O_CREAT, 0600);
    QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0);
    // The start-up's own step.
    core::startServisi() = core::StartServisi();
    app::sastaviProgram();
    core::startServisi().pripremiFolder(home(QStringLiteral("vudiri")));
    ::close(fd);
    QCOMPARE(skriveni(arhiva), QStringList{QFileInfo(drzan).fileName()});
}

void TstBackup::fullDiskSaidAsSuch()
{
    // A destination disk without room for the archive: the clerk reads that
    // the disk is full, and nothing half-written stays on it.
    const QString mali = home(QStringLiteral("mali"));
    QVERIFY(QDir().mkpath(mali));
    QProcess m;
    m.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=32k"),
                                      QStringLiteral("tmpfs"), mali});
    if (!m.waitForFinished() || m.exitCode() != 0)
        QSKIP("a small disk cannot be mounted here (mount needs root)");
    struct Skini {
        QString put;
        ~Skini() { QProcess::execute(QStringLiteral("umount"), {put}); }
    } skini{mali};
    // Rows that do not pack smaller than the disk.
    core::plateConn()->execute(QStringLiteral("CREATE TABLE Balast (x BLOB)"));
    core::plateConn()->execute(QStringLiteral("INSERT INTO Balast VALUES (randomblob(262144))"));
    ZahtevBackupa z;
    z.baza = m_baza;
    z.odrediste = OdredisteBackupa::DrugiFolder;
    z.folder = mali;
    z.datum = QDate(2025, 3, 5);
    DialogScript::start();
    DialogScript::answer(Odgovor::OK);
    const IshodBackupa ishod = companies::SnimiPodatke(z);
    QVERIFY(!ishod.ok);
    QVERIFY2(ishod.poruka.contains(QStringLiteral("nema dovoljno mesta")) && ishod.poruka.contains(QStringLiteral("Arh_MojaFirma.zip")),
             qPrintable(ishod.poruka));
    QVERIFY2(DialogScript::last().prompt.contains(QStringLiteral("nema dovoljno mesta")), qPrintable(DialogScript::last().prompt));
    QCOMPARE(QDir(mali).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc >= 3 && (qstrcmp(argv[1], "--drzi") == 0 || qstrcmp(argv[1], "--vrati") == 0))
        return drugoMesto(app.arguments());
    TstBackup t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_backup.moc"
