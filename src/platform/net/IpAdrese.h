#pragma once
// The network utility class: status texts of an echo, address text to
// number, name resolution, the local address, reachability of a host (an
// ICMP echo where the system allows an unprivileged one, else a TCP connect
// with a short time-out), download of a file to a path the caller chooses
// (never run), and the requests to the web service (public address,
// package and takings reports, public database server) and the lookup
// service.
//
// Hosts are settings (Postavke), never built in; requests go over HTTPS
// with the usual certificate checks (plain HTTP only to this machine's own
// loopback address). The control tokens of the reports are read from the
// protected store (kovra::security::secretStore) under the keys given.

#include "platform/types/Money.h"

#include <QString>
#include <QUrl>

namespace kovra::net {

struct Postavke {
    QUrl adresniServis;       // the web service: scheme and host ("https://servis.primjer.me")
    QUrl adresniServis2;      // the same service under its second host name
    QUrl servisPretrage;      // the lookup service
    QString tokenIP = QStringLiteral("Kovra/Mreza/KontrolaIP");          // keys in the protected store
    QString tokenPaket = QStringLiteral("Kovra/Mreza/KontrolaPaket");
    QString tokenPazar = QStringLiteral("Kovra/Mreza/KontrolaPazar");
    int vremeOdjekaMs = 500;          // echo / connect time-out
    int tcpPort = 80;                 // port tried when no echo can be sent
    int vremeZahtevaMs = 15000;       // web request time-out
};

class ipAdrese {
public:
    explicit ipAdrese(Postavke p = {});

    // "11010   [ ip req timed out ]"; unknown codes "unknown  msg returned".
    static QString GetStatusCode(qint32 status);
    static int HiByte(qint16 wParam);
    static int LoByte(qint16 wParam);
    // Dotted IPv4 text to the number with part 1 in the lowest byte
    // ("192.168.1.1" -> 16885952). A part that is not a number throws
    // kovra::Error(13); a text of other than four parts is looked up as a
    // host name (0 when it has no IPv4 address).
    static qint32 AddressStringToLong(const QString &tekst);

    // Nothing needs starting on this system: both answer true.
    bool SocketsInitialize() { return true; }
    bool SocketsCleanup() { return true; }

    // Reachability of an address (a host name is resolved first): the
    // address number as decimal text when it answered, "0" when it did not,
    // "" when the name cannot be resolved.
    QString Pinguj(const QString &adresa);
    // The host's dotted address when it answered, else "".
    QString PingujImeServera(const QString &ime);
    // The first IPv4 address of the name as dotted text, "" when none.
    QString GetIPFromHostName(const QString &ime);
    // The first IPv4 address of the first network interface that has one
    // (the loopback interface left out); "" when none.
    QString LocalIPAddress();

    QString GetPublicIP(const QString &sFirma, const QString &sObj, const QString &sWs);
    QString SlanjePaketa(const QString &sFirma, const QString &sObj, const QString &sWs, const QString &sPaket,
                         const QString &sDatum, const QString &sDatumDo, kovra::Money curIznos, qint32 lBrojBonova);
    QString SlanjePazara(const QString &sFirma, const QString &sObj, const QString &sWs, kovra::Money curIznos,
                         qint32 lBrojBonova);
    QString ProveraPublicSqlServera(const QString &sFirma, bool bUzmiBazu);
    // Downloads the address into the file (written whole or not at all; never run).
    bool DownloadFile(const QString &sUrl, const QString &sLocalFile);
    // A GET to the lookup service (empty: its default address).
    void RestApi(const QString &url = {});

    // Is the host at this IPv4 address answering? (echo, else TCP connect)
    bool odgovara(quint32 ipv4, int *nacin = nullptr) const;   // nacin: 1 echo, 2 TCP

private:
    struct Odgovor {
        bool ok = false;
        QByteArray telo;
    };
    Odgovor preuzmi(const QUrl &url, const QByteArray &contentType = {}) const;
    QString zahtev(const QUrl &osnova, const QString &upit, const QString &oznaka, const QString &neuspeh,
                   const QString &bezOdgovora) const;
    QString token(const QString &kljuc) const;

    Postavke m_p;
};

// True for an address this class may request: HTTPS with a host, or plain
// HTTP to the loopback address.
bool dozvoljenaAdresa(const QUrl &url);

} // namespace kovra::net
