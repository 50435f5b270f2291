// A damaged working database found when it is opened: a file whose table
// data can still be read is repaired (rows intact, the damaged original kept
// beside it) and opened; a file that is not a database is left alone with
// the word that it can be restored from the archive; the question of an
// unrecognised database answered No leaves it as it was; a server database
// is left to the server's own tools. A file another workstation (a second
// process: this test program in its child mode) holds open is not repaired
// under it; a read-only file stays read-only.
#include "TestDb.h"
#include "app/Program.h"
#include "companies/Books.h"
#include "companies/WorkingDatabase.h"
#include "core/Compaction.h"
#include "core/CoreState.h"
#include "core/DatabaseChooser.h"
#include "core/ErrorReport.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "platform/db/Connection.h"
#include "platform/db/EmbeddedFile.h"
#include "platform/db/Recordset.h"
#include "platform/paths/Paths.h"
#include "platform/security/Security.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QSaveFile>
#include <QRandomGenerator>
#include <csignal>
#include <cstdlib>
#include <QSet>
#include <QTemporaryDir>
#include <QApplication>
#include <QtTest>
#include <iostream>
#include <sys/stat.h>

using namespace kovra;
using core::DialogScript;
namespace Odgovor = core::Odgovor;
namespace Stil = core::Stil;

namespace {

const QString WRITE = QStringLiteral("WRITE");
const QString Ostecena = QStringLiteral("Baza podataka je ostecena zbog nepravilnog izlaza iz programa ili nestanka struje, "
                                        "pokusajte da je popravite");

QByteArray sadrzaj(const QString &fajl)
{
    QFile f(fajl);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every row of a table, in rowid order, as text.
QStringList redovi(db::Connection &c, const QString &tabela)
{
    QStringList r;
    auto rs = c.query(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(tabela));
    while (!rs->eof()) {
        QStringList red;
        for (int i = 0; i < rs->fieldCount(); ++i)
            red << rs->value(i).toString();
        r << red.join(QLatin1Char('|'));
        rs->moveNext();
    }
    return r;
}

int kutije(const QString &pocetak)
{
    int n = 0;
    for (const auto &r : DialogScript::records())
        n += r.prompt.startsWith(pocetak) ? 1 : 0;
    return n;
}

// The other workstation: the file opened as the program opens it, then per
// line of input "upisi <name>" (the employer's name written) or "kraj".
int drugoMesto(const QString &fajl)
{
    db::Connection c;
    c.open(core::PrefiksJet + fajl);
    std::cout << "spreman" << std::endl;
    std::string red;
    while (std::getline(std::cin, red)) {
        const QString n = QString::fromStdString(red).trimmed();
        if (n == QLatin1String("kraj"))
            break;
        try {
            c.execute(QStringLiteral("UPDATE Firma SET Firma = ?"), {Value(n.mid(6))});
            std::cout << "ok" << std::endl;
        } catch (const std::exception &e) {
            std::cout << "greska " << e.what() << std::endl;
        }
    }
    c.close();
    return 0;
}

// The workstation that opens the file again and again (as a clerk who
// switches databases does) and saves one row each time, for `sekundi`
// seconds: "ok <n>" for every save it was told went in.
int otvaraUKrug(const QString &fajl, int sekundi)
{
    QElapsedTimer t;
    t.start();
    for (int n = 1; t.elapsed() < sekundi * 1000; ++n) {
        try {
            db::Connection c;
            c.open(core::PrefiksJet + fajl);
            c.execute(QStringLiteral("INSERT INTO Upisi (n) VALUES (?)"), {Value(n)});
            c.close();
            std::cout << "ok " << n << std::endl;
            // The clerk's moment between two openings.
            QThread::msleep(30);
        } catch (const std::exception &e) {
            std::cout << "greska " << e.what() << std::endl;
        }
    }
    return 0;
}

// A repair, in a process of its own that the test kills at some moment.
int popravlja(const QString &fajl)
{
    std::cout << "pocinje" << std::endl;
    const core::PopravkaFajla p = core::popraviFajlBaze(fajl);
    std::cout << (p.uspela ? "popravljena" : "nije") << std::endl;
    return 0;
}

// A refresh of the report definitions killed before its commit: what a
// save leaves when the process dies in the middle of it.
int osvezavaIPada(const QString &fajl)
{
    QSaveFile f(fajl);
    if (!f.open(QIODevice::WriteOnly))
        return 2;
    f.write(QByteArray(4096, 'x'));
    f.flush();
    std::cout << "upisano" << std::endl;
    std::_Exit(0);
}

QString procitajRed(QProcess &p)
{
    QElapsedTimer t;
    t.start();
    while (!p.canReadLine() && t.elapsed() < 60000 && p.state() == QProcess::Running)
        p.waitForReadyRead(100);
    return QString::fromUtf8(p.readLine()).trimmed();
}

} // namespace

class TstDamaged : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        app::sastaviProgram();
        DialogScript::start();
    }
    void cleanup()
    {
        DialogScript::stop();
        core::sigurnost().SigurnostDnevnik.reset();
        core::resetState();
    }
    void openingRepairsDamagedFile_data();
    void openingRepairsDamagedFile();
    void serverDatabaseLeftToServerTools();
    void fileOpenInProgramNeverReplaced();
    void fileOpenAtAnotherWorkstationNeverReplaced();
    void repairWhileAnotherWorkstationOpensLosesNothing();
    void killedRepairAndRefreshLeaveNothingAtNextStart();

