#pragma once
// For the data layer: a statement held by another workstation's lock is
// seen and can be stopped. On the server each statement waits for a lock
// only a moment (lock_timeout, set on every session); the statements of one
// write or reading are then run again, under a savepoint when the session
// is in a transaction (the failed try would otherwise end the whole
// transaction), while the wait notice (Waiting.h) shows, until the lock is
// free, the clerk stops the wait or the command time-out has passed. On the
// embedded engine, and inside another such unit, `unit` simply runs: SQLite
// waits in the connection's own busy handler.

#include <functional>

namespace kovra::db {

class Connection;

// The native number of a server statement that gave up waiting for a lock
// after its moment, as a record locked by another user.
inline constexpr long LockSliceNative = 3260;

void waitingOnLocks(Connection &c, bool reading, const std::function<void()> &unit);

} // namespace kovra::db
