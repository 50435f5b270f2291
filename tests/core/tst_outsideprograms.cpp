// Outside programs and hand-offs: start failures and their messages, the PDF
// and IOPPD companions (local settings first, executables only), the update
// page, the backup archive written in-process or by a configured tool, the pause.
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/OutsidePrograms.h"
#include "core/Settings.h"
#include "platform/paths/Paths.h"

#include "TestDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <quazip.h>
#include <quazipfile.h>

using namespace kovra::core;

// Runs the core's hand-offs inside a throwaway home folder and checks what reached the other side.
// Paths written as C:\x in the tests are expected to land at x under that folder, so settings,
// programs and archives stay within it. Outside programs are replaced by shell scripts that write
// down their arguments, documents and addresses go to a recording opener, and message boxes go to
// DialogScript. A test sets keys or files, calls one core function, then compares these three
// records. Starts can be asynchronous, so most tests wait for the script's record before reading
// it.
class TestOutsidePrograms : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;
    // Filled by the opener installed in init; a test that expects nothing to be opened checks that
    // it stays empty.
    QList<QUrl> m_opened;
    // What the recording opener answers. With false, PokreniFajl has to report code 31; with true,
    // an existing document gives 33.
    bool m_openResult = true;

    QString root() const { return m_home->path(); }
    // A program that writes its arguments, one a line, into <name>.args.
    QString program(const QString &name, const QString &folder = QStringLiteral("bin"))
    {
        QDir().mkpath(root() + QLatin1Char('/') + folder);
        const QString p = root() + QLatin1Char('/') + folder + QLatin1Char('/') + name;
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        // The record is built under a temporary name and renamed at the end, so once the .args
        // file exists it is complete and a waiting test can't read half of it. The working folder
        // goes in as the last line, after the arguments. Because the name comes from $0, the
        // record lies beside the script and two scripts don't mix their output.
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\npwd >> \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n");
        f.close();
        // The execute bit matters beyond running the script: a configured path without it is
        // passed over, as localSettingsFirstAndExecutablesOnly checks. The file is closed first so
        // the whole text is written before anything can start it.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return p;
    }
    static QStringList argsOf(const QString &program)
    {
        QFile f(program + QStringLiteral(".args"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList l = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        // The text ends in a newline, so split leaves one empty piece at the end. For "-q\n/rad\n"
        // the pieces are "-q", "/rad" and "", and the result keeps the first two. The last element
        // left is therefore the working folder, not an argument, which is why callers cut the list
        // with mid() or count one more.
        l.removeLast();
        return l;
    }
    static bool started(const QString &program) { return QFile::exists(program + QStringLiteral(".args")); }
    static QString shared(const QString &key) { return IniPodesavanje(QStringLiteral("GET"), QStringLiteral("Opsti"), key); }
    static void setShared(const QString &key, const QString &v) { IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Opsti"), key, v); }
    // Same section and keys as setShared, but in the local settings, which win when both hold a
    // value.
    static void setLocal(const QString &key, const QString &v) { LokalniIni(QStringLiteral("WRITE"), QStringLiteral("Opsti"), key, v); }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init before each test function and each data row. Replacing the pointer
        // deletes the previous temporary folder, so no settings, scripts or .args records carry
        // over from one row to the next.
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("KOVRA_HOME", m_home->path().toUtf8());
        resetState();
        QDir().mkpath(root() + QStringLiteral("/Plate"));
        QDir().mkpath(root() + QStringLiteral("/vudiri"));
        state().PutanjaPodataka = QStringLiteral("C:\\Plate");
        m_opened.clear();
        m_openResult = true;
        // The return value is read at the time of the call, so a test may change m_openResult
        // after init. The lambda holds this, and cleanup takes it out again.
        setOtvaracAdresa([this](const QUrl &u) {
            m_opened << u;
            return m_openResult;
        });
        DialogScript::start();
    }
    void cleanup()
    {
        DialogScript::stop();
        setOtvaracAdresa({});
        resetState();
    }

    void startMessages_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "Program nemože da se startuje zbog toga što nema dovoljno sistemske memorije ili je programski fajl oštećen";
        QTest::newRow("2") << 2 << "Fajl nije pronadjen";
        QTest::newRow("3") << 3 << "Pogresna putanja";
        QTest::newRow("5") << 5 << "Greška u deljenju programa ili je program zaštićen";
        QTest::newRow("11") << 11 << "Neispravan programski fajl";
        QTest::newRow("16") << 16 << "Pogrešna upotreba segmenta podataka pri učitavanju druge instance programa";
        QTest::newRow("21") << 21 << "Program zahteva Windows 32-bit ekstenzije";
        QTest::newRow("31") << 31 << "Nema pridružene aplikacije za ovaj fajl";
        // A code below 32 without a text of its own gives an empty string, shown here with 7.
        QTest::newRow("other below 32") << 7 << "";
    }
    void startMessages()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(porukaPokretanja(code), text);
    }

    void startFailures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("code");
        QTest::newRow("missing file") << "C:\\doc\\nema.exe" << "" << true << 2;
        QTest::newRow("missing folder") << "C:\\nema\\x.pdf" << "" << true << 3;
        // The document itself exists here, so code 3 can come only from the working folder.
        QTest::newRow("missing working folder") << "C:\\doc\\a.pdf" << "C:\\nema" << true << 3;
        QTest::newRow("no associated program") << "C:\\doc\\a.xyz" << "" << false << 31;
        QTest::newRow("document opened") << "C:\\doc\\a.pdf" << "C:\\doc" << true << 33;
    }
    void startFailures()
    {
        QFETCH(QString, file);
        QFETCH(QString, dir);
        QFETCH(bool, opens);
        QFETCH(int, code);
        QDir().mkpath(root() + QStringLiteral("/doc"));
        // Both documents exist, so the rows that use them get past the file check, and the outcome
        // depends on the working folder or the opener's answer.
        for (const char *n : {"/doc/a.pdf", "/doc/a.xyz"}) {
            QFile f(root() + QLatin1String(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        m_openResult = opens;
        QCOMPARE(PokreniFajl(file, dir, 1), code);
        // Codes below 32 are failures and must show exactly one box; 33 must show none and hand
        // the opener one local file address.
        if (code < 32) {
            QCOMPARE(DialogScript::records().size(), 1);
            const DialogRecord r = DialogScript::last();
            QCOMPARE(r.prompt, porukaPokretanja(code));
            QCOMPARE(r.title, QStringLiteral("Poruka o grešci"));
            QCOMPARE(r.style, Stil::Critical);
        } else {
            QCOMPARE(DialogScript::records().size(), 0);
            QCOMPARE(m_opened.size(), 1);
            QVERIFY(m_opened.first().isLocalFile());
        }
    }

    void programGetsArgumentsAsTheyAre()
    {
        const QString p = program(QStringLiteral("prog"));
        QDir().mkpath(root() + QStringLiteral("/rad"));
        // Text that a shell would change: a space, a command substitution, quotes and a non-ASCII
        // letter. Each must arrive as one unchanged argument. If a shell were in between, touch
        // would create x in the working folder, which the check below looks for.
        const QStringList args{QStringLiteral("/a b"), QStringLiteral("$(touch x); \"q\""), QStringLiteral("č")};
        QCOMPARE(PokreniFajl(p, QStringLiteral("C:\\rad"), 1, args), 33);
        // 33 says only that the start succeeded; the script may still be running, so the record is
        // awaited.
        QTRY_VERIFY(started(p));
        // pwd can print the resolved path when the temporary folder lies behind a symbolic link,
        // hence canonicalPath.
        QCOMPARE(argsOf(p), args + QStringList{QDir(root() + QStringLiteral("/rad")).canonicalPath()});
        QVERIFY(!QFile::exists(root() + QStringLiteral("/rad/x")));
        QCOMPARE(DialogScript::records().size(), 0);
    }

    void pdfWithoutCompanion()
    {
        PosaljiPdfMailom(QStringLiteral("C:\\a.pdf"));
        QCOMPARE(shared(QStringLiteral("VudIri.Net")), QStringLiteral("0"));
        QCOMPARE(DialogScript::last().prompt, QStringLiteral("Ne postoji instalirana komponenta za izvoz u PDF fajl"));
        QCOMPARE(DialogScript::last().style, Stil::Information);
    }

    void pdfToFiscalisationCompanion_data() { kovra::test::addEngineRows(); }
    void pdfToFiscalisationCompanion()
    {
        QFETCH(kovra::test::Engine, engine);
        auto db = kovra::test::TestDb::create(engine);
        if (!db)
            return;
        // The presence of this table is what turns the call towards the ZebFisk key and the
        // fiscalisation message; pdfWithoutCompanion covers the case without a connection.
        db->conn().execute(QStringLiteral("CREATE TABLE Fiskalizacija (Id INTEGER)"));
        state().plateConn = std::make_unique<kovra::db::Connection>();
        state().plateConn->open(db->connectionText());
        const QString p = program(QStringLiteral("VudIri.Net.exe"));
        setShared(QStringLiteral("VudIri.Net"), p);
        PosaljiPdfMailom(QStringLiteral("/tmp/izvod.pdf"));
        // ZebFisk had no value, so it takes over the one from VudIri.Net and keeps it.
        QCOMPARE(shared(QStringLiteral("ZebFisk")), p);
        QTRY_VERIFY(started(p));
        // The path is sent with a slash put before it, so "/tmp/izvod.pdf" arrives as
        // "//tmp/izvod.pdf". The third line, the working folder, is left out of the comparison.
        QCOMPARE(argsOf(p).mid(0, 2), (QStringList{QStringLiteral("/FAJLNAMAIL"), QStringLiteral("//tmp/izvod.pdf")}));
        QCOMPARE(DialogScript::records().size(), 0);
        // Both keys empty with the table present: ZebFisk becomes "0" and the fiscalisation message shows.
        setShared(QStringLiteral("VudIri.Net"), QStringLiteral("0"));
        // The first call stored the program path under ZebFisk; if it stayed there, the second
        // call would find a companion and not reach the message.
        QFile::remove(root() + QStringLiteral("/Plate/zeb.ini"));
        PosaljiPdfMailom(QStringLiteral("/tmp/izvod.pdf"));
        QCOMPARE(shared(QStringLiteral("ZebFisk")), QStringLiteral("0"));
        QCOMPARE(DialogScript::last().prompt, QStringLiteral("Ne postoji instalirana komponenta za Fiskalizaciju"));
        // Closed here because db is destroyed when the function ends, while the connection belongs
        // to the shared state and outlives it.
        state().plateConn->close();
    }

    void localSettingsFirstAndExecutablesOnly()
    {
        const QString sharedProg = program(QStringLiteral("shared"));
        const QString localProg = program(QStringLiteral("local"));
        setShared(QStringLiteral("VudIri.Net"), sharedProg);
        setLocal(QStringLiteral("VudIri.Net"), localProg);
        PosaljiPdfMailom(QStringLiteral("x.pdf"));
        QTRY_VERIFY(started(localProg));
        // A start that must not happen can't be awaited, so the shared program gets a short time
        // to leave a record before its absence is checked.
        QTest::qWait(200);
        QVERIFY(!started(sharedProg));
        // A path that is a plain (not executable) file starts nothing and says nothing.
        const QString plain = root() + QStringLiteral("/bin/plain.exe");
        QFile f(plain);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        setLocal(QStringLiteral("VudIri.Net"), plain);
        PosaljiPdfMailom(QStringLiteral("x.pdf"));
        QCOMPARE(DialogScript::records().size(), 0);
        // The plain file must not fall through to the document opener either.
        QVERIFY(m_opened.isEmpty());
    }

    void ioppdCompanion()
    {
        PosaljiIOPPD();
        // The first call finds no value, shows the message without a path and stores the default
        // path. The second call finds that path but no program there, so its message ends with the
        // path.
        const QString def = shared(QStringLiteral("VudIri.Net"));
        QCOMPARE(def, QStringLiteral("C:\\VudIri\\Reports\\Zeb.exe"));
        QCOMPARE(DialogScript::last().prompt, QStringLiteral("Ne postoji instalirana komponenta za Slanje IOPPD obrasca"));
        PosaljiIOPPD();
        QCOMPARE(DialogScript::last().prompt, QStringLiteral("Ne postoji instalirana komponenta za Slanje IOPPD obrasca ") + def);
        // C:\VudIri\Reports lies at VudIri/Reports under the home folder, so the stored default
        // now leads to a real program without any setting being changed.
        const QString p = program(QStringLiteral("Zeb.exe"), QStringLiteral("VudIri/Reports"));
        PosaljiIOPPD();
        QTRY_VERIFY(started(p));
        QCOMPARE(argsOf(p).first(), QStringLiteral("/IOPPD"));
        QCOMPARE(argsOf(p).size(), 2);   // "/IOPPD" and the working folder line
        // Without this the record of the previous run would satisfy the next wait at once.
        QFile::remove(p + QStringLiteral(".args"));
        PosaljiIOPPD(QStringLiteral("2024 \"mjesec 05\""));
        QTRY_VERIFY(started(p));
        // The text is split like a command line: quotes hold "mjesec 05" together as one argument
        // and are themselves dropped.
        QCOMPARE(argsOf(p).mid(0, 3), (QStringList{QStringLiteral("/IOPPD"), QStringLiteral("2024"), QStringLiteral("mjesec 05")}));
        // Both boxes come from the two calls made before the program existed.
        QCOMPARE(DialogScript::records().size(), 2);
    }

    void updatePage_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("failureBox");
        QTest::newRow("no") << int(Odgovor::No) << "https://primjer.me/zeb/zebupdatesec.exe" << false << false;
        QTest::newRow("yes, secure address") << int(Odgovor::Yes) << "https://primjer.me/zeb/zebupdatesec.exe" << true << false;
        QTest::newRow("yes, no address") << int(Odgovor::Yes) << "" << false << true;
        // The opener would answer true here, so the failure box shows that the address was turned
        // down before reaching it.
        QTest::newRow("yes, plain http refused") << int(Odgovor::Yes) << "http://primjer.me/zeb/zebupdatesec.exe" << false << true;
    }
    void updatePage()
    {
        QFETCH(int, answer);
        QFETCH(QString, address);
        QFETCH(bool, opened);
        QFETCH(bool, failureBox);
        // The value brings its own leading space; the prompt must still end with a single space
        // before the number.
        state().TelefonPodrske = QStringLiteral(" 020 123 456");
        if (!address.isEmpty())
            setLocal(QStringLiteral("AzuriranjeAdresa"), address);
        // An updater lying in the program folder is never run.
        kovra::paths::setProgramFolderOverride(root() + QStringLiteral("/bin"));
        const QString updater = program(QStringLiteral("zebupdatesec.exe"));
        // The answer has to be queued before the call, since the box is answered while
        // AzurirajProgram runs.
        DialogScript::answer(answer);
        AzurirajProgram();
        // Put back ahead of the checks, because a failed QCOMPARE leaves the function at once and
        // the override would stay for later tests.
        kovra::paths::setProgramFolderOverride({});
        const DialogRecord first = DialogScript::records().first();
        QCOMPARE(first.title, QStringLiteral("Ažuriranje programa"));
        QVERIFY(first.prompt.endsWith(QStringLiteral("pozovite na 020 123 456")));
        QCOMPARE(m_opened.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(m_opened.first(), QUrl(address));
        QCOMPARE(DialogScript::records().size(), failureBox ? 2 : 1);
        if (failureBox)
            QCOMPARE(DialogScript::last().title, QStringLiteral("Otvaranje URL-a"));
        QTest::qWait(100);
        QVERIFY(!started(updater));
    }

    void archiveInProcess()
    {
        const QString dir = root() + QStringLiteral("/arhiva");
        QDir().mkpath(dir);
        auto write = [&](const QString &name, const QByteArray &b) {
            QFile f(dir + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(b);
        };
        write(QStringLiteral("Plata.mdb"), QByteArray(200000, 'p'));
        write(QStringLiteral("ZEBSys.MDB"), "sys");
        write(QStringLiteral("beleska.txt"), "ne");
        // The pattern ignores case: *.mdb takes in ZEBSys.MDB too, while beleska.txt stays out.
        QVERIFY(Zipuj(QStringLiteral("C:\\arhiva\\arhiv1412.zip"), QStringLiteral("C:\\arhiva\\*.mdb")));
        QCOMPARE(DialogScript::records().size(), 0);
        // Reads the whole archive into a map sorted by name, so the order of entries inside the
        // archive doesn't affect the comparison. An archive that can't be opened gives an empty
        // map.
        auto entries = [&]() {
            QMap<QString, QByteArray> m;
            QuaZip z(dir + QStringLiteral("/arhiv1412.zip"));
            if (!z.open(QuaZip::mdUnzip))
                return m;
            for (bool more = z.goToFirstFile(); more; more = z.goToNextFile()) {
                QuaZipFile f(&z);
                f.open(QIODevice::ReadOnly);
                m.insert(z.getCurrentFileName(), f.readAll());
            }
            return m;
        };
        auto e = entries();
        QCOMPARE(e.keys(), (QStringList{QStringLiteral("Plata.mdb"), QStringLiteral("ZEBSys.MDB")}));
        QCOMPARE(e.value(QStringLiteral("Plata.mdb")), QByteArray(200000, 'p'));
        // Written again the same day: new contents, and what else the archive held stays.
        write(QStringLiteral("Plata.mdb"), "novo");
        // With the file gone from disk, "sys" can come only from the earlier archive, which proves
        // the old entry was carried over.
        QFile::remove(dir + QStringLiteral("/ZEBSys.MDB"));
        QVERIFY(ZipujFajl(QStringLiteral("C:\\arhiva\\arhiv1412.zip"), QStringLiteral("C:\\arhiva\\Plata.mdb")));
        e = entries();
        QCOMPARE(e.value(QStringLiteral("Plata.mdb")), QByteArray("novo"));
        QCOMPARE(e.value(QStringLiteral("ZEBSys.MDB")), QByteArray("sys"));
        // No file matches: nothing written, the parameter message.
        QVERIFY(!Zipuj(QStringLiteral("C:\\arhiva\\prazno.zip"), QStringLiteral("C:\\arhiva\\*.bak")));
        QVERIFY(!QFile::exists(dir + QStringLiteral("/prazno.zip")));
        QCOMPARE(DialogScript::last().prompt,
                 QStringLiteral("Program za pakovanje DIDARE je pozvan sa pogrešnim parametrima pa ga nije moguće pokrenuti."));
        // A missing target folder: false, nothing left behind.
        QVERIFY(!Zipuj(QStringLiteral("C:\\nema\\a.zip"), QStringLiteral("C:\\arhiva\\*.mdb")));
        QVERIFY(!QDir(root() + QStringLiteral("/nema")).exists());
        // Looks for leftover working files with ".arhiv" in the name. Hidden is needed because
        // names that begin with a dot are otherwise not listed; arhiv1412.zip itself has no dot
        // before "arhiv" and doesn't match.
        QCOMPARE(QDir(dir).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".arhiv")).size(), 0);
    }

    void archiveByConfiguredTool()
    {
        const QString tool = program(QStringLiteral("zip"));
        setLocal(QStringLiteral("ZipProgram"), tool);
        // Split at the space into two arguments, which come ahead of the archive path and the
        // files.
        setLocal(QStringLiteral("ZipParametri"), QStringLiteral("-q -r"));
        QDir().mkpath(root() + QStringLiteral("/arhiva"));
        QFile f(root() + QStringLiteral("/arhiva/Plata.mdb"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The script creates no archive, so true here reflects the tool's run and not the presence
        // of a.zip. The record is read straight afterwards without waiting, so Zipuj must return
        // only once the tool has finished.
        QVERIFY(Zipuj(QStringLiteral("C:\\arhiva\\a.zip"), QStringLiteral("C:\\arhiva\\*.mdb")));
        // The tool gets native paths and the matching file in place of *.mdb, since no shell is
        // there to expand the pattern.
        QCOMPARE(argsOf(tool).mid(0, 4), (QStringList{QStringLiteral("-q"), QStringLiteral("-r"), root() + QStringLiteral("/arhiva/a.zip"),
                                                      root() + QStringLiteral("/arhiva/Plata.mdb")}));
    }

    void pause_data()
    {
        QTest::addColumn<float>("seconds");
        QTest::addColumn<int>("ms");
        QTest::newRow("1") << 1.0f << 1000;
        // Seconds are held between 0 and 30 before conversion: 45 gives 30000 ms, -3 gives 0, and
        // 2.5 keeps its fraction as 2500.
        QTest::newRow("45 waits 30") << 45.0f << 30000;
        QTest::newRow("30") << 30.0f << 30000;
        QTest::newRow("fraction") << 2.5f << 2500;
        QTest::newRow("negative") << -3.0f << 0;
        QTest::newRow("zero") << 0.0f << 0;
    }
    void pause()
    {
        QFETCH(float, seconds);
        QFETCH(int, ms);
        // Only the conversion is tested here, so the 30-second rows take no time; pauseWaits
        // covers the real wait.
        QCOMPARE(pauzaMs(seconds), ms);
    }
    void pauseWaits()
    {
        QElapsedTimer t;
        t.start();
        Pauza(0.2f);
        // 0.2 s is 200 ms; the 10 ms of slack allows for a timer that fires slightly early.
        QVERIFY(t.elapsed() >= 190);
    }

    void calculatorConfigured()
    {
        const QString p = program(QStringLiteral("calc"));
        // The program comes from the local settings, and starting it must show no box.
        setLocal(QStringLiteral("Kalkulator"), p);
        Kalkulator();
        QTRY_VERIFY(started(p));
        QCOMPARE(DialogScript::records().size(), 0);
    }
};

QTEST_MAIN(TestOutsidePrograms)
#include "tst_outsideprograms.moc"
