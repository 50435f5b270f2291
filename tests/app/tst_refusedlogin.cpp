// A refused login ends the program cleanly. The program is started as its
// `main` starts it (app::pokreni: the application object, the composition,
// the start-up) in a process of its own, because what is tested is how that
// process ends: every connection released while the application object still
// exists, so no crash on the way out. The operator in the child answers the
// login windows (ModalDriver) and the message boxes (DialogScript); the
// child prints the messages it was shown.

#include "ModalDriver.h"

#include "app/Installation.h"
#include "app/Program.h"
#include "core/Dialogs.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "mainwin/schema/BlankDatabase.h"
#include "platform/ini/IniFile.h"
#include "platform/security/LoginDialogs.h"
#include "platform/security/Security.h"
#include "platform/security/UserStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace kovra;

namespace {

const char *const kDete = "KOVRA_TEST_DETE_PRIJAVE";    // the child's logins: "ime|lozinka;…", "esc" for Esc
const char *const kDeteDom = "KOVRA_TEST_DETE_DOM";     // the home the parent prepared

test::ModalDriver *g_operater = nullptr;

// In the child, as soon as the program's application object exists: the
// operator at the login windows, and "U redu" for the message boxes.
void operaterDeteta()
{
    if (!qEnvironmentVariableIsSet(kDete))
        return;
    core::DialogScript::start();
    core::DialogScript::answer(core::Odgovor::OK, 3);
    g_operater = new test::ModalDriver;
    g_operater->setParent(qApp);
    const QString prijave = qEnvironmentVariable(kDete);
    for (const QString &p : prijave.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("esc")) {
            g_operater->kad(QStringLiteral("LoginDialog"), [](QWidget *d) {
                qobject_cast<security::LoginDialog *>(d)->cancelButton()->click();
            });
            continue;
        }
        const QStringList d = p.split(QLatin1Char('|'));
        g_operater->kad(QStringLiteral("LoginDialog"), [d](QWidget *w) {
            auto *f = qobject_cast<security::LoginDialog *>(w);
            f->nameEdit()->setText(d.value(0));
            f->passwordEdit()->setText(d.value(1));
            f->okButton()->click();
        });
    }
}
Q_COREAPP_STARTUP_FUNCTION(operaterDeteta)

int dete(int argc, char **argv)
{
    qputenv("KOVRA_HOME", qgetenv(kDeteDom));
    const int rc = app::pokreni(argc, argv);
    // What the child saw, read by the parent; the process then ends with the
    // program's static objects torn down, which is where it used to crash.
    QStringList izlaz;
    for (const auto &r : core::DialogScript::records())
        izlaz << QStringLiteral("poruka: ") + r.prompt.simplified();
    if (g_operater) {
        for (const QString &n : g_operater->neocekivani())
            izlaz << QStringLiteral("neocekivan: ") + n;
        izlaz << QStringLiteral("preostalo: %1").arg(g_operater->preostalo());
    }
    std::fputs(izlaz.join(QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
    return rc;
}

} // namespace

class TstRefusedLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusedLoginEndsCleanly_data();
    void refusedLoginEndsCleanly();
};

void TstRefusedLogin::refusedLoginEndsCleanly_data()
{
    QTest::addColumn<QString>("priprema");   // "korisnik": one user; "prazna": users were made, the store is empty now;
                                             // "ostecena": a damaged system database beside the payroll database
    QTest::addColumn<QString>("prijave");
    QTest::addColumn<QString>("poruka");     // how the last message shown begins ("" none)
    QTest::newRow("three wrong passwords") << QStringLiteral("korisnik")
                                           << QStringLiteral("ana|pogresna;ana|druga;ana|treca")
                                           << security::Tekst::PrijavaNeuspela;
    QTest::newRow("login cancelled") << QStringLiteral("korisnik") << QStringLiteral("esc") << QString();
    // A store gone or damaged is told apart, each with the way back.
    QTest::newRow("user store emptied") << QStringLiteral("prazna") << QString()
                                        << QStringLiteral("Baza korisnika programa nedostaje ili je prazna");
    QTest::newRow("damaged system database") << QStringLiteral("ostecena") << QString()
                                             << QStringLiteral("Baza korisnika programa je oštećena");
}

void TstRefusedLogin::refusedLoginEndsCleanly()
{
    QFETCH(QString, priprema);
    QFETCH(QString, prijave);
    QFETCH(QString, poruka);
    QTemporaryDir dom;
    QVERIFY(dom.isValid());
    const QByteArray bivsiDom = qgetenv("KOVRA_HOME");
    qputenv("KOVRA_HOME", dom.path().toUtf8());
    {
        // A machine the program has run on before: its data folder installed,
        // so that this start's first database is the user store.
        const QString lokalni = core::lokalniFajl();
        QDir().mkpath(QFileInfo(lokalni).absolutePath());
        const QString podaci = core::podrazumevaniFolderPodataka();
        app::pripremiFolderPodataka(podaci);
        ini::writeString(lokalni, QStringLiteral("PlateBaza"), QStringLiteral("PutBazePlate"), podaci);
        ini::writeString(lokalni, QStringLiteral("Sigurnost"), QStringLiteral("AdministratorOtvoren"), QStringLiteral("1"));
        if (priprema == QLatin1String("korisnik")) {
            auto s = security::UserStore::open(QString());
            s->addUser(QStringLiteral("ana"), QStringLiteral("anina-lozinka"), true);
        } else if (priprema == QLatin1String("ostecena")) {
            const QString plata = QDir(podaci).filePath(QStringLiteral("Plata.mdb"));
            QVERIFY(QFile::copy(mainwin::ensureBlankTemplate(podaci), plata));
            ini::writeString(lokalni, QStringLiteral("PlateBaza"), QStringLiteral("ImeBazePlata"), plata);
            QFile ostecena(QDir(podaci).filePath(QStringLiteral("ZEBSys.mdb")));
            QVERIFY(ostecena.open(QIODevice::WriteOnly));
            ostecena.write(QByteArray(8192, 'x'));
        }
    }
    qputenv("KOVRA_HOME", bivsiDom);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kDete), prijave.isEmpty() ? QStringLiteral(";") : prijave);
    env.insert(QString::fromLatin1(kDeteDom), dom.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(p.waitForStarted());
    QVERIFY2(p.waitForFinished(120000), "the refused start did not end");
    const QString izlaz = QString::fromUtf8(p.readAllStandardOutput());
    const QString greske = QString::fromUtf8(p.readAllStandardError()).right(2000);
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
             qPrintable(QStringLiteral("exit %1 (%2)\n%3\n%4")
                            .arg(p.exitCode())
                            .arg(p.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("normal"),
                                 izlaz, greske)));
    const QStringList redovi = izlaz.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(!izlaz.contains(QLatin1String("neocekivan: ")), qPrintable(izlaz));
    QVERIFY2(redovi.contains(QStringLiteral("preostalo: 0")), qPrintable(izlaz));
    QStringList poruke;
    for (const QString &r : redovi)
        if (r.startsWith(QLatin1String("poruka: ")))
            poruke << r.mid(8);
    if (poruka.isEmpty())
        QVERIFY2(poruke.isEmpty(), qPrintable(izlaz));
    else
        QVERIFY2(!poruke.isEmpty() && poruke.last().startsWith(poruka.simplified()), qPrintable(izlaz));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kDete))
        return dete(argc, argv);
    QApplication a(argc, argv);
    TstRefusedLogin t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_refusedlogin.moc"
