/*
 * Checks getString, writeString and removeKey on real files in a temporary folder. The reading
 * tests write raw bytes and compare the text found in them, with the default and the limit on
 * length. The writing tests compare the whole file byte for byte after a change, so a touched
 * neighbour line, line ending or encoding fails as well. Further tests cover refused names and
 * files or folders that can't be read or written. Most tests share one path, and init() removes
 * that file before each row.
 */
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace kovra::ini;

namespace {
QByteArray readAll(const QString &p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// The encoder writes no byte order mark by default, so the mark is put in front by hand: FF FE for
// little endian, FE FF for big endian.
QByteArray utf16(const QString &s, bool littleEndian)
{
    QStringEncoder enc(littleEndian ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
    return (littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF")) + QByteArray(enc.encode(s));
}

// Opening with WriteOnly empties an older file first, and f closes at the end of the function,
// before the tested code opens the path. QVERIFY returns only from this helper: the test is marked
// failed but its body goes on.
void writeAll(const QString &p, const QByteArray &b)
{
    QFile f(p);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(b);
}
} // namespace

class TestIniFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString file() const { return m_dir.filePath(QStringLiteral("zeb.ini")); }

private Q_SLOTS:
    // Runs before each test function and each data row; rows that start without a file rely on it.
    void init() { QFile::remove(file()); }

    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("expected");
        // The section comes twice in different case, and the key Dupli comes twice in [Opsti], so
        // the rows can tell the first match from a later one: a search that kept the last would
        // give "iz druge sekcije" or "drugi".
        const QByteArray base = "; comment line\n[Opsti]\nKljuc=Vrednost\n  Razmak  =   sa razmacima   \nPrazan=\n"
                                "Navodnici=\"  u navodnicima \"\nTacka=a;b\n;Komentar=nije kljuc\nDupli=prvi\nDupli=drugi\n"
                                "[opsti]\nKljuc=iz druge sekcije\n[Druga]\nKljuc=druga\n";
        QTest::newRow("plain") << base << "Opsti" << "Kljuc" << 240 << "Vrednost";
        QTest::newRow("section case") << base << "OPSTI" << "kljuc" << 240 << "Vrednost";
        QTest::newRow("trimmed") << base << "Opsti" << "razmak" << 240 << "sa razmacima";
        QTest::newRow("empty value") << base << "Opsti" << "Prazan" << 240 << "";
        QTest::newRow("quotes removed") << base << "Opsti" << "Navodnici" << 240 << "  u navodnicima ";
        QTest::newRow("semicolon inside value") << base << "Opsti" << "Tacka" << 240 << "a;b";
        QTest::newRow("commented key missing") << base << "Opsti" << "Komentar" << 240 << "Failed";
        QTest::newRow("first key wins") << base << "Opsti" << "Dupli" << 240 << "prvi";
        QTest::newRow("first section wins") << base << "opsti" << "Kljuc" << 240 << "Vrednost";
        QTest::newRow("other section") << base << "Druga" << "Kljuc" << 240 << "druga";
        QTest::newRow("missing key") << base << "Druga" << "Nema" << 240 << "Failed";
        QTest::newRow("missing section") << base << "Nema" << "Kljuc" << 240 << "Failed";
        // The size counts a place for a terminator, as in the Windows profile functions: 4 leaves
        // 3 characters of "Vrednost".
        QTest::newRow("cut to size-1") << base << "Opsti" << "Kljuc" << 4 << "Vre";
        QTest::newRow("default cut too") << base << "Nema" << "x" << 3 << "Fa";
        QTest::newRow("size zero") << base << "Opsti" << "Kljuc" << 0 << "";
        QTest::newRow("crlf file") << QByteArray("[A]\r\nb=c\r\n") << "a" << "B" << 240 << "c";
        // The mark has to be dropped before headers are looked for, or the first line would not
        // begin with [. C4 8D is č in UTF-8.
        QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF[A]\nb=\xC4\x8D") << "A" << "b" << 240 << QString::fromUtf8("č");
        // E8 9A is not a complete UTF-8 sequence, so the bytes are read as windows-1250, where E8
        // is č and 9A is š.
        QTest::newRow("windows-1250 file") << QByteArray("[A]\nb=\xE8\x9A") << "A" << "b" << 240 << QString::fromUtf8("čš");
        QTest::newRow("no newline at end") << QByteArray("[A]\nb=c") << "A" << "b" << 240 << "c";
        QTest::newRow("windows-1250 undefined byte kept")
            << QByteArray("[A]\nb=x\x81y\xE8") << "A" << "b" << 240 << QString::fromUtf8("x\u0081yč");
        QTest::newRow("utf-16 little endian with mark") << utf16(QStringLiteral("[A]\r\nb=čš\r\n"), true) << "A" << "b" << 240
                                                        << QString::fromUtf8("čš");
        QTest::newRow("utf-16 big endian with mark") << utf16(QStringLiteral("[A]\nb=Ž"), false) << "a" << "B" << 240
                                                     << QString::fromUtf8("Ž");
    }
    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(int, size);
        QFETCH(QString, expected);
        writeAll(file(), content);
        QCOMPARE(getString(file(), section, key, QStringLiteral("Failed"), size), expected);
    }

