/*
 * Resolves and probes hosts, fetches web pages and stores downloads, in calls that block until
 * there is a result or a time-out. Web requests all pass through preuzmi, which checks the address
 * with dozvoljenaAdresa before any traffic; zahtev builds on it to send a query and cut one quoted
 * value out of the page. Names are resolved by ipv4, and reachability is decided by odgovara,
 * which asks odjek first and tries TCP only when no echo could be sent. Failures come back as
 * empty, zero, false or fixed texts, except that AddressStringToLong throws on a bad part. The
 * object holds only its settings, so its calls need no order.
 */
#include "IpAdrese.h"

#include "platform/paths/Paths.h"
#include "platform/security/SecretStore.h"
#include "platform/types/Error.h"

#include <QEventLoop>
#include <QFile>
#include <optional>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kovra::net {

namespace {

const QString StranaAdresa = QStringLiteral("/rizidu/IPBroj.aspx");
// Returned when the request itself fails; the text after it is for a page that arrived without the
// wanted value. Both travel in the same QString as a real address, so a caller has to compare the
// text to tell them apart.
const QString NeuspehIP = QStringLiteral("0.0.0.0 (nije moguće otvoriti stranu za dodelu adresa)");
const QString BezOdgovoraIP = QStringLiteral("0.0.0.0 (ne mogu da vratim IP)");
const QString GreskaSql = QStringLiteral("GRESKA(nije moguće ostvariti konekciju sa SQL serverom)");

// Encodes everything but unreserved characters, so a '&' or '=' inside a value cannot start a new
// parameter: "A&B" becomes "A%26B".
QString enc(const QString &v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); }

// IPv4 address in host order of a dotted text, or nullopt.
std::optional<quint32> ipv4(const QString &ime)
{
    // An address literal is answered here, so the blocking lookup below runs only for other texts.
    QHostAddress a;
    if (a.setAddress(ime) && a.protocol() == QAbstractSocket::IPv4Protocol)
        return a.toIPv4Address();
    const QHostInfo info = QHostInfo::fromName(ime);
    for (const QHostAddress &h : info.addresses())
        if (h.protocol() == QAbstractSocket::IPv4Protocol)
            return h.toIPv4Address();
    return std::nullopt;
}

// The number with part 1 in the lowest byte.
qint32 broj(quint32 hostOrder)
{
    return qint32(((hostOrder >> 24) & 0xff) | (((hostOrder >> 16) & 0xff) << 8) | (((hostOrder >> 8) & 0xff) << 16)
                  | ((hostOrder & 0xff) << 24));
}

// One ICMP echo through an unprivileged datagram socket: 1 answered, 0 no
// answer, -1 the system allows no such socket.
int odjek(quint32 hostOrder, int ms)
{
    // A datagram ICMP socket needs no root rights, but the system may still refuse it; -1 then
    // tells odgovara to try another way.
    const int s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (s < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(hostOrder);
    // Room for the header and the nine text bytes without a terminating zero; the zero fill also
    // leaves the ICMP code at 0.
    unsigned char paket[sizeof(icmphdr) + 9] = {};
    auto *h = reinterpret_cast<icmphdr *>(paket);
    h->type = ICMP_ECHO;
    h->un.echo.sequence = htons(1);
    memcpy(paket + sizeof(icmphdr), "Echo This", 9);   // the kernel fills the identifier and checksum
    int rez = 0;
    if (::sendto(s, paket, sizeof paket, 0, reinterpret_cast<sockaddr *>(&a), sizeof a) < 0) {
        // A failed send says nothing about the host, so it is reported like a missing socket and
        // not as "no answer".
        rez = -1;
    } else {
        pollfd p{s, POLLIN, 0};
        // On a time-out or a poll error rez stays 0, which counts as no answer.
        if (::poll(&p, 1, ms) > 0) {
            unsigned char odg[278];
            const ssize_t n = ::recv(s, odg, sizeof odg, 0);
            // This kind of socket delivers the packet from the ICMP header on, without the IP
            // header, so the type can be read at the start. The length is tested first so that a
            // short packet is not read as a header.
            rez = n >= ssize_t(sizeof(icmphdr)) && reinterpret_cast<icmphdr *>(odg)->type == ICMP_ECHOREPLY ? 1 : 0;
        }
    }
    ::close(s);
    return rez;
}

} // namespace

