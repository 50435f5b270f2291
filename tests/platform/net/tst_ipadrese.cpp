// The network utility class against a small HTTP server of the test itself
// on 127.0.0.1 (no other address is ever contacted).
#include "platform/net/IpAdrese.h"
#include "platform/security/SecretStore.h"
#include "platform/types/Error.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using kovra::Money;
using kovra::net::ipAdrese;
using kovra::net::Postavke;

namespace {

// Answers every request with the current status and body; remembers the paths asked.
class MiniServer : public QTcpServer {
public:
    // Filled together with requests, one entry for each answered request, so last() is the latest
    // one.
    QStringList paths;
    QList<QByteArray> requests;
    // Read together with body when the answer is written, so a test sets both before its call.
    int status = 200;
    QByteArray body;

    // The server lives in the test's own thread, so it answers only while that thread handles
    // events: the calls under test have to let events through while they wait.
    MiniServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A request may arrive in several readyRead signals, so its bytes are gathered
                    // by socket until the blank line after the headers. A request body is not
                    // waited for.
                    QByteArray &buf = m_buf[s];
                    buf += s->readAll();
                    if (!buf.contains("\r\n\r\n"))
                        return;
                    requests << buf;
                    // The second word of the request line: "GET /a HTTP/1.1" gives "/a".
                    paths << QString::fromLatin1(buf.split(' ').value(1));
                    m_buf.remove(s);   // a later socket may get the same address
                    const QByteArray reason = status == 200 ? "OK" : "Error";
                    // Content-Length counts the bytes of body, not its characters, so a page with
                    // letters such as š is not cut short. The close header matches the disconnect
                    // below: one answer for each connection.
                    s->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Length: "
                             + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    // Lets the written bytes go out before closing, where abort() would drop them.
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    // The system picks the port in listen(), so the address is usable only after that call.
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }

private:
    QHash<QTcpSocket *, QByteArray> m_buf;
};

} // namespace

// Every test function and data row gets a new server and an empty secret store from init(), so
// paths and tokens of one don't reach the next. Most tests that ask for a page build an ipAdrese
// from settings(), set the answer in m_srv, make the call and compare its result, the path asked
// for, or both.
class TestIpAdrese : public QObject {
    Q_OBJECT
    std::unique_ptr<MiniServer> m_srv;
    std::shared_ptr<kovra::security::MemorySecretStore> m_store;

    // Reads the port of the running server, so it must be called after init(). The three services
    // share one server: the tests tell requests apart by path, not by host.
    Postavke settings() const
    {
        Postavke p;
        p.adresniServis = m_srv->base();
        p.adresniServis2 = m_srv->base();
        p.servisPretrage = m_srv->base();
        p.vremeZahtevaMs = 5000;
        return p;
    }

private Q_SLOTS:
    void init()
    {
        m_srv = std::make_unique<MiniServer>();
        QVERIFY(m_srv->listen(QHostAddress::LocalHost));
        m_store = std::make_shared<kovra::security::MemorySecretStore>();
        kovra::security::setSecretStore(m_store);
    }
    void cleanup()
    {
        kovra::security::setSecretStore(nullptr);
        m_srv.reset();
    }

