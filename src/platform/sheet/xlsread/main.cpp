// kovra-xlsread <file> <sheet>: reads one sheet of an Excel 97-2003 workbook
// and writes it to standard output as frames (platform/sheet/SheetFrames.h).
// The program starts it for every .xls file it reads, so that a malformed
// file the reading library mishandles can end only this process. Exits 0
// after writing the last frame (the rows or a refusal), 2 on wrong use.

#include "XlsCells.h"
#include "platform/sheet/SheetFrames.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <sys/personality.h>
#include <sys/resource.h>
#include <unistd.h>

// Address sanitizer builds (the fuzzing build) reserve far more address
// space than any limit a reader needs.
#if defined(__SANITIZE_ADDRESS__)
#define KOVRA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOVRA_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// The reading library may read past a buffer on a malformed file; what it
// then finds depends on where things lie in memory. Without address-space
// randomisation (and with a fixed hash seed) that is the same at every run,
// so the same file always gets the same answer. Starts this program again
// once with randomisation off; where that is not allowed it goes on as it is.
void sameLayoutEveryRun(char **argv)
{
    const int now = personality(0xffffffff);
    if (now == -1 || (now & ADDR_NO_RANDOMIZE))
        return;
    if (personality(static_cast<unsigned long>(now) | ADDR_NO_RANDOMIZE) == -1)
        return;
    setenv("QT_HASH_SEED", "0", 1);
    execv("/proc/self/exe", argv);
    // Not started again: go on with randomisation as it was.
    personality(static_cast<unsigned long>(now));
}

void limit(int resource, rlim_t value)
{
    rlimit r{value, value};
    setrlimit(resource, &r);
}

bool writeAll(const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, size_t(left));
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kovra-xlsread <file> <sheet>\n");
        return 2;
    }
    sameLayoutEveryRun(argv);
    // A sheet the program reads is small; a file that makes the library run
    // away ends here rather than slowing the machine. No core file either.
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_CPU, 60);
#ifndef KOVRA_ADDRESS_SANITIZER
    limit(RLIMIT_AS, rlim_t(2) * 1024 * 1024 * 1024);
#endif
    const QString path = QFile::decodeName(argv[1]);
    const QString sheet = QString::fromUtf8(argv[2]);
    const kovra::sheet::SheetRows rows = kovra::sheet::readXlsCells(path, sheet);
    return writeAll(kovra::sheet::frameSheet(rows)) ? 0 : 1;
}
