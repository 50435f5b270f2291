/*
 * Reads an .xls sheet by running a separate program and decoding what it prints. Cheap checks on
 * the file and the program come first, then the process runs under a time limit and an output
 * limit. Its output is decoded only after a normal exit with code 0, and each failure on the way
 * becomes a refused sheet with its own message.
 */
#include "XlsReader.h"

#include "SheetFrames.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace kovra::sheet {

namespace {

// A workbook the program reads is a few hundred rows; a file far larger than
// any such sheet is refused before it is parsed.
constexpr qint64 kMaxFile = 32ll * 1024 * 1024;
// What the reading process may write: far more than the largest sheet of
// that file; more means it is not reading a sheet.
constexpr qint64 kMaxAnswer = 128ll * 1024 * 1024;

const QString kProgram = QStringLiteral("kovra-xlsread");

bool runnable(const QString &p) { return !p.isEmpty() && QFileInfo(p).isFile() && QFileInfo(p).isExecutable(); }

QString readingProgram()
{
    const QString set = xlsReadProcess().program;
    // A program set explicitly is taken unchecked; if it cannot run, the start below fails and
    // says so.
    if (!set.isEmpty())
        return set;
    // applicationDirPath() needs an application object.
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(kProgram);
        if (runnable(beside))
            return beside;
    }
#ifdef KOVRA_XLSREAD_PATH
    if (runnable(QStringLiteral(KOVRA_XLSREAD_PATH)))
        return QStringLiteral(KOVRA_XLSREAD_PATH);
#endif
    return {};
}

SheetRows refused(const QString &message)
{
    SheetRows out;
    out.error = message;
    return out;
}

} // namespace

XlsReadProcess &xlsReadProcess()
{
    static XlsReadProcess p;
    return p;
}

SheetRows readXlsSheet(const QString &path, const QString &sheetName)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return refused(QStringLiteral("Ne postoji fajl %1").arg(path));
    if (fi.size() > kMaxFile)
        return refused(QStringLiteral("Fajl %1 je prevelik za Excel radnu svesku sa obračunom").arg(path));
    const QString program = readingProgram();
    if (program.isEmpty())
        return refused(QStringLiteral("Fajl %1 se ne može pročitati: nije instaliran program %2 koji čita Excel 97-2003 "
                                      "radne sveske")
                           .arg(path, kProgram));
    const QString cannot = QStringLiteral("Fajl %1 se ne može pročitati: nije ispravna Excel 97-2003 radna sveska (.xls) "
                                          "ili je oštećen")
                               .arg(path);

    QProcess p;
    p.setProgram(program);
    // The absolute path starts with the root, so a file named like "-x" cannot pass for an option.
    p.setArguments({fi.absoluteFilePath(), sheetName});
    p.setStandardInputFile(QProcess::nullDevice());
    // Discarded rather than piped, as nothing here reads the error output.
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted(10000))
        return refused(QStringLiteral("Fajl %1 se ne može pročitati: program %2 se ne može pokrenuti (%3)")
                           .arg(path, kProgram, p.errorString()));
    // At least 1 ms, because QDeadlineTimer takes -1 as no limit at all.
    QDeadlineTimer deadline(qMax(1, xlsReadProcess().timeoutMs));
    QByteArray answer;
    bool stopped = false;
    while (p.state() != QProcess::NotRunning) {
        if (deadline.hasExpired() || answer.size() > kMaxAnswer) {
            p.kill();
            // Waits for the killed process to end before p is destroyed.
            p.waitForFinished(5000);
            stopped = true;
            break;
        }
        // Waits between 1 ms and a second: with 250 ms left it waits at most 250, with 20 s left
        // at most 1000. Both limits are thus checked again at least about once a second, even when
        // the process stays silent.
        p.waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(1000))));
        answer += p.readAllStandardOutput();
    }
    // Size is tested first, so an oversized answer is reported as an unreadable file even if time
    // also ran out.
    if (stopped && answer.size() > kMaxAnswer)
        return refused(cannot);
    if (stopped)
        return refused(QStringLiteral("Fajl %1 se ne može pročitati: čitanje je trajalo predugo").arg(path));
    // Picks up output still buffered when the process ended.
    answer += p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return refused(cannot);
    return unframeSheet(answer, path);
}

} // namespace kovra::sheet
