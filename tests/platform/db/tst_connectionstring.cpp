// The one parser of stored connection texts, and scrubbing secrets from texts.

#include "TestDb.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/ConnectionText.h"
#include "platform/paths/Paths.h"

#include <QtTest>

using namespace kovra::db;

// Checks that connection texts become the right ConnectionInfo, and that scrubSecrets() takes
// passwords out of free text. For the table-driven tests QtTest runs the method ending in _data
// first, then the method of the same name once for each row, so column names and types must agree
// in both. parse() also sends every accepted text through toText() and back, which makes each
// valid row a test of the writer too. Other tests cover what must be refused and what must not be
// written out. The tests share no state and can run in any order.
class TestConnectionString : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void windowsPathMapped();
    void roundTripHasNoPassword();
    void controlCharacters_data();
    void controlCharacters();
    void scrub_data();
    void scrub();
};

void TestConnectionString::parse_data()
{
    // kind is compared with the enum as a number: 1 is a database file (Jet, ACE), 2 a DSN, 3 a
    // server. In rows with valid false the columns after it are fillers, since parse() returns
    // before it compares them.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("sspi");
    QTest::addColumn<QString>("dsn");
    QTest::addColumn<QString>("password");

    QTest::newRow("jet") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/Plate.mdb" << true << 1
                         << "/data/Plate.mdb" << "" << 0 << "" << false << "" << "";
    // Blanks around keys, equals signs and values are dropped, and the case of a key does not
    // matter. Keys that have no column here, such as Mode, do not make the text invalid.
    QTest::newRow("jet extra keys and spaces")
        << " provider = Microsoft.Jet.OLEDB.4.0 ; Persist Security Info=False; Data Source = /d/x.mdb ;Mode=Share Deny None"
        << true << 1 << "/d/x.mdb" << "" << 0 << "" << false << "" << "";
    QTest::newRow("ace") << "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/d/y.mdb" << true << 1 << "/d/y.mdb" << "" << 0
                         << "" << false << "" << "";
    // A user name may stand beside integrated security: both are reported, and the one does not
    // clear the other.
    QTest::newRow("sqloledb sspi with user")
        << "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Data Source=srv;Initial Catalog=Plate2024;User ID=ana"
        << true << 3 << "Plate2024" << "srv" << 0 << "ana" << true << "" << "";
    QTest::newRow("sqloledb without user")
        << "Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=srv;Initial Catalog=db" << true << 3 << "db" << "srv"
        << 0 << "" << true << "" << "";
    QTest::newRow("port after comma") << "Provider=SQLOLEDB.1;Data Source=10.0.0.5,5433;Initial Catalog=db;User ID=u;Password=p;"
                                      << true << 3 << "db" << "10.0.0.5" << 5433 << "u" << false << "" << "p";
    // Server, Database and Trusted_Connection=yes are read like Data Source, Initial Catalog and
    // Integrated Security=SSPI. "(local)" becomes localhost and the instance name after the
    // backslash is dropped.
    QTest::newRow("local instance") << "Provider=SQLNCLI11;Server=(local)\\SQLEXPRESS;Database=db;Trusted_Connection=yes"
                                    << true << 3 << "db" << "localhost" << 0 << "" << true << "" << "";
    // The semicolon between the quotes belongs to the password, so splitting at every semicolon
    // before looking at quotes would cut it to "a".
    QTest::newRow("quoted password with semicolon")
        << "Provider=SQLOLEDB;Data Source=h;Initial Catalog=d;User ID=u;Password=\"a;b\";Workstation ID=w" << true << 3 << "d"
        << "h" << 0 << "u" << false << "" << "a;b";
    // The leading part has no equals sign and is still accepted. UID is another name for User ID.
    QTest::newRow("odbc dsn") << "ODBC;DSN=Sati;UID=x" << true << 2 << "" << "" << 0 << "x" << false << "Sati" << "";
    QTest::newRow("msdasql dsn") << "Provider=MSDASQL.1;DSN=Kadrovska;Database=kad" << true << 2 << "kad" << "" << 0 << ""
                                 << false << "Kadrovska" << "";
    // A DSN is enough to settle the kind, with no provider and no ODBC part.
    QTest::newRow("bare dsn") << "DSN=Sati" << true << 2 << "" << "" << 0 << "" << false << "Sati" << "";
    QTest::newRow("first key wins") << "Provider=SQLOLEDB;Data Source=a;Data Source=b;Initial Catalog=c" << true << 3 << "c"
                                    << "a" << 0 << "" << false << "" << "";
    QTest::newRow("empty") << "" << false << 1 << "" << "" << 0 << "" << false << "" << "";
    QTest::newRow("garbage") << "neki tekst bez smisla" << false << 1 << "" << "" << 0 << "" << false << "" << "";
    // A data source alone does not help: with a provider the parser does not know, the text is
    // invalid.
    QTest::newRow("unknown provider") << "Provider=OraOLEDB.Oracle;Data Source=orcl" << false << 1 << "" << "" << 0 << ""
                                      << false << "" << "";
    // Each kind needs its target: a file for kind 1, a DSN for kind 2, a host for kind 3. A
    // missing catalog is no such error, as the later row with "srv\inst:5433" shows.
    QTest::newRow("jet without file") << "Provider=Microsoft.Jet.OLEDB.4.0;" << false << 1 << "" << "" << 0 << "" << false
                                      << "" << "";
    QTest::newRow("server without host") << "Provider=SQLOLEDB.1;Initial Catalog=db" << false << 1 << "" << "" << 0 << ""
                                         << false << "" << "";
    QTest::newRow("odbc without dsn") << "ODBC;UID=x" << false << 1 << "" << "" << 0 << "" << false << "" << "";
    // Values holding separators are quoted and read back as one value: no
    // key hidden in a value ever takes effect.
    QTest::newRow("quoted catalog holding a user")
        << "Provider=SQLOLEDB.1;Data Source=h;Initial Catalog=\"plate;User ID=sa\"" << true << 3 << "plate;User ID=sa" << "h" << 0
        << "" << false << "" << "";
    // The whole quoted value is the host and the password stays empty. The row also needs toText()
    // to quote the host again, or the second reading in parse() would find a password key.
    QTest::newRow("quoted data source holding a password")
        << "Provider=SQLOLEDB.1;Data Source=\"srv;Password=x\";Initial Catalog=d" << true << 3 << "d" << "srv;Password=x" << 0
        << "" << false << "" << "";
    // Inside quotes a doubled quote stands for one: "/d/a""b;c=d.mdb" is read as /d/a"b;c=d.mdb.
    QTest::newRow("doubled quote inside a quoted value")
        << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/d/a\"\"b;c=d.mdb\"" << true << 1 << "/d/a\"b;c=d.mdb" << "" << 0 << ""
        << false << "" << "";
    QTest::newRow("what is no port stays in the name")
        << "Provider=SQLOLEDB.1;Data Source=srv,abc;Initial Catalog=d" << true << 3 << "d" << "srv,abc" << 0 << "" << false << ""
        << "";
    // What is left of the host once an instance is dropped must read back as
    // itself: ":1" alone is port 1 of no host, "a,5" host a at port 5.
    QTest::newRow("port-like name before an instance") << "Provider=SQLOLEDB;Data Source=:1\\x" << false << 1 << "" << ""
                                                        << 0 << "" << false << "" << "";
    QTest::newRow("comma name before an instance") << "Provider=SQLOLEDB;Data Source=a,5\\inst;Initial Catalog=d" << false
                                                   << 1 << "" << "" << 0 << "" << false << "" << "";
    // Taking one prefix off leaves "tcp:x", which would lose another prefix at the next reading,
    // so the text is refused.
    QTest::newRow("tcp prefix twice") << "Provider=SQLOLEDB;Data Source=tcp:tcp:x" << false << 1 << "" << "" << 0 << ""
                                      << false << "" << "";
    // Prefix, instance and the blanks around them all go: "tcp:srv \INST , 1433" leaves host srv
    // and port 1433.
    QTest::newRow("instance and port") << "Provider=SQLOLEDB;Data Source=tcp:srv \\INST , 1433;Initial Catalog=d" << true << 3
                                       << "d" << "srv" << 1433 << "" << false << "" << "";
    QTest::newRow("port after colon, instance before it")
        << "Provider=SQLOLEDB;Data Source=srv\\inst:5433" << true << 3 << "" << "srv" << 5433 << "" << false << "" << "";
    // Single quotes follow the same rules as double ones: 'o''brien=x' gives o'brien=x, and the
    // semicolon in 'p;w' stays in the password.
    QTest::newRow("user with quote and equals")
        << "Provider=SQLOLEDB.1;Data Source=h;User ID='o''brien=x';Password='p;w'" << true << 3 << "" << "h" << 0
        << "o'brien=x" << false << "" << "p;w";
}

