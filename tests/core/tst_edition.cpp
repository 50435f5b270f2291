// The edition test: the program file's name decides (letter case ignored or
// exact, as the caller asks) unless the machine's local settings name the
// edition; and the settings-file choice follows the answer.

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Edition.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace kovra::core;

// Checks how the program name and the local edition setting together decide the edition, and that
// the settings file follows. init() gives each test and data row a fresh home folder and a reset
// state, so a setting written by one row cannot reach the next. Boxes are scripted throughout, and
// cleanup() fails the test if one appeared.
class TstEdition : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("KOVRA_HOME", m_home->path().toUtf8());
        // Must come before the data path is set, as it would otherwise wipe it.
        resetState();
        QDir(m_home->path()).mkpath(QStringLiteral("vudiri"));
        QDir(m_home->path()).mkpath(QStringLiteral("Plate"));
        state().PutanjaPodataka = QStringLiteral("C:\\Plate");
        DialogScript::start();
    }
    void cleanup()
    {
        QCOMPARE(DialogScript::records().size(), 0);
        DialogScript::stop();
        resetState();
    }
    void byNameAndSetting_data();
    void byNameAndSetting();
    void settingsFileFollows();
};

// Each row holds two answers for the same input: bezVelicine for the default comparison, which
// ignores letter case, and tacno for the exact one. DAVODEDA gives true and then false.
void TstEdition::byNameAndSetting_data()
{
    QTest::addColumn<QString>("ime");
    QTest::addColumn<QString>("podesavanje");    // [Kovra] Izdanje, "" for none
    QTest::addColumn<bool>("bezVelicine");
    QTest::addColumn<bool>("tacno");
    QTest::newRow("client name") << "DavodEda" << "" << true << true;
    QTest::newRow("client name in capitals") << "DAVODEDA" << "" << true << false;
    QTest::newRow("client name in small letters") << "davodeda" << "" << true << false;
    QTest::newRow("other name") << "kovra" << "" << false << false;
    // The whole name has to match; beginning with the client name is not enough.
    QTest::newRow("name with a suffix") << "DavodEda2" << "" << false << false;
    QTest::newRow("setting: client") << "kovra" << "klijent" << true << true;
    // Blanks and capitals in the setting are ignored, and the longer word is accepted too.
    QTest::newRow("setting: client, other spelling") << "kovra" << " Klijentsko " << true << true;
    QTest::newRow("setting: standard over the client name") << "DavodEda" << "standard" << false << false;
    QTest::newRow("setting: standardno") << "DAVODEDA" << "Standardno" << false << false;
    // A value that is neither edition counts as no setting, so the name decides again.
    QTest::newRow("unknown setting leaves the name") << "DavodEda" << "da" << true << true;
}

void TstEdition::byNameAndSetting()
{
    QFETCH(QString, ime);
    QFETCH(QString, podesavanje);
    QFETCH(bool, bezVelicine);
    QFETCH(bool, tacno);
    state().ImePrograma = ime;
    // Rows without a setting write nothing, leaving the name alone to decide. A successful WRITE
    // answers with an empty string.
    if (!podesavanje.isEmpty())
        QCOMPARE(LokalniIni(QStringLiteral("WRITE"), SekcijaIzdanja, KljucIzdanja, kovra::Value(podesavanje)), QString());
    QCOMPARE(KlijentskoIzdanje(), bezVelicine);
    QCOMPARE(KlijentskoIzdanje(PoredjenjeImena::Tacno), tacno);
}

// The answer is worked out anew on each call: the file changes within one run as soon as the
// setting does. The last step pairs the client name with the standard setting, so zeb.ini there
// shows that the setting wins.
void TstEdition::settingsFileFollows()
{
    state().ImePrograma = QStringLiteral("kovra");
    QVERIFY(fajlPodesavanja().endsWith(QStringLiteral("/zeb.ini")));
    LokalniIni(QStringLiteral("WRITE"), SekcijaIzdanja, KljucIzdanja, kovra::Value(QStringLiteral("klijent")));
    QVERIFY(fajlPodesavanja().endsWith(QStringLiteral("/zebm.ini")));
    LokalniIni(QStringLiteral("WRITE"), SekcijaIzdanja, KljucIzdanja, kovra::Value(QStringLiteral("standard")));
    state().ImePrograma = QStringLiteral("DavodEda");
    QVERIFY(fajlPodesavanja().endsWith(QStringLiteral("/zeb.ini")));
}

QTEST_MAIN(TstEdition)
#include "tst_edition.moc"
