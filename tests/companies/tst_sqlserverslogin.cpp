// The server login dialog: filling, the connection text of both kinds of
// login, the server list of the program settings, refused values, a failed
// and a successful attempt against a real server, Esc and Diskonekt.

#include "companies/FrmSQLServersLogin.h"
#include "core/Dialogs.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"

#include "TestDb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using kovra::companies::FrmSQLServersLogin;
using kovra::core::DialogRecord;
using kovra::core::DialogScript;
namespace Odgovor = kovra::core::Odgovor;

namespace {

// A port of 127.0.0.1 that refuses connections: bound but never listening,
// and held for the whole run so that nothing else can take it.
class ClosedPort {
public:
    ClosedPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
            socklen_t len = sizeof a;
            if (::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
                m_port = ntohs(a.sin_port);
        }
    }
    ~ClosedPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port() const { return m_port; }
    QString server() const { return QStringLiteral("127.0.0.1,%1").arg(m_port); }

private:
    int m_fd = -1;
    int m_port = 0;
};

QString pgServer()
{
    QString s = qEnvironmentVariable("KOVRA_TEST_PG_HOST");
    const QString port = qEnvironmentVariable("KOVRA_TEST_PG_PORT");
    if (!port.isEmpty())
        s += QLatin1Char(',') + port;
    return s;
}

QString pgUser()
{
    const QString u = qEnvironmentVariable("KOVRA_TEST_PG_USER");
    return u.isEmpty() ? QStringLiteral("kovra") : u;
}

} // namespace

class TstSqlServersLogin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsServersFromSettings_data();
    void loadsServersFromSettings();
    void fillingSetsAuthentication_data();
    void fillingSetsAuthentication();
    void checkBoxEnablesCredentials();
    void typingFollowsFields();
    void connectionText_data();
    void connectionText();
    void refusesValuesThatChangeTheText_data();
    void refusesValuesThatChangeTheText();
    void failedAttemptKeepsDialog();
    void enterConnects();
    void failedThenSuccessful();
    void escapeWithoutAttempt();
    void prikazWritesFieldsBack();

private:
    void writeServers(const QMap<QString, QVariant> &values);
    QTemporaryDir m_settings;
    ClosedPort m_closed;
};

void TstSqlServersLogin::initTestCase()
{
    // The program settings of this run live in a temporary folder under a
    // test organisation: no real user's settings are read or written.
    QVERIFY(m_settings.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("KovraTest"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, m_settings.path());
    QVERIFY(m_closed.port() > 0);
}

void TstSqlServersLogin::init()
{
    writeServers({});
    DialogScript::start();
}

void TstSqlServersLogin::cleanup()
{
    DialogScript::stop();
}

void TstSqlServersLogin::writeServers(const QMap<QString, QVariant> &values)
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                FrmSQLServersLogin::imePrograma());
    QVERIFY(s.fileName().startsWith(m_settings.path()));
    s.remove(QStringLiteral("Serveri"));
    s.beginGroup(QStringLiteral("Serveri"));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        s.setValue(it.key(), it.value());
    s.endGroup();
    s.sync();
    QCOMPARE(s.status(), QSettings::NoError);
}

void TstSqlServersLogin::loadsServersFromSettings_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("serverArg");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("shown");

    QTest::newRow("none: default server") << QVariantMap{} << QString() << QStringList{} << QStringLiteral("localhost");
    QTest::newRow("keys 1 and 3")
        << QVariantMap{{QStringLiteral("1"), QStringLiteral("srv-jedan")}, {QStringLiteral("3"), QStringLiteral("srv-tri,5433")}}
        << QString() << QStringList{QStringLiteral("srv-jedan"), QStringLiteral("srv-tri,5433")}
        << QStringLiteral("srv-jedan");
    QTest::newRow("keys 1 and 3, caller's server wins")
        << QVariantMap{{QStringLiteral("1"), QStringLiteral("srv-jedan")}, {QStringLiteral("3"), QStringLiteral("srv-tri")}}
        << QStringLiteral("pozivalac") << QStringList{QStringLiteral("srv-jedan"), QStringLiteral("srv-tri")}
        << QStringLiteral("pozivalac");
    QTest::newRow("all four, empty ones and key 4 left out")
        << QVariantMap{{QStringLiteral("0"), QStringLiteral("a")}, {QStringLiteral("1"), QString()},
                       {QStringLiteral("2"), QStringLiteral("c")}, {QStringLiteral("3"), QStringLiteral("d")},
                       {QStringLiteral("4"), QStringLiteral("e")}}
        << QString() << QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")} << QStringLiteral("a");
    QTest::newRow("a value that is not text counts as empty")
        << QVariantMap{{QStringLiteral("0"), QStringList{QStringLiteral("x"), QStringLiteral("y")}},
                       {QStringLiteral("2"), QStringLiteral("dva")}}
        << QString() << QStringList{QStringLiteral("dva")} << QStringLiteral("dva");
}