private:
    QString novaBaza(const QString &folder);
    void radnaBaza(const QString &fajl);
    QString dnevnik(const QString &folder);
};

// A new company's payroll file as the chooser's "&Novi" makes it, in a data
// folder prepared as the start-up prepares it.
QString TstDamaged::novaBaza(const QString &folder)
{
    core::resetState();
    core::resetujOpcije();
    core::state().PutanjaPodataka = folder;
    core::startServisi().pripremiFolder(folder);
    return core::izborServisi().noviKorisnik(folder, QStringLiteral("Prva firma"));
}

// The working database as the settings name it after the chooser.
void TstDamaged::radnaBaza(const QString &fajl)
{
    // The local settings file's folder, as the installation leaves it.
    QDir().mkpath(paths::mapPath(QStringLiteral("c:\\vudiri")));
    const QString konf = companies::sekcijaKonfiguracije();
    core::LokalniIni(WRITE, konf, QStringLiteral("ImeBaze"), Value(fajl));
    core::LokalniIni(WRITE, konf, QStringLiteral("Konekcija"), Value(core::PrefiksJet));
    core::LokalniIni(WRITE, konf, QStringLiteral("TipKonekcije"), Value(QStringLiteral("JET")));
    core::state().VrstaBaze = 1;
}

// The audit trail goes to a file of the data folder here, to be read back
// (the start-up gives it the system database as well).
QString TstDamaged::dnevnik(const QString &folder)
{
    auto &d = core::sigurnost().SigurnostDnevnik;
    d = std::make_unique<security::Audit>();
    d->setUser(QStringLiteral("ana"));
    d->FileName = folder + QStringLiteral("/kovra.log");
    return d->FileName;
}

void TstDamaged::openingRepairsDamagedFile_data()
{
    // steta: what is overwritten; indeks: the index whose first page is
    // overwritten (empty: the key index of the seeded table with most rows).
    QTest::addColumn<QString>("steta");
    QTest::addColumn<QString>("indeks");
    QTest::addColumn<bool>("popravlja");
    QTest::newRow("key index page overwritten") << QStringLiteral("indeks") << QString() << true;
    QTest::newRow("key index page overwritten, file read-only") << QStringLiteral("indeks samo citanje") << QString() << true;
    QTest::newRow("key index page overwritten, change in -wal") << QStringLiteral("indeks i wal") << QString() << true;
    QTest::newRow("made index page overwritten") << QStringLiteral("indeks") << QStringLiteral("Firma_Sifra") << true;
    QTest::newRow("not a database") << QStringLiteral("nije baza") << QString() << false;
    QTest::newRow("empty file") << QStringLiteral("prazna") << QString() << false;
}

