#pragma once
// The other workstation of a two-process test: the test starts itself again
// as a second process that takes a lock and keeps it while the test acts.

#include "platform/db/Connection.h"

#include <cstdio>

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

} // namespace kovra::test