void TstSqlServersLogin::loadsServersFromSettings()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, serverArg);
    QFETCH(QStringList, list);
    QFETCH(QString, shown);
    writeServers(values);

    FrmSQLServersLogin dlg;
    dlg.popuni(serverArg, QString(), QString(), QString());
    QStringList items;
    for (int i = 0; i < dlg.txtServer()->count(); ++i)
        items << dlg.txtServer()->itemText(i);
    QCOMPARE(items, list);
    QCOMPARE(dlg.txtServer()->currentText(), shown);
    QCOMPARE(dlg.txtBaza()->count(), 0);
}

void TstSqlServersLogin::fillingSetsAuthentication_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("empty user: Windows authentication") << QString() << true;
    QTest::newRow("a user: server authentication") << QStringLiteral("marko") << false;
}

void TstSqlServersLogin::fillingSetsAuthentication()
{
    QFETCH(QString, user);
    QFETCH(bool, ticked);
    FrmSQLServersLogin dlg;
    QVERIFY(dlg.chkAuthentication()->isChecked());   // as loaded
    QVERIFY(!dlg.Frame1()->isEnabled());
    dlg.popuni(QStringLiteral("srv"), QStringLiteral("Plate2024"), user, QStringLiteral("tajna"));
    QCOMPARE(dlg.chkAuthentication()->isChecked(), ticked);
    QCOMPARE(dlg.Frame1()->isEnabled(), !ticked);
    QCOMPARE(dlg.txtUsername()->isEnabled(), !ticked);
    QCOMPARE(dlg.txtPasswd()->isEnabled(), !ticked);
    QCOMPARE(dlg.lblUsername()->isEnabled(), !ticked);
    QCOMPARE(dlg.lblPasswd()->isEnabled(), !ticked);
    QCOMPARE(dlg.txtServer()->currentText(), QStringLiteral("srv"));
    QCOMPARE(dlg.txtBaza()->currentText(), QStringLiteral("Plate2024"));
    QCOMPARE(dlg.txtUsername()->text(), user);
    QCOMPARE(dlg.txtPasswd()->text(), QStringLiteral("tajna"));
    QCOMPARE(dlg.txtPasswd()->echoMode(), QLineEdit::Password);
    QVERIFY(!dlg.bOk);
}

void TstSqlServersLogin::checkBoxEnablesCredentials()
{
    FrmSQLServersLogin dlg;
    dlg.popuni(QString(), QString(), QStringLiteral("marko"), QStringLiteral("tajna"));
    dlg.show();
    QVERIFY(dlg.Frame1()->isEnabled());
    QTest::mouseClick(dlg.chkAuthentication(), Qt::LeftButton);
    QVERIFY(dlg.chkAuthentication()->isChecked());
    QVERIFY(!dlg.Frame1()->isEnabled());
    QVERIFY(!dlg.txtUsername()->isEnabled());
    // The boxes keep their contents either way.
    QCOMPARE(dlg.txtUsername()->text(), QStringLiteral("marko"));
    QCOMPARE(dlg.txtPasswd()->text(), QStringLiteral("tajna"));
    QTest::mouseClick(dlg.chkAuthentication(), Qt::LeftButton);
    QVERIFY(dlg.Frame1()->isEnabled());
    QCOMPARE(dlg.txtUsername()->text(), QStringLiteral("marko"));
}

void TstSqlServersLogin::typingFollowsFields()
{
    FrmSQLServersLogin dlg;
    dlg.popuni(QString(), QString(), QStringLiteral("m"), QString());
    dlg.show();
    QCOMPARE(dlg.sUsername, QStringLiteral("m"));
    QTest::keyClicks(dlg.txtUsername(), QStringLiteral("arko"));
    QCOMPARE(dlg.sUsername, QStringLiteral("marko"));
    QTest::keyClicks(dlg.txtPasswd(), QStringLiteral("s;e=c\"r'et"));
    QCOMPARE(dlg.sPasswd, QStringLiteral("s;e=c\"r'et"));
}

