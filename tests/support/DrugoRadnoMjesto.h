#pragma once
// The other workstation of a two-process test: the test starts itself again
// as a second process that takes a lock and keeps it while the test acts.

#include "platform/db/Connection.h"
#include "platform/db/Waiting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <exception>
#include <functional>

namespace kovra::test {

// Says "drzim" on the standard output once `c` holds what it took (inside
// its transaction), keeps it until the standard input closes, then lets go
// with nothing written. The second process's exit code: 0.
inline int drziDokUlazNeZatvori(kovra::db::Connection &c)
{
    std::printf("drzim\n");
    std::fflush(stdout);
    char red[16];
    while (std::fgets(red, sizeof red, stdin)) {
    }
    c.rollbackTrans();
    return 0;
}

// The other workstation of a plain lock: opens `veza`, runs `naredba` in
// its transaction and keeps what it took until its input closes.
inline int drziNaredbom(const QString &veza, const QString &naredba)
{
    try {
        kovra::db::Connection c;
        c.open(veza);
        c.beginTrans();
        c.execute(naredba);
        return drziDokUlazNeZatvori(c);
    } catch (const std::exception &e) {
        std::printf("greska %s\n", e.what());
        return 1;
    }
}

// The wait notice as the test sees it: the clerk's answer each time it asks.
struct OdgovorNaCekanje : kovra::db::WaitNotice {
    std::function<bool()> answer;
    bool keepWaiting() override { return answer(); }
};

// Says "gotovo" on the standard output: the other workstation has done what
// it was started for. The second process's exit code: 0.
inline int javiGotovo()
{
    std::printf("gotovo\n");
    std::fflush(stdout);
    return 0;
}

// The other workstation that changes: opens `veza`, runs `naredbe` (split
// at ';'), each committed on its own, and says so. Its exit code: 0, or 1
// with the error on its output.
inline int mijenjaNaredbama(const QString &veza, const QString &naredbe)
{
    try {
        kovra::db::Connection c;
        c.open(veza);
        for (const QString &n : naredbe.split(u';', Qt::SkipEmptyParts))
            c.execute(n.trimmed());
        return javiGotovo();
    } catch (const std::exception &e) {
        std::printf("greska %s\n", e.what());
        return 1;
    }
}

// Starts this test again as the other workstation (its main() sees
// "--drugo-mjesto" first, then argumenti) and waits for its first line,
// which must be ocekivano.
inline bool pokreniDrugoMjesto(QProcess &p, const QStringList &argumenti, const QByteArray &ocekivano)
{
    p.setProgram(QCoreApplication::applicationFilePath());
    p.setArguments(QStringList{QStringLiteral("--drugo-mjesto")} + argumenti);
    p.start();
    if (!p.waitForStarted())
        return false;
    QElapsedTimer t;
    t.start();
    while (!p.canReadLine() && t.elapsed() < 60000 && p.state() == QProcess::Running)
        p.waitForReadyRead(100);
    const QByteArray prvi = p.readLine().trimmed();
    if (prvi != ocekivano)
        qWarning("druga radna stanica: %s %s", prvi.constData(), p.readAllStandardError().constData());
    return prvi == ocekivano;
}

// Closes the other workstation's input and waits for it to end.
inline void zavrsiDrugoMjesto(QProcess &p)
{
    p.closeWriteChannel();
    if (!p.waitForFinished(30000))
        p.kill();
}

} // namespace kovra::test