void TestConnectionString::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, kind);
    QFETCH(QString, database);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(bool, sspi);
    QFETCH(QString, dsn);
    QFETCH(QString, password);
    const ConnectionInfo ci = ConnectionInfo::parse(text);
    QCOMPARE(ci.valid, valid);
    // A refused text is checked only for being refused.
    if (!valid)
        return;
    QCOMPARE(int(ci.kind), kind);
    QCOMPARE(ci.database, database);
    QCOMPARE(ci.host, host);
    QCOMPARE(ci.port, port);
    QCOMPARE(ci.user, user);
    QCOMPARE(ci.integratedSecurity, sspi);
    QCOMPARE(ci.dsn, dsn);
    QCOMPARE(ci.password, password);
    // The text form reads back the same.
    const ConnectionInfo again = ConnectionInfo::parse(ci.toText());
    // The password is left out of this second comparison on purpose: toText() does not write it,
    // so it cannot come back.
    QVERIFY(again.valid);
    QCOMPARE(again.kind, ci.kind);
    QCOMPARE(again.database, ci.database);
    QCOMPARE(again.host, ci.host);
    QCOMPARE(again.port, ci.port);
    QCOMPARE(again.user, ci.user);
    QCOMPARE(again.dsn, ci.dsn);
    QCOMPARE(again.integratedSecurity, ci.integratedSecurity);
}

