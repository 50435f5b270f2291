// The settings files: program settings (zeb.ini / zebm.ini / \vevezi.ini)
// and the machine's local file (c:\vudiri\divorare.ini).
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Settings.h"
#include "platform/paths/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace kovra::core;
using kovra::Value;

namespace {
// Gives an empty array for a missing file as well as an empty one, so tests that must tell them
// apart ask QFile::exists.
QByteArray readAll(const QString &p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Creates the parent folders first, because opening a file for writing does not, and replaces
// earlier content. The return type must stay void, since a failed QVERIFY expands to a plain
// return.
void writeAll(const QString &p, const QByteArray &b)
{
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(b);
}
} // namespace

// Runs IniPodesavanje and LokalniIni against real files under a temporary root, checking both the
// returned text and what is on disk. Tests place files with writeAll and steer the choice of file
// through the shared state() fields PutanjaPodataka and ImePrograma.
class TestSettings : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;
    QString root() const { return m_home->path(); }
    // Where C:\Plate ends up on disk: the drive letter drops out and the rest hangs below
    // KOVRA_HOME. Must match the PutanjaPodataka set in init.
    QString data() const { return root() + QStringLiteral("/Plate"); }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so rows cannot see each
    // other's files. Assigning the new QTemporaryDir destroys the previous one and its folder.
    // PutanjaPodataka is set after resetState so that the reset cannot overwrite it.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("KOVRA_HOME", m_home->path().toUtf8());
        resetState();
        QDir().mkpath(data());
        state().PutanjaPodataka = QStringLiteral("C:\\Plate");
        DialogScript::start();
    }
    void cleanup() { QCOMPARE(DialogScript::records().size(), 0); }   // no store ever shows a box here

    // The rows fix the order of the checks: mode, section, key, value. The first row has all four
    // empty yet is answered about the mode; the second also lacks a key yet is answered about the
    // section.
    void badArguments_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<Value>("value");
        QTest::addColumn<QString>("result");
        QTest::newRow("empty mode first") << "" << "" << "" << Value() << "POGRESAN MOD";
        QTest::newRow("empty section") << "GET" << "" << "" << Value() << "POGRESNO IME SEKCIJE";
        QTest::newRow("empty key") << "WRITE" << "Opsti" << "" << Value(1) << "POGRESNA VREDNOST KLJUCA";
        QTest::newRow("write empty text") << "WRITE" << "Opsti" << "K" << Value(QString()) << "ERROR KeyValue";
        QTest::newRow("write null") << "WRITE" << "Opsti" << "K" << Value::null() << "ERROR KeyValue";
        QTest::newRow("write no value") << "WRITE" << "Opsti" << "K" << Value() << "ERROR KeyValue";
        // An unrecognised mode gives an empty string, not an error text. The value 1 matters: a
        // GET of a missing key would return it from IniPodesavanje as the default, so the empty
        // result shows the mode was not taken as GET.
        QTest::newRow("unknown mode") << "READ" << "Opsti" << "K" << Value(1) << "";
        QTest::newRow("mode in small letters") << "get" << "Opsti" << "K" << Value(1) << "";
    }
    void badArguments()
    {
        QFETCH(QString, mode);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(Value, value);
        QFETCH(QString, result);
        QCOMPARE(IniPodesavanje(mode, section, key, value), result);
        QCOMPARE(LokalniIni(mode, section, key, value), result);
        QVERIFY(!QFile::exists(data() + QStringLiteral("/zeb.ini")));
        QVERIFY(!QFile::exists(root() + QStringLiteral("/vudiri/divorare.ini")));
    }

    // Both stores read the same bytes. LokalniIni ignores the value passed with GET, while
    // IniPodesavanje returns it when the key is missing, empty or marked as failed.
    void getAndWrite_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<Value>("dflt");
        QTest::addColumn<QString>("program");   // IniPodesavanje
        QTest::addColumn<QString>("local");     // LokalniIni (no default)
        const QByteArray f = "[Opsti]\nPrazan=\nBroj=12\nLos=Failed to read\nLos2=Failedx\nMalo=failed\n";
        QTest::newRow("empty value with default 5") << f << "Prazan" << Value(5) << "5" << "";
        QTest::newRow("stored value beats default") << f << "Broj" << Value(5) << "12" << "12";
        QTest::newRow("missing without default") << f << "Nema" << Value() << "" << "";
        QTest::newRow("missing with default") << f << "Nema" << Value(QStringLiteral("x")) << "x" << "";
        QTest::newRow("missing with empty default") << f << "Nema" << Value(QString()) << "" << "";
        // A stored text starting with Failed counts as missing, so the default 7 comes back from
        // IniPodesavanje.
        QTest::newRow("Failed reads as missing") << f << "Los" << Value(7) << "7" << "";
        QTest::newRow("Failed prefix too") << f << "Los2" << Value() << "" << "";
        QTest::newRow("letter case of the mark counts") << f << "Malo" << Value() << "failed" << "failed";
        // Of 300 stored characters IniPodesavanje returns the first 239 and LokalniIni the first
        // 249, so the two limits must stay separate.
        QTest::newRow("long value cut") << QByteArray("[Opsti]\nDug=") + QByteArray(300, 'a') << "Dug" << Value()
                                        << QString(239, 'a') << QString(249, 'a');
    }
    void getAndWrite()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(Value, dflt);
        QFETCH(QString, program);
        QFETCH(QString, local);
        writeAll(data() + QStringLiteral("/zeb.ini"), file);
        writeAll(root() + QStringLiteral("/vudiri/divorare.ini"), file);
        QCOMPARE(IniPodesavanje(QStringLiteral("GET"), QStringLiteral("Opsti"), key, dflt), program);
        // Asks for opsti although the file says Opsti: section names match regardless of letter
        // case.
        QCOMPARE(LokalniIni(QStringLiteral("GET"), QStringLiteral("opsti"), key, dflt), local);
        // A default is never written back by the read.
        QCOMPARE(readAll(data() + QStringLiteral("/zeb.ini")), file);
    }

    void readingDoesNotCreateTheFile()
    {
        QCOMPARE(IniPodesavanje(QStringLiteral("GET"), QStringLiteral("A"), QStringLiteral("b")), QString());
        QVERIFY(!QFile::exists(data() + QStringLiteral("/zeb.ini")));
    }

    // Zero counts as a real value, not an empty one, and true is stored as a word, not as -1.
    // Money::fromRaw takes ten-thousandths: 12345000 / 10000 = 1234.5, written without trailing
    // zeros.
    void writeValues_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("number zero") << Value(0) << "0";
        QTest::newRow("text") << Value(QStringLiteral("Žabljak")) << QString::fromUtf8("Žabljak");
        QTest::newRow("money") << Value(kovra::Money::fromRaw(12345000)) << "1234.5";
        QTest::newRow("true") << Value(true) << "True";
        // A single space passes the check that refuses empty text, so the WRITE succeeds, but it
        // reads back as an empty string.
        QTest::newRow("blank") << Value(QStringLiteral(" ")) << "";
    }
    void writeValues()
    {
        QFETCH(Value, value);
        QFETCH(QString, stored);
        QDir(root()).mkpath(QStringLiteral("vudiri"));   // the local store never creates its folder
        QCOMPARE(IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Opsti"), QStringLiteral("K"), value), QString());
        // Reads with the section and key in the other letter case, so the stored names must match
        // without regard to case.
        QCOMPARE(IniPodesavanje(QStringLiteral("GET"), QStringLiteral("OPSTI"), QStringLiteral("k")), stored);
        QVERIFY(QFile::exists(data() + QStringLiteral("/zeb.ini")));
        QCOMPARE(LokalniIni(QStringLiteral("WRITE"), QStringLiteral("Opsti"), QStringLiteral("K"), value), QString());
        QCOMPARE(LokalniIni(QStringLiteral("GET"), QStringLiteral("Opsti"), QStringLiteral("K")), stored);
    }

    // A refused WRITE must leave an existing file byte for byte as it was, so passing an empty
    // value is no way to clear a key.
    void writeEmptyLeavesFileUnchanged()
    {
        writeAll(data() + QStringLiteral("/zeb.ini"), "[Opsti]\nK=1\n");
        QCOMPARE(IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Opsti"), QStringLiteral("K"), Value(QString())),
                 QStringLiteral("ERROR KeyValue"));
        QCOMPARE(readAll(data() + QStringLiteral("/zeb.ini")), QByteArray("[Opsti]\nK=1\n"));
    }

    // An empty PutanjaPodataka sends the settings to vevezi.ini at the root, and fajlPodesavanja
    // must name the same file the WRITE created.
    void noDataFolderUsesVevezi()
    {
        state().PutanjaPodataka.clear();
        IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Opsti"), QStringLiteral("K"), Value(3));
        QVERIFY(QFile::exists(root() + QStringLiteral("/vevezi.ini")));
        QCOMPARE(fajlPodesavanja(), root() + QStringLiteral("/vevezi.ini"));
    }

    // A native absolute path, here a second temporary folder outside KOVRA_HOME, is used as it
    // stands, without the mapping C:\Plate goes through.
    void linuxDataFolder()
    {
        QTemporaryDir d;
        state().PutanjaPodataka = d.path();
        IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Opsti"), QStringLiteral("K"), Value(3));
        QVERIFY(QFile::exists(d.filePath(QStringLiteral("zeb.ini"))));
    }

    // The name davodeda selects zebm.ini. The first GET finds no such file and starts it as a copy
    // of zeb.ini, hence the result iz zeb; later changes to one file do not reach the other.
    void clientEdition()
    {
        state().ImePrograma = QStringLiteral("davodeda");
        writeAll(data() + QStringLiteral("/zeb.ini"), "[Opsti]\nK=iz zeb\n");
        QCOMPARE(IniPodesavanje(QStringLiteral("GET"), QStringLiteral("Opsti"), QStringLiteral("K")), QStringLiteral("iz zeb"));
        QVERIFY(QFile::exists(data() + QStringLiteral("/zebm.ini")));
        // From now on the two files are independent.
        writeAll(data() + QStringLiteral("/zeb.ini"), "[Opsti]\nK=promenjeno\n");
        QCOMPARE(IniPodesavanje(QStringLiteral("GET"), QStringLiteral("Opsti"), QStringLiteral("K")), QStringLiteral("iz zeb"));
        IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Opsti"), QStringLiteral("K"), Value(QStringLiteral("m")));
        QCOMPARE(readAll(data() + QStringLiteral("/zeb.ini")), QByteArray("[Opsti]\nK=promenjeno\n"));

        // The full edition uses zeb.ini.
        state().ImePrograma = QStringLiteral("Kovra");
        // Changing ImePrograma is enough to redirect the next read; no resetState is needed in
        // between.
        QCOMPARE(IniPodesavanje(QStringLiteral("GET"), QStringLiteral("Opsti"), QStringLiteral("K")), QStringLiteral("promenjeno"));
    }

    // The upper-case name selects zebm.ini just as the lower-case one does. With no zeb.ini to
    // copy, GET creates nothing and the first WRITE creates zebm.ini alone.
    void clientEditionWithoutZebIni()
    {
        state().ImePrograma = QStringLiteral("DAVODEDA");
        QCOMPARE(IniPodesavanje(QStringLiteral("GET"), QStringLiteral("Opsti"), QStringLiteral("K")), QString());
        QVERIFY(!QFile::exists(data() + QStringLiteral("/zebm.ini")));
        IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Opsti"), QStringLiteral("K"), Value(1));
        QVERIFY(QFile::exists(data() + QStringLiteral("/zebm.ini")));
        QVERIFY(!QFile::exists(data() + QStringLiteral("/zeb.ini")));
    }

    void localFileFromMasterCopy_data()
    {
        QTest::addColumn<bool>("vudiriFolder");
        QTest::addColumn<QString>("master");   // relative to the root, "" for none
        QTest::addColumn<QString>("expected");
        QTest::newRow("zebini master") << true << "zebini/divorare.ini" << "iz zebini";
        QTest::newRow("root master") << true << "divorare.ini" << "iz korena";
        QTest::newRow("no master") << true << "" << "";
        // Both masters exist in this row, yet the result is empty: the read does not fall back to
        // a master it could not copy.
        QTest::newRow("no vudiri folder: copy fails") << false << "zebini/divorare.ini" << "";
    }
    void localFileFromMasterCopy()
    {
        QFETCH(bool, vudiriFolder);
        QFETCH(QString, master);
        QFETCH(QString, expected);
        if (vudiriFolder)
            QDir(root()).mkpath(QStringLiteral("vudiri"));
        if (master == QLatin1String("zebini/divorare.ini"))
            writeAll(root() + QStringLiteral("/zebini/divorare.ini"), "[PlateBaza]\nPutBazePlate=iz zebini\n");
        // Written for the zebini row too, so that row has both masters and its result proves that
        // the zebini folder wins over the root.
        if (!master.isEmpty())
            writeAll(root() + QStringLiteral("/divorare.ini"), "[PlateBaza]\nPutBazePlate=iz korena\n");
        // This read triggers the copy, so it must come before the check that the local file
        // exists.
        QCOMPARE(LokalniIni(QStringLiteral("GET"), QStringLiteral("PlateBaza"), QStringLiteral("PutBazePlate")), expected);
        QCOMPARE(QFile::exists(root() + QStringLiteral("/vudiri/divorare.ini")), !expected.isEmpty());
        QCOMPARE(lokalniFajl(), root() + QStringLiteral("/vudiri/divorare.ini"));
        // A write into a missing folder is a silent no-op.
        QCOMPARE(LokalniIni(QStringLiteral("WRITE"), QStringLiteral("Opsti"), QStringLiteral("K"), Value(1)), QString());
        QCOMPARE(QFileInfo::exists(root() + QStringLiteral("/vudiri")), vudiriFolder);
    }

    // With a local file in place the master is ignored, so a machine's own settings survive.
    void localFileExistingNotOverwritten()
    {
        writeAll(root() + QStringLiteral("/vudiri/divorare.ini"), "[A]\nb=lokalni\n");
        writeAll(root() + QStringLiteral("/zebini/divorare.ini"), "[A]\nb=master\n");
        QCOMPARE(LokalniIni(QStringLiteral("GET"), QStringLiteral("A"), QStringLiteral("b")), QStringLiteral("lokalni"));
    }

    // The loader's result arrives in state().TelefonPodrske, taken from section Opsti of the local
    // file with its inner spaces kept.
    void supportPhoneFromLocalSettings()
    {
        writeAll(root() + QStringLiteral("/vudiri/divorare.ini"), "[Opsti]\nTelefonPodrske=020 123 456\n");
        UcitajTelefonPodrske();
        QCOMPARE(state().TelefonPodrske, QStringLiteral("020 123 456"));
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