void TstSqlServersLogin::connectionText_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("baza");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");     // %port% stands for the closed port
    QTest::addColumn<QString>("expUser");
    QTest::addColumn<QString>("expPasswd");
    QTest::addColumn<QString>("parsedUser");
    QTest::addColumn<bool>("integrated");

    QTest::newRow("empty user: SSPI")
        << QStringLiteral("127.0.0.1,%port%") << QStringLiteral("Plate2024") << QString() << QStringLiteral("zaostala")
        << QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
                          "Data Source=127.0.0.1,%port%;Initial Catalog=Plate2024")
        << QStringLiteral("SSPI") << QString() << QString() << true;
    QTest::newRow("a user: server login, no password in the text")
        << QStringLiteral("127.0.0.1,%port%") << QStringLiteral("Plate2024") << QStringLiteral("marko")
        << QStringLiteral("ta;j=na")
        << QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=marko;"
                          "Data Source=127.0.0.1,%port%;Initial Catalog=Plate2024")
        << QStringLiteral("marko") << QStringLiteral("ta;j=na") << QStringLiteral("marko") << false;
    QTest::newRow("empty database is still attempted")
        << QStringLiteral("127.0.0.1,%port%") << QString() << QStringLiteral("marko") << QString()
        << QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=marko;"
                          "Data Source=127.0.0.1,%port%;Initial Catalog=")
        << QStringLiteral("marko") << QString() << QStringLiteral("marko") << false;
    QTest::newRow("placeholder texts in a field stay as typed")
        << QStringLiteral("127.0.0.1,%port%") << QStringLiteral("%sserver%x") << QStringLiteral("u%sbaza%") << QString()
        << QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=u%sbaza%;"
                          "Data Source=127.0.0.1,%port%;Initial Catalog=%sserver%x")
        << QStringLiteral("u%sbaza%") << QString() << QStringLiteral("u%sbaza%") << false;
}

void TstSqlServersLogin::connectionText()
{
    QFETCH(QString, server);
    QFETCH(QString, baza);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    QFETCH(QString, expUser);
    QFETCH(QString, expPasswd);
    QFETCH(QString, parsedUser);
    QFETCH(bool, integrated);
    const QString port = QString::number(m_closed.port());
    server.replace(QStringLiteral("%port%"), port);
    expected.replace(QStringLiteral("%port%"), port);

    FrmSQLServersLogin dlg;
    dlg.popuni(server, baza, user, password);
    dlg.show();
    DialogScript::answer(Odgovor::OK);
    QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);

    // Nothing answers on that port: the attempt fails, but the text is built.
    QCOMPARE(dlg.strConString, expected);
    QCOMPARE(dlg.sUsername, expUser);
    QCOMPARE(dlg.sPasswd, expPasswd);
    QCOMPARE(dlg.sImeSQLServera1, server);
    QCOMPARE(dlg.sImeBaze1, baza);
    QVERIFY(!dlg.strConString.contains(QStringLiteral("Password"), Qt::CaseInsensitive));
    QVERIFY(password.isEmpty() || !dlg.strConString.contains(password));

    // The text is one the data layer reads as meant: host and port apart.
    const auto ci = kovra::db::ConnectionInfo::parse(dlg.strConString);
    QVERIFY(ci.valid);
    QCOMPARE(ci.kind, kovra::db::Kind::Server);
    QCOMPARE(ci.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(ci.port, m_closed.port());
    QCOMPARE(ci.database, baza);
    QCOMPARE(ci.user, parsedUser);
    QCOMPARE(ci.integratedSecurity, integrated);
    QVERIFY(ci.password.isEmpty());
    QVERIFY(!dlg.bOk);
    QCOMPARE(DialogScript::records().size(), 1);
    QCOMPARE(DialogScript::last().title, QStringLiteral("Greška konekcije"));
}