void TstDamaged::openingRepairsDamagedFile()
{
    QFETCH(QString, steta);
    QFETCH(QString, indeks);
    QFETCH(bool, popravlja);
    QTemporaryDir folder;
    const QString fajl = novaBaza(folder.path());
    QVERIFY(QFileInfo::exists(fajl));
    const QString log = dnevnik(folder.path());

    // The seeded table with the most rows that has an index of its own: its
    // rows before the damage, and the index's first page.
    QString tabela;
    QStringList pre;
    qint64 pomeraj = 0;
    int velicina = 0;
    {
        db::Connection c;
        c.open(core::PrefiksJet + fajl);
        velicina = c.scalar(QStringLiteral("PRAGMA page_size")).toInt();
        auto rs = c.query(QStringLiteral("SELECT tbl_name, rootpage, name, sql FROM sqlite_master WHERE type = 'index' "
                                         "AND rootpage > 1"));
        int najvise = -1;
        while (!rs->eof()) {
            const QString t = rs->value(0).toString();
            const int n = c.scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(t)).toInt();
            const bool trazen = indeks.isEmpty() ? rs->value(3).isNull() && n > najvise : rs->value(2).toString() == indeks;
            if (trazen) {
                najvise = n;
                tabela = t;
                pomeraj = qint64(rs->value(1).toInt() - 1) * velicina;
            }
            rs->moveNext();
        }
        QVERIFY2(najvise > (indeks.isEmpty() ? 10 : 0), "the new database has no such index over seeded rows");
        pre = redovi(c, tabela);
        if (steta == QLatin1String("indeks i wal")) {
            // A change committed into the -wal only, as a program that
            // stopped before its checkpoint leaves it: the file and its -wal
            // copied while the connection holds them.
            c.execute(QStringLiteral("UPDATE Firma SET Firma = ?"), {Value(QStringLiteral("Izmena iz dnevnika"))});
            QVERIFY(QFileInfo(fajl + QStringLiteral("-wal")).size() > 0);
            QVERIFY(QFile::copy(fajl, fajl + QStringLiteral(".k")));
            QVERIFY(QFile::copy(fajl + QStringLiteral("-wal"), fajl + QStringLiteral(".k-wal")));
        }
        c.close();
    }
    QVERIFY(!QFileInfo::exists(fajl + QStringLiteral("-wal")));
    if (steta == QLatin1String("indeks i wal")) {
        QVERIFY(QFile::remove(fajl));
        QVERIFY(QFile::rename(fajl + QStringLiteral(".k"), fajl));
        QVERIFY(QFile::rename(fajl + QStringLiteral(".k-wal"), fajl + QStringLiteral("-wal")));
    }
    {
        QFile f(fajl);
        QVERIFY(f.open(QIODevice::ReadWrite));
        if (steta.startsWith(QLatin1String("indeks"))) {
            QVERIFY(f.seek(pomeraj));
            f.write(QByteArray(velicina, char(0x5a)));
        } else {
            f.resize(0);
            if (steta == QLatin1String("nije baza"))
                f.write(QByteArray("Ovo nije baza podataka, samo tekst.\n").repeated(200));
        }
    }
    // A file only its owner may read: so it stays after the repair.
    const bool samoCitanje = steta.endsWith(QLatin1String("samo citanje"));
    if (samoCitanje)
        QVERIFY(::chmod(QFile::encodeName(fajl).constData(), 0400) == 0);
    const QByteArray ostecen = sadrzaj(fajl);
    radnaBaza(fajl);

    const bool otvorena = companies::OpenDatabaseZEB();
    QStringList rekao;
    for (const auto &r : DialogScript::records())
        rekao << r.prompt;
    QVERIFY2(otvorena == popravlja, qPrintable(rekao.join(QLatin1String(" / "))));
    QCOMPARE(kutije(Ostecena), 1);
    const auto kutija = DialogScript::records().at(0);
    QCOMPARE(kutija.style & 0xF0, Stil::Critical);
    const QStringList kopije = QDir(folder.path()).entryList({QFileInfo(fajl).fileName() + QStringLiteral(".ostecena-*")});
    const QString trag = QString::fromUtf8(sadrzaj(log));
    if (popravlja) {
        QVERIFY(core::plateConn() && core::plateConn()->isOpen());
        QCOMPARE(kutije(companies::PorukaNijePopravljena), 0);
        QCOMPARE(redovi(*core::plateConn(), tabela), pre);
        QCOMPARE(core::plateConn()->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        // The damaged original is kept, byte for byte, beside the repaired file.
        QCOMPARE(kopije.size(), 1);
        if (steta == QLatin1String("indeks i wal")) {
            // The committed change survives the repair; the kept original
            // still holds the damaged page.
            QCOMPARE(core::plateConn()->scalar(QStringLiteral("SELECT Firma FROM Firma")).toString(), QStringLiteral("Izmena iz dnevnika"));
            QFile k(folder.filePath(kopije.at(0)));
            QVERIFY(k.open(QIODevice::ReadOnly) && k.seek(pomeraj));
            QCOMPARE(k.read(velicina), QByteArray(velicina, char(0x5a)));
        } else {
            QCOMPARE(sadrzaj(folder.filePath(kopije.at(0))), ostecen);
        }
        QVERIFY2(trag.contains(QStringLiteral("Popravka baze")) && trag.contains(kopije.at(0)), qPrintable(trag));
        struct stat mod {};
        QVERIFY(::stat(QFile::encodeName(fajl).constData(), &mod) == 0);
        if (samoCitanje)
            QCOMPARE(mod.st_mode & 0777, mode_t(0400));
        QVERIFY(QDir(folder.path()).entryList({QStringLiteral("*.popravka-*")}).isEmpty());
    } else {
        QVERIFY(!core::plateConn() || !core::plateConn()->isOpen());
        QCOMPARE(kutije(companies::PorukaNijePopravljena), 1);
        // Nothing replaced, nothing left behind.
        QCOMPARE(sadrzaj(fajl), ostecen);
        QVERIFY(kopije.isEmpty());
        QVERIFY(QDir(folder.path()).entryList({QStringLiteral("*.popravka-*")}).isEmpty());
        QVERIFY2(trag.contains(QStringLiteral("Popravka baze")) && trag.contains(QStringLiteral("neuspela")), qPrintable(trag));
    }

    // An unrecognised database ("3343"): the question, No as its default;
    // No leaves the file as it is.
    if (popravlja)
        return;
    DialogScript::start();
    DialogScript::enter();
    QVERIFY(!companies::popraviOstecenuBazu(QStringLiteral("3343")));
    QCOMPARE(DialogScript::records().size(), 1);
    const auto pitanje = DialogScript::records().at(0);
    QCOMPARE(pitanje.prompt, Ostecena + QLatin1Char('\n'));
    QCOMPARE(pitanje.title, QStringLiteral("ZEB Pro"));
    QCOMPARE(pitanje.style & 0xF0, Stil::Critical);
    QCOMPARE(pitanje.answer, int(Odgovor::No));
    QCOMPARE(sadrzaj(fajl), ostecen);
}