bool dozvoljenaAdresa(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QHostAddress a(url.host());
    return !a.isNull() && a.isLoopback();
}

ipAdrese::ipAdrese(Postavke p) : m_p(std::move(p)) {}

QString ipAdrese::GetStatusCode(qint32 status)
{
    // Built once, on the first call, and only read afterwards.
    static const QHash<qint32, const char *> znacenja = {
        {0, "ip success"},
        {500, "ping timeout"},
        {11001, "ip buf too_small"},
        {11002, "ip dest net unreachable"},
        {11003, "ip dest host unreachable"},
        {11004, "ip dest prot unreachable"},
        {11005, "ip dest port unreachable"},
        {11006, "ip no resources"},
        {11007, "ip bad option"},
        {11008, "ip hw_error"},
        {11009, "ip packet too_big"},
        {11010, "ip req timed out"},
        {11011, "ip bad req"},
        {11012, "ip bad route"},
        {11013, "ip ttl expired transit"},
        {11014, "ip ttl expired reassem"},
        {11015, "ip param_problem"},
        {11016, "ip source quench"},
        {11017, "ip option too_big"},
        {11018, "ip bad destination"},
        {11019, "ip addr deleted"},
        {11020, "ip spec mtu change"},
        {11021, "ip mtu_change"},
        {11022, "ip unload"},
        {11023, "ip addr added"},
        {11050, "ip general failure"},
        {11255, "ip pending"},
    };
    const char *z = znacenja.value(status, "unknown  msg returned");
    return QString::number(status) + QStringLiteral("   [ ") + QString::fromLatin1(z) + QStringLiteral(" ]");
}

int ipAdrese::HiByte(qint16 wParam) { return (wParam / 256) & 0xff; }
int ipAdrese::LoByte(qint16 wParam) { return wParam & 0xff; }

qint32 ipAdrese::AddressStringToLong(const QString &tekst)
{
    const QStringList delovi = tekst.split(QLatin1Char('.'));
    // Only a text without exactly four parts goes to the resolver. A host name that happens to
    // have four labels is therefore parsed as numbers and throws.
    if (delovi.size() != 4) {
        const auto a = ipv4(tekst.trimmed());
        return a ? broj(*a) : 0;
    }
    quint32 r = 0;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const qlonglong n = delovi.at(i).trimmed().toLongLong(&ok);
        // An empty part fails here too, so "10..0.1" throws instead of counting the gap as zero.
        if (!ok)
            throw kovra::Error(kovra::ErrNo::TypeMismatch, QStringLiteral("Type mismatch"));
        // Part i lands in byte i. Only the low eight bits are kept, so a part of 300 counts as 44.
        r |= quint32(n & 0xff) << (8 * i);
    }
    return qint32(r);
}

bool ipAdrese::odgovara(quint32 adresa, int *nacin) const
{
    // A result of 0 is final: a host that ignores echoes is reported as not answering, with no TCP
    // attempt after it.
    const int e = odjek(adresa, m_p.vremeOdjekaMs);
    if (e >= 0) {
        if (nacin)
            *nacin = 1;
        return e == 1;
    }
    if (nacin)
        *nacin = 2;
    // No echo allowed: a host that accepts or refuses a connection is there.
    QTcpSocket s;
    s.connectToHost(QHostAddress(adresa), quint16(m_p.tcpPort));
    if (s.waitForConnected(m_p.vremeOdjekaMs)) {
        s.abort();
        return true;
    }
    // A refusal is sent back by the host itself, so it proves the host is there; a time-out or any
    // other error does not.
    return s.error() == QAbstractSocket::ConnectionRefusedError;
}