void TstSqlServersLogin::refusesValuesThatChangeTheText_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("baza");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("field");

    const QString ok = QStringLiteral("%ok%");   // the closed port's server
    QTest::newRow("server with ;") << QStringLiteral("srv;Password=x") << QStringLiteral("b") << QString() << true << QStringLiteral("SQL Server");
    QTest::newRow("server with =") << QStringLiteral("a=b") << QStringLiteral("b") << QString() << true << QStringLiteral("SQL Server");
    QTest::newRow("database with ;") << ok << QStringLiteral("b;Data Source=evil") << QString() << true << QStringLiteral("Baza");
    QTest::newRow("database with \"") << ok << QStringLiteral("b\"c") << QString() << true << QStringLiteral("Baza");
    QTest::newRow("database with '") << ok << QStringLiteral("b'c") << QString() << true << QStringLiteral("Baza");
    QTest::newRow("database with a tab") << ok << QStringLiteral("b\tc") << QString() << true << QStringLiteral("Baza");
    QTest::newRow("user with =") << ok << QStringLiteral("b") << QStringLiteral("u=Integrated Security") << true << QStringLiteral("Username");
    QTest::newRow("user with a newline") << ok << QStringLiteral("b") << QStringLiteral("u\nv") << true << QStringLiteral("Username");
    QTest::newRow("Cyrillic and spaces are fine") << ok << QStringLiteral("Плате 2024") << QStringLiteral("Марко М") << false << QString();
}

void TstSqlServersLogin::refusesValuesThatChangeTheText()
{
    QFETCH(QString, server);
    QFETCH(QString, baza);
    QFETCH(QString, user);
    QFETCH(bool, refused);
    QFETCH(QString, field);
    server.replace(QStringLiteral("%ok%"), m_closed.server());

    FrmSQLServersLogin dlg;
    dlg.popuni(server, baza, user, QString());
    dlg.show();
    DialogScript::answer(Odgovor::OK);
    QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
    QVERIFY(!dlg.bOk);
    QVERIFY(dlg.isVisible());
    QCOMPARE(DialogScript::records().size(), 1);
    const DialogRecord r = DialogScript::last();
    if (refused) {
        QCOMPARE(r.title, QStringLiteral("Prijava na SQL Server"));
        QVERIFY2(r.prompt.contains(QLatin1Char('"') + field + QLatin1Char('"')), qPrintable(r.prompt));
        QVERIFY(dlg.strConString.isEmpty());      // nothing attempted
        QVERIFY(dlg.conSQLa() == nullptr);
    } else {
        QCOMPARE(r.title, QStringLiteral("Greška konekcije"));
        QVERIFY(dlg.strConString.contains(QStringLiteral("Initial Catalog=") + baza));
        QVERIFY(dlg.strConString.contains(QStringLiteral("User ID=") + user));
    }
}