    void statusText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("11050") << 11050 << "11050   [ ip general failure ]";
        QTest::newRow("11010") << 11010 << "11010   [ ip req timed out ]";
        QTest::newRow("0") << 0 << "0   [ ip success ]";
        QTest::newRow("500") << 500 << "500   [ ping timeout ]";
        QTest::newRow("11255") << 11255 << "11255   [ ip pending ]";
        QTest::newRow("unknown") << 7 << "7   [ unknown  msg returned ]";
    }
    void statusText()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(ipAdrese::GetStatusCode(code), text);
    }

    void bytes_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("hi");
        QTest::addColumn<int>("lo");
        QTest::newRow("258") << 258 << 1 << 2;
        // The high byte comes out as by division toward zero: -1 / 256 is 0, where a shift would
        // give 255. In the next row -512 / 256 is -2, which is 254 as a byte.
        QTest::newRow("-1") << -1 << 0 << 255;
        QTest::newRow("-512") << -512 << 254 << 0;
        QTest::newRow("32767") << 32767 << 127 << 255;
    }
    void bytes()
    {
        QFETCH(int, w);
        QFETCH(int, hi);
        QFETCH(int, lo);
        QCOMPARE(ipAdrese::HiByte(qint16(w)), hi);
        QCOMPARE(ipAdrese::LoByte(qint16(w)), lo);
    }

    void addressToNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint32>("number");
        // The first part is the lowest byte: 192 + 168 * 256 + 1 * 65536 + 1 * 16777216 =
        // 16885952.
        QTest::newRow("192.168.1.1") << "192.168.1.1" << qint32(16885952);
        // The last part, 200 or C8 in hex, sets the top bit, so the signed number is below zero.
        QTest::newRow("10.0.0.200") << "10.0.0.200" << qint32(0xC800000A);
        QTest::newRow("parts reduced to 8 bits") << "257.0.0.0" << qint32(1);
        QTest::newRow("localhost by name") << "localhost" << qint32(0x0100007F);
    }
    void addressToNumber()
    {
        QFETCH(QString, text);
        QFETCH(qint32, number);
        QCOMPARE(ipAdrese::AddressStringToLong(text), number);
        QVERIFY(ipAdrese::AddressStringToLong(QStringLiteral("10.0.0.200")) < 0);
    }
    // A part with letters raises kovra::Error, while a number too large for a byte is reduced, as
    // 257 to 1 above.
    void addressPartNotANumber()
    {
        QVERIFY_THROWS_EXCEPTION(kovra::Error, ipAdrese::AddressStringToLong(QStringLiteral("10.x.0.1")));
    }

    void namesAndReachability()
    {
        ipAdrese ip(settings());
        QCOMPARE(ip.GetIPFromHostName(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
        QCOMPARE(ip.GetIPFromHostName(QString()), QString());
        // Reachable: by echo where allowed, else by a connection to the test server's port.
        Postavke p = settings();
        p.tcpPort = m_srv->serverPort();
        ipAdrese ip2(p);
        int way = 0;
        // odgovara takes the address with its first part in the highest byte, 7F000001. Pinguj
        // gives the number the other way round, 0100007F, as the decimal text 16777343.
        QVERIFY(ip2.odgovara(0x7F000001, &way));
        QVERIFY(way == 1 || way == 2);
        QCOMPARE(ip2.Pinguj(QStringLiteral("127.0.0.1")), QString::number(0x0100007F));
        QCOMPARE(ip2.PingujImeServera(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
        const QString local = ip.LocalIPAddress();
        // The machine may have no address besides loopback, so an empty answer passes, but
        // loopback itself does not.
        QVERIFY(local.isEmpty() || QHostAddress(local).protocol() == QAbstractSocket::IPv4Protocol);
        QVERIFY(local != QLatin1String("127.0.0.1"));
    }

    void publicAddress()
    {
        m_store->write(QStringLiteral("Kovra/Mreza/KontrolaIP"), QStringLiteral("{0A1B2C3D-0000-1111-2222-333344445555}"));
        ipAdrese ip(settings());
        m_srv->body = "<html>Vaša adresa IP='85.94.1.2' kraj</html>";
        QCOMPARE(ip.GetPublicIP(QString(), QStringLiteral("o"), QStringLiteral("w")), QStringLiteral("85.94.1.2"));
        QCOMPARE(m_srv->paths.last(), QStringLiteral("/rizidu/IPBroj.aspx"));   // bare page without a company
        // A bare & in F&1 would end Firma and start another parameter, so it has to go out as %26.
        // The blank becomes %20 and the braces of the stored token %7B and %7D.
        ip.GetPublicIP(QStringLiteral("F&1"), QStringLiteral("O 2"), QStringLiteral("Ws"));
        QCOMPARE(m_srv->paths.last(), QStringLiteral("/rizidu/IPBroj.aspx?Firma=F%261&Obj=O%202&Ws=Ws&Kontr=%7B0A1B2C3D-0000-1111-2222-333344445555%7D"));
        // The page is asked anew every time.
        QVERIFY(!m_srv->requests.last().contains("If-Modified-Since"));
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("sql");
        QTest::newRow("values") << 200 << QByteArray("IP='1.2.3.4' SQLSERVER='db.primjer.me'") << "1.2.3.4" << "db.primjer.me";
        QTest::newRow("first marker counts") << 200 << QByteArray("IP='1.1.1.1' IP='2.2.2.2'") << "1.1.1.1" << "GRESKA(nije moguće ostvariti konekciju sa SQL serverom)";
        QTest::newRow("no marker") << 200 << QByteArray("nista") << "0.0.0.0 (ne mogu da vratim IP)" << "GRESKA(nije moguće ostvariti konekciju sa SQL serverom)";
        // Without the closing quote the end of the value is unknown, so the part 1.2 is not
        // returned.
        QTest::newRow("no closing quote") << 200 << QByteArray("IP='1.2") << "0.0.0.0 (ne mogu da vratim IP)" << "GRESKA(nije moguće ostvariti konekciju sa SQL serverom)";
        // A marker with nothing between its quotes still counts as found: the empty text comes
        // back, not the error text.
        QTest::newRow("empty value") << 200 << QByteArray("IP='' SQLSERVER=''") << "" << "";
        // The body has a whole marker, but with status 500 it is not used. The text for the
        // address differs from the one for a page without a marker.
        QTest::newRow("server error") << 500 << QByteArray("IP='9.9.9.9'") << "0.0.0.0 (nije moguće otvoriti stranu za dodelu adresa)" << "GRESKA(nije moguće ostvariti konekciju sa SQL serverom)";
    }
    // Both calls get the same body and each looks for its own marker in it. The flag of
    // ProveraPublicSqlServera picks the Obj sent, TEST2 for true and TEST for false, so the path
    // is compared right after each call, before last() moves on.
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, ip);
        QFETCH(QString, sql);
        ipAdrese a(settings());
        m_srv->status = status;
        m_srv->body = body;
        QCOMPARE(a.GetPublicIP(QStringLiteral("F"), QStringLiteral("O"), QStringLiteral("W")), ip);
        QCOMPARE(a.ProveraPublicSqlServera(QStringLiteral("F"), true), sql);
        QCOMPARE(m_srv->paths.last(), QStringLiteral("/rizidu/IPBroj.aspx?Firma=F&Obj=TEST2"));
        a.ProveraPublicSqlServera(QStringLiteral("F"), false);
        QCOMPARE(m_srv->paths.last(), QStringLiteral("/rizidu/IPBroj.aspx?Firma=F&Obj=TEST"));
    }

    void reports()
    {
        m_store->write(QStringLiteral("Kovra/Mreza/KontrolaPaket"), QStringLiteral("{P}"));
        ipAdrese a(settings());
        m_srv->body = "IP='ok'";
        // The raw amount counts ten-thousandths: 12350 is 1.235 and goes out as 1.24. The value of
        // IP in the page comes back as the result.
        QCOMPARE(a.SlanjePaketa(QStringLiteral("F"), QStringLiteral("O"), QStringLiteral("W"), QStringLiteral("Mali"),
                                QStringLiteral("01.05.2024"), QStringLiteral("31.05.2024"), Money::fromRaw(12350), 17),
                 QStringLiteral("ok"));
        QCOMPARE(m_srv->paths.last(), QStringLiteral("/rizidu/IPBroj.aspx?Firma=F&Obj=O&Ws=W&Kontr=%7BP%7D&Iznos=1.24&Paket=Mali"
                                                     "&Datum=01.05.2024&DatumDo=31.05.2024&BrojBonova=17"));
        // Amounts with two decimals, halves away from zero; no token stored: an empty one.
        a.SlanjePazara(QStringLiteral("F"), QStringLiteral("O"), QStringLiteral("W"), Money::fromRaw(-10050), 0);
        // The raw -10050 is -1.005 and goes out as -1.01. Kontr is empty although KontrolaPaket is
        // stored, so this report does not send the token of the package report.
        QCOMPARE(m_srv->paths.last(), QStringLiteral("/rizidu/IPBroj.aspx?Firma=F&Obj=O&Ws=W&Kontr=&Iznos=-1.01&BrojBonova=0"));
    }

    void onlySecureOrLoopback_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://servis.primjer.me" << true;
        QTest::newRow("plain http elsewhere") << "http://servis.primjer.me" << false;
        QTest::newRow("loopback http") << "http://127.0.0.1:8080" << true;
        QTest::newRow("ftp") << "ftp://127.0.0.1" << false;
        QTest::newRow("no host") << "" << false;
    }
    void onlySecureOrLoopback()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(kovra::net::dozvoljenaAdresa(QUrl(url)), allowed);
    }

    void noHostConfigured()
    {
        ipAdrese a;   // no settings: nothing is requested
        QCOMPARE(a.GetPublicIP(QString(), QString(), QString()), QStringLiteral("0.0.0.0 (nije moguće otvoriti stranu za dodelu adresa)"));
        QCOMPARE(a.ProveraPublicSqlServera(QStringLiteral("F"), false), QStringLiteral("GRESKA(nije moguće ostvariti konekciju sa SQL serverom)"));
        // The server is running but its address was not given to the class, so an empty list shows
        // that no request reached it.
        QVERIFY(m_srv->paths.isEmpty());
    }

    void certificateChecked()
    {
        // The test server speaks no TLS: an HTTPS request to it fails instead of falling back.
        Postavke p = settings();
        p.adresniServis = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_srv->serverPort()));
        ipAdrese a(p);
        m_srv->body = "IP='1.2.3.4'";
        QCOMPARE(a.GetPublicIP(QString(), QString(), QString()), QStringLiteral("0.0.0.0 (nije moguće otvoriti stranu za dodelu adresa)"));
    }

    void download()
    {
        QTemporaryDir dir;
        ipAdrese a(settings());
        m_srv->body = QByteArray("#!/bin/sh\necho x\n");
        const QString target = dir.filePath(QStringLiteral("preuzeto.sh"));
        QVERIFY(a.DownloadFile(m_srv->base().toString() + QStringLiteral("/f/zebupdatesec.exe"), target));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), m_srv->body);
        // The script arrives as plain data: none of the four execute rights may be set on it.
        QVERIFY(!(QFile::permissions(target) & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther)));
        // A failed download leaves an older file whole.
        m_srv->status = 404;
        QVERIFY(!a.DownloadFile(m_srv->base().toString() + QStringLiteral("/nema"), target));
        // Opening the path again reads the file that is there now; the old handle could still show
        // one that has since been replaced.
        f.close();
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("#!/bin/sh\necho x\n"));
        QVERIFY(!a.DownloadFile(QStringLiteral("http://primjer.me/x"), dir.filePath(QStringLiteral("y"))));
    }

    void lookupService()
    {
        ipAdrese a(settings());
        // Without an argument the class supplies the path and the query itself; with one, as
        // below, the address is taken whole.
        a.RestApi();
        QCOMPARE(m_srv->paths.last(), QStringLiteral("/api/Lookups/objekti?tip=magacin"));
        QVERIFY(m_srv->requests.last().contains("Content-Type: application/x-www-form-urlencoded"));
        a.RestApi(m_srv->base().toString() + QStringLiteral("/api/drugo"));
        QCOMPARE(m_srv->paths.last(), QStringLiteral("/api/drugo"));
    }
};

QTEST_GUILESS_MAIN(TestIpAdrese)
#include "tst_ipadrese.moc"
