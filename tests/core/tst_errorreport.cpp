// The central error report: text of the box, the log entry, where the log goes.
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "platform/db/Connection.h"
#include "platform/paths/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace kovra::core;

namespace {
// A log that is missing or cannot be opened reads as an empty string, so a check that some text is
// absent needs another one showing that the log was written.
QString readLog(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
// Fills just the two fields that the box prints for a database error.
kovra::db::DbError dbError(const QString &state, const QString &desc)
{
    kovra::db::DbError e;
    e.sqlState = state;
    e.description = desc;
    return e;
}
} // namespace

// Drives PrijaviGresku with scripted boxes and reads back both outputs: the recorded box and the
// log file. The program and data folders are separate, so a log written in the wrong place can be
// told apart. Both folders last for the whole run, so init() removes the old log and restarts the
// dialog script before each test and data row.
class TestErrorReport : public QObject {
    Q_OBJECT
    QTemporaryDir m_program;
    QTemporaryDir m_data;
    QString logPath() const { return m_data.filePath(QStringLiteral("Greske.log")); }

private Q_SLOTS:
    // resetState() has to run before the data folder is set. Removing the log matters because
    // entries are appended: flags() counts the lines and would find those of an earlier row.
    void init()
    {
        resetState();
        kovra::paths::setProgramFolderOverride(m_program.path());
        state().PutanjaPodataka = m_data.path();
        QFile::remove(logPath());
        DialogScript::start();
    }
    void cleanupTestCase() { kovra::paths::setProgramFolderOverride({}); }

    // Logging and showing are independent, so all four combinations are tried.
    void flags_data()
    {
        QTest::addColumn<bool>("log");
        QTest::addColumn<bool>("show");
        QTest::newRow("neither") << false << false;
        QTest::newRow("log only") << true << false;
        QTest::newRow("show only") << false << true;
        QTest::newRow("both") << true << true;
    }
    void flags()
    {
        QFETCH(bool, log);
        QFETCH(bool, show);
        // The answer has to be queued before the call, because the box takes it while
        // PrijaviGresku is running.
        if (show) DialogScript::answer(1);
        PrijaviGresku(QStringLiteral("zbir"), 13, QStringLiteral("Type mismatch"), log, show);
        QCOMPARE(QFile::exists(logPath()), log);
        QCOMPARE(DialogScript::records().size(), show ? 1 : 0);
        if (log) {
            const QStringList lines = readLog(logPath()).split(QLatin1Char('\n'));
            // An entry ends with an empty line, so its text holds three line breaks and splits
            // into four parts, the last one empty.
            QCOMPARE(lines.size(), 4);   // date, entry, empty line, end
            QVERIFY(!lines.at(0).isEmpty());
            QCOMPARE(lines.at(1), QStringLiteral("Proc:zbir Greska:13 Opis:Type mismatch"));
            QCOMPARE(lines.at(2), QString());
        }
        if (show) {
            const DialogRecord r = DialogScript::last();
            QCOMPARE(r.kind, DialogRecord::Kind::MsgBox);
            QCOMPARE(r.title, QStringLiteral("Izvestaj o gresci"));
            QCOMPARE(r.icon, 1);
            QCOMPARE(r.buttons, QStringList{QStringLiteral("U redu")});
        }
    }

    // The expected text is built from the procedure, the contact line with the phone if there is
    // one, then number and description. A connection adds a status part, even when it holds no
    // errors.
    void boxText_data()
    {
        QTest::addColumn<int>("connection");   // 0 none, 1 without errors, 2 with two errors
        QTest::addColumn<long>("number");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("expected");
        const QString head = QStringLiteral("Greska se desila u proceduri: <frmKnj.NovaGodina>.\n\n");
        QTest::newRow("no connection") << 0 << 76L << QString()
                                       << head + "Molimo Vas da prijavite gresku administratoru programa Kovra (README: dnevnik grešaka Greske.log)\n\n76 - Path not found";
        QTest::newRow("with phone") << 0 << 76L << QStringLiteral("+382 20 000 000")
                                    << head + "Molimo Vas da prijavite gresku administratoru programa Kovra (README: dnevnik grešaka Greske.log) +382 20 000 000\n\n76 - Path not found";
        QTest::newRow("connection without errors") << 1 << 76L << QString()
                                                   << head + "Molimo Vas da prijavite gresku administratoru programa Kovra (README: dnevnik grešaka Greske.log)\n\n76 - Path not found\n Status baze: ";
        // Each error takes one line, with no blank between the state and "Opis:". The negative
        // number is printed with its sign, in the box as in the log.
        QTest::newRow("two database errors, negative number") << 2 << -2147217900L << QString()
            << head + "Molimo Vas da prijavite gresku administratoru programa Kovra (README: dnevnik grešaka Greske.log)\n\n-2147217900 - Path not found\n Status baze: "
                      "SqlStat: 3078Opis: Tabela ne postoji\nSqlStat: 42S02Opis: Drugi opis\n";
    }
    void boxText()
    {
        QFETCH(int, connection);
        QFETCH(long, number);
        QFETCH(QString, phone);
        QFETCH(QString, expected);
        state().TelefonPodrske = phone;
        // Never opened: the error list can be filled without a database.
        kovra::db::Connection conn;
        if (connection == 2) {
            conn.errors().append(dbError(QStringLiteral("3078"), QStringLiteral("Tabela ne postoji")));
            conn.errors().append(dbError(QStringLiteral("42S02"), QStringLiteral("Drugi opis")));
        }
        DialogScript::answer(1);
        // With connection 0 a null pointer is passed and the status part is left out; with 1 the
        // address of a connection without errors is passed.
        PrijaviGresku(QStringLiteral("frmKnj.NovaGodina"), number, QStringLiteral("Path not found"), true, true,
                      connection ? &conn : nullptr);
        QCOMPARE(DialogScript::last().prompt, expected);
        // The log carries neither the contact line nor the database errors.
        const QString log = readLog(logPath());
        QVERIFY(log.contains(QStringLiteral("Proc:frmKnj.NovaGodina Greska:%1 Opis:Path not found\n").arg(number)));
        QVERIFY(!log.contains(QStringLiteral("Vornik")));
        QVERIFY(!log.contains(QStringLiteral("SqlStat")));
    }