QString ipAdrese::Pinguj(const QString &adresa)
{
    const auto a = ipv4(adresa.trimmed());
    if (!a)
        return {};
    return odgovara(*a) ? QString::number(broj(*a)) : QStringLiteral("0");
}

QString ipAdrese::PingujImeServera(const QString &ime)
{
    const QString ip = GetIPFromHostName(ime);
    if (ip.isEmpty())
        return {};
    // The text is already a dotted address here, so parsing it again causes no second lookup.
    return odgovara(QHostAddress(ip).toIPv4Address()) ? ip : QString();
}

QString ipAdrese::GetIPFromHostName(const QString &ime)
{
    if (ime.trimmed().isEmpty())
        return {};
    const auto a = ipv4(ime.trimmed());
    return a ? QHostAddress(*a).toString() : QString();
}

QString ipAdrese::LocalIPAddress()
{
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        if (i.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return e.ip().toString();
    }
    return {};
}

QString ipAdrese::token(const QString &kljuc) const
{
    // A store that is not available, a missing key and an exception all end as an empty text. The
    // callers do not test for it and send the request with an empty Kontr parameter.
    try {
        auto &s = kovra::security::secretStore();
        if (!s.available())
            return {};
        return s.read(kljuc).value_or(QString());
    } catch (...) {
        return {};
    }
}