void TstDamaged::serverDatabaseLeftToServerTools()
{
    // The server row: a new payroll database on the server, the working
    // database named as the chooser names it; a damage reported there is
    // said to be the server's tools' job.
    auto server = test::TestDb::create(test::Engine::Postgres);
    if (!server)
        return;
    core::resetState();
    core::izborServisi().napraviPraznuBazu(server->conn());
    const QString tekst = server->connectionText();
    core::state().TekucaBaza = tekst.mid(tekst.indexOf(QLatin1String("Data Source=")) + 12);
    core::state().VrstaBaze = 3;
    core::napraviKonekciju(false);
    core::otvoriPlateConn();
    // A mark the repair must leave where it is.
    core::plateConn()->execute(QStringLiteral("UPDATE Firma SET Firma = ?"), {Value(QStringLiteral("Na serveru"))});
    const int firmi = int(core::plateConn()->scalar(QStringLiteral("SELECT COUNT(*) FROM Firma")).toInt());
    QVERIFY(firmi > 0);
    QVERIFY(!companies::popraviOstecenuBazu(QStringLiteral("3049")));
    QCOMPARE(kutije(Ostecena), 1);
    QCOMPARE(kutije(companies::PorukaPopravkaNaServeru), 1);
    QCOMPARE(kutije(companies::PorukaNijePopravljena), 0);
    // The server database is not touched: still open and readable.
    QVERIFY(core::plateConn() && core::plateConn()->isOpen());
    QCOMPARE(int(core::plateConn()->scalar(QStringLiteral("SELECT COUNT(*) FROM Firma WHERE Firma = ?"),
                                           {Value(QStringLiteral("Na serveru"))}).toInt()),
             firmi);
}