    // Line breaks in a description are kept, so one entry can take more than the usual lines.
    // Entries are therefore counted by "Proc:", not by lines.
    void multiLineDescriptionLoggedAsIs()
    {
        PrijaviGresku(QStringLiteral("p"), 5, QStringLiteral("prvi red\ndrugi red"), true, false);
        QVERIFY(readLog(logPath()).contains(QStringLiteral("\nProc:p Greska:5 Opis:prvi red\ndrugi red\n\n")));
        PrijaviGresku(QStringLiteral("q"), 6, QStringLiteral("x"), true, false);
        QCOMPARE(readLog(logPath()).count(QStringLiteral("Proc:")), 2);   // appended, never truncated
    }

    // The password sits in the middle of a connection string, and its value must vanish from both
    // box and log while the rest stays readable.
    void passwordsNeverShownOrLogged()
    {
        kovra::db::Connection conn;
        conn.errors().append(dbError(QStringLiteral("28P01"), QStringLiteral("login failed")));
        DialogScript::answer(1);
        PrijaviGresku(QStringLiteral("OtvoriKnj.sysConn.Open"), 1,
                      QStringLiteral("Ne moze: Data Source=srv;User ID=ana;Password=Tajna123;Initial Catalog=x"), true, true, &conn);
        QVERIFY(!DialogScript::last().prompt.contains(QStringLiteral("Tajna123")));
        QVERIFY(!readLog(logPath()).contains(QStringLiteral("Tajna123")));
        // Shows that the log was really written; the check above would also pass on an empty one.
        QVERIFY(readLog(logPath()).contains(QStringLiteral("User ID=ana")));
    }

    // The log lives with the payroll data, readable by its owner only, never
    // beside the program; what points to it says where it is.
    void logInDataFolderPrivate()
    {
        // Under mask 022 a newly created file would normally be readable by group and others, so
        // owner-only rights must come from the code that writes the log. The previous mask is put
        // back right after the call, as it belongs to the whole process.
        const mode_t pre = ::umask(022);
        PrijaviGresku(QStringLiteral("p"), 1, QStringLiteral("d"), true, false);
        ::umask(pre);
        QCOMPARE(fajlGresaka(), logPath());
        QVERIFY(QFile::exists(logPath()));
        QVERIFY(!QFile::exists(m_program.filePath(QStringLiteral("Greske.log"))));
        // On Unix, Qt also reports what the current user may do through the User flags. They are
        // masked out so that only owner, group and other rights are compared.
        QCOMPARE(QFile::permissions(logPath()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(uputNaDnevnik().contains(QDir::toNativeSeparators(logPath())));
        // Before a data folder is known: the user's data root.
        state().PutanjaPodataka.clear();
        QCOMPARE(QFileInfo(fajlGresaka()).absolutePath(), QFileInfo(kovra::paths::root()).absoluteFilePath());
    }

    // A network installation uses another file name, GreskeNet.log, in the data folder, and must
    // not write Greske.log as well.
    void networkInstallationLogsInDataFolder()
    {
        QTemporaryDir data;
        state().MreznaInstalacija = true;
        state().PutanjaPodataka = data.path();
        PrijaviGresku(QStringLiteral("p"), 1, QStringLiteral("d"), true, false);
        QVERIFY(QFile::exists(data.filePath(QStringLiteral("GreskeNet.log"))));
        QVERIFY(!QFile::exists(logPath()));
        QCOMPARE(fajlGresaka(), data.filePath(QStringLiteral("GreskeNet.log")));
    }

    // A failed log write must not keep the user from seeing the error. Two causes are tried: a
    // folder that does not exist, which must not be created either, and a folder without write
    // permission.
    void unwritableLogStillShowsBox()
    {
        state().PutanjaPodataka = m_program.filePath(QStringLiteral("nema/folder"));
        DialogScript::answer(1);
        PrijaviGresku(QStringLiteral("p"), 1, QStringLiteral("d"), true, true);
        QCOMPARE(DialogScript::records().size(), 1);
        QVERIFY(!QFileInfo::exists(m_program.filePath(QStringLiteral("nema"))));

        // Root is not held back by permission bits, so the second case would prove nothing there.
        if (::geteuid() != 0) {
            QTemporaryDir ro;
            // The folder can still be listed and entered, but no file can be created in it.
            QFile::setPermissions(ro.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            state().PutanjaPodataka = ro.path();
            DialogScript::answer(1);
            PrijaviGresku(QStringLiteral("p"), 1, QStringLiteral("d"), true, true);
            // Two, because the box from the first case is still in the records.
            QCOMPARE(DialogScript::records().size(), 2);
            QVERIFY(!QFile::exists(ro.filePath(QStringLiteral("Greske.log"))));
            // Write permission returns before ro goes out of scope and its destructor removes the
            // folder.
            QFile::setPermissions(ro.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }
};

QTEST_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