ipAdrese::Odgovor ipAdrese::preuzmi(const QUrl &url, const QByteArray &contentType) const
{
    Odgovor o;
    // A refused address returns the default Odgovor, with ok false, and nothing is sent.
    if (!dozvoljenaAdresa(url))
        return o;
    QNetworkAccessManager nam;
    QNetworkRequest req(url);
    // Together with the next attribute this keeps the cache out of it, so an old answer is never
    // taken for a current one.
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Follows redirects, but not from HTTPS down to HTTP.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Aborts when no data moves for this long, which also ends the reply and so the wait below. A
    // slow download that keeps moving is not cut off.
    req.setTransferTimeout(m_p.vremeZahtevaMs);
    if (!contentType.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply *r = nam.get(req);
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A quit sent before exec would be lost and the loop would then wait for a signal already
    // gone, so a finished reply skips it. Timers and other events still run inside the loop, so
    // code elsewhere can be entered during the wait; user input is held back.
    if (!r->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Without an HTTP answer the attribute is missing and gives 0, which falls outside the
    // accepted 200 to 299.
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    o.ok = r->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    if (o.ok)
        o.telo = r->readAll();
    r->deleteLater();
    return o;
}

QString ipAdrese::zahtev(const QUrl &osnova, const QString &upit, const QString &oznaka, const QString &neuspeh,
                         const QString &bezOdgovora) const
{
    // The trailing slash is stripped because StranaAdresa begins with one. With an unset osnova
    // the address has no host, so preuzmi refuses it and neuspeh is returned.
    QUrl url(osnova.toString(QUrl::StripTrailingSlash) + StranaAdresa + upit);
    const Odgovor o = preuzmi(url);
    if (!o.ok)
        return neuspeh;
    const QString tekst = QString::fromUtf8(o.telo);
    const qsizetype m = tekst.indexOf(oznaka);
    if (m < 0)
        return bezOdgovora;
    const qsizetype p = tekst.indexOf(QLatin1Char('\''), m + oznaka.size());
    const qsizetype k = p < 0 ? -1 : tekst.indexOf(QLatin1Char('\''), p + 1);
    // A value without its closing quote is no answer.
    if (k < 0)
        return bezOdgovora;
    return tekst.mid(p + 1, k - p - 1);
}

QString ipAdrese::GetPublicIP(const QString &sFirma, const QString &sObj, const QString &sWs)
{
    QString upit;
    // Without a sFirma the bare page is requested, and the token is neither read nor sent.
    if (!sFirma.isEmpty())
        upit = QStringLiteral("?Firma=") + enc(sFirma) + QStringLiteral("&Obj=") + enc(sObj) + QStringLiteral("&Ws=")
            + enc(sWs) + QStringLiteral("&Kontr=") + enc(token(m_p.tokenIP));
    return zahtev(m_p.adresniServis, upit, QStringLiteral("IP="), NeuspehIP, BezOdgovoraIP);
}

QString ipAdrese::SlanjePaketa(const QString &sFirma, const QString &sObj, const QString &sWs, const QString &sPaket,
                               const QString &sDatum, const QString &sDatumDo, kovra::Money curIznos, qint32 lBrojBonova)
{
    // Built like the query in SlanjePazara, but with its own token key and the package fields; the
    // answer is read from the same IP= marker.
    const QString upit = QStringLiteral("?Firma=") + enc(sFirma) + QStringLiteral("&Obj=") + enc(sObj)
        + QStringLiteral("&Ws=") + enc(sWs) + QStringLiteral("&Kontr=") + enc(token(m_p.tokenPaket))
        + QStringLiteral("&Iznos=") + enc(curIznos.format(QStringLiteral("0.00"))) + QStringLiteral("&Paket=")
        + enc(sPaket) + QStringLiteral("&Datum=") + enc(sDatum) + QStringLiteral("&DatumDo=") + enc(sDatumDo)
        + QStringLiteral("&BrojBonova=") + QString::number(lBrojBonova);
    return zahtev(m_p.adresniServis, upit, QStringLiteral("IP="), NeuspehIP, BezOdgovoraIP);
}

QString ipAdrese::SlanjePazara(const QString &sFirma, const QString &sObj, const QString &sWs, kovra::Money curIznos,
                               qint32 lBrojBonova)
{
    const QString upit = QStringLiteral("?Firma=") + enc(sFirma) + QStringLiteral("&Obj=") + enc(sObj)
        + QStringLiteral("&Ws=") + enc(sWs) + QStringLiteral("&Kontr=") + enc(token(m_p.tokenPazar))
        + QStringLiteral("&Iznos=") + enc(curIznos.format(QStringLiteral("0.00"))) + QStringLiteral("&BrojBonova=")
        + QString::number(lBrojBonova);
    return zahtev(m_p.adresniServis, upit, QStringLiteral("IP="), NeuspehIP, BezOdgovoraIP);
}

QString ipAdrese::ProveraPublicSqlServera(const QString &sFirma, bool bUzmiBazu)
{
    const QString upit = QStringLiteral("?Firma=") + enc(sFirma)
        + (bUzmiBazu ? QStringLiteral("&Obj=TEST2") : QStringLiteral("&Obj=TEST"));
    // One text serves both failures, so the caller cannot tell an unreachable service from a page
    // without the value.
    return zahtev(m_p.adresniServis2, upit, QStringLiteral("SQLSERVER="), GreskaSql, GreskaSql);
}

bool ipAdrese::DownloadFile(const QString &sUrl, const QString &sLocalFile)
{
    const Odgovor o = preuzmi(QUrl(sUrl));
    if (!o.ok || sLocalFile.isEmpty())
        return false;
    const QString put = kovra::paths::mapPath(sLocalFile);
    // Writes to a temporary file that commit renames over the target, so an earlier file stays
    // intact until the new one is complete.
    QSaveFile f(put);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(o.telo) != o.telo.size()) {
        f.cancelWriting();
        return false;
    }
    if (!f.commit())
        return false;
    // Written as data only: never marked executable (not even when it replaced a program).
    QFile::setPermissions(put, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                   | QFileDevice::ReadOther);
    return true;
}

void ipAdrese::RestApi(const QString &url)
{
    const QUrl u = url.isEmpty()
        ? QUrl(m_p.servisPretrage.toString(QUrl::StripTrailingSlash) + QStringLiteral("/api/Lookups/objekti?tip=magacin"))
        : QUrl(url);
    // The answer is dropped and a failure goes unreported, yet the call still blocks until the
    // request ends. An address given by the caller passes the same check as the others.
    preuzmi(u, QByteArrayLiteral("application/x-www-form-urlencoded"));
}

} // namespace kovra::net