void TstDamaged::fileOpenInProgramNeverReplaced()
{
    // Another connection of the program still has the damaged file open:
    // the payroll connection is closed, but the file is not replaced.
    QTemporaryDir folder;
    const QString fajl = novaBaza(folder.path());
    const QString log = dnevnik(folder.path());
    radnaBaza(fajl);
    // The working database as the opening leaves it for the repair.
    core::state().TekucaBaza = fajl;
    db::Connection drugi;
    drugi.open(core::PrefiksJet + fajl);
    QVERIFY(drugi.isOpen());
    const QByteArray pre = sadrzaj(fajl);
    QVERIFY(!companies::popraviOstecenuBazu(QStringLiteral("3049")));
    QCOMPARE(kutije(companies::PorukaNijePopravljena), 1);
    QVERIFY(drugi.isOpen());
    QCOMPARE(sadrzaj(fajl), pre);
    QVERIFY(QDir(folder.path()).entryList({QStringLiteral("*.ostecena-*"), QStringLiteral("*.popravka-*")}).isEmpty());
    QVERIFY(QString::fromUtf8(sadrzaj(log)).contains(QStringLiteral("neuspela")));
}

void TstDamaged::fileOpenAtAnotherWorkstationNeverReplaced()
{
    // Another workstation has the file open and goes on writing: the repair
    // is refused with the word why, the file is not touched, and that
    // workstation's writes are in it afterwards (none goes into a kept
    // original).
    QTemporaryDir folder;
    const QString fajl = novaBaza(folder.path());
    const QString log = dnevnik(folder.path());
    radnaBaza(fajl);
    core::state().TekucaBaza = fajl;
    QProcess b;
    b.setProgram(QCoreApplication::applicationFilePath());
    b.setArguments({QStringLiteral("--drzi"), fajl});
    b.start();
    QVERIFY(b.waitForStarted());
    QCOMPARE(procitajRed(b), QStringLiteral("spreman"));
    auto nalog = [&](const QString &n) {
        b.write(n.toUtf8() + '\n');
        b.waitForBytesWritten();
        return procitajRed(b);
    };
    QCOMPARE(nalog(QStringLiteral("upisi Pre")), QStringLiteral("ok"));
    QVERIFY(!companies::popraviOstecenuBazu(QStringLiteral("3049")));
    QCOMPARE(kutije(companies::PorukaPopravkaCeka), 1);
    QVERIFY2(DialogScript::last().prompt.contains(QStringLiteral("je u upotrebi")), qPrintable(DialogScript::last().prompt));
    QCOMPARE(nalog(QStringLiteral("upisi Posle")), QStringLiteral("ok"));
    b.write("kraj\n");
    QVERIFY(b.waitForFinished());
    QVERIFY(QDir(folder.path()).entryList({QStringLiteral("*.ostecena-*"), QStringLiteral("*.popravka-*")}).isEmpty());
    db::Connection c;
    c.open(core::PrefiksJet + fajl);
    QCOMPARE(c.scalar(QStringLiteral("SELECT Firma FROM Firma")).toString(), QStringLiteral("Posle"));
    c.close();
    QVERIFY(QString::fromUtf8(sadrzaj(log)).contains(QStringLiteral("neuspela")));
}

