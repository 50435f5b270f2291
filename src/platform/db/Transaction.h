#pragma once
// The one way a group of writes is made all-or-nothing:
//
//   kovra::db::inTransaction(conn, [&] { ...writes... });
//   const int n = kovra::db::inTransaction(conn, [&] { return ...; });
//
// Commits when fn returns, rolls back and rethrows when it throws. A failed
// rollback (the connection already lost the transaction) never hides the
// error that caused it. Nested calls join the outer transaction, as
// Connection's counted begin does.

#include "Connection.h"
#include "Errors.h"

#include <type_traits>
#include <utility>

namespace kovra::db {

// `inSnapshotTransaction`: the same, its statements reading one snapshot
// (Connection::beginTrans); nested, it joins the outer transaction as it is.
template <typename Fn>
auto inTransaction(Connection &conn, Fn &&fn, bool snapshot = false) -> std::invoke_result_t<Fn &>
{
    conn.beginTrans(snapshot);
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Fn &>>) {
            fn();
            conn.commitTrans();
        } else {
            auto result = fn();
            conn.commitTrans();
            return result;
        }
    } catch (...) {
        try {
            conn.rollbackTrans();
        } catch (...) {
        }
        throw;
    }
}

template <typename Fn>
auto inSnapshotTransaction(Connection &conn, Fn &&fn) -> std::invoke_result_t<Fn &>
{
    return inTransaction(conn, std::forward<Fn>(fn), true);
}

// After a commit the server never answered (DbException with
// SqlState::CommitUnknown): what is there now. `written` reads whether the
// transaction's work stands in the database; its first statement makes the
// session again. Unknown when the server still does not answer.
enum class CommitOutcome { Written, NotWritten, Unknown };

inline bool isCommitUnknown(const kovra::Error &e)
{
    const auto *d = dynamic_cast<const DbException *>(&e);
    return d && d->sqlState() == QLatin1String(SqlState::CommitUnknown);
}

template <typename Fn>
CommitOutcome lookAgain(Fn &&written)
{
    try {
        return written() ? CommitOutcome::Written : CommitOutcome::NotWritten;
    } catch (const kovra::Error &) {
        return CommitOutcome::Unknown;
    }
}

// For steps that may fail and be reported by the caller: false (rolled back)
// when fn threw a kovra::Error; other exceptions pass through.
template <typename Fn>
bool tryInTransaction(Connection &conn, Fn &&fn)
{
    try {
        inTransaction(conn, std::forward<Fn>(fn));
        return true;
    } catch (const kovra::Error &) {
        return false;
    }
}

} // namespace kovra::db
