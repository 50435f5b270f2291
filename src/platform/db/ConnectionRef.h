#pragma once
// Internal to the data layer: what a recordset holds of its connection. The
// connection may be closed or destroyed while the recordset lives on (another
// database opened); from then on the reference is gone: get() gives nullptr
// and * or -> raise a clear error instead of reaching memory that is no
// longer the connection. A connection opened again is a new opening: the old
// reference stays gone.

#include "Connection.h"

#include <functional>
#include <memory>

namespace kovra::db {

// Lives from a successful open of `c` to its next close (or its end); empty
// when `c` is not open.
std::weak_ptr<const void> lifetimeOf(const Connection *c);

// What a recordset wrote inside the transaction open on `c` now stands only
// once the outermost commit succeeds. `undo` runs when that work is rolled
// back (by the rollback of this level or of one around it, a failed
// tolerant step, or the server ending the session in it); the outermost
// commit drops it. Nothing is registered outside a transaction.
void whenRolledBack(const Connection &c, std::function<void()> undo);

class ConnectionRef {
public:
    ConnectionRef() = default;
    ConnectionRef(Connection *c) : m_conn(c), m_life(lifetimeOf(c)) {}   // NOLINT: taken where a Connection * was
    // The connection while this opening of it lasts, else nullptr.
    Connection *get() const { return m_conn && !m_life.expired() ? m_conn : nullptr; }
    // Set to a connection at all (it may be gone since).
    explicit operator bool() const { return m_conn != nullptr; }
    // The connection; throws DbException (3704) when it is gone.
    Connection &operator*() const;
    Connection *operator->() const { return &**this; }

private:
    Connection *m_conn = nullptr;
    std::weak_ptr<const void> m_life;
};

} // namespace kovra::db