void TstDamaged::repairWhileAnotherWorkstationOpensLosesNothing()
{
    // A second workstation opens the file in a loop and saves after each
    // opening while this one repairs it again and again: every save that
    // workstation was told went in is in the file afterwards, and the file
    // is sound. (A repair that put a new file in the old one's place left
    // the waiting workstation writing into the kept original.)
    QTemporaryDir folder;
    const QString fajl = novaBaza(folder.path());
    {
        db::Connection c;
        c.open(core::PrefiksJet + fajl);
        c.execute(QStringLiteral("CREATE TABLE Upisi (n INTEGER NOT NULL)"));
        c.close();
    }
    QProcess b;
    b.setProgram(QCoreApplication::applicationFilePath());
    b.setArguments({QStringLiteral("--otvara"), fajl, QStringLiteral("12")});
    b.start();
    QVERIFY(b.waitForStarted());
    QVERIFY(procitajRed(b).startsWith(QLatin1String("ok ")));
    // The repair writes into the file itself: it stays the same file (the
    // one every workstation's descriptor is of).
    struct stat pre {};
    QVERIFY(::stat(QFile::encodeName(fajl).constData(), &pre) == 0);
    int popravljena = 0, ceka = 0;
    QStringList razlozi;
    QElapsedTimer t;
    t.start();
    while (b.state() == QProcess::Running && t.elapsed() < 10000) {
        const core::PopravkaFajla p = core::popraviFajlBaze(fajl);
        if (p.uspela) {
            ++popravljena;
            // Only the newest kept original matters here.
            for (const QString &k : QDir(folder.path()).entryList({QStringLiteral("*.ostecena-*")}))
                QFile::remove(folder.filePath(k));
        } else if (p.uUpotrebi) {
            ++ceka;
        } else {
            razlozi << p.razlog;
        }
        QTest::qWait(20);
    }
    QVERIFY(b.waitForFinished(60000));
    QVERIFY2(razlozi.isEmpty(), qPrintable(razlozi.join(QLatin1String(" / "))));
    QVERIFY2(popravljena >= 3, qPrintable(QStringLiteral("%1 repairs, %2 refused").arg(popravljena).arg(ceka)));
    QSet<int> recene;
    QStringList greske;
    for (const QString &red : QString::fromUtf8(b.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (red.startsWith(QLatin1String("ok ")))
            recene.insert(red.mid(3).toInt());
        else
            greske << red;
    }
    QVERIFY(recene.size() > 10);
    struct stat posle {};
    QVERIFY(::stat(QFile::encodeName(fajl).constData(), &posle) == 0);
    QCOMPARE(posle.st_ino, pre.st_ino);
    db::Connection c;
    c.open(core::PrefiksJet + fajl);
    QCOMPARE(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QSet<int> upisane;
    auto rs = c.query(QStringLiteral("SELECT n FROM Upisi"));
    while (!rs->eof()) {
        upisane.insert(rs->value(0).toInt());
        rs->moveNext();
    }
    rs.reset();
    c.close();
    const QSet<int> izgubljene = recene - upisane;
    QVERIFY2(izgubljene.isEmpty(), qPrintable(QStringLiteral("%1 of %2 saves lost after %3 repairs; %4")
                                                  .arg(izgubljene.size()).arg(recene.size()).arg(popravljena)
                                                  .arg(greske.mid(0, 3).join(QLatin1String(" / ")))));
}

void TstDamaged::killedRepairAndRefreshLeaveNothingAtNextStart()
{
    // A repair killed at any moment leaves, after the next start, nothing
    // but the file (sound, every row in it) and at most one kept original
    // byte for byte as the file was; the start says so in the error log.
    // A refresh of the report definitions killed before its commit leaves
    // its temporary, which the next start removes once it is old enough
    // not to be another workstation's refresh running now.
    QTemporaryDir folder;
    const QString fajl = novaBaza(folder.path());
    {
        // Large enough that a repair takes a while to kill in the middle.
        db::Connection c;
        c.open(core::PrefiksJet + fajl);
        c.execute(QStringLiteral("CREATE TABLE Upisi (n INTEGER NOT NULL, t TEXT NOT NULL)"));
        c.execute(QStringLiteral("CREATE INDEX Upisi_t ON Upisi (t)"));
        c.beginTrans();
        for (int n = 0; n < 60000; ++n)
            c.execute(QStringLiteral("INSERT INTO Upisi (n, t) VALUES (?, ?)"),
                      {Value(n), Value(QString::number(n * 7919) + QString(180, QLatin1Char('a' + n % 26)))});
        c.commitTrans();
        c.close();
    }
    for (const QString &k : db::embeddedCompanions(fajl))
        QFile::remove(k);
    const QByteArray pre = sadrzaj(fajl);
    const QString log = core::fajlGresaka();
    // How long a whole repair takes here, to spread the kills over it.
    QElapsedTimer t;
    t.start();
    {
        QProcess p;
        p.setProgram(QCoreApplication::applicationFilePath());
        p.setArguments({QStringLiteral("--popravlja"), fajl});
        p.start();
        QVERIFY(p.waitForFinished(120000));
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains(QLatin1String("popravljena")));
    }
    const qint64 trajanje = qMax<qint64>(t.elapsed(), 50);
    auto ostaci = [&] {
        QStringList r;
        for (const QString &k : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden))
            if (k.contains(QLatin1String(".popravka-")) || k.contains(QLatin1String(".ostecena-")))
                r << k;
        return r;
    };
    // The completed repair's kept original: what it must be.
    QStringList prvi = ostaci();
    QCOMPARE(prvi.size(), 1);
    QCOMPARE(sadrzaj(folder.filePath(prvi.first())), pre);
    QFile::remove(folder.filePath(prvi.first()));
    const QByteArray posle = sadrzaj(fajl);
    int prekinute = 0;
    for (int i = 0; i < 16; ++i) {
        QFile f(fajl);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(pre);
        f.close();
        QProcess p;
        p.setProgram(QCoreApplication::applicationFilePath());
        p.setArguments({QStringLiteral("--popravlja"), fajl});
        p.start();
        QVERIFY(p.waitForStarted());
        QCOMPARE(procitajRed(p), QStringLiteral("pocinje"));
        QThread::msleep(quint64(trajanje * i / 16 + QRandomGenerator::global()->bounded(10)));
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(10000));
        const bool gotova = QString::fromUtf8(p.readAllStandardOutput()).contains(QLatin1String("popravljena"));
        const QStringList ostalo = ostaci();
        prekinute += ostalo.isEmpty() || gotova ? 0 : 1;
        // The next start of the program.
        core::startServisi().pripremiFolder(folder.path());
        const QStringList kraj = ostaci();
        QVERIFY2(kraj.size() <= 1, qPrintable(kraj.join(QLatin1String(", "))));
        for (const QString &k : kraj) {
            QVERIFY2(QRegularExpression(QStringLiteral("^.+\\.ostecena-\\d{8}-\\d{6}$")).match(k).hasMatch(), qPrintable(k));
            QCOMPARE(sadrzaj(folder.filePath(k)), pre);
            QFile::remove(folder.filePath(k));
        }
        db::Connection c;
        c.open(core::PrefiksJet + fajl);
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Upisi")).toInt(), 60000);
        c.close();
        for (const QString &k : db::embeddedCompanions(fajl))
            QFile::remove(k);
        const QByteArray sada = sadrzaj(fajl);
        QVERIFY(sada == pre || sada == posle);
    }
    // Killed in the middle at least a few times, or the test proves nothing.
    QVERIFY2(prekinute >= 3, qPrintable(QStringLiteral("%1 of 16 repairs killed in the middle").arg(prekinute)));
    QVERIFY(QFile(log).open(QIODevice::ReadOnly));
    QVERIFY(sadrzaj(log).contains(QStringLiteral("je prekinuta").toUtf8()));

    // The refresh. Where the file system has unnamed temporary files a
    // killed save leaves nothing; elsewhere it leaves "<name>.XXXXXX", as
    // the two written here stand for: one old, one as young as another
    // workstation's refresh running now.
    const QString definicije = QDir(folder.path()).filePath(QStringLiteral("DevavUVA.xml"));
    const QByteArray defPre = sadrzaj(definicije);
    {
        QProcess p;
        p.setProgram(QCoreApplication::applicationFilePath());
        p.setArguments({QStringLiteral("--osvezava"), definicije});
        p.start();
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("upisano"));
    }
    const QString star = definicije + QStringLiteral(".izvor.aB3dE9"), mlad = definicije + QStringLiteral(".Xy7Zq2");
    for (const QString &f : {star, mlad}) {
        QFile z(f);
        QVERIFY(z.open(QIODevice::WriteOnly));
        z.write("<DevavUVA");
    }
    {
        QFile z(star);
        QVERIFY(z.open(QIODevice::ReadWrite));
        QVERIFY(z.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    core::startServisi().pripremiFolder(folder.path());
    QStringList ostali = QDir(folder.path()).entryList({QStringLiteral("DevavUVA.xml*")}, QDir::Files | QDir::Hidden);
    ostali.sort();
    QCOMPARE(ostali, (QStringList{QStringLiteral("DevavUVA.xml"), QStringLiteral("DevavUVA.xml.Xy7Zq2"),
                                  QStringLiteral("DevavUVA.xml.izvor")}));
    QCOMPARE(sadrzaj(definicije), defPre);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--popravlja") == 0)
        return popravlja(QString::fromLocal8Bit(argv[2]));
    if (argc >= 3 && qstrcmp(argv[1], "--osvezava") == 0)
        return osvezavaIPada(QString::fromLocal8Bit(argv[2]));
    if (argc >= 4 && qstrcmp(argv[1], "--otvara") == 0)
        return otvaraUKrug(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    if (argc >= 3 && qstrcmp(argv[1], "--drzi") == 0)
        return drugoMesto(QString::fromLocal8Bit(argv[2]));
    TstDamaged t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_damaged.moc"
