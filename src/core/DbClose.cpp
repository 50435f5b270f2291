// Safe closing of recordsets and connections (declared in DbUtil.h).
#include "DbUtil.h"

namespace kovra::core {

// ---------------------------------------------------------------- closing

void ZatvoriRs(kovra::db::RecordsetPtr &rs)
{
    // A throw while cancelling skips close() as well, but the reset below still runs, so the
    // caller's pointer ends empty whatever happens here.
    try {
        if (rs && rs->isOpen()) {
            // The edit mode is asked only on a current row; an empty set or a cursor past either
            // end goes straight to close().
            if (!rs->bof() && !rs->eof() && rs->editMode() != kovra::db::EditMode::None) {
                rs->cancelUpdate();
                if (rs->lockType() == kovra::db::LockType::BatchOptimistic)
                    rs->cancelBatch();
            }
            rs->close();
        }
    } catch (...) {
    }
    rs.reset();
}

void ZatvoriKonekciju(std::unique_ptr<kovra::db::Connection> &konekcija)
{
    try {
        if (konekcija && konekcija->state() == kovra::db::Connection::Open)
            konekcija->close();
    } catch (...) {
    }
    konekcija.reset();
}

} // namespace kovra::core