void TestConnectionString::windowsPathMapped()
{
    const ConnectionInfo ci = ConnectionInfo::parse(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Plate\\Firma1.mdb"));
    QVERIFY(ci.valid);
    // The expected path comes from mapPath() itself, so this line shows only that the parser uses
    // it. The two checks below add that the result lies under the root and has no backslash left.
    QCOMPARE(ci.database, kovra::paths::mapPath(QStringLiteral("C:\\Plate\\Firma1.mdb")));
    QVERIFY(ci.database.startsWith(kovra::paths::root()));
    QVERIFY(!ci.database.contains(QLatin1Char('\\')));
}

void TestConnectionString::roundTripHasNoPassword()
{
    const ConnectionInfo ci = ConnectionInfo::parse(
        QStringLiteral("Provider=SQLOLEDB.1;Data Source=h,5432;Initial Catalog=d;User ID=u;Password=tajna1"));
    // Shows that the password was really read; otherwise its absence from the text below would
    // prove nothing.
    QCOMPARE(ci.password, QStringLiteral("tajna1"));
    QVERIFY(!ci.toText().contains(QLatin1String("tajna1")));
    // Not even the key may appear, with or without a value.
    QVERIFY(!ci.toText().contains(QLatin1String("Password"), Qt::CaseInsensitive));
}

void TestConnectionString::controlCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refused");   // the key named in the refusal; empty: the text is read as ever
    // The input the fuzzer found: a server text whose data source holds
    // control characters, NULs and a line break.
    QTest::newRow("fuzzer's data source")
        << QString::fromLatin1(QByteArray::fromBase64(
               "UHJvdmlkZXI9U1FMT0xFREIqUC5KZXQuTztEYXRhIFNvdXJjZT06MVxQbC8vLy8vAQAAAAAAAAovLw=="))
        << "Data Source";
    // The NUL is put in through arg(), because a plain C string would end at it and the rest of
    // the text would be lost.
    QTest::newRow("NUL in the catalog") << QStringLiteral("Provider=SQLOLEDB.1;Data Source=h;Initial Catalog=plate%1x;User ID=u")
                                                .arg(QChar(0))
                                        << "Initial Catalog";
    QTest::newRow("line break in a quoted user") << "Provider=SQLOLEDB.1;Data Source=h;User ID=\"ana\nsa\"" << "User ID";
    // A tab counts when it stands inside a value; at the end of one, as in "h\t" further down, it
    // is trimmed like a blank.
    QTest::newRow("tab inside a file name") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/a\tb.mdb" << "Data Source";
    QTest::newRow("DEL in a password") << "Provider=SQLOLEDB.1;Data Source=h;Password=ab\x7f" << "Password";
    QTest::newRow("carriage return in a DSN") << "ODBC;DSN=Sa\rti;UID=x" << "DSN";
    // The refusal names the key as Data Source although the text says Server, so a message need
    // not match the wording of the stored text.
    QTest::newRow("control character under another name of the key")
        << "Provider=SQLNCLI11;Server=srv\x01;Database=db" << "Data Source";
    // Blanks and line breaks around values and parts are no part of them.
    QTest::newRow("line breaks between parts") << "Provider=SQLOLEDB.1;\r\nData Source=h\t;\nInitial Catalog=d\r\n" << "";
    // Only what reaches an engine counts; a second key is never read.
    QTest::newRow("in a key nobody reads") << "Provider=SQLOLEDB.1;Data Source=h;Workstation ID=a\x01b" << "";
    // The first data source wins, so the line break in the second cannot cause a refusal.
    QTest::newRow("in a second data source") << "Provider=SQLOLEDB.1;Data Source=h;Data Source=x\ny" << "";
}

