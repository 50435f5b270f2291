#pragma once
// A network between the program and the PostgreSQL server that can fail
// at the worst moment: a relay on 127.0.0.1 passes every session's bytes
// through and, when armed, cuts the session at its next COMMIT, either
// before the server gets it, after the server answered it (the answer
// never reaches the program) or right after the answer reached the
// program. Afterwards it may refuse new sessions, as a network that stays
// down. Armed by count instead, it cuts at the n-th message the program
// sends from then on (each a round trip: the program waits for every
// answer), and may kill the program's process there. The program is not
// touched: it is given the relay's port in its connection text.

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kovra::test {

class PrekidVeze {
public:
    enum class Rez { Nista, PrijeServera, PoslijeOdgovora, PoslijeProsljedjenogOdgovora };

    explicit PrekidVeze(int portServera) : m_cilj(portServera)
    {
        m_slusa = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_slusa < 0 || ::bind(m_slusa, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_slusa, 16) != 0)
            return;
        socklen_t n = sizeof a;
        ::getsockname(m_slusa, reinterpret_cast<sockaddr *>(&a), &n);
        m_port = ntohs(a.sin_port);
        m_prihvata = std::thread([this] { prihvataj(); });
    }
    ~PrekidVeze()
    {
        m_kraj = true;
        if (m_prihvata.joinable())
            m_prihvata.join();
        std::lock_guard<std::mutex> l(m_niti);
        for (std::thread &t : m_veze)
            t.join();
        if (m_slusa >= 0)
            ::close(m_slusa);
    }
    int port() const { return m_port; }
    // The next COMMIT of any session (past `preskoci` of them) is cut so;
    // then new sessions are refused when `zatimBezVeze`.
    void naSljedecemCommitu(Rez r, bool zatimBezVeze, int preskoci = 0)
    {
        m_bezVezePoslije = zatimBezVeze;
        m_preskoci = preskoci;
        m_rez = r;
    }
    bool presjecena() const { return m_presjecena; }
    // The network up again: new sessions pass.
    void pustiVeze() { m_bezVeze = false; }
    // From now on messages are counted; the n-th (1 the next) is cut so,
    // process `ubij` (when not 0) killed first. n 0: only counted.
    void naPoruci(int n, Rez r, pid_t ubij = 0)
    {
        m_presjecena = false;
        m_poruka = 0;
        m_ubij = ubij;
        m_naPoruci = n;
        m_rezPoruke = r;
    }
    // Messages counted since naPoruci.
    int poruka() const { return m_poruka; }

private:
    void prihvataj()
    {
        while (!m_kraj) {
            pollfd p{m_slusa, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int klijent = ::accept(m_slusa, nullptr, nullptr);
            if (klijent < 0)
                continue;
            if (m_bezVeze) {
                ::close(klijent);
                continue;
            }
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(quint16(m_cilj));
            if (::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
                ::close(server);
                ::close(klijent);
                continue;
            }
            std::lock_guard<std::mutex> l(m_niti);
            m_veze.emplace_back([this, klijent, server] { prenosi(klijent, server); });
        }
    }

    // One session: bytes both ways until either side ends it or the cut.
    void prenosi(int klijent, int server)
    {
        // The simple-protocol message the driver sends to commit.
        static const std::string commit("Q\0\0\0\x0b" "COMMIT\0", 12);
        char buf[65536];
        bool radi = true;
        while (radi && !m_kraj) {
            pollfd p[2] = {{klijent, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0)
                continue;
            if (p[0].revents) {
                const ssize_t n = ::read(klijent, buf, sizeof buf);
                if (n <= 0)
                    break;
                const std::string dio(buf, size_t(n));
                Rez r = m_rez;
                bool rez = r != Rez::Nista && dio.find(commit) != std::string::npos && m_preskoci-- <= 0
                    && m_rez.compare_exchange_strong(r, Rez::Nista);
                if (!rez && m_naPoruci.load() >= 0 && ++m_poruka == m_naPoruci.load()) {
                    rez = true;
                    r = m_rezPoruke;
                    m_naPoruci = -1;
                    if (m_ubij > 0)
                        ::kill(m_ubij, SIGKILL);
                }
                if (rez) {
                    if (r == Rez::PoslijeOdgovora || r == Rez::PoslijeProsljedjenogOdgovora) {
                        posalji(server, buf, n);
                        const std::string odgovor = citajOdgovor(server);
                        if (r == Rez::PoslijeProsljedjenogOdgovora)
                            posalji(klijent, odgovor.data(), ssize_t(odgovor.size()));
                    }
                    m_bezVeze = m_bezVezePoslije.load();
                    m_presjecena = true;
                    break;
                }
                radi = posalji(server, buf, n);
            }
            if (p[1].revents) {
                const ssize_t n = ::read(server, buf, sizeof buf);
                if (n <= 0)
                    break;
                radi = posalji(klijent, buf, n);
            }
        }
        ::shutdown(klijent, SHUT_RDWR);
        ::close(klijent);
        ::close(server);
    }
    static bool posalji(int fd, const char *b, ssize_t n)
    {
        while (n > 0) {
            const ssize_t w = ::write(fd, b, size_t(n));
            if (w <= 0)
                return false;
            b += w;
            n -= w;
        }
        return true;
    }
    // The server's answer to the message, read to its "ready for query".
    static std::string citajOdgovor(int server)
    {
        static const std::string spreman("Z\0\0\0\x05", 5);
        char b[4096];
        std::string sve;
        for (int i = 0; i < 100 && sve.find(spreman) == std::string::npos; ++i) {
            pollfd p{server, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::read(server, b, sizeof b);
            if (n <= 0)
                return sve;
            sve.append(b, size_t(n));
        }
        return sve;
    }

    int m_cilj = 0;
    int m_slusa = -1;
    int m_port = 0;
    std::atomic<bool> m_kraj{false}, m_bezVeze{false}, m_bezVezePoslije{false}, m_presjecena{false};
    std::atomic<Rez> m_rez{Rez::Nista}, m_rezPoruke{Rez::Nista};
    std::atomic<int> m_naPoruci{-1}, m_poruka{0}, m_preskoci{0};
    std::atomic<pid_t> m_ubij{0};
    std::thread m_prihvata;
    std::mutex m_niti;
    std::vector<std::thread> m_veze;
};

} // namespace kovra::test
