// File, path and drive tests over the root folder and the removable volumes.
#include "core/Drives.h"
#include "platform/paths/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace kovra::core;

// Checks path, drive-kind and drive-list functions against temporary folders. KOVRA_HOME decides
// what C: stands for, and the removable-volumes override hands out letters from E: on in list
// order. Both settings are process-wide, so init() puts them back to a known state before each
// test, and a test that needs removable drives sets its own list first.
class TestDrives : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home, m_usb1, m_usb2;
    QString root() const { return m_home->path(); }

    // QVERIFY in a helper returns from touch() only, so the calling function carries on after a
    // failed open. The file is left empty and is closed when f goes out of scope.
    static void touch(const QString &p)
    {
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

private Q_SLOTS:
    // Runs before each test function and before each data row. Assigning the new pointers deletes
    // the previous folders, so no row sees files left by another.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_usb1 = std::make_unique<QTemporaryDir>();
        m_usb2 = std::make_unique<QTemporaryDir>();
        qputenv("KOVRA_HOME", root().toUtf8());
        // An empty list is itself an override meaning no removable drives, so volumes mounted on
        // the test machine cannot change the results. cleanupTestCase() drops the override
        // altogether.
        kovra::paths::setRemovableVolumesOverride({});
        touch(root() + QStringLiteral("/Plate/plata.mdb"));
        touch(root() + QStringLiteral("/Plate/.skriven"));
        // Only the first volume gets a backup folder; the second stays empty, so F: exists while
        // f:\backup does not.
        touch(m_usb1->path() + QStringLiteral("/backup/a.zip"));
    }
    void cleanupTestCase() { kovra::paths::clearRemovableVolumesOverride(); }

    void fileExists_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        QTest::newRow("file on C:") << "c:\\Plate\\plata.mdb" << true;
        QTest::newRow("letter case of names ignored") << "C:\\PLATE\\Plata.MDB" << true;
        QTest::newRow("root of current drive") << "\\Plate\\plata.mdb" << true;
        QTest::newRow("folder is no file") << "c:\\Plate" << false;
        // The same dot file is found by PostojiPutanja, see pathExists_data().
        QTest::newRow("hidden (dot) file") << "c:\\Plate\\.skriven" << false;
        QTest::newRow("missing file") << "c:\\Plate\\nema.mdb" << false;
        QTest::newRow("missing drive") << "q:\\Plate\\plata.mdb" << false;
        // The pattern's capitals still match plata.mdb.
        QTest::newRow("wildcard") << "c:\\Plate\\*.MDB" << true;
        QTest::newRow("wildcard no match") << "c:\\Plate\\*.xml" << false;
        QTest::newRow("empty") << "" << false;
    }
    void fileExists()
    {
        QFETCH(QString, path);
        QFETCH(bool, expected);
        QCOMPARE(PostojiFajl(path), expected);
    }

    // Paths that start with a slash are taken as they are, without a drive letter, and keep the
    // same difference: a folder is a path but no file.
    void linuxPaths()
    {
        QVERIFY(PostojiFajl(root() + QStringLiteral("/Plate/plata.mdb")));
        QVERIFY(!PostojiFajl(root() + QStringLiteral("/Plate")));
        QVERIFY(PostojiPutanja(root() + QStringLiteral("/Plate")));
        QVERIFY(PostojiPutanja(root() + QStringLiteral("/Plate/.skriven")));
        QVERIFY(!PostojiPutanja(root() + QStringLiteral("/Nema")));
    }

    void pathExists_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        QTest::newRow("c:\\") << "c:\\" << true;
        QTest::newRow("c:") << "c:" << true;
        QTest::newRow("folder with trailing backslash") << "c:\\Plate\\" << true;
        // Blanks around the path and the capital drive letter are both accepted.
        QTest::newRow("folder") << " C:\\Plate " << true;
        QTest::newRow("file") << "c:\\Plate\\plata.mdb" << true;
        QTest::newRow("hidden file is found") << "c:\\Plate\\.skriven" << true;
        QTest::newRow("missing folder") << "c:\\Nema" << false;
        QTest::newRow("missing drive letter") << "q:\\Plate" << false;
        QTest::newRow("missing drive alone") << "q:" << false;
        QTest::newRow("removable drive") << "e:" << true;
        QTest::newRow("file on removable drive") << "E:\\backup\\a.zip" << true;
        QTest::newRow("second removable empty") << "f:\\backup" << false;
        QTest::newRow("network share not mounted") << "\\\\server\\share\\x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void pathExists()
    {
        QFETCH(QString, path);
        QFETCH(bool, expected);
        kovra::paths::setRemovableVolumesOverride({m_usb1->path(), m_usb2->path()});
        QCOMPARE(PostojiPutanja(path), expected);
    }

    // TipDiska answers with a number and also rewrites its argument, so each row holds the kind
    // and the text left in the variable afterwards: a path such as c:\Temp shrinks to C:.
    void driveKind_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("out");
        QTest::newRow("empty") << "" << 0 << "";
        // Blank input is left untouched, not trimmed.
        QTest::newRow("blank") << "   " << 0 << "   ";
        QTest::newRow("c path") << "c:\\Temp" << 3 << "C:";
        QTest::newRow("removable") << "e:\\backup" << 2 << "E:";
        QTest::newRow("second removable") << "F" << 2 << "F:";
        QTest::newRow("no such drive") << "d:\\backup" << 1 << "D:";
        QTest::newRow("floppy") << "a:" << 1 << "A:";
        // The first character is taken as the letter whatever it is, so /home becomes "/:" and
        // counts as no such drive.
        QTest::newRow("not a letter") << "/home" << 1 << "/:";
    }
    void driveKind()
    {
        QFETCH(QString, in);
        QFETCH(int, kind);
        QFETCH(QString, out);
        kovra::paths::setRemovableVolumesOverride({m_usb1->path(), m_usb2->path()});
        QString var = in;
        QCOMPARE(TipDiska(var), kind);
        QCOMPARE(var, out);
    }

    void driveList()
    {
        const QChar nul(0);
        QCOMPARE(SviDiskovi(), QStringLiteral("C:\\") + nul + nul);
        kovra::paths::setRemovableVolumesOverride({m_usb1->path(), m_usb2->path()});
        QCOMPARE(SviDiskovi(), QStringLiteral("C:\\") + nul + QStringLiteral("E:\\") + nul + QStringLiteral("F:\\") + nul + nul);
        // Letters end at Z:, so the list always fits.
        QStringList many;
        // The same folder is repeated on purpose: each entry gets its own letter, duplicates
        // included. 21 volumes take E: to Y:, with C: that is 22 drives, or 89 characters.
        for (int i = 0; i < 21; ++i) many << m_usb1->path();
        kovra::paths::setRemovableVolumesOverride(many);
        QCOMPARE(SviDiskovi().size(), 22 * 4 + 1);
        // Now 31 volumes, of which 22 get a letter and nine get none. With C: that is 23 drives,
        // or 93 characters.
        for (int i = 0; i < 10; ++i) many << m_usb1->path();
        kovra::paths::setRemovableVolumesOverride(many);   // E: .. Z: are 22 letters
        QCOMPARE(SviDiskovi().size(), 23 * 4 + 1);
    }

    // With several removable drives the last letter wins, here F: over E:; with none the result is
    // empty.
    void removableDrive()
    {
        QCOMPARE(PrenosniDisk(), QString());
        kovra::paths::setRemovableVolumesOverride({m_usb1->path()});
        QCOMPARE(PrenosniDisk(), QStringLiteral("E:"));
        kovra::paths::setRemovableVolumesOverride({m_usb1->path(), m_usb2->path()});
        QCOMPARE(PrenosniDisk(), QStringLiteral("F:"));
    }
};

QTEST_GUILESS_MAIN(TestDrives)
#include "tst_drives.moc"
