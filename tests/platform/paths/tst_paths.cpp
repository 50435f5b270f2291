/*
 * Checks how DOS-style paths and drive letters turn into paths below one root folder taken from
 * the KOVRA_HOME variable. init() runs before each test and each data row, pointing the variable
 * at m_home and dropping the volume override, so a test may change either. The m_home directory
 * itself is shared by the whole object, and folders made in one test stay for the next:
 * existingComponentsKeepTheirSpelling() leaves VuDiri behind, so mapping(), which expects the
 * spelling vudiri, has to run before it, as the declaration order ensures.
 */
#include "platform/paths/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra::paths;

class TestPaths : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private Q_SLOTS:
    void init()
    {
        qputenv("KOVRA_HOME", m_home.path().toUtf8());
        clearRemovableVolumesOverride();
    }

    void rootIsKovraHome()
    {
        QCOMPARE(root(), QDir::cleanPath(m_home.path()));
        QTemporaryDir other;
        const QString sub = other.path() + QStringLiteral("/not/yet");
        // The variable changes after root() was already called, so root() has to read it afresh; a
        // value kept from the first call would fail the next comparison.
        qputenv("KOVRA_HOME", sub.toUtf8());
        QCOMPARE(root(), sub);
        QVERIFY(QFileInfo(sub).isDir());   // created on demand
    }

    void mapping_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");   // "<root>" stands for the root
        QTest::newRow("drive c") << "c:\\vudiri\\divorare.ini" << "<root>/vudiri/divorare.ini";
        QTest::newRow("drive C upper") << "C:\\Plate\\x.mdb" << "<root>/Plate/x.mdb";
        QTest::newRow("root of current drive") << "\\vevezi.ini" << "<root>/vevezi.ini";
        QTest::newRow("drive root") << "C:\\" << "<root>";
        QTest::newRow("bare drive") << "c:" << "<root>";
        QTest::newRow("forward slashes after drive") << "c:/zebini/divorare.ini" << "<root>/zebini/divorare.ini";
        QTest::newRow("unknown drive letter onto root") << "D:\\Plate\\x.mdb" << "<root>/Plate/x.mdb";
        // Both ".." steps stop at the root, so the result is etc/passwd below it and not the
        // system's own file.
        QTest::newRow("no climbing above root") << "c:\\..\\..\\etc\\passwd" << "<root>/etc/passwd";
        QTest::newRow("linux absolute kept") << "/var/tmp/x.mdb" << "/var/tmp/x.mdb";
        QTest::newRow("relative kept") << "a\\b.ini" << "a/b.ini";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("unc without mounted share") << "\\\\server\\share\\x.mdb" << "//server/share/x.mdb";
    }
    void mapping()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        out.replace(QStringLiteral("<root>"), root());
        QCOMPARE(mapPath(in), out);
    }

    void existingComponentsKeepTheirSpelling()
    {
        QDir(root()).mkpath(QStringLiteral("VuDiri"));
        QCOMPARE(mapPath(QStringLiteral("c:\\vudiri\\divorare.ini")), root() + QStringLiteral("/VuDiri/divorare.ini"));
        QFile f(root() + QStringLiteral("/VuDiri/Divorare.INI"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(mapPath(QStringLiteral("C:\\VUDIRI\\divorare.ini")), root() + QStringLiteral("/VuDiri/Divorare.INI"));
    }

    void removableLettersFromE()
    {
        QTemporaryDir a, b;
        // Letters follow the list order from E, so a is E and b is F; with the fixed C that makes
        // three drives, and G has none.
        setRemovableVolumesOverride({a.path(), b.path()});
        const QList<Drive> ds = drives();
        QCOMPARE(ds.size(), 3);
        QCOMPARE(ds.at(0).letter, QLatin1Char('C'));
        QCOMPARE(ds.at(0).kind, DriveKind::Fixed);
        QCOMPARE(ds.at(1).letter, QLatin1Char('E'));
        QCOMPARE(ds.at(1).kind, DriveKind::Removable);
        QCOMPARE(ds.at(2).letter, QLatin1Char('F'));
        QCOMPARE(drive(QLatin1Char('f')).mountPoint, b.path());
        QCOMPARE(drive(QLatin1Char('G')).kind, DriveKind::NoRoot);
        QCOMPARE(mapPath(QStringLiteral("e:\\backup\\plate.zip")), a.path() + QStringLiteral("/backup/plate.zip"));
        clearRemovableVolumesOverride();
    }

    void driveLetters()
    {
        QCOMPARE(driveLetterOf(QStringLiteral("d:\\backup")), QLatin1Char('D'));
        // A single leading backslash counts as the current drive and gives C, while a UNC path or
        // a Linux path has no drive and gives the null character.
        QCOMPARE(driveLetterOf(QStringLiteral("\\x.ini")), QLatin1Char('C'));
        QVERIFY(driveLetterOf(QStringLiteral("\\\\srv\\x")).isNull());
        QVERIFY(driveLetterOf(QStringLiteral("/tmp")).isNull());
    }

    void programFolderOverride()
    {
        QTemporaryDir d;
        setProgramFolderOverride(d.path());
        QCOMPARE(programFolder(), d.path());
        setProgramFolderOverride({});
        QVERIFY(!programFolder().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