    void missingFileGivesDefaultAndIsNotCreated()
    {
        QCOMPARE(getString(file(), QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("dflt  "), 240), QStringLiteral("dflt"));
        QVERIFY(!QFile::exists(file()));
    }

    void write_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("new file") << QByteArray() << "Opsti" << "Kljuc" << "1" << QByteArray("[Opsti]\nKljuc=1\n");
        // The names asked for differ in case from those in the file, and the file's spelling
        // stays. The line itself is written anew: the indent and the blanks around = go.
        QTest::newRow("replace in place keeps spelling and neighbours")
            << QByteArray("; c\n[Opsti]\nA=1\n  kljuc = staro\nB=2\n") << "OPSTI" << "KLJUC" << "novo"
            << QByteArray("; c\n[Opsti]\nA=1\nkljuc=novo\nB=2\n");
        QTest::newRow("add key at end of section before blank lines")
            << QByteArray("[A]\nx=1\n\n[B]\ny=2\n") << "a" << "z" << "3" << QByteArray("[A]\nx=1\nz=3\n\n[B]\ny=2\n");
        // The last line has no newline. One is added before the blank line and the header, or [B]
        // would run on after x=1.
        QTest::newRow("add section at end") << QByteArray("[A]\nx=1") << "B" << "y" << "2"
                                           << QByteArray("[A]\nx=1\n\n[B]\ny=2\n");
        QTest::newRow("only first duplicate changed") << QByteArray("[A]\nx=1\nx=2\n") << "A" << "x" << "9"
                                                     << QByteArray("[A]\nx=9\nx=2\n");
        QTest::newRow("crlf kept") << QByteArray("[A]\r\nx=1\r\n") << "A" << "y" << "2" << QByteArray("[A]\r\nx=1\r\ny=2\r\n");
        // The literal is split because a and b are hex digits and would be taken into the \xBD
        // escape.
        QTest::newRow("utf8 written") << QByteArray() << "A" << "x" << QString::fromUtf8("Žabljak") << QByteArray("[A]\nx=\xC5\xBD" "abljak\n");
        QTest::newRow("line break kept on one line") << QByteArray() << "A" << "x" << "a\nb" << QByteArray("[A]\nx=a b\n");
        QTest::newRow("utf-16 file stays utf-16") << utf16(QStringLiteral("[A]\nx=1\n"), true) << "A" << "y" << "ć"
                                                 << utf16(QStringLiteral("[A]\nx=1\ny=ć\n"), true);
    }
    void write()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        // A null array means that no file is there at the start; an empty one that isn't null
        // would create an empty file.
        if (!before.isNull())
            writeAll(file(), before);
        QVERIFY(writeString(file(), section, key, value));
        QCOMPARE(readAll(file()), after);
        // Of the values above only "a\nb" differs from its simplified form, so it alone is
        // expected back changed, as "a b".
        QCOMPARE(getString(file(), section, key, QStringLiteral("Failed"), 240), value.simplified() == value ? value : QString(value).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }

    // Names that would not read back as written, or would add lines of their
    // own, are refused and the file stays as it was.
    void refusedNames_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::newRow("key with =") << "A" << "x=y";
        QTest::newRow("key with ]") << "A" << "x]";
        QTest::newRow("key with line break") << "A" << "x\n[B]\ny";
        QTest::newRow("key with carriage return") << "A" << "x\ry";
        QTest::newRow("key starting with ;") << "A" << ";x";
        QTest::newRow("key starting with [") << "A" << "[x";
        QTest::newRow("section with ]") << "A]\n[B" << "x";
        QTest::newRow("section starting with ;") << ";A" << "x";
        QTest::newRow("section with line break") << "A\nx=1" << "y";
        QTest::newRow("empty key") << "A" << "  ";
    }
    void refusedNames()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        // The file holds [A] and x, so a name cut at its odd character and then used could change
        // or drop x=1, and the comparison at the end would show it.
        writeAll(file(), "[A]\nx=1\n");
        QVERIFY(!writeString(file(), section, key, QStringLiteral("2")));
        QVERIFY(!removeKey(file(), section, key));
        QCOMPARE(readAll(file()), QByteArray("[A]\nx=1\n"));
    }

    // With its line breaks kept, the value would open a section [B] with a key c. Getting the
    // default for that key shows that no such section came about.
    void valueAddsNoKey()
    {
        QVERIFY(writeString(file(), QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("1\r\n[B]\nc=2")));
        QCOMPARE(getString(file(), QStringLiteral("B"), QStringLiteral("c"), QStringLiteral("Failed"), 240), QStringLiteral("Failed"));
    }

    // The file can be written but not read. A writer that took the failed read for an empty file
    // would replace the content and lose c=3.
    void unreadableFileNeverRewritten()
    {
        writeAll(file(), "[A]\nb=1\nc=3\n");
        QFile::setPermissions(file(), QFileDevice::WriteOwner);
        const bool ok = writeString(file(), QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("2"));
        const bool removed = removeKey(file(), QStringLiteral("A"), QStringLiteral("c"));
        // The rights come back before the first check, since QSKIP and QVERIFY leave the function
        // at once and readAll() below has to read the file.
        QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (::geteuid() == 0)
            QSKIP("running as root: permissions are not enforced");
        QVERIFY(!ok);
        QVERIFY(!removed);
        QCOMPARE(readAll(file()), QByteArray("[A]\nb=1\nc=3\n"));
    }

    void folderInPlaceOfTheFileIsLeftAlone()
    {
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("kao_fajl.ini")));
        const QString f = m_dir.filePath(QStringLiteral("kao_fajl.ini"));
        QVERIFY(!writeString(f, QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c")));
        QVERIFY(QFileInfo(f).isDir());
    }

    void writeIntoMissingFolderFails()
    {
        const QString f = m_dir.filePath(QStringLiteral("nema/zeb.ini"));
        QVERIFY(!writeString(f, QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c")));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("nema"))));
    }

    // Both the file and its folder are closed to writing, because replacing a file by a rename
    // needs rights on the folder, not on the file. ExeOwner stays on the folder so that paths in
    // it can still be reached.
    void readOnlyFileUnchanged()
    {
        writeAll(file(), "[A]\nb=1\n");
        QFile::setPermissions(file(), QFileDevice::ReadOwner);
        QDir dir(m_dir.path());
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const bool ok = writeString(file(), QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("2"));
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (::geteuid() == 0)
            QSKIP("running as root: permissions are not enforced");
        QVERIFY(!ok);
        QCOMPARE(readAll(file()), QByteArray("[A]\nb=1\n"));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