void TstSqlServersLogin::failedAttemptKeepsDialog()
{
    FrmSQLServersLogin dlg;
    dlg.popuni(m_closed.server(), QStringLiteral("Plate"), QStringLiteral("marko"), QStringLiteral("tajna"));
    dlg.show();
    DialogScript::answer(Odgovor::OK);
    QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);

    QVERIFY(!dlg.bOk);
    QVERIFY(dlg.isVisible());
    QCOMPARE(DialogScript::records().size(), 1);
    const DialogRecord r = DialogScript::last();
    QCOMPARE(r.kind, DialogRecord::Kind::MsgBox);
    QCOMPARE(r.title, QStringLiteral("Greška konekcije"));
    QCOMPARE(r.buttons.size(), 1);
    QCOMPARE(r.answers, QList<int>{Odgovor::OK});
    // "Greška: " + number + a blank + the description
    static const QRegularExpression form(QStringLiteral("^Greška: (-?\\d+) (.+)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const auto m = form.match(r.prompt);
    QVERIFY2(m.hasMatch(), qPrintable(r.prompt));
    QVERIFY(m.captured(1).toLong() != 0);
    QVERIFY(!r.prompt.contains(QStringLiteral("tajna")));
    // The fields stay for a correction.
    QCOMPARE(dlg.txtServer()->currentText(), m_closed.server());
    QCOMPARE(dlg.txtUsername()->text(), QStringLiteral("marko"));
    QCOMPARE(dlg.txtPasswd()->text(), QStringLiteral("tajna"));

    // The failed test connection is held, not open; Diskonekt releases it.
    QVERIFY(dlg.conSQLa() != nullptr);
    QVERIFY(!dlg.conSQLa()->isOpen());
    QTest::mouseClick(dlg.cmdDisconnect(), Qt::LeftButton);
    QVERIFY(dlg.conSQLa() == nullptr);
    QTest::mouseClick(dlg.cmdDisconnect(), Qt::LeftButton);   // nothing to release: nothing happens
    QVERIFY(dlg.isVisible());
    QCOMPARE(DialogScript::records().size(), 1);
}

void TstSqlServersLogin::enterConnects()
{
    FrmSQLServersLogin dlg;
    dlg.popuni(m_closed.server(), QStringLiteral("Plate"), QString(), QString());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    DialogScript::answer(Odgovor::OK, 3);
    QTest::keyClick(dlg.txtBaza()->lineEdit(), Qt::Key_Return);
    QCOMPARE(DialogScript::records().size(), 1);   // one attempt per Enter
    QCOMPARE(DialogScript::last().title, QStringLiteral("Greška konekcije"));
    QCOMPARE(dlg.sUsername, QStringLiteral("SSPI"));
}

void TstSqlServersLogin::failedThenSuccessful()
{
    auto db = kovra::test::TestDb::create(kovra::test::Engine::Postgres);
    if (!db)
        return;
    db->conn().close();

    FrmSQLServersLogin dlg;
    // The server trusts local logins, so any password is accepted: what
    // matters is that it reaches the server apart from the text.
    dlg.popuni(m_closed.server(), db->databaseName(), pgUser(), QStringLiteral("lozinka;=\"'"));
    dlg.show();
    DialogScript::answer(Odgovor::OK);
    QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
    QVERIFY(!dlg.bOk);
    QVERIFY(dlg.isVisible());
    QCOMPARE(DialogScript::last().title, QStringLiteral("Greška konekcije"));

    dlg.txtServer()->setEditText(pgServer());
    QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
    QVERIFY(dlg.bOk);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(DialogScript::records().size(), 1);    // no box for the success
    QVERIFY(dlg.conSQLa() && dlg.conSQLa()->isOpen());
    QCOMPARE(dlg.sPasswd, QStringLiteral("lozinka;=\"'"));
    QVERIFY(!dlg.strConString.contains(QStringLiteral("lozinka")));
    QVERIFY(!dlg.strConString.contains(QStringLiteral("Password"), Qt::CaseInsensitive));
    QCOMPARE(dlg.conSQLa()->scalar(QStringLiteral("SELECT current_database()")).toString(), db->databaseName());

    // The caller can open its own connection from what the dialog gives back.
    kovra::db::Connection c;
    c.open(dlg.strConString, {}, dlg.sPasswd);
    QVERIFY(c.isOpen());
    c.close();

    QTest::mouseClick(dlg.cmdDisconnect(), Qt::LeftButton);
    QVERIFY(dlg.conSQLa() == nullptr);
}

void TstSqlServersLogin::escapeWithoutAttempt()
{
    FrmSQLServersLogin dlg;
    dlg.popuni(QStringLiteral("srv"), QStringLiteral("Plate"), QString(), QString());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
    QVERIFY(!dlg.bOk);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(dlg.strConString.isEmpty());
    QVERIFY(DialogScript::records().isEmpty());
}

void TstSqlServersLogin::prikazWritesFieldsBack()
{
    FrmSQLServersLogin dlg;
    QString server = QStringLiteral("srv");
    QString baza = QStringLiteral("Plate");
    QString user = QStringLiteral("marko");
    QString pass = QStringLiteral("tajna");
    bool shownModal = false;
    QTimer::singleShot(0, &dlg, [&] {
        shownModal = dlg.isModal() && dlg.isVisible();
        dlg.txtServer()->setEditText(QStringLiteral("drugi"));
        dlg.txtBaza()->setEditText(QStringLiteral("Plate2025"));
        dlg.txtUsername()->setText(QStringLiteral("ana"));
        dlg.txtPasswd()->setText(QStringLiteral("nova"));
        dlg.cmdCancel()->click();
    });
    dlg.Prikaz(server, baza, user, pass);
    QVERIFY(shownModal);
    QVERIFY(!dlg.bOk);
    QCOMPARE(server, QStringLiteral("drugi"));
    QCOMPARE(baza, QStringLiteral("Plate2025"));
    QCOMPARE(user, QStringLiteral("ana"));
    QCOMPARE(pass, QStringLiteral("nova"));
}

QTEST_MAIN(TstSqlServersLogin)
#include "tst_sqlserverslogin.moc"