void TestConnectionString::controlCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, refused);
    const ConnectionInfo ci = ConnectionInfo::parse(text);
    if (refused.isEmpty()) {
        QVERIFY(ci.valid);
        QVERIFY(ci.refusal.isEmpty());
        // The accepted texts may hold line breaks between parts or in a skipped key, but none may
        // get into the text written back.
        QVERIFY(!ci.toText().contains(QLatin1Char('\n')));
        return;
    }
    QVERIFY(!ci.valid);
    // The message is compared in full, so a change to its wording has to be made here too.
    QCOMPARE(ci.refusal, QStringLiteral("Tekst veze s bazom podataka nije ispravan: \"%1\" ne sme da sadrži kontrolne "
                                        "znakove ni prelom reda.")
                             .arg(refused));
    // A refused text gives nothing to store, so no control character can return by way of
    // toText().
    QVERIFY(ci.toText().isEmpty());
    // Holds for the raw text of every refused row. It is not asserted for the accepted rows,
    // because their texts contain control characters as well.
    QVERIFY(holdsControlCharacter(text));
}

void TestConnectionString::scrub_data()
{
    // secret is the piece that must be gone. For values with a semicolon or a line break it is the
    // tail: of "ab;cd" it is "cd", which would survive if scrubbing stopped at the semicolon.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("secret");
    QTest::newRow("password key") << "Provider=SQLOLEDB;Password=tajna;User ID=u" << "tajna";
    QTest::newRow("pwd key lower case") << "DSN=x;pwd=Tajna99;UID=y" << "Tajna99";
    QTest::newRow("at the end") << "Data Source=h;PASSWORD = s3cr3t" << "s3cr3t";
    QTest::newRow("quoted with semicolon") << "User ID=u;Password=\"ab;cd\";X=1" << "cd";
    // The key follows ordinary words here instead of a semicolon. The value ends at the semicolon,
    // and scrub() checks that "next line" is kept.
    QTest::newRow("in a message") << "Login failed: password=hunter2;next line" << "hunter2";
    QTest::newRow("line break inside the value") << "User ID=u;Password=ab\ncd;X=1" << "cd";
    QTest::newRow("carriage return inside the value") << "Password=ab\r\ncd" << "cd";
    // The doubled quote does not close the value. Taking it for the end would leave ;b in the
    // text.
    QTest::newRow("doubled quote inside quoted value") << "User ID=u;Password=\"a\"\";b\";X=1" << ";b";
}

void TestConnectionString::scrub()
{
    QFETCH(QString, text);
    QFETCH(QString, secret);
    const QString s = scrubSecrets(text);
    // On failure the scrubbed text is printed, so the output shows what was left in.
    QVERIFY2(!s.contains(secret), qPrintable(s));
    // The rest of the text stays readable.
    if (text.contains(QLatin1String("User ID=u")))
        QVERIFY(s.contains(QLatin1String("User ID=u")));
    if (text.contains(QLatin1String("next line")))
        QVERIFY(s.contains(QLatin1String("next line")));
    // A text without a secret must come back unchanged, character for character.
    QCOMPARE(scrubSecrets(QStringLiteral("Data Source=h;Initial Catalog=d")), QStringLiteral("Data Source=h;Initial Catalog=d"));
}

// The guiless form starts a QCoreApplication, so no display is needed. The .moc include below it
// is required because a class with Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestConnectionString)
#include "tst_connectionstring.moc"
